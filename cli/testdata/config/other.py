v = L * omega_d
