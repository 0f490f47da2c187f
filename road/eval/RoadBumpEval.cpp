// RoadBumpEval.cpp - the bumps at an evaluated point: the combs of the link (or, in a junction, of
// the arms' links reaching into it and of the junction's own lines) are searched at the point,
// friction stripes set the friction first, then every other bump adds its height and gradient in
// comb order and may set the friction. Also the evaluation at a chosen point of one bump.
#include "RoadEvalInternal.h"

#include <cmath>

using namespace roadeval;

namespace {

constexpr double pi = 3.14159265358979323846;

// A bump's local frame at the evaluated (s, t) or (x, y): along u, across w (to the left).
struct Local {
    // cosA and sinA travel with the point so that addGradient can turn a slope back by the same
    // angle; roadFrame records whether that angle is measured in (s, t) or in the (x, y) plane.
    double u, w;
    double cosA, sinA;
    bool roadFrame;
};

// Subtracts the bump's anchor and turns the rest by minus the bump's angle. In xyMode s and t are
// ignored and the point comes from h->xyz, so x and y must be set before a bump is evaluated. The
// shifts move the anchor back: shift1 = 1 with b->s = 50 puts u = 0 at s = 49 when the angle is 0.
// bumpPoint is the exact inverse, so a change of sign or order here must be made there too.
Local localOf(const tRoadEval *h, const tRoadBump *b, double s, double t, int xyMode, double cosA, double sinA,
              double shift1 = 0.0, double shift2 = 0.0)
{
    double d1, d2;
    if (!xyMode) {
        d1 = s - (b->s - shift1);
        d2 = t - (b->t - shift2);
    } else {
        d1 = h->xyz[0] - (b->h.pos[0] - shift1);
        d2 = h->xyz[1] - (b->h.pos[1] - shift2);
    }
    // With cosA = 0 and sinA = 1 a point 2 m to the left of the anchor, d1 = 0 and d2 = 2, gets u
    // = 2 and w = 0.
    return {cosA * d1 + sinA * d2, cosA * d2 - sinA * d1, cosA, sinA, !xyMode};
}

// Adds a gradient found in the bump's (u, w) to the handle's plane gradient.
void addGradient(tRoadEval *h, const Local &l, double gu, double gw)
{
    if (!h->derivs)
        return;
    // First rotation, from the bump's axes to the frame its angle is given in. For an xyMode bump
    // that is already the plane; a road-frame bump needs the second rotation by the heading below.
    double g1 = l.cosA * gu - l.sinA * gw;
    double g2 = l.sinA * gu + l.cosA * gw;
    if (!l.roadFrame) {
        h->dzdx += g1;
        h->dzdy += g2;
        return;
    }
    double c = h->heading[0], sn = h->heading[1];
    h->dzdx += g1 * c - g2 * sn;
    h->dzdy += g1 * sn + g2 * c;
}

// A friction of zero or less means that the bump has none of its own, and the value found so far
// stays.
void setFriction(tRoadEval *h, double friction)
{
    if (friction > 0.0)
        h->friction = friction;
}

// The rectangle starts at the anchor and extends to the left, w from 0 to width, whereas a beam is
// centred on its axis. The value is assigned without the test in setFriction, so where stripes
// overlap the last one in comb order wins.
void frictionStripe(tRoadEval *h, const tRoadBump *b, double s, double t)
{
    const tRoadBumpFrictionData &k = b->k.friction;
    Local l = localOf(h, b, s, t, k.xyMode, k.cosA, k.sinA);
    if (l.u > 0.0 && l.u < k.length && l.w > 0.0 && l.w < k.width)
        h->friction = k.friction;
}

// The profile along u is a rise up to l1, a plateau up to l2 and a fall that reaches 0 at length.
// It has no steps only if k1 * l1 and k2 * (length - l2) both equal height; the fields are used
// here as they are.
void beam(tRoadEval *h, const tRoadBump *b, double s, double t)
{
    const tRoadBumpBeamData &k = b->k.beam;
    Local l = localOf(h, b, s, t, k.xyMode, k.cosA, k.sinA);
    if (!(l.u > 0.0 && l.u < k.length && std::fabs(l.w) < k.halfWidth))
        return;
    if (l.u < k.l1) {
        h->xyz[2] += l.u * k.k1;
        addGradient(h, l, k.k1, 0.0);
    } else if (l.u <= k.l2) {
        h->xyz[2] += k.height;
    } else {
        // k2 is entered as a positive slope and measured from the far end: with length = 4 and k2
        // = 0.1 the point u = 3.5 gets 0.05. The gradient therefore carries the minus sign.
        h->xyz[2] += (k.length - l.u) * k.k2;
        addGradient(h, l, -k.k2, 0.0);
    }
    setFriction(h, k.friction);
}

// A truncated cone on two concentric ellipses: radii R1 and R2 at the foot, r1 and r2 at the
// plateau, the first of each pair along u. The flank falls linearly along each ray from the
// centre.
void cone(tRoadEval *h, const tRoadBump *b, double s, double t)
{
    const tRoadBumpConeData &k = b->k.cone;
    Local l = localOf(h, b, s, t, k.xyMode, k.cosA, k.sinA);
    double u = l.u, w = l.w;
    double R1 = k.R1, R2 = k.R2, r1 = k.r1, r2 = k.r2;
    // Both ellipse tests are multiplied out, so they need no division and also hold at the centre.
    // The centre takes the plateau branch, which keeps u = w = 0 away from the divisions by A and
    // B.
    if (R2 * R2 * u * u + R1 * R1 * w * w >= R1 * R1 * R2 * R2)
        return;
    if (r2 * r2 * u * u + r1 * r1 * w * w <= r1 * r1 * r2 * r2) {
        h->xyz[2] += k.height;
    } else {
        // Radii of both ellipses in the point's direction, divided by its distance: a = r_in / rho,
        // c = r_out / rho, so the flank height is h (1 - (1 - a) / (c - a)).
        double A = std::sqrt(r2 * r2 * u * u + r1 * r1 * w * w);
        double B = std::sqrt(R2 * R2 * u * u + R1 * R1 * w * w);
        double a = r1 * r2 / A, c = R1 * R2 / B;
        // f runs from 0 at the inner ellipse, where a = 1, to 1 at the outer one, where c = 1.
        // With circles of radius 1 and 2 and a point at distance 1.5, a = 0.667 and c = 1.333, so
        // f = 0.5 and half the height is added.
        double f = (1.0 - a) / (c - a);
        h->xyz[2] += k.height * (1.0 - f);
        double A3 = A * A * A, B3 = B * B * B;
        // Partial derivatives of a and c: a = r1 r2 / A and dA/du = r2 * r2 * u / A give the cube
        // in the denominator.
        double daU = -r1 * r2 * r2 * r2 * u / A3, daW = -r1 * r2 * r1 * r1 * w / A3;
        double dcU = -R1 * R2 * R2 * R2 * u / B3, dcW = -R1 * R2 * R1 * R1 * w / B3;
        double den = (c - a) * (c - a);
        // Quotient rule for f, with the products of a and its own derivative already cancelled. If
        // the formula for f changes, these two lines must change with it, or height and slope no
        // longer agree.
        double dfU = (daU * (1.0 - c) - (1.0 - a) * dcU) / den;
        double dfW = (daW * (1.0 - c) - (1.0 - a) * dcW) / den;
        addGradient(h, l, -k.height * dfU, -k.height * dfW);
    }
    setFriction(h, k.friction);
}

// Mesh coordinate of a file mesh along one direction: the lead-in maps onto the strip before the
// first grid line, the lead-out onto the strip after the last. false: outside.
bool fileMeshCoord(double x, double leadIn, double leadOut, double fac, const double *pos, const double *step, int n,
                   double *xp, double *dxp)
{
    // Without a lead the grid ends at its outer line, which a point on it may miss by rounding.
    if (x < leadIn) {
        // A lead-in counts as present only from eps upwards, which also protects the division. A
        // negative x is not refused here; with a positive lead-in it gives a negative coordinate,
        // which mesh() drops by its range test.
        if (std::fabs(leadIn) >= eps) {
            *xp = x / leadIn * pos[0];
            *dxp = pos[0] / leadIn;
            return true;
        }
        // Without a lead-in, a point up to eps before the edge is pulled onto the first grid line
        // instead of being lost.
        if (x < -eps)
            return false;
        x = leadIn;
    }
    *xp = (x - leadIn) * fac + step[0];
    *dxp = fac;
    // Past the last grid line the overshoot is expressed as a fraction of the lead-out and
    // stretched over step[n]. With pos[n - 1] = 10, step[n] = 1, fac = 2 and leadOut = 2, a point
    // 1 m past the line first gets 12, then 2 / 4 * 1 + 10 = 10.5, at a slope of 0.5.
    if (*xp > pos[n - 1]) {
        if (std::fabs(leadOut) < eps) {
            if (*xp - pos[n - 1] > eps)
                return false;
            *xp = pos[n - 1];
            return true;
        }
        *xp = (*xp - pos[n - 1]) / (leadOut * fac) * step[n] + pos[n - 1];
        *dxp = step[n] / leadOut;
    }
    return true;
}

void mesh(tRoadEval *h, const tRoadBump *b, double s, double t)
{
    const tRoadBumpMeshData &k = b->k.mesh;
    const tRoadMeshGrid *g = k.grid;
    // fileUse[0] can switch a file mesh off; a mesh without a file name counts as switched on.
    int flags = k.fileName ? k.fileUse[0] : 1;
    if (!g || flags == 0 || g->nu < 1 || g->nv < 1)
        return;
    double shiftS = k.shifted ? k.shiftS : 0.0, shiftT = k.shifted ? k.shiftT : 0.0;
    Local l = localOf(h, b, s, t, k.xyMode, k.cosA, k.sinA, shiftS, shiftT);
    const int nu = g->nu, nv = g->nv;
    const double *U = g->uPos, *V = g->vPos;
    double up, vp, dup, dvp;
    // A mesh without a file is scaled by one factor per direction. A file mesh goes through
    // fileMeshCoord, whose factor differs between lead-in, grid and lead-out, hence dup and dvp
    // are kept per point for the slope.
    if (!k.fileName) {
        up = l.u * k.uFac;
        vp = l.w * k.vFac;
        dup = k.uFac;
        dvp = k.vFac;
    } else if (!fileMeshCoord(l.u, k.leadInU, k.leadOutU, k.uFac, U, g->uStep, nu, &up, &dup) ||
               !fileMeshCoord(l.w, roadlib::fileMeshLeadV(k, false), roadlib::fileMeshLeadV(k, true), k.vFac, V,
                              g->vStep, nv, &vp, &dvp)) {
        return;
    }
    // The coordinate must lie strictly inside 0 to U[nu] and 0 to V[nv], so the position arrays
    // need one entry more than there are grid lines with heights. This also removes points beyond
    // a lead, for which fileMeshCoord may still return true.
    if (!(up > 0.0 && up < U[nu] && vp > 0.0 && vp < V[nv]))
        return;
    int i = 0, j = 0;
    if (getMeshIndex(U, nu, &i, up) < 0 || getMeshIndex(V, nv, &j, vp) < 0)
        return;
    // Nodes beyond the grid have height 0, so the mesh falls to 0 at its edges; node -1 lies at 0.
    auto node = [&](int a, int c) {
        if (a < 0 || a >= nu || c < 0 || c >= nv)
            return 0.0;
        return static_cast<double>(g->heights[a][c]) * k.zScale;
    };
    // Index -1 stands for the outer edge at coordinate 0, so the strip before the first grid line
    // is a cell like the others and arrays are never read at -1.
    auto uAt = [&](int a) { return a < 0 ? 0.0 : U[a]; };
    auto vAt = [&](int c) { return c < 0 ? 0.0 : V[c]; };
    double cellU = uAt(i + 1) - uAt(i), cellV = vAt(j + 1) - vAt(j);
    // Position within the cell as a fraction of its own width; cells may differ in width, so the
    // slopes below are divided by cellU and cellV to get back to mesh units.
    double fu = (up - uAt(i)) / cellU, fv = (vp - vAt(j)) / cellV;
    double z, dzdu = 0.0, dzdv = 0.0;
    if (k.interpolation == 1) {
        // Bilinear: in the middle of the cell, fu = fv = 0.5, the height is the mean of the four
        // corners.
        double z0 = node(i, j), z1 = node(i + 1, j), z2 = node(i, j + 1), z3 = node(i + 1, j + 1);
        z = z0 * (1 - fu) * (1 - fv) + z1 * fu * (1 - fv) + z2 * (1 - fu) * fv + z3 * fu * fv;
        dzdu = ((1 - fv) * (z1 - z0) + fv * (z3 - z2)) / cellU;
        dzdv = ((1 - fu) * (z2 - z0) + fu * (z3 - z1)) / cellV;
    } else if (k.interpolation == 2 || k.interpolation == 3) {
        // These modes hold the height of the lower node over the whole cell. The slope stays 0, so
        // the steps between cells do not show up in the gradient.
        z = node(i, j);
    } else {
        // The cubic patch takes one more node on each side of the cell, i - 1 to i + 2. Near the
        // edges these indices leave the grid, which is why they are fetched through node().
        double grid[4][4];
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                grid[r][c] = node(i - 1 + r, j - 1 + c);
        double dA = 0.0, dB = 0.0;
        z = roadBiCubicInterpolationAndSlope(grid, &dA, &dB, fu, fv);
        dzdu = dA / cellU;
        dzdv = dB / cellV;
    }
    h->xyz[2] += z;
    // Slopes per unit of mesh coordinate turned into slopes per metre of the road.
    addGradient(h, l, dzdu * dup, dzdv * dvp);
    setFriction(h, k.friction);
}

// Height is the product of a cross profile P(v), piecewise cubic or similar polynomials picked by
// v, and a fade r(q) along the road. It needs at least two points, as n points bound n - 1
// polynomials.
void latProfile(tRoadEval *h, const tRoadBump *b, double s, double t)
{
    const tRoadBumpLatProfileData &k = b->k.latProfile;
    const int n = k.nPoints;
    if (n < 2 || !k.coef || !k.T)
        return;
    const bool reversed = k.side == 1;
    const int side =
        b->shape == ROAD_BUMP_SHAPE_LATPROFILE_RSL ? 1 : (b->shape == ROAD_BUMP_SHAPE_LATPROFILE_RSR ? -1 : 0);
    double v;
    // v is the distance outwards from the border the profile follows, taken from tLeft or tRight
    // at this s, so the profile moves with a road of varying width. The other shapes use the
    // bump's fixed t range, from tMax downwards when reversed.
    if (side == 1)
        v = t - h->tLeft;
    else if (side == -1)
        v = h->tRight - t;
    else
        v = reversed ? b->tMax - t : t - b->tMin;
    const double d = reversed ? -1.0 : 1.0;
    if (!(v > 0.0 && v < b->tMax - b->tMin))
        return;
    double P, dP;
    if (std::fabs(v) < eps) {
        P = k.coef[0][0];
        dP = k.coef[0][1];
    } else {
        int i = 0;
        // The search stops at n - 2, the last polynomial, which also serves any v that no earlier
        // interval contains. With four points i ends at 2 at the latest, and a v beyond T[3]
        // extends the third polynomial.
        while (i < n - 2 && !(k.T[i] <= v && v < k.T[i + 1]))
            ++i;
        P = roadlib::horner(k.coef[i], v - k.T[i]);
        dP = roadlib::hornerSlope(k.coef[i], v - k.T[i]);
    }
    // q is the distance from the start of the bump. Outside both ramps r stays 1; where the ramps
    // overlap, the fade-in is tested first and wins.
    double q = s - b->h.sMin, L = b->h.sMax - b->h.sMin;
    double r = 1.0, dr = 0.0;
    if (std::fabs(k.rampIn) >= eps && q < k.rampIn) {
        r = roadlib::horner(k.fadeIn, q);
        dr = roadlib::hornerSlope(k.fadeIn, q);
    } else if (std::fabs(k.rampOut) >= eps && q > L - k.rampOut) {
        // The fade-out polynomial starts at 0 where its ramp begins: with L = 20 and rampOut = 5,
        // q = 17 gives x = 2.
        double x = q - (L - k.rampOut);
        r = roadlib::horner(k.fadeOut, x);
        dr = roadlib::hornerSlope(k.fadeOut, x);
    }
    h->xyz[2] += P * r;
    if (!h->derivs)
        return;
    // The profile runs across the border it follows, which may turn against the reference line.
    double gamma = std::atan(side == 1 ? h->dtLeft : h->dtRight);
    double ang = std::atan2(h->heading[1], h->heading[0]) + gamma;
    // Product rule on P * r: the fade gives the slope along the border, the profile the slope
    // across it. Both are then turned by the direction of the border, not by the bare heading as
    // in addGradient.
    double along = P * dr, across = d * dP * r;
    h->dzdx += along * std::cos(ang) - across * std::sin(ang);
    h->dzdy += along * std::sin(ang) + across * std::cos(ang);
}

// One ramp factor (1 - cos(k x)) / 2 with its first two derivatives in x.
void ramp(double k, double x, double out[3])
{
    // Rises smoothly from 0 at x = 0 to 1 at k * x = pi with zero slope at both ends, so it joins
    // the full-height part without a kink if k is pi divided by the ramp length.
    out[0] = (1.0 - std::cos(k * x)) / 2.0;
    out[1] = k * std::sin(k * x) / 2.0;
    out[2] = k * k * std::cos(k * x) / 2.0;
}

// The wave lies in road coordinates without an angle of its own, so localOf and addGradient are
// not used. Of the bump kinds here only this one also adds to dzds, dzdt and the curvatures.
void wave(tRoadEval *h, const tRoadBump *b, double s, double t)
{
    const tRoadBumpWaveData &k = b->k.wave;
    double u = s - b->s, v = t - b->t;
    double L = k.length, W2 = k.halfWidth;
    if (!(u > 0.0 && u < L && std::fabs(v) <= W2))
        return;
    double Rs[3] = {1.0, 0.0, 0.0}, Rt[3] = {1.0, 0.0, 0.0};
    // Rs and Rt hold the ramp factor and its two derivatives along and across; {1, 0, 0} means no
    // ramp. The ramp at the start has precedence if the two along the road overlap.
    if (u < k.rampIn) {
        ramp(k.kIn, u, Rs);
    } else if (u > L - k.rampOut) {
        ramp(k.kOut, L - u, Rs);
        // The argument L - u falls as u grows, so the first derivative changes sign while the
        // second does not. The left ramp below is handled the same way; the right ramp rises with
        // v and needs no change.
        Rs[1] = -Rs[1];
    }
    // The tests on the sign of v keep each side ramp on its own half, even if a ramp is wider than
    // halfWidth.
    if (v > 0.0 && v > W2 - k.rampLeft) {
        ramp(k.kLeft, W2 - v, Rt);
        Rt[1] = -Rt[1];
    } else if (v < 0.0 && v < -(W2 - k.rampRight)) {
        ramp(k.kRight, W2 + v, Rt);
    }
    double A = k.halfAmplitude;
    double phi = k.ks * u + k.kt * v;
    double c = std::cos(phi), sn = std::sin(phi);
    // 1 - cos lies between 0 and 2, hence the half amplitude: A = 0.05 gives 0 at phase 0 and a
    // crest of 0.1 at phase pi, before the ramps.
    h->xyz[2] += A * (1.0 - c) * Rs[0] * Rt[0];
    const bool curv = (h->outMask & ROAD_EVAL_CURVEZ) != 0;
    // The curvatures need the slopes for curvDen, so a request for curvature alone also comes in
    // here and adds the gradients.
    if (h->derivs || curv) {
        double dzdu = A * (k.ks * sn * Rs[0] + (1.0 - c) * Rs[1]) * Rt[0];
        double dzdv = A * (k.kt * sn * Rt[0] + (1.0 - c) * Rt[1]) * Rs[0];
        h->dzds += dzdu;
        h->dzdt += dzdv;
        double hc = h->heading[0], hs = h->heading[1];
        h->dzdx += dzdu * hc - dzdv * hs;
        h->dzdy += dzdu * hs + dzdv * hc;
        if (curv) {
            // Second derivative of the product (1 - cos) * ramp, with the mixed term doubled. It
            // covers this wave only; its slope, not the sum over several bumps, goes into curvDen.
            double d2u = A * (k.ks * k.ks * c * Rs[0] + 2.0 * k.ks * sn * Rs[1] + (1.0 - c) * Rs[2]) * Rt[0];
            double d2v = A * (k.kt * k.kt * c * Rt[0] + 2.0 * k.kt * sn * Rt[1] + (1.0 - c) * Rt[2]) * Rs[0];
            h->curvS += d2u / curvDen(dzdu);
            h->curvT += d2v / curvDen(dzdv);
        }
    }
    setFriction(h, k.friction);
}

// ROAD_BUMPS_ALL accepts each kind listed here, otherwise the bit of the kind itself is needed.
// Other object types are refused whatever the mask says.
bool selected(int mask, const tRoadBump *b)
{
    switch (b->objType) {
    case ROAD_OBJ_BUMP_BEAM: return mask & (ROAD_BUMPS_ALL | ROAD_BUMPS_BEAM);
    case ROAD_OBJ_BUMP_CONE: return mask & (ROAD_BUMPS_ALL | ROAD_BUMPS_CONE);
    case ROAD_OBJ_BUMP_FRICTION: return mask & (ROAD_BUMPS_ALL | ROAD_BUMPS_FRICTION);
    case ROAD_OBJ_BUMP_MESH:
        // ROAD_BUMPS_MESHFILE on its own lets through just those meshes that have a file name.
        return (mask & (ROAD_BUMPS_ALL | ROAD_BUMPS_MESH)) || ((mask & ROAD_BUMPS_MESHFILE) && b->k.mesh.fileName);
    case ROAD_OBJ_BUMP_LATPROFILE: return mask & (ROAD_BUMPS_ALL | ROAD_BUMPS_LATPROFILE);
    case ROAD_OBJ_BUMP_WAVE: return mask & (ROAD_BUMPS_ALL | ROAD_BUMPS_WAVE);
    default: return false;
    }
}

// The bumps of one line's comb at (s, t): friction stripes first, then the others in comb order.
void evalCombs(tRoadEval *h, const tRoadCombTooth *teeth, int count, double s, double t)
{
    // The comb divides s into teeth that list their bumps, so only the bumps of one tooth are
    // looked at. No tooth at this s means that nothing is added.
    int idx = -1;
    if (roadGetCombId(teeth, count, s, &idx) < 0)
        return;
    const tRoadCombTooth &tooth = teeth[idx];
    // A tooth may list a bump that covers just part of it, so the bump's own s range is tested
    // again, ends included.
    auto applies = [&](const tRoadBump *b) {
        return b && s >= b->h.sMin && s <= b->h.sMax && selected(h->bumpMask, b);
    };
    // Stripes get their own pass because a beam or mesh lying on one must be able to replace its
    // friction, whatever their order in the comb. The pass is skipped unless friction is asked
    // for; in the second loop stripes fall to the default case.
    if ((h->outMask & ROAD_EVAL_FRICTION) && (h->bumpMask & (ROAD_BUMPS_ALL | ROAD_BUMPS_FRICTION))) {
        for (int e = 0; e < tooth.count; ++e) {
            auto *b = reinterpret_cast<const tRoadBump *>(tooth.entries[e].object);
            if (b && b->objType == ROAD_OBJ_BUMP_FRICTION && applies(b))
                frictionStripe(h, b, s, t);
        }
    }
    for (int e = 0; e < tooth.count; ++e) {
        auto *b = reinterpret_cast<const tRoadBump *>(tooth.entries[e].object);
        if (!applies(b))
            continue;
        switch (b->objType) {
        case ROAD_OBJ_BUMP_BEAM: beam(h, b, s, t); break;
        case ROAD_OBJ_BUMP_CONE: cone(h, b, s, t); break;
        case ROAD_OBJ_BUMP_MESH: mesh(h, b, s, t); break;
        case ROAD_OBJ_BUMP_LATPROFILE: latProfile(h, b, s, t); break;
        case ROAD_OBJ_BUMP_WAVE: wave(h, b, s, t); break;
        default: break;
        }
    }
}

// Projection of the junction point onto piece i of an arm's link (10 iterations, 1e-5).
bool projectPiece(const tRefLine *line, int i, const double xy[2], double st[2])
{
    const tRefLineNode *node = roadlib::pieceOf(line, i);
    double bt[2];
    // A result of 0 counts as a miss like a negative one. st is written on success only, and its s
    // is the piece's start plus the distance along the piece.
    if (roadNode2Dxy2st(node, 10, nullptr, xy, bt, 1e-5, 0.5 * node->h.len) <= 0)
        return false;
    st[0] = node->h.s + bt[0];
    st[1] = bt[1];
    return true;
}

// The bumps of an arm's link whose reference line reaches into the junction at the point.
void armBumps(tRoadEval *h, const tJunc *junc, int slot, const tLink *link, const double xy[2])
{
    const tRefLine *line = link->refLine;
    const int np = pieceCount(line);
    tRoadEvalArmCache &cache = h->armCache[slot];
    double st[2] = {0.0, 0.0};
    int hit = -1;
    // At the link's start the pieces inside the junction are those that begin before linkStartS,
    // so the walk goes forward from piece 0 and ends at the first piece beyond that border.
    if (link->node0.juncIdx == junc->idx) {
        int i = 0;
        for (; i < np && roadlib::pieceOf(line, i)->h.s < linkStartS(link) - eps; ++i)
            if (projectPiece(line, i, xy, st)) {
                hit = i;
                break;
            }
        if (hit < 0 && i >= np)
            for (int k = cache.node - 1; k >= 0 && hit < 0; --k)
                if (projectPiece(line, k, xy, st))
                    hit = k;
    } else if (link->node1.juncIdx == junc->idx) {
        // At the link's end the walk goes backwards, from the piece that last matched for this arm
        // if the cached index is valid, else from the last piece. It goes on while a piece ends
        // beyond linkEndS.
        int start = cache.node >= 0 && cache.node < np ? cache.node : np - 1;
        int i = start;
        for (; i >= 0 && roadlib::pieceOf(line, i)->h.sEnd > linkEndS(link) + eps; --i)
            if (projectPiece(line, i, xy, st)) {
                hit = i;
                break;
            }
        if (hit < 0 && i < 0)
            for (int k = start + 1; k < np && hit < 0; ++k)
                if (projectPiece(line, k, xy, st))
                    hit = k;
    }
    if (hit < 0)
        return;
    // Remembers the match per arm slot; the piece index steers the next search. slot indexes
    // h->armCache, which is why calcBumps limits it by ROAD_MAX_JARMS.
    cache.node = hit;
    cache.s = st[0];
    cache.t = st[1];
    evalCombs(h, link->bumpComb, link->nBumpComb, st[0], st[1]);
}

// Road-frame (s, t) or plane (x, y) of a point (u, w) of a rectangle bump.
void bumpPoint(double u, double w, double cosA, double sinA, double s1, double s2, double out[2])
{
    // Turns by the bump's angle and takes the shift off. The result is still relative to the
    // anchor; the caller adds b->s and b->t or the bump's position.
    out[0] = cosA * u - sinA * w - s1;
    out[1] = sinA * u + cosA * w - s2;
}

} // namespace

extern "C" {

void calcBumps(tRoadEval *h)
{
    if (!h)
        return;
    // On a link the handle's s and t are already those of the link's reference line and can be
    // used directly. In a junction each line needs its own projection of the point.
    if (const tLink *link = h->link) {
        // Most links carry no bumps: no comb search for them.
        if (link->bumpComb && link->nBumpComb > 0)
            evalCombs(h, link->bumpComb, link->nBumpComb, h->s, h->t);
        return;
    }
    const tJunc *junc = h->junc;
    if (!junc)
        return;
    const double xy[2] = {h->xyz[0], h->xyz[1]};
    // Slots may be empty, so the loop runs over the capacity and skips null arms. Every arm whose
    // line takes the point contributes, and the heights add up.
    for (int slot = 0; slot < junc->armCapacity && slot < ROAD_MAX_JARMS && junc->arms; ++slot) {
        const tJArm *arm = junc->arms[slot];
        const tLink *link = arm ? roadlib::linkAt(h->road, arm->linkIdx) : nullptr;
        if (link && link->refLine && link->nBumpComb > 0 && link->bumpComb)
            armBumps(h, junc, slot, link, xy);
    }
    for (int k = 0; k < junc->nCombs && junc->combs; ++k) {
        const tJuncComb &c = junc->combs[k];
        if (!c.refLine || !c.comb || c.nBumps <= 0)
            continue;
        double st[2];
        // The junction's own lines are tried after the arms, so their bumps have the last word on
        // friction. A line onto which the point cannot be projected is left out.
        if (roadRefLineXY2ST(c.refLine, xy, st, &c.comb[0].s0, -1.0) == 0)
            evalCombs(h, c.comb, c.nBumps, st[0], st[1]);
    }
}

// Turns the relative position in->a, in->b on the bump into a plane point and then runs the normal
// evaluation there, so the result includes what the mask on the handle admits. The bump is found
// by id, and its parent must be a reference line unless the bump is placed in x and y.
int RoadBumpEval(tRoadEval *h, const tRoadBumpEvalIn *in, tRoadBumpEvalResult *res)
{
    if (int rv = checkHandle(h))
        return rv;
    if (!in || !res)
        return -1;
    tRoad *road = h->road;
    if (roadCheckObjId(road, "evaluate bump", in->bumpId, -1) == -7)
        return -7;
    int type = 0;
    auto *b = static_cast<tRoadBump *>(roadGetObject(road, in->bumpId, &type));
    // The range test relies on the bump types being numbered without gaps or strangers between
    // beam and wave.
    if (!b || type < ROAD_OBJ_BUMP_BEAM || type > ROAD_OBJ_BUMP_WAVE)
        return -1;
    auto *line = static_cast<const tRefLine *>(roadGetObject(road, b->h.parentId, nullptr));
    const double a = in->a, rel = in->b;
    double u = 0.0, w = 0.0, cosA = 1.0, sinA = 0.0, sh1 = 0.0, sh2 = 0.0;
    int xyMode = 0, bit = 0;
    bool direct = false;
    double st[2] = {0.0, 0.0};
    switch (type) {
    case ROAD_OBJ_BUMP_BEAM: {
        const tRoadBumpBeamData &k = b->k.beam;
        u = a * k.length;
        // Across the bump 0 is the right edge, 0.5 the axis and 1 the left edge: with halfWidth =
        // 2, rel = 0.75 gives w = 1. Stripes and meshes start at their right edge and use rel *
        // width instead.
        w = (2.0 * rel - 1.0) * k.halfWidth;
        cosA = k.cosA, sinA = k.sinA, xyMode = k.xyMode, bit = ROAD_BUMPS_BEAM;
        break;
    }
    case ROAD_OBJ_BUMP_WAVE: {
        const tRoadBumpWaveData &k = b->k.wave;
        u = a * k.length;
        w = (2.0 * rel - 1.0) * k.halfWidth;
        bit = ROAD_BUMPS_WAVE;
        break;
    }
    case ROAD_OBJ_BUMP_FRICTION: {
        const tRoadBumpFrictionData &k = b->k.friction;
        u = a * k.length;
        w = rel * k.width;
        cosA = k.cosA, sinA = k.sinA, xyMode = k.xyMode, bit = ROAD_BUMPS_FRICTION;
        break;
    }
    case ROAD_OBJ_BUMP_MESH: {
        const tRoadBumpMeshData &k = b->k.mesh;
        double L, W;
        roadlib::meshSize(k, &L, &W);
        u = a * L;
        w = rel * W;
        cosA = k.cosA, sinA = k.sinA, xyMode = k.xyMode, bit = ROAD_BUMPS_MESH;
        if (k.shifted) {
            sh1 = k.shiftS;
            sh2 = k.shiftT;
        }
        break;
    }
    case ROAD_OBJ_BUMP_CONE: {
        const tRoadBumpConeData &k = b->k.cone;
        double c = std::cos(2.0 * pi * a), s = std::sin(2.0 * pi * a);
        u = rel * (k.R1 * c - k.R2 * s);
        w = rel * (k.R1 * s + k.R2 * c);
        cosA = k.cosA, sinA = k.sinA, xyMode = k.xyMode, bit = ROAD_BUMPS_CONE;
        break;
    }
    default: {
        const tRoadBumpLatProfileData &k = b->k.latProfile;
        double width = k.nPoints > 0 ? k.T[k.nPoints - 1] : 0.0;
        // A lateral profile has no anchor frame: a runs over its s range, and rel runs outwards
        // from the road border at that s. With a left border at 3.5, a width of 2 and rel = 0.25,
        // t is 4.
        st[0] = b->h.sMin + a * (b->h.sMax - b->h.sMin);
        bool left = b->shape == ROAD_BUMP_SHAPE_LATPROFILE_RSL;
        double border = 0.0;
        if (line && line->link)
            roadLinkGetBorderT(line->link, left ? 0 : 1, &border, nullptr, st[0]);
        st[1] = left ? border + rel * width : border - rel * width;
        direct = true;
        bit = ROAD_BUMPS_LATPROFILE;
        break;
    }
    }
    double p[2];
    if (!direct) {
        bumpPoint(u, w, cosA, sinA, sh1, sh2, p);
        // An xyMode point is complete once the position is added and needs no reference line. A
        // road-frame point becomes (s, t) first and is converted through the line below.
        if (xyMode) {
            p[0] += b->h.pos[0];
            p[1] += b->h.pos[1];
        } else {
            st[0] = b->s + p[0];
            st[1] = b->t + p[1];
            direct = true;
        }
    }
    if (direct) {
        double d[2];
        if (!line || roadRefLineST2XY(road, line, st, p, d, 0) < 0)
            return ROAD_EVAL_ERR_NOTFOUND;
    }
    // The bits choose kinds, not single bumps: with alone set, others of the same kind at this
    // point still count, while elevation, slope and camber are switched off. The new mask is left
    // on the handle.
    h->bumpMask = in->alone ? bit | ROAD_BUMPS_NOELEV | ROAD_BUMPS_NOSLOPE | ROAD_BUMPS_NOCAMBER : ROAD_BUMPS_ALL | bit;
    const double xyz[3] = {p[0], p[1], b->h.pos[2]};
    tRoadGeoEvalResult r;
    if (RoadGeoEval(h, nullptr, xyz, &r) < 0)
        return ROAD_EVAL_ERR_NOTFOUND;
    res->xyz[0] = r.xyz[0];
    res->xyz[1] = r.xyz[1];
    res->xyz[2] = r.xyz[2];
    // The normal is filled in only if the handle asks for it; otherwise res->normal is not
    // touched.
    if (h->outMask & ROAD_EVAL_NORMAL)
        for (int k = 0; k < 3; ++k)
            res->normal[k] = r.normal[k];
    return 0;
}

} // extern "C"
