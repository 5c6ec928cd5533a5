// UTF-8 decoding, White_Space trimming and Unicode properties (through ICU).
#include "quillane_ast/text.hpp"

#include <unicode/uchar.h>

#include <cstdint>
#include <cstring>

namespace quillane {
namespace {

// Both bounds are inclusive.
bool in_range(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

}  // namespace

// The lead byte fixes the length and the first payload bits, then the loop checks and adds the
// remaining bytes.
char32_t decode_utf8(std::string_view text, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  // The ranges of the second byte follow the table of well-formed sequences, so
  // overlong forms, surrogates and values past U+10FFFF are rejected.
  std::size_t length = 0;
  // These bounds apply to the second byte alone; four lead bytes narrow them below.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  char32_t value = 0;
  if (in_range(lead, 0xC2, 0xDF)) {
    length = 2;
    value = lead & 0x1Fu;
  } else if (in_range(lead, 0xE0, 0xEF)) {
    length = 3;
    value = lead & 0x0Fu;
    // E0 80..9F would encode values below U+0800, which have shorter forms; ED A0..BF would encode
    // surrogates.
    if (lead == 0xE0) {
      low = 0xA0;
    } else if (lead == 0xED) {
      high = 0x9F;
    }
  } else if (in_range(lead, 0xF0, 0xF4)) {
    length = 4;
    value = lead & 0x07u;
    // F0 90 starts at U+10000, and F4 8F ends at U+10FFFF.
    if (lead == 0xF0) {
      low = 0x90;
    } else if (lead == 0xF4) {
      high = 0x8F;
    }
  } else {
    // No sequence starts with 80..C1 or F5..FF. One byte is still consumed, so callers' loops move
    // on.
    ++pos;
    return replacement_character;
  }
  std::size_t i = pos + 1;
  for (std::size_t k = 1; k < length; ++k, ++i) {
    if (i >= text.size()) {
      pos = i;
      return replacement_character;
    }
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool ok = k == 1 ? in_range(byte, low, high) : in_range(byte, 0x80, 0xBF);
    if (!ok) {
      // The offending byte is not consumed, as it may start a character: in E2 82 'y' the next
      // call begins at 'y'.
      pos = i;
      return replacement_character;
    }
    // Each byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    value = (value << 6) | (byte & 0x3Fu);
  }
  pos = i;
  return value;
}

// The branches match the largest values that 7, 11 and 16 payload bits can hold.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool is_valid_utf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Source files are mostly ASCII: skip eight such bytes at a time.
    if (pos + 8 <= text.size()) {
      std::uint64_t word = 0;
      // The copy allows any alignment, and the mask is the same for each byte, so byte order does
      // not matter.
      std::memcpy(&word, text.data() + pos, sizeof word);
      if ((word & 0x8080808080808080u) == 0) {
        pos += 8;
        continue;
      }
    }
    // Reached for ASCII bytes that share a word with a non-ASCII one, and for a tail shorter than
    // eight.
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const std::size_t before = pos;
    if (decode_utf8(text, pos) == replacement_character) {
      // A literal U+FFFD is three bytes long and valid; an error is shorter or differs.
      if (pos - before != 3 || text.substr(before, 3) != "\xEF\xBF\xBD") {
        return false;
      }
    }
  }
  return true;
}

std::string to_valid_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) {
    return std::string(bytes);
  }
  std::string out;
  // A one-byte error grows to three bytes, so this is only a first guess; the string grows if
  // needed.
  out.reserve(bytes.size() + 8);
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t before = pos;
    const char32_t c = decode_utf8(bytes, pos);
    // A literal U+FFFD also comes here and is written back as the same three bytes.
    if (c == replacement_character) {
      append_utf8(out, c);
    } else {
      out.append(bytes.substr(before, pos - before));
    }
  }
  return out;
}

bool is_white_space(char32_t c) {
  // The White_Space set outside the range U+2000..U+200A.
  constexpr char32_t others[] = {0x09, 0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,
                                 0xA0, 0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  if (c >= 0x2000 && c <= 0x200A) {
    return true;
  }
  for (const char32_t w : others) {
    if (c == w) {
      return true;
    }
  }
  return false;
}

bool is_alphabetic(char32_t c) {
  // ASCII is answered without a call into ICU.
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  }
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0;
}

bool is_numeric(char32_t c) {
  if (c < 0x80) {
    return c >= '0' && c <= '9';
  }
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

std::string_view trim_start(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t next = pos;
    // Decoding advances a copy, so the character that stops the loop stays in the result. Invalid
    // bytes decode to U+FFFD and stop it too.
    if (!is_white_space(decode_utf8(text, next))) {
      break;
    }
    pos = next;
  }
  return text.substr(pos);
}

std::string_view trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    // Step back to the start of the last character: skip continuation bytes.
    std::size_t start = end - 1;
    // A character has at most four bytes, so the step back ends there even in a long run of
    // continuation bytes.
    while (start > 0 && end - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    std::size_t next = start;
    const char32_t c = decode_utf8(text, next);
    // The decoded character must end exactly at the end. In a space followed by a stray 80, the
    // space decodes but stops one byte short, so both bytes are kept.
    if (next != end || !is_white_space(c)) {
      break;
    }
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) {
  return trim_end(trim_start(text));
}

std::vector<std::string_view> split_top_level_commas(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t begin = 0;
  // The visitor always returns false, so the walk covers the whole text and its result is unused.
  // "f(a, b), c" gives "f(a, b)" and "c".
  find_at_top_level(text, [&](std::size_t k) {
    if (text[k] == ',') {
      pieces.push_back(trim(text.substr(begin, k - begin)));
      begin = k + 1;
    }
    return false;
  });
  // The rest after the last comma is always added, so a trailing comma gives an empty last piece.
  pieces.push_back(trim(text.substr(begin)));
  return pieces;
}

std::size_t find_comment(std::string_view text) {
  QuoteTracker quotes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The tracker must see every byte, so its call comes first in the condition. For "#" in double
    // quotes, then a space and #, the result is 4.
    if (quotes.is_code(text[i]) && text[i] == '#') {
      return i;
    }
  }
  return std::string_view::npos;
}

std::string path_text(const std::filesystem::path& path) {
  // Paths that differ only in invalid bytes can give the same text, so the result does not
  // identify a file.
  return to_valid_utf8(path.native());
}

}  // namespace quillane
