// sensors_e2e_run.h — one run of the real program for the sensors' end-to-end tests: a copy of
// the example project whose Compact carries the test's sensor keys, a test run of its keys on the
// test's road, and what the run left (exit code, session log, result file).
#pragma once

#include "app_process.h"

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace sensortest {

namespace fs = std::filesystem;

struct SensorRunResult {
    fs::path project, erg;
    std::string log;
    int exitCode = -1;
    std::vector<double> col(const std::string &q) const { return apptest::ergColumn(erg, q); }
    bool has(const std::string &q) const
    {
        for (const apptest::ErgQuantity &e : apptest::ergLayout(erg))
            if (e.name == q)
                return true;
        return false;
    }
};

// The example's Compact with the sensor keys, on a road of the test's own or the example's circuit.
inline SensorRunResult run(const std::string &tag, const std::string &vehicleKeys, const std::string &testRunKeys,
                           const std::string &road = "", const std::string &simKeys = "",
                           const std::function<void(const fs::path &)> &prepare = {})
{
    SensorRunResult r;
    r.project = apptest::copyExample(tag);
    if (prepare)
        prepare(r.project);
    if (!road.empty())
        apptest::writeFile(r.project / "Data/Road/Sensors.rd6", road);
    // What to store unless the run's keys say.
    std::string storing;
    if (simKeys.find("DStore.dtFile") == std::string::npos)
        storing += "DStore.dtFile = 0.001\n";
    if (simKeys.find("DStore.OutQuants") == std::string::npos)
        storing += "DStore.OutQuants = Time Sensor.* PylonDetect.* Vhcl.* Car.Road.sRoad\n";
    apptest::writeFile(r.project / "Data/Config/SimParameters",
                       "#INFOFILE1.1 - Do not remove this line!\nFileIdent = Velmotra-SimParameters 3\n"
                       "SimParam.DeltaT = 0.001\n" +
                           storing + simKeys);
    // The test's own outline, when it gives one, in place of the car's
    std::string car;
    std::istringstream in(apptest::slurpFile(r.project / "Data/Vehicle/Compact"));
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Vehicle.OuterSkin ", 0) != 0 || vehicleKeys.find("Vehicle.OuterSkin") == std::string::npos)
            car += line + "\n";
    apptest::writeFile(r.project / "Data/Vehicle/SensorCar", car + vehicleKeys);
    apptest::addTestRun(r.project, "Run", "Vehicle = SensorCar\n" + testRunKeys);
    apptest::AppProcess app(r.project, {"-dstore", "Run"});
    r.exitCode = app.wait(120000);
    r.log = apptest::sessionLog(r.project);
    const std::vector<fs::path> ergs = apptest::resultFiles(r.project, ".erg");
    if (ergs.size() == 1)
        r.erg = ergs[0];
    return r;
}

} // namespace sensortest
