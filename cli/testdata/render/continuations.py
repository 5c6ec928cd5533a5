"""
# Water in a minimal basis

A Hartree-Fock run written the way such scripts usually are: the input deck is
a multi-line string, options are spread over several lines, and the formulas
come after.
"""

import numpy as np
from pyscf import gto, scf

mol = gto.Mole()
mol.atom = '''
# O at the origin, both H in the yz plane (angstrom)
O   0.000000   0.000000   0.117790
H   0.000000   0.755453  -0.471161
H   0.000000  -0.755453  -0.471161
"""
'''
mol.build()


def write_qchem_input(path, charge=0):
    deck = f"""\
$molecule
{charge} 1
O   0.000000   0.000000   0.117790
$end

$rem
# quillane: off
method = hf
basis = sto-3g
$end
"""
    with open(path, "w") as handle:
        handle.write(deck)


params = dict(
conv_tol=1e-9,
max_cycle=100,
diis_space=8)
mf = scf.RHF(mol).run(**params)

closed_shell = mol.nelectron % 2 == 0 and \
mol.spin == 0

"""
## Energies

The Hartree-Fock energy is the electronic energy plus the nuclear repulsion.
"""

E_hf = E_elec + E_nuc
dE = E_hf - E_ref
n_occ == n_electrons / 2

"""
The orbital energies come from the Fock matrix.
"""

epsilon = C_T @ F @ C
