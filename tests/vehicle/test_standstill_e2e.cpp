// A braked car at rest stays at rest, in the real program: the example's Compact on each tire kind
// (Magic Formula 6.1 and 5.2 with their relaxation lengths, KVTTIRE, RTTire), standing on its brake
// pedal or its parking brake with the steering wheel at 90 degrees, and braked to rest from 30 km/h
// with the wheels straight. Neither sways nor creeps: under 1 mm/s and 5 mm over a minute.
#include "app_process.h"
#include "straight_road.h"

#include "LinMap2D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

using apptest::AppProcess;
namespace fs = std::filesystem;

namespace {

// An RTTire characteristic file of a tire like the Compact's: linear maps over load and slip of a
// saturating force (about 15 N per N and unit slip, a friction near 1.2) and aligning torque.
void writeRTTireFile(const fs::path &file)
{
    const std::vector<float> loads = {0, 2000, 4000, 8000};
    const std::vector<float> slips = {-1, -0.4f, -0.2f, -0.1f, -0.05f, -0.02f, 0, 0.02f, 0.05f, 0.1f, 0.2f, 0.4f, 1};
    auto curve = [](int slot, float fz, float s) {
        switch (slot) {
        case 1: return fz * 12 * s / (1 + 10 * std::fabs(s));  // lateral
        case 4: return fz * 0.5f * s / (1 + 30 * s * s);       // aligning
        default: return fz * 15 * s / (1 + 12 * std::fabs(s)); // first, driving, braking
        }
    };
    std::vector<unsigned char> head(180, 0);
    const uint32_t magic = 0x88223303u;
    const int version = 2, kind = 1;
    std::memcpy(&head[0], &magic, 4);
    std::memcpy(&head[4], "KVT-TIRE/RT", 12);
    std::memcpy(&head[84], &version, 4);
    std::memcpy(&head[168], &kind, 4);
    for (int slot = 0; slot < 5; slot++)
        head[172 + size_t(slot)] = 1;
    FILE *fp = std::fopen(file.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    std::fwrite(head.data(), 1, head.size(), fp);
    for (int slot = 0; slot < 5; slot++) {
        std::vector<float> z;
        for (float s : slips)
            for (float fz : loads)
                z.push_back(curve(slot, fz, s));
        tLinMap2D *map = LM2DInit(loads.data(), int(loads.size()), slips.data(), int(slips.size()), z.data(), 0, 0);
        ASSERT_NE(map, nullptr);
        LM2DWrite(fp, map);
        LM2DDelete(map);
    }
    std::fclose(fp);
}

struct TireKind {
    const char *name, *file; // the tire parameter file named by the car
};
const TireKind kTires[] = {
    {"MF 6.1 with relaxation", "Compact_MF61"},
    {"MF 5.2 with relaxation", "Compact_MF52"},
    {"KVTTIRE", "Compact_KVT"},
    {"RTTire", "Compact_RT"},
};

// The example project with a car per tire kind ("Compact_<file>") and the road.
fs::path standingProject()
{
    const fs::path project = apptest::copyExample("standstill");
    apptest::writeFile(project / "Data/Road/Straight.rd6", vhcltest::kStraightRoad);
    fs::copy_file(fs::path(VQ_TEST_DATA_DIR) / "kvttire/compact_205_60R15.itf",
                  project / "Data/Tire/compact_205_60R15.itf");
    apptest::writeFile(project / "Data/Tire/Compact_KVT", "#INFOFILE1.1 - Do not remove this line!\n"
                                                          "FileIdent = Velmotra-Tire-KVTTIRE 2\n"
                                                          "ITFName = compact_205_60R15.itf\n");
    std::string mf52 = apptest::slurpFile(fs::path(VQ_TEST_DATA_DIR) / "tire/mf52_a.keys");
    const size_t mode = mf52.find("Model.USE_MODE = ");
    EXPECT_NE(mode, std::string::npos);
    mf52.replace(mode, mf52.find('\n', mode) - mode, "Model.USE_MODE = 14");
    apptest::writeFile(project / "Data/Tire/Compact_MF52", mf52 + "Side = left\n");
    writeRTTireFile(project / "Data/Tire/Compact_RT.bin");
    apptest::writeFile(project / "Data/Tire/Compact_RT", "#INFOFILE1.1 - Do not remove this line!\n"
                                                         "FileIdent = Velmotra-Tire-RTTire 3\n"
                                                         "BinFName = Compact_RT.bin\nmuRoad = 1\n");
    const std::string car = apptest::slurpFile(project / "Data/Vehicle/Compact");
    for (const TireKind &k : kTires) {
        std::string c = car;
        for (size_t at = c.find("Compact_MF61"); at != std::string::npos; at = c.find("Compact_MF61", at + 1))
            c.replace(at, 12, k.file);
        apptest::writeFile(project / "Data/Vehicle" / (std::string("Car_") + k.file), c);
    }
    return project;
}

struct Scene {
    const char *name;
    double standFrom; // s: the car stands from here on, settled from steering or stopping
    const char *keys; // start speed and the one maneuver
};
const Scene kScenes[] = {
    {"on the brake pedal, steered", 5,
     "DrivMan.Init.Velocity = 0\nDrivMan.0.TimeLimit = 60\nDrivMan.0.LatDyn = Step 90 0 1 abs 1\n"
     "DrivMan.0.LongDyn = Manual\nDrivMan.0.Brake = 1\n"},
    {"on the parking brake, steered", 5,
     "DrivMan.Init.Velocity = 0\nDrivMan.0.TimeLimit = 60\nDrivMan.0.LatDyn = Step 90 0 1 abs 1\n"
     "DrivMan.0.LongDyn = Manual\nDrivMan.0.BrakePark = 1\n"},
    {"braked to rest from 30 km/h", 8,
     "DrivMan.Init.Velocity = 30\nDrivMan.Init.GearNo = 2\nDrivMan.0.TimeLimit = 65\nDrivMan.0.LatDyn = Step 0\n"
     "DrivMan.0.LongDyn = Manual\nDrivMan.0.Brake = 0.6 0 0.5\nDrivMan.0.Clutch = 1 0 0.2\n"},
};

TEST(StandStill, ABrakedCarAtRestStaysAtRestOnEveryTireKind)
{
    const fs::path project = standingProject();
    for (const TireKind &tire : kTires) {
        // The scenes of one tire kind run side by side, each in a directory of its own.
        std::vector<std::unique_ptr<AppProcess>> apps;
        for (size_t n = 0; n < std::size(kScenes); n++) {
            const std::string name = std::string(tire.file) + "_" + std::to_string(n);
            apptest::addTestRun(project, name,
                                std::string("Vehicle = Car_") + tire.file +
                                    "\nRoad.FName = Straight.rd6\nRoad.VhclRoute = Straight\n"
                                    "Road.VhclStartPos = 20 -1.75 0\nDrivMan.nDMan = 1\n" +
                                    kScenes[n].keys + "DStore.OutQuants = Time Car.Fr1.tx Car.Fr1.ty Car.vx Car.vy\n");
            apps.push_back(std::make_unique<AppProcess>(
                project, std::vector<std::string>{"-dstore", "-simoutput", "Runs/" + name + "/SimOutput", name}));
        }
        for (size_t n = 0; n < std::size(kScenes); n++) {
            SCOPED_TRACE(std::string(tire.name) + ", " + kScenes[n].name);
            const int rc = apps[n]->wait(300000);
            const fs::path out = project / "Runs" / (std::string(tire.file) + "_" + std::to_string(n));
            ASSERT_EQ(rc, 0) << apps[n]->output();
            const std::vector<fs::path> ergs = apptest::resultFiles(out, ".erg");
            ASSERT_EQ(ergs.size(), 1u);
            const auto t = apptest::ergColumn(ergs[0], "Time"), x = apptest::ergColumn(ergs[0], "Car.Fr1.tx"),
                       y = apptest::ergColumn(ergs[0], "Car.Fr1.ty"), vx = apptest::ergColumn(ergs[0], "Car.vx"),
                       vy = apptest::ergColumn(ergs[0], "Car.vy");
            ASSERT_GT(t.size(), 5000u);
            ASSERT_GE(t.back(), 59.9);
            const size_t first = size_t(std::lower_bound(t.begin(), t.end(), kScenes[n].standFrom) - t.begin());
            double speed = 0, drift = 0;
            for (size_t i = first; i < t.size(); i++) {
                speed = std::max(speed, std::hypot(vx[i], vy[i]));
                drift = std::max(drift, std::hypot(x[i] - x[first], y[i] - y[first]));
            }
            EXPECT_LT(speed, 1e-3);
            EXPECT_LT(drift, 5e-3);
        }
    }
}

} // namespace
