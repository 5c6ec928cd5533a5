// Symbol lookups: entries for the Greek letters, resolution of a
// lookup body by alias or by "/greek/NAME" path, and left-to-right expansion of "::" pairs.
#include "quillane_metadata/lookup.hpp"

#include <array>

#include "quillane_ast/text.hpp"
#include "quillane_metadata/greek.hpp"

namespace quillane::metadata {
namespace {

// Built once on first use from the Greek table; paths and aliases view its literals.
const std::array<SymbolLookupEntry, greek_letters.size()>& lookup_table() {
  static const std::array<SymbolLookupEntry, greek_letters.size()> table = [] {
    std::array<SymbolLookupEntry, greek_letters.size()> entries;
    for (std::size_t i = 0; i < greek_letters.size(); ++i) {
      const GreekLetter& greek = greek_letters[i];
      entries[i] = SymbolLookupEntry{{"greek", greek.name},
                                     {greek.name},
                                     greek.letter,
                                     greek.letter,
                                     "Greek lowercase " + std::string(greek.name)};
    }
    return entries;
  }();
  return table;
}

// Whether `segments` (the text after the leading "/") splits at every "/" into exactly
// `path`; empty segments count and nothing is trimmed.
bool path_matches(std::string_view segments, const std::vector<std::string_view>& path) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const std::size_t slash = segments.find('/', pos);
    const bool last = i + 1 == path.size();
    if (last != (slash == std::string_view::npos)) {
      return false;  // too few or too many segments
    }
    const std::size_t end = last ? segments.size() : slash;
    if (segments.substr(pos, end - pos) != path[i]) {
      return false;
    }
    pos = end + 1;
  }
  return true;
}

}  // namespace

const SymbolLookupEntry* resolve_symbol_lookup(std::string_view body) {
  const std::string_view trimmed = trim(body);
  if (trimmed.empty()) {
    return nullptr;
  }
  for (const SymbolLookupEntry& entry : lookup_table()) {
    if (trimmed.front() == '/') {
      if (path_matches(trimmed.substr(1), entry.path)) {
        return &entry;
      }
      continue;
    }
    for (const std::string_view alias : entry.aliases) {
      if (alias == trimmed) {
        return &entry;
      }
    }
  }
  return nullptr;
}

std::string expand_symbol_lookups(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t cursor = 0;
  for (;;) {
    const std::size_t open = text.find("::", cursor);
    if (open == std::string_view::npos) {
      break;
    }
    out.append(text.substr(cursor, open - cursor));
    const std::size_t close = text.find("::", open + 2);
    if (close == std::string_view::npos) {
      cursor = open;  // an unpaired "::" stays as written
      break;
    }
    const std::string_view body = text.substr(open + 2, close - open - 2);
    if (const SymbolLookupEntry* entry = resolve_symbol_lookup(body)) {
      out.append(entry->glyph);
    } else {
      out.append(text.substr(open, close + 2 - open));
    }
    cursor = close + 2;  // a closing "::" never opens the next lookup
  }
  out.append(text.substr(cursor));
  return out;
}

}  // namespace quillane::metadata
