// RoadInternal.h - small helpers shared by the modules of the road library; not part of its
// interface (C++ only, included by the library's sources).
#pragma once

#include "Road.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace roadlib {

// Link or junction record in a table slot, or null for an index outside the table.
inline tLink *linkAt(const tRoad *road, int idx)
{
    if (!road || !road->links || idx < 0 || idx >= road->linkCapacity)
        return nullptr;
    return road->links[idx];
}

inline tJunc *juncAt(const tRoad *road, int idx)
{
    if (!road || !road->juncs || idx < 0 || idx >= road->juncCapacity)
        return nullptr;
    return road->juncs[idx];
}

// Value of the cubic piece c0 + c1 u + c2 u^2 + c3 u^3.
inline double horner(const double c[4], double u)
{
    return ((c[3] * u + c[2]) * u + c[1]) * u + c[0];
}

// A stored text for a caller's record: a fresh copy, or the stored text itself in shared mode.
inline char *textOut(const char *text, bool shared)
{
    if (!text)
        return nullptr;
    return shared ? const_cast<char *>(text) : roadStrDup(text);
}

inline char *textOut(const tRoad *road, const char *text)
{
    return textOut(text, roadSharedText(road) != 0);
}

// Slope of the cubic piece at u.
inline double hornerSlope(const double c[4], double u)
{
    return (3.0 * c[3] * u + 2.0 * c[2]) * u + c[1];
}

// Unit vector in place; a vector too short to divide by is scaled by its length instead, which
// leaves it practically zero.
inline void unitOrScaled(double *v, int dim)
{
    double len = 0.0;
    for (int k = 0; k < dim; ++k)
        len += v[k] * v[k];
    len = std::sqrt(len);
    const double f = len >= 1e-9 ? 1.0 / len : len;
    for (int k = 0; k < dim; ++k)
        v[k] *= f;
}

// Heading of a direction in degrees within [0, 360]; 0 for a zero vector.
inline double headingDeg(double dx, double dy)
{
    if (dx == 0.0 && dy == 0.0)
        return 0.0;
    double a = std::atan2(dy, dx) * 57.29577951308232;
    if (a >= 0.0 && a <= 360.0)
        return a;
    if (a > 360.0)
        return std::fmod(a, 360.0);
    return 360.0 - std::fmod(-a, 360.0);
}

// Whether element hint of an s-sorted list holds s, as roadGetListId tests its hint first; inline
// for the per-cycle lookups, whose hint nearly always holds.
inline bool listHintHolds(const tRoadList *list, int hint, double s)
{
    constexpr double e = 1e-9;
    return hint >= 0 && hint + 1 < list->count && list->elems && s >= -e && s >= list->elems[hint]->s - e &&
           list->elems[hint + 1]->s - s >= e;
}

// roadGetListId from a hint, the hint tried inline first.
inline int listIdFrom(const tRoadList *list, int hint, double s)
{
    return listHintHolds(list, hint, s) ? hint : roadGetListId(list, hint, nullptr, s);
}

// Reference-line piece i of a line's node list.
inline tRefLineNode *pieceOf(const tRefLine *line, int i)
{
    return reinterpret_cast<tRefLineNode *>(line->nodes.elems[i]);
}

// A placed object's range moved by ds where its ends count from the line's start (longitudinal
// references 0 and 2); with keepZeroStart a range that begins at the start itself keeps that
// start and grows with the line. Rec is any record with s0, s1, s0Ref and s1Ref.
template <class Rec> void shiftRangeFromStart(Rec &rec, double ds, bool keepZeroStart = false)
{
    if ((rec.s0Ref == 0 || rec.s0Ref == 2) && !(keepZeroStart && std::fabs(rec.s0) < 1e-9))
        rec.s0 += ds;
    if (rec.s1Ref == 0 || rec.s1Ref == 2)
        rec.s1 += ds;
}

// Unit tangent of a reference-line piece at local u, from its normal coefficients.
inline void pieceTangent(const tRefLineNode *node, double u, double d[2])
{
    d[0] = (node->ny[2] * u + node->ny[1]) * u + node->ny[0];
    d[1] = -((node->nx[2] * u + node->nx[1]) * u + node->nx[0]);
    double len = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    if (len > 0.0) {
        d[0] /= len;
        d[1] /= len;
    }
}

// Plane vector turned counter-clockwise by angle (radians).
inline void rotate2(double v[2], double angle)
{
    double c = std::cos(angle), s = std::sin(angle);
    double x = v[0] * c - v[1] * s;
    v[1] = v[0] * s + v[1] * c;
    v[0] = x;
}

// Unit plane vector in place; a vector too short to divide by stays as it is.
inline void normalise2(double v[2])
{
    double len = std::sqrt(v[0] * v[0] + v[1] * v[1]);
    if (len >= 1e-9) {
        v[0] /= len;
        v[1] /= len;
    }
}

// Normal coefficients of a planar piece from its x and y cubics.
inline void fillNormal(tRoadNode2D *node)
{
    node->nx[0] = -node->y[1];
    node->nx[1] = -2.0 * node->y[2];
    node->nx[2] = -3.0 * node->y[3];
    node->ny[0] = node->x[1];
    node->ny[1] = 2.0 * node->x[2];
    node->ny[2] = 3.0 * node->x[3];
}

// Point of a junction patch at (u, v) with its first and second partial derivatives (any output
// may be null).
void patchPartials(const tBPM *bpm, double u, double v, double p[3], double pu[3], double pv[3], double puu[3],
                   double pvv[3]);

// Length and width of a mesh bump in metres: an inline grid by its totals, a file grid by its core
// plus the lead lengths.
void meshSize(const tRoadBumpMeshData &m, double *L, double *W);

// Lateral lead-in (out false) or lead-out of a file mesh in metres. Without one given it is the
// grid's own strip beside its outer long section, so the surface falls to 0 over that strip
// beyond the border instead of stopping dead there.
inline double fileMeshLeadV(const tRoadBumpMeshData &m, bool out)
{
    const double given = out ? m.leadOutV : m.leadInV;
    const tRoadMeshGrid *g = m.grid;
    if (given > 0.0 || !g || !g->vStep)
        return given;
    return (out ? g->vStep[g->nv] : g->vStep[0]) / m.vFac;
}

// Frees a lateral offset with its nodes and registration.
void freeLatOffset(tRoad *road, tLatOffset **off);

// List key of a 1D node given at s with a longitudinal reference (0/2 from the start, 1/3 from
// the end). Before the owner has a length, nodes from the end wait behind all the others; the
// owner's update re-sorts them by its length.
inline double nodeKey(double s, int sRef, double length)
{
    if (sRef == 0 || sRef == 2)
        return s;
    return length > 0.0 ? length - s : 1e9 - s;
}

// Adds the nodes of a public record to a width or offset list; s counted from the end (reference
// 1 or 3) is taken from length. addNode returns the element's index, or -1. replaceNodes puts the
// nodes in place of the list's; false (the old nodes kept, an error recorded) when one could not
// be added.
int addNode(tRoad *road, tRoadList *list, const tRoadNode1D &node, double length);
bool replaceNodes(tRoad *road, tRoadList *list, const tRoadNode1D *nodes, int n, double length);

// The builder update an adder runs first when the link's line or first lane section changed
// (not while a file is read); false when the link went with it.
bool updateBeforeAdd(tRoad *road, tLink *link);

// Lane sections start at 0, lie below the link length and reach to their successors.
void reArrangeLinkLS(tRoad *road, tLink *link);

// Kind of a junction from its arms (ramp, Y, two-arm or general); the ramp and Y tests zero the
// arm distances they accept.
int junctionKind(const tRoad *road, tJunc *junc);

// Height and normal of a junction's surface at a plane point (xyz[0..1] in); false off every patch.
bool junctionSurface(const tJunc *junc, const double xy[2], double xyz[3], double normal[3], double uv[2]);

// A lane built into side of a section at index (or outermost), registered under requestedId.
tLane *buildLane(tRoad *road, tLaneSection *ls, int side, const tRoadLane *p, int index, int requestedId);

// Room for one more segment in a line's table: it doubles when full, new slots empty.
inline bool segTableRoom(tRefLine *line)
{
    if (line->segs && line->nSegs < line->segCapacity)
        return true;
    int cap = line->segCapacity > 0 ? line->segCapacity * 2 : 4;
    auto *table =
        static_cast<tRefLineSeg **>(roadMemRecalloc(line->segs, line->segCapacity, cap, sizeof(tRefLineSeg *)));
    if (!table)
        return false;
    line->segs = table;
    line->segCapacity = cap;
    return true;
}

// Puts a segment into the first empty slot of its line's table (there must be one). The search
// starts at the first slot that may be free, so adding n segments stays linear, not quadratic.
inline void segTableTake(tRefLine *line, tRefLineSeg *seg)
{
    int slot = line->segFreeFrom > 0 ? line->segFreeFrom : 0;
    while (slot < line->segCapacity && line->segs[slot])
        ++slot;
    seg->slot = slot;
    line->segs[slot] = seg;
    line->segFreeFrom = slot + 1;
    ++line->nSegs;
}

// Empties a segment's slot in its line's table.
inline void segTableRelease(tRefLine *line, tRefLineSeg *seg)
{
    if (seg->slot < 0 || seg->slot >= line->segCapacity || line->segs[seg->slot] != seg)
        return;
    line->segs[seg->slot] = nullptr;
    if (seg->slot < line->segFreeFrom)
        line->segFreeFrom = seg->slot;
}

// Checks a segment record before it is added, set or inserted, with the message prefix of the
// operation; fills derived values and defaults into the record. false: refused.
bool validateSegment(tRoad *road, tRoadSegment *seg, const char *prefix, bool linkLine);

// Comb over the selected items (sorted by start) of a line of length L: cells cut at every start
// and end. bitOf gives an item's bit of the cell mask; cutOff(carried, newcomer) ends a carried
// item where the newcomer starts; excludes(held, newcomer), when given, keeps a newcomer out of a
// cell that already holds such an item; zeroTeeth lets point items make cells of no length.
// Null (count 0) for no items or no memory.
tRoadCombTooth *buildComb(const std::vector<tRoadItemHead *> &items, double L, int *count,
                          const std::function<int(const tRoadItemHead *)> &bitOf,
                          const std::function<bool(const tRoadItemHead *, const tRoadItemHead *)> &cutOff,
                          const std::function<bool(const tRoadItemHead *, const tRoadItemHead *)> &excludes = nullptr,
                          bool zeroTeeth = false);

// Drops the bump combs (kind ROAD_ITEMS_BUMP) or the marker comb (ROAD_ITEMS_MARKER) that list
// the objects of a line, so that nothing points into an object that went; the builder makes them
// anew.
void dropCombs(tRoad *road, tRefLine *line, int kind);

// True when the mesh bump holds what setting it with params would give it (a File segment sets its
// mesh bump only when something changed, as a set marks the line for update).
bool sameMeshBump(tRoad *road, const tRoadBump *bump, const tRoadBumpMesh &params);

// The 1D node list of a profile, lane (widths) or lateral offset; null for other objects.
inline tRoadList *nodeListOfParent(const tRoadObj *parent)
{
    if (!parent || !parent->data)
        return nullptr;
    if (parent->type >= ROAD_OBJ_ZP_ELEV && parent->type <= ROAD_OBJ_ZP_CAMBER)
        return &static_cast<tRoadZP *>(parent->data)->input;
    if (parent->type == ROAD_OBJ_LANE)
        return &static_cast<tLane *>(parent->data)->widths;
    if (parent->type == ROAD_OBJ_LATOFFSET)
        return &static_cast<tLatOffset *>(parent->data)->nodes;
    return nullptr;
}

// Registry object type of the elements of a list type; 0 for lists whose elements are not
// registered (they carry id -1).
inline int objectTypeOfList(int listType)
{
    switch (listType) {
    case ROAD_LIST_NODE1D: return ROAD_OBJ_NODE1D;
    case ROAD_LIST_POINTDEF: return ROAD_OBJ_NODE2D;
    case ROAD_LIST_PATHNODE: return ROAD_OBJ_PATHNODE;
    default: return 0;
    }
}

// Integrity of the network's records: one line per violation found (at most 64), none for a
// sound network. What the builder finish derives is checked while the network is valid.
std::vector<std::string> integrityProblems(const tRoad *road);

// Stops the program when the network breaks an invariant, its violations on stderr (when: the
// moment, for the last line). A violation is a fault of the library: the builder finish runs this
// in builds with VQ_ROAD_INTEGRITY_CHECK, the fuzz targets after every step.
void assertIntegrity(const tRoad *road, const char *when);

} // namespace roadlib
