# -*- coding: utf-8 -*-
# Système de deux lentilles minces + calcul matriciel (matrices ABCD)
# TP d'optique géométrique, L3 physique -- groupe 2
import numpy as np

# Focales des lentilles (en mètres)
f1 = 0.150          # lentille convergente L1
f2 = -0.075         # lentille divergente L2
d = 0.100           # distance entre L1 et L2

# position de l'objet devant L1
s_o = 0.40
h_o = 0.012         # hauteur de l'objet : 12 mm

# --- méthode 1 : formule de conjugaison, lentille par lentille ---
s_i1 = 1 / (1 / f1 - 1 / s_o)
m1 = -s_i1 / s_o
s_o2 = d - s_i1                 # objet (virtuel si < 0) pour L2
s_i2 = 1 / (1 / f2 - 1 / s_o2)
m2 = -s_i2 / s_o2
m_tot = m1 * m2
h_i = m_tot * h_o

# focale équivalente (formule de Gullstrand)
f_eq = 1 / (1 / f1 + 1 / f2 - d / (f1 * f2))

# --- méthode 2 : matrices de transfert ---
def propagation(L):
    return np.array([[1.0, L], [0.0, 1.0]])


def lentille(f):
    return np.array([[1.0, 0.0], [-1.0 / f, 1.0]])


M_sys = lentille(f2) @ propagation(d) @ lentille(f1)
A, B, C, D = M_sys.ravel()
f_eq_abcd = -1 / C
bfl = -A / C                    # tirage arrière (back focal length)

# image : on cherche la distance s telle que B_total = 0
M_obj = M_sys @ propagation(s_o)
s_img = -M_obj[0, 1] / M_obj[1, 1]
M_full = propagation(s_img) @ M_obj
grand = M_full[0, 0]

# vérification : déterminant = 1 (même milieu des deux côtés)
det_M = np.linalg.det(M_sys)

print(f"image de L1 : s_i1 = {s_i1 * 100:.2f} cm, grandissement {m1:.3f}")
print(f"image finale : s_i2 = {s_i2 * 100:.2f} cm après L2")
print(f"grandissement total : {m_tot:.3f}  (ABCD : {grand:.3f})")
print(f"taille de l'image : {h_i * 1e3:.2f} mm")
print(f"focale équivalente : {f_eq * 100:.2f} cm (ABCD : {f_eq_abcd * 100:.2f} cm)")
print(f"tirage arrière : {bfl * 100:.2f} cm, det(M) = {det_M:.6f}")

nature = "réelle" if s_i2 > 0 else "virtuelle"
sens = "droite" if m_tot > 0 else "renversée"
print(f"l'image est {nature} et {sens}")

# Rayon marginal à travers le système (hauteur 5 mm, parallèle à l'axe)
ray = np.array([0.005, 0.0])
for nom, M in [("après L1", lentille(f1)),
               ("avant L2", propagation(d)),
               ("après L2", lentille(f2))]:
    ray = M @ ray
    print(f"  {nom:9s}: y = {ray[0] * 1e3:6.3f} mm, u = {ray[1] * 1e3:7.3f} mrad")
