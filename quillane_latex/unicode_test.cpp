// Tests for the Unicode approximation of LaTeX: the LaTeX the renderer writes, read back.
#include "quillane_latex/unicode.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quillane::latex {
namespace {

TEST(UnicodeApproximation, ReadsTheRenderersLatexAsText) {
  struct Case {
    std::string_view latex;
    std::string_view text;
  };
  const Case cases[] = {
      // Powers: superscript characters, or "^" with the power bracketed when Unicode lacks
      // one of its characters (there is no superscript q, nor a superscript space).
      {"E = mc^{2}", "E = mc\u00b2"},
      {"E = m \\cdot c^{2}", "E = m\u00b7c\u00b2"},
      {"I = I_{0} e^{-x}", "I = I\u2080 e\u207b\u02e3"},
      {"x^{q}", "x^q"},
      {"2^{n + 1}", "2^(n + 1)"},
      {"A^{\\top} B", "A\u1d40 B"},
      // Indices Unicode has (digits, most of a-x, some Greek) and those it has not.
      {"v_{0} = 12.0", "v\u2080 = 12.0"},
      {"x_{max}", "x\u2098\u2090\u2093"},
      {"T_{b}", "T_b"},
      {"c_{bd}", "c_(bd)"},
      {"u_{\\rho}", "u\u1d68"},
      {"u_{\\theta}", "u_\u03b8"},
      // Roots and fractions: a side of more than one term is bracketed.
      {"\\omega_{d} = \\sqrt{\\omega_{0}^{2} - \\gamma^{2}}",
       "\u03c9_d = \u221a(\u03c9\u2080\u00b2 \u2212 \u03b3\u00b2)"},
      {"r = \\sqrt{x}", "r = \u221ax"},
      {"\\sqrt[3]{V}", "\u221bV"},
      {"\\sqrt[n]{x}", "\u207f\u221ax"},
      {"\\theta = \\frac{\\pi}{4}", "\u03b8 = \u03c0/4"},
      {"T = \\frac{2 \\pi}{\\omega}", "T = (2 \u03c0)/\u03c9"},
      {"\\bar{x} = \\frac{x_{1} + x_{2}}{2}", "x\u0304 = (x\u2081 + x\u2082)/2"},
      // Greek, capitals and variants; a Greek letter before a letter multiplies it.
      {"\\Delta E = \\hbar\\omega", "\u0394E = \u210f\u03c9"},
      {"\\alpha x + \\beta", "\u03b1x + \u03b2"},
      {"\\varphi \\ne \\Omega", "\u03c6 \u2260 \u03a9"},
      // Calls, operator names, delimiters, sums, relations and text.
      {"v_{x} = v_{0}\\cos\\left(\\theta\\right)", "v\u2093 = v\u2080cos(\u03b8)"},
      {"y = \\operatorname{clip}\\left(x, 0, 1\\right)", "y = clip(x, 0, 1)"},
      {"n = \\left\\lVert v \\right\\rVert", "n = \u2016v\u2016"},
      {"S = \\sum_{i=0}^{n} x_{i}", "S = \u2211\u1d62\u208c\u2080\u207f x\u1d62"},
      {"\\lfloor x \\rfloor \\le 2", "\u230ax\u230b \u2264 2"},
      {"d = \\text{v0 * θ + 🙂 * 2}", "d = v0 * θ + 🙂 * 2"},
      {"\\mathit{vel} \\leftarrow \\mathit{vel} + \\Delta t", "vel \u2190 vel + \u0394t"},
      {"\\{ a \\} \\_ b", "{ a } _ b"},
      // Broken LaTeX still gives text.
      {"\\frac{a", "a/()"},
      {"x}} = {{y", "x = y"},
      {"\\", ""},
      {"x^", "x^"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.latex);
    EXPECT_EQ(unicode_approximation(c.latex), c.text);
  }
}

TEST(UnicodeApproximation, DeepGroupsAreReadWithoutRecursingFurther) {
  const std::string deep = std::string(100000, '{') + "x^{2}" + std::string(100000, '}');
  EXPECT_EQ(unicode_approximation(deep), "x^2");
  const std::string powers = [] {
    std::string text;
    for (int i = 0; i < 10000; ++i) {
      text += "x^{";
    }
    return text;
  }();
  EXPECT_FALSE(unicode_approximation(powers).empty());
  // Arguments inside arguments, without a brace: the depth bound holds there too.
  for (const std::string_view piece : {"^", "_", "\\sqrt", "\\frac", "\\vec", "\\sqrt["}) {
    std::string text = "x";
    for (int i = 0; i < 50000; ++i) {
      text += piece;
    }
    SCOPED_TRACE(piece);
    EXPECT_LE(unicode_approximation(text + "y").size(), 16 * text.size());
  }
}

}  // namespace
}  // namespace quillane::latex
