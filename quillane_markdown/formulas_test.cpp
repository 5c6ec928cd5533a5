// Object plumbing against formulas: each shape of value the rule names, the shapes it keeps,
// the calls made for plotting, logging and I/O, and metadata that keeps a statement whatever
// its value.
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
      // A call with no arithmetic and no template in it, whatever its arguments.
      "n = len(data)",
      "theta = np.gradient(w, x)",
      "S = np.linalg.inv(C)",
      "x = np.zeros(n_steps)",
      "v = np.random.rand(n, 3).astype(np.float64)",
      "x = f(a)[0]",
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
      "shape = (3, 3)",      // numbers in a tuple are parameters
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

TEST(IsPlumbing, SetUpScriptsLeaveOutTheirPlumbing) {
  const metadata::MetadataIndex index = metadata::MetadataIndex::with_builtins();
  struct Case {
    std::string_view statement;
    bool plumbing;
  };
  constexpr Case cases[] = {
      // Calls: plumbing without arithmetic and a template, formulas with either.
      {"solver = problem.build_solver(d3.RK222)", true},
      {"x, z = dist.local_grids(xbasis, zbasis)", true},
      {"ax = fig.add_subplot(211)", true},
      {"u = axs[0].twinx()", true},
      {"y = np.sqrt(x)", false},
      {"E = m * c**2", false},
      {"n = len(xs) - 1", false},
      {"T = np.full(nz, T0 + dTdz * z)", false},
      {"k = 2 * np.pi / L", false},
      {"dx = np.diff(x)[0] / 2", false},
      // Look-ups in a configuration, with a default.
      {"nstep = nml[\"nstep\"] if \"nstep\" in nml else defaults[\"nstep\"]", true},
      {"dt = par['dt'] if 'dt' not in skip else 0.01", true},
      {"dt = cfg.get(\"dt\", 0.1)", true},
      {"nx = int(cfg.get('nx', 64))", true},
      {"dt = cfg['dt'] if 'dt' in cfg else 0.5 * dx / c", false},  // the default is a formula
      {"s = a if a > b else b", false},
      // Plotting, logging and I/O, whatever the arguments hold.
      {"lines = plt.plot(t, np.exp(-t / tau))", true},
      {"line, = ax.plot(x, x**2, 'k--')", true},
      {"im = axs[1].imshow(T.T - T0, origin='lower')", true},
      {"cb = fig.colorbar(im, ax=ax)", true},
      {"ax = plt.figure(figsize=(6, 4)).add_subplot(1, 1, 1)", true},
      {"msg = logger.info('E = %g', m * c**2)", true},
      {"log = logging.getLogger(__name__)", true},
      {"out = np.savetxt('T.dat', T - 273.15)", true},
      {"f = open(path + '.txt', 'w')", true},
      {"n = print(E * 2)", true},
      {"k = f.write('%g\\n' % (2 * np.pi))", true},
      {"s = np.log(x) + 1", false},       // a template, not a logger
      {"p = plot_energy(E * 2)", false},  // a name of the script's own
      // Displays: numbers are parameters; names and strings are plumbing.
      {"tp = [0.01, 0.1, 0.4, 1.0, 10.0]", false},
      {"A = [[1, 0], [0, 1.5e-3]]", false},
      {"dims = (64, 128,)", false},
      {"fields = [u, v, w]", true},
      {"labels = ['u', 'v']", true},
      {"grid = [0.1, dx]", true},
      {"empty = []", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    EXPECT_EQ(is_plumbing(c.statement, index), c.plumbing);
  }
}

TEST(IsPlumbing, CallPurposesAreMetadata) {
  metadata::MetadataIndex index = metadata::MetadataIndex::with_builtins();
  // A template of its own keeps a plotting call; an equation string is a formula.
  index.insert(metadata::FunctionMetadata{"ax.plot", "\\operatorname{plot}({0})", std::nullopt,
                                          std::nullopt, metadata::FunctionKind::Template});
  index.insert(metadata::FunctionMetadata{"problem.add_equation",
                                          std::nullopt,
                                          std::nullopt,
                                          std::nullopt,
                                          metadata::FunctionKind::Template,
                                          {},
                                          metadata::EquationArgument{}});
  index.insert(metadata::CallPurposeMetadata{".plot_field", metadata::CallPurpose::Plotting});
  index.insert(metadata::CallPurposeMetadata{"dump_state", metadata::CallPurpose::Io});
  for (const std::string_view statement :
       {"line, = ax.plot(x, x**2)", "eq = problem.add_equation(\"dt(b) - lap(b) = 0\")"}) {
    SCOPED_TRACE(statement);
    EXPECT_FALSE(is_plumbing(statement, index));
  }
  for (const std::string_view statement :
       {"h = sim.plot_field(u * 2)", "ok = dump_state(u / 2)", "line, = axs[0].plot(x, x**2)"}) {
    SCOPED_TRACE(statement);
    EXPECT_TRUE(is_plumbing(statement, index));
  }
  EXPECT_EQ(index.call_purpose("logger.info"), metadata::CallPurpose::Logging);
  EXPECT_EQ(index.call_purpose("np.savetxt"), metadata::CallPurpose::Io);
  EXPECT_EQ(index.call_purpose("plt.savefig"), metadata::CallPurpose::Plotting);
  EXPECT_EQ(index.call_purpose("np.log"), std::nullopt);
  EXPECT_EQ(index.call_purpose("info"), std::nullopt);  // a method's entry needs its object
  EXPECT_EQ(metadata::MetadataIndex().call_purpose("print"), std::nullopt);
}

TEST(IsPlumbing, LongAndBrokenValuesAreReadInOnePass) {
  const metadata::MetadataIndex index = metadata::MetadataIndex::with_builtins();
  std::string numbers = "tp = [";
  for (int k = 0; k < 100'000; ++k) {
    numbers += "0.5, ";
  }
  numbers += "1.0]";
  EXPECT_FALSE(is_plumbing(numbers, index));
  numbers.back() = ',';  // unclosed: a display, but none of numbers
  EXPECT_TRUE(is_plumbing(numbers, index));
  EXPECT_TRUE(is_plumbing("x = [1, 2", index));
  EXPECT_TRUE(is_plumbing("x = " + std::string(100'000, '[') + std::string(100'000, ']'), index));
  EXPECT_TRUE(is_plumbing("x = f" + std::string(100'000, '(') + std::string(100'000, ')'), index));
  for (const std::string_view broken :
       {"x = f(", "x = ax.plot(", "x = a if 'k' in", "x = a if 'k", "x = ax.plot(t)[1"}) {
    SCOPED_TRACE(broken);
    EXPECT_FALSE(is_plumbing(broken, index));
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
