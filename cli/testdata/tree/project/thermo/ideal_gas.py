"""
# Ideal gas

Isothermal compression of one mole of gas; Arbeit in Joule.
"""
import numpy as np
R = 8.314462618  # J/(mol K)
n = 1.0
T = 300.0  # K
V1, V2 = 0.024, 0.012  # m^3
W = -n * R * T * np.log(V2 / V1)
