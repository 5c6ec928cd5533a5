"""What Python's own ast.parse says of sources, for the differential test of the syntax check.

Usage: python3.11 -I -S ast_verdicts.py CASES.json
CASES.json holds {"files": [PATH, ...], "chains": [{"prefix", "unit", "suffix"}, ...]}.
Prints one JSON object: for each file its verdict, and for each chain the largest count k
for which prefix + unit * k + suffix still parses, with the verdict at k + 1.

A verdict is {"ok": true}, or {"message": M} with "line" and "column" when the error is a
SyntaxError that has a location. The text is decoded from UTF-8 (without a leading
byte-order mark, which Python skips in a file) and passed as a string, so ast.parse ignores
coding cookies, as the syntax check does.

ast.parse refuses a tree deeper than its conversion to Python objects allows, and that
allowance shrinks by three levels for every call active when it runs. The syntax check runs
the parser from C with no call active, where the allowance is three times the recursion
limit, 3,000 levels. Here every parse runs at the same call depth (main, one function of
main, verdict), and calibrate() raises the recursion limit once so that the allowance there
is the same 3,000 levels, measured on a tree of known depth. The count of active calls
changes once: ast.parse's call to compile() counts until the interpreter has specialised
that call, after a few runs, so the parses warm up first and the calibration is checked
again at the end.
"""
import ast
import json
import sys


def verdict(text):
    try:
        ast.parse(text)
    except SyntaxError as error:
        result = {"message": error.msg or str(error)}
        if isinstance(error.lineno, int):
            result["line"] = error.lineno
            result["column"] = error.offset if isinstance(error.offset, int) else 1
        return result
    except Exception as error:  # MemoryError, RecursionError, ValueError
        return {"message": str(error) or type(error).__name__}
    return {"ok": True}


def calibrated():
    """Whether the calibration still holds; called from main, at the depth of the others."""
    return "ok" in verdict("x = " + "-" * 2997 + "1") and "ok" not in verdict(
        "x = " + "-" * 2998 + "1")


def calibrate():
    """Raises the recursion limit until a module `x = -...-1` of n signs parses exactly up
    to n = 2,997: the module, the assignment, n unary operations and the constant make
    3,000 levels."""
    for _ in range(1000):
        verdict("x = 1")
    for added in range(0, 40):
        sys.setrecursionlimit(1000 + added)
        if "ok" in verdict("x = " + "-" * 2997 + "1") and "ok" not in verdict(
                "x = " + "-" * 2998 + "1"):
            return
    raise SystemExit("no recursion limit gives ast.parse an allowance of 3,000 levels")


def file_verdicts(paths):
    results = []
    for path in paths:
        with open(path, "rb") as f:
            results.append(verdict(f.read().decode("utf-8-sig")))
    return results


def chain_limits(chains):
    results = []
    for chain in chains:
        prefix, unit, suffix = chain["prefix"], chain["unit"], chain["suffix"]
        low, high = 0, 8000
        if "ok" not in verdict(prefix + suffix) or "ok" in verdict(prefix + unit * high + suffix):
            results.append({"count": -1})
            continue
        while high - low > 1:
            middle = (low + high) // 2
            if "ok" in verdict(prefix + unit * middle + suffix):
                low = middle
            else:
                high = middle
        results.append({"count": low, "above": verdict(prefix + unit * high + suffix)})
    return results


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        cases = json.load(f)
    calibrate()
    verdicts = {"files": file_verdicts(cases["files"]), "chains": chain_limits(cases["chains"])}
    if not calibrated():
        raise SystemExit("the allowance of ast.parse changed during the run")
    json.dump(verdicts, sys.stdout)


main()
