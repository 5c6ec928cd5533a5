#!/usr/bin/env bash
# Checking many files: 300 generated modules (bench/generate.sh, 2 to 14 KB each) in one
# `quillane check` run, in 300 separate runs, and through CPython's own `ast.parse` in one
# process, in one hyperfine run. Usage: bench/many.sh [QUILLANE]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
quillane=$(realpath -m "${1:-build/cli/quillane}")
python=/usr/bin/python3.11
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
  bash "$here/generate.sh" $((2000 + 10#$i * 40)) "m$i.py"
done
printf '%d files, %d lines, %d bytes\n' "$(ls m*.py | wc -l)" "$(cat m*.py | wc -l)" \
  "$(cat m*.py | wc -c)"
if "$quillane" check --format concise m*.py | grep -q 'quillane::syntax'; then
  echo "quillane rejects a generated file" >&2
  exit 1
fi

hyperfine --warmup 1 --min-runs 5 \
  --command-name "quillane check, one run of 300 files" "$quillane check m*.py >/dev/null" \
  --command-name "quillane check, 300 runs" \
  "for f in m*.py; do $quillane check \"\$f\" >/dev/null; done" \
  --command-name "python3.11 ast.parse, one process" \
  "$python -I -S -c \"import ast,sys; [ast.parse(open(f,'rb').read()) for f in sys.argv[1:]]\" m*.py"
