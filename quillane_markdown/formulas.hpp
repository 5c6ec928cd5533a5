// Formulas and object plumbing (`statements = "formulas"`): which statements a reader of
// the mathematics can do without.
#pragma once

#include <string_view>

#include "quillane_metadata/index.hpp"

namespace quillane::markdown {

/// Whether `statement` (a math statement's source, the lines that continue it included) is
/// object plumbing: an assignment whose value (the text after its "=", comments left out,
/// line breaks read as spaces, parentheses that only group it removed) is a string, `None`,
/// `True` or `False`, or, with no arithmetic operator in it, a list, tuple, dict or set
/// display (numbers separated by commas are none) or a call (a dotted name followed by calls
/// and attributes) with a call that takes no arguments or an argument other than a name or a
/// number (`plt.figure()`, `np.linspace(0, 1, num=50)`, `pd.read_csv('runs.csv')`), when
/// it is no update with an arithmetic operator (`v -= v.mean(axis=0)`) and no name in the
/// statement has a symbol and no dotted name a function in `index` (its built-in templates,
/// such as `np.sqrt`, included). Read from the text alone, in one pass.
bool is_plumbing(std::string_view statement, const metadata::MetadataIndex& index);

}  // namespace quillane::markdown
