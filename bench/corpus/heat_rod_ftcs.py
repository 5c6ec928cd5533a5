"""
Wärmeleitung in einem Stab -- explizites FTCS-Verfahren
=======================================================

Eindimensionale Wärmeleitungsgleichung u_t = alpha * u_xx auf [0, L]
mit festen Randtemperaturen (Dirichlet). Vergleich mit der
Fourier-Reihenlösung nach t_end.
"""
import numpy as np
import matplotlib.pyplot as plt

# Materialparameter (Aluminium)
k_th = 237.0        # Wärmeleitfähigkeit in W/(m K)
rho = 2700.0        # Dichte in kg/m^3
c_p = 897.0         # spezifische Wärmekapazität in J/(kg K)
alpha = k_th / (rho * c_p)   # Temperaturleitfähigkeit

L = 0.01            # Stabdicke in Metern
T_left, T_right = 100.0, 20.0   # Randtemperaturen in °C
T_init = 20.0

nx = 51
x = np.linspace(0.0, L, num=nx)
dx = x[1] - x[0]

# Stabilitätsbedingung: r = alpha*dt/dx^2 <= 1/2
r = 0.4
dt = r * dx**2 / alpha
t_end = 0.05
nt = int(np.ceil(t_end / dt))

u = np.full(nx, T_init)
u[0], u[-1] = T_left, T_right

snapshots = {}
save_at = {0, nt // 10, nt // 4, nt // 2, nt}

for n in range(nt + 1):
    if n in save_at:
        snapshots[n * dt] = u.copy()
    # Zeitschritt (vektorisiert)
    u[1:-1] = u[1:-1] + r * (u[2:] - 2 * u[1:-1] + u[:-2])

# Analytische Lösung: stationärer Anteil + Fourier-Reihe
u_ss = T_left + (T_right - T_left) * x / L
n_terms = 200
B = [2 / L * np.trapz((T_init - u_ss) * np.sin(j * np.pi * x / L), x)
     for j in range(1, n_terms + 1)]
u_exact = u_ss + sum(
    B[j - 1] * np.sin(j * np.pi * x / L) * np.exp(-alpha * (j * np.pi / L) ** 2 * t_end)
    for j in range(1, n_terms + 1)
)

err_max = np.max(np.abs(u - u_exact))
print(f"alpha = {alpha:.3e} m^2/s, dt = {dt:.3e} s, {nt} Schritte")
print(f"maximaler Fehler bei t = {t_end} s: {err_max:.3e} K")

# Wärmestrom am linken Rand (einseitige Differenz, 2. Ordnung)
q_left = -k_th * (-3 * u[0] + 4 * u[1] - u[2]) / (2 * dx)
print(f"Wärmestromdichte links: {q_left / 1e3:.1f} kW/m^2")

fig, ax = plt.subplots()
for t, prof in sorted(snapshots.items()):
    ax.plot(x * 1e3, prof, label=f"t = {t * 1e3:.1f} ms")
ax.plot(x * 1e3, u_exact, "k:", label="Fourier-Reihe")
ax.set_xlabel("x [mm]")
ax.set_ylabel("T [°C]")
ax.legend(fontsize="small")
plt.savefig("waermeleitung_stab.pdf")
