// The --range argument: "start_line:start_col-end_line:end_col", one-based on the
// command line, zero-based Positions inside the program.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "quillane_ast/source_file.hpp"

namespace quillane::cli {

/// A malformed value; `message` is the text of the failure report.
struct RangeError {
  std::string message;
};

std::variant<Position, RangeError> parse_position(std::string_view text);
std::variant<std::pair<Position, Position>, RangeError> parse_range_argument(std::string_view text);

}  // namespace quillane::cli
