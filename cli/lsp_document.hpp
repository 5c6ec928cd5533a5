// The language server's view of an open document: its text, positions as the client
// counts them (UTF-8 bytes or UTF-16 code units, as negotiated) and edits to the text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quillane_ast/source_file.hpp"

namespace quillane::cli {

enum class PositionEncoding : std::uint8_t { Utf8, Utf16 };

/// "utf-8" or "utf-16", as the protocol names them.
std::string_view encoding_name(PositionEncoding encoding);

/// A zero-based line and a character offset in the negotiated units.
struct ClientPosition {
  std::uint32_t line = 0;
  std::uint32_t character = 0;
  friend bool operator==(const ClientPosition&, const ClientPosition&) = default;
};

/// The byte offset of `position` in `text`. A line past the end gives the text's end; a
/// character past the end of its line gives the line's end (before its CR LF or LF); one
/// inside a character (half of a UTF-16 surrogate pair) gives the character's start.
std::uint64_t offset_of(const ast::SourceFile& text, ClientPosition position,
                        PositionEncoding encoding);

/// The client's position of `offset` (clamped to the text).
ClientPosition client_position(const ast::SourceFile& text, std::uint64_t offset,
                               PositionEncoding encoding);

/// `text` with the bytes `start..end` replaced by `replacement`, or nullopt when the result
/// would be longer than `limit` bytes.
std::optional<std::string> replace_range(std::string_view text, std::uint64_t start,
                                         std::uint64_t end, std::string_view replacement,
                                         std::uint64_t limit);

}  // namespace quillane::cli
