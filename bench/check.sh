#!/usr/bin/env bash
# Whole-process cost of `quillane check` and `quillane render` on a small, a 2,000-line
# and a 40,000-line generated source, side by side with reading the file (`cat`) and with
# CPython's own `ast.parse` of the same file, in one hyperfine run per size.
# Usage: bench/check.sh [QUILLANE]
set -euo pipefail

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
if [[ ! -x $python ]]; then
  echo "$python is missing: apt-get install python3.11" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Units of 25 lines of a typical module (prose, math statements with slices, an image
# call, a function and a class), repeated to the wanted length.
"$python" -I -S - <<'PY'
UNIT = '''"""
Section {k}: energy of a body at rest and in motion.

The rest energy follows from the mass; the kinetic part from the speed.
"""
m_{k} = 0.145  # quillane: disable=auto_name/symbol
c = 299792458.0
e_{k} = m_{k} * c**2
v_{k} = x[::2] + y[::-1]
p_{k} == m_{k} * v_{k}
render_figure('img/energy_{k}.png', alt='Energy {k}', caption='Rest energy')


def kinetic_{k}(mass, speed):
    """The kinetic energy of a point mass."""
    return 0.5 * mass * speed**2


class Body{k}:
    def __init__(self, mass, speed=0.0):
        self.mass = mass
        self.speed = speed

    def energy(self):
        return kinetic_{k}(self.mass, self.speed) + self.mass * c**2
'''
for name, lines in (('small', 25), ('lines2000', 2000), ('lines40000', 40000)):
    with open(name + '.py', 'w') as f:
        f.write(''.join(UNIT.format(k=k) for k in range(lines // 25)))
PY

for f in small lines2000 lines40000; do
  "$python" -I -S -c "import ast,sys; ast.parse(open(sys.argv[1],'rb').read())" "$f.py"
  if "$quillane" check "$f.py" | grep -q 'quillane::syntax'; then
    echo "quillane rejects $f.py" >&2
    exit 1
  fi
  printf '%-15s %6d lines %8d bytes\n' "$f.py" "$(wc -l <"$f.py")" "$(wc -c <"$f.py")"
done

for f in small lines2000 lines40000; do
  hyperfine --shell=none --warmup 5 --min-runs 40 --export-markdown "$f.md" \
    --command-name "cat $f.py" "cat $f.py" \
    --command-name "quillane check $f.py" "$quillane check $f.py" \
    --command-name "quillane render $f.py" "$quillane render $f.py" \
    --command-name "python3.11 ast.parse $f.py" \
    "$python -I -S -c \"import ast,sys; ast.parse(open(sys.argv[1],'rb').read())\" $f.py" \
    >/dev/null
done
# One table: the header once, then the rows of every size.
head -n 2 small.md
for f in small lines2000 lines40000; do
  tail -n +3 "$f.md"
done
