// LaTeX as text: escaping for \text{} and \operatorname{}, underscores, parentheses,
// and the writer that joins pieces so that they never run together.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace quillane::latex {

/// Escapes text placed inside \text{...} and \operatorname{...}.
std::string latex_escape(std::string_view text);
/// `text` with a backslash before every "_".
std::string escape_underscores(std::string_view text);
/// `text` with a backslash before every "_" that has none yet: index texts can already be
/// LaTeX (n\_x), and escaping again would write a line break "\\".
std::string escape_bare_underscores(std::string_view text);
/// \operatorname{text}, the text escaped for LaTeX.
std::string operator_name(std::string_view text);
/// \left(latex\right)
std::string wrap(std::string_view latex);

/// LaTeX written piece by piece, joined so that neighbours stay apart: a space after a
/// control word before a letter, " \cdot " between factors that would read as one number.
/// It remembers how the text ends, so a join looks only at the new piece and long texts
/// are built in linear time.
class LatexJoiner {
 public:
  LatexJoiner() = default;
  explicit LatexJoiner(std::string text) { append(text); }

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
