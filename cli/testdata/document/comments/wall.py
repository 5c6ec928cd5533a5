#!/usr/bin/env python3
# -*- coding: utf-8 -*-
# Copyright (c) 2024 The Building Physics Lab.
# SPDX-License-Identifier: MIT

"""
# Heat loss through a wall
"""

# Material data for the insulation, taken from the
# supplier's sheet (2019 edition).
k = 0.04            # thermal conductivity in W/(m K)
L = 0.01            # bar thickness in metres
t_lag = 2.2         # (≈ 2.2 días) for ΔT ≥ 25 °C, ρ ≈ 30 kg/m³ and λ ≤ 0.04 µm²
n_layers = 3        #: number of layers, a sphinx attribute comment
A = 12.5  # noqa: E221
T_in = 20  # 100% of the set point, see {ref} & notes_v2 ~ $x^2$
# quillane: ignore
T_out = -5
T_out = -10  #
# A single comment line is no prose.
q = k * A * (T_in - T_out) / L

# The old model:
# q = k * A * dT / L
# print(q)
# for i in range(3):
#     q *= 2

# %%
# Losses per day
# --------------
Q_day = q * 86400

##########################################################################
# Summary
#
# The loss grows linearly with the area; Note: it is a label.
# type: ignore


def helper():
# a column-0 comment inside a body is read as prose too
# when it runs over two lines
    return 1
