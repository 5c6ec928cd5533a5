// Tests of equation strings: which argument holds one, and each dialect's drawing.
#include "quillane_markdown/equations.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillane::markdown {
namespace {

using metadata::EquationArgument;
using metadata::EquationDialect;

// Builds the index the look-up tests need: the built-ins come first because the entry points are
// added only where the index has no entry of that name, so an existing entry wins.
metadata::MetadataIndex with_entry_points() {
  metadata::MetadataIndex index = metadata::MetadataIndex::with_builtins();
  add_equation_entry_points(index);
  return index;
}

// Each row is one whole statement, so the cases also cover what surrounds the call: an assignment
// before it, a trailing comment after it, and other arguments next to the equation.
TEST(FindEquationString, TakesTheArgumentTheMetadataNames) {
  const metadata::MetadataIndex index = with_entry_points();
  struct Row {
    const char* statement;
    std::optional<std::string> text;  // nothing: no equation string
  };
  // The expected text is the literal's content without quotes or prefix letter, so the
  // triple-quoted row keeps the line break at both ends. The two NeuronGroup rows reach the same
  // argument by keyword and by position.
  const Row rows[] = {
      {"problem.add_equation(\"dt(b) = 0\")", "dt(b) = 0"},
      {"p.add_bc('b(z=0) = 1')  # bottom", "b(z=0) = 1"},
      {"eqs = Equations('''\ndv/dt = -v/tau : volt\n''')", "\ndv/dt = -v/tau : volt\n"},
      {"G = NeuronGroup(10, model=r'dv/dt = -v/tau : 1', threshold='v > 1')", "dv/dt = -v/tau : 1"},
      {"G = NeuronGroup(10, 'dv/dt = -v/tau : 1')", "dv/dt = -v/tau : 1"},
      // Not a literal, an f-string, a concatenation, another function, more after the call.
      {"problem.add_equation(eq)", std::nullopt},
      {"problem.add_equation(f\"dt(b) = {k}\")", std::nullopt},
      {"problem.add_equation(\"dt(b)\" \" = 0\")", std::nullopt},
      {"problem.solve(\"dt(b) = 0\")", std::nullopt},
      {"problem.add_equation(\"dt(b) = 0\").x", std::nullopt},
  };
  for (const Row& row : rows) {
    const std::optional<EquationString> found = find_equation_string(row.statement, index);
    // Stops the test at the first row where one side has a value and the other has none; past this
    // point a found string guarantees that row.text holds one, so dereferencing it below is
    // defined.
    ASSERT_EQ(found.has_value(), row.text.has_value()) << row.statement;
    if (found) {
      EXPECT_EQ(found->text, *row.text) << row.statement;
    }
  }
  // Without metadata no call takes an equation string.
  EXPECT_FALSE(find_equation_string("problem.add_equation(\"dt(b) = 0\")",
                                    metadata::MetadataIndex::with_builtins()));
}

// No entry points are added here, because each row hands its dialect straight to the drawing
// function and no call has to be looked up.
TEST(DrawEquationString, EachDialect) {
  metadata::MetadataIndex index = metadata::MetadataIndex::with_builtins();
  // A template of the document's own beats the dialect's operator.
  index.insert(metadata::FunctionMetadata{"integ", "\\int_{{0}}^{L} {0}\\,\\mathrm{d}z",
                                          std::nullopt, std::nullopt});
  struct Row {
    EquationDialect dialect;
    const char* text;
    const char* latex;  // or the failure
  };
  // In the Units rows a single line is drawn bare, while several lines share one aligned display.
  // There the mark stands before the equals sign of an equation, and before the unit of a line
  // without one, as in "tau : second".
  const Row rows[] = {
      {EquationDialect::Operator, "dt(b) - kappa*lap(b) = - u@grad(b)",
       R"(\partial_{t} b - \operatorname{kappa}\nabla^{2} b = -u \cdot \nabla b)"},
      {EquationDialect::Operator, "div(u) + tau_p = 0", R"(\nabla\cdot u + \tau_{p} = 0)"},
      {EquationDialect::Operator, "dt(w) = curl(u) + dx(q) + integ(b)",
       R"(\partial_{t} w = \nabla\times u + \partial_{x} q + \int_{0}^{L} b\,\mathrm{d}z)"},
      // An operator's argument that is not one factor is bracketed; one that is, is not.
      {EquationDialect::Operator, "dt(b) = lap(a + b) - div(h*u) + grad(p**2) + dx(-q)",
       R"(\partial_{t} b = \nabla^{2} \left(a + b\right) - \nabla\cdot \left(hu\right) + \nabla p^{2} + \partial_{x} \left(-q\right))"},
      {EquationDialect::Operator, "dt(u) = (a + b)@grad(u) + lap(lap(u))",
       R"(\partial_{t} u = \left(a + b\right) \cdot \nabla u + \nabla^{2} \nabla^{2} u)"},
      // The document's own template draws its argument as it says.
      {EquationDialect::Operator, "integ(x*y) = 0", R"(\int_{0}^{L} xy\,\mathrm{d}z = 0)"},
      {EquationDialect::Operator, "dt(b) = = 1", "more than one \"=\" in dt(b) = = 1"},
      {EquationDialect::Operator, "dt(b) + 1", "no \"=\" in dt(b) + 1"},
      {EquationDialect::Units, "dv/dt = (E_L - v) / tau : volt (unless refractory)",
       R"(\frac{\mathrm{d}v}{\mathrm{d}t} = \frac{\left(E_{L} - v\right)}{\tau} \quad [\mathrm{volt}]\quad\text{(unless refractory)})"},
      {EquationDialect::Units,
       "\n  dv/dt = -v/tau : volt\n  tau : second\n  g : siemens/meter**2\n",
       R"(\begin{aligned} \frac{\mathrm{d}v}{\mathrm{d}t} &= \frac{-v}{\tau} \quad [\mathrm{volt}] \\ \tau &\quad [\mathrm{second}] \\ g &\quad [\mathrm{siemens/meter^{2}}] \end{aligned})"},
      {EquationDialect::Units, "dv/dt = -v/tau", "a line has no unit after \":\": dv/dt = -v/tau"},
  };
  for (const Row& row : rows) {
    // The callee is the same "f" for all rows and the assigned name stays empty; only dialect and
    // text vary.
    const DrawnEquation drawn =
        draw_equation_string(EquationString{row.dialect, row.text, "f"}, index, {}, {0, 1});
    // One comparison serves both kinds of row: the failure is taken when there is one, else the
    // LaTeX. A row that expects a drawing but fails to read therefore prints the reason in the
    // mismatch.
    EXPECT_EQ(drawn.failure ? *drawn.failure : drawn.latex, row.latex) << row.text;
  }
}

}  // namespace
}  // namespace quillane::markdown
