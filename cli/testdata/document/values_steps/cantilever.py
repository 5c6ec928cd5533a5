"""# Cantilever beam under a point load

Steel I-beam, load at the free end; deflection and stress checks.
"""
from math import sqrt

L = 2.5  # m
F = 12_000  # N
E = 210e9  # Pa
b = 0.1
h = 0.2
I = b * h**3 / 12
delta = F * L**3 / (3 * E * I)
M_max = F * L
sigma = M_max * (h / 2) / I
sigma_allow = 250e6
utilization = sigma / sigma_allow
k = 3 * E * I / L**3
f_n = sqrt(k / 85.0) / (2 * 3.141592653589793)
n_bolts = 17 // 4 + 1
spare = 17 % 4
F_total = F
for load in (1, 2, 3):
    F_total = F_total + load
F_after = F_total * 2
