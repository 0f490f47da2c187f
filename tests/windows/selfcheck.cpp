// selfcheck.cpp — the Windows cross-build's check, run under Wine by scripts/test-windows.sh: the
// platform's own table of calls (Win32) with the portable logic that runs on it, the identification
// scan of a TNO library file and the Wine test with its status-file process id. Each failed check
// prints one line; the exit code is the number of failures.
#include "PlatformCalls.h"
#include "TNOIdent.h"
#include "ZafWine.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int failures = 0;

// Prints a line for passed checks too and carries on after a failure, so later checks that need an
// earlier result must guard for it themselves.
void check(bool ok, const char *what)
{
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok)
        ++failures;
}

// The texts in angle brackets equal no expected version, so a file that cannot be written or
// opened fails the check. In those cases found keeps its old value.
std::string scanBytes(const std::string &path, const std::string &bytes, int *found)
{
    // Binary mode keeps the line ends in the bytes as given, and each call overwrites the file of
    // the one before.
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return "<no file>";
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    // Closed before it is opened again, so that the buffered bytes are in the file when the scan
    // reads it.
    std::fclose(f);
    f = PlatformCalls()->openFile(path.c_str(), "rb");
    if (f == nullptr)
        return "<not opened>";
    char version[TNO_VERSION_SIZE];
    *found = TNO_ScanIdent(f, version);
    std::fclose(f);
    return version;
}

} // namespace

int main(int argc, char **argv)
{
    const bool expectWine = argc > 1 && std::strcmp(argv[1], "--expect-wine") == 0;
    const tPlatformCalls *pc = PlatformCalls();
    check(pc == PlatformCalls_Native(), "the platform's own table is in use");

    check(pc->processId() == int(GetCurrentProcessId()), "process id");
    char host[256] = "";
    check(pc->hostName(host, sizeof host) == 0 && host[0] != '\0', "host name");
    char windir[MAX_PATH] = "";
    check(pc->windowsDirectory(windir, sizeof windir) > 0, "Windows directory");

    // PATH changed and put back as the library loader does.
    const char *path = pc->getEnv("PATH");
    // Copied, because the pointer from getEnv need not stay valid once the environment is changed.
    const std::string old = path != nullptr ? path : "";
    const std::string longer = "PATH=C:\\velmotra\\lib;" + old, saved = "PATH=" + old;
    check(pc->putEnv(longer.c_str()) == 0, "PATH extended");
    // The five characters cut off are "PATH=", leaving the bare value.
    check(pc->getEnv("PATH") != nullptr && std::string(pc->getEnv("PATH")) == longer.substr(5), "PATH reads back");
    check(pc->putEnv(saved.c_str()) == 0 && std::string(pc->getEnv("PATH")) == old, "PATH restored");

    void *k32 = pc->loadLibrary("kernel32.dll");
    check(k32 != nullptr, "kernel32.dll loads by its name");
    check(k32 != nullptr && pc->getSymbol(k32, "GetCurrentProcessId") != nullptr, "an entry is found");
    check(k32 != nullptr && pc->getSymbol(k32, "NoSuchEntryOfVelmotra") == nullptr, "a missing entry is none");
    check(k32 != nullptr && pc->unloadLibrary(k32) == 0, "unloaded");
    // The message is read directly after the failed load, before another call can replace the
    // system's last error.
    check(pc->loadLibrary("no_such_library_of_velmotra.dll") == nullptr && pc->loadingErrMsg()[0] != '\0',
          "a missing library fails with the system's text");

    char value[512] = "";
    // The buffer starts empty, so a call that reports success without writing a value still fails.
    check(pc->registryRead("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "SystemRoot", value, sizeof value) == 0 &&
              value[0] != '\0',
          "registry value read");
    check(pc->registryRead("SOFTWARE\\NoSuchKeyOfVelmotra", "x", value, sizeof value) != 0, "missing key refused");

    char cmd[] = "cmd.exe /c exit 0";
    unsigned pid = 0;
    // Here 1 means success and 0 failure, the reverse of calls such as putEnv. The process id
    // starts at 0, so a non-zero one shows that it was filled in.
    check(pc->createProcess(cmd, 0x08000000u | 0x00000200u, windir, &pid) == 1 && pid != 0, "process started");
    char bad[] = "no_such_program_of_velmotra.exe";
    check(pc->createProcess(bad, 0, nullptr, &pid) == 0, "a missing program is refused");

    char tmp[MAX_PATH] = "";
    GetTempPathA(sizeof tmp, tmp);
    // GetTempPathA ends the path with a backslash, so the file name is appended directly.
    const std::string file = std::string(tmp) + "velmotra_selfcheck.dll";
    int found = 0;
    // Each of the 70000 D's could begin the identification, and the last stands right before the
    // real one, so a false start must not swallow it. The version ends at the blank before the x.
    check(scanBytes(file, std::string(70000, 'D') + "DELFT-TYRE \r\n MF-Tyre/MF-Swift 6.2 x", &found) == "6.2" &&
              found == 1,
          "identification found past a block of D's");
    check(scanBytes(file, "MZ no identification", &found).empty() && found == 0, "no identification");
    // The file ends where the version would begin, which counts as not found and leaves the text
    // empty.
    check(scanBytes(file, "DELFT-TYRE MF-Tyre/MF-Swift ", &found).empty() && found == 0,
          "an identification without a version at the end of the file");
    check(pc->access(file.c_str(), 0) == 0 && pc->access(file.c_str(), 4) == 0, "the file exists and is readable");
    std::remove(file.c_str());

    check(running_in_wine() == (expectWine ? 1 : 0), expectWine ? "Wine detected" : "no Wine detected");
    if (expectWine)
        check(zafWineStatusPid() > 0, "the Linux process id from the status file");
    // Saved as a copy in the form putEnv takes, for the restore below.
    const char *os = pc->getEnv("OSTYPE");
    const std::string osSaved = std::string("OSTYPE=") + (os != nullptr ? os : "");
    pc->putEnv("OSTYPE=");
    // Under Wine the same call returned 1 above, so this also shows that the variable is read
    // afresh and the answer is not kept.
    check(running_in_wine() == 0, "no Wine without OSTYPE");
    pc->putEnv(osSaved.c_str());

    std::printf("%d check(s) failed\n", failures);
    return failures;
}
