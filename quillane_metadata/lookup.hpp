// Symbol lookups: "::alpha::" or "::/greek/alpha::" inside a math statement name
// one of 15 Greek letters. Expansion replaces the lookups that resolve.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillane::metadata {

struct SymbolLookupEntry {
  std::vector<std::string_view> path;     // "greek", then the name
  std::vector<std::string_view> aliases;  // the name alone
  std::string_view glyph;
  std::string_view text;
  std::string description;
};

/// The entry that `body` (the text between the two "::") names, or nullptr.
const SymbolLookupEntry* resolve_symbol_lookup(std::string_view body);

/// `text` with every resolvable lookup replaced by its glyph; markers pair left to right.
std::string expand_symbol_lookups(std::string_view text);

}  // namespace quillane::metadata
