# Anisotropic linear elasticity with full 4th-order tensors (einsum).
# Cubic crystal (copper), rotated into a [111] loading frame; computes the
# directional Young's modulus and the strain for a uniaxial stress.
import numpy as np

# Elastic constants of Cu in GPa (cubic, Voigt notation)
C11, C12, C44 = 168.4, 121.4, 75.4
zener = 2 * C44 / (C11 - C12)      # anisotropy ratio, 1 for isotropic

I3 = np.eye(3)
d = I3
# delta_ijkl: 1 only if i=j=k=l
d4 = np.einsum("ij,ik,il->ijkl", I3, I3, I3)

C = (C12 * np.einsum("ij,kl->ijkl", d, d)
     + C44 * (np.einsum("ik,jl->ijkl", d, d) + np.einsum("il,jk->ijkl", d, d))
     + (C11 - C12 - 2 * C44) * d4)

# compliance: invert via the 6x6 Mandel representation
pairs = [(0, 0), (1, 1), (2, 2), (1, 2), (0, 2), (0, 1)]
w = np.array([1, 1, 1, np.sqrt(2), np.sqrt(2), np.sqrt(2)])
C66 = np.array([[C[i, j, k, l] * w[a] * w[b] for b, (k, l) in enumerate(pairs)]
                for a, (i, j) in enumerate(pairs)])
S66 = np.linalg.inv(C66)
S = np.zeros((3, 3, 3, 3))
for a, (i, j) in enumerate(pairs):
    for b, (k, l) in enumerate(pairs):
        val = S66[a, b] / (w[a] * w[b])
        for (p, q) in {(i, j), (j, i)}:
            for (r, s) in {(k, l), (l, k)}:
                S[p, q, r, s] = val

# sanity: C : S = symmetric identity
I_sym = 0.5 * (np.einsum("ik,jl->ijkl", d, d) + np.einsum("il,jk->ijkl", d, d))
err = np.abs(np.einsum("ijmn,mnkl->ijkl", C, S) - I_sym).max()

# rotation taking e_z onto [111]
n111 = np.array([1.0, 1.0, 1.0]) / np.sqrt(3)
ez = np.array([0.0, 0.0, 1.0])
axis = np.cross(ez, n111)
axis /= np.linalg.norm(axis)
angle = np.arccos(ez @ n111)
Kx = np.array([[0, -axis[2], axis[1]], [axis[2], 0, -axis[0]], [-axis[1], axis[0], 0]])
Rm = I3 + np.sin(angle) * Kx + (1 - np.cos(angle)) * Kx @ Kx

C_rot = np.einsum("ia,jb,kc,ld,abcd->ijkl", Rm, Rm, Rm, Rm, C, optimize=True)

# directional Young's modulus E(n) = 1 / (n_i n_j n_k n_l S_ijkl)
def young(nvec):
    nvec = nvec / np.linalg.norm(nvec)
    return 1.0 / np.einsum("i,j,k,l,ijkl->", nvec, nvec, nvec, nvec, S)


E100 = young(np.array([1.0, 0, 0]))
E110 = young(np.array([1.0, 1.0, 0]))
E111 = young(n111)

# uniaxial stress of 200 MPa along [111]
sigma = 0.2 * np.outer(n111, n111)        # GPa
eps = np.einsum("ijkl,kl->ij", S, sigma)
eps_axial = n111 @ eps @ n111
nu_111 = -(eps.trace() - eps_axial) / 2 / eps_axial
W = 0.5 * np.einsum("ij,ij->", sigma, eps) * 1e9   # J/m^3

print(f"Zener ratio A = {zener:.2f}, |C:S - I| = {err:.1e}")
print(f"E<100> = {E100:.1f} GPa, E<110> = {E110:.1f} GPa, E<111> = {E111:.1f} GPa")
print(f"C'_3333 after rotation = {C_rot[2, 2, 2, 2]:.1f} GPa")
print(f"axial strain along [111] = {eps_axial:.3e}, nu_avg = {nu_111:.3f}")
print(f"strain energy density = {W:.0f} J/m^3")
