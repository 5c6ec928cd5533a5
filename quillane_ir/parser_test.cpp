// Tests for the expression tokenizer, the parser and the dump form of the tree,
// including sides deep or long enough to overflow a recursive walk.
#include "quillane_ir/parser.hpp"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>

namespace quillane::ir {
namespace {

struct Parsed {
  std::string tree;
  Diagnostics diagnostics;
};

Parsed parse(std::string_view text) {
  Parsed parsed;
  ExprPtr expr = parse_expression(text, 10, 20, parsed.diagnostics);
  parsed.tree = dump(*expr);
  return parsed;
}

std::string token_line(std::string_view text) {
  std::string out;
  for (const Token& token : tokenize(text)) {
    out += out.empty() ? "" : " ";
    out += token_debug(token);
  }
  return out;
}

std::string repeat(std::string_view piece, int count) {
  std::string out;
  out.reserve(piece.size() * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    out += piece;
  }
  return out;
}

struct TreeCase {
  std::string_view input;
  std::string_view tree;
};

void expect_trees(std::span<const TreeCase> cases) {
  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.input);
    const Parsed parsed = parse(c.input);
    EXPECT_TRUE(parsed.diagnostics.empty()) << parsed.diagnostics.front().message;
    EXPECT_EQ(parsed.tree, c.tree);
  }
}

using namespace std::string_view_literals;

const std::string too_deep = "expression nests too deeply (more than 200 levels)";

TEST(Tokenize, ProducesTokensInDebugForm) {
  struct Case {
    std::string_view input;
    std::string_view tokens;
  };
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
    EXPECT_EQ(token_line(c.input), c.tokens);
  }
}

TEST(ParseExpression, FollowsPythonPrecedence) {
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

TEST(ParseExpression, BuildsCallsSubscriptsAndAttributes) {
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
    ASSERT_EQ(parsed.diagnostics.size(), 1u) << parsed.tree;
    EXPECT_EQ(parsed.diagnostics[0].message, c.message);
    EXPECT_EQ(parsed.tree, dump(*make_expr(Unsupported{std::string(c.input)})));
  }
}

TEST(ParseExpression, ReportsAWarningOverTheStatementSpan) {
  const Parsed parsed = parse("a b");
  ASSERT_EQ(parsed.diagnostics.size(), 1u);
  EXPECT_EQ(parsed.diagnostics[0],
            (Diagnostic{"quillane::unsupported", R"(unexpected token Name("b"))", ByteRange{10, 20},
                        Severity::Warning}));
  EXPECT_EQ(parsed.tree, R"((unsupported "a b"))");
}

TEST(ParseExpression, BoundsNestingAtTheLimit) {
  // n parentheses around a name nest n + 1 levels.
  struct Case {
    std::string input;
    bool accepted;
  };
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
  const Case cases[] = {{" + ", "(add "}, {"*", "(mul "}, {" == ", "(eq "}, {" - -", "(sub "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.separator);
    const std::string input = "a" + repeat(std::string(c.separator) + "a", terms - 1);
    const std::string operand = c.separator == " - -" ? " (minus (name a)))" : " (name a))";
    const Parsed parsed = parse(input);
    ASSERT_TRUE(parsed.diagnostics.empty()) << parsed.diagnostics.front().message;
    EXPECT_EQ(parsed.tree, repeat(c.open, terms - 1) + "(name a)" + repeat(operand, terms - 1));
  }
}

TEST(Dump, WritesStringsQuotedAndDestroysDeepTreesIteratively) {
  ExprPtr expr = make_expr(Str{"say \"hi\"\n\\"});
  EXPECT_EQ(dump(*expr), R"((str "say \"hi\"\n\\"))");
  // Trees deeper than any stack, built by hand: a Paren chain and an Attribute chain.
  constexpr int depth = 300000;
  ExprPtr deep = make_expr(Name{"x"});
  for (int i = 0; i < depth; ++i) {
    deep = make_expr(Paren{std::move(deep)});
  }
  const std::string text = dump(*deep);
  EXPECT_EQ(text.size(), std::string_view("(paren )").size() * depth + 8);
  EXPECT_EQ(text.substr(0, 22), "(paren (paren (paren (");
  deep.reset();
  Statement statement = Assign{make_expr(Name{"y"}), make_expr(Call{make_expr(Name{"f"}), {}})};
  EXPECT_EQ(dump(statement), "(assign (name y) (call (name f)))");
  statement = ExprStatement{make_expr(Unsupported{"a b"})};
  EXPECT_EQ(dump(statement), R"((expr (unsupported "a b")))");
}

}  // namespace
}  // namespace quillane::ir
