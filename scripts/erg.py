#!/usr/bin/env python3
"""Result files of Velmotra (<test run>_<time>.erg with its .erg.info) from Python.

As a program:
    erg.py read <file>.erg [names...]           the named columns (or all): rows, first and last value
    erg.py csv  <file>.erg [names...] [-o out]  the named columns (or all) as CSV, to out or the screen
    erg.py plot <file>.erg <picture>.png names... [--over time|distance|<name>]
                                                 the named quantities over time (the default), over the
                                                 distance driven, or over another quantity
As a module (scripts/ on sys.path, then "import erg"):
    erg.read(path, names=None)          dict: name -> list of values (Python 3 alone)
    erg.read_numpy(path, names=None)    dict: name -> numpy array; memory: the columns and one block
    erg.rows(path, names=None)          the rows one by one, as tuples of the named values
    erg.units(path)                     dict: name -> unit

A file that is not a result file, is cut, lacks its .info or names a column it does not have gives
ErgError with one line naming the file and what is wrong; the program prints it and ends with 1.
Reading goes block by block (a few MB), so neither csv nor read_numpy holds the whole file.
"""
import os
import stat
import struct
import sys

HEAD_BYTES = 16               # the file's head before the first row
BLOCK_BYTES = 4 << 20         # rows read at a time, whatever the width of a row

# File.At.<n>.Type -> (struct code, numpy code)
TYPES = {"Double": ("d", "f8"), "Float": ("f", "f4"), "LongLong": ("q", "i8"), "ULongLong": ("Q", "u8"),
         "Long": ("q", "i8"), "ULong": ("Q", "u8"), "Int": ("i", "i4"), "UInt": ("I", "u4"),
         "Short": ("h", "i2"), "UShort": ("H", "u2"), "Char": ("b", "i1"), "UChar": ("B", "u1")}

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
    """The columns of a result file: names, types, byte offsets within a row, the row's size."""

    def __init__(self, path):
        self.path = path
        info = _read_info(path)
        if info.get("File.Format", "erg") != "erg":
            raise ErgError("%s.info: File.Format is %s, not erg" % (path, info["File.Format"]))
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


def rows(path, names=None):
    """The rows one after the other, each a tuple of the named values (all columns without names).
    The file is checked and opened here; the rows come as they are read."""
    layout = Layout(path)
    picks = layout.indices(names)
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


USAGE = """usage: erg.py read <file>.erg [names...]
       erg.py csv <file>.erg [names...] [-o <out>.csv]
       erg.py plot <file>.erg <picture>.png <names...> [--over time|distance|<name>]"""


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


def main(argv):
    if len(argv) < 3 or argv[1] not in ("read", "csv", "plot"):
        print(USAGE, file=sys.stderr)
        return 2
    command, path, args = argv[1], argv[2], argv[3:]
    try:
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
