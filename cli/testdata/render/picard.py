"""
# A nonlinear Poisson problem by Picard iteration

`u` is the unknown of each step and `u_` the previous iterate; the coefficient is taken
from `u_`, and the loop stops when the change is below the tolerance.
"""

from fenics import *

mesh = UnitSquareMesh(32, 32)
V = FunctionSpace(mesh, "P", 1)
u_ = interpolate(Constant(0.0), V)
u = TrialFunction(V)
v = TestFunction(V)
q = 1 + u_**2
a = q*inner(grad(u), grad(v))*dx
L = f*v*dx
tol = 0.00001
eps = 1.0
iter = 0
u = Function(V)
eps = errornorm(u, u_)
iter = iter + 1
u_ = u
