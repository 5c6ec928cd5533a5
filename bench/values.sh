#!/usr/bin/env bash
# What `[document] values` adds to `quillane render`: a generated module of parameter
# blocks and chains of dependent formulas, drawn with values = "none", "result" and "steps"
# (hyperfine). Usage: bench/values.sh [QUILLANE_BINARY] [STATEMENTS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
quillane=$(realpath "${1:-$root/build/cli/quillane}")
statements=${2:-50000}
command -v hyperfine >/dev/null || bash "$root/scripts/install-deps.sh" --with-tools
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each block: three parameters, then formulas over them and over the block before.
awk -v n="$statements" 'BEGIN {
  print "import math"
  print "g = 9.81"
  for (k = 0; k < n / 6; ++k) {
    printf "m_%d = %d.5\nv_%d = 1.2e%d\nh_%d = %d_000\n", k, k % 97, k, k % 7, k, k % 13 + 1
    printf "E_%d = m_%d * v_%d**2 / 2 + m_%d * g * h_%d\n", k, k, k, k, k
    printf "p_%d = math.sqrt(2 * m_%d * E_%d) / (1 + h_%d // 3)\n", k, k, k, k
    printf "r_%d = (p_%d - %d) %% 7 + E_%d / (m_%d + 1)\n", k, k, k % 5, k, k
  }
}' >"$work/model.py"
echo "== $(wc -l <"$work/model.py") lines, $(stat -c %s "$work/model.py") bytes"
for form in none result steps; do
  mkdir -p "$work/$form"
  cp "$work/model.py" "$work/$form/"
  printf '[render]\nsyntax = "extended"\n[document]\nvalues = "%s"\n' "$form" >"$work/$form/quillane.toml"
done
hyperfine --warmup 2 --min-runs 10 -N --style basic --export-markdown "$work/table.md" \
  -n 'values = "none"' "$quillane render $work/none/model.py" \
  -n 'values = "result"' "$quillane render $work/result/model.py" \
  -n 'values = "steps"' "$quillane render $work/steps/model.py" >/dev/null
cat "$work/table.md"
