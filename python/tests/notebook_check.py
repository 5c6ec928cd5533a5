"""Runs examples/notebooks/pendulum.ipynb headless (nbclient, the python3 kernel of
ipykernel) and checks that each %%quillane cell displayed the LaTeX expected of it and ran, or
did not run with --no-run.

    QUILLANE_BINARY=build/cli/quillane /usr/bin/python3 python/tests/notebook_check.py

Exits 77 (skipped) where nbclient, nbformat or ipykernel is missing, unless
QUILLANE_NOTEBOOK_REQUIRED=1 (Debian: python3-nbclient python3-nbformat python3-ipykernel
python3-ipython).
"""

import os
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
HERE = ROOT / "examples" / "notebooks"

try:
    import nbclient
    import nbformat
except ImportError as missing:
    print(f"notebook check: {missing.name} not found (Debian packages python3-nbclient "
          "python3-nbformat python3-ipykernel python3-ipython)")
    sys.exit(1 if os.environ.get("QUILLANE_NOTEBOOK_REQUIRED") == "1" else 77)

# Each magic cell by its first line, and the LaTeX its display holds: the project's settings
# (textbook style, grouped, comments as annotations), the magic line's over them. The --no-run
# cell uses an `m` nothing defines, so running it would stop the notebook.
EXPECTED = {
    "%%quillane\n": "g &= 9.81 && \\text{gravitational acceleration} \\\\\n"
    "L &= 0.75 && \\text{length of the string} \\\\\n"
    "\\theta_{0} &= 0.1\n",
    "%%quillane --style plain\n": "\\omega &= \\sqrt{\\frac{g}{L}} \\\\\n"
    "T &= \\frac{2\\operatorname{pi}}{\\omega}\n",
    "%%quillane --no-run\n": "$$\nE = 0.5m\\left(L\\omega\\theta_{0}\\right)^{2}\n$$\n",
}


def main() -> int:
    notebook = nbformat.read(HERE / "pendulum.ipynb", as_version=4)
    if os.environ.get("QUILLANE_BINARY"):
        os.environ["QUILLANE_BINARY"] = os.path.abspath(os.environ["QUILLANE_BINARY"])
    os.environ["PYDEVD_DISABLE_FILE_VALIDATION"] = "1"
    os.environ["PYTHONPATH"] = os.pathsep.join(
        filter(None, [str(ROOT / "python"), os.environ.get("PYTHONPATH")])
    )
    client = nbclient.NotebookClient(
        notebook, timeout=60, kernel_name="python3", resources={"metadata": {"path": str(HERE)}}
    )
    client.execute()
    failures = []
    seen = set()
    for cell in notebook.cells:
        if cell.cell_type != "code":
            continue
        first = cell.source.splitlines(True)[0] if cell.source else ""
        if first not in EXPECTED:
            continue
        seen.add(first)
        latex = EXPECTED[first]
        shown = [o.get("data", {}).get("text/markdown", "") for o in cell.outputs
                 if o.output_type == "display_data"]
        if len(shown) != 1 or latex not in shown[0]:
            failures.append(f"{first.strip()}: displayed {shown!r}, expected it to hold {latex!r}")
    printed = [o.get("text", "") for c in notebook.cells if c.cell_type == "code"
               for o in c.outputs if o.output_type == "stream"]
    if printed != ["T = 1.737 s\n"]:
        failures.append(f"the last cell printed {printed!r}: the magic cells did not all run")
    for first in EXPECTED:
        if first not in seen:
            failures.append(f"no cell starts with {first.strip()}")
    for failure in failures:
        print("notebook check:", failure)
    print(f"notebook check: {len(seen)} magic cells checked, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
