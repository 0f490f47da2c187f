// Every multibody axle kind's equation tables, as the kind builds them for the default car from the
// chassis test data with either integrator, against their twins that take the evaluator's general
// way everywhere: the shorter ways (the joints' fixed shapes, the carriers, the mass sums kept, the
// idle loads skipped, the pattern's implicit terms) give the same bits at every state.
#include "axle_test_util.h"
#include "common/MBTreeTwin.h"

#include "MBTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace susptest;

std::vector<vq::mbt::Model *> finished; // the tables finalize() finished while the axle was made

void collect(vq::mbt::Model &m)
{
    finished.push_back(&m);
}

class AxleGeneralWay : public AxleFileTest, public testing::WithParamInterface<AxleCase> {
protected:
    AxleGeneralWay() : AxleFileTest(GetParam().file) {}
    void TearDown() override
    {
        vq::mbt::tableFinalized = nullptr;
        finished.clear();
        AxleFileTest::TearDown();
    }
};

TEST_P(AxleGeneralWay, ShorterWaysGiveTheGeneralWaysBits)
{
    const AxleCase &c = GetParam();
    tInfos *inf = defaultCar();
    const std::string s = c.front ? "SuspF." : "SuspR.";
    InfoSetStr(inf, (s + "Kin.0.FName").c_str(), fileWith({std::string("Integrator=") + c.integrator}).c_str());
    InfoSetStr(inf, (s + "Spring.l0").c_str(), c.springL0);
    InfoSetTxtV(inf, (s + "Damp_Push").c_str(), "0.0 0.0", "1.0 2500.0", nullptr);
    InfoSetTxtV(inf, (s + "Damp_Pull").c_str(), "0.0 0.0", "1.0 2500.0", nullptr);
    vq::mbt::tableFinalized = collect;
    ASSERT_EQ(create(inf), 0) << c.file;
    vq::mbt::tableFinalized = nullptr;
    ASSERT_FALSE(finished.empty()) << c.file << " built no table";
    for (vq::mbt::Model *m : finished)
        mbtwin::expectGeneralTwinAgrees(*m, std::string(c.file) + " " + c.integrator + " table " + m->name);
}

INSTANTIATE_TEST_SUITE_P(Kinds, AxleGeneralWay, testing::ValuesIn(axleCases),
                         [](const testing::TestParamInfo<AxleCase> &p) {
                             return std::string(p.param.file) + "_" + p.param.integrator;
                         });

} // namespace
