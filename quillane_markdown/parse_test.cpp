// Tests of the parsing step: the embedded CPython's verdicts, the conversion of its
// error locations into byte offsets, and the one "quillane::syntax" diagnostic.
// The expected messages and offsets were checked against python3.11's ast.parse;
// other versions are held to the offsets and the start of each message.
#include "quillane_markdown/parse.hpp"

#include <gtest/gtest.h>
#include <patchlevel.h>  // the version of the CPython the program is built against

#include <optional>
#include <string>

#include "quillane_markdown/python_check.hpp"

namespace quillane::markdown {
namespace {

std::string repeat(std::string_view piece, std::size_t count, std::string_view separator = "") {
  std::string out;
  for (std::size_t k = 0; k < count; ++k) {
    if (k != 0) {
      out += separator;
    }
    out += piece;
  }
  return out;
}

TEST(ParseSource, AcceptsValidSourcesSilently) {
  const std::string cases[] = {
      "",
      "x = 1\n",
      "x = 1",
      "a = 1\r\nb = [\r\n  2]\r\n",
      "y = ::alpha:: + ::/greek/beta::\n",
      // Slices and reST markers on different lines are no lookups.
      "a = x[::2]\nb = f(y[::2])\n",
      "\"\"\"\n.. math::\n\n   E = mc^2\n\nExample::\n\n    f(x)\n\"\"\"\nv = y[::-1]\n",
      // A leading byte-order mark is skipped, as Python does.
      "\xEF\xBB\xBF\"\"\"Doc\"\"\"\nx = 1\n",
      // The text is UTF-8 already; a cookie naming another encoding changes nothing.
      "# -*- coding: latin-1 -*-\nx = '\xC3\xA9'\n",
      // 3.11 warns about this; standard error stays quiet.
      "x = 1if y else 2\n",
      "match p:\n    case [a, *rest]:\n        pass\n",
      "s = '\\N{GREEK SMALL LETTER ALPHA}'\n",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    testing::internal::CaptureStderr();
    const ParsedSource parsed = parse_source("t.py", text, Syntax::Core);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(parsed.diagnostics.empty()) << parsed.diagnostics.front().message;
  }
}

// CPython words its messages differently from version to version: rows give 3.11's
// message in full, and for other versions the start that they share. A row without
// one depends on the interpreter's limits and is checked on 3.11 only.
constexpr bool messages_of_3_11 = PY_MAJOR_VERSION == 3 && PY_MINOR_VERSION == 11;

TEST(ParseSource, ReportsEachKindOfFailureAsOneSyntaxDiagnostic) {
  struct Case {
    std::string text;
    std::string message;  // 3.11's, before " at byte offset N"
    std::uint64_t offset;
    std::optional<std::string_view> prefix;  // what every version's message begins with
  };
  const Case cases[] = {
      {"x = 1\ny = 2\nz = (1,\n", "'(' was never closed", 16, "'(' was never closed"},
      {"a = 1\nb = 1 +* 2\n", "invalid syntax", 13, "invalid syntax"},
      {"def f():\nreturn 1\n", "expected an indented block after function definition on line 1", 9,
       "expected an indented block"},
      {"x = 1\n    y = 2\n", "unexpected indent", 9, "unexpected indent"},
      {"if x:\n    a = 1\n  b = 2\n", "unindent does not match any outer indentation level", 23,
       "unindent does not match"},
      {"if x:\n        a = 1\n\tb = 2\n", "inconsistent use of tabs and spaces in indentation", 20,
       "inconsistent use of tabs"},
      {"x = \"abc\n", "unterminated string literal (detected at line 1)", 4,
       "unterminated string literal"},
      {"x = 1 \\ 2\n", "unexpected character after line continuation character", 7,
       "unexpected character after line continuation"},
      {"s = '\\N{NOT A NAME}'\n",
       "(unicode error) 'unicodeescape' codec can't decode bytes in position 0-13: unknown "
       "Unicode character name",
       20, "(unicode error) 'unicodeescape' codec can't decode"},
      // Not every failure is a SyntaxError, and these carry no location.
      {std::string("x = 1\0\ny = (\n", 13), "source code string cannot contain null bytes", 0,
       std::nullopt},
      {"x = " + repeat("a", 3000, "+") + "\n",
       "maximum recursion depth exceeded during ast construction", 0, std::nullopt},
      {"x = " + repeat("-", 100000) + "1\n", "MemoryError", 0, std::nullopt},
      // Bytes that are no UTF-8 (only a caller other than the command line passes them).
      {"\xFF\n",
       "(unicode error) 'utf-8' codec can't decode byte 0xff in position 0: invalid start byte", 0,
       "(unicode error) 'utf-8' codec can't decode byte 0xff"},
      // Columns count characters: non-ASCII text before the error.
      {"\"\"\"Gr\xC3\xB6\xC3\x9F"
       "e: \xCE\xB1\"\"\"\n\xCE\xBB = (\n",
       "'(' was never closed", 23, "'(' was never closed"},
      {"s = \"\xCE\xB1\xCE\xB2\xCE\xB3\" +* 1\n", "invalid syntax", 14, "invalid syntax"},
      // CPython ends a line at CR LF and at a lone CR.
      {"a = 1\r\nb = )\r\n", "unmatched ')'", 11, "unmatched ')'"},
      {"a = 1\rb = (\r", "'(' was never closed", 10, "'(' was never closed"},
      // Reported past the end of the text: clamped to it.
      {"if x:", "expected an indented block after 'if' statement on line 1", 5,
       "expected an indented block"},
      // The byte-order mark is cut before parsing and counted in the offset.
      {"\xEF\xBB\xBFx = (\n", "'(' was never closed", 7, "'(' was never closed"},
      {"\xEF\xBB\xBF)\n", "unmatched ')'", 3, "unmatched ')'"},
      // Offsets count the source as written, also after lookups the check rewrote into
      // 19-byte identifiers; one inside a lookup points at its start.
      {"y = ::alpha::\nz = (\n", "'(' was never closed", 18, "'(' was never closed"},
      {"y = ::alpha:: ::beta::\n", "invalid syntax", 14, "invalid syntax"},
      // Slices or reST markers around an error must not pair up and hide it.
      {"a = x[::2]\nb = (\nc = y[::2]\n", "'(' was never closed", 15, "'(' was never closed"},
      {"\"\"\"\n.. math::\n\"\"\"\nx = )\n\"\"\"Example::\"\"\"\n", "unmatched ')'", 22,
       "unmatched ')'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    ASSERT_TRUE(!c.prefix || c.message.starts_with(*c.prefix)) << "the table contradicts itself";
    if (!messages_of_3_11 && !c.prefix) {
      continue;
    }
    testing::internal::CaptureStderr();
    const ParsedSource parsed = parse_source("t.py", c.text, Syntax::Core);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(parsed.diagnostics.size(), 1u);
    const Diagnostic& diagnostic = parsed.diagnostics.front();
    const std::string location = " at byte offset " + std::to_string(c.offset);
    EXPECT_EQ(diagnostic.offset, c.offset);
    if (messages_of_3_11) {
      EXPECT_EQ(diagnostic.message, c.message + location);
    } else {
      EXPECT_TRUE(diagnostic.message.starts_with(*c.prefix)) << diagnostic.message;
      EXPECT_TRUE(diagnostic.message.ends_with(location)) << diagnostic.message;
    }
    EXPECT_EQ(diagnostic.code, "quillane::syntax");
    EXPECT_EQ(diagnostic.severity, Severity::Error);
    EXPECT_EQ(diagnostic.range, (ByteRange{0, 1}));
  }
}

TEST(ParseSource, StillScansBlocksOfABrokenSource) {
  const ParsedSource parsed =
      parse_source("t.py", "\"\"\"Title\"\"\"\nx = 1\ny = (\n", Syntax::Core);
  ASSERT_EQ(parsed.diagnostics.size(), 1u);
  EXPECT_EQ(parsed.diagnostics[0].message, "'(' was never closed at byte offset 22");
  ASSERT_EQ(parsed.blocks.size(), 3u);
  EXPECT_EQ(std::get<ast::MarkdownBlock>(parsed.blocks[0].kind).text, "Title");
  EXPECT_EQ(std::get<ast::MathBlock>(parsed.blocks[1].kind).source, "x = 1");
  EXPECT_EQ(std::get<ast::MathBlock>(parsed.blocks[2].kind).source, "y = (");
  EXPECT_EQ(parsed.source.path(), "t.py");
  EXPECT_EQ(parsed.source.line_count(), 4u);

  // A one-byte source gets the same range as a long one.
  const ParsedSource paren = parse_source("t.py", "(", Syntax::Core);
  ASSERT_EQ(paren.diagnostics.size(), 1u);
  EXPECT_EQ(paren.diagnostics[0].range, (ByteRange{0, 1}));
  EXPECT_EQ(paren.diagnostics[0].message, "'(' was never closed at byte offset 0");
}

TEST(ParseSource, ScansBlocksOfATextThatIsNoUtf8) {
  const ParsedSource parsed = parse_source("t.py", "\"\"\"a\xFF b\"\"\"\nx = 1\n", Syntax::Core);
  ASSERT_EQ(parsed.diagnostics.size(), 1u);
  EXPECT_TRUE(parsed.diagnostics[0].message.starts_with(
      "(unicode error) 'utf-8' codec can't decode byte 0xff"))
      << parsed.diagnostics[0].message;
  ASSERT_EQ(parsed.blocks.size(), 2u);
  EXPECT_EQ(std::get<ast::MarkdownBlock>(parsed.blocks[0].kind).text, "a\xFF b");
  EXPECT_EQ(std::get<ast::MathBlock>(parsed.blocks[1].kind).source, "x = 1");
}

TEST(ParseSource, LeavesNoErrorStateBehind) {
  // Every failure kind, each followed by a valid source: a stale exception would make
  // the valid one fail or carry over its message.
  const std::string failures[] = {"x = (\n", std::string("\0", 1), repeat("-", 100000) + "1",
                                  "x = " + repeat("a", 3000, "+"), "\tx\n  y\n"};
  for (const std::string& failure : failures) {
    SCOPED_TRACE(failure.substr(0, 20));
    EXPECT_EQ(check_python_syntax(failure).has_value(), true);
    EXPECT_EQ(check_python_syntax("x = 1\n"), std::nullopt);
  }
}

TEST(PythonLocationOffset, FollowsCPythonLinesAndCharacters) {
  struct Case {
    std::string_view text;
    long line;
    long column;
    std::uint64_t offset;
  };
  const Case cases[] = {
      {"ab\ncd", 1, 1, 0},   {"ab\ncd", 2, 2, 4},
      {"ab\r\ncd", 2, 1, 4}, {"ab\rcd", 2, 2, 4},
      {"ab\n\ncd", 3, 1, 4}, {"\xC3\xA9\xCE\xB1x", 1, 3, 4},  // two characters of two bytes each
      {"ab\ncd", 1, 9, 2},                         // past the line's end: at its line break
      {"ab\r\ncd", 1, 9, 2}, {"ab\ncd", 2, 9, 5},  // past the text's end
      {"ab\ncd", 7, 1, 5},   {"ab\n", 2, 1, 3},
      {"ab", 0, 0, 0},       {"ab", -3, -3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.line << ':' << c.column << " in " << c.text);
    EXPECT_EQ(python_location_offset(c.text, c.line, c.column), c.offset);
  }
}

}  // namespace
}  // namespace quillane::markdown
