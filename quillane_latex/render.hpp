// LaTeX rendering of a lowered statement: one line of LaTeX plus diagnostics.
// Products by juxtaposition, \frac, superscripts, templated calls, tensor indices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillane_ast/diagnostic.hpp"
#include "quillane_ast/syntax.hpp"
#include "quillane_ir/expr.hpp"
#include "quillane_latex/options.hpp"
#include "quillane_latex/tensors.hpp"
#include "quillane_metadata/index.hpp"

namespace quillane::latex {

/// What a parent tells a child about tensor indices.
struct RenderContext {
  /// Indices to draw a name with: those of the value, for a target; those shared in a sum.
  std::optional<DrawnIndices> indices;
  bool show_indices = false;
  bool suppress_indices = false;
};

/// How the textbook style's naming rules drew a name's subscript: not at all, with upright
/// labels alone (T_{\mathrm{wall}}), or with letters, digits or Greek letters (x_{i}, v_{0}).
enum class NameScript : std::uint8_t { None, Labels, Indices };

struct RenderedExpr {
  std::string latex;
  Diagnostics diagnostics;
  /// The free indices the expression carries.
  std::optional<DrawnIndices> indices;
  /// Drawn with explicit indices.
  bool indexed = false;
  /// Higher binds tighter.
  std::uint8_t precedence = 100;
  /// Drawn as an italic word of several letters, bare or with a subscript or an exponent
  /// (the textbook style's \mathit{density}_{0}): a factor beside it is set apart.
  bool word = false;
  /// The subscript of a name drawn by the textbook style's rules; an index in square brackets
  /// joins a subscript of labels (a_{\mathrm{res},0}) and brackets any other
  /// (\left(x_{i}\right)_{j}).
  NameScript script = NameScript::None;
  /// Where the first " = " of an equation's LaTeX begins (the "=" itself); set for an
  /// equation only, and read only of a statement's top node.
  std::optional<std::size_t> relation;
};

/// The relation sign between a statement's two sides.
enum class RelationSign : std::uint8_t {
  Equals,     ///< "=": an assignment or an equation
  LeftArrow,  ///< "\leftarrow": an update
};

/// Where a statement's relation sign stands in its LaTeX: the rows of an aligned display line
/// up there.
struct Relation {
  std::size_t position = 0;  ///< the sign's first byte
  RelationSign sign = RelationSign::Equals;
  friend bool operator==(const Relation&, const Relation&) = default;
};

struct RenderedStatement {
  std::string latex;
  Diagnostics diagnostics;
  /// The relation between the sides of an assignment or an equation; none for any other
  /// statement, or one drawn as text.
  std::optional<Relation> relation = {};
  /// The label an equation's name gives it: `energy` for `eq_energy = E == m*c**2`.
  std::optional<std::string> label = {};
};

/// The LaTeX a whole document may still draw: 16 times its source's length plus 64 KiB, shared
/// by its statements. A statement that would outgrow what is left is drawn as text, and so is
/// every one after it.
struct DocumentBudget {
  explicit DocumentBudget(std::size_t source_size);
  std::size_t bound;  // the whole document's
  std::size_t left;
};

/// Never fails; every diagnostic has the range span_start..span_end. `source` is the
/// statement's text: a statement whose LaTeX would outgrow 16 times its length plus 64 KiB is
/// drawn as that text in \text{} with one "quillane::unsupported" warning instead. `syntax`
/// is the language the statement was lowered in; the index says which names are modules.
/// Given `names`, appends every name drawn by the naming rules or its metadata entry, in the
/// order drawn, repeats included: views into `statement`, valid as long as it (none for a
/// statement drawn as text). Given `budget`, the statement's LaTeX is also bounded by what the
/// document has left, and taken from it.
RenderedStatement render_statement(const ir::Statement& statement, std::string_view source,
                                   const metadata::MetadataIndex& index,
                                   const RenderOptions& options, Syntax syntax,
                                   std::uint64_t span_start, std::uint64_t span_end,
                                   std::vector<std::string_view>* names = nullptr,
                                   DocumentBudget* budget = nullptr);

RenderedExpr render_expr(const ir::Expr& expr, const metadata::MetadataIndex& index,
                         const RenderOptions& options, Syntax syntax, const RenderContext& context,
                         std::uint64_t span_start, std::uint64_t span_end);

}  // namespace quillane::latex
