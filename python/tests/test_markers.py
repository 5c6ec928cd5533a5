"""The markers do nothing at run time, and the bundled examples' imports of them resolve.

Run with the Python that has the package installed, isolated so that the source tree is not
what gets imported: `python -I python/tests/test_markers.py`.
"""

import ast
import os
import pathlib
import tempfile
import unittest
from typing import Annotated, get_type_hints

import quillane
from quillane import Symbol, Tensor, render_as, render_figure, render_image, render_plot

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"


class Markers(unittest.TestCase):
    def test_render_as_returns_the_function_itself(self):
        def sinc(x):
            return x + 1

        for decorator in (
            render_as(latex=r"\operatorname{sinc}\left({0}\right)", text="sinc({0})"),
            render_as(r"\operatorname{plot}\left({0}\right)", "plot({0})", precedence=3),
            render_as(),
        ):
            self.assertIs(decorator(sinc), sinc)
        self.assertEqual(sinc(1), 2)

    def test_annotations_keep_their_markers(self):
        def scope():
            zeta: Annotated[float, Symbol(r"\zeta", text="zeta")] = 0.05
            return zeta

        class Model:
            M: Annotated[list, Tensor("M", "i", "j")]
            v0: Annotated[float, Symbol("v_{0}", text="v0")]

        self.assertEqual(scope(), 0.05)
        hints = get_type_hints(Model, include_extras=True)
        self.assertEqual(repr(hints["M"].__metadata__[0]), "Tensor('M', 'i', 'j')")
        self.assertEqual(repr(hints["v0"].__metadata__[0]), "Symbol('v_{0}', text='v0')")

    def test_image_calls_write_nothing(self):
        with tempfile.TemporaryDirectory() as scratch:
            previous = os.getcwd()
            os.chdir(scratch)
            try:
                for call in (render_figure, render_image, render_plot):
                    self.assertIsNone(
                        call("figures/trajectory.png", alt="Trajectory", caption="The parabola.")
                    )
                    self.assertIsNone(call("plot.svg"))
            finally:
                os.chdir(previous)
            self.assertEqual(os.listdir(scratch), [])

    def test_exports_exactly_the_markers(self):
        self.assertEqual(
            sorted(quillane.__all__),
            ["Symbol", "Tensor", "render_as", "render_figure", "render_image", "render_plot"],
        )
        namespace = {}
        exec("from quillane import *", namespace)
        self.assertTrue(set(quillane.__all__) <= namespace.keys())


class Examples(unittest.TestCase):
    def test_imports_of_the_markers_run(self):
        # The examples need NumPy and Matplotlib to run whole; their imports of the markers are
        # executed here, as they are written.
        importing = 0
        for path in sorted(EXAMPLES.rglob("*.py")):
            tree = ast.parse(path.read_text(encoding="utf-8"), filename=str(path))
            imports = [
                node
                for node in tree.body
                if (isinstance(node, ast.ImportFrom) and node.module == "quillane")
                or (isinstance(node, ast.Import) and any(a.name == "quillane" for a in node.names))
            ]
            if imports:
                importing += 1
                with self.subTest(example=path.relative_to(EXAMPLES).as_posix()):
                    exec(compile(ast.Module(imports, []), str(path), "exec"), {})
        self.assertGreater(importing, 0, f"no example under {EXAMPLES} imports quillane")


if __name__ == "__main__":
    unittest.main()
