// Symbol lookups. Placeholder until the lookup table lands: nothing resolves.
#include "quillane_metadata/lookup.hpp"

namespace quillane::metadata {

const SymbolLookupEntry* resolve_symbol_lookup(std::string_view /*body*/) { return nullptr; }

std::string expand_symbol_lookups(std::string_view text) { return std::string(text); }

}  // namespace quillane::metadata
