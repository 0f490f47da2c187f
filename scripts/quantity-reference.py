#!/usr/bin/env python3
"""Writes the quantity reference (docs/quantities.md) from the program's own dictionary: every
quantity that the test runs of a project declare, with its unit, its meaning and the source file
that declares it, as the program's "-dump-dict" writes them.

Usage: scripts/quantity-reference.py <program> <project directory> [test run...] > docs/quantities.md
       (without test runs: every test run in <project>/Data/TestRun)
"""
import os
import subprocess
import sys
import tempfile

NO_MEANING = "(no meaning yet)"


def read_text_key(path, key):
    """The lines of a text key of an infofile ("Key:" followed by tab-indented lines)."""
    lines, inside = [], False
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if inside:
                if line.startswith("\t"):
                    lines.append(line[1:])
                    continue
                break
            inside = line == key + ":"
    return lines


def dump(program, project, run, where):
    """Name -> (unit, declarer, meaning) of every quantity the test run declares."""
    path = os.path.join(where, run.replace("/", "_") + ".dict")
    out = subprocess.run([program, "-simoutput", where, "-dump-dict", path, run], cwd=project,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
    if not os.path.isfile(path):
        sys.exit("%s: test run %s wrote no dictionary (exit code %d):\n%s" % (program, run, out.returncode,
                                                                                 out.stdout[-2000:]))
    quantities = {}
    for line in read_text_key(path, "DDict"):
        name, _, unit = line.partition(" ")
        quantities[name] = (unit.strip().strip('"'), "", "")
    for line in read_text_key(path, "DDict.Meaning"):
        name, declarer, meaning = (line.split("\t", 2) + ["", ""])[:3]
        if name in quantities:
            quantities[name] = (quantities[name][0], declarer, meaning)
    return quantities


def cell(text):
    return text.replace("|", "\\|")


def page(quantities, runs):
    out = ["# Quantities", "",
           "The quantities that the test runs %s declare:" % ", ".join(runs),
           "each with its name as front ends, result selections (`DStore.OutQuants`), expressions and direct",
           "variable access use it, its unit, what it means and the source file that declares it (the",
           "meaning is written beside the declaration). The program lists the quantities of its start-up on",
           "the terminal with `-VD`, and every quantity of a test run with `-dump-dict <file> <test run>`",
           "(names and units under `DDict`, meanings under `DDict.Meaning`). A test run with other models",
           "(another powertrain, sensors, trailers, traffic objects) declares more; their meanings, where",
           "given, are in its `-dump-dict` file. The codes of the driver model's drive modes, tasks and",
           "overtaking states are in [its keys](testrun.md#what-the-driver-model-does-its-modes-and-tasks).", "",
           "Conventions: `FL`, `FR`, `RL`, `RR` (and `Twin...`) name the wheel; `_0` a vector in the global",
           "frame Fr0, `_1` in the car body's frame Fr1, `_W` in the wheel's frame; `x`, `y`, `z` (or `.x`,",
           "`.y`, `.z`) its components; Fr1's x points forward, y left, z up. An empty unit marks a number",
           "without dimension (a factor, a flag, a state or a code).", "",
           "The page is made by `scripts/quantity-reference.py build/release/linux64/bin/velmotra-app",
           "examples/QuickStart > docs/quantities.md`; a test checks that it is current.", ""]
    groups = {}
    for name in quantities:
        groups.setdefault(name.split(".")[0].rstrip("0123456789_") or name, []).append(name)
    for group in sorted(groups, key=str.lower):
        out += ["## " + group, "", "| Quantity | Unit | Meaning | Declared in |", "| --- | --- | --- | --- |"]
        for name in sorted(groups[group]):
            unit, declarer, meaning = quantities[name]
            out.append("| `%s` | %s | %s | %s |" % (name, cell(unit), cell(meaning or NO_MEANING), declarer))
        out.append("")
    return "\n".join(out)


def main(argv):
    if len(argv) < 3:
        sys.exit("usage: %s <program> <project directory> [test run...]" % argv[0])
    program, project = os.path.abspath(argv[1]), argv[2]
    runs = argv[3:] or sorted(os.listdir(os.path.join(project, "Data", "TestRun")))
    quantities = {}
    with tempfile.TemporaryDirectory() as where:
        for run in runs:
            for name, q in dump(program, project, run, where).items():
                if name not in quantities or not quantities[name][2]:
                    quantities[name] = q
    sys.stdout.write(page(quantities, runs))


if __name__ == "__main__":
    main(sys.argv)
