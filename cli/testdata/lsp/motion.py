"""
# Motion 🙂

Speed and angle.
"""
from typing import Annotated

θ = 0.5  # 🙂 angle
v0: Annotated[float, Symbol('v_{0}', text='v0')] = 12.0
d = v0 * θ + 🙂 * 2
