#!/usr/bin/env python3
# Works out the design-configuration section of "ModelCheck.txt" for the example car (DemoCar:
# body 1000 kg at (1.0, 0, 0.7), four carriers and wheels of 20 kg each at x 1.9 / 0.1, y +-1.0,
# z 0.298, Dummy tires of radius 0.31 m and 200 N/mm) standing with its body frame at the origin of
# a straight road along x, from the data and the geometry alone. Writes ModelCheck.txt beside it;
# the creation date reads DATE.
import math, os

h = 0.298; R0 = 0.31; k_tire = 200000.0; g = 9.806
rx = 0.01; rz = 0.003          # camber and toe of the kinematics (left side; right mirrored)
body = dict(m=1000.0, pos=(1.0, 0.0, 0.7), I=(300.0, 2000.0, 2000.0))
wheels = [(1.9, 1.0), (1.9, -1.0), (0.1, 1.0), (0.1, -1.0)]   # FL FR RL RR
m_u = 40.0                      # carrier + wheel; the wheel's spin inertia is not the carrier's
I_u = (0.3 + 0.4, 0.3, 0.3 + 0.4)

def f3(v):
    s = "%10.3f" % v
    return s.replace("-0.000", " 0.000") if abs(v) < 5e-4 else s

out = []
w = out.append
w("#" * 77 + "\n# Vehicle Characteristics in Design Configuration\n" + "#" * 77 + "\n")
w("\n%-18s:  %s\n" % ("Creation Date", "DATE"))
w("\nParameter Sets\n\n")
w("%-18s:  %s\n" % ("Vehicle", "DemoCar"))
w("%-18s:  %s\n" % ("Susp Front", "(vehicle parameter set)"))
w("%-18s:  %s\n" % ("Susp Rear", "(vehicle parameter set)"))
for label in ("Tire front left", "Tire front right", "Tire rear left", "Tire rear right"):
    w("%-18s:  %s\n" % (label, "Dummy"))

# Total and sprung bodies.
M = body["m"] + 4 * m_u
xc = (body["m"] * body["pos"][0] + sum(m_u * x for x, _ in wheels)) / M
zc = (body["m"] * body["pos"][2] + 4 * m_u * h) / M
Ixx = body["I"][0] + body["m"] * (body["pos"][2] - zc) ** 2 + sum(I_u[0] + m_u * (y * y + (h - zc) ** 2) for _, y in wheels)
Iyy = body["I"][1] + body["m"] * ((body["pos"][0] - xc) ** 2 + (body["pos"][2] - zc) ** 2) + \
      sum(I_u[1] + m_u * ((x - xc) ** 2 + (h - zc) ** 2) for x, _ in wheels)
Izz = body["I"][2] + body["m"] * (body["pos"][0] - xc) ** 2 + sum(I_u[2] + m_u * ((x - xc) ** 2 + y * y) for x, y in wheels)

# Contact points: the road point under each wheel centre moved along the road's lateral axis into
# the wheel plane, whose axle is turned by the toe and tilted by the camber.
b = h * math.tan(rx)
contact = []
for (x, y) in wheels:
    side = 1 if y > 0 else -1
    contact.append((x - math.sin(rz) * b, y + side * math.cos(rz) * b, 0.0))
r_loaded = h / math.cos(rx)
Fz = (R0 - r_loaded) * k_tire
F = [(contact[0][k] + contact[1][k]) / 2 for k in range(3)]
Rr = [(contact[2][k] + contact[3][k]) / 2 for k in range(3)]
WB = F[0] - Rr[0]

def basic_gen():
    w("\n" + "_" * 78 + "\n\nBASIC PARAMETERS         UNIT          TOTAL\n" + "_" * 78 + "\n\n")
    for label, v in (("Total mass               kg         ", M), ("Total weight             N          ", g * M),
                     ("Total roll inertia       kgm^2      ", Ixx), ("Total pitch inertia      kgm^2      ", Iyy),
                     ("Total yaw inertia        kgm^2      ", Izz), ("Total CoG height         m          ", zc)):
        w(label + f3(v) + "\n")
    w("\n")
    for label, v in (("Sprung mass              kg         ", body["m"]), ("Sprung weight            N          ", g * body["m"]),
                     ("Sprung roll inertia      kgm^2      ", body["I"][0]), ("Sprung pitch inertia     kgm^2      ", body["I"][1]),
                     ("Sprung yaw inertia       kgm^2      ", body["I"][2]), ("Sprung CoG height        m          ", body["pos"][2])):
        w(label + f3(v) + "\n")
    w("\n")
    w("Unsprung mass (total)    kg         " + f3(4 * m_u) + "\n\n")
    w("Wheelbase                m          " + f3(WB) + "\n")

def row3(label, a, l, r):
    w("%s%s     %s    %s\n" % (label, f3(a), f3(l), f3(r)))

def basic_susp():
    w("\n" + "_" * 78 + "\n\nBASIC PARAMETERS         UNIT      AVERAGE/TOTAL       LEFT         RIGHT\n")
    toe = -math.degrees(rz); camber = -math.degrees(rx)   # toe-out and the top tilted inward
    for a, name in ((0, "Front"), (1, "Rear")):
        w("_" * 78 + "\n\n%s axle:\n\n" % name)
        tw = math.dist(contact[2 * a], contact[2 * a + 1])
        w("Track width              m          " + f3(tw) + "\n")
        row3("Toe Angle                deg        ", toe, toe, toe)
        row3("Camber Angle             deg        ", camber, camber, camber)
        w("\n")
        if a == 0:
            # Steer axis along z through the wheel centre: no castor, no kingpin inclination;
            # its ground point lies b inboard of the contact point.
            koff = 1000 * (math.sin(rz) * math.sin(rz) * b + math.cos(rz) * math.cos(rz) * b)
            row3("Caster Angle             deg        ", 0, 0, 0)
            row3("Caster Offset            mm         ", 0, 0, 0)
            row3("Kingpin Angle            deg        ", 0, 0, 0)
            row3("Kingpin Offset           mm         ", koff, koff, koff)
            w("\n")
        row3("Normal force             N          ", 2 * Fz, Fz, Fz)
        row3("Loaded tire radius       m          ", r_loaded, r_loaded, r_loaded)
        row3("Tire rate                N/mm       ", k_tire / 1000, k_tire / 1000, k_tire / 1000)
    w("_" * 78 + "\n\n")

basic_gen()
basic_susp()

def frd(label, p):
    w("%-20s:       %s m    %s m    %s m  FrD\n" % (label, f3(p[0]), f3(p[1]), f3(p[2])))
    w("%-20s:       %s m    %s m    %s m  Fr1\n" % ("", f3(p[0]), f3(p[1]), f3(p[2])))

w("\n\n### Geometry in Design Configuration\n\n")
w("%-20s:            %-10s      %-10s      %s\n" % ("", "x", "y", "z"))
w("%-20s:       %s m    %s m    %s m  FrD\n" % ("RefPointDesign", f3(0), f3(0), f3(0)))
frd("VhclPoI", (1.0, 0.0, 2 * h))           # mean wheel position, its height doubled
w("\n")
for label, p in (("GenBdy1 CoM", (xc, 0, zc)), ("ConBdy1A CoM", (1.45, 0, 0.7)), ("ConBdy1B CoM", (0.55, 0, 0.7)),
                 ("JointFr1Fr1B", (0, 0, 0)), ("Bdy1A CoM", (1.45, 0, 0.7)), ("Bdy1B CoM", (0.55, 0, 0.7)),
                 ("BdyCab CoM", (0, 0, 0)), ("BdyPlf CoM", (0, 0, 0))):
    frd(label, p)
    w("\n")
for label in ("TrimLoadA CoM", "TrimLoadB CoM", "TrimLoadCab CoM", "TrimLoadPlf CoM", "LoadA CoM", "LoadB CoM",
              "LoadCab CoM", "LoadPlf CoM"):
    w("%-20s:    -- not defined --\n\n" % label)
for name, (x, y) in zip(("FL", "FR", "RL", "RR"), wheels):
    frd(" WC " + name, (x, y, h))
    w("\n")
w("\n")
w("%-20s:       %s m    %s m    %s m  Fr1\n" % ("Hitch", f3(0), f3(0), f3(0.4)))
w("%-20s        %s m    %s m    %s m  Fr0\n" % ("", f3(0), f3(0), f3(0.4)))

def axle(points, twl, wbl, reduced):
    Fp = [(points[0][k] + points[1][k]) / 2 for k in range(3)]
    Rp = [(points[2][k] + points[3][k]) / 2 for k in range(3)]
    wb = Fp[0] - Rp[0]
    dF = Fp[0] - body["pos"][0]; dR = Rp[0] - body["pos"][0]
    w("\n%-20s:       %s m         (respective to ConBdy1)\n" % (wbl, f3(wb)))
    w("%-20s     F: %s m   F/WB: %+g\n" % ("", f3(dF), dF / wb))
    w("%-20s     R: %s m   R/WB: %+g\n" % ("", f3(dR), dR / wb))
    w("%-20s:    F: %s m\n" % (twl, f3(math.dist(points[0], points[1]))))
    w("%-20s:    R: %s m\n" % ("", f3(math.dist(points[2], points[3]))))
    W = -g * body["m"]
    AF = dR / wb * W; AR = -(dF / wb) * W
    w("\n%-20s:    F: %s N     RW: %s N  (per susp)\n" % ("AxleFz", f3(AF / 2), f3(AR / 2)))
    w("%-20s     F: %s N     RA: %s N  (per axle)\n" % ("", f3(AF), f3(AR)))
    w("%-20s:    F: %s kg     R: %s kg\n" % ("AxleMass", f3(AF / g), f3(AR / g)))
    if reduced:
        m = body["m"]; i2 = body["I"][1] / m
        mF = m * i2 / (abs(dF) * wb); mR = m * i2 / (wb * abs(dR)); mC = m * (1 - i2 / (abs(dR) * dF))
        w("\n%-20s:    F: %s kg     R: %s kg     C: %s kg\n" % ("Red.Masses", f3(mF), f3(mR), f3(mC)))
        w("%-20s:    m: %s kg     I: %s kg*m^2 (respective to ConBdy1)\n" % ("     total", f3(mC + mF + mR),
                                                                                  f3(dR * mR * dR + mF * dF * dF)))

axle(contact, "TrackWidth (P)", "WheelBase (P)", False)
axle([(x, y, h) for x, y in wheels], "TrackWidth (WC)", "WheelBase (WC)", True)

w("\n\n\n### Masses (kg) and Inertias (kgm^2), Fr1 (design configuration)\n\n")
def entry(name, m, pos, I):
    w("%-15s %3s :    %8g kg  %s m    %s m    %s m  Fr1\n" % (name, "CoM", m, f3(pos[0]), f3(pos[1]), f3(pos[2])))
    w("%19s :                 %s      %s      %s\n" % ("I", f3(I[0]), f3(0), f3(0)))
    w("%-20s                  %s      %s      %s\n" % ("", f3(0), f3(I[1]), f3(0)))
    w("%-20s                  %s      %s      %s\n" % ("", f3(0), f3(0), f3(I[2])))
half_I = (150.0, 1000.0 - 500 * 0.45 ** 2, 1000.0 - 500 * 0.45 ** 2)   # the body split at its centre
entry("GenBdy1", M, (xc, 0, zc), (Ixx, Iyy, Izz))
entry("ConBdy1", body["m"], body["pos"], body["I"])
for part, x in (("A", 1.45), ("B", 0.55)):
    entry(" %s.ConBdy1" % part, 500, (x, 0, 0.7), half_I)
    entry("  %s.Bdy1" % part, 500, (x, 0, 0.7), half_I)
    entry("  %s.TrimLoad" % part, 0, (0, 0, 0), (0, 0, 0))
    entry("  %s.Load" % part, 0, (0, 0, 0), (0, 0, 0))
    for k in range(4):
        entry("   %s.Load%d" % (part, k), 0, (0, 0, 0), (0, 0, 0))
for name, (x, y) in zip(("FL", "FR", "RL", "RR"), wheels):
    entry(" C%s+Wheel" % name, m_u, (x, y, h), I_u)
w("\n\n" + "-" * 79 + "\n" + "\n\n")

with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "ModelCheck.txt"), "w") as f:
    f.write("".join(out))
