// test_ddict_util.cpp — scratch paths and file reading of the dictionary tests.
#include "test_ddict_util.h"

#include "PathUtils.h"

#include <fstream>
#include <sstream>

namespace ddtest {

std::string scratchPath(const std::string &name)
{
    const std::string path = std::string(VQ_TEST_BINARY_DIR) + "/scratch/" + name;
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
