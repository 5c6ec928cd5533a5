"""
# Relativistic energy and momentum

Lecture 7, exercise 2: a proton in the LHC and a muon in the atmosphere.
See [the rest energy](#eq-rest_energy) and [the total energy](#eq-energy).
"""
import numpy as np
import matplotlib.pyplot as plt
from quillane import render_figure

c = 299_792_458.0  # speed of light, m/s
m_p = 1.67262192e-27  # proton mass, kg
m_mu = 1.883531627e-28  # Myon-Masse, kg
v = 0.999_999_99 * c  # proton speed at 6.8 TeV, close to the speed of light in vacuum in m/s

eq_rest_energy = E_0 == m_p * c**2
gamma = 1 / np.sqrt(1 - v**2 / c**2)  # Lorentz factor
eq_energy = E == gamma * m_p * c**2
p = gamma * m_p * v  # momentum

# Muon lifetime seen from the ground
tau_0 = 2.1969811e-6  # s
tau = gamma * tau_0

render_figure("lifetime.png", caption="Muon lifetime against speed, in the lab frame")
