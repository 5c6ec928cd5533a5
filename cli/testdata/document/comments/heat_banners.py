"""
# Transient heat conduction in a slab

Explicit finite differences for a slab heated on one face. Run it with

    $ python heat_banners.py --nx 50

or on the cluster with `$ mpiexec -n 4 python heat_banners.py`.
"""

# Author: M. Keller <m.keller@example.org>
# License: BSD-3-Clause

import numpy as np
import matplotlib.pyplot as plt

#------------------------------------------------------------------------------
# Material parameters
#------------------------------------------------------------------------------
k = 45.0        # thermal conductivity, W/(m K)
rho = 7850.0    # density of steel, kg/m^3
c_p = 460.0     # specific heat, J/(kg K)
alpha = k / (rho * c_p)

###############################################################################
# Grid
###############################################################################
L = 0.05        # slab thickness in metres
nx = 51
dx = L / (nx - 1)

# The reference run on the cluster,
# $ mpiexec -n 4 python heat_banners.py --nx 201
# takes about 3 minutes and costs $2 of compute time.

# Stability: the Fourier number must stay below 1/2
Fo = 0.4
dt = Fo * dx**2 / alpha

# membrane of the heater
q_in = 2.0e4    # heat flux in W/m^2, costs about $0.12 per kWh

# Plot the initial profile
fig, ax = plt.subplots()
ax.plot(np.linspace(0, L, nx), np.zeros(nx))

# TODO: read the flux from the data logger
T0 = 20.0

# Problem
# The face at x = 0 receives q_in, the face at x = L is held at T0.
# Energy balance of the first cell:
T_new = T0 + 2 * Fo * (q_in * dx / k)
