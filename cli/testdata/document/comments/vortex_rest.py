# -*- coding: utf-8 -*-
"""
Point vortex pair
=================

Two point vortices of opposite circulation drift at a constant speed.
"""
# Written by the fluids group, 2021
# Contact: fluids@example.org

# sphinx_gallery_thumbnail_number = 2
import numpy as np

# %%
# ==========
# Parameters
# ==========
#
# .. tags:: fluids, vortices
#
# The circulation :math:`\Gamma` and the separation :math:`d` set the
# drift speed, see :func:`~numpy.hypot` and :ref:`the lecture <lec3>`.
Gamma = 1.0     # circulation
d = 0.5         # separation

# %%
# Drift speed
# -----------
#
# .. math::
#
#    U = \frac{\Gamma}{2 \pi d}
#
# .. note:: The pair moves normal to the line
#    joining the vortices.
U = Gamma / (2 * np.pi * d)

# %%
# Das Ergebnis: Abstand nach der Zeit t
# Die Geschwindigkeit bleibt konstant.
t = 10.0
s = U * t
