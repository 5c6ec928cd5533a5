#!/usr/bin/env bash
# Documenting a tree: 300 modules (bench/generate.sh, 2 to 14 KB each) in 12 folders drawn by
# one `quillane render --out-dir` run, by 300 `quillane render` runs (one per file, as a
# shell loop does), and checked by one `quillane check` run, in one hyperfine run.
# Usage: bench/tree.sh [QUILLANE]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
quillane=$(realpath -m "${1:-build/cli/quillane}")
if [[ ! -x $quillane ]]; then
  echo "no quillane binary at $quillane (build it, or pass its path)" >&2
  exit 1
fi
if ! command -v hyperfine >/dev/null; then
  echo "hyperfine is missing: apt-get install hyperfine" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
for i in $(seq -w 0 299); do
  mkdir -p "src/part$((10#$i % 12))"
  bash "$here/generate.sh" $((2000 + 10#$i * 40)) "src/part$((10#$i % 12))/m$i.py"
done
printf '%d files, %d lines, %d bytes\n' "$(find src -name '*.py' | wc -l)" \
  "$(find src -name '*.py' -exec cat {} + | wc -l)" "$(find src -name '*.py' -exec cat {} + | wc -c)"

hyperfine --warmup 1 --min-runs 5 \
  --prepare "rm -rf out loop" \
  --command-name "quillane render --out-dir, one run" "$quillane render --out-dir out src >/dev/null" \
  --command-name "quillane render, 300 runs" \
  "mkdir -p loop && for f in src/*/*.py; do $quillane render \"\$f\" >\"loop/\$(basename \"\$f\" .py).md\"; done" \
  --command-name "quillane check, one run" "$quillane check src/*/*.py >/dev/null"
