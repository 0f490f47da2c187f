#!/usr/bin/env python3
"""Writes the synthetic Korvelo tire data set of the tests: a plausible 205/55 R16-like tire.

The coefficients are made up for the formulas of the model (no measured tire), chosen so that at
about 4 kN and 2.2 bar the tire has a contact of 14 x 13 cm, a vertical stiffness near 255 kN/m,
slip stiffnesses near 20 Fz, a friction coefficient near 1, a rolling-resistance coefficient near
0.01 and a 5 mm thick thermal domain of rubber (effusivity, conductivity and heat capacity of tread
rubber; the road's of asphalt). Unnamed coefficients are 0; divisors that are not used are 1.
Run it to rewrite Korvelo_205_55R16 beside it.
"""
import os

c = [0.0] * 164
def put(k, *values):
    for i, v in enumerate(values):
        c[k + i] = v

put(0, 3.1)                      # parameter version
put(1, 205, 55, 16)              # width mm, aspect %, rim inch
put(5, 0.316)                    # unloaded radius
put(6, 0.0030, 0.000005, 1.0)    # contact length
put(9, 0.5, 0.0, 0.1)            # deflection angle, camber share
put(12, 0.025, 1e-7, 0.0, 0.10)  # contact width
put(16, 0.0, 2.0)                # pressure law exponent
put(18, 0.8)                     # contact area factor
put(19, 0.001, 0.004)            # minimum rubber thickness, tread depth
put(21, 0.5, 0.45)               # slip stiffness factors
put(23, 55000, 91000)            # vertical stiffness
put(25, 5e-7)                    # radius growth with speed squared
put(26, 0.0, 2e-7, 0.005)        # deflection terms
put(29, 300000, 100000, 80000, 40000, 0.01)   # carcass stiffnesses
put(34, 4000, 0.01, 1.0)         # torsional stiffness
put(37, 3e-5, 2e-5, 0.0)         # belt compliance
put(40, 0.02, 0.005, 0.0, 0.0, 0.01, 0.0, 0.0)   # ply steer (none)
put(47, 0.02, 0.01, 0.0, 2.0, 1.0, 10000, 0.0, 0.01, 0.01, 0.2, 0.1)   # Nx model
put(60, 2.0, 0.4, -2.0, 0.4, -2.0, 1.0, 0.1, -1.0, 0.0, -20.0, 150.0)  # shear modulus
put(71, 0.1)                     # start strain amplitude
put(73, 0.2, 0.0002, 1000.0, 0.0, 0.01, 0.0, 1e-19, 0.02, 1.0)        # losses
put(83, 1)                       # friction law
put(84, 0.5, 1.1, -0.1, 0.0, 0.0, 1.2, 0.0, 0.0, 0.0, 5.0, 0.0, 1.0, 1.2, 5.0, 0.0)   # friction
put(99, 723.0, 1246.0, 0.25, 0.5, 1.0)   # effusivities, conductivity, heat partition, convection
put(104, 7)                      # thermal layers
put(105, 25.0, 0.0, 0.0)         # strain energy source
put(108, 50.0, -40.0)            # WLF shift
put(110, 1.0)                    # wear rate
put(111, 0.0, 0.0, 4000.0, 0.001, 0.0, 0.0, 0.0, 2.0)   # overturning torque
put(122, 0.316, 0.004, 0.0, 0.3, 0.0, 0.003, 0.0, 0.0, 0.0, 0.0, 1000.0, 0.0, 0.0, 0.0, 1000.0, 0.0,
    0.0, 0.0, 1000.0, 0.0, 0.0)  # unloaded and rolling radius
put(153, 0.05, 0.08, 0.8)        # load factor
put(156, 3.4, 2.2, 4000.0, 0.0, -0.4, 0.0)   # rolling resistance
put(162, 1.5, 0.5)               # parking friction ratio, decay distance

head = """#INFOFILE1.1 - Do not remove this line!
FileIdent = Velmotra-Tire-Korvelo 1
# A synthetic 205/55 R16-like tire for the tests (written by make_tire.py)
SolverMode = 2
CalcOpt = 2
CalcFrame = 1
Side = left
InfPress = 2.2
Init.TempCore = 20
Init.TempSurf = 20
NomRadius = 0.316
NomWidth = 0.205
RimRadius = 0.2032
KinRollRadius = 0.305
Radial.VertStiffness = 55000
Radial.PresStiffness = 91000
ModelCoeff:
"""
here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "Korvelo_205_55R16"), "w") as f:
    f.write(head)
    for v in c:
        f.write("\t%.10g\n" % v)
