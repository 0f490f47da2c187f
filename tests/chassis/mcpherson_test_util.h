// mcpherson_test_util.h — the strut axles in a test: the default car with its front axle the
// McPherson (or McPhersonExtend) axle of the chassis test data (a spring preloaded at the strut's
// design length), tires that give the plungers their data, and access to the axle's record and the
// interface records.
#pragma once

#include "McPhersonExtendAxle.h"
#include "axle_test_util.h"

#include <filesystem>
#include <string>
#include <vector>

namespace susptest {

using vq::mcpherson::McPhersonAxle;
using vq::mcpherson::tSide;
using vq::mcpherson::tSuspMBSModel;

// The strut axle instance behind a framework model pointer, and the one a record belongs to.
inline McPhersonAxle *instanceOf(void *model)
{
    return vq::mcpherson::mcPhersonOf(model);
}

class McPhersonTest : public AxleFileTest {
protected:
    McPhersonTest() : AxleFileTest("McPherson") {}
    void SetUp() override
    {
        AxleFileTest::SetUp();
        std::filesystem::copy_file(dataDir() + "/Data/Chassis/McPhersonExtend",
                                   project / "Data/Chassis/McPhersonExtend");
    }
    // The default car with the axle file (and keys set in it, "key=value" each) on its front.
    tInfos *mcphersonCar(const std::vector<std::string> &axleKeys = {})
    {
        tInfos *inf = defaultCar();
        InfoSetStr(inf, "SuspF.Kin.0.FName", fileWith(axleKeys).c_str());
        InfoSetStr(inf, "SuspF.Spring.l0", "0.3734");
        InfoSetTxtV(inf, "SuspF.Damp_Push", "0.0 0.0", "1.0 2500.0", nullptr);
        InfoSetTxtV(inf, "SuspF.Damp_Pull", "0.0 0.0", "1.0 2500.0", nullptr);
        // Bump and rebound stops beyond the travel the tests use.
        InfoSetStr(inf, "SuspF.Buf_Push.tz0", "0.09");
        InfoSetStr(inf, "SuspF.Buf_Pull.tz0", "-0.09");
        return inf;
    }
    // The front axle's instance and its record (null without one).
    McPhersonAxle *instance() const
    {
        return car.AxleF.KinModels.n > 0 ? vq::mcpherson::mcPhersonOf(car.AxleF.KinModels.Entries[0].MdlLeft) : nullptr;
    }
    tSuspMBSModel *axle() const { return instance() != nullptr ? &instance()->m : nullptr; }
    // The rear axle's instance (null without one).
    McPhersonAxle *rearInstance() const
    {
        return car.AxleR.KinModels.n > 0 ? instanceOf(car.AxleR.KinModels.Entries[0].MdlLeft) : nullptr;
    }
    tSuspKnCIF &IF(int side) const { return side == 0 ? car.AxleF.ModLeft.IF : car.AxleF.ModRight.IF; }
};

// The same car with the McPhersonExtend axle of the chassis test data on its front.
class McPhersonExtendTest : public McPhersonTest {
protected:
    void SetUp() override
    {
        McPhersonTest::SetUp();
        file = "McPhersonExtend";
    }
    vq::mcphersonext::tSuspMBSModel *extAxle() const
    {
        return car.AxleF.KinModels.n > 0
                   ? &vq::mcphersonext::mcPhersonExtendOf(car.AxleF.KinModels.Entries[0].MdlLeft)->x
                   : nullptr;
    }
};

} // namespace susptest
