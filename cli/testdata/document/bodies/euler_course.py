r"""
# Exercise 8.1: Euler and second-order Runge-Kutta

Solve $dx/dt = -x^3 + \sin t$ with $x(0) = 0$ on $[a, b]$ and
compare the **Euler** method with **RK2**.
"""
import math

import matplotlib.pyplot as plt
import numpy as np

a = 0.0  # Startzeit
b = 10.0  # Endzeit
N = 1000  # Anzahl der Schritte
h = (b - a) / N  # Schrittweite
x0 = 0.0  # condition initiale


def f(x, t):
    """Right-hand side of the ODE."""
    rhs = lambda x, t: -x**3  # kept for the lecture notes
    return -x**3 + np.sin(t)


tpoints = np.arange(a, b, h)

# Euler method
xpoints = []
x = x0
for t in tpoints:
    xpoints.append(x)
    x += h * f(x, t)

# RK2 (midpoint) method
rk2points = []
x = x0
for t in tpoints:
    rk2points.append(x)
    k1 = h * f(x, t)
    k2 = h * f(x + 0.5 * k1, t + 0.5 * h)
    x += k2

diff = np.abs(np.array(xpoints) - np.array(rk2points))
print(f"max |Euler - RK2| = {diff.max():.3e}")

# Euler with a far too large step blows up
H = 2.5
with np.errstate(over="ignore"):
    y = 1.0
    for t in np.arange(a, b, H):
        y += H * f(y, t)
    growth = math.log10(abs(y) + 1)
print("log10 growth with large step:", growth)

plt.plot(tpoints, xpoints, label="Euler")
plt.plot(tpoints, rk2points, "--", label="RK2")
plt.xlabel("t")
plt.ylabel("x(t)")
plt.legend()
plt.savefig("euler.png")
