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
#include "quillane_metadata/index.hpp"

namespace quillane::ir {

struct LoweredStatement {
  Diagnostics diagnostics;
  Statement statement;
};

/// Never fails: a side that cannot be parsed becomes Unsupported with a diagnostic
/// whose range is span_start..span_end. So does a side whose drawing would say something
/// the code does not: in the core language a call of a call (f(a)(b)), a method called
/// without arguments on an object that is no module (v.conj()) and the transpose (C.T),
/// which would lose what they operate on; in the extended language text formatting,
/// repetition and path joins (a string, list or tuple operand of %, *, + or /) and ~ on
/// anything but a comparison or a logic expression. The index tells which names are
/// modules. The extended language also reads augmented assignments (x += v is the update
/// x <- x + v), annotated targets (x: float = 1.0), and marks as an update an assignment
/// whose target names occur in its value (r = r / box), names bound by a comprehension
/// inside it aside.
LoweredStatement lower_statement(std::string_view text, std::uint64_t span_start,
                                 std::uint64_t span_end, Syntax syntax,
                                 const metadata::MetadataIndex& index);

/// Whether `expr` is a module or an attribute of one (np, np.linalg): a chain of attributes
/// whose root name the index holds as a module.
bool is_module_path(const Expr& expr, const metadata::MetadataIndex& index);

/// The dotted name of a name or attribute chain ("np.linalg.norm"), or nothing.
std::optional<std::string> qualified_name(const Expr& expr);

}  // namespace quillane::ir
