// Tests for the expression tokenizer, the parser and the dump form of the tree,
// including sides deep or long enough to overflow a recursive walk.
#include "quillane_ir/parser.hpp"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>

namespace quillane::ir {
namespace {

// Tables pair a source text with the tree or message it must give, and each row is parsed on its
// own with fresh diagnostics. Trees are compared through their dumped text, so the dump format is
// under test along with the parser. Tests of the core language go through `parse`, which turns a
// text into this struct, while tests of the extended language call `parse_expression` directly or
// through `expect_languages`. An accepted text must leave the diagnostics empty, and a rejected
// one must leave a single diagnostic.
struct Parsed {
  std::string tree;
  Diagnostics diagnostics;
};

// Dumps the tree before the expression goes out of scope, so the result holds only text and
// diagnostics and can outlive the nodes. The span 10 to 20 is arbitrary but not free to change:
// `ReportsAWarningOverTheStatementSpan` expects the same two numbers in its diagnostic.
Parsed parse(std::string_view text) {
  Parsed parsed;
  ExprPtr expr = parse_expression(text, 10, 20, parsed.diagnostics, Syntax::Core);
  parsed.tree = dump(*expr);
  return parsed;
}

// Puts a space before each token but the first, judged by whether `out` is still empty. Empty text
// still gives one token, so its line is "Eof" and not an empty string.
std::string token_line(std::string_view text) {
  std::string out;
  for (const Token& token : tokenize(text, Syntax::Core)) {
    out += out.empty() ? "" : " ";
    out += token_debug(token);
  }
  return out;
}

// A count of zero gives an empty string. The count must not be negative: the cast would turn it
// into a huge size and `reserve` would throw. Reserving first keeps the inputs of 100,000 pieces
// from being reallocated as they grow.
std::string repeat(std::string_view piece, int count) {
  std::string out;
  out.reserve(piece.size() * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    out += piece;
  }
  return out;
}

// Both fields are views that own nothing, so rows must be built from string literals or from
// strings that outlive the table.
struct TreeCase {
  std::string_view input;
  std::string_view tree;
};

void expect_trees(std::span<const TreeCase> cases) {
  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.input);
    const Parsed parsed = parse(c.input);
    // The streamed `front()` is evaluated only when the expectation fails, which means there is at
    // least one diagnostic to read. The same holds for the other checks here that stream a message
    // after expecting no diagnostics.
    EXPECT_TRUE(parsed.diagnostics.empty()) << parsed.diagnostics.front().message;
    EXPECT_EQ(parsed.tree, c.tree);
  }
}

using namespace std::string_view_literals;

// The limit is written out as text instead of being built from `max_nesting_depth`, so changing
// the number in the message means changing it here too.
const std::string too_deep = "expression nests too deeply (more than 200 levels)";

TEST(Tokenize, ProducesTokensInDebugForm) {
  struct Case {
    std::string_view input;
    std::string_view tokens;
  };
  // In the core language a number runs on through digits and dots, so 1.2.3 is one token, while
  // 1e5 splits into the number 1 and the name e5. A backslash in a string is dropped and the next
  // character kept, which turns `a\nb` into `anb`; a real tab is kept and only shown as \t by the
  // debug form. The doubled "unsupported" in some rows is right: one comes from the name's prefix,
  // the other starts the message itself.
  const Case cases[] = {
      {"", "Eof"},
      {"a**b*c", "Name(\"a\") Pow Name(\"b\") Star Name(\"c\") Eof"},
      {"()[]+-/,.:@==",
       "LParen RParen LBracket RBracket Plus Minus Slash Comma Dot Colon At EqEq Eof"},
      {"3.14 3. 1.2.3 1e5",
       "Number(\"3.14\") Number(\"3.\") Number(\"1.2.3\") Number(\"1\") Name(\"e5\") Eof"},
      {"_x α_1 x² naïve", "Name(\"_x\") Name(\"α_1\") Name(\"x²\") Name(\"naïve\") Eof"},
      {" \t\r\n\fa", "Name(\"a\") Eof"},
      {R"('it\'s' "a\nb" "naïve" "")", R"(Str("it's") Str("anb") Str("naïve") Str("") Eof)"},
      {"\"tab\there\"", "Str(\"tab\\there\") Eof"},
      // A failure appends the message as a name and stops.
      {"a = b", R"(Name("a") Name("__unsupported_unsupported token near \"= b\"") Eof)"},
      {"a 'bc", R"(Name("a") Name("__unsupported_unterminated string literal") Eof)"},
      {"'a\\", R"(Name("__unsupported_unterminated string literal") Eof)"},
      {"a\vb", R"(Name("a") Name("__unsupported_unsupported token near \"\\u{b}b\"") Eof)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    // Comparing the whole line, Eof included, also catches tokens produced after a failure, where
    // the list has to stop.
    EXPECT_EQ(token_line(c.input), c.tokens);
  }
}

TEST(ParseExpression, FollowsPythonPrecedence) {
  // `**` groups to the right and the other binary operators to the left. It also binds tighter
  // than a sign before it, so -x ** 2 negates the power. After a binary minus, as in a - -b * c,
  // the sign may still take in the product, because a product binds tighter than that minus; after
  // `*` it stops at the next `@`. Parentheses stay in the tree as a `paren` node.
  const TreeCase cases[] = {
      {"a + b * c", "(add (name a) (mul (name b) (name c)))"},
      {"x2 + 3.5", "(add (name x2) (num 3.5))"},
      {"x - y - z", "(sub (sub (name x) (name y)) (name z))"},
      {"x / y * z", "(mul (div (name x) (name y)) (name z))"},
      {"A @ B @ c", "(matmul (matmul (name A) (name B)) (name c))"},
      {"x ** y ** z", "(pow (name x) (pow (name y) (name z)))"},
      {"a ** b * c", "(mul (pow (name a) (name b)) (name c))"},
      {"-x ** 2", "(minus (pow (name x) (num 2)))"},
      {"-x * y", "(minus (mul (name x) (name y)))"},
      {"-x + y", "(add (minus (name x)) (name y))"},
      {"x ** -y", "(pow (name x) (minus (name y)))"},
      // A sign takes in no more than the operator before it allows: Python's
      // r**-2 * G is (r**-2) * G and a / -b * c is (a / -b) * c.
      {"r ** -2 * G", "(mul (pow (name r) (minus (num 2))) (name G))"},
      {"x ** -y ** z / w", "(div (pow (name x) (minus (pow (name y) (name z)))) (name w))"},
      {"a / -b * c", "(mul (div (name a) (minus (name b))) (name c))"},
      {"a * -b @ C", "(matmul (mul (name a) (minus (name b))) (name C))"},
      {"a - -b * c", "(sub (name a) (minus (mul (name b) (name c))))"},
      {"+x", "(plus (name x))"},
      {"x == y == z", "(eq (eq (name x) (name y)) (name z))"},
      {"(a + b) * c", "(mul (paren (add (name a) (name b))) (name c))"},
      {"m*c**2", "(mul (name m) (pow (name c) (num 2)))"},
      {"'s' + \"t\"", "(add (str \"s\") (str \"t\"))"},
      {"a +\r\n b", "(add (name a) (name b))"},
  };
  expect_trees(cases);
}

// One table of binding powers serves both languages: the core operators group alike in
// each, apart from the core language's sign, which also takes in a product.
TEST(ParseExpression, BothLanguagesGroupTheCoreOperatorsAlike) {
  // The first row puts all the levels in one text: d ** e is grouped first, then `*` and `@` from
  // left to right, then g / h, then `+` and `-` from left to right, and `==` last.
  const TreeCase same[] = {
      {"a == b + c * d ** e @ f - g / h",
       "(eq (name a) (sub (add (name b) (matmul (mul (name c) (pow (name d) (name e))) "
       "(name f))) (div (name g) (name h))))"},
      {"a * b + c == d - e", "(eq (add (mul (name a) (name b)) (name c)) (sub (name d) (name e)))"},
      {"a ** -b ** c * d", "(mul (pow (name a) (minus (pow (name b) (name c)))) (name d))"},
      {"a / -b * c + d", "(add (mul (div (name a) (minus (name b))) (name c)) (name d))"},
      {"f(a + b)[i] ** (c - d)",
       "(pow (subscript (call (name f) (add (name a) (name b))) (name i)) "
       "(paren (sub (name c) (name d))))"},
      {"x == y == z", "(eq (eq (name x) (name y)) (name z))"},
  };
  for (const TreeCase& c : same) {
    SCOPED_TRACE(c.input);
    Diagnostics diagnostics;
    EXPECT_EQ(dump(*parse_expression(c.input, 0, 0, diagnostics, Syntax::Extended)), c.tree);
    EXPECT_EQ(parse(c.input).tree, c.tree);
    // This sees only the extended parse, since `parse` collects its diagnostics separately. A
    // rejection by the core language would still show in the line above, as an `unsupported` tree.
    EXPECT_TRUE(diagnostics.empty());
  }
  // A leading sign is kept out of the table because the two trees differ: in -x * y + z the core
  // language negates the product x * y, the extended one only x. After a binary operator, as in a
  // / -b * c, both agree.
  Diagnostics diagnostics;
  EXPECT_EQ(dump(*parse_expression("-x * y + z", 0, 0, diagnostics, Syntax::Extended)),
            "(add (mul (minus (name x)) (name y)) (name z))");
  EXPECT_EQ(parse("-x * y + z").tree, "(add (minus (mul (name x) (name y))) (name z))");
}

TEST(ParseExpression, BuildsCallsSubscriptsAndAttributes) {
  // Calls, subscripts and attributes wrap what stands to their left, so the first one written ends
  // up innermost: f(x)[0] is a subscript of a call. A trailing comma leaves no trace in the tree,
  // and T[] is a subscript with no index. A core slice is not a node of its own but a `num`
  // holding its text, such as 1:n.
  const TreeCase cases[] = {
      {"f()", "(call (name f))"},
      {"f(a, b,)", "(call (name f) (name a) (name b))"},
      {"f(x)[0]", "(subscript (call (name f) (name x)) (num 0))"},
      {"np.linalg.norm(x)", "(call (attr (attr (name np) linalg) norm) (name x))"},
      {"f(x).T", "(attr (call (name f) (name x)) T)"},
      {"T[i, j]", "(subscript (name T) (name i) (name j))"},
      {"T[]", "(subscript (name T))"},
      {"T[i,]", "(subscript (name T) (name i))"},
      {"a[1:n]", "(subscript (name a) (num 1:n))"},
      {"a[i:]", "(subscript (name a) (num i:))"},
      {"a[i:, 0]", "(subscript (name a) (num i:) (num 0))"},
      {"x[i](y)", "(call (subscript (name x) (name i)) (name y))"},
  };
  expect_trees(cases);
}

TEST(ParseExpression, RejectsWithOneMessage) {
  struct Case {
    std::string_view input;
    std::string_view message;
  };
  // Which message wins depends on where the tokenizer's failure name lands. Alone in 'abc it
  // parses as an ordinary name, so the tokenizer's message is reported. In f('abc it is read as an
  // argument and the parser then stops at Eof, and in q = r it follows a finished expression; in
  // both cases the parser's own error is reported. For a // b the core tokenizer gives two Slash
  // tokens, so the second one stands where an operand is expected.
  const Case cases[] = {
      {"", "expected expression, found Eof"},
      {"   ", "expected expression, found Eof"},
      {"f(a b)", R"(expected comma or right paren, found Name("b"))"},
      {"a[:n]", "expected expression, found Colon"},
      {"a[1:2:3]", "expected comma or right bracket, found Colon"},
      // A slice bound that is neither a name nor a number would be lost in the drawing.
      {"a[i+1:n]", "slice bounds must be names or numbers"},
      {"a[0:f(n)]", "slice bounds must be names or numbers"},
      {"c_full[mid:mid+nt+1]", "slice bounds must be names or numbers"},
      {"x[-1:]", "slice bounds must be names or numbers"},
      {"a[i, 2*k:]", "slice bounds must be names or numbers"},
      {"a[i j]", R"(expected comma or right bracket, found Name("j"))"},
      {"a.1", "expected attribute name after dot"},
      {"a.", "expected attribute name after dot"},
      {"(a + b", "expected RParen, found Eof"},
      {"a b", R"(unexpected token Name("b"))"},
      {"a // b", "expected expression, found Slash"},
      {"1e-3", R"(unexpected token Name("e"))"},
      {"a +", "expected expression, found Eof"},
      {"f(", "expected expression, found Eof"},
      {"f(a,", "expected expression, found Eof"},
      // The value side of "p = q = r": a lone "=" is not a token.
      {"q = r", R"(unexpected token Name("__unsupported_unsupported token near \"= r\""))"},
      {"f('abc", "expected comma or right paren, found Eof"},
      // A tuple is rejected, not cut down to its first element.
      {"a, b", "unexpected token Comma"},
      {"a) b", "unexpected token RParen"},
      {"a]", "unexpected token RBracket"},
      // When the parse succeeds around the tokenizer's failure, its own message is reported.
      {"'abc", "unterminated string literal"},
      {"a + $ b", R"(unsupported token near "$ b")"},
      {"~outliers", R"(unsupported token near "~outliers")"},
      {"{'a': 1}", R"(unsupported token near "{'a': 1}")"},
      {"a + ²", R"(unsupported token near "²")"},
      {"a +\v b", R"(unsupported token near "\u{b} b")"},
      {"a + $\t\"\\\0\xC2\xA0\xE2\x80\x8B\xC3\xA9\n"sv,
       R"(unsupported token near "$\t\"\\\0\u{a0}\u{200b}é\n")"},
      {"a + \xFF\xFE", "unsupported token near \"\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const Parsed parsed = parse(c.input);
    // This has to be an ASSERT, because the next lines read element 0. A failure ends the test, so
    // later rows are not run.
    ASSERT_EQ(parsed.diagnostics.size(), 1u) << parsed.tree;
    EXPECT_EQ(parsed.diagnostics[0].message, c.message);
    // Building the string from the view keeps its full length, including the zero byte in one of
    // the rows. That row's literal needs its `sv` suffix for the same reason: without it the view
    // would end at the zero.
    EXPECT_EQ(parsed.tree, dump(*make_expr(Unsupported{std::string(c.input)})));
  }
}

TEST(ParseExpression, ReportsAWarningOverTheStatementSpan) {
  const Parsed parsed = parse("a b");
  ASSERT_EQ(parsed.diagnostics.size(), 1u);
  // The range covers the span handed to the parser, not the place of `b` within the text. The
  // message shows the token in debug form, whereas `plain` quotes it as written.
  Diagnostic expected{"quillane::unsupported", R"(unexpected token Name("b"))", ByteRange{10, 20},
                      Severity::Warning};
  expected.plain = "`a b` is not drawn: unexpected `b`";
  EXPECT_EQ(parsed.diagnostics[0], expected);
  EXPECT_EQ(parsed.tree, R"((unsupported "a b"))");
}

TEST(ParseExpression, SaysInPlainWordsWhereTheReadingStopped) {
  struct Case {
    std::string input;
    std::string plain;
  };
  // In the last row "x + " takes 4 bytes and the run of a's 56, so the cut after 60 bytes falls
  // just before the first two-byte letter. The offending `y` lies beyond the cut and is still
  // named in the reason. The fields are strings, not views, because this row is put together at
  // run time.
  const Case cases[] = {
      {"1e-2", "`1e-2` is not drawn: unexpected `e`"},
      {"a, b", "`a, b` is not drawn: unexpected `,`"},
      {"f(a b)", "`f(a b)` is not drawn: unexpected `b`"},
      {"a * (b +", "`a * (b +` is not drawn: it ends where more should follow"},
      {"a + $x", "`a + $x` is not drawn: cannot read `$`"},
      {"a + 'b", "`a + 'b` is not drawn: a string is not closed"},
      {"a is b", "`a is b` is not drawn: unexpected `is`"},
      // Code on one line: white space runs are one space, control characters "?", long text
      // cut without splitting a character.
      {"(a +\n   b\tc)", "`(a + b c)` is not drawn: unexpected `c`"},
      {"a\x01"
       "b",
       "`a?b` is not drawn: cannot read `?`"},
      {"x + " + std::string(56, 'a') + "\xCE\xB1\xCE\xB2 y",
       "`x + " + std::string(56, 'a') + "...` is not drawn: unexpected `y`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const Parsed parsed = parse(c.input);
    ASSERT_EQ(parsed.diagnostics.size(), 1u) << parsed.tree;
    EXPECT_EQ(parsed.diagnostics[0].plain, std::optional<std::string>(c.plain));
  }
}

TEST(ParseExpression, BoundsNestingAtTheLimit) {
  // n parentheses around a name nest n + 1 levels.
  struct Case {
    std::string input;
    bool accepted;
  };
  // With a limit of 200, n is 199. So 199 parentheses and the name inside them make 200 levels and
  // pass, and one more pair fails. Different kinds add up: "(a" with 198 attributes is 1 + 198 + 1
  // = 200, while "-a" with 199 attributes is 201.
  const int n = max_nesting_depth - 1;
  const Case cases[] = {
      {repeat("(", n) + "a" + repeat(")", n), true},
      {repeat("(", n + 1) + "a" + repeat(")", n + 1), false},
      {repeat("-", n) + "a", true},
      {repeat("-", n + 1) + "a", false},
      {"a" + repeat(" ** a", n), true},
      {"a" + repeat(" ** a", n + 1), false},
      {repeat("f(", n) + "a" + repeat(")", n), true},
      {repeat("f(", n + 1) + "a" + repeat(")", n + 1), false},
      {"a" + repeat(".b", n), true},
      {"a" + repeat(".b", n + 1), false},
      {"(a" + repeat(".b", n - 1) + ")", true},
      {"(a" + repeat(".b", n) + ")", false},
      {"-a" + repeat(".b", n), false},
      {"a" + repeat("[0]", n + 1), false},
      {"f" + repeat("(x)", n + 1), false},
  };
  for (const Case& c : cases) {
    // The inputs are hundreds of characters long, so only their start is shown. The accepted and
    // rejected rows of a pair begin alike, so the trace alone does not tell them apart.
    SCOPED_TRACE(c.input.substr(0, 12));
    const Parsed parsed = parse(c.input);
    if (c.accepted) {
      EXPECT_TRUE(parsed.diagnostics.empty()) << parsed.diagnostics.front().message;
    } else {
      ASSERT_EQ(parsed.diagnostics.size(), 1u);
      EXPECT_EQ(parsed.diagnostics[0].message, too_deep);
    }
  }
}

TEST(ParseExpression, RejectsPathologicalNestingWithoutCrashing) {
  // Several rows are also malformed, with brackets left open or no operand at the end. They must
  // still report the nesting, which shows that the parser gives up at the limit and does not go on
  // to the end of the text.
  const std::string cases[] = {
      repeat("(", 100000) + "a" + repeat(")", 100000),
      repeat("(", 100000),
      repeat("-", 100000) + "x",
      repeat("- ", 100000),
      "x" + repeat("**x", 100000),
      repeat("a[", 100000),
      "a" + repeat(".b", 100000),
  };
  for (const std::string& input : cases) {
    SCOPED_TRACE(input.substr(0, 12));
    const Parsed parsed = parse(input);
    ASSERT_EQ(parsed.diagnostics.size(), 1u);
    EXPECT_EQ(parsed.diagnostics[0].message, too_deep);
  }
}

TEST(ParseExpression, BuildsLongLeftChainsInALoop) {
  // 100,000 terms make a tree 100,000 levels deep; parsing, dumping and destroying it
  // must not recurse per level.
  constexpr int terms = 100000;
  struct Case {
    std::string_view separator;
    std::string_view open;
  };
  // The last separator reads as a binary minus followed by a sign, so it checks that a signed
  // operand does not break the flat loop.
  const Case cases[] = {{" + ", "(add "}, {"*", "(mul "}, {" == ", "(eq "}, {" - -", "(sub "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.separator);
    // One leading term and 99,999 repeats of separator and term make the 100,000 terms.
    const std::string input = "a" + repeat(std::string(c.separator) + "a", terms - 1);
    const std::string operand = c.separator == " - -" ? " (minus (name a)))" : " (name a))";
    const Parsed parsed = parse(input);
    ASSERT_TRUE(parsed.diagnostics.empty()) << parsed.diagnostics.front().message;
    // Left grouping puts all the openings first. With three terms and " + " this gives "(add (add
    // (name a) (name a)) (name a))": two openings, the first name, then two operands that each
    // close one level.
    EXPECT_EQ(parsed.tree, repeat(c.open, terms - 1) + "(name a)" + repeat(operand, terms - 1));
  }
}

// The extended language: a tree, and the message the core language rejects the same text with.
struct LanguageCase {
  std::string_view input;
  std::string_view extended;
  std::string_view core;
};

// Rows must be texts that the extended language accepts and the core language rejects. A text that
// both accept fails the check on the core diagnostics and belongs in the table of shared groupings
// instead.
void expect_languages(std::span<const LanguageCase> cases) {
  for (const LanguageCase& c : cases) {
    SCOPED_TRACE(c.input);
    Diagnostics diagnostics;
    const ExprPtr extended = parse_expression(c.input, 10, 20, diagnostics, Syntax::Extended);
    EXPECT_EQ(diagnostics.size(), 0U) << diagnostics.front().message;
    EXPECT_EQ(dump(*extended), c.extended);
    const Parsed core = parse(c.input);
    // A failed ASSERT returns from this helper only, skipping its remaining rows but not the rest
    // of the calling test. It also requires the helper to return void.
    ASSERT_EQ(core.diagnostics.size(), 1U);
    EXPECT_EQ(core.diagnostics.front().message, c.core);
  }
}

TEST(Tokenize, ExtendedReadsNumbersAndOperatorsAsWritten) {
  struct Case {
    std::string_view input;
    std::string_view tokens;
  };
  // An exponent needs digits, so 3ex is the number 3 and the name ex. Longer operators win over
  // their prefixes, which is why `<<`, `<=` and `==` come out whole. The r prefix, alone or with
  // b, keeps the backslash, shown doubled by the debug form. An f is not taken as a prefix: it
  // becomes a name followed by a plain string, which the parser then rejects.
  const Case cases[] = {
      {"2e6 4.25e-6 1E+3 1_000 2j 1.5e3J 0xFF 0b1_0 .5 1.",
       R"(Number("2e6") Number("4.25e-6") Number("1E+3") Number("1_000") Number("2j") Number("1.5e3J") Number("0xFF") Number("0b1_0") Number(".5") Number("1.") Eof)"},
      // An "e" that begins no exponent is a name of its own.
      {"2e 3ex", R"(Number("2") Name("e") Number("3") Name("ex") Eof)"},
      {"// % ~ << >> & | ^ < <= > >= != == = { }",
       "FloorDiv Percent Tilde LShift RShift Amp Pipe Caret Less LessEq Greater GreaterEq "
       "NotEq EqEq Assign LBrace RBrace Eof"},
      {R"(r"\zeta" b'x' Rb"\n" u"é")", R"(Str("\\zeta") Str("x") Str("\\n") Str("é") Eof)"},
      {"f\"{x}\"", R"(Name("f") Str("{x}") Eof)"},
      {"a $", R"(Name("a") Name("__unsupported_unsupported token near \"$\"") Eof)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    std::string line;
    // The loop is written out here because `token_line` is fixed to the core language.
    for (const Token& token : tokenize(c.input, Syntax::Extended)) {
      line += line.empty() ? "" : " ";
      line += token_debug(token);
    }
    EXPECT_EQ(line, c.tokens);
  }
}

TEST(ParseExpression, ExtendedTuplesKeywordsAndNumbers) {
  // A comma makes the tuple, not the parentheses: (a,) is a tuple without a `paren` node, and ()
  // is an empty one. A keyword argument dumps its value first and its name last. In the core
  // message for that row the quotes are escaped because a message containing quotes is itself
  // shown inside a quoted token.
  const LanguageCase cases[] = {
      {"x_0, v_0", "(tuple (name x_0) (name v_0))", "unexpected token Comma"},
      {"a, b,", "(tuple (name a) (name b))", "unexpected token Comma"},
      {"(a,)", "(tuple (name a))", "expected RParen, found Comma"},
      {"()", "(tuple)", "expected expression, found RParen"},
      {"(a, (b, c))", "(tuple (name a) (tuple (name b) (name c)))", "expected RParen, found Comma"},
      {"np.zeros(n, dtype=int)",
       "(call (attr (name np) zeros) (name n) (keyword (name int) dtype))",
       "expected comma or right paren, found Name(\"__unsupported_unsupported token near "
       "\\\"=int)\\\"\")"},
      {"1e-3 * 2j", "(mul (num 1e-3) (num 2j))", "unexpected token Name(\"e\")"},
  };
  expect_languages(cases);
}

TEST(ParseExpression, ExtendedComparisonsLogicAndConditionals) {
  // A chain of ordering, `!=` or membership tests becomes one flat `compare` node with operands
  // and operators in turn, so 1 < x <= 5 keeps x once. A lone `==` stays an `eq` node. From
  // loosest to tightest the bitwise operators go `|`, `^`, `&`, then shifts, with `+` tighter
  // still, and `&` binds tighter than `==`. A conditional dumps as value, condition, alternative,
  // and a second one nests in the alternative.
  const LanguageCase cases[] = {
      {"1 < x <= 5", "(compare (num 1) lt (name x) le (num 5))",
       "unexpected token Name(\"__unsupported_unsupported token near \\\"< x <= 5\\\"\")"},
      {"x != 0", "(compare (name x) ne (num 0))",
       "unexpected token Name(\"__unsupported_unsupported token near \\\"!= 0\\\"\")"},
      {"a >= b > c", "(compare (name a) ge (name b) gt (name c))",
       "unexpected token Name(\"__unsupported_unsupported token near \\\">= b > c\\\"\")"},
      {"x in s", "(compare (name x) in (name s))", "unexpected token Name(\"in\")"},
      {"x not in s", "(compare (name x) notin (name s))", "unexpected token Name(\"not\")"},
      // and binds tighter than or, not than and; comparisons tighter than not.
      {"a or b and not c < d", "(or (name a) (and (name b) (not (compare (name c) lt (name d)))))",
       "unexpected token Name(\"or\")"},
      {"(x > a) & (x < b) | m",
       "(bitor (bitand (paren (compare (name x) gt (name a))) (paren (compare (name x) lt "
       "(name b)))) (name m))",
       "expected RParen, found Name(\"__unsupported_unsupported token near \\\"> a) & (x < b) | "
       "m\\\"\")"},
      {"a ^ b & c", "(bitxor (name a) (bitand (name b) (name c)))",
       "unexpected token Name(\"__unsupported_unsupported token near \\\"^ b & c\\\"\")"},
      {"a & b == c", "(eq (bitand (name a) (name b)) (name c))",
       "unexpected token Name(\"__unsupported_unsupported token near \\\"& b == c\\\"\")"},
      {"1 << n + 1", "(lshift (num 1) (add (name n) (num 1)))",
       "unexpected token Name(\"__unsupported_unsupported token near \\\"<< n + 1\\\"\")"},
      {"~m", "(invert (name m))", "unsupported token near \"~m\""},
      {"a if c else b if d else e", "(if (name a) (name c) (if (name b) (name d) (name e)))",
       "unexpected token Name(\"if\")"},
      {"1 + a if c or d else b", "(if (add (num 1) (name a)) (or (name c) (name d)) (name b))",
       "unexpected token Name(\"if\")"},
  };
  expect_languages(cases);
}

TEST(ParseExpression, ExtendedContainersComprehensionsOperatorsAndSlices) {
  // An underscore in the dump marks an absent part: the value of a comprehension that is not a
  // dict, or an omitted slice bound or step. Each `for` group lists the target, the iterable and
  // then its conditions in source order. A generator dumps as `comp tuple`, whether it stands in
  // its own parentheses or is the sole argument of a call. Slices are real nodes here, so a bound
  // may be any expression tried in these rows, such as i+1 or -1.
  const LanguageCase cases[] = {
      {"[1, 2, 3]", "(list (num 1) (num 2) (num 3))", "expected expression, found LBracket"},
      {"{a, b}", "(set (name a) (name b))", "unsupported token near \"{a, b}\""},
      {"{'a': 1, b: 2,}", "(dict (str \"a\") (num 1) (name b) (num 2))",
       "unsupported token near \"{'a': 1, b: 2,}\""},
      {"{}", "(dict)", "unsupported token near \"{}\""},
      {"sum(x**2 for x in xs)",
       "(call (name sum) (comp tuple (pow (name x) (num 2)) _ (for (name x) (name xs))))",
       "expected comma or right paren, found Name(\"for\")"},
      {"[f(i, j) for i, j in pairs if i < j if j]",
       "(comp list (call (name f) (name i) (name j)) _ (for (tuple (name i) (name j)) (name "
       "pairs) (compare (name i) lt (name j)) (name j)))",
       "expected expression, found LBracket"},
      {"{k: v for k in ks for v in vs}",
       "(comp dict (name k) (name v) (for (name k) (name ks)) (for (name v) (name vs)))",
       "unsupported token near \"{k: v for k in ks for v in vs}\""},
      {"(x for x in a if x)", "(comp tuple (name x) _ (for (name x) (name a) (name x)))",
       "expected RParen, found Name(\"for\")"},
      {"a // b % c", "(mod (floordiv (name a) (name b)) (name c))",
       "expected expression, found Slash"},
      {"-x // 2", "(floordiv (minus (name x)) (num 2))", "expected expression, found Slash"},
      {"a * b // c", "(floordiv (mul (name a) (name b)) (name c))",
       "expected expression, found Slash"},
      {"a[i+1:n]", "(subscript (name a) (slice (add (name i) (num 1)) (name n) _))",
       "slice bounds must be names or numbers"},
      {"a[:n, ::2]", "(subscript (name a) (slice _ (name n) _) (slice _ _ (num 2)))",
       "expected expression, found Colon"},
      {"a[1:-1:k]", "(subscript (name a) (slice (num 1) (minus (num 1)) (name k)))",
       "slice bounds must be names or numbers"},
  };
  expect_languages(cases);
}

TEST(ParseExpression, ExtendedRejectsWithOneMessage) {
  struct Case {
    std::string_view input;
    std::string_view message;
  };
  // Being a token does not make something legal everywhere: `=` is read for keyword arguments, yet
  // a = b as a side is rejected. `:=` is not one token, so the error names the colon. `is` gets a
  // message of its own instead of being reported as an unexpected name. A slice takes at most
  // three parts, so the third colon is the error.
  const Case cases[] = {
      {"lambda x: x", R"(expected expression, found Name("lambda"))"},
      {"f(*args)", "expected expression, found Star"},
      {"f(**kw)", "expected expression, found Pow"},
      {"yield x", R"(expected expression, found Name("yield"))"},
      {"x is None", "the operator \"is\" is not supported"},
      {"(y := 3)", "expected RParen, found Colon"},
      {"a if c", "expected else, found Eof"},
      {"[x for x]", "expected in, found RBracket"},
      {"a[1:2:3:4]", "expected comma or right bracket, found Colon"},
      {"f\"{x}\"", R"(unexpected token Str("{x}"))"},
      {"a = b", "unexpected token Assign"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Diagnostics diagnostics;
    const ExprPtr expr = parse_expression(c.input, 10, 20, diagnostics, Syntax::Extended);
    ASSERT_EQ(diagnostics.size(), 1U);
    EXPECT_EQ(diagnostics.front().message, c.message);
    // The expected text is built with `debug_quote` because one of the inputs contains quotes,
    // which the dump escapes.
    EXPECT_EQ(dump(*expr), "(unsupported " + debug_quote(c.input) + ")");
  }
}

TEST(ParseExpression, ExtendedBoundsNestingWithTheSameMessage) {
  const int n = max_nesting_depth - 1;
  // Here n + 1 is 200 repeats around or after one name, just past the limit. Chains of `and`, `%`
  // and conditionals count towards it, unlike the chain of `+` tested below. The last two rows go
  // far beyond the limit, one of them without closing its parentheses.
  const std::string cases[] = {
      repeat("[", n + 1) + "a" + repeat("]", n + 1),
      repeat("{", n + 1) + "a" + repeat("}", n + 1),
      repeat("not ", n + 1) + "a",
      "a" + repeat(" and a", n + 1),
      "a" + repeat(" % a", n + 1),
      "a" + repeat(" if c else a", n + 1),
      repeat("(", 100000),
      repeat("~", 100000) + "x",
  };
  for (const std::string& input : cases) {
    SCOPED_TRACE(input.substr(0, 12));
    Diagnostics diagnostics;
    parse_expression(input, 10, 20, diagnostics, Syntax::Extended);
    ASSERT_EQ(diagnostics.size(), 1U);
    EXPECT_EQ(diagnostics.front().message, too_deep);
  }
  // Chains of the core operators stay flat: 100,000 terms are read in a loop.
  Diagnostics diagnostics;
  const std::string chain = "a" + repeat(" + a", 99999);
  // The returned tree is dropped at the end of this statement, so the test also destroys a left
  // chain 100,000 terms long.
  parse_expression(chain, 10, 20, diagnostics, Syntax::Extended);
  EXPECT_TRUE(diagnostics.empty());
}

TEST(Dump, WritesStringsQuotedAndDestroysDeepTreesIteratively) {
  ExprPtr expr = make_expr(Str{"say \"hi\"\n\\"});
  EXPECT_EQ(dump(*expr), R"((str "say \"hi\"\n\\"))");
  // Trees deeper than any stack, built by hand: a Paren chain and an Attribute chain.
  constexpr int depth = 300000;
  ExprPtr deep = make_expr(Name{"x"});
  // Each pass moves the tree built so far into a new parent, so one pointer owns the whole chain.
  // It is built by hand because the parser would reject parentheses this deep.
  for (int i = 0; i < depth; ++i) {
    deep = make_expr(Paren{std::move(deep)});
  }
  const std::string text = dump(*deep);
  // Each level adds the 7 bytes of "(paren " and one closing parenthesis, and the innermost "(name
  // x)" is 8 bytes, so the length is 8 * 300,000 + 8 = 2,400,008.
  EXPECT_EQ(text.size(), std::string_view("(paren )").size() * depth + 8);
  EXPECT_EQ(text.substr(0, 22), "(paren (paren (paren (");
  // Frees the chain at a known point, so a stack overflow while destroying it would show up here
  // and not at the end of the test.
  deep.reset();
  Statement statement = Assign{make_expr(Name{"y"}), make_expr(Call{make_expr(Name{"f"}), {}})};
  EXPECT_EQ(dump(statement), "(assign (name y) (call (name f)))");
  // Assigning a new kind of statement destroys the earlier assignment and its nodes. The dump must
  // then show only the new content.
  statement = ExprStatement{make_expr(Unsupported{"a b"})};
  EXPECT_EQ(dump(statement), R"((expr (unsupported "a b")))");
}

}  // namespace
}  // namespace quillane::ir
