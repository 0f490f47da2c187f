// test_info_util.h — small helpers shared by the infofile tests: a handle that deletes itself,
// reading from a string, writing to a string through a scratch file, and the parse-error list.
#pragma once

#include "InfoUtils.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace infotest {

// Owns one tInfos for the length of a scope. Copying is forbidden because both copies would delete
// the same pointer.
struct Handle {
    tInfos *h = InfoNew();
    Handle() = default;
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    ~Handle() { InfoDelete(h); }
    // Lets a Handle stand wherever a tInfos pointer is expected; the ownership stays with the
    // Handle.
    operator tInfos *() const { return h; }
};

inline const std::string kHead11 = "#INFOFILE1.1 - Do not remove this line!\n";
inline const std::string kHead10 = "#INFOFILE1 - Do not remove this line!\n";

inline int readText(tInfos *h, const std::string &text)
{
    // The length is passed along, so the text may contain NUL bytes.
    return InfoReadMem(nullptr, h, text.data(), text.size());
}

inline std::string slurp(const std::string &path)
{
    // Binary mode keeps line ends as they are on disk, so comparisons are exact. A file that
    // cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void spit(const std::string &path, const std::string &text)
{
    // The stream is closed on return, so a read that follows sees the whole text.
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::string scratch(const std::string &name)
{
    return std::string(VQ_TEST_BINARY_DIR) + "/" + name;
}
inline std::string fixture(const std::string &name)
{
    return std::string(VQ_TEST_DATA_DIR) + "/foundation/info/" + name;
}

// A scratch path of its own for every call: tests run in parallel processes.
inline std::string uniqueScratch()
{
    // The counter separates the calls within one process, and the test's name separates the
    // processes. A "/" in the name of a parameterised test would otherwise act as a directory.
    static int n = 0;
    const testing::TestInfo *t = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = t ? std::string(t->test_suite_name()) + "." + t->name() : "outside";
    for (char &c : name)
        if (c == '/')
            c = '_';
    return scratch(name + "." + std::to_string(++n) + ".info");
}

inline std::string written(tInfos *h, bool v1 = false)
{
    std::string path = uniqueScratch();
    // A failed write gives a text that matches no expected file content.
    if ((v1 ? InfoWrite_v1(h, path.c_str()) : InfoWrite(h, path.c_str())) != 0)
        return "<write failed>";
    return slurp(path);
}

// The parse errors of the last read as (line number, message).
inline std::vector<std::pair<int, std::string>> errors(tInfoErrMsg *e)
{
    std::vector<std::pair<int, std::string>> out;
    for (; e; e = e->Next)
        out.emplace_back(e->LineNo, e->Msg);
    return out;
}

inline std::string str(tInfos *h, const char *key)
{
    const char *v = nullptr;
    return InfoGetStr(&v, h, key) == 0 ? std::string(v) : std::string("<none>");
}

inline std::vector<std::string> txt(tInfos *h, const char *key)
{
    char **lines = nullptr;
    std::vector<std::string> out;
    if (InfoGetTxt(&lines, h, key) != 0)
        return {"<none>"};
    for (char **p = lines; *p; ++p)
        out.emplace_back(*p);
    // Text lines are released with one free, whereas the key list in keys() needs InfoFreeTxt.
    free(lines);
    return out;
}

inline std::vector<std::string> keys(tInfos *h, const char *prefix, int type)
{
    std::vector<std::string> out;
    char **k = InfoListKeys(h, prefix, type);
    if (!k)
        return {"<none>"};
    for (char **p = k; *p; ++p)
        out.emplace_back(*p);
    InfoFreeTxt(k);
    return out;
}

} // namespace infotest
