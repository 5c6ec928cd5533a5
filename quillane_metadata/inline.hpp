// Metadata written in Python text: render_as decorators above def lines and
// Annotated annotations holding Symbol(...) or Tensor(...). A line scanner; never fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillane_metadata/index.hpp"

namespace quillane::metadata {

/// Only what `text` declares (no built-in entries); source ranges are offsets into `text`.
/// Each entry's origin is `layer` and `file` with the line it is declared on.
MetadataIndex extract_inline_metadata(std::string_view text, Layer layer = Layer::Inline,
                                      const std::filesystem::path& file = {});

// The pieces of the scanner, exposed for tests.

/// A string literal's content and the offset just after its closing quote.
struct StringLiteral {
  std::string content;
  std::size_t end = 0;
  friend bool operator==(const StringLiteral&, const StringLiteral&) = default;
};

/// Adds to `index` the metadata of each parameter of a `def` line annotated as a name at
/// module level is (`def fall(v0: Annotated[float, Symbol('v_{0}')], t):` declares `v0`),
/// for documents that draw function bodies. `file` is the entries' origin.
void add_parameter_metadata(std::string_view text, const std::filesystem::path& file,
                            MetadataIndex& index);

/// Reads one literal at `pos` (after any prefix letters and blanks); nothing when there is none.
std::optional<StringLiteral> read_string_literal(std::string_view text, std::size_t pos);

/// The contents of every literal in `arguments`, left to right. Linear in the text's length.
std::vector<std::string> string_literals(std::string_view arguments);

/// The text between the parentheses of the first call `name(` in `text`; a view into
/// `text`, or nothing when there is no such call or it is not closed.
std::optional<std::string_view> call_argument_text(std::string_view text, std::string_view name);

/// The literal after the first `keyword=` in `arguments`, or nothing.
std::optional<std::string> keyword_string(std::string_view arguments, std::string_view keyword);

/// The digits after the first `KEYWORD=`; numbers beyond 64 bits and missing digits give
/// nothing.
std::optional<std::uint64_t> integer_argument(std::string_view arguments, std::string_view keyword);

/// The digits after the first `precedence=`; values above 255 are clamped to 255,
/// numbers beyond 64 bits and missing digits give nothing.
std::optional<std::uint8_t> precedence_argument(std::string_view arguments);

}  // namespace quillane::metadata
