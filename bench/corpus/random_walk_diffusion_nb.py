# ---
# jupyter:
#   jupytext:
#     formats: ipynb,py:percent
#     text_representation:
#       extension: .py
#       format_name: percent
#   kernelspec:
#     display_name: Python 3
#     name: python3
# ---

# %% [markdown]
# # Lecture 7: from random walks to the diffusion equation
#
# We simulate many independent walkers on a lattice and check that the
# mean-squared displacement grows linearly, $\langle x^2 \rangle = 2 D t$.

# %%
import numpy as np
import matplotlib.pyplot as plt

rng = np.random.default_rng(2)

# %%
n_walkers = 5000
n_steps = 1000
a = 1.0          # lattice spacing
tau = 1.0        # time per step
D = a**2 / (2 * tau)

steps = rng.choice([-a, a], size=(n_walkers, n_steps))
x = np.cumsum(steps, axis=1)
t = tau * np.arange(1, n_steps + 1)

# %% [markdown]
# ## Mean-squared displacement
#
# Fit the slope of the MSD over the second half of the run.

# %%
msd = np.mean(x**2, axis=0)
half = slice(n_steps // 2, None)
slope, intercept = np.polyfit(t[half], msd[half], deg=1)
D_est = slope / 2
print(f"D (theory) = {D}, D (fit) = {D_est:.4f}")

fig, ax = plt.subplots()
ax.loglog(t, msd, label="simulation")
ax.loglog(t, 2 * D * t, "--", label="$2Dt$")
ax.set_xlabel("t")
ax.set_ylabel(r"$\langle x^2 \rangle$")
ax.legend()

# %% [markdown]
# ## Distribution at the final time
#
# The central limit theorem says the positions should be Gaussian with
# variance $2 D t$.  On a lattice only every other site is reachable, so we
# bin with width $2a$.

# %%
t_final = t[-1]
var_theory = 2 * D * t_final
bins = np.arange(x[:, -1].min() - a, x[:, -1].max() + 2 * a, 2 * a)
xs = np.linspace(bins[0], bins[-1], 400)
gauss = np.exp(-xs**2 / (2 * var_theory)) / np.sqrt(2 * np.pi * var_theory)

fig, ax = plt.subplots()
ax.hist(x[:, -1], bins=bins, density=True, alpha=0.5, label="walkers")
ax.plot(xs, gauss, label="Gaussian")
ax.legend()

# %% [markdown]
# ## Exercise
#
# Add a bias: step right with probability $p = 0.52$.  What are the drift
# velocity and the effective diffusion constant?

# %%
p = 0.52
steps_b = np.where(rng.random((n_walkers, n_steps)) < p, a, -a)
xb = np.cumsum(steps_b, axis=1)
v_drift = (2 * p - 1) * a / tau
D_bias = 2 * p * (1 - p) * a**2 / tau
print(f"mean position {xb[:, -1].mean():.1f}, expected {v_drift * t_final:.1f}")
print(f"variance {xb[:, -1].var():.1f}, expected {2 * D_bias * t_final:.1f}")
