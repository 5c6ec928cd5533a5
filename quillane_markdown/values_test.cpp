#include "quillane_markdown/values.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "quillane_ir/parser.hpp"
#include "quillane_markdown/engine.hpp"
#include "testing/scratch_test.hpp"

namespace quillane::markdown {
namespace {

namespace fs = std::filesystem;

Number whole(long long value) {
  return Number{true, value, 0.0};
}
Number real(double value) {
  return Number{false, 0, value};
}

TEST(NumberText, IntsInFullFloatsToTheirSignificantDigits) {
  struct Row {
    Number number;
    int precision;
    std::string text;
  };
  const Row rows[] = {
      {whole(12), 4, "12"},
      {whole(-4), 4, "-4"},
      {Number{true, static_cast<decltype(Number::whole)>(10'000'000'000) * 10'000'000'000, 0.0}, 4,
       "100000000000000000000"},
      {real(19.62), 4, "19.62"},
      {real(0.1 + 0.2), 4, "0.3"},
      {real(0.1 + 0.2), 17, "0.30000000000000004"},
      {real(6.674e-11), 4, "6.674e-11"},
      {real(1251.5622), 4, "1252"},
      {real(12515.622), 4, "1.252e4"},  // from 10^precision on, scientific
      {real(0.0001234), 4, "0.0001234"},
      {real(0.00001234), 4, "1.234e-5"},
      {real(-0.0), 4, "-0"},
      {real(2.0), 4, "2"},
      {Number{false, 0, 1.0000000000000002, true, 1.7320508075688772}, 4, "1+1.732j"},
      {Number{false, 0, 0.0, true, -2.5e-7}, 4, "0-2.5e-7j"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(number_text(row.number, row.precision), row.text);
  }
}

// Names g = 9.81, t = 2, n = -3; `math` and `np` imported, sqrt from math.
class Names final : public Evaluator {
 public:
  std::optional<Number> name(const std::string& id) const override {
    if (id == "g") {
      return real(9.81);
    }
    if (id == "t") {
      return whole(2);
    }
    if (id == "n") {
      return whole(-3);
    }
    return std::nullopt;
  }
  std::optional<std::string> module(const std::string& id) const override {
    if (id == "np") {
      return "numpy";
    }
    return id == "math" ? std::optional<std::string>("math") : std::nullopt;
  }
  std::optional<std::string> imported(const std::string& id) const override {
    if (id == "abs" || id == "min" || id == "max") {
      return id;
    }
    return id == "sqrt" ? std::optional<std::string>("math.sqrt") : std::nullopt;
  }
};

std::string value_of(std::string_view text) {
  Diagnostics diagnostics;
  const ir::ExprPtr expr =
      ir::parse_expression(text, 0, text.size(), diagnostics, Syntax::Extended);
  const std::optional<Number> number = evaluate(*expr, Names());
  return number ? number_text(*number, 6) : "-";
}

TEST(Evaluate, PythonsRulesAndNoValueForWhatItCannotFollow) {
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"g * t**2 / 2", "19.62"},
      {"7 // -2", "-4"},
      {"-7 % 3", "2"},
      {"-7.5 // 2", "-4"},
      {"7 % -0.5", "-0"},
      {"2 ** -1", "0.5"},
      {"n ** 3", "-27"},
      {"10 ** 20", "100000000000000000000"},
      {"(-8) ** 2", "64"},
      {"0 ** 0", "1"},
      {"1_000 + 0x10 + 0o7 + 0b1", "1024"},
      {"-(-t)", "2"},
      {"math.sqrt(2) * np.pi", "4.44288"},
      {"sqrt(16)", "4"},
      {"np.arctan(1) * 4", "3.14159"},
      {"abs(n) + max(1, n)", "4"},
      {"min(t, 2.0) * 10**20", "200000000000000000000"},  // the first of equals: the int 2
      {"math.e", "2.71828"},
      // Complex numbers as Python computes them: a negative float to a fractional power too.
      {"3j * 2", "0+6j"},
      {"(-8) ** (1 / 3)", "1+1.73205j"},
      {"(1 + 2j) ** 2 / (1 - 1j)", "-3.5+0.5j"},
      {"abs(3 + 4j)", "5"},
      {"-(2j) ** 0.5", "-1-1j"},
      {"math.sqrt(2j)", "-"},
      {"min(1j, 2)", "-"},
      {"1j // 2", "-"},
      {"1j / 0", "-"},
      // Python raises, or the value would be infinite or NaN: no value.
      {"1 / 0", "-"},
      {"5 % 0", "-"},
      {"0.0 ** -1", "-"},
      {"1e308 * 10", "-"},
      {"math.log(0)", "-"},
      {"math.sqrt(-1)", "-"},
      {"2 ** 127", "-"},
      {"10 ** 20 / 3", "-"},  // a true division past 2^53 is not an IEEE division
      // What is not plain arithmetic over known numbers: no value.
      {"x + 1", "-"},
      {"math.inf", "-"},
      {"np.abs(n)", "-"},  // NumPy's ints wrap
      {"exp(1)", "-"},     // never imported
      {"scipy.special.gamma(3)", "-"},
      {"g.real", "-"},
      {"min(t)", "-"},
      {"[g, t]", "-"},
      {"'a' * t", "-"},
      {"t if g else n", "-"},
      {"~t", "-"},
  };
  for (const auto& [text, expected] : rows) {
    EXPECT_EQ(value_of(text), expected) << text;
  }
}

class ValuesTest : public quillane::testing_support::ScratchTest {
 protected:
  // The value text of each block that has one, by the block's first line (1-based).
  std::map<std::uint32_t, std::string> values(std::string_view document, std::string_view script) {
    write("quillane.toml", "[render]\nsyntax = \"extended\"\n[document]\n" + std::string(document));
    const fs::path path = write("model.py", script);
    const RenderedDocument rendered =
        RenderEngine().render_source(path, "model.py", std::string(script));
    std::map<std::uint32_t, std::string> found;
    for (const RenderedBlock& block : rendered.blocks) {
      if (block.value) {
        found[block.range.start.line + 1] = block.value->text;
      }
    }
    return found;
  }
};

constexpr std::string_view heat_script =
    "\"\"\"Explicit heat equation on a rod.\"\"\"\n"  // 1
    "import math\n"                                   // 2
    "L = 1.0  # Länge\n"                              // 3
    "nx = 51\n"                                       // 4
    "dx = L / (nx - 1)\n"                             // 5
    "alpha = 1.2e-4\n"                                // 6
    "dt = 0.4 * dx**2 / alpha\n"                      // 7
    "steps = 100\n"                                   // 8
    "steps += 20\n"                                   // 9
    "t_end = steps * dt\n"                            // 10
    "T = 300.0\n"                                     // 11
    "for k in range(steps):\n"                        // 12
    "    T = T + 0.5\n"                               // 13
    "    q = alpha * 2\n"                             // 14
    "T_end = T * 2\n"                                 // 15
    "if nx > 10:\n"                                   // 16
    "    fine = True\n"                               // 17
    "a, b = 1, 2\n"                                   // 18
    "c = a + b\n"                                     // 19
    "def flux(k):\n"                                  // 20
    "    r = alpha * k\n"                             // 21
    "    s = dx * 2\n"                                // 22
    "    return r\n"                                  // 23
    "dx = dx / 2\n"                                   // 24
    "kappa = math.sqrt(alpha) + dx\n"                 // 25
    "u = g * 2\n"
    "field[0] = dx * 2\n";  // 26

TEST_F(ValuesTest, FollowTheSourceAndForgetWhatTheyCannotFollow) {
  const std::map<std::uint32_t, std::string> module_level = {
      {5, "0.02"},     {7, "1.333"}, {9, "120"}, {10, "160"},  // steps after its update
      {24, "0.01"},                                            // dx's value above, then its own
      {25, "0.02095"},                                         // the latest dx
  };
  // T is bound in the loop, a and b by unpacking, g nowhere: no value for T_end, c, u; an
  // element may store another number than its value (an int array): none for field[0].
  EXPECT_EQ(values("values = \"result\"\n", heat_script), module_level);
  EXPECT_TRUE(values("values = \"none\"\n", heat_script).empty());
  // In drawn bodies only names bound once: alpha, not dx (bound twice) nor k (a parameter).
  std::map<std::uint32_t, std::string> with_bodies = module_level;
  with_bodies[14] = "0.00024";
  EXPECT_EQ(values("values = \"result\"\nfunctions = true\nloops = true\n", heat_script),
            with_bodies);
  // A star import, or one whose names are not read, may bind any name: nothing is followed.
  EXPECT_TRUE(values("values = \"result\"\n", "from numpy import *\nx = 2\ny = x * 3\n").empty());
  EXPECT_TRUE(values("values = \"result\"\n", "from units import (\n    x,\n)\nx = 2\ny = x * 3\n")
                  .empty());
  // A function, a class or another import rebinds a name: no value through it.
  const std::map<std::uint32_t, std::string> shadowed = {{4, "3.5"}};
  EXPECT_EQ(values("values = \"result\"\n",
                   "from math import sqrt\nfrom mpmath import exp\nx = 2\ny = max(x, 3.5)\n"
                   "z = sqrt(x) + exp(1)\ndef abs(v):\n    return 2 * v\nw = abs(-x)\n"
                   "class g:\n    pass\ng = 9.81\nh = g * 2\n"),
            shadowed);
}

TEST_F(ValuesTest, StepsReplaceTheKnownNamesInTheSameLayout) {
  write("quillane.toml",
        "[render]\nsyntax = \"extended\"\n[document]\nvalues = \"steps\"\nprecision = 3\n");
  const std::string script =
      "g = 9.81\nt = 2\nh = g * t**2 / 2\nk = -h\nm = k**2\nn = 2 * 3\nw = h\n";
  const fs::path path = write("fall.py", script);
  const RenderedDocument rendered = RenderEngine().render_source(path, "fall.py", script);
  std::vector<std::string> latex;
  for (const RenderedBlock& block : rendered.blocks) {
    latex.push_back(block.latex.value_or(""));
  }
  const std::vector<std::string> expected = {
      "g = 9.81",
      "t = 2",
      "h = \\frac{gt^{2}}{2} = \\frac{9.81 \\cdot 2^{2}}{2} = 19.6",
      "k = -h = -19.6",                              // the substitution is the value itself
      "m = k^{2} = \\left(-19.6\\right)^{2} = 385",  // computed from 19.62, not from 19.6
      "n = 2 \\cdot 3 = 6",                          // nothing to replace: no substitution line
      "w = h = 19.6",
  };
  EXPECT_EQ(latex, expected);
}

}  // namespace
}  // namespace quillane::markdown
