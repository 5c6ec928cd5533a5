"""
# Lamé parameters and the first eigenvalue

`lambda_` is Lamé's first parameter, `lam` the smallest eigenvalue of the stiffness.
"""

import numpy as np

E = 2.1*10**11
nu = 0.3
mu = E/(2*(1 + nu))
lambda_ = E*nu/((1 + nu)*(1 - 2*nu))
lam = np.min(eigenvalues)
omega = np.sqrt(lam)
c_p = np.sqrt((lambda_ + 2*mu)/rho)
