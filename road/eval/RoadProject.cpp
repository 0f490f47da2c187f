// RoadProject.cpp - inversion of the road's plane maps: a point onto one reference-line piece
// (Newton on the foot-point condition), onto a whole reference line, onto a bicubic junction
// patch; plane curvature of a piece and simple surface points without lanes or bumps.
#include "RoadInternal.h"
#include "Vec3.h"

#include <cmath>

namespace {

constexpr double eps = 1e-9;
// Counts all Newton passes that begin outside the piece, not just consecutive ones, so a foot
// point beyond an end is given up early.
constexpr int maxOutsideSteps = 8;

inline double quad(const double c[3], double b)
{
    return (c[2] * b + c[1]) * b + c[0];
}

// Distance of xy from the lateral line through the piece point at b, along the tangent.
double offLateral(const tRoadNode2D *node, const double xy[2], double b)
{
    // The result is the cross product of the offset with the normal, so it is scaled by the
    // normal's length and is zero for a point straight out to the side, however far away.
    double nx = quad(node->nx, b), ny = quad(node->ny, b);
    return std::fabs((xy[0] - roadlib::horner(node->x, b)) * ny - (xy[1] - roadlib::horner(node->y, b)) * nx);
}

// Power basis of a patch coordinate: (w^3, w^2, w, 1) and its first two derivatives.
void basis(double w, double b[4], double d[4], double dd[4])
{
    b[0] = w * w * w;
    b[1] = w * w;
    b[2] = w;
    b[3] = 1.0;
    if (d) {
        d[0] = 3.0 * w * w;
        d[1] = 2.0 * w;
        d[2] = 1.0;
        d[3] = 0.0;
    }
    if (dd) {
        dd[0] = 6.0 * w;
        dd[1] = 2.0;
        dd[2] = dd[3] = 0.0;
    }
}

double patchSum(const double m[16], const double bu[4], const double bv[4])
{
    // Rows carry the powers of u and columns those of v: m[0] multiplies u^3 v^3, m[3] multiplies
    // u^3 and m[15] is the constant.
    double sum = 0.0;
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b)
            sum += m[4 * a + b] * bu[a] * bv[b];
    return sum;
}

void patchPoint(const tBPM *bpm, const double bu[4], const double bv[4], double out[3])
{
    out[0] = patchSum(bpm->mx, bu, bv);
    out[1] = patchSum(bpm->my, bu, bv);
    out[2] = patchSum(bpm->mz, bu, bv);
}

// Unit partial derivative of a patch in u (inU) or v, of all three or of the x and y parts.
int partial(const tBPM *bpm, double *out, int dim, double u, double v, bool inU)
{
    if (!bpm)
        return -1;
    double bu[4], du[4], bv[4], dv[4], d[3];
    basis(u, bu, du, nullptr);
    basis(v, bv, dv, nullptr);
    patchPoint(bpm, inU ? du : bu, inU ? bv : dv, d);
    for (int k = 0; k < dim; ++k)
        out[k] = d[k];
    // Scaled over dim components, so the 2D result is not the front part of the 3D one: a
    // derivative (3, 4, 12) gives (3/13, 4/13, 12/13) in 3D but (0.6, 0.8) in 2D.
    roadlib::unitOrScaled(out, dim);
    return 0;
}

tRefLineNode *pieceAt(const tRefLine *line, double s, int *idx)
{
    int i = roadGetListId(&line->nodes, -1, nullptr, s);
    if (idx)
        *idx = i;
    return i < 0 ? nullptr : reinterpret_cast<tRefLineNode *>(line->nodes.elems[i]);
}

// The lateral limit test of a reference-line projection.
bool withinLimit(const tRefLine *line, double s, double t, double margin)
{
    // A negative margin switches the test off; zero keeps it, with the border itself as the limit
    // on a line that has a link.
    if (margin < 0.0)
        return true;
    // Without a link there are no lanes to measure, so the margin itself is the half width
    // accepted around the line.
    if (!line->link)
        return std::fabs(t) <= margin;
    double border = 0.0;
    // Borders are signed: with 3.5 on the left and a margin of 0.5, t = 3.9 passes and t = 4.1
    // fails. t = 0 is tested against the right side. A border that cannot be found rejects the
    // point.
    if (t > 0.0) {
        if (roadLinkGetBorderTM(line->link, 0, &border, nullptr, s) < 0)
            return false;
        return t <= border + margin;
    }
    if (roadLinkGetBorderTM(line->link, 1, &border, nullptr, s) < 0)
        return false;
    return t >= border - margin;
}

} // namespace

void roadlib::patchPartials(const tBPM *bpm, double u, double v, double p[3], double pu[3], double pv[3], double puu[3],
                            double pvv[3])
{
    double bu[4], du[4], ddu[4], bv[4], dv[4], ddv[4];
    basis(u, bu, du, ddu);
    basis(v, bv, dv, ddv);
    const double *m[3] = {bpm->mx, bpm->my, bpm->mz};
    auto dot = [](const double *w, const double *r) { return w[0] * r[0] + w[1] * r[1] + w[2] * r[2] + w[3] * r[3]; };
    for (int k = 0; k < 3; ++k) {
        // Each row contracted with the v bases once; the u bases then pick value and slopes.
        double r[4], rv[4], rvv[4];
        for (int a = 0; a < 4; ++a) {
            const double *row = m[k] + 4 * a;
            r[a] = dot(row, bv);
            rv[a] = dot(row, dv);
            rvv[a] = dot(row, ddv);
        }
        // Each of the five outputs may be null and is then skipped, while bpm itself must be
        // valid.
        if (p)
            p[k] = dot(bu, r);
        if (pu)
            pu[k] = dot(du, r);
        if (puu)
            puu[k] = dot(ddu, r);
        if (pv)
            pv[k] = dot(bu, rv);
        if (pvv)
            pvv[k] = dot(bu, rvv);
    }
}

extern "C" {

int roadNode2Dxy2st(const tRoadNode2D *node, int maxIter, const double margins[2], const double xy[2], double st[2],
                    double tol, double start)
{
    // A positive result is the number of passes used, -1 means no foot point was found and -2 that
    // it lies outside the lateral range. st is written on success alone.
    if (!node || !xy || !st)
        return -1;
    if (maxIter < 1)
        maxIter = 1;
    const double L = node->h.len;
    const double x = xy[0], y = xy[1];
    double b;
    int count;
    // At b = 0 the polynomials are their constant terms.
    if (std::fabs((xy[0] - node->x[0]) * node->ny[0] - (xy[1] - node->y[0]) * node->nx[0]) < eps) {
        b = 0.0;
        count = 1;
    } else if (offLateral(node, xy, L) < eps) {
        b = L;
        count = 1;
    } else {
        const double *X = node->x, *Y = node->y;
        double dx = X[0] - x, dy = Y[0] - y;
        // f(b) = (C(b) - P) . C'(b), a quintic in b.
        double c[6];
        // Collected from the cubic and its derivative. For the line x = b, y = 0 of length 10 and
        // P = (3, 2), c[0] = -3, c[1] = 1 and the rest are 0, so f(b) = b - 3. From start 5 the
        // step is 2, the second pass finds f = 0, and the result is b = 3, t = 2 with count 2.
        c[0] = X[1] * dx + Y[1] * dy;
        c[1] = X[1] * X[1] + 2.0 * X[2] * dx + Y[1] * Y[1] + 2.0 * Y[2] * dy;
        c[2] = 3.0 * (X[3] * dx + X[1] * X[2] + Y[3] * dy + Y[1] * Y[2]);
        c[3] = 4.0 * X[1] * X[3] + 2.0 * X[2] * X[2] + 4.0 * Y[1] * Y[3] + 2.0 * Y[2] * Y[2];
        c[4] = 5.0 * (X[2] * X[3] + Y[2] * Y[3]);
        c[5] = 3.0 * (X[3] * X[3] + Y[3] * Y[3]);
        b = start < 0.0 ? 0.0 : (start > L ? L : start);
        count = 0;
        int outsideSteps = 0;
        for (;;) {
            ++count;
            // Judged before the step, so a step may leave the piece freely and is pulled back on
            // the next pass. A small f outside the piece does not end the loop.
            bool outside = b <= -eps || b - L > eps;
            double f = ((((c[5] * b + c[4]) * b + c[3]) * b + c[2]) * b + c[1]) * b + c[0];
            if (!outside && std::fabs(f) < tol)
                break;
            double fp = (((5.0 * c[5] * b + 4.0 * c[4]) * b + 3.0 * c[3]) * b + 2.0 * c[2]) * b + c[1];
            if (fp == 0.0 || !std::isfinite(fp))
                return -1;
            b -= f / fp;
            if (outside) {
                // A step begun outside lands at most 0.01 beyond an end, which gives the next pass
                // a chance to turn inwards.
                b = b < -0.01 ? -0.01 : (b > L + 0.01 ? L + 0.01 : b);
                if (++outsideSteps >= maxOutsideSteps)
                    return -1;
            }
            // Checked after the step, so the last step taken here is not evaluated; maxIter = 1
            // tests the start value and nothing more.
            if (count >= maxIter)
                return -1;
        }
        b = b < 0.0 ? 0.0 : (b > L ? L : b);
    }
    double nx = quad(node->nx, b), ny = quad(node->ny, b);
    double d = std::sqrt(nx * nx + ny * ny);
    double t;
    // The offset from the foot point is t times the unit normal, so either component yields t;
    // dividing by the larger one keeps rounding small. With normal (-0.6, 0.8) and offset (-1.2,
    // 1.6), ny is used: t = 1.6 / 0.8 = 2.
    if (std::fabs(nx) >= eps && (std::fabs(ny) < eps || std::fabs(nx) > std::fabs(ny)))
        t = d * (x - roadlib::horner(node->x, b)) / nx;
    else if (std::fabs(ny) >= eps)
        t = d * (y - roadlib::horner(node->y, b)) / ny;
    else
        return -1;
    if (margins && (t < node->tMin - margins[0] || t > node->tMax + margins[1]))
        return -2;
    st[0] = b;
    st[1] = t;
    return count;
}

int roadRefLineXY2ST(const tRefLine *line, const double xy[2], double st[2], const double *sHint, double margin)
{
    if (!line || !xy || !st || line->nodes.count < 2)
        return -1;
    const tRoadList &nodes = line->nodes;
    int first = 0;
    if (sHint) {
        // A hint changes the order, not the set of pieces: with pieces 0 to 3 and a hint in piece
        // 2 the order is 2, 3, 1, 0. The first piece that accepts the point wins, even if another
        // lies nearer.
        int idx = roadGetListId(&nodes, -1, nullptr, *sHint);
        first = idx < 0 ? 0 : idx;
    }
    auto tryPiece = [&](int i) {
        auto *node = reinterpret_cast<const tRefLineNode *>(nodes.elems[i]);
        double bt[2];
        // Starts in the middle of the piece and passes no margins, so the node's own tMin and tMax
        // play no part; the lateral limit is tested below in line coordinates.
        if (roadNode2Dxy2st(node, 15, nullptr, xy, bt, 1e-6, 0.5 * node->h.len) <= 0)
            return false;
        st[0] = node->h.s + bt[0];
        st[1] = bt[1];
        return withinLimit(line, st[0], st[1], margin);
    };
    for (int i = first; i < nodes.count - 1; ++i)
        if (tryPiece(i))
            return 0;
    if (sHint)
        for (int i = first - 1; i >= 0; --i)
            if (tryPiece(i))
                return 0;
    return -1;
}

int roadRefLineGetLatLimits(tRoad *, const tRefLine *line, double *left, double *right, double s)
{
    if (!line || !line->link)
        return -1;
    // The carriageway borders, not the outer limits beyond the roadside lanes.
    double l = 0.0, r = 0.0;
    if (roadLinkGetBorderT(line->link, 0, &l, nullptr, s) < 0 || roadLinkGetBorderT(line->link, 1, &r, nullptr, s) < 0)
        return -1;
    if (left)
        *left = l;
    if (right)
        *right = r;
    return 0;
}

double roadCalcCurveXY(const tRoadNode2D *node, double a)
{
    // The argument is the negated local parameter, so a = -2 evaluates the piece at b = 2.
    double b = -a;
    const double *X = node->x, *Y = node->y;
    double xp = roadlib::hornerSlope(X, b), yp = roadlib::hornerSlope(Y, b);
    double xpp = 2.0 * X[2] + 6.0 * X[3] * b, ypp = 2.0 * Y[2] + 6.0 * Y[3] * b;
    // A degenerate direction has no curvature; both components must vanish, or an arc that
    // starts along +-y (x' = 0, y'' = 0 there) would read as straight.
    if ((std::fabs(xp) < eps && std::fabs(yp) < eps) || (std::fabs(xpp) < eps && std::fabs(ypp) < eps))
        return 0.0;
    double q = xp * xp + yp * yp;
    // Signed, positive for a left turn, and independent of the speed of the parameter. With x = b
    // and y = 0.05 b^2 at b = 0: x' = 1, y'' = 0.1, curvature 0.1, a radius of 10.
    return (xp * ypp - yp * xpp) / (q * std::sqrt(q));
}

int roadBPMxy2uv(const tBPM *bpm, int maxIter, const double uv0[2], const double xy[2], double uv[2], double tol)
{
    if (!bpm || bpm->valid < 1)
        return -1;
    double u = uv0[0], v = uv0[1];
    double n = maxIter;
    for (int k = 1;; ++k) {
        // Gives up before evaluating pass maxIter, so at most maxIter - 1 points are tested; uv
        // stays as it was on failure.
        if (k >= maxIter)
            return -1;
        double bu[4], du[4], bv[4], dv[4];
        basis(u, bu, du, nullptr);
        basis(v, bv, dv, nullptr);
        // Each row of a matrix contracted with the v basis once: value and both derivatives
        // follow with four products each.
        double rx[4], rxv[4], ry[4], ryv[4];
        for (int a = 0; a < 4; ++a) {
            const double *mx = bpm->mx + 4 * a, *my = bpm->my + 4 * a;
            rx[a] = mx[0] * bv[0] + mx[1] * bv[1] + mx[2] * bv[2] + mx[3];
            rxv[a] = mx[0] * dv[0] + mx[1] * dv[1] + mx[2];
            ry[a] = my[0] * bv[0] + my[1] * bv[1] + my[2] * bv[2] + my[3];
            ryv[a] = my[0] * dv[0] + my[1] * dv[1] + my[2];
        }
        auto dot = [](const double *w, const double *r) {
            return w[0] * r[0] + w[1] * r[1] + w[2] * r[2] + w[3] * r[3];
        };
        double fx = dot(bu, rx) - xy[0];
        double fy = dot(bu, ry) - xy[1];
        if (std::fabs(fx) < tol && std::fabs(fy) < tol) {
            uv[0] = u;
            uv[1] = v;
            return 0;
        }
        double xu = dot(du, rx), xv = dot(bu, rxv);
        double yu = dot(du, ry), yv = dot(bu, ryv);
        double det = xu * yv - xv * yu;
        // The 2x2 system is solved with the inverse Jacobian; where that is singular no step is
        // taken, and a restart below can still move the point.
        if (std::fabs(det) > 1e-300) {
            u -= (yv * fx - xv * fy) / det;
            v -= (-yu * fx + xu * fy) / det;
        }
        u = u < 0.0 ? 0.0 : (u > 1.0 ? 1.0 : u);
        v = v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
        // Restarts from three edges of the patch when Newton wanders.
        double kd = k;
        // Replaces the step just taken. With maxIter = 20 the restarts come at passes 8, 12 and
        // 16; the comparison is exact, so a maxIter that is not a multiple of 5 gets none.
        if (kd == 0.4 * n) {
            u = 0.0;
            v = 0.5;
        } else if (kd == 0.6 * n) {
            u = 1.0;
            v = 0.5;
        } else if (kd == 0.8 * n) {
            u = 0.5;
            v = 1.0;
        }
    }
}

int roadCalcBPM(const tBPM *bpm, double xyz[3], double normal[3], double u, double v)
{
    if (!bpm)
        return -1;
    double bu[4], du[4], bv[4], dv[4];
    basis(u, bu, du, nullptr);
    basis(v, bv, dv, nullptr);
    patchPoint(bpm, bu, bv, xyz);
    if (normal) {
        double pu[3], pv[3];
        patchPoint(bpm, du, bv, pu);
        patchPoint(bpm, bu, dv, pv);
        vq::vec3::cross(pu, pv, normal);
        roadlib::unitOrScaled(normal, 3);
    }
    return 0;
}

int roadCalcdBPMdu(const tBPM *bpm, double out[3], double u, double v)
{
    return partial(bpm, out, 3, u, v, true);
}

int roadCalcdBPMdv(const tBPM *bpm, double out[3], double u, double v)
{
    return partial(bpm, out, 3, u, v, false);
}

int roadCalcdBPMdu_2D(const tBPM *bpm, double out[2], double u, double v)
{
    return partial(bpm, out, 2, u, v, true);
}

int roadCalcdBPMdv_2D(const tBPM *bpm, double out[2], double u, double v)
{
    return partial(bpm, out, 2, u, v, false);
}

int roadRefLineGetSimpleXYZ(tRoad *road, const tRefLine *line, double xyz[3], double normal[3], double heading[3],
                            double s, double t)
{
    if (!line)
        return -1;
    const tRefLineNode *node = pieceAt(line, s, nullptr);
    if (!node)
        return -1;
    double b = s - node->h.s;
    // The stored normal turned a quarter to the right gives the heading; its left-hand normal
    // (-d[1], d[0]) carries t, so heading (1, 0) and t = 2 move the point by +2 in y.
    double d[2] = {quad(node->ny, b), -quad(node->nx, b)};
    roadlib::unitOrScaled(d, 2);
    if (heading) {
        heading[0] = d[0];
        heading[1] = d[1];
        heading[2] = 0.0;
    }
    xyz[0] = roadlib::horner(node->x, b) - t * d[1];
    xyz[1] = roadlib::horner(node->y, b) + t * d[0];
    auto flatNormal = [&]() {
        if (normal) {
            normal[0] = normal[1] = 0.0;
            normal[2] = 1.0;
        }
    };
    if (const tLink *link = line->link) {
        const tRoadList &elev = link->zp[0].nodes;
        if (elev.count > 0) {
            double z = 0.0, dz = 0.0;
            if (roadCalcNode1DList(&elev, &z, &dz, s) < 0)
                return -1;
            xyz[2] = z;
            if (normal) {
                // Tilted along the heading by the slope dz alone; crossfall is not included. For
                // heading (1, 0) and dz = 0.1 this is (-0.1, 0, 1) before scaling.
                normal[0] = -d[0] * dz;
                normal[1] = -d[1] * dz;
                normal[2] = 1.0;
                roadlib::unitOrScaled(normal, 3);
            }
        } else {
            xyz[2] = line->start[2];
            flatNormal();
        }
        return 0;
    }
    // A line without a link may belong to a junction, which is flat here at the height of its
    // knot. With any other parent xyz[2] and normal keep what the caller put there, and the result
    // is still 0.
    const tRoadObj *obj = roadGetObjEntry(road, line->id);
    if (obj && obj->parent && obj->parent->type == ROAD_OBJ_JUNC && obj->parent->data) {
        xyz[2] = static_cast<const tJunc *>(obj->parent->data)->knot[2];
        flatNormal();
    }
    return 0;
}

int roadLinkGetSimpleXYZ(tRoad *road, const tLink *link, double xyz[3], double normal[3], double heading[3], double s,
                         double t)
{
    if (!link)
        return -1;
    return roadRefLineGetSimpleXYZ(road, link->refLine, xyz, normal, heading, s, t);
}

int roadJuncGetBPMSimpleXYZ(const tJunc *junc, const tBPM *bpm, double xyz[3], double normal[3], double u, double v)
{
    if (!junc || !bpm)
        return -1;
    double bu[4], bv[4];
    basis(u, bu, nullptr, nullptr);
    basis(v, bv, nullptr, nullptr);
    xyz[0] = patchSum(bpm->mx, bu, bv);
    xyz[1] = patchSum(bpm->my, bu, bv);
    // Height comes from the junction and not from the patch's own z matrix, so the point agrees
    // with the junction lines placed by roadRefLineGetSimpleXYZ.
    xyz[2] = junc->knot[2];
    if (normal) {
        normal[0] = normal[1] = 0.0;
        normal[2] = 1.0;
    }
    return 0;
}

} // extern "C"
