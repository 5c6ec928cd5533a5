"""
# Ein Leapfrog-Schritt (velocity Verlet) für den harmonischen Oszillator

Lecture 7, worked example: one time step written out by hand, so that every
update can be read line by line.
"""
import numpy as np

# Parameter
omega = 2.0 * np.pi  # Kreisfrequenz
dt = 0.01
x = 1.0
v = 0.0

"""
## Half kick, drift, half kick

The position and the velocity are updated in place; the acceleration is
recomputed between the two half kicks.
"""
a = -omega**2 * x
v += 0.5 * dt * a
x += dt * v
a = -omega**2 * x
v = v + 0.5 * dt * a
t = dt

"""
Energy after the step, to compare with the initial energy $E_0$:
"""
E = 0.5 * v**2 + 0.5 * omega**2 * x**2
drift = abs(E - 0.5 * omega**2) / (0.5 * omega**2)
