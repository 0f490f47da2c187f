# Makes a result file of 64 MB (24 Double columns, a cut last row) or reads two of its columns,
# printing the rows, whether the values are right and how much the peak memory grew while reading.
import resource, runpy, sys
import numpy
mode, path = sys.argv[1], sys.argv[2]
cols = 24
rows = 64 * 2**20 // (8 * cols)
if mode == "make":
    with open(path + ".info", "w") as f:
        f.write("File.ByteOrder = LittleEndian\n")
        for n in range(cols):
            f.write("File.At.%d.Name = Q%d\nFile.At.%d.Type = Double\n" % (n + 1, n, n + 1))
    with open(path, "wb") as f:
        f.write(b"VQ-ERG" + bytes(10))
        numpy.arange(rows * cols, dtype="<f8").tofile(f)
        f.write(bytes(100))
    sys.exit(0)
read = runpy.run_path(sys.argv[3])[sys.argv[4]]
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
got = read(path, ["Q3", "Q20"])
grown = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before
ok = len(got["Q3"]) == rows and got["Q3"][-1] == (rows - 1) * cols + 3 and got["Q20"][7] == 7 * cols + 20
print("%d rows, values %s, memory grown by %d MB" % (len(got["Q3"]), "right" if ok else "wrong", grown // 1024))
