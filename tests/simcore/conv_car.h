// conv_car.h — a conventional front-driven car for runs of the real program: its vehicle data set
// (tests/data/vehicle/ConvCar), its Magic Formula tire, five kilometres of straight road, and the
// maneuver list that drives away, holds a speed with the speed controller and brakes to a stop.
#pragma once

#include "app_process.h"

#include <map>
#include <sstream>
#include <string>

namespace convcar {

namespace fs = std::filesystem;

inline constexpr const char *kRoad = "#INFOFILE1.1 - Do not remove this line!\nFileIdent = KVTRoad 6.0\n"
                                     "Link.0.Node0 = 0 0 0 0\nLink.0.Seg.0.Type = Straight\n"
                                     "Link.0.Seg.0.Param = 5000\nLink.0.LaneSection.0.Start = 0\n"
                                     "Link.0.LaneSection.0.LaneL.0 = 0 3.5 3.5 0 0 0 0\n"
                                     "Link.0.LaneSection.0.LaneR.0 = 0 3.5 3.5 0 0 0 0\n"
                                     "Route.0.Name = Straight\nRoute.0.LinkList:\n\t0 0\n";

// The MF 5.2 test tire as the car's tire: its own side named so that the right tires are mirrored,
// the relaxation lengths on (USE_MODE 14; 4 for the steady-state tire), and a radius of 0.31 m
// that puts 100 km/h into fourth gear.
inline std::string tire(int useMode = 14)
{
    std::istringstream in(apptest::slurpFile(fs::path(VQ_TEST_DATA_DIR) / "tire/mf52_a.keys"));
    const std::map<std::string, std::string> changed = {{"Model.USE_MODE", std::to_string(useMode)},
                                                        {"Dim.UNLOADED_RADIUS", "0.31"}};
    std::string out, line;
    int replaced = 0;
    while (std::getline(in, line)) {
        const std::string key = line.substr(0, line.find(" = "));
        auto it = changed.find(key);
        if (it != changed.end()) {
            line = key + " = " + it->second;
            replaced++;
        }
        out += line + "\n";
    }
    EXPECT_EQ(replaced, 2);
    return out + "Side = left\n";
}

// The road, the tire and the vehicle "ConvCar" in the project.
inline void addToProject(const fs::path &project)
{
    apptest::writeFile(project / "Data/Road/Straight.rd6", kRoad);
    apptest::writeFile(project / "Data/Tire/ConvCar_MF52", tire());
    apptest::writeFile(project / "Data/Vehicle/ConvCar",
                       apptest::slurpFile(fs::path(VQ_TEST_DATA_DIR) / "vehicle/ConvCar"));
}

// Maneuver 0 (1.5 s): first gear, gas 0.6, the clutch released over 1 s. Maneuver 1: the speed
// controller at kmh for holdTime seconds, shifting the manual gearbox. Maneuver 2 (8 s): clutch pressed within 0.2 s,
// brake pedal 0.4 within 0.5 s.
inline std::string testRun(int kmh, int holdTime)
{
    return "Vehicle = ConvCar\nRoad.FName = Straight.rd6\nRoad.VhclRoute = Straight\n"
           "DrivMan.Init.Velocity = 0\nDrivMan.nDMan = 3\n"
           "DrivMan.0.TimeLimit = 1.5\nDrivMan.0.LatDyn = Step 0\n"
           "DrivMan.0.LongDyn = Manual\nDrivMan.0.Gear = 1 0 0\n"
           "DrivMan.0.Clutch = 0 0 1\nDrivMan.0.Gas = 0.6 0 0\n"
           "DrivMan.1.TimeLimit = " +
           std::to_string(holdTime) +
           "\nDrivMan.1.LatDyn = Step 0\n"
           "DrivMan.1.LongDyn = VelControl " +
           std::to_string(kmh) +
           " 0 1 0 1 0\n"
           "DrivMan.2.TimeLimit = 8\nDrivMan.2.LatDyn = Step 0\n"
           "DrivMan.2.LongDyn = Manual\nDrivMan.2.Gas = 0 0 0\n"
           "DrivMan.2.Clutch = 1 0 0.2\nDrivMan.2.Brake = 0.4 0 0.5\n";
}

} // namespace convcar
