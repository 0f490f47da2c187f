// test_ddict_util.cpp — scratch paths and file reading of the dictionary tests.
#include "test_ddict_util.h"

#include "PathUtils.h"

#include <fstream>
#include <sstream>

namespace ddtest {

std::string scratchPath(const std::string &name)
{
    // Tests run in parallel processes: each test has a directory of its own.
    std::string test = "none";
    if (const testing::TestInfo *t = testing::UnitTest::GetInstance()->current_test_info())
        test = std::string(t->test_suite_name()) + "." + t->name();
    for (char &c : test)
        if (c == '/')
            c = '_';
    const std::string path = std::string(VQ_TEST_BINARY_DIR) + "/scratch/" + test + "/" + name;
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
