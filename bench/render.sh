#!/usr/bin/env bash
# Whole-process cost of `quillane render` against a process that only reads the
# same file, on the bundled example and on a generated 10 MB module (hyperfine).
# Usage: bench/render.sh [QUILLANE_BINARY]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
quillane=$(realpath "${1:-$root/build/cli/quillane}")
command -v hyperfine >/dev/null || bash "$root/scripts/install-deps.sh" --with-tools
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bash "$root/bench/generate.sh" $((10 * 1024 * 1024)) "$work/large.py"
small=$root/examples/kinematics.py

for file in "$small" "$work/large.py"; do
  echo "== $(basename "$file") ($(stat -c %s "$file") bytes)"
  hyperfine --warmup 3 --min-runs 20 -N --style basic --export-markdown "$work/table.md" \
    -n "read only (cat)" "cat $file" \
    -n "quillane render" "$quillane render $file" >/dev/null
  cat "$work/table.md"
  echo
done
