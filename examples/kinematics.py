"""
# Projectile motion

A point mass is launched from the origin with speed `v0` at the angle `theta`
above the horizon. Air resistance is neglected, so the only force is gravity.

The horizontal and vertical components of the launch velocity are:
"""

import numpy as np

from plotting import render_figure

g = 9.81
m = 0.145
v0 = 12.0
theta = np.pi / 4

v_x = v0 * np.cos(theta)
v_y = v0 * np.sin(theta)

"""
The position at time `t` follows from integrating the velocity twice.
"""

t = np.linspace(0.0, 2.0, 200)
x = v_x * t
y = v_y * t - g * t**2 / 2

"""
## Range and peak

The projectile lands when `y` returns to zero; it peaks when the vertical
velocity vanishes.
"""

t_flight = 2 * v_y / g
x_range = v0**2 * np.sin(2 * theta) / g
y_max = v_y**2 / (2 * g)

"""
The launch speed follows back from the velocity components:
"""

v_check = np.sqrt(v_x**2 + v_y**2)
E_kin = m * v0**2 / 2  # quillane: disable=auto_name/subscript

render_figure(
    "figures/trajectory.png",
    alt="Trajectory of the projectile",
    caption="The parabola peaks at half the range.",
)


def plot_trajectory(ax):
    """Draws the trajectory; not part of the rendered document."""
    ax.plot(x, y)
    return ax
