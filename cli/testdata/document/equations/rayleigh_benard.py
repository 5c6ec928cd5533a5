"""
# Rayleigh-Bénard convection

2D Boussinesq convection between two plates, in the first-order
formulation with tau terms for the boundary conditions.
"""
import numpy as np
import dedalus.public as d3

# Parameters
Lx, Lz = 4, 1
Nx, Nz = 256, 64
Rayleigh = 2e6
Prandtl = 1
kappa = (Rayleigh * Prandtl)**(-1/2)  # Wärmeleitfähigkeit
nu = (Rayleigh / Prandtl)**(-1/2)  # Viskosität

coords = d3.CartesianCoordinates('x', 'z')
dist = d3.Distributor(coords, dtype=np.float64)

# Problem
problem = d3.IVP([p, b, u, tau_p, tau_b1, tau_b2, tau_u1, tau_u2], namespace=locals())
problem.add_equation("trace(grad_u) + tau_p = 0")
problem.add_equation("dt(b) - kappa*div(grad_b) + lift(tau_b2) = - u@grad(b)")
problem.add_equation("dt(u) - nu*div(grad_u) + grad(p) - b*ez + lift(tau_u2) = - u@grad(u)")
problem.add_equation("b(z=0) = Lz")
problem.add_equation("u(z=0) = 0")
problem.add_equation("b(z=Lz) = 0")
problem.add_equation("integ(p) = 0")  # pressure gauge

solver = problem.build_solver(d3.RK222)
solver.stop_sim_time = 50
