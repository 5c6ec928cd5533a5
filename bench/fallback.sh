#!/usr/bin/env bash
# The share of math blocks that fall back to \text{} (a "quillane::unsupported" diagnostic)
# under the core and the extended language, over a directory of Python scripts.
# Usage: bench/fallback.sh [QUILLANE_BINARY] [DIRECTORY]   (default: bench/corpus)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
quillane=$(realpath "${1:-$root/build/cli/quillane}")
corpus=$(realpath "${2:-$root/bench/corpus}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for syntax in core extended; do
  mkdir -p "$work/$syntax"
  cp "$corpus"/*.py "$work/$syntax/"
  printf '[render]\nsyntax = "%s"\n' "$syntax" >"$work/$syntax/quillane.toml"
  blocks=0
  fallbacks=0
  for file in "$work/$syntax"/*.py; do
    # A block falls back when one of its diagnostics is "quillane::unsupported".
    read -r total failed < <("$quillane" render --format json "$file" | jq -r '
      [.blocks[] | select(.kind == "math")] as $math
      | "\($math | length) \([$math[] | select(any(.diagnostics[]; .code == "quillane::unsupported"))] | length)"')
    blocks=$((blocks + total))
    fallbacks=$((fallbacks + failed))
  done
  awk -v s="$syntax" -v b="$blocks" -v f="$fallbacks" \
    'BEGIN { printf "%-9s %5d math blocks, %4d fall back (%.1f %%)\n", s, b, f, b ? 100 * f / b : 0 }'
done
