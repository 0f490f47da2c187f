// ModelCheckOutQuant.cpp — model-check recordings: output quantities grouped by type, records in
// erg, FORTRAN or ASCII form with every value scaled into the unit of the file, a plain-text info
// file, and logs of single quantities handed to the caller.
#include "ModelCheckOutQuant.h"

#include "Log.h"
#include "PathUtils.h"
#include "ResultFile.h"
#include "VQMem.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Values are gathered from registered addresses and written as scaled rows of a result file.
// OutQuant_Init opens the shared recording R, the OutQuant_Add family fills its per-type groups,
// OutQuant_CreateFiles writes the head, OutQuant_PutVec appends a row per call, and OutQuant_End
// closes the file, writes the info file and empties R. Quantities must be complete before
// OutQuant_CreateFiles, because the head describes the groups as they stand then. In-memory logs
// run beside this through OutQuant_EnableLog, OutQuant_PutLogVec and OutQuant_TakeLog and need no
// open file.
constexpr int kGroups = 13;
// Groups 0 to 11 are indexed by the data type itself; this extra one holds doubles that are stored
// as 4-byte floats.
constexpr int kDouble4Group = 12;

struct OutQuant {
    std::string name;
    std::string unit;
    void *var = nullptr;
    tDDictGetFunc get = nullptr;
    tDDictSetFunc set = nullptr;
    double factor = 1;
    bool doubleAsFloat = false;
    bool logging = false;
    std::vector<double> log;
};

struct Recording {
    bool initialized = false;
    int mode = OutQuant_Erg;
    std::string path;
    tPathOut out{};       // written beside the file and renamed over it at the end
    FILE *file = nullptr; // out.fp while a file is open
    bool writeFailed = false;
    int rows = 0;           // rows written so far
    bool notFinite = false; // a value written was no finite number (said once)
    int nQuants = 0;
    std::array<std::vector<OutQuant>, kGroups> groups;
    std::vector<std::string> extraLines;
};
// Single instance behind all functions here, so only one recording can exist at a time.
Recording R;

// Unit of the file -> factor applied to the SI value of the model.
double factorOf(const std::string &unit)
{
    // Matching is by exact text. A speed of 10 m/s with unit "km/h" is written as 36, while a
    // spelling that is not listed is written unscaled.
    static const struct {
        const char *unit;
        double factor;
    } units[] = {
        {"mm", 1000},
        {"mm/deg", 1000 / 57.29577951},
        {"deg", 57.29577951},
        {"deg/s", 57.29577951},
        {"deg/s^2", 57.29577951},
        {"deg/mm", 57.29577951 / 1000},
        {"min", 60 * 57.29577951},
        {"rpm", 9.549296586},
        {"%", 100},
        {"kW", 0.001},
        {"km/h", 3.5999999999999996},
    };
    for (const auto &u : units)
        if (unit == u.unit)
            return u.factor;
    return 1; // SI units and everything unknown
}

const char *groupTypeName(int g)
{
    static const char *const names[kGroups] = {"Double", "Float", "LLong",  "ULLong", "Long",  "ULong", "Int",
                                               "UInt",   "Short", "UShort", "Char",   "UChar", "Float"};
    return names[g];
}

int groupSize(int g)
{
    // The extra group has no entry of its own in DDTypeInfo, so its size must be given here before
    // the table is indexed.
    return g == kDouble4Group ? 4 : DDTypeInfo[g].Size;
}

// Visits quantities by group and, within a group, in the order they were added. Heads and rows
// both rely on this order: an Int added before a Double still comes after it in the record.
template <class F> void eachQuant(F f)
{
    for (int g = 0; g < kGroups; ++g)
        for (OutQuant &q : R.groups[size_t(g)])
            f(g, q);
}

OutQuant *findQuant(const char *name)
{
    // eachQuant cannot stop early, so the test of found keeps the first match when a name was
    // added twice. The pointer leads into a group's vector and becomes invalid when a later
    // OutQuant_Add makes that group grow.
    OutQuant *found = nullptr;
    eachQuant([&](int, OutQuant &q) {
        if (!found && name && q.name == name)
            found = &q;
    });
    return found;
}

void put(const void *data, size_t size)
{
    // A short write only sets a flag that stays set; OutQuant_End turns it into the error and the
    // return value.
    if (R.file && VQ_FWrite(data, 1, size, R.file) != size)
        R.writeFailed = true;
}

int recordSize()
{
    // Counts the packed bytes of one erg row, without padding: two Doubles and one quantity of the
    // 4-byte group give 8 + 8 + 4 = 20.
    int size = 0;
    for (int g = 0; g < kGroups; ++g)
        size += int(R.groups[size_t(g)].size()) * groupSize(g);
    return size;
}

int add3x1(tDDefPrefix *p, const char *name, const char *unit, double *var, int dbl4, bool dotted)
{
    static const char *const suffix[2][3] = {{"x", "y", "z"}, {".x", ".y", ".z"}};
    int rv = 0;
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::string(name ? name : "") + suffix[dotted][i];
        // The loop goes on after a failure, so the result names the last component that failed: -3
        // when z, or all three, could not be added.
        if (OutQuant_Add(p, n.c_str(), unit, DDType_Double, var + i, dbl4) != 0)
            rv = -(i + 1);
    }
    return rv;
}

// A result holding a value that is no finite number is no result: said once per file as an error,
// so that the check and its run fail.
void checkFinite(const OutQuant &q, double written)
{
    // Infinity counts as not finite too, and a double too large for a float becomes infinite when
    // narrowed, so callers pass the value as it will be stored.
    if (std::isfinite(written) || R.notFinite)
        return;
    R.notFinite = true;
    LogErrF(EC_Init, "Model-check result '%s': '%s' is no finite number (%g) in row %d", R.path.c_str(), q.name.c_str(),
            written, R.rows + 1);
}

void freeRecording()
{
    if (R.file)
        PathOutClose(&R.out, 1, nullptr); // a recording never ended keeps what it holds
    // Replacing the whole struct also drops quantities, logs and extra lines, and leaves
    // initialized false until the next OutQuant_Init.
    R = Recording{};
}

} // namespace

extern "C" {

int OutQuant_Init(int)
{
    freeRecording();
    R.initialized = true;
    return 0;
}

int OutQuant_Add(tDDefPrefix *prefix, const char *name, const char *unit, int type, void *address, int doubleAsFloat)
{
    if (!R.initialized)
        return -1;
    if (type < 0 || type >= DDType_Count)
        return -2;
    OutQuant q;
    q.name = DDefFullname(prefix, name);
    q.unit = unit ? unit : "";
    // Only the address is kept. The variable is read at each OutQuant_PutVec or OutQuant_PutLogVec
    // and must stay alive until the last of them.
    q.var = address;
    q.get = DDTypeInfo[type].Get;
    q.set = DDTypeInfo[type].Set;
    q.factor = factorOf(q.unit);
    // The 4-byte request counts for doubles only; with any other type it is ignored and the
    // quantity goes into the group of its type.
    q.doubleAsFloat = type == DDType_Double && doubleAsFloat;
    const int g = q.doubleAsFloat ? kDouble4Group : type;
    std::vector<OutQuant> &group = R.groups[size_t(g)];
    // Capacity grows 50, 100, 200 and so on, which keeps reallocations few for models with many
    // quantities.
    if (group.size() == group.capacity())
        group.reserve(group.empty() ? 50 : group.capacity() * 2);
    group.push_back(std::move(q));
    R.nQuants += 1;
    return 0;
}

int OutQuant_AddDbl(tDDefPrefix *p, const char *n, const char *u, double *a)
{
    return OutQuant_Add(p, n, u, DDType_Double, a, 0);
}
int OutQuant_AddDbl4(tDDefPrefix *p, const char *n, const char *u, double *a)
{
    return OutQuant_Add(p, n, u, DDType_Double, a, 1);
}
int OutQuant_AddFlt(tDDefPrefix *p, const char *n, const char *u, float *a)
{
    return OutQuant_Add(p, n, u, DDType_Float, a, 0);
}
int OutQuant_AddInt(tDDefPrefix *p, const char *n, const char *u, int *a)
{
    return OutQuant_Add(p, n, u, DDType_Int, a, 0);
}
int OutQuant_AddLng(tDDefPrefix *p, const char *n, const char *u, long *a)
{
    return OutQuant_Add(p, n, u, DDType_Long, a, 0);
}
int OutQuant_AddDbl_3x1(tDDefPrefix *p, const char *n, const char *u, double *a)
{
    return add3x1(p, n, u, a, 0, true);
}
int OutQuant_AddDbl4_3x1(tDDefPrefix *p, const char *n, const char *u, double *a)
{
    return add3x1(p, n, u, a, 1, true);
}
int OutQuant_AddDbl4_3x1c(tDDefPrefix *p, const char *n, const char *u, double *a)
{
    return add3x1(p, n, u, a, 1, false);
}

int OutQuant_DDictDef(tDDefPrefix *prefix, const char *name, const char *unit, int type, void *address, int,
                      unsigned flags, int, int)
{
    return OutQuant_Add(prefix, name, unit, type, address, (flags & DDICT_FLAG_DOUBLE4) ? 1 : 0);
}

int OutQuant_CreateFiles(const char *path, const char *format)
{
    if (!R.initialized || !path)
        return -1;
    R.path = path;
    // Output modes count from 1 in the order of the formats.
    const resultfile::Format current = resultfile::Format(R.mode - 1);
    // The mode is replaced before the checks below, so it stays changed even when opening the file
    // fails.
    R.mode = int(resultfile::formatFromWords(std::string(format ? format : "").substr(0, 255), current)) + 1;
    const int size = recordSize();
    if (R.mode == OutQuant_Erg && size > resultfile::kErgMaxVecSize) {
        LogErrF(EC_Init, "Can't open file '%s' for writing: record of %d bytes exceeds the erg format's limit of %d",
                path, size, resultfile::kErgMaxVecSize);
        return -1;
    }
    // A second call without OutQuant_End finishes the earlier file and keeps its content before
    // the new one is opened.
    if (R.file) {
        PathOutClose(&R.out, 1, nullptr);
        R.file = nullptr;
    }
    const char *why = "can't create its directory";
    if (PathCreateWOFN(path) != 0 || PathOutOpen(&R.out, path, &why) != 0) {
        LogErrF(EC_Init, "Can't open file '%s' for writing: %s", path, why);
        return -1;
    }
    R.file = R.out.fp;
    R.writeFailed = false;
    if (R.mode == OutQuant_Erg) {
        // The head carries the record size, so a quantity added after this point would make the
        // rows longer than announced.
        const auto head = resultfile::ergHead(size);
        put(head.data(), head.size());
    } else if (R.mode == OutQuant_Ascii) {
        std::string names = "#Name", units = "#Unit";
        eachQuant([&](int, OutQuant &q) {
            names += "\t" + q.name;
            // A dash stands in for an empty unit, so the unit row keeps one visible entry per
            // column.
            units += "\t" + (q.unit.empty() ? std::string("-") : q.unit);
        });
        const std::string head = names + "\n" + units + "\n#\n";
        put(head.data(), head.size());
    }
    return 0;
}

void OutQuant_PutVec(void)
{
    if (!R.file)
        return;
    if (R.mode == OutQuant_Fortran) {
        // Each record is framed by its payload length in bytes, before and after. Three quantities
        // give 12, three floats, 12, which is 20 bytes in the file.
        const int32_t len = 4 * R.nQuants;
        put(&len, 4);
        eachQuant([](int, OutQuant &q) {
            // Every type is stored as a float in this format, so large integers lose digits:
            // 16777217 becomes 16777216.
            const float f = float(q.get(q.var) * q.factor);
            checkFinite(q, f);
            put(&f, 4);
        });
        put(&len, 4);
    } else if (R.mode == OutQuant_Ascii) {
        std::string line;
        eachQuant([&](int, OutQuant &q) {
            char v[64];
            const double value = q.get(q.var) * q.factor;
            checkFinite(q, value);
            // %g keeps six significant digits, so 1234567 appears as 1.23457e+06.
            std::snprintf(v, sizeof v, "\t%g", value);
            line += v;
        });
        line += '\n';
        put(line.data(), line.size());
    } else {
        eachQuant([](int g, OutQuant &q) {
            if (g == kDouble4Group) {
                // The value is narrowed to float before scaling and again after it, so the stored
                // number is the scaled float and not the rounded scaled double.
                const float f = float(double(float(*static_cast<const double *>(q.var))) * q.factor);
                checkFinite(q, f);
                put(&f, 4);
                return;
            }
            unsigned char cell[8];
            const double value = q.get(q.var) * q.factor;
            // Integer groups are left out because their cells cannot hold infinity or NaN. The
            // Float group is tested after narrowing, since that is what reaches the file.
            if (g == 0 || g == 1) // the floating-point groups, Double and Float
                checkFinite(q, g == 1 ? double(float(value)) : value);
            // Set converts the scaled double back into the quantity's own type, and only that
            // type's size is written. The buffer of 8 bytes must hold the largest type in the
            // table.
            DDTypeInfo[g].Set(cell, value);
            put(cell, size_t(DDTypeInfo[g].Size));
        });
    }
    // Counted after the row is written, which is why checkFinite adds 1 to name the current row.
    R.rows++;
}

int OutQuant_EnableLog(const char *name)
{
    OutQuant *q = findQuant(name);
    if (!q) {
        LogErrF(EC_Init, "OutQuant_EnableLog(%s): No such quantity", name ? name : "");
        return -1;
    }
    // Enabling a log that already runs changes nothing, so the values collected so far survive a
    // second call.
    if (!q->logging) {
        q->logging = true;
        q->log.clear();
        q->log.reserve(239);
    }
    return 0;
}

void OutQuant_PutLogVec(void)
{
    eachQuant([](int, OutQuant &q) {
        // Logs take the model's value without the unit factor, unlike the rows of the file.
        if (q.logging)
            q.log.push_back(q.get(q.var));
    });
}

tDoubleVec *OutQuant_TakeLog(const char *name)
{
    OutQuant *q = findQuant(name);
    if (!q || !q->logging)
        return nullptr;
    auto *v = static_cast<tDoubleVec *>(VQ_Calloc(1, sizeof(tDoubleVec)));
    const size_t n = q->log.size();
    v->Values = static_cast<double *>(VQ_Malloc(n * sizeof(double)));
    if (n)
        std::memcpy(v->Values, q->log.data(), n * sizeof(double));
    v->nValues = v->Capacity = int(n);
    // Taking a log also ends it: a second call returns null until OutQuant_EnableLog starts a new
    // one. The caller owns the returned vector and releases it with OutQuant_FreeDoubleVec.
    q->logging = false;
    q->log = std::vector<double>();
    return v;
}

void OutQuant_FreeDoubleVec(tDoubleVec *vector)
{
    if (!vector)
        return;
    std::free(vector->Values);
    std::free(vector);
}

void OutQuant_AppendLine(const char *format, ...)
{
    if (!format)
        return;
    va_list ap;
    va_start(ap, format);
    // Lines wait here until OutQuant_WriteInfo puts them at the end of the info file.
    // OutQuant_Init and OutQuant_End discard them, so they must be added in between.
    R.extraLines.push_back(resultfile::formatLine(format, ap));
    va_end(ap);
}

int OutQuant_WriteInfo(const char *path)
{
    const std::string info = resultfile::infoPath(path ? path : "");
    std::string text;
    auto add = [&text](const char *format, ...) {
        va_list ap;
        va_start(ap, format);
        text += resultfile::formatLine(format, ap);
        va_end(ap);
    };
    // Indexed directly by the output mode, which counts from 1; the empty first entry only fills
    // index 0.
    static const char *const formats[] = {"", "erg", "FORTRAN_Binary_Data", "ASCII_Table"};
    add("#INFOFILE1\n# Description file\n\n");
    add("File.Format = %s\n", formats[R.mode]);
    add("File.ByteOrder = %sEndian\n\n", resultfile::hostIsBigEndian() ? "Big" : "Little");
    // Numbering runs on across the groups, so entry i describes the i-th value of a row; the loops
    // must keep the order of eachQuant.
    int i = 0;
    for (int g = 0; g < kGroups; ++g) {
        const std::vector<OutQuant> &group = R.groups[size_t(g)];
        if (group.empty())
            continue;
        add("# %d quantities of type '%s'\n\n", int(group.size()), groupTypeName(g));
        for (const OutQuant &q : group) {
            ++i;
            text += "File.At." + std::to_string(i) + ".Name =\t" + q.name + "\n";
            text += "File.At." + std::to_string(i) + ".Type =\t" +
                    (R.mode == OutQuant_Fortran ? "Float" : groupTypeName(g)) + "\n";
            if (!q.unit.empty())
                text += "Quantity." + q.name + ".Unit =\t" + q.unit + "\n";
            text += "\n";
        }
        text += "\n";
    }
    for (const std::string &l : R.extraLines)
        text += l + "\n";
    const char *why = "no file name";
    if (!path || PathCreateWOFN(info.c_str()) != 0 ||
        PathWriteWhole(info.c_str(), text.data(), text.size(), &why) != 0) {
        LogErrF(EC_Init, "Can't open file '%s' for writing: %s", info.c_str(), why);
        return -1;
    }
    return 0;
}

int OutQuant_End(void)
{
    if (!R.initialized)
        return 0;
    int rv = 0;
    if (R.file) {
        // A file that could not be written whole leaves the old one as it was.
        const bool failed = R.writeFailed || std::ferror(R.file);
        // The error code is read before the file is closed, because closing may change errno. EIO
        // stands in when no code was set.
        const int err = failed ? (errno ? errno : EIO) : 0;
        const char *why = "";
        const int closed = PathOutClose(&R.out, failed ? 0 : 1, &why);
        R.file = nullptr;
        if (failed || closed != 0) {
            LogErrF(EC_Init, "Writing '%s' failed: %s", R.path.c_str(),
                    failed ? resultfile::sysErrText(err).c_str() : why);
            rv = -3;
        }
        // The info file is attempted even when the result file failed, and either failure gives
        // -3.
        if (OutQuant_WriteInfo(R.path.c_str()) != 0)
            rv = -3;
    }
    eachQuant([](int, OutQuant &q) {
        if (q.logging)
            LogWarnF(EC_Init, "Quantity '%s': Data was logged but never used\n", q.name.c_str());
    });
    // Runs last because the steps above still need path, groups and extra lines. Afterwards
    // another OutQuant_End returns 0 at once.
    freeRecording();
    return rv;
}

void OutQuant_LogQuants(void)
{
    Log("OutputMode =\t%d\n", R.mode);
    Log("nQuants =\t%d\n", R.nQuants);
    for (int g = 0; g < kGroups; ++g) {
        Log("\n# %d quantities of type '%s'\n", int(R.groups[size_t(g)].size()), groupTypeName(g));
        int i = 0;
        for (const OutQuant &q : R.groups[size_t(g)])
            Log("%4d %4d %-40s\t%s\t%d\t%g\t%p\n", 0, i++, q.name.c_str(), q.unit.c_str(), g, q.factor, q.var);
    }
}

} // extern "C"
