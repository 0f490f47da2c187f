// FMUArchive.cpp — the import of an FMU archive: "Plugins/N.fmu" (a zip archive) is unpacked
// into "Plugins/N" when that directory holds no model description newer than the archive. The
// archive comes from outside: entries may only name plain relative paths inside the directory,
// nothing is followed through a symbolic link, and counts and sizes are bounded.
#include "FMUPriv.h"

#include "Log.h"
#include "PathUtils.h"

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr zip_int64_t kMaxEntries = 100000;
constexpr zip_uint64_t kMaxEntryBytes = 1ull << 30;
constexpr zip_uint64_t kMaxTotalBytes = 4ull << 30;

// Newer than: modification times in nanoseconds.
bool newer(const struct stat &a, const struct stat &b)
{
    if (a.st_mtim.tv_sec != b.st_mtim.tv_sec)
        return a.st_mtim.tv_sec > b.st_mtim.tv_sec;
    return a.st_mtim.tv_nsec > b.st_mtim.tv_nsec;
}

// The path components of an entry name, or false for a name that could leave the directory.
bool splitEntry(const char *name, std::vector<std::string> *parts, bool *isDir)
{
    parts->clear();
    size_t n = strlen(name);
    if (n == 0 || n > 4096 || name[0] == '/' || strchr(name, '\\') != nullptr || strchr(name, ':') != nullptr)
        return false;
    *isDir = name[n - 1] == '/';
    std::string part;
    for (size_t i = 0; i <= n; i++) {
        if (i == n || name[i] == '/') {
            if (part == "..")
                return false;
            if (!part.empty() && part != ".")
                parts->push_back(part);
            part.clear();
        } else {
            part += name[i];
        }
    }
    return !parts->empty();
}

// Creates the directory below dir (each component a real directory, none a link); the path.
bool makeDirs(const std::string &dir, const std::vector<std::string> &parts, size_t count, std::string *out)
{
    std::string p = dir;
    for (size_t i = 0; i < count; i++) {
        p += "/" + parts[i];
        struct stat st {};
        if (lstat(p.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                errno = ENOTDIR;
                return false;
            }
        } else if (mkdir(p.c_str(), 0755) != 0) {
            return false;
        }
    }
    *out = p;
    return true;
}

struct Archive {
    zip_t *z = nullptr;
    ~Archive()
    {
        if (z != nullptr)
            zip_discard(z);
    }
};

// Writes one entry to a new file beside the target, then puts it in place: a library that a
// running instance has mapped keeps its old file.
bool extractFile(zip_t *z, zip_uint64_t index, const std::string &target, zip_uint64_t limit, zip_uint64_t *written,
                 std::string *why)
{
    zip_file_t *zf = zip_fopen_index(z, index, 0);
    if (zf == nullptr) {
        *why = zip_strerror(z);
        return false;
    }
    tPathOut out;
    const char *reason = "";
    if (PathOutOpen(&out, target.c_str(), &reason) != 0) {
        *why = reason;
        zip_fclose(zf);
        return false;
    }
    char buf[65536];
    bool ok = true;
    zip_uint64_t total = 0;
    for (;;) {
        zip_int64_t n = zip_fread(zf, buf, sizeof buf);
        if (n < 0) {
            *why = zip_file_strerror(zf);
            ok = false;
            break;
        }
        if (n == 0)
            break;
        total += (zip_uint64_t)n;
        if (total > limit) {
            *why = "entry larger than allowed";
            ok = false;
            break;
        }
        if (fwrite(buf, 1, (size_t)n, out.fp) != (size_t)n) {
            *why = strerror(errno);
            ok = false;
            break;
        }
    }
    zip_fclose(zf);
    if (PathOutClose(&out, ok ? 1 : 0, &reason) != 0 && ok) {
        *why = reason;
        ok = false;
    }
    *written += total;
    return ok;
}

bool unpack(const char *archive, const std::string &dir, std::string *why)
{
    int err = 0;
    Archive a;
    a.z = zip_open(archive, ZIP_RDONLY, &err);
    if (a.z == nullptr) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, err);
        *why = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        return false;
    }
    zip_int64_t count = zip_get_num_entries(a.z, 0);
    if (count < 0 || count > kMaxEntries) {
        *why = "too many entries";
        return false;
    }
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
        *why = strerror(errno);
        return false;
    }
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *why = "not a directory";
        return false;
    }
    zip_uint64_t total = 0;
    std::vector<std::string> parts;
    for (zip_int64_t i = 0; i < count; i++) {
        const char *name = zip_get_name(a.z, (zip_uint64_t)i, 0);
        bool isDir = false;
        if (name == nullptr || !splitEntry(name, &parts, &isDir)) {
            *why = std::string("entry '") + (name != nullptr ? name : "") + "' leaves the FMU's directory";
            return false;
        }
        std::string target;
        if (!makeDirs(dir, parts, isDir ? parts.size() : parts.size() - 1, &target)) {
            *why = std::string(name) + ": " + strerror(errno);
            return false;
        }
        if (isDir)
            continue;
        target += "/" + parts.back();
        if (lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            *why = std::string(name) + ": not a regular file";
            return false;
        }
        zip_uint64_t limit = std::min(kMaxEntryBytes, kMaxTotalBytes - total);
        if (!extractFile(a.z, (zip_uint64_t)i, target, limit, &total, why)) {
            *why = std::string(name) + ": " + *why;
            return false;
        }
    }
    return true;
}

} // namespace

int fmuArchive_Import(const char *archive, const char *dir, const char *name)
{
    struct stat fmuStat {
    }, descrStat{};
    if (stat(archive, &fmuStat) != 0)
        return -1;
    std::string descr = std::string(dir) + "/modelDescription.xml";
    bool unpacked = stat(descr.c_str(), &descrStat) == 0;
    if (unpacked && !newer(fmuStat, descrStat))
        return 0;
    if (_FMUDebug)
        Log("FMU: unpack '%s' into '%s'\n", archive, dir);
    std::string why;
    if (unpack(archive, dir, &why))
        return 0;
    // An earlier import still serves when the new archive cannot be unpacked.
    if (unpacked) {
        LogWarnF(EC_Init, "FMU '%s': Can't unpack '%s': %s; the FMU unpacked before is used", name, archive,
                 why.c_str());
        return 0;
    }
    LogErrF(EC_Init, "FMU '%s': Can't unpack '%s': %s", name, archive, why.c_str());
    return -1;
}
