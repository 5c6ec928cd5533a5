# Modelo SIR para un brote de gripe en una residencia universitaria
# Datos basados aproximadamente en el brote de 1978 (internado inglés).
import numpy as np
import matplotlib.pyplot as plt
from scipy.integrate import solve_ivp

N = 763            # población total
I0, R0_init = 1, 0  # infectados y recuperados iniciales
S0 = N - I0 - R0_init

beta = 1.66        # tasa de contacto efectiva, 1/día
gamma = 0.4545     # tasa de recuperación, 1/día (≈ 2.2 días infeccioso)
R_0 = beta / gamma # número reproductivo básico

t_span = (0.0, 20.0)
t_eval = np.linspace(*t_span, num=401)


def sir_rhs(t, y, beta, gamma):
    S, I, R = y
    dS = -beta * S * I / N
    dI = beta * S * I / N - gamma * I
    dR = gamma * I
    return [dS, dI, dR]


sol = solve_ivp(sir_rhs, t_span, [S0, I0, R0_init], t_eval=t_eval,
                args=(beta, gamma), rtol=1e-8, atol=1e-6)
S, I, R = sol.y

# pico de la epidemia
i_peak = np.argmax(I)
t_peak, I_peak = sol.t[i_peak], I[i_peak]

# tamaño final: resolver s_inf = exp(-R_0 (1 - s_inf)) por iteración
s_inf = 0.5
for _ in range(200):
    s_inf = np.exp(-R_0 * (1.0 - s_inf))
attack_rate = 1.0 - s_inf

# umbral de inmunidad de rebaño
herd_threshold = 1 - 1 / R_0 if R_0 > 1 else 0.0

# datos observados (en cama) por día
dias = np.arange(3, 15)
en_cama = np.array([25, 75, 227, 296, 258, 236, 192, 126, 71, 28, 11, 7])
mask = np.isclose(sol.t[:, None], dias[None, :]).any(axis=1)
residuos = I[mask] - en_cama
sse = np.sum(residuos**2)

print(f"R_0 = {R_0:.2f}")
print(f"pico: {I_peak:.0f} infectados el día {t_peak:.1f}")
print(f"tasa de ataque final = {attack_rate:.1%}")
print(f"umbral de inmunidad colectiva = {herd_threshold:.1%}")
print(f"SSE frente a datos = {sse:.0f}")

fig, ax = plt.subplots(figsize=(8, 4))
ax.plot(sol.t, S, label="Susceptibles")
ax.plot(sol.t, I, label="Infectados")
ax.plot(sol.t, R, label="Recuperados")
ax.plot(dias, en_cama, "ko", ms=4, label="en cama (datos)")
ax.axvline(t_peak, color="gray", lw=0.8, ls="--")
ax.set_xlabel("días")
ax.set_ylabel("personas")
ax.set_title(f"SIR, $R_0$ = {R_0:.2f}")
ax.legend()
fig.savefig("sir_internado.png", dpi=120)
plt.show()
