r"""
# Heat equation with FTCS

Solves $T_t = \alpha T_{xx}$ on a rod of length `L` with fixed
end temperatures, using the explicit *forward-time centred-space* scheme.
"""
import math

import matplotlib.pyplot as plt
import numpy as np

# Paramètres physiques
L = 0.01  # épaisseur de la plaque en m
alpha = 4.25e-6  # diffusivité thermique en m^2/s
T_lo = 0.0  # température froide
T_mid = 20.0  # température initiale
T_hi = 50.0  # température chaude

# Paramètres numériques
N = 100  # nombre de divisions
dx = L / N  # pas d'espace
dt = 1e-4  # pas de temps
tf = 10.0  # temps final
k = alpha * dt / dx**2

if k > 0.5:
    print("unstable: k =", k)
    raise ValueError("FTCS scheme requires k <= 0.5")


def exact_decay(n, t):
    """Decay factor of the n-th Fourier mode."""
    lam = n * math.pi / L
    return np.exp(-alpha * lam**2 * t)


T = np.empty(N + 1, float)
T[0] = T_hi
T[N] = T_lo
T[1:N] = T_mid

t = 0.0
snapshots = [0.01, 0.1, 0.4, 1.0, 10.0]
eps = dt / 1000
x = np.linspace(0.0, L, N + 1)

while t < tf:
    T[1:N] += k * (T[2:N + 1] + T[0:N - 1] - 2 * T[1:N])
    t += dt
    for ts in snapshots:
        if abs(t - ts) < eps:
            plt.plot(x, T, label=f"t = {ts} s")

print("k =", k)
print("mode 1 decay at tf:", exact_decay(1, tf))

plt.xlabel("x (m)")
plt.ylabel("T (°C)")
plt.legend()
plt.savefig("heat.png")
