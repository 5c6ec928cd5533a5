#!/usr/bin/env bash
# Checks that pandoc reads the Markdown quillane writes: renders each Python file (a
# directory stands for its *.py files), converts the document with the README's recipe
# (`pandoc -s -f markdown -t html --mathml -H editors/pandoc-mathml.html`), and expects as many display-math elements as the
# Markdown has "$$" displays (fenced code passed over) and no "Could not convert TeX math".
# Usage: bash pandoc_check.sh QUILLANE PATH...
# Exits 1 when any document fails or no display was found; exits 77 (a skip for CTest)
# when pandoc is not installed, unless the environment sets QUILLANE_PANDOC_REQUIRED=1, as
# scripts/test.sh does.
set -euo pipefail
quillane=$1
shift

if ! command -v pandoc >/dev/null; then
  echo "pandoc_check: pandoc not found (Debian package pandoc)"
  [[ "${QUILLANE_PANDOC_REQUIRED:-}" == 1 ]] && exit 1
  exit 77
fi

files=()
for path in "$@"; do
  if [[ -d $path ]]; then
    for file in "$path"/*.py; do
      [[ -e $file ]] && files+=("$file")
    done
  else
    files+=("$path")
  fi
done

styles="$(cd "$(dirname "$0")/.." && pwd)/editors/pandoc-mathml.html"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
checked=0
failures=0
for file in "${files[@]}"; do
  if ! "$quillane" render "$file" >"$scratch/doc.md" 2>"$scratch/quillane.err"; then
    echo "$file: quillane failed: $(cat "$scratch/quillane.err")"
    failures=$((failures + 1))
    continue
  fi
  # Lines are read without their indentation: a body's displays are indented under its lead line.
  expected=$(awk '
    { line = $0; sub(/^ +/, "", line) }
    math { if (line == "$$") math = 0; next }
    fence != "" { if (line == fence) fence = ""; next }
    line ~ /^```/ { match(line, /^`+/); fence = substr(line, 1, RLENGTH); next }
    line == "$$" { math = 1; n++ }
    END { print n + 0 }' "$scratch/doc.md")
  # The README's recipe: a standalone page with the stylesheet that aligns MathML's columns.
  pandoc -s -f markdown -t html --mathml -H "$styles" --metadata pagetitle=check \
    "$scratch/doc.md" -o "$scratch/doc.html" 2>"$scratch/pandoc.err"
  found=$(grep -o '<math display="block"' "$scratch/doc.html" | wc -l || true)
  checked=$((checked + expected))
  if [[ $found -ne $expected ]]; then
    echo "$file: $expected displays in the Markdown, $found display-math elements in pandoc's HTML"
    failures=$((failures + 1))
  fi
  if grep -q "Could not convert TeX math" "$scratch/pandoc.err"; then
    echo "$file: pandoc could not convert some TeX math:"
    cat "$scratch/pandoc.err"
    failures=$((failures + 1))
  fi
done
echo "pandoc: ${#files[@]} documents with $checked displays checked, $failures failed"
if [[ $checked -eq 0 ]]; then
  echo "pandoc: no display found"
  exit 1
fi
[[ $failures -eq 0 ]]
