// FakePlatform.h — a table of platform calls for the tests of the Windows additions: environment
// and registry from maps, files from a scratch directory (a path is looked up as given, or below
// the scratch directory when it starts with a drive letter or a slash), libraries recorded with the PATH they
// were loaded under (a real library's symbols looked up), processes recorded and given the id one asks for.
#pragma once

#include "PathUtils.h"
#include "PlatformCalls.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fakeplatform {

struct LoadCall {
    std::string name;
    std::string path; // PATH while it was loaded
};

struct ProcessCall {
    std::string cmdLine, cwd;
    unsigned flags;
};

struct State {
    std::map<std::string, std::string> env;
    std::map<std::string, std::string> registry; // "key\\value"
    std::filesystem::path root;                  // where "x:/..." paths live
    std::vector<std::string> opened;
    std::vector<std::string> unopenable; // paths that exist but do not open
    int accessCalls = 0;
    std::vector<LoadCall> loads;
    std::map<std::string, void *> libraries; // file name as loaded -> handle; none fails
    std::vector<void *> realLibraries;       // handles whose symbols are looked up for real
    std::vector<void *> unloaded;            // handles unloaded (they stay loaded in truth)
    std::vector<ProcessCall> processes;
    bool processOk = true;
    unsigned processPid = 4711;
    std::string windowsDir = "C:\\WINDOWS";
    std::string host = "testhost";
    int pid = 1234;
};

inline State &state()
{
    static State s;
    return s;
}

inline std::string hostPath(const char *path)
{
    std::string p = path;
    for (char &c : p)
        if (c == '\\')
            c = '/';
    if (p.size() >= 2 && p[1] == ':')
        return (state().root / std::string(1, char(std::tolower(p[0]))) / p.substr(p.size() > 2 && p[2] == '/' ? 3 : 2))
            .string();
    if (!p.empty() && p[0] == '/')
        return (state().root / "root" / p.substr(1)).string();
    return p;
}

inline const tPlatformCalls &calls()
{
    static const tPlatformCalls c = {
        [](const char *name) -> const char * {
            auto it = state().env.find(name);
            return it == state().env.end() ? nullptr : it->second.c_str();
        },
        [](const char *entry) {
            const std::string e = entry;
            const size_t eq = e.find('=');
            if (eq == std::string::npos)
                return -1;
            if (eq + 1 == e.size())
                state().env.erase(e.substr(0, eq));
            else
                state().env[e.substr(0, eq)] = e.substr(eq + 1);
            return 0;
        },
        [](const char *path, int) {
            state().accessCalls++;
            return std::filesystem::is_regular_file(hostPath(path)) ? 0 : -1;
        },
        [](const char *path, const char *mode) -> FILE * {
            state().opened.push_back(path);
            for (const std::string &u : state().unopenable)
                if (u == path)
                    return nullptr;
            return std::fopen(hostPath(path).c_str(), mode);
        },
        [](const char *name) -> void * {
            auto it = state().env.find("PATH");
            state().loads.push_back({name, it == state().env.end() ? "<none>" : it->second});
            auto lib = state().libraries.find(name);
            return lib == state().libraries.end() ? nullptr : lib->second;
        },
        [](void *lib, const char *name) -> void * {
            for (void *real : state().realLibraries)
                if (real == lib)
                    return VQ_GetSymbol(lib, name);
            return nullptr;
        },
        [](void *lib) {
            state().unloaded.push_back(lib);
            return 0;
        },
        []() { return "the fake found no such library"; },
        [](char *buf, unsigned size) -> unsigned {
            const std::string &d = state().windowsDir;
            if (d.empty() || d.size() + 1 > size)
                return 0;
            std::snprintf(buf, size, "%s", d.c_str());
            return unsigned(d.size());
        },
        [](char *cmdLine, unsigned flags, const char *cwd, unsigned *pid) {
            state().processes.push_back({cmdLine, cwd != nullptr ? cwd : "", flags});
            if (!state().processOk)
                return 0;
            *pid = state().processPid;
            return 1;
        },
        [](const char *key, const char *value, char *buf, int size) {
            auto it = state().registry.find(std::string(key) + "\\" + value);
            if (it == state().registry.end() || int(it->second.size()) + 1 > size)
                return -1;
            std::snprintf(buf, size_t(size), "%s", it->second.c_str());
            return 0;
        },
        [](char *buf, int size) {
            std::snprintf(buf, size_t(size), "%s", state().host.c_str());
            return 0;
        },
        []() { return state().pid; },
    };
    return c;
}

// Puts the fake table in place with a fresh state for one test.
class Scope {
public:
    explicit Scope(const std::filesystem::path &root)
    {
        state() = State{};
        state().root = root;
        previous_ = PlatformCalls_Set(&calls());
    }
    ~Scope() { PlatformCalls_Set(previous_); }
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

private:
    const tPlatformCalls *previous_;
};

} // namespace fakeplatform
