#!/usr/bin/env python3
"""The share of formula-like statements that reach the page, with the [document] keys
functions, loops and figures off and on (both in the extended language).

A statement is formula-like when it is an assignment, an augmented or annotated assignment
with a value, or a return, whose value holds an arithmetic operator, at any depth of the file.
It reaches the page when a math block of `render --format json` covers its first line.

Usage: bench/bodies.py [QUILLANE_BINARY] [DIRECTORY ...]
(default: build/cli/quillane over bench/corpus and cli/testdata/document/bodies)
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


def formula_lines(source):
    lines = set()
    for node in ast.walk(ast.parse(source)):
        if isinstance(node, (ast.Assign, ast.AugAssign, ast.AnnAssign, ast.Return)):
            value = node.value
            if value is None:
                continue
            if isinstance(node, ast.AugAssign) or any(
                isinstance(n, ast.BinOp) and isinstance(n.op, ARITHMETIC)
                or isinstance(n, ast.UnaryOp) and isinstance(n.op, ast.USub)
                for n in ast.walk(value)
            ):
                lines.add(node.lineno - 1)
    return lines


def drawn_lines(binary, path):
    document = json.loads(subprocess.run([binary, "render", "--format", "json", str(path)],
                                         check=True, capture_output=True, text=True).stdout)
    lines = set()
    for block in document["blocks"]:
        if block["kind"] == "math" and block["markdown"]:
            start, end = block["range"]["start"]["line"], block["range"]["end"]["line"]
            lines.update(range(start, end + 1))
    return lines


def main():
    binary = str(pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build/cli/quillane")
                 .resolve())
    directories = [pathlib.Path(d) for d in sys.argv[2:]] or [
        ROOT / "bench/corpus", ROOT / "cli/testdata/document/bodies"]
    scripts = [p for d in directories for p in sorted(d.glob("*.py"))]
    configurations = {
        "off": '[render]\nsyntax = "extended"\n',
        "on": '[render]\nsyntax = "extended"\n[document]\nfunctions = true\nloops = true\n'
              'figures = true\n',
    }
    with tempfile.TemporaryDirectory() as work:
        for name, config in configurations.items():
            folder = pathlib.Path(work) / name
            folder.mkdir()
            (folder / "quillane.toml").write_text(config)
            total = reached = 0
            for script in scripts:
                copy = folder / script.name
                shutil.copy(script, copy)
                wanted = formula_lines(script.read_text())
                total += len(wanted)
                reached += len(wanted & drawn_lines(binary, copy))
            print(f"{name:4} {len(scripts)} scripts, {total} formula-like statements, "
                  f"{reached} reach the page ({100 * reached / total:.1f} %)")


if __name__ == "__main__":
    main()
