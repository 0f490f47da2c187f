// RoadLinkSurface.cpp - geometric queries on a link's surface: position, height and normal at
// (s, t), the carriageway and outer borders, lanes and lateral offsets read from the lane-section
// pieces, the lateral reference lines of placed objects, the intersection of a line with a
// border and the junction entry limits.
#include "RoadInternal.h"

#include <cmath>

namespace {

// One threshold serves two purposes here: how close s must be to a boundary to count as on it, and
// how small a slope, curvature or tolerance must be to count as zero.
constexpr double eps = 1e-9;

// A link without a reference line has length 0, so callers that compare s with the end must expect
// start and end to coincide.
double lengthOf(const tLink *link)
{
    return link->refLine ? link->refLine->length : 0.0;
}

const tRefLineNode *pieceAt(const tLink *link, double s)
{
    if (!link->refLine)
        return nullptr;
    int i = roadGetListId(&link->refLine->nodes, -1, nullptr, s);
    return i < 0 ? nullptr : roadlib::pieceOf(link->refLine, i);
}

// Value and slope of a profile's computed pieces; an empty profile gives the fallback and 0.
bool profileAt(const tRoadList &nodes, double fallback, double s, double *v, double *dv)
{
    // An empty profile is a valid flat one and counts as success; false is left for a failed
    // lookup in a profile that has nodes.
    if (nodes.count == 0) {
        *v = fallback;
        *dv = 0.0;
        return true;
    }
    return roadCalcNode1DList(&nodes, v, dv, s) >= 0;
}

// Border column of the lane-section pieces at s: the first piece at the start, the terminator at
// the end, otherwise the piece holding s.
int borderColumn(const tLink *link, int column, double *t, double *dtds, double s)
{
    // Columns 0 and 1 are the left and right carriageway borders, 2 and 3 the left and right outer
    // borders.
    if (column < 0 || column > 3)
        return -1;
    double L = lengthOf(link);
    const tLSPiece *piece = nullptr;
    double u = 0.0;
    // Both link ends skip the lookup and leave u at 0, so the result is the constant term of the
    // chosen piece and the slope is its linear term. At the far end that piece is the terminator,
    // which therefore has to carry valid border coefficients of its own.
    if (std::fabs(s) < eps) {
        if (!link->firstLS || link->firstLS->pieces.count < 1)
            return -1;
        piece = reinterpret_cast<const tLSPiece *>(link->firstLS->pieces.elems[0]);
    } else if (std::fabs(s - L) <= eps) {
        const tLaneSection *ls = link->lastLS;
        if (!ls || ls->pieces.count < 1)
            return -1;
        piece = reinterpret_cast<const tLSPiece *>(ls->pieces.elems[ls->pieces.count - 1]);
    } else {
        piece = roadLinkGetSub(link, &u, nullptr, nullptr, s);
        if (!piece)
            return -1;
    }
    if (t)
        *t = roadlib::horner(piece->border[column], u);
    if (dtds)
        *dtds = roadlib::hornerSlope(piece->border[column], u);
    return 0;
}

// A point of the link at (s, t) with z 0 and the direction of travel as a 3D vector.
int planePoint(const tLink *link, double point[3], double dir[3], double s, double t)
{
    // The direction goes through a local array because dir may be null.
    double d[2];
    if (roadLinkCalcXY(link, point, d, s, t) < 0)
        return -1;
    point[2] = 0.0;
    if (dir) {
        dir[0] = d[0];
        dir[1] = d[1];
        dir[2] = 0.0;
    }
    return 0;
}

// Cross product of the surface tangent along s, (dx, dy, dzds), and the one along t, (-dy, dx,
// dzdt). Its z part is dx² + dy², written as 1, so dir must have unit length. Heading (1, 0) with
// dzds 0.1 and dzdt 0 gives (-0.1, 0, 1) before scaling: the normal leans back on a climb.
void linkNormal(const double dir[2], double dzds, double dzdt, double n[3])
{
    n[0] = dir[1] * dzdt - dir[0] * dzds;
    n[1] = -dir[1] * dzds - dir[0] * dzdt;
    n[2] = 1.0;
    roadlib::unitOrScaled(n, 3);
}

// Value of a 1D node list at s, where a position on a node's start or end takes that node's
// value exactly (lateral offsets jump there).
bool offsetAt(const tRoadList &nodes, double length, double s, double *v)
{
    // False also stands for a failed lookup, so callers test for an empty list first and treat
    // that case as offset 0.
    if (nodes.count == 0)
        return false;
    auto *first = reinterpret_cast<const tNode1D *>(nodes.elems[0]);
    auto *last = reinterpret_cast<const tNode1D *>(nodes.elems[nodes.count - 1]);
    if (std::fabs(s) < eps) {
        *v = first->a[0];
        return true;
    }
    if (std::fabs(s - length) < eps) {
        *v = last->a[0];
        return true;
    }
    int i = roadGetListId(&nodes, -1, nullptr, s);
    if (i < 0)
        return false;
    auto *node = reinterpret_cast<const tNode1D *>(nodes.elems[i]);
    // The lookup may return either neighbour at a shared boundary, and both branches then give the
    // same answer. With nodes starting at 0 and 50 whose constants are 0 and 1.5, s = 50 yields
    // 1.5 whether node 0 or node 1 was found.
    if (std::fabs(s - node->h.s) < eps) {
        *v = node->a[0];
    } else if (std::fabs(s - node->h.sEnd) < eps && i + 1 < nodes.count) {
        *v = reinterpret_cast<const tNode1D *>(nodes.elems[i + 1])->a[0];
    } else {
        *v = roadlib::horner(node->a, s - node->h.s);
    }
    return true;
}

} // namespace

extern "C" {

int roadLinkCalcXY(const tLink *link, double xy[2], double dir[2], double s, double t)
{
    if (!link || !link->refLine)
        return -1;
    const double st[2] = {s, t};
    double d[2];
    if (roadRefLineST2XY(nullptr, link->refLine, st, xy, d, 0) < 0)
        return -1;
    if (dir) {
        dir[0] = d[0];
        dir[1] = d[1];
    }
    return 0;
}

// Height is a quadratic in t whose three coefficients are profiles along s. With e = 100, q =
// 0.02, c = 0.001 and t = -3, z is 100 - 0.06 + 0.009 = 99.949 and dzdt is 0.02 - 0.006 = 0.014.
// The outputs are optional and stay untouched on failure.
int roadLinkCalcZ(const tLink *link, double *z, double *dzds, double *dzdt, double s, double t)
{
    if (!link)
        return -1;
    double e, de, q, dq, c, dc;
    // Without elevation nodes the link lies flat at the start height of its reference line;
    // missing cross profiles count as 0.
    double z0 = link->refLine ? link->refLine->start[2] : 0.0;
    if (!profileAt(link->zp[0].nodes, z0, s, &e, &de) || !profileAt(link->zp[1].nodes, 0.0, s, &q, &dq) ||
        !profileAt(link->zp[2].nodes, 0.0, s, &c, &dc))
        return -1;
    if (z)
        *z = e + q * t + c * t * t;
    if (dzds)
        *dzds = de + dq * t + dc * t * t;
    if (dzdt)
        *dzdt = q + 2.0 * c * t;
    return 0;
}

int roadLinkEvalST(const tLink *link, const double st[2], double xyz[3], double dir[2], double normal[3])
{
    if (!link || !st || !xyz)
        return -1;
    double d[2], dzds = 0.0, dzdt = 0.0;
    // The plan position fills xyz[0] and xyz[1] before the height is tried, so after a return of
    // -1 xyz may be half written and must not be used.
    if (roadLinkCalcXY(link, xyz, d, st[0], st[1]) < 0 || roadLinkCalcZ(link, &xyz[2], &dzds, &dzdt, st[0], st[1]) < 0)
        return -1;
    if (dir) {
        dir[0] = d[0];
        dir[1] = d[1];
    }
    if (normal)
        linkNormal(d, dzds, dzdt, normal);
    return 0;
}

int roadLinkCalcXYZ(tRoad *road, int linkIdx, double xyz[3], double normal[3], double s, double t)
{
    const tLink *link = roadlib::linkAt(road, linkIdx);
    if (!link || std::isnan(s) || std::isnan(t))
        return -1;
    const double st[2] = {s, t};
    return roadLinkEvalST(link, st, xyz, nullptr, normal);
}

// On entry st[0] is read as the starting hint for the projection, so callers have to initialise
// it; a value that is not positive becomes 0. On success st holds the projected position.
int roadLinkEvalXY(const tLink *link, const double xy[2], double st[2], double xyz[3], double dir[2], double normal[3])
{
    if (!link || !link->refLine || !xy || !st)
        return -1;
    double hint = st[0] > 0.0 ? st[0] : 0.0;
    if (roadRefLineXY2ST(link->refLine, xy, st, &hint, 0.0) < 0)
        return -1;
    // The surface is evaluated only if both xyz and dir are supplied. Passing normal without them
    // leaves it unwritten, although the call returns 0.
    if (xyz && dir)
        return roadLinkEvalST(link, st, xyz, dir, normal);
    return 0;
}

int roadLinkGetProperty(tRoad *, const tLink *link, tLinkPoint *out, double s, double t)
{
    if (!link || !out)
        return -1;
    double d[2];
    if (roadLinkCalcXY(link, out->xyz, d, s, t) < 0 ||
        roadLinkCalcZ(link, &out->xyz[2], &out->dzds, &out->dzdt, s, t) < 0)
        return -1;
    out->s = s;
    out->t = t;
    out->dir[0] = d[0];
    out->dir[1] = d[1];
    // The normal needs both slopes from roadLinkCalcZ, while the tangent below uses only dzds,
    // since it follows a line of constant t.
    linkNormal(d, out->dzds, out->dzdt, out->normal);
    out->tangent[0] = d[0];
    out->tangent[1] = d[1];
    out->tangent[2] = out->dzds;
    roadlib::unitOrScaled(out->tangent, 3);
    return 0;
}

// First takes the properties at the border's t, then turns the heading so that it follows the
// border where that widens or narrows. The normal is kept, as it belongs to the surface and not to
// the direction followed.
int roadLinkGetEdgeProperty(tRoad *road, const tLink *link, int side, tLinkPoint *out, double s)
{
    double t = 0.0, dtds = 0.0;
    if (roadLinkGetBorderT(link, side, &t, &dtds, s) < 0 || roadLinkGetProperty(road, link, out, s, t) < 0)
        return -1;
    if (std::fabs(dtds) >= eps) {
        // The slope dt/ds becomes a rotation angle. Heading (1, 0) with dtds 0.1 turns by about
        // 5.7 degrees to (0.995, 0.0995).
        double a = std::atan2(dtds, 1.0), c = std::cos(a), sn = std::sin(a);
        // The new x is held back because the next line still needs the old dir[0].
        double x = out->dir[0] * c - out->dir[1] * sn;
        out->dir[1] = out->dir[0] * sn + out->dir[1] * c;
        out->dir[0] = x;
        out->tangent[0] = out->dir[0];
        out->tangent[1] = out->dir[1];
        out->tangent[2] = out->dzds;
        roadlib::unitOrScaled(out->tangent, 3);
    }
    return 0;
}

int roadLinkGetBorderT(const tLink *link, int column, double *t, double *dtds, double s)
{
    if (!link || column < 0 || column > 1)
        return -1;
    return borderColumn(link, column, t, dtds, s);
}

// The side is shifted by 2 to reach the outer border columns, which roadLinkGetBorderT refuses.
int roadLinkGetBorderTM(const tLink *link, int side, double *t, double *dtds, double s)
{
    if (!link || side < 0 || side > 1)
        return -1;
    return borderColumn(link, side + 2, t, dtds, s);
}

int roadLinkGetLRBorderT(const tLink *link, double *left, double *leftSlope, double *right, double *rightSlope,
                         double s)
{
    // Clearing first means that an output not reached before a failure reads 0 instead of keeping
    // the caller's old value.
    for (double *p : {left, leftSlope, right, rightSlope})
        if (p)
            *p = 0.0;
    if (borderColumn(link, 0, left, leftSlope, s) < 0 || borderColumn(link, 1, right, rightSlope, s) < 0)
        return -1;
    return 0;
}

int roadLinkGetLRBorderTM(const tLink *link, double *left, double *leftSlope, double *right, double *rightSlope,
                          double s)
{
    for (double *p : {left, leftSlope, right, rightSlope})
        if (p)
            *p = 0.0;
    if (!link || borderColumn(link, 2, left, leftSlope, s) < 0 || borderColumn(link, 3, right, rightSlope, s) < 0)
        return -1;
    return 0;
}

int roadLinkGetRL(const tLink *link, double point[3], double dir[3], double s)
{
    return planePoint(link, point, dir, s, 0.0);
}

// The direction is the one roadLinkCalcXY gives at this point; the border's own slope is not
// applied, unlike in roadLinkGetEdgeProperty.
int roadLinkGetBorderXY(const tLink *link, int side, double point[3], double dir[3], double s)
{
    double t = 0.0;
    if (roadLinkGetBorderT(link, side, &t, nullptr, s) < 0)
        return -1;
    return planePoint(link, point, dir, s, t);
}

// Each array holds a point in its first three elements and a direction in the last three.
int roadLinkGetStraightLines(const tLink *link, double left[6], double centre[6], double right[6], double s)
{
    if (roadLinkGetBorderXY(link, 0, left, left + 3, s) < 0 || roadLinkGetRL(link, centre, centre + 3, s) < 0 ||
        roadLinkGetBorderXY(link, 1, right, right + 3, s) < 0)
        return -1;
    return 0;
}

// Mind the argument order: s stands before rightDir, not at the end as in the neighbouring
// functions.
int roadLinkGetRLAndRoadEdges(const tLink *link, double leftEdge[3], double leftDir[3], double centre[3],
                              double centreDir[3], double rightEdge[3], double s, double rightDir[3])
{
    if (roadLinkGetBorderXY(link, 0, leftEdge, leftDir, s) < 0 || roadLinkGetRL(link, centre, centreDir, s) < 0 ||
        roadLinkGetBorderXY(link, 1, rightEdge, rightDir, s) < 0)
        return -1;
    return 0;
}

int roadLinkGetWT(const tLink *link, int side, int lane, double *w, double *t, double s)
{
    if (!link || (side != 0 && side != 1) || lane < 0)
        return -1;
    double u = 0.0;
    int nLeft = 0, nRight = 0;
    const tLSPiece *piece = roadLinkGetSub(link, &u, &nLeft, &nRight, s);
    // Lanes are indexed from 0 on each side, and the counts returned with the piece are the upper
    // bound.
    if (!piece || lane >= (side == 0 ? nLeft : nRight))
        return -1;
    const tLSPieceLane &entry = side == 0 ? piece->left[lane] : piece->right[lane];
    if (w)
        *w = roadlib::horner(entry.w, u);
    if (t)
        *t = roadlib::horner(entry.t, u);
    return 0;
}

// Only the outermost lane of the side is considered, and only if its type is 5. If there is none,
// the width is 0 and the call still succeeds; -1 means bad arguments or no section at s.
int roadLinkGetRoadsideWidth(const tLink *link, int side, double *w, double s)
{
    if (!link || (side != 0 && side != 1) || !w)
        return -1;
    double lsS = 0.0, u = 0.0;
    tLaneSection *ls = nullptr;
    tLSPiece *piece = nullptr;
    if (roadLinkGetLSAndSub(link, &lsS, &u, &ls, &piece, s) < 0)
        return -1;
    int n = side == 0 ? ls->nLeft : ls->nRight;
    tLane **lanes = side == 0 ? ls->left : ls->right;
    int nPiece = side == 0 ? piece->nLeft : piece->nRight;
    *w = 0.0;
    // The lane count comes from the section but the width from the piece, so the index has to be
    // checked against both.
    if (n > 0 && lanes && lanes[n - 1] && lanes[n - 1]->type == 5 && n - 1 < nPiece) {
        const tLSPieceLane &entry = side == 0 ? piece->left[n - 1] : piece->right[n - 1];
        *w = roadlib::horner(entry.w, u);
    }
    return 0;
}

// Adds the link's own offset to that of the lane section at s: 0.5 and 0.25 give 0.75. An absent
// or empty list contributes 0, and value is written only on success.
int roadLinkGetLateralOffset(const tLink *link, double *value, double s)
{
    if (!link || !value)
        return -1;
    double L = lengthOf(link);
    double v = 0.0;
    if (link->latOffset && link->latOffset->nodes.count > 0 && !offsetAt(link->latOffset->nodes, L, s, &v))
        return -1;
    if (link->firstLS) {
        double lsS = 0.0;
        const tLaneSection *ls = roadLinkGetLS(link, &lsS, s);
        if (!ls)
            return -1;
        // At the link's end the local position is pinned to the section length, so that offsetAt
        // takes its end branch and uses the last node.
        if (std::fabs(s - L) <= eps)
            lsS = ls->length;
        double add = 0.0;
        if (ls->latOffset && ls->latOffset->nodes.count > 0) {
            if (!offsetAt(ls->latOffset->nodes, ls->length, lsS, &add))
                return -1;
            v += add;
        }
    }
    *value = v;
    return 0;
}

// Code 0 is the lateral offset, 1 and -1 the left and right carriageway borders, 2 to 11 the left
// lanes and -2 to -11 the right lanes. Code 100 is accepted with width and position 0. Width is
// nonzero only for lane codes.
int roadLinkObjectGetLatRefWT(tRoad *road, int linkId, int code, double *w, double *t, double s)
{
    int rv = roadCheckObjId(road, "getting lane width", linkId, ROAD_OBJ_LINK);
    if (rv < 0)
        return rv;
    const auto *link = static_cast<const tLink *>(roadGetObject(road, linkId, nullptr));
    double width = 0.0, pos = 0.0;
    if (code == 0) {
        roadLinkGetLateralOffset(link, &pos, s);
    } else if (code == 1 || code == -1) {
        if (roadLinkGetBorderT(link, code == 1 ? 0 : 1, &pos, nullptr, s) < 0)
            return -1;
    } else if (code >= 2 && code <= 11) {
        if (roadLinkGetWT(link, 0, code - 2, &width, &pos, s) < 0)
            return -1;
    } else if (code <= -2 && code >= -11) {
        // Code -4 becomes right lane index 2.
        if (roadLinkGetWT(link, 1, -code - 2, &width, &pos, s) < 0)
            return -1;
    } else if (code != 100) {
        return -1;
    }
    if (w)
        *w = width;
    if (t)
        *t = pos;
    return 0;
}

// Searches along s for the place where the border crosses the line through p. On entry st[0] is
// the starting position and tol the accepted distance, 0.0001 if null or near zero; on success tol
// receives the distance that remained.
int roadLinkGetSTAtLineBorderIntersection(tRoad *, const tLink *link, int side, const double p[2], double st[2],
                                          double *tol, double angle)
{
    if (!link || !link->refLine || !p || !st)
        return -1;
    const tRefLine *line = link->refLine;
    double tolerance = tol && std::fabs(*tol) >= eps ? *tol : 0.0001;
    double sigma = side == 0 ? 1.0 : -1.0;
    int column = side == 0 ? 0 : 1;
    const double entry[2] = {st[0], st[1]};
    double t = 0.0, m = 0.0;
    if (roadLinkGetBorderT(link, column, &t, &m, st[0]) < 0)
        return -1;
    st[1] = t;
    double xy[2], d[2];
    if (roadRefLineST2XY(nullptr, line, st, xy, d, 0) < 0)
        return -1;
    double phi = std::hypot(d[0], d[1]) < eps ? 0.0 : std::atan2(d[1], d[0]);
    // With the border taken as straight with slope m, a line at this angle runs from the reference
    // line to the border over t / (cos(angle) + m * sin(angle)). For t = 5, m = 0.1 and angle =
    // 0.5 that is about 5.40.
    double dist = sigma * t / (std::sin(angle) * m + std::cos(angle));
    double q[2] = {p[0] - dist * std::sin(angle + phi), p[1] + dist * std::cos(angle + phi)};
    double hint = st[0];
    if (roadRefLineXY2ST(line, q, st, &hint, 2.0 * std::fabs(t)) < 0)
        return -1;
    const double lineDir[2] = {-std::sin(angle + phi), std::cos(angle + phi)};
    // Each round puts st back on the border at the current s, measures how far that point is from
    // the line and uses this distance as the next step in s. The limit of 31 rounds ends a search
    // that does not settle.
    for (int step = 0; step < 31; ++step) {
        if (roadLinkGetBorderT(link, column, &st[1], nullptr, st[0]) < 0)
            break;
        double pt[2];
        if (roadRefLineST2XY(nullptr, line, st, pt, nullptr, 0) < 0)
            break;
        double delta = 0.0;
        int rv = roadGetXYDistToLine(pt, p, lineDir, &delta);
        // A positive return is accepted as a hit whatever the distance.
        if (rv > 0 || std::fabs(delta) < tolerance) {
            if (tol)
                *tol = delta;
            return 0;
        }
        st[0] += delta;
    }
    // The rounds have overwritten both values, so a search that gives up puts back those from
    // entry.
    st[0] = entry[0];
    st[1] = entry[1];
    return -1;
}

int roadLinkGetLatRTUV(const tLink *link, int code, double dir[2], double s)
{
    if (!link || !link->refLine || !dir)
        return -1;
    const tRefLineNode *node = pieceAt(link, s);
    if (!node)
        return -1;
    double d[2];
    roadlib::pieceTangent(node, s - node->h.s, d);
    // Turning the tangent by 90 degrees to the left gives the lateral direction: (1, 0) becomes
    // (0, 1). For code 0 this is already the result.
    dir[0] = -d[1];
    dir[1] = d[0];
    if (code != 0) {
        double t = 0.0, dt = 0.0;
        if (roadLinkGetLatRefWT(link, code, nullptr, &t, &dt, s) < 0)
            return -1;
        double kappa = roadCalcCurveXY(node, node->h.s - s);
        // At offset t a curve covers 1 - kappa * t of the length covered on the reference line, so
        // the slope is rescaled to the length really travelled. With kappa 0.01, t 5 and dt 0.095
        // it becomes 0.1.
        double slope = std::fabs(kappa) >= eps ? dt / (1.0 - kappa * t) : dt;
        if (std::fabs(slope) >= eps) {
            double a = std::atan2(slope, 1.0), c = std::cos(a), sn = std::sin(a);
            double x = dir[0] * c - dir[1] * sn;
            dir[1] = dir[0] * sn + dir[1] * c;
            dir[0] = x;
        }
    }
    roadlib::unitOrScaled(dir, 2);
    return 0;
}

// The caller's factor applies only when both ends are at junctions and neither is of ramp or Y
// kind; otherwise it is 0.95. The link is read without a null test, so callers must check it
// first.
double roadLinkGetSMaxFac(tRoad *road, const tLink *link, double defaultFac)
{
    const tJunc *j0 = roadlib::juncAt(road, link->node0.juncIdx);
    const tJunc *j1 = roadlib::juncAt(road, link->node1.juncIdx);
    if (link->node0.juncIdx >= 0 && link->node1.juncIdx >= 0 && j0 && j1 && j0->kind != ROAD_JUNC_RAMP &&
        j0->kind != ROAD_JUNC_Y && j1->kind != ROAD_JUNC_RAMP && j1->kind != ROAD_JUNC_Y)
        return defaultFac;
    return 0.95;
}

// Besides returning the limit, this lowers the stored distance of the matching junction arm if it
// exceeds the limit; it never raises it. A 200 long link between two ordinary junctions gives 90
// per end, which leaves 20 between the entries; otherwise the limit is 190.
double roadLinkGetMaxJEntryDist(tRoad *road, tLink *link, int end)
{
    if (!link)
        return 0.0;
    double result = roadLinkGetSMaxFac(road, link, 0.45) * lengthOf(link);
    const tLinkNode &node = end == 0 ? link->node0 : link->node1;
    tJunc *junc = roadlib::juncAt(road, node.juncIdx);
    // The slot is checked against the arm table and may still be empty, in which case only the
    // limit is returned.
    if (junc && junc->arms && node.armSlot >= 0 && node.armSlot < junc->armCapacity)
        if (tJArm *arm = junc->arms[node.armSlot])
            if (arm->dist > result)
                arm->dist = result;
    return result;
}

} // extern "C"
