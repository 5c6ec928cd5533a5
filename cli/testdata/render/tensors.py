"""Tensor algebra in index notation."""

from typing import Annotated

A: Annotated[Array, Tensor('A', 'i', 'j')]
B: Annotated[Array, Tensor('B', 'j', 'k')]
D: Annotated[Array, Tensor('D', 'k', 'l')]

P = A @ B
Q = A @ B @ D
R = A @ D
y = M[i, j] @ x[j]
S = A[i, j] + B
