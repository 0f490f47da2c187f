// axle_test_util.h — a multibody axle kind in a test: a project of its own with the kind's data file
// of the chassis test data, copies of that file with keys set, tires that give the plungers their
// data, and the car record cleared again between cases.
#pragma once

#include "VqTestScratch.h"
#include "susp_test_util.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace susptest {

class AxleFileTest : public SuspTest {
protected:
    explicit AxleFileTest(const char *file) : file(file) {}
    void SetUp() override
    {
        SuspTest::SetUp();
        // A project of its own: the axle's file variants are written into its Chassis directory.
        project = vqtest::ScratchDir();
        std::filesystem::create_directories(project / "Data/Chassis");
        std::filesystem::copy_file(dataDir() + "/Data/Chassis/" + file, project / "Data/Chassis" / file);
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
    // A copy of the axle file with keys set ("key=value") or removed ("key"), in the project.
    std::string fileWith(const std::vector<std::string> &keys)
    {
        if (keys.empty())
            return file;
        tInfos *f = InfoNew();
        const std::string src = (project / "Data/Chassis" / file).string();
        EXPECT_EQ(iRead2(nullptr, f, src.c_str(), "test"), 0);
        for (const std::string &kv : keys) {
            const size_t eq = kv.find('=');
            if (eq == std::string::npos)
                InfoDelKey(f, kv.c_str());
            else
                InfoSetStr(f, kv.substr(0, eq).c_str(), kv.substr(eq + 1).c_str());
        }
        const std::string name = file + "_" + std::to_string(++copies);
        EXPECT_EQ(InfoWrite(f, (project / "Data/Chassis" / name).c_str()), 0);
        InfoDelete(f);
        return name;
    }

    std::string file;
    std::filesystem::path project;
    tInfos *tire = nullptr;
    int copies = 0;
};

// A float of an animation message, sent big-endian.
inline float animFloat(const unsigned char *msg, int offset)
{
    const uint32_t u = (uint32_t)msg[offset] << 24 | (uint32_t)msg[offset + 1] << 16 | (uint32_t)msg[offset + 2] << 8 |
                       msg[offset + 3];
    float v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

// A multibody axle kind's data file of the chassis test data and how the default car takes it.
struct AxleCase {
    const char *file;     // the kind's data file of the chassis test data
    bool front;           // on the front axle, else on the rear
    const char *springL0; // the spring's length at the design position
    const char *integrator;
};

// Every multibody axle kind on its axle of the chassis test data, with either integrator.
inline const AxleCase axleCases[] = {
    {"McPherson", true, "0.3734", "LEIF"},
    {"McPherson", true, "0.3734", "Explicit"},
    {"McPhersonExtend", true, "0.3734", "LEIF"},
    {"McPhersonExtend", true, "0.3734", "Explicit"},
    {"DoubleWishbone", true, "0.48", "LEIF"},
    {"DoubleWishbone", true, "0.48", "Explicit"},
    {"DoubleWishboneExtend", true, "0.48", "LEIF"},
    {"DoubleWishboneExtend", true, "0.48", "Explicit"},
    {"FourLink", false, "0.3", "LEIF"},
    {"FourLink", false, "0.3", "Explicit"},
    {"FourLinkExtend", false, "0.3", "LEIF"},
    {"FourLinkExtend", false, "0.3", "Explicit"},
    {"TwistBeam", false, "0.3", "LEIF"},
    {"TwistBeam", false, "0.3", "Explicit"},
    {"TwistBeamExtend", false, "0.3", "LEIF"},
    {"TwistBeamExtend", false, "0.3", "Explicit"},
};

} // namespace susptest
