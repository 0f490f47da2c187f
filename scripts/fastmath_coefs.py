#!/usr/bin/env python3
"""Coefficients of numerics/FastMath.h, worked out in 50-digit arithmetic (needs python3-mpmath):
the sin and cos polynomial fits on |r| <= pi/4, the three parts of pi/2 for the reduction and the
table of atan(k/16). Prints them as the header spells them."""
import mpmath as mp

mp.mp.dps = 50
s_max = (mp.pi / 4) ** 2


def sin_rest(s):   # sin r = r + r^3 S(r^2)
    if s == 0:
        return mp.mpf(-1) / 6
    r = mp.sqrt(s)
    return (mp.sin(r) - r) / r**3


def cos_rest(s):   # cos r = 1 - r^2/2 + r^4 C(r^2)
    if s == 0:
        return mp.mpf(1) / 24
    r = mp.sqrt(s)
    return (mp.cos(r) - 1 + s / 2) / s**2


for name, f in (("sin", sin_rest), ("cos", cos_rest)):
    poly, err = mp.chebyfit(f, [0, s_max], 6, error=True)
    print(f"{name}: error of the fit {mp.nstr(err, 3)}")
    print("   ", ", ".join(repr(float(c)) for c in reversed(poly)))


def leading_bits(v, bits):
    e = mp.floor(mp.log(abs(v), 2)) + 1
    return mp.floor(v * 2 ** (bits - e)) / 2 ** (bits - e)


half_pi = mp.pi / 2
p1 = leading_bits(half_pi, 33)
p2 = leading_bits(half_pi - p1, 33)
p3 = float(half_pi - p1 - p2)
print("pi/2 parts:", repr(float(p1)), repr(float(p2)), repr(p3))
print("pi/2:", repr(float(half_pi)), repr(float(half_pi - mp.mpf(float(half_pi)))), " 2/pi:", repr(float(2 / mp.pi)))
print("atan(k/16):", ", ".join(repr(float(mp.atan(mp.mpf(k) / 16))) for k in range(17)))
