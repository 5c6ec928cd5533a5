"""Statements over several lines, imports that make modules, updates and fallbacks."""

import numpy as np
from scipy import constants as sc, integrate

E_photon = sc.h * sc.c / wavelength
E_kin = 0.5 * particle.mass * particle.v**2
area = integrate.trapz(y, x)
total = (a_1 +
         a_2 +  # the second term
         a_3)
flag = x > 0 and \
    y < 1
weights = np.array([
    0.25,
    0.5,
    0.25,
], dtype=float)
alpha_max = (1e3 *  # quillane: disable=auto_name
             scale)
kappa: Annotated[float, Symbol(r"\kappa")] = 2.5
E_kin += dE
n_steps = n_steps // 2
f = lambda t: t**2
g = np.vectorize(lambda t: t,
                 otypes=[float])
h = a if b else c
