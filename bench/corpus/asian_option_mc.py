"""
Monte Carlo pricing of an arithmetic-average Asian call under GBM.

Uses the geometric-average Asian (closed form) as a control variate.
Parameters roughly match the exercise in the risk course, week 6.
"""
import numpy as np
from scipy.stats import norm

S0 = 100.0       # spot
K = 105.0        # strike
r = 0.035        # risk-free rate (cont. comp.)
q = 0.0          # dividend yield
sigma = 0.25     # volatility
T = 1.0          # maturity in years
n_obs = 52       # weekly averaging
n_paths = 200_000
seed = 7

dt = T / n_obs
t_obs = dt * np.arange(1, n_obs + 1)
disc = np.exp(-r * T)

rng = np.random.default_rng(seed)

# antithetic variates: half the normals, mirrored
Z = rng.standard_normal((n_paths // 2, n_obs))
Z = np.concatenate([Z, -Z], axis=0)

drift = (r - q - 0.5 * sigma**2) * dt
log_S = np.log(S0) + np.cumsum(drift + sigma * np.sqrt(dt) * Z, axis=1)
S = np.exp(log_S)

A_arith = S.mean(axis=1)
A_geo = np.exp(log_S.mean(axis=1))

payoff_arith = disc * np.maximum(A_arith - K, 0.0)
payoff_geo = disc * np.maximum(A_geo - K, 0.0)

# closed form for the discretely monitored geometric Asian
mu_G = np.log(S0) + (r - q - 0.5 * sigma**2) * t_obs.mean()
var_G = sigma**2 / n_obs**2 * sum(min(ti, tj) for ti in t_obs for tj in t_obs)
sig_G = np.sqrt(var_G)
d1 = (mu_G - np.log(K) + var_G) / sig_G
d2 = d1 - sig_G
geo_exact = disc * (np.exp(mu_G + 0.5 * var_G) * norm.cdf(d1) - K * norm.cdf(d2))

# optimal control-variate coefficient
cov = np.cov(payoff_arith, payoff_geo)
b_star = cov[0, 1] / cov[1, 1]
payoff_cv = payoff_arith - b_star * (payoff_geo - geo_exact)

price_plain = payoff_arith.mean()
se_plain = payoff_arith.std(ddof=1) / np.sqrt(n_paths)
price_cv = payoff_cv.mean()
se_cv = payoff_cv.std(ddof=1) / np.sqrt(n_paths)
vr_factor = (se_plain / se_cv) ** 2

# European call for reference (Black-Scholes)
d1_bs = (np.log(S0 / K) + (r - q + 0.5 * sigma**2) * T) / (sigma * np.sqrt(T))
d2_bs = d1_bs - sigma * np.sqrt(T)
bs_call = S0 * np.exp(-q * T) * norm.cdf(d1_bs) - K * disc * norm.cdf(d2_bs)

print(f"geometric Asian (exact): {geo_exact:.4f}, MC: {payoff_geo.mean():.4f}")
print(f"arithmetic Asian, plain MC: {price_plain:.4f} +- {1.96 * se_plain:.4f}")
print(f"arithmetic Asian, with CV : {price_cv:.4f} +- {1.96 * se_cv:.4f}")
print(f"variance reduction factor : {vr_factor:.0f}x (b* = {b_star:.4f})")
print(f"European call (BS)        : {bs_call:.4f}")
