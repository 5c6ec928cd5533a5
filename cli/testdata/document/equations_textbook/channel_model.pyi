# The lab's own wrapper around the simulator: its kinetic schemes are strings.
@render_as(equation="units", keyword="kinetics")
def Channel(name: str, kinetics: str) -> object: ...

class Cell:
    @render_as(equation="operator", argument=0)
    def balance(self, equation: str) -> None: ...
