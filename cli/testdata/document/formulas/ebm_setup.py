"""
# Zonal energy balance model: run set-up

Reads the run's namelist (`ebm.nml`), falls back on the defaults of the
reference run for every key it does not set, builds the diffusion solver and
plots the equilibrium temperature against latitude.
"""
import logging

import f90nml
import matplotlib.pyplot as plt
import numpy as np

from ebm import DiffusionSolver

logger = logging.getLogger("ebm.setup")
logging.basicConfig(level=logging.INFO, format="%(asctime)s %(message)s")

defaults = {"nlat": 90, "nstep": 2000, "D": 0.55, "A": 210.0, "B": 2.0, "S0": 1361.0}
nml = f90nml.read("ebm.nml")["ebm_params"]
case = nml.get("case", "control")

# Parameter aus der Namelist, sonst die Werte des Referenzlaufs
nlat = nml["nlat"] if "nlat" in nml else defaults["nlat"]
nstep = nml["nstep"] if "nstep" in nml else defaults["nstep"]
D = nml["D"] if "D" in nml else defaults["D"]      # W m^-2 K^-1
A = nml["A"] if "A" in nml else defaults["A"]      # W m^-2
B = nml["B"] if "B" in nml else defaults["B"]      # W m^-2 K^-1
S0 = nml.get("S0", defaults["S0"])
alpha_ice = float(nml.get("alpha_ice", 0.62))
T_ice = -10.0                                      # Grad Celsius

# Gitter in x = sin(Breite)
dx = 2.0 / nlat
x = np.linspace(-1 + dx / 2, 1 - dx / 2, nlat)
lat = np.rad2deg(np.arcsin(x))
P2 = (3 * x**2 - 1) / 2
S = S0 / 4 * (1 - 0.482 * P2)                      # mittlere Einstrahlung
C_w = 4.0e3 * 1.0e3 * 50.0                         # Wärmekapazität der Deckschicht
dt = 365.25 * 86400.0 / 90
tau = C_w / B                                      # Relaxationszeit
t_out = [0.5, 1.0, 2.0, 5.0, 10.0]                 # Jahre
tp = np.array(t_out) * 365.25 * 86400.0

solver = DiffusionSolver(x, D=D, C=C_w)
solver.set_boundary("no_flux")
T = np.full(nlat, 10.0)
alpha = np.where(T > T_ice, 0.3, alpha_ice)
ASR = (1 - alpha) * S
OLR = A + B * T

logger.info("case %s: %d steps of %.0f s", case, nstep, dt)
output = open(f"ebm_{case}.log", "w")

fig, ax = plt.subplots(figsize=(6, 3.5))
line, = ax.plot(lat, T, "k-", label="T")
net, = ax.plot(lat, (ASR - OLR) / B, "r--", label="(ASR - OLR) / B")
ax.set_xlabel("latitude")
ax.set_ylabel("T (°C)")
edge = ax.axvline(np.rad2deg(np.arcsin(0.95)), ls=":")
np.savetxt(f"ebm_{case}_T.txt", np.column_stack([lat, T]))
