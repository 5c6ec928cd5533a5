// The document's form: the `[document]` options of quillane.toml and the Markdown that
// joins the rendered blocks (a blank line between blocks; with `group`, adjacent math
// statements share one aligned display).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillane::markdown {

/// How a statement the math language cannot read (one with a "quillane::unsupported"
/// diagnostic) appears in the Markdown.
enum class UnsupportedForm : std::uint8_t {
  Text,  ///< its display math, the unread text in \text{}
  Code,  ///< its source in a fenced python block
  Omit,  ///< nothing
};

/// Which math statements appear in the Markdown.
enum class StatementSelection : std::uint8_t {
  All,       ///< every one
  Formulas,  ///< not the object plumbing that `is_plumbing` finds
};

/// Which statements are drawn with the value the program computes for them.
enum class ValueForm : std::uint8_t {
  None,    ///< no values
  Result,  ///< h = \frac{g t^{2}}{2} = 19.62
  Steps,   ///< also the known names replaced by their values: = \frac{9.81 \cdot 2^{2}}{2}
};

/// The defaults draw every document as it always was.
struct DocumentOptions {
  /// Adjacent math statements share one aligned display.
  bool group = false;
  /// Trailing comments annotate equations; comment paragraphs become prose.
  bool comments = false;
  UnsupportedForm unsupported = UnsupportedForm::Text;
  StatementSelection statements = StatementSelection::All;
  /// Module-level functions and the methods of module-level classes are drawn: a heading,
  /// the docstring, the statements, `return` as the function's value.
  bool functions = false;
  /// Loops, branches and `with` blocks are drawn: a lead line, then the body's statements.
  bool loops = false;
  /// `savefig` calls with a literal path are images.
  bool figures = false;
  /// The usual frameworks' calls that take equation strings (add_equation, Equations, ...)
  /// are drawn as their equations; metadata a user writes counts without it.
  bool equation_strings = false;
  /// `eq_NAME = A == B` is drawn with `\tag{NAME}`, on a display of its own that a link can
  /// reach (`#eq-NAME`).
  bool equation_labels = false;
  /// The document begins with a YAML block holding the title (the module docstring's first
  /// heading, moved there), and a captioned image is written so that pandoc draws one caption.
  bool front_matter = false;
  /// Statements whose value can be computed from the numbers above them end with it.
  ValueForm values = ValueForm::None;
  /// The significant digits of a computed float.
  int precision = 4;
  friend bool operator==(const DocumentOptions&, const DocumentOptions&) = default;
};

/// A math statement drawn as a display: its LaTeX, its annotation, if any, and where its
/// relation sign stands in the LaTeX (as the renderer reports it), if it has one.
struct DisplayPiece {
  std::string latex;
  std::optional<std::string> annotation;  // LaTeX, such as \text{bar thickness}
  std::optional<std::size_t> relation = {};
  /// The equation's label (`energy` for `eq_energy`), when the document draws labels: the
  /// display stands alone, tagged and anchored.
  std::optional<std::string> label = {};
};

/// One selected block as the document draws it.
struct Piece {
  std::uint64_t start_offset = 0;
  std::uint64_t end_offset = 0;
  /// The block's own Markdown, as it stands when it is drawn alone.
  std::string markdown;
  /// Set for a math display, which may share an aligned display with its neighbours.
  std::optional<DisplayPiece> display;
  /// Not in the document's Markdown at all (an omitted or left-out statement).
  bool left_out = false;
  /// When bodies are drawn: where the block's first line begins, its indentation included,
  /// so that a statement of a body continues a group when it begins where the last one ended.
  std::optional<std::uint64_t> line_start = std::nullopt;
  /// How many loops and branches enclose it: the Markdown indents it two spaces for each.
  std::uint32_t depth = 0;
  /// The first byte of the header of its innermost drawn loop, branch or function, if any:
  /// a group never spans two bodies.
  std::optional<std::uint64_t> scope;
};

/// "$$\nLATEX\n$$", the annotation after \qquad; a labelled equation tagged, after an anchor.
std::string display_markdown(const DisplayPiece& display);

/// The id of a labelled equation's anchor, which a Markdown link reaches as `#eq-NAME`.
std::string equation_anchor(std::string_view label);

/// The length of the longest run of backticks in `text`, which a fence around it must exceed.
std::size_t longest_backtick_run(std::string_view text);

/// The source in a fenced python block whose fence is longer than any run of backticks in it.
std::string code_markdown(std::string_view code);

/// The document's Markdown: the pieces' own Markdown separated by a blank line, pieces left
/// out skipped, each line of a piece indented two spaces for each level of its depth. With `group`,
/// a run of two or more displays that have a relation sign, with nothing between them but line
/// breaks and statements left out, is drawn as one display of an aligned environment, the
/// annotations in a column of their own.
std::string document_markdown(const std::vector<Piece>& pieces, bool group);

}  // namespace quillane::markdown
