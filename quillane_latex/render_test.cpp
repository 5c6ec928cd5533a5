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

// Arbitrary but distinct and nonzero, so a diagnostic whose range was left at zero or had its ends
// swapped fails the check in render_source.
constexpr std::uint64_t span_start = 7;
constexpr std::uint64_t span_end = 19;

// Diagnostics are flattened to strings so that one vector comparison checks their number, order,
// code and text together.
struct Rendered {
  std::string latex;
  std::vector<std::string> messages;  // renderer's diagnostics as "code: message"
};

// Lowers and renders `text`; the lowering's own diagnostics are left to its tests.
Rendered render_source(std::string_view text, const MetadataIndex& index,
                       RenderOptions options = {}) {
  // Lowering and rendering get the same index and language, because both depend on which names are
  // modules. The text is passed to the renderer a second time since its size limit and its
  // fallback drawing are based on it.
  const ir::LoweredStatement lowered =
      ir::lower_statement(text, span_start, span_end, Syntax::Core, index);
  RenderedStatement statement =
      render_statement(lowered.statement, text, index, options, Syntax::Core, span_start, span_end);
  // Only the latex member is moved out, so the loop below can still read the statement's
  // diagnostics.
  Rendered result{std::move(statement.latex), {}};
  for (const Diagnostic& diagnostic : statement.diagnostics) {
    // Severity and range are checked here, once for the many tests that go through this helper.
    // The checks are non-fatal, so the message is still collected and a failing row also shows
    // what was reported.
    EXPECT_EQ(diagnostic.severity, Severity::Warning);
    EXPECT_EQ(diagnostic.range, (ByteRange{span_start, span_end}));
    result.messages.push_back(diagnostic.code + ": " + diagnostic.message);
  }
  return result;
}

// A row that leaves out messages expects none: the default empty vector is compared like any
// other, so an unexpected warning fails the row.
struct Case {
  std::string_view source;
  std::string_view latex;
  std::vector<std::string> messages = {};
};

// One index and one set of options serve all rows. The trace names the source text in a failure,
// which the shared line numbers of the loop could not tell apart.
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
  // The built-ins stay underneath, so Greek letters and functions still work beside the three
  // tensors.
  MetadataIndex index = MetadataIndex::with_builtins();
  // The name is copied three times, as key, as LaTeX and as the tensor's name, while the two index
  // names are used once and can be moved. Using the name as its own LaTeX makes A draw as a bare A
  // rather than as \operatorname{A} or the like.
  const auto tensor = [&](std::string name, std::string first, std::string second) {
    index.insert(SymbolMetadata{
        name,
        name,
        std::nullopt,
        TensorMetadata{name,
                       {TensorIndex{std::move(first), {}}, TensorIndex{std::move(second), {}}}},
        {}});
  };
  // The last index of one tensor is the first of the next, so A @ B @ D contracts over j and k and
  // leaves i and l. A @ D skips the link and ends in j against k, which the mismatch row relies
  // on.
  tensor("A", "i", "j");
  tensor("B", "j", "k");
  tensor("D", "k", "l");
  return index;
}

// Runs with default options, where brackets written in the source are drawn even if the layout
// makes them redundant: (a + b) / 2 keeps its pair inside the numerator. A call that would lose
// its operand is drawn as text with a warning instead of being shown wrongly.
TEST(RenderStatement, OperatorsPrecedenceAndCalls) {
  // The chain rows pin associativity: a - b - c2 has no brackets while a - (b - c2) keeps them, a
  // ** b ** c nests to the right as a^{b^{c}}, and a / b / c nests to the left, with a/b as the
  // outer numerator. For eq_energy = E == m*c**2 the name is dropped and the equation drawn,
  // whereas plain eq stays, and so does eq_x, whose value is no equation.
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
          // A call of a call, or a method without arguments, would lose what it operates on.
          {"y = g(x)(z)",
           "y = \\text{g(x)(z)}",
           {"quillane::unsupported: unsupported expression: g(x)(z)"}},
          // A method is named by its attribute, whatever it is called on.
          {"r = np.random.rand(n,3).astype(np.float64)",
           "r = \\operatorname{astype}\\left(\\operatorname{float64}\\right)"},
          {"t = (dr*imesh).tolist()",
           "t = \\text{(dr*imesh).tolist()}",
           {"quillane::unsupported: unsupported expression: (dr*imesh).tolist()"}},
          {"s = x[0:2].sum()",
           "s = \\text{x[0:2].sum()}",
           {"quillane::unsupported: unsupported expression: x[0:2].sum()"}},
          {"m = np.random.rand()", "m = \\operatorname{rand}\\left(\\right)"},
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

// Juxtaposed factors must not run into one number or read as a subtraction: 24 * 3600 would show
// 243600 and k * -x would show k-x. A number on the right therefore gets \cdot, while one on the
// left of a name does not, so theta * 2 * omega becomes \theta \cdot 2\omega.
TEST(RenderStatement, ProductsThatWouldMergeOrBreak) {
  // The space in \alpha x is needed because \alphax would be a different command; \alpha\beta
  // needs none, since the backslash ends the first word. A base that already has a superscript is
  // wrapped in braces, as in {e^{x}}^{2}, because TeX rejects a double superscript. Inside \text,
  // # and % are escaped, as a bare % would start a comment.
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

// Tests that care only about the style call this without an argument and get juxtaposed products;
// the sign is a separate option and can be combined with either style.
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

// The plain column is drawn with default options whatever styled holds, so a textbook rule that
// leaks into the plain style fails in the same row. Diagnostics are not compared, only LaTeX.
void expect_styles(const std::vector<StyleCase>& cases, const MetadataIndex& index,
                   const RenderOptions& styled) {
  for (const StyleCase& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(render_source(c.source, index, styled).latex, c.textbook);
    EXPECT_EQ(render_source(c.source, index).latex, c.plain);
  }
}

// A fraction bar, a superscript and a subscript already group what they hold, so brackets go
// there: (a + b) / 2 becomes \frac{a + b}{2}. After a minus sign, beside a factor or under a power
// the drawing would change meaning without them, so -(a + b) keeps its pair.
TEST(RenderStatement, TextbookBracketsOnlyWhereTheReadingNeedsThem) {
  // An exponent of 0.5, 1/2 or 1/3 becomes a root, but 1/1 and 2/3 stay exponents, as the
  // numerator must be 1 and the degree at least 2. The thin space in k\,(a + b) stops k from
  // reading as a function; after the number 2 there is no such risk and no space. 1.8 * 10**-5
  // gets \times, while a * 10**n has no leading number and gets \cdot.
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
          {"y = density * g", "y = \\mathit{density}\\,g", "y = \\operatorname{density}g"},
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
  // One source with its drawing under each of the three signs; the same three strings are expected
  // in both styles.
  struct Row {
    std::string_view source;
    std::string_view cdot;
    std::string_view times;
    std::string_view juxtapose;
  };
  // In a * b / c * d the sign shows up twice, inside the numerator and after the fraction. Under
  // juxtaposition 24 * 3600 still gets \cdot, since the numbers would merge. The matrix product
  // has equal columns because the option governs * and not @.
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
  // The declared tensors matter to the last row alone; the other sources use no name declared here
  // beyond the built-ins.
  const MetadataIndex index = tensor_index();
  // Since both styles share the expected strings, a source fits this table only if plain and
  // textbook agree on it. 2 * (b + c) does; (a + b) / 2 would not, because textbook drops the
  // brackets.
  for (const Style style : {Style::Plain, Style::Textbook}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.source);
      RenderOptions options;
      // The style is fixed once per row, then the sign is overwritten before each of the three
      // drawings, so no setting carries over from one comparison to the next.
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
  // By the naming rules the textbook style would draw v0 as v_{0} and eta as \eta. The entries
  // give different LaTeX on purpose, so the expected strings can come only from the metadata.
  MetadataIndex index = MetadataIndex::with_builtins();
  index.insert(SymbolMetadata{"v0", "v_{\\text{init}}", std::nullopt, std::nullopt, {}});
  index.insert(SymbolMetadata{"eta", "\\operatorname{eta}", std::nullopt, std::nullopt, {}});
  // {0} in a template stands for the first drawn argument and is consumed whole, braces included,
  // so f(x) gives \mathcal{F}\left[x\right].
  index.insert(
      FunctionMetadata{"f", "\\mathcal{F}\\left[{0}\\right]", std::nullopt, std::nullopt, {}});
  // Bare parentheses instead of \left( and \right) set this template apart from the default
  // drawing of a call.
  index.insert(FunctionMetadata{"g", "\\operatorname{g}({0})", std::nullopt, std::nullopt, {}});
  for (const RenderOptions& options :
       {RenderOptions{}, textbook_options(), textbook_options(Multiplication::Times)}) {
    EXPECT_EQ(render_source("y = v0 + eta", index, options).latex,
              "y = v_{\\text{init}} + \\operatorname{eta}");
    EXPECT_EQ(render_source("y = f(x) + g(x)", index, options).latex,
              "y = \\mathcal{F}\\left[x\\right] + \\operatorname{g}(x)");
  }
}

// The extended language: lowered and rendered with `syntax` set to extended; neither the
// lowering nor the renderer may report anything.
Rendered render_extended(std::string_view text, const MetadataIndex& index,
                         const RenderOptions& options = {}) {
  // A statement that this language cannot read must not be passed here, because the diagnostic
  // from lowering alone fails the test. Such sources are lowered directly in
  // ExtendedFallsBackAsTheCoreLanguageDoes.
  const ir::LoweredStatement lowered =
      ir::lower_statement(text, span_start, span_end, Syntax::Extended, index);
  for (const Diagnostic& diagnostic : lowered.diagnostics) {
    // ADD_FAILURE is non-fatal, so the drawing is still made and compared, which helps to show
    // what the failed lowering led to.
    ADD_FAILURE() << "lowering: " << diagnostic.message;
  }
  RenderedStatement statement = render_statement(lowered.statement, text, index, options,
                                                 Syntax::Extended, span_start, span_end);
  Rendered result{std::move(statement.latex), {}};
  // The renderer's messages are returned rather than checked, so a caller that expects none
  // compares the messages member itself.
  for (const Diagnostic& diagnostic : statement.diagnostics) {
    result.messages.push_back(diagnostic.code + ": " + diagnostic.message);
  }
  return result;
}

// Each row: the extended drawing, then today's drawing of the same source in the core
// language, which must not change.
struct LanguageRow {
  std::string_view source;
  std::string_view extended;
  std::string_view core;
};

// Each row: the extended language in the textbook style, then in the plain style.
void expect_styles_of(const std::vector<StyleCase>& cases, const MetadataIndex& index) {
  // Both columns go through render_extended, so trouble in lowering fails the row as well as a
  // wrong drawing does.
  const RenderOptions textbook = textbook_options();
  for (const StyleCase& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(render_extended(c.source, index, textbook).latex, c.textbook);
    EXPECT_EQ(render_extended(c.source, index).latex, c.plain);
  }
}

// Uses the plain style for both columns. Where the core language lacks a construct its column
// shows the source in \text{}, which makes visible how much of a statement falls back: in fig, ax
// = plt.subplots() it is the target alone.
TEST(RenderStatement, ExtendedLanguageAndTheCoreDrawingBeside) {
  const MetadataIndex index = MetadataIndex::with_builtins();
  // The end of a range is exclusive, so the upper limit is one less, simplified where it can be:
  // range(a, n) gives n - 1, range(1, 11) gives 10, range(n + 1) gives n and range(n_x - 1) gives
  // n_{x} - 2. An update is spelled out with the brackets its operator needs: v -= a + b becomes v
  // - (a + b), while /= puts its right side under a fraction bar without any.
  const std::vector<LanguageRow> rows = {
      // Tuples and unpacking.
      {"x_0, v_0 = 0.01, 0.0", R"x(\left(x_{0}, v_{0}\right) = \left(0.01, 0.0\right))x",
       R"x(\text{x\_0, v\_0} = \text{0.01, 0.0})x"},
      {"fig, ax = plt.subplots()",
       R"x(\left(\operatorname{fig}, \operatorname{ax}\right) = \operatorname{subplots}\left(\right))x",
       R"x(\text{fig, ax} = \operatorname{subplots}\left(\right))x"},
      {"x, y = y, x", R"x(\left(x, y\right) \leftarrow \left(y, x\right))x",
       R"x(\text{x, y} = \text{y, x})x"},
      {"t = (a,)", R"x(t = \left(a,\right))x", R"x(t = \text{(a,)})x"},
      {"e = ()", R"x(e = \left(\right))x", R"x(e = \text{()})x"},
      // Keyword arguments: never dropped, a templated call drawn plain.
      {"a = np.zeros(n, dtype=int)",
       R"x(a = \operatorname{zeros}\left(n, \mathrm{dtype}=\operatorname{int}\right))x",
       R"x(a = \text{np.zeros(n, dtype=int)})x"},
      {"y = np.sqrt(x, out=buf)",
       R"x(y = \operatorname{sqrt}\left(x, \mathrm{out}=\operatorname{buf}\right))x",
       R"x(y = \text{np.sqrt(x, out=buf)})x"},
      {"y = f(a, b, axis=0)", R"x(y = \operatorname{f}\left(a, b, \mathrm{axis}=0\right))x",
       R"x(y = \text{f(a, b, axis=0)})x"},
      // Numbers as written.
      {"k1 = 2e6", R"x(k1 = 2 \times 10^{6})x", R"x(k1 = \text{2e6})x"},
      {"k2 = 4.25e-6", R"x(k2 = 4.25 \times 10^{-6})x", R"x(k2 = \text{4.25e-6})x"},
      {"k3 = 1e-3", "k3 = 10^{-3}", R"x(k3 = \text{1e-3})x"},
      {"k4 = 6.674E+11", R"x(k4 = 6.674 \times 10^{11})x", R"x(k4 = \text{6.674E+11})x"},
      {"N = 1_000_000", R"x(N = 1\,000\,000)x", R"x(N = \text{1\_000\_000})x"},
      {"w = 2j", "w = 2i", R"x(w = \text{2j})x"},
      {"z = 1.5e3j", R"x(z = 1.5 \times 10^{3}i)x", R"x(z = \text{1.5e3j})x"},
      {"h = 0xFF", R"x(h = \mathtt{0xFF})x", R"x(h = \text{0xFF})x"},
      {"o = 0o17", R"x(o = \mathtt{0o17})x", R"x(o = \text{0o17})x"},
      {"f = .5", "f = .5", R"x(f = \text{.5})x"},
      // As the base of a power a number drawn with a factor keeps its brackets.
      {"w = 2j ** 2", R"x(w = \left(2i\right)^{2})x", R"x(w = \text{2j ** 2})x"},
      {"w = 2.5e3 ** 2", R"x(w = \left(2.5 \times 10^{3}\right)^{2})x",
       R"x(w = \text{2.5e3 ** 2})x"},
      // Comparisons, chains, membership, logic and masks.
      {"m = 1 < x <= 5", R"x(m = 1 < x \le 5)x", R"x(m = \text{1 < x <= 5})x"},
      {"m = x != 0", R"x(m = x \ne 0)x", R"x(m = \text{x != 0})x"},
      {"m = a >= b", R"x(m = a \ge b)x", R"x(m = \text{a >= b})x"},
      {"m = x in s", R"x(m = x \in s)x", R"x(m = \text{x in s})x"},
      {"m = x not in s", R"x(m = x \notin s)x", R"x(m = \text{x not in s})x"},
      {"q = a and b or not c", R"x(q = a \land b \lor \lnot c)x",
       R"x(q = \text{a and b or not c})x"},
      {"q = (a or b) and c", R"x(q = \left(a \lor b\right) \land c)x",
       R"x(q = \text{(a or b) and c})x"},
      {"mask = (x > a) & (x < b)",
       R"x(\operatorname{mask} = \left(x > a\right) \land \left(x < b\right))x",
       R"x(\operatorname{mask} = \text{(x > a) \& (x < b)})x"},
      {"mask = (x < a) | (x > b)",
       R"x(\operatorname{mask} = \left(x < a\right) \lor \left(x > b\right))x",
       R"x(\operatorname{mask} = \text{(x < a) | (x > b)})x"},
      // & binds tighter than ==, but \land reads looser than =.
      {"y = a & b == c", R"x(y = \left[\left(a \land b\right) = c\right])x",
       R"x(y = \text{a \& b == c})x"},
      {"y = (a & b) == c << d",
       R"x(y = \left[\left(a \land b\right) = \left(c \ll d\right)\right])x",
       R"x(y = \text{(a \& b) == c << d})x"},
      {"y = n % 2 == 0", R"x(y = \left[n \bmod 2 = 0\right])x", R"x(y = \text{n \% 2 == 0})x"},
      {"y = a | b < c << d", R"x(y = \left(a \lor b\right) < \left(c \ll d\right))x",
       R"x(y = \text{a | b < c << d})x"},
      {"mask = ~(x > a)", R"x(\operatorname{mask} = \lnot \left(x > a\right))x",
       R"x(\operatorname{mask} = \text{\textasciitilde{}(x > a)})x"},
      // Conditional expressions.
      {"y = a if c else b",
       R"x(y = \begin{cases} a & \text{if } c \\ b & \text{otherwise} \end{cases})x",
       R"x(y = \text{a if c else b})x"},
      {"z = a if c > 0 else b if d else e",
       R"x(z = \begin{cases} a & \text{if } c > 0 \\ b & \text{if } d \\ e & \text{otherwise} \end{cases})x",
       R"x(z = \text{a if c > 0 else b if d else e})x"},
      // After "if" an equality is the condition it states; inside a branch it is a test.
      {"s = 0.5 if x == 0 else (y == 1)",
       R"x(s = \begin{cases} 0.5 & \text{if } x = 0 \\ \left[y = 1\right] & \text{otherwise} \end{cases})x",
       R"x(s = \text{0.5 if x == 0 else (y == 1)})x"},
      // Containers and comprehensions; sum and prod over generators.
      {"b = [1, 2, 3]", R"x(b = \left[1, 2, 3\right])x", R"x(b = \text{[1, 2, 3]})x"},
      {"s = {a, b}", R"x(s = \left\{a, b\right\})x", R"x(s = \text{\{a, b\}})x"},
      {R"x(d = {"a": 1, "b": 2})x", R"x(d = \left\{\text{a}: 1, \text{b}: 2\right\})x",
       R"x(d = \text{\{"a": 1, "b": 2\}})x"},
      {"e = {}", R"x(e = \left\{\right\})x", R"x(e = \text{\{\}})x"},
      {"s = sum(x**2 for x in xs)", R"x(s = \sum_{x \in \operatorname{xs}} x^{2})x",
       R"x(s = \text{sum(x**2 for x in xs)})x"},
      {"t = sum(f(i) for i in range(a, n))",
       R"x(t = \sum_{i=a}^{n - 1} \operatorname{f}\left(i\right))x",
       R"x(t = \text{sum(f(i) for i in range(a, n))})x"},
      {"t = sum(w[i] * x[i] for i in range(n))", R"x(t = \sum_{i=0}^{n - 1} w_{i}x_{i})x",
       R"x(t = \text{sum(w[i] * x[i] for i in range(n))})x"},
      {"t = sum(1 / k**2 for k in range(1, 11))", R"x(t = \sum_{k=1}^{10} \frac{1}{k^{2}})x",
       R"x(t = \text{sum(1 / k**2 for k in range(1, 11))})x"},
      {"p = math.prod(1 + r for r in rates)",
       R"x(p = \prod_{r \in \operatorname{rates}} \left(1 + r\right))x",
       R"x(p = \text{math.prod(1 + r for r in rates)})x"},
      {"p = np.prod([a[i] for i in range(n + 1)])", R"x(p = \prod_{i=0}^{n} a_{i})x",
       R"x(p = \text{np.prod([a[i] for i in range(n + 1)])})x"},
      {"s = sum(x for x in xs if x > 0)",
       R"x(s = \sum_{\substack{x \in \operatorname{xs} \\ x > 0}} x)x",
       R"x(s = \text{sum(x for x in xs if x > 0)})x"},
      // A start goes first; the generator is never a set.
      {"s = sum((x for x in xs), 10)", R"x(s = 10 + \sum_{x \in \operatorname{xs}} x)x",
       R"x(s = \text{sum((x for x in xs), 10)})x"},
      {"s = sum((x for x in xs), start=a + b)", R"x(s = a + b + \sum_{x \in \operatorname{xs}} x)x",
       R"x(s = \text{sum((x for x in xs), start=a + b)})x"},
      {"p = math.prod((1 + r for r in rates), start=p_0)",
       R"x(p = p_{0} \cdot \prod_{r \in \operatorname{rates}} \left(1 + r\right))x",
       R"x(p = \text{math.prod((1 + r for r in rates), start=p\_0)})x"},
      // range(0) and range(1) end at -1 and 0.
      {"t = sum(f(i) for i in range(0))", R"x(t = \sum_{i=0}^{-1} \operatorname{f}\left(i\right))x",
       R"x(t = \text{sum(f(i) for i in range(0))})x"},
      {"t = sum(f(i) for i in range(1))", R"x(t = \sum_{i=0}^{0} \operatorname{f}\left(i\right))x",
       R"x(t = \text{sum(f(i) for i in range(1))})x"},
      {"sq = [x**2 for x in xs]",
       R"x(\operatorname{sq} = \left[x^{2} \mid x \in \operatorname{xs}\right])x",
       R"x(\operatorname{sq} = \text{[x**2 for x in xs]})x"},
      {"sq = {k: v**2 for k, v in pairs if v}",
       R"x(\operatorname{sq} = \left\{k: v^{2} \mid \left(k, v\right) \in \operatorname{pairs}, v\right\})x",
       R"x(\operatorname{sq} = \text{\{k: v**2 for k, v in pairs if v\}})x"},
      {"g = max(abs(x) for x in xs)",
       R"x(g = \operatorname{max}\left(\left\{\left|x\right| \mid x \in \operatorname{xs}\right\}\right))x",
       R"x(g = \text{max(abs(x) for x in xs)})x"},
      {"E = sum(k * (x[i + 1] - x[i])**2 for i in range(n_x - 1))",
       R"x(E = \sum_{i=0}^{n_{x} - 2} k\left(x_{i + 1} - x_{i}\right)^{2})x",
       R"x(E = \text{sum(k * (x[i + 1] - x[i])**2 for i in range(n\_x - 1))})x"},
      // Floor division, modulo, shifts, exclusive or.
      {"f = a // b", R"x(f = \left\lfloor \frac{a}{b} \right\rfloor)x", R"x(f = \text{a // b})x"},
      {"f = (a + b) // 2", R"x(f = \left\lfloor \frac{\left(a + b\right)}{2} \right\rfloor)x",
       R"x(f = \text{(a + b) // 2})x"},
      {"r = a % b", R"x(r = a \bmod b)x", R"x(r = \text{a \% b})x"},
      {"r = (i + 1) % n", R"x(r = \left(i + 1\right) \bmod n)x", R"x(r = \text{(i + 1) \% n})x"},
      {"sh = 1 << n", R"x(\operatorname{sh} = 1 \ll n)x", R"x(\operatorname{sh} = \text{1 << n})x"},
      {"sh = flags >> 2", R"x(\operatorname{sh} = \operatorname{flags} \gg 2)x",
       R"x(\operatorname{sh} = \text{flags >> 2})x"},
      {"x = a ^ b", R"x(x = a \oplus b)x", R"x(x = \text{a \textasciicircum{} b})x"},
      // Slices with any bounds.
      {"u = a[i+1:n]", "u = a_{i + 1:n}", R"x(u = \text{a[i+1:n]})x"},
      {"u = a[:n]", "u = a_{:n}", R"x(u = \text{a[:n]})x"},
      {"u = a[::2]", "u = a_{::2}", R"x(u = \text{a[::2]})x"},
      {"u = a[1:-1, 0]", "u = a_{1:-1,0}", R"x(u = \text{a[1:-1, 0]})x"},
      // An index written as an expression is drawn as LaTeX, its names split as names.
      {"w = x[1:n_x - 1]", R"x(w = x_{1:n_{x} - 1})x", R"x(w = \text{x[1:n\_x - 1]})x"},
      {"y = a[i + n_x]", R"x(y = a_{i + n_{x}})x", R"x(y = a_{i + n\_{x}})x"},
      // Updates: augmented and self-referencing assignments.
      {"x += dt * v", R"x(x \leftarrow x + \operatorname{dt}v)x",
       R"x(\text{x +} = \operatorname{dt}v)x"},
      {"v -= a + b", R"x(v \leftarrow v - \left(a + b\right))x", R"x(\text{v -} = a + b)x"},
      {"E_tot /= E_tot[0]", R"x(E_{tot} \leftarrow \frac{E_{tot}}{{E_{tot}}_{0}})x",
       R"x(\text{E\_tot /} = {E_{tot}}_{0})x"},
      {"n *= 2", R"x(n \leftarrow n \cdot 2)x", R"x(\text{n *} = 2)x"},
      {"r = r / box", R"x(r \leftarrow \frac{r}{\operatorname{box}})x",
       R"x(r = \frac{r}{\operatorname{box}})x"},
      {"i = i + 1", R"x(i \leftarrow i + 1)x", "i = i + 1"},
      // An indexed or attribute target that occurs unchanged in its value is updated.
      {"u[1:-1] = u[1:-1] + r * (u[2:] - 2 * u[1:-1] + u[:-2])",
       R"x(u_{1:-1} \leftarrow u_{1:-1} + r\left(u_{2:} - 2u_{1:-1} + u_{:-2}\right))x",
       R"x(\text{u[1:-1]} = \text{u[1:-1] + r * (u[2:] - 2 * u[1:-1] + u[:-2])})x"},
      {"a[i], a[j] = a[j], a[i]",
       R"x(\left(a_{i}, a_{j}\right) \leftarrow \left(a_{j}, a_{i}\right))x",
       R"x(\text{a[i], a[j]} = \text{a[j], a[i]})x"},
      {"p.x = p.x + dt",
       R"x(p.\operatorname{x} \leftarrow p.\operatorname{x} + \operatorname{dt})x",
       R"x(\operatorname{x} = \operatorname{x} + \operatorname{dt})x"},
      {"a[i] = a[i - 1] + 1", R"x(a_{i} = a_{i - 1} + 1)x", R"x(a_{i} = a_{i - 1} + 1)x"},
      // Attributes keep an object that is no module; methods take it first.
      {"re = x.real", R"x(\operatorname{re} = \operatorname{Re}\left(x\right))x",
       R"x(\operatorname{re} = \operatorname{real})x"},
      {"im = z.imag", R"x(\operatorname{im} = \operatorname{Im}\left(z\right))x",
       R"x(\operatorname{im} = \operatorname{imag})x"},
      {"G = C.T @ C", R"x(G = C^{\top}C)x", R"x(G = \text{C.T @ C})x"},
      {"dz = data_z.T", R"x(\operatorname{dz} = \operatorname{data}_{z}^{\top})x",
       R"x(\operatorname{dz} = \text{data\_z.T})x"},
      {"pp = np.pi", R"x(\operatorname{pp} = \operatorname{pi})x",
       R"x(\operatorname{pp} = \operatorname{pi})x"},
      {"m = p.mass * g", R"x(m = p.\operatorname{mass}g)x", R"x(m = \operatorname{mass}g)x"},
      {"s = x.sum()", R"x(s = \operatorname{sum}\left(x\right))x", R"x(s = \text{x.sum()})x"},
      {"y = x[0:2].sum()", R"x(y = \operatorname{sum}\left(x_{0:2}\right))x",
       R"x(y = \text{x[0:2].sum()})x"},
      {"c = np.random.rand(n, 3).astype(np.float64)",
       R"x(c = \operatorname{astype}\left(\operatorname{rand}\left(n, 3\right), \operatorname{float64}\right))x",
       R"x(c = \operatorname{astype}\left(\operatorname{float64}\right))x"},
  };
  for (const LanguageRow& row : rows) {
    SCOPED_TRACE(row.source);
    const Rendered extended = render_extended(row.source, index);
    EXPECT_EQ(extended.latex, row.extended);
    // Comparing with an empty vector instead of testing empty() prints the unexpected messages
    // when it fails.
    EXPECT_EQ(extended.messages, std::vector<std::string>{});
    // The warnings that go with the core fallbacks are not compared here; render_source still
    // checks their severity and range.
    EXPECT_EQ(render_source(row.source, index).latex, row.core);
  }
}

TEST(RenderStatement, ExtendedFallsBackAsTheCoreLanguageDoes) {
  // What the extended language cannot read is drawn as the core language draws it, with
  // a warning: never a silent wrong result.
  const MetadataIndex index = MetadataIndex::with_builtins();
  // Some of these are valid Python outside the language read here, such as lambda, yield and
  // starred arguments; others are malformed, like a slice with four parts or braces that mix a
  // pair with a single item. Both kinds must end in the same fallback.
  const std::vector<std::string_view> sources = {
      "f = lambda x: x**2", "y = f(*args)",  "y = g(**options)", "s = f\"{x:.2f}\"",
      "y = (n := 10)",      "y = x is None", "y = yield x",      "y = await task",
      "y = a if c",         "y = [x for x]", "y = a[1:2:3:4]",   "y = {a: 1, b}",
  };
  for (const std::string_view source : sources) {
    SCOPED_TRACE(source);
    // Lowering is called directly because render_extended treats any diagnostic from it as a
    // failure, and here exactly one is expected.
    const ir::LoweredStatement lowered =
        ir::lower_statement(source, span_start, span_end, Syntax::Extended, index);
    // Fatal, because the next line reads front(), which is undefined on an empty vector.
    ASSERT_EQ(lowered.diagnostics.size(), 1U);
    EXPECT_EQ(lowered.diagnostics.front().code, codes::unsupported);
    const RenderedStatement extended = render_statement(lowered.statement, source, index, {},
                                                        Syntax::Extended, span_start, span_end);
    // The core drawing is computed rather than written out, so this row checks that the two
    // languages agree and not what the fallback looks like.
    EXPECT_EQ(extended.latex, render_source(source, index).latex);
    ASSERT_EQ(extended.diagnostics.size(), 1U);
    // Only the start is compared, because the rest of the message quotes the part of the source
    // that could not be read.
    EXPECT_TRUE(extended.diagnostics.front().message.starts_with("unsupported expression: "));
  }
}

TEST(RenderStatement, ExtendedInTheTextbookStyle) {
  // Each row: extended and textbook, then extended and plain.
  expect_styles_of(
      {
          {"y = -1e-3", "y = -10^{-3}", "y = -10^{-3}"},
          {"F = 2e6 * t", "F = 2 \\times 10^{6}t", "F = 2 \\times 10^{6}t"},
          {"w = 3 + 2j", "w = 3 + 2\\mathrm{i}", "w = 3 + 2i"},
          {"s = sum(x**2 for x in xs)", "s = \\sum_{x \\in \\mathit{xs}} x^{2}",
           "s = \\sum_{x \\in \\operatorname{xs}} x^{2}"},
          {"t = sum(f(i) for i in range(a, n + 1))", "t = \\sum_{i=a}^{n} f\\left(i\\right)",
           "t = \\sum_{i=a}^{n} \\operatorname{f}\\left(i\\right)"},
          {"m = (x > a) & (x < b)", "m = \\left(x > a\\right) \\land \\left(x < b\\right)",
           "m = \\left(x > a\\right) \\land \\left(x < b\\right)"},
          {"z = (a + b) % n", "z = \\left(a + b\\right) \\bmod n",
           "z = \\left(a + b\\right) \\bmod n"},
          {"q = (a + b) // 2", "q = \\left\\lfloor \\frac{a + b}{2} \\right\\rfloor",
           "q = \\left\\lfloor \\frac{\\left(a + b\\right)}{2} \\right\\rfloor"},
          {"q = -x // 2", "q = \\left\\lfloor \\frac{-x}{2} \\right\\rfloor",
           "q = \\left\\lfloor \\frac{-x}{2} \\right\\rfloor"},
          {"v = np.pi * r**2", "v = \\pi r^{2}", "v = \\operatorname{pi}r^{2}"},
          {"G = (A + B).T @ C", "G = \\left(A + B\\right)^{\\top}C",
           "G = \\left(A + B\\right)^{\\top}C"},
          {"y = (a if c else b) + 1",
           "y = \\left(\\begin{cases} a & \\text{if } c \\\\ b & \\text{otherwise} "
           "\\end{cases}\\right) + 1",
           "y = \\left(\\begin{cases} a & \\text{if } c \\\\ b & \\text{otherwise} "
           "\\end{cases}\\right) + 1"},
          {"x += dt * v", "x \\leftarrow x + \\mathit{dt}\\,v",
           "x \\leftarrow x + \\operatorname{dt}v"},
          // A call of a call is drawn whole.
          {"y = f(a)(b)", "y = f\\left(a\\right)\\left(b\\right)",
           "y = \\operatorname{f}\\left(a\\right)\\left(b\\right)"},
          {"de = mc.grad().as_scanner()(mol)",
           "\\mathit{de} = \\operatorname{as\\_scanner}\\left(\\operatorname{grad}\\left("
           "\\mathit{mc}\\right)\\right)\\left(\\mathit{mol}\\right)",
           "\\operatorname{de} = \\operatorname{as\\_scanner}\\left(\\operatorname{grad}\\left("
           "\\operatorname{mc}\\right)\\right)\\left(\\operatorname{mol}\\right)"},
          {"z = x[i](y)", "z = x_{i}\\left(y\\right)", "z = x_{i}\\left(y\\right)"},
          // An equality used as a value is a test, in an Iverson bracket; the statement's
          // own equations stay equations.
          {"stars = (y == 0)", "\\mathit{stars} = \\left[y = 0\\right]",
           "\\operatorname{stars} = \\left[y = 0\\right]"},
          {"q = a == b", "q = \\left[a = b\\right]", "q = \\left[a = b\\right]"},
          {"d = data[objtype == 6]", "d = \\mathit{data}_{\\left[\\mathit{objtype} = 6\\right]}",
           "d = \\operatorname{data}_{\\left[\\operatorname{objtype} = 6\\right]}"},
          {"ok = n % 2 == 0 and x > 0", "\\mathit{ok} = \\left[n \\bmod 2 = 0\\right] \\land x > 0",
           "\\operatorname{ok} = \\left[n \\bmod 2 = 0\\right] \\land x > 0"},
          {"E == m*c**2", "E = mc^{2}", "E = mc^{2}"},
          {"a == b == c", "a = b = c", "a = b = c"},
          {"eq_energy = E == m*c**2", "E = mc^{2}", "E = mc^{2}"},
      },
      MetadataIndex::with_builtins());
}

// Each row: the textbook drawing and the plain one, the same in both languages unless a
// drawing of the extended language is given.
struct BothLanguagesRow {
  std::string_view source;
  std::string_view textbook;
  std::string_view plain;
  // Left out, this is an empty view, which expect_in_both_languages takes to mean the same drawing
  // as in the core language.
  std::string_view extended_textbook = {};
  std::string_view extended_plain = {};
};

// Draws every source four times, once for each pairing of language and style, so a rule meant for
// one of them cannot quietly change another.
void expect_in_both_languages(const std::vector<BothLanguagesRow>& rows,
                              const MetadataIndex& index) {
  const RenderOptions textbook = textbook_options();
  for (const BothLanguagesRow& row : rows) {
    SCOPED_TRACE(row.source);
    EXPECT_EQ(render_source(row.source, index, textbook).latex, row.textbook);
    EXPECT_EQ(render_source(row.source, index).latex, row.plain);
    // The fallback is decided separately for each style, so a row can state a difference for one
    // extended column and leave the other to the core column.
    EXPECT_EQ(render_extended(row.source, index, textbook).latex,
              row.extended_textbook.empty() ? row.textbook : row.extended_textbook);
    EXPECT_EQ(render_extended(row.source, index).latex,
              row.extended_plain.empty() ? row.plain : row.extended_plain);
  }
}

// A bare \frac{a}{b}^{2} leaves open whether the square belongs to the whole quotient, so brackets
// are put back although this style drops them elsewhere. One pair is enough: ((a/b))**n gets a
// single pair here and both of its own in the plain style. Under a root the bar does the grouping.
TEST(RenderStatement, TextbookQuotientAsTheBaseOfAPowerKeepsItsBrackets) {
  // The Rayleigh row needs all four columns because the languages group -1/2 differently: the core
  // one draws the minus sign in front of the fraction, the extended one puts -1 in the numerator.
  // Both are exponents, so the textbook style leaves out the brackets around either.
  expect_in_both_languages(
      {
          {"k = (n*np.pi/Lx)**2", R"(k = \left(\frac{n\pi}{\mathit{Lx}}\right)^{2})",
           R"(k = \left(\frac{n\operatorname{pi}}{\operatorname{Lx}}\right)^{2})"},
          {"g = (Rayleigh / Prandtl)**(-1/2)",
           R"(g = \left(\frac{\mathit{Rayleigh}}{\mathit{Prandtl}}\right)^{-\frac{1}{2}})",
           R"(g = \left(\frac{\operatorname{Rayleigh}}{\operatorname{Prandtl}}\right)^{\left(-\frac{1}{2}\right)})",
           R"(g = \left(\frac{\mathit{Rayleigh}}{\mathit{Prandtl}}\right)^{\frac{-1}{2}})",
           R"(g = \left(\frac{\operatorname{Rayleigh}}{\operatorname{Prandtl}}\right)^{\left(\frac{-1}{2}\right)})"},
          {"y = ((a/b))**n", R"(y = \left(\frac{a}{b}\right)^{n})",
           R"(y = \left(\left(\frac{a}{b}\right)\right)^{n})"},
          // Unchanged: single atoms go bare, a root's bar brackets its base.
          {"y = (a*b)**2", R"(y = \left(ab\right)^{2})", R"(y = \left(ab\right)^{2})"},
          {"y = x**2", "y = x^{2}", "y = x^{2}"},
          {"y = a/b**2", R"(y = \frac{a}{b^{2}})", R"(y = \frac{a}{b^{2}})"},
          {"y = np.exp(x)**2", "y = {e^{x}}^{2}", "y = {e^{x}}^{2}"},
          {"y = (a/b)**0.5", R"(y = \sqrt{\frac{a}{b}})", R"(y = \left(\frac{a}{b}\right)^{0.5})"},
          // So does a quotient under a subscript or a transpose.
          {"v = ((a/b))[0]", R"(v = \left(\frac{a}{b}\right)_{0})",
           R"(v = \left(\left(\frac{a}{b}\right)\right)_{0})"},
      },
      MetadataIndex::with_builtins());
}

// Goes through the extended language, where .T becomes \top; the core language draws a product
// such as C.T @ C as text. The plain drawing must show one pair of brackets too, not the source's
// pair and an added one.
TEST(RenderStatement, TextbookQuotientUnderATransposeKeepsItsBrackets) {
  const RenderOptions styled = textbook_options();
  EXPECT_EQ(render_extended("G = (a/b).T @ C", MetadataIndex::with_builtins(), styled).latex,
            R"(G = \left(\frac{a}{b}\right)^{\top}C)");
  EXPECT_EQ(render_extended("G = (a/b).T @ C", MetadataIndex::with_builtins()).latex,
            R"(G = \left(\frac{a}{b}\right)^{\top}C)");
}

TEST(RenderStatement, TextbookNamesThatReadLikeOperatorsAreNames) {
  expect_in_both_languages(
      {
          {"max_timestep = 0.125", R"(\mathit{max}_{\mathrm{timestep}} = 0.125)",
           R"(\operatorname{max}_{timestep} = 0.125)"},
          {"y = exp_lam_p + log_V_sphere",
           R"(y = \mathit{exp}_{\lambda,p} + \mathit{log}_{V,\mathrm{sphere}})",
           R"(y = \operatorname{exp}_{lamp} + \operatorname{log}_{Vsphere})"},
          {"y = min_dist + det_J + sin_table * cos_vals",
           R"(y = \mathit{min}_{\mathrm{dist}} + \mathit{det}_{J} + \mathit{sin}_{\mathrm{table}}\,\mathit{cos}_{\mathrm{vals}})",
           R"(y = \operatorname{min}_{dist} + \operatorname{det}_{J} + \operatorname{sin}_{table}\operatorname{cos}_{vals})"},
          // Unchanged: calls, with or without a template, and other names.
          {"y = max(a, b) + exp(x)", R"(y = \operatorname{max}\left(a, b\right) + e^{x})",
           R"(y = \operatorname{max}\left(a, b\right) + e^{x})"},
          {"y = log_V(x)", R"(y = \operatorname{log\_V}\left(x\right))",
           R"(y = \operatorname{log\_V}\left(x\right))"},
          {"y = lambda_ * omega * alpha", R"(y = \lambda\omega\alpha)",
           R"(y = \lambda_{}\omega\alpha)"},
      },
      MetadataIndex::with_builtins());
}

TEST(RenderStatement, TextbookConstantsNamesTheSourceBindsAreVariables) {
  // The source binds pi and inf (pi = 0, for inf in ...): the engine records them.
  MetadataIndex index = MetadataIndex::with_builtins();
  index.bind("pi");
  index.bind("inf");
  expect_in_both_languages(
      {
          {"pi = 0", R"(\mathit{pi} = 0)", R"(\operatorname{pi} = 0)"},
          {"y = 2 * pi * inf", R"(y = 2\mathit{pi}\,\mathit{inf})",
           R"(y = 2\operatorname{pi}\operatorname{inf})"},
          // Unchanged: a library constant, the Greek letter as a base, other Greek letters.
          {"y = np.pi * math.inf", R"(y = \pi\infty)",
           R"(y = \operatorname{pi}\operatorname{inf})"},
          {"y = pi_0 + alpha", R"(y = \pi_{0} + \alpha)", R"(y = \operatorname{pi}_{0} + \alpha)"},
      },
      index);
  // Without the binding, the names are the constants.
  EXPECT_EQ(
      render_source("y = 2 * pi * inf", MetadataIndex::with_builtins(), textbook_options()).latex,
      R"(y = 2\pi\infty)");
}

// A factor beside a word of several letters is set apart by a thin space, so that
// density * temperature does not read as one word; a number before a word needs none.
TEST(RenderStatement, TextbookWordsDoNotRunTogether) {
  expect_in_both_languages(
      {
          {"q = density * temperature", R"(q = \mathit{density}\,\mathit{temperature})",
           R"(q = \operatorname{density}\operatorname{temperature})"},
          {"Q = m * cp * dT", R"(Q = m\,\mathit{cp}\,\mathit{dT})",
           R"(Q = m\operatorname{cp}\operatorname{dT})"},
          {"F = 2 * mass * g", R"(F = 2\mathit{mass}\,g)", R"(F = 2\operatorname{mass}g)"},
          {"q = h_conv * area * (T_s - T_inf)",
           R"(q = h_{\mathrm{conv}}\,\mathit{area}\,\left(T_{s} - T_{\mathrm{inf}}\right))",
           R"(q = h_{conv}\operatorname{area}\left(T_{s} - T_{inf}\right))"},
          {"E = rho * vol**2 * c_p * dT", R"(E = \rho\,\mathit{vol}^{2}\,c_{p}\,\mathit{dT})",
           R"(E = \rho\operatorname{vol}^{2}c_{p}\operatorname{dT})"},
          {"y = x / mass / volume", R"(y = \frac{x}{\mathit{mass}\,\mathit{volume}})",
           R"(y = \frac{\frac{x}{\operatorname{mass}}}{\operatorname{volume}})"},
          // Unchanged: letters, Greek letters, subscripted letters, a number after a word.
          {"E = k * T_room**2", R"(E = kT_{\mathrm{room}}^{2})", R"(E = kT_{room}^{2})"},
          {"P = rho_0 * g * h", R"(P = \rho_{0}gh)", R"(P = \rho_{0}gh)"},
          {"y = mass * 2", R"(y = \mathit{mass} \cdot 2)", R"(y = \operatorname{mass} \cdot 2)"},
      },
      MetadataIndex::with_builtins());
  // A visible sign is the sign asked for, word or not.
  EXPECT_EQ(render_source("q = density * temperature", MetadataIndex::with_builtins(),
                          textbook_options(Multiplication::Cdot))
                .latex,
            R"(q = \mathit{density} \cdot \mathit{temperature})");
}

// A run of divisions is one fraction over the product of the divisors: a / b / c is
// a / (b c), each divisor bracketed as a factor is; a divisor that is itself a quotient, or
// a product after a division, is no run.
TEST(RenderStatement, TextbookDivisionChainsAreOneFraction) {
  expect_in_both_languages(
      {
          {"y = a / b / c", R"(y = \frac{a}{bc})", R"(y = \frac{\frac{a}{b}}{c})"},
          {"q = k * A * dT / L / t", R"(q = \frac{kA\,\mathit{dT}}{Lt})",
           R"(q = \frac{\frac{kA\operatorname{dT}}{L}}{t})"},
          {"y = a / (b + c) / d", R"(y = \frac{a}{\left(b + c\right)d})",
           R"(y = \frac{\frac{a}{\left(b + c\right)}}{d})"},
          {"y = a / b / (c - d)", R"(y = \frac{a}{b\,\left(c - d\right)})",
           R"(y = \frac{\frac{a}{b}}{\left(c - d\right)})"},
          {"y = a / b / -c", R"(y = \frac{a}{b\,\left(-c\right)})",
           R"(y = \frac{\frac{a}{b}}{-c})"},
          {"y = a / 2 / 3", R"(y = \frac{a}{2 \cdot 3})", R"(y = \frac{\frac{a}{2}}{3})"},
          {"y = a / (b * c) / d", R"(y = \frac{a}{bcd})",
           R"(y = \frac{\frac{a}{\left(bc\right)}}{d})"},
          {"y = a / b / c**2", R"(y = \frac{a}{bc^{2}})", R"(y = \frac{\frac{a}{b}}{c^{2}})"},
          {"y = (a + b) / 2 / n", R"(y = \frac{a + b}{2n})",
           R"(y = \frac{\frac{\left(a + b\right)}{2}}{n})"},
          // No run: a quotient as the divisor, a factor between the divisions.
          {"y = a / (b / c)", R"(y = \frac{a}{\frac{b}{c}})",
           R"(y = \frac{a}{\left(\frac{b}{c}\right)})"},
          {"y = a / b * c / d", R"(y = \frac{\frac{a}{b}c}{d})", R"(y = \frac{\frac{a}{b}c}{d})"},
      },
      MetadataIndex::with_builtins());
  EXPECT_EQ(render_source("y = a / b / c", MetadataIndex::with_builtins(),
                          textbook_options(Multiplication::Times))
                .latex,
            R"(y = \frac{a}{b \times c})");
}

// A whole number written with its point is drawn without it, and the imaginary unit alone
// is i; the value stays a float, or 1j.
TEST(RenderStatement, TextbookNumbersAsAScientistWritesThem) {
  expect_in_both_languages(
      {
          {"E_L = -70.", R"(E_{L} = -70)", R"(E_{L} = -70.)"},
          {"w = 2. * x", R"(w = 2x)", R"(w = 2.x)"},
          {"y = 1. / tau", R"(y = \frac{1}{\tau})", R"(y = \frac{1.}{\tau})"},
          // Unchanged: a fraction part, even of naught.
          {"y = 0.5 + 1.0", R"(y = 0.5 + 1.0)", R"(y = 0.5 + 1.0)"},
      },
      MetadataIndex::with_builtins());
  expect_styles_of(
      {
          {"z = 1j * omega", R"(z = \mathrm{i}\omega)", R"(z = 1i\omega)"},
          {"s = 3. - 1J", R"(s = 3 - \mathrm{i})", R"(s = 3. - 1i)"},
          {"c = 1.j", R"(c = \mathrm{i})", R"(c = 1.i)"},
          {"w = 2j + 1.5j", R"(w = 2\mathrm{i} + 1.5\mathrm{i})", R"(w = 2i + 1.5i)"},
          {"a = 2.e5", R"(a = 2 \times 10^{5})", R"(a = 2. \times 10^{5})"},
          {"r = (1j)**2", R"(r = \mathrm{i}^{2})", R"(r = \left(1i\right)^{2})"},
          {"r = (2j)**2 + 2j**2",
           R"(r = \left(2\mathrm{i}\right)^{2} + \left(2\mathrm{i}\right)^{2})",
           R"(r = \left(2i\right)^{2} + \left(2i\right)^{2})"},
          {"u = .5 + 2.", R"(u = .5 + 2)", R"(u = .5 + 2.)"},
      },
      MetadataIndex::with_builtins());
}

// A unit of the index's table times or over a number is drawn upright after a thin space,
// the quantity's units in one \mathrm{}, a divisor's with a negative power.
TEST(RenderStatement, TextbookUnitsAfterANumber) {
  expect_in_both_languages(
      {
          {"V_L = -70. * mV", R"(V_{L} = -70\,\mathrm{mV})",
           R"(V_{L} = -\left(70.\operatorname{mV}\right))", "", R"(V_{L} = -70.\operatorname{mV})"},
          {"timestep = 600 * second", R"(\mathit{timestep} = 600\,\mathrm{s})",
           R"(\operatorname{timestep} = 600\operatorname{second})"},
          {"k_on = 0.2/umolar/second", R"(k_{\mathrm{on}} = 0.2\,\mathrm{\mu M^{-1}\,s^{-1}})",
           R"(k_{on} = \frac{\frac{0.2}{\operatorname{umolar}}}{\operatorname{second}})"},
          {"rate = 0.2*umolar/second", R"(\mathit{rate} = 0.2\,\mathrm{\mu M\,s^{-1}})",
           R"(\operatorname{rate} = \frac{0.2\operatorname{umolar}}{\operatorname{second}})"},
          {"Cm = 1*ufarad*cm**-2 * area",
           R"(\mathit{Cm} = 1\,\mathrm{\mu F\,cm^{-2}}\,\mathit{area})",
           R"(\operatorname{Cm} = 1\operatorname{ufarad}\operatorname{cm}^{-2}\operatorname{area})"},
          {"D = 0.6 * um**2 / ms", R"(D = 0.6\,\mathrm{\mu m^{2}\,ms^{-1}})",
           R"(D = \frac{0.6\operatorname{um}^{2}}{\operatorname{ms}})"},
          {"dt = T / (100 * kelvin)", R"(\mathit{dt} = \frac{T}{100\,\mathrm{K}})",
           R"(\operatorname{dt} = \frac{T}{\left(100\operatorname{kelvin}\right)})"},
          // No number, a power that is no whole number, a name that is no unit: names.
          {"x = v / mV", R"(x = \frac{v}{\mathit{mV}})", R"(x = \frac{v}{\operatorname{mV}})"},
          {"y = 2 * cm**p", R"(y = 2\mathit{cm}^{p})", R"(y = 2\operatorname{cm}^{p})"},
          {"z = 3 * mass * mV", R"(z = 3\mathit{mass}\,\mathit{mV})",
           R"(z = 3\operatorname{mass}\operatorname{mV})"},
      },
      MetadataIndex::with_builtins());
  // A name the source binds, or that has symbol metadata, is no unit.
  MetadataIndex index = MetadataIndex::with_builtins();
  index.bind("mV");
  index.insert(SymbolMetadata{"ms", R"(m_{s})", std::nullopt, std::nullopt, {}});
  // A sidecar's units join the table.
  index.insert(metadata::UnitMetadata{"mmHg", "mmHg"});
  expect_rows({{"E = -70 * mV", R"(E = -70\mathit{mV})"},
               {"p_bath = 760 * mmHg", R"(p_{\mathrm{bath}} = 760\,\mathrm{mmHg})"},
               {"m = 2 * ms * nS", R"(m = 2m_{s}\,\mathit{nS})"},
               {"t = 5 * second", R"(t = 5\,\mathrm{s})"}},
              index, textbook_options());
}

// An index joins a name's subscript of upright labels; a name whose subscript holds letters,
// digits or Greek letters is bracketed, so that two subscripts never stack into one run.
TEST(RenderStatement, TextbookIndicesOfASubscriptedName) {
  expect_in_both_languages(
      {
          {"y = a_res[0, 1]", R"(y = a_{\mathrm{res},0,1})", R"(y = {a_{res}}_{0,1})"},
          {"q = h * (T_wall[i] - T_fluid[i])",
           R"(q = h\,\left(T_{\mathrm{wall},i} - T_{\mathrm{fluid},i}\right))",
           R"(q = h\left({T_{wall}}_{i} - {T_{fluid}}_{i}\right))"},
          {"y = q_max[i][j]", R"(y_{j} = q_{\mathrm{max},i,j})", R"(y_{j} = {{q_{max}}_{i}}_{j})",
           R"(y = q_{\mathrm{max},i,j})", R"(y = {{q_{max}}_{i}}_{j})"},
          {"y = x_i[j]", R"(y_{j} = \left(x_{i}\right)_{j})", R"(y_{j} = {x_{i}}_{j})",
           R"(y = \left(x_{i}\right)_{j})", R"(y = {x_{i}}_{j})"},
          {"y = u_alpha[0] + v0[1]", R"(y = \left(u_{\alpha}\right)_{0} + \left(v_{0}\right)_{1})",
           R"(y = {u_{\alpha}}_{0} + v0_{1})"},
          {"y = T_wall_2[0]", R"(y = \left(T_{\mathrm{wall},2}\right)_{0})",
           R"(y = {T_{wall2}}_{0})"},
          // A target that takes the value's indices is drawn so too.
          {"dT_axial = T_fluid[i + 1] - T_fluid[i]",
           R"(\mathit{dT}_{\mathrm{axial},i} = T_{\mathrm{fluid},i + 1} - T_{\mathrm{fluid},i})",
           R"({dT\_axial}_{i} = {T_{fluid}}_{i + 1} - {T_{fluid}}_{i})",
           R"(\mathit{dT}_{\mathrm{axial}} = T_{\mathrm{fluid},i + 1} - T_{\mathrm{fluid},i})",
           R"(\operatorname{dT}_{axial} = {T_{fluid}}_{i + 1} - {T_{fluid}}_{i})"},
          {"v0 = x[i]", R"(\left(v_{0}\right)_{i} = x_{i})", R"(v0_{i} = x_{i})",
           R"(v_{0} = x_{i})", R"(v0 = x_{i})"},
          // An index is drawn as the name it is, as anywhere else in the formula.
          {"y = m[i_max, cas_idx]",
           R"(y_{i_{\mathrm{max}},\mathit{cas}_{\mathrm{idx}}} = m_{i_{\mathrm{max}},\mathit{cas}_{\mathrm{idx}}})",
           R"(y_{i\_max,cas\_idx} = m_{i\_max,cas\_idx})",
           R"(y = m_{i_{\mathrm{max}},\mathit{cas}_{\mathrm{idx}}})", R"(y = m_{i\_max,cas\_idx})"},
          // Unchanged: a name without a subscript, and one drawn by its metadata.
          {"y = rho[i]", R"(y_{i} = \rho_{i})", R"(y_{i} = \rho_{i})", R"(y = \rho_{i})",
           R"(y = \rho_{i})"},
      },
      MetadataIndex::with_builtins());
  MetadataIndex index = MetadataIndex::with_builtins();
  index.insert(SymbolMetadata{"c_s", R"(c_{\mathrm{s}})", std::nullopt, std::nullopt, {}});
  expect_rows({{"y = c_s[0]", R"(y = {c_{\mathrm{s}}}_{0})"}}, index, textbook_options());
}

TEST(RenderStatement, ModulesAreTheNamesTheIndexHolds) {
  // The layer added to the built-ins has one module and one function keyed by its dotted path,
  // while light, model and solver are not declared as modules. The pairs of drawings below differ
  // in nothing but that.
  MetadataIndex index = MetadataIndex::with_builtins();
  index.insert(
      FunctionMetadata{"solver.step", "S\\left({0}\\right)", std::nullopt, std::nullopt, {}});
  // The flag says whether the name is a module; LibraryKnowledgeComesFromTheIndex passes false to
  // take that status away from np.
  index.insert(metadata::ModuleMetadata{"const", true});
  const RenderOptions options;
  // An imported name's attribute is drawn by its own name; any other object stays.
  EXPECT_EQ(render_extended("E = m * const.c**2", index, options).latex,
            "E = m\\operatorname{c}^{2}");
  // light is no module, so it stays in front of the dot; dropping it would leave a c that could
  // belong to anything.
  EXPECT_EQ(render_extended("E = m * light.c**2", index, options).latex,
            "E = m\\operatorname{light}.\\operatorname{c}^{2}");
  EXPECT_EQ(render_extended("y = const.f(x)", index, options).latex,
            "y = \\operatorname{f}\\left(x\\right)");
  // For an object that is no module, a method call reads as a function of that object, so model
  // becomes the first argument ahead of x.
  EXPECT_EQ(render_extended("y = model.f(x)", index, options).latex,
            "y = \\operatorname{f}\\left(\\operatorname{model}, x\\right)");
  // A method declared by its whole path keeps its template, unless keywords are given.
  EXPECT_EQ(render_extended("y = solver.step(x)", index, options).latex, "y = S\\left(x\\right)");
  // The template has no place for dt, and using it would lose the keyword. The call is therefore
  // drawn in the default way, with solver as first argument and dt=h at the end.
  EXPECT_EQ(render_extended("y = solver.step(x, dt=h)", index, options).latex,
            "y = \\operatorname{step}\\left(\\operatorname{solver}, x, \\mathrm{dt}=h\\right)");
}

TEST(RenderStatement, LibraryKnowledgeComesFromTheIndex) {
  // A layer over the built-ins: xp is a module with its own constant and sum, np is none,
  // and np.sum takes its start as a keyword.
  MetadataIndex index = MetadataIndex::with_builtins();
  // Later entries override the built-in ones, which is what lets np lose its module status and nan
  // get a new symbol while inf keeps \infty.
  index.insert(metadata::ModuleMetadata{"xp", true});
  index.insert(metadata::ModuleMetadata{"np", false});
  // A constant is keyed by its full path or by a bare name: xp.pi needs the prefix, nan is found
  // without one.
  index.insert(metadata::ConstantMetadata{"xp.pi", "\\pi"});
  index.insert(metadata::ConstantMetadata{"nan", "\\mathrm{NaN}"});
  index.insert(metadata::BigOperatorMetadata{"xp.sum", metadata::BigOperatorKind::Sum,
                                             metadata::StartArgument::None});
  // Declaring np.sum as a product is deliberate: the expected \prod can come only from this entry,
  // not from the word sum. The keyword start is then joined to it with \cdot instead of +.
  index.insert(metadata::BigOperatorMetadata{"np.sum", metadata::BigOperatorKind::Product,
                                             metadata::StartArgument::Keyword});
  // xp is a module without a constant named e, so xp.e is drawn as \operatorname{e}; np.pi keeps
  // its object because np no longer counts as a module.
  expect_styles_of(
      {
          {"a = xp.pi * r**2", "a = \\pi r^{2}", "a = \\operatorname{pi}r^{2}"},
          {"a = np.pi * xp.e", "a = \\mathit{np}.\\operatorname{pi}\\operatorname{e}",
           "a = \\operatorname{np}.\\operatorname{pi}\\operatorname{e}"},
          {"y = nan + inf", "y = \\mathrm{NaN} + \\infty",
           "y = \\operatorname{nan} + \\operatorname{inf}"},
          {"s = xp.sum(x for x in xs)", "s = \\sum_{x \\in \\mathit{xs}} x",
           "s = \\sum_{x \\in \\operatorname{xs}} x"},
          {"s = np.sum((x for x in xs), start=2)", "s = 2 \\cdot \\prod_{x \\in \\mathit{xs}} x",
           "s = 2 \\cdot \\prod_{x \\in \\operatorname{xs}} x"},
      },
      index);
  // Without the built-in layer nothing is a module, a constant or a sum.
  EXPECT_EQ(
      render_extended("s = sum(np.pi for x in xs)", MetadataIndex{}, textbook_options()).latex,
      "s = \\operatorname{sum}\\left(\\left\\{\\mathit{np}.\\operatorname{pi} \\mid x "
      "\\in \\mathit{xs}\\right\\}\\right)");
}

// A contraction removes the index shared by neighbours and passes the rest to the target:
// A_{ij}B_{jk} loses j and leaves P_{ik}, and with D_{kl} added k goes too, leaving Q_{il}. A
// number carries no indices, so 2 @ A hands on i and j unchanged.
TEST(RenderStatement, TensorIndicesContractAndTravel) {
  // In a sum, one operand with explicit indices is enough to draw them on the others: x + A[i, j]
  // gives x_{ij}. A + x names none, so nothing is drawn. In a[i][j][k] the target takes the
  // outermost k alone. A @ D has no common index, so all four are kept and one warning is
  // reported.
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
          {"z = a[i].real", "z_{i} = \\operatorname{real}"},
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
  // Starts from the tensors so that the rows for A and B can be compared with the undeclared names
  // beside them.
  MetadataIndex index = tensor_index();
  // k and x1 get LaTeX that differs from their source names, which shows that the drawn form is
  // what reaches the target, as in y_{\kappa} for x[k].
  index.insert(SymbolMetadata{"k", "\\kappa", std::nullopt, std::nullopt, {}});
  index.insert(SymbolMetadata{"x1", "x_{1}", std::nullopt, std::nullopt, {}});
  // Numbers, slices, strings, masks and calls pick out elements and stay where they are written,
  // so x[i, 0] hands on i alone and a[i][0] nothing. Two single symbols such as \mu\nu can stand
  // side by side; x_{1} next to \kappa needs the comma to be told apart.
  expect_rows(
      {
          {"y = x[0]", "y = x_{0}"},
          {"z = a[0] + b", "z = a_{0} + b"},
          {"cv = 1.5 - a_res[2,0]", "\\operatorname{cv} = 1.5 - {a_{res}}_{2,0}"},
          {"rpsf = data['rpsf']", "\\operatorname{rpsf} = \\operatorname{data}_{\\text{rpsf}}"},
          {"peak_freq = freqs[np.argmax(power[pos_mask])]",
           "\\operatorname{peak}_{freq} = "
           "\\operatorname{freqs}_{\\operatorname{argmax}\\left(\\operatorname{power}_{pos\\_mask}"
           "\\right)}"},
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

// In the extended language a named index travels (to the target, across a sum, into a
// contraction) only from a declared tensor or in an index equation, whose target is indexed by
// names the value indexes with; None and the target's own name never travel. The core
// language lets every named index travel, as before.
TEST(RenderStatement, ExtendedIndicesTravelOnlyForTensorsAndIndexEquations) {
  struct Row {
    std::string_view source;
    std::string_view textbook;
    std::string_view plain;
    std::string_view core;
  };
  const Row rows[] = {
      // A mask, a position, an added axis and the target's own name stay where written; the
      // textbook style draws an index as the name it is.
      {"f = f[cutoff]", R"x(f \leftarrow f_{\mathit{cutoff}})x", R"x(f \leftarrow f_{cutoff})x",
       "f_{cutoff} = f_{cutoff}"},
      {"w = x[i] - x0", "w = x_{i} - x_{0}", "w = x_{i} - x0", "w_{i} = x_{i} - x0_{i}"},
      {"omega = np.linspace(0, 1, 1000)[:, None] + 1j*eta",
       R"x(\omega = \operatorname{linspace}\left(0, 1, 1000\right)_{:,\mathrm{None}} + \mathrm{i}\eta)x",
       R"x(\omega = \operatorname{linspace}\left(0, 1, 1000\right)_{:,None} + 1i\operatorname{eta})x",
       R"x(\omega = \text{np.linspace(0, 1, 1000)[:, None] + 1j*eta})x"},
      {"i = a[i]", R"x(i \leftarrow a_{i})x", R"x(i \leftarrow a_{i})x", "i_{i} = a_{i}"},
      {"y = M[i, j] @ x[j]", "y = M_{ij}x_{j}", "y = M_{ij}x_{j}", "y_{i} = M_{ij}x_{j}"},
      {"y[k] = a[j] + b", "y_{k} = a_{j} + b", "y_{k} = a_{j} + b", "y_{k} = a_{j} + b_{j}"},
      // A declared tensor's indices travel, but not None.
      {"A[i, j] + B", "A_{ij} + B_{ij}", "A_{ij} + B_{ij}", "A_{ij} + B_{ij}"},
      {"z = x + A[i, j]", "z_{ij} = x_{ij} + A_{ij}", "z_{ij} = x_{ij} + A_{ij}",
       "z_{ij} = x_{ij} + A_{ij}"},
      {"z = A[i, None] + x", R"x(z_{i} = A_{i,\mathrm{None}} + x_{i})x",
       "z_{i} = A_{i,None} + x_{i}", "z_{i,None} = A_{i,None} + x_{i,None}"},
      // Index equations; a recurrence and a slice update stay as they were.
      {"y[i] = M[i, j] @ x[j]", "y_{i} = M_{ij}x_{j}", "y_{i} = M_{ij}x_{j}",
       "y_{i} = M_{ij}x_{j}"},
      {"y[i] = x[i] + b", "y_{i} = x_{i} + b_{i}", "y_{i} = x_{i} + b_{i}",
       "y_{i} = x_{i} + b_{i}"},
      {"a[i] = a[i - 1] + 1", "a_{i} = a_{i - 1} + 1", "a_{i} = a_{i - 1} + 1",
       "a_{i} = a_{i - 1} + 1"},
      {"u[1:-1] = u[1:-1] + r * u[2:]", R"x(u_{1:-1} \leftarrow u_{1:-1} + ru_{2:})x",
       R"x(u_{1:-1} \leftarrow u_{1:-1} + ru_{2:})x",
       R"x(\text{u[1:-1]} = \text{u[1:-1] + r * u[2:]})x"},
  };
  const MetadataIndex index = tensor_index();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source);
    const Rendered textbook = render_extended(row.source, index, textbook_options());
    EXPECT_EQ(textbook.latex, row.textbook);
    EXPECT_EQ(textbook.messages, std::vector<std::string>{});
    EXPECT_EQ(render_extended(row.source, index).latex, row.plain);
    EXPECT_EQ(render_source(row.source, index).latex, row.core);
  }
}

TEST(RenderStatement, DiagnosticsOfTheRenderer) {
  MetadataIndex index = MetadataIndex::with_builtins();
  // pair asks for a second argument that pair(x) does not have. The gap is filled with nothing,
  // leaving "x + ", and the warning says which argument was missing.
  index.insert(FunctionMetadata{"pair", "{0} + {1}", std::nullopt, std::nullopt, {}});
  // The number does not fit in 64 bits. It is held at the largest value, 18446744073709551615,
  // instead of wrapping round to a small one that could pick a real argument by accident.
  index.insert(
      FunctionMetadata{"big", "[{99999999999999999999999}]", std::nullopt, std::nullopt, {}});
  // Doubled braces stand for one literal brace, so {{{0}}} gives {x}. A pair that holds no number,
  // an empty pair and a lone opening brace are copied as they are and cause no warning.
  index.insert(FunctionMetadata{"braces", "{{{0}}} {x} {} {", std::nullopt, std::nullopt, {}});
  // An entry without a template falls back to the default drawing of a call, both for bare(x) and
  // for np.bare(x).
  index.insert(FunctionMetadata{"bare", std::nullopt, std::nullopt, std::nullopt, {}});
  // The low value of 3 makes the drawn x + 1 bind loosely, so as a factor it is bracketed:
  // 2\left(x + 1\right).
  index.insert(FunctionMetadata{"loose", "{0} + 1", std::nullopt, std::uint8_t{3}, {}});
  // A statement with nothing after its = still draws an empty \text{} and warns, so a missing
  // value does not go unnoticed.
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

// Calls render_expr on a hand-built tree, which gives two unsupported arguments with known texts
// and keeps lowering out of the result.
TEST(RenderExpr, DiagnosticsFollowArgumentOrderThenTemplate) {
  MetadataIndex index;
  // The template skips argument 1 and asks for an argument 2 that does not exist, so it shows both
  // an unused argument and a missing one.
  index.insert(FunctionMetadata{"f", "{2}{0}", std::nullopt, std::nullopt, {}});
  std::vector<ir::ExprPtr> args;
  args.push_back(ir::make_expr(ir::Unsupported{"u1"}));
  args.push_back(ir::make_expr(ir::Unsupported{"u2"}));
  const ir::ExprPtr call = ir::make_expr(ir::Call{ir::make_expr(ir::Name{"f"}), std::move(args)});
  const RenderedExpr r = render_expr(*call, index, {}, Syntax::Core, {}, 1, 2);
  // u2 does not appear in the LaTeX because the template does not use it, yet its warning is still
  // expected below: arguments are drawn before the template is filled.
  EXPECT_EQ(r.latex, "\\text{u1}");
  // Fatal, since the next lines index into the vector.
  ASSERT_EQ(r.diagnostics.size(), 3u);
  EXPECT_EQ(r.diagnostics[0].message, "unsupported expression: u1");
  EXPECT_EQ(r.diagnostics[1].message, "unsupported expression: u2");
  EXPECT_EQ(r.diagnostics[2].code, "quillane::template-arity");
}

// A sum renders each operand twice; done literally, nesting doubles the work at
// every level. Sixty levels finish only if results are reused.
TEST(RenderStatement, NestedSumsRenderInLinearTime) {
  // The source and its expected LaTeX grow side by side. The innermost x has no index of its own
  // and takes i from A.
  std::string source = "A[i] + x";
  std::string latex = "A_{i} + x_{i}";
  for (int level = 0; level < 60; ++level) {
    // The minus sign forces brackets at every level, so both styles draw the same text, and B[i]
    // makes each level a sum with an explicit index. Drawing both operands twice per level would
    // mean about 2^60 drawings of the core.
    source = "-(" + source + ") + B[i]";
    latex = "-\\left(" + latex + "\\right) + B_{i}";
  }
  for (const RenderOptions& options : {RenderOptions{}, textbook_options()}) {
    // An empty index is enough: the core language lets i travel from undeclared names, so y gets
    // its subscript.
    const Rendered r = render_source("y = " + source, MetadataIndex{}, options);
    EXPECT_EQ(r.latex, "y_{i} = " + latex);
    EXPECT_TRUE(r.messages.empty());
  }

  // A subscript under an attribute: the sum's operand a[...].real is drawn as real; its
  // subscript holds the next sum, rendered once although the outer sum probes it.
  std::string postfix = "z";
  for (int level = 0; level < 60; ++level) {
    // Each level nests the previous sum inside a subscript, which tests the path through a
    // subscript and an attribute instead of brackets.
    postfix = "a[" + postfix + "].real + z";
  }
  const Rendered nested = render_source("y = " + postfix, MetadataIndex{});
  // The drawn text is short because the core language shows an attribute by its own name, so what
  // this checks is that the probing ends quickly and reports nothing.
  EXPECT_EQ(nested.latex, "y = \\operatorname{real} + z");
  EXPECT_TRUE(nested.messages.empty());
}

// Templates that repeat an argument and indices shared across a sum make LaTeX grow much
// faster than the source; past 16 times the statement's length plus 64 KiB the statement
// is drawn as its text.
TEST(RenderStatement, FormulasThatWouldExplodeAreReported) {
  MetadataIndex index;
  // Each use of f doubles its argument, so LaTeX grows as a power of two while the source grows by
  // three bytes a level.
  index.insert(FunctionMetadata{"f", "{0}{0}", std::nullopt, std::nullopt, {}});
  std::string doubling = "x";
  // With "y = " in front the source has 98 bytes, so its limit is 16 * 98 + 65,536 = 67,104 bytes,
  // against 2^31 for the full drawing.
  for (int level = 0; level < 31; ++level) {
    doubling = "f(" + doubling + ")";  // 2^31 copies of x
  }
  // The second way to explode needs no template: 2,000 operands with 8,000 shared indices come to
  // 16 million drawn indices from a source of tens of kilobytes.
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
    // Repeats the rule of render_statement, so a change to the limit there must be made here too.
    const std::size_t limit = 16 * source.size() + std::size_t{64} * 1024;
    const Rendered r = render_source(source, index);
    // Both sources are free of characters that \text{} would have to escape, so the fallback
    // equals the source letter for letter.
    EXPECT_EQ(r.latex, "\\text{" + source + "}");
    // Exactly one warning is expected, whatever was drawn before the limit was reached.
    EXPECT_EQ(r.messages, std::vector<std::string>{
                              "quillane::unsupported: formula too large to draw: its LaTeX "
                              "would exceed " +
                              std::to_string(limit) + " bytes"});
  }
  // Just below the limit a formula is drawn in full.
  std::string twelve = "x";
  // Twelve doublings give 2^12 = 4,096 copies of x from a source of 41 bytes, whose limit is
  // 66,192 bytes.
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
    std::string textbook = {};  // when the textbook style draws it otherwise
  };
  const Long cases[] = {
      {"a" + repeat(" + a", terms - 1), "a" + repeat(" + a", terms - 1)},
      {"alpha" + repeat(" * alpha", terms - 1), repeat("\\alpha", terms)},
      {"M[i, i]" + repeat(" @ M[i, i]", terms - 1), repeat("M_{ii}", terms)},
      {"2" + repeat(" * 2", terms - 1), "2" + repeat(" \\cdot 2", terms - 1)},
      {"a" + repeat(" / a", terms - 1),
       repeat("\\frac{", terms - 1) + "a" + repeat("}{a}", terms - 1),
       "\\frac{a}{" + repeat("a", terms - 1) + "}"},
      {"mass" + repeat(" * mass", terms - 1), repeat("\\operatorname{mass}", terms),
       "\\mathit{mass}" + repeat("\\,\\mathit{mass}", terms - 1)},
  };
  // The textbook style draws these chains in linear time too.
  for (const RenderOptions& options : {RenderOptions{}, textbook_options()}) {
    for (const Long& c : cases) {
      SCOPED_TRACE(c.source.substr(0, 20));
      const Rendered r = render_source(c.source, MetadataIndex{}, options);
      const std::string& latex =
          options.style == Style::Textbook && !c.textbook.empty() ? c.textbook : c.latex;
      EXPECT_EQ(r.latex.size(), latex.size());
      EXPECT_TRUE(r.latex == latex) << r.latex.substr(0, 80);
      EXPECT_TRUE(r.messages.empty());
    }
  }
}

// The parser bounds postfix chains; trees built by hand need not be, and the
// renderer walks them in loops too.
TEST(RenderExpr, HandBuiltPostfixChains) {
  constexpr std::size_t links = 100'000;
  // Takes the value by move and makes a new "i" node each time, so every link owns its own
  // subscript item.
  const auto subscript = [](ir::ExprPtr value) {
    std::vector<ir::ExprPtr> items;
    items.push_back(ir::make_expr(ir::Name{"i"}));
    return ir::make_expr(ir::Subscript{std::move(value), std::move(items)});
  };
  ir::ExprPtr subscripts = ir::make_expr(ir::Name{"x"});
  ir::ExprPtr mixed = ir::make_expr(ir::Name{"x"});
  // Both chains grow outwards, each new node wrapping the whole previous tree. mixed gains two
  // nodes a turn, a subscript and an attribute, so it reaches 200,000 links.
  for (std::size_t i = 0; i < links; ++i) {
    subscripts = subscript(std::move(subscripts));
    mixed = ir::make_expr(ir::Attribute{subscript(std::move(mixed)), "T"});
  }
  const MetadataIndex index;
  const RenderedExpr nested = render_expr(*subscripts, index, {}, Syntax::Core, {}, 0, 0);
  // Each subscripted base but the innermost is wrapped in braces, since TeX rejects a double
  // subscript. Three links give {{x_{i}}_{i}}_{i}: two opening braces, x_{i}, then two closings.
  std::string expected(links - 1, '{');
  expected += "x_{i}";
  for (std::size_t i = 1; i < links; ++i) {
    expected += "}_{i}";
  }
  // On failure the output starts near the end of the opening braces, where x should stand, instead
  // of at the start of a long run of identical characters.
  EXPECT_TRUE(nested.latex == expected) << nested.latex.substr(links - 3, 40);
  // One entry and not 100,000: the indices are those of the outermost subscript, not a collection
  // from the whole chain.
  EXPECT_EQ(nested.indices, (DrawnIndices{{"i", "i"}}));

  const RenderedExpr alternating = render_expr(*mixed, index, {}, Syntax::Core, {}, 0, 0);
  // An attribute in the core language draws its own name alone, so the chain beneath leaves no
  // trace in the text, but its index and the indexed flag still pass upwards.
  EXPECT_EQ(alternating.latex, "\\operatorname{T}");
  EXPECT_EQ(alternating.indices, (DrawnIndices{{"i", "i"}}));
  EXPECT_TRUE(alternating.indexed);
}

TEST(RenderExpr, NumberUnderscoresAreEscaped) {
  // Built by hand because the core language draws a source such as 1_000_000 as text and would not
  // bring this node to the renderer. The extended language would use thin spaces.
  const ir::ExprPtr number = ir::make_expr(ir::Number{"1_000"});
  EXPECT_EQ(render_expr(*number, MetadataIndex{}, {}, Syntax::Core, {}, 0, 0).latex, "1\\_000");
}

// A group of displays aligns where the renderer says the relation stands, whatever it drew.
TEST(RenderStatement, ReportsWhereItsRelationStands) {
  // An absent sign means that no relation may be reported; before is then not looked at.
  struct Row {
    std::string_view source;
    Syntax syntax;
    std::string_view before;  // the LaTeX before the relation sign
    std::optional<RelationSign> sign;
  };
  // The position is that of the statement's own relation: in v = f(a == b) it is the assignment's
  // sign, not the one inside the call, and in a == b == c the first of the two. The eq_energy row
  // has its sign after E, because the name is not drawn.
  const Row rows[] = {
      {"x = 1", Syntax::Core, "x", RelationSign::Equals},
      {"E == m*c**2", Syntax::Core, "E", RelationSign::Equals},
      {"a == b == c", Syntax::Core, "a", RelationSign::Equals},
      {"eq_energy = E == m*c**2", Syntax::Core, "E", RelationSign::Equals},
      {"v = f(a == b)", Syntax::Core, "v", RelationSign::Equals},
      {"u[1:-1] = u[1:-1] + dt", Syntax::Extended, "u_{1:-1}", RelationSign::LeftArrow},
      {"x += dt * v", Syntax::Extended, "x", RelationSign::LeftArrow},
      {"a, b = b, a", Syntax::Extended, "\\left(a, b\\right)", RelationSign::LeftArrow},
      // No relation: an expression that is no equation, or one drawn as text.
      {"f(a == b)", Syntax::Core, "", std::nullopt},
      {"(a == b)", Syntax::Core, "", std::nullopt},
      {"a < b", Syntax::Extended, "", std::nullopt},
      // A target the core language cannot draw still has its sign.
      {"fig, ax = plt.subplots()", Syntax::Core, "\\text{fig, ax}", RelationSign::Equals},
  };
  const MetadataIndex index = MetadataIndex::with_builtins();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source);
    // Spans are 0, 0 because no diagnostic is looked at in this test.
    const ir::LoweredStatement lowered = ir::lower_statement(row.source, 0, 0, row.syntax, index);
    const RenderedStatement drawn =
        render_statement(lowered.statement, row.source, index, {}, row.syntax, 0, 0);
    // Handled first, so the checks after it can rely on the row having a sign.
    if (!row.sign) {
      EXPECT_EQ(drawn.relation, std::nullopt) << drawn.latex;
      continue;
    }
    // Fatal, because the lines below dereference the relation.
    ASSERT_TRUE(drawn.relation) << drawn.latex;
    EXPECT_EQ(drawn.relation->sign, *row.sign);
    // position is the first byte of the sign, so the text before it ends with the separating
    // space: in "x = 1" it is 2 and the prefix is "x ".
    EXPECT_EQ(drawn.latex.substr(0, drawn.relation->position), std::string(row.before) + " ")
        << drawn.latex;
    // Checks the other side of the same position: the sign must begin exactly there and be
    // followed by a space, so a position one byte off fails here as well.
    EXPECT_TRUE(std::string_view(drawn.latex)
                    .substr(drawn.relation->position)
                    .starts_with(*row.sign == RelationSign::Equals ? "= " : "\\leftarrow "))
        << drawn.latex;
  }
}

}  // namespace
}  // namespace quillane::latex
