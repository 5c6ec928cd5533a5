"""
Ordinary least squares for plant growth vs. nitrogen and temperature.

Field trial 2022, plots A1--D6.  Model:

    height = b0 + b1*N + b2*T + b3*N*T + noise

Standard errors from the usual (X'X)^-1 sigma^2 formula; also a
bootstrap CI for b3 because the residuals look slightly skewed.
"""
import numpy as np
import pandas as pd
from scipy import stats

df = pd.read_csv("trial2022_heights.csv")
df = df[df["plot"].str[0] != "D"]        # block D was flooded in June
df = df.dropna(subset=["height_cm", "N_kg_ha", "T_mean"])

y = df["height_cm"].to_numpy()
N_ = df["N_kg_ha"].to_numpy() / 100.0     # per 100 kg/ha
T_ = df["T_mean"].to_numpy() - 18.0       # centred on 18 degC

X = np.column_stack([np.ones_like(y), N_, T_, N_ * T_])
n, p = X.shape

XtX = X.T @ X
beta_hat = np.linalg.solve(XtX, X.T @ y)
y_hat = X @ beta_hat
resid = y - y_hat

dof = n - p
sigma2 = resid @ resid / dof
cov_beta = sigma2 * np.linalg.inv(XtX)
se = np.sqrt(np.diag(cov_beta))
t_stat = beta_hat / se
p_val = 2 * stats.t.sf(np.abs(t_stat), dof)

SS_res = np.sum(resid**2)
SS_tot = np.sum((y - y.mean()) ** 2)
R2 = 1 - SS_res / SS_tot
R2_adj = 1 - (1 - R2) * (n - 1) / dof

# F-test against intercept-only model
F = ((SS_tot - SS_res) / (p - 1)) / (SS_res / dof)
p_F = stats.f.sf(F, p - 1, dof)

# leverage and Cook's distance
H = X @ np.linalg.inv(XtX) @ X.T
h = np.diag(H)
cooks = resid**2 / (p * sigma2) * h / (1 - h) ** 2
influential = df.loc[cooks > 4 / n, "plot"].tolist()

# bootstrap of the interaction term (pairs bootstrap)
rng = np.random.default_rng(42)
B = 5000
b3_boot = np.empty(B)
for b in range(B):
    idx = rng.integers(0, n, size=n)
    Xb, yb = X[idx], y[idx]
    b3_boot[b] = np.linalg.lstsq(Xb, yb, rcond=None)[0][3]
ci_lo, ci_hi = np.percentile(b3_boot, [2.5, 97.5])

names = ["intercept", "N", "T", "N:T"]
print(f"n = {n}, R^2 = {R2:.3f}, adj. R^2 = {R2_adj:.3f}, F = {F:.1f} (p = {p_F:.2g})")
for nm, b, s, pv in zip(names, beta_hat, se, p_val):
    star = "***" if pv < 0.001 else "**" if pv < 0.01 else "*" if pv < 0.05 else ""
    print(f"{nm:>10s} {b:9.3f} {s:8.3f} {pv:9.2g} {star}")
print(f"bootstrap 95% CI for N:T: [{ci_lo:.3f}, {ci_hi:.3f}]")
print("influential plots:", ", ".join(influential) or "none")
