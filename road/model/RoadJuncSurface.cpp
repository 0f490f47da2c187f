// RoadJuncSurface.cpp - the surface of a junction as bicubic Bezier patches (one central patch
// between the two main arms, one patch per further arm leaning on a neighbour), their fold test,
// and the junction update: kind, entry distances of the links, arm border lines, patches and the
// junction's own reference lines.
#include "RoadInternal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// One tolerance serves for lengths, entry distances, determinants and the fold test, so changing
// it shifts several unrelated decisions at once.
constexpr double eps = 1e-9;
constexpr double degToRad = 0.017453292519943295;
constexpr double tenDeg = 0.17453292519943295;

using Vec3 = double[3];

// A group stores the four x values, then the four y, then the four z, so point 2 sits at indices
// 2, 6 and 10. This layout lets one coordinate be passed on as four consecutive numbers.
void setPoint(double group[12], int i, const double p[3])
{
    group[i] = p[0];
    group[4 + i] = p[1];
    group[8 + i] = p[2];
}

void getPoint(const double group[12], int i, double p[3])
{
    p[0] = group[i];
    p[1] = group[4 + i];
    p[2] = group[8 + i];
}

double dist3(const double a[3], const double b[3])
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// A cubic Hermite curve in space stored as a Bezier edge group.
void hermiteEdge(double group[12], const double p0[3], const double p1[3], const double d0[3], const double d1[3])
{
    tRoadBezierCtrl c[3];
    roadGet3DCubicBezier(p0, p1, d0, d1, c);
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 4; ++i)
            group[4 * k + i] = c[k][i];
}

// Bezier edge across a link: plane derivatives along the chord, heights from the cross slopes.
void crossEdge(double group[12], const double p0[3], const double p1[3], double slope0, double slope1)
{
    // Using the chord as derivative at both ends keeps the edge straight in plan. The slope is
    // multiplied by the plan length to turn a rise per unit width into a rise per unit parameter:
    // slope 0.02 over a width of 7 gives 0.14.
    double cx = p1[0] - p0[0], cy = p1[1] - p0[1];
    double len = std::hypot(cx, cy);
    const double d0[3] = {cx, cy, slope0 * len};
    const double d1[3] = {cx, cy, slope1 * len};
    hermiteEdge(group, p0, p1, d0, d1);
}

void bezierAt(const double group[12], double t, double out[3])
{
    for (int k = 0; k < 3; ++k)
        out[k] = roadCalc1DBezier(&group[4 * k], t);
}

// The two groups must not be the same array, since the first write would destroy a value that is
// still to be read.
void reversedGroup(const double in[12], double out[12])
{
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 4; ++i)
            out[4 * k + i] = in[4 * k + 3 - i];
}

// Control point (i along u, j along v) of a patch.
double ctrl(const tBPM *bpm, int i, int j, int coord)
{
    // The outer control points live in the four edge groups and the middle ones in inner. A corner
    // is held by two groups, and the u edges win here, so the groups must agree at the corners.
    // Point (2,1) is inner[1], point (1,2) is inner[2].
    const int off = 4 * coord;
    if (i == 0)
        return bpm->edgeU0[off + j];
    if (i == 3)
        return bpm->edgeU1[off + j];
    if (j == 0)
        return bpm->edgeV0[off + i];
    if (j == 3)
        return bpm->edgeV1[off + i];
    return bpm->inner[off + (i - 1) + 2 * (j - 1)];
}

// Clears a patch for a rebuild; its sequence and plane reference records stay.
void clearPatch(tBPM *bpm)
{
    // The two pointers are owned by the patch, so zeroing them would leak their records. After the
    // call valid is 0, and callers that mean "no patch" have to set -1 afterwards.
    tBPMSeq *seq = bpm->seq;
    tRefLineNode *ref = bpm->planeRef;
    memset(bpm, 0, sizeof(*bpm));
    bpm->seq = seq;
    bpm->planeRef = ref;
}

void allMatrices(tBPM *bpm)
{
    for (int k = 0; k < 3; ++k)
        setBPMInterpolationMatrix(bpm, k);
}

// Replaces the patch's plane reference by a two-node curve between p0 and p1.
void setPlaneRef(tBPM *bpm, const double p0[2], const double p1[2], const double h0[2], const double h1[2])
{
    // The new curve is complete before the old one is freed, so a failed allocation leaves the
    // patch with its previous reference.
    auto *node = static_cast<tRefLineNode *>(roadMemCalloc(1, sizeof(tRefLineNode)));
    if (!node)
        return;
    double d0[2] = {h0[0], h0[1]}, d1[2] = {h1[0], h1[1]};
    double L = roadGetNode2DCoefficients(p0, p1, d0, d1, 1, node);
    node->h.id = -1;
    node->h.sEnd = L;
    node->h.len = L;
    node->tMin = -50.0;
    node->tMax = 50.0;
    free(bpm->planeRef);
    bpm->planeRef = node;
}

// The slot is compared as well as the junction, because both ends of a link may meet the same
// junction on different arms.
bool linkStartsAt(const tLink *link, const tJunc *junc, const tJArm *arm)
{
    return link->node0.juncIdx == junc->idx && link->node0.armSlot == arm->slot;
}

bool linkEndsAt(const tLink *link, const tJunc *junc, const tJArm *arm)
{
    return link->node1.juncIdx == junc->idx && link->node1.armSlot == arm->slot;
}

// The road of an arm at its junction entry, seen from the junction: a connected link, or a
// straight flat road in the arm's direction when the arm has none. "Outward" points away from
// the junction; outward-left and outward-right are the sides to a driver leaving it.
struct ArmRoad {
    tRoad *road = nullptr;
    const tJunc *junc = nullptr;
    const tJArm *arm = nullptr;
    const tLink *link = nullptr;
    // True when the link begins at the junction, so that its s grows outward. It decides the sign
    // flips of tangents and slopes and the swap of left and right; without a link it stays true.
    bool starts = true;
    // Station of the entry measured from the start of the link, also when the link ends at the
    // junction. A link of length 100 entered 12 before its end has s = 88.
    double s = 0.0;
    // Centre of the straight road at its entry, set just when the arm has no usable link.
    double axis[3] = {0, 0, 0};
    double out[2] = {1, 0};
    double wLeft = 3.5, wRight = 3.5;

    // false for a link on the arm that meets it at neither end.
    bool init(tRoad *r, const tJunc *j, const tJArm *a)
    {
        road = r;
        junc = j;
        arm = a;
        // A link without a reference line, or with one shorter than eps, is treated like a missing
        // link and leads to the straight road below.
        const tLink *l = roadlib::linkAt(r, a->linkIdx);
        if (l && l->refLine && l->refLine->length >= eps) {
            if (linkStartsAt(l, j, a)) {
                starts = true;
                s = l->node0.jEntryDist;
            } else if (linkEndsAt(l, j, a)) {
                starts = false;
                s = l->node1.jEntryDist;
            } else {
                return false;
            }
            link = l;
            return true;
        }
        // Only extension type 0 carries a usable distance in dist; with another type the straight
        // road starts 15 from the knot.
        double e = a->extType == 0 ? a->dist : 15.0;
        out[0] = std::cos(a->angle * degToRad);
        out[1] = std::sin(a->angle * degToRad);
        axis[0] = j->knot[0] + e * out[0];
        axis[1] = j->knot[1] + e * out[1];
        axis[2] = j->knot[2];
        wLeft = LaneDefaultWidthL.widthStart;
        wRight = LaneDefaultWidthR.widthStart;
        return true;
    }

    // Link t of the outward-right (side 0) or outward-left (side 1) carriageway edge.
    int linkColumn(int side) const
    {
        // A driver leaving along a link that starts here travels with it, so outward-left is
        // column 0, its left border. On a link that ends here he travels against it, and the two
        // columns swap.
        bool left = side == 1;
        return starts == left ? 0 : 1;
    }

    // Border point with its unit direction into the junction and its cross slope towards the
    // outward-left side.
    bool edge(int side, double p[3], double dirIn[3], double *slopeLeft) const
    {
        if (link) {
            tLinkPoint lp;
            if (roadLinkGetEdgeProperty(road, link, linkColumn(side), &lp, s) < 0)
                return false;
            memcpy(p, lp.xyz, sizeof(lp.xyz));
            // The link's tangent follows growing s, which leads away from the junction when the
            // link starts here, hence the flip in that case. The slope flips in the opposite case,
            // where outward-left is the link's right.
            double f = starts ? -1.0 : 1.0;
            for (int k = 0; k < 3; ++k)
                dirIn[k] = f * lp.tangent[k];
            *slopeLeft = starts ? lp.dzdt : -lp.dzdt;
            return true;
        }
        // The offset is signed, positive to the left of the outward direction, whose left normal
        // is (-out[1], out[0]).
        double w = side == 1 ? wLeft : -wRight;
        p[0] = axis[0] - w * out[1];
        p[1] = axis[1] + w * out[0];
        p[2] = axis[2];
        dirIn[0] = -out[0];
        dirIn[1] = -out[1];
        dirIn[2] = 0.0;
        *slopeLeft = 0.0;
        return true;
    }

    // Point at fraction f of the way from the outward-right to the outward-left border, with the
    // unit tangent into the junction.
    bool across(double f, double p[3], double tanIn[3]) const
    {
        if (link) {
            double tR = 0.0, tL = 0.0;
            if (roadLinkGetBorderT(link, linkColumn(0), &tR, nullptr, s) < 0 ||
                roadLinkGetBorderT(link, linkColumn(1), &tL, nullptr, s) < 0)
                return false;
            // The fraction is taken between the real borders at s, so the point stays on the
            // carriageway when the reference line lies off its middle.
            tLinkPoint lp;
            if (roadLinkGetProperty(road, link, &lp, s, tR + f * (tL - tR)) < 0)
                return false;
            memcpy(p, lp.xyz, sizeof(lp.xyz));
            double g = starts ? -1.0 : 1.0;
            for (int k = 0; k < 3; ++k)
                tanIn[k] = g * lp.tangent[k];
            return true;
        }
        // With widths of 3.5 on both sides, f = 1/3 gives -3.5 + 7/3, about 1.17 to the right of
        // the axis.
        double w = -wRight + f * (wLeft + wRight);
        p[0] = axis[0] - w * out[1];
        p[1] = axis[1] + w * out[0];
        p[2] = axis[2];
        tanIn[0] = -out[0];
        tanIn[1] = -out[1];
        tanIn[2] = 0.0;
        return true;
    }

    // Reference point of the road at the entry and its plane heading into the junction.
    bool reference(double p[2], double headIn[2]) const
    {
        if (link) {
            double xyz[3], dir[2];
            const double st[2] = {s, 0.0};
            if (roadLinkEvalST(link, st, xyz, dir, nullptr) < 0)
                return false;
            p[0] = xyz[0];
            p[1] = xyz[1];
            double g = starts ? -1.0 : 1.0;
            headIn[0] = g * dir[0];
            headIn[1] = g * dir[1];
            return true;
        }
        // Without a link the point a third of the way from the right border serves as reference,
        // the same fraction buildCentral uses for its plane reference. The result of across needs
        // no check here, as it cannot fail without a link.
        double q[3], t[3];
        across(1.0 / 3.0, q, t);
        p[0] = q[0];
        p[1] = q[1];
        headIn[0] = -out[0];
        headIn[1] = -out[1];
        return true;
    }

    double heightAt(const double xy[2]) const
    {
        if (!link)
            return junc->knot[2];
        // The entry station is the starting value for the projection. If the point cannot be
        // projected onto the link, z keeps the height of the knot.
        double hint = s;
        double st[2] = {s, 0.0};
        double z = junc->knot[2];
        if (roadRefLineXY2ST(link->refLine, xy, st, &hint, 15.0) == 0)
            roadLinkCalcZ(link, &z, nullptr, nullptr, st[0], st[1]);
        return z;
    }
};

// In this patch v runs from the first main arm to the second and u from the first arm's
// outward-right border to its outward-left one. False means that the borders could not be read. A
// patch that folds still returns true, with valid 0.
bool buildCentral(tRoad *road, tJunc *junc)
{
    tBPM *bpm = &junc->bpm;
    clearPatch(bpm);
    // Stays -1, the mark for no patch, if one of the reads below fails.
    bpm->valid = -1;
    ArmRoad a, b;
    if (!a.init(road, junc, junc->mainArm1) || !b.init(road, junc, junc->mainArm2))
        return false;
    double p00[3], p10[3], p01[3], p11[3], d00[3], d10[3], d01[3], d11[3];
    double s00, s10, s01, s11;
    // The sides are swapped at the second arm: a driver leaving there faces the other way, so his
    // left lies on the same side of the junction as the first arm's right.
    if (!a.edge(0, p00, d00, &s00) || !a.edge(1, p10, d10, &s10) || !b.edge(1, p01, d01, &s01) ||
        !b.edge(0, p11, d11, &s11))
        return false;
    // Directions at the second link point away from the junction; its slopes run towards its
    // outward-right side (from u = 0 to u = 1).
    for (int k = 0; k < 3; ++k) {
        d01[k] = -d01[k];
        d11[k] = -d11[k];
    }
    s01 = -s01;
    s11 = -s11;
    double e0[3], e1[3];
    // Each side edge gets its own chord length as the size of its end derivatives, so the unit
    // directions bend the curve in proportion to its span.
    double len0 = dist3(p00, p01), len1 = dist3(p10, p11);
    for (int k = 0; k < 3; ++k) {
        e0[k] = d00[k] * len0;
        e1[k] = d01[k] * len0;
    }
    hermiteEdge(bpm->edgeU0, p00, p01, e0, e1);
    for (int k = 0; k < 3; ++k) {
        e0[k] = d10[k] * len1;
        e1[k] = d11[k] * len1;
    }
    hermiteEdge(bpm->edgeU1, p10, p11, e0, e1);
    crossEdge(bpm->edgeV0, p00, p10, s00, s10);
    crossEdge(bpm->edgeV1, p01, p11, s01, s11);
    double a1[3], a2[3], b1[3], b2[3], ta1[3], ta2[3], tb1[3], tb2[3];
    // The second arm is sampled at 2/3 first because its fractions count from the border at u = 1.
    // Its 2/3 point therefore faces the first arm's 1/3 point, and both belong to u = 1/3.
    if (!a.across(1.0 / 3.0, a1, ta1) || !a.across(2.0 / 3.0, a2, ta2) || !b.across(2.0 / 3.0, b1, tb1) ||
        !b.across(1.0 / 3.0, b2, tb2))
        return false;
    // Inner points lie a third of the gap in from each entry, along the road's own tangent. With
    // entries 30 apart they sit 10 inside, which lets the surface leave each road in its
    // direction.
    double m1 = dist3(a1, b1) / 3.0, m2 = dist3(a2, b2) / 3.0;
    double q[3];
    for (int k = 0; k < 3; ++k)
        q[k] = a1[k] + ta1[k] * m1;
    setPoint(bpm->inner, 0, q);
    for (int k = 0; k < 3; ++k)
        q[k] = a2[k] + ta2[k] * m2;
    setPoint(bpm->inner, 1, q);
    for (int k = 0; k < 3; ++k)
        q[k] = b1[k] + tb1[k] * m1;
    setPoint(bpm->inner, 2, q);
    for (int k = 0; k < 3; ++k)
        q[k] = b2[k] + tb2[k] * m2;
    setPoint(bpm->inner, 3, q);
    allMatrices(bpm);
    // The tangent at the second arm points into the junction while the curve leaves it there,
    // hence the minus.
    const double h0[2] = {ta1[0], ta1[1]}, h1[2] = {-tb1[0], -tb1[1]};
    const double q0[2] = {a1[0], a1[1]}, q1[2] = {b1[0], b1[1]};
    setPlaneRef(bpm, q0, q1, h0, h1);
    bpm->valid = isValidBPM(bpm);
    return true;
}

// Build order of the arms of one side and the reference arm of each (index into the side's
// arms, -1 for the side's main arm).
void buildOrder(int n, bool kind31, std::vector<int> &order, std::vector<int> &refs)
{
    order.clear();
    refs.clear();
    if (n <= 0)
        return;
    // The middle arm comes first and the others follow outward on both sides, so a reference is
    // built before the arm that leans on it. Five arms give the order 2, 1, 0, 3, 4 with
    // references -1, 2, 1, 2, 3.
    int c = n <= 2 ? 0 : (n + 1) / 2 - 1;
    order.push_back(c);
    refs.push_back(-1);
    for (int i = c - 1; i >= 0; --i) {
        order.push_back(i);
        refs.push_back(i + 1);
    }
    for (int i = c + 1; i < n; ++i) {
        order.push_back(i);
        refs.push_back(i - 1);
    }
    // Here both arms lean on the central patch and share its edge; updateJunctionPatch then gives
    // each a part of it.
    if (n == 2 && kind31)
        refs[1] = -1;
}

void copySharedEdge(tBPM *bpm, const tBPM *ref, int orient)
{
    // The new patch's v = 1 edge runs from its outward-right to its outward-left side. That
    // matches the direction of the reference's u = 1 edge but is opposite to its u = 0 edge, so
    // the latter is reversed. Otherwise the new patch would be twisted.
    if (orient)
        reversedGroup(ref->edgeU0, bpm->edgeV1);
    else
        memcpy(bpm->edgeV1, ref->edgeU1, sizeof(bpm->edgeV1));
}

// The value is a station from the start of the link, so for a link that ends at the junction the
// caller passes length minus distance.
void setEntry(tRoad *road, tLink *link, bool atStart, double value)
{
    tLinkNode &node = atStart ? link->node0 : link->node1;
    // Dependent data is flagged just when the entry really moves, which spares a rebuild on
    // repeated updates. The value itself is stored in either case.
    if (std::fabs(node.jEntryDist - value) > eps) {
        roadReflineSOMBSetUpdate(road, link->refLine);
        if (tRoadObj *obj = roadGetObjEntry(road, link->id))
            obj->flags |= ROAD_OBJF_BOXES;
    }
    node.jEntryDist = node.jEntryAux[0] = node.jEntryAux[1] = value;
}

double lineLength(const tLink *link)
{
    return link->refLine ? link->refLine->length : 0.0;
}

// Entry distances of a junction without surface: the links reach the knot.
void noSurface(tRoad *road, tJunc *junc)
{
    // The arms form a closed ring, so the walk has to stop at lastArm; waiting for a null pointer
    // would not end it.
    for (tJArm *arm = junc->firstArm; arm; arm = arm->next) {
        roadFreeArmBPM(arm);
        junc->bpm.valid = -1;
        if (tLink *link = roadlib::linkAt(road, arm->linkIdx)) {
            if (linkStartsAt(link, junc, arm))
                setEntry(road, link, true, 0.0);
            if (linkEndsAt(link, junc, arm))
                setEntry(road, link, false, lineLength(link));
            arm->extType = 0;
        }
        if (arm == junc->lastArm)
            break;
    }
}

// Corner radii of 5.x road files turned into entry distances: the facing borders of each pair
// of neighbouring links, moved apart by the radius, are intersected.
int automaticEntryDistances(tRoad *road, tJunc *junc)
{
    double table[9] = {};
    std::vector<tJArm *> ring;
    // The arm count bounds the walk because the list closes on itself.
    for (tJArm *a = junc->firstArm; a && static_cast<int>(ring.size()) < junc->nArms; a = a->next)
        ring.push_back(a);
    int n = static_cast<int>(ring.size());
    struct Side {
        const tLink *link;
        bool starts;
        double w, L, f;
    };
    for (int ia = 0; ia < n; ++ia) {
        int ib = (ia + 1) % n;
        tJArm *A = ring[ia], *B = ring[ib];
        // Nearly opposite arms have almost parallel borders whose intersection would be far away
        // or undefined. Arms at 10 and 185 degrees differ by 175 and are skipped; arms at 350 and
        // 10 differ by 340 and are handled.
        double diff = std::fabs(A->angle - B->angle);
        if (diff > 160.0 && diff < 200.0)
            continue;
        Side sd[2];
        tJArm *arms[2] = {A, B};
        for (int k = 0; k < 2; ++k) {
            const tLink *link = roadlib::linkAt(road, arms[k]->linkIdx);
            sd[k].link = link;
            if (link) {
                if (linkStartsAt(link, junc, arms[k]))
                    sd[k].starts = true;
                else if (linkEndsAt(link, junc, arms[k]))
                    sd[k].starts = false;
                else
                    return -1;
                // A is looked at on the side facing B, B on the side facing A.
                bool left = k == 0 ? sd[k].starts : !sd[k].starts;
                double t = 0.0;
                double s = sd[k].starts ? 0.0 : lineLength(link);
                if (roadLinkGetBorderT(link, left ? 0 : 1, &t, nullptr, s) < 0)
                    return -1;
                // Until this function overwrites it, dist still holds the corner radius, and the
                // pair uses that of arm A. The sum is the first guess for the other arm: with a
                // border 3.5 off its line and a radius of 8, that arm starts at 11.5.
                sd[k].w = std::fabs(t) + A->dist;
                sd[k].L = lineLength(link);
                sd[k].f = roadLinkGetSMaxFac(road, link, 0.45);
            } else {
                sd[k].starts = true;
                sd[k].w = (k == 0 ? LaneDefaultWidthL.widthStart : LaneDefaultWidthR.widthStart) + A->dist;
                sd[k].L = 15.0;
                sd[k].f = 0.45;
            }
        }
        // Keeps a distance between zero and the permitted share of the road length, so 0.45 of a
        // length of 15 allows at most 6.75.
        auto clampS = [](double v, const Side &side) { return std::fmin(std::fmax(v, 0.0), side.f * side.L); };
        double sv[2] = {clampS(sd[1].w, sd[0]), clampS(sd[0].w, sd[1])};
        // Borders may curve, so they are replaced by their tangents at the current distances,
        // intersected, and sampled again at the improved ones, up to four times.
        for (int iter = 0; iter < 4; ++iter) {
            double P[2][2], D[2][2];
            for (int k = 0; k < 2; ++k) {
                const Side &side = sd[k];
                if (side.link) {
                    // sv counts from the junction outward, while the link is read by station from
                    // its start.
                    double s = side.starts ? sv[k] : side.L - sv[k];
                    bool left = k == 0 ? side.starts : !side.starts;
                    double pt[3], dir[3];
                    if (roadLinkGetBorderXY(side.link, left ? 0 : 1, pt, dir, s) < 0)
                        return -1;
                    // Both directions are made to point away from the junction, so a positive step
                    // below always means a larger entry distance.
                    double g = side.starts ? 1.0 : -1.0;
                    P[k][0] = pt[0];
                    P[k][1] = pt[1];
                    D[k][0] = g * dir[0];
                    D[k][1] = g * dir[1];
                } else {
                    double o[2] = {std::cos(arms[k]->angle * degToRad), std::sin(arms[k]->angle * degToRad)};
                    double w = k == 0 ? LaneDefaultWidthL.widthStart : -LaneDefaultWidthR.widthStart;
                    P[k][0] = junc->knot[0] + 15.0 * o[0] - w * o[1];
                    P[k][1] = junc->knot[1] + 15.0 * o[1] + w * o[0];
                    D[k][0] = o[0];
                    D[k][1] = o[1];
                }
            }
            // A's line moves by the radius to its left, B's to its right.
            P[0][0] -= A->dist * D[0][1];
            P[0][1] += A->dist * D[0][0];
            P[1][0] += A->dist * D[1][1];
            P[1][1] -= A->dist * D[1][0];
            if (std::fabs(P[0][0] - P[1][0]) < 0.01 && std::fabs(P[0][1] - P[1][1]) < 0.01)
                break;
            double tA = 0.0, tB = 0.0;
            // Solves P0 + tA D0 = P1 + tB D1 by Cramer's rule. With P0 = (0,0), D0 = (1,0), P1 =
            // (5,-3) and D1 = (0,1), det is 1, tA is 5 and tB is 3, meeting at (5,0). For parallel
            // lines both steps stay 0 and the distances do not change.
            double det = D[0][0] * D[1][1] - D[0][1] * D[1][0];
            if (std::fabs(det) >= eps) {
                double dx = P[1][0] - P[0][0], dy = P[1][1] - P[0][1];
                tA = (dx * D[1][1] - dy * D[1][0]) / det;
                tB = (dx * D[0][1] - dy * D[0][0]) / det;
            }
            sv[0] = clampS(sv[0] + tA, sd[0]);
            sv[1] = clampS(sv[1] + tB, sd[1]);
        }
        // An arm belongs to a pair on each side, and the larger demand wins so that both corners
        // fit.
        table[ia] = std::fmax(table[ia], sv[0]);
        table[ib] = std::fmax(table[ib], sv[1]);
    }
    bool flat = junc->kind == ROAD_JUNC_RAMP || junc->kind == ROAD_JUNC_Y || junc->kind == ROAD_JUNC_RAMP_DIST;
    for (int i = 0; i < n; ++i) {
        // Radii are replaced by distances only after the pairs have been worked out, because each
        // pair still reads a radius. Setting the type to 0 also stops roadUpdateJunction from
        // converting these distances a second time.
        ring[i]->extType = 0;
        ring[i]->dist = flat ? 0.0 : table[i];
    }
    return 0;
}

void entryDistances(tRoad *road, tJunc *junc)
{
    for (tJArm *arm = junc->firstArm; arm; arm = arm->next) {
        tLink *link = roadlib::linkAt(road, arm->linkIdx);
        bool atStart = link && linkStartsAt(link, junc, arm);
        bool atEnd = link && !atStart && linkEndsAt(link, junc, arm);
        if (atStart || atEnd) {
            double L = lineLength(link);
            double m = roadLinkGetMaxJEntryDist(road, link, atEnd ? 1 : 0);
            // The segment next to the junction is the first one of a link that starts here and the
            // last one of a link that ends here.
            const tRefLineSeg *seg = atStart ? link->refLine->firstSeg : link->refLine->lastSeg;
            // Negative means no distance was found; the link then keeps the entry it has.
            double d = -1.0;
            if (arm->extType == 0) {
                // The wish is cut to what the link allows, so 20 with a limit of 12 becomes 12.
                // The arm's own dist keeps the 20 and is tried again on the next update.
                d = std::fmin(arm->dist, m);
            } else if (seg && seg->len > m) {
                if (!roadRelease(road, 7, 7)) {
                    roadMsg(road, 0, "updating junction arm %d: invalid extentension type", arm->id);
                    d = seg->len;
                } else {
                    roadMsg(road, 0,
                            "updating junction arm %d: invalid extentension type changed from 'First segment' to "
                            "'Fixed distance'",
                            arm->id);
                    arm->extType = 0;
                    d = m;
                }
            } else if (seg) {
                d = seg->len;
            }
            if (d >= 0.0)
                setEntry(road, link, atStart, atStart ? d : L - d);
        }
        if (arm == junc->lastArm)
            break;
    }
}

void linesAndGaps(tRoad *road, tJunc *junc)
{
    tJArm *first = junc->firstArm;
    // The first gap reads the first arm's lines, so these are worked out ahead of the loop. Inside
    // it, the next arm's lines are refreshed just before they are measured against.
    updateJunctionStraightLines(road->links, junc->idx, first);
    for (tJArm *arm = first; arm; arm = arm->next) {
        tJArm *next = arm->next;
        if (roadlib::linkAt(road, arm->linkIdx) && roadlib::linkAt(road, next->linkIdx) &&
            updateJunctionStraightLines(road->links, junc->idx, next) == 0) {
            double gap = std::hypot(arm->lines[0].point[0] - next->lines[1].point[0],
                                    arm->lines[0].point[1] - next->lines[1].point[1]);
            arm->gapNext = gap;
            next->gapPrev = gap;
        }
        if (arm == junc->lastArm)
            break;
    }
}

void updateRefLines(tRoad *road, tJunc *junc, int *rv)
{
    for (int k = 0; k < junc->refLineCapacity && junc->refLines; ++k) {
        tRefLine *line = junc->refLines[k];
        if (!line)
            continue;
        int r = roadUpdateRefLine(road, line);
        // The first failure ends the loop, and the caller then returns without marking the
        // junction as updated.
        if (r != 0) {
            *rv = r;
            return;
        }
        if (line->items) {
            tRoadObj *lineObj = roadGetObjEntry(road, line->id);
            roadUpdateBump(road, lineObj);
            roadUpdateMarker(road, lineObj);
            roadUpdateSensorObj(road, lineObj);
        }
    }
}

} // namespace

extern "C" {

void roadFreeArmBPM(tJArm *arm)
{
    // The patch owns its sequence record and plane reference. The arm and patch that the sequence
    // record refers to belong to others and are not freed. Other arms may still point to this
    // patch as their reference until updateJunctionPatch sets them again.
    if (!arm || !arm->bpm)
        return;
    free(arm->bpm->seq);
    free(arm->bpm->planeRef);
    free(arm->bpm);
    arm->bpm = nullptr;
}

void setBPMInterpolationMatrix(tBPM *bpm, int coordinate)
{
    // The matrix is a snapshot of the control points for one coordinate, so it has to be computed
    // again after an edge or inner point changes.
    if (!bpm || coordinate < 0 || coordinate > 2)
        return;
    // Power coefficients of the cubic Bernstein polynomials: b_k(w) = sum_p M[k][p] w^p.
    static const double M[4][4] = {{1, -3, 3, -1}, {0, 3, -6, 3}, {0, 0, 3, -3}, {0, 0, 0, 1}};
    double *out = coordinate == 0 ? bpm->mx : (coordinate == 1 ? bpm->my : bpm->mz);
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) {
            // Powers descend: entry 0 belongs to u^3 v^3 and entry 15 to the constant term. For
            // entry 15 just M[0][0] = 1 contributes on both sides, which leaves control point
            // (0,0).
            int p = 3 - a, q = 3 - b;
            double sum = 0.0;
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j)
                    sum += ctrl(bpm, i, j, coordinate) * M[i][p] * M[j][q];
            out[4 * a + b] = sum;
        }
}

int isValidBPM(const tBPM *bpm)
{
    // Tests the sign of the plan area element; heights play no part. Bernstein polynomials are
    // never negative, so coefficients without a negative value prove that the patch does not fold.
    // The reverse does not hold: a patch may be rejected although it has no fold.
    if (!bpm)
        return 0;
    static const double C2[3] = {1, 2, 1}, C3[4] = {1, 3, 3, 1}, C5[6] = {1, 5, 10, 10, 5, 1};
    double xu[3][4], yu[3][4], xv[4][3], yv[4][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) {
            // The factor 3 of each derivative is left out, since it does not affect the sign.
            xu[i][j] = ctrl(bpm, i + 1, j, 0) - ctrl(bpm, i, j, 0);
            yu[i][j] = ctrl(bpm, i + 1, j, 1) - ctrl(bpm, i, j, 1);
        }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) {
            xv[i][j] = ctrl(bpm, i, j + 1, 0) - ctrl(bpm, i, j, 0);
            yv[i][j] = ctrl(bpm, i, j + 1, 1) - ctrl(bpm, i, j, 1);
        }
    // Bernstein coefficients of xu yv - yu xv: degree 2 x 3 in u and 3 x 2 in v give 5 x 5.
    for (int k = 0; k <= 5; ++k)
        for (int l = 0; l <= 5; ++l) {
            double sum = 0.0;
            for (int i = std::max(0, k - 3); i <= std::min(2, k); ++i)
                for (int j = std::max(0, l - 2); j <= std::min(3, l); ++j) {
                    // The weights of one coefficient add up to 1. A flat 7 by 9 rectangle has
                    // differences 7/3 and 3, so all its coefficients are 7 and it passes.
                    double wu = C2[i] * C3[k - i] / C5[k];
                    double wv = C3[j] * C2[l - j] / C5[l];
                    sum += wu * wv * (xu[i][j] * yv[k - i][l - j] - yu[i][j] * xv[k - i][l - j]);
                }
            if (sum <= -eps)
                return 0;
        }
    return 1;
}

void cutBezier3D(double curve[12], double a, double b)
{
    // Overwrites the curve with its piece from a to b, running again from 0 to 1. The two limits
    // must differ, as their difference is a divisor. The change goes through power form, where a
    // shift of the origin and a scaling of the parameter are simple steps.
    for (int k = 0; k < 3; ++k) {
        double poly[4], moved[4];
        roadBezier2Poly(&curve[4 * k], poly);
        // p(a + t (b - a)) in powers of t.
        double h = b - a;
        RoadMovePolynom(3, poly, moved, -a, 0.0);
        RoadScalePolynom(3, moved, moved, 1.0 / h, 1.0);
        roadPoly2Bezier(moved, &curve[4 * k]);
    }
}

int updateJunctionStraightLines(tLink *const *links, int juncIdx, tJArm *arm)
{
    if (!links || !arm || arm->linkIdx < 0 || !links[arm->linkIdx])
        return -1;
    const tLink *link = links[arm->linkIdx];
    // An arm that does not match the link's start is taken to be at its end, without a further
    // test.
    bool starts = link->node0.juncIdx == juncIdx && link->node0.armSlot == arm->slot;
    double s = starts ? link->node0.jEntryDist : link->node1.jEntryDist;
    double left[6], centre[6], right[6];
    if (roadLinkGetStraightLines(link, left, centre, right, s) < 0)
        return -1;
    // The next arm lies on the left of the way out, which is the link's left only if the link
    // starts here. The resulting order, towards next, towards previous, centre, is what
    // linesAndGaps relies on.
    const double *towardNext = starts ? left : right;
    const double *towardPrev = starts ? right : left;
    const double *src[3] = {towardNext, towardPrev, centre};
    // Makes the stored directions point away from the junction for both kinds of link.
    double g = starts ? 1.0 : -1.0;
    for (int k = 0; k < 3; ++k) {
        for (int c = 0; c < 3; ++c) {
            arm->lines[k].point[c] = src[k][c];
            arm->lines[k].dir[c] = g * src[k][3 + c];
        }
    }
    return 0;
}

int updateJunctionBPMCreateSequence(tJunc *junc, int side)
{
    // Side 1 covers the arms after the first main arm up to the second, side 0 those from the
    // second round to the first. The walk may pass the end of the list and relies on the ring
    // being closed.
    tJArm *m = side == 1 ? junc->mainArm1 : junc->mainArm2;
    tJArm *end = side == 1 ? junc->mainArm2 : junc->mainArm1;
    std::vector<tJArm *> arms;
    for (tJArm *a = m->next; a && a != end && a != m; a = a->next)
        arms.push_back(a);
    int n = static_cast<int>(arms.size());
    for (tJArm *a : arms) {
        if (!a->bpm) {
            a->bpm = static_cast<tBPM *>(roadMemCalloc(1, sizeof(tBPM)));
            if (!a->bpm)
                return -4;
        }
        if (!a->bpm->seq) {
            a->bpm->seq = static_cast<tBPMSeq *>(roadMemCalloc(1, sizeof(tBPMSeq)));
            if (!a->bpm->seq)
                return -4;
        }
        // Existing patches are reused, but their contents and sequence records start from zero so
        // that no reference from an earlier arrangement survives.
        clearPatch(a->bpm);
        memset(a->bpm->seq, 0, sizeof(tBPMSeq));
    }
    free(junc->seq[side]);
    junc->seq[side] = nullptr;
    // The count is zero while the array is missing, so a failed allocation leaves an empty side
    // for updateJunctionPatch.
    junc->nSeq[side] = 0;
    if (n == 0)
        return 0;
    junc->seq[side] = static_cast<tJArm **>(roadMemCalloc(n, sizeof(tJArm *)));
    if (!junc->seq[side])
        return -4;
    std::vector<int> order, refs;
    buildOrder(n, junc->kind == ROAD_JUNC_RAMP_DIST, order, refs);
    for (int k = 0; k < n; ++k) {
        tJArm *a = arms[order[k]];
        junc->seq[side][k] = a;
        // A main arm stands for the central patch, since main arms have no patch of their own.
        a->bpm->seq->refArm = refs[k] < 0 ? m : arms[refs[k]];
    }
    junc->nSeq[side] = n;
    return 0;
}

int updateJunctionArmBPM(tRoad *road, tJunc *junc, tJArm *arm)
{
    // Expects edgeV1, refPatch, orient and both angles to be set already and fills in the rest. A
    // patch that cannot be built or folds is reported through valid, not through the return value;
    // -1 means that the records are missing.
    if (!arm || !arm->bpm || !arm->bpm->seq)
        return -1;
    tBPM *bpm = arm->bpm;
    const tBPMSeq *seq = bpm->seq;
    const tBPM *ref = seq->refPatch;
    ArmRoad x;
    if (!x.init(road, junc, arm)) {
        bpm->valid = 0;
        return 0;
    }
    double p00[3], p10[3], d00[3], d10[3], s00, s10;
    if (!x.edge(0, p00, d00, &s00) || !x.edge(1, p10, d10, &s10)) {
        bpm->valid = 0;
        return 0;
    }
    crossEdge(bpm->edgeV0, p00, p10, s00, s10);
    double D0[3], D1[3], D2[3], D3[3];
    getPoint(bpm->edgeV1, 0, D0);
    getPoint(bpm->edgeV1, 1, D1);
    getPoint(bpm->edgeV1, 2, D2);
    getPoint(bpm->edgeV1, 3, D3);
    double e0[3], e1[3];
    for (int k = 0; k < 3; ++k) {
        // Both directions run along the shared edge and out beyond its ends, so the sides of the
        // patch flare out to meet the neighbour's border like a rounded corner.
        e0[k] = -(D1[k] - D0[k]);
        e1[k] = D3[k] - D2[k];
    }
    roadlib::unitOrScaled(e0, 3);
    roadlib::unitOrScaled(e1, 3);
    // Without this turn a side would arrive parallel to the shared edge, and the area element at
    // that corner would be zero.
    roadlib::rotate2(e0, seq->angle1);
    roadlib::rotate2(e1, seq->angle2);
    double len0 = dist3(p00, D0), len1 = dist3(p10, D3);
    double a0[3], a1[3], b0[3], b1[3];
    for (int k = 0; k < 3; ++k) {
        a0[k] = d00[k] * len0;
        a1[k] = e0[k] * len0;
        b0[k] = d10[k] * len1;
        b1[k] = e1[k] * len1;
    }
    hermiteEdge(bpm->edgeU0, p00, D0, a0, a1);
    hermiteEdge(bpm->edgeU1, p10, D3, b0, b1);
    double A2[3], B2[3], A4[3], B4[3], q[3];
    bezierAt(bpm->edgeU0, 0.2, A2);
    bezierAt(bpm->edgeU1, 0.2, B2);
    bezierAt(bpm->edgeU0, 0.4, A4);
    bezierAt(bpm->edgeU1, 0.4, B4);
    // The inner columns sit at 1/3 and 3/4 of the way between the two sides: sides at 0 and 12
    // give points at 4 and 9. The row next to the link is taken at 0.2 of the sides, the row next
    // to the shared edge at 0.4.
    for (int k = 0; k < 3; ++k)
        q[k] = A2[k] + (B2[k] - A2[k]) / 3.0;
    setPoint(bpm->inner, 0, q);
    for (int k = 0; k < 3; ++k)
        q[k] = B2[k] - (B2[k] - A2[k]) / 4.0;
    setPoint(bpm->inner, 1, q);
    for (int k = 0; k < 3; ++k)
        q[k] = A4[k] + (B4[k] - A4[k]) / 3.0;
    setPoint(bpm->inner, 2, q);
    for (int k = 0; k < 3; ++k)
        q[k] = B4[k] - (B4[k] - A4[k]) / 4.0;
    setPoint(bpm->inner, 3, q);
    // Just x and y are final at this point; the z matrix has to wait until the heights below are
    // set.
    setBPMInterpolationMatrix(bpm, 0);
    setBPMInterpolationMatrix(bpm, 1);
    // Heights next to the link follow the link.
    for (int i = 0; i < 2; ++i) {
        const double xy[2] = {bpm->inner[i], bpm->inner[4 + i]};
        bpm->inner[8 + i] = x.heightAt(xy);
    }
    // Heights next to the shared edge continue the reference patch across it.
    if (ref && ref->valid == 1) {
        tRefLineNode curve;
        memset(&curve, 0, sizeof(curve));
        // The edge is read in the reference's own direction, not in the reversed copy, so that the
        // projected station divided by the length gives its v directly.
        const double *edge = seq->orient ? ref->edgeU0 : ref->edgeU1;
        road2DBezier2Poly(&edge[0], &edge[4], &curve);
        double uR = seq->orient ? 0.0 : 1.0;
        // These are the four control points next to the shared edge. Each pointer addresses an x
        // value, with y and z of the same point 4 and 8 places further on.
        double *xs[4] = {&bpm->inner[2], &bpm->inner[3], &bpm->edgeU0[2], &bpm->edgeU1[2]};
        for (double *x0 : xs) {
            const double xy[2] = {x0[0], x0[4]};
            double st[2] = {0.0, 0.0};
            // A point that cannot be projected keeps the height it has.
            if (curve.h.len <= 0.0 || roadNode2Dxy2st(&curve, 10, nullptr, xy, st, 1e-5, 0.0) < 0)
                continue;
            double vR = st[0] / curve.h.len;
            double p[3], du[3];
            roadCalcBPM(ref, p, nullptr, uR, vR);
            roadCalcdBPMdu(ref, du, uR, vR);
            // The u of the reference grows to the right of its v direction, while the offset is
            // positive to the left, hence the minus.
            x0[8] = p[2] - st[1] * du[2];
        }
    }
    setBPMInterpolationMatrix(bpm, 2);
    double rp[2], h[2];
    if (x.reference(rp, h)) {
        roadlib::normalise2(h);
        // The plane reference is a straight line through the entry point, 100 back along the road
        // and 100 into the junction.
        const double q0[2] = {rp[0] - 100.0 * h[0], rp[1] - 100.0 * h[1]};
        const double q1[2] = {rp[0] + 100.0 * h[0], rp[1] + 100.0 * h[1]};
        setPlaneRef(bpm, q0, q1, h, h);
    }
    bpm->valid = isValidBPM(bpm);
    return 0;
}

int updateJunctionPatch(tRoad *road, tJunc *junc, int side)
{
    int n = junc->nSeq[side];
    // The stored order matters: an arm copies an edge of its reference patch, which therefore has
    // to be finished first.
    for (int k = 0; k < n; ++k) {
        tJArm *x = junc->seq[side][k];
        if (!x || !x->bpm || !x->bpm->seq)
            continue;
        tBPM *bpm = x->bpm;
        tBPMSeq *seq = bpm->seq;
        clearPatch(bpm);
        const tBPM *ref = seq->refArm && seq->refArm->bpm ? seq->refArm->bpm : &junc->bpm;
        if (seq->refArm == junc->mainArm1 || seq->refArm == junc->mainArm2)
            ref = &junc->bpm;
        seq->refPatch = const_cast<tBPM *>(ref);
        seq->angle1 = -tenDeg;
        seq->angle2 = tenDeg;
        // An arm that leans on its next neighbour lies on that neighbour's right and uses its u =
        // 0 edge. Side 0 likewise lies along the u = 0 edge of the central patch; the remaining
        // cases use u = 1.
        seq->orient = ref == x->next->bpm || (ref == &junc->bpm && side == 0) ? 1 : 0;
        if (!(junc->kind == ROAD_JUNC_RAMP_DIST && n == 2)) {
            copySharedEdge(bpm, ref, seq->orient);
            updateJunctionArmBPM(road, junc, x);
            continue;
        }
        // Two arms share one edge here, and their sides meet it at about 1 degree instead of 10.
        seq->angle1 *= 0.1;
        seq->angle2 *= 0.1;
        double c = 0.5;
        // Both arms start with half of the edge and give up 0.01 per try until the patch no longer
        // folds. The share runs from 0.5 down to 0.26; if that fails too, the last attempt stays
        // with valid 0.
        for (int tries = 0; tries < 25; ++tries, c -= 0.01) {
            // The cut replaces the edge in place, so each try needs a fresh copy; otherwise it
            // would cut a piece out of the previous piece.
            clearPatch(bpm);
            copySharedEdge(bpm, ref, seq->orient);
            if (k == 0)
                cutBezier3D(bpm->edgeV1, 0.0, c);
            else
                cutBezier3D(bpm->edgeV1, 1.0 - c, 1.0);
            updateJunctionArmBPM(road, junc, x);
            if (bpm->valid == 1)
                break;
        }
    }
    return 0;
}

int roadUpdateJunction(tRoad *road, tJunc *junc)
{
    if (!road || !junc || !junc->firstArm || !junc->lastArm || junc->nArms == 1)
        return 0;
    tRoadObj *obj = roadGetObjEntry(road, junc->id);
    if (!roadObjectNeedsUpdate(obj))
        return 0;
    if (junc->kind == ROAD_JUNC_UNCLASSIFIED)
        junc->kind = roadlib::junctionKind(road, junc);
    else if (junc->kind == ROAD_JUNC_RAMP || junc->kind == ROAD_JUNC_RAMP_DIST) {
        // The two ramp kinds differ just in whether an arm has a distance, so the kind is settled
        // again on each update and follows edits of the arms.
        bool zero = true;
        for (tJArm *a = junc->firstArm; a; a = a->next) {
            zero = zero && std::fabs(a->dist) < eps;
            if (a == junc->lastArm)
                break;
        }
        junc->kind = zero ? ROAD_JUNC_RAMP : ROAD_JUNC_RAMP_DIST;
    }
    if (junc->kind == ROAD_JUNC_RAMP || junc->kind == ROAD_JUNC_Y) {
        noSurface(road, junc);
        roadObjectUpdated(road, obj);
        return 0;
    }
    if ((road->compat & 4) && junc->firstArm->extType == 1) {
        for (tJArm *a = junc->firstArm; a; a = a->next) {
            // The conversion is not tried while an arm lacks its link. The junction is not marked
            // as updated in that case.
            if (!roadlib::linkAt(road, a->linkIdx))
                return 0;
            if (a == junc->lastArm)
                break;
        }
        if (automaticEntryDistances(road, junc) < 0)
            return -1;
    }
    // The entry distances come first, because the border lines, the gaps and the patches are all
    // read at the entry stations set here.
    entryDistances(road, junc);
    linesAndGaps(road, junc);
    // Without two distinct main arms there is no central patch to lean on, so the update ends with
    // entries and lines alone.
    if (!junc->mainArm1 || !junc->mainArm2 || junc->mainArm1 == junc->mainArm2) {
        roadObjectUpdated(road, obj);
        return 0;
    }
    roadFreeArmBPM(junc->mainArm1);
    roadFreeArmBPM(junc->mainArm2);
    // Two arms that both reach the knot leave no room between them, and a central patch would have
    // no length.
    bool straightPair = junc->nArms == 2 && junc->mainArm1->extType == 0 && junc->mainArm2->extType == 0 &&
                        junc->mainArm1->dist < eps && junc->mainArm2->dist < eps;
    if (straightPair) {
        clearPatch(&junc->bpm);
        junc->bpm.valid = -1;
    } else if (!buildCentral(road, junc)) {
        // A failed build may have filled part of the patch, so it is emptied again. The -1 must
        // follow the clearing, which resets valid to 0.
        clearPatch(&junc->bpm);
        junc->bpm.valid = -1;
    }
    // The sequences assign the reference arms that the patches read, and the central patch has to
    // exist by now because the first arm of a side leans on it.
    if (junc->nArms > 2) {
        updateJunctionBPMCreateSequence(junc, 1);
        updateJunctionBPMCreateSequence(junc, 0);
        updateJunctionPatch(road, junc, 1);
        updateJunctionPatch(road, junc, 0);
    }
    int rv = 0;
    updateRefLines(road, junc, &rv);
    if (rv != 0)
        return rv;
    roadAutoAddConPaths2Junc(road, junc->id);
    roadObjectUpdated(road, obj);
    return 0;
}

} // extern "C"
