// The TOML reader behind a guard: documents whose dotted keys would nest tables deeper
// than the reader's recursion can take, and malformed documents of the shapes that the
// reader (toml++ 3.3.0) meets with a failed assertion or undefined behaviour instead of
// an error, are refused before it sees them.
#include "quillane_metadata/toml_document.hpp"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <vector>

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

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The reader's own end of a bare value: white space, a line break or one of "]},#".
bool is_value_terminator(char c) {
  return c == ' ' || c == '\t' || (c >= '\n' && c <= '\r') || c == ']' || c == '}' || c == ',' ||
         c == '#';
}

// Consumes `count` digits at `pos`.
bool digits(std::string_view token, std::size_t& pos, std::size_t count) {
  for (std::size_t end = pos + count; pos < end; ++pos) {
    if (pos >= token.size() || !is_digit(token[pos])) {
      return false;
    }
  }
  return true;
}

bool literal(std::string_view token, std::size_t& pos, std::string_view choices) {
  if (pos < token.size() && choices.find(token[pos]) != std::string_view::npos) {
    ++pos;
    return true;
  }
  return false;
}

// HH:MM:SS or HH:MM:SS.F... from `pos`; also HH:MM, which the reader refuses in its turn.
bool time_of_day(std::string_view token, std::size_t& pos) {
  if (!digits(token, pos, 2) || !literal(token, pos, ":") || !digits(token, pos, 2)) {
    return false;
  }
  if (literal(token, pos, ":")) {
    if (!digits(token, pos, 2)) {
      return false;
    }
    if (literal(token, pos, ".")) {
      const std::size_t start = pos;
      while (pos < token.size() && is_digit(token[pos])) {
        ++pos;
      }
      return pos > start;
    }
  }
  return true;
}

// A time of day, then an optional offset (Z, z, +HH:MM, -HH:MM), ending the token.
bool is_time_token(std::string_view token) {
  std::size_t pos = 0;
  if (!time_of_day(token, pos)) {
    return false;
  }
  if (literal(token, pos, "+-") &&
      (!digits(token, pos, 2) || !literal(token, pos, ":") || !digits(token, pos, 2))) {
    return false;
  }
  literal(token, pos, "Zz");
  return pos == token.size();
}

// YYYY-MM-DD, the shape the reader joins with a time after one space.
bool is_date_token(std::string_view token) {
  return token.size() == 10 && token[4] == '-' && token[7] == '-';
}

// A bare value holding ":" is read as a time or a date-time; any other shape trips the
// reader's assertions ("1979-05-27T:"), so only those two pass.
bool is_readable_colon_token(std::string_view token) {
  if (token.find(':') == std::string_view::npos) {
    return true;
  }
  std::size_t pos = 0;
  if (digits(token, pos, 4) && literal(token, pos, "-") && digits(token, pos, 2) &&
      literal(token, pos, "-") && digits(token, pos, 2) && literal(token, pos, "Tt")) {
    return is_time_token(token.substr(pos));
  }
  return is_time_token(token);
}

std::size_t token_end(std::string_view text, std::size_t start) {
  std::size_t end = start;
  while (end < text.size() && !is_value_terminator(text[end])) {
    ++end;
  }
  return end;
}

// What the next significant character of the document may be.
enum class Expect : std::uint8_t { Key, Value, AfterValue };

// False for a document of a shape the reader cannot be trusted with; every such document
// is malformed (TOML 1.0), so refusing it changes nothing for a valid one. The shapes:
// a byte outside ASCII outside strings and comments (the reader's Unicode tables have
// holes); a table header whose key starts with neither a key character nor a quote;
// a bare value with ":" that is no time or date-time; a date followed by one space and a
// digit that does not begin a time; in an array, "}" or a vertical tab or form feed where
// a value is due.
// Where the first such shape begins, or npos when there is none.
std::size_t unreadable_at(std::string_view text) {
  std::vector<char> open;  // the arrays ('[') and inline tables ('{') the value is inside
  Expect expect = Expect::Key;
  // A byte-order mark is read as such.
  std::size_t i = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  while (i < text.size()) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      return i;
    }
    if (c == '\n' || c == ' ' || c == '\t' || c == '\r') {
      if (c == '\n' && open.empty()) {
        expect = Expect::Key;
      }
      ++i;
    } else if (c == '#') {
      i = std::min(text.find('\n', i), text.size());
    } else if (c == '"' || c == '\'') {
      i = skip_string(text, i);
      if (expect == Expect::Value) {
        expect = Expect::AfterValue;
      }
    } else if (expect == Expect::Value && !open.empty() && open.back() == '[' &&
               (c == '}' || c == '\v' || c == '\f')) {
      return i;
    } else if (expect == Expect::Key) {
      if (c == '[' && open.empty()) {
        std::size_t key = i + 1;
        if (key < text.size() && text[key] == '[') {
          ++key;
        }
        while (key < text.size() && (text[key] == ' ' || text[key] == '\t')) {
          ++key;
        }
        if (key == text.size() || !(is_bare_key_character(text[key]) || text[key] == '"' ||
                                    text[key] == '\'' || text[key] == ']')) {
          return i;
        }
        i = key;
      } else {
        if (c == '=') {
          expect = Expect::Value;
        } else if (c == '}' && !open.empty()) {
          open.pop_back();
          expect = Expect::AfterValue;
        }
        ++i;
      }
    } else if (c == '[' || c == '{') {
      open.push_back(c);
      expect = c == '[' ? Expect::Value : Expect::Key;
      ++i;
    } else if (c == ']' || c == '}') {
      if (!open.empty()) {
        open.pop_back();
      }
      expect = Expect::AfterValue;
      ++i;
    } else if (c == ',') {
      if (!open.empty()) {
        expect = open.back() == '[' ? Expect::Value : Expect::Key;
      }
      ++i;
    } else if (expect == Expect::Value) {
      const std::size_t end = std::max(token_end(text, i), i + 1);
      const std::string_view token = text.substr(i, end - i);
      if (!is_ascii(token) || !is_readable_colon_token(token)) {
        return i;
      }
      i = end;
      if (is_date_token(token) && i + 1 < text.size() && text[i] == ' ' && is_digit(text[i + 1])) {
        const std::size_t time_end = token_end(text, i + 1);
        if (!is_time_token(text.substr(i + 1, time_end - i - 1))) {
          return i;
        }
        i = time_end;
      }
      expect = Expect::AfterValue;
    } else {
      ++i;
    }
  }
  return std::string_view::npos;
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

namespace {

// One-based line and column (characters) of byte `offset`, counted in one pass.
TomlError located(std::string_view text, std::size_t offset, std::string message) {
  offset = std::min(offset, text.size());
  TomlError error{1, 1, offset, std::move(message)};
  for (std::size_t k = 0; k < offset; ++k) {
    if (text[k] == '\n') {
      ++error.line;
      error.column = 1;
    } else if ((static_cast<unsigned char>(text[k]) & 0xC0U) != 0x80U) {
      ++error.column;
    }
  }
  return error;
}

// The byte offset of one-based `line` and `column` (characters), clamped to the text.
std::size_t offset_of(std::string_view text, std::uint64_t line, std::uint64_t column) {
  std::size_t k = 0;
  for (std::uint64_t at = 1; at < line && k < text.size(); ++k) {
    at += text[k] == '\n' ? 1U : 0U;
  }
  for (std::uint64_t at = 1; at < column && k < text.size() && text[k] != '\n'; ++k) {
    while (k + 1 < text.size() && (static_cast<unsigned char>(text[k + 1]) & 0xC0U) == 0x80U) {
      ++k;
    }
    ++at;
  }
  return k;
}

}  // namespace

std::uint64_t offset_at(std::string_view text, const toml::source_position& position) {
  return offset_of(text, position.line, position.column);
}

std::variant<toml::table, TomlError> read_toml_document(std::string_view text) {
  if (longest_dotted_key(text) > max_dotted_key_segments) {
    return located(text, 0,
                   "a key or table name has more than " + std::to_string(max_dotted_key_segments) +
                       " dotted parts");
  }
  if (const std::size_t at = unreadable_at(text); at != std::string_view::npos) {
    return located(text, at, "this is not valid TOML");
  }
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& error) {
    const toml::source_position begin = error.source().begin;
    TomlError found =
        located(text, offset_of(text, begin.line, begin.column), std::string(error.description()));
    return found;
  } catch (const std::exception& error) {
    return located(text, 0, error.what());
  }
}

std::optional<toml::table> parse_toml_document(std::string_view text) {
  std::variant<toml::table, TomlError> document = read_toml_document(text);
  if (toml::table* table = std::get_if<toml::table>(&document)) {
    return std::move(*table);
  }
  return std::nullopt;
}

}  // namespace quillane::metadata
