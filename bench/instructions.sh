#!/usr/bin/env bash
# Instruction counts (callgrind, whole process) of the runs the README's figures come from,
# for one or two executables side by side. Repeatable whatever the machine's load.
# Usage: bench/instructions.sh QUILLANE_BINARY [OTHER_BINARY]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
command -v valgrind >/dev/null || { echo "error: valgrind is missing" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bash "$root/bench/generate.sh" $((1024 * 1024)) "$work/large.py"
bash "$root/bench/generate.sh" 42000 "$work/medium.py"
mkdir -p "$work/options"
cp "$work/medium.py" "$work/options/medium.py"
printf '[render]\nsyntax = "extended"\nstyle = "textbook"\n[document]\ngroup = true\ncomments = true\n' \
  >"$work/options/quillane.toml"

# Total instructions of one run, in millions.
count() {
  local binary=$1 dir=$2
  shift 2
  (cd "$dir" && valgrind --tool=callgrind --callgrind-out-file="$work/out" "$binary" "$@" \
    >/dev/null 2>"$work/log") || true
  awk '/^summary:/ { printf "%.2f", $2 / 1e6 }' "$work/out"
}

runs=(
  "render examples/kinematics.py|$root|render examples/kinematics.py"
  "check, 2,000 lines|$work|check medium.py"
  "render, 2,000 lines|$work|render medium.py"
  "render --format json, 2,000 lines|$work|render --format json medium.py"
  "render, 2,000 lines, extended, textbook, group, comments|$work/options|render medium.py"
  "render, 1 MB|$work|render large.py"
)
printf '| Run (M instructions) |'
for binary in "$@"; do printf ' `%s` |' "$binary"; done
printf '\n|---|'
for _ in "$@"; do printf -- '---:|'; done
printf '\n'
for run in "${runs[@]}"; do
  IFS='|' read -r name dir args <<<"$run"
  printf '| %s |' "$name"
  for binary in "$@"; do
    # shellcheck disable=SC2086
    printf ' %s |' "$(count "$(realpath "$binary")" "$dir" $args)"
  done
  printf '\n'
done
