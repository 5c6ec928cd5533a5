#!/usr/bin/env bash
# `quillane check` and `quillane render` beside their floor (bench/floor.c: the interpreter
# started plainly, then CPython's parse alone) and CPython's own `ast.parse`,
# on generated modules (bench/generate.sh) of about 25, 2,000, 10,000 and 40,000 lines and on
# a batch of 300 of them, in one hyperfine run per input: wall time and processor time
# (user + system), means and medians. Needs a build configured with -DQUILLANE_BENCHMARKS=ON.
# Usage: bench/floor.sh [BUILD_DIR]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath -m "${1:-build}")
quillane=$build/cli/quillane
floor=$build/quillane_floor
python=/usr/bin/python3.11
for program in "$quillane" "$floor" "$python"; do
  if [[ ! -x $program ]]; then
    echo "no $program (configure with -DQUILLANE_BENCHMARKS=ON and build it)" >&2
    exit 1
  fi
done
if ! command -v hyperfine >/dev/null; then
  echo "hyperfine is missing: apt-get install hyperfine" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# About 21 bytes a line in the generated modules.
for lines in 25 2000 10000 40000; do
  bash "$here/generate.sh" $((lines * 21)) "lines$lines.py"
done
mkdir batch
for i in $(seq -w 0 299); do
  bash "$here/generate.sh" $((2000 + 10#$i * 40)) "batch/m$i.py"
done

parse="import ast,sys; [ast.parse(open(f,'rb').read()) for f in sys.argv[1:]]"
for input in lines25.py lines2000.py lines10000.py lines40000.py 'batch/m*.py'; do
  files=$(echo $input)
  "$floor" $files
  if "$quillane" check --format concise $files | grep -q 'quillane::syntax'; then
    echo "quillane rejects $input" >&2
    exit 1
  fi
  printf '%s: %d files, %d lines, %d bytes\n' "$input" "$(echo $files | wc -w)" \
    "$(cat $files | wc -l)" "$(cat $files | wc -c)"
  # render takes one file; a batch is rendered into a folder of pages.
  render="$quillane render $files"
  if [[ $input == batch/* ]]; then
    render="$quillane render --out-dir pages $files"
  fi
  if ! hyperfine --shell=none --warmup 3 --min-runs 20 --export-json result.json \
    --command-name "check" "$quillane check $files" \
    --command-name "render" "$render" \
    --command-name "floor" "$floor $files" \
    --command-name "ast.parse" "$python -I -S -c \"$parse\" $files" >/dev/null 2>hyperfine.log; then
    cat hyperfine.log >&2
    exit 1
  fi
  "$python" -I -S - <<'PY'
import json
results = json.load(open('result.json'))['results']
base = next(r for r in results if r['command'] == 'ast.parse')
floor = next(r for r in results if r['command'] == 'floor')
cpu = lambda r: r['user'] + r['system']
print(f"  {'':10} {'wall median':>12} {'cpu mean':>10} {'wall/ast':>9} {'cpu/ast':>8} {'wall/floor':>11}")
for r in results:
    print(f"  {r['command']:10} {r['median'] * 1000:10.2f}ms {cpu(r) * 1000:8.2f}ms "
          f"{r['median'] / base['median']:9.2f} {cpu(r) / cpu(base):8.2f} "
          f"{r['median'] / floor['median']:11.2f}")
PY
done
