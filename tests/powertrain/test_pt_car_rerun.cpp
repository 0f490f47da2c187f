// The conventional car run twice in one program: the second run starts from nothing of the first,
// so its result file equals the first one byte by byte, quantity by quantity.
#include "conv_car.h"
#include "core_run_util.h"

#include <algorithm>
#include <sstream>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The quantities of an erg result-file row in their order, with their sizes in bytes.
std::vector<std::pair<std::string, size_t>> ergLayout(const fs::path &erg)
{
    std::istringstream info(apptest::slurpFile(erg.string() + ".info"));
    std::map<int, std::pair<std::string, std::string>> at;
    std::string line;
    while (std::getline(info, line)) {
        int n = 0;
        char field[16] = "";
        const size_t eq = line.find(" = ");
        if (eq != std::string::npos && sscanf(line.c_str(), "File.At.%d.%15[A-Za-z]", &n, field) == 2)
            (std::string(field) == "Name" ? at[n].first : at[n].second) = line.substr(eq + 3);
    }
    const std::map<std::string, size_t> sizes = {{"Double", 8}, {"Float", 4}, {"Int", 4}, {"UInt", 4},
                                                 {"Short", 2},  {"UShort", 2}, {"Char", 1}, {"UChar", 1}};
    std::vector<std::pair<std::string, size_t>> layout;
    for (const auto &[n, nameType] : at) {
        auto it = sizes.find(nameType.second);
        layout.emplace_back(nameType.first, it != sizes.end() ? it->second : (size_t)atoi(nameType.second.c_str()));
    }
    return layout;
}

class ConvCarTwice : public coretest::CoreRun {};

TEST_F(ConvCarTwice, TheSecondRunRepeatsTheFirst)
{
    convcar::addToProject(project);
    simParams("DStore.dtFile = 0.01\nDStore.OutQuants = Time DM.* VC.* Vhcl.* PT.* Brake.* Car.*\n");
    testRun("ConvCar", convcar::testRun(60, 5));
    startUp();
    for (unsigned startNo = 2; startNo <= 3; startNo++) {
        start("ConvCar");
        SimCore.StoreMode = 2;   // the results of every run
        ASSERT_TRUE(cycleUntil([startNo] { return SimCore.State == SCState_Idle && SimCore.StartNo == startNo; }, 300))
            << sessionLog();
    }
    const std::string log = sessionLog();
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    std::vector<fs::path> ergs = apptest::resultFiles(project, ".erg");
    ASSERT_EQ(ergs.size(), 2u) << log;
    std::sort(ergs.begin(), ergs.end());   // named by their start time

    const auto layout = ergLayout(ergs[0]);
    ASSERT_EQ(ergLayout(ergs[1]), layout);
    size_t rowSize = 0;
    for (const auto &q : layout)
        rowSize += q.second;
    const std::string first = apptest::slurpFile(ergs[0]), second = apptest::slurpFile(ergs[1]);
    ASSERT_GT(layout.size(), 500u);
    ASSERT_GT(first.size(), 16 + 1000 * rowSize);   // 10.5 s every 10 ms
    ASSERT_EQ(second.size(), first.size());
    const auto diff = std::mismatch(first.begin() + 16, first.end(), second.begin() + 16);
    if (diff.first != first.end()) {
        const size_t offset = (size_t)(diff.first - first.begin()) - 16, row = offset / rowSize;
        size_t pos = offset % rowSize, q = 0;
        while (pos >= layout[q].second)
            pos -= layout[q++].second;
        ADD_FAILURE() << layout[q].first << " differs first in sample " << row << log;
    }
}

} // namespace
