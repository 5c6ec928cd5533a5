# Set up an initial configuration for a Lennard-Jones argon MD run.
# Builds an FCC lattice, assigns Maxwell-Boltzmann velocities, removes
# the centre-of-mass drift and writes an .xyz file for the integrator.
import numpy as np

rng = np.random.default_rng(seed=20240117)

# reduced LJ units for argon
kB = 1.380649e-23          # J/K
eps = 119.8 * kB           # well depth
sigma = 3.405e-10          # m
m_Ar = 39.948 * 1.66054e-27  # kg

T_K = 94.4                 # target temperature (K), near triple point
rho_star = 0.844           # reduced density
n_cells = 5                # unit cells per box edge
T_star = T_K * kB / eps

N = 4 * n_cells**3
L = (N / rho_star) ** (1.0 / 3.0)    # box length in units of sigma
a = L / n_cells                       # lattice constant
r_cut = 2.5
r_skin = 0.3
dt_star = 0.005
tau = sigma * np.sqrt(m_Ar / eps)     # time unit, seconds

# FCC basis (four atoms per cubic cell)
basis = np.array([[0.0, 0.0, 0.0],
                  [0.5, 0.5, 0.0],
                  [0.5, 0.0, 0.5],
                  [0.0, 0.5, 0.5]])

cells = np.array([[i, j, k]
                  for i in range(n_cells)
                  for j in range(n_cells)
                  for k in range(n_cells)], dtype=float)

pos = (cells[:, None, :] + basis[None, :, :]).reshape(-1, 3) * a
assert pos.shape == (N, 3)

# velocities from a Gaussian, then rescale to the exact temperature
vel = rng.normal(0.0, np.sqrt(T_star), size=(N, 3))
vel -= vel.mean(axis=0)
T_inst = (vel**2).sum() / (3 * (N - 1))
vel *= np.sqrt(T_star / T_inst)

E_kin = 0.5 * np.sum(vel**2)

# tail corrections for the truncated potential
e_tail = 8.0 / 3.0 * np.pi * rho_star * (1 / (3 * r_cut**9) - 1 / r_cut**3)
p_tail = 16.0 / 3.0 * np.pi * rho_star**2 * (2 / (3 * r_cut**9) - 1 / r_cut**3)

# neighbour list estimate: mean number of atoms inside r_cut + r_skin
n_neigh = 4.0 / 3.0 * np.pi * (r_cut + r_skin) ** 3 * rho_star

print(f"N = {N}, L = {L:.4f} sigma = {L * sigma * 1e9:.3f} nm")
print(f"T* = {T_star:.4f}, tau = {tau:.3e} s, dt = {dt_star * tau * 1e15:.2f} fs")
print(f"E_kin/N = {E_kin / N:.4f}, e_tail = {e_tail:.4f}, p_tail = {p_tail:.4f}")
print(f"~{n_neigh:.0f} neighbours per atom")

with open("argon_fcc_init.xyz", "w") as fh:
    fh.write(f"{N}\n")
    fh.write(f"Lattice=\"{L} 0 0 0 {L} 0 0 0 {L}\" Properties=species:S:1:pos:R:3:vel:R:3\n")
    for p, v in zip(pos, vel):
        fh.write("Ar {:.6f} {:.6f} {:.6f} {:.6f} {:.6f} {:.6f}\n".format(*p, *v))
