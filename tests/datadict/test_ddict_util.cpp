// test_ddict_util.cpp — scratch paths and file reading of the dictionary tests.
#include "test_ddict_util.h"

#include "PathUtils.h"
#include "VqTestScratch.h"

#include <fstream>
#include <sstream>

namespace ddtest {

std::string scratchPath(const std::string &name)
{
    // The running test's own directory, emptied when the test first asks for it.
    static std::string test, dir;
    const testing::TestInfo *t = testing::UnitTest::GetInstance()->current_test_info();
    const std::string now = t ? std::string(t->test_suite_name()) + "." + t->name() : "global";
    if (now != test) {
        test = now;
        dir = vqtest::ScratchDir().string();
    }
    const std::string path = dir + "/" + name;
    PathCreateWOFN(path.c_str());
    return path;
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace ddtest
