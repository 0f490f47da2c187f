// SDC.cpp — the queries on the static desired course (position and normal, coordinate of a point,
// heading, curvature, the limits of elevation and lateral inclination), the course files, and the
// per-point course view for the host. The construction is in SDCInit.cpp.
#include "SDC.h"

#include "KVTDriver.h"
#include "KVTDriverLog.h"
#include "KVTDrvPriv.h"
#include "SDCVFilePriv.h"

#include <algorithm>
#include <cmath>

namespace {

// Answers where the desired course runs at a coordinate s and what its slopes allow, either from
// cubic splines over the knots Road.s or from a function supplied by the host. hostCourse and
// haveCourse settle the source, locate finds the interval, and pointAt or hostPoint delivers
// position and derivatives, from which normal, heading and curvature follow. KVTDrv_SDCGetPos
// refreshes the caller's index, while KVTDrv_SDCGetS takes it over without searching, so for a new
// s the position has to be asked first. Elevation and inclination come from s-indexed lists of
// their own and correct speeds and accelerations. The course files and the host's view are filled
// point by point through the same queries.
constexpr double kG = 9.81;

// The spline pair at s: value and first and second derivatives of x(s) and y(s).
struct CoursePoint {
    double x, y, dx, dy, ddx, ddy;
};

// Either pointer can come back null while that pair is not built, so haveCourse has to be asked
// before pointAt evaluates them.
void splinePair(const tKVTDrv *drv, int mode, const tDrvSpline *&sx, const tDrvSpline *&sy)
{
    sx = mode == 2 ? drv->Road.SpRoadX : drv->Road.SpCourseX;
    sy = mode == 2 ? drv->Road.SpRoadY : drv->Road.SpCourseY;
}

// Evaluates a + b·g + c·g² + d·g³ and its derivatives in Horner form, with g measured from knot i.
// For a=1, b=2, c=3, d=0 and g=2 this gives the value 17, the slope 14 and the second derivative
// 6. The index must belong to the interval of s, otherwise the cubic of another piece is
// extrapolated.
CoursePoint evalIn(const tDrvSpline *sx, const tDrvSpline *sy, const float *knots, int i, double s)
{
    const double g = s - knots[i];
    auto one = [g, i](const tDrvSpline *sp, double &v, double &d1, double &d2) {
        const double a = sp->a[i], b = sp->b[i], c = sp->c[i], d = sp->d[i];
        v = ((d * g + c) * g + b) * g + a;
        d1 = (3.0 * d * g + 2.0 * c) * g + b;
        d2 = 6.0 * d * g + 2.0 * c;
    };
    CoursePoint p{};
    one(sx, p.x, p.dx, p.ddx);
    one(sy, p.y, p.dy, p.ddy);
    return p;
}

// The host's course (state 2): points of its function, the derivatives from the points half a
// metre around.
bool hostCourse(const tKVTDrv *drv)
{
    return drv->Course.State == 2 && drv->Course.LatFunc != nullptr;
}

CoursePoint hostPoint(tKVTDrv *drv, double s, const char *query)
{
    constexpr double h = 0.5;
    double x[3], y[3];
    int end = 0;
    // The samples lie at s-0.5, s and s+0.5, and the largest return value counts. An end of course
    // is therefore noticed as soon as one of the three samples signals it, up to half a metre
    // early.
    for (int k = 0; k < 3; k++)
        end = std::max(end, drv->Course.LatFunc(drv->Course.LatData, s + (k - 1) * h, &x[k], &y[k]));
    // The error index serves as a latch: while it stands at 102 the end is not reported again. The
    // position is returned in either case.
    if (end > 0 && drv->IdentifyEndofCourse && drv->ErrInd != 102) {
        KVTDrv_ThrowEx(102, "End of road identified (s=%.3fm)", s);
        KVTDrv_ThrowEx(10, "\tsimulation time = %.3f s", drv->tDrv);
        KVTDrv_ThrowEx(10, "Function: %s", query);
        KVTDrv_ErrIndSet(drv, 102);
    }
    // Central differences: x values of 10, 10.5 and 11 give a slope of 1 and a second derivative
    // of 0.
    return {x[1],
            y[1],
            (x[2] - x[0]) / (2.0 * h),
            (y[2] - y[0]) / (2.0 * h),
            (x[2] - 2.0 * x[1] + x[0]) / (h * h),
            (y[2] - 2.0 * y[1] + y[0]) / (h * h)};
}

bool haveCourse(const tKVTDrv *drv, int mode)
{
    // The host's function needs no splines or knots, so it is accepted before those are looked at.
    if (hostCourse(drv))
        return true;
    const tDrvSpline *sx, *sy;
    splinePair(drv, mode, sx, sy);
    return sx != nullptr && sy != nullptr && drv->Road.nCourse > 0 && drv->Road.s != nullptr;
}

// The clamp keeps a coordinate before the first or behind the last knot on a valid index; the
// cubic of the end piece is then extrapolated.
int locate(const tKVTDrv *drv, int hint, double s)
{
    const int n = drv->Road.nCourse;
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
    // Radii of 10 km and more count as level road, which also keeps the division below away from
    // zero.
    if (std::fabs(kz) <= 1e-4)
        return 1e10;
    // The curvature of a graph is positive in a dip, hence the change of sign: dz = 0 and ddz =
    // -0.01 give R = +100 m, a crest.
    if (std::fabs(kz) <= 1.0)
        return -1.0 / kz;
    return kz > 0.0 ? 1.0 : -1.0;
}

} // namespace

extern "C" {

// Without a course the caller gets the origin and the normal (0, 1), and the index stays as it
// was. An s outside the road is reported but still evaluated, so the outputs are filled after an
// error too.
void KVTDrv_SDCGetPos(tKVTDrv *drv, int *index, double *x, double *y, double *nx, double *ny, double s, int mode)
{
    *x = *y = 0.0;
    *nx = 0.0;
    *ny = 1.0;
    if (!haveCourse(drv, mode))
        return;
    const bool host = hostCourse(drv); // the host's function says where its course ends
    if (!host && drv->IdentifyEndofCourse && s > drv->Road.roadlen && drv->ErrInd != 102)
        reportEndOfRoad(drv, s);
    const tDrvSit &sit = drv->Sit;
    // Reports a vehicle that runs backwards off the start: heading flag -1, faster than 0.5, after
    // the first 0.1 s, and more than half a metre before the road start. With LapDriving 1 the
    // point must also lie over a metre before the lap start.
    if (!host && sit.HeadTravelFwd == -1 && sit.vact > 0.5 && drv->tDrv > 0.1 && s + 0.5 < drv->Road.roadstart &&
        (drv->LapDriving == 0 || (drv->LapDriving == 1 && s < drv->Road.sLapStart - 1.0)) && drv->ErrInd != 102) {
        KVTDrv_ThrowEx(102, "Begin of road identified (s=%.3fm, roadstart=%.3fm (for lap driving: %.3fm))", s,
                       drv->Road.roadstart, drv->Road.sLapStart);
        KVTDrv_ThrowEx(10, "\tsimulation time = %.3f s", drv->tDrv);
        KVTDrv_ThrowEx(10, "Function: KVTDrv_SDCGetPos");
        KVTDrv_ErrIndSet(drv, 102);
    }
    int i = 0;
    CoursePoint p;
    if (host) {
        p = hostPoint(drv, s, "KVTDrv_SDCGetPos");
    } else {
        i = locate(drv, *index, s);
        p = pointAt(drv, mode, i, s);
    }
    *index = i;
    // The floor avoids a division by zero where the derivatives vanish. The normal is the tangent
    // turned left by 90 degrees: a course heading along +x has the normal (0, 1).
    const double len = std::max(1e-10, std::sqrt(p.dx * p.dx + p.dy * p.dy));
    *nx = -p.dy / len;
    *ny = p.dx / len;
    *x = p.x;
    *y = p.y;
    // Both offsets add up along the left normal, so a positive sum moves the returned point to the
    // left. Sums up to a millimetre are ignored. The normal itself stays that of the unshifted
    // course.
    const double offset = drv->In.LaneOffset + drv->ReCon.LatOffset;
    if (std::fabs(offset) > 0.001) {
        *x += offset * *nx;
        *y += offset * *ny;
    }
}

void KVTDrv_SDCGetS(tKVTDrv *drv, int *index, double *sOut, double *alongOut, double *latOut, int mode, double px,
                    double py, double s, double cx, double cy)
{
    *sOut = s;
    *alongOut = *latOut = 0.0;
    if (!haveCourse(drv, mode))
        return;
    // The index is clamped but not searched, so it must already be the interval of s, as
    // KVTDrv_SDCGetPos leaves it.
    const CoursePoint p = hostCourse(drv) ? hostPoint(drv, s, "KVTDrv_SDCGetS")
                                          : pointAt(drv, mode, std::clamp(*index, 0, drv->Road.nCourse - 1), s);
    const double len = std::max(1e-10, std::sqrt(p.dx * p.dx + p.dy * p.dy));
    const double tx = p.dx / len, ty = p.dy / len;
    // With the tangent (1, 0), the course point (10, 0) at s = 10 and the vehicle at (12, 1), the
    // offset along is 2, the new coordinate 12 and the lateral distance +1. On a curved course
    // this is one step of an approximation, better the closer s already was.
    const double along = (px - cx) * tx + (py - cy) * ty;
    double sNew = s + along;
    // The coordinate is cut to the road length even when the error was reported before; the offset
    // along the tangent is handed out uncut.
    if (!hostCourse(drv) && drv->IdentifyEndofCourse && sNew > drv->Road.roadlen) {
        if (drv->ErrInd != 102) {
            KVTDrv_ThrowEx(102, "End of road identified (t=%.3f, s=%.3fm, roadlen=%.3fm) (2)", drv->tDrv, sNew,
                           drv->Road.roadlen);
            KVTDrv_ThrowEx(10, "Function: KVTDrv_SDCGetS");
            KVTDrv_ErrIndSet(drv, 102);
        }
        sNew = drv->Road.roadlen;
    }
    *sOut = sNew;
    *alongOut = along;
    *latOut = tx * (py - cy) - ty * (px - cx);
}

// The angle lies between -pi and pi and jumps there, so differences of two headings need wrapping.
// As in KVTDrv_SDCGetS the index is taken as it comes.
double KVTDrv_SDCGetAng(tKVTDrv *drv, int index, int mode, double s)
{
    if (!haveCourse(drv, mode))
        return 0.0;
    const CoursePoint p = hostCourse(drv) ? hostPoint(drv, s, "KVTDrv_SDCGetAng")
                                          : pointAt(drv, mode, std::clamp(index, 0, drv->Road.nCourse - 1), s);
    return std::atan2(p.dy, p.dx);
}

double KVTDrv_SDCGetCurv(tKVTDrv *drv, int *index, int mode, double s)
{
    if (hostCourse(drv)) {
        *index = 0;
    } else if (!haveCourse(drv, mode) || s > drv->Road.roadlen) {
        // Behind the road end the course counts as straight, and the index is left alone.
        return 0.0;
    }
    CoursePoint p;
    if (hostCourse(drv)) {
        p = hostPoint(drv, s, "KVTDrv_SDCGetCurv");
    } else {
        const int i = locate(drv, *index, s);
        *index = i;
        p = pointAt(drv, mode, i, s);
    }
    const double len = std::sqrt(p.dx * p.dx + p.dy * p.dy);
    if (len <= 1e-20)
        return 0.0;
    // Dividing by the cube of the derivative's length makes the result independent of how evenly s
    // measures the path. With dx = 1, dy = 0 and ddy = 0.02 the curvature is 0.02, a left curve of
    // 50 m radius.
    return (p.dx * p.ddy - p.dy * p.ddx) / (len * len * len);
}

void KVTDrv_PosProgno(tKVTDrv *drv, double *x, double *y, double T)
{
    const tDrvSit &sit = drv->Sit;
    // A braking vehicle is predicted no farther than where it stops: beyond that the parabola
    // turns back and the preview point came to lie beside or behind the car.
    if (sit.ax < 0.0 && sit.vx > 0.0)
        T = std::min(T, sit.vx / -sit.ax);
    // Constant acceleration over T. With vx = 10 and ax = -5 a longer T was cut to 2 s, and b
    // becomes 10 m, the stopping distance.
    double b = sit.vx * T + sit.ax * T * T / 2.0;
    double c = sit.vy * T + sit.ay * T * T / 2.0;
    const double v = std::fabs(sit.v);
    if (v < 2.5) { // at low speed the prognosis keeps a little distance ahead
        // The blend is continuous at 2.5 and leaves 2.5 m straight ahead at standstill, so the
        // predicted point does not fall onto the vehicle. At v = 1 the distance is 0.4·b + 1.5.
        b = b * v / 2.5 + (2.5 - v);
        c = c * v / 2.5;
    }
    *x = sit.x + b * sit.cosphi - c * sit.sinphi;
    *y = sit.y + b * sit.sinphi + c * sit.cosphi;
}

void KVTDrv_SDCGetAx_ZPos(tKVTDrv *drv, int *index, double *ax, double s, double v)
{
    const tKVTDrvRoad &road = drv->Road;
    if (road.nZPos <= 4)
        return;
    double z, dz, ddz;
    KVTDrv_GetDevof3Points(drv, road.sZPos, road.ZPos, road.nZPos, index, &z, s, &dz, &ddz);
    // The last step scales ax by 1 - v²/(R·g), the share of the wheel load that remains. On a
    // crest of R = 100 m at v = 20 that is 0.59; in a dip R is negative and the factor exceeds 1.
    // It is held at zero once the load would vanish.
    const double R = verticalRadius(dz, ddz);
    const double gx = kG * dz / std::sqrt(1.0 + dz * dz);
    // gx is gravity's part along the slope. For dz = 0.1 it is 0.98, so ax = 3 drops to 2.02 and
    // ax = -5 grows to -5.98. An acceleration that does not get past gx in its own direction
    // becomes 0 instead of changing sign.
    if ((*ax > 0.0 && *ax > gx) || (*ax < 0.0 && *ax < gx))
        *ax -= gx;
    else
        *ax = 0.0;
    *ax *= std::max(0.0, 1.0 - v * v / (R * kG));
}


// Finds the coordinate by projecting the point onto short chords of the course, moving the chord
// and widening it by 0.05 m to each side per pass. It ends when the foot point lies on the chord,
// when the deviation stops shrinking, or after ten passes. The guess has to be near, because the
// search follows the deviation locally.
void KVTDrv_SDCZuord(tKVTDrv *drv, int *index, double *sOut, double *devOut, double sGuess, double px, double py)
{
    const double len = drv->Road.roadlen;
    if (sGuess > len - 0.1) {
        *devOut = 0.0;
        *sOut = len;
        return;
    }
    auto tiny = [](double v) { return std::fabs(v) < 1e-20 ? 0.0 : v; };
    double prevMag = 1e10;
    *sOut = sGuess;
    *devOut = 0.0;
    for (int k = 1; k <= 10; k++) {
        const double m = std::min(0.05 * k, 1.0);
        const double sA = sGuess - m, sB = sGuess + m;
        // A chord reaching past the road end is answered with the end itself and deviation 0, so
        // KVTDrv_SDCGetPos is not asked beyond roadlen.
        if (sB > len) {
            *devOut = 0.0;
            *sOut = len;
            return;
        }
        double ax, ay, bx, by, nx, ny;
        KVTDrv_SDCGetPos(drv, index, &ax, &ay, &nx, &ny, sA, 2);
        KVTDrv_SDCGetPos(drv, index, &bx, &by, &nx, &ny, sB, 2);
        ax = tiny(ax), ay = tiny(ay), bx = tiny(bx), by = tiny(by);
        const double chord = std::hypot(bx - ax, by - ay);
        // Coinciding end points have no direction; the x axis stands in for it.
        const double c = chord > 0.0 ? (bx - ax) / chord : 1.0, sn = chord > 0.0 ? (by - ay) / chord : 0.0;
        const double along = tiny(c * (px - ax) + sn * (py - ay));
        const double dev = tiny(c * (py - ay) - sn * (px - ax));
        // No improvement: the outputs still hold the previous pass and are returned unchanged.
        if (prevMag <= std::fabs(dev))
            return;
        *devOut = dev;
        // On a straight with x = s, a guess of 10 and px = 10.3, the first chord runs from 9.95 to
        // 10.05 and along is 0.35. That is off the chord, so the coordinate becomes 10.3 and the
        // next chord is centred there. Later passes go only half of along, which damps
        // overshooting.
        if (along >= 0.0 && along < chord) {
            *sOut = sA + along;
            return;
        }
        *sOut = sA + along * (k == 1 ? 1.0 : 0.5);
        sGuess = *sOut;
        prevMag = std::fabs(dev);
    }
}

void KVTDrv_SDCGetV_ZPos(tKVTDrv *drv, int *index, double *ay, double *v, double s)
{
    const tKVTDrvRoad &road = drv->Road;
    if (road.nZPos <= 4)
        return;
    double z, dz, ddz;
    KVTDrv_GetDevof3Points(drv, road.sZPos, road.ZPos, road.nZPos, index, &z, s, &dz, &ddz);
    const double R = verticalRadius(dz, ddz);
    const double c3 = drv->Long.Road3DRedCoef, vIn = *v;
    // Over a crest the limit stays below sqrt(g·R), where the wheels would lift: R = 100 m and c3
    // = 0 give 0.95·31.3 - 2 = 27.8. In a dip the expression is no smaller than v for c3 up to 1,
    // so it does not slow the vehicle.
    const double vL = R > 0.0 ? (1.0 - c3) * 0.95 * std::sqrt(kG * R) - 2.0
                              : (vIn * vIn / (std::fabs(R) * kG) * (1.0 - c3) + 1.0) * vIn;
    if (vL < *v)
        *v = vL;
    if (R > 0.0 && R < 10000.0) {
        const double q = std::pow(std::min(*v, vL), 2);
        const double h = 0.025 * q, k = (1.0 + c3) * 1.05 / (R * kG);
        // Steps the squared speed down by 2.5 percent of its start value until it fits the grip
        // left by the reduced load. With v = 20, R = 100 and c3 = 0 it falls from 390 to 280,
        // which gives 16.7.
        double w2 = q - h;
        while (w2 > 0.0 && 1.0 - k * w2 >= 0.0 && (1.0 - k * w2) * vIn * vIn <= w2)
            w2 -= h;
        if (w2 > 0.0 && std::sqrt(w2) < *v)
            *v = std::sqrt(w2);
    }
    *v /= std::pow(1.0 + dz * dz, 0.25);
    // A result under 10 km/h is dropped and the incoming speed kept, ay included. Otherwise ay
    // follows the square of the speed, which keeps the curve radius: 16.7 instead of 20 leaves 0.7
    // of it.
    if (*v < 2.7777777777777777 || vIn <= 0.0)
        *v = vIn;
    else
        *ay *= (*v / vIn) * (*v / vIn);
}

// The list holds slopes, not angles, so interpolation comes before the arc tangent: halfway
// between 0 and 0.1 the angle is atan(0.05). Before the first entry the slope grows linearly from
// 0 at s = 0, and behind the last entry it stays constant.
double KVTDrv_SDCGetLatIncAngle(tKVTDrv *drv, double s)
{
    const tKVTDrvSList &l = drv->Road.LatInc;
    if (l.n <= 0)
        return 0.0;
    const int i = KVTDrv_Locate(l.s, l.n, s);
    if (i >= l.n - 1)
        return std::atan(l.v[l.n - 1]);
    if (i == 0 && s < l.s[0])
        return l.s[0] != 0.0f ? std::atan(l.v[0] * s / l.s[0]) : std::atan(l.v[0]);
    const double f = (s - l.s[i]) / std::max(1e-6, (double)l.s[i + 1] - l.s[i]);
    return std::atan(l.v[i] + f * ((double)l.v[i + 1] - l.v[i]));
}

namespace {
// Counts a slope that helps in the curve at less than its size and one that works against it at
// more. With c3 = 0.1 an angle of 0.05 becomes +0.045 or -0.055. A left curve (side positive) is
// hindered by a positive angle.
double effectiveInclination(tKVTDrv *drv, double s, double side)
{
    const double phi = KVTDrv_SDCGetLatIncAngle(drv, s), c3 = drv->Long.Road3DRedCoef;
    return side * phi <= 0.0 ? (1.0 - c3) * std::fabs(phi) : -(1.0 + c3) * std::fabs(phi);
}
} // namespace

double KVTDrv_SDCGetayLatInc(tKVTDrv *drv, double s, double curvature, double ay)
{
    // The result equals g·tan(atan(mu) + alpha), so on a flat road it is ay itself. For ay = 9.81
    // and alpha = 0.1 it rises to about 12. The floor in the denominator bounds it on very steep
    // banking.
    const double alpha = effectiveInclination(drv, s, curvature), mu = ay / kG;
    const double r =
        kG * (mu * std::cos(alpha) + std::sin(alpha)) / std::max(0.01, std::cos(alpha) - mu * std::sin(alpha));
    if (r >= 0.0)
        return r;
    // Reached when the adverse slope is steeper than the friction can hold. The small positive 0.1
    // is returned in place of the negative value.
    KVTDrv_ThrowEx(200, "LatInc too big (t=%.3f, s=%.3fm, LatInc=%.3fdeg, ay_LatInc=%.3fm/ss) (1)", drv->tDrv, s,
                   KVTDrv_SDCGetLatIncAngle(drv, s) * 57.29577951, r);
    KVTDrv_ThrowEx(10, "Lateral acceleration is set to zero -> vehicle may stop here.");
    KVTDrv_ThrowEx(10, "Function: KVTDrv_SDCGetLatInc");
    KVTDrv_ErrIndSet(drv, 200);
    return 0.1;
}

double KVTDrv_SDCGetLatIncay(tKVTDrv *drv, double s, double side, double ay)
{
    // Inverse of KVTDrv_SDCGetayLatInc for the same effective angle: 12 at alpha = 0.1 leads back
    // to about 9.81. The sign of ay is dropped, and a negative result means that the banking
    // supplies more than the curve needs.
    const double alpha = effectiveInclination(drv, s, side), a = std::fabs(ay);
    return kG * (a * std::cos(alpha) - kG * std::sin(alpha)) /
           std::max(0.01, a * std::sin(alpha) + kG * std::cos(alpha));
}

void KVTDrv_SDCWrite(tKVTDrv *drv)
{
    // The order here has to match the values in v and the format string below, since the
    // description files are made from this table.
    static const drvfiles::Column cols[] = {{"s", "m"},    {"x", "m"},    {"y", "m"},    {"z", "m"},    {"dz", "-"},
                                            {"ddz", "-"},  {"k", "1/m"},  {"w", "m"},    {"trlx", "m"}, {"trly", "m"},
                                            {"trmx", "m"}, {"trmy", "m"}, {"trrx", "m"}, {"trry", "m"}};
    const int nCols = 14;
    const std::string gdl = drvfiles::fileName(drv->DrvFName, ".sdc.gdl");
    if (!drvfiles::writeGdl(gdl, "sdcfile", cols, nCols)) {
        KVTDrv_ThrowEx(320, "Write static desired course '%s' (.sdc.gdl)\n", gdl.c_str());
        KVTDrv_ReportEnd(drv, 320, "KVTDrv_SDCWrite");
        return;
    }
    const std::string info = drvfiles::fileName(drv->DrvFName, ".sdc.info");
    if (!drvfiles::writeInfo(info, cols, nCols)) {
        KVTDrv_ThrowEx(320, "Write static desired course '%s' (.info)\n", info.c_str());
        KVTDrv_ReportEnd(drv, 320, "KVTDrv_SDCWrite");
        return;
    }
    const std::string table = drvfiles::fileName(drv->DrvFName, ".sdc");
    tPathOut out;
    FILE *f = drvfiles::openOut(out, table);
    if (f == nullptr) {
        KVTDrv_ThrowEx(320, "Write static desired course '%s' (.sdc)\n", table.c_str());
        KVTDrv_ReportEnd(drv, 320, "KVTDrv_SDCWrite");
        return;
    }
    const tKVTDrvRoad &r = drv->Road;
    const double W = drv->Vehicle.Width;
    // One search hint per list, because the knots differ; each moves on with s through the loop.
    int iPos = 0, iCurv = 0, iZ = 0;
    for (int j = 0; j < r.nCourse; j++) {
        const double s = r.s[j];
        double x, y, nx, ny, z = 0.0, dz = 0.0, ddz = 0.0;
        KVTDrv_SDCGetPos(drv, &iPos, &x, &y, &nx, &ny, s, 2);
        if (r.nZPos > 4)
            KVTDrv_GetDevof3Points(drv, r.sZPos, r.ZPos, r.nZPos, &iZ, &z, s, &dz, &ddz);
        const double k = KVTDrv_SDCGetCurv(drv, &iCurv, 2, s);
        const double wl = r.WidthLeft != nullptr ? r.WidthLeft[j] : 0.0,
                     wr = r.WidthRight != nullptr ? r.WidthRight[j] : 0.0;
        const float v[14] = {(float)s,
                             (float)x,
                             (float)y,
                             (float)z,
                             (float)dz,
                             (float)ddz,
                             (float)k,
                             (float)(r.w != nullptr ? r.w[j] : 0.0f),
                             (float)(r.x[j] + (wl - W / 2) * nx),
                             (float)(r.y[j] + (wl - W / 2) * ny),
                             r.x[j],
                             r.y[j],
                             (float)(r.x[j] - (wr - W / 2) * nx),
                             (float)(r.y[j] - (wr - W / 2) * ny)};
        std::fprintf(f, " %f  %f  %f  %f  %f %f  %f  %f  %f  %f  %f  %f  %f  %f\n", (double)v[0], (double)v[1],
                     (double)v[2], (double)v[3], (double)v[4], (double)v[5], (double)v[6], (double)v[7], (double)v[8],
                     (double)v[9], (double)v[10], (double)v[11], (double)v[12], (double)v[13]);
    }
    if (!drvfiles::closeOut(out)) {
        KVTDrv_ThrowEx(320, "Write static desired course '%s' (.sdc)\n", table.c_str());
        KVTDrv_ReportEnd(drv, 320, "KVTDrv_SDCWrite");
    }
}

void KVTDrv_SDCGetInfo(tKVTDrvDr *driver, int i, double *s, double *x, double *y, double *z, double *dz, double *ddz,
                       double *curv, double *weight, double *lWidth, double *rWidth, double *lx, double *ly, double *cx,
                       double *cy, double *rx, double *ry)
{
    // All sixteen outputs are written before any check, so none of the pointers may be null. An
    // invalid driver or index leaves zeros.
    double *all[] = {s, x, y, z, dz, ddz, curv, weight, lWidth, rWidth, lx, ly, cx, cy, rx, ry};
    for (double *p : all)
        *p = 0.0;
    if (driver == nullptr)
        return;
    tKVTDrv *drv = reinterpret_cast<tKVTDrv *>(driver);
    const tKVTDrvRoad &r = drv->Road;
    if (i < 0 || i >= r.nCourse || r.s == nullptr)
        return;
    int iPos = 0, iCurv = 0, iZ = 0;
    double nx, ny;
    *s = r.s[i];
    // Asks the course splines, the driven line, while cx and cy below are the road point.
    KVTDrv_SDCGetPos(drv, &iPos, x, y, &nx, &ny, *s, 1);
    if (r.nZPos > 4)
        KVTDrv_GetDevof3Points(drv, r.sZPos, r.ZPos, r.nZPos, &iZ, z, *s, dz, ddz);
    *curv = KVTDrv_SDCGetCurv(drv, &iCurv, 1, *s);
    *weight = r.w != nullptr ? r.w[i] : 0.0;
    // The usable width is scaled by the corner-cutting coefficient and at least 0.05 m before
    // scaling: wl = 3, W = 2 and cc = 0.5 give 1 m, wl = 1 gives 0.025 m. The right width is
    // negative, so both borders are reached by adding along the left normal.
    const double W = drv->Vehicle.Width, cc = drv->CornerCutCoef;
    const double wl = r.WidthLeft != nullptr ? r.WidthLeft[i] : 0.0,
                 wr = r.WidthRight != nullptr ? r.WidthRight[i] : 0.0;
    *lWidth = cc * std::max(wl - W / 2, 0.05);
    *rWidth = -cc * std::max(wr - W / 2, 0.05);
    *cx = r.x[i];
    *cy = r.y[i];
    *lx = *cx + *lWidth * nx;
    *ly = *cy + *lWidth * ny;
    *rx = *cx + *rWidth * nx;
    *ry = *cy + *rWidth * ny;
}

} // extern "C"
