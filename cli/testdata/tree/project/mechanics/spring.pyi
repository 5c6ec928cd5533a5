from typing import Annotated
omega: Annotated[float, Symbol(r'\omega_{0}')]
