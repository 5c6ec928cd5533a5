"""
# Projectile motion

A ball thrown at 35 degrees, without air resistance. The range follows from the time of flight.
"""
import numpy as np
from quillane import render_figure

g = 9.81  # m/s^2
v0 = 20.0  # m/s
theta = np.radians(35)
t_flight = 2 * v0 * np.sin(theta) / g
R = v0 * np.cos(theta) * t_flight

render_figure("figures/trajectory.png", caption="The trajectory of the ball")
