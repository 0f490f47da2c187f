// SDCVFilePriv.h — names and column descriptions of the course and speed-profile files: the base
// is the parameter-set name (".input" and what follows replaced by the extension), and each table
// has a description for the plotting tool and one in infofile style beside it. Each file is written
// whole, beside and then renamed (never through a link, never into a FIFO).
#pragma once

#include "PathUtils.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace drvfiles {

struct Column {
    const char *name, *unit;
};

// The file name for an extension; empty when it would not fit the name buffer of 1 KiB.
inline std::string fileName(const char *base, const char *ext)
{
    std::string b = base != nullptr ? base : "";
    const size_t at = b.find(".input");
    if (at != std::string::npos)
        b.resize(at);
    b += ext;
    return b.size() < 1024 ? b : std::string();
}

// The longest extension a course or speed file adds to the parameter-set name.
constexpr size_t kLongestExt = sizeof ".sdc.info" - 1;

// A file to write whole: null when it cannot be made.
inline FILE *openOut(tPathOut &out, const std::string &path)
{
    return !path.empty() && PathOutOpen(&out, path.c_str(), nullptr) == 0 ? out.fp : nullptr;
}

// Puts the written file in place; false when any write or the renaming failed.
inline bool closeOut(tPathOut &out)
{
    return PathOutClose(&out, 1, nullptr) == 0;
}

inline bool writeGdl(const std::string &path, const char *record, const Column *cols, int n)
{
    tPathOut out;
    FILE *f = openOut(out, path);
    if (f == nullptr)
        return false;
    std::fputs("# Dateibeschreibung fuer KVT-GRAPH\n", f);
    std::fprintf(f, "file %s {\n    \"\" formatted array of record {\n", record);
    for (int i = 0; i < n; i++)
        std::fprintf(f, "\t%s :\tfloat\t# %s\n", cols[i].name, cols[i].unit);
    std::fputs("    }\n}\n", f);
    return closeOut(out);
}

inline bool writeInfo(const std::string &path, const Column *cols, int n)
{
    tPathOut out;
    FILE *f = openOut(out, path);
    if (f == nullptr)
        return false;
    std::fputs("# Description file\n\nFile.Format =\t\tASCII\n", f);
    for (int i = 0; i < n; i++) {
        std::fprintf(f, "File.At.%d.Name =\t%s\n", i + 1, cols[i].name);
        std::fprintf(f, "File.At.%d.Type =\tFloat\n", i + 1);
        std::fprintf(f, "Quantity.%s.Unit = \t%s\n", cols[i].name, cols[i].unit);
    }
    return closeOut(out);
}

} // namespace drvfiles
