#!/usr/bin/env python3
"""Result files of Velmotra from Python: the binary <test run>_<time>.erg and the text table
<test run>_<time>.dat (-configext ascii, DStore.Format = ascii), each with its .info.

As a program:
    erg.py read <file> [names...]           the named columns (or all): rows, first and last value
    erg.py csv  <file> [names...] [-o out]  the named columns (or all) as CSV, to out or the screen
    erg.py plot <file> <picture>.png names... [--over time|distance|<name>]
                                             the named quantities over time (the default), over the
                                             distance driven, or over another quantity
    erg.py diff <file A> <file B> [--rtol R]
                                             the quantities whose values differ: for each, the first
                                             time it differs and the largest difference with its
                                             time; exit code 1 when any differs, 0 when none does,
                                             2 when a file cannot be read
    --partial (with any of them)            read a file that its run did not finish (below)
As a module (scripts/ on sys.path, then "import erg"):
    erg.read(path, names=None)          dict: name -> list of values (Python 3 alone)
    erg.read_numpy(path, names=None)    dict: name -> numpy array; memory: the columns and one block
    erg.rows(path, names=None)          the rows one by one, as tuples of the named values
    erg.units(path)                     dict: name -> unit
    erg.diff(path_a, path_b, rtol=0)    the differences, as erg.py diff prints them
    erg.finished(path)                  whether the run finished the file (below)

A file that is not a result file, is cut, lacks its .info or names a column it does not have gives
ErgError with one line naming the file and what is wrong; the program prints it and ends with 1
(2 for diff). Reading goes block by block (a few MB), so neither csv nor read_numpy holds the whole
file.

A run writes the keys Testrun and Velmotra.Version into a result file's .info when it finishes the
file. A file whose .info lacks them was left by a run that was killed or crashed: it holds the rows
up to shortly before, and nothing says how far the run came. The program refuses such a file with
one line saying so (exit code 1, 2 for diff); with --partial it warns and reads it. The module
reads it as any file; erg.finished tells.
"""
import itertools
import os
import stat
import struct
import sys

HEAD_BYTES = 16               # the file's head before the first row
BLOCK_BYTES = 4 << 20         # rows read at a time, whatever the width of a row
TABLE_HEAD = ("#Name", "#Unit", "#nStates")   # the head lines of a text table
TABLE_BLOCK_ROWS = 65536      # rows of a text table read at a time into NumPy

# File.At.<n>.Type -> (struct code, numpy code)
TYPES = {"Double": ("d", "f8"), "Float": ("f", "f4"), "LongLong": ("q", "i8"), "ULongLong": ("Q", "u8"),
         "Long": ("q", "i8"), "ULong": ("Q", "u8"), "Int": ("i", "i4"), "UInt": ("I", "u4"),
         "Short": ("h", "i2"), "UShort": ("H", "u2"), "Char": ("b", "i1"), "UChar": ("B", "u1")}

# The keys of a result file's .info that its run writes when it finishes the file.
FINISHED_KEYS = ("Testrun", "Velmotra.Version")

# "--over distance": a stored distance driven, else the integral of a stored speed over Time, else
# the route coordinate (which jumps back at the end of a closed route).
DISTANCES = ("Vhcl.Distance", "Car.Distance")
SPEEDS = ("Vhcl.v", "Car.v")
ROUTE = ("Vhcl.sRoad", "Car.Road.sRoad")


class ErgError(Exception):
    """What is wrong with a result file, in one line that names the file."""


def _open_regular(path):
    """The file opened for reading in binary; a FIFO, a directory or a device is refused without
    waiting on it."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    except FileNotFoundError:
        raise ErgError("%s: no such file" % path) from None
    except OSError as e:
        raise ErgError("%s: %s" % (path, e.strerror)) from None
    if not stat.S_ISREG(os.fstat(fd).st_mode):
        os.close(fd)
        raise ErgError("%s: not a regular file" % path)
    os.set_blocking(fd, True)
    return os.fdopen(fd, "rb")


def _read_info(path):
    """The one-line keys of the result file's .info: key -> value."""
    info_path = path + ".info"
    with _open_regular(info_path) as f:
        data = f.read()
    info = {}
    for number, raw in enumerate(data.split(b"\n"), 1):
        try:
            line = raw.decode("utf-8")
        except UnicodeDecodeError as e:
            raise ErgError("%s: line %d is not UTF-8 text (byte 0x%02x)" % (info_path, number, raw[e.start])) from None
        key, sep, value = line.partition("=")
        if sep and not line.startswith(("#", " ", "\t")):
            info[key.strip()] = value.strip()
    return info


class Layout:
    """The columns of a result file: names, types, byte offsets within a row, the row's size; for a
    text table (text = True) the names and types in the order of its columns."""

    def __init__(self, path):
        self.path = path
        info = _read_info(path)
        kind = info.get("File.Format", "erg")
        if kind not in ("erg", "ASCII_Table"):
            raise ErgError("%s.info: File.Format is %s, not erg or ASCII_Table" % (path, kind))
        self.text = kind == "ASCII_Table"
        self.unfinished = [key for key in FINISHED_KEYS if key not in info]
        self.order = "<" if info.get("File.ByteOrder", "LittleEndian") == "LittleEndian" else ">"
        self.names, self.types, self.offsets, self.units = [], [], [], {}
        self.row_bytes = 0
        n = 1
        while "File.At.%d.Name" % n in info:
            name, kind = info["File.At.%d.Name" % n], info.get("File.At.%d.Type" % n, "")
            if name == "$none$":   # padding to a multiple of 8 bytes: "<n> Bytes"
                words = kind.split()
                if not words or not words[0].isdigit():
                    raise ErgError("%s.info: File.At.%d.Type '%s' is no padding size" % (path, n, kind))
                self.row_bytes += int(words[0])
            elif kind not in TYPES:
                raise ErgError("%s.info: column %s has the unknown type '%s'" % (path, name, kind))
            else:
                self.names.append(name)
                self.types.append(kind)
                self.offsets.append(self.row_bytes)
                self.units[name] = info.get("Quantity.%s.Unit" % name, "")
                self.row_bytes += struct.calcsize(TYPES[kind][0])
            n += 1
        if not self.names:
            raise ErgError("%s.info names no columns (no File.At.1.Name)" % path)
        if self.text:
            return
        fmt, pos = self.order, 0
        for offset, kind in zip(self.offsets, self.types):
            fmt += ("%dx" % (offset - pos) if offset > pos else "") + TYPES[kind][0]
            pos = offset + struct.calcsize(TYPES[kind][0])
        self.row = struct.Struct(fmt + ("%dx" % (self.row_bytes - pos) if self.row_bytes > pos else ""))

    def indices(self, names):
        """The columns' positions; names the file lacks are an error naming them."""
        if names is None:
            return list(range(len(self.names)))
        missing = [name for name in names if name not in self.units]
        if missing:
            raise ErgError("%s has no column %s" % (self.path, ", ".join(missing)))
        return [self.names.index(name) for name in names]


def _open_table(path, layout):
    """The opened text table past its three head lines, whose names must be the .info's."""
    f = _open_regular(path)
    head = []
    for tag in TABLE_HEAD:
        raw = f.readline()
        if not raw.endswith(b"\n"):
            f.close()
            raise ErgError("%s: %s its head line %s: not a whole text table"
                           % (path, "ends before" if not raw else "cut in", tag))
        words = raw.decode("utf-8", "replace").rstrip("\n").split("\t")
        if words[0] != tag:
            f.close()
            raise ErgError("%s: line %d begins '%s', not the head line %s of a text table"
                           % (path, len(head) + 1, words[0][:40], tag))
        head.append(words[1:])
    if head[0] != layout.names:
        f.close()
        raise ErgError("%s: its #Name line names other columns than its .info" % path)
    return f


def _table_rows(f, path, layout, picks):
    """The rows of a text table, each a tuple of the picked values; a last line without its line
    break (a run that was killed) is left out."""
    convert = [float if layout.types[i] in ("Double", "Float") else int for i in picks]
    with f:
        number = len(TABLE_HEAD)
        for raw in f:
            number += 1
            if not raw.endswith(b"\n"):
                return
            fields = raw.split(b"\t")
            if len(fields) != len(layout.names) + 1 or fields[0].strip():
                raise ErgError("%s: line %d has %d values, not %d"
                               % (path, number, len(fields) - 1, len(layout.names)))
            try:
                yield tuple(c(fields[i + 1]) for c, i in zip(convert, picks))
            except ValueError:
                bad = next(i for c, i in zip(convert, picks) if not _converts(c, fields[i + 1]))
                raise ErgError("%s: line %d: '%s' of %s is no %s value"
                               % (path, number, fields[bad + 1].strip().decode("utf-8", "replace")[:40],
                                  layout.names[bad], layout.types[bad])) from None


def _converts(convert, text):
    try:
        convert(text)
        return True
    except ValueError:
        return False


def _open_rows(path, layout):
    """The opened file past its head, and the number of whole rows in it (a cut file may end
    inside a row)."""
    f = _open_regular(path)
    size = os.fstat(f.fileno()).st_size
    if size < HEAD_BYTES:
        f.close()
        raise ErgError("%s: %d bytes, less than the %d-byte head of a result file" % (path, size, HEAD_BYTES))
    f.seek(HEAD_BYTES)
    return f, (size - HEAD_BYTES) // layout.row_bytes


def units(path):
    """name -> unit of every column."""
    return dict(Layout(path).units)


def finished(path):
    """Whether the run that wrote the file finished it: its .info has the keys written then."""
    return not Layout(path).unfinished


def _check_finished(path, partial):
    """A file its run did not finish: refused, or with partial a warning on the error output."""
    missing = Layout(path).unfinished
    if not missing:
        return
    what = ("%s is not finished: its .info lacks %s, which a run writes when it finishes the file "
            "(the run was killed or crashed; its rows end where it stopped)" % (path, " and ".join(missing)))
    if not partial:
        raise ErgError(what + "; --partial reads it anyway")
    print("erg.py: warning: %s; read as far as it goes" % what, file=sys.stderr)


def rows(path, names=None):
    """The rows one after the other, each a tuple of the named values (all columns without names).
    The file is checked and opened here; the rows come as they are read."""
    layout = Layout(path)
    picks = layout.indices(names)
    if layout.text:
        return _table_rows(_open_table(path, layout), path, layout, picks)
    f, count = _open_rows(path, layout)
    return _each_row(f, count, layout, picks)


def _each_row(f, count, layout, picks):
    per_block = max(1, BLOCK_BYTES // layout.row_bytes)
    with f:
        done = 0
        while done < count:
            n = min(per_block, count - done)
            data = f.read(n * layout.row_bytes)
            for values in layout.row.iter_unpack(data[:len(data) - len(data) % layout.row_bytes]):
                yield tuple(values[i] for i in picks)
            if len(data) < n * layout.row_bytes:
                return   # the file shrank while it was read
            done += n


def read(path, names=None):
    """name -> list of values, for the named columns in the order named (all without names). Every
    value is a Python object: for small files (about twelve times the file's size in memory)."""
    layout = Layout(path)
    chosen = names if names is not None else layout.names
    columns = {name: [] for name in chosen}
    lists = [columns[name] for name in chosen]
    for values in rows(path, names):
        for column, value in zip(lists, values):
            column.append(value)
    return columns


def _numpy():
    try:
        import numpy
    except ImportError:
        raise ErgError("NumPy is not installed: Debian's python3-numpy (apt-get install python3-numpy, "
                       "or scripts/setup.sh) or pip install numpy") from None
    return numpy


def read_numpy(path, names=None):
    """name -> numpy array of the named columns (all without names). Memory: those columns and one
    block of a few MB, whatever the file's size."""
    numpy = _numpy()
    layout = Layout(path)
    picks = layout.indices(names)
    if layout.text:
        return _read_table_numpy(numpy, path, layout, picks)
    row = numpy.dtype({"names": layout.names, "offsets": layout.offsets, "itemsize": layout.row_bytes,
                       "formats": [layout.order + TYPES[t][1] for t in layout.types]})
    f, count = _open_rows(path, layout)
    result = {layout.names[i]: numpy.empty(count, row[layout.names[i]]) for i in picks}
    per_block = max(1, BLOCK_BYTES // layout.row_bytes)
    with f:
        done = 0
        while done < count:
            block = numpy.fromfile(f, row, min(per_block, count - done))
            if len(block) == 0:
                break
            for name in result:
                result[name][done:done + len(block)] = block[name]
            done += len(block)
    if done < count:
        result = {name: values[:done] for name, values in result.items()}
    return result


def _read_table_numpy(numpy, path, layout, picks):
    """A text table's picked columns as NumPy arrays, read a block of rows at a time; the floats as
    doubles, the values as their text gives them (as erg.read)."""
    kinds = [numpy.dtype("f8" if layout.types[i] in ("Double", "Float") else TYPES[layout.types[i]][1])
             for i in picks]
    blocks = [[] for _ in picks]
    each = _table_rows(_open_table(path, layout), path, layout, picks)
    while True:
        block = list(itertools.islice(each, TABLE_BLOCK_ROWS))
        if not block:
            break
        for k, column in enumerate(zip(*block)):
            blocks[k].append(numpy.array(column, kinds[k]))
    return {layout.names[i]: numpy.concatenate(blocks[k]) if blocks[k] else numpy.empty(0, kinds[k])
            for k, i in enumerate(picks)}


def _differs(a, b, rtol):
    """Whether two values differ: not equal (a NaN equals a NaN), and with rtol by more than rtol
    times the larger of the two."""
    if a == b or (a != a and b != b):
        return False
    return not (rtol > 0 and abs(a - b) <= rtol * max(abs(a), abs(b)))


def diff(path_a, path_b, rtol=0.0):
    """The differences of two result files (any format each), as a dict:
    "differ": per quantity of both whose values differ, in A's order, a dict with "name", "first"
    (row index), "first_a", "first_b", "largest" (the largest difference, inf where one value is a
    NaN), "at" (its row), "at_a", "at_b"; "times": the A file's Time column ("Time" in both files),
    else None; "only_a", "only_b": the quantities of one file alone; "rows_a", "rows_b": the rows;
    "compared": the quantities of both."""
    la, lb = Layout(path_a), Layout(path_b)
    common = [n for n in la.names if n in lb.units]
    result = {"differ": [], "only_a": [n for n in la.names if n not in lb.units],
              "only_b": [n for n in lb.names if n not in la.units], "compared": len(common),
              "times": None, "unit": la.units.get("Time", "")}
    time_at = common.index("Time") if "Time" in common else None
    times, state = [], {}
    rows_a = rows_b = 0
    ra_iter, rb_iter = rows(path_a, common), rows(path_b, common)
    for ra in ra_iter:
        rb = next(rb_iter, None)
        rows_a += 1
        if time_at is not None:
            times.append(ra[time_at])
        if rb is None:
            continue
        rows_b += 1
        if ra == rb:
            continue
        for k, (a, b) in enumerate(zip(ra, rb)):
            if not _differs(a, b, rtol):
                continue
            size = abs(a - b)
            size = float("inf") if size != size else size
            seen = state.get(k)
            if seen is None:
                state[k] = {"name": common[k], "first": rows_a - 1, "first_a": a, "first_b": b,
                            "largest": size, "at": rows_a - 1, "at_a": a, "at_b": b}
            elif size > seen["largest"]:
                seen.update(largest=size, at=rows_a - 1, at_a=a, at_b=b)
    rows_b += sum(1 for _ in rb_iter)
    result["differ"] = [state[k] for k in sorted(state)]
    result["rows_a"], result["rows_b"] = rows_a, rows_b
    if time_at is not None:
        result["times"] = times
    return result


def _diff_lines(path_a, path_b, rtol):
    """What erg.py diff prints, and whether anything differs."""
    d = diff(path_a, path_b, rtol)
    times, unit = d["times"], d["unit"]

    def when(row):
        if times is None:
            return "row %d" % (row + 1)
        return "t = %g%s" % (times[row], " " + unit if unit else "")

    def value(v):
        return repr(v) if isinstance(v, float) else str(v)   # the shortest text that tells values apart

    lines = []
    for q in d["differ"]:
        lines.append("%s: differs from %s (%s against %s); largest difference %.6g at %s (%s against %s)"
                     % (q["name"], when(q["first"]), value(q["first_a"]), value(q["first_b"]), q["largest"],
                        when(q["at"]), value(q["at_a"]), value(q["at_b"])))
    for name in d["only_a"]:
        lines.append("%s: only in %s" % (name, path_a))
    for name in d["only_b"]:
        lines.append("%s: only in %s" % (name, path_b))
    if d["rows_a"] != d["rows_b"]:
        lines.append("rows: %d in %s, %d in %s" % (d["rows_a"], path_a, d["rows_b"], path_b))
    differ = bool(lines)
    tolerance = " within a relative %g" % rtol if rtol > 0 else ""
    if differ:
        lines.append("%d of %d quantities differ%s, %d rows compared"
                     % (len(d["differ"]), d["compared"], tolerance, min(d["rows_a"], d["rows_b"])))
    else:
        lines.append("no difference%s: %d quantities, %d rows" % (tolerance, d["compared"], d["rows_a"]))
    return lines, differ


def write_csv(path, out, names=None):
    """The named columns (all without names) as CSV: a line of names, a line of units, then the rows;
    returns the number of rows."""
    layout = Layout(path)
    chosen = names if names is not None else layout.names
    each = rows(path, names)   # checks the file before anything is written
    out.write(",".join(chosen) + "\n")
    out.write(",".join(layout.units[name] for name in chosen) + "\n")
    n = 0
    for values in each:
        out.write(",".join(repr(v) if isinstance(v, float) else str(v) for v in values) + "\n")
        n += 1
    return n


def plot(path, picture, names, over="time"):
    """The named quantities, one panel each, over time, the distance driven or another quantity,
    into a picture file (PNG, PDF, SVG by its name)."""
    layout = Layout(path)
    if not names:
        raise ErgError("%s: name the quantities to plot" % path)
    speed = None
    if over == "time":
        x = "Time"
    elif over == "distance":
        x = next((d for d in DISTANCES if d in layout.units), None)
        speed = next((v for v in SPEEDS if v in layout.units), None) if x is None and "Time" in layout.units else None
        x = x or ("Time" if speed else next((r for r in ROUTE if r in layout.units), None))
        if x is None:
            raise ErgError("%s has no column to measure the distance by (%s); store one or plot over time"
                           % (path, ", ".join(DISTANCES + SPEEDS + ROUTE)))
    else:
        x = over
    wanted = list(dict.fromkeys([x] + ([speed] if speed else []) + list(names)))
    layout.indices(wanted)   # a missing column is said before anything else is needed
    columns = read_numpy(path, wanted)
    if len(columns[x]) == 0:
        raise ErgError("%s has no rows" % path)
    xs, xlabel = columns[x], "%s [%s]" % (x, layout.units[x]) if layout.units[x] else x
    if speed:
        numpy = _numpy()
        v, t = numpy.abs(columns[speed].astype("f8")), columns["Time"].astype("f8")
        xs = numpy.concatenate(([0.0], numpy.cumsum((v[1:] + v[:-1]) / 2 * numpy.diff(t))))
        xlabel = "distance driven (%s over Time) [m]" % speed
    try:
        import matplotlib
        matplotlib.use("Agg")   # no window: the picture goes to a file
        import matplotlib.pyplot as plt
    except ImportError:
        raise ErgError("matplotlib is not installed: Debian's python3-matplotlib (apt-get install "
                       "python3-matplotlib, or scripts/setup.sh) or pip install matplotlib") from None
    fig, axes = plt.subplots(len(names), 1, sharex=True, squeeze=False, figsize=(9, 2.2 * len(names) + 0.8),
                             layout="constrained")
    for ax, name in zip(axes[:, 0], names):
        ax.plot(xs, columns[name], linewidth=1)
        unit = layout.units[name]
        ax.set_ylabel("%s [%s]" % (name, unit) if unit else name)
        ax.grid(alpha=0.3)
    axes[-1, 0].set_xlabel(xlabel)
    fig.suptitle(os.path.basename(path))
    try:
        fig.savefig(picture, dpi=80)
    except (OSError, ValueError) as e:
        raise ErgError("%s: %s" % (picture, e)) from None
    finally:
        plt.close(fig)
    return len(columns[x])


def _csv_file(path, target, names):
    """CSV into a new file beside target, renamed to it when complete: never half a file under the
    asked name, never written through a link that stands there."""
    import tempfile
    try:
        fd, temp = tempfile.mkstemp(prefix=os.path.basename(target) + ".", dir=os.path.dirname(target) or ".")
    except OSError as e:
        raise ErgError("%s: %s" % (target, e.strerror)) from None
    try:
        with os.fdopen(fd, "w") as out:
            n = write_csv(path, out, names)
        os.replace(temp, target)
    except OSError as e:
        raise ErgError("%s: %s" % (target, e.strerror)) from None
    finally:
        if os.path.exists(temp):
            os.remove(temp)
    return n


USAGE = """usage: erg.py read <file> [names...]
       erg.py csv <file> [names...] [-o <out>.csv]
       erg.py plot <file> <picture>.png <names...> [--over time|distance|<name>]
       erg.py diff <file A> <file B> [--rtol R]
<file>: a result file, <test run>_<time>.erg or the text table <test run>_<time>.dat
--partial: read a file that its run did not finish (killed or crashed)"""


def _flag(args, flag):
    """Whether flag is among args, taken out of them."""
    if flag not in args:
        return False
    args[:] = [a for a in args if a != flag]
    return True


def _option(args, flag):
    """The value after flag, taken out of args; None without it."""
    if flag not in args:
        return None
    i = args.index(flag)
    if i + 1 >= len(args):
        raise ErgError("%s needs a value" % flag)
    value = args[i + 1]
    del args[i:i + 2]
    return value


def _main_diff(args):
    """erg.py diff: 0 no difference, 1 differences, 2 a file or the call is wrong."""
    partial = _flag(args, "--partial")
    try:
        rtol = _option(args, "--rtol")
        rtol = float(rtol) if rtol is not None else 0.0
        if not rtol >= 0 or rtol == float("inf"):
            raise ValueError
    except ErgError as e:
        print("erg.py: %s" % e, file=sys.stderr)
        return 2
    except ValueError:
        print("erg.py: --rtol needs a relative tolerance of 0 or more, not %s" % rtol, file=sys.stderr)
        return 2
    if len(args) != 2:
        print(USAGE, file=sys.stderr)
        return 2
    try:
        for path in args:
            _check_finished(path, partial)
        lines, differ = _diff_lines(args[0], args[1], rtol)
    except ErgError as e:
        print("erg.py: %s" % e, file=sys.stderr)
        return 2
    except BrokenPipeError:
        return 2
    for line in lines:
        print(line)
    return 1 if differ else 0


def main(argv):
    if len(argv) >= 2 and argv[1] == "diff":
        return _main_diff(argv[2:])
    if len(argv) < 3 or argv[1] not in ("read", "csv", "plot"):
        print(USAGE, file=sys.stderr)
        return 2
    command, args = argv[1], argv[2:]
    partial = _flag(args, "--partial")
    if not args:
        print(USAGE, file=sys.stderr)
        return 2
    path, args = args[0], args[1:]
    try:
        _check_finished(path, partial)
        if command == "read":
            columns = read(path, args or None)
            if not next(iter(columns.values())):
                raise ErgError("%s has no rows" % path)
            for name, values in columns.items():
                print("%-30s %8d rows  first %-14g last %g" % (name, len(values), values[0], values[-1]))
        elif command == "csv":
            target = _option(args, "-o")
            if target is None:
                n = write_csv(path, sys.stdout, args or None)
            else:
                n = _csv_file(path, target, args or None)
            if n == 0:
                raise ErgError("%s has no rows" % path)
        else:
            over = _option(args, "--over") or "time"
            if not args:
                raise ErgError("usage: erg.py plot <file>.erg <picture>.png <names...> [--over ...]")
            picture, names = args[0], args[1:]
            n = plot(path, picture, names, over)
            print("%s: %s over %s, %d rows" % (picture, ", ".join(names), over, n))
    except ErgError as e:
        print("erg.py: %s" % e, file=sys.stderr)
        return 1
    except BrokenPipeError:
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
