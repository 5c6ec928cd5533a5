"""
# Circular orbits

A satellite of mass `m` circles a planet of mass `M` at radius `r`.
"""

from typing import Annotated

import numpy as np

from quillane import Symbol, Tensor, render_as, render_plot

G: Annotated[float, Symbol('G', text='G')]
M_earth: Annotated[float, Symbol('M_{\oplus}', text='M_earth')]
omega_0: Annotated[float, Symbol(r'\omega_{0}')]
g_ij: Annotated[np.ndarray, Tensor('g', 'i', '-j')]


@render_as(latex=r'\operatorname{orb}\left({0}, {1}\right)', text='orb({0}, {1})', precedence=3)
def orbital_speed(mu, r):
    """Speed on a circular orbit."""
    return np.sqrt(mu / r)


@render_as(latex=r'\left\lvert {0} \right\rvert')
def magnitude(v): ...


v = np.sqrt(G * M_earth / r)
T == 2 * np.pi * r / v
eq_period = T == 2*np.pi*np.sqrt(r**3 / (G*M_earth))
a_c = v**2 / r  # centripetal
F = ::alpha:: * m @ a_c + ::/greek/beta:: ** -2
omega_0 = orbital_speed(G * M_earth, r) / r
P_ij = g_ij[i, j] * x[i] * x[j]
E = -G * M_earth * m / (2 * r) + magnitude(p)**2 / (2*m)
x_half = x[::2]
# quillane: ignore
debug = True
# quillane: off
scratch = 1 / 0
# quillane: on
render_plot("figures/orbit (1).png", alt="Orbit [top view]", caption="The orbit.", title='Orbit "A"')
