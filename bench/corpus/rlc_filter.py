"""Series RLC band-pass: resonance, bandwidth and step response.

Component values are the ones on the lab breadboard (nominal, 5 %
tolerance).  The output is taken across the resistor.
"""
import numpy as np
import matplotlib.pyplot as plt

R = 47.0          # ohm
L = 10e-3         # H
C = 220e-9        # F
R_coil = 8.2      # series resistance of the inductor, ohm
V_in = 5.0        # V amplitude

R_tot = R + R_coil
f0 = 1 / (2 * np.pi * np.sqrt(L * C))
omega0 = 2 * np.pi * f0
Q = (1 / R_tot) * np.sqrt(L / C)
BW = f0 / Q
zeta = R_tot / 2 * np.sqrt(C / L)

f = np.logspace(2, 5, num=2000)
w = 2 * np.pi * f
Z = R_tot + 1j * (w * L - 1 / (w * C))
H = R / Z
gain_dB = 20 * np.log10(np.abs(H))
phase_deg = np.angle(H, deg=True)

# -3 dB points from the data
g_max = gain_dB.max()
band = f[gain_dB >= g_max - 3.0]
f_lo, f_hi = band[0], band[-1]

# power dissipated in R at resonance
I_res = V_in / R_tot
P_R = 0.5 * I_res**2 * R
V_C_peak = I_res / (omega0 * C)        # voltage across C at resonance

# step response of the current (underdamped if zeta < 1)
alpha = R_tot / (2 * L)
t = np.linspace(0, 2e-3, num=4001)
if zeta < 1:
    wd = np.sqrt(omega0**2 - alpha**2)
    i_t = V_in / (wd * L) * np.exp(-alpha * t) * np.sin(wd * t)
else:
    s1 = -alpha + np.sqrt(alpha**2 - omega0**2)
    s2 = -alpha - np.sqrt(alpha**2 - omega0**2)
    i_t = V_in / (L * (s1 - s2)) * (np.exp(s1 * t) - np.exp(s2 * t))
v_R = R * i_t

print(f"f0 = {f0:.1f} Hz, Q = {Q:.2f}, BW = {BW:.1f} Hz, zeta = {zeta:.3f}")
print(f"-3 dB band from sweep: {f_lo:.1f} .. {f_hi:.1f} Hz ({f_hi - f_lo:.1f} Hz)")
print(f"max gain {g_max:.2f} dB (loss from coil resistance)")
print(f"P_R at resonance = {P_R * 1e3:.1f} mW, V_C peak = {V_C_peak:.1f} V")

fig, (ax1, ax2, ax3) = plt.subplots(3, 1, figsize=(7, 8))
ax1.semilogx(f, gain_dB)
ax1.axvline(f0, ls="--", c="gray")
ax1.set_ylabel("|H| [dB]")
ax2.semilogx(f, phase_deg)
ax2.set_ylabel("phase [deg]")
ax2.set_xlabel("f [Hz]")
ax3.plot(t * 1e3, v_R)
ax3.set_xlabel("t [ms]")
ax3.set_ylabel("v_R [V]")
fig.tight_layout()
fig.savefig("rlc_bode_step.png", dpi=150)
