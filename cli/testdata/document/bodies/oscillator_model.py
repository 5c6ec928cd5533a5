"""
# Damped harmonic oscillator

A mass `m` on a spring of stiffness `k` with viscous damping `c`.
We compute the natural frequency, the damping ratio and the energy.
"""
import math

import matplotlib.pyplot as plt
import numpy as np


class DampedOscillator:
    """Linear oscillator m x'' + c x' + k x = 0."""

    g = 9.81  # Erdbeschleunigung in m/s^2
    n_samples = 500  # nombre de points

    def __init__(self, m, k, c):
        self.m = m
        self.k = k
        self.c = c

    def omega0(self):
        """Undamped natural angular frequency."""
        return np.sqrt(self.k / self.m)

    def damping_ratio(self):
        """Dimensionless damping ratio zeta."""
        return self.c / (2 * np.sqrt(self.m * self.k))

    def omega_d(self):
        """Damped angular frequency."""
        zeta = self.damping_ratio()
        return self.omega0() * np.sqrt(1 - zeta**2)

    @staticmethod
    def energy(x, v, m, k):
        """Total mechanical energy."""
        return 0.5 * m * v**2 + 0.5 * k * x**2

    def save(self, path):
        """Write the parameters to a text file."""
        with open(path, "w") as fh:
            fh.write(f"m = {self.m}\n")
            fh.write(f"k = {self.k}\n")
            fh.write(f"c = {self.c}\n")


osc = DampedOscillator(m=0.5, k=20.0, c=0.4)
w0 = osc.omega0()
zeta = osc.damping_ratio()
wd = osc.omega_d()
period = 2 * math.pi / wd
print(f"omega0 = {w0:.3f} rad/s, zeta = {zeta:.4f}, T = {period:.3f} s")

x0 = 0.1  # Anfangsauslenkung in m
t = np.linspace(0, 10 * period, DampedOscillator.n_samples)
x = x0 * np.exp(-zeta * w0 * t) * np.cos(wd * t)
v = np.gradient(x, t)
E = DampedOscillator.energy(x, v, osc.m, osc.k)

osc.save("oscillator.txt")
plt.plot(t, E / E[0])
plt.xlabel("t (s)")
plt.ylabel("E / E0")
plt.savefig("oscillator_energy.png")
