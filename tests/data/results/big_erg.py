# Makes a result file of 64 MB (Double columns, 24 by default, a cut last row) or reads two of its
# columns with erg.read_numpy, printing the rows, whether the values are right and how much the
# peak memory grew while reading.
# Usage: big_erg.py make <file> [columns] | big_erg.py read <file> <path of erg.py>
import os, resource, sys
import numpy
mode, path = sys.argv[1], sys.argv[2]
if mode == "make":
    cols = int(sys.argv[3]) if len(sys.argv) > 3 else 24
    rows = 64 * 2**20 // (8 * cols)
    with open(path + ".info", "w") as f:
        f.write("File.ByteOrder = LittleEndian\n")
        for n in range(cols):
            f.write("File.At.%d.Name = Q%d\nFile.At.%d.Type = Double\n" % (n + 1, n, n + 1))
    with open(path, "wb") as f:
        f.write(b"VQ-ERG" + bytes(10))
        for start in range(0, rows, 4096):   # a few MB at a time
            numpy.arange(start * cols, min(rows, start + 4096) * cols, dtype="<f8").tofile(f)
        f.write(bytes(100))
    sys.exit(0)
sys.path.insert(0, os.path.dirname(os.path.abspath(sys.argv[3])))
import erg
cols = sum(1 for line in open(path + ".info") if ".Name = " in line)
rows = (os.path.getsize(path) - 16) // (8 * cols)
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
got = erg.read_numpy(path, ["Q3", "Q20"])
grown = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before
ok = len(got["Q3"]) == rows and got["Q3"][-1] == (rows - 1) * cols + 3 and got["Q20"][7] == 7 * cols + 20
print("%d rows, values %s, memory grown by %d MB" % (len(got["Q3"]), "right" if ok else "wrong", grown // 1024))
