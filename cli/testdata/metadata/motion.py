r"""Projectile motion

Launch speed	"v0" and angle θ, in \SI{}{m/s}: a_1.
"""
from typing import Annotated

v0: Annotated[float, Symbol('v_{0}', text='v0')] = 12.0
theta: Annotated[float, Symbol(r'\theta')] = 0.6


@render_as(latex=r'\operatorname{range}\left({0}\right)', text='range({0})', precedence=300)
def flight_range(v):
    return v


render_figure('img/trajectory 1.png', alt='Path [m]', title='A "throw"', caption='Figure 1')
