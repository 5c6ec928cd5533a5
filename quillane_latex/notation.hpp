// The extended language's notation that needs no tree: numbers as written and the signs of
// its operators and comparisons.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quillane_ir/expr.hpp"
#include "quillane_latex/options.hpp"

namespace quillane::latex {

/// A Python number literal drawn as a careful author writes it: 2e6 is 2 \times 10^{6},
/// 1e-3 is 10^{-3}, 1_000 is 1\,000, 2j is 2i (2\mathrm{i} in the textbook style), and
/// 0xff stays as written in \mathtt{}. The flag tells whether a \times or a power was written.
struct DrawnNumber {
  std::string latex;
  bool scientific = false;
};
/// In the textbook style a point that ends a whole number is dropped (70. is 70) and 1j is
/// \mathrm{i} alone.
DrawnNumber draw_number(std::string_view text, Style style);

/// A decimal literal without the point that ends it, as the textbook style draws it: "70." is
/// "70"; any other text ("0.5", ".", "1:n") is returned whole.
std::string_view without_bare_point(std::string_view text);

/// The infix sign of an operator the extended language adds (" \bmod ", " \land ", ...).
std::string_view operator_sign(ir::Operator op);

/// The sign of a comparison: "<", "\le", "\in", ...
std::string_view comparison_sign(ir::CompareOperator op);

/// `text` less one when it is a plain decimal integer ("10" gives "9", "0" gives "-1");
/// nothing otherwise.
std::optional<std::string> decrement(std::string_view text);
/// `text` plus one when it is a plain decimal integer ("1" gives "2"); nothing otherwise.
std::optional<std::string> increment(std::string_view text);

}  // namespace quillane::latex
