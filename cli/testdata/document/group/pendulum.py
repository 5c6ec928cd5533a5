"""
# Damped pendulum
"""
import numpy as np

g = 9.81
L = 0.75
m = 0.2

omega0 = (g / L)**0.5
gamma = 0.1 / (2 * m)
omega_d = (omega0**2 - gamma**2)**0.5
render_figure("figures/pendulum.png", alt="The pendulum")
T_d = 2 * np.pi / omega_d
E == m * c**2
# a comment line between two statements ends the group
E_0 = 0.5 * m * (L * omega0)**2
x_0 = [0.1, 0.0]
b = {'c': 1}  # drawn as text, and a row of the group all the same
theta = (theta0 +
         0.1)
theta1 = 2 * theta
