"""
# Piecewise functions

Lecture example: step, ramp and tent functions written with
`if`/`elif`/`else`. Sample values are read from a data file.
"""
import math

import matplotlib.pyplot as plt
import numpy as np


def heaviside(x):
    """Unit step, with value 1/2 at the origin."""
    if x < 0:
        return 0
    elif x == 0:
        return 0.5
    else:
        return 1


def ramp(x):
    """Ramp function max(0, x)."""
    if x < 0:
        return 0
    return x


def tent(x, a):
    """Triangular pulse of half-width a centred at zero."""
    if x < -a:
        return 0
    elif x < 0:
        return 1 + x / a
    elif x < a:
        return 1 - x / a
    else:
        return 0


def read_samples(path):
    """Read one sample point per line, ignoring comments."""
    samples = []
    with open(path) as fh:
        for line in fh:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            samples.append(float(line))
    return samples


def main():
    a = 2.0  # Halbbreite des Dreiecks
    xs = np.linspace(-3, 3, 601)
    plt.plot(xs, [heaviside(x) for x in xs], label="H")
    plt.plot(xs, [ramp(x) for x in xs], label="ramp")
    plt.plot(xs, [tent(x, a) for x in xs], label="tent")
    area = a * tent(0, a) + math.pi * ramp(-1.0)
    print("area under tent:", area)
    plt.legend()
    plt.savefig("piecewise.png")


if __name__ == "__main__":
    main()
