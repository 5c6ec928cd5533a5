"""The Jupyter magics that ``%load_ext quillane`` registers.

``%%quillane [--no-run] [--style S] [--syntax S] [--format F]`` shows the cell drawn with the
project's ``quillane.toml`` (the options override its ``[render]`` keys), then runs the cell
unless ``--no-run``; ``%quillane FILE`` shows a script drawn. IPython is imported here alone, so
the package needs it only in a notebook.
"""

from __future__ import annotations

import argparse
import pathlib
import shlex
import sys
from typing import Any, Dict, Optional

from quillane._binary import find_config, render

if sys.version_info >= (3, 11):
    import tomllib
else:  # pragma: no cover - the Debian Python this is tested with has tomllib
    tomllib = None


def _parser(cell: bool) -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(prog="%%quillane" if cell else "%quillane", add_help=False)
    if cell:
        parser.add_argument("--no-run", action="store_true")
    else:
        parser.add_argument("file")
    parser.add_argument("--style", choices=("plain", "textbook"))
    parser.add_argument("--syntax", choices=("core", "extended"))
    parser.add_argument("--format", choices=("markdown", "latex"), default="markdown")
    return parser


def settings(options: argparse.Namespace, folder: pathlib.Path) -> Optional[Dict[str, Any]]:
    """The project's settings with the magic line's ``[render]`` keys over them; None when
    the line sets none, so that the project's file is used as it is."""
    overrides = {k: v for k, v in (("style", options.style), ("syntax", options.syntax)) if v}
    if not overrides:
        return None
    tables: Dict[str, Any] = {}
    found = find_config(folder.resolve())
    if found is not None:
        if tomllib is None:
            raise RuntimeError("reading quillane.toml needs Python 3.11 or later")
        with open(found, "rb") as f:
            tables = tomllib.load(f)
    tables.setdefault("render", {}).update(overrides)
    return tables


def _display(text: str, form: str) -> None:
    from IPython.display import Latex, Markdown, display

    if form == "latex":
        display(Latex("\n".join(f"$${line}$$" for line in text.splitlines() if line)))
    else:
        display(Markdown(text))


def load_ipython_extension(ipython: Any) -> None:
    from IPython.core.magic import Magics, line_cell_magic, magics_class

    @magics_class
    class QuillaneMagics(Magics):
        @line_cell_magic
        def quillane(self, line: str, cell: Optional[str] = None) -> None:
            options = _parser(cell is not None).parse_args(shlex.split(line))
            folder = pathlib.Path.cwd()
            if cell is None:
                script = pathlib.Path(options.file)
                text = script.read_text(encoding="utf-8")
                config = settings(options, script.parent)
                _display(render(text, path=script, config=config, format=options.format),
                         options.format)
                return
            config = settings(options, folder)
            _display(render(cell, config=config, format=options.format), options.format)
            if not options.no_run:
                self.shell.run_cell(cell)

    ipython.register_magics(QuillaneMagics)
