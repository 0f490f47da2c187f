// PlatformCalls.cpp — the platform's own table of the calls the Windows additions make: Win32 in the
// Windows program, their POSIX counterparts elsewhere (where only tests use them).
#include "PlatformCalls.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include "PathUtils.h"
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
thread_local std::string loadingErr;

const char *nativeGetEnv(const char *name)
{
    return std::getenv(name);
}
int nativePutEnv(const char *entry)
{
    return _putenv(entry);
}
int nativeAccess(const char *path, int mode)
{
    return _access(path, mode);
}
FILE *nativeOpen(const char *path, const char *mode)
{
    return std::fopen(path, mode);
}

void *nativeLoad(const char *path)
{
    HMODULE h = LoadLibraryA(path);
    if (h == nullptr) {
        char text[512] = "";
        const DWORD code = GetLastError();
        if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                           sizeof text, nullptr) == 0)
            std::snprintf(text, sizeof text, "error %lu", static_cast<unsigned long>(code));
        // The system's texts end with a line break.
        for (size_t n = std::strlen(text); n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r'); --n)
            text[n - 1] = '\0';
        loadingErr = text;
    }
    return reinterpret_cast<void *>(h);
}
void *nativeSymbol(void *lib, const char *name)
{
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(lib), name));
}
int nativeUnload(void *lib)
{
    return FreeLibrary(static_cast<HMODULE>(lib)) ? 0 : -1;
}
const char *nativeLoadErr(void)
{
    return loadingErr.c_str();
}
unsigned nativeWinDir(char *buf, unsigned size)
{
    return GetWindowsDirectoryA(buf, size);
}

int nativeCreate(char *cmdLine, unsigned flags, const char *cwd, unsigned *pid)
{
    STARTUPINFOA si;
    std::memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    std::memset(&pi, 0, sizeof pi);
    if (!CreateProcessA(nullptr, cmdLine, nullptr, nullptr, FALSE, flags, nullptr, cwd, &si, &pi))
        return 0;
    *pid = pi.dwProcessId;
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return 1;
}

int nativeRegistry(const char *key, const char *value, char *buf, int size)
{
    HKEY h;
    if (size <= 0 || RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &h) != ERROR_SUCCESS)
        return -1;
    DWORD type = 0, len = static_cast<DWORD>(size);
    const LONG rc = RegQueryValueExA(h, value, nullptr, &type, reinterpret_cast<BYTE *>(buf), &len);
    RegCloseKey(h);
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || len == 0)
        return -1;
    buf[len < static_cast<DWORD>(size) ? len : static_cast<DWORD>(size) - 1] = '\0';
    return 0;
}

int nativeHost(char *buf, int size)
{
    DWORD len = static_cast<DWORD>(size);
    return GetComputerNameA(buf, &len) ? 0 : -1;
}
int nativePid(void)
{
    return static_cast<int>(GetCurrentProcessId());
}
#else
const char *nativeGetEnv(const char *name)
{
    return std::getenv(name);
}
// POSIX putenv keeps the text it is given: hand it a copy that stays.
int nativePutEnv(const char *entry)
{
    return putenv(strdup(entry));
}
int nativeAccess(const char *path, int mode)
{
    return ::access(path, mode == 4 ? R_OK : F_OK);
}
FILE *nativeOpen(const char *path, const char *mode)
{
    return std::fopen(path, mode);
}
void *nativeLoad(const char *path)
{
    return VQ_LoadLibrary(path);
}
void *nativeSymbol(void *lib, const char *name)
{
    return VQ_GetSymbol(lib, name);
}
int nativeUnload(void *lib)
{
    return VQ_UnloadLibrary(lib);
}
const char *nativeLoadErr(void)
{
    return VQ_LoadingErrMsg();
}
unsigned nativeWinDir(char *, unsigned)
{
    return 0;
}
int nativeCreate(char *, unsigned, const char *, unsigned *)
{
    return 0;
}
int nativeRegistry(const char *, const char *, char *, int)
{
    return -1;
}
int nativeHost(char *buf, int size)
{
    return gethostname(buf, static_cast<size_t>(size));
}
int nativePid(void)
{
    return static_cast<int>(getpid());
}
#endif

const tPlatformCalls kNative = {nativeGetEnv,   nativePutEnv, nativeAccess,  nativeOpen,   nativeLoad,
                                nativeSymbol,   nativeUnload, nativeLoadErr, nativeWinDir, nativeCreate,
                                nativeRegistry, nativeHost,   nativePid};

std::atomic<const tPlatformCalls *> current{&kNative};

} // namespace

extern "C" {

const tPlatformCalls *PlatformCalls(void)
{
    return current.load(std::memory_order_acquire);
}

const tPlatformCalls *PlatformCalls_Set(const tPlatformCalls *calls)
{
    return current.exchange(calls != nullptr ? calls : &kNative, std::memory_order_acq_rel);
}

const tPlatformCalls *PlatformCalls_Native(void)
{
    return &kNative;
}

} // extern "C"
