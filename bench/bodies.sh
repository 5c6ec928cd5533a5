#!/usr/bin/env bash
# Time and peak memory of `quillane render` with function bodies and loops drawn, on
# generated modules of functions (a docstring, statements, a loop, a piecewise body each)
# and on one loop holding many statements, each at two sizes: doubling the input should
# double both.
# Usage: bench/bodies.sh [QUILLANE_BINARY]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
quillane=$(realpath "${1:-$root/build/cli/quillane}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '[render]\nsyntax = "extended"\n[document]\nfunctions = true\nloops = true\nfigures = true\ngroup = true\n' \
  >"$work/quillane.toml"

functions() {
  awk -v n="$1" 'BEGIN {
    print "import numpy as np\n"
    for (i = 0; i < n; i++) {
      printf "def force_%d(r, eps=1.0, sigma=1.0):\n    \"\"\"Pair force %d.\"\"\"\n", i, i
      printf "    sr6 = (sigma / r)**6\n    f = 0.0\n    for k in range(1, 4):\n"
      printf "        f += k * eps * sr6 / r\n    return 24 * f * (2 * sr6**2 - sr6)\n\n"
      printf "def step_%d(x):\n    if x < 0:\n        return 0\n    elif x < 1:\n", i
      printf "        return x**2\n    else:\n        return 1\n\n"
    }
  }' >"$2"
}

loop() {
  awk -v n="$1" 'BEGIN {
    print "import numpy as np\nT = np.zeros(100)\nt = 0.0\nwhile t < 10.0:"
    for (i = 0; i < n; i++) {
      printf "    T[%d] += k * (T[%d] - 2 * T[%d] + T[%d])\n", i % 98 + 1, i % 98 + 2, i % 98 + 1, i % 98
    }
    print "    t += dt"
  }' >"$2"
}

for kind in functions loop; do
  for size in 1 2; do
    if [[ $kind == functions ]]; then
      "$kind" $((size * 10000)) "$work/$kind$size.py"
    else
      "$kind" $((size * 100000)) "$work/$kind$size.py"
    fi
    file=$work/$kind$size.py
    /usr/bin/time -f "%e s, %M KB peak" -o "$work/time" "$quillane" render "$file" >"$work/out.md"
    printf '%-9s x%d: %8d lines, %9d bytes -> %9d bytes of Markdown in %s\n' "$kind" "$size" \
      "$(wc -l <"$file")" "$(stat -c %s "$file")" "$(stat -c %s "$work/out.md")" "$(cat "$work/time")"
  done
done
