// Road files: a generated road file of a 20 x 20 grid of four-arm junctions 100 m apart, their
// neighbours joined by links, stubs leaving the grid on all four sides and 160 free curved links
// south of it (400 junctions, 1,000 links), each link with lanes, a width table and an elevation
// profile. Reports reading and finishing the file, and writing the network back.
#include "Road.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Changing this also shifts the literals 840, 1000 and 400 further down, which are worked out for
// 20.
constexpr int gridSize = 20;
constexpr double spacing = 100.0;

// L is the key prefix of one link, such as "Link.7". Keys ending in a colon open a table whose
// rows each start with a tab.
void addLanes(std::string &out, const std::string &L)
{
    out += L + ".LaneSection.0.Start = 0\n";
    out += L + ".LaneSection.0.LaneL.0 = 0 3.5 3.5 0 0 0 0\n";
    out += L + ".LaneSection.0.LaneR.0 = 0 3.5 3.5 0 0 0 0\n";
    out += L + ".LaneSection.0.LaneR.1 = 0 3 3 0 0 0 0\n";
    out += L + ".LaneSection.0.LaneR.1.Width:\n\t0 0 1 3 -999 -999 -999\n\t20 0 1 2.5 -999 -999 -999\n";
    out += L + ".ElevationProfile.Params = 1 0\n";
    out += L + ".ElevationProfile:\n\t0 0 -999\n\t30 0.5 -999\n";
}

std::string generate()
{
    std::string out = "#INFOFILE1.1 - Do not remove this line!\nFileIdent = KVTRoad 6.0\n";
    char buf[512];
    // Junctions are numbered along j first, so (1, 2) becomes 22; its knot lies at x = 100, y =
    // 200.
    auto junc = [](int i, int j) { return i * gridSize + j; };
    for (int i = 0; i < gridSize; ++i)
        for (int j = 0; j < gridSize; ++j) {
            int n = junc(i, j);
            snprintf(buf, sizeof(buf), "Junction.%d.Knot = %g %g 0\nJunction.%d.MainArms = 0 2\n", n, i * spacing,
                     j * spacing, n);
            out += buf;
            for (int a = 0; a < 4; ++a) {
                snprintf(buf, sizeof(buf), "Junction.%d.Arm.%d = %d 0 10\n", n, a, a * 90);
                out += buf;
            }
        }
    int link = 0;
    // Takes the next free number and advances the counter, so text in segments that names the link
    // must be built with the value link has before the call.
    auto addLink = [&](const char *junctions, const char *segments) {
        std::string L = "Link." + std::to_string(link++);
        out += L + ".Junctions = " + junctions + "\n";
        out += segments;
        addLanes(out, L);
        return L;
    };
    // Goes through the shared buf but returns a copy, so a later snprintf can't change it.
    auto straight = [&](int n, double length) {
        snprintf(buf, sizeof(buf), "Link.%d.Seg.0.Type = Straight\nLink.%d.Seg.0.Param = %g\n", n, n, length);
        return std::string(buf);
    };
    // Arm a points at a * 90 degrees, so arm 0 meets arm 2 of the neighbour at i + 1, and arm 1
    // meets arm 3 of the one at j + 1. Linking only towards higher indices adds each connection
    // once: 2 * 19 * 20 = 760 links.
    for (int i = 0; i < gridSize; ++i)
        for (int j = 0; j < gridSize; ++j) {
            char ends[64];
            if (i + 1 < gridSize) {
                snprintf(ends, sizeof(ends), "%d 0 %d 2", junc(i, j), junc(i + 1, j));
                addLink(ends, straight(link, spacing).c_str());
            }
            if (j + 1 < gridSize) {
                snprintf(ends, sizeof(ends), "%d 1 %d 3", junc(i, j), junc(i, j + 1));
                addLink(ends, straight(link, spacing).c_str());
            }
        }
    // Uses up the arms left open at the rim, 4 * 20 = 80 links, which brings the counter to 840. A
    // corner junction gets two stubs, on different arms.
    for (int k = 0; k < gridSize; ++k) {
        const int stubs[4][2] = {
            {junc(0, k), 2}, {junc(gridSize - 1, k), 0}, {junc(k, 0), 3}, {junc(k, gridSize - 1), 1}};
        for (const auto &s : stubs) {
            char ends[64];
            snprintf(ends, sizeof(ends), "%d %d -2 -1", s[0], s[1]);
            addLink(ends, straight(link, 50.0).c_str());
        }
    }
    // The counter moves on inside addLink. Links 840 to 999 start 20 m apart at x = 0 to 3180.
    while (link < 1000) {
        int k = link;
        snprintf(buf, sizeof(buf),
                 "Link.%d.Node0 = %g -500 0 0\nLink.%d.Seg.0.Type = Straight\nLink.%d.Seg.0.Param = 60\n"
                 "Link.%d.Seg.1.Type = TurnRight\nLink.%d.Seg.1.Param = 200 20\n"
                 "Link.%d.Marker.0.Type = DrvSpeed\nLink.%d.Marker.0.Param = 10 0 50 0 0 0 1 1 60 kmh\n",
                 k, (k - 840) * 20.0, k, k, k, k, k, k);
        addLink("-1 -1 -2 -1", buf);
    }
    // Each i below 19 adds 20 links towards i + 1 and 19 towards j + 1, so link i * 39 joins (i,
    // 0) to (i + 1, 0). The route thus runs along j = 0 over links 0, 39, 78 and so on; it breaks
    // if the order of the grid loop changes.
    out += "Route.0.LinkList:\n";
    for (int i = 0; i + 1 < gridSize; ++i)
        out += "\t" + std::to_string(i * (2 * gridSize - 1)) + " 0\n";
    return out;
}

// The generated file, written once per program run to a temporary place.
const std::string &roadFile()
{
    static std::string path;
    if (path.empty()) {
        // mkstemp overwrites the X characters in place, so this has to be a writable array.
        char name[] = "/tmp/vq_bench_road_XXXXXX";
        int fd = mkstemp(name);
        std::string text = generate();
        if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            abort();
        close(fd);
        path = name;
        // Registered after path was constructed, so the handler runs before path is destroyed.
        atexit([] { remove(path.c_str()); });
    }
    return path;
}

void BM_ReadRoadFile(benchmark::State &state)
{
    // Fetched ahead of the loop to keep generating the text out of the measured time.
    const std::string &path = roadFile();
    for (auto _ : state) {
        tRoad *road = RoadNew();
        int rv = RoadReadInfoFile(road, path.c_str());
        // The checks and the deletion are not timed; creating the road and reading it are.
        state.PauseTiming();
        if (rv != 0 || road->nLinks != 1000 || road->nJuncs != 400 || !RoadIsValid(road))
            state.SkipWithError("generated road file not read");
        state.counters["objects"] = road->nObjs;
        RoadDelete(road);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReadRoadFile)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_WriteRoadFile(benchmark::State &state)
{
    tRoad *road = RoadNew();
    if (RoadReadInfoFile(road, roadFile().c_str()) != 0)
        state.SkipWithError("generated road file not read");
    // Every iteration overwrites this one file. The exit handler removes only the generated input,
    // so this function deletes the output itself.
    std::string out = roadFile() + ".written";
    for (auto _ : state)
        if (RoadWriteFile(road, out.c_str(), nullptr) != 0)
            state.SkipWithError("road not written");
    remove(out.c_str());
    RoadDelete(road);
}
BENCHMARK(BM_WriteRoadFile)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
