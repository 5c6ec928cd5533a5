"""Reaction kinetics of a first-order decay, Arrhenius rate at two temperatures."""
import math
from math import exp, log

R = 8.314  # J/(mol K)
Ea = 75_000.0  # J/mol
A = 1.2e13  # 1/s
T1 = 298.15
T2 = T1 + 25
k1 = A * exp(-Ea / (R * T1))
k2 = A * exp(-Ea / (R * T2))
ratio = k2 / k1
half_life = log(2) / k1
c0 = 0.05  # mol/L
c_1h = c0 * math.exp(-k1 * 3600)
pH = -math.log10(1.8e-5 * 0.1) / 2
angle = math.atan(1) * 4
spread = math.cosh(0.5) - math.sinh(0.5)
