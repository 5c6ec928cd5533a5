"""
# Mixed moments of two samples

`x_y` is the mean product and `x__y` the mean quotient; `x_y` alone is drawn as usual.
"""

import numpy as np

x_y = np.mean(x*y)
x__y = np.mean(x/y)
x_sq = np.mean(x**2)
r = x_y / np.sqrt(x_sq)
s = x__y * r
