#!/usr/bin/env bash
# Builds the Sphinx project of this folder with the bundled examples drawn into it by
# `quillane render --out-dir`, warnings as errors, and checks that every $$ display of the pages
# became a math element of the HTML and that no $$ is left as text.
# Usage: bash check.sh QUILLANE
# Exits 77 (a skip for CTest) when sphinx-build or MyST is missing, unless
# QUILLANE_SPHINX_REQUIRED=1, as scripts/test.sh sets.
set -euo pipefail
quillane=$1
here=$(cd "$(dirname "$0")" && pwd)
examples=$(dirname "$here")
if ! command -v sphinx-build >/dev/null || ! /usr/bin/python3 -c 'import myst_parser' 2>/dev/null; then
  echo "sphinx check: sphinx-build or myst_parser not found (Debian: python3-sphinx, python3-myst-parser)"
  [[ "${QUILLANE_SPHINX_REQUIRED:-}" == 1 ]] && exit 1
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$here/conf.py" "$here/index.md" "$scratch/"
# The examples with their images: the pages point at them from the project.
cp -r "$examples" "$scratch/examples"
rm -rf "$scratch/examples/sphinx"
"$quillane" render --out-dir "$scratch/pages" "$scratch/examples" >/dev/null
# The examples name figures their scripts would save: a blank picture stands for each.
blank='iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII='
while read -r page; do
  dir=$(dirname "$page")
  { grep -oE '!\[[^]]*\]\([^) ]+' "$page" || true; } | sed -E 's/.*\(//' | while read -r target; do
    figure="$dir/$target"
    mkdir -p "$(dirname "$figure")"
    [[ -e "$figure" ]] || printf '%s' "$blank" | base64 -d >"$figure"
  done
done < <(find "$scratch/pages" -name '*.md')
sphinx-build -q -W -b html "$scratch" "$scratch/_build" 2>"$scratch/sphinx.err" || {
  cat "$scratch/sphinx.err"
  exit 1
}
displays=0
math=0
for page in $(cd "$scratch/pages" && find . -name '*.md' ! -name index.md | sort); do
  html="$scratch/_build/pages/${page%.md}.html"
  n=$(grep -cxF '$$' "$scratch/pages/$page" || true)
  n=$((n / 2))
  m=$(grep -o 'class="math' "$html" | wc -l)
  if [[ $m -lt $n ]]; then
    echo "sphinx check: $page has $n displays, its HTML $m math elements"
    exit 1
  fi
  if grep -q '\$\$' "$html"; then
    echo "sphinx check: $page: a \$\$ is left as text in its HTML"
    exit 1
  fi
  displays=$((displays + n))
  math=$((math + m))
done
echo "sphinx: $(ls "$scratch/_build/pages" | wc -l) pages built, $displays displays as $math math elements, no warning"
