// Symbol-lookup rewriting for the whole-file syntax check: each "::name::" on one line
// becomes a Python identifier. Slices ("x[::2]") and reST markers ("Example::") are left
// as written, so they can never pair up across lines and hide or invent syntax errors.
#include "quillane_ast/sanitize.hpp"

#include <algorithm>
#include <iterator>

#include "quillane_ast/text.hpp"

namespace quillane::ast {
namespace {

constexpr std::string_view marker = "::";

// A lookup body is a name or a namespace path ("alpha", " /greek/alpha "): letters,
// digits, "_" and "/", with optional white space around it but no line break, since
// an author writes a lookup on one line (CPython also ends a line at a lone CR).
bool is_lookup_body(std::string_view body) {
  const std::string_view name = trim(body);
  if (name.empty()) {
    return false;
  }
  const auto lead = static_cast<std::size_t>(name.data() - body.data());
  if (body.substr(0, lead).find_first_of("\r\n") != std::string_view::npos ||
      body.substr(lead + name.size()).find_first_of("\r\n") != std::string_view::npos) {
    return false;
  }
  std::size_t pos = 0;
  while (pos < name.size()) {
    const char32_t c = decode_utf8(name, pos);
    if (c != '_' && c != '/' && !is_alphabetic(c) && !is_numeric(c)) {
      return false;
    }
  }
  return true;
}

}  // namespace

SanitizedText sanitize_symbol_lookups(std::string_view text) {
  SanitizedText result;
  std::string& out = result.copy;
  out.reserve(text.size());
  std::size_t cursor = 0;
  std::size_t open = text.find(marker);
  while (open != std::string_view::npos) {
    const std::size_t close = text.find(marker, open + marker.size());
    if (close == std::string_view::npos) {
      break;
    }
    if (is_lookup_body(text.substr(open + marker.size(), close - open - marker.size()))) {
      out.append(text.substr(cursor, open - cursor));
      result.rewrites.push_back(LookupRewrite{out.size(), open, close + marker.size() - open});
      out.append(symbol_placeholder);
      cursor = close + marker.size();
      open = text.find(marker, cursor);
    } else {
      // Not a lookup: this marker stays as written and the next one may open a pair.
      open = close;
    }
  }
  out.append(text.substr(cursor));
  return result;
}

std::string sanitize_symbol_lookups_for_python_parse(std::string_view text) {
  return sanitize_symbol_lookups(text).copy;
}

std::uint64_t SanitizedText::text_offset(std::uint64_t offset) const {
  // The last rewrite that starts at or before the offset.
  const auto after = std::upper_bound(
      rewrites.begin(), rewrites.end(), offset,
      [](std::uint64_t at, const LookupRewrite& rewrite) { return at < rewrite.copy_start; });
  if (after == rewrites.begin()) {
    return offset;
  }
  const LookupRewrite& rewrite = *std::prev(after);
  const std::uint64_t past = offset - rewrite.copy_start;
  if (past < symbol_placeholder.size()) {
    return rewrite.text_start;
  }
  return rewrite.text_start + rewrite.text_size + (past - symbol_placeholder.size());
}

}  // namespace quillane::ast
