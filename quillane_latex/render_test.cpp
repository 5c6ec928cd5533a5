// Tests for statement rendering: source text lowered and rendered to one LaTeX line,
// with diagnostics; templates, tensor indices, and long and nested chains.
#include "quillane_latex/render.hpp"

#include <gtest/gtest.h>

#include "quillane_ir/lower.hpp"

namespace quillane::latex {
namespace {

using metadata::FunctionMetadata;
using metadata::MetadataIndex;
using metadata::SymbolMetadata;
using metadata::TensorIndex;
using metadata::TensorMetadata;

constexpr std::uint64_t span_start = 7;
constexpr std::uint64_t span_end = 19;

struct Rendered {
  std::string latex;
  std::vector<std::string> messages;  // renderer's diagnostics as "code: message"
};

// Lowers and renders `text`; the lowering's own diagnostics are left to its tests.
Rendered render_source(std::string_view text, const MetadataIndex& index,
                       RenderOptions options = {}) {
  const ir::LoweredStatement lowered = ir::lower_statement(text, span_start, span_end);
  RenderedStatement statement =
      render_statement(lowered.statement, text, index, options, span_start, span_end);
  Rendered result{std::move(statement.latex), {}};
  for (const Diagnostic& diagnostic : statement.diagnostics) {
    EXPECT_EQ(diagnostic.severity, Severity::Warning);
    EXPECT_EQ(diagnostic.range, (ByteRange{span_start, span_end}));
    result.messages.push_back(diagnostic.code + ": " + diagnostic.message);
  }
  return result;
}

struct Case {
  std::string_view source;
  std::string_view latex;
  std::vector<std::string> messages = {};
};

void expect_rows(const std::vector<Case>& cases, const MetadataIndex& index,
                 RenderOptions options = {}) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const Rendered r = render_source(c.source, index, options);
    EXPECT_EQ(r.latex, c.latex);
    EXPECT_EQ(r.messages, c.messages);
  }
}

// A(i, j), B(j, k), D(k, l): tensors drawn by their own names.
MetadataIndex tensor_index() {
  MetadataIndex index = MetadataIndex::with_builtins();
  const auto tensor = [&](std::string name, std::string first, std::string second) {
    index.insert(SymbolMetadata{
        name,
        name,
        std::nullopt,
        TensorMetadata{name,
                       {TensorIndex{std::move(first), {}}, TensorIndex{std::move(second), {}}}},
        {}});
  };
  tensor("A", "i", "j");
  tensor("B", "j", "k");
  tensor("D", "k", "l");
  return index;
}

TEST(RenderStatement, OperatorsPrecedenceAndCalls) {
  expect_rows(
      {
          {"e = m * c**2", "e = mc^{2}"},
          {"E == m*c**2", "E = mc^{2}"},
          {"y = (a + b) / 2", "y = \\frac{\\left(a + b\\right)}{2}"},
          {"y = a - (b - c2)", "y = a - \\left(b - c2\\right)"},
          {"y = a - b - c2", "y = a - b - c2"},
          {"y = -x**2", "y = -x^{2}"},
          {"y = (-x)**2", "y = \\left(-x\\right)^{2}"},
          {"y = x**-1", "y = x^{-1}"},
          {"a = r**-2 * G * M", "a = r^{-2}GM"},
          {"y = x / -2 * t", "y = \\frac{x}{-2}t"},
          {"y = a ** b ** c", "y = a^{b^{c}}"},
          {"y = -(a + b)", "y = -\\left(a + b\\right)"},
          {"y = +x", "y = +x"},
          {"y = (a + b) * c2", "y = \\left(a + b\\right)c2"},
          {"y = a * (b + c2)", "y = a\\left(b + c2\\right)"},
          {"y = a / b / c", "y = \\frac{\\frac{a}{b}}{c}"},
          {"y = a * b / c * d", "y = \\frac{ab}{c}d"},
          {"y = a / (b * c)", "y = \\frac{a}{\\left(bc\\right)}"},
          {"y = sqrt(x)", "y = \\sqrt{x}"},
          {"y = np.sqrt(x)", "y = \\sqrt{x}"},
          {"y = foo.sqrt(x)", "y = \\sqrt{x}"},
          {"y = exp(x + 1)", "y = e^{x + 1}"},
          {"y = abs(x)", "y = \\left|x\\right|"},
          {"y = np.linalg.norm(v)", "y = \\left\\|v\\right\\|"},
          {"y = f(a, b)", "y = \\operatorname{f}\\left(a, b\\right)"},
          {"y = np.foo(x)", "y = \\operatorname{foo}\\left(x\\right)"},
          {"y = g(x)(z)", "y = \\operatorname{call}\\left(z\\right)"},
          // A method is named by its attribute, whatever it is called on.
          {"r = np.random.rand(n,3).astype(np.float64)",
           "r = \\operatorname{astype}\\left(\\operatorname{float64}\\right)"},
          {"t = (dr*imesh).tolist()", "t = \\operatorname{tolist}\\left(\\right)"},
          {"s = x[0:2].sum()", "s = \\operatorname{sum}\\left(\\right)"},
          {"y = f()", "y = \\operatorname{f}\\left(\\right)"},
          {"y = np.pi", "y = \\operatorname{pi}"},
          {"y = a.b.c", "y = \\operatorname{c}"},
          {"y = \"a{b}\"", "y = \\text{a\\{b\\}}"},
          {"eq_energy = E == m*c**2", "E = mc^{2}"},
          {"eq = E == m*c**2", "\\operatorname{eq} = E = mc^{2}"},
          {"eq_x = y", "\\operatorname{eq}_{x} = y"},
      },
      MetadataIndex::with_builtins());
}

TEST(RenderStatement, ProductsThatWouldMergeOrBreak) {
  expect_rows(
      {
          {"t = 24 * 3600", "t = 24 \\cdot 3600"},
          {"c = 2 * 3.14 * r", "c = 2 \\cdot 3.14r"},
          {"y = k * -x", "y = k \\cdot -x"},
          {"y = x * 2", "y = x \\cdot 2"},
          {"y = alpha * x", "y = \\alpha x"},
          {"y = alpha * beta", "y = \\alpha\\beta"},
          {"y = 2 * x", "y = 2x"},
          {"y = dt * x", "y = \\operatorname{dt}x"},
          {"y = (a + b) / 2 * x", "y = \\frac{\\left(a + b\\right)}{2}x"},
          {"y = theta * 2 * omega", "y = \\theta \\cdot 2\\omega"},
          {"y = np.exp(x)**2", "y = {e^{x}}^{2}"},
          {"y = (x**2)**3", "y = {\\left(x^{2}\\right)}^{3}"},
          {"color = \"#1f77b4\"", "\\operatorname{color} = \\text{\\#1f77b4}"},
          {"fmt = \"%.3f\"", "\\operatorname{fmt} = \\text{\\%.3f}"},
          {"y = solve_ivp(f, t)", "y = \\operatorname{solve\\_ivp}\\left(f, t\\right)"},
      },
      MetadataIndex::with_builtins());
}

RenderOptions textbook_options(Multiplication multiplication = Multiplication::Juxtapose) {
  RenderOptions options;
  options.style = Style::Textbook;
  options.multiplication = multiplication;
  return options;
}

// Each row: the textbook drawing, then the plain drawing of the same source, unchanged.
struct StyleCase {
  std::string_view source;
  std::string_view textbook;
  std::string_view plain;
};

void expect_styles(const std::vector<StyleCase>& cases, const MetadataIndex& index,
                   const RenderOptions& styled) {
  for (const StyleCase& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(render_source(c.source, index, styled).latex, c.textbook);
    EXPECT_EQ(render_source(c.source, index).latex, c.plain);
  }
}

TEST(RenderStatement, TextbookBracketsOnlyWhereTheReadingNeedsThem) {
  expect_styles(
      {
          {"y = (a + b) / 2", "y = \\frac{a + b}{2}", "y = \\frac{\\left(a + b\\right)}{2}"},
          {"s = a / (n - 1)", "s = \\frac{a}{n - 1}", "s = \\frac{a}{\\left(n - 1\\right)}"},
          {"y = a / (b * c)", "y = \\frac{a}{bc}", "y = \\frac{a}{\\left(bc\\right)}"},
          {"y = x**(-1/2)", "y = x^{-\\frac{1}{2}}", "y = x^{\\left(-\\frac{1}{2}\\right)}"},
          {"f = -(k*x)", "f = -kx", "f = -\\left(kx\\right)"},
          {"f = -k*x", "f = -kx", "f = -\\left(kx\\right)"},
          {"z = a[(i + 1)]", "z = a_{i + 1}", "z = a_{\\left(i + 1\\right)}"},
          {"y = (a)", "y = a", "y = \\left(a\\right)"},
          // Where the reading needs them, they stay.
          {"y = -(a + b)", "y = -\\left(a + b\\right)", "y = -\\left(a + b\\right)"},
          {"y = -(-x)", "y = -\\left(-x\\right)", "y = -\\left(-x\\right)"},
          {"y = a - (b - c)", "y = a - \\left(b - c\\right)", "y = a - \\left(b - c\\right)"},
          {"y = a + (-b)", "y = a + \\left(-b\\right)", "y = a + \\left(-b\\right)"},
          {"y = (a + b) * c", "y = \\left(a + b\\right)c", "y = \\left(a + b\\right)c"},
          {"y = (-x)**2", "y = \\left(-x\\right)^{2}", "y = \\left(-x\\right)^{2}"},
          {"y = (x**2)**3", "y = \\left(x^{2}\\right)^{3}", "y = {\\left(x^{2}\\right)}^{3}"},
          {"y = (a + b)[i]", "y_{i} = \\left(a + b\\right)_{i}",
           "y_{i} = \\left(a + b\\right)_{i}"},
          {"y = (a == b)", "y = \\left(a = b\\right)", "y = \\left(a = b\\right)"},
          {"y = k * -x", "y = k\\,\\left(-x\\right)", "y = k \\cdot -x"},
          {"y = (a + b) @ x", "y = \\left(a + b\\right)x", "y = \\left(a + b\\right)x"},
          // A bracketed factor after a name would read as a call.
          {"y = er @ (a + b)", "y = \\mathit{er}\\,\\left(a + b\\right)",
           "y = \\operatorname{er}\\left(a + b\\right)"},
          {"y = k * (a + b)", "y = k\\,\\left(a + b\\right)", "y = k\\left(a + b\\right)"},
          {"y = 2 * (a + b)", "y = 2\\left(a + b\\right)", "y = 2\\left(a + b\\right)"},
          // Scientific notation keeps its sign.
          {"eta = 1.8 * 10**-5", "\\eta = 1.8 \\times 10^{-5}",
           "\\operatorname{eta} = 1.8 \\cdot 10^{-5}"},
          {"y = a * 10**n", "y = a \\cdot 10^{n}", "y = a \\cdot 10^{n}"},
          // Roots.
          {"r = x**0.5", "r = \\sqrt{x}", "r = x^{0.5}"},
          {"r = x**(1/2)", "r = \\sqrt{x}", "r = x^{\\left(\\frac{1}{2}\\right)}"},
          {"r = (a + b)**(1/3)", "r = \\sqrt[3]{a + b}",
           "r = \\left(a + b\\right)^{\\left(\\frac{1}{3}\\right)}"},
          {"r = x**(1/1)", "r = x^{\\frac{1}{1}}", "r = x^{\\left(\\frac{1}{1}\\right)}"},
          {"r = x**(2/3)", "r = x^{\\frac{2}{3}}", "r = x^{\\left(\\frac{2}{3}\\right)}"},
      },
      MetadataIndex::with_builtins(), textbook_options());
}

TEST(RenderStatement, TextbookNamesCallsAndConstants) {
  expect_styles(
      {
          {"v_max = v0 * t", "v_{\\mathrm{max}} = v_{0}t", "v_{max} = v0t"},
          {"y = f(x)", "y = f\\left(x\\right)", "y = \\operatorname{f}\\left(x\\right)"},
          {"y = solve(x)", "y = \\operatorname{solve}\\left(x\\right)",
           "y = \\operatorname{solve}\\left(x\\right)"},
          {"y = density * g", "y = \\mathit{density}g", "y = \\operatorname{density}g"},
          {"c = 2 * np.pi * r", "c = 2\\pi r", "c = 2\\operatorname{pi}r"},
          {"c = math.pi * pi", "c = \\pi\\pi", "c = \\operatorname{pi}\\operatorname{pi}"},
          {"y = np.e**x", "y = \\mathrm{e}^{x}", "y = \\operatorname{e}^{x}"},
          {"y = -np.inf", "y = -\\infty", "y = -\\operatorname{inf}"},
          {"y = obj.pi", "y = \\operatorname{pi}", "y = \\operatorname{pi}"},
          {"y = eta * kappa", "y = \\eta\\kappa", "y = \\operatorname{eta}\\operatorname{kappa}"},
          {"y = x[kappa]", "y_{\\kappa} = x_{\\kappa}", "y_{kappa} = x_{kappa}"},
          {"flag = None", "\\mathit{flag} = \\mathrm{None}",
           "\\operatorname{flag} = \\operatorname{None}"},
      },
      MetadataIndex::with_builtins(), textbook_options());
}

// "cdot" and "times" draw their sign between every two factors of *, numbers and letters
// alike, in either style; @ and / are drawn as before.
TEST(RenderStatement, MultiplicationSign) {
  struct Row {
    std::string_view source;
    std::string_view cdot;
    std::string_view times;
    std::string_view juxtapose;
  };
  const Row rows[] = {
      {"e = m * c**2", "e = m \\cdot c^{2}", "e = m \\times c^{2}", "e = mc^{2}"},
      {"t = 24 * 3600", "t = 24 \\cdot 3600", "t = 24 \\times 3600", "t = 24 \\cdot 3600"},
      {"y = a * b / c * d", "y = \\frac{a \\cdot b}{c} \\cdot d",
       "y = \\frac{a \\times b}{c} \\times d", "y = \\frac{ab}{c}d"},
      {"y = alpha * x", "y = \\alpha \\cdot x", "y = \\alpha \\times x", "y = \\alpha x"},
      {"y = 2 * (b + c)", "y = 2 \\cdot \\left(b + c\\right)", "y = 2 \\times \\left(b + c\\right)",
       "y = 2\\left(b + c\\right)"},
      {"P = A @ B", "P_{ik} = A_{ij}B_{jk}", "P_{ik} = A_{ij}B_{jk}", "P_{ik} = A_{ij}B_{jk}"},
  };
  const MetadataIndex index = tensor_index();
  for (const Style style : {Style::Plain, Style::Textbook}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.source);
      RenderOptions options;
      options.style = style;
      options.multiplication = Multiplication::Cdot;
      EXPECT_EQ(render_source(row.source, index, options).latex, row.cdot);
      options.multiplication = Multiplication::Times;
      EXPECT_EQ(render_source(row.source, index, options).latex, row.times);
      options.multiplication = Multiplication::Juxtapose;
      EXPECT_EQ(render_source(row.source, index, options).latex, row.juxtapose);
    }
  }
}

// Metadata entries are drawn exactly as written, in every style and with every sign.
TEST(RenderStatement, MetadataWinsInTheTextbookStyle) {
  MetadataIndex index = MetadataIndex::with_builtins();
  index.insert(SymbolMetadata{"v0", "v_{\\text{init}}", std::nullopt, std::nullopt, {}});
  index.insert(SymbolMetadata{"eta", "\\operatorname{eta}", std::nullopt, std::nullopt, {}});
  index.insert(
      FunctionMetadata{"f", "\\mathcal{F}\\left[{0}\\right]", std::nullopt, std::nullopt, {}});
  index.insert(FunctionMetadata{"g", "\\operatorname{g}({0})", std::nullopt, std::nullopt, {}});
  for (const RenderOptions& options :
       {RenderOptions{}, textbook_options(), textbook_options(Multiplication::Times)}) {
    EXPECT_EQ(render_source("y = v0 + eta", index, options).latex,
              "y = v_{\\text{init}} + \\operatorname{eta}");
    EXPECT_EQ(render_source("y = f(x) + g(x)", index, options).latex,
              "y = \\mathcal{F}\\left[x\\right] + \\operatorname{g}(x)");
  }
}

TEST(RenderStatement, TensorIndicesContractAndTravel) {
  expect_rows(
      {
          {"P = A @ B", "P_{ik} = A_{ij}B_{jk}"},
          {"Q = A @ B @ D", "Q_{il} = A_{ij}B_{jk}D_{kl}"},
          {"Q = (A @ B) @ D", "Q_{il} = \\left(A_{ij}B_{jk}\\right)D_{kl}"},
          {"Q = 2 @ A", "Q_{ij} = 2A_{ij}"},
          {"Q = 2 @ 3 @ A", "Q_{ij} = 2 \\cdot 3A_{ij}"},
          {"y = M[i, j] @ x[j]", "y_{i} = M_{ij}x_{j}"},
          {"y = A", "y_{ij} = A"},
          {"y = A[a, b]", "y_{ab} = A_{ab}"},
          {"y = T[mu, nu]", "y_{\\mu\\nu} = T_{\\mu\\nu}"},
          {"y = T[alpha, i]", "y_{\\alpha i} = T_{\\alpha i}"},
          {"A[i, j] + B", "A_{ij} + B_{ij}"},
          {"z = x + A[i, j]", "z_{ij} = x_{ij} + A_{ij}"},
          {"z = -A[i, j] + x", "z_{ij} = -A_{ij} + x_{ij}"},
          {"z = A[i, j]**2 - x", "z_{ij} = A_{ij}^{2} - x_{ij}"},
          {"z = (A @ B) + x + w", "z_{ik} = \\left(A_{ij}B_{jk}\\right) + x_{ik} + w_{ik}"},
          {"z = A + x", "z = A + x"},  // a tensor symbol alone carries indices, not drawn
          {"z = a[i][j][k]", "z_{k} = {{a_{i}}_{j}}_{k}"},
          {"z = a[1:n]", "z = a_{1:n}"},
          // A name piece is already LaTeX: its "\_" is not escaped a second time.
          {"z = u[n_x, j]", "z_{n\\_x,j} = u_{n\\_x,j}"},
          {"z = u[n_1:m]", "z = u_{n\\_1:m}"},
          {"z = a[i + 1]", "z = a_{i + 1}"},
          {"z = a[i].T", "z_{i} = \\operatorname{T}"},
          {"Q = A @ D",
           "Q_{ijkl} = A_{ij}D_{kl}",
           {"quillane::tensor-index: cannot infer contraction for indices ending in j and "
            "starting with k"}},
      },
      tensor_index());
  // Index names turn Greek inside a subscript whatever the options say.
  expect_rows({{"y = T[mu, nu]", "\\operatorname{y}_{\\mu\\nu} = \\operatorname{T}_{\\mu\\nu}"}},
              tensor_index(), RenderOptions{true, false});
}

// Only names in a subscript travel to the target, across a sum and into a contraction,
// drawn as they were drawn in their subscript; indices that would run together are
// separated by commas.
TEST(RenderStatement, OnlyNamedIndicesTravel) {
  MetadataIndex index = tensor_index();
  index.insert(SymbolMetadata{"k", "\\kappa", std::nullopt, std::nullopt, {}});
  index.insert(SymbolMetadata{"x1", "x_{1}", std::nullopt, std::nullopt, {}});
  expect_rows(
      {
          {"y = x[0]", "y = x_{0}"},
          {"z = a[0] + b", "z = a_{0} + b"},
          {"cv = 1.5 - a_res[2,0]", "\\operatorname{cv} = 1.5 - {a_{res}}_{2,0}"},
          {"rpsf = data['rpsf']", "\\operatorname{rpsf} = \\operatorname{data}_{\\text{rpsf}}"},
          {"peak_freq = freqs[power[pos_mask].argmax()]",
           "\\operatorname{peak}_{freq} = "
           "\\operatorname{freqs}_{\\operatorname{argmax}\\left(\\right)}"},
          {"q = x[i, 0]", "q_{i} = x_{i,0}"},
          {"v = rho[60:80, 20:40]", "v = \\rho_{60:80,20:40}"},
          {"z = a[i][0]", "z = {a_{i}}_{0}"},
          {"y = M[i, j] @ x[j]", "y_{i} = M_{ij}x_{j}"},
          {"y = A[i, j]", "y_{ij} = A_{ij}"},
          {"A[i, j] + B", "A_{ij} + B_{ij}"},
          {"y = T[mu, nu]", "y_{\\mu\\nu} = T_{\\mu\\nu}"},
          // A symbol's LaTeX travels as declared.
          {"y = x[k] + w", "y_{\\kappa} = x_{\\kappa} + w_{\\kappa}"},
          {"y = a[x1]", "y_{x_{1}} = a_{x_{1}}"},
          {"y = a[x1, k]", "y_{x_{1},\\kappa} = a_{x_{1},\\kappa}"},
      },
      index);
}

TEST(RenderStatement, DiagnosticsOfTheRenderer) {
  MetadataIndex index = MetadataIndex::with_builtins();
  index.insert(FunctionMetadata{"pair", "{0} + {1}", std::nullopt, std::nullopt, {}});
  index.insert(
      FunctionMetadata{"big", "[{99999999999999999999999}]", std::nullopt, std::nullopt, {}});
  index.insert(FunctionMetadata{"braces", "{{{0}}} {x} {} {", std::nullopt, std::nullopt, {}});
  index.insert(FunctionMetadata{"bare", std::nullopt, std::nullopt, std::nullopt, {}});
  index.insert(FunctionMetadata{"loose", "{0} + 1", std::nullopt, std::uint8_t{3}, {}});
  expect_rows(
      {
          {"x =", "x = \\text{}", {"quillane::unsupported: unsupported expression: "}},
          {"y = a +", "y = \\text{a +}", {"quillane::unsupported: unsupported expression: a +"}},
          {"y = pair(x)",
           "y = x + ",
           {"quillane::template-arity: template references argument 1, but call has 1 "
            "argument(s)"}},
          {"y = big(x)",
           "y = []",
           {"quillane::template-arity: template references argument 18446744073709551615, but "
            "call has 1 argument(s)"}},
          {"y = braces(x)", "y = {x} {x} {} {"},
          {"y = bare(x)", "y = \\operatorname{bare}\\left(x\\right)"},
          {"y = np.bare(x)", "y = \\operatorname{bare}\\left(x\\right)"},
          {"y = 2 * loose(x)", "y = 2\\left(x + 1\\right)"},
      },
      index);
}

TEST(RenderExpr, DiagnosticsFollowArgumentOrderThenTemplate) {
  MetadataIndex index;
  index.insert(FunctionMetadata{"f", "{2}{0}", std::nullopt, std::nullopt, {}});
  std::vector<ir::ExprPtr> args;
  args.push_back(ir::make_expr(ir::Unsupported{"u1"}));
  args.push_back(ir::make_expr(ir::Unsupported{"u2"}));
  const ir::ExprPtr call = ir::make_expr(ir::Call{ir::make_expr(ir::Name{"f"}), std::move(args)});
  const RenderedExpr r = render_expr(*call, index, {}, {}, 1, 2);
  EXPECT_EQ(r.latex, "\\text{u1}");
  ASSERT_EQ(r.diagnostics.size(), 3u);
  EXPECT_EQ(r.diagnostics[0].message, "unsupported expression: u1");
  EXPECT_EQ(r.diagnostics[1].message, "unsupported expression: u2");
  EXPECT_EQ(r.diagnostics[2].code, "quillane::template-arity");
}

// A sum renders each operand twice; done literally, nesting doubles the work at
// every level. Sixty levels finish only if results are reused.
TEST(RenderStatement, NestedSumsRenderInLinearTime) {
  std::string source = "A[i] + x";
  std::string latex = "A_{i} + x_{i}";
  for (int level = 0; level < 60; ++level) {
    source = "-(" + source + ") + B[i]";
    latex = "-\\left(" + latex + "\\right) + B_{i}";
  }
  for (const RenderOptions& options : {RenderOptions{}, textbook_options()}) {
    const Rendered r = render_source("y = " + source, MetadataIndex{}, options);
    EXPECT_EQ(r.latex, "y_{i} = " + latex);
    EXPECT_TRUE(r.messages.empty());
  }

  // A subscript under an attribute: the sum's operand a[...].T is drawn as T; its
  // subscript holds the next sum, rendered once although the outer sum probes it.
  std::string postfix = "z";
  for (int level = 0; level < 60; ++level) {
    postfix = "a[" + postfix + "].T + z";
  }
  const Rendered nested = render_source("y = " + postfix, MetadataIndex{});
  EXPECT_EQ(nested.latex, "y = \\operatorname{T} + z");
  EXPECT_TRUE(nested.messages.empty());
}

// Templates that repeat an argument and indices shared across a sum make LaTeX grow much
// faster than the source; past 16 times the statement's length plus 64 KiB the statement
// is drawn as its text.
TEST(RenderStatement, FormulasThatWouldExplodeAreReported) {
  MetadataIndex index;
  index.insert(FunctionMetadata{"f", "{0}{0}", std::nullopt, std::nullopt, {}});
  std::string doubling = "x";
  for (int level = 0; level < 31; ++level) {
    doubling = "f(" + doubling + ")";  // 2^31 copies of x
  }
  std::string shared = "y = x[i0";
  for (int i = 1; i < 8000; ++i) {
    shared += ", i" + std::to_string(i);
  }
  shared += "]";
  for (int i = 0; i < 2000; ++i) {
    shared += " + w";  // each w drawn with the 8,000 indices
  }
  for (const std::string& source : {"y = " + doubling, shared}) {
    SCOPED_TRACE(source.substr(0, 24));
    const std::size_t limit = 16 * source.size() + std::size_t{64} * 1024;
    const Rendered r = render_source(source, index);
    EXPECT_EQ(r.latex, "\\text{" + source + "}");
    EXPECT_EQ(r.messages, std::vector<std::string>{
                              "quillane::unsupported: formula too large to draw: its LaTeX "
                              "would exceed " +
                              std::to_string(limit) + " bytes"});
  }
  // Just below the limit a formula is drawn in full.
  std::string twelve = "x";
  for (int level = 0; level < 12; ++level) {
    twelve = "f(" + twelve + ")";
  }
  const Rendered drawn = render_source("y = " + twelve, index);
  EXPECT_EQ(drawn.latex, "y = " + std::string(4096, 'x'));
  EXPECT_TRUE(drawn.messages.empty());
}

// Left-associative chains are as deep as they are long; rendering walks them in loops.
TEST(RenderStatement, HundredThousandTermChains) {
  constexpr std::size_t terms = 100'000;
  const auto repeat = [](std::string_view text, std::size_t count) {
    std::string out;
    out.reserve(text.size() * count);
    for (std::size_t i = 0; i < count; ++i) {
      out += text;
    }
    return out;
  };
  struct Long {
    std::string source;
    std::string latex;
  };
  const Long cases[] = {
      {"a" + repeat(" + a", terms - 1), "a" + repeat(" + a", terms - 1)},
      {"alpha" + repeat(" * alpha", terms - 1), repeat("\\alpha", terms)},
      {"M[i, i]" + repeat(" @ M[i, i]", terms - 1), repeat("M_{ii}", terms)},
      {"2" + repeat(" * 2", terms - 1), "2" + repeat(" \\cdot 2", terms - 1)},
      {"a" + repeat(" / a", terms - 1),
       repeat("\\frac{", terms - 1) + "a" + repeat("}{a}", terms - 1)},
  };
  // The textbook style draws these chains alike, in linear time too.
  for (const RenderOptions& options : {RenderOptions{}, textbook_options()}) {
    for (const Long& c : cases) {
      SCOPED_TRACE(c.source.substr(0, 20));
      const Rendered r = render_source(c.source, MetadataIndex{}, options);
      EXPECT_EQ(r.latex.size(), c.latex.size());
      EXPECT_TRUE(r.latex == c.latex) << r.latex.substr(0, 80);
      EXPECT_TRUE(r.messages.empty());
    }
  }
}

// The parser bounds postfix chains; trees built by hand need not be, and the
// renderer walks them in loops too.
TEST(RenderExpr, HandBuiltPostfixChains) {
  constexpr std::size_t links = 100'000;
  const auto subscript = [](ir::ExprPtr value) {
    std::vector<ir::ExprPtr> items;
    items.push_back(ir::make_expr(ir::Name{"i"}));
    return ir::make_expr(ir::Subscript{std::move(value), std::move(items)});
  };
  ir::ExprPtr subscripts = ir::make_expr(ir::Name{"x"});
  ir::ExprPtr mixed = ir::make_expr(ir::Name{"x"});
  for (std::size_t i = 0; i < links; ++i) {
    subscripts = subscript(std::move(subscripts));
    mixed = ir::make_expr(ir::Attribute{subscript(std::move(mixed)), "T"});
  }
  const MetadataIndex index;
  const RenderedExpr nested = render_expr(*subscripts, index, {}, {}, 0, 0);
  std::string expected(links - 1, '{');
  expected += "x_{i}";
  for (std::size_t i = 1; i < links; ++i) {
    expected += "}_{i}";
  }
  EXPECT_TRUE(nested.latex == expected) << nested.latex.substr(links - 3, 40);
  EXPECT_EQ(nested.indices, (DrawnIndices{{"i", "i"}}));

  const RenderedExpr alternating = render_expr(*mixed, index, {}, {}, 0, 0);
  EXPECT_EQ(alternating.latex, "\\operatorname{T}");
  EXPECT_EQ(alternating.indices, (DrawnIndices{{"i", "i"}}));
  EXPECT_TRUE(alternating.indexed);
}

TEST(RenderExpr, NumberUnderscoresAreEscaped) {
  const ir::ExprPtr number = ir::make_expr(ir::Number{"1_000"});
  EXPECT_EQ(render_expr(*number, MetadataIndex{}, {}, {}, 0, 0).latex, "1\\_000");
}

}  // namespace
}  // namespace quillane::latex
