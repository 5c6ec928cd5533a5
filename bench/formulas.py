#!/usr/bin/env python3
"""What `[document] statements = "formulas"` keeps of the math statements of a set of
scripts, by two builds of quillane (before and after a change of the rule, say).

A math block is kept when `render --format json` gives it Markdown. Kept blocks are told
apart by whether the statement on their first line is formula-like: an assignment or update
whose value holds an arithmetic operator or a minus sign, as bench/bodies.py counts them.

Usage: bench/formulas.py [--extended] BINARY [BINARY ...] [--] [DIRECTORY ...]
(default directory: bench/corpus; --extended reads the scripts in the extended language)
"""
import ast
import json
import pathlib
import shutil
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
ARITHMETIC = (ast.Add, ast.Sub, ast.Mult, ast.Div, ast.Pow, ast.MatMult, ast.FloorDiv, ast.Mod)
CONFIG = '[document]\nstatements = "formulas"\n'


def formula_lines(source):
    lines = set()
    for node in ast.walk(ast.parse(source)):
        if isinstance(node, (ast.Assign, ast.AugAssign, ast.AnnAssign)) and node.value:
            if isinstance(node, ast.AugAssign) or any(
                isinstance(n, ast.BinOp) and isinstance(n.op, ARITHMETIC)
                or isinstance(n, ast.UnaryOp) and isinstance(n.op, ast.USub)
                for n in ast.walk(node.value)
            ):
                lines.add(node.lineno - 1)
    return lines


def count(binary, path, formulas):
    document = json.loads(subprocess.run([binary, "render", "--format", "json", str(path)],
                                         check=True, capture_output=True, text=True).stdout)
    math = [b for b in document["blocks"] if b["kind"] == "math"]
    kept = [b for b in math if b["markdown"]]
    formula_like = [b for b in kept if b["range"]["start"]["line"] in formulas]
    return len(math), len(kept), len(formula_like)


def main():
    args = sys.argv[1:]
    extended = "--extended" in args
    args = [a for a in args if a != "--extended"]
    binaries = args[:args.index("--")] if "--" in args else args[:]
    directories = [pathlib.Path(d) for d in args[args.index("--") + 1:]] if "--" in args else []
    if not binaries:
        sys.exit(__doc__)
    scripts = [p for d in directories or [ROOT / "bench/corpus"] for p in sorted(d.glob("*.py"))]
    totals = {b: [0, 0, 0] for b in binaries}
    with tempfile.TemporaryDirectory() as scratch:
        pathlib.Path(scratch, "quillane.toml").write_text(
            ('[render]\nsyntax = "extended"\n' if extended else "") + CONFIG)
        for script in scripts:
            copy = pathlib.Path(scratch, script.name)
            shutil.copyfile(script, copy)
            formulas = formula_lines(script.read_text())
            for binary in binaries:
                for k, n in enumerate(count(binary, copy, formulas)):
                    totals[binary][k] += n
            copy.unlink()
    print(f"{len(scripts)} scripts")
    for binary, (math, kept, formula_like) in totals.items():
        print(f"{binary}: {math} math statements, {kept} kept ({formula_like} formula-like, "
              f"{kept - formula_like} other)")


if __name__ == "__main__":
    main()
