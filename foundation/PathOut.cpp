// PathOut.cpp — writing an output file whole or not at all: the text goes into a new file beside
// the target, created exclusively and never through a link, and is renamed over the target once
// it is complete. A reader, or a program killed meanwhile, finds the old file or the new one whole;
// a link in the target's place is replaced, never followed; a directory, a FIFO or a device there
// (or a link leading to one) is refused instead of blocking the writer. A log that stays open is opened at its place with the same
// refusals.
#include "PathUtils.h"
#include "VQMem.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void setWhy(const char **why, const char *text)
{
    if (why != nullptr)
        *why = text;
}

void release(tPathOut *o)
{
    free(o->path);
    free(o->side);
    o->path = o->side = nullptr;
    o->fp = nullptr;
}

} // namespace

extern "C" {

int PathOutOpen(tPathOut *o, const char *path, const char **why)
{
    *o = tPathOut{};
    setWhy(why, "");
    if (path == nullptr || *path == '\0') {
        setWhy(why, "no file name");
        errno = EINVAL;
        return -2;
    }
    struct stat st;
    int mode = -1;
    if (lstat(path, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            setWhy(why, "is a directory");
            errno = EISDIR;
            return -2;
        }
        if (S_ISREG(st.st_mode)) {
            // A file its owner made read-only stays as it is, as writing it in place would.
            if (access(path, W_OK) != 0) {
                setWhy(why, strerror(errno));
                return -1;
            }
            mode = (int)(st.st_mode & 07777);
        } else if (!S_ISLNK(st.st_mode)) {
            setWhy(why, "is no regular file");
            errno = EINVAL;
            return -2;
        } else if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
            // A link is replaced by the new file, but one that leads to a directory (or a FIFO, a
            // device) names no file to replace: the name is refused and the link kept.
            const bool dir = S_ISDIR(st.st_mode);
            setWhy(why, dir ? "is a directory" : "is no regular file");
            errno = dir ? EISDIR : EINVAL;
            return -2;
        }
    }
    // The process id keeps two programs apart, the count two writers of one program.
    static int count = 0;
    std::string side;
    int fd = -1;
    for (int k = 0; k < 100 && fd < 0; k++) {
        side = std::string(path) + ".tmp" + std::to_string(getpid()) + "-" +
               std::to_string(__atomic_fetch_add(&count, 1, __ATOMIC_RELAXED));
        fd = open(side.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        setWhy(why, strerror(errno));
        return -1;
    }
    if (mode >= 0 && fchmod(fd, (mode_t)mode) != 0) {
        // the new file keeps the default permissions: no reason to refuse the write
    }
    o->fp = fdopen(fd, "wb");
    o->path = strdup(path);
    o->side = strdup(side.c_str());
    if (o->fp == nullptr || o->path == nullptr || o->side == nullptr) {
        const int err = o->fp == nullptr ? errno : ENOMEM;
        if (o->fp != nullptr)
            fclose(o->fp);
        else
            close(fd);
        unlink(side.c_str());
        release(o);
        setWhy(why, strerror(err));
        errno = err;
        return -1;
    }
    return 0;
}

int PathOutClose(tPathOut *o, int commit, const char **why)
{
    setWhy(why, "");
    if (o == nullptr || o->fp == nullptr)
        return 0;
    int err = ferror(o->fp) ? (errno != 0 ? errno : EIO) : 0;
    if (fflush(o->fp) != 0 && err == 0)
        err = errno != 0 ? errno : EIO;
    if (fclose(o->fp) != 0 && err == 0)
        err = errno != 0 ? errno : EIO;
    o->fp = nullptr;
    if (commit && err == 0 && rename(o->side, o->path) != 0)
        err = errno;
    if (!commit || err != 0)
        unlink(o->side);
    release(o);
    if (err != 0) {
        setWhy(why, strerror(err));
        errno = err;
        return -1;
    }
    return commit ? 0 : -1;
}

int PathOutOpenAppend(tPathOut *o, const char *path, const char **why)
{
    const int rc = PathOutOpen(o, path, why);
    if (rc != 0)
        return rc;
    // The old text read without following a link and without waiting on a FIFO put there meanwhile.
    const int in = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (in < 0 || fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (in >= 0)
            close(in);
        return 0;
    }
    char buf[8192];
    ssize_t n;
    while ((n = read(in, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0 && fwrite(buf, 1, (size_t)n, o->fp) != (size_t)n)
            break;
    const int err = n < 0 ? errno : ferror(o->fp) ? (errno != 0 ? errno : EIO) : 0;
    close(in);
    if (err != 0) {
        PathOutClose(o, 0, nullptr);
        setWhy(why, strerror(err));
        errno = err;
        return -1;
    }
    return 0;
}

int PathOpenLogFd(const char *path, int truncate, const char **why)
{
    return PathOpenLogFdMode(path, truncate, 0666, why);
}

int PathOpenLogFdMode(const char *path, int truncate, unsigned mode, const char **why)
{
    setWhy(why, "");
    auto refuse = [why](const char *text, int err) {
        setWhy(why, text);
        errno = err;
        return -1;
    };
    if (path == nullptr || *path == '\0')
        return refuse("no file name", EINVAL);
    struct stat st;
    if (lstat(path, &st) == 0) {
        if (S_ISLNK(st.st_mode))
            return refuse("is a symbolic link", ELOOP);
        if (S_ISDIR(st.st_mode))
            return refuse("is a directory", EISDIR);
        if (!S_ISREG(st.st_mode))
            return refuse("is no regular file", EINVAL);
    }
    // Checked again on the file opened: something put in its place meanwhile is refused as well,
    // and without waiting for a FIFO's reader.
    const int fd =
        open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, (mode_t)mode);
    if (fd < 0) {
        const int err = errno;
        return refuse(err == ELOOP ? "is a symbolic link" : err == ENXIO ? "is no regular file" : strerror(err), err);
    }
    int err = 0;
    const char *text = nullptr;
    if (fstat(fd, &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        text = "is no regular file", err = EINVAL;
    else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 || (truncate && ftruncate(fd, 0) != 0))
        err = errno;
    if (err != 0) {
        close(fd);
        return refuse(text != nullptr ? text : strerror(err), err);
    }
    return fd;
}

FILE *PathOpenLog(const char *path, int truncate, const char **why)
{
    const int fd = PathOpenLogFd(path, truncate, why);
    if (fd < 0)
        return nullptr;
    FILE *fp = fdopen(fd, "a");
    if (fp == nullptr) {
        const int err = errno;
        close(fd);
        setWhy(why, strerror(err));
        errno = err;
    }
    return fp;
}

int PathWriteWhole(const char *path, const void *data, size_t size, const char **why)
{
    tPathOut o;
    const int rc = PathOutOpen(&o, path, why);
    if (rc != 0)
        return rc;
    if (size != 0 && VQ_FWrite(data, 1, size, o.fp) != size) {
        const int err = errno != 0 ? errno : EIO;
        PathOutClose(&o, 0, nullptr);
        setWhy(why, strerror(err));
        errno = err;
        return -1;
    }
    return PathOutClose(&o, 1, why);
}

} // extern "C"
