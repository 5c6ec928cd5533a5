"""
# Counter-flow heat exchanger feeding a cooled neuron culture

Water warms the culture bath; the neuron parameters below are those of the
integrate-and-fire cells in the bath (Werte aus dem Praktikum, WS 2023).
"""

import numpy as np
from brian2 import mV, ms, nS, pF, second, umolar, kelvin, meter

# --- heat exchanger ---
T_hot_in = 353.15 * kelvin
T_cold_in = 288. * kelvin
density = 998.
c_p = 4186.
mdot = 0.35
U = 850.
area = 2.5
L_tube = 1.2 * meter

# heat capacity rates and the log-mean temperature difference
C_hot = mdot * c_p
NTU = U * area / C_hot
dT_lm = (dT_in - dT_out) / np.log(dT_in / dT_out)
Q = U * area * dT_lm
q_flux = Q / area / L_tube
Re = density * velocity * D_h / viscosity
alpha_wall = Nu * conductivity / D_h / 2.

# wall heat flux at station i, from the measured profiles
q_wall = h_conv * (T_wall[i] - T_fluid[i])
dT_axial = T_fluid[i + 1] - T_fluid[i]
h_loc = Nu_x[i] * conductivity / x_i[i]

# --- leaky integrate-and-fire cells ---
V_L = -70. * mV
V_th = -50. * mV
tau_m = 20. * ms
g_L = 10. * nS
C_m = 200. * pF
k_on = 0.2/umolar/second
timestep = 600 * second

# membrane equation, one Euler step
dV = (V_L - V) / tau_m * dt
I_syn = g_syn * (E_syn - V)
tau_eff = C_m / g_L / (1. + g_syn / g_L)
