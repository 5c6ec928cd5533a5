// Tests of the metadata checks: the sidecar's tables and values, LaTeX that a basic string
// broke or whose braces do not pair, and inline metadata.
#include "quillane_metadata/checks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillane::metadata {
namespace {

// "LINE:COLUMN message" for each problem.
std::vector<std::string> listed(const SettingProblems& problems) {
  // Keeps the order in which the check reported the problems, so the comparisons below fail on a
  // wrong order or an extra problem as well as on a wrong text.
  std::vector<std::string> lines;
  for (const SettingProblem& problem : problems) {
    lines.push_back(std::to_string(problem.line) + ":" + std::to_string(problem.column) + " " +
                    problem.message);
  }
  return lines;
}

// Each row runs `latex_problem` on one text. The C++ literals double their backslashes, except in
// the last two rows: there \t and \b are a real tab and backspace, as a TOML reader would hand
// them over.
TEST(LatexProblem, FindsBrokenEscapesAndUnpairedBraces) {
  struct Row {
    const char* latex;
    bool is_template;
    const char* problem;  // empty: none
  };
  // In a template a doubled brace still has to pair: \sqrt{{{0}}} reads as {{, {0}, }} and passes,
  // while a lone {{ is reported. Outside a template each brace counts by itself, so \frac{{a}
  // opens two and closes one. The hint names '\theta' whichever control character was found, also
  // for the backspace.
  const Row rows[] = {
      {"\\mathrm{g}", false, ""},
      {"\\left\\{x\\right\\}", false, ""},
      {"\\sqrt{{{0}}}", true, ""},
      {"\\frac{{{0}}}{{{1}}}", true, ""},
      {"{{", true, "has a \"{\" never closed"},
      {"\\mathrm{g", false, "has a \"{\" never closed"},
      {"x_{i}}", false, "has a \"}\" that closes no \"{\""},
      {"\\frac{{a}", false, "has a \"{\" never closed"},
      {"\theta", false,
       "holds a tab (\"\\t\"), which a basic string in double quotes makes of a backslash; "
       "LaTeX belongs in a literal string, in single quotes: '\\theta'"},
      {"\beta", false,
       "holds a backspace (\"\\b\"), which a basic string in double quotes makes of a "
       "backslash; LaTeX belongs in a literal string, in single quotes: '\\theta'"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.latex);
    // `value_or("")` turns no problem into the empty text, which is what a row without a problem
    // expects.
    EXPECT_EQ(latex_problem(row.latex, row.is_template).value_or(""), row.problem);
  }
}

TEST(CheckSidecarText, EachMistakeIsOneLocatedMessage) {
  // Each line ends in \n, so the line number in an expected message is the place of the string in
  // this list: "h = 2" is the fourth. The lines for g, uM and the latex of norm must stay
  // unreported, and so must x, whose table is itself unknown.
  const std::string sidecar =
      "[symbols]\n"
      "g = '\\mathrm{g}'\n"
      "theta = \"\\theta\"\n"
      "h = 2\n"
      "[functions.norm]\n"
      "latex = '\\left\\|{0}\\right\\|'\n"
      "argumnt = 1\n"
      "[functions.run]\n"
      "equation = \"unit\"\n"
      "[functions.f]\n"
      "keyword = \"model\"\n"
      "[modules]\n"
      "sim = \"yes\"\n"
      "[big_operators.total]\n"
      "kind = \"summe\"\n"
      "[constant]\n"
      "x = '\\chi'\n"
      "[units]\n"
      "uM = '\\mu M'\n"
      "Torr = 133\n"
      "[unit]\n";
  // The value "\theta" is valid TOML, with \t read as a tab, so the check goes on to the other
  // lines. Column 9 is the opening quote of the value: five letters, a space, the equals sign and
  // a space come before it.
  const std::string tab =
      "3:9 the LaTeX of \"theta\" holds a tab (\"\\t\"), which a basic string in double quotes "
      "makes of a backslash; LaTeX belongs in a literal string, in single quotes: '\\theta'";
  const std::string dialect =
      "9:12 \"equation\" of \"run\" takes \"operator\" or \"units\", not \"unit\"; did you mean "
      "\"units\"?";
  const std::string keyword =
      "11:11 \"keyword\" of \"f\" says which argument is an equation string, and is read only "
      "with equation = \"operator\" or \"units\"";
  const std::string kind =
      "15:8 \"kind\" of \"total\" takes \"sum\" or \"product\", not \"summe\"; did you mean "
      "\"sum\"?";
  // [units] and [calls] are tables of their own, which a misspelt name is matched against.
  const std::string unit = "21:2 unknown table [unit] in a sidecar; did you mean \"units\"?";
  // Problems come in the order of the text. A wrong value is placed at the value, an unknown key
  // at the key, and an unknown table at its name, one column after the bracket, hence 16:2.
  EXPECT_EQ(listed(check_sidecar_text("m.quillane.toml", sidecar)),
            (std::vector<std::string>{
                tab,
                "4:5 the LaTeX of \"h\" takes a string",
                "7:1 unknown key \"argumnt\" in [functions.\"norm\"]; did you mean \"argument\"?",
                dialect,
                keyword,
                "13:7 \"sim\" in [modules] takes true or false",
                kind,
                "16:2 unknown table [constant] in a sidecar; did you mean \"constants\"?",
                "20:8 the LaTeX of \"Torr\" takes a string",
                unit,
            }));
  // A basic string with LaTeX is no TOML: the whole sidecar is passed over.
  EXPECT_EQ(listed(check_sidecar_text("m.quillane.toml", "[symbols]\ng = \"\\mathrm{g}\"\n")),
            std::vector<std::string>{
                "2:7 not valid TOML, so the whole file is passed over: unknown escape sequence "
                "'\\m'; LaTeX belongs in a literal string, in single quotes: '\\mathrm{g}'"});
  // Valid forms that must give no problem, among them quoted names with a dot, which TOML would
  // split into nested tables without the quotes.
  EXPECT_TRUE(check_sidecar_text("m.quillane.toml",
                                 "[symbols]\ng = '\\mathrm{g}'\n[functions.\"np.sqrt\"]\n"
                                 "latex = '\\sqrt{{{0}}}'\ntext = 'sqrt({0})'\n"
                                 "[functions.Equations]\nequation = 'units'\nargument = 0\n"
                                 "keyword = 'eqs'\n[modules]\nsim = true\n[constants]\n"
                                 "\"np.e\" = 'e'\n[big_operators.total]\nkind = 'sum'\n"
                                 "start = 'keyword'\n")
                  .empty());
}

TEST(CheckSidecarText, FindsPurposesOfCallsItDoesNotKnow) {
  // The purposes match by exact case, so "IO" is refused with "io" as the suggestion. A value of
  // another type, such as true, gives a message with neither the value nor a suggestion.
  EXPECT_EQ(listed(check_sidecar_text("m.quillane.toml",
                                      "[calls]\n\"ax.plot\" = \"plotting\"\n\".dump\" = "
                                      "\"IO\"\nshow = true\nlog = \"loging\"\n")),
            (std::vector<std::string>{
                "3:11 \".dump\" in [calls] takes \"plotting\", \"logging\" or \"io\", not "
                "\"IO\"; did you mean \"io\"?",
                "4:8 \"show\" in [calls] takes \"plotting\", \"logging\" or \"io\"",
                "5:7 \"log\" in [calls] takes \"plotting\", \"logging\" or \"io\", not "
                "\"loging\"; did you mean \"logging\"?",
            }));
  EXPECT_TRUE(
      check_sidecar_text("m.quillane.toml", "[calls]\nprint = 'io'\n\".info\" = 'logging'\n")
          .empty());
}

TEST(CheckInlineText, FindsTheLatexOfSymbolsAndDecorators) {
  // The problem of a decorator is placed at the decorator but named after the function below it:
  // 3:1 speaks of "root", defined on the fourth line. A misspelt dialect is reported without that
  // name.
  const std::string stub =
      "g: Annotated[float, Symbol(r'\\mathrm{g')]\n"
      "ok: Annotated[float, Symbol(r'\\omega')]\n"
      "@render_as(latex=r'\\sqrt{{{0}')\n"
      "def root(x): ...\n"
      "@render_as(equation='unit', keyword='model')\n"
      "def Group(n, model): ...\n";
  EXPECT_EQ(listed(check_inline_text("m.pyi", stub)),
            (std::vector<std::string>{
                "1:1 the LaTeX of \"g\" has a \"{\" never closed",
                "3:1 the LaTeX of \"root\" has a \"{\" never closed",
                "5:1 render_as(equation=\"unit\") names no dialect: \"operator\" or \"units\"; "
                "did you mean \"units\"?",
            }));
}

}  // namespace
}  // namespace quillane::metadata
