"""# Schiefer Wurf

A ball thrown at an angle from a table, air resistance neglected. Lecture example 3.2.
"""
import math

import matplotlib.pyplot as plt
import numpy as np

# Anfangswerte (SI-Einheiten)
g = 9.81  # Erdbeschleunigung
v0 = 12.0
alpha = math.radians(35)
theta = 35 * math.pi / 180
h0 = 1.2

vx = v0 * math.cos(theta)
vy = v0 * math.sin(theta)
t_peak = vy / g
h_max = h0 + vy**2 / (2 * g)
t_flight = (vy + math.sqrt(vy**2 + 2 * g * h0)) / g
x_range = vx * t_flight
E_kin = 0.5 * 0.145 * v0**2

t = np.linspace(0, t_flight, 200)
x = vx * t
y = h0 + vy * t - g * t**2 / 2
plt.plot(x, y)
plt.savefig("wurf.png")
