// Rewrites symbol lookups ("::alpha::") into a Python identifier so that the
// whole-file syntax check accepts them. The copy serves only that check.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillane::ast {

inline constexpr std::string_view symbol_placeholder = "__quillane_symbol__";

/// One lookup replaced by the placeholder: where the placeholder starts in the copy, and
/// where the lookup starts in the text and how many bytes it spans there.
struct LookupRewrite {
  std::uint64_t copy_start;
  std::uint64_t text_start;
  std::uint64_t text_size;
};

/// The copy for the syntax check and where its lookups were rewritten, in order.
struct SanitizedText {
  std::string copy;
  std::vector<LookupRewrite> rewrites;

  /// The offset in the text of `offset` in the copy; an offset inside a placeholder maps to
  /// its lookup's start. Logarithmic in the number of rewrites.
  std::uint64_t text_offset(std::uint64_t offset) const;
};

/// A copy of `text` with each lookup replaced by `symbol_placeholder`.
SanitizedText sanitize_symbol_lookups(std::string_view text);

/// The copy alone.
std::string sanitize_symbol_lookups_for_python_parse(std::string_view text);

}  // namespace quillane::ast
