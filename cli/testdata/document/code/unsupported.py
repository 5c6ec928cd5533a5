"""
Statements the math language cannot read, among ones it can.
"""
k = 200.0
params = {'k': k, 'm': 0.5}  # the model's parameters
squares = [n**2 for n in range(10)]
m = 0.5
settings = dict(
    solver="rk4",
    steps=1000,
)
note = {'doc': "a ```fenced``` word"}
omega0 = (k / m)**0.5
