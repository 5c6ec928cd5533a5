"""Cantilever beam under a distributed load plus a tip load.

Euler-Bernoulli theory.  Checks deflection against the serviceability
limit L/250 and the bending stress against yield, and estimates the
first natural frequency.  Units are given in the type hints of the
input parameters.
"""
from typing import Annotated

import numpy as np
import matplotlib.pyplot as plt

Metre = Annotated[float, "m"]
Pascal = Annotated[float, "Pa"]

L: Metre = 2.4
E: Pascal = 210e9                      # structural steel
sigma_y: Pascal = 355e6                # S355
rho_steel: Annotated[float, "kg/m^3"] = 7850.0

# IPE 160 section properties
I_y: Annotated[float, "m^4"] = 869.3e-8
W_el: Annotated[float, "m^3"] = 108.7e-6
A_sec: Annotated[float, "m^2"] = 20.09e-4

q: Annotated[float, "N/m"] = 2.5e3     # uniform load (incl. self-weight below)
P: Annotated[float, "N"] = 4.0e3       # tip load

g = 9.81
q_self = rho_steel * A_sec * g
q_tot = q + q_self

x = np.linspace(0.0, L, num=241)

# deflection w(x) (positive downward), superposition of the two cases
w_q = q_tot * x**2 / (24 * E * I_y) * (6 * L**2 - 4 * L * x + x**2)
w_P = P * x**2 / (6 * E * I_y) * (3 * L - x)
w = w_q + w_P

# slope and bending moment
theta = np.gradient(w, x)
M = -(q_tot * (L - x) ** 2 / 2 + P * (L - x))
V = q_tot * (L - x) + P

w_tip = w[-1]
w_tip_formula = q_tot * L**4 / (8 * E * I_y) + P * L**3 / (3 * E * I_y)
w_limit = L / 250

M_max = abs(M).max()
sigma_max = M_max / W_el
utilisation = sigma_max / (sigma_y / 1.0)   # gamma_M0 = 1.0

# first natural frequency of the bare cantilever (beta1 L = 1.8751)
beta1L = 1.87510407
m_lin = rho_steel * A_sec
f1 = beta1L**2 / (2 * np.pi * L**2) * np.sqrt(E * I_y / m_lin)

ok_defl = w_tip <= w_limit
ok_stress = utilisation <= 1.0

print(f"self-weight q = {q_self:.1f} N/m")
print(f"tip deflection: {w_tip * 1e3:.2f} mm (formula {w_tip_formula * 1e3:.2f} mm), "
      f"limit {w_limit * 1e3:.1f} mm -> {'OK' if ok_defl else 'FAIL'}")
print(f"max moment {M_max / 1e3:.2f} kNm, sigma = {sigma_max / 1e6:.1f} MPa, "
      f"utilisation {utilisation:.2f} -> {'OK' if ok_stress else 'FAIL'}")
print(f"tip rotation {np.degrees(theta[-1]):.3f} deg, f1 = {f1:.1f} Hz")

fig, axs = plt.subplots(3, 1, sharex=True, figsize=(6, 7))
axs[0].plot(x, -w * 1e3)
axs[0].axhline(-w_limit * 1e3, ls="--", c="r", lw=0.8)
axs[0].set_ylabel("w [mm]")
axs[1].plot(x, M / 1e3)
axs[1].set_ylabel("M [kNm]")
axs[2].plot(x, V / 1e3)
axs[2].set_ylabel("V [kN]")
axs[2].set_xlabel("x [m]")
fig.savefig("cantilever_IPE160.png")
