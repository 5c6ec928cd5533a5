"""
Directives steer which statements become formulas.
"""

alpha_1 = beta * x_max

# quillane: off
hidden = 1
"""Prose inside an off region is not rendered."""
# quillane: ignore
# quillane: on

dropped = 2
kept = 3

# quillane: disable=auto_name/symbol
theta_0 = omega * t
theta_1 = omega * t  # quillane: enable=auto_name
x_1 = 2  # a plain trailing comment stays out of the formula
if_x = 1
elsewhere = 1
for i in range(3): total = i
