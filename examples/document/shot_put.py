"""
# Shot put with air drag

Compares the range of a shot-put-sized sphere with and without quadratic air drag.
"""
import numpy as np
import matplotlib.pyplot as plt

# %%
# Physical parameters
# -------------------
# Sea-level air and a men's shot (7.26 kg, 12 cm across).
g = 9.81            # gravitational acceleration, m/s^2
rho_air = 1.225     # air density, kg/m^3
C_d = 0.47          # drag coefficient of a smooth sphere
r = 0.06            # radius of the ball in metres
m = 7.26            # mass in kg
A = np.pi * r**2    # cross-sectional area

# The drag force is F = -k |v| v per unit mass, so the constant
# folds the density, the shape and the mass together.
k = 0.5 * rho_air * C_d * A / m

# %%
# Launch
# ------
v0 = 14.0                       # launch speed, m/s
theta = np.deg2rad(38.0)        # launch angle
h0 = 2.1                        # release height, m
vx0, vy0 = v0 * np.cos(theta), v0 * np.sin(theta)
dt = 0.001
n_steps = int(5.0 / dt)
x = np.zeros(n_steps)
y = np.zeros(n_steps)

# %%
# Without drag the flight time and the range have a closed form.
t_flight = (vy0 + np.sqrt(vy0**2 + 2 * g * h0)) / g
R_vacuum = vx0 * t_flight
# R_vacuum = vx0 * 2 * vy0 / g   (launch from the ground)

fig, ax = plt.subplots(figsize=(7, 3.5))
label = "no drag"
