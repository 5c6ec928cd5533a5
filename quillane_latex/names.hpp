// How names are drawn: metadata first, then primes, subscripts at "_", Greek
// letters, single characters and operator names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quillane_latex/options.hpp"
#include "quillane_latex/render.hpp"

namespace quillane::latex {

/// "\alpha" for "alpha" or "α"; nothing for names outside the 15 letters.
std::optional<std::string_view> greek_command(std::string_view text);

/// The drawing of a Name node: precedence 100, no diagnostics.
RenderedExpr render_name(std::string_view id, const metadata::MetadataIndex& index,
                         const RenderOptions& options, const RenderContext& context);

/// A whole name, or the part of a name before its first "_".
std::string render_base_name(std::string_view text, bool auto_name_symbol);
/// One subscript piece of a name, or one index written inside square brackets.
std::string render_name_piece(std::string_view text, bool auto_name_symbol);
/// One index name inside a tensor subscript; Greek whatever the options say.
std::string render_index_name(std::string_view text, const metadata::MetadataIndex& index);

}  // namespace quillane::latex
