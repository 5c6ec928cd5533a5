'''
Resonance cross-section near the Z pole, in natural units.
'''
import numpy as np

M_Z = 91.1876  # GeV
Gamma_Z = 2.4952  # GeV
Gamma_ee = 0.08391  # GeV
Gamma_had = 1.7444  # GeV
s = np.linspace(80.0, 100.0, 401)**2  # centre-of-mass energy squared, GeV^2
sigma = 12 * np.pi / M_Z**2 * s * Gamma_ee * Gamma_had / ((s - M_Z**2)**2 + s**2 * Gamma_Z**2 / M_Z**2)  # nb after conversion
