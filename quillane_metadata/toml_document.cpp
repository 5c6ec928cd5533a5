// The TOML reader behind a guard: documents whose dotted keys would nest tables deeper
// than the reader's recursion can take are refused before it sees them.
#include "quillane_metadata/toml_document.hpp"

#include <algorithm>
#include <exception>

namespace quillane::metadata {
namespace {

bool is_bare_key_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// The offset just past the string that opens at `open`; a one-line string ends with its line
// at the latest.
std::size_t skip_string(std::string_view text, std::size_t open) {
  const char quote = text[open];
  const bool escapes = quote == '"';
  const std::size_t n = text.size();
  if (open + 2 < n && text[open + 1] == quote && text[open + 2] == quote) {
    // Multi-line: closed by the first run of three or more quotes; up to two more quotes
    // in the run belong to the content.
    for (std::size_t i = open + 3; i < n;) {
      if (escapes && text[i] == '\\') {
        i += 2;
        continue;
      }
      if (text[i] != quote) {
        ++i;
        continue;
      }
      std::size_t run = 0;
      while (i + run < n && text[i + run] == quote) {
        ++run;
      }
      if (run >= 3) {
        return i + std::min<std::size_t>(run, 5);
      }
      i += run;
    }
    return n;
  }
  for (std::size_t i = open + 1; i < n && text[i] != '\n';) {
    if (escapes && text[i] == '\\') {
      i += 2;
      continue;
    }
    if (text[i] == quote) {
      return i + 1;
    }
    ++i;
  }
  return std::min(text.find('\n', open), n);
}

}  // namespace

std::size_t longest_dotted_key(std::string_view text) {
  std::size_t longest = 0;
  std::size_t segments = 0;  // of the key being read; 0 after anything that ends a key
  bool after_dot = false;    // a "." followed the last segment
  const auto segment = [&] {
    segments = after_dot ? segments + 1 : 1;
    after_dot = false;
    longest = std::max(longest, segments);
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ' || c == '\t') {
      ++i;
    } else if (c == '.') {
      if (segments > 0 && !after_dot) {
        after_dot = true;
      } else {
        segments = 0;
        after_dot = false;
      }
      ++i;
    } else if (c == '"' || c == '\'') {
      i = skip_string(text, i);
      segment();
    } else if (is_bare_key_character(c)) {
      while (i < text.size() && is_bare_key_character(text[i])) {
        ++i;
      }
      segment();
    } else {
      if (c == '#') {
        i = std::min(text.find('\n', i), text.size());
      } else {
        ++i;
      }
      segments = 0;
      after_dot = false;
    }
  }
  return longest;
}

std::optional<toml::table> parse_toml_document(std::string_view text) {
  if (longest_dotted_key(text) > max_dotted_key_segments) {
    return std::nullopt;
  }
  try {
    return toml::parse(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace quillane::metadata
