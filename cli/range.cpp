// Parsing of the --range value.
#include "cli/range.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

namespace quillane::cli {
namespace {

// An unsigned 32-bit decimal: an optional "+", then ASCII digits only.
std::variant<std::uint32_t, RangeError> parse_number(std::string_view text) {
  // Must precede the front() call below, which is undefined on an empty view; ":1" reaches here
  // with an empty line part.
  if (text.empty()) {
    return RangeError{"cannot parse integer from empty string"};
  }
  std::string_view digits = text;
  // One sign at most is dropped: "++1" fails in the loop on its second "+", and a lone "+" is
  // refused here because the loop would otherwise yield 0.
  if (digits.front() == '+') {
    digits.remove_prefix(1);
    if (digits.empty()) {
      return RangeError{"invalid digit found in string"};
    }
  }
  // Left to right: whichever fault comes first is the one reported.
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') {
      return RangeError{"invalid digit found in string"};
    }
    // The check after each digit keeps value at or below 4294967295 before the next step, so the
    // largest result, 42949672959, fits in 64 bits and text of any length cannot wrap.
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > std::numeric_limits<std::uint32_t>::max()) {
      return RangeError{"number too large to fit in target type"};
    }
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

// Splits at the first colon, so a second one, as in "1:1:1", stays in the character part and fails
// there as an invalid digit.
std::variant<Position, RangeError> parse_position(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    return RangeError{"position must be formatted as line:character"};
  }
  const auto line = parse_number(text.substr(0, colon));
  if (const auto* error = std::get_if<RangeError>(&line)) {
    return *error;
  }
  const auto character = parse_number(text.substr(colon + 1));
  if (const auto* error = std::get_if<RangeError>(&character)) {
    return *error;
  }
  // One-based on the command line.
  if (std::get<std::uint32_t>(line) == 0 || std::get<std::uint32_t>(character) == 0) {
    return RangeError{"line and column numbers start at 1, found 0"};
  }
  // Zero was refused above, so neither subtraction wraps; "2:3" becomes {1, 2}.
  return Position{std::get<std::uint32_t>(line) - 1, std::get<std::uint32_t>(character) - 1};
}

std::variant<std::pair<Position, Position>, RangeError> parse_range_argument(
    std::string_view text) {
  const auto quoted = [&] { return " in \"" + std::string(text) + "\""; };
  // Runs before the split so that a blank gets this message instead of the digit error
  // parse_number would give.
  if (std::any_of(text.begin(), text.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
      })) {
    return RangeError{"a range holds no white space" + quoted()};
  }
  // The first dash separates the ends, so "-1:1-2:1" has an empty start, which fails for want of a
  // colon.
  const std::size_t dash = text.find('-');
  if (dash == std::string_view::npos) {
    return RangeError{"range must be formatted as start_line:start_col-end_line:end_col"};
  }
  const auto start = parse_position(text.substr(0, dash));
  if (const auto* error = std::get_if<RangeError>(&start)) {
    return *error;
  }
  const auto end = parse_position(text.substr(dash + 1));
  if (const auto* error = std::get_if<RangeError>(&end)) {
    return *error;
  }
  const Position& first = std::get<Position>(start);
  const Position& last = std::get<Position>(end);
  if (last.line < first.line || (last.line == first.line && last.character < first.character)) {
    return RangeError{"the range ends before it starts" + quoted()};
  }
  return std::pair{first, last};
}

}  // namespace quillane::cli
