"""
# The extended language, one construct a line

Each statement below is a row of the README's notation table; the KaTeX check reads them all.
"""

import numpy as np

x_0, v_0 = 0.01, 0.0
a = np.zeros(n, dtype=int)
c = 2.998e8
eps = 1e-3
N = 1_000
z = 3 + 2j
mask = (x > a) & (x < b)
inside = 1 < x <= 5
member = x not in s
logic = a and not b or c
y = a if c else b
xs = [1, 2, 3]
S = sum(x**2 for x in xs)
T = sum(f(i) for i in range(a, n))
P = np.prod([w[k] for k in range(n)])
squares = {x**2 for x in xs if x > 0}
q = a // b
r = a % b
shifted = 1 << n
head = a[:n]
tail = a[i + 1:n]
even = a[::2]
x += dt * v
r = r / box
zeta: Annotated[float, Symbol(r"\zeta")] = 0.05
G = C.T @ C
re = z.real
m = x.mean()
