// Object plumbing against formulas: each shape of value the rule names, the shapes it keeps,
// and metadata that keeps a statement whatever its value.
#include "quillane_markdown/formulas.hpp"

#include <gtest/gtest.h>

namespace quillane::markdown {
namespace {

TEST(IsPlumbing, ValuesTheRuleNames) {
  const metadata::MetadataIndex index = metadata::MetadataIndex::with_builtins();
  const std::string_view plumbing[] = {
      "filename = 'cnf.inp'",
      "title = f\"run {n}\"  # the title",
      "path = r'C:\\data' 'more'",
      "verbose = True",
      "result = None",
      "flag = False",
      "names = ['a', 'b']",
      "shape = (3, 3)",
      "empty = ()",
      "a, b = 1, x",
      "ax = fig.gca()",
      "price = payoff.mean()",
      "E1 = young(np.array([1.0, 0, 0]))",
      "S = np.zeros((3, 3))",
      "fig = plt.figure()",
      "fig, ax = plt.subplots(figsize=(8, 6))",
      "grid = np.linspace(0, 1, num=50)",
      "rng = np.random.default_rng(seed=1)",
      "data = np.loadtxt('run.csv', delimiter=',').T",
      "pos = rng.normal(size=3).reshape(3, 1)",
      "tol = float('1e-6')",
      "label = str(1e-5)",  // the sign of an exponent is no arithmetic
      // A statement over several lines is judged whole.
      "fig2, ax2 = plt.subplots(\n    figsize=(7, 3))",
      "name = (\n    \"long.csv\")",
      "path = \\\n    'run.csv'  # where",
      "fig = plt.figure(  # a comment with *\n    figsize=(7, 3))",
      "doc = '''a\n# b * c'''",
      "names = ['a', 'b-c']",
      "v |= set()",
  };
  for (const std::string_view statement : plumbing) {
    SCOPED_TRACE(statement);
    EXPECT_TRUE(is_plumbing(statement, index));
  }
  const std::string_view formulas[] = {
      "g = 9.81",
      "tol = 1e-6",
      "theta = -0.5",
      "c = cfg.value",
      "u = x[0]",
      "area = np.pi * r**2",
      "phase = np.linspace(0, 2 * np.pi, 50)",
      "offset = np.linspace(-1, 1, 50)",
      "n = len(data) - 1",
      "n = len(data)",  // a function of names and numbers
      "theta = np.gradient(w, x)",
      "S = np.linalg.inv(C)",
      "x = np.zeros(n_steps)",
      "v = np.random.rand(n, 3).astype(np.float64)",
      "x0, v0 = 0.02, 0.0",  // numbers side by side are parameters
      "C11, C12, C44 = 168.4, -121.4, 7.5e1",
      "total = sum(x) / n",
      "y = np.sin(x)",  // a built-in template is metadata
      "z = np.linalg.norm(v)",
      "m = abs(M).max()",
      "E == m * c**2",
      "ok = w_tip <= w_limit",
      "s = (a + b)",
      "k = 'a' + 'b'",
      "x = f(a)[0]",
      // Displays and updates with arithmetic.
      "squares = [n**2 for n in range(10)]",
      "table = {'a': 1 + 2}",
      "save_at = {0, nt // 10, nt // 2}",
      "cases = {\"a\": 0.1 * b}",
      "vel -= vel.mean(axis=0)",
      "x += np.zeros(3)",
      "x = (\n    a * b)",
      "force = np.zeros(\n    3) * m",
      "q = 'unclosed",
      "",
  };
  for (const std::string_view statement : formulas) {
    SCOPED_TRACE(statement);
    EXPECT_FALSE(is_plumbing(statement, index));
  }
}

TEST(IsPlumbing, MetadataKeepsAStatement) {
  metadata::MetadataIndex index = metadata::MetadataIndex::with_builtins();
  index.insert(metadata::SymbolMetadata{"rho", "\\varrho", std::nullopt, std::nullopt, {}});
  index.insert(
      metadata::SymbolMetadata{"cfg.density", "\\rho_{c}", std::nullopt, std::nullopt, {}});
  index.insert(metadata::FunctionMetadata{"np.deg2rad", "{0}", std::nullopt, std::nullopt,
                                          metadata::FunctionKind::Template});
  for (const std::string_view statement : {
           "density = np.full(3, rho, dtype=float)",
           "rho = 'air'",
           "d = load(cfg.density, 'x')",
           "rho_all = [rho, rho]",
           "theta = np.deg2rad([38.0, 40.0])",
           "x = rho.copy()",
       }) {
    SCOPED_TRACE(statement);
    EXPECT_FALSE(is_plumbing(statement, index));
  }
  // A name that only contains a symbol's name, or a string that holds it, is none.
  for (const std::string_view statement : {"density = np.full(3, rho0, dtype=float)", "s = 'rho'",
                                           "t = f'rho'", "c = cfg.densityx()"}) {
    SCOPED_TRACE(statement);
    EXPECT_TRUE(is_plumbing(statement, index));
  }
}

}  // namespace
}  // namespace quillane::markdown
