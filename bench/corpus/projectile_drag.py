"""Projectile motion with quadratic air drag.

Compares the range of a shot-put-sized sphere with and without air
resistance.  Forward Euler is good enough here since dt is small; see
the RK4 version in ../ode/ if more accuracy is needed.
"""
import numpy as np
import matplotlib.pyplot as plt

# --- physical parameters ---------------------------------------------------
g = 9.81            # gravitational acceleration, m/s^2
rho_air = 1.225     # air density at sea level, kg/m^3
C_d = 0.47          # drag coefficient of a smooth sphere
r = 0.06            # radius of the ball in metres
m = 7.26            # mass in kg (men's shot put)
A = np.pi * r**2    # cross-sectional area

# drag constant so that F_drag = -k |v| v
k = 0.5 * rho_air * C_d * A / m

# --- launch conditions -------------------------------------------------------
v0 = 14.0                       # launch speed, m/s
theta = np.deg2rad(38.0)        # launch angle
h0 = 2.1                        # release height

vx0, vy0 = v0 * np.cos(theta), v0 * np.sin(theta)

dt = 1e-3
t_max = 5.0
n_steps = int(t_max / dt)

# storage
x = np.zeros(n_steps)
y = np.zeros(n_steps)
vx = np.zeros(n_steps)
vy = np.zeros(n_steps)

x[0], y[0] = 0.0, h0
vx[0], vy[0] = vx0, vy0

for i in range(n_steps - 1):
    speed = np.hypot(vx[i], vy[i])
    ax_ = -k * speed * vx[i]
    ay_ = -g - k * speed * vy[i]
    vx[i + 1] = vx[i] + ax_ * dt
    vy[i + 1] = vy[i] + ay_ * dt
    x[i + 1] = x[i] + vx[i] * dt
    y[i + 1] = y[i] + vy[i] * dt
    if y[i + 1] < 0:
        n_hit = i + 1
        break
else:
    n_hit = n_steps

x, y = x[:n_hit], y[:n_hit]

# analytic range without drag (from height h0)
t_flight = (vy0 + np.sqrt(vy0**2 + 2 * g * h0)) / g
R_vacuum = vx0 * t_flight
R_drag = x[-1]

print(f"range without drag: {R_vacuum:.2f} m")
print(f"range with drag:    {R_drag:.2f} m")
print(f"relative loss:      {100 * (R_vacuum - R_drag) / R_vacuum:.2f} %")

# vacuum trajectory for comparison
t_vac = np.linspace(0, t_flight, num=200)
x_vac = vx0 * t_vac
y_vac = h0 + vy0 * t_vac - 0.5 * g * t_vac**2

fig, ax = plt.subplots(figsize=(7, 3.5))
ax.plot(x_vac, y_vac, "--", color="gray", label="no drag")
ax.plot(x, y, color="C0", label="quadratic drag")
ax.set_xlabel("x [m]")
ax.set_ylabel("y [m]")
ax.set_ylim(bottom=0)
ax.legend()
fig.tight_layout()
fig.savefig("shot_put_trajectory.png", dpi=150)
