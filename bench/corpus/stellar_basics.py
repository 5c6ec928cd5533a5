"""Back-of-the-envelope stellar astrophysics for ASTR 2040, problem set 4.

All quantities in SI unless noted.  Sun-like star, a red dwarf and a
B-type star for comparison.
"""
import numpy as np

sigma_SB = 5.670374419e-8      # W m^-2 K^-4
h = 6.62607015e-34
c = 2.99792458e8
k_B = 1.380649e-23
G = 6.674e-11
m_H = 1.6735575e-27
L_sun = 3.828e26
R_sun = 6.957e8
M_sun = 1.989e30
AU = 1.495978707e11
pc = 3.0857e16

stars = {
    #          T_eff [K]  R/R_sun  M/M_sun
    "Sun":      (5772,    1.000,   1.00),
    "Proxima":  (3042,    0.154,   0.122),
    "Spica A":  (25300,   7.47,    11.4),
}

for name, (T_eff, R_rel, M_rel) in stars.items():
    R = R_rel * R_sun
    M = M_rel * M_sun
    L = 4 * np.pi * R**2 * sigma_SB * T_eff**4
    lam_peak = 2.897771955e-3 / T_eff            # Wien
    g_surf = G * M / R**2
    log_g = np.log10(g_surf * 100)               # cgs
    t_KH = G * M**2 / (R * L)                    # Kelvin-Helmholtz time
    t_ms = 1e10 * (M_rel) ** -2.5                # yr, rough main-sequence life
    # habitable zone (Kopparapu-ish flux limits 1.1 and 0.53 S_earth)
    d_in = np.sqrt(L / L_sun / 1.1)
    d_out = np.sqrt(L / L_sun / 0.53)
    print(f"{name:8s} L = {L / L_sun:10.4g} L_sun  lambda_max = {lam_peak * 1e9:6.0f} nm  "
          f"log g = {log_g:4.2f}  t_KH = {t_KH / 3.156e7:.2e} yr  "
          f"t_MS ~ {t_ms:.1e} yr  HZ = {d_in:.3f}-{d_out:.3f} AU")

# Planck spectrum of the Sun at 1 AU, integrated numerically
lam = np.logspace(-7, -4, 4000)          # 100 nm .. 100 um
T = 5772
B_lam = 2 * h * c**2 / lam**5 / np.expm1(h * c / (lam * k_B * T))
F_surface = np.pi * np.trapz(B_lam, lam)
S_earth = F_surface * (R_sun / AU) ** 2
print(f"solar constant from Planck integral: {S_earth:.0f} W/m^2")

visible = (lam >= 380e-9) & (lam <= 750e-9)
frac_vis = np.trapz(B_lam[visible], lam[visible]) / np.trapz(B_lam, lam)
print(f"fraction emitted in the visible: {frac_vis:.1%}")

# Jeans mass of a cold molecular cloud core
T_cloud = 10.0
n_cloud = 1e10                 # m^-3  (1e4 cm^-3)
mu_mol = 2.33
rho_cloud = n_cloud * mu_mol * m_H
M_J = (5 * k_B * T_cloud / (G * mu_mol * m_H)) ** 1.5 * (3 / (4 * np.pi * rho_cloud)) ** 0.5
t_ff = np.sqrt(3 * np.pi / (32 * G * rho_cloud))
print(f"Jeans mass = {M_J / M_sun:.1f} M_sun, free-fall time = {t_ff / 3.156e13:.2f} Myr")

# distance modulus of the Sun seen from 10 pc and from Proxima's distance
M_bol_sun = 4.74
d_prox = 1.301 * pc
m_app = M_bol_sun + 5 * np.log10(d_prox / (10 * pc))
print(f"Sun seen from Proxima: m_bol = {m_app:.2f}")
