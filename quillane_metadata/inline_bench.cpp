// Throughput of the metadata scanners on large inputs: decorator-heavy sources,
// long argument texts of prefix letters, and sidecar parsing.
#include <benchmark/benchmark.h>

#include <string>

#include "quillane_metadata/inline.hpp"
#include "quillane_metadata/loader.hpp"

namespace {

using quillane::metadata::extract_inline_metadata;
using quillane::metadata::extract_sidecar_metadata;

// Whole pieces are appended, so the result can pass `bytes` by up to one byte less than a piece;
// the reserve covers that and the loop does not reallocate. The six-byte piece of prefix letters
// asked for 262144 bytes gives 43691 copies, or 262146 bytes. An empty piece would never end the
// loop unless `bytes` is 0.
std::string repeated(std::string_view piece, std::size_t bytes) {
  std::string text;
  text.reserve(bytes + piece.size());
  while (text.size() < bytes) {
    text += piece;
  }
  return text;
}

// A single def line follows the run, so one entry results and the time goes into reading decorator
// calls.
void BM_DecoratorLines(benchmark::State& state) {
  const std::string text =
      repeated("@render_as(latex=r'\\vec{{{0}}}', text='vec({0})', precedence=7)\n",
               static_cast<std::size_t>(state.range(0))) +
      "def vec(x):\n";
  for (auto _ : state) {
    benchmark::DoNotOptimize(extract_inline_metadata(text));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_DecoratorLines)->Arg(1 << 20)->Arg(4 << 20);

// A reader restarted at every letter would rescan the rest of the run up to 'x'; similar bytes per
// second at both sizes point to linear time.
void BM_PrefixLettersInSymbolCall(benchmark::State& state) {
  const std::string text = "x: Annotated[float, Symbol(" +
                           repeated("bfu r ", static_cast<std::size_t>(state.range(0))) +
                           ", 'x')]\n";
  for (auto _ : state) {
    benchmark::DoNotOptimize(extract_inline_metadata(text));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_PrefixLettersInSymbolCall)->Arg(1 << 18)->Arg(1 << 20);

void BM_Sidecar(benchmark::State& state) {
  std::string text = "[symbols]\n";
  for (int i = 0; i < state.range(0); ++i) {
    // Appended piece by piece: GCC 12 warns falsely on chained operator+ at -O3.
    const std::string number = std::to_string(i);
    // The TOML string is single-quoted, so its backslash stays: i = 7 writes s7 = '\sigma_{7}'.
    text.append("s").append(number).append(" = '\\sigma_{").append(number).append("}'\n");
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(extract_sidecar_metadata(text));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_Sidecar)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
