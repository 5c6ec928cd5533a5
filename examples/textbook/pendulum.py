"""
# A damped pendulum in a viscous fluid

The same kind of script as the other examples, drawn in the textbook style set by the
`quillane.toml` beside it.
"""

import numpy as np

"""
## Parameters
"""

g = 9.81
L = 0.75
m_bob = 0.2
r_bob = 0.02
rho_fluid = 1.2
eta = 1.8 * 10**-5
theta0 = np.pi / 12
omega0 = np.sqrt(g / L)
seconds_per_day = 24 * 3600

"""
## Drag and damping

Stokes drag on the bob gives the damping rate; the damped frequency follows.
"""

F_drag = -6 * np.pi * eta * r_bob * v
gamma = 6 * np.pi * eta * r_bob / (2 * m_bob)
omega_d = (omega0**2 - gamma**2)**0.5
Q = omega0 / (2 * gamma)
T_period = 2 * np.pi / omega_d

"""
## Motion and energy
"""

theta = theta0 * np.exp(-gamma * t) * np.cos(omega_d * t)
E_kin = m_bob * (L * dtheta_dt)**2 / 2
E_pot = m_bob * g * L * (1 - np.cos(theta))
Delta_E = E_kin + E_pot - m_bob * g * L * (1 - np.cos(theta0))
tau_decay = 1 / (2 * gamma)
kappa = -(m_bob * g / L)
x12 = L * np.sin(theta)
r12_mag = (x12**2 + y12**2)**(1/2)
v_max = theta0 * L * omega0
Re = rho_fluid * v_max * 2 * r_bob / eta
f = np.fft.rfftfreq(n, Delta_t)
