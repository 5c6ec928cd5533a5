"""The source layer: its entries win over the stub's and the sidecar's."""
from typing import Annotated

theta: Annotated[float, Symbol(r'\vartheta')] = 0.3

y = v0 * sin(theta)
