# sw1d.py -- 1-D shallow water, Lax-Friedrichs + Lax-Wendroff (two-step)
# Straight port of SW1D.F (the group's old teaching code, 1994) to numpy.
# Variable names kept as in the Fortran so the two can be diffed by eye.
#   h  : depth (m)      u : velocity (m/s)     hu : momentum
#   NX : cells          DX, DT : grid / step   G : gravity
import numpy as np

NX = 400
XL = 1.0e4          # domain length (m)
DX = XL / NX
G = 9.81
H0, H1 = 10.0, 12.0 # dam-break: left/right depths reversed below
CFL = 0.45
TEND = 120.0
NOUT = 20
IBC = 1             # 1 = reflecting walls, 2 = periodic

X = (np.arange(NX) + 0.5) * DX
H = np.where(X < 0.5 * XL, H1, H0)
HU = np.zeros(NX)

# celerity for the timestep (fixed, as in the original)
C0 = np.sqrt(G * max(H0, H1))
DT = CFL * DX / C0
NT = int(TEND / DT) + 1


def FLX(H, HU):
    U = HU / H
    return HU, HU * U + 0.5 * G * H * H


def BC(H, HU):
    # ghost cells, one each side
    HG = np.empty(NX + 2)
    QG = np.empty(NX + 2)
    HG[1:-1], QG[1:-1] = H, HU
    if IBC == 1:
        HG[0], HG[-1] = H[0], H[-1]
        QG[0], QG[-1] = -HU[0], -HU[-1]
    else:
        HG[0], HG[-1] = H[-1], H[0]
        QG[0], QG[-1] = HU[-1], HU[0]
    return HG, QG


T = 0.0
K = 0
MASS0 = H.sum() * DX
OUT = []
while T < TEND:
    HG, QG = BC(H, HU)
    F1, F2 = FLX(HG, QG)
    # half step at i+1/2
    HH = 0.5 * (HG[1:] + HG[:-1]) - 0.5 * DT / DX * (F1[1:] - F1[:-1])
    QH = 0.5 * (QG[1:] + QG[:-1]) - 0.5 * DT / DX * (F2[1:] - F2[:-1])
    G1, G2 = FLX(HH, QH)
    # full step
    H = H - DT / DX * (G1[1:] - G1[:-1])
    HU = HU - DT / DX * (G2[1:] - G2[:-1])
    T += DT
    K += 1
    if K % (NT // NOUT) == 0:
        OUT.append((T, H.copy(), HU / H))

# exact dam-break front speed (Stoker), for checking the shock position
HM = 0.5 * (H0 + H1)
for IT in range(40):           # Newton for the middle depth
    CM = np.sqrt(G * HM)
    FS = (HM - H0) * np.sqrt(0.5 * G * (HM + H0) / (HM * H0))
    FR = 2 * (np.sqrt(G * H1) - CM)
    DFS = (np.sqrt(0.5 * G * (HM + H0) / (HM * H0))
           + (HM - H0) * 0.25 * G * (-H0 / HM**2) / (H0 * np.sqrt(0.5 * G * (HM + H0) / (HM * H0))))
    DFR = -np.sqrt(G / HM)
    DH = -(FS - FR) / (DFS - DFR)
    HM += DH
    if abs(DH) < 1e-12:
        break
UM = FS
SSPD = HM * UM / (HM - H0)

MASS = H.sum() * DX
print(f"NX={NX} DX={DX:.1f} DT={DT:.3f} NT={K}")
print(f"mass error = {(MASS - MASS0) / MASS0:.2e}")
print(f"middle depth HM={HM:.4f} m, UM={UM:.4f} m/s, shock speed={SSPD:.3f} m/s")
print(f"shock at t={T:.1f}: x={0.5 * XL + SSPD * T:.0f} m (exact, before wall reflection)")

np.savetxt("sw1d_final.dat", np.column_stack([X, H, HU / H]), fmt="%12.5e",
           header="x h u")
