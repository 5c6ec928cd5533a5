"""
A draft that does not parse yet.
"""
p = (1 +
