// Rewrites symbol lookups ("::alpha::") into a Python identifier so that the
// whole-file syntax check accepts them. The copy serves only that check.
#pragma once

#include <string>
#include <string_view>

namespace quillane::ast {

inline constexpr std::string_view symbol_placeholder = "__quillane_symbol__";

/// A copy of `text` with each lookup replaced by `symbol_placeholder`.
std::string sanitize_symbol_lookups_for_python_parse(std::string_view text);

}  // namespace quillane::ast
