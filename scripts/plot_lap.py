#!/usr/bin/env python3
"""The example's Lap at a glance, from its result file and its road file: the car's path over the
road's lane lines, the speed and the driver's lateral deviation over the distance, a line per lap.

Usage: scripts/plot_lap.py <result>.erg <road>.rd6 <picture>.png
The result file must hold the quantities of the example's Lap (DM.Lap.No, DM.Lap.Time,
Car.Road.sRoad, Vhcl.v, Driver.Lat.dy, Vhcl.PoI.x, Vhcl.PoI.y); the road is drawn from its
straights and arcs. What is wrong with either file is said in one line naming it, exit code 1; so
is a DM.Lap.No that is no lap number or that skips laps.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import erg  # noqa: E402  (beside this script)

QUANTITIES = ["DM.Lap.No", "DM.Lap.Time", "Car.Road.sRoad", "Vhcl.v", "Driver.Lat.dy", "Vhcl.PoI.x", "Vhcl.PoI.y"]
MAX_LAP = 1000000   # a million laps of any road is days of simulated time: more is a broken file


class RoadKeys:
    """The one-line keys of a road file: key -> list of words; a key asked for and missing, or not
    a number where one must be, is an error naming the file and the key."""

    def __init__(self, path):
        self.path = path
        with erg._open_regular(path) as f:
            data = f.read()
        self.keys = {}
        for number, raw in enumerate(data.split(b"\n"), 1):
            try:
                line = raw.decode("utf-8")
            except UnicodeDecodeError:
                raise erg.ErgError("%s: line %d is not UTF-8 text" % (path, number)) from None
            key, sep, value = line.partition("=")
            if sep and not line.startswith(("#", " ", "\t")):
                self.keys[key.strip()] = value.split()

    def __contains__(self, key):
        return key in self.keys

    def words(self, key, count=1):
        words = self.keys.get(key)
        if words is None:
            raise erg.ErgError("%s: no key %s" % (self.path, key))
        if len(words) < count:
            raise erg.ErgError("%s: %s needs %d values, has %d" % (self.path, key, count, len(words)))
        return words

    def numbers(self, key, count=1):
        try:
            return [float(w) for w in self.words(key, count)[:count]]
        except ValueError:
            raise erg.ErgError("%s: %s = %s: not a number" % (self.path, key, " ".join(self.keys[key]))) from None


def lane_lines(path):
    """The lane lines of each link (its left and right edges and the lane borders between) as lists
    of x and y, walked along the link's straights and arcs from its junction's knot in the direction
    of the arm it starts at."""
    k = RoadKeys(path)
    lines = []
    link = 0
    while "Link.%d.Junctions" % link in k:
        junction, arm = k.words("Link.%d.Junctions" % link, 2)[:2]
        x, y = k.numbers("Junction.%s.Knot" % junction, 2)
        h = math.radians(k.numbers("Junction.%s.Arm.%s" % (junction, arm))[0])
        centre = [(x, y, h)]
        seg = 0
        while "Link.%d.Seg.%d.Type" % (link, seg) in k:
            kind = k.words("Link.%d.Seg.%d.Type" % (link, seg))[0]
            param = "Link.%d.Seg.%d.Param" % (link, seg)
            if kind == "Straight":
                length, turn = k.numbers(param)[0], 0.0
            elif kind in ("TurnLeft", "TurnRight"):
                radius, angle = k.numbers(param, 2)
                if radius <= 0:
                    raise erg.ErgError("%s: %s: the radius must be above 0" % (path, param))
                length, turn = radius * math.radians(angle), (1 if kind == "TurnLeft" else -1) / radius
            else:
                raise erg.ErgError("%s: link %d segment %d: only straights and arcs are drawn, not %s"
                                   % (path, link, seg, kind))
            steps = max(1, int(abs(length) / 2))
            for _ in range(steps):
                ds = length / steps
                h += turn * ds / 2
                x, y = x + ds * math.cos(h), y + ds * math.sin(h)
                h += turn * ds / 2
                centre.append((x, y, h))
            seg += 1
        section = "Link.%d.LaneSection.0" % link
        offsets = [0.0]
        for side, sign in (("LaneL", 1), ("LaneR", -1)):
            edge, n = 0.0, 0
            while "%s.%s.%d" % (section, side, n) in k:
                edge += k.numbers("%s.%s.%d" % (section, side, n), 2)[1]
                offsets.append(sign * edge)
                n += 1
        for off in offsets:
            lines.append(([cx - off * math.sin(ch) for cx, cy, ch in centre],
                          [cy + off * math.cos(ch) for cx, cy, ch in centre], off == 0.0))
        link += 1
    if not lines:
        raise erg.ErgError("%s: no links (Link.0.Junctions)" % path)
    return lines


def lap_rows(result, laps):
    """The laps of the result as (lap number, first row, row past its last), in one pass. The program
    counts the laps up one by one from 0, so a value that is not a whole number from 0 to MAX_LAP, or
    a step other than 0 or 1 from one row to the next, is an error naming the file and the row."""
    spans, first = [], 0
    for i, n in enumerate(laps):
        if not (0 <= n <= MAX_LAP and float(n).is_integer()):
            raise erg.ErgError("%s: DM.Lap.No is %g in row %d: not a lap number (a whole number from 0 to %d)"
                               % (result, n, i + 1, MAX_LAP))
        if i > 0 and n != laps[i - 1]:
            if n != laps[i - 1] + 1:
                raise erg.ErgError("%s: DM.Lap.No steps from %d to %d in row %d: the laps must count up one by one"
                                   % (result, laps[i - 1], n, i + 1))
            spans.append((int(laps[first]), first, i))
            first = i
    spans.append((int(laps[first]), first, len(laps)))
    return spans


def plot(result, road, picture):
    """Draws the picture; returns the times of the complete laps."""
    r = erg.read(result, QUANTITIES)
    laps = r["DM.Lap.No"]
    if not laps:
        raise erg.ErgError("%s has no rows" % result)
    spans = lap_rows(result, laps)
    lines = lane_lines(road)
    try:
        import matplotlib
        matplotlib.use("Agg")   # no window: the picture goes to a file
        import matplotlib.pyplot as plt
    except ImportError:
        raise erg.ErgError("matplotlib is not installed: Debian's python3-matplotlib (apt-get install "
                           "python3-matplotlib, or scripts/setup.sh) or pip install matplotlib") from None
    fig = plt.figure(figsize=(11, 9), layout="constrained")
    grid = fig.add_gridspec(2, 2, height_ratios=(1.2, 1))
    path, speed, dy = fig.add_subplot(grid[0, :]), fig.add_subplot(grid[1, 0]), fig.add_subplot(grid[1, 1])

    for xs, ys, middle in lines:
        path.plot(xs, ys, color="0.6", linewidth=0.8, linestyle="--" if middle else "-")
    path.plot(r["Vhcl.PoI.x"], r["Vhcl.PoI.y"], color="tab:red", linewidth=1.2, label="car (Vhcl.PoI)")
    path.plot(r["Vhcl.PoI.x"][-1], r["Vhcl.PoI.y"][-1], "o", color="tab:red", label="where it ends")
    path.set(title="Path on the road", xlabel="x [m]", ylabel="y [m]", aspect="equal")
    path.legend(loc="center")

    # A line per lap over the route's distance; the lap's time from DM.Lap.Time where the next one begins.
    times = []
    for lap, begin, end in spans:
        if end < len(laps):
            times.append(r["DM.Lap.Time"][end])
            label = "lap %d: %.2f s" % (lap + 1, times[-1])
        else:
            label = "lap %d (not complete)" % (lap + 1)
        s = r["Car.Road.sRoad"][begin:end]
        speed.plot(s, [v * 3.6 for v in r["Vhcl.v"][begin:end]], label=label)
        dy.plot(s, [d * 100 for d in r["Driver.Lat.dy"][begin:end]], label=label)
    speed.set(title="Speed", xlabel="distance along the route [m]", ylabel="Vhcl.v [km/h]")
    dy.set(title="Lateral deviation from the driver's course", xlabel="distance along the route [m]",
           ylabel="Driver.Lat.dy [cm]")
    speed.legend()
    for ax in (speed, dy):
        ax.grid(alpha=0.3)
    try:
        fig.savefig(picture, dpi=80)
    except (OSError, ValueError) as e:
        raise erg.ErgError("%s: %s" % (picture, e)) from None
    finally:
        plt.close(fig)
    return times


def main(argv):
    if len(argv) != 4:
        print("usage: plot_lap.py <result>.erg <road>.rd6 <picture>.png", file=sys.stderr)
        return 2
    try:
        times = plot(*argv[1:])
    except erg.ErgError as e:
        print("plot_lap.py: %s" % e, file=sys.stderr)
        return 1
    n = len(times)
    print("%s: %d lap%s (%s)" % (argv[3], n, "" if n == 1 else "s", ", ".join("%.2f s" % t for t in times)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
