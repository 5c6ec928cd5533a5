# Spectral analysis of accelerometer data from the pump test rig.
# Data: 'pump_run_07.csv', columns t [s], a_x [m/s^2]; fs = 2 kHz nominal.
# If the file is missing we synthesise a signal with the same content.
import os

import numpy as np
import matplotlib.pyplot as plt
from scipy import signal

fname = "pump_run_07.csv"
fs = 2000.0          # sampling rate, Hz
T = 8.0              # record length, s
f_shaft = 24.75      # shaft frequency from tachometer, Hz
n_blades = 6

if os.path.exists(fname):
    data = np.loadtxt(fname, delimiter=",", skiprows=1)
    t, a = data[:, 0], data[:, 1]
    fs = 1.0 / np.median(np.diff(t))
else:
    rng = np.random.default_rng(3)
    t = np.arange(0, T, 1 / fs)
    a = (0.8 * np.sin(2 * np.pi * f_shaft * t)
         + 0.3 * np.sin(2 * np.pi * n_blades * f_shaft * t + 0.4)
         + 0.1 * np.sin(2 * np.pi * 2 * f_shaft * t)
         + 0.25 * rng.standard_normal(t.size))

N = a.size
df = fs / N
f_nyq = fs / 2

# detrend + Hann window, amplitude-corrected one-sided spectrum
a_d = a - a.mean()
w = np.hanning(N)
cg = w.sum() / N                 # coherent gain of the window
A = np.abs(np.fft.rfft(a_d * w)) / (N * cg)
A[1:-1] *= 2
f = np.fft.rfftfreq(N, d=1 / fs)

# Welch PSD for a smoother estimate
f_w, Pxx = signal.welch(a_d, fs=fs, nperseg=2048, noverlap=1024, window="hann")
a_rms = np.sqrt(np.trapz(Pxx, f_w))

# peaks above 5 % of the largest
peaks, _ = signal.find_peaks(A, height=0.05 * A.max(), distance=int(2 / df))
orders = f[peaks] / f_shaft

# band-pass around blade-pass frequency
f_bp = n_blades * f_shaft
sos = signal.butter(4, [0.9 * f_bp, 1.1 * f_bp], btype="bandpass", fs=fs, output="sos")
a_bp = signal.sosfiltfilt(sos, a_d)
crest = np.max(np.abs(a_bp)) / np.sqrt(np.mean(a_bp**2))

print(f"N = {N}, df = {df:.4f} Hz, Nyquist = {f_nyq:.0f} Hz")
print(f"overall RMS (Welch) = {a_rms:.3f} m/s^2")
for fk, ok, ak in zip(f[peaks], orders, A[peaks]):
    print(f"  {fk:8.2f} Hz  order {ok:5.2f}  amp {ak:.3f}")
print(f"crest factor around BPF: {crest:.2f}")

fig, (ax1, ax2) = plt.subplots(2, 1, figsize=(8, 6), sharex=False)
ax1.plot(t[: int(0.2 * fs)], a[: int(0.2 * fs)], lw=0.7)
ax1.set_xlabel("t [s]")
ax1.set_ylabel("a [m/s²]")
ax2.semilogy(f, A, lw=0.7)
ax2.plot(f[peaks], A[peaks], "rx")
ax2.set_xlim(0, 400)
ax2.set_xlabel("f [Hz]")
ax2.set_ylabel("amplitude")
fig.tight_layout()
fig.savefig("pump_run_07_spectrum.png")
