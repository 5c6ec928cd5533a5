// Name drawing. Placeholder until the renderer lands.
#include "quillane_latex/names.hpp"

namespace quillane::latex {

std::optional<std::string_view> greek_command(std::string_view /*text*/) { return std::nullopt; }

RenderedExpr render_name(std::string_view id, const metadata::MetadataIndex& /*index*/,
                         const RenderOptions& /*options*/, const RenderContext& /*context*/) {
  return RenderedExpr{std::string(id), {}, std::nullopt, false, 100};
}

std::string render_base_name(std::string_view text, bool /*auto_name_symbol*/) {
  return std::string(text);
}

std::string render_name_piece(std::string_view text, bool /*auto_name_symbol*/) {
  return std::string(text);
}

std::string render_index_name(std::string_view text, const metadata::MetadataIndex& /*index*/) {
  return std::string(text);
}

std::string tensor_form(std::string_view kernel, const std::vector<std::string>& /*names*/,
                        const metadata::MetadataIndex& /*index*/) {
  return std::string(kernel);
}

}  // namespace quillane::latex
