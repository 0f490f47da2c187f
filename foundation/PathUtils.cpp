// PathUtils.cpp — paths ("/" inside the program, a backslash accepted as separator in input),
// directories, file times, opening regular files, installation and product directories,
// environment and shared libraries.
#include "PathUtils.h"
#include "VQMem.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t pathMax = 4096;

// Every PathJoin result points into this buffer, so it holds only until the next PathJoin or
// EnvUtils_Cleanup.
std::vector<char> PathDest; // join buffer, created at the first call
char absBuf[pathMax];
char normBuf[pathMax];
std::string dirNameBuf;
std::string LoadingErrMsg;
bool haveLoadingErr = false;

bool isSep(char c)
{
    return c == '/' || c == '\\';
}

// Text longer than 4095 bytes is cut without notice, which leaves the last byte of the buffer for
// the terminator.
char *copyOut(char *buf, const std::string &s)
{
    size_t n = s.size() < pathMax - 1 ? s.size() : pathMax - 1;
    memcpy(buf, s.data(), n);
    buf[n] = '\0';
    return buf;
}

// Puts the working directory in front of a relative path but leaves "." and ".." inside it alone;
// PathNormalize resolves those. Null counts as empty and gives the directory with a trailing "/".
std::string absolute(const char *path)
{
    if (path == nullptr)
        path = "";
    if (isSep(path[0]))
        return path;
    std::vector<char> cwd(pathMax);
    while (getcwd(cwd.data(), cwd.size()) == nullptr) {
        // ERANGE means only that the buffer was too small, so it is doubled and tried again. After
        // any other failure the path comes back still relative.
        if (errno != ERANGE)
            return path;
        cwd.resize(cwd.size() * 2);
    }
    std::string r = cwd.data();
    if (strcmp(path, ".") == 0)
        return r;
    if (r.empty() || r.back() != '/')
        r += '/';
    return r + path;
}

bool productDirName(const std::string &name)
{
    return name.rfind("win32", 0) == 0 || name.rfind("linux", 0) == 0;
}

std::string readExecutablePath()
{
    std::vector<char> buf(122);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0)
            return "";
        // readlink cuts a long target silently and adds no terminator. A completely filled buffer
        // may therefore hold a cut path and is retried at twice the size; only a shorter result is
        // known to be whole.
        if ((size_t)n < buf.size())
            return std::string(buf.data(), (size_t)n);
        buf.resize(buf.size() * 2);
    }
}

char *ownedCopy(const std::string &s)
{
    return VQ_StrDup(s.c_str());
}

} // namespace

extern "C" {

// Joins n parts, each of which must be passed as a const char pointer; null and empty parts are
// skipped. A part that starts with a separator or a drive such as "C:" discards what was joined
// before it: "a/", "b\c", "/d", "e" grows to "a/b/c", restarts at "/d" and ends as "/d/e".
char *PathJoin(int n, ...)
{
    if (PathDest.empty())
        PathDest.resize(pathMax + 1);
    std::string r;
    va_list ap;
    va_start(ap, n);
    for (int i = 0; i < n; i++) {
        const char *part = va_arg(ap, const char *);
        if (part == nullptr || *part == '\0')
            continue;
        if (isSep(part[0]) || part[1] == ':')
            r.clear();
        else if (!r.empty() && r.back() != '/')
            r += '/';
        for (const char *p = part; *p != '\0'; p++) {
            char c = *p == '\\' ? '/' : *p;
            // Runs of separators shrink to one, also where two parts meet, so "a//b" becomes
            // "a/b".
            if (c == '/' && !r.empty() && r.back() == '/')
                continue;
            r += c;
        }
    }
    va_end(ap);
    // The buffer is one byte longer than pathMax, so a result cut to 4096 bytes still has room for
    // its terminator.
    size_t len = r.size() < pathMax ? r.size() : pathMax;
    memcpy(PathDest.data(), r.data(), len);
    PathDest[len] = '\0';
    return PathDest.data();
}

char *PathConv2HS(const char *path)
{
    if (path == nullptr)
        return nullptr;
    char *copy = VQ_StrDup(path);
    for (char *p = copy; *p != '\0'; p++)
        if (*p == '\\')
            *p = '/';
    return copy;
}

char *PathConv2KVF(const char *path)
{
    return PathConv2HS(path);
}

// Only a leading separator counts here: "C:/x" gives 0, although PathJoin restarts at such a part.
int PathIsAbsolute(const char *path)
{
    return path != nullptr && isSep(path[0]) ? 1 : 0;
}

char *PathAbsolute(const char *path)
{
    return copyOut(absBuf, absolute(path));
}

// Works on the text alone, so links are not resolved and the path need not exist. "/a/./b/../c/"
// collects a and b, drops b at "..", adds c and gives "/a/c". The result lies in a static buffer
// that the next call overwrites.
char *PathNormalize(const char *path)
{
    std::string a = absolute(path);
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < a.size()) {
        while (i < a.size() && isSep(a[i]))
            i++;
        size_t b = i;
        while (i < a.size() && !isSep(a[i]))
            i++;
        std::string comp = a.substr(b, i - b);
        if (comp.empty() || comp == ".")
            continue;
        if (comp == "..") {
            // A ".." at the root has nothing to remove and is dropped, so "/../x" gives "/x".
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(comp);
    }
    std::string r;
    for (const std::string &p : parts)
        r += "/" + p;
    return copyOut(normBuf, r.empty() ? "/" : r);
}

// Returns a pointer into the argument, not a copy, so it lives only as long as the path does. A
// path ending in "/" gives an empty tail.
const char *PathTail(const char *path)
{
    if (path == nullptr)
        return nullptr;
    const char *s = strrchr(path, '/');
    if (s == nullptr)
        s = strrchr(path, '\\');
    return s != nullptr ? s + 1 : path;
}

char *PathDirName(const char *path)
{
    std::string p = path != nullptr ? path : "";
    // Handled first because the search below starts from size() - 1, which would wrap around for
    // an empty string.
    if (p.size() <= 1) {
        dirNameBuf = p.size() == 1 && isSep(p[0]) ? "/" : ".";
        return dirNameBuf.data();
    }
    // The last separator before the last character, so a trailing "/" is ignored.
    size_t pos = std::string::npos;
    // The test reads i before lowering it, so the body runs from size - 2 down to 0. For "a/b/" it
    // starts at "b", finds the separator at 1 and gives "a".
    for (size_t i = p.size() - 1; i-- > 0;)
        if (isSep(p[i])) {
            pos = i;
            break;
        }
    if (pos == std::string::npos)
        dirNameBuf = ".";
    else if (pos == 0)
        dirNameBuf = "/"; // a file directly in the root directory
    else
        dirNameBuf = p.substr(0, pos);
    return dirNameBuf.data();
}

int PathIsDir(const char *path)
{
    struct stat st;
    return path != nullptr && stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

int PathIsFile(const char *path)
{
    struct stat st;
    return path != nullptr && stat(path, &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
}

long PathModTime(const char *path)
{
    struct stat st;
    return path != nullptr && stat(path, &st) == 0 ? (long)st.st_mtime : 0;
}

// A missing file gives -1, which keeps it apart from an empty one with size 0.
long PathFileSize(const char *path)
{
    struct stat st;
    return path != nullptr && stat(path, &st) == 0 ? (long)st.st_size : -1;
}

// The type is checked on the opened descriptor, not on the name, so a file swapped in between
// cannot slip past the check. A null reason marks success; any other closes the descriptor and
// gives -1. On success the caller must close the descriptor.
int PathOpenRegularFd(const char *path, const char **why)
{
    const char *reason = "";
    // Non-blocking: opening a FIFO for reading would wait for a writer.
    int fd = path != nullptr ? open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    struct stat st;
    if (path == nullptr)
        reason = "no file name";
    else if (fd < 0 || fstat(fd, &st) != 0)
        reason = strerror(errno);
    else if (S_ISDIR(st.st_mode))
        reason = "is a directory";
    else if (!S_ISREG(st.st_mode))
        reason = "is no regular file";
    else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) // reads block again
        reason = strerror(errno);
    else
        reason = nullptr;
    if (reason != nullptr && fd >= 0) {
        close(fd);
        fd = -1;
    }
    if (why != nullptr)
        *why = reason != nullptr ? reason : "";
    return fd;
}

FILE *PathOpenRegular(const char *path, const char *mode, const char **why)
{
    int fd = PathOpenRegularFd(path, why);
    if (fd < 0)
        return nullptr;
    FILE *fp = fdopen(fd, mode != nullptr ? mode : "r");
    if (fp == nullptr) {
        if (why != nullptr)
            *why = strerror(errno);
        // Without a stream nobody else would close the descriptor; on success fclose does it.
        close(fd);
    }
    return fp;
}

// Compares device and inode after following links, so two names or links of one file match. If
// either path cannot be examined the answer is 0.
int PathIsSameFile(const char *path1, const char *path2)
{
    struct stat a, b;
    if (path1 == nullptr || path2 == nullptr || stat(path1, &a) != 0 || stat(path2, &b) != 0)
        return 0;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino ? 1 : 0;
}

int PathCreate(const char *dirPath)
{
    if (dirPath == nullptr || *dirPath == '\0')
        return -1;
    std::string p = dirPath;
    auto makeDir = [](const std::string &d) {
        // EEXIST is accepted for a plain file too, which is why the whole path is checked with
        // PathIsDir at the end.
        if (d.empty() || mkdir(d.c_str(), 0777) == 0 || errno == EEXIST)
            return 0;
        return -1;
    };
    // Creates the parents from the top down: "/a/b" makes "/a", then the last call makes "/a/b".
    // Starting at 1 skips the root, and a separator after ":" is passed over so that no bare drive
    // is created.
    for (size_t i = 1; i < p.size(); i++) {
        if (!isSep(p[i]) || p[i - 1] == ':')
            continue;
        if (makeDir(p.substr(0, i)) != 0)
            return -1;
    }
    if (makeDir(p) != 0)
        return -1;
    if (!PathIsDir(dirPath)) {
        errno = ENOTDIR; // a file of that name: mkdir's "exists" would hide why
        return -1;
    }
    return 0;
}

int PathCreateWOFN(const char *filePath)
{
    if (filePath == nullptr)
        return -1;
    const char *slash = strrchr(filePath, '/');
    // A bare file name or a file directly in the root needs no directory, which counts as success.
    if (slash == nullptr || slash == filePath)
        return 0;
    return PathCreate(std::string(filePath, (size_t)(slash - filePath)).c_str());
}

int PathOfExecutable(char *buf, int size)
{
    if (buf == nullptr || size <= 0)
        return -1;
    ssize_t n = readlink("/proc/self/exe", buf, (size_t)size);
    // A length equal to size would leave no room for the terminator, so it fails as too long.
    if (n < 0 || n >= size)
        return -1;
    buf[n] = '\0';
    return 0;
}

char *FindKVTHome(void)
{
    const char *env = getenv("KVTHOME");
    return ownedCopy(env != nullptr && PathIsDir(env) ? env : "/opt/kvt");
}

// The first match wins: VQ_HOME as it stands, without a check that it exists, then the directory
// above the executable's own, then the candidates under root. An executable "/x/linux64/bin/prog"
// gives "/x/linux64", because that name starts with "linux". Null means nothing was found.
char *FindProductDir(const char *root, const char *, const char *arch, const char *version)
{
    if (const char *env = getenv("VQ_HOME"); env != nullptr)
        return ownedCopy(env);

    std::string exe = readExecutablePath();
    size_t s1 = exe.rfind('/');
    if (s1 != std::string::npos && s1 > 0) {
        std::string holder = exe.substr(0, s1); // directory of the executable
        size_t s2 = holder.rfind('/');
        if (s2 != std::string::npos && s2 > 0) {
            std::string product = holder.substr(0, s2); // its parent
            if (productDirName(PathTail(product.c_str())))
                return ownedCopy(product);
        }
    }

    std::string a = arch != nullptr ? arch : "";
    if (a == "linux64")
        a = "linux";
    else if (a == "win64")
        a = "win32";
    std::string r = root != nullptr ? root : "";
    std::string v = version != nullptr ? version : "";
    // Tried from the most specific to the plainest: with root "/r", arch "linux64" and version "5"
    // these are "/r/hil/linux-5", "/r/hil/linux-devel" and "/r/hil/linux".
    const std::string candidates[] = {
        r + "/hil/" + a + "-" + v,
        r + "/hil/" + a + "-devel",
        r + "/hil/" + a,
    };
    for (const std::string &c : candidates)
        if (PathIsDir(c.c_str()))
            return ownedCopy(c);
    return nullptr;
}

// A null value sets the variable to empty text rather than removing it; an existing value is
// replaced.
int VQ_PutEnv(const char *name, const char *value)
{
    if (name == nullptr || *name == '\0' || strchr(name, '=') != nullptr)
        return -1;
    return setenv(name, value != nullptr ? value : "", 1);
}

void *VQ_LoadLibrary(const char *path)
{
    haveLoadingErr = false;
    LoadingErrMsg.clear();
    // RTLD_NOW resolves undefined functions at once, so a missing one fails here and not at its
    // first call.
    void *h = path != nullptr ? dlopen(path, RTLD_NOW) : nullptr;
    if (h == nullptr) {
        const char *err = dlerror();
        // The text is copied because a later dl call may overwrite the one dlerror returned.
        LoadingErrMsg = err != nullptr ? err : "no library path given";
        haveLoadingErr = true;
    }
    return h;
}

void *VQ_GetSymbol(void *handle, const char *name)
{
    if (handle == nullptr || name == nullptr)
        return nullptr;
    return dlsym(handle, name);
}

int VQ_UnloadLibrary(void *handle)
{
    return handle != nullptr ? dlclose(handle) : -1;
}

// Null after a successful load or before the first one. The pointer holds until the next
// VQ_LoadLibrary, and a failed VQ_GetSymbol does not change it.
const char *VQ_LoadingErrMsg(void)
{
    return haveLoadingErr ? LoadingErrMsg.c_str() : nullptr;
}

int HostIsBigEndian(void)
{
    return 0;
}

void EnvUtils_Cleanup(void)
{
    // Assigning a new vector gives the memory back, where clear() would keep it. The next PathJoin
    // finds the buffer empty and creates it again.
    PathDest = std::vector<char>();
}

} // extern "C"
