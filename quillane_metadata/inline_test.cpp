// Inline metadata: the literal reader, the argument-text scan, keyword strings and
// precedence, the line rules for decorators and annotations, and pathological inputs.
#include "quillane_metadata/inline.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillane::metadata {
namespace {

using namespace std::string_view_literals;

// Each row gives a text, a start and the content and end the reader must report, or nullopt where
// it must find nothing. The rows separate two readings: an `r` or `R` among the prefix letters
// keeps backslashes, so `r'\alpha'` yields `\alpha`, while without one an unknown escape loses its
// backslash and `'\alpha'` yields `alpha`.
TEST(ReadStringLiteral, PrefixesQuotesAndEscapes) {
  struct Case {
    std::string_view text;
    // The reading starts here, but the reported end counts from the start of `text`: for `x = 'a'`
    // the reader starts at 4 and must end at 7, not at 3.
    std::size_t pos;
    std::optional<std::string> content;
    // Rows that expect nothing leave this out, because the loop moves on before it would be
    // compared.
    std::size_t end = 0;
  };
  // In `u r '\''` the quote opens at offset 4, the backslash at 5 is plain content and the quote
  // at 6 closes, so the end is 7 and the last apostrophe stays unread. The rows ending in a
  // backslash, or in a backslash and a quote, leave their literal open and must give nothing.
  const Case cases[] = {
      {R"('abc')", 0, "abc", 5},
      {R"("abc" tail)", 0, "abc", 5},
      {R"(x = 'a')", 4, "a", 7},
      {" \t'a'", 0, "a", 5},
      {R"(bFuB'a')", 0, "a", 7},
      {R"(r'\alpha')", 0, R"(\alpha)", 9},
      {R"(Rb"\n")", 0, R"(\n)", 6},
      {R"(u r '\'')", 0, R"(\)", 7},  // raw: the second apostrophe closes
      {R"('\\alpha')", 0, R"(\alpha)", 9},
      {R"('\alpha')", 0, "alpha", 8},
      {R"('a\nb\tc')", 0, "a\nb\tc", 9},
      {R"('it\'s')", 0, "it's", 7},
      {R"("say \"hi\"")", 0, R"(say "hi")", 12},
      {R"('\x\"\q')", 0, R"(x"q)", 8},
      {"'\\\xCE\xB1'", 0, "\xCE\xB1", 5},  // the backslash drops, the character stays
      {"'\xCE\xB1'", 0, "\xCE\xB1", 4},
      {R"(""""x""")", 0, "", 2},  // no triple quotes: an empty literal
      {R"('a"b')", 0, R"(a"b)", 5},
      {"", 0, std::nullopt},
      {"   ", 0, std::nullopt},
      {"x'a'", 0, std::nullopt},
      {"br", 0, std::nullopt},
      {"'abc", 0, std::nullopt},
      {R"('abc\')", 0, std::nullopt},
      {"'abc\\", 0, std::nullopt},
      {"'a'", 3, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<StringLiteral> literal = read_string_literal(c.text, c.pos);
    if (!c.content) {
      // The streamed part is evaluated only when the expectation fails, and then a literal exists,
      // so an empty optional is not dereferenced here.
      EXPECT_FALSE(literal.has_value()) << literal->content;
      continue;
    }
    // A fatal check, because the next line dereferences the optional.
    ASSERT_TRUE(literal.has_value());
    // The outer parentheses stop the preprocessor from taking the comma inside the braces as a
    // separator of macro arguments.
    EXPECT_EQ(*literal, (StringLiteral{*c.content, c.end}));
  }
}

// After a literal the scan goes on at its end; where none can be read it moves on one character.
// That is why `"a 'b' c` still yields `b`: the double quote never closes, so the apostrophes
// behind it get their own turn.
TEST(StringLiterals, EveryLiteralLeftToRight) {
  struct Case {
    std::string_view arguments;
    std::vector<std::string> literals;
  };
  // The mixed row runs like this: `r'\'` is raw and gives one backslash, ending at 4. The double
  // quotes at 4 and 6 open literals that never close. The apostrophe at 7 then pairs with the one
  // at 9 around a blank, which leaves `z` outside any literal. In the last row the `sv` suffix
  // keeps the NUL byte, where a plain C string would end.
  const Case cases[] = {
      {R"('R', 'i', 'j', 'k')", {"R", "i", "j", "k"}},
      {R"(text='alpha', latex=r'\alpha')", {"alpha", R"(\alpha)"}},
      {R"(1, 2, x)", {}},
      {"", {}},
      // An unclosed literal fails; the quotes inside it are read again one by one.
      {R"("a 'b' c)", {"b"}},
      // Raw and escaped readings of one text differ, and both are tried in turn.
      {R"(r'\'"\"' 'z')", {R"(\)", " "}},
      {R"(fr "x" bu'y')", {"x", "y"}},
      {R"(bbb, 'v')", {"v"}},
      {R"(Symbol('a'), "b")", {"a", "b"}},
      {"'\xFF' '\0'"sv, {"\xFF", std::string(1, '\0')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(string_literals(c.arguments), c.literals);
  }
}

// Trying the reader at each position is easy to check by eye but can take quadratic time, which
// string_literals must avoid. Comparing the two over all short texts shows that the faster scan
// changes no result.
TEST(StringLiterals, AgreesWithTheReaderAppliedAtEveryPosition) {
  // The reference reading: apply the reader at each position, else move on by one.
  const auto reference = [](std::string_view text) {
    std::vector<std::string> literals;
    for (std::size_t pos = 0; pos < text.size();) {
      // A literal counts from the position where its prefix letters or blanks begin, so a hit may
      // lie some way to the right of `pos`.
      if (std::optional<StringLiteral> literal = read_string_literal(text, pos)) {
        literals.push_back(std::move(literal->content));
        // The end lies past at least an opening and a closing quote, so the loop makes progress.
        // Moving the content out one line earlier does not touch this number.
        pos = literal->end;
      } else {
        ++pos;
      }
    }
    return literals;
  };
  // Every text of up to seven characters over the letters that matter.
  constexpr std::string_view alphabet = "r\"'\\ bx";
  // One buffer is shared by the whole recursion. Each level appends a character and removes it
  // again after the call, so at depth n it holds exactly n characters.
  std::string text;
  std::size_t checked = 0;
  // A lambda cannot name itself, so it is passed in as `self`. The return type is written out
  // because the recursive call needs it before the body is complete, and it must be void because
  // ASSERT_EQ returns without a value.
  const auto visit = [&](const auto& self, std::size_t length) -> void {
    // A mismatch leaves just this call: the texts that extend this one are skipped, but the
    // callers go on with its siblings.
    ASSERT_EQ(string_literals(text), reference(text)) << text;
    ++checked;
    // The depth test comes after the comparison, so texts of exactly seven characters are compared
    // too and just not extended.
    if (length == 7) {
      return;
    }
    for (const char c : alphabet) {
      text.push_back(c);
      self(self, length + 1);
      text.pop_back();
    }
  };
  visit(visit, 0);
  // The count shows that the walk really covered everything; a branch cut short by a mismatch
  // would make it too small as well.
  EXPECT_EQ(checked, 960800u);  // 1 + 7 + 7^2 + ... + 7^7
}

// The scan keeps one depth for all bracket kinds and ignores brackets inside quotes. In `f(a(]) +
// b` the depth goes 1, 2, 1, 0, so the last `)` ends the call and the text is `a(]`. Empty
// parentheses give an empty text, which is distinct from nullopt for a call that is missing or
// never closed.
TEST(CallArgumentText, BalancedBracketsOutsideQuotes) {
  struct Case {
    std::string_view text;
    std::string_view name;
    std::optional<std::string_view> arguments;
  };
  // One expected value uses the delimiter `x` in its raw string, because its content holds `)"`,
  // which would end a plain one.
  const Case cases[] = {
      {"@render_as(latex='x')", "render_as", "latex='x'"},
      {"f(a, g(b), [c], {d})", "f", "a, g(b), [c], {d}"},
      {"f(a, ']', \")\")", "f", R"x(a, ']', ")")x"},
      {R"(f('\')', x))", "f", R"('\')', x)"},
      {"f(a(]) + b", "f", "a(]"},  // bracket kinds are not matched
      {"f(a]", "f", "a"},
      {"f()", "f", ""},
      {"gf(x)", "f", "x"},  // no word boundary
      {"Symbol ('a')", "Symbol", std::nullopt},
      {"Symbol", "Symbol", std::nullopt},
      {"Symbol(", "Symbol", std::nullopt},
      {"Symbol('a'", "Symbol", std::nullopt},
      {"Symbol(')", "Symbol", std::nullopt},
      {"Symbol('\\", "Symbol", std::nullopt},
      {"Symbol x Symbol(y) Symbol(z)", "Symbol", "y"},
      {"f(g(h(x)))", "f", "g(h(x))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(call_argument_text(c.text, c.name), c.arguments);
  }
}

// The search is for the keyword directly followed by `=`, with no word boundary in front: in
// `context='c'` the match for `text=` starts at offset 3. A blank before the `=` defeats the
// match, while one after it is skipped by the literal reader.
TEST(KeywordString, FirstKeywordImmediatelyBeforeEquals) {
  struct Case {
    std::string_view arguments;
    std::string_view keyword;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {R"(latex=r'\left\|{0}\right\|', text='|{0}|')", "latex", R"(\left\|{0}\right\|)"},
      {R"(latex=r'\left\|{0}\right\|', text='|{0}|')", "text", "|{0}|"},
      {R"(text = 'a')", "text", std::nullopt},
      {R"(text= 'a')", "text", "a"},
      {R"(text=name)", "text", std::nullopt},
      {R"(text)", "text", std::nullopt},
      {R"(text=)", "text", std::nullopt},
      {R"(context='c', text='t')", "text", "c"},  // the first "text=" wins, inside context
      {R"(latex='\\alpha')", "latex", R"(\alpha)"},
      {R"(latex='\alpha')", "latex", "alpha"},
      {"latex='\xCE\xB1'", "latex", "\xCE\xB1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.arguments) + " / " + std::string(c.keyword));
    EXPECT_EQ(keyword_string(c.arguments, c.keyword), c.value);
  }
}

// The digits are first read as a 64-bit number and then clamped. 256 therefore gives 255, and so
// does 18446744073709551615, but one more no longer fits in 64 bits and gives nothing. Length
// alone does not matter: thirty digits that are mostly leading zeros still give 42.
TEST(PrecedenceArgument, DigitsAfterEqualsClampedToEightBits) {
  struct Case {
    std::string_view arguments;
    std::optional<std::uint8_t> precedence;
  };
  const Case cases[] = {
      {"precedence=3", 3},
      {"precedence=12)", 12},
      {"precedence=007", 7},
      {"precedence=0", 0},
      {"precedence=255", 255},
      {"precedence=256", 255},  // clamped, not wrapped to 0
      {"precedence=1000", 255},
      {"precedence=18446744073709551615", 255},
      {"precedence=18446744073709551616", std::nullopt},  // beyond 64 bits
      {"precedence=000000000000000000000000000042", 42},
      {"precedence= 3", std::nullopt},
      {"precedence =3", std::nullopt},
      {"precedence=x3", std::nullopt},
      {"precedence=", std::nullopt},
      {"precedence=-1", std::nullopt},
      {"latex='a'", std::nullopt},
      {"precedence, precedence=9", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(precedence_argument(c.arguments), c.precedence);
  }
}

// An `equation` the scanner does not know leaves the function entry in place with no equation. An
// `argument` of 999 is not clamped as a precedence would be: the position falls back to 0, the
// same as when it is left out.
TEST(ExtractInlineMetadata, RenderAsMarksAnEquationArgument) {
  struct Row {
    std::string decorator;
    std::optional<EquationArgument> equation;
  };
  const Row rows[] = {
      {"@render_as(equation='operator')", EquationArgument{EquationDialect::Operator, 0}},
      {"@render_as(equation=\"units\", argument=2)", EquationArgument{EquationDialect::Units, 2}},
      {"@render_as(equation='units', keyword='model', argument=1)",
       EquationArgument{EquationDialect::Units, 1, "model"}},
      {"@render_as(equation='units', argument=999)", EquationArgument{EquationDialect::Units, 0}},
      {"@render_as(equation='brian')", std::nullopt},
      {"@render_as(latex='f({0})')", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.decorator);
    const MetadataIndex index = extract_inline_metadata(row.decorator + "\ndef f(x): ...\n");
    // This holds for the rows without an equation too: the decorator alone is enough to make the
    // entry.
    ASSERT_NE(index.function("f"), nullptr);
    EXPECT_EQ(index.function("f")->equation, row.equation);
  }
}

TEST(ExtractInlineMetadata, RenderAsDecoratorGivesAFunctionEntry) {
  const MetadataIndex index = extract_inline_metadata(
      "@render_as(latex=r'\\left\\|{0}\\right\\|', text='|{0}|', precedence=3)\n"
      "def norm(x):\n"
      "    return x\n");
  // The def line must add nothing but the function; its parameter is not annotated.
  EXPECT_TRUE(index.symbols().empty());
  ASSERT_EQ(index.functions().size(), 1u);
  // The expected entry sets no origin although the scanner records one, so this can hold only if
  // equality leaves the origin out.
  EXPECT_EQ(*index.function("norm"), (FunctionMetadata{"norm", R"(\left\|{0}\right\|)", "|{0}|", 3,
                                                       FunctionKind::Template}));
}

// A decorator is held until a def line takes it or another kind of line drops it. Blank lines,
// comments and further decorators keep it waiting, and a later render_as replaces an earlier one.
// Taking it uses it up: with `def g` in between, `f` gets no entry.
TEST(ExtractInlineMetadata, DecoratorsReachTheirDefLineOrAreDropped) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::optional<FunctionMetadata> entry;  // under the key "f"
  };
  // Shared by the rows in which the decorator with `a` must arrive; its key is `f` without the
  // blanks around the name.
  const FunctionMetadata with_a{"f", "a", std::nullopt, std::nullopt, FunctionKind::Template};
  const Case cases[] = {
      {"blank and comment lines keep them", "@render_as(latex='a')\n\n   # note\n\ndef f(x):\n",
       with_a},
      {"indented def", "    @render_as(latex='a')\n    def f(x):\n", with_a},
      {"an assignment drops them", "@render_as(latex='a')\ny = 1\ndef f(x):\n", std::nullopt},
      {"a class line drops them", "@render_as(latex='a')\nclass C:\ndef f(x):\n", std::nullopt},
      {"def without a parenthesis drops them", "@render_as(latex='a')\ndef f:\ndef f(x):\n",
       std::nullopt},
      {"async def is not a def line", "@render_as(latex='a')\nasync def f(x):\n", std::nullopt},
      {"the lower decorator wins",
       "@render_as(latex='b')\n@other\n@render_as(latex='a')\ndef f(x):\n", with_a},
      {"empty parentheses", "@render_as()\ndef f(x):\n",
       FunctionMetadata{"f", std::nullopt, std::nullopt, std::nullopt, FunctionKind::Template}},
      {"an unclosed call is ignored", "@render_as(latex='a'\ndef f(x):\n", std::nullopt},
      {"no call is ignored", "@render_as\ndef f(x):\n", std::nullopt},
      {"name is trimmed", "@render_as(latex='a')\ndef   f  (x):\n", with_a},
      {"CR LF line ends", "@render_as(latex='a')\r\n\r\ndef f(x):\r\n", with_a},
      {"used once", "@render_as(latex='a')\ndef g(x):\ndef f(x):\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MetadataIndex index = extract_inline_metadata(c.text);
    const FunctionMetadata* entry = index.function("f");
    if (!c.entry) {
      EXPECT_EQ(entry, nullptr);
      continue;
    }
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(*entry, *c.entry);
  }
  // The key is whatever stands between "def " and "(", possibly empty.
  const MetadataIndex odd = extract_inline_metadata("@render_as(text='t')\ndef (x):\n");
  // An empty key is still an entry, so the lookup must give a pointer, not null.
  ASSERT_NE(odd.function(""), nullptr);
  EXPECT_EQ(odd.function("")->text_template, "t");
}

// The first literal in the call becomes the LaTeX whatever keyword stands before it, while `text`
// is looked up by keyword. So `Symbol(text='first', latex='second')` has `first` for both.
TEST(ExtractInlineMetadata, AnnotationsGiveSymbolEntries) {
  struct Case {
    std::string_view line;
    std::string_view key;
    std::optional<SymbolMetadata> entry;
  };
  // Each case is one line at offset 0, so every range is 0 to the line's length.
  const auto symbol = [](std::string_view name, std::string_view latex,
                         std::optional<std::string> text) {
    // The range stays empty here and is filled in by the loop, which knows the line.
    return SymbolMetadata{std::string(name), std::string(latex), std::move(text), std::nullopt, {}};
  };
  const auto tensor = [](std::string_view name, std::string_view latex,
                         std::vector<TensorIndex> indices) {
    // The LaTeX is stored twice, in the symbol and in its tensor part, and both must agree.
    return SymbolMetadata{std::string(name),
                          std::string(latex),
                          std::nullopt,
                          TensorMetadata{std::string(latex), std::move(indices)},
                          {}};
  };
  // The call gives index names without a variance, and the scanner is expected to make them
  // covariant.
  constexpr Variance co = Variance::Covariant;
  const Case cases[] = {
      {"alpha: Annotated[float, Symbol(r'\\alpha', text='alpha')] = 0.5", "alpha",
       symbol("alpha", R"(\alpha)", "alpha")},
      {"  v0 : Annotated[float, Symbol('v_0')]", "v0", symbol("v0", "v_0", std::nullopt)},
      {"a: Annotated[float, Symbol(text='first', latex='second')]", "a",
       symbol("a", "first", "first")},
      {"T: Annotated[Array, Tensor('T', 'i', 'j')]", "T", tensor("T", "T", {{"i", co}, {"j", co}})},
      {"R: Annotated[A, Tensor('R', 'i', 'j', 'k')]", "R",
       tensor("R", "R", {{"i", co}, {"j", co}, {"k", co}})},
      {"S: Annotated[A, Tensor('S')]", "S", tensor("S", "S", {})},
      {"self.m: Annotated[float, Symbol('m')]", "self.m", symbol("self.m", "m", std::nullopt)},
      // A Tensor call wins over a Symbol call; one without literals ends the line.
      {"U: Annotated[A, Symbol('s'), Tensor('U', 'a')]", "U", tensor("U", "U", {{"a", co}})},
      {"U: Annotated[A, Tensor(), Symbol('s')]", "U", std::nullopt},
      {"U: Annotated[A, Symbol('s'), Tensor('U'", "U", symbol("U", "s", std::nullopt)},
      {"x: Annotated[float, Symbol(name)]", "x", std::nullopt},
      {"x: float = Symbol('x')", "x", std::nullopt},
      {"Annotated: Symbol('x')", "Annotated", std::nullopt},
      {": Annotated[float, Symbol('x')]", "", std::nullopt},
      {"x Annotated[float, Symbol('x')]", "x Annotated[float, Symbol('x')]", std::nullopt},
      // The target is whatever stands before the first colon.
      {"def f(x: Annotated[float, Symbol('y')]):", "def f(x", symbol("def f(x", "y", {})},
      {"# z: Annotated[float, Symbol('z')]", "# z", symbol("# z", "z", std::nullopt)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const MetadataIndex index = extract_inline_metadata(c.line);
    EXPECT_TRUE(index.functions().empty());
    if (!c.entry) {
      // Checks that there are no symbols at all, so an entry filed under some other key fails too.
      EXPECT_TRUE(index.symbols().empty());
      continue;
    }
    EXPECT_EQ(index.symbols().size(), 1u);
    ASSERT_NE(index.symbol(c.key), nullptr);
    // The table is const, so the range goes into a copy.
    SymbolMetadata expected = *c.entry;
    expected.source_range = ByteRange{0, c.line.size()};
    EXPECT_EQ(*index.symbol(c.key), expected);
  }
}

// Offsets count bytes of the whole text, so a slip in finding line ends would move the ranges of
// later lines.
TEST(ExtractInlineMetadata, SourceRangesCoverRawLines) {
  // CR LF ends a line; the range covers indentation and excludes the terminator.
  const std::string second = "  x: Annotated[f, Symbol('x')]";  // 30 bytes
  ASSERT_EQ(second.size(), 30u);
  MetadataIndex index = extract_inline_metadata("a = 1\r\n" + second + "\r\n");
  ASSERT_NE(index.symbol("x"), nullptr);
  // `a = 1` and its CR LF take 7 bytes, so the second line runs from 7 to 7 + 30 = 37, without its
  // own CR.
  EXPECT_EQ(index.symbol("x")->source_range, (ByteRange{7, 37}));

  // A lone CR belongs to its line, also on a last line without terminator.
  index = extract_inline_metadata("\n\ny: Annotated[f, Symbol('y')]\r");
  ASSERT_NE(index.symbol("y"), nullptr);
  // Two newlines, 28 bytes of annotation and the CR that no LF follows: 2 + 28 + 1 = 31.
  EXPECT_EQ(index.symbol("y")->source_range, (ByteRange{2, 31}));

  // Later lines replace earlier entries with the same key.
  index = extract_inline_metadata(
      "z: Annotated[f, Symbol('1')]\n\"\"\"\nz: Annotated[f, Symbol('2')]\n\"\"\"\n");
  ASSERT_NE(index.symbol("z"), nullptr);
  EXPECT_EQ(index.symbol("z")->latex, "2");
  // The first line takes 29 bytes and the quotes 4, so the later one starts at 33. It lies inside
  // a triple-quoted string and counts all the same, since the scanner goes line by line.
  EXPECT_EQ(index.symbol("z")->source_range, (ByteRange{33, 61}));
}

// Fragments that only resemble a decorator, a def or an annotation must leave the index equal to
// an empty one.
TEST(ExtractInlineMetadata, TextsWithoutPatternsOrWithOddBytesGiveNothing) {
  for (const std::string_view text :
       {std::string_view(""), std::string_view("\n\n\n"), std::string_view("x = 1\ny = x\n"),
        std::string_view("@\n@@\ndef\ndef (\n:\n::\n"), "\xFF\xFE\0\x01 Annotated(\n"sv}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(extract_inline_metadata(text), MetadataIndex{});
  }
  // Bytes that are not UTF-8 and NUL bytes are kept as they are.
  const MetadataIndex index = extract_inline_metadata("\xFF: Annotated[Symbol('\0\xFE')]"sv);
  ASSERT_NE(index.symbol("\xFF"), nullptr);
  EXPECT_EQ(index.symbol("\xFF")->latex, "\0\xFE"sv);
}

// Nothing here measures time. A scan that started over at each character of a megabyte run would
// need some 5 * 10^11 steps, so it would show as a test that does not end.
TEST(ExtractInlineMetadata, PathologicalLinesFinish) {
  constexpr std::size_t megabyte = 1 << 20;
  // A megabyte of prefix letters and blanks that lead to no quote.
  std::string skippable;
  while (skippable.size() < megabyte) {
    skippable += "bfu r BFURbr\t";
  }
  MetadataIndex index =
      extract_inline_metadata("x: Annotated[float, Symbol(" + skippable + ", 'v')]\n");
  ASSERT_NE(index.symbol("x"), nullptr);
  EXPECT_EQ(index.symbol("x")->latex, "v");

  // The same run ending in an opening quote that never closes.
  index = extract_inline_metadata("x: Annotated[float, Symbol(r'\\'" + skippable + "\"')]\n");
  ASSERT_NE(index.symbol("x"), nullptr);
  EXPECT_EQ(index.symbol("x")->latex, "\\");

  // A megabyte of escaped quotes: every double quote opens a literal that never closes.
  std::string escaped_quotes;
  while (escaped_quotes.size() < megabyte) {
    escaped_quotes += "\\\"";
  }
  index = extract_inline_metadata("x: Annotated[float, Symbol(r'\\'" + escaped_quotes + "')]\n");
  ASSERT_NE(index.symbol("x"), nullptr);
  EXPECT_EQ(index.symbol("x")->latex, "\\");
  EXPECT_EQ(string_literals(escaped_quotes), std::vector<std::string>{});
  // The successful case at the same size: the quotes pair up into 524,288 empty literals, the
  // first with the prefix `r`.
  EXPECT_EQ(string_literals("r" + std::string(megabyte, '\'')).size(), megabyte / 2);
}

// About 107,000 decorators stand above one def, each replacing the one before it, so the work per
// line must not grow with the number already seen.
TEST(ExtractInlineMetadata, ManyDecoratorLinesFinish) {
  const std::string_view decorator = "@render_as(latex=r'\\vec{{{0}}}', precedence=300)\n";
  std::string text;
  // The spare 64 bytes hold the overshoot of the loop, less than one 49-byte line, and the 12
  // bytes of the def line.
  text.reserve((std::size_t{5} << 20) + 64);
  while (text.size() < (std::size_t{5} << 20)) {
    text += decorator;
  }
  text += "def vec(x):\n";
  const MetadataIndex index = extract_inline_metadata(text);
  ASSERT_EQ(index.functions().size(), 1u);
  // The precedence of 300 arrives as 255, and the tripled braces stay as written.
  EXPECT_EQ(*index.function("vec"),
            (FunctionMetadata{"vec", R"(\vec{{{0}}})", std::nullopt, 255, FunctionKind::Template}));
}

}  // namespace
}  // namespace quillane::metadata
