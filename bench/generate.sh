#!/usr/bin/env bash
# Writes a realistic scientific Python module of about TARGET_BYTES bytes to OUT:
# docstrings, math statements, comments, imports and function bodies, repeated.
# Usage: bench/generate.sh TARGET_BYTES OUT
set -euo pipefail
target=$1
out=$2
awk -v target="$target" 'BEGIN {
  printf "\"\"\"\n# Generated benchmark module\n\nProse with `code` and *emphasis*.\n\"\"\"\n\nimport numpy as np\n\n"
  bytes = 80
  for (i = 0; bytes < target; i++) {
    chunk = sprintf("\"\"\"\n## Section %d\n\n    Indented prose line %d explains the next formulas.\n\"\"\"\n\n", i, i)
    chunk = chunk sprintf("v_%d = v0 * np.cos(theta_%d) + alpha * t**2 / 2\n", i, i)
    chunk = chunk sprintf("E_%d == m * c**2 + (a_%d - b) * (x + y)\n", i, i)
    chunk = chunk sprintf("P_%d = A @ B @ C[i, j]  # quillane: disable=auto_name/symbol\n", i)
    chunk = chunk sprintf("# a comment line %d\n", i)
    chunk = chunk sprintf("def helper_%d(x):\n    y = x * 2\n    return y\n\n", i)
    printf "%s", chunk
    bytes += length(chunk)
  }
}' >"$out"
