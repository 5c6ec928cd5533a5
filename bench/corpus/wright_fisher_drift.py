# Wright-Fisher model with selection and mutation, biallelic locus.
# Compare fixation probability from simulation with Kimura's formula.
import numpy as np
import matplotlib.pyplot as plt

rng = np.random.default_rng(12345)

N = 200                 # diploid population size
two_N = 2 * N
s = 0.01                # selective advantage of allele A (genic selection)
u, v = 1e-5, 1e-5       # mutation rates a->A, A->a
p0 = 1 / two_N          # single new mutant
n_reps = 20000
max_gen = 20 * N

N_e = N                 # no variance in family size beyond WF

# Kimura's diffusion approximation for fixation probability
if s != 0:
    P_fix_kimura = (1 - np.exp(-4 * N_e * s * p0)) / (1 - np.exp(-4 * N_e * s))
else:
    P_fix_kimura = p0

# neutral expectations
t_fix_neutral = -4 * N_e * (1 - p0) * np.log(1 - p0) / p0   # conditional mean time
H_decay = 1 - 1 / two_N                                     # heterozygosity per gen


def next_gen(p):
    # selection (haploid-style fitness 1+s vs 1) then mutation, then drift
    p_sel = p * (1 + s) / (1 + s * p)
    p_mut = p_sel * (1 - v) + (1 - p_sel) * u
    return rng.binomial(two_N, p_mut, size=p.shape) / two_N


# simulate all replicates at once; stop when all are absorbed (mutation ignored)
p = np.full(n_reps, p0)
absorbed_at = np.full(n_reps, -1)
for gen in range(1, max_gen + 1):
    active = absorbed_at < 0
    if not active.any():
        break
    p[active] = next_gen(p[active])
    done = active & ((p == 0.0) | (p == 1.0))
    absorbed_at[done] = gen

fixed = p == 1.0
P_fix_sim = fixed.mean()
se = np.sqrt(P_fix_sim * (1 - P_fix_sim) / n_reps)
t_fix_sim = absorbed_at[fixed].mean() if fixed.any() else np.nan

# a few trajectories for the figure, with standing variation p = 0.5
n_show = 8
traj = np.empty((n_show, 4 * N))
traj[:, 0] = 0.5
for g in range(1, traj.shape[1]):
    traj[:, g] = next_gen(traj[:, g - 1])

print(f"4Ns = {4 * N * s:.1f}")
print(f"P_fix simulated = {P_fix_sim:.5f} +- {se:.5f}")
print(f"P_fix Kimura    = {P_fix_kimura:.5f}  (2s = {2 * s:.3f})")
print(f"mean time to fixation: {t_fix_sim:.0f} generations "
      f"(neutral expectation ~ {t_fix_neutral:.0f})")
print(f"heterozygosity after {N} gen (neutral): {H_decay ** N:.3f} of initial")

fig, ax = plt.subplots()
ax.plot(traj.T, lw=0.8)
ax.set_xlabel("generation")
ax.set_ylabel("frequency of A")
ax.set_ylim(-0.02, 1.02)
fig.savefig("wf_trajectories.png")
