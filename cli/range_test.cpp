/*
 * Checks parse_range_argument through two tables of inputs, one of accepted values with their
 * zero-based positions and one of refused values with their exact messages. parse_position and the
 * number parsing are exercised only through it. Each row runs under a trace of its text, so a
 * failure names the input. Changing the wording of a message, or the order in which faults are
 * found, breaks the second table.
 */
#include "cli/range.hpp"

#include <gtest/gtest.h>

namespace quillane::cli {
namespace {

TEST(ParseRangeArgument, AcceptsOneBasedPositions) {
  struct Case {
    std::string_view text;
    Position start, end;
  };
  // The rows cover leading plus signs, leading zeros, equal ends and the largest 32-bit number,
  // which becomes 4294967294.
  const Case cases[] = {
      {"1:1-1:1", {0, 0}, {0, 0}},
      {"2:3-4:5", {1, 2}, {3, 4}},
      {"+2:+1-3:1", {1, 0}, {2, 0}},
      {"1:4294967295-4294967295:1", {0, 4294967294}, {4294967294, 0}},
      {"007:1-7:02", {6, 0}, {6, 1}},
      {"3:7-3:7", {2, 6}, {2, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto result = parse_range_argument(c.text);
    // The extra parentheses keep the comma in the template arguments from splitting the macro's
    // argument.
    ASSERT_TRUE((std::holds_alternative<std::pair<Position, Position>>(result)))
        << std::get<RangeError>(result).message;
    EXPECT_EQ(std::get<0>(result).first, c.start);
    EXPECT_EQ(std::get<0>(result).second, c.end);
  }
}

TEST(ParseRangeArgument, RejectsMalformedValuesWithTheirMessage) {
  struct Case {
    std::string_view text;
    std::string_view message;
  };
  // Several rows pin which fault wins: "1:99999999999x" exceeds 32 bits at its tenth digit, before
  // the "x" is read, while "1:-2:1" splits at the dash and leaves the start's character empty.
  const Case cases[] = {
      {"1:1", "range must be formatted as start_line:start_col-end_line:end_col"},
      {"", "range must be formatted as start_line:start_col-end_line:end_col"},
      {"1:1-3", "position must be formatted as line:character"},
      {"-1:1-2:1", "position must be formatted as line:character"},
      {"1:x-2:1", "invalid digit found in string"},
      {"1:-2:1", "cannot parse integer from empty string"},
      {"1:1-2:1-3", "invalid digit found in string"},
      {"1:1:1-2:1", "invalid digit found in string"},
      {"+:1-2:1", "invalid digit found in string"},
      {" 1:1-2:1", R"(a range holds no white space in " 1:1-2:1")"},
      {"1:1-2:2 ", R"(a range holds no white space in "1:1-2:2 ")"},
      {"1:1-2:\t2", "a range holds no white space in \"1:1-2:\t2\""},
      {"0:0-0:0", "line and column numbers start at 1, found 0"},
      {"1:1-2:0", "line and column numbers start at 1, found 0"},
      {"2:1-1:1", R"(the range ends before it starts in "2:1-1:1")"},
      {"2:5-2:4", R"(the range ends before it starts in "2:5-2:4")"},
      {":1-2:1", "cannot parse integer from empty string"},
      {"4294967296:1-2:1", "number too large to fit in target type"},
      {"1:99999999999x-2:1", "number too large to fit in target type"},
      {"x:4294967296-2:1", "invalid digit found in string"},  // the line is parsed first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto result = parse_range_argument(c.text);
    // Has to be fatal, since std::get below throws when the variant holds a pair.
    ASSERT_TRUE(std::holds_alternative<RangeError>(result));
    EXPECT_EQ(std::get<RangeError>(result).message, c.message);
  }
}

}  // namespace
}  // namespace quillane::cli
