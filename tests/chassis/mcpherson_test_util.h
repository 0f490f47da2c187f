// mcpherson_test_util.h — the strut axles in a test: the default car with its front axle the
// McPherson (or McPhersonExtend) axle of the chassis test data (a spring preloaded at the strut's
// design length), tires that give the plungers their data, and access to the axle's record and the
// interface records.
#pragma once

#include "McPhersonEq.h"
#include "McPhersonExtendEq.h"
#include "VqTestScratch.h"
#include "susp_test_util.h"

#include <filesystem>
#include <string>
#include <vector>

namespace susptest {

using vq::mcpherson::tSide;
using vq::mcpherson::tSuspMBSModel;

class McPhersonTest : public SuspTest {
protected:
    void SetUp() override
    {
        SuspTest::SetUp();
        // A project of its own: the axle's file variants are written into its Chassis directory.
        project = vqtest::ScratchDir();
        std::filesystem::create_directories(project / "Data/Chassis");
        for (const char *f : {"McPherson", "McPhersonExtend"})
            std::filesystem::copy_file(dataDir() + "/Data/Chassis/" + f, project / "Data/Chassis" / f);
        appDir = project.string();
        SimCore.AppDir = appDir.data();
        tire = InfoNew();
        InfoSetStr(tire, "NomRadius", "0.3");
        InfoSetStr(tire, "RimRadius", "0.19");
        InfoSetStr(tire, "Radial.Stiffness", "200000");
        giveTires();
    }
    // The car record cleared again, its tires with their data.
    void resetAxle()
    {
        Car_Susp_Delete();
        BdyFrame_Init();
        resetCar(4);
        giveTires();
    }
    void giveTires()
    {
        for (int i = 0; i < 4; i++)
            car.pTire[i]->Param = tire;
    }
    void TearDown() override
    {
        SuspTest::TearDown();
        for (int i = 0; i < 4; i++)
            car.pTire[i]->Param = nullptr;
        InfoDelete(tire);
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
    // A copy of the axle file with keys set (a key alone is deleted), in the project's chassis
    // directory.
    std::string fileWith(const std::vector<std::string> &keys)
    {
        if (keys.empty())
            return base;
        tInfos *f = InfoNew();
        const std::string src = (project / "Data/Chassis" / base).string();
        EXPECT_EQ(iRead2(nullptr, f, src.c_str(), "test"), 0);
        for (const std::string &kv : keys) {
            const size_t eq = kv.find('=');
            if (eq == std::string::npos)
                InfoDelKey(f, kv.c_str());
            else
                InfoSetStr(f, kv.substr(0, eq).c_str(), kv.substr(eq + 1).c_str());
        }
        const std::string name = base + "_" + std::to_string(++copies);
        EXPECT_EQ(InfoWrite(f, (project / "Data/Chassis" / name).c_str()), 0);
        InfoDelete(f);
        return name;
    }
    tSuspMBSModel *axle() const
    {
        return car.AxleF.KinModels.n > 0 ? static_cast<tSuspMBSModel *>(car.AxleF.KinModels.Entries[0].MdlLeft)
                                         : nullptr;
    }
    tSuspKnCIF &IF(int side) const { return side == 0 ? car.AxleF.ModLeft.IF : car.AxleF.ModRight.IF; }

    std::filesystem::path project;
    std::string base = "McPherson";   // the axle file
    tInfos *tire = nullptr;
    int copies = 0;
};

// The same car with the McPhersonExtend axle of the chassis test data on its front.
class McPhersonExtendTest : public McPhersonTest {
protected:
    void SetUp() override
    {
        McPhersonTest::SetUp();
        base = "McPhersonExtend";
    }
    vq::mcphext::tSuspMBSModel *extAxle() const
    {
        return car.AxleF.KinModels.n > 0
                   ? static_cast<vq::mcphext::tSuspMBSModel *>(car.AxleF.KinModels.Entries[0].MdlLeft)
                   : nullptr;
    }
};

} // namespace susptest
