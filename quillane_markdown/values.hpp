// `[document] values`: the numbers behind a module's formulas, computed from the statements
// above them without running anything. The evaluation is our own, over the lowered trees,
// with Python's rules for ints and floats; whatever it cannot follow has no value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quillane_ast/block.hpp"
#include "quillane_ast/source_file.hpp"
#include "quillane_ir/expr.hpp"

namespace quillane::markdown {

/// A number as Python holds it: an int (kept exactly up to 2^127), a float, or a complex
/// number (`real` and `imaginary`).
struct Number {
  bool integer = false;
  __extension__ __int128 whole = 0;
  double real = 0.0;
  bool complex = false;
  double imaginary = 0.0;
};

/// The value of `expr` under `known` (a name's number, if it has one) and `functions` (the
/// module or bare names of the scalar functions the source imports). Nothing for anything it
/// cannot follow, for an error Python would raise, and for an infinite or NaN float.
struct Evaluator {
  virtual ~Evaluator() = default;
  virtual std::optional<Number> name(const std::string& id) const = 0;
  /// "math" or "numpy" for a module alias the source imports (np, math), else nothing.
  virtual std::optional<std::string> module(const std::string& id) const = 0;
  /// The qualified function ("math.sqrt") a bare name is imported as, or the built-in
  /// ("abs", "min", "max") it is, else nothing.
  virtual std::optional<std::string> imported(const std::string& id) const = 0;
};
std::optional<Number> evaluate(const ir::Expr& expr, const Evaluator& evaluator);

/// The number as a script's reader would write it with `precision` significant digits, in
/// Python's notation ("19.62", "6.674e-11", "1+1.732j"); an int in full.
std::string number_text(const Number& number, int precision);

/// The number as a tree the renderer draws as it draws numbers: a sign, a sum of a real and
/// an imaginary part (the imaginary part alone when the real one is zero).
ir::ExprPtr number_expr(const Number& number, int precision);

/// A value drawn beside its statement.
struct StatementValue {
  Number number;
  std::string text;  // number_text at the document's precision
  /// The names the value was computed from, each with its number, in order of first use.
  std::vector<std::pair<std::string, Number>> used;
};

/// For each block, the value of its statement, when it has one: an assignment to one name
/// whose value is no bare number, evaluated over the names assigned above it in source order.
/// A name the source binds anywhere else (a loop, a branch, a body, an unpacking, a statement
/// left out) has no value. A statement in a drawn body takes values only from names bound
/// once in the file. `statements` holds each block's lowered statement, if it has one.
std::vector<std::optional<StatementValue>> statement_values(
    const ast::SourceFile& source, const std::vector<ast::RenderableBlock>& blocks,
    const std::vector<const ir::Statement*>& statements, int precision);

/// `expr` with every name of `used` replaced by its number as `number_text` writes it (in
/// parentheses when negative); names called or holding attributes are kept.
void substitute_values(ir::Expr& expr, const std::vector<std::pair<std::string, Number>>& used,
                       int precision);

}  // namespace quillane::markdown
