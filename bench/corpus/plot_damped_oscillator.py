"""
Damped harmonic oscillator
==========================

This example shows the three damping regimes of a mass on a spring and
how the quality factor relates to the decay of the envelope.
"""

# %%
# Parameters
# ----------
# We pick a 0.5 kg mass on a 200 N/m spring, and vary the damping
# coefficient ``b`` around its critical value.
import numpy as np
import matplotlib.pyplot as plt

m = 0.5
k = 200.0
omega0 = np.sqrt(k / m)
b_crit = 2 * np.sqrt(m * k)

x0, v0 = 0.02, 0.0
t = np.linspace(0, 1.5, num=1501)

# %%
# Analytic solutions
# ------------------
# With :math:`\gamma = b / 2m`, the underdamped solution oscillates at
# :math:`\omega_d = \sqrt{\omega_0^2 - \gamma^2}`.


def displacement(t, b):
    gamma = b / (2 * m)
    if gamma < omega0:
        wd = np.sqrt(omega0**2 - gamma**2)
        return np.exp(-gamma * t) * (x0 * np.cos(wd * t) + (v0 + gamma * x0) / wd * np.sin(wd * t))
    elif np.isclose(gamma, omega0):
        return (x0 + (v0 + gamma * x0) * t) * np.exp(-gamma * t)
    else:
        s = np.sqrt(gamma**2 - omega0**2)
        r1, r2 = -gamma + s, -gamma - s
        c1 = (v0 - r2 * x0) / (r1 - r2)
        c2 = x0 - c1
        return c1 * np.exp(r1 * t) + c2 * np.exp(r2 * t)


cases = {"underdamped": 0.1 * b_crit, "critical": b_crit, "overdamped": 3.0 * b_crit}

fig, ax = plt.subplots()
for label, b in cases.items():
    ax.plot(t, displacement(t, b) * 1e3, label=f"{label} (b = {b:.1f} kg/s)")
ax.set_xlabel("time [s]")
ax.set_ylabel("x [mm]")
ax.legend()

# %%
# Quality factor
# --------------
# For light damping, the energy drops by a factor :math:`e^{-2\pi/Q}` per
# cycle.  We check this against the numerical envelope.

b = 0.05 * b_crit
gamma = b / (2 * m)
Q = omega0 / (2 * gamma)
omega_d = np.sqrt(omega0**2 - gamma**2)
T_d = 2 * np.pi / omega_d

x = displacement(t, b)
E = 0.5 * k * x**2 + 0.5 * m * np.gradient(x, t) ** 2
n_per = int(round(T_d / (t[1] - t[0])))
ratio = E[n_per::n_per][:5] / E[:-n_per:n_per][:5]

print(f"Q = {Q:.1f}")
print("energy ratio per cycle:", np.round(ratio, 4))
print(f"expected exp(-2 pi / Q) = {np.exp(-2 * np.pi / Q):.4f}")

# %%
# Phase portrait
# --------------

fig, ax = plt.subplots(figsize=(4, 4))
ax.plot(x * 1e3, np.gradient(x, t), lw=0.8)
ax.set_xlabel("x [mm]")
ax.set_ylabel("v [m/s]")
ax.set_aspect("auto")
plt.show()
