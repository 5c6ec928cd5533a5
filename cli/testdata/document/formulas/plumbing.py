"""
# Plumbing and formulas
"""
import numpy as np
import matplotlib.pyplot as plt
from typing import Annotated

rho: Annotated[float, Symbol(r'\varrho')]

fig = plt.figure(figsize=(8, 6))
filename = 'cnf.inp'
title = f"run {filename}"
verbose = True
result = None
names = ['a', 'b']
shape = (3, 3)
table = {'a': 1}
grid = np.linspace(0, 1, 50)
nodes = np.linspace(0, 1, num=50)
rng = np.random.default_rng(seed=1)
data = np.loadtxt('run.csv', delimiter=',').T
g = 9.81
tol = 1e-6
n = len(data)
y = np.sin(grid)
density = np.full(3, rho)
phase = np.linspace(0, 2 * np.pi, 50)
offset = np.linspace(-1, 1, 50)
area = np.pi * r**2
E == m * c**2
c = cfg.value
fig2, ax2 = plt.subplots(
    figsize=(7, 3))
name = (
    "long.csv")
save_at = {0, nt // 10, nt // 2}
cases = {"a": 0.1 * b}
vel -= vel.mean(axis=0)
force = np.zeros(
    3) * m
