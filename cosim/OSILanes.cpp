// OSILanes.cpp — the lanes of the route around the ego as OSI lanes: road lane types, marking
// lines, colours and barriers mapped onto OSI codes, and the walk along the route window that
// samples each lane's centre line and boundaries section by section.
#include "OSIPriv.h"

#include "Env.h"
#include "Road.h"
#include "Vehicle.h"

#include <google/protobuf/io/coded_stream.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

extern "C" int roadSharedText(const tRoad *road);

// ---- mapping of road codes onto OSI codes ------------------------------------------------------

namespace {

int laneTypeCode(int roadLaneType)
{
    return roadLaneType == 0 ? 2 : roadLaneType == 13 ? 7 : roadLaneType == 15 ? 6 : roadLaneType == 16 ? 3 : 1;
}

int markingTypeCode(int lineType)
{
    switch (lineType) {
    case 0: return 2;
    case 1: case 4: case 8: case 10: return 3;
    case 2: case 5: case 7: return 4;
    case 3: case 6: case 9: return 5;
    default: return 1;
    }
}

} // namespace

int SetLaneType(vqosi::Lane *lane, int roadLaneType)
{
    lane->set_type(static_cast<vqosi::Lane::Type>(laneTypeCode(roadLaneType)));
    return 0;
}

int SetRMarkingType(vqosi::LaneBoundary *boundary, int lineType)
{
    boundary->set_type(static_cast<vqosi::LaneBoundary::Type>(markingTypeCode(lineType)));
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

// The serialised lanes of one lane section of the window, as the section was last built. The road
// does not change during a run: a section met again with the same range, sampling and direction
// gives the same lanes, and only a section whose range moved (the ego drove on) is built again.
struct SectionLanes {
    int lsObjId = -1;
    double s = 0, e = 0, sDist = 0;
    int pathMode = 0;
    std::string bytes;          // the lanes as entries of the ground truth's lane field
};

std::deque<SectionLanes> sectionLanes;    // in the order of the walk along the window; entries stay put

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

// ---- the lanes in the wire format ----------------------------------------------------------------
// The lanes are the bulk of the sensor data and are built anew whenever the ego moves: they are
// written straight in the wire format of their messages (osi/vqosi_lane.proto: Lane, LaneBoundary,
// BoundaryPoint, Vector3d, Identifier), fields in number order as protobuf writes them, instead
// of being built as messages and serialised.

size_t varintSize(uint64_t v)
{
    size_t n = 1;
    while (v >= 0x80) {
        v >>= 7;
        n++;
    }
    return n;
}

uint8_t *putVarint(uint8_t *p, uint64_t v)
{
    while (v >= 0x80) {
        *p++ = (uint8_t)(v | 0x80);
        v >>= 7;
    }
    *p++ = (uint8_t)v;
    return p;
}

constexpr uint8_t kVarint = 0, kFixed64 = 1, kLength = 2;

uint8_t *putTag(uint8_t *p, int field, uint8_t wire)
{
    *p++ = (uint8_t)(field << 3 | wire);
    return p;
}

uint8_t *putDouble(uint8_t *p, int field, double v)
{
    p = putTag(p, field, kFixed64);
    memcpy(p, &v, 8);   // little-endian, as the wire format
    return p + 8;
}

// An enum or integer field; enums are written as their int32 sign-extended, as protobuf does.
size_t enumSize(int32_t v)
{
    return 1 + varintSize((uint64_t)(int64_t)v);
}

uint8_t *putEnum(uint8_t *p, int field, int32_t v)
{
    return putVarint(putTag(p, field, kVarint), (uint64_t)(int64_t)v);
}

size_t entrySize(size_t body)
{
    return 1 + varintSize(body) + body;
}

uint8_t *putEntry(uint8_t *p, int field, size_t body)
{
    return putVarint(putTag(p, field, kLength), body);
}

constexpr size_t kVector3d = 27;   // three doubles

uint8_t *putVector3d(uint8_t *p, int field, const double v[3])
{
    p = putEntry(p, field, kVector3d);
    for (int c = 0; c < 3; c++)
        p = putDouble(p, c + 1, v[c]);
    return p;
}

size_t identifierSize(int32_t id)
{
    return entrySize(1 + varintSize((uint64_t)(int64_t)id));
}

uint8_t *putIdentifier(uint8_t *p, int field, int32_t id)
{
    p = putEntry(p, field, 1 + varintSize((uint64_t)(int64_t)id));
    return putVarint(putTag(p, 1, kVarint), (uint64_t)(int64_t)id);
}

// One boundary of a lane: its points (one member of each Sample), its location, type and colour;
// the point of the section start (at index `first`) carries the width, and the height when given.
using SamplePoint = double (Sample::*)[3];
struct Boundary {
    SamplePoint point;
    int location, type, color;   // color < 0: not set
    int first;
    double width, height;        // not set when < 0
};

size_t boundaryPointSize(const Boundary &b, int j)
{
    size_t n = entrySize(kVector3d);
    if (j == b.first && b.width >= 0)
        n += 9;
    if (j == b.first && b.height >= 0)
        n += 9;
    return n;
}

size_t boundarySize(const Boundary &b, int m)
{
    size_t n = 0;
    for (int j = 0; j < m; j++)
        n += entrySize(boundaryPointSize(b, j));
    n += enumSize(b.location) + enumSize(b.type);
    if (b.color >= 0)
        n += enumSize(b.color);
    return n;
}

// The lane as one entry of the ground truth's lane field (9); the samples in output order.
void writeLane(std::string &bytes, int32_t id, int type, const Sample *pts, int m, const Boundary *bounds, int nb,
               const int32_t *toLeft, int nLeft, const int32_t *toRight, int nRight, int framing)
{
    size_t body = identifierSize(id) + enumSize(type) + (size_t)m * entrySize(kVector3d);
    size_t boundSize[3];
    for (int k = 0; k < nb; k++) {
        boundSize[k] = boundarySize(bounds[k], m);
        body += entrySize(boundSize[k]);
    }
    for (int k = 0; k < nLeft; k++)
        body += identifierSize(toLeft[k]);
    for (int k = 0; k < nRight; k++)
        body += identifierSize(toRight[k]);
    body += enumSize(framing);

    const size_t at = bytes.size();
    bytes.resize(at + entrySize(body));
    uint8_t *const start = reinterpret_cast<uint8_t *>(&bytes[at]);
    uint8_t *p = putEntry(start, 9, body);
    p = putIdentifier(p, 1, id);
    p = putEnum(p, 2, type);
    for (int j = 0; j < m; j++)
        p = putVector3d(p, 3, pts[j].centre);
    for (int k = 0; k < nb; k++) {
        const Boundary &b = bounds[k];
        p = putEntry(p, 4, boundSize[k]);
        for (int j = 0; j < m; j++) {
            p = putEntry(p, 1, boundaryPointSize(b, j));
            p = putVector3d(p, 1, pts[j].*b.point);
            if (j == b.first && b.width >= 0)
                p = putDouble(p, 2, b.width);
            if (j == b.first && b.height >= 0)
                p = putDouble(p, 3, b.height);
        }
        p = putEnum(p, 2, b.location);
        p = putEnum(p, 3, b.type);
        if (b.color >= 0)
            p = putEnum(p, 4, b.color);
    }
    for (int k = 0; k < nLeft; k++)
        p = putIdentifier(p, 5, toLeft[k]);
    for (int k = 0; k < nRight; k++)
        p = putIdentifier(p, 6, toRight[k]);
    p = putEnum(p, 9, framing);
    (void)p;   // exactly at the end: the sizes above are those written
}

// One OSI lane: lane i of a side (left: the records `side`, count n) of the section.
void addLane(std::string &bytes, tRoad *road, const Section &sec, bool leftSide, int i, tIF_Lane *side, int n,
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

    // Samples every s_dist from s, the last one at e; kept in the lane's direction of travel.
    const bool forward = leftSide == (initData.PathMode == 1);
    const double len = sec.e - sec.s;
    int count = (int)std::floor(len / s_dist) + 1;
    if (std::fmod(len, s_dist) != 0)
        count++;
    samples.clear();
    const double h = rl.width / 2;
    double sk = sec.s;
    tRoadRouteEvalResult at;   // only the point and its lateral vector are read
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
        memset(at.xyz, 0, sizeof at.xyz);
        memset(at.lateral, 0, sizeof at.lateral);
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
    if (!forward)
        std::reverse(samples.begin(), samples.end());
    const int first = forward ? 0 : m - 1;   // the sample at the section start

    // Boundaries: the lane's left (B1) and right (B2) as seen in its direction of travel, and at
    // most one barrier.
    const int e1 = forward ? 0 : 1, e2 = 1 - e1;
    Boundary bounds[3];
    int nb = 0;
    for (auto [e, location, point] : {std::tuple<int, int, SamplePoint>{e1, 2, forward ? &Sample::left : &Sample::right},
                                      std::tuple<int, int, SamplePoint>{e2, 3, forward ? &Sample::right : &Sample::left}})
        bounds[nb++] = {point, location, markingTypeCode(L.LineType[e]), L.LineType[e] != 0 ? L.Color[e] : -1, first,
                        L.LineWidth[e] > 0 ? L.LineWidth[e] : -1, -1};
    const int barrierSide = L.Barrier[0] == 1 ? 0 : L.Barrier[1] == 1 ? 1 : -1;
    if (barrierSide >= 0)
        bounds[nb++] = {barrierSide == 0 ? SamplePoint{&Sample::barrierL} : SamplePoint{&Sample::barrierR}, 1, 8, -1, first,
                        L.BarrierB[barrierSide], L.BarrierC[barrierSide]};

    // Neighbours: the inner one (towards the reference line), the outer one (away from it).
    const tIF_Lane *inner = i == 0 ? (nOther > 0 ? &other[0] : nullptr) : &side[i - 1];
    const tIF_Lane *outer = i < n - 1 ? &side[i + 1] : nullptr;
    const int32_t innerId = inner != nullptr ? inner->Id : 0, outerId = outer != nullptr ? outer->Id : 0;
    const bool pm = initData.PathMode == 1;
    const int32_t *toLeft = pm ? &outerId : &innerId, *toRight = pm ? &innerId : &outerId;
    const int nLeft = (pm ? outer : inner) != nullptr, nRight = (pm ? inner : outer) != nullptr;

    int framing = 2;   // open
    for (int k = 0; k < cFrame; k++)
        if (rFrames[k].sBegin < sec.e && sec.s < rFrames[k].sEnd)
            framing = rFrames[k].Kind == 1 ? 3 : 4;   // tunnel, bridge

    writeLane(bytes, L.Id, laneTypeCode(rl.type), samples.data(), m, bounds, nb, toLeft, nLeft, toRight, nRight,
              framing);
}

// The lanes of the section at s into its cache entry (the walk's k-th section); its end, or a
// negative value when the section cannot be found.
double addSection(SectionLanes &out, tRoad *road, double s, double s1, const tRoadRouteEvalResult &lanes)
{
    tRoadRouteEvalResult path{};
    routePoint(RE_PATH, s, 0, path);
    tRoadLaneEvalResult here{};
    if (laneAt(path.xyz, path.tangent, here) != 0)
        return -1;
    Section sec{s, std::fmin(s1, s + here.dsToEnd), -2, 0, &lanes};
    if (out.lsObjId == here.lsObjId && out.s == sec.s && out.e == sec.e && out.sDist == s_dist &&
        out.pathMode == initData.PathMode)
        return sec.e;
    out.lsObjId = here.lsObjId;
    out.s = sec.s;
    out.e = sec.e;
    out.sDist = s_dist;
    out.pathMode = initData.PathMode;
    out.bytes.clear();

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
        addLane(out.bytes, road, sec, true, i, left, nL, right, nR);
    for (int i = 0; i < nR; i++)
        addLane(out.bytes, road, sec, false, i, right, nR, left, nL);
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
    sectionLanes.clear();
}

void addLanes(std::vector<const std::string *> &out)
{
    out.clear();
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
        if (sectionLanes.size() <= out.size())
            sectionLanes.emplace_back();
        SectionLanes &section = sectionLanes[out.size()];
        const double e = addSection(section, road, s, s1, at);
        // A section that cannot be found is passed over to the next link; the walk advances at
        // least a millimetre, so it ends however the road answers.
        if (!(e >= 0)) {
            s = nextLinkStart(s);
            if (s < 0)
                return;
            continue;
        }
        out.push_back(&section.bytes);
        s = std::fmax(e + 1e-9, s + 0.001);
    }
}

} // namespace osiout
