// SDCVFilePriv.h — names and column descriptions of the course and speed-profile files: the base
// is the parameter-set name (".input" and what follows replaced by the extension), and each table
// has a description for the plotting tool and one in infofile style beside it. Each file is written
// whole, beside and then put in place (never through a link, never into a FIFO, never over a file
// another run made).
#pragma once

#include "PathUtils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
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

// The files this program put in place: only these are written over (the course made anew while
// the run drives).
inline std::mutex &ownFilesLock()
{
    static std::mutex lock;
    return lock;
}
inline std::set<std::string> &ownFiles()
{
    static std::set<std::string> names;
    return names;
}

// Puts the written file in place; false when any write failed or the name holds a file that another
// run made (it stays as it is). A link there is replaced, never followed.
inline bool closeOut(tPathOut &out)
{
    if (out.fp == nullptr)
        return false;
    const std::string path = out.path;
    std::lock_guard<std::mutex> guard(ownFilesLock());
    if (ownFiles().count(path) != 0)
        return PathOutClose(&out, 1, nullptr) == 0;
    if (std::fflush(out.fp) != 0 || std::ferror(out.fp))
        return PathOutClose(&out, 1, nullptr) == 0; // reports the failed write
    // A new name is linked in, which fails where the name is taken; renaming would replace.
    if (link(out.side, out.path) == 0) {
        PathOutClose(&out, 0, nullptr); // gives up the name beside, the file stays under its own
        ownFiles().insert(path);
        return true;
    }
    struct stat st;
    const bool there = lstat(path.c_str(), &st) == 0;
    const bool unused = !there && errno == ENOENT; // a file system without links
    if (!unused && !(there && S_ISLNK(st.st_mode))) {
        PathOutClose(&out, 0, nullptr);
        return false;
    }
    if (PathOutClose(&out, 1, nullptr) != 0)
        return false;
    ownFiles().insert(path);
    return true;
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
