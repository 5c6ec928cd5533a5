"""A build backend for the pure-Python `quillane` package, with nothing to download.

It writes a py3-none-any wheel (the package's files, METADATA, WHEEL, RECORD) with the
standard library alone, so pip needs no index, with or without build isolation.
"""

import base64
import hashlib
import os
import re
import zipfile

_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
_PACKAGE = "quillane"


def _version():
    with open(os.path.join(_ROOT, _PACKAGE, "__init__.py"), encoding="utf-8") as f:
        return re.search(r'^__version__ = "([^"]+)"', f.read(), re.M).group(1)


def _dist_info():
    return f"{_PACKAGE}-{_version()}.dist-info"


def _metadata():
    return (
        "Metadata-Version: 2.1\n"
        f"Name: {_PACKAGE}\n"
        f"Version: {_version()}\n"
        "Summary: No-op markers for quillane's inline metadata (Symbol, Tensor, render_as, ...)\n"
        "Requires-Python: >=3.8\n"
    )


_WHEEL = "Wheel-Version: 1.0\nGenerator: quillane_build\nRoot-Is-Purelib: true\nTag: py3-none-any\n"


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}\n"


def _write_wheel(directory, files):
    """Writes `files` (archive name -> bytes) and the dist-info into a wheel in `directory`."""
    dist_info = _dist_info()
    files = dict(files)
    files[f"{dist_info}/METADATA"] = _metadata().encode()
    files[f"{dist_info}/WHEEL"] = _WHEEL.encode()
    record = f"{dist_info}/RECORD"
    name = f"{_PACKAGE}-{_version()}-py3-none-any.whl"
    with zipfile.ZipFile(os.path.join(directory, name), "w", zipfile.ZIP_DEFLATED) as wheel:
        lines = []
        for path in sorted(files):
            wheel.writestr(path, files[path])
            lines.append(_record_line(path, files[path]))
        wheel.writestr(record, "".join(lines) + f"{record},,\n")
    return name


def _package_files():
    files = {}
    source = os.path.join(_ROOT, _PACKAGE)
    for entry in sorted(os.listdir(source)):
        path = os.path.join(source, entry)
        if os.path.isfile(path) and (entry.endswith(".py") or entry == "py.typed"):
            with open(path, "rb") as f:
                files[f"{_PACKAGE}/{entry}"] = f.read()
    return files


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_editable(config_settings=None):
    return []


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    return _write_wheel(wheel_directory, _package_files())


def build_editable(wheel_directory, config_settings=None, metadata_directory=None):
    # A path file puts the source tree on sys.path: edits take effect without reinstalling.
    return _write_wheel(wheel_directory, {f"{_PACKAGE}.pth": (_ROOT + "\n").encode()})
