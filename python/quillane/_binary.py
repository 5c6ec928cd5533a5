"""``quillane.render``: a source drawn by the installed ``quillane`` program.

The program is ``$QUILLANE_BINARY`` when that is set, else ``quillane`` on ``PATH``. The source is
written alone into a scratch folder with the settings it is drawn with: the ``quillane.toml``
found from ``path``'s folder (or the current one) upwards, or the one ``config`` gives, and
beside a ``path`` its sidecar ``NAME.quillane.toml`` and stub ``NAME.pyi``.
"""

from __future__ import annotations

import os
import pathlib
import shutil
import subprocess
import tempfile
from typing import Any, Mapping, Optional, Union

_FORMATS = ("markdown", "latex", "json")


class QuillaneError(RuntimeError):
    """The program is missing, or it failed; the message says which and why."""


def find_binary() -> str:
    """The program's path: ``$QUILLANE_BINARY``, else ``quillane`` on ``PATH``."""
    given = os.environ.get("QUILLANE_BINARY")
    if given:
        if not (os.path.isfile(given) and os.access(given, os.X_OK)):
            raise QuillaneError(f"QUILLANE_BINARY names {given!r}, which is not a program")
        return os.path.abspath(given)
    found = shutil.which("quillane")
    if found is None:
        raise QuillaneError(
            "the quillane program was not found on PATH; install it (cmake --install) "
            "or set QUILLANE_BINARY to its path"
        )
    return found


def find_config(start: pathlib.Path) -> Optional[pathlib.Path]:
    """The ``quillane.toml`` in ``start`` or the nearest folder above it."""
    for folder in (start, *start.parents):
        candidate = folder / "quillane.toml"
        if candidate.is_file():
            return candidate
    return None


def _toml_value(value: Any) -> str:
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, int):
        return str(value)
    if isinstance(value, str):
        escaped = value.replace("\\", "\\\\").replace('"', '\\"')
        return f'"{escaped}"'
    if isinstance(value, (list, tuple)):
        return "[" + ", ".join(_toml_value(v) for v in value) + "]"
    raise QuillaneError(
        f"a setting's value must be a string, a boolean, a number or a list: {value!r}"
    )


def config_text(tables: Mapping[str, Mapping[str, Any]]) -> str:
    """A ``quillane.toml`` holding ``{"render": {"style": "textbook"}, ...}``."""
    lines = []
    for table, keys in tables.items():
        lines.append(f"[{table}]")
        lines.extend(f"{key} = {_toml_value(value)}" for key, value in keys.items())
        lines.append("")
    return "\n".join(lines)


def render(
    source: str,
    *,
    path: Union[str, os.PathLike, None] = None,
    config: Union[str, os.PathLike, Mapping[str, Mapping[str, Any]], None] = None,
    format: str = "markdown",
) -> str:
    """``source`` drawn as ``quillane render`` draws a file, in ``format`` (``"markdown"``,
    ``"latex"`` or ``"json"``).

    ``path`` is where the source lives (its name, its sidecar and stub, and the folder the
    project's ``quillane.toml`` is searched from); ``config`` is a ``quillane.toml`` to use
    instead: its path, or its tables as a mapping.
    """
    if format not in _FORMATS:
        raise ValueError(f"format must be one of {', '.join(_FORMATS)}, not {format!r}")
    binary = find_binary()
    origin = pathlib.Path(path) if path is not None else None
    name = origin.name if origin is not None else "cell.py"
    folder = origin.parent if origin is not None else pathlib.Path.cwd()
    with tempfile.TemporaryDirectory(prefix="quillane-") as scratch_name:
        scratch = pathlib.Path(scratch_name)
        (scratch / name).write_text(source, encoding="utf-8")
        if isinstance(config, Mapping):
            (scratch / "quillane.toml").write_text(config_text(config), encoding="utf-8")
        else:
            settings = pathlib.Path(config) if config is not None else find_config(folder.resolve())
            if settings is not None:
                shutil.copyfile(settings, scratch / "quillane.toml")
        if origin is not None:
            stem = origin.name.rsplit(".", 1)[0]
            for beside in (f"{stem}.quillane.toml", f"{stem}.pyi"):
                if (folder / beside).is_file():
                    shutil.copyfile(folder / beside, scratch / beside)
        done = subprocess.run(
            [binary, "render", "--format", format, name],
            cwd=scratch,
            capture_output=True,
            text=True,
            check=False,
        )
    if done.returncode != 0:
        raise QuillaneError(f"quillane render failed ({done.returncode}): {done.stderr.strip()}")
    return done.stdout
