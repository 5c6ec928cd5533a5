// Formulas and object plumbing (`statements = "formulas"`): which statements a reader of
// the mathematics can do without.
#pragma once

#include <string_view>

#include "quillane_metadata/index.hpp"

namespace quillane::markdown {

/// Whether `statement` (a math block's text) is object plumbing: an assignment whose value
/// (the text after its "=", a trailing comment left out) is a string, `None`, `True` or
/// `False`, a list, tuple, dict or set display, or a call (a dotted name followed by calls
/// and attributes, such as `np.loadtxt(name).T`) with no arithmetic operator in it, when no name in
/// the statement has a symbol and no dotted name a function in `index` (its built-in templates,
/// such as `np.sqrt`, included). Read from the text alone, in one pass.
bool is_plumbing(std::string_view statement, const metadata::MetadataIndex& index);

}  // namespace quillane::markdown
