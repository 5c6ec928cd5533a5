"""Power spectrum of a damped oscillation: masks, added axes and positions stay where written."""

import numpy as np

dt = 1e-3
t = np.arange(n) * dt
x0 = x[0]
signal = np.exp(-gamma * t) * np.cos(omega_0 * t)
spectrum = np.abs(np.fft.rfft(signal))**2
f = np.fft.rfftfreq(n, dt)
cutoff = f < f_max
f = f[cutoff]
spectrum = spectrum[cutoff]
peak = spectrum[k] - spectrum[0]
w = x[i] - x0
omega = np.linspace(0, 1, 1000)[:, None] + 1j*eta
response = 1 / (omega_0**2 - omega**2 + 2j * gamma * omega)
i = order[i]
smooth[k] = (spectrum[k - 1] + spectrum[k] + spectrum[k + 1]) / 3
power[k] = spectrum[k] + noise
