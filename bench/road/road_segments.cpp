// Reading and building a long road: one link whose reference line is made of n segments (short
// straights and gentle left and right turns in turn, a winding track of about 2.8 m a segment),
// read from a generated road file. Building must grow about linearly with the segment count.
#include "Road.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

std::string generate(int nSegments)
{
    std::string out = "#INFOFILE1.1 - Do not remove this line!\nFileIdent = KVTRoad 6.0\n"
                      "Link.0.Junctions = -1 -1 -1 -1\n";
    char buf[160];
    for (int k = 0; k < nSegments; ++k) {
        switch (k % 4) {
        case 0:
        case 2: std::snprintf(buf, sizeof buf, "Link.0.Seg.%d.Type = Straight\nLink.0.Seg.%d.Param = 2\n", k, k); break;
        case 1:
            std::snprintf(buf, sizeof buf, "Link.0.Seg.%d.Type = TurnLeft\nLink.0.Seg.%d.Param = 200 1\n", k, k);
            break;
        default:
            std::snprintf(buf, sizeof buf, "Link.0.Seg.%d.Type = TurnRight\nLink.0.Seg.%d.Param = 200 1\n", k, k);
            break;
        }
        out += buf;
    }
    out += "Link.0.LaneSection.0.Start = 0\nLink.0.LaneSection.0.LaneR.0 = 0 3.5 3.5 0 0 0 0\n";
    return out;
}

// The generated file of that size, written once per program run to a temporary place.
const std::string &roadFile(int nSegments)
{
    static std::map<int, std::string> paths;
    std::string &path = paths[nSegments];
    if (path.empty()) {
        char name[] = "/tmp/vq_bench_road_segments_XXXXXX";
        const int fd = mkstemp(name);
        const std::string text = generate(nSegments);
        if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            std::abort();
        close(fd);
        path = name;
        static bool cleanup = [] {
            std::atexit([] {
                for (auto &[n, p] : paths)
                    std::remove(p.c_str());
            });
            return true;
        }();
        (void)cleanup;
    }
    return path;
}

void BM_ReadLongRoad(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const std::string &path = roadFile(n);
    for (auto _ : state) {
        tRoad *road = RoadNew();
        const int rv = RoadReadInfoFile(road, path.c_str());
        state.PauseTiming();
        if (rv != 0 || road->nLinks != 1 || !RoadIsValid(road))
            state.SkipWithError("generated road file not read");
        RoadDelete(road);
        state.ResumeTiming();
    }
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    state.counters["peakRssMiB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
    state.SetComplexityN(n);
}
BENCHMARK(BM_ReadLongRoad)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(25000)->Arg(100000)->Arg(200000);

} // namespace
