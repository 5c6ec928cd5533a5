"""Pressure drop in the cooling-water supply line (building C, loop 2).

Darcy-Weisbach with the Colebrook-White friction factor, plus minor
losses from fittings.  Checks whether the existing pump (rated 2.5 bar
at 12 m^3/h) is sufficient at the design flow.
"""
import math

# Water at 15 degC
rho = 999.1        # kg/m^3
mu = 1.138e-3      # Pa s, dynamic viscosity
nu = mu / rho      # kinematic viscosity

# Pipe: DN50 commercial steel
D = 0.0525         # inner diameter, m
eps = 4.5e-5       # absolute roughness, m
L_pipe = 148.0     # m of straight pipe
dz = 6.5           # elevation gain, m
g = 9.81

Q = 12.0 / 3600    # design flow, m^3/s
A = math.pi * D**2 / 4
V = Q / A
Re = V * D / nu
rel_rough = eps / D

# Laminar / transitional / turbulent
regime = "laminar" if Re < 2300 else ("transitional" if Re < 4000 else "turbulent")

# Swamee-Jain as the starting guess, then iterate Colebrook-White
f = 0.25 / math.log10(rel_rough / 3.7 + 5.74 / Re**0.9) ** 2
for it in range(50):
    f_new = (-2.0 * math.log10(rel_rough / 3.7 + 2.51 / (Re * math.sqrt(f)))) ** -2
    if abs(f_new - f) < 1e-10:
        break
    f = f_new

# Minor-loss coefficients (K values from the Crane handbook, approx.)
fittings = {
    "90deg elbow, standard": (14, 0.75),
    "gate valve, open": (3, 0.17),
    "check valve, swing": (1, 2.0),
    "tee, branch flow": (2, 1.8),
    "entrance, sharp": (1, 0.5),
    "exit": (1, 1.0),
}
K_total = sum(n * K for n, K in fittings.values())

h_major = f * (L_pipe / D) * V**2 / (2 * g)
h_minor = K_total * V**2 / (2 * g)
h_total = h_major + h_minor + dz

dp_total = rho * g * h_total          # Pa
dp_pump = 2.5e5
margin = (dp_pump - dp_total) / dp_pump

# hydraulic power and motor power at 68 % pump efficiency
eta_pump = 0.68
P_hyd = dp_total * Q
P_shaft = P_hyd / eta_pump

print(f"V = {V:.2f} m/s, Re = {Re:.3g} ({regime}), eps/D = {rel_rough:.2e}")
print(f"f = {f:.5f} after {it} iterations")
print(f"head loss: major {h_major:.2f} m, minor {h_minor:.2f} m, static {dz:.2f} m")
print(f"total dp = {dp_total / 1e5:.3f} bar, pump margin = {margin:.0%}")
print(f"P_hyd = {P_hyd:.0f} W, P_shaft = {P_shaft:.0f} W")
if margin < 0.1:
    print("WARNING: less than 10 % margin -- check the larger impeller option")
