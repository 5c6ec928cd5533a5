// The names a Python source binds anywhere in the file, in one pass over its tokens: the
// renderer's textbook style draws such a name as a variable, never as a library constant.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "quillane_ast/source_file.hpp"

namespace quillane::ast {

/// One place where the source binds a name.
struct Binding {
  std::string name;
  /// The dotted name that is the whole value of a plain assignment (`pi = np.pi` gives
  /// "np.pi"); empty for any other binding.
  std::string alias;
  friend bool operator==(const Binding&, const Binding&) = default;
};

/// The bindings of `source` in source order, at any indentation: assignment targets (chained,
/// tuple and starred targets, augmented and annotated assignments, `:=`), `for` and
/// comprehension variables, function and lambda parameters. Attribute and subscript targets
/// bind no name. Never fails; text that is not Python yields what its tokens suggest.
std::vector<Binding> source_bindings(const SourceFile& source);

/// How often each of `names` stands in `source` as a name of its own: not inside a string or
/// a comment, not as an attribute (`self.eqs` is no use of `eqs`). Keyword arguments and
/// targets count. One pass over the text.
std::vector<std::size_t> count_name_uses(const SourceFile& source,
                                         const std::vector<std::string_view>& names);

}  // namespace quillane::ast
