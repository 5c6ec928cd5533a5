"""
# A damped oscillator, measured and plotted

Everyday numerical code: unit conversions, plotting options, format strings,
NumPy calls and a little linear algebra. Every statement below renders as
display math; the ones the renderer cannot draw as formulas appear as text.
"""

from typing import Annotated

import matplotlib.pyplot as plt
import numpy as np

from quillane import Symbol, Tensor, render_as


@render_as(latex=r"\operatorname{sinc}\left({0}\right)", text="sinc({0})")
def sinc(x):
    return np.sinc(x / np.pi)


zeta: Annotated[float, Symbol(r"\zeta", text="zeta")] = 0.05
M: Annotated[np.ndarray, Tensor("M", "i", "j")] = np.eye(3)
v: Annotated[np.ndarray, Tensor("v", "j")] = np.ones(3)

"""
## Units and constants

Numbers written side by side stay apart.
"""

seconds_per_day = 24 * 3600
r = 0.25
circumference = 2 * 3.14159 * r
tolerance = 1e-3
k = 40.0
x = 0.1
force = k * -x

"""
## The oscillator

Greek names become Greek letters, also when they multiply another name.
"""

omega = 2 * np.pi * 1.5
gamma = 2 * zeta * omega
t = np.linspace(0.0, 10.0, 1000)
phi = 0.3
phase = omega * t + phi
decay = np.exp(-gamma * t / 2)
envelope_energy = np.exp(-gamma * t / 2)**2
u = decay * np.cos(phase)
λ_max = gamma / 2
speed = np.sqrt(u**2 + (omega * u)**2)
filtered = sinc(omega * t)
log_ratio = np.log(decay / 2)

"""
## Linear algebra

A tensor product contracts the shared index.
"""

w = M @ v
w_norm = np.linalg.norm(w)

"""
## Plot settings

Strings keep their special characters.
"""

line_color = "#1f77b4"
label_fmt = "%.3f"
title_fmt = "{:.2e} m/s^2 & ~50% $x$"
fig, ax = plt.subplots()
u, t = t, u
