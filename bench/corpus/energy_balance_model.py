"""
Zero-dimensional energy balance model with ice-albedo feedback.

C dT/dt = S0/4 * (1 - alpha(T)) - eps * sigma * T^4

Shows the multiple equilibria (snowball / warm) and the response to a
CO2 doubling, represented as a reduction of effective emissivity.
"""
import numpy as np
import matplotlib.pyplot as plt
from scipy.optimize import brentq

S0 = 1361.0            # solar constant, W m^-2
sigma = 5.67e-8        # Stefan-Boltzmann
eps = 0.612            # effective emissivity (tuned so T ~ 288 K)
C = 4.0e8              # heat capacity of ~100 m ocean mixed layer, J m^-2 K^-1
year = 3.156e7         # s

alpha_ice, alpha_free = 0.7, 0.3
T_ice, T_free = 250.0, 280.0


def albedo(T):
    # linear ramp between fully frozen and ice-free
    return np.where(T <= T_ice, alpha_ice,
                    np.where(T >= T_free, alpha_free,
                             alpha_ice + (alpha_free - alpha_ice) * (T - T_ice) / (T_free - T_ice)))


def net_flux(T, eps=eps):
    return S0 / 4 * (1 - albedo(T)) - eps * sigma * T**4


# equilibria: sign changes of the net flux
T_grid = np.linspace(200, 320, 1201)
F = net_flux(T_grid)
idx = np.where(np.sign(F[:-1]) != np.sign(F[1:]))[0]
T_eq = [brentq(net_flux, T_grid[i], T_grid[i + 1]) for i in idx]
stable = [np.gradient(net_flux(np.array([T - 0.1, T, T + 0.1])))[1] < 0 for T in T_eq]

# CO2 doubling: radiative forcing 3.7 W/m^2 at the present state
F_2x = 3.7
T_now = max(T_eq)
eps_2x = eps - F_2x / (sigma * T_now**4)
T_2x = brentq(lambda T: net_flux(T, eps_2x), 270, 320)
ECS = T_2x - T_now
lambda_fb = F_2x / ECS          # climate feedback parameter

# time-stepping after an instant doubling
dt = 0.05 * year
n_years = 60
t = np.arange(0, n_years * year, dt)
T = np.empty_like(t)
T[0] = T_now
for n in range(len(t) - 1):
    T[n + 1] = T[n] + dt / C * net_flux(T[n], eps_2x)
tau_e = C / lambda_fb / year     # e-folding time in years

for Te, st in zip(T_eq, stable):
    print(f"equilibrium T = {Te:6.1f} K  ({'stable' if st else 'unstable'})")
print(f"2xCO2: eps {eps:.4f} -> {eps_2x:.4f}, ECS = {ECS:.2f} K, "
      f"lambda = {lambda_fb:.2f} W m^-2 K^-1, tau = {tau_e:.1f} yr")

fig, (ax1, ax2) = plt.subplots(1, 2, figsize=(10, 4))
ax1.plot(T_grid, S0 / 4 * (1 - albedo(T_grid)), label="absorbed solar")
ax1.plot(T_grid, eps * sigma * T_grid**4, label="outgoing LW")
ax1.plot(T_eq, eps * sigma * np.array(T_eq) ** 4, "ko")
ax1.set_xlabel("T [K]")
ax1.set_ylabel("flux [W m$^{-2}$]")
ax1.legend()
ax2.plot(t / year, T - T_now)
ax2.set_xlabel("years after doubling")
ax2.set_ylabel("warming [K]")
fig.tight_layout()
fig.savefig("ebm_equilibria.png")
