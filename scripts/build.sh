#!/usr/bin/env bash
# Installs what is missing and builds quillane (release with debug info, warnings as errors)
# into build/: only the program, unless --all asks for every target (tests, fuzz helpers).
# The configuration is the test suite's, so scripts/test.sh reuses what this built.
# Usage: scripts/build.sh [--all] [BUILD_DIR] [extra cmake arguments...]
#        (-DQUILLANE_WERROR=OFF for a compiler that warns where GCC 12 does not)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
targets=(--target quillane)
if [[ "${1:-}" == "--all" ]]; then
  targets=()
  shift
fi
build=${1:-$root/build}
shift || true

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLANE_WERROR=ON "$@" >/dev/null
cmake --build "$build" -j "$(nproc)" "${targets[@]}" >&2
