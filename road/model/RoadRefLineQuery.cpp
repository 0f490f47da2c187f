// RoadRefLineQuery.cpp - positions on reference lines: (s, t) to plane points with the direction
// of travel, to 3D frames on a link's surface or a junction's patches, heading, tangent and
// curvature at s, and plane points back to (s, t).
#include "RoadInternal.h"
#include "Vec3.h"

#include <cmath>

namespace {

// Tolerance in s for the heading query, where an s this close to 0 or to the line's length counts
// as the end itself.
constexpr double eps = 1e-9;

// Finds the piece that holds s, or null when the lookup gives a negative index. Callers must test
// the result before they form the local parameter s - node->h.s.
const tRefLineNode *pieceAt(const tRefLine *line, double s)
{
    int i = roadGetListId(&line->nodes, -1, nullptr, s);
    return i < 0 ? nullptr : roadlib::pieceOf(line, i);
}

// A zero vector is left as it is, which avoids a division by zero.
void normalise3(double v[3])
{
    double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len > 0.0)
        for (int k = 0; k < 3; ++k)
            v[k] /= len;
}

} // namespace

extern "C" {

// Evaluates the cubic piece at s and then moves t along the left normal (-d[1], d[0]), so positive
// t lies to the left of travel. With direction (1, 0) and t = 2 the point moves by (0, 2). The
// road argument is not used, so roadRefLineS2XY can pass null.
int roadRefLineST2XY(tRoad *, const tRefLine *line, const double st[2], double xy[2], double dir[2], int clamp)
{
    if (!line || !st || !xy)
        return -1;
    double s = st[0], t = st[1];
    // Clamping needs a link, since the borders come from it. Positive t is limited by side 0 and
    // the rest by side 1; if the border query fails, t stays as given.
    if (clamp && line->link) {
        double border = 0.0;
        if (t > 0.0) {
            if (roadLinkGetBorderTM(line->link, 0, &border, nullptr, s) == 0 && t > border)
                t = border;
        } else if (roadLinkGetBorderTM(line->link, 1, &border, nullptr, s) == 0 && t < border) {
            t = border;
        }
    }
    const tRefLineNode *node = pieceAt(line, s);
    if (!node)
        return -1;
    double u = s - node->h.s;
    double d[2];
    roadlib::pieceTangent(node, u, d);
    xy[0] = roadlib::horner(node->x, u);
    xy[1] = roadlib::horner(node->y, u);
    if (t != 0.0) {
        xy[0] -= t * d[1];
        xy[1] += t * d[0];
    }
    if (dir) {
        dir[0] = d[0];
        dir[1] = d[1];
    }
    return 0;
}

int roadRefLineObjectCalcXY(tRoad *road, const tRoadObj *lineObj, double xy[2], double dir[2], double s, double t)
{
    if (!lineObj || lineObj->type != ROAD_OBJ_REFLINE)
        return -1;
    const double st[2] = {s, t};
    return roadRefLineST2XY(road, static_cast<const tRefLine *>(lineObj->data), st, xy, dir, 0);
}

int roadRefLineObjectCalc3D(tRoad *road, const tRoadObj *lineObj, const double st[2], double xyz[3], double tangent[3],
                            double lateral[3], double normal[3])
{
    if (!lineObj || lineObj->type != ROAD_OBJ_REFLINE || !xyz)
        return -1;
    auto *line = static_cast<const tRefLine *>(lineObj->data);
    double plane[2];
    if (roadRefLineST2XY(road, line, st, xyz, plane, 0) < 0)
        return -1;
    double s = st[0];
    const tJunc *junc = nullptr;
    // Before the entry distance of node0 or past that of node1 the point lies in a junction's
    // zone. Between the two, junc stays null and the link surface gives the height.
    if (const tLink *link = line->link) {
        if (s < link->node0.jEntryDist && link->node0.juncIdx >= 0)
            junc = roadlib::juncAt(road, link->node0.juncIdx);
        else if (s > link->node1.jEntryDist && link->node1.juncIdx >= 0)
            junc = roadlib::juncAt(road, link->node1.juncIdx);
    } else {
        // A line without a link has no elevation of its own, so its parent must be a junction
        // whose patches can supply the height.
        if (!lineObj->parent || lineObj->parent->type != ROAD_OBJ_JUNC)
            return -1;
        junc = static_cast<const tJunc *>(lineObj->parent->data);
    }
    double dzs = 0.0, dzt = 0.0;
    double patchNormal[3];
    double onPatchXYZ[3];
    // A patch wins over the link surface. If no patch covers the point, the link's elevation is
    // used instead, and a line without a link fails.
    bool onPatch = junc && roadlib::junctionSurface(junc, xyz, onPatchXYZ, patchNormal, nullptr);
    if (onPatch)
        xyz[2] = onPatchXYZ[2];
    if (!onPatch) {
        if (!line->link)
            return -1;
        if (roadLinkCalcZ(line->link, &xyz[2], &dzs, &dzt, s, st[1]) < 0)
            return -1;
    }
    double n[3], tan[3] = {plane[0], plane[1], onPatch ? 0.0 : dzs};
    if (onPatch) {
        n[0] = patchNormal[0];
        n[1] = patchNormal[1];
        n[2] = patchNormal[2];
    } else {
        // This is the cross product of the forward vector (plane[0], plane[1], dzs) and the left
        // vector (-plane[1], plane[0], dzt). For direction (1, 0), dzs = 0.1 and dzt = 0 it gives
        // (-0.1, 0, 1), leaning back against the climb.
        n[0] = plane[1] * dzt - plane[0] * dzs;
        n[1] = -plane[1] * dzs - plane[0] * dzt;
        n[2] = 1.0;
    }
    normalise3(n);
    normalise3(tan);
    if (tangent)
        for (int k = 0; k < 3; ++k)
            tangent[k] = tan[k];
    if (normal)
        for (int k = 0; k < 3; ++k)
            normal[k] = n[k];
    // The lateral vector is written only when tangent and normal are both requested; otherwise the
    // caller's array stays untouched.
    if (lateral && tangent && normal)
        vq::vec3::cross(n, tan, lateral);
    return 0;
}

int roadRefLineObjectEvalST(tRoad *, const tRoadObj *lineObj, const double st[2], double xyz[3], double dir[2],
                            double normal[3])
{
    if (!lineObj || lineObj->type != ROAD_OBJ_REFLINE)
        return -1;
    auto *line = static_cast<const tRefLine *>(lineObj->data);
    if (!line->link)
        return -1;
    return roadLinkEvalST(line->link, st, xyz, dir, normal);
}

// With a link, the link query fills all outputs. Without one only st is written, so callers must
// not read xyz, dir or normal in that case.
int roadRefLineObjectEvalXY(tRoad *, const tRoadObj *lineObj, const double xy[2], double st[2], double xyz[3],
                            double dir[2], double normal[3])
{
    if (!lineObj || lineObj->type != ROAD_OBJ_REFLINE)
        return -1;
    auto *line = static_cast<const tRefLine *>(lineObj->data);
    if (line->link)
        return roadLinkEvalXY(line->link, xy, st, xyz, dir, normal);
    return roadRefLineXY2ST(line, xy, st, nullptr, -1.0);
}

int roadRefLineS2XY(const tRefLine *line, double xy[2], double s)
{
    const double st[2] = {s, 0.0};
    return roadRefLineST2XY(nullptr, line, st, xy, nullptr, 0);
}

int roadRefLineGetCurvature(void *, const tRefLine *line, double *curvature, double s)
{
    if (!line || !curvature)
        return -1;
    const tRefLineNode *node = pieceAt(line, s);
    if (!node)
        return -1;
    *curvature = roadCalcCurveXY(node, node->h.s - s);
    return 0;
}

// Evaluates the piece's quadratic normal at s and turns it a quarter to the right, from (nx, ny)
// to (ny, -nx). A normal of (0, 1) gives (1, 0). The result is not normalised.
int roadRefLineGetSUV(void *, const tRefLine *line, double out[2], double s)
{
    if (!line || !out)
        return -1;
    const tRefLineNode *node = pieceAt(line, s);
    if (!node)
        return -1;
    double u = s - node->h.s;
    out[0] = (node->ny[2] * u + node->ny[1]) * u + node->ny[0];
    out[1] = -((node->nx[2] * u + node->nx[1]) * u + node->nx[0]);
    return 0;
}

int RoadGetReflineST(tRoad *road, int lineId, const double xy[2], double st[2], double margin)
{
    if (roadCheckObjId(road, "getting reference line st", lineId, ROAD_OBJ_REFLINE) < 0 || roadUnfinished(road) ||
        !xy || !st)
        return -1;
    auto *line = static_cast<const tRefLine *>(roadGetObject(road, lineId, nullptr));
    // st is input as well as output: a positive st[0] serves as the starting guess for the search,
    // so callers must set it beforehand. It is copied because the search writes to st.
    double guess = st[0];
    if (roadRefLineXY2ST(line, xy, st, guess > 0.0 ? &guess : nullptr, margin) < 0) {
        roadMsg(road, 2, "unable to get st for refline %d at xy %f %f\n", lineId, xy[0], xy[1]);
        return -1;
    }
    return 0;
}

// Failure also returns 0.0, so a caller cannot tell it from a true heading of zero.
double roadGetRefLineHeading(tRoad *road, int lineId, double s)
{
    tRoadObj *obj = roadGetObjEntry(road, lineId);
    if (!obj || obj->type != ROAD_OBJ_REFLINE || !obj->data)
        return 0.0;
    auto *line = static_cast<const tRefLine *>(obj->data);
    const tRoadList &nodes = line->nodes;
    if (nodes.count < 1)
        return 0.0;
    if (std::fabs(s) <= eps) {
        const tRefLineNode *first = roadlib::pieceOf(line, 0);
        return roadlib::headingDeg(first->x[1], first->y[1]);
    }
    // The last node carries the end direction in its linear coefficients, so no piece lookup is
    // needed here.
    if (std::fabs(s - line->length) <= eps) {
        const tRefLineNode *last = roadlib::pieceOf(line, nodes.count - 1);
        return roadlib::headingDeg(last->x[1], last->y[1]);
    }
    const tRefLineNode *node = pieceAt(line, s);
    if (!node)
        return 0.0;
    double d[2];
    roadlib::pieceTangent(node, s - node->h.s, d);
    return roadlib::headingDeg(d[0], d[1]);
}

} // extern "C"
