// Statement lowering: lookup expansion, comment removal, the split into an
// assignment, an equation or a bare expression, and the parse of each side.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quillane_ast/diagnostic.hpp"
#include "quillane_ast/syntax.hpp"
#include "quillane_ir/expr.hpp"

namespace quillane::ir {

struct LoweredStatement {
  Diagnostics diagnostics;
  Statement statement;
};

/// Never fails: a side that cannot be parsed becomes Unsupported with a diagnostic
/// whose range is span_start..span_end. The extended language also reads augmented
/// assignments (x += v is the update x <- x + v), annotated targets (x: float = 1.0), and
/// marks as an update an assignment whose target names occur in its value (r = r / box).
LoweredStatement lower_statement(std::string_view text, std::uint64_t span_start,
                                 std::uint64_t span_end, Syntax syntax);

/// The dotted name of a name or attribute chain ("np.linalg.norm"), or nothing.
std::optional<std::string> qualified_name(const Expr& expr);

}  // namespace quillane::ir
