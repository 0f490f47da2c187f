// ZafWine.cpp — the test for a run of the Windows program under Wine, and the process id of the
// Linux process status file there. The status file is named by a relative Wine path, so it is read
// through the platform calls like every other file of these additions.
#include "ZafWine.h"

#include "PlatformCalls.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {
constexpr const char *kWineStatus = "z:/proc/self/status";
}

int running_in_wine(void)
{
    const tPlatformCalls *pc = PlatformCalls();
    const char *os = pc->getEnv("OSTYPE");
    if (os == nullptr || std::strcmp(os, "linux") != 0)
        return 0;
    return pc->access(kWineStatus, 0) == 0 ? 1 : 0;
}

int zafWineStatusPid(void)
{
    FILE *f = PlatformCalls()->openFile(kWineStatus, "r");
    if (f == nullptr)
        return 0;
    // Reads of at most 127 characters: a longer line comes in pieces, each tested on its own.
    char line[128];
    int pid = 0;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, "Pid:", 4) != 0)
            continue;
        const char *p = line + 4;
        while (*p == ' ' || *p == '\t')
            ++p;
        long v = 0;
        for (; std::isdigit(static_cast<unsigned char>(*p)) && v < 1000000000L; ++p)
            v = v * 10 + (*p - '0');
        pid = int(v);
        break;
    }
    std::fclose(f);
    return pid;
}
