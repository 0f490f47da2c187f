// PathUtils.h — path and environment services: joining and normalising paths, directories, file
// times and sizes, opening a named file only when it is a regular one, writing an output file
// whole (beside, then renamed), the installation root and product directory, environment
// variables, and loading shared libraries at run time with a readable error text.
#pragma once

#include <stddef.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The texts returned by PathJoin, PathAbsolute, PathNormalize and PathDirName live in static
   buffers that the next call of the same function overwrites; copy what you keep. Paths longer
   than 4096 characters are cut to that length. */
char *PathJoin(int n, ...);
char *PathConv2HS(const char *path);  /* new copy, owned by the caller */
char *PathConv2KVF(const char *path); /* new copy, owned by the caller */
int PathIsAbsolute(const char *path);
char *PathAbsolute(const char *path);
char *PathNormalize(const char *path);
const char *PathTail(const char *path);
char *PathDirName(const char *path);
int PathIsDir(const char *path);
int PathIsFile(const char *path);
long PathModTime(const char *path);
long PathFileSize(const char *path);
int PathIsSameFile(const char *path1, const char *path2);
/* Opens a named file for reading (mode "r" or "rb") only when it is a regular file, without
   blocking on a FIFO or a device on the way: every reader of a file a user names opens it so. None
   on failure; *why (when given) then says why in a few words ("is a directory", "is no regular
   file", the system's reason), a static text. */
FILE *PathOpenRegular(const char *path, const char *mode, const char **why);
int PathOpenRegularFd(const char *path, const char **why); /* the same as a descriptor, or -1 */
/* Writing an output file whole: PathOutOpen opens out->fp on a new file beside path (created
   exclusively, never through a link; an existing file's permissions kept); PathOutClose closes it
   and, with commit nonzero and no write error, renames it over path (a link there is replaced,
   never followed), else removes it. So a reader or a program killed meanwhile finds the old file
   or the new one whole. A directory, FIFO or device at path, or a link leading to one, is refused
   (-2) and left as it is; a file its owner may not write stays as it is (-1). 0 on success, else negative with errno and *why (when given) set
   to the reason in a few words, a static text. */
typedef struct tPathOut {
    FILE *fp;   /* write here */
    char *path; /* the target and the new file beside it, owned until PathOutClose */
    char *side;
} tPathOut;
int PathOutOpen(tPathOut *out, const char *path, const char **why);
int PathOutClose(tPathOut *out, int commit, const char **why);
/* As PathOutOpen, the new file starting with the old one's text, so that what follows is added to
   it; only a regular file's text is taken, never a link's target. */
int PathOutOpenAppend(tPathOut *out, const char *path, const char **why);
/* The whole text at once, as above. */
int PathWriteWhole(const char *path, const void *data, size_t size, const char **why);
/* A log that stays open while it grows: path opened for writing at its end (emptied first when
   truncate is nonzero), created when missing; never through a link, and a link, directory, FIFO or
   device in its place is refused without blocking ("is a symbolic link", "is a directory", "is no
   regular file"). The stream or descriptor, else none (-1) with errno and *why (when given) set to
   the reason, a static text. */
FILE *PathOpenLog(const char *path, int truncate, const char **why);
int PathOpenLogFd(const char *path, int truncate, const char **why);
/* The same; a file it creates gets the permissions mode (less the umask) instead of 0666. */
int PathOpenLogFdMode(const char *path, int truncate, unsigned mode, const char **why);
int PathCreate(const char *dirPath);
int PathCreateWOFN(const char *filePath);
int PathOfExecutable(char *buf, int size);

char *FindKVTHome(void); /* owned copy */
char *FindProductDir(const char *root, const char *productName, const char *arch,
                     const char *version); /* owned copy or none */
int VQ_PutEnv(const char *name, const char *value);

void *VQ_LoadLibrary(const char *path);
void *VQ_GetSymbol(void *handle, const char *name);
int VQ_UnloadLibrary(void *handle);
const char *VQ_LoadingErrMsg(void);

int HostIsBigEndian(void);
void EnvUtils_Cleanup(void);

#ifdef __cplusplus
}
#endif
