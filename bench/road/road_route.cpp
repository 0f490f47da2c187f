// Routes over a chain of 100 links through 99 two-arm junctions (a gentle zig-zag, junction
// surfaces 10 m deep): building the route link by link and finishing it, and the automatic
// lateral path of the finished route (which rebuilds its sections and finishes it again).
#include "Road.h"
#include "alloc_count.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Builds a fixed road network once per benchmark, then times route work on it. The network's
// constructor creates the junctions, joins neighbours and records the resulting links in driving
// order, and that list is what each route is later built from. One benchmark adds and deletes a
// route in every iteration; the other keeps a single route and recomputes its path again and
// again. Both read the route record directly to check the outcome and to fill the counters.
constexpr int nJunctions = 99;

struct Chain {
    tRoad *road = RoadNew();
    std::vector<std::pair<int, int>> links; // link object id, reverse flag

    Chain()
    {
        std::vector<int> juncs;
        for (int i = 0; i < nJunctions; ++i) {
            double y = (i % 2) * 30.0, yPrev = ((i + 1) % 2) * 30.0;
            // For even i, y is 0 and the neighbours lie at 30, so heading is atan2(30, 150), about
            // 11.3 degrees. Arm 0 then points to the next junction at 11.3 and arm 1 back at
            // 168.7; for odd i the angles are 348.7 and 191.3.
            double heading = std::atan2(yPrev - y, 150.0) * 180.0 / M_PI; // to the next and back
            tRoadJunc jp{150.0 * i, y, 0.0, 1.0, 1, nullptr};
            int id = RoadAddJunction(road, &jp);
            for (double angle : {std::fmod(heading + 360.0, 360.0), 180.0 - heading}) {
                tRoadJArm arm{0, 10.0, angle, 0, -1, nullptr};
                RoadAddJunctionArm(road, id, &arm);
            }
            juncs.push_back(id);
        }
        // The stub starts at the junction and runs outward, so the route has to drive it in
        // reverse to enter the chain. The closing stub also runs outward, but there that is the
        // driving direction.
        links.emplace_back(stub(juncs.front(), 1, 180.0), 1);
        for (int i = 0; i + 1 < nJunctions; ++i) {
            RoadConnect(road, juncs[i], 0, juncs[i + 1], 1);
            // The link id can be read from arm 0 only once RoadConnect has joined the two arms.
            links.emplace_back(armLink(juncs[i], 0), 0);
        }
        links.emplace_back(stub(juncs.back(), 0, 0.0), 0);
        RoadBuilderFinish(road);
    }
    ~Chain() { RoadDelete(road); }

    int armLink(int juncId, int slot)
    {
        auto *junc = static_cast<tJunc *>(roadGetObject(road, juncId, nullptr));
        return junc->arms[slot]->linkId;
    }

    int stub(int juncId, int slot, double heading)
    {
        tRoadLink p{};
        // Junctions are kept here by object id, while the link record takes the junction's own id,
        // hence the conversion.
        p.junction0 = RoadJuncObjIdGetJuncId(road, juncId);
        p.arm0 = slot;
        p.junction1 = -2;
        p.heading1 = heading;
        p.friction = 1.0;
        p.speedType = 1;
        int linkId = RoadAddLink(road, &p);
        tRoadSegment seg{};
        seg.param[0] = 100.0;
        RoadAddSegment(road, linkId, &seg, -1);
        return linkId;
    }

    int build()
    {
        int id = RoadAddRoute(road);
        for (const auto &[link, reverse] : links)
            RoadRouteAddLink(road, id, link, reverse);
        RoadRouteFinish(road, id);
        return id;
    }
};

void BM_RouteBuildAndFinish(benchmark::State &state)
{
    Chain chain;
    double length = 0.0, sections = 0.0;
    long allocs = 0;
    for (auto _ : state) {
        long before = benchAllocations.load();
        int id = chain.build();
        // The count is taken right around build(), so the checks and the deletion below do not
        // enter it.
        allocs += benchAllocations.load() - before;
        state.PauseTiming();
        const auto *route = static_cast<const tRoadRoute *>(roadGetObject(chain.road, id, nullptr));
        // 99 junctions give 98 connecting links plus two stubs, so 100 links; a finished route is
        // expected to hold one section more than that.
        if (!route || !route->finished || route->sections.count != 101)
            state.SkipWithError("route over the chain did not finish");
        length = route ? route->length : 0.0;
        sections = route ? route->sections.count : 0;
        RoadDeleteRoute(chain.road, id);
        RoadSetValid(chain.road, 1); // only the route went: the network stays prepared
        state.ResumeTiming();
    }
    state.counters["routeLength_m"] = length;
    state.counters["sections"] = sections;
    state.counters["allocsPerRoute"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RouteBuildAndFinish)->Unit(benchmark::kMicrosecond);

void BM_RouteAutoPath(benchmark::State &state)
{
    Chain chain;
    int id = chain.build();
    // The pointer is fetched once and read after every recomputation, so this relies on the route
    // object staying in place while its sections are replaced.
    const auto *route = static_cast<const tRoadRoute *>(roadGetObject(chain.road, id, nullptr));
    for (auto _ : state) {
        if (RoadRouteAutoPath(chain.road, id, -1) != 0 || !route->finished)
            state.SkipWithError("automatic path failed");
    }
    int nodes = 0;
    // The last section is left out of the sum.
    for (int i = 0; i + 1 < route->sections.count; ++i)
        nodes += reinterpret_cast<const tRoadRouteSection *>(route->sections.elems[i])->pathNodes.count;
    state.counters["pathNodes"] = nodes;
}
BENCHMARK(BM_RouteAutoPath)->Unit(benchmark::kMicrosecond);

} // namespace
