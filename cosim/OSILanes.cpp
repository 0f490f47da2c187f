// OSILanes.cpp — the lanes of the route around the ego as OSI lanes: road lane types, marking
// lines, colours and barriers mapped onto OSI codes, and the walk along the route window that
// samples each lane's centre line and boundaries, keeping each lane section while it stays in it.
#include "OSIPriv.h"

#include "Env.h"
#include "Road.h"
#include "Vehicle.h"

#include <google/protobuf/io/coded_stream.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

extern "C" int roadSharedText(const tRoad *road);

using osiout::WireBytes;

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
    case 1:
    case 4:
    case 8:
    case 10: return 3;
    case 2:
    case 5:
    case 7: return 4;
    case 3:
    case 6:
    case 9: return 5;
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
        static const struct {
            const char *name;
            int code;
        } names[] = {{"yellow", 4}, {"red", 5}, {"blue", 6}, {"green", 7}};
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
// The lanes are the bulk of the sensor data and change whenever the ego moves: they are written
// straight in the wire format of their messages (osi/vqosi_lane.proto: Lane, LaneBoundary,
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
    memcpy(p, &v, 8); // little-endian, as the wire format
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

constexpr size_t kVector3d = 27; // three doubles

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
    int location, type, color; // color < 0: not set
    int first;
    double width, height; // not set when < 0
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
    // Every point's entry is of one size but the first's, which may carry width and height.
    size_t n = m > 0 ? (size_t)(m - 1) * entrySize(entrySize(kVector3d)) + entrySize(boundaryPointSize(b, b.first)) : 0;
    n += enumSize(b.location) + enumSize(b.type);
    if (b.color >= 0)
        n += enumSize(b.color);
    return n;
}

// A point of a lane: its sample, and when it was kept, its centre-line entry and boundary point
// entries (without width) as written before, one after the other.
struct PointRef {
    const Sample *sample;
    const uint8_t *slot; // null: written from the sample
};

constexpr size_t kCentreEntry = 29, kPointEntry = 31; // entrySize(kVector3d); a point entry holding one

size_t slotSize(int nb)
{
    return kCentreEntry + (size_t)nb * kPointEntry;
}

void writeSlot(uint8_t *slot, const Sample &smp, const Boundary *bounds, int nb)
{
    uint8_t *p = putVector3d(slot, 3, smp.centre);
    for (int k = 0; k < nb; k++)
        p = putVector3d(putEntry(p, 1, kCentreEntry), 1, smp.*bounds[k].point);
}

// The lane as one entry of the ground truth's lane field (9); the points in output order.
void writeLane(WireBytes &bytes, int32_t id, int type, const PointRef *pts, int m, const Boundary *bounds, int nb,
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

    uint8_t *p = putEntry(bytes.grow(entrySize(body)), 9, body);
    p = putIdentifier(p, 1, id);
    p = putEnum(p, 2, type);
    for (int j = 0; j < m; j++) {
        if (pts[j].slot != nullptr) {
            memcpy(p, pts[j].slot, kCentreEntry);
            p += kCentreEntry;
        } else {
            p = putVector3d(p, 3, pts[j].sample->centre);
        }
    }
    for (int k = 0; k < nb; k++) {
        const Boundary &b = bounds[k];
        p = putEntry(p, 4, boundSize[k]);
        for (int j = 0; j < m; j++) {
            if (pts[j].slot != nullptr && j != b.first) {
                memcpy(p, pts[j].slot + kCentreEntry + (size_t)k * kPointEntry, kPointEntry);
                p += kPointEntry;
                continue;
            }
            p = putEntry(p, 1, boundaryPointSize(b, j));
            p = putVector3d(p, 1, (*pts[j].sample).*b.point);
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
    (void)p; // exactly at the end: the sizes above are those written
}

// ---- the lane sections of the window, kept while they stay in it --------------------------------
// The window is cut into pieces of route s (a closed route's window runs on across its end), the
// pieces into the link parts of the route (the junctions between them have no lanes) and those
// into lane sections. A lane section is looked up once when it enters the window and kept with all
// that does not depend on the window; its lanes are sampled on a grid from the section's own start,
// so that a sample once evaluated serves every later cycle, and only the window's edges, where it
// cuts a section, are evaluated anew as the ego moves.

constexpr double kMinPiece = 0.001;        // m: a shorter stretch of a section carries no lane
constexpr double kProbe = 0.001;           // m: a section is looked up this far inside its start
constexpr int kMaxSectionsPerCall = 10000; // a bound for a road of countless tiny sections
constexpr unsigned long kKeepCalls = 2000; // a section out of the window is kept this many calls

struct Piece {
    double a, b; // route s
};

// One lane of a kept section: its codes, boundaries and neighbours, and its samples.
struct LaneOut {
    int32_t id = 0;
    int type = 1;
    bool forward = true;           // its direction of travel is that of increasing route s
    double tCentre = 0, width = 0; // from the lane list at the section's start
    double dblOffset[2] = {}, barrierA[2] = {};
    Boundary bounds[3] = {};
    int nb = 0;
    int32_t toLeft = 0, toRight = 0;
    int nLeft = 0, nRight = 0;
    // The samples on the section's grid from index gridLo on, those of `have` evaluated, and each
    // one's entries as written (slotSize(nb) bytes a sample).
    long gridLo = 0;
    std::vector<Sample> grid;
    std::vector<char> have;
    std::vector<uint8_t> slots;
    // The window's edges within the section, evaluated at their route s.
    struct Edge {
        double s = -1;
        Sample p{};
        unsigned long used = 0;
    } edges[4];
};

struct SectionCache {
    int entry = -1; // the route link entry (rLink) the section lies on
    int lsObjId = -1;
    double S = 0, E = 0; // its route s range, within the link part
    double sDist = 0;
    long nGrid = 0;             // samples over [S, E]: every s_dist from S, the last at E
    std::vector<LaneOut> lanes; // the left lanes outwards, then the right lanes
    WireBytes bytes;            // its lanes as entries of the ground truth's lane field, for `built`
    Piece built[3] = {};
    int nBuilt = -1;
    unsigned long lastUse = 0;
};

struct RouteShape {
    bool known = false, closed = false;
    double loopStart = 0, loopLength = 0;
};

RouteShape shape;
std::vector<std::unique_ptr<SectionCache>> sections;
unsigned long callNo = 0;

// Kept between calls so that a call allocates nothing once the window's sections are known.
struct Use {
    SectionCache *sec;
    Piece piece;
};
struct Group {
    SectionCache *sec;
    Piece pieces[3];
    int n;
};
std::vector<Use> uses;
std::vector<Group> groups;
std::vector<PointRef> points;
std::vector<Sample> gridSpare;
std::vector<char> haveSpare;
std::vector<uint8_t> slotSpare;

double gridS(const SectionCache &sec, long k)
{
    return k >= sec.nGrid - 1 ? sec.E : sec.S + (double)k * sec.sDist;
}

void evalSample(const LaneOut &l, double s, Sample &smp)
{
    tRoadRouteEvalIn in{};
    in.s = s;
    in.t = l.tCentre;
    tRoadRoutePointResult at{};
    if (RoadRouteEvalPoint(RE_XYZ, nullptr, 0, &in, &at) != 0)
        PrintError("Error in RoadRouteEval");
    const double h = l.width / 2;
    for (int c = 0; c < 3; c++) {
        const double P = at.xyz[c], nv = at.lateral[c];
        smp.centre[c] = P;
        smp.left[c] = P + (h - l.dblOffset[0]) * nv;
        smp.right[c] = P - (h - l.dblOffset[1]) * nv;
        smp.barrierL[c] = P + (h + l.barrierA[0]) * nv;
        smp.barrierR[c] = P - (h - l.barrierA[1]) * nv;
    }
}

// The lane's grid store covers the indices [k0, k1] (a few more, so that it moves seldom).
void coverGrid(const SectionCache &sec, LaneOut &l, long k0, long k1)
{
    const long hi = l.gridLo + (long)l.grid.size();
    if (!l.grid.empty() && k0 >= l.gridLo && k1 < hi)
        return;
    constexpr long kMargin = 8;
    const long lo = std::max(0L, k0 - kMargin), top = std::min(sec.nGrid - 1, k1 + kMargin);
    const size_t stride = slotSize(l.nb);
    gridSpare.assign((size_t)(top - lo + 1), Sample{});
    haveSpare.assign(gridSpare.size(), 0);
    slotSpare.resize(gridSpare.size() * stride);
    for (long k = std::max(lo, l.gridLo); k <= std::min(top, hi - 1); k++) {
        const size_t to = (size_t)(k - lo), from = (size_t)(k - l.gridLo);
        gridSpare[to] = l.grid[from];
        haveSpare[to] = l.have[from];
        memcpy(&slotSpare[to * stride], &l.slots[from * stride], stride);
    }
    l.grid.swap(gridSpare);
    l.have.swap(haveSpare);
    l.slots.swap(slotSpare);
    l.gridLo = lo;
}

// Grid point k of the lane, evaluated and written when first needed.
PointRef gridPoint(const SectionCache &sec, LaneOut &l, long k)
{
    const size_t i = (size_t)(k - l.gridLo), stride = slotSize(l.nb);
    if (!l.have[i]) {
        evalSample(l, gridS(sec, k), l.grid[i]);
        writeSlot(&l.slots[i * stride], l.grid[i], l.bounds, l.nb);
        l.have[i] = 1;
    }
    return {&l.grid[i], &l.slots[i * stride]};
}

// The sample at a window edge inside the section; the edges of this call keep their slots.
const Sample *edgePoint(LaneOut &l, double s)
{
    LaneOut::Edge *free = nullptr;
    for (LaneOut::Edge &e : l.edges) {
        if (e.s == s) {
            e.used = callNo;
            return &e.p;
        }
        if (e.used != callNo && (free == nullptr || e.used < free->used))
            free = &e;
    }
    if (free == nullptr) // more than four edges in one call: cannot happen, but stay safe
        free = &l.edges[0];
    free->s = s;
    free->used = callNo;
    evalSample(l, s, free->p);
    return &free->p;
}

// The section's lanes for the pieces of the window it lies in (in window order), written anew.
void buildSection(SectionCache &sec, const Piece *pieces, int np)
{
    sec.bytes.clear();
    int framing = 2; // open
    for (int k = 0; k < cFrame; k++)
        for (int j = 0; j < np; j++)
            if (rFrames[k].sBegin < pieces[j].b && pieces[j].a < rFrames[k].sEnd)
                framing = rFrames[k].Kind == 1 ? 3 : 4; // tunnel, bridge
    for (LaneOut &l : sec.lanes) {
        // Interior grid points of each piece, at least a millimetre from its edges.
        long need0 = sec.nGrid, need1 = -1;
        long first[3], last[3];
        for (int j = 0; j < np; j++) {
            const Piece &p = pieces[j];
            first[j] = std::max(1L, (long)std::ceil((p.a - sec.S + kMinPiece) / sec.sDist));
            last[j] = std::min(sec.nGrid - 2, (long)std::floor((p.b - sec.S - kMinPiece) / sec.sDist));
            const long lo = p.a == sec.S ? 0 : first[j], hi = p.b == sec.E ? sec.nGrid - 1 : last[j];
            if (lo <= hi) {
                need0 = std::min(need0, lo);
                need1 = std::max(need1, hi);
            }
        }
        if (need1 >= 0)
            coverGrid(sec, l, need0, need1);
        // The pieces' edges are written from their samples (the first carries the line widths),
        // the points between them copied as they were written.
        points.clear();
        for (int j = 0; j < np; j++) {
            const Piece &p = pieces[j];
            points.push_back({p.a == sec.S ? gridPoint(sec, l, 0).sample : edgePoint(l, p.a), nullptr});
            for (long k = first[j]; k <= last[j]; k++)
                points.push_back(gridPoint(sec, l, k));
            points.push_back({p.b == sec.E ? gridPoint(sec, l, sec.nGrid - 1).sample : edgePoint(l, p.b), nullptr});
        }
        if (!l.forward)
            std::reverse(points.begin(), points.end());
        const int m = (int)points.size();
        // The point at the start of the section's first piece carries the line widths.
        Boundary bounds[3];
        for (int k = 0; k < l.nb; k++) {
            bounds[k] = l.bounds[k];
            bounds[k].first = l.forward ? 0 : m - 1;
        }
        writeLane(sec.bytes, l.id, l.type, points.data(), m, bounds, l.nb, &l.toLeft, l.nLeft, &l.toRight, l.nRight,
                  framing);
    }
    sec.nBuilt = np;
    for (int j = 0; j < np; j++)
        sec.built[j] = pieces[j];
}

// The codes, boundaries and neighbours of lane i of a side (its records `side`, count n).
void describeLane(LaneOut &out, const tRoadRouteLane &rl, bool leftSide, int i, const tIF_Lane *side, int n,
                  const tIF_Lane *other, int nOther)
{
    const tIF_Lane &L = side[i];
    out.id = L.Id;
    out.type = laneTypeCode(rl.type);
    out.tCentre = rl.tCentre;
    out.width = rl.width;
    for (int k = 0; k < 2; k++) {
        out.dblOffset[k] = L.DblOffset[k];
        out.barrierA[k] = L.BarrierA[k];
    }
    out.forward = leftSide == (initData.PathMode == 1);

    // Boundaries: the lane's left (B1) and right (B2) as seen in its direction of travel, and at
    // most one barrier.
    const int e1 = out.forward ? 0 : 1, e2 = 1 - e1;
    out.nb = 0;
    for (auto [e, location, point] :
         {std::tuple<int, int, SamplePoint>{e1, 2, out.forward ? &Sample::left : &Sample::right},
          std::tuple<int, int, SamplePoint>{e2, 3, out.forward ? &Sample::right : &Sample::left}})
        out.bounds[out.nb++] = {point,
                                location,
                                markingTypeCode(L.LineType[e]),
                                L.LineType[e] != 0 ? L.Color[e] : -1,
                                0,
                                L.LineWidth[e] > 0 ? L.LineWidth[e] : -1,
                                -1};
    const int barrierSide = L.Barrier[0] == 1 ? 0 : L.Barrier[1] == 1 ? 1 : -1;
    if (barrierSide >= 0)
        out.bounds[out.nb++] = {barrierSide == 0 ? SamplePoint{&Sample::barrierL} : SamplePoint{&Sample::barrierR},
                                1,
                                8,
                                -1,
                                0,
                                L.BarrierB[barrierSide],
                                L.BarrierC[barrierSide]};

    // Neighbours: the inner one (towards the reference line), the outer one (away from it).
    const tIF_Lane *inner = i == 0 ? (nOther > 0 ? &other[0] : nullptr) : &side[i - 1];
    const tIF_Lane *outer = i < n - 1 ? &side[i + 1] : nullptr;
    const bool pm = initData.PathMode == 1;
    const tIF_Lane *left = pm ? outer : inner, *right = pm ? inner : outer;
    out.nLeft = left != nullptr;
    out.toLeft = left != nullptr ? left->Id : 0;
    out.nRight = right != nullptr;
    out.toRight = right != nullptr ? right->Id : 0;
}

// The lane section at route s on link entry k (whose part ends at partEnd), looked up on the road,
// or null when it cannot be found there.
std::unique_ptr<SectionCache> lookUpSection(tRoad *road, int k, double s, double partEnd)
{
    const double sp = s + std::fmin(kProbe, (partEnd - s) / 2);
    tRoadRouteEvalResult lanes{};
    routePoint(RE, sp, 0, lanes);
    tRoadRouteEvalResult path{};
    routePoint(RE_PATH, sp, 0, path);
    tRoadLaneEvalResult here{};
    if (laneAt(path.xyz, path.tangent, here) != 0)
        return nullptr;
    auto sec = std::make_unique<SectionCache>();
    sec->entry = k;
    sec->lsObjId = here.lsObjId;
    sec->S = std::fmax(rLink[k].sStart, sp - here.dsFromStart);
    sec->E = std::fmin(partEnd, sp + here.dsToEnd);
    if (!(sec->E - s >= kMinPiece) || !(sec->S <= s + kMinPiece))
        return nullptr;
    sec->sDist = s_dist;
    const double len = sec->E - sec->S;
    const double n = std::floor(len / s_dist) + 1 + (std::fmod(len, s_dist) != 0 ? 1 : 0);
    sec->nGrid = n >= 2 && n < 1e9 ? (long)n : 2;

    // The route's direction on the section's link: that of the entry, when the section is its.
    const int link = RoadGetParentObjectId(road, here.lsObjId, nullptr);
    int D = -2;
    if (rLink[k].linkObjId == link) {
        D = rLink[k].forward == 1 ? 1 : 0;
    } else {
        for (int j = 0; j < nRLinks && D == -2; j++)
            if (rLink[j].linkObjId == link)
                D = rLink[j].forward == 1 ? 1 : 0;
        if (D == -2)
            PrintError("Error in isInDir for Route");
    }

    tIF_Lane left[ROAD_MAX_LANES] = {}, right[ROAD_MAX_LANES] = {};
    const int nL = std::max(0, std::min(lanes.laneCountLeft, (int)ROAD_MAX_LANES));
    const int nR = std::max(0, std::min(lanes.laneCountRight, (int)ROAD_MAX_LANES));
    for (int side = 0; side < 2; side++) {
        const int n = side == 0 ? nL : nR;
        for (int i = 0; i < n; i++) {
            const tRoadRouteLane &rl = side == 0 ? lanes.lanesLeft[i] : lanes.lanesRight[i];
            tRoadRouteEvalResult at{};
            routePoint(RE_XYZ, sp, rl.tCentre, at);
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
        const bool along = D == 1;
        if (nL > 0)
            markSide(left[0], 1, T, m.width, c.colour.c_str(), along);
        if (nR > 0)
            markSide(right[0], 0, T, m.width, c.colour.c_str(), !along);
    }
    // The markings and barriers of each lane; a marking also bounds the next lane outwards.
    for (int side = 0; side < 2; side++) {
        const bool leftSide = side == 0;
        tIF_Lane *rec = leftSide ? left : right;
        const int n = leftSide ? nL : nR;
        for (int i = 0; i < n; i++)
            for (const Child &c : childrenOf(road, rec[i].Id)) {
                if (c.isBarrier) {
                    SetTBarrier(rec, i, D, c.barrier);
                } else if (D == 0 || D == 1) {
                    const int sel = leftSide ? (D == 1 ? 0 : 1) : D;
                    const int dir = leftSide ? (D == 1 ? 1 : 0) : D;
                    SetRMarking(rec, n, i, sel, dir, markingOf(c));
                }
            }
    }
    sec->lanes.resize((size_t)(nL + nR));
    for (int i = 0; i < nL; i++)
        describeLane(sec->lanes[(size_t)i], lanes.lanesLeft[i], true, i, left, nL, right, nR);
    for (int i = 0; i < nR; i++)
        describeLane(sec->lanes[(size_t)(nL + i)], lanes.lanesRight[i], false, i, right, nR, left, nL);
    return sec;
}

// The kept section of link entry k that holds route s, looked up when there is none.
SectionCache *sectionAt(tRoad *road, int k, double s, double partEnd)
{
    for (auto &sec : sections)
        if (sec->entry == k && sec->sDist == s_dist && sec->S - 1e-6 <= s && s < sec->E - 1e-6)
            return sec.get();
    std::unique_ptr<SectionCache> sec = lookUpSection(road, k, s, partEnd);
    if (sec == nullptr)
        return nullptr;
    // A section found again whose start its lookup placed a little after s: the one kept serves.
    for (auto &kept : sections)
        if (kept->entry == k && kept->lsObjId == sec->lsObjId && kept->sDist == s_dist)
            return kept.get();
    sections.push_back(std::move(sec));
    return sections.back().get();
}

// The route s ranges of the window around sc, in the order along the window, none twice.
int windowPieces(double sc, Piece out[3])
{
    const double L = route_length;
    Piece cand[3];
    int nc = 0;
    if (!shape.closed) {
        cand[nc++] = {std::fmax(sc - radius, 0.0), std::fmin(sc + radius, L)};
    } else {
        // On the loop past its end the route begins again at the loop's start; behind its start
        // lies its end only when the loop is the whole route.
        const double L0 = shape.loopStart, len = shape.loopLength;
        const bool wrapsBehind = L0 <= 0;
        if (sc > L)
            sc = L0 + std::fmod(sc - L0, len);
        else if (sc < 0 && wrapsBehind)
            sc = L - std::fmod(-sc, len);
        const double lo = sc - radius, hi = sc + radius;
        if (wrapsBehind && lo < 0)
            cand[nc++] = {std::fmax(L + lo, 0.0), L};
        cand[nc++] = {std::fmax(lo, 0.0), std::fmin(hi, L)};
        if (hi > L)
            cand[nc++] = {L0, std::fmin(L0 + (hi - L), L)};
    }
    int n = 0;
    for (int i = 0; i < nc; i++) {
        Piece p = cand[i];
        for (int j = 0; j < n && p.b > p.a; j++) {
            const Piece &q = out[j];
            if (q.a <= p.a && p.a < q.b)
                p.a = q.b;
            if (q.a < p.b && p.b <= q.b)
                p.b = q.a;
        }
        if (p.b - p.a >= kMinPiece)
            out[n++] = p;
    }
    return n;
}

} // namespace

namespace osiout {

void clearLaneCache(void)
{
    childCache.clear();
    sections.clear();
    shape = RouteShape{};
}

void addLanes(std::vector<const WireBytes *> &out)
{
    out.clear();
    tRoad *road = Env.Road;
    if (road == nullptr || RE == nullptr || RE_XYZ == nullptr || RE_PATH == nullptr || !(route_length > 0))
        return;
    if (!shape.known) {
        shape.known = true;
        shape.closed = RoadRouteClosed(road, Env.RouteId, &shape.loopStart, &shape.loopLength) == 1 &&
                       shape.loopLength > 0 && shape.loopStart >= 0 && shape.loopStart < route_length;
    }
    callNo++;
    double mount[3];
    egoSensorMount(mount);
    const double sc = Vehicle.sRoad - (Vehicle.Cfg.Wheel[0].pos[0] - mount[0]);
    if (!std::isfinite(sc))
        return;
    Piece window[3];
    const int nWindow = windowPieces(sc, window);

    // Each piece along the route's link parts, each part section by section.
    uses.clear();
    int budget = kMaxSectionsPerCall;
    for (int w = 0; w < nWindow; w++)
        for (int k = 0; k < nRLinks; k++) {
            const double x = std::fmax(window[w].a, rLink[k].sStart), y = std::fmin(window[w].b, rLink[k].sEnd);
            for (double s = x; y - s >= kMinPiece && budget-- > 0;) {
                SectionCache *sec = sectionAt(road, k, s, rLink[k].sEnd);
                if (sec == nullptr)
                    break; // not found on this link: the walk goes on with the next one
                const Piece p{std::fmax(s, sec->S), std::fmin(y, sec->E)};
                if (p.b - p.a >= kMinPiece)
                    uses.push_back({sec, p});
                s = std::fmax(sec->E, s + kMinPiece);
            }
        }

    // A section met in two pieces (a closed route's window across its end) is one set of lanes.
    groups.clear();
    for (const Use &u : uses) {
        Group *g = nullptr;
        for (Group &h : groups)
            if (h.sec == u.sec && h.n < 3)
                g = &h;
        if (g == nullptr) {
            groups.push_back({u.sec, {}, 0});
            g = &groups.back();
        }
        g->pieces[g->n++] = u.piece;
    }
    for (const Group &g : groups) {
        SectionCache &sec = *g.sec;
        bool same = sec.nBuilt == g.n;
        for (int j = 0; same && j < g.n; j++)
            same = sec.built[j].a == g.pieces[j].a && sec.built[j].b == g.pieces[j].b;
        if (!same)
            buildSection(sec, g.pieces, g.n);
        sec.lastUse = callNo;
        out.push_back(&sec.bytes);
    }

    // Sections long out of the window are let go.
    std::erase_if(sections,
                  [](const std::unique_ptr<SectionCache> &sec) { return callNo - sec->lastUse > kKeepCalls; });
}

} // namespace osiout
