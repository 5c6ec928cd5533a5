from typing import Annotated

T: Annotated[Array, Tensor('T', 'i', 'j')]
theta: Annotated[float, Symbol(r'\Theta')]
