/*
 * Pins the line index and both directions of conversion on short literal texts. The first test
 * compares the index itself, and the other two run tables in which a row holds a text, an input
 * and the expected result. A new SourceFile is built for every check, so no state passes between
 * rows and their order does not matter. The edge rows fix the clamping rules that callers with
 * out-of-range input get.
 */
#include "quillane_ast/source_file.hpp"

#include <gtest/gtest.h>

namespace quillane::ast {
namespace {

// Takes the start pair before the end pair, line before character, to keep a table row short.
Range R(std::uint32_t l1, std::uint32_t c1, std::uint32_t l2, std::uint32_t c2) {
  return Range{{l1, c1}, {l2, c2}};
}

TEST(SourceFile, LineStartsFollowLineFeedsOnly) {
  // Even an empty text has one line, which starts at 0.
  EXPECT_EQ(SourceFile("p", "").line_starts(), (std::vector<std::uint64_t>{0}));
  EXPECT_EQ(SourceFile("p", "ab\ncd").line_starts(), (std::vector<std::uint64_t>{0, 3}));
  // The final feed opens a line whose start, 3, equals the text length.
  EXPECT_EQ(SourceFile("p", "ab\n").line_starts(), (std::vector<std::uint64_t>{0, 3}));
  EXPECT_EQ(SourceFile("p", "a\r\nb").line_starts(), (std::vector<std::uint64_t>{0, 3}));
  EXPECT_EQ(SourceFile("p", "a\rb").line_starts(), (std::vector<std::uint64_t>{0}));
  EXPECT_EQ(SourceFile("p", "\n\n").line_starts(), (std::vector<std::uint64_t>{0, 1, 2}));
}

TEST(SourceFile, OffsetsToPositions) {
  struct Case {
    std::string_view text;
    std::uint64_t start, end;
    Range range;
  };
  const Case cases[] = {
      {"", 0, 0, R(0, 0, 0, 0)},           {"ab\ncd", 3, 5, R(1, 0, 1, 2)},
      {"ab\ncd", 2, 2, R(0, 2, 0, 2)},  // the line feed belongs to the line it ends
      {"ab\ncd", 5, 2, R(1, 2, 0, 2)},  // no order is enforced
      {"ab\n", 3, 3, R(1, 0, 1, 0)},       {"a\r\nb", 4, 4, R(1, 1, 1, 1)},
      {"a\r\nb", 1, 2, R(0, 1, 0, 2)},      // the carriage return is an ordinary byte
      {"ab", 100, 200, R(0, 2, 0, 2)},      // clamped to the text
      {"\xC3\xA9=1", 2, 2, R(0, 2, 0, 2)},  // characters are bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << "\" " << c.start << ".." << c.end);
    // The temporary SourceFile lives until the end of the statement, and the range is returned by
    // value, so nothing dangles.
    EXPECT_EQ(SourceFile("p", std::string(c.text)).range(c.start, c.end), c.range);
  }
}

TEST(SourceFile, PositionsToOffsets) {
  struct Case {
    std::string_view text;
    std::uint32_t line, character;
    std::uint64_t offset;
  };
  const Case cases[] = {
      {"", 0, 5, 0},
      {"", 3, 0, 0},
      {"ab\ncd", 0, 10, 3},
      {"ab\ncd", 1, 10, 5},
      {"ab\ncd", 2, 0, 5},
      {"ab\ncd", 1, 1, 4},
      {"ab\n", 1, 0, 3},
      {"ab\n", 0, 2, 2},
      {"ab\ncd", 0xFFFFFFFF, 0xFFFFFFFF, 5},
      {"ab\ncd", 0, 0xFFFFFFFF, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << "\" " << c.line << ':' << c.character);
    EXPECT_EQ(SourceFile("p", std::string(c.text)).offset_at(c.line, c.character), c.offset);
  }
}

}  // namespace
}  // namespace quillane::ast
