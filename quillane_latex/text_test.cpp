// Tests for LaTeX as text: escaping inside \text{} and the joiner's spacing rules.
#include "quillane_latex/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillane::latex {
namespace {

TEST(LatexEscape, EscapesEveryLatexSpecial) {
  // The empty braces end each control word, so the "b" after the backslash cannot extend
  // \textbackslash into an unknown command.
  EXPECT_EQ(latex_escape("a\\b{c}#$%&_^~z"),
            "a\\textbackslash{}b\\{c\\}\\#\\$\\%\\&\\_\\textasciicircum{}\\textasciitilde{}z");
  // Both UTF-8 bytes of the alpha lie outside ASCII, match no case of the switch and are copied
  // unchanged.
  EXPECT_EQ(latex_escape("plain text, 1.5 \u03b1"), "plain text, 1.5 \u03b1");
}

TEST(LatexJoiner, SpaceOnlyAfterAControlWord) {
  struct Case {
    std::vector<std::string_view> pieces;
    std::string_view text;
  };
  // Parity decides: three backslashes are an escaped pair plus one that starts \mu, so "i" needs a
  // space.
  const Case cases[] = {
      {{"\\alpha", "x"}, "\\alpha x"},
      {{"\\alpha", "\\beta"}, "\\alpha\\beta"},
      {{"\\alpha", "2"}, "\\alpha2"},
      {{"\\\\", "alpha", "x"}, "\\\\alphax"},  // a line break, then letters
      {{"\\", "\\", "\\", "mu", "i"}, "\\\\\\mu i"},
      {{"\\operatorname{x}", "y"}, "\\operatorname{x}y"},
      {{"m", "c^{2}"}, "mc^{2}"},
      {{"", "x"}, "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    LatexJoiner out;
    for (const std::string_view piece : c.pieces) {
      out.append_piece(piece);
    }
    EXPECT_EQ(out.text(), c.text);
  }
  // The tail is tracked across plain appends too.
  LatexJoiner spanning;
  // "pha" is all letters, so it extends the run of two to five and keeps the control-word flag set
  // by "\al".
  spanning.append("\\al");
  spanning.append("pha");
  spanning.append_piece("x");
  EXPECT_EQ(spanning.text(), "\\alpha x");
  // The backslash counts add up across appends, 1 + 1 = 2; an even run leaves "mu" plain letters,
  // so no space follows.
  LatexJoiner escaped("\\");
  escaped.append("\\");
  escaped.append("mu");
  escaped.append_piece("x");
  EXPECT_EQ(escaped.text(), "\\\\mux");
}

TEST(LatexJoiner, FactorsThatWouldMergeGetACdot) {
  struct Case {
    std::string_view left;
    std::string_view right;
    std::string_view text;
  };
  // Without the \cdot, "k" and "-x" would read as a subtraction; after empty text the sign stays
  // unary.
  const Case cases[] = {
      {"24", "3600", "24 \\cdot 3600"},
      {"2", "3.14", "2 \\cdot 3.14"},
      {"k", "-x", "k \\cdot -x"},
      {"k", "+x", "k \\cdot +x"},
      {"x", ".5", "x \\cdot .5"},
      {"\\alpha", "x", "\\alpha x"},
      {"2", "A_{ij}", "2A_{ij}"},
      {"\\right)", "c2", "\\right)c2"},
      {"", "-x", "-x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    LatexJoiner out(std::string(c.left));
    out.append_factor(c.right);
    EXPECT_EQ(out.text(), c.text);
  }
}

}  // namespace
}  // namespace quillane::latex
