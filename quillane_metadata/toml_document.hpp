// The one call into the TOML reader, shared by sidecar files and the project
// configuration: every problem, a thrown parse error included, becomes "no document".
#pragma once

#include <toml++/toml.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quillane::metadata {

/// Each segment of a dotted key or table header nests one more table, and the reader walks
/// its tables recursively (while parsing and while freeing them). Values nested in arrays and
/// inline tables it limits itself (256 levels); keys with more segments than this are refused
/// here, so no accepted document nests deeper than about 4,500 levels, well within the stack
/// even of a debug build with the address sanitizer.
inline constexpr std::size_t max_dotted_key_segments = 16;

/// The parsed document, or nothing when the reader rejects the text (syntax, a repeated key,
/// bytes that are not UTF-8, values nested too deep), a key is longer than the limit above, or
/// the text is malformed in one of the ways the reader meets with a failed assertion instead
/// of an error (a byte outside ASCII outside strings and comments, `[#]`, `1979-05-27T:`, ...).
std::optional<toml::table> parse_toml_document(std::string_view text);

/// Why a text is no document the reader accepts, and where: one-based line and column
/// (characters), and the byte offset.
struct TomlError {
  std::uint32_t line = 1;
  std::uint32_t column = 1;
  std::uint64_t offset = 0;
  std::string message;
};

/// The parsed document, or why there is none, located.
std::variant<toml::table, TomlError> read_toml_document(std::string_view text);

/// The byte offset of a position the reader reports (one-based line and column in
/// characters), clamped to the text.
std::uint64_t offset_at(std::string_view text, const toml::source_position& position);

/// The most segments of any dotted key or table header in `text` (a."b.c".d has three), read
/// lexically in one pass: comments and strings are skipped, a quoted segment counts once.
/// Never less than the reader's own count for the part of the text that it accepts.
std::size_t longest_dotted_key(std::string_view text);

}  // namespace quillane::metadata
