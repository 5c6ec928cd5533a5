// Throughput of the block scanner on generated module sources of 1 and 10 MB: equal
// MB/s at both sizes shows the scan is linear. Run: build/quillane_ast/quillane_ast_bench.
#include <benchmark/benchmark.h>

#include <string>

#include "quillane_ast/scanner.hpp"

namespace {

// A mix of everything the scanner looks at: docstrings, statements with option
// comments, image calls over several lines, directives, slices and function bodies.
std::string generated_source(std::size_t size) {
  static constexpr std::string_view chunk =
      "\"\"\"\n    Energy of a body at rest.\n\n    Uses :math:`E = mc^2`.\n    \"\"\"\n"
      "e = m * c**2  # quillane: disable=auto_name/symbol\n"
      "render_figure(\n    'img/energy (1).png',\n    alt='Energy', caption='Rest energy')\n"
      "# quillane: ignore\n"
      "v = x[::2] + y[::-1]\n"
      "def f(a, b=1):\n    return a == b\n"
      "assert total == sum(parts)\n"
      "print('not math = here')\n\n";
  std::string text;
  text.reserve(size + chunk.size());
  while (text.size() < size) {
    text.append(chunk);
  }
  return text;
}

void BM_ScanRenderableBlocks(benchmark::State& state) {
  const quillane::ast::SourceFile source(
      "bench.py", generated_source(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) {
    auto blocks = quillane::ast::scan_renderable_blocks(source, quillane::Syntax::Core);
    benchmark::DoNotOptimize(blocks);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(source.text().size()));
}
BENCHMARK(BM_ScanRenderableBlocks)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
