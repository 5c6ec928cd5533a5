// Text helpers shared by every stage: UTF-8 decoding and validation, trimming by
// the Unicode White_Space set, the Alphabetic/Numeric properties, and path text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quillane {

/// The code point U+FFFD, written in place of bytes that are not valid UTF-8.
inline constexpr char32_t replacement_character = 0xFFFD;

/// U+FEFF encoded as UTF-8: the byte-order mark that may open a source file.
inline constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

/// Decodes the character at `pos` and advances `pos` past it. An invalid or truncated
/// sequence yields U+FFFD and advances past its maximal invalid part (at least one byte).
/// Requires pos < text.size().
char32_t decode_utf8(std::string_view text, std::size_t& pos);

/// Bytes in the UTF-8 sequence that `lead` starts (1 for a stray continuation byte).
constexpr std::size_t utf8_sequence_length(unsigned char lead) {
  return lead >= 0xF0U ? 4 : lead >= 0xE0U ? 3 : lead >= 0xC0U ? 2 : 1;
}

/// Appends the UTF-8 encoding of `c` to `out`.
void append_utf8(std::string& out, char32_t c);

bool is_valid_utf8(std::string_view text);

/// Replaces every maximal invalid byte sequence by U+FFFD; valid text comes back unchanged.
std::string to_valid_utf8(std::string_view bytes);

constexpr bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

/// The Unicode White_Space property (tab to carriage return, space, U+0085, U+00A0, ...).
bool is_white_space(char32_t c);
/// The Unicode Alphabetic property.
bool is_alphabetic(char32_t c);
/// The Unicode Numeric property (general categories Nd, Nl, No).
bool is_numeric(char32_t c);

/// Removes leading and trailing White_Space characters. Views into `text`.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

/// Tracks quoted strings in a byte-by-byte walk over Python-like text: a quote opens a
/// string that the same quote closes, and a backslash inside a string makes the next byte
/// ordinary. Triple quotes get no special treatment. Byte-wise is safe: quotes and
/// backslashes are ASCII and never occur inside a multi-byte sequence.
class QuoteTracker {
 public:
  /// Feeds the next byte; true when it lies outside strings and is not itself a quote.
  bool is_code(char c) {
    if (quote_ != 0) {
      if (escaped_) {
        escaped_ = false;
      } else if (c == '\\') {
        escaped_ = true;
      } else if (c == quote_) {
        quote_ = 0;
      }
      return false;
    }
    if (c == '"' || c == '\'') {
      quote_ = c;
      return false;
    }
    return true;
  }

 private:
  char quote_ = 0;
  bool escaped_ = false;
};

/// The position of the first "#" outside strings (as `QuoteTracker` sees them), or npos.
std::size_t find_comment(std::string_view text);

/// The pieces of `text` between its commas outside strings and brackets, trimmed; "" gives
/// one empty piece.
std::vector<std::string_view> split_top_level_commas(std::string_view text);

/// Calls `visit(i)` for each byte of `text` outside strings and outside "()", "[]" and
/// "{}" pairs, brackets excluded, until `visit` returns true; returns that position or
/// npos. The depth is signed: an unbalanced closer hides the bytes after it.
template <typename Visit>
std::size_t find_at_top_level(std::string_view text, Visit&& visit) {
  QuoteTracker quotes;
  std::int64_t depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!quotes.is_code(c)) {
      continue;
    }
    if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}') {
      --depth;
    } else if (depth == 0 && visit(i)) {
      return i;
    }
  }
  return std::string_view::npos;
}

/// A path as text: bytes that are not valid UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace quillane
