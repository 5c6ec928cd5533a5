"""Quantum harmonic oscillator: finite-difference eigenstates.

Dimensionless units hbar = m = omega = 1, so E_n = n + 1/2.
We diagonalise the three-point Hamiltonian on a grid and compare the
lowest states with the Hermite-function solutions.
"""
from math import factorial

import numpy as np
from numpy.polynomial.hermite import hermval
from scipy.linalg import eigh_tridiagonal
import matplotlib.pyplot as plt

hbar = 1.0
m = 1.0
omega = 1.0

x_max = 8.0
n_grid = 1200
x = np.linspace(-x_max, x_max, n_grid)
dx = x[1] - x[0]

V = 0.5 * m * omega**2 * x**2

# H = -hbar^2/(2m) d^2/dx^2 + V   (Dirichlet at +-x_max)
diag = hbar**2 / (m * dx**2) + V
off = -hbar**2 / (2 * m * dx**2) * np.ones(n_grid - 1)

n_states = 6
E, psi = eigh_tridiagonal(diag, off, select="i", select_range=(0, n_states - 1))
psi /= np.sqrt(dx)            # normalise so that sum |psi|^2 dx = 1

E_exact = hbar * omega * (np.arange(n_states) + 0.5)
rel_err = np.abs(E - E_exact) / E_exact

xi = np.sqrt(m * omega / hbar) * x


def psi_exact(n, xi):
    coeffs = np.zeros(n + 1)
    coeffs[n] = 1.0
    norm = 1.0 / np.sqrt(2.0**n * factorial(n)) * (m * omega / (np.pi * hbar)) ** 0.25
    return norm * np.exp(-xi**2 / 2) * hermval(xi, coeffs)


overlaps = [abs(np.sum(psi[:, n] * psi_exact(n, xi)) * dx) for n in range(n_states)]

# expectation values for the ground state
rho0 = psi[:, 0] ** 2
x2_mean = np.sum(x**2 * rho0) * dx
dpsi = np.gradient(psi[:, 0], dx)
p2_mean = hbar**2 * np.sum(dpsi**2) * dx
uncertainty = np.sqrt(x2_mean * p2_mean)     # should be hbar/2

for n in range(n_states):
    print(f"n={n}: E = {E[n]:.6f}  exact {E_exact[n]:.1f}  "
          f"rel.err {rel_err[n]:.1e}  |<num|exact>| = {overlaps[n]:.6f}")
print(f"Delta x Delta p = {uncertainty:.5f} (hbar/2 = {hbar / 2})")

fig, ax = plt.subplots(figsize=(6, 7))
ax.plot(x, V, "k", lw=1)
scale = 0.4
for n in range(n_states):
    sign = np.sign(psi[np.argmax(np.abs(psi[:, n])), n])
    ax.plot(x, E[n] + scale * sign * psi[:, n], label=f"n = {n}")
    ax.axhline(E[n], color="gray", lw=0.4, ls=":")
ax.set_xlim(-5, 5)
ax.set_ylim(0, n_states + 0.5)
ax.set_xlabel(r"$x / \sqrt{\hbar/m\omega}$")
ax.set_ylabel(r"$E / \hbar\omega$")
ax.legend(loc="upper right")
fig.savefig("qho_states.png", dpi=200)
