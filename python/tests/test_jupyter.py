"""``quillane.render`` and the Jupyter magics, run against the built program.

Run with the program named by QUILLANE_BINARY and IPython installed (Debian's python3-ipython):
`QUILLANE_BINARY=build/cli/quillane python3 -I python/tests/test_jupyter.py`, with the package
importable (installed, or PYTHONPATH=python without -I).
"""

import os
import pathlib
import tempfile
import unittest

import quillane

try:
    import IPython  # noqa: F401
except ImportError:  # the markers and render() need no IPython; the magics do
    IPython = None

PARAMETERS = """\
\"\"\"
# Pendulum
\"\"\"
g = 9.81      # m/s^2
L = 0.75
omega = sqrt(g / L)
"""


class Render(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.root = pathlib.Path(self.folder.name)

    def test_each_format_and_the_projects_settings(self):
        self.assertEqual(
            quillane.render(PARAMETERS, path=self.root / "pendulum.py"),
            "# Pendulum\n\n$$\ng = 9.81\n$$\n\n$$\nL = 0.75\n$$\n\n"
            "$$\n\\omega = \\sqrt{\\frac{g}{L}}\n$$\n",
        )
        self.assertEqual(
            quillane.render(PARAMETERS, format="latex"),
            "g = 9.81\nL = 0.75\n\\omega = \\sqrt{\\frac{g}{L}}\n",
        )
        (self.root / "quillane.toml").write_text('[document]\ngroup = true\n')
        grouped = quillane.render(PARAMETERS, path=self.root / "sub" / "pendulum.py")
        self.assertIn("\\begin{aligned}", grouped)
        # A mapping replaces the project's file: two displays, not one group.
        energy = "energy = 0.5 * k * x**2\np = m * v\n"
        textbook = {"render": {"style": "textbook"}}
        self.assertEqual(
            quillane.render(energy, path=self.root / "a.py", config=textbook),
            "$$\n\\mathit{energy} = 0.5kx^{2}\n$$\n\n$$\np = mv\n$$\n",
        )
        plain = "\\operatorname{energy} = 0.5kx^{2}\np = mv\n"
        self.assertEqual(quillane.render(energy, format="latex"), plain)
        settings = self.root / "elsewhere.toml"
        settings.write_text('[render]\nstyle = "textbook"\n')
        self.assertEqual(
            quillane.render(energy, config=settings, format="latex"),
            "\\mathit{energy} = 0.5kx^{2}\np = mv\n",
        )
        json_text = quillane.render(PARAMETERS, format="json")
        self.assertTrue(json_text.startswith('{\n  "kind": "markdown"'))

    def test_the_sidecar_beside_the_path(self):
        (self.root / "pendulum.quillane.toml").write_text('[symbols]\nomega = "\\\\Omega"\n')
        self.assertIn(
            "\\Omega = ", quillane.render(PARAMETERS, path=self.root / "pendulum.py")
        )

    def test_a_missing_program_and_a_failure_say_so(self):
        saved = os.environ.get("QUILLANE_BINARY")
        self.addCleanup(lambda: os.environ.__setitem__("QUILLANE_BINARY", saved or ""))
        os.environ["QUILLANE_BINARY"] = str(self.root / "nowhere")
        with self.assertRaisesRegex(quillane.QuillaneError, "QUILLANE_BINARY names"):
            quillane.render("x = 1\n")
        os.environ["QUILLANE_BINARY"] = ""
        path = os.environ.get("PATH", "")
        self.addCleanup(lambda: os.environ.__setitem__("PATH", path))
        os.environ["PATH"] = str(self.root)
        with self.assertRaisesRegex(quillane.QuillaneError, "not found on PATH"):
            quillane.render("x = 1\n")
        os.environ["PATH"] = path
        if saved:
            os.environ["QUILLANE_BINARY"] = saved
        with self.assertRaisesRegex(ValueError, "format must be one of"):
            quillane.render("x = 1\n", format="html")


@unittest.skipIf(IPython is None, "IPython is not installed (Debian package python3-ipython)")
class Magic(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        from IPython.core.interactiveshell import InteractiveShell

        cls.shell = InteractiveShell.instance()
        cls.shell.run_line_magic("load_ext", "quillane")

    def displayed(self, line, cell=None):
        from IPython.utils.capture import capture_output

        with capture_output() as captured:
            if cell is None:
                self.shell.run_line_magic("quillane", line)
            else:
                self.shell.run_cell_magic("quillane", line, cell)
        return [output.data for output in captured.outputs]

    def test_the_cell_is_drawn_then_run(self):
        self.shell.user_ns.pop("omega", None)
        shown = self.displayed("", "g = 9.81\nL = 0.75\nomega = (g / L) ** 0.5\n")
        self.assertEqual(len(shown), 1)
        self.assertIn("\\omega = \\left(\\frac{g}{L}\\right)^{0.5}", shown[0]["text/markdown"])
        self.assertAlmostEqual(self.shell.user_ns["omega"], (9.81 / 0.75) ** 0.5)

    def test_options_override_and_no_run_leaves_the_cell(self):
        self.shell.user_ns.pop("area", None)
        shown = self.displayed("--no-run --style textbook --format latex", "area = pi * r**2\n")
        self.assertEqual(shown, [{"text/plain": "<IPython.core.display.Latex object>",
                                  "text/latex": "$$\\mathit{area} = \\pi r^{2}$$"}])
        self.assertNotIn("area", self.shell.user_ns)

    def test_a_script_is_drawn_from_its_file(self):
        with tempfile.TemporaryDirectory() as folder:
            script = pathlib.Path(folder) / "pendulum.py"
            script.write_text(PARAMETERS)
            shown = self.displayed(str(script))
        self.assertTrue(shown[0]["text/markdown"].startswith("# Pendulum\n"))


if __name__ == "__main__":
    unittest.main()
