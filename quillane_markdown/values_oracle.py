"""Python as the oracle of `[document] values`.

Draws each fixture with values = "result" at two precisions and runs the same fixture in
Debian's python3, module-level statement by statement, recording each assigned name's value.
A statement that raises, or gives a float or complex number that is infinite or NaN, unbinds
its name, as the program forgets it. Then:

- every value the program draws equals Python's, formatted with the same significant digits;
- in the generated scripts (plain arithmetic over the names above), every statement Python
  computes a finite int or float for has a value, unless it is a bare number.

Usage: values_oracle.py QUILLANE FIXTURE_DIR...
"""
import ast
import json
import math
import os
import random
import re
import subprocess
import sys
import tempfile

PRECISIONS = (4, 12)
EXACT = 2**53


def python_text(value, precision):
    if isinstance(value, bool):
        return None
    if isinstance(value, int):
        return str(value)
    finite = isinstance(value, float) and math.isfinite(value)
    if isinstance(value, complex):
        finite = math.isfinite(value.real) and math.isfinite(value.imag)
    if finite:
        # 1e+20 is written 1e20, as in a script.
        return re.sub(r"e([+-])0*(\d)", lambda m: "e" + m[1].replace("+", "") + m[2],
                      format(value, f".{precision}g"))
    return None


def is_bare_number(node):
    if isinstance(node, ast.UnaryOp):
        node = node.operand
    return isinstance(node, ast.Constant)


def python_values(source):
    """{line (0-based): value} for each module-level assignment to one name that Python
    computes, the lines of those whose value is a bare number, and whether an import failed
    (NumPy is not installed beside Debian's python3)."""
    tree = ast.parse(source)
    records = {}
    bare = set()
    missing_module = False
    env = {"__name__": "__oracle__"}
    for statement in tree.body:
        target = None
        if isinstance(statement, ast.Assign) and len(statement.targets) == 1:
            target = statement.targets[0]
            if is_bare_number(statement.value):
                bare.add(statement.lineno - 1)
        elif isinstance(statement, (ast.AugAssign, ast.AnnAssign)):
            target = statement.target
        name = target.id if isinstance(target, ast.Name) else None
        module = ast.Module(body=[statement], type_ignores=[])
        try:
            exec(compile(module, "<fixture>", "exec"), env)
        except ImportError:
            missing_module = True
            continue
        except Exception:
            if name is not None:
                env.pop(name, None)
            continue
        if name is None or name not in env:
            continue
        value = env[name]
        if python_text(value, PRECISIONS[0]) is not None:
            records[statement.lineno - 1] = value
        elif isinstance(value, (float, complex)):
            env.pop(name)  # infinite or NaN: forgotten, as the program forgets it
    return records, bare, missing_module


def drawn_values(quillane, source, precision):
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "quillane.toml"), "w", encoding="utf-8") as config:
            config.write(
                '[render]\nsyntax = "extended"\n'
                f'[document]\nvalues = "result"\nprecision = {precision}\n'
            )
        path = os.path.join(folder, "fixture.py")
        with open(path, "w", encoding="utf-8") as fixture:
            fixture.write(source)
        result = subprocess.run(
            [quillane, "render", "--format", "json", path],
            capture_output=True,
            text=True,
            check=False,
        )
        if result.returncode not in (0, 1):
            raise SystemExit(f"quillane exited with {result.returncode}: {result.stderr}")
        document = json.loads(result.stdout)
    return {
        block["range"]["start"]["line"]: block["value"]
        for block in document["blocks"]
        if "value" in block
    }


FUNCTIONS = ["math.sqrt", "math.exp", "math.log", "math.log10", "math.sin", "math.cos",
             "math.tan", "math.atan", "math.asin", "math.cosh", "math.tanh", "abs"]
LITERALS = ["0", "1", "2", "3", "7", "-2", "10", "0.1", "0.2", "2.5", "9.81", "1e-3",
            "6.02e23", "1_000", "3.0", "0x1F", "0.5", "2j", "0.5j"]
OPERATORS = ["+", "-", "*", "/", "//", "%"]


def expression(rng, names, depth):
    choice = rng.random()
    if depth == 0 or choice < 0.25:
        if names and rng.random() < 0.6:
            return rng.choice(names)
        return rng.choice(LITERALS)
    if choice < 0.65:
        return (f"{expression(rng, names, depth - 1)} {rng.choice(OPERATORS)} "
                f"{expression(rng, names, depth - 1)}")
    if choice < 0.75:
        return f"({expression(rng, names, depth - 1)}) ** {rng.choice(['2', '3', '-1', '0.5', '-2'])}"
    if choice < 0.82:
        return f"-({expression(rng, names, depth - 1)})"
    if choice < 0.9:
        return f"{rng.choice(['min', 'max'])}({expression(rng, names, depth - 1)}, " \
               f"{expression(rng, names, depth - 1)})"
    return f"{rng.choice(FUNCTIONS)}({expression(rng, names, depth - 1)})"


def generated_script(rng):
    lines = ["import math", ""]
    names = []
    for _ in range(rng.randint(6, 16)):
        if names and rng.random() < 0.15:
            target = rng.choice(names)
            lines.append(f"{target} {rng.choice(['+=', '-=', '*='])} {expression(rng, names, 1)}")
            continue
        target = rng.choice(["x", "y", "z", "v0", "t", "k", "rate", "n", "m_1"])
        lines.append(f"{target} = {expression(rng, names, rng.randint(0, 3))}")
        if target not in names:
            names.append(target)
    return "\n".join(lines) + "\n"


def compare(quillane, label, source, complete, totals):
    records, bare, missing_module = python_values(source)
    for precision in PRECISIONS:
        drawn = drawn_values(quillane, source, precision)
        for line, value in drawn.items():
            expected = python_text(records[line], precision) if line in records else None
            if expected is None and missing_module:
                totals["unverified"] += 1  # Python could not import what the line uses
                continue
            if expected != value["text"]:
                raise SystemExit(f"{label}, line {line + 1}, precision {precision}: the program "
                                 f"draws {value['text']}, Python gives {expected}\n{source}")
            totals["compared"] += 1
        if complete:
            for line in records:
                if line not in drawn and line not in bare:
                    raise SystemExit(f"{label}, line {line + 1}: Python computes "
                                     f"{records[line]!r}, the program draws no value\n{source}")
        totals["unknown"] += len(records) - len(bare & records.keys()) - len(drawn)


def main():
    quillane = os.path.abspath(sys.argv[1])
    folders = [os.path.abspath(folder) for folder in sys.argv[2:]]
    # The scripts run here: what they write (figures, tables) goes nowhere else.
    scratch = tempfile.TemporaryDirectory()
    os.chdir(scratch.name)
    totals = {"compared": 0, "unknown": 0, "unverified": 0}
    rng = random.Random(20270104)
    scripts = 0
    while scripts < 150:
        source = generated_script(rng)
        records, _, _ = python_values(source)
        if any(isinstance(v, int) and abs(v) > EXACT for v in records.values()):
            continue  # ints past 2^53 meet floats the program refuses to mix with them
        compare(quillane, f"generated script {scripts}", source, True, totals)
        scripts += 1
    for folder in folders:
        for name in sorted(os.listdir(folder)):
            if name.endswith(".py"):
                with open(os.path.join(folder, name), encoding="utf-8") as fixture:
                    compare(quillane, name, fixture.read(), False, totals)
    print(f"{totals['compared']} values equal to Python's; "
          f"{totals['unknown']} statements Python computes left without one in the fixtures; "
          f"{totals['unverified']} values over a module Python could not import")


if __name__ == "__main__":
    main()
