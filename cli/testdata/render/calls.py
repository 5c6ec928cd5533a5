"""Calls go through templates: built-in, sidecar and inline."""

import numpy as np


@render_as(latex=r"\operatorname{clip}\left({0}, {1}, {2}\right)", precedence=3)
def clip(x, lo, hi):
    return x


y1 = np.sqrt(x) + abs(x - 1)
y2 = np.linalg.norm(v) / np.exp(x)**2
y3 = clip(a, 0, 1)
y4 = foo.sqrt(x) * unknown(a, b)
y5 = g(x)(z)
eq_energy = E == m*c**2
label = "50% of #1 & $x$"
