"""
# An A-type potassium channel

Gating kinetics of a transient potassium current, fitted at 22 °C and scaled
to body temperature with a Q10 factor.
"""
from labtools import Cell, Channel

q10 = 3.0
celsius = 36.0
T_fit = 22.0
phi_T = q10**((celsius - T_fit) / 10)  # temperature factor

ka = Channel("KA", kinetics="""
    da/dt = phi_T * (a_inf - a) / tau_a : 1
    db/dt = phi_T * (b_inf - b) / tau_b : 1
    gbar : siemens/meter**2
""")

soma = Cell()
soma.balance("C_m*dt(V) = - g_A*a**3*b*(V - E_K) - g_L*(V - E_L) + I_app")
