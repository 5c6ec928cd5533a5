"""
======================
Damped pendulum, RK4
======================

A pendulum with linear friction, :math:`\ddot\theta + \gamma\dot\theta + \omega_0^2\sin\theta = 0`,
integrated with the classical Runge-Kutta scheme (see :func:`scipy.integrate.solve_ivp`
for an adaptive one). The period of small swings is :math:`T_0 = 2\pi/\omega_0`.

.. tags:: mechanics, ode, teaching

Run with ``python rest_gallery.py``; the figure costs $0 to make.
"""

# Author: Institut für Physik, Übungsgruppe 3
# License: CC-BY-4.0

import numpy as np

# %%
# Parameters
# ----------
#
# .. note:: The friction :math:`\gamma` is per second.
g = 9.81        # m/s²
l = 1.0         # length in m
gamma = 0.2     # friction
omega_0 = np.sqrt(g / l)
T_0 = 2 * np.pi / omega_0
