// Speed of the per-cycle queries on sensor objects: the traffic sign sensor's field-of-view
// query on a network with 10,000 signs, and the line sensor's track update of a vehicle driving
// at 30 m/s along a link with markings and barriers (1 kHz cycle).
#include "Road.h"
#include "alloc_count.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace {

// Builds two straight test roads and moves a sensor area along each in steps of 0.03 m, timing one
// query per step. Each road is finished once as a bare link, then populated through the object id
// of its reference line, and finished again before an evaluator is created on it. Evaluator and
// output record are made ahead of the timed loop and reused by all its queries. The evaluator is
// deleted explicitly at the end of the benchmark, before the road's destructor runs.
int straightLink(tRoad *road, double length)
{
    tRoadLink p{};
    p.junction0 = -1;
    p.junction1 = -2;
    p.friction = 1.0;
    int linkId = RoadAddLink(road, &p);
    tRoadSegment seg{};
    seg.kind = 0;
    seg.param[0] = length;
    RoadAddSegment(road, linkId, &seg, -1);
    return linkId;
}

// 10,000 signs on posts along a 10 km road, alternating sides every metre.
struct SignRoad {
    tRoad *road = RoadNew();
    static constexpr int nSigns = 10000;

    SignRoad()
    {
        // The last post stands at s = 5 + 9999 = 10004 m, so the 10 m added to the sign count keep
        // it on the link.
        int linkId = straightLink(road, nSigns + 10.0);
        RoadBuilderFinish(road);
        int lineId = RoadGetLinkRefLineObjId(road, linkId);
        const char *types[4] = {"Speed", "Yield", "Stop", "NoEntry"};
        for (int k = 0; k < nSigns; ++k) {
            tRoadMount post{};
            post.s = 5.0 + k;
            post.t = k % 2 ? 5.0 : -5.0;
            post.tRef = 100;
            post.type = 1;
            int mountId = RoadAddSensorObject(road, lineId, ROAD_OBJ_MOUNT, &post);
            tRoadTrafficSign sign{};
            // The type repeats every four posts and the side every two, so Speed and Stop stand at
            // t = -5, Yield and NoEntry at t = 5.
            sign.type = const_cast<char *>(types[k % 4]);
            sign.orientation = 1;
            sign.side = -1;
            sign.mountZ = 2.0;
            sign.width = sign.height = 0.6;
            RoadAddSensorObject(road, mountId, ROAD_OBJ_TRFSIGN, &sign);
        }
        RoadBuilderFinish(road);
    }
    ~SignRoad() { RoadDelete(road); }
};

void BM_TrfSignQuery10000(benchmark::State &state)
{
    SignRoad net;
    tRoadTrfSignEval *eval = RoadGetTrfSignEval(net.road, -1, 0, nullptr);
    auto list = std::make_unique<tRoadTrfSignList>();
    double x = 10.0;
    long found = 0;
    const long before = benchAllocations.load();
    for (auto _ : state) {
        // A sensor 60 m ahead and 24 m wide: a clockwise trapezoid from the vehicle.
        tRoadTrfSignArea area{};
        // The half width grows from 2 m to 12 m over 60 m and reaches the posts' 5 m offset 18 m
        // ahead. With one post per metre, about 42 posts lie inside the area at a time.
        const double pts[4][2] = {{x, -2.0}, {x, 2.0}, {x + 60.0, 12.0}, {x + 60.0, -12.0}};
        memcpy(area.Pnt, pts, sizeof(pts));
        area.nPnt = 4;
        area.Pos[0] = x;
        area.Pos[2] = 1.5;
        found += RoadGetTrfSigns(eval, &area, list.get());
        x += 0.03;
        // Starting over beyond 9940 m keeps the far edge at or below 10000 m, so the area does not
        // run out past the row of signs.
        if (x > SignRoad::nSigns - 60.0)
            x = 10.0;
    }
    state.counters["signs"] = double(eval->XYList.count);
    state.counters["found_per_query"] = double(found) / double(state.iterations());
    state.counters["allocs_per_query"] = double(benchAllocations.load() - before) / double(state.iterations());
    RoadDeleteTrfSignEval(eval);
}
BENCHMARK(BM_TrfSignQuery10000);

// Three markings and two barriers along a 2 km road.
struct TrackRoad {
    tRoad *road = RoadNew();
    double length = 2000.0;

    TrackRoad()
    {
        int linkId = straightLink(road, length);
        RoadBuilderFinish(road);
        int lineId = RoadGetLinkRefLineObjId(road, linkId);
        for (double t : {-3.5, 0.0, 3.5}) {
            tRoadRoadMarking m{};
            m.s1Ref = 1;
            m.t = t;
            m.tRef = 100;
            m.width = 0.12;
            m.param2 = 1.0;
            // Only the centre marking at t = 0 gets line type 2; the two outer ones get 1.
            m.lineType = t == 0.0 ? 2 : 1;
            RoadAddSensorObject(road, lineId, ROAD_OBJ_ROADMARKING, &m);
        }
        for (double t : {-5.0, 5.0}) {
            tRoadTrafficBarrier b{};
            b.s1Ref = 1;
            b.t = t;
            b.tRef = 100;
            b.type = 1;
            b.auxValue = 1.0;
            RoadAddSensorObject(road, lineId, ROAD_OBJ_TRFBARRIER, &b);
        }
        RoadBuilderFinish(road);
    }
    ~TrackRoad() { RoadDelete(road); }
};

void BM_LineTrackUpdate(benchmark::State &state)
{
    TrackRoad net;
    tRoadTrackEval *eval = RoadNewTrackEval(net.road, -1, 0, 2.0, 100.0);
    auto out = std::make_unique<tRoadTracks>();
    double x = 50.0;
    long tracks = 0;
    auto cycle = [&] {
        tRoadTrackIn in{};
        // The area is 30 m wide and 80 m deep, so it spans the markings at 3.5 m and the barriers
        // at 5 m on both sides.
        const double pts[4][2] = {{x, -15.0}, {x, 15.0}, {x + 80.0, 15.0}, {x + 80.0, -15.0}};
        memcpy(in.Pt, pts, sizeof(pts));
        in.nPt = 4;
        in.Pos[0] = x;
        RoadGetTracks(eval, &in, out.get());
        tracks += out->nTracks;
        x += 0.03; // 30 m/s at 1 kHz
        // x stays at or below 1850 m, which puts the far edge at 1930 m at most, still on the 2000
        // m link.
        if (x > net.length - 150.0)
            x = 50.0;
    };
    // One update runs before the allocation count is read, so whatever the first call sets up
    // stays out of allocs_per_cycle.
    cycle();
    const long before = benchAllocations.load();
    for (auto _ : state)
        cycle();
    // The update before the loop has also added to tracks, hence the extra one in the divisor.
    state.counters["tracks_per_cycle"] = double(tracks) / double(state.iterations() + 1);
    state.counters["allocs_per_cycle"] = double(benchAllocations.load() - before) / double(state.iterations());
    RoadDeleteTrackEval(eval);
}
BENCHMARK(BM_LineTrackUpdate);

} // namespace
