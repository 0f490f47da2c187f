#!/usr/bin/env python3
"""The New European Driving Cycle as a replay file for the example: four urban cycles (ECE-15)
and the extra-urban cycle (EUDC), 1180 s and 11.0 km, built from the published piecewise-linear
definition (speed in km/h over time in s, and the gear a manual car with five speeds uses).

    nedc.py [-o file]   writes the table (columns Time, Speed, GearNo) to file, default
                        examples/QuickStart/SimInput/NEDC.dat
    nedc.py --check     checks the written file against the definition: duration, distance of the
                        parts, speeds and gears; exit code 1 when it differs

One row per second, and a row 1 ms before each gear change, so that the gear, which the replay
interpolates linearly as every channel, steps from one gear to the next. Gear 0 is neutral; while
the definition has the car stand or roll with the clutch pressed and a gear in (its "K1", "K2",
"K5"), the table holds that gear.
"""
import os
import sys

# One elementary urban cycle: (duration s, speed at its end km/h, gear); the speed changes linearly
# from the end of the previous row. A gear change of the definition holds its speed (or, the last
# one, slows from 35 to 32 km/h) with the next gear asked for from its start.
ECE15 = [
    (6, 0, 0), (5, 0, 1),                  # idling: neutral, then clutch pressed in 1st
    (4, 15, 1), (8, 15, 1),                # 0-15 km/h at 1.04 m/s^2, held
    (2, 10, 1), (3, 0, 1),                 # slowing, the last 3 s with the clutch pressed
    (16, 0, 0), (5, 0, 1),                 # idling
    (5, 15, 1), (2, 15, 2), (5, 32, 2),    # 0-15, change to 2nd, 15-32 km/h
    (24, 32, 2), (8, 10, 2), (3, 0, 2),    # held, slowing, clutch pressed
    (16, 0, 0), (5, 0, 1),                 # idling
    (5, 15, 1), (2, 15, 2), (9, 35, 2),    # 0-15, 2nd, 15-35 km/h
    (2, 35, 3), (8, 50, 3), (12, 50, 3),   # 3rd, 35-50 km/h, held
    (8, 35, 3), (13, 35, 3),               # slowing to 35 km/h, held
    (2, 32, 2), (7, 10, 2), (3, 0, 2),     # change to 2nd while slowing, to a stop
    (7, 0, 0),                             # idling
]
# The extra-urban cycle.
EUDC = [
    (20, 0, 1),                            # idling, clutch pressed in 1st
    (5, 15, 1), (2, 15, 2), (9, 35, 2),    # 0-15, 2nd, 15-35 km/h
    (2, 35, 3), (8, 50, 3),                # 3rd, 35-50 km/h
    (2, 50, 4), (13, 70, 4),               # 4th, 50-70 km/h
    (50, 70, 5),                           # held in 5th
    (4, 60, 5), (4, 50, 4),                # slowing to 50 km/h, the second half in 4th
    (69, 50, 4), (13, 70, 4),              # held, 50-70 km/h
    (50, 70, 5), (35, 100, 5), (30, 100, 5),
    (20, 120, 5), (10, 120, 5),            # 100-120 km/h, held
    (16, 80, 5), (8, 50, 5), (10, 0, 5),   # slowing to a stop, the last 10 s with the clutch pressed
    (20, 0, 0),                            # idling
]
# The published figures: duration (s) and distance (km) of each part.
URBAN_S, URBAN_KM = 195, 1.013
EXTRA_S, EXTRA_KM = 400, 6.955
DEFAULT_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples", "QuickStart",
                            "SimInput", "NEDC.dat")


def breakpoints():
    """The cycle as (time s, speed km/h, gear from this time on) at the ends of its rows."""
    points = [(0.0, 0.0, 0)]
    t = 0
    for row in ECE15 * 4 + EUDC:
        duration, speed, gear = row
        points[-1] = (points[-1][0], points[-1][1], gear)
        t += duration
        points.append((float(t), float(speed), gear))
    return points


def speed_at(points, t):
    """Speed in km/h at time t, linear between the breakpoints."""
    for (t0, v0, _), (t1, v1, _) in zip(points, points[1:]):
        if t <= t1:
            return v0 + (v1 - v0) * (t - t0) / (t1 - t0)
    return points[-1][1]


def gear_at(points, t):
    """The gear asked for at time t: that of the row the time lies in."""
    gear = points[0][2]
    for t0, _, g in points:
        if t0 > t:
            break
        gear = g
    return gear


def rows():
    """The table: (time, speed, gear) once a second and 1 ms before each gear change."""
    points = breakpoints()
    end = int(points[-1][0])
    out = []
    for second in range(end + 1):
        gear = gear_at(points, second)
        if second > 0 and gear != gear_at(points, second - 1):
            before = second - 0.001
            out.append((before, speed_at(points, before), gear_at(points, second - 1)))
        out.append((float(second), speed_at(points, second), gear))
    return out


def write(path):
    with open(path, "w", encoding="ascii") as f:
        f.write("#Name Time Speed GearNo\n")
        f.write("# The New European Driving Cycle (4 x ECE-15 + EUDC, 1180 s, 11.0 km), written by\n")
        f.write("# scripts/nedc.py from the published definition: time in s, speed in km/h (the replay\n")
        f.write("# turns it into the m/s of its Velocity channel with Velocity.Factor), gear of a manual\n")
        f.write("# car with five speeds (0 neutral); the first line names the columns\n")
        for t, v, g in rows():
            f.write(f"{t:.3f} {v:.4f} {g}\n")


def distance_km(table, t_from, t_to):
    """Distance covered between two times by the speeds of the table, linear between its rows."""
    s = 0.0
    for (t0, v0, _), (t1, v1, _) in zip(table, table[1:]):
        a, b = max(t0, t_from), min(t1, t_to)
        if b > a:
            va = v0 + (v1 - v0) * (a - t0) / (t1 - t0)
            vb = v0 + (v1 - v0) * (b - t0) / (t1 - t0)
            s += (va + vb) / 2 * (b - a) / 3600
    return s


def read(path):
    table = []
    with open(path, encoding="ascii") as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                t, v, g = line.split()
                table.append((float(t), float(v), int(g)))
    return table


def check(path):
    """The messages of what differs between the file and the definition; none when it agrees."""
    problems = []
    table = read(path)
    if table != [(round(t, 3), round(v, 4), g) for t, v, g in rows()]:
        problems.append(f"{path}: the rows differ from the definition (write it anew with nedc.py)")
    if table[-1][0] != 4 * URBAN_S + EXTRA_S:
        problems.append(f"{path}: lasts {table[-1][0]} s, not {4 * URBAN_S + EXTRA_S} s")
    for k in range(4):
        km = distance_km(table, k * URBAN_S, (k + 1) * URBAN_S)
        if abs(km - URBAN_KM) > 0.005:
            problems.append(f"{path}: urban cycle {k + 1} covers {km:.4f} km, not {URBAN_KM} km")
    km = distance_km(table, 4 * URBAN_S, 4 * URBAN_S + EXTRA_S)
    if abs(km - EXTRA_KM) > 0.005:
        problems.append(f"{path}: the extra-urban cycle covers {km:.4f} km, not {EXTRA_KM} km")
    return problems


def main(argv):
    if argv[:1] == ["--check"]:
        path = argv[1] if len(argv) > 1 else DEFAULT_FILE
        problems = check(path)
        for p in problems:
            print(p, file=sys.stderr)
        if not problems:
            table = read(path)
            print(f"{path}: {table[-1][0]:.0f} s, {distance_km(table, 0, table[-1][0]):.3f} km, "
                  f"urban {distance_km(table, 0, 4 * URBAN_S):.3f} km, "
                  f"extra-urban {distance_km(table, 4 * URBAN_S, table[-1][0]):.3f} km")
        return 1 if problems else 0
    if argv[:1] == ["-o"] and len(argv) == 2:
        write(argv[1])
        return 0
    if not argv:
        write(DEFAULT_FILE)
        return 0
    print(__doc__.strip(), file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
