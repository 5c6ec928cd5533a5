"""
Each rule of the textbook style once, with metadata that is drawn as written.
"""

from typing import Annotated

import numpy as np

from quillane import Symbol, render_as


@render_as(latex=r"\operatorname{F}\left[{0}\right]", text="F[{0}]")
def f(x): ...


v_init: Annotated[float, Symbol(r"v_{\text{init}}", text="v_init")] = 1.0
eta_ref: Annotated[float, Symbol(r"\operatorname{eta}", text="eta")] = 1.0

v_max = v0 + x12 * rho0
log_V_sphere = r12_mag - x_i_j
density = m / V
y = g(x) + solve(x, t0)
c = 2 * np.pi * r + math.e**kappa + np.inf
Delta_E = eta * chi * varphi * Omega
s = a / (n - 1) + (a + b) / 2
w = x**(-1/2) + x**0.5 + (a + b)**(1/3)
force = -(k*x) + k * -x
z = er @ (a + b)
t = 24 * 3600 * dt
u = f(v_init) + eta_ref
flag = None
