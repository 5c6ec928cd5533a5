"""
A BOM and CR LF line ends.

    Indented text keeps its relative indentation.
"""

y = ::alpha:: * x + ::/greek/omega::
z = x[::2] + w[::-1]
