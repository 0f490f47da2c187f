// Speed of the road evaluations that run inside every tire, sensor and traffic object each cycle:
// the geometric evaluation with all outputs of a point moving 2 cm per call along a clothoid link
// with profiles and bumps, the global search on the 400-junction grid, route evaluation of a
// point moving along a route across that grid, and the road points of a car lapping the example
// circuit as the car evaluates them in a cycle. Each reports its heap allocations per call.
#include "Road.h"
#include "RoadFile.h"
#include "alloc_count.h"
#include "road_clothoid.h"
#include "road_grid.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace {

using Points = std::vector<std::array<double, 3>>;

// The clothoid link of the road benchmarks with a beam and a wave on it.
struct BumpyLink {
    tRoad *road = RoadNew();
    int linkId = -1;
    Points path; // a point 1 m left of the line every 2 cm

    BumpyLink()
    {
        linkId = benchroad::addClothoidLink(road);
        tRoadBumpBeam beam{};
        beam.s = 50;
        beam.tRef = 100;
        beam.height = 0.1;
        beam.width = 4;
        beam.rampUp = beam.plateau = beam.rampDown = 1;
        RoadAddBump(road, linkId, ROAD_OBJ_BUMP_BEAM, &beam);
        tRoadBumpWave wave{};
        wave.s0 = 100;
        wave.s1 = 180;
        wave.tRef = 100;
        wave.amplitude = 0.05;
        wave.width = 6;
        wave.waveLength = 3;
        RoadAddBump(road, linkId, ROAD_OBJ_BUMP_WAVE, &wave);
        RoadBuilderFinish(road);
        auto *line = static_cast<const tRefLine *>(roadGetObject(road, RoadGetLinkRefLineObjId(road, linkId), nullptr));
        for (double s = 0.0; s < line->length; s += 0.02) {
            const double st[2] = {s, 1.0};
            double xy[2], dir[2];
            roadRefLineST2XY(road, line, st, xy, dir, 0);
            path.push_back({xy[0], xy[1], 0.0});
        }
    }
    ~BumpyLink() { RoadDelete(road); }
};

void BM_RoadGeoEvalAllOutputs(benchmark::State &state)
{
    static BumpyLink link;
    tRoadEval *h = RoadNewRoadEval(link.road, 1, 0x3ff, "bench");
    tRoadGeoEvalResult r;
    size_t i = 0;
    long failed = 0;
    const long before = benchAllocations.load();
    for (auto _ : state) {
        failed += RoadGeoEval(h, nullptr, link.path[i].data(), &r) != 0;
        benchmark::DoNotOptimize(r);
        if (++i == link.path.size())
            i = 0;
    }
    state.counters["allocs_per_call"] = double(benchAllocations.load() - before) / double(state.iterations());
    unsigned stat[2];
    RoadEvalGetStat(h, stat);
    state.counters["searches_per_lap"] = double(stat[1]) * double(link.path.size()) / double(state.iterations());
    state.counters["failed"] = double(failed);
    RoadDeleteRoadEval(h);
}
BENCHMARK(BM_RoadGeoEvalAllOutputs);

// The finished grid with a route along one of its rows, west to east.
struct Grid {
    tRoad *road = benchgrid::buildGrid();
    int routeId = -1;
    double routeLength = 0.0;

    Grid()
    {
        RoadBuilderFinish(road);
        std::vector<const tJunc *> row;
        for (int i = 0; i < road->juncCapacity; ++i)
            if (const tJunc *j = road->juncs[i])
                if (std::fabs(j->knot[1] - 1000.0) < 1e-6)
                    row.push_back(j);
        std::sort(row.begin(), row.end(), [](const tJunc *a, const tJunc *b) { return a->knot[0] < b->knot[0]; });
        int route = RoadAddRoute(road);
        for (size_t k = 0; k + 1 < row.size(); ++k)
            RoadRouteAddLink(road, route, row[k]->arms[benchgrid::East]->linkId, 0);
        RoadRouteFinish(road, route);
        routeId = RoadRouteObjIdGetRouteId(road, route);
        routeLength = RoadRouteGetLength(road, routeId);
    }
    ~Grid() { RoadDelete(road); }
};

Grid &grid()
{
    static Grid g;
    return g;
}

// Every call starts from nowhere, so each one is a global search through the lookup tree.
void BM_GlobalSearchGrid(benchmark::State &state)
{
    Grid &g = grid();
    tRoadEval *h = RoadNewRoadEval(g.road, 1, 0x3f, "bench");
    std::mt19937 gen(11);
    std::uniform_int_distribution<int> cell(0, benchgrid::gridSize - 3);
    std::uniform_real_distribution<double> along(-20.0, 120.0), across(-1.5, 1.5);
    Points pts;
    for (int k = 0; k < 1024; ++k) {
        double a = cell(gen) * benchgrid::spacing, b = cell(gen) * benchgrid::spacing;
        double u = along(gen), w = across(gen);
        pts.push_back(k % 2 ? std::array<double, 3>{a + u, b + w, 0.0} : std::array<double, 3>{a + w, b + u, 0.0});
    }
    tRoadGeoEvalResult r;
    size_t i = 0;
    long failed = 0;
    const long before = benchAllocations.load();
    for (auto _ : state) {
        RoadResetRoadEval(h, nullptr);
        failed += RoadGeoEval(h, nullptr, pts[i++ & 1023].data(), &r) != 0;
        benchmark::DoNotOptimize(r);
    }
    state.counters["allocs_per_call"] = double(benchAllocations.load() - before) / double(state.iterations());
    state.counters["failed"] = double(failed);
    RoadDeleteRoadEval(h);
}
BENCHMARK(BM_GlobalSearchGrid);

// A point moving 2 cm per cycle along the grid route, found near the s of the cycle before.
void BM_RoadRouteEvalMovingPoint(benchmark::State &state)
{
    Grid &g = grid();
    tRoadEval *h = RoadNewRoadEval(g.road, 1, 0x7f, "bench");
    RoadEvalSetRoute(h, g.routeId, 0);
    struct Probe {
        double s;
        std::array<double, 3> xyz;
    };
    std::vector<Probe> probes;
    {
        tRoadEval *placer = RoadNewRoadEval(g.road, 1, 0, "placer");
        RoadEvalSetRoute(placer, g.routeId, 0);
        for (double s = 0.5; s < g.routeLength - 0.5; s += 0.02) {
            tRoadRouteEvalIn in{s, 0.8 * std::sin(s / 15.0), 0, 0, 0};
            tRoadRouteEvalResult r;
            if (RoadRouteEval(placer, nullptr, 0, &in, &r) == 0)
                probes.push_back({s, {r.xyz[0], r.xyz[1], r.xyz[2]}});
        }
        RoadDeleteRoadEval(placer);
    }
    tRoadRouteEvalResult r;
    // Back and forth along the route, so the point never jumps.
    size_t i = 0;
    int step = 1;
    long failed = 0;
    const long before = benchAllocations.load();
    for (auto _ : state) {
        const Probe &p = probes[i];
        tRoadRouteEvalIn in{p.s - 0.01 * step, 0, p.xyz[0], p.xyz[1], p.xyz[2]};
        failed += RoadRouteEval(h, nullptr, 1, &in, &r) != 0;
        benchmark::DoNotOptimize(r);
        if ((step > 0 && i + 1 == probes.size()) || (step < 0 && i == 0))
            step = -step;
        i += step;
    }
    state.counters["allocs_per_call"] = double(benchAllocations.load() - before) / double(state.iterations());
    unsigned stat[2];
    RoadEvalGetStat(h, stat);
    state.counters["searches"] = double(stat[1]);
    state.counters["failed"] = double(failed);
    RoadDeleteRoadEval(h);
}
BENCHMARK(BM_RoadRouteEvalMovingPoint);

// The car's road points in one cycle of a lap of the example circuit at 60 km/h (1.67 cm per
// cycle) along the route's reference line: four tire contact points, each on its own handle, and
// the road sensor ahead of the body on the route (its road point too) and on the driving path, as
// the car evaluates them; with the argument 0 the path searches the point again.
void BM_CarRoadPointsPerCycle(benchmark::State &state)
{
    const bool shared = state.range(0) != 0;
    tRoad *road = RoadNew();
    if (RoadReadInfoFile(road, VQ_EXAMPLES_DIR "/QuickStart/Data/Road/Circuit.rd6") != 0) {
        state.SkipWithError("example circuit not read");
        RoadDelete(road);
        return;
    }
    const int route = RoadRouteGetIdByName(road, "Circuit");
    const double length = RoadRouteGetLength(road, route);
    // Per cycle: the road sensor at the front axle's centre, then the tires FL, FR, RL, RR.
    struct Cycle {
        double s;
        std::array<std::array<double, 3>, 5> p;
    };
    std::vector<Cycle> lap;
    {
        tRoadEval *placer = RoadNewRoadEval(road, 0, ROAD_EVAL_TANGENT, "placer");
        RoadEvalSetRoute(placer, route, 0);
        const double at[5][2] = {{1.25, 0}, {1.25, 0.75}, {1.25, -0.75}, {-1.35, 0.75}, {-1.35, -0.75}};
        for (double s = 1.5; s < length - 1.5; s += 60 / 3.6 * 0.001) {
            tRoadRouteEvalIn in{s, 0, 0, 0, 0};
            tRoadRouteEvalResult r;
            if (RoadRouteEval(placer, nullptr, 0, &in, &r) != 0)
                continue;
            const double lat[2] = {-r.tangent[1], r.tangent[0]};
            Cycle c{s, {}};
            for (int k = 0; k < 5; ++k)
                c.p[size_t(k)] = {r.xyz[0] + at[k][0] * r.tangent[0] + at[k][1] * lat[0],
                                  r.xyz[1] + at[k][0] * r.tangent[1] + at[k][1] * lat[1], r.xyz[2]};
            lap.push_back(c);
        }
        RoadDeleteRoadEval(placer);
    }
    tRoadEval *tires[4];
    tRoadEval *onRoute = RoadNewRoadEval(road, 0, 543, "sensor route");
    tRoadEval *onPath = RoadNewRoadEval(road, 0, 31, "sensor path");
    for (tRoadEval *&t : tires)
        t = RoadNewRoadEval(road, 1, 0x81, "tire");
    RoadEvalSetRoute(onRoute, route, 0);
    RoadEvalSetRoute(onPath, route, 1);
    size_t i = 0;
    long failed = 0;
    double sRoad = lap[0].s;
    const long before = benchAllocations.load();
    for (auto _ : state) {
        const Cycle &c = lap[i];
        tRoadGeoEvalResult g;
        for (int k = 0; k < 4; ++k) {
            failed += RoadGeoEval(tires[k], nullptr, c.p[size_t(k) + 1].data(), &g) != 0;
            benchmark::DoNotOptimize(g);
        }
        tRoadRouteEvalIn in{sRoad, 0, c.p[0][0], c.p[0][1], c.p[0][2]};
        tRoadRouteEvalExtResult e;
        tRoadRoutePointResult p;
        int pathRc = 0;
        int rc;
        if (shared) {
            rc = RoadRouteEvalExtAndPath(onRoute, onPath, nullptr, nullptr, 2, &in, &e, &p, &pathRc);
        } else {
            rc = RoadRouteEvalExt(onRoute, nullptr, 2, &in, &e);
            in.s = e.st[0];
            pathRc = rc == 0 ? RoadRouteEvalPoint(onPath, nullptr, 2, &in, &p) : rc;
        }
        if (rc == 0)
            sRoad = e.st[0];
        else
            failed++;
        failed += pathRc != 0;
        benchmark::DoNotOptimize(e);
        benchmark::DoNotOptimize(p);
        if (++i == lap.size()) {
            i = 0;
            sRoad = lap[0].s;
        }
    }
    state.counters["allocs_per_cycle"] = double(benchAllocations.load() - before) / double(state.iterations());
    unsigned searches = 0, stat[2];
    for (tRoadEval *h : {tires[0], tires[1], tires[2], tires[3], onRoute, onPath}) {
        RoadEvalGetStat(h, stat);
        searches += stat[1];
        RoadDeleteRoadEval(h);
    }
    state.counters["searches_per_lap"] = double(searches) * double(lap.size()) / double(state.iterations());
    state.counters["failed"] = double(failed);
    RoadDelete(road);
}
BENCHMARK(BM_CarRoadPointsPerCycle)->Arg(0)->Arg(1);

} // namespace
