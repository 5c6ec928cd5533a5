#!/usr/bin/env bash
# Builds and runs the whole test suite: a warnings-as-errors build, then the same
# tests under AddressSanitizer and UndefinedBehaviorSanitizer, then the KaTeX check.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh --with-tools
bash scripts/install-katex.sh
if [[ ! -f .cache/katex/node_modules/katex/package.json ]]; then
  echo "error: katex is missing from .cache/katex after scripts/install-katex.sh" >&2
  exit 1
fi
# The KaTeX check fails here, where by itself it skips, if katex cannot be loaded.
export QUILLANE_KATEX_REQUIRED=1

jobs=$(nproc)
echo "== formatting" >&2
git ls-files '*.cpp' '*.hpp' | xargs clang-format --dry-run --Werror

echo "== build and test" >&2
bash scripts/build.sh "$root/build" -DQUILLANE_WERROR=ON
ctest --test-dir "$root/build" --output-on-failure -j "$jobs"

echo "== address and undefined-behaviour sanitizers" >&2
bash scripts/build.sh "$root/build-sanitize" -DQUILLANE_WERROR=ON \
  -DQUILLANE_SANITIZE=address,undefined -DCMAKE_BUILD_TYPE=Debug
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
if [[ -f scripts/lsan-suppressions.txt ]]; then
  export LSAN_OPTIONS=suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0
fi
ctest --test-dir "$root/build-sanitize" --output-on-failure -j "$jobs"
echo "== all tests passed" >&2
