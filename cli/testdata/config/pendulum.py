"""
# A damped pendulum

Small oscillations about the lower equilibrium, with linear air resistance.
"""
import numpy as np

g = 9.81  # m/s^2
L = 0.75  # Pendellänge in m
b = 0.12
omega_0 = np.sqrt(g / L)
# quillane: ignroe
zeta = b / (2 * omega_0)
omega_d = omega_0 * np.sqrt(1 - zeta**2)  # quillane: disable=auto_nmae
