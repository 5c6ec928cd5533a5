// Rendering throughput: 100,000 everyday math statements, and single statements of
// 100,000 terms (sums, products, fractions, @ chains), lowered and rendered; the last
// argument picks the drawing style (0 plain, 1 textbook with "cdot"); the same for the
// extended language.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quillane_ir/lower.hpp"
#include "quillane_latex/render.hpp"

namespace quillane::latex {
namespace {

// The built-in library: which names are modules.
const metadata::MetadataIndex& library() {
  // A function-local static is built on the first call and then shared, so 100,000 lowerings read
  // one index instead of building the built-ins again for each statement.
  static const metadata::MetadataIndex index = metadata::MetadataIndex::with_builtins();
  return index;
}

// 100,000 divides evenly by both text tables, so no text weighs more than another: each of the ten
// core texts runs 10,000 times per pass and each of the eight extended ones 12,500 times.
constexpr std::int64_t statement_count = 100'000;
constexpr std::int64_t term_count = 100'000;

// The order matters to BM_RenderStatements, which finds the source of statement i again as
// everyday[i % 10]; lowered_statements must cycle through the table in the same way.
const std::array<std::string_view, 10> everyday = {
    "e = m * c**2",
    "x_range = v0**2 * np.sin(2 * theta) / g",
    "y = v_y * t - g * t**2 / 2",
    "v_check = np.sqrt(v_x**2 + v_y**2)",
    "eq_energy = E == m*c**2",
    "P = A @ B @ D",
    "y = M[i, j] @ x[j] + b[i]",
    "sigma_x_prime = alpha * sigma_x + (1 - alpha) * sigma_0",
    "t = 24 * 3600",
    "color = \"#1f77b4\"",
};

// The options of a benchmark's style argument.
RenderOptions style_options(std::int64_t style) {
  // A style other than 1 returns the default options untouched, so 0 measures the renderer's
  // defaults.
  RenderOptions options;
  if (style == 1) {
    options.style = Style::Textbook;
    options.multiplication = Multiplication::Cdot;
  }
  return options;
}

// Lowers the whole batch ahead of time so that a benchmark can leave lowering out of its timed
// loop. The reserve avoids moving statements about while the vector grows.
std::vector<ir::LoweredStatement> lowered_statements() {
  std::vector<ir::LoweredStatement> statements;
  statements.reserve(static_cast<std::size_t>(statement_count));
  for (std::int64_t i = 0; i < statement_count; ++i) {
    const std::string_view text = everyday[static_cast<std::size_t>(i) % everyday.size()];
    statements.push_back(ir::lower_statement(text, 0, text.size(), Syntax::Core, library()));
  }
  return statements;
}

// Times rendering alone, since lowering is finished before the state loop starts. The span
// arguments are 0, 0 because they only set the range of diagnostics, which are not read here.
void BM_RenderStatements(benchmark::State& state) {
  const std::vector<ir::LoweredStatement> statements = lowered_statements();
  const metadata::MetadataIndex index = metadata::MetadataIndex::with_builtins();
  const RenderOptions options = style_options(state.range(0));
  for (auto _ : state) {
    for (std::size_t i = 0; i < statements.size(); ++i) {
      // DoNotOptimize keeps the otherwise unused result alive, so the compiler cannot drop the
      // work being measured.
      benchmark::DoNotOptimize(render_statement(statements[i].statement,
                                                everyday[i % everyday.size()], index, options,
                                                Syntax::Core, 0, 0));
    }
  }
  // Counting statements rather than passes makes the reported rate statements per second,
  // comparable with the benchmark that also lowers.
  state.SetItemsProcessed(state.iterations() * statement_count);
}
BENCHMARK(BM_RenderStatements)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// Lowering sits inside the timed loop here. With default options, its time minus that of
// BM_RenderStatements at style 0 estimates the cost of lowering.
void BM_LowerAndRenderStatements(benchmark::State& state) {
  const metadata::MetadataIndex index = metadata::MetadataIndex::with_builtins();
  for (auto _ : state) {
    for (std::int64_t i = 0; i < statement_count; ++i) {
      const std::string_view text = everyday[static_cast<std::size_t>(i) % everyday.size()];
      // The lowered statement is local to one turn of the loop, so building and destroying its
      // tree are both timed.
      const ir::LoweredStatement lowered =
          ir::lower_statement(text, 0, text.size(), Syntax::Core, library());
      benchmark::DoNotOptimize(
          render_statement(lowered.statement, text, index, {}, Syntax::Core, 0, 0));
    }
  }
  state.SetItemsProcessed(state.iterations() * statement_count);
}
BENCHMARK(BM_LowerAndRenderStatements)->Unit(benchmark::kMillisecond);

// One statement of term_count terms joined by the operator of the benchmark's argument.
void BM_LongStatement(benchmark::State& state) {
  // joins and terms are parallel: one argument picks the same position in both, so 3 gives "M[i,
  // i] @ M[i, i] @ ...".
  static constexpr std::array<std::string_view, 4> joins = {" + ", " * ", " / ", " @ "};
  static constexpr std::array<std::string_view, 4> terms = {"a", "alpha", "a", "M[i, i]"};
  const auto which = static_cast<std::size_t>(state.range(0));
  std::string text = "y = ";
  text += terms[which];
  // The first term is already written, so the loop starts at 1 and adds 99,999 joins for 100,000
  // terms.
  for (std::int64_t i = 1; i < term_count; ++i) {
    text += joins[which];
    text += terms[which];
  }
  const ir::LoweredStatement lowered =
      ir::lower_statement(text, 0, text.size(), Syntax::Core, library());
  const metadata::MetadataIndex index = metadata::MetadataIndex::with_builtins();
  const RenderOptions options = style_options(state.range(1));
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        render_statement(lowered.statement, text, index, options, Syntax::Core, 0, 0));
  }
  // Items are terms here, so a time per item that stays near that of short statements shows linear
  // growth.
  state.SetItemsProcessed(state.iterations() * term_count);
  state.SetLabel(std::string("terms joined by") + std::string(joins[which]) +
                 (state.range(1) == 1 ? ", textbook" : ""));
}
// Four joins times two styles give eight runs; range(0) is the join and range(1) the style.
BENCHMARK(BM_LongStatement)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond);

// The extended language: 100,000 everyday statements of numerical scripts, lowered and
// rendered, and single statements of term_count items of its own kinds (a tuple, a chain of
// comparisons, a list, a sum over a generator whose body is a long sum).
const std::array<std::string_view, 8> everyday_extended = {
    "x_0, v_0 = 0.01, 0.0",  "a = np.zeros(n, dtype=int)",
    "k_B = 1.380649e-23",    "mask = (x > a) & (x < b)",
    "y = a if c > 0 else b", "E = sum(0.5 * m * v[i]**2 for i in range(n))",
    "u = a[i + 1:n:2]",      "x += dt * v",
};

void BM_LowerAndRenderExtended(benchmark::State& state) {
  const metadata::MetadataIndex index = metadata::MetadataIndex::with_builtins();
  const RenderOptions options = style_options(state.range(0));
  for (auto _ : state) {
    for (std::int64_t i = 0; i < statement_count; ++i) {
      const std::string_view text =
          everyday_extended[static_cast<std::size_t>(i) % everyday_extended.size()];
      const ir::LoweredStatement lowered =
          ir::lower_statement(text, 0, text.size(), Syntax::Extended, library());
      benchmark::DoNotOptimize(
          render_statement(lowered.statement, text, index, options, Syntax::Extended, 0, 0));
    }
  }
  state.SetItemsProcessed(state.iterations() * statement_count);
}
BENCHMARK(BM_LowerAndRenderExtended)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

void BM_LongExtendedStatement(benchmark::State& state) {
  // A statement is open, then "a_i" repeated with join between, then close. The last shape puts
  // the long sum inside a generator's body.
  struct Shape {
    std::string_view open;
    std::string_view join;
    std::string_view close;
  };
  static constexpr std::array<Shape, 4> shapes = {{
      {"y = ", ", ", ""},
      {"y = ", " < ", ""},
      {"y = [", ", ", "]"},
      {"y = sum(", " + ", " for i in range(n))"},
  }};
  const Shape& shape = shapes[static_cast<std::size_t>(state.range(0))];
  std::string text(shape.open);
  text += "a_i";
  for (std::int64_t i = 1; i < term_count; ++i) {
    text += shape.join;
    text += "a_i";
  }
  text += shape.close;
  const ir::LoweredStatement lowered =
      ir::lower_statement(text, 0, text.size(), Syntax::Extended, library());
  const metadata::MetadataIndex index = metadata::MetadataIndex::with_builtins();
  const RenderOptions options = style_options(state.range(1));
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        render_statement(lowered.statement, text, index, options, Syntax::Extended, 0, 0));
  }
  state.SetItemsProcessed(state.iterations() * term_count);
  // The label shows the shape with its middle elided, for example "y = [a_i, ...]".
  state.SetLabel(std::string(shape.open) + "a_i" + std::string(shape.join) + "..." +
                 std::string(shape.close) + (state.range(1) == 1 ? ", textbook" : ""));
}
BENCHMARK(BM_LongExtendedStatement)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillane::latex

// Stands outside the namespaces because it defines main, which must be global.
BENCHMARK_MAIN();
