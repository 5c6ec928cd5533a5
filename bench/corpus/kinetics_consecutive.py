# 逐次反応 A -> B -> C の速度論 (一次反応)
# 実験ノート p.34 の条件で中間体 B の最大濃度と到達時間を求める。
# アレニウス式で 25 °C のデータから 60 °C の速度定数を推定する。
import numpy as np
import matplotlib.pyplot as plt

R = 8.314           # 気体定数 J/(mol K)

# 25 °C での速度定数 (1/s)
k1_298 = 2.4e-4
k2_298 = 8.0e-5
Ea1 = 72.0e3        # 活性化エネルギー J/mol
Ea2 = 95.0e3

T_ref = 298.15
T = 333.15          # 60 °C

k1 = k1_298 * np.exp(-Ea1 / R * (1 / T - 1 / T_ref))
k2 = k2_298 * np.exp(-Ea2 / R * (1 / T - 1 / T_ref))

A0 = 0.50           # mol/L 初期濃度
t = np.linspace(0, 3 * 3600, num=721)   # 3 時間

# 解析解
A_t = A0 * np.exp(-k1 * t)
B_t = A0 * k1 / (k2 - k1) * (np.exp(-k1 * t) - np.exp(-k2 * t))
C_t = A0 - A_t - B_t

# B の極大
t_max = np.log(k2 / k1) / (k2 - k1)
B_max = A0 * (k1 / k2) ** (k2 / (k2 - k1))

# 半減期
t_half_A = np.log(2) / k1

# 数値解でも確認 (陽的オイラー法、dt は小さめに)
dt = 1.0
n_steps = int(t[-1] / dt)
a, b, c = A0, 0.0, 0.0
for _ in range(n_steps):
    ra = k1 * a
    rb = k2 * b
    a -= ra * dt
    b += (ra - rb) * dt
    c += rb * dt
err_B = abs(b - B_t[-1]) / B_t[-1]

# 物質収支のチェック
balance = np.max(np.abs(A_t + B_t + C_t - A0))

print(f"k1(60°C) = {k1:.3e} 1/s, k2(60°C) = {k2:.3e} 1/s")
print(f"B の最大濃度 {B_max:.4f} mol/L (t = {t_max / 60:.1f} min)")
print(f"A の半減期 {t_half_A / 60:.1f} min")
print(f"オイラー法との相対誤差 (B, 3 h): {err_B:.2e}")
print(f"物質収支の誤差: {balance:.1e}")

fig, ax = plt.subplots()
ax.plot(t / 60, A_t, label="[A]")
ax.plot(t / 60, B_t, label="[B]")
ax.plot(t / 60, C_t, label="[C]")
ax.plot(t_max / 60, B_max, "k*")
ax.set_xlabel("t / min")
ax.set_ylabel("c / mol L$^{-1}$")
ax.legend()
fig.savefig("consecutive_60C.png")
