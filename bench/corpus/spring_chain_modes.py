"""Normal modes of a chain of masses and springs (fixed ends).

Generalised eigenproblem K v = omega^2 M v, solved by symmetric
reduction with the Cholesky factor of M.  One heavy "defect" mass in
the middle gives a localised mode above/below the band.
"""
import numpy as np
import matplotlib.pyplot as plt

n = 30                   # number of masses
k = 120.0                # spring constant, N/m
m0 = 0.05                # kg
m_defect = 0.25          # heavy impurity
i_def = n // 2

masses = np.full(n, m0)
masses[i_def] = m_defect
M = np.diag(masses)

# stiffness matrix, fixed walls at both ends
K = 2 * k * np.eye(n) - k * np.eye(n, k=1) - k * np.eye(n, k=-1)

# M = L L^T  ->  (L^-1 K L^-T) y = w^2 y,  v = L^-T y
Lc = np.linalg.cholesky(M)
Li = np.linalg.inv(Lc)
A = Li @ K @ Li.T
w2, Y = np.linalg.eigh(A)
V = Li.T @ Y
omega = np.sqrt(w2)
freq = omega / (2 * np.pi)

# mass-orthonormality check: V^T M V = I
ortho_err = np.abs(V.T @ M @ V - np.eye(n)).max()

# participation ratio measures localisation of each mode
pr = np.array([(np.sum(V[:, j] ** 2)) ** 2 / np.sum(V[:, j] ** 4) for j in range(n)]) / n

# dispersion of the perfect chain for comparison
q = np.arange(1, n + 1) * np.pi / (n + 1)
omega_perfect = 2 * np.sqrt(k / m0) * np.sin(q / 2)

# modal response to an impulse on mass 0 (initial velocity 0.1 m/s)
v0 = np.zeros(n)
v0[0] = 0.1
eta_dot0 = V.T @ M @ v0            # modal velocities
t = np.linspace(0, 2.0, num=2000)
x_t = V @ (eta_dot0[:, None] / omega[:, None] * np.sin(omega[:, None] * t[None, :]))
E_def = 0.5 * masses[i_def] * np.gradient(x_t[i_def], t) ** 2

print(f"lowest / highest frequency: {freq[0]:.2f} / {freq[-1]:.2f} Hz")
print(f"band edge of perfect chain: {omega_perfect.max() / (2 * np.pi):.2f} Hz")
print(f"max |V^T M V - I| = {ortho_err:.1e}")
loc = np.argmin(pr)
print(f"most localised mode: #{loc}, f = {freq[loc]:.2f} Hz, PR = {pr[loc]:.3f}")

fig, axs = plt.subplots(1, 2, figsize=(10, 4))
axs[0].plot(np.arange(n), omega_perfect, "o", mfc="none", label="uniform chain")
axs[0].plot(np.arange(n), omega, ".", label="with defect")
axs[0].set_xlabel("mode index")
axs[0].set_ylabel(r"$\omega$ [rad/s]")
axs[0].legend()
for j in (0, 1, loc):
    axs[1].plot(V[:, j] / np.abs(V[:, j]).max(), label=f"mode {j}")
axs[1].set_xlabel("mass index")
axs[1].legend()
fig.savefig("chain_modes.png")
