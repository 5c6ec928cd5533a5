#!/usr/bin/env bash
# Builds and runs the whole test suite: a warnings-as-errors build, clang-tidy over it,
# the same tests under AddressSanitizer and UndefinedBehaviorSanitizer, then a short
# libFuzzer run of the fuzz targets (with clang; QUILLANE_FUZZ_SECONDS per target).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh --with-tools
bash scripts/install-katex.sh
if [[ ! -f .cache/katex/node_modules/katex/package.json ]]; then
  echo "error: katex is missing from .cache/katex after scripts/install-katex.sh" >&2
  exit 1
fi
# The KaTeX and pandoc checks fail here, where by themselves they skip, if katex cannot be
# loaded or pandoc is missing.
export QUILLANE_KATEX_REQUIRED=1
export QUILLANE_PANDOC_REQUIRED=1
# So does the Neovim client of the language server's test, if nvim is missing.
export QUILLANE_NVIM_REQUIRED=1
# And the Sphinx check, if Sphinx or MyST is missing.
export QUILLANE_SPHINX_REQUIRED=1
# And the notebook executed headless, if Jupyter's packages are missing.
export QUILLANE_NOTEBOOK_REQUIRED=1

jobs=$(nproc)
echo "== formatting" >&2
git ls-files '*.cpp' '*.hpp' | xargs clang-format --dry-run --Werror

echo "== build and test" >&2
# build/ as scripts/build.sh configures it, so a program built before is reused here.
bash scripts/build.sh --all "$root/build" -DQUILLANE_WERROR=ON
ctest --test-dir "$root/build" --output-on-failure -j "$jobs"

echo "== install, and the Python markers in a fresh environment" >&2
# A newcomer's path: install into a prefix and ask the program its version; install the markers
# package with pip and no index (offline), then test it and the examples' imports of it.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
bash scripts/install.sh "$scratch/prefix"
version=$("$scratch/prefix/bin/quillane" --version)
python3 -m venv "$scratch/venv"
PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1 "$scratch/venv/bin/pip" install -q ./python
"$scratch/venv/bin/python" -I python/tests/test_markers.py
python_version=$("$scratch/venv/bin/python" -I -c 'import quillane; print(quillane.__version__)')
if [[ "$version" != "quillane $python_version" ]]; then
  echo "error: '$version' and the Python package's $python_version differ" >&2
  exit 1
fi

echo "== the shared-libpython route" >&2
# The syntax check's other route (compiled with PyCF_ONLY_AST against the shared libpython,
# for other Python versions) is built and tested too, so that no route goes uncompiled.
bash scripts/build.sh --all "$root/build-shared" -DQUILLANE_WERROR=ON -DQUILLANE_STATIC_PYTHON=OFF
ctest --test-dir "$root/build-shared" --output-on-failure -j "$jobs"

echo "== clang-tidy" >&2
# Every source of the build; headers through HeaderFilterRegex. Findings are errors.
run-clang-tidy -quiet -j "$jobs" -p "$root/build" >"$root/build/clang-tidy.log" 2>&1 ||
  { cat "$root/build/clang-tidy.log"; exit 1; }

echo "== address and undefined-behaviour sanitizers" >&2
bash scripts/build.sh --all "$root/build-sanitize" -DQUILLANE_WERROR=ON \
  -DQUILLANE_SANITIZE=address,undefined -DCMAKE_BUILD_TYPE=Debug
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
if [[ -f scripts/lsan-suppressions.txt ]]; then
  export LSAN_OPTIONS=suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0
fi
ctest --test-dir "$root/build-sanitize" --output-on-failure -j "$jobs"

if command -v clang++ >/dev/null; then
  echo "== fuzzing" >&2
  # Assertions stay on (also toml++'s): QUILLANE_FUZZ undoes NDEBUG. New inputs go to a
  # scratch corpus; a finding is saved under build-fuzz/findings/ and fails the run.
  seconds=${QUILLANE_FUZZ_SECONDS:-30}
  cmake -S "$root" -B "$root/build-fuzz" -DCMAKE_CXX_COMPILER=clang++ -DQUILLANE_FUZZ=ON \
    -DBUILD_TESTING=OFF -DQUILLANE_STATIC_RUNTIME=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$root/build-fuzz" -j "$jobs" --target quillane_pipeline_fuzz quillane_toml_fuzz \
    quillane_lsp_fuzz >&2
  mkdir -p "$root/build-fuzz/findings"
  for target in pipeline toml lsp; do
    mkdir -p "$root/build-fuzz/corpus/$target"
    "$root/build-fuzz/fuzz/quillane_${target}_fuzz" -max_total_time="$seconds" -max_len=4096 \
      -timeout=10 -print_final_stats=1 -artifact_prefix="$root/build-fuzz/findings/" \
      "$root/build-fuzz/corpus/$target" "$root/fuzz/corpus/$target" "$root/examples" \
      "$root/quillane_metadata/testdata" "$root/quillane_markdown/testdata" "$root/cli/testdata" \
      2>"$root/build-fuzz/$target.log" ||
      { tail -n 60 "$root/build-fuzz/$target.log"; exit 1; }
    grep -E '^stat::number_of_executed_units' "$root/build-fuzz/$target.log" >&2
  done
fi
echo "== all tests passed" >&2
