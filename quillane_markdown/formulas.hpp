// Formulas and object plumbing (`statements = "formulas"`): which statements a reader of
// the mathematics can do without.
#pragma once

#include <string_view>

#include "quillane_metadata/index.hpp"

namespace quillane::markdown {

/// Whether `statement` (a math statement's source, the lines that continue it included) is
/// object plumbing: an assignment whose value (the text after its "=", comments left out,
/// line breaks read as spaces, parentheses that only group it removed) is a call that the
/// index knows to plot, log or do I/O (`ax.plot(t, y**2)`, `print(...)`; a function with a
/// template of its own is none), or is a string, `None`, `True` or `False`, or, with no
/// arithmetic operator in it, a call (a dotted name followed by calls, attributes and
/// subscripts: `plt.figure()`, `np.linspace(0, 1, 50)`, `cfg.get("dt", 0.1)`), a look-up with
/// a default (`nml["n"] if "n" in nml else 10`) or a list, tuple, dict or set display other
/// than numbers (`[0.1, 1.0]` and `x0, v0 = 0.02, 0.0` are parameters), when it is no update
/// with an arithmetic operator (`v -= v.mean(axis=0)`) and no name in the statement has a
/// symbol and no dotted name a function in `index` (its built-in templates, such as
/// `np.sqrt`, included). Read from the text alone, in time linear in its length.
bool is_plumbing(std::string_view statement, const metadata::MetadataIndex& index);

}  // namespace quillane::markdown
