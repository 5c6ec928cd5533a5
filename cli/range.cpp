// Parsing of the --range value.
#include "cli/range.hpp"

#include <cstdint>
#include <limits>

namespace quillane::cli {
namespace {

// An unsigned 32-bit decimal: an optional "+", then ASCII digits only.
std::variant<std::uint32_t, RangeError> parse_number(std::string_view text) {
  if (text.empty()) {
    return RangeError{"cannot parse integer from empty string"};
  }
  std::string_view digits = text;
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
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > std::numeric_limits<std::uint32_t>::max()) {
      return RangeError{"number too large to fit in target type"};
    }
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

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
  // One-based on the command line; 0 stays 0.
  const auto zero_based = [](std::uint32_t n) { return n == 0 ? 0 : n - 1; };
  return Position{zero_based(std::get<std::uint32_t>(line)),
                  zero_based(std::get<std::uint32_t>(character))};
}

std::variant<std::pair<Position, Position>, RangeError> parse_range_argument(
    std::string_view text) {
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
  return std::pair{std::get<Position>(start), std::get<Position>(end)};
}

}  // namespace quillane::cli
