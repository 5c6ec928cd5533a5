"""
# Lennard-Jones molecular dynamics in one dimension

A small chain of particles in a periodic box, integrated with
**velocity Verlet**. Forces are truncated at `r_cut`.
"""
import math

import matplotlib.pyplot as plt
import numpy as np

# Lennard-Jones parameters (reduced units)
epsilon = 1.0  # Tiefe des Potentials
sigma = 1.0  # Teilchendurchmesser
r_cut = 2.5 * sigma  # Abschneideradius
box = 12.0  # Boxlänge
dt = 0.005  # Zeitschritt
m = 1.0  # Masse
n = 8  # Anzahl der Teilchen
nsteps = 2000


def lj_force(r):
    """Magnitude of the Lennard-Jones force at separation r."""
    sr6 = (sigma / r)**6
    return 24 * epsilon * (2 * sr6**2 - sr6) / r


def potential(r):
    """Lennard-Jones pair potential."""
    sr6 = (sigma / r)**6
    return 4 * epsilon * (sr6**2 - sr6)


def forces(x):
    """Total force on each particle and the potential energy."""
    f = np.zeros(n)
    u = 0.0
    for i in range(n):
        for j in range(i + 1, n):
            dx = x[i] - x[j]
            dx -= box * round(dx / box)
            r = abs(dx)
            if r < r_cut:
                f[i] += lj_force(r) * dx / r
                f[j] -= lj_force(r) * dx / r
                u += potential(r)
    return f, u


x = np.linspace(0.0, box, n, endpoint=False) + 0.05 * np.random.randn(n)
v = np.zeros(n)
f, u = forces(x)
energies = []

for step in range(nsteps):
    v += 0.5 * dt * f / m
    x += dt * v
    x -= box * np.floor(x / box)
    f, u = forces(x)
    v += 0.5 * dt * f / m
    ekin = 0.5 * m * np.sum(v**2)
    energies.append(ekin + u)
    if step % 500 == 0:
        print(f"step {step}: E = {ekin + u:.6f}")

drift = (energies[-1] - energies[0]) / abs(energies[0])
print("relative energy drift:", drift, "sqrt(n) =", math.sqrt(n))

plt.plot(np.arange(nsteps) * dt, energies)
plt.xlabel("t")
plt.ylabel("E")
plt.savefig("energy.png", dpi=200)
