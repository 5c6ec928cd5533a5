// Position conversions and edits of the language server's documents.
#include "cli/lsp_document.hpp"

#include <algorithm>

#include "quillane_ast/text.hpp"

namespace quillane::cli {
namespace {

// The line's text without its line break.
std::string_view line_content(const ast::SourceFile& text, std::size_t line) {
  std::string_view content = text.line_span(line);
  // A "\r" is dropped only as part of "\r\n"; one standing alone stays as content and counts as a
  // character.
  if (content.ends_with('\n')) {
    content.remove_suffix(1);
    if (content.ends_with('\r')) {
      content.remove_suffix(1);
    }
  }
  return content;
}

}  // namespace

std::string_view encoding_name(PositionEncoding encoding) {
  return encoding == PositionEncoding::Utf8 ? "utf-8" : "utf-16";
}

std::uint64_t offset_of(const ast::SourceFile& text, ClientPosition position,
                        PositionEncoding encoding) {
  // A line past the last one maps to the end of the text, so line_starts() is not indexed out of
  // range below.
  if (position.line >= text.line_count()) {
    return text.text().size();
  }
  const std::string_view content = line_content(text, position.line);
  std::size_t pos = 0;
  std::uint64_t units = 0;
  while (pos < content.size() && units < position.character) {
    // Capped at the bytes left, so a sequence cut short at the line's end cannot carry pos past
    // the content.
    const std::size_t length = std::min(
        utf8_sequence_length(static_cast<unsigned char>(content[pos])), content.size() - pos);
    const std::uint64_t width = encoding == PositionEncoding::Utf8 ? length : (length == 4 ? 2 : 1);
    // A position inside a character falls back to its start: in UTF-16, character 2 of "a😀b" gives
    // byte 1, and character 3 gives byte 5.
    if (units + width > position.character) {
      break;
    }
    units += width;
    pos += length;
  }
  return text.line_starts()[position.line] + pos;
}

ClientPosition client_position(const ast::SourceFile& text, std::uint64_t offset,
                               PositionEncoding encoding) {
  const Position position = text.position_at(offset);
  if (encoding == PositionEncoding::Utf8) {
    return ClientPosition{position.line, position.character};
  }
  const std::string_view prefix = text.line_span(position.line).substr(0, position.character);
  std::uint32_t units = 0;
  for (const char byte : prefix) {
    const auto value = static_cast<unsigned char>(byte);
    // Continuation bytes add nothing; a lead byte from 0xF0 up counts two for its surrogate pair,
    // so the six bytes of "é😀" make 1 + 2 = 3 units.
    if ((value & 0xC0U) != 0x80U) {
      units += value >= 0xF0U ? 2 : 1;
    }
  }
  return ClientPosition{position.line, units};
}

std::optional<std::string> replace_range(std::string_view text, std::uint64_t start,
                                         std::uint64_t end, std::string_view replacement,
                                         std::uint64_t limit) {
  // End is clamped before start, so the subtraction below cannot wrap: on five bytes, start 9 and
  // end 3 become an insertion at 3.
  end = std::min<std::uint64_t>(end, text.size());
  start = std::min(start, end);
  const std::uint64_t size = text.size() - (end - start) + replacement.size();
  // Checked before anything is allocated; a result of exactly `limit` bytes is still accepted.
  if (size > limit) {
    return std::nullopt;
  }
  std::string result;
  result.reserve(size);
  result.append(text.substr(0, start));
  result.append(replacement);
  result.append(text.substr(end));
  return result;
}

}  // namespace quillane::cli
