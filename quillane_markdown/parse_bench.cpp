// In-process cost of the parsing step on generated modules of 2,000 and 40,000 lines:
// the CPython syntax check alone, and the whole step (lookup rewriting, check, scan).
// Run: build/quillane_markdown/quillane_markdown_bench (configure with -DQUILLANE_BENCHMARKS=ON).
#include <benchmark/benchmark.h>

#include <string>

#include "quillane_markdown/parse.hpp"
#include "quillane_markdown/python_check.hpp"

namespace {

// 25 lines: prose, math statements with slices, an image call, a function and a class.
std::string generated_module(std::size_t lines) {
  static constexpr std::string_view unit =
      "\"\"\"\nSection: energy of a body at rest and in motion.\n\n"
      "The rest energy follows from the mass; the kinetic part from the speed.\n\"\"\"\n"
      "m = 0.145  # quillane: disable=auto_name/symbol\n"
      "c = 299792458.0\n"
      "e = m * c**2\n"
      "v = x[::2] + y[::-1]\n"
      "p == m * v\n"
      "render_figure('img/energy.png', alt='Energy', caption='Rest energy')\n\n\n"
      "def kinetic(mass, speed):\n"
      "    \"\"\"The kinetic energy of a point mass.\"\"\"\n"
      "    return 0.5 * mass * speed**2\n\n\n"
      "class Body:\n"
      "    def __init__(self, mass, speed=0.0):\n"
      "        self.mass = mass\n"
      "        self.speed = speed\n\n"
      "    def energy(self):\n"
      "        return kinetic(self.mass, self.speed) + self.mass * c**2\n";
  std::string text;
  // Integer division drops a remainder: 2000 lines give 80 copies of the unit and 40000 give 1600,
  // while a count below 25 gives an empty text.
  for (std::size_t k = 0; k < lines / 25; ++k) {
    text.append(unit);
  }
  return text;
}

void BM_CheckPythonSyntax(benchmark::State& state) {
  // Built before the timed loop, so generating the module is not measured.
  const std::string text = generated_module(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    // The first check in the process also starts the interpreter; later iterations reuse it and
    // pay for the parse alone.
    auto error = quillane::markdown::check_python_syntax(text);
    benchmark::DoNotOptimize(error);
  }
  // Total bytes over all iterations give a rate per second, which makes the two sizes comparable:
  // a lower rate at 40000 lines means the cost grows faster than the text.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_CheckPythonSyntax)->Arg(2000)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_ParseSource(benchmark::State& state) {
  const std::string text = generated_module(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    // The text parameter is taken by value, so each iteration also pays for a copy of the module,
    // and for destroying the previous result's blocks and source.
    auto parsed = quillane::markdown::parse_source("bench.py", text, quillane::Syntax::Core);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseSource)->Arg(2000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
