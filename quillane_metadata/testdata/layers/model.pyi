from typing import Annotated

v0: Annotated[float, Symbol('v_{0}', text='v0')]
theta: Annotated[float, Symbol(r'\Theta')]

@render_as(latex=r'\operatorname{clip}\left({0}\right)', precedence=300)
def clip(x: float) -> float: ...
