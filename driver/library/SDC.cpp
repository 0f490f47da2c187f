// SDC.cpp — the static desired course and its queries. The course construction from the road, the
// learning test courses and a course given by the host are not part of this build yet: the
// construction leaves the course splines as they are, and the queries answer from them.
#include "SDC.h"

#include "KVTDriverLog.h"
#include "KVTDrvPriv.h"

#include <algorithm>
#include <cmath>

namespace {

// Answers questions about a course stored as two cubic splines, x(s) and y(s), over shared knots.
// The course queries first ask haveCourse, then settle on a segment, then derive position, normal,
// heading or curvature from the values and derivatives that pointAt returns. Mode 2 reads the
// road's splines, any other mode the desired course's. A query that searches writes the segment
// back to the caller's index as the hint for the next search.
constexpr double kG = 9.81;

// The spline pair at s: value and first and second derivatives of x(s) and y(s).
struct CoursePoint {
    double x, y, dx, dy, ddx, ddy;
};

void splinePair(const tKVTDrv *drv, int mode, const tDrvSpline *&sx, const tDrvSpline *&sy)
{
    sx = mode == 2 ? drv->Road.SpRoadX : drv->Road.SpCourseX;
    sy = mode == 2 ? drv->Road.SpRoadY : drv->Road.SpCourseY;
}

CoursePoint evalIn(const tDrvSpline *sx, const tDrvSpline *sy, const float *knots, int i, double s)
{
    const double g = s - knots[i];
    auto one = [g, i](const tDrvSpline *sp, double &v, double &d1, double &d2) {
        const double a = sp->a[i], b = sp->b[i], c = sp->c[i], d = sp->d[i];
        // Horner form in the distance g from the segment's knot. With a=1, b=2, c=3, d=4 and g=2
        // the value is 49, the first derivative 62 and the second 54.
        v = ((d * g + c) * g + b) * g + a;
        d1 = (3.0 * d * g + 2.0 * c) * g + b;
        d2 = 6.0 * d * g + 2.0 * c;
    };
    CoursePoint p{};
    one(sx, p.x, p.dx, p.ddx);
    one(sy, p.y, p.dy, p.ddy);
    return p;
}

bool haveCourse(const tKVTDrv *drv, int mode)
{
    const tDrvSpline *sx, *sy;
    splinePair(drv, mode, sx, sy);
    // The test for nCourse > 0 also protects the callers that clamp to 0..nCourse-1, since
    // std::clamp needs an upper bound not below the lower one.
    return sx != nullptr && sy != nullptr && drv->Road.nCourse > 0 && drv->Road.s != nullptr;
}

int locate(const tKVTDrv *drv, int hint, double s)
{
    const int n = drv->Road.nCourse;
    // Positions before the first or after the last knot stay on an end segment, whose polynomial
    // is then extended.
    return std::clamp(KVTDrv_Locate_Lin(drv->Road.s, n, hint, s), 0, std::max(0, n - 1));
}

CoursePoint pointAt(const tKVTDrv *drv, int mode, int i, double s)
{
    const tDrvSpline *sx, *sy;
    splinePair(drv, mode, sx, sy);
    return evalIn(sx, sy, drv->Road.s, i, s);
}

void reportEndOfRoad(tKVTDrv *drv, double s)
{
    KVTDrv_ThrowEx(102, "End of road identified (s=%.3fm, roadlen=%.3fm)", s, drv->Road.roadlen);
    KVTDrv_ThrowEx(10, "\tsimulation time = %.3f s", drv->tDrv);
    KVTDrv_ThrowEx(10, "Function: KVTDrv_SDCGetPos");
    // The callers report only while ErrInd is not 102, so setting it here keeps the message from
    // repeating at each query past the end.
    KVTDrv_ErrIndSet(drv, 102);
}

// Radius of the road's vertical curvature from the elevation derivatives: positive over a crest,
// 1e10 on level road.
double verticalRadius(double dz, double ddz)
{
    const double root = std::pow(1.0 + dz * dz, 1.5);
    if (root < 1e-20)
        return 1e10;
    const double kz = ddz / root;
    // Curvature up to 1e-4, a radius of 10000 m or more, counts as level. For dz=0 and ddz=-0.01
    // the result is a crest radius of 100 m.
    if (std::fabs(kz) <= 1e-4)
        return 1e10;
    if (std::fabs(kz) <= 1.0)
        return -1.0 / kz;
    return kz > 0.0 ? 1.0 : -1.0;
}

} // namespace

extern "C" {

void KVTDrv_SDCInit(tKVTDrv *) {}
void KVTDrv_GENSDC_Curve(tKVTDrv *) {}
void KVTDrv_GENSDC_Straight(tKVTDrv *) {}

void KVTDrv_SDCGetPos(tKVTDrv *drv, int *index, double *x, double *y, double *nx, double *ny, double s,
                      int mode)
{
    *x = *y = 0.0;
    *nx = 0.0;
    *ny = 1.0;
    // Without a course the caller gets the origin and the normal (0, 1), and its index is left
    // alone.
    if (!haveCourse(drv, mode))
        return;
    if (drv->IdentifyEndofCourse && s > drv->Road.roadlen && drv->ErrInd != 102)
        reportEndOfRoad(drv, s);
    const int i = locate(drv, *index, s);
    *index = i;
    const CoursePoint p = pointAt(drv, mode, i, s);
    // The normal is the unit tangent turned 90 degrees to the left; the floor prevents a division
    // by zero where the tangent vanishes.
    const double len = std::max(1e-10, std::sqrt(p.dx * p.dx + p.dy * p.dy));
    *nx = -p.dy / len;
    *ny = p.dx / len;
    *x = p.x;
    *y = p.y;
    // Moves the point sideways along the normal, positive to the left: on a course along +x, an
    // offset of 0.5 raises y by 0.5. Offsets up to 1 mm are ignored.
    const double offset = drv->Sit.yOffset;
    if (std::fabs(offset) > 0.001) {
        *x += offset * *nx;
        *y += offset * *ny;
    }
}

void KVTDrv_SDCGetS(tKVTDrv *drv, int *index, double *sOut, double *alongOut, double *latOut, int mode,
                    double px, double py, double s, double cx, double cy)
{
    *sOut = s;
    *alongOut = *latOut = 0.0;
    if (!haveCourse(drv, mode))
        return;
    // The index is used without a search and is not written back, so it must already belong to the
    // segment of s.
    const int i = std::clamp(*index, 0, drv->Road.nCourse - 1);
    const CoursePoint p = pointAt(drv, mode, i, s);
    const double len = std::max(1e-10, std::sqrt(p.dx * p.dx + p.dy * p.dy));
    const double tx = p.dx / len, ty = p.dy / len;
    // Projects the offset from the course point (cx, cy) onto the tangent at s. With tangent (1,
    // 0), course point (10, 0) and vehicle (12, 1), along is 2 and the lateral deviation is 1,
    // positive to the left.
    const double along = (px - cx) * tx + (py - cy) * ty;
    double sNew = s + along;
    if (drv->IdentifyEndofCourse && sNew > drv->Road.roadlen) {
        if (drv->ErrInd != 102) {
            KVTDrv_ThrowEx(102, "End of road identified (t=%.3f, s=%.3fm, roadlen=%.3fm) (2)", drv->tDrv, sNew,
                           drv->Road.roadlen);
            KVTDrv_ThrowEx(10, "Function: KVTDrv_SDCGetS");
            KVTDrv_ErrIndSet(drv, 102);
        }
        // Only the new coordinate is held at the road's end; the along value keeps its full
        // length.
        sNew = drv->Road.roadlen;
    }
    *sOut = sNew;
    *alongOut = along;
    *latOut = tx * (py - cy) - ty * (px - cx);
}

double KVTDrv_SDCGetAng(tKVTDrv *drv, int index, int mode, double s)
{
    if (!haveCourse(drv, mode))
        return 0.0;
    const CoursePoint p = pointAt(drv, mode, std::clamp(index, 0, drv->Road.nCourse - 1), s);
    // The heading lies within -pi..pi, so it can jump by a full turn between neighbouring points.
    return std::atan2(p.dy, p.dx);
}

double KVTDrv_SDCGetCurv(tKVTDrv *drv, int *index, int mode, double s)
{
    // Past the road's end the course counts as straight.
    if (!haveCourse(drv, mode) || s > drv->Road.roadlen)
        return 0.0;
    const int i = locate(drv, *index, s);
    *index = i;
    const CoursePoint p = pointAt(drv, mode, i, s);
    const double len = std::sqrt(p.dx * p.dx + p.dy * p.dy);
    if (len <= 1e-20)
        return 0.0;
    // Positive in a left turn: dx=1, dy=0, ddx=0, ddy=0.02 gives 0.02, a radius of 50 m. Dividing
    // by the cubed length makes the result independent of how the splines are parameterised.
    return (p.dx * p.ddy - p.dy * p.ddx) / (len * len * len);
}

void KVTDrv_PosProgno(tKVTDrv *drv, double *x, double *y, double T)
{
    const tDrvSit &sit = drv->Sit;
    // b and c are the travelled distances in the vehicle's own axes under constant acceleration;
    // the heading turns them into course coordinates at the end.
    double b = sit.vx * T + sit.ax * T * T / 2.0;
    double c = sit.vy * T + sit.ay * T * T / 2.0;
    const double v = std::fabs(sit.v);
    if (v < 2.5) {   // at low speed the prognosis keeps a little distance ahead
        // At v=1 with b=1 this gives 0.4 + 1.5 = 1.9. At 2.5 the added part is 0, so the two
        // ranges join without a jump.
        b = b * v / 2.5 + (2.5 - v);
        c = c * v / 2.5;
    }
    *x = sit.x + b * sit.cosphi - c * sit.sinphi;
    *y = sit.y + b * sit.sinphi + c * sit.cosphi;
}

void KVTDrv_SDCGetAx_ZPos(tKVTDrv *drv, int *index, double *ax, double s, double v)
{
    const tKVTDrvRoad &road = drv->Road;
    // With fewer than five elevation points the acceleration stays unchanged.
    if (road.nZPos <= 4)
        return;
    double z, dz, ddz;
    KVTDrv_GetDevof3Points(drv, road.sZPos, road.ZPos, road.nZPos, index, &z, s, &dz, &ddz);
    // The radius sets the final load factor: R=100 and v=20 leave about 0.59 over a crest, a dip
    // has a negative radius and gives more than 1, and the factor is kept from falling below 0.
    const double R = verticalRadius(dz, ddz);
    const double gx = kG * dz / std::sqrt(1.0 + dz * dz);
    // The slope's share of gravity is taken off, but the result may not change sign. At dz=0.1 the
    // share is about 0.98, so 3 becomes about 2.02 and 0.5 becomes 0.
    if ((*ax > 0.0 && *ax > gx) || (*ax < 0.0 && *ax < gx))
        *ax -= gx;
    else
        *ax = 0.0;
    *ax *= std::max(0.0, 1.0 - v * v / (R * kG));
}

} // extern "C"
