// Speed of the reference-line queries road evaluation runs per wheel and cycle: (s, t) to a 3D
// point with tangent and normal on a clothoid link with height profiles, and the projection of
// a plane point near the link back to (s, t).
#include "Road.h"
#include "road_clothoid.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace {

struct ClothoidLink {
    tRoad *road = RoadNew();
    int linkId = -1;
    tRoadObj *lineObj = nullptr;
    tRefLine *line = nullptr;
    double length = 0.0;

    ClothoidLink()
    {
        linkId = benchroad::addClothoidLink(road);
        RoadBuilderFinish(road);
        lineObj = roadGetObjEntry(road, RoadGetLinkRefLineObjId(road, linkId));
        line = static_cast<tRefLine *>(lineObj->data);
        length = line->length;
    }
    ~ClothoidLink() { RoadDelete(road); }
};

void BM_ST2Point3D(benchmark::State &state)
{
    ClothoidLink cl;
    double s = 0.0;
    double xyz[3], tangent[3], normal[3];
    for (auto _ : state) {
        const double st[2] = {s, 1.25};
        roadRefLineObjectCalc3D(cl.road, cl.lineObj, st, xyz, tangent, nullptr, normal);
        benchmark::DoNotOptimize(xyz);
        benchmark::DoNotOptimize(normal);
        s += 0.37;
        if (s > cl.length)
            s = 0.0;
    }
}
BENCHMARK(BM_ST2Point3D);

std::vector<std::array<double, 3>> nearPoints(const ClothoidLink &cl, int n)
{
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> sd(0.0, cl.length), td(-4.0, 4.0);
    std::vector<std::array<double, 3>> pts;
    for (int i = 0; i < n; ++i) {
        const double st[2] = {sd(gen), td(gen)};
        double xy[2];
        roadRefLineST2XY(cl.road, cl.line, st, xy, nullptr, 0);
        pts.push_back({xy[0], xy[1], st[0]});
    }
    return pts;
}

// As the evaluation runs it: the s of the last cycle, a little behind, is the hint.
void BM_ProjectNearLinkWithHint(benchmark::State &state)
{
    ClothoidLink cl;
    auto pts = nearPoints(cl, 1024);
    size_t i = 0;
    double st[2];
    for (auto _ : state) {
        const auto &p = pts[i++ & 1023];
        double hint = p[2] > 0.3 ? p[2] - 0.3 : 0.0;
        roadRefLineXY2ST(cl.line, p.data(), st, &hint, -1.0);
        benchmark::DoNotOptimize(st);
    }
}
BENCHMARK(BM_ProjectNearLinkWithHint);

// Without a hint the pieces are tried from the first one.
void BM_ProjectNearLinkNoHint(benchmark::State &state)
{
    ClothoidLink cl;
    auto pts = nearPoints(cl, 1024);
    size_t i = 0;
    double st[2];
    for (auto _ : state) {
        const auto &p = pts[i++ & 1023];
        roadRefLineXY2ST(cl.line, p.data(), st, nullptr, -1.0);
        benchmark::DoNotOptimize(st);
    }
}
BENCHMARK(BM_ProjectNearLinkNoHint);

} // namespace
