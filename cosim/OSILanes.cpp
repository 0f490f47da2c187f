// OSILanes.cpp — the lanes of the route around the ego as OSI lanes: road lane types, marking
// lines, colours and barriers mapped onto OSI codes, and the walk along the route window that
// samples each lane's centre line and boundaries section by section.
#include "OSIPriv.h"

#include "Env.h"
#include "Road.h"
#include "Vehicle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

extern "C" int roadSharedText(const tRoad *road);

// ---- mapping of road codes onto OSI codes ------------------------------------------------------

int SetLaneType(vqosi::Lane *lane, int roadLaneType)
{
    const int t = roadLaneType == 0 ? 2 : roadLaneType == 13 ? 7 : roadLaneType == 15 ? 6 : roadLaneType == 16 ? 3 : 1;
    lane->set_type(static_cast<vqosi::Lane::Type>(t));
    return 0;
}

int SetRMarkingType(vqosi::LaneBoundary *boundary, int lineType)
{
    int t = 1;
    switch (lineType) {
    case 0: t = 2; break;
    case 1: case 4: case 8: case 10: t = 3; break;
    case 2: case 5: case 7: t = 4; break;
    case 3: case 6: case 9: t = 5; break;
    default: break;
    }
    boundary->set_type(static_cast<vqosi::LaneBoundary::Type>(t));
    return 0;
}

int SetRMarkingColor(tIF_Lane *lane, int side, const char *colourText)
{
    int code = 1;
    double r, g, b;
    char tail;
    if (colourText != nullptr && sscanf(colourText, "%lf ,%lf ,%lf %c", &r, &g, &b, &tail) == 3) {
        auto is = [](double v, double w) { return v == w; };
        code = is(r, 1) && is(g, 1) && is(b, 1)   ? 3
               : is(r, 1) && is(g, 1) && is(b, 0) ? 4
               : is(r, 1) && is(g, 0) && is(b, 0) ? 5
               : is(r, 0) && is(g, 0) && is(b, 1) ? 6
               : is(r, 0) && is(g, 1) && is(b, 0) ? 7
                                                  : 1;
    } else if (colourText == nullptr || colourText[0] == '\0' || strcmp(colourText, "white") == 0) {
        code = 3;
    } else {
        static const struct { const char *name; int code; } names[] = {
            {"yellow", 4}, {"red", 5}, {"blue", 6}, {"green", 7}};
        for (const auto &n : names)
            if (strcmp(colourText, n.name) == 0)
                code = n.code;
    }
    lane->Color[side] = code;
    return 0;
}

namespace {

// The half of a double line that faces a lane: the L variants have their broken or dotted half on
// the left of the line, the R variants on the right. toLeft: the lane lies left of the line.
int doubleHalf(int T, bool toLeft)
{
    switch (T) {
    case 4: return 1;
    case 5: return 2;
    case 6: return 3;
    case 7: return toLeft ? 2 : 1;
    case 8: return toLeft ? 1 : 2;
    case 9: return toLeft ? 3 : 1;
    case 10: return toLeft ? 1 : 3;
    default: return 0;
    }
}

// One side of one lane takes the marking; the lane lies on the marking's left when toLeft.
void markSide(tIF_Lane &lane, int side, int T, double W, const char *colour, bool toLeft)
{
    lane.LineWidth[side] = W;
    SetRMarkingColor(&lane, side, colour);
    if (T <= 3) {
        lane.LineType[side] = T;
    } else {
        lane.DblOffset[side] = 0.75 * W;
        lane.LineType[side] = doubleHalf(T, toLeft);
    }
}

} // namespace

int SetRMarking(tIF_Lane *lanes, int nLanes, int i, int sideSel, int dirSel, tRoadRoadMarking marking)
{
    const int T = marking.lineType;
    if (T < 1 || T > 10 || marking.t != 0 || (sideSel != 0 && sideSel != 1) || (dirSel != 0 && dirSel != 1))
        return 0;
    // Equal selectors: the line runs on the right of lane i, which lies left of it, and on the left
    // of lane i+1. Otherwise the other way round.
    const bool rightOfI = sideSel == dirSel;
    markSide(lanes[i], rightOfI ? 1 : 0, T, marking.width, marking.material, rightOfI);
    if (i < nLanes - 1)
        markSide(lanes[i + 1], rightOfI ? 0 : 1, T, marking.width, marking.material, !rightOfI);
    return 0;
}

int SetTBarrier(tIF_Lane *lanes, int i, int sideSel, tRoadTrafficBarrier barrier)
{
    const int F = barrier.tRef;
    const int side = (sideSel == 1 && F == 1) || (sideSel != 1 && F != 1) ? 0 : 1;
    lanes[i].Barrier[side] = 1;
    lanes[i].BarrierA[side] = barrier.t;
    lanes[i].BarrierB[side] = barrier.width;
    lanes[i].BarrierC[side] = barrier.height;
    return 0;
}

// ---- the lanes along the route, each cycle -----------------------------------------------------

namespace {

// The markings and barriers below a lane section or lane. The road does not change during a run,
// so they are read once per object and kept until the run ends.
struct Child {
    bool isBarrier;
    tRoadRoadMarking marking;
    tRoadTrafficBarrier barrier;
    std::string colour;
};

std::unordered_map<int, std::vector<Child>> childCache;

void freeCopied(tRoad *road, int type, tRoadSensorObjRecord &r)
{
    if (roadSharedText(road))
        return;
    if (type == ROAD_OBJ_ROADMARKING) {
        free(r.marking.material);
        free(r.marking.points);
    } else {
        free(r.barrier.GMaterial);
        free(r.barrier.PMaterial);
        free(r.barrier.points);
    }
}

const std::vector<Child> &childrenOf(tRoad *road, int objId)
{
    auto found = childCache.find(objId);
    if (found != childCache.end())
        return found->second;
    std::vector<Child> &list = childCache[objId];
    int *ids = nullptr;
    const int n = RoadGetAllChildObjIds(road, objId, &ids);
    if (n < 1)
        PrintError("Error in RoadGetAllChildObjIds");
    for (int k = 0; k < n; k++) {
        const int type = RoadGetObjectType(road, ids[k]);
        if (type != ROAD_OBJ_ROADMARKING && type != ROAD_OBJ_TRFBARRIER)
            continue;
        tRoadSensorObjRecord rec{};
        Child c{type == ROAD_OBJ_TRFBARRIER, {}, {}, {}};
        if (RoadGetObject(road, ids[k], type, &rec) != 0) {
            PrintError("Error in RoadGetObject");
            rec = tRoadSensorObjRecord{};
        } else if (c.isBarrier) {
            c.barrier = rec.barrier;
        } else {
            c.marking = rec.marking;
            c.colour = rec.marking.material != nullptr ? rec.marking.material : "";
        }
        freeCopied(road, type, rec);
        c.marking.material = nullptr;
        c.marking.points = nullptr;
        c.barrier.GMaterial = c.barrier.PMaterial = nullptr;
        c.barrier.points = nullptr;
        list.push_back(std::move(c));
    }
    free(ids);
    return list;
}

tRoadRoadMarking markingOf(const Child &c)
{
    tRoadRoadMarking m = c.marking;
    m.material = const_cast<char *>(c.colour.c_str());
    return m;
}

struct Sample {
    double centre[3], left[3], right[3], barrierL[3], barrierR[3];
};

std::vector<Sample> samples;   // kept between cycles: the sampling allocates only once

struct Section {
    double s, e;                // route s range
    int D;                      // 1: the route runs along the link, 0 against, -2 unknown
    double linkEnd;             // route s of the link's end
    const tRoadRouteEvalResult *lanes;  // the lane list at s
};

void routePoint(tRoadEval *h, double s, double t, tRoadRouteEvalResult &res)
{
    tRoadRouteEvalIn in{};
    in.s = s;
    in.t = t;
    if (RoadRouteEval(h, nullptr, 0, &in, &res) != 0)
        PrintError("Error in RoadRouteEval");
}

int laneAt(const double xyz[3], const double *dir, tRoadLaneEvalResult &res)
{
    tRoadLaneEvalPos pos{};
    memcpy(pos.xyz, xyz, sizeof pos.xyz);
    if (dir != nullptr) {
        pos.dir[0] = dir[0];
        pos.dir[1] = dir[1];
    }
    const int rc = RoadLaneEval(RE, nullptr, &pos, &res);
    if (rc != 0)
        PrintError("Error in RoadLaneEval");
    return rc;
}

void setPoint(vqosi::Vector3d *v, const double p[3])
{
    v->set_x(p[0]);
    v->set_y(p[1]);
    v->set_z(p[2]);
}

void addPoint(vqosi::LaneBoundary *b, const double p[3])
{
    setPoint(b->add_boundary_line()->mutable_position(), p);
}

// One OSI lane: lane i of a side (left: the records `side`, count n) of the section.
void addLane(vqosi::GroundTruth *gt, tRoad *road, const Section &sec, bool leftSide, int i, tIF_Lane *side, int n,
             tIF_Lane *other, int nOther)
{
    tIF_Lane &L = side[i];
    for (const Child &c : childrenOf(road, L.Id)) {
        if (c.isBarrier) {
            SetTBarrier(side, i, sec.D, c.barrier);
        } else if (sec.D == 0 || sec.D == 1) {
            const int sel = leftSide ? (sec.D == 1 ? 0 : 1) : sec.D;
            const int dir = leftSide ? (sec.D == 1 ? 1 : 0) : sec.D;
            SetRMarking(side, n, i, sel, dir, markingOf(c));
        }
    }
    const tRoadRouteLane &rl = leftSide ? sec.lanes->lanesLeft[i] : sec.lanes->lanesRight[i];
    vqosi::Lane *lane = gt->add_lane();
    lane->mutable_id()->set_value((uint64_t)(int64_t)L.Id);
    SetLaneType(lane, rl.type);

    const bool forward = leftSide == (initData.PathMode == 1);
    vqosi::LaneBoundary *b1 = lane->add_lane_boundary();
    vqosi::LaneBoundary *b2 = lane->add_lane_boundary();
    b1->set_location(vqosi::LaneBoundary::BOUNDARY_LOCATION_LEFT);
    b2->set_location(vqosi::LaneBoundary::BOUNDARY_LOCATION_RIGHT);
    const int e1 = forward ? 0 : 1, e2 = 1 - e1;
    for (auto [b, e] : {std::pair{b1, e1}, std::pair{b2, e2}}) {
        SetRMarkingType(b, L.LineType[e]);
        if (L.LineType[e] != 0)
            b->set_color(static_cast<vqosi::LaneBoundary::Color>(L.Color[e]));
    }

    // Neighbours: the inner one (towards the reference line), the outer one (away from it).
    const tIF_Lane *inner = i == 0 ? (nOther > 0 ? &other[0] : nullptr) : &side[i - 1];
    const tIF_Lane *outer = i < n - 1 ? &side[i + 1] : nullptr;
    auto *toRight = initData.PathMode == 1 ? lane->mutable_right_adjacent_lane_id() : lane->mutable_left_adjacent_lane_id();
    auto *toLeft = initData.PathMode == 1 ? lane->mutable_left_adjacent_lane_id() : lane->mutable_right_adjacent_lane_id();
    if (inner != nullptr)
        toRight->Add()->set_value((uint64_t)(int64_t)inner->Id);
    if (outer != nullptr)
        toLeft->Add()->set_value((uint64_t)(int64_t)outer->Id);

    vqosi::Lane::LaneFraming framing = vqosi::Lane::LANE_FRAMING_OPEN;
    for (int k = 0; k < cFrame; k++)
        if (rFrames[k].sBegin < sec.e && sec.s < rFrames[k].sEnd)
            framing = rFrames[k].Kind == 1 ? vqosi::Lane::LANE_FRAMING_TUNNEL : vqosi::Lane::LANE_FRAMING_BRIDGE;
    lane->set_lane_framing(framing);

    const int barrierSide = L.Barrier[0] == 1 ? 0 : L.Barrier[1] == 1 ? 1 : -1;
    vqosi::LaneBoundary *bb = nullptr;
    if (barrierSide >= 0) {
        bb = lane->add_lane_boundary();
        bb->set_location(vqosi::LaneBoundary::BOUNDARY_LOCATION_OTHER);
        bb->set_type(vqosi::LaneBoundary::TYPE_GUARD_RAIL);
    }

    // Samples every s_dist from s, the last one at e.
    const double len = sec.e - sec.s;
    int count = (int)std::floor(len / s_dist) + 1;
    if (std::fmod(len, s_dist) != 0)
        count++;
    samples.clear();
    const double h = rl.width / 2;
    double sk = sec.s;
    for (int k = 0; k < count; k++, sk += s_dist) {
        if (k == count - 1)
            sk = sec.e;
        // The point on the reference line serves only the junction test at the link's end.
        if (sk >= sec.linkEnd) {
            tRoadRouteEvalResult base{};
            routePoint(RE, sk, 0, base);
            tRoadGeoEvalResult geo{};
            if (RoadGeoEval(RE_XYZ, nullptr, base.xyz, &geo) != 0)
                PrintError("Error in RoadGeoEval");
            else if (geo.inJunction)
                break;
        }
        tRoadRouteEvalResult at{};
        routePoint(RE_XYZ, sk, rl.tCentre, at);
        Sample smp;
        for (int c = 0; c < 3; c++) {
            const double P = at.xyz[c], nv = at.lateral[c];
            smp.centre[c] = P;
            smp.left[c] = P + (h - L.DblOffset[0]) * nv;
            smp.right[c] = P - (h - L.DblOffset[1]) * nv;
            smp.barrierL[c] = P + (h + L.BarrierA[0]) * nv;
            smp.barrierR[c] = P - (h - L.BarrierA[1]) * nv;
        }
        samples.push_back(smp);
    }

    const int m = (int)samples.size();
    for (int j = 0; j < m; j++) {
        const int k = forward ? j : m - 1 - j;   // in the lane's direction of travel
        const Sample &smp = samples[(size_t)k];
        setPoint(lane->add_center_line(), smp.centre);
        addPoint(b1, forward ? smp.left : smp.right);
        addPoint(b2, forward ? smp.right : smp.left);
        if (bb != nullptr)
            addPoint(bb, barrierSide == 0 ? smp.barrierL : smp.barrierR);
        if (k != 0)
            continue;
        // The point at the section start carries the line's width (and a barrier's height).
        for (auto [b, e] : {std::pair{b1, e1}, std::pair{b2, e2}})
            if (L.LineWidth[e] > 0)
                b->mutable_boundary_line(j)->set_boundary_width(L.LineWidth[e]);
        if (bb != nullptr) {
            bb->mutable_boundary_line(j)->set_boundary_width(L.BarrierB[barrierSide]);
            bb->mutable_boundary_line(j)->set_boundary_height(L.BarrierC[barrierSide]);
        }
    }
}

// The lane section at s; its end, or a negative value when the section cannot be found.
double addSection(vqosi::GroundTruth *gt, tRoad *road, double s, double s1, const tRoadRouteEvalResult &lanes)
{
    tRoadRouteEvalResult path{};
    routePoint(RE_PATH, s, 0, path);
    tRoadLaneEvalResult here{};
    if (laneAt(path.xyz, path.tangent, here) != 0)
        return -1;
    Section sec{s, std::fmin(s1, s + here.dsToEnd), -2, 0, &lanes};
    const int link = RoadGetParentObjectId(road, here.lsObjId, nullptr);
    bool found = false;
    for (int k = 0; k < nRLinks && !found; k++)
        if (rLink[k].linkObjId == link) {
            sec.D = rLink[k].forward == 1 ? 1 : 0;
            sec.linkEnd = rLink[k].sEnd;
            found = true;
        }
    if (!found)
        PrintError("Error in isInDir for Route");

    tIF_Lane left[ROAD_MAX_LANES] = {}, right[ROAD_MAX_LANES] = {};
    const int nL = std::max(0, std::min(lanes.laneCountLeft, (int)ROAD_MAX_LANES));
    const int nR = std::max(0, std::min(lanes.laneCountRight, (int)ROAD_MAX_LANES));
    for (int side = 0; side < 2; side++) {
        const int n = side == 0 ? nL : nR;
        for (int i = 0; i < n; i++) {
            const tRoadRouteLane &rl = side == 0 ? lanes.lanesLeft[i] : lanes.lanesRight[i];
            tRoadRouteEvalResult at{};
            routePoint(RE_XYZ, s, rl.tCentre, at);
            tRoadLaneEvalResult lane{};
            if (laneAt(at.xyz, nullptr, lane) == 0)
                (side == 0 ? left : right)[i].Id = lane.laneObjId;
        }
    }

    // The centre line between left lane 0 and right lane 0.
    for (const Child &c : childrenOf(road, here.lsObjId)) {
        const tRoadRoadMarking &m = c.marking;
        if (c.isBarrier || m.lineType < 1 || m.lineType > 10 || m.t != 0 || m.tRef != 0)
            continue;
        const int T = m.lineType;
        // Seen along the route the left lanes lie left of the line when it runs with the link.
        const bool along = sec.D == 1;
        if (nL > 0)
            markSide(left[0], 1, T, m.width, c.colour.c_str(), along);
        if (nR > 0)
            markSide(right[0], 0, T, m.width, c.colour.c_str(), !along);
    }

    for (int i = 0; i < nL; i++)
        addLane(gt, road, sec, true, i, left, nL, right, nR);
    for (int i = 0; i < nR; i++)
        addLane(gt, road, sec, false, i, right, nR, left, nL);
    return sec.e;
}

// The route s just behind the start of the next route link after s, or -1 when there is none.
double nextLinkStart(double s)
{
    for (int k = 0; k < nRLinks; k++)
        if (rLink[k].sStart > s)
            return rLink[k].sStart + 0.001;
    return -1;
}

} // namespace

namespace osiout {

void clearLaneCache(void)
{
    childCache.clear();
}

void addLanes(vqosi::GroundTruth *gt)
{
    tRoad *road = Env.Road;
    if (road == nullptr || RE == nullptr || RE_XYZ == nullptr || RE_PATH == nullptr)
        return;
    double mount[3];
    egoSensorMount(mount);
    const double sc = Vehicle.sRoad - (Vehicle.Cfg.Wheel[0].pos[0] - mount[0]);
    const double s0 = std::fmax(sc - radius, 0.0), s1 = std::fmin(sc + radius, route_length);
    double s = s0;
    while (s1 > s) {
        tRoadRouteEvalResult at{};
        routePoint(RE, s, 0, at);
        tRoadGeoEvalResult geo{};
        if (RoadGeoEval(RE_XYZ, nullptr, at.xyz, &geo) != 0)
            PrintError("Error in RoadGeoEval");
        if (geo.inJunction) {
            s = nextLinkStart(s);
            if (s < 0)
                return;
            continue;
        }
        const double e = addSection(gt, road, s, s1, at);
        // A section that cannot be found is passed over to the next link; the walk advances at
        // least a millimetre, so it ends however the road answers.
        if (!(e >= 0)) {
            s = nextLinkStart(s);
            if (s < 0)
                return;
            continue;
        }
        s = std::fmax(e + 1e-9, s + 0.001);
    }
}

} // namespace osiout
