"""Hohmann transfer from low Earth orbit to geostationary orbit.

Computes delta-v budget, transfer time and propellant mass fraction,
then propagates the transfer ellipse with a simple two-body integrator
as a sanity check.
"""
import numpy as np

G = 6.674e-11          # gravitational constant, m^3 kg^-1 s^-2
M_earth = 5.972e24     # kg
R_earth = 6.371e6      # m
mu = G * M_earth       # standard gravitational parameter

h_leo = 300e3          # parking orbit altitude, m
T_sidereal = 86164.0905  # s

r1 = R_earth + h_leo
r2 = (mu * (T_sidereal / (2 * np.pi)) ** 2) ** (1 / 3)   # GEO radius

v_circ1 = np.sqrt(mu / r1)
v_circ2 = np.sqrt(mu / r2)

a_t = (r1 + r2) / 2                   # semi-major axis of transfer ellipse
e_t = (r2 - r1) / (r2 + r1)

v_peri = np.sqrt(mu * (2 / r1 - 1 / a_t))   # vis-viva
v_apo = np.sqrt(mu * (2 / r2 - 1 / a_t))

dv1 = v_peri - v_circ1
dv2 = v_circ2 - v_apo
dv_total = dv1 + dv2

t_transfer = np.pi * np.sqrt(a_t**3 / mu)

# rocket equation, storable bipropellant
Isp = 320.0            # s
g0 = 9.80665
mass_ratio = np.exp(dv_total / (Isp * g0))
prop_fraction = 1 - 1 / mass_ratio

print(f"GEO radius        : {r2 / 1e3:10.1f} km")
print(f"dv1, dv2          : {dv1:8.1f}, {dv2:8.1f} m/s")
print(f"total dv          : {dv_total:8.1f} m/s")
print(f"transfer time     : {t_transfer / 3600:8.2f} h")
print(f"propellant frac.  : {prop_fraction:8.3f}")

# --- numerical check: propagate from perigee with velocity-Verlet ---------
def accel(r_vec):
    r = np.linalg.norm(r_vec)
    return -mu * r_vec / r**3


dt = 10.0
n = int(t_transfer / dt)
r_vec = np.array([r1, 0.0])
v_vec = np.array([0.0, v_peri])
a_vec = accel(r_vec)

r_max = 0.0
for step in range(n):
    r_vec = r_vec + v_vec * dt + 0.5 * a_vec * dt**2
    a_new = accel(r_vec)
    v_vec += 0.5 * (a_vec + a_new) * dt
    a_vec = a_new
    r_max = max(r_max, np.linalg.norm(r_vec))

energy = 0.5 * v_vec @ v_vec - mu / np.linalg.norm(r_vec)
energy_exact = -mu / (2 * a_t)
rel_err = abs((energy - energy_exact) / energy_exact)

print(f"apogee (numerical): {r_max / 1e3:10.1f} km  (target {r2 / 1e3:.1f})")
print(f"energy drift      : {rel_err:.2e}")
