zeta: Annotated[float, Symbol(r'\zeta_{\mathrm{d}')]
