// Per-cycle look-ups of road objects: the bumps at a point of a link found through its bump comb
// (tooth by bisection, then the listed bumps tested against their extent and their height added),
// and stepping from one marker to the next on a route, as the driver does every cycle.
#include "Road.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// A straight free link of the given length, built and finished.
int straightLink(tRoad *road, double length)
{
    tRoadLink p{};
    p.junction0 = -1;
    p.arm0 = -1;
    p.junction1 = -2;
    p.arm1 = -1;
    p.friction = 1.0;
    int id = RoadAddLink(road, &p);
    tRoadSegment seg{};
    seg.kind = 0;
    seg.param[0] = length;
    RoadAddSegment(road, id, &seg, -1);
    return id;
}

// Height of a beam in (s, t) layout at a point inside its extent.
double beamHeight(const tRoadBump *b, double s, double t)
{
    const tRoadBumpBeamData &k = b->k.beam;
    double d1 = s - b->s, d2 = t - b->t;
    double u = k.cosA * d1 + k.sinA * d2, w = k.cosA * d2 - k.sinA * d1;
    if (!(u > 0.0 && u < k.length && std::fabs(w) < k.halfWidth))
        return 0.0;
    if (u < k.l1)
        return u * k.k1;
    return u <= k.l2 ? k.height : (k.length - u) * k.k2;
}

struct BumpRoad {
    tRoad *road = RoadNew();
    const tLink *link = nullptr;

    BumpRoad()
    {
        int linkId = straightLink(road, 1000.0);
        // 100 beams, some of them overlapping, across the whole link.
        for (int i = 0; i < 100; ++i) {
            tRoadBumpBeam b{};
            b.s = 9.7 * i + 1.0;
            b.t = (i % 3) - 1.0;
            b.tRef = 100;
            b.angle = (i % 5) * 10.0;
            b.height = 0.05;
            b.width = 1.5;
            b.rampUp = 0.5;
            b.plateau = 8.0 + (i % 4);
            b.rampDown = 0.5;
            RoadAddBump(road, linkId, ROAD_OBJ_BUMP_BEAM, &b);
        }
        RoadBuilderFinish(road);
        link = static_cast<const tLink *>(roadGetObject(road, linkId, nullptr));
    }
    ~BumpRoad() { RoadDelete(road); }
};

void BM_BumpHeightThroughComb(benchmark::State &state)
{
    BumpRoad r;
    double s = 0.0, t = 0.3;
    for (auto _ : state) {
        double z = 0.0;
        int k = -1;
        if (roadGetCombId(r.link->bumpComb, r.link->nBumpComb, s, &k) == 0) {
            const tRoadCombTooth &tooth = r.link->bumpComb[k];
            for (int e = 0; e < tooth.count; ++e) {
                auto *b = reinterpret_cast<const tRoadBump *>(tooth.entries[e].object);
                if (s >= b->h.sMin && s <= b->h.sMax && t >= b->tMin && t <= b->tMax)
                    z += beamHeight(b, s, t);
            }
        }
        benchmark::DoNotOptimize(z);
        s += 0.02;
        if (s > 1000.0)
            s = 0.0;
    }
    state.counters["teeth"] = r.link->nBumpComb;
}
BENCHMARK(BM_BumpHeightThroughComb);

struct MarkerRoute {
    tRoad *road = RoadNew();
    int routeIdx = -1;

    MarkerRoute()
    {
        int linkId = straightLink(road, 1000.0);
        for (int i = 0; i < 100; ++i) {
            tRoadMarkerDrvSpeed m{};
            m.s0 = 10.0 * i;
            m.s1 = 10.0 * i + 5.0;
            m.tRef = 100;
            m.direction = 1;
            m.speed = 10.0 + i;
            RoadAddMarker(road, linkId, ROAD_OBJ_MARKER_DRVSPEED, &m);
        }
        RoadBuilderFinish(road);
        routeIdx = RoadAddRoute(road);
        int routeId = RoadRouteIdGetRouteObjId(road, routeIdx);
        RoadRouteAddLink(road, routeId, linkId, 0);
        RoadRouteFinish(road, routeId);
    }
    ~MarkerRoute() { RoadDelete(road); }
};

void BM_MarkerNextOnRoute(benchmark::State &state)
{
    MarkerRoute r;
    tRoadMarkerEval *h = RoadRouteGetMarkerEval(r.road, r.routeIdx, 1u << ROAD_MARKER_DRVSPEED);
    tRoadMarkerInfo info{};
    RoadRouteFindMarker(h, &info, 0.0, 1e9);
    for (auto _ : state) {
        if (RoadRouteNextMarker(h, &info) != 1)
            RoadRouteFindMarker(h, &info, 0.0, 1e9);
        benchmark::DoNotOptimize(info);
    }
    RoadRouteDeleteMarkerEval(h);
}
BENCHMARK(BM_MarkerNextOnRoute);

// The maneuver control's look-ahead: a new find from just beyond the last marker's start.
void BM_MarkerFindAheadOnRoute(benchmark::State &state)
{
    MarkerRoute r;
    tRoadMarkerEval *h = RoadRouteGetMarkerEval(r.road, r.routeIdx, 1u << ROAD_MARKER_DRVSPEED);
    tRoadMarkerInfo info{};
    double from = 0.0;
    for (auto _ : state) {
        if (RoadRouteFindMarker(h, &info, from, 1e9) == 1)
            from = info.sStart + 0.001;
        else
            from = 0.0;
        benchmark::DoNotOptimize(info);
    }
    RoadRouteDeleteMarkerEval(h);
}
BENCHMARK(BM_MarkerFindAheadOnRoute);

} // namespace
