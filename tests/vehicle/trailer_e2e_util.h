// trailer_e2e_util.h — the trailer tests in the real program: a copy of the example project with a
// straight road and two turns, the example's DemoCar ("E2ECar") and Compact with their keys, the
// trailer data sets of tests/data with the test's keys, a test run, and the run's result columns
// and session log.
#pragma once

#include "app_process.h"
#include "straight_road.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace trailere2e {

namespace fs = std::filesystem;

inline constexpr double kG = 9.806;
inline constexpr double kTrailerMass = 2000 + 4 * 40; // body, four carriers with their wheels (Dummy tires: 1 g)

inline fs::path trailerData(const std::string &name)
{
    return fs::path(VQ_TEST_DATA_DIR) / "vehicle/trailer" / name;
}

// A straight part, then a left turn of the radius over the angle (deg), one lane each way.
inline std::string turnRoad(double straight, double radius, double angle)
{
    char text[640];
    snprintf(text, sizeof text,
             "#INFOFILE1.1 - Do not remove this line!\nFileIdent = KVTRoad 6.0\nLink.0.Node0 = 0 0 0 0\n"
             "Link.0.Seg.0.Type = Straight\nLink.0.Seg.0.Param = %g\nLink.0.Seg.1.Type = TurnLeft\n"
             "Link.0.Seg.1.Param = %g %g\nLink.0.LaneSection.0.Start = 0\n"
             "Link.0.LaneSection.0.LaneL.0 = 0 3.5 3.5 0 0 0 0\nLink.0.LaneSection.0.LaneR.0 = 0 3.5 3.5 0 0 0 0\n"
             "Route.0.Name = Turn\nRoute.0.LinkList:\n\t0 0\n",
             straight, radius, angle);
    return text;
}

struct AppRun {
    fs::path project;
    fs::path erg;
    std::string log;
    int exitCode = -1;
    std::vector<double> column(const std::string &q) const { return apptest::ergColumn(erg, q); }
};

struct Project {
    std::string tag;
    std::string testRun;     // keys of the test run "Run"
    std::string vehicleKeys; // added to the example's DemoCar ("E2ECar")
    std::string trailerKeys; // added to the trailer data set ("Semi2Axle")
    std::string simParamKeys;
    std::vector<std::string> options;
    bool withFileIdent = true;
    // Further trailer data sets: the fixture of tests/data, the name in the project, its keys.
    struct TrailerFile {
        std::string fixture, name, keys;
    };
    std::vector<TrailerFile> trailers = {};
    // Files of the project's Data/Chassis: the name and the text.
    std::vector<std::pair<std::string, std::string>> chassis = {};
};

// The parameter file with the key lines of `keys` in place of its own lines of those keys.
inline std::string withKeys(const std::string &text, const std::string &keys)
{
    std::istringstream in(keys);
    std::string out = text, line;
    while (std::getline(in, line)) {
        const std::string key = line.substr(0, line.find(" ="));
        for (size_t at = out.find("\n" + key + " ="); at != std::string::npos; at = out.find("\n" + key + " ="))
            out.erase(at + 1, out.find('\n', at + 1) - at);
        out += line + "\n";
    }
    return out;
}

inline fs::path makeProject(const Project &p)
{
    fs::path project = apptest::copyExample(p.tag);
    apptest::writeFile(project / "Data/Road/Straight.rd6", vhcltest::kStraightRoad);
    apptest::writeFile(project / "Data/Road/Circle.rd6", turnRoad(30, 30, 330));
    apptest::writeFile(project / "Data/Road/Tight.rd6", turnRoad(20, 10, 180));
    apptest::writeFile(project / "Data/Config/SimParameters",
                       "#INFOFILE1.1 - Do not remove this line!\nFileIdent = Velmotra-SimParameters 3\n"
                       "SimParam.DeltaT = 0.001\nDStore.dtFile = 0.01\nDStore.OutQuants = Time Car.* Tr.* Tr2.*\n" +
                           p.simParamKeys);
    const std::string car = apptest::slurpFile(project / "Data/Vehicle/DemoCar");
    apptest::writeFile(project / "Data/Vehicle/E2ECar", withKeys(car, p.vehicleKeys));
    std::string trailer = apptest::slurpFile(trailerData("Semi2Axle"));
    if (!p.withFileIdent)
        trailer.replace(trailer.find("FileIdent"), 9, "NoFileIdent");
    apptest::writeFile(project / "Data/Trailer/Semi2Axle", withKeys(trailer, p.trailerKeys));
    for (const Project::TrailerFile &t : p.trailers)
        apptest::writeFile(project / "Data/Trailer" / t.name,
                           withKeys(apptest::slurpFile(trailerData(t.fixture)), t.keys));
    for (const auto &[name, text] : p.chassis)
        apptest::writeFile(project / "Data/Chassis" / name, text);
    apptest::addTestRun(project, "Run", p.testRun);
    return project;
}

inline AppRun runApp(const Project &p, int timeoutMs = 120000)
{
    AppRun r;
    r.project = makeProject(p);
    std::vector<std::string> options = p.options;
    options.insert(options.begin(), "-dstore");
    options.push_back("Run");
    apptest::AppProcess app(r.project, options);
    r.exitCode = app.wait(timeoutMs);
    r.log = apptest::sessionLog(r.project);
    const std::vector<fs::path> ergs = apptest::resultFiles(r.project, ".erg");
    if (ergs.size() == 1)
        r.erg = ergs[0];
    return r;
}

// Keys of a test run on the straight road standing still for the time.
inline std::string standing(double seconds)
{
    return "Vehicle = E2ECar\nTrailer = Semi2Axle\nRoad.FName = Straight.rd6\nRoad.VhclRoute = Straight\n"
           "Road.VhclStartPos = 20 0 0\nDrivMan.Init.Velocity = 0\nDrivMan.nDMan = 1\nDrivMan.0.TimeLimit = " +
           std::to_string(seconds) + "\nDrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = Manual\n";
}

// The compact car with grip towing the trailer on tires with grip along the route at a speed.
inline std::string driving(const char *road, double kmh, double seconds)
{
    return std::string("Vehicle = Compact\nTrailer = Semi2Axle\nRoad.FName = ") + road +
           "\nRoad.VhclRoute = Turn\nRoad.VhclStartPos = 10 0 0\nDrivMan.Init.Velocity = " + std::to_string(kmh) +
           "\nDrivMan.Init.GearNo = 2\nDrivMan.nDMan = 1\nDrivMan.0.TimeLimit = " + std::to_string(seconds) +
           "\nDrivMan.0.LatDyn = SteerControl 0 1.5\nDrivMan.0.LongDyn = VelControl " + std::to_string(kmh) + "\n";
}

inline const char *const kGripTires =
    "Tire.0 = Compact_MF61\nTire.1 = Compact_MF61\nTire.2 = Compact_MF61\nTire.3 = Compact_MF61\n";

// The keys of a test run towing another trailer data set of the project.
inline std::string towing(std::string testRun, const std::string &trailer)
{
    const std::string key = "Trailer = Semi2Axle";
    testRun.replace(testRun.find(key), key.size(), "Trailer = " + trailer);
    return testRun;
}

// Every tire of a trailer data set with grip (the Compact's), six wheels at most.
inline std::string gripTires(int wheels)
{
    std::string keys;
    for (int i = 0; i < wheels; i++)
        keys += "Tire." + std::to_string(i) + " = Compact_MF61\n";
    return keys;
}

inline double wrap(double a)
{
    return a > M_PI ? a - 2 * M_PI : a < -M_PI ? a + 2 * M_PI : a;
}

// The numbers of the first log line that begins with the label.
inline std::vector<double> loggedNumbers(const std::string &log, const std::string &label)
{
    std::vector<double> v;
    const size_t at = log.find(label);
    if (at == std::string::npos)
        return v;
    const char *p = log.c_str() + at + label.size();
    for (;;) {
        char *end = nullptr;
        const double x = strtod(p, &end);
        if (end == p)
            break;
        v.push_back(x);
        p = end;
    }
    return v;
}

} // namespace trailere2e
