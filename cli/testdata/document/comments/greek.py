"""
# One drawing for one letter

A Greek letter in a trailing comment is drawn as the formulas draw it.
"""

epsilon = 0.05    # strain ε at yield
phi = 0.3         # porosity φ, as a fraction
zeta = 0.02       # damping ratio ζ
theta_dot = 0.0   # θ̇ angular velocity
alpha_hat = 1.2   # α̂ estimate, √2 below the bound
