#!/usr/bin/env bash
# `render --out-dir --watch`: edits a source, a sidecar and a quillane.toml of a copy of the
# tree project and waits (bounded) for the pages each rebuilds, then ends the watch with
# Ctrl-C (SIGINT), which is status 0.
# Usage: bash watch_test.sh QUILLANE TESTDATA_TREE_DIR
set -euo pipefail
quillane=$1
tree=$2
scratch=$(mktemp -d)
watcher=""
cleanup() {
  [[ -n "$watcher" ]] && kill "$watcher" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
cp -r "$tree/project" "$scratch/project"
rm "$scratch/project/thermo/latin1.py"  # one page per source, all readable
cd "$scratch"
"$quillane" render --out-dir out --watch project >"$scratch/log" 2>&1 &
watcher=$!

# Waits up to 10 s for LINE to appear in the log, as a whole line.
wait_for() {
  for _ in $(seq 200); do
    grep -qxF -- "$1" "$scratch/log" && return 0
    sleep 0.05
  done
  echo "watch_test: no line '$1' in the log:" >&2
  cat "$scratch/log" >&2
  exit 1
}

# The line comes once the first build is done and the watches are set.
wait_for "4 pages in out: 4 written, 0 unchanged"
echo 'E_s = 0.5 * k * x**2' >>project/mechanics/spring.py
wait_for "rebuilt mechanics/spring.md"
grep -q 'E_{s}' out/mechanics/spring.md || { echo "watch_test: the new line is not drawn" >&2; exit 1; }

printf "[symbols]\nk = 'k_{\\\\mathrm{s}}'\n" >project/mechanics/spring.quillane.toml
wait_for "rebuilt mechanics/spring.md"
for _ in $(seq 200); do
  grep -q 'k_{\\mathrm{s}}' out/mechanics/spring.md && break
  sleep 0.05
done
grep -q 'k_{\\mathrm{s}}' out/mechanics/spring.md || { echo "watch_test: the sidecar is not read" >&2; exit 1; }

printf '[render]\nsyntax = "core"\n' >project/thermo/quillane.toml
wait_for "rebuilt thermo/ideal_gas.md"

kill -INT "$watcher"
status=0
wait "$watcher" || status=$?
watcher=""
if [[ $status -ne 0 ]]; then
  echo "watch_test: Ctrl-C ended the watch with status $status" >&2
  exit 1
fi
echo "watch_test: three edits rebuilt their pages; Ctrl-C ended the watch with status 0"
