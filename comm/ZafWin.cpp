// ZafWin.cpp — what the Windows program's Zaf server does its own way: the server information it
// announces (under Wine the process id Linux gave the process, which the broker on the same Linux
// machine can see) and the broker's search and start.
#include "ZafServer.h"
#include "ZafWine.h"

#include "PlatformCalls.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

void initServerInfo(void)
{
    const tPlatformCalls *pc = PlatformCalls();
    zafsFillServerInfo(running_in_wine() ? zafWineStatusPid() : pc->processId(), pc->hostName);
}

namespace {

constexpr const char *kBrokerExe = "zafbrokerd.exe";
constexpr const char *kDefaultBrokerDir =
    "$(KVTHOME)\\bin;$(SOFTWARE\\KVT\\ZafBrokerDir);$(SOFTWARE\\KVT\\Home)\\bin;$(SystemDrive)\\KVT\\bin;"
    "$(ProgramFiles)\\KVT\\bin;$(ProgramFiles(x86))\\KVT\\bin";
constexpr unsigned kCreateFlags = 0x08000000u | 0x00000200u | 0x00000020u; // no window, own group, normal

const char *winGetEnv(const char *name)
{
    return PlatformCalls()->getEnv(name);
}
int winRegistry(const char *key, const char *value, char *buf, int size)
{
    return PlatformCalls()->registryRead(key, value, buf, size);
}
bool winReadable(const char *path)
{
    return PlatformCalls()->access(path, 4) == 0;
}

const ZafListRules kWinRules = {'\\', winGetEnv, winRegistry, winReadable, winReadable, 255};

std::string searched(const char *list)
{
    char *found = zafListPathFind(list, kBrokerExe, nullptr, kWinRules);
    std::string path = found != nullptr ? found : "";
    std::free(found);
    return path;
}

std::string locateBrokerWin()
{
    if (const char *env = winGetEnv("ZAFBROKER"); env != nullptr && winReadable(env))
        return env;
    std::string path;
    if (const char *dirs = winGetEnv("ZAFBROKERDIR"))
        path = searched(dirs);
    if (path.empty() && zafs.HaveBrokerDirs)
        path = searched(zafs.BrokerDirs.c_str());
    if (path.empty())
        path = searched(kDefaultBrokerDir);
    if (path.empty())
        if (const char *p = winGetEnv("PATH"))
            path = searched(p);
    return path;
}

// A version word as x.y.z in x 10000 + y 100 + z: each component is the number where the word
// stands, the next one the number behind the next "." further on, whatever lies between them (a
// pre-release's "1.2b.3" counts its 3); missing components count 0.
int versionOfWord(const char *word)
{
    int version = 0, parts = 0;
    for (const char *p = word; parts < 3 && std::isdigit(static_cast<unsigned char>(*p));) {
        int num = 0;
        for (const char *d = p; std::isdigit(static_cast<unsigned char>(*d)) && num < 100000; ++d)
            num = num * 10 + (*d - '0');
        version = version * 100 + num;
        if (++parts == 3 || (p = std::strchr(p, '.')) == nullptr)
            break;
        ++p;
    }
    for (; parts < 3; ++parts)
        version *= 100;
    return version;
}

int fileVersionWin(const char *path)
{
    FILE *f = PlatformCalls()->openFile(path, "rb");
    if (f == nullptr)
        return -1;
    char ident[128];
    int version = 0;
    while (_zaf_ust_read_libident(f, ident, sizeof ident) > 0) {
        if (std::strncmp(ident, "ZAF ", 4) != 0)
            continue;
        char word[64] = "";
        if (std::sscanf(ident, "%*s %*s %63s", word) == 1)
            version = versionOfWord(word);
        break;
    }
    std::fclose(f);
    return version;
}

int startBrokerExecutable(const std::string &path)
{
    const tPlatformCalls *pc = PlatformCalls();
    zafs.BrokerStatus = -1;
    // The broker finds its own path there; the entry stays for every process started later.
    pc->putEnv(("ZAFBROKER=" + path).c_str());
    // The root of the Windows directory's drive: nothing of ours stays the broker's directory.
    char winDir[261] = "";
    const char *cwd = nullptr;
    std::string root;
    if (pc->windowsDirectory(winDir, sizeof winDir) > 0) {
        if (const char *bs = std::strchr(winDir, '\\')) {
            root.assign(winDir, size_t(bs - winDir) + 1);
            cwd = root.c_str();
        }
    }
    std::string cmdLine = "\"" + path + "\"";
    unsigned pid = 0;
    if (pc->createProcess(cmdLine.data(), kCreateFlags, cwd, &pid) && pid != 0) {
        ZafSleep_ms(1000);
        zafs.BrokerStatus = 1;
    }
    return 0;
}

} // namespace

const ZafBrokerOps &zafBrokerOpsWin(void)
{
    static const ZafBrokerOps ops = {running_in_wine, zafLocalBrokerRunning, zafsRunningBrokerVersion, locateBrokerWin,
                                     fileVersionWin,  zafsQuitRunningBroker, startBrokerExecutable};
    return ops;
}
