"""
A file Python rejects is still rendered; the check reports where it fails.
"""

e = m * c**2

def broken(:
    pass
