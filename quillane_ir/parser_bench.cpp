// Benchmarks of statement lowering: many everyday statements, and one statement whose
// length grows, to show the parser linear in the text. Build with -DQUILLANE_BENCHMARKS=ON.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "quillane_ir/lower.hpp"

namespace {

using quillane::ir::lower_statement;

// The built-in library: which names are modules.
const quillane::metadata::MetadataIndex& library() {
  static const quillane::metadata::MetadataIndex index =
      quillane::metadata::MetadataIndex::with_builtins();
  return index;
}

const std::vector<std::string>& everyday_statements() {
  static const std::vector<std::string> statements = {
      "e = m * c**2",
      "eq_energy = E == m*c**2  # mass-energy",
      "F = A @ B + np.linalg.norm(x[i, j]) / (2 * ::alpha::)",
      "y = np.exp(-(x - mu)**2 / (2 * sigma**2)) / np.sqrt(2 * np.pi * sigma**2)",
      "fig, ax = plt.subplots()",
  };
  return statements;
}

// Lowers 100,000 statements per iteration, cycling through the everyday ones.
void BM_LowerManyStatements(benchmark::State& state) {
  const auto& statements = everyday_statements();
  constexpr std::size_t count = 100000;
  for (auto _ : state) {
    for (std::size_t i = 0; i < count; ++i) {
      auto lowered = lower_statement(statements[i % statements.size()], 0, 0,
                                     quillane::Syntax::Core, library());
      benchmark::DoNotOptimize(lowered);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(count));
}
BENCHMARK(BM_LowerManyStatements)->Unit(benchmark::kMillisecond);

// One statement of n terms: y = x + x + ... + x.
void BM_LowerLongSum(benchmark::State& state) {
  std::string text = "y = x";
  for (std::int64_t i = 1; i < state.range(0); ++i) {
    text += " + x";
  }
  for (auto _ : state) {
    auto lowered = lower_statement(text, 0, 0, quillane::Syntax::Core, library());
    benchmark::DoNotOptimize(lowered);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LowerLongSum)
    ->RangeMultiplier(4)
    ->Range(1 << 12, 1 << 18)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// The extended language: one statement of n items, a tuple (0) or a chain of comparisons (1).
void BM_LowerLongExtended(benchmark::State& state) {
  const std::string join = state.range(1) == 0 ? ", x" : " < x";
  std::string text = "y = x";
  for (std::int64_t i = 1; i < state.range(0); ++i) {
    text += join;
  }
  for (auto _ : state) {
    auto lowered = lower_statement(text, 0, 0, quillane::Syntax::Extended, library());
    benchmark::DoNotOptimize(lowered);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LowerLongExtended)
    ->ArgsProduct({benchmark::CreateRange(1 << 12, 1 << 18, 4), {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
