"""Stub of kinematics.py. Its annotations and render_as decorators are read as metadata."""
from typing import Annotated

import numpy as np

g: Annotated[float, Symbol('g', text='g')]
v0: Annotated[float, Symbol('v_{0}', text='v0')]
theta: Annotated[float, Symbol(r'\theta', text='theta')]
t: Annotated[np.ndarray, Symbol('t')]

@render_as(latex=r'\operatorname{plot}\left({0}\right)', text='plot({0})')
def plot_trajectory(ax) -> object: ...
