// RoadRefLine.cpp - reference lines of links and junctions: creation, reading, changing and
// deletion; the clothoid series; the length and end pose of each segment kind, cutting segments
// and moving the line start when the first segment changes.
#include "RoadInternal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double eps = 1e-9;
constexpr double degToRad = 0.017453292519943295;
constexpr double pi = 3.14159265358979323846;

// Coefficients of the 34-term clothoid series in c = (s/A)^4, lowest power first.
struct ClothSeries {
    // With the outer factors taken off, both series start at 1: x is 1, -1/40 and so on, y is 1,
    // -1/56 and so on. The factorial and the power of 4 are carried from term to term.
    double x[34];
    double y[34];
    ClothSeries()
    {
        double fact2n = 1.0; // (2n)!
        double pow4 = 1.0;   // 4^n
        for (int n = 0; n < 34; ++n) {
            if (n > 0) {
                fact2n *= (2.0 * n - 1.0) * (2.0 * n);
                pow4 *= 4.0;
            }
            double sign = n % 2 ? -1.0 : 1.0;
            x[n] = sign / ((4.0 * n + 1.0) * fact2n * pow4);
            // Y carries a factor a^3/6 outside: the coefficient is 6/((4n+3)(2n+1)! 2 4^n).
            y[n] = sign * 6.0 / ((4.0 * n + 3.0) * fact2n * (2.0 * n + 1.0) * 2.0 * pow4);
        }
    }
};

const ClothSeries &clothSeries()
{
    static const ClothSeries series;
    return series;
}

double hornerN(const double *c, int n, double x)
{
    double v = c[n - 1];
    for (int i = n - 2; i >= 0; --i)
        v = v * x + c[i];
    return v;
}

using roadlib::normalise2;
using roadlib::rotate2;

int sigmaOf(int kind)
{
    return kind == ROAD_SEG_TURNLEFT || kind == ROAD_SEG_CLOTHLEFT ? 1 : -1;
}

tJunc *juncOfLine(const tRoad *road, const tRefLine *line)
{
    const tRoadObj *obj = roadGetObjEntry(road, line->id);
    if (!obj || !obj->parent || obj->parent->type != ROAD_OBJ_JUNC)
        return nullptr;
    return static_cast<tJunc *>(obj->parent->data);
}

// The reference point a junction line's public values are given from; zero for a link's line.
void publicOffset(const tRoad *road, const tRefLine *line, double offset[3])
{
    offset[0] = offset[1] = offset[2] = 0.0;
    if (!line->link)
        if (const tJunc *junc = juncOfLine(road, line))
            memcpy(offset, junc->knot, 3 * sizeof(double));
}

// A^2 of a clothoid segment from its radii and angle.
double clothA2(const tRefLineSeg *seg)
{
    double R1 = seg->p[0], R2 = seg->p[1];
    double k = 2.0 * seg->p[2] * degToRad / std::fabs(R1 * R1 - R2 * R2);
    return k * R1 * R1 * R2 * R2;
}

// Removes x metres from the front or the end of a straight, arc or clothoid segment.
int cutSegment(tRefLineSeg *seg, double x, bool front)
{
    if (!seg)
        return -1;
    switch (seg->kind) {
    case ROAD_SEG_STRAIGHT: seg->p[0] -= x; break;
    case ROAD_SEG_TURNLEFT:
    case ROAD_SEG_TURNRIGHT: seg->p[1] -= (x / seg->p[0]) * 180.0 / pi; break;
    case ROAD_SEG_CLOTHLEFT:
    case ROAD_SEG_CLOTHRIGHT: {
        // The drawn arc follows the cut: the arc position at the new end is taken along.
        double A2 = clothA2(seg);
        // A2 / R is the arc position on the spiral, so the cut moves one position by x and turns
        // it back into a radius. With A2 = 10000 and radii 100 and 50 (positions 100 and 200),
        // taking 50 off the front gives Rs = 66.67 at position 150 and an angle of 0.875 rad. p[3]
        // stays, as the rest lies on the same spiral.
        double Rs = front ? A2 / (A2 / seg->p[0] + x) : seg->p[0];
        double Re = front ? seg->p[1] : A2 / (A2 / seg->p[1] - x);
        seg->p[0] = Rs;
        seg->p[1] = Re;
        seg->p[2] = A2 * (180.0 / pi) * (Rs * Rs - Re * Re) / (2.0 * Rs * Rs * Re * Re);
        seg->p[front ? 4 : 5] = A2 / (front ? Rs : Re);
        break;
    }
    default: return -1;
    }
    seg->len -= x;
    // A front cut moves the start by what the length lost, so start + len is kept: 20 and 100 less
    // 30 become 50 and 70.
    if (front)
        seg->start += x;
    return 0;
}

void setDirFromHeading(double dir[2], double headingDeg)
{
    double a = headingDeg * degToRad;
    dir[0] = std::cos(a);
    dir[1] = std::sin(a);
}

// Exchanges the two clothoid ends of a segment (start and end radius, start and end arc position).
void swapClothEnds(tRefLineSeg *seg)
{
    roadInterchangeDbl(&seg->p[0], &seg->p[1]);
    roadInterchangeDbl(&seg->p[4], &seg->p[5]);
}

} // namespace

extern "C" {

// The x reached after arc length s on a clothoid that leaves the origin along +x with zero
// curvature. A negative s only changes the sign. s = A = 100 gives about 97.5, and roadClothY
// about 16.4.
double roadClothX(double s, double A)
{
    if (A == 0.0)
        return 0.0;
    double a = s / A;
    double c = a * a * a * a;
    return A * a * hornerN(clothSeries().x, 34, c);
}

double roadClothY(double s, double A)
{
    if (A == 0.0)
        return 0.0;
    double a = s / A;
    double c = a * a * a * a;
    return A * (a * a * a / 6.0) * hornerN(clothSeries().y, 34, c);
}

// Replaces the node list by a single node, the straight ray from the line's start along startDir;
// the zeroed higher coefficients keep it straight. Both start and startDir must be set before the
// call.
int roadInitRefLineNodes(tRoad *road, tRefLine *line, int sRef)
{
    roadListDeleteElementList(road, &line->nodes);
    roadListInit(&line->nodes, ROAD_LIST_NODE2D, -1, 32);
    tRefLineNode node;
    memset(&node, 0, sizeof(node));
    node.h.id = -1;
    node.h.sRef = sRef;
    node.x[0] = line->start[0];
    node.y[0] = line->start[1];
    node.x[1] = line->startDir[0];
    node.y[1] = line->startDir[1];
    // The normal is the direction turned 90 degrees to the left: (1, 0) gives (0, 1).
    node.nx[0] = -line->startDir[1];
    node.ny[0] = line->startDir[0];
    node.tMin = 1e9;
    node.tMax = -1e9;
    return roadListAddElement(road, &line->nodes, &node, -1, 0.0) < 0 ? -4 : 0;
}

int roadInitRefLineSeg(tRefLine *line)
{
    line->nSegs = 0;
    line->segFreeFrom = 0;
    line->segCapacity = 4;
    line->segs = static_cast<tRefLineSeg **>(roadMemCalloc(4, sizeof(tRefLineSeg *)));
    line->firstSeg = line->lastSeg = nullptr;
    line->items = nullptr;
    if (!line->segs) {
        line->segCapacity = 0;
        return -4;
    }
    return 0;
}

// Registers a new line under the junction and returns its id, or -1 after taking the line back.
// The junction's table is enlarged first, so that a slot is ready once the line exists; a larger
// table stays even if a later step fails.
int roadAddRefLine(tRoad *road, int juncId, const tRoadRefLine *p, int wantedId)
{
    if (roadCheckObjId(road, "adding reference line", juncId, -1) < 0 || roadUnfinished(road) || !p)
        return -1;
    tRoadObj *jObj = roadGetObjEntry(road, juncId);
    if (jObj->type != ROAD_OBJ_JUNC)
        return -1;
    auto *junc = static_cast<tJunc *>(jObj->data);
    if (junc->nRefLines >= junc->refLineCapacity) {
        int cap = junc->refLineCapacity > 0 ? junc->refLineCapacity * 2 : 2;
        auto *table =
            static_cast<tRefLine **>(roadMemRecalloc(junc->refLines, junc->refLineCapacity, cap, sizeof(tRefLine *)));
        if (!table)
            return roadErrMsg(road, -4, "adding reference line: memory allocation failed"), -1;
        junc->refLines = table;
        junc->refLineCapacity = cap;
    }
    auto *line = static_cast<tRefLine *>(roadMemCalloc(1, sizeof(tRefLine)));
    if (!line)
        return roadErrMsg(road, -4, "adding reference line: memory allocation failed"), -1;
    int id = roadAddObject(road, juncId, ROAD_OBJ_REFLINE, line, wantedId);
    if (id < 0) {
        free(line);
        roadErrMsg(road, -4, "adding reference line: creating object failed ");
        return -1;
    }
    line->id = id;
    line->startFixed = 1;
    // The end counts as fixed only if its x or y differs from the start; height and heading play
    // no part.
    line->endFixed = std::fabs(p->endX - p->startX) > eps || std::fabs(p->endY - p->startY) > eps;
    const double start[3] = {p->startX, p->startY, p->startZ};
    const double end[3] = {p->endX, p->endY, p->endZ};
    // Callers give positions relative to the junction's knot and the line stores them with it
    // added; RoadGetRefLine subtracts it again. With a knot x of 100, startX = 5 is stored as 105.
    for (int k = 0; k < 3; ++k) {
        line->start[k] = start[k] + junc->knot[k];
        line->end[k] = end[k] + junc->knot[k];
    }
    setDirFromHeading(line->startDir, p->startHeading);
    setDirFromHeading(line->endDir, p->endHeading);
    line->startValue = p->startValue;
    line->endValue = p->endValue;
    if (roadInitRefLineNodes(road, line, 0) < 0 || roadInitRefLineSeg(line) < 0) {
        roadListDeleteElementList(road, &line->nodes);
        free(line->segs);
        roadDeleteObject(road, id);
        free(line);
        roadErrMsg(road, -4, "adding reference line: memory allocation failed");
        return -1;
    }
    int slot = 0;
    // Deleted lines leave null holes, so nRefLines is a count and not the next index: with slots 0
    // and 2 taken the new line goes to 1.
    while (slot < junc->refLineCapacity && junc->refLines[slot])
        ++slot;
    junc->refLines[slot] = line;
    line->slot = slot;
    ++junc->nRefLines;
    roadObjIdSetUpdate(road, id, 1);
    return id;
}

int RoadAddRefLine(tRoad *road, int juncId, const tRoadRefLine *p)
{
    return roadAddRefLine(road, juncId, p, -1);
}

int RoadGetRefLine(tRoad *road, int id, tRoadRefLine *out)
{
    if (roadCheckObjId(road, "getting reference line", id, ROAD_OBJ_REFLINE) < 0 || roadUnfinished(road) || !out)
        return -1;
    auto *line = static_cast<tRefLine *>(roadGetObject(road, id, nullptr));
    double offset[3];
    publicOffset(road, line, offset);
    out->startX = line->start[0] - offset[0];
    out->startY = line->start[1] - offset[1];
    out->startZ = line->start[2] - offset[2];
    out->endX = line->end[0] - offset[0];
    out->endY = line->end[1] - offset[1];
    out->endZ = line->end[2] - offset[2];
    out->startHeading = roadlib::headingDeg(line->startDir[0], line->startDir[1]);
    out->endHeading = roadlib::headingDeg(line->endDir[0], line->endDir[1]);
    out->startValue = line->startValue;
    out->endValue = line->endValue;
    return 0;
}

// Stores the new ends and values and marks the line for update; nodes, segments and the two fixed
// flags are not touched here.
int RoadSetRefLine(tRoad *road, int id, const tRoadRefLine *p)
{
    if (roadCheckObjId(road, "setting reference line", id, ROAD_OBJ_REFLINE) < 0 || roadUnfinished(road) || !p)
        return -1;
    auto *line = static_cast<tRefLine *>(roadGetObject(road, id, nullptr));
    double offset[3];
    publicOffset(road, line, offset);
    setDirFromHeading(line->startDir, p->startHeading);
    setDirFromHeading(line->endDir, p->endHeading);
    const double start[3] = {p->startX, p->startY, p->startZ};
    const double end[3] = {p->endX, p->endY, p->endZ};
    for (int k = 0; k < 3; ++k) {
        line->start[k] = start[k] + offset[k];
        line->end[k] = end[k] + offset[k];
    }
    line->startValue = p->startValue;
    line->endValue = p->endValue;
    roadObjIdSetUpdate(road, id, 0);
    return 0;
}

void roadFreeSegment(tRoad *road, tRefLineSeg *seg)
{
    if (!seg)
        return;
    // The loaded data behind file->ext is not freed here: that pointer is taken from the road's
    // own table, road->extFiles.
    if (seg->file) {
        free(seg->file->fileName);
        free(seg->file->meshMaterial);
        free(seg->file);
        seg->file = nullptr;
    }
    roadListDeleteElementList(road, &seg->points);
    roadDeleteObject(road, seg->id);
    free(seg);
}

// The contents go first, then the place in the junction, the object entry and last the memory.
// juncOfLine finds the junction through the line's object entry, so roadDeleteObject must come
// after it.
int roadDeleteRefLine(tRoad *road, tRefLine *line)
{
    if (!line)
        return 0;
    if (line->items) {
        roadDeleteBumpList(road, &line->items[ROAD_ITEMS_BUMP]);
        roadDeleteMarkerList(road, &line->items[ROAD_ITEMS_MARKER]);
        roadDeleteSensorObjectList(road, line->items);
    }
    // The whole capacity is walked, not nSegs; roadFreeSegment ignores null slots.
    for (int i = 0; i < line->segCapacity && line->segs; ++i)
        roadFreeSegment(road, line->segs[i]);
    free(line->segs);
    line->segs = nullptr;
    line->nSegs = line->segCapacity = line->segFreeFrom = 0;
    line->firstSeg = line->lastSeg = nullptr;
    roadListDeleteElementList(road, &line->nodes);
    if (!line->link)
        if (tJunc *junc = juncOfLine(road, line)) {
            if (line->slot >= 0 && line->slot < junc->refLineCapacity && junc->refLines[line->slot] == line) {
                junc->refLines[line->slot] = nullptr;
                --junc->nRefLines;
            }
        }
    roadDeleteObject(road, line->id);
    roadFreeItemLists(line);
    free(line);
    return 0;
}

int RoadDeleteRefLine(tRoad *road, int id)
{
    int rv = roadCheckObjId(road, "deleting reference line", id, ROAD_OBJ_REFLINE);
    if (rv < 0)
        return rv;
    auto *line = static_cast<tRefLine *>(roadGetObject(road, id, nullptr));
    // A line that belongs to a link is not deleted alone: the whole link goes.
    if (line->link) {
        RoadDeleteLink(road, line->link->id);
        return 0;
    }
    return roadDeleteRefLine(road, line);
}

// Works the length out from the segment's parameters without reading or writing seg->len; a length
// that cannot be found gives -1. An arc of radius 100 and 90 degrees gives 157.08.
double getSegLength(tRoad *road, tRefLineSeg *seg)
{
    if (!seg)
        return -1.0;
    switch (seg->kind) {
    case ROAD_SEG_STRAIGHT: return seg->p[0];
    case ROAD_SEG_TURNLEFT:
    case ROAD_SEG_TURNRIGHT: return seg->p[0] * seg->p[1] * pi / 180.0;
    case ROAD_SEG_CLOTHLEFT:
    case ROAD_SEG_CLOTHRIGHT: return std::fabs(seg->p[4] - seg->p[5]);
    case ROAD_SEG_POINTLIST: {
        int n = seg->points.count;
        if (n < 2)
            return -1.0;
        auto *pts = static_cast<double(*)[2]>(roadMemCalloc(n, sizeof(double[2])));
        if (!pts)
            return -1.0;
        for (int i = 0; i < n; ++i) {
            auto *def = reinterpret_cast<tNode2DDef *>(seg->points.elems[i]);
            if (def->h.id >= 0)
                roadObjectUpdated(road, roadGetObjEntry(road, def->h.id));
            pts[i][0] = def->x;
            pts[i][1] = def->y;
        }
        const double zero[2] = {0.0, 0.0};
        const double end[2] = {seg->p[0], seg->p[1]};
        double *s = roadGetSParametrizationForXY(n, pts, zero, end, seg->p[3]);
        free(pts);
        if (!s)
            return -1.0;
        double len = s[n - 1];
        free(s);
        return len;
    }
    case ROAD_SEG_FILE: {
        tSegFileData *fd = seg->file;
        if (!fd)
            return -1.0;
        // The file is looked up on the first request and the pointer kept in ext, so later calls
        // only scale the last arc position.
        if (!fd->ext) {
            int idx = fd->fileName ? roadAddExtFile(road, fd->fileName, 0) : -1;
            if (idx < 0)
                return -1.0;
            fd->extIdx = idx;
            fd->ext = road->extFiles[idx];
        }
        if (!fd->ext->s || fd->ext->nPoints < 1)
            return -1.0;
        return fd->fileScaleXY * fd->ext->s[fd->ext->nPoints - 1];
    }
    default: return -1.0;
    }
}

// Carries a pose over the segment: point and dir go in as its start and come out as its end. With
// reverse they are its end and come out as its start; the direction is flipped, the same forward
// step runs, and the segment is rewritten to match. On -1 neither pose nor segment has changed.
int getSegNode(tRoad *road, tRefLineSeg *seg, int reverse, double point[2], double dir[2])
{
    if (!seg)
        return -1;
    int kind = seg->kind;
    double d[2] = {dir[0], dir[1]};
    if (reverse) {
        d[0] = -d[0];
        d[1] = -d[1];
    }
    double outP[2], outD[2];
    switch (kind) {
    case ROAD_SEG_STRAIGHT: {
        double u[2] = {d[0], d[1]};
        normalise2(u);
        outP[0] = point[0] + seg->p[0] * u[0];
        outP[1] = point[1] + seg->p[0] * u[1];
        outD[0] = d[0];
        outD[1] = d[1];
        break;
    }
    case ROAD_SEG_TURNLEFT:
    case ROAD_SEG_TURNRIGHT: {
        int sigma = sigmaOf(kind);
        double R = seg->p[0], theta = seg->p[1] * degToRad;
        double len = std::hypot(d[0], d[1]);
        if (len < eps)
            return -1;
        // v points from the start to the arc's centre; turned and subtracted from the centre it
        // gives the end. From (0, 0) along (1, 0), a left arc of radius 10 and 90 degrees has its
        // centre at (0, 10) and ends at (10, 10) along (0, 1).
        double v[2] = {sigma * R * -d[1] / len, sigma * R * d[0] / len};
        double c[2] = {point[0] + v[0], point[1] + v[1]};
        double vr[2] = {v[0], v[1]};
        rotate2(vr, sigma * theta);
        outP[0] = c[0] - vr[0];
        outP[1] = c[1] - vr[1];
        outD[0] = d[0];
        outD[1] = d[1];
        rotate2(outD, sigma * theta);
        normalise2(outD);
        break;
    }
    case ROAD_SEG_CLOTHLEFT:
    case ROAD_SEG_CLOTHRIGHT: {
        int sigma = sigmaOf(kind);
        double R1 = seg->p[0], R2 = seg->p[1], A = seg->p[3], L1 = seg->p[4], L2 = seg->p[5];
        outD[0] = d[0];
        outD[1] = d[1];
        rotate2(outD, sigma * std::fabs(seg->p[2] * degToRad));
        normalise2(outD);
        // The tangent angle of the spiral at the start position. Turning by it takes the chord out
        // of the spiral's own frame into one whose x axis is the start direction.
        double phi0 = sigma * L1 / (2.0 * R1);
        double dX = roadClothX(L2, A) - roadClothX(L1, A);
        double dY = sigma * (roadClothY(L2, A) - roadClothY(L1, A));
        double uw[2] = {dX, dY};
        // With R1 below R2 the curve opens out and is walked back towards the spiral's origin, so
        // dX is negative. Negating it and turning the other way uses the mirrored spiral, which
        // keeps the bend on the side given by sigma.
        if (R1 < R2) {
            uw[0] = -uw[0];
            rotate2(uw, phi0);
        } else {
            rotate2(uw, -phi0);
        }
        // uw is laid along d and its left normal, so d must have length 1: unlike the straight and
        // the arc, this step does not normalise it.
        outP[0] = point[0] + d[0] * uw[0] - d[1] * uw[1];
        outP[1] = point[1] + d[1] * uw[0] + d[0] * uw[1];
        break;
    }
    case ROAD_SEG_POINTLIST: {
        int n = seg->points.count;
        if (n < 1)
            return -1;
        auto *last = reinterpret_cast<tNode2DDef *>(seg->points.elems[n - 1]);
        // A positive p[2] means the points are absolute; otherwise they are offsets from the given
        // point. The end direction is kept in p[0] and p[1].
        if (seg->p[2] > 0.0) {
            outP[0] = last->x;
            outP[1] = last->y;
        } else {
            outP[0] = point[0] + last->x;
            outP[1] = point[1] + last->y;
        }
        outD[0] = seg->p[0];
        outD[1] = seg->p[1];
        if (reverse) {
            outD[0] = -outD[0];
            outD[1] = -outD[1];
        }
        break;
    }
    default: return -1;
    }
    if (!reverse) {
        point[0] = outP[0];
        point[1] = outP[1];
        dir[0] = outD[0];
        dir[1] = outD[1];
        return 0;
    }
    // Reverse: the segment becomes its mirror image that ends at the given pose.
    switch (kind) {
    case ROAD_SEG_STRAIGHT:
        outD[0] = -outD[0];
        outD[1] = -outD[1];
        break;
    case ROAD_SEG_TURNLEFT:
    case ROAD_SEG_TURNRIGHT:
        outD[0] = -outD[0];
        outD[1] = -outD[1];
        // Travelled the other way a left bend is a right one, so the kind changes. A left arc of
        // radius 10 and 90 degrees, made to end at (0, 0) along (1, 0), becomes a right arc from
        // (-10, -10) along (0, 1).
        seg->kind = kind == ROAD_SEG_TURNLEFT ? ROAD_SEG_TURNRIGHT : ROAD_SEG_TURNLEFT;
        break;
    case ROAD_SEG_CLOTHLEFT:
    case ROAD_SEG_CLOTHRIGHT:
        outD[0] = -outD[0];
        outD[1] = -outD[1];
        seg->kind = kind == ROAD_SEG_CLOTHLEFT ? ROAD_SEG_CLOTHRIGHT : ROAD_SEG_CLOTHLEFT;
        // The walk began at the given pose with the first radius, which therefore now belongs to
        // the segment's end.
        swapClothEnds(seg);
        break;
    case ROAD_SEG_POINTLIST: {
        const double given[2] = {point[0], point[1]};
        // dir still holds the caller's direction here and becomes the list's end direction, so
        // this must come before dir is overwritten below.
        seg->p[0] = dir[0];
        seg->p[1] = dir[1];
        roadReverseNode2DDefList(road, &seg->points, given);
        break;
    }
    default: break;
    }
    point[0] = outP[0];
    point[1] = outP[1];
    dir[0] = outD[0];
    dir[1] = outD[1];
    return 0;
}

int cutSegmentAtEnd(tRefLineSeg *seg, double x)
{
    return cutSegment(seg, x, false);
}

int cutSegmentAtFront(tRefLineSeg *seg, double x)
{
    return cutSegment(seg, x, true);
}

void adjustPos(tRoad *road, int objId, tLink *link, int refId, void *objData, double ds)
{
    tRoadObj *obj = roadGetObjEntry(road, objId);
    if (!obj || !objData)
        return;
    if (link && refId >= 0) {
        tRoadObj *ref = roadGetObjEntry(road, refId);
        tLaneSection *ls = nullptr;
        if (ref && ref->type == ROAD_OBJ_LANESECTION)
            ls = static_cast<tLaneSection *>(ref->data);
        else if (ref && ref->type == ROAD_OBJ_LANE && ref->parent)
            ls = static_cast<tLaneSection *>(ref->parent->data);
        // With a positive ds, items of a later lane section are left alone, because
        // adjustRefLineNode0 has already moved the start of that section.
        if (ls && ls != link->firstLS) {
            if (ds >= -eps)
                return;
            ds += ls->start;
            if (ds >= -eps)
                return;
        }
    }
    // ds is captured by value, so the lambda must be made after the block above has settled it.
    // Positions with a reference other than 0 or 2 stay as they are.
    auto shift = [ds](double &v, int ref) {
        if (ref == 0 || ref == 2)
            v += ds;
    };
    using roadlib::shiftRangeFromStart;
    // objData comes from adjustRefLineNode0 as a pointer to the common item head; the casts below
    // rely on that head lying at the start of the record.
    int type = obj->type;
    if (roadIsMarkerType(type)) {
        shiftRangeFromStart(*static_cast<tRoadMarker *>(objData), ds);
    } else if (roadIsBumpType(type)) {
        shiftRangeFromStart(*static_cast<tRoadBump *>(objData), ds, type == ROAD_OBJ_BUMP_WAVE);
    } else if (roadIsSensorObjType(type)) {
        tRoadSensorObjRecord &p = static_cast<tRoadSensorObj *>(objData)->p;
        switch (type) {
        case ROAD_OBJ_MOUNT: shift(p.mount.s, p.mount.sRef); break;
        case ROAD_OBJ_ROADPAINTING: shift(p.painting.s, p.painting.sRef); break;
        case ROAD_OBJ_SIGNPLATE: shift(p.signPlate.s, p.signPlate.sRef); break;
        case ROAD_OBJ_TRFBARRIER: shiftRangeFromStart(p.barrier, ds, true); break;
        case ROAD_OBJ_ROADMARKING: shiftRangeFromStart(p.marking, ds, true); break;
        case ROAD_OBJ_GUIDEPOST: shiftRangeFromStart(p.guidePost, ds, true); break;
        case ROAD_OBJ_TREESTRIP: shiftRangeFromStart(p.treeStrip, ds, true); break;
        case ROAD_OBJ_BRIDGE: shiftRangeFromStart(p.bridge, ds); break;
        case ROAD_OBJ_TUNNEL: shiftRangeFromStart(p.tunnel, ds); break;
        case ROAD_OBJ_GEOMETRY: shiftRangeFromStart(p.geometry, ds); break;
        default: break;
        }
    }
    roadObjIdSetUpdate(road, objId, 0);
}

// Moves the line's start when a segment was put in front or the first one is to go; line->firstSeg
// must be that segment in both cases. For a line at (0, 0) along (1, 0), a straight of 10 moves
// the start to (-10, 0) with ds = 10 if inserted, and to (10, 0) with ds = -10 if deleted. A link
// without lane sections returns 0 with nothing moved.
int adjustRefLineNode0(tRoad *road, tRefLine *line, int inserted)
{
    if (!line || !line->firstSeg)
        return -1;
    tLink *link = line->link;
    if (link && link->nLS <= 0)
        return 0;
    tRefLineSeg *first = line->firstSeg;
    double deletedLen = first->len;
    if (getSegNode(road, first, inserted, line->start, line->startDir) < 0)
        return -1;
    double ds = inserted ? getSegLength(road, first) : -deletedLen;
    if (link) {
        for (tLaneSection *ls = link->firstLS; ls; ls = ls->next) {
            // On insertion the first section keeps its start and so grows to cover the new
            // segment, while the later ones move on by its length.
            if (inserted && ls == link->firstLS)
                continue;
            ls->start += ds;
            roadObjIdSetUpdate(road, ls->id, 0);
        }
        for (tRoadZP &zp : link->zp) {
            if (zp.id < 0)
                continue;
            for (int i = 0; i < zp.input.count; ++i) {
                auto *n = reinterpret_cast<tNode1D *>(zp.input.elems[i]);
                // ROAD_NOVALUE marks a missing position; shifted, it would no longer be
                // recognised.
                if (std::fabs(n->sIn - ROAD_NOVALUE) < eps)
                    continue;
                n->sIn += ds;
                n->h.s += ds;
            }
            roadObjIdSetUpdate(road, zp.id, 0);
        }
    }
    if (line->items) {
        static const int kinds[] = {0, 1, 2, 5, 6, 7, 8, 9, 10, 11, 12, 13};
        for (int kind : kinds) {
            tRoadItemList &list = line->items[kind];
            for (int i = 0; i < list.count; ++i) {
                tRoadItemHead *item = list.items[i];
                if (!item)
                    continue;
                // These kinds hand over their refId, so that adjustPos can tell which lane section
                // an item refers to; the others pass -1 and skip that test.
                bool passRef = kind == ROAD_ITEMS_BUMP || kind == ROAD_ITEMS_MOUNT || kind == ROAD_ITEMS_TRFBARRIER ||
                               kind == ROAD_ITEMS_ROADMARKING || kind == ROAD_ITEMS_GEOMETRY ||
                               kind == ROAD_ITEMS_ROADPAINTING || kind == ROAD_ITEMS_SIGNPLATE;
                adjustPos(road, item->objId, link, passRef ? item->refId : -1, item, ds);
            }
        }
    }
    return 0;
}

} // extern "C"
