"""
Harmonic oscillator: a mass on a spring. Frequencies in rad/s.
"""
import numpy as np
k = 40.0
m = 0.5
omega = np.sqrt(k / m)
