"""
# Library knowledge from a sidecar

`library.quillane.toml` declares `xp` a module and `sp` none, and makes `xp.sum` and
`total` sums; `np` keeps its built-in meaning.
"""

E = xp.sum(0.5 * m[i] * v[i]**2 for i in range(n))
P = xp.linalg.norm(p)
S = total((w[k] for k in range(n)), 1)
r = sp.radius
c = np.sum(x for x in xs)
