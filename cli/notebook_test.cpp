// End-to-end: notebooks read by `render` and `check`: magics and shell escapes left out,
// cells kept apart, prose-only notebooks, and malformed notebooks as failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/run_binary.hpp"
#include "testing/scratch_test.hpp"

namespace {

using quillane::testing_support::Outcome;

// A notebook of cells, each a (type, source) pair; the source is one JSON string.
std::string notebook(const std::vector<std::pair<std::string, std::string>>& cells) {
  // Each source is pasted in as JSON, unescaped, so a case must pass a complete literal: a quoted
  // string or an array of strings. The type is put between quotes here.
  std::string text = R"({"nbformat": 4, "nbformat_minor": 5, "metadata": {}, "cells": [)";
  const char* separator = "";
  for (const auto& [type, source] : cells) {
    text += separator;
    text += R"({"cell_type": ")" + type + R"(", "metadata": {}, "source": )" + source;
    text += type == "code" ? R"(, "outputs": [], "execution_count": null})" : "}";
    separator = ", ";
  }
  return text + "]}\n";
}

class Notebook : public quillane::testing_support::ScratchTest {
 protected:
  // The commands below name files relative to dir_, where the tests also look for what the binary
  // wrote.
  Outcome run(std::vector<std::string> args) {
    return quillane::testing_support::run_binary(QUILLANE_BINARY, dir_, std::move(args), dir_);
  }
};

// One notebook and what two commands must print for it; an empty `concise` means that check
// reports nothing.
struct ReadCase {
  const char* what;
  std::vector<std::pair<std::string, std::string>> cells;
  std::string markdown;  // render's output
  std::string concise;   // check --format concise's output
};

// Each case runs both `render` and `check`, since a line left out must vanish from the page
// without raising a syntax error either.
TEST_F(Notebook, CellsAreReadAsModuleCode) {
  // Among the less obvious expectations: the `%%writefile` cell holds `w = 3 +`, which Python
  // would reject, yet nothing is reported because the whole cell is blanked. The raw cell is not
  // drawn but still counts, so `def f(:` is in cell 4. In the last case the first cell holds just
  // the double kind of triple quotes, so the other kind encloses it and no joiner appears in the
  // output.
  const ReadCase cases[] = {
      {"line magics, shell escapes, a magic's result and help requests are left out",
       {{"code",
         R"(["%matplotlib inline\n", "!pip install --quiet scipy\n", "files = !ls data\n",
             "np.linspace?\n", "  %timeit f(x)\n", "v = a * t\n"])"}},
       "$$\nv = at\n$$\n",
       ""},
      {"a cell magic over Python is read, over another language left out",
       {{"code", R"(["%%time\n", "y = 2 * x\n"])"},
        {"code", R"(["%%bash\n", "z = 1 > out.txt\n"])"},
        {"code", R"("%%writefile params.py\nw = 3 +\n")"},
        {"code", R"("%%quillane --style textbook\nv = 2 * a\n")"}},
       "$$\ny = 2x\n$$\n\n$$\nv = 2a\n$$\n",
       ""},
      {"a bracket a cell leaves open ends with the cell",
       {{"code", R"(["tau = 1 / (zeta * omega_0\n"])"}, {"code", R"--("q = 1 / (2 * zeta)")--"}},
       "$$\nq = \\frac{1}{\\left(2\\operatorname{zeta}\\right)}\n$$\n",
       "nb.ipynb:cell 1:1:11: error: Python cannot parse the cell: '(' was never closed "
       "[quillane::syntax]\n"},
      {"each cell is checked alone, and lines count in their cell",
       {{"markdown", R"("# Setup\n\nFirst the parameters.")"},
        {"code", R"(["import numpy as np\n", "\n", "x = = 1\n"])"},
        {"raw", R"("not drawn")"},
        {"code", R"(["def f(:\n", "    pass\n"])"}},
       "# Setup\n\nFirst the parameters.\n",
       "nb.ipynb:cell 2:3:5: error: Python cannot parse the cell: invalid syntax "
       "[quillane::syntax]\n"
       "nb.ipynb:cell 4:1:7: error: Python cannot parse the cell: invalid syntax "
       "[quillane::syntax]\n"},
      {"a cell holding both kinds of triple quotes stays whole, and so do the cells after it",
       {{"markdown", R"(["Both \"\"\" and ''' here.\n"])"}, {"code", R"(["k = 2 * m\n"])"}},
       "Both \"\"\" and ''\u2060' here.\n\n$$\nk = 2m\n$$\n",
       ""},
      {"a notebook of prose alone, quotes and backslashes as written",
       {{"markdown", R"(["## Notes\n", "\n", "Say \"\"\"hi\"\"\" to $\\alpha$.\n"])"},
        {"markdown", R"("Dernière remarque : $\\beta \\neq 0$.")"}},
       "## Notes\n\nSay \"\"\"hi\"\"\" to $\\alpha$.\n\nDernière remarque : $\\beta \\neq 0$.\n",
       ""},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The same file name serves each case, so the expected diagnostics can all begin with
    // `nb.ipynb`.
    write("nb.ipynb", notebook(c.cells));
    const Outcome rendered = run({"render", "nb.ipynb"});
    // Rendering succeeds with nothing on the error stream even where a cell does not parse; that
    // cell's rejected lines are simply absent from the page.
    EXPECT_EQ(rendered.status, 0);
    EXPECT_EQ(rendered.err, "");
    EXPECT_EQ(rendered.out, c.markdown);
    const Outcome checked = run({"check", "--format", "concise", "nb.ipynb"});
    // Here `check` also exits with 0 when it prints syntax errors, so the printed text is what
    // tells the cases apart.
    EXPECT_EQ(checked.status, 0);
    EXPECT_EQ(checked.out, c.concise);
  }
}

// The problem text comes from read_notebook, which stops at the first thing wrong; the commands
// wrap it in a report that names the file.
TEST_F(Notebook, MalformedNotebooksFailNamingTheFileAndTheProblem) {
  // The cases follow the order of the reader's tests. The nbformat 3 notebook has no `cells`
  // either, but its format is reported because that is looked at first. In the fourth case the
  // first cell is sound, which shows that the number names the failing cell.
  const std::pair<std::string, std::string> cases[] = {
      {"{\"cells\": [", "it is not JSON"},
      {R"({"nbformat": 3, "worksheets": []})", "it is not an nbformat 4 notebook"},
      {R"({"nbformat": 4})", "it has no list of cells"},
      {R"({"nbformat": 4, "cells": [{"cell_type": "markdown", "source": "# A"},
          {"cell_type": "code", "outputs": []}]})",
       "cell 2 has no source (a string or a list of strings)"},
      {R"({"nbformat": 4, "cells": [{"source": "x = 1"}]})", "cell 1 has no cell_type"},
      {R"({"nbformat": 4, "cells": [{"cell_type": "code", "source": ["x = ", 1]}]})",
       "cell 1 has no source (a string or a list of strings)"},
  };
  for (const auto& [text, problem] : cases) {
    SCOPED_TRACE(text);
    write("broken.ipynb", text);
    const std::string report =
        "Error: failed to read the notebook broken.ipynb\n\nCaused by:\n    " + problem + "\n";
    // Four commands must give the same report, so reading a notebook has to fail in the same way
    // whichever command asked for it.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"render", "broken.ipynb"},
          std::vector<std::string>{"symbols", "broken.ipynb"},
          std::vector<std::string>{"config", "broken.ipynb"},
          std::vector<std::string>{"check", "--format", "concise", "broken.ipynb"}}) {
      const Outcome outcome = run(args);
      EXPECT_EQ(outcome.status, 1);
      // Nothing may reach standard output once reading has failed, not even a partial page.
      EXPECT_EQ(outcome.out, "");
      EXPECT_EQ(outcome.err, report);
    }
  }
}

// Lines in a range are one-based and count from the top of the named cell, not from the joined
// source, where the second cell starts further down.
TEST_F(Notebook, RangesCountLinesInTheCellTheyName) {
  write("nb.ipynb",
        notebook({{"markdown", R"("## Parameters")"},
                  {"code", R"(["m = 0.5   # kg\n", "k = 20.0\n", "c = 0.4\n"])"},
                  {"code", R"(["omega_0 = sqrt(k / m)\n", "zeta = c / (2 * sqrt(m * k))\n"])"}}));
  // A range that touches part of a statement draws all of it: 1:1-1:3 in cell 3 covers just `om`,
  // yet the whole equation for omega_0 comes out, and the `zeta` line below it does not.
  const std::pair<std::string, std::string> drawn[] = {
      {"cell 2:2:1-2:5", "$$\nk = 20.0\n$$\n"},
      // An end past the cell's last line stands for its end, never for the next cell.
      {"cell 2:3:1-40:1", "$$\nc = 0.4\n$$\n"},
      {"cell 3:1:1-1:3", "$$\n\\omega_{0} = \\sqrt{\\frac{k}{m}}\n$$\n"},
  };
  for (const auto& [range, markdown] : drawn) {
    SCOPED_TRACE(range);
    const Outcome outcome = run({"render", "--range", range, "nb.ipynb"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out, markdown);
  }
  const std::pair<std::string, std::string> refused[] = {
      {"2:1-2:5",
       "a notebook's range names its cell: \"cell N:START_LINE:START_COL-"
       "END_LINE:END_COL\""},
      {"cell x:1:1-1:2",
       "a notebook's range names its cell: \"cell N:START_LINE:START_COL-"
       "END_LINE:END_COL\""},
      {"cell 7:1:1-1:2", "the notebook has no Markdown or code cell 7"},
      {"cell 2:4:1-4:2", "the range starts at line 4, after the end of cell 2 (line 3)"},
      {"cell 2:0:1-1:2", "line and column numbers start at 1, found 0"},
  };
  for (const auto& [range, message] : refused) {
    SCOPED_TRACE(range);
    const Outcome outcome = run({"render", "--range", range, "nb.ipynb"});
    // A refused range fails before anything is drawn, and its message is a single line without a
    // cause.
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "Error: " + message + "\n");
  }
}

TEST_F(Notebook, ANamedNotebookGetsItsPageInATree) {
  write("lecture.ipynb",
        notebook({{"markdown", R"("# Lecture 3\n\nFree fall.")"},
                  {"code", R"(["%matplotlib inline\n", "v = g * t\n", "h = (g * t**2) / 2\n"])"}}));
  // Valid JSON but an array, so it passes the parser and fails the object test.
  write("broken.ipynb", "[]");
  const Outcome page = run({"render", "lecture.ipynb"});
  // Stops the test on failure, because the page text is compared again with the file in the tree.
  ASSERT_EQ(page.status, 0);
  // Only the beginning is compared, which leaves the drawing of `h` open; the blanked
  // `%matplotlib` line must leave no trace between the prose and the first equation.
  EXPECT_TRUE(page.out.starts_with("# Lecture 3\n\nFree fall.\n\n$$\nv = gt\n$$\n")) << page.out;
  const Outcome tree = run({"render", "--out-dir", "out", "lecture.ipynb", "broken.ipynb"});
  // One unreadable notebook makes the run exit with 1, but the other page is still written and
  // counted.
  EXPECT_EQ(tree.status, 1);
  EXPECT_EQ(tree.out, "1 page in out: 1 written, 0 unchanged\n");
  EXPECT_EQ(tree.err,
            "Error: failed to read the notebook broken.ipynb\n\nCaused by:\n    it is not a "
            "notebook: the JSON is not an object\n");
  // The notebook's page takes its name with `.md` in place of `.ipynb`, and its bytes must equal
  // what `render` printed for the same notebook alone.
  EXPECT_EQ(quillane::testing_support::read_file_bytes(dir_ / "out" / "lecture.md"), page.out);
}

}  // namespace
