// How names are drawn: metadata first, then primes, subscripts at "_", Greek
// letters, single characters and operator names; and the tensor form of a kernel.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillane_latex/render.hpp"

namespace quillane::latex {

/// "\alpha" for "alpha" or "α"; nothing for names outside the 15 letters.
std::optional<std::string_view> greek_command(std::string_view text);

RenderedExpr render_name(std::string_view id, const metadata::MetadataIndex& index,
                         const RenderOptions& options, const RenderContext& context);

std::string render_base_name(std::string_view text, bool auto_name_symbol);
std::string render_name_piece(std::string_view text, bool auto_name_symbol);
std::string render_index_name(std::string_view text, const metadata::MetadataIndex& index);

/// kernel_{names...}, the kernel braced when it holds "_" or "^".
std::string tensor_form(std::string_view kernel, const std::vector<std::string>& names,
                        const metadata::MetadataIndex& index);

}  // namespace quillane::latex
