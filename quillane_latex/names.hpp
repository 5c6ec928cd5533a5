// How names are drawn: metadata first, then primes, subscripts at "_", Greek
// letters, single characters and operator names; and the tensor form of a kernel.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

/// `text` with a backslash before every "_".
std::string escape_underscores(std::string_view text);
/// \operatorname{text}, the text escaped for LaTeX.
std::string operator_name(std::string_view text);

/// kernel_{names...}, the kernel braced when it holds "_" or "^".
std::string tensor_form(std::string_view kernel, const std::vector<std::string>& names,
                        const metadata::MetadataIndex& index);

/// LaTeX written piece by piece with pieces side by side. It remembers how the text
/// ends, so a join looks only at the new piece and long texts are built in linear time.
class SideBySide {
 public:
  SideBySide() = default;
  explicit SideBySide(std::string text) { append(text); }

  /// Appends text with no join rule.
  void append(std::string_view text);
  /// Appends a piece, with one space first when the text ends with a control word and
  /// the piece begins with an ASCII letter ("\alpha x", never the unknown "\alphax").
  void append_piece(std::string_view piece);
  /// Appends a factor of a product: " \cdot " first when the text is not empty and the
  /// factor begins with a digit, ".", "+" or "-" (so 24 * 3600 stays two numbers);
  /// otherwise as `append_piece`.
  void append_factor(std::string_view factor);

  /// Whether the text ends with a backslash, itself not escaped, and ASCII letters.
  bool ends_with_control_word() const { return letters_ > 0 && control_word_; }
  const std::string& text() const { return text_; }
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
  std::size_t letters_ = 0;      // trailing ASCII letters
  std::size_t backslashes_ = 0;  // trailing backslashes, when letters_ is 0
  bool control_word_ = false;    // the trailing letters follow an odd run of backslashes
};

}  // namespace quillane::latex
