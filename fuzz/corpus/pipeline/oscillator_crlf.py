"""
Damped oscillator, written on Windows: `x` is the displacement.
"""
# quillane: disable=auto_name/symbol
zeta = c / (2 * np.sqrt(k * m))
omega_d = ::/greek/omega:: * np.sqrt(1 - zeta**2)  # quillane: enable=auto_name
# quillane: enable=auto_name/symbol
x_t = A * np.exp(-zeta * omega_n * t) * np.cos(omega_d * t + ::phi::)
render_image('plots/decay.svg', alt='Decay', title="x(t)")
