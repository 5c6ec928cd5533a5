// Symbol-lookup rewriting for the syntax check. Placeholder: the text unchanged.
#include "quillane_ast/sanitize.hpp"

namespace quillane::ast {

std::string sanitize_symbol_lookups_for_python_parse(std::string_view text) {
  return std::string(text);
}

}  // namespace quillane::ast
