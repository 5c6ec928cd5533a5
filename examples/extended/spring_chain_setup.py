"""
# Setup of a damped spring chain simulation

A chain of masses joined by springs, driven at one end; the script only sets the run up.
It is read in the extended math language that the `quillane.toml` beside it switches on.
"""

import numpy as np
from scipy import constants as const

"""
## Physical constants and parameters
"""

# Konstanten in SI-Einheiten
k_B = 1.380649e-23
h_bar = const.hbar
m_0, k_0 = 4.65e-26, 2.5e2
n_masses, n_steps = 64, 20_000
gamma = 1e-3
T = 300.0
dt = 0.01 * np.sqrt(m_0 / k_0)
rng = np.random.default_rng(seed=2024)

"""
## Initial state

Positions on a regular grid, thermal velocities, a driven first mass.
"""

x_0 = np.linspace(0.0, n_masses - 1, num=n_masses, endpoint=True)
v_th = np.sqrt(k_B * T / m_0)
v_0 = rng.normal(0.0, v_th, size=n_masses)
v_0 -= v_0.mean()
regime = "underdamped" if gamma < 2 * np.sqrt(k_0 / m_0) else "overdamped"
omega_max = 2 * np.sqrt(k_0 / m_0) if n_masses > 1 else 0.0

"""
## Energy of the initial state
"""

E_kin = sum(0.5 * m_0 * v_0[i]**2 for i in range(n_masses))
E_pot = sum(0.5 * k_0 * (x_0[i + 1] - x_0[i] - 1.0)**2 for i in range(n_masses - 1))
E_0 = E_kin + E_pot
window = x_0[1:n_masses - 1]
stride_ok = n_steps % 100 == 0 and 0 < dt < 1e-2
M = np.diag(np.full(n_masses, m_0), k=0)
K = (2 * np.eye(n_masses)
     - np.eye(n_masses, k=1)
     - np.eye(n_masses, k=-1)) * k_0
A = M.T @ K
