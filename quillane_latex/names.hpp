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

/// greek_command, or in the textbook style's larger alphabet: the whole alphabet where LaTeX
/// has a command, the capitals and the variant forms.
std::optional<std::string_view> textbook_greek_command(std::string_view text);

/// The name of a called function without a template: \operatorname{solve}; in the textbook
/// style a single letter or a Greek letter stays italic (f, \phi).
std::string render_function_name(std::string_view name, const RenderOptions& options);

/// The drawing of a Name node: precedence 100, no diagnostics.
RenderedExpr render_name(std::string_view id, const metadata::MetadataIndex& index,
                         const RenderOptions& options, const RenderContext& context);

/// A whole name, or the part of a name before its first "_".
std::string render_base_name(std::string_view text, bool auto_name_symbol);
/// One subscript piece of a name, or one index written inside square brackets; the textbook
/// style knows the larger Greek alphabet.
std::string render_name_piece(std::string_view text, bool auto_name_symbol,
                              Style style = Style::Plain);
/// A name drawn whole as one word, its underscores escaped: \operatorname{u\_} (\mathit{u\_} in
/// the textbook style). The drawing of a name whose own would be another name's in the same
/// document.
std::string render_name_as_written(std::string_view id, const RenderOptions& options);
/// Whether the naming rules drop part of `id` when they draw it: an empty piece between
/// underscores (u_, x__y, _x), pieces run together (x_i_j in the plain style), or a Greek
/// spelling variant (lam in the textbook style). Metadata is not consulted.
bool name_drawing_drops_something(std::string_view id, const RenderOptions& options);
/// One index name inside a tensor subscript; Greek whatever the options say.
std::string render_index_name(std::string_view text, const metadata::MetadataIndex& index);

}  // namespace quillane::latex
