"""The names quillane reads as metadata, importable so that a script carrying them runs.

At run time they do nothing: ``Symbol`` and ``Tensor`` are inert values for ``Annotated``,
``render_as`` returns the function it decorates unchanged, and the image calls draw and
save nothing. quillane reads their arguments from the source text, never from these objects.

``render(source)`` draws a source with the installed program, and ``%load_ext quillane``
registers the Jupyter magics ``%%quillane`` and ``%quillane FILE`` (``quillane._jupyter``).
"""

from typing import Any, Callable, TypeVar

from quillane._binary import QuillaneError, render

# The markers alone: `from quillane import *` in a script brings no more than they.
__all__ = ["Symbol", "Tensor", "render_as", "render_figure", "render_image", "render_plot"]
__version__ = "0.1.0"

_F = TypeVar("_F", bound=Callable[..., Any])


class _Marker:
    """Keeps its arguments, for a reader's eye and ``repr``; nothing reads them."""

    __slots__ = ("args", "kwargs")

    def __init__(self, *args: Any, **kwargs: Any) -> None:
        self.args = args
        self.kwargs = kwargs

    def __repr__(self) -> str:
        parts = [repr(a) for a in self.args] + [f"{k}={v!r}" for k, v in self.kwargs.items()]
        return f"{type(self).__name__}({', '.join(parts)})"


class Symbol(_Marker):
    """``Annotated[float, Symbol(r"\\zeta", text="zeta")]``: how a name is typeset."""

    __slots__ = ()


class Tensor(_Marker):
    """``Annotated[np.ndarray, Tensor("M", "i", "j")]``: a name with its indices."""

    __slots__ = ()


def render_as(*args: Any, **kwargs: Any) -> Callable[[_F], _F]:
    """``@render_as(latex=..., text=..., precedence=...)`` or ``@render_as(equation="units",
    keyword="model")``: returns the function unchanged."""

    def decorate(function: _F) -> _F:
        return function

    return decorate


def render_figure(*args: Any, **kwargs: Any) -> None:
    """An image in the rendered document; draws and saves nothing when the script runs."""


def render_image(*args: Any, **kwargs: Any) -> None:
    """An image in the rendered document; draws and saves nothing when the script runs."""


def render_plot(*args: Any, **kwargs: Any) -> None:
    """A plot in the rendered document; draws and saves nothing when the script runs."""


def load_ipython_extension(ipython: Any) -> None:
    """``%load_ext quillane``: registers ``%%quillane`` and ``%quillane FILE``."""
    from quillane._jupyter import load_ipython_extension as load

    load(ipython)
