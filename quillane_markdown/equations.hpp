// Equations written as strings for a framework to parse (`problem.add_equation("dt(b) = ...")`,
// `Equations('''dv/dt = ... : volt''')`): which call argument holds one, by its function's
// metadata, and how each dialect is drawn.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quillane_ast/diagnostic.hpp"
#include "quillane_latex/options.hpp"
#include "quillane_metadata/index.hpp"

namespace quillane::markdown {

/// The string argument of a call whose function's metadata marks it as an equation.
struct EquationString {
  metadata::EquationDialect dialect = metadata::EquationDialect::Operator;
  std::string text;      // the string's content, escapes resolved
  std::string function;  // the callee as written
  /// The name the string is assigned to and passed by (`eqs = """..."""`, then
  /// `NeuronGroup(N, eqs)`); empty when the call holds the string itself.
  std::string name = {};
};

/// The equation string of `statement` (a call, or an assignment of one, over all its lines),
/// when the call's function (by its dotted name, else its last name) has an equation argument
/// in `index` and that argument is one string literal; nothing otherwise.
std::optional<EquationString> find_equation_string(std::string_view statement,
                                                   const metadata::MetadataIndex& index);

/// A call that passes a name as its equation argument: `NeuronGroup(N, eqs)`, `model=eqs`.
struct EquationName {
  metadata::EquationDialect dialect = metadata::EquationDialect::Operator;
  std::string name;
  std::string function;  // the callee as written
};

/// The name `statement`'s call passes as its equation argument, when that argument is a bare
/// name; nothing otherwise.
std::optional<EquationName> find_equation_name(std::string_view statement,
                                               const metadata::MetadataIndex& index);

/// `NAME = "..."`: one name assigned one string literal (a trailing comment aside).
struct StringAssignment {
  std::string name;
  std::string text;  // escapes resolved
};
std::optional<StringAssignment> find_string_assignment(std::string_view statement);

/// An equation string drawn: one line of LaTeX (an `aligned` display for several lines),
/// where its relation sign stands when it is one equation, or why it does not read in its
/// dialect.
struct DrawnEquation {
  std::string latex;
  std::optional<std::size_t> relation;
  std::optional<std::string> failure;
};

/// Draws `equation` with the document's names and metadata (`index`, `options`); derivatives
/// and vector operators written as calls (dt, dx, lap, grad, div, curl, ...) are drawn as
/// operators unless `index` has templates of its own for them.
DrawnEquation draw_equation_string(const EquationString& equation,
                                   const metadata::MetadataIndex& index,
                                   const latex::RenderOptions& options, ByteRange span);

/// The built-in entry points of the usual frameworks (`add_equation`, `add_bc`, `Equations`,
/// the `model` of a `NeuronGroup`), added to `index` where it has no entry of that name.
void add_equation_entry_points(metadata::MetadataIndex& index);

}  // namespace quillane::markdown
