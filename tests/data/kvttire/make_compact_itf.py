#!/usr/bin/env python3
"""Writes compact_205_60R15.itf: a KVTTire grid tire of the example's Compact tire.

The grids sample the pure-slip Magic Formula 6.1 with the coefficients of
examples/QuickStart/Data/Tire/Compact_205_60R15.tir (no camber, no shifts): longitudinal force over
wheel load and slip, lateral force and aligning torque (pneumatic trail times the lateral force)
over wheel load and slip angle. Run it from any directory; it needs only the standard library.
"""
import math
import os

FZ0, R0 = 4850.0, 0.3135
PCX1, PDX1, PDX2, PEX1, PEX2, PKX1, PKX2, PKX3 = 1.58, 1.04, -0.083, 0.111, 0.314, 21.7, 13.7, -0.41
PCY1, PDY1, PDY2, PEY1, PEY2, PKY1, PKY2, PKY4 = 1.34, 0.88, -0.065, -0.81, -0.60, -15.3, 1.72, 2.0
QBZ1, QCZ1, QDZ1 = 12.0, 1.29, 0.091


def fx(fz, k):
    if fz <= 0:
        return 0.0
    dfz = (fz - FZ0) / FZ0
    d = (PDX1 + PDX2 * dfz) * fz
    kx = fz * (PKX1 + PKX2 * dfz) * math.exp(PKX3 * dfz)
    b = kx / (PCX1 * d)
    e = min(PEX1 + PEX2 * dfz, 1.0)
    return d * math.sin(PCX1 * math.atan(b * k - e * (b * k - math.atan(b * k))))


def fy(fz, a):
    if fz <= 0:
        return 0.0
    dfz = (fz - FZ0) / FZ0
    d = (PDY1 + PDY2 * dfz) * fz
    ky = PKY1 * FZ0 * math.sin(PKY4 * math.atan(fz / (PKY2 * FZ0)))
    b = ky / (PCY1 * d)
    e = min(PEY1 + PEY2 * dfz, 1.0)
    return d * math.sin(PCY1 * math.atan(b * a - e * (b * a - math.atan(b * a))))


def mz(fz, a):
    trail = fz * R0 / FZ0 * QDZ1 * math.cos(QCZ1 * math.atan(QBZ1 * a))
    return -trail * fy(fz, a)


def par(key, comment, unit, value):
    return f"{key:<8} {comment:<31}{unit:<10}{value}".rstrip()


def block(channels, n, lo, hi, grids):
    out = ["", "**MODELDEFINITION", "", "MODELREF  KVT-TIRE                                4.3       KVT"] + channels
    out += ["", "**MODELCOEFFICIENTS", "", "iaddparam  = 0", "rho   =  0.000e+00", "ndim  = 2",
            "n_val =" + "".join(f"   {k}" for k in n), "",
            "x_val_min    [1 ... ndim] = " + " ".join(f"{v:e}" for v in lo),
            "x_val_max    [1 ... ndim] = " + " ".join(f"{v:e}" for v in hi), ""]
    for g in grids:
        out += ["f_values", ""]
        vals = [g(lo[0] + (hi[0] - lo[0]) * i / (n[0] - 1), lo[1] + (hi[1] - lo[1]) * j / (n[1] - 1))
                for i in range(n[0]) for j in range(n[1])]
        out += [" ".join(f"{v:e}" for v in vals[k:k + 5]) for k in range(0, len(vals), 5)]
        out.append("")
    return out


lines = ["**HEADER",
         "The Compact's 205/60 R15 tire as KVTTire grids, sampled from the pure-slip Magic Formula 6.1",
         "of Compact_205_60R15.tir by make_compact_itf.py.",
         "", "**MODELPARAMETERS",
         par("OVALLDIA", "Tyre diameter", "m", "0.627"),
         par("KROLRAD", "Tyre rolling radius", "m", "0.304"),
         par("NOMWIDTH", "Tyre width", "m", "0.205"),
         par("ASPRATIO", "Tyre thickness/width ratio", "-", "0.6"),
         par("NOMDIAME", "nominal diameter of tyre", "m", "0.627"),
         par("RIMDIAM", "nominal rim diameter", "in", "15"),
         par("ITVS", "Vertical tyre stiffness", "N/m", "210000"),
         par("ITVD", "Vertical tyre damping", "", "500"),
         par("ITRORETL", "roll resistance: torque/load", "", "0.007"),
         par("ITTIROMY", "Friction coefficient tyre/road", "", "1.0"),
         # Creep at standstill as a tread deflected over 0.2 m: a braked car settles within millimetres.
         par("ITSSCLO", "Lon.slip coefficient for vx=0", "1/m", "5"),
         par("ITSSCLA", "Lat.slip coefficient for vx=0", "1/m", "5"),
         par("INFLPRES", "inflation pressure", "bar", "2.2")]
lines += block(["FXC       Longitudinal Force            N"], [11, 81], [0, -1], [10000, 1], [fx])
lines += block(["FYC       Lateral Force                 N", "MZC       Aligning Torque               N"], [11, 51],
               [0, -0.5], [10000, 0.5], [fy, mz])
lines.append("**END")
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "compact_205_60R15.itf"), "w") as f:
    f.write("\n".join(lines) + "\n")
