// Fuzz target: the host's answers to the driver's road callbacks. The input shapes a route (its
// length, sixteen pieces of constant curvature, widths, elevation and slopes, a stretch where the
// evaluation fails), the closed-course answer, the environment (speed limits, recorded velocities,
// pylons anywhere) and the driver's parameters (lap driving, reference line, pylon shifts, the
// junction table); then acquisition, the junction rewrite on request, the reset and the lap
// repetition of the elevation list run, and the driver is finished with nothing left behind.
#include "driverlib_common.h"

#include "GetRoad.h"
#include "IOStruct.h"
#include "Junction.h"
#include "KVTDriver.h"
#include "KVTDrvPriv.h"

#include <algorithm>
#include <cmath>

namespace {

// Plays the host for one driver: the input is decoded into two file-wide records, and the
// callbacks answer from these alone. Both records must be filled before the driver is configured
// and asked to read its parameters and road, because the callbacks take no context of their own.
// The entry point then works directly on the driver's internal road and junction state. Finishing
// the driver comes last, followed by the memory check.
struct Route {
    double length = 0.0;  // as the host reports it
    double curv[16] = {}; // curvature of each sixteenth
    double widthL = 3.5, widthR = 3.5, z = 0.0, slope = 0.0, camber = 0.0;
    // The default interval is empty, since its start lies above its end, so no position fails
    // unless readRoute sets one.
    double failFrom = 1e30, failTo = -1e30;
    int widthFails = 0;
    int closed = 0;
    double lapStart = 0.0, lapLength = 0.0;
    int envResult = 0;
    int nSpeed = 0, nVel = 0, nPylon = 0;
    double speed[16][2] = {}, vel[16][2] = {};
    tKVTDrvPylon pylon[8] = {};
    // The floor of 1 keeps the piece length above zero for zero or negative lengths, so dividing
    // by it is defined.
    double piece() const { return std::max(std::fabs(length), 1.0) / 16.0; }
} route;

// Position and heading at s along the pieces.
void along(double s, double &x, double &y, double &heading)
{
    // Walks the pieces from the origin, using up s on the way. With a length of 1600 each piece is
    // 100, so s = 250 takes two whole pieces and 50 of the third. A negative s stays at the
    // origin, and an s past the last piece stops at its end.
    x = y = heading = 0.0;
    double left = s;
    for (int i = 0; i < 16 && left > 0.0; i++) {
        const double l = std::min(left, route.piece()), k = route.curv[i];
        // The arc formula divides by k, so nearly straight pieces are stepped along the heading
        // instead. For k = 0.1, l = 10 and heading 0, the arc gives x = 8.41, y = 4.60 and a new
        // heading of 1.
        if (std::fabs(k) < 1e-9) {
            x += l * std::cos(heading);
            y += l * std::sin(heading);
        } else {
            x += (std::sin(heading + k * l) - std::sin(heading)) / k;
            y -= (std::cos(heading + k * l) - std::cos(heading)) / k;
        }
        heading += k * l;
        left -= l;
    }
}

int evalST(double out[9], double s, double t)
{
    // The range test is written negated so that a NaN position or route length also fails. The
    // 0.01 margin accepts rounding at both ends.
    if (!(s >= -0.01 && s <= std::fabs(route.length) + 0.01) || (s >= route.failFrom && s < route.failTo))
        return -1;
    double x, y, h;
    along(s, x, y, h);
    // At the very end of the route the quotient reaches 16, one past the last piece, hence the
    // clamp.
    const int i = std::clamp((int)(s / route.piece()), 0, 15);
    // The lateral offset follows the normal to the heading, so positive t lies to the left of the
    // direction of travel.
    const double v[9] = {x - t * std::sin(h), y + t * std::cos(h), route.z, route.slope,
                         route.camber,        route.curv[i],       0.0,     route.widthL,
                         route.widthR};
    std::copy(v, v + 9, out);
    return 0;
}
int width(double out[2], double s)
{
    // The first piece still answers, so the failure sets in only partway along the route.
    if (route.widthFails != 0 && s > route.piece())
        return -1;
    out[0] = route.widthL;
    out[1] = route.widthR;
    return 0;
}
float length()
{
    return (float)route.length;
}
int closed(double *start, double *len)
{
    *start = route.lapStart;
    *len = route.lapLength;
    return route.closed;
}
int env(tKVTDrvRoadEnv *e, double)
{
    // On a nonzero result the record is left untouched.
    if (route.envResult != 0)
        return route.envResult;
    e->nSpeedLim = route.nSpeed;
    // The caller gets heap copies, not pointers into route. Whole tables are copied whatever the
    // counts say; the counts stay within them because readRoute limits them to 16, 16 and 8.
    e->SpeedLim = static_cast<double(*)[2]>(std::malloc(sizeof route.speed));
    std::memcpy(e->SpeedLim, route.speed, sizeof route.speed);
    e->nVelExt = route.nVel;
    e->VelExt = static_cast<double(*)[2]>(std::malloc(sizeof route.vel));
    std::memcpy(e->VelExt, route.vel, sizeof route.vel);
    e->nPylon = route.nPylon;
    e->Pylon = static_cast<tKVTDrvPylon *>(std::malloc(sizeof route.pylon));
    std::memcpy(e->Pylon, route.pylon, sizeof route.pylon);
    return 0;
}

struct Params {
    int lapDriving, learn;
    double laneLine, shiftFd, shiftBk;
    int junctions, junctionLap;
    int dir[4];
    double sIn[4], sOut[4];
} params;

// Overrides only these fields; the rest of the record stays as it was passed in.
int reader(tKVTDrvParam *p)
{
    p->LapDriving = params.lapDriving;
    p->Learn.VehicleLimits = params.learn;
    p->LaneLineCoef = params.laneLine;
    p->PylonShiftFdCoef = params.shiftFd;
    p->PylonShiftBkCoef = params.shiftBk;
    p->Junction.No = params.junctions;
    p->Junction.LapDriving = params.junctionLap;
    for (int i = 0; i < 4; i++) {
        p->Junction.Dir[i] = params.dir[i];
        p->Junction.s_in[i] = params.sIn[i];
        p->Junction.s_out[i] = params.sOut[i];
    }
    return 0;
}

void readRoute(FuzzBytes &in)
{
    // Starting from the defaults keeps a failing stretch of an earlier input from leaking into
    // this one.
    route = Route{};
    // Any float the host may send; long routes only cost time.
    const float l = in.take<float>();
    // Only finite lengths are capped; infinity and NaN reach the driver unchanged, and so do
    // negative values.
    route.length = std::isfinite(l) ? std::min<double>(l, 3000.0) : l;
    for (double &k : route.curv)
        k = in.range(-0.3, 0.3) * (in.take<uint8_t>() % 3 == 0 ? 0.0 : 1.0);
    // One byte value in eight selects a raw double, which can be negative, huge or NaN.
    route.widthL = in.take<uint8_t>() % 8 == 0 ? in.take<double>() : in.range(0.0, 8.0);
    route.widthR = in.range(-1.0, 8.0);
    route.z = in.range(-5.0, 5.0) * (in.take<uint8_t>() & 1);
    route.slope = in.range(-0.2, 0.2);
    route.camber = in.range(-0.1, 0.1);
    if (in.take<uint8_t>() % 4 == 0) {
        route.failFrom = in.range(-1.0, 3000.0);
        route.failTo = route.failFrom + in.range(0.0, 200.0);
    }
    route.widthFails = in.take<uint8_t>() % 16 == 0;
    const int answers[] = {0, 1, -1, -21, 2};
    route.closed = answers[in.take<uint8_t>() % 5];
    route.lapStart = in.range(-10.0, 500.0);
    route.lapLength = in.range(-10.0, 3000.0);
    route.envResult = in.take<uint8_t>() % 16 == 0 ? -1 : 0;
    route.nSpeed = in.take<uint8_t>() % 17;
    for (int i = 0; i < 16; i++) {
        route.speed[i][0] = in.range(-10.0, 3000.0);
        route.speed[i][1] = in.range(0.0, 999.0);
    }
    route.nVel = in.take<uint8_t>() % 17;
    for (int i = 0; i < 16; i++) {
        route.vel[i][0] = in.range(0.0, 3000.0);
        route.vel[i][1] = in.range(0.0, 60.0);
    }
    route.nPylon = in.take<uint8_t>() % 9;
    // Needs the length and curvatures set above, because along places each pylon near the route
    // before the offsets are added. Once the input runs out, range returns its lower bound, so s
    // becomes -10.
    for (tKVTDrvPylon &p : route.pylon) {
        p.s = in.range(-10.0, 3000.0);
        double x, y, h;
        along(p.s, x, y, h);
        p.x = x + in.range(-10.0, 10.0);
        p.y = y + in.range(-10.0, 10.0);
        p.Width = in.range(-1.0, 20.0);
    }
}

void readParams(FuzzBytes &in)
{
    params.lapDriving = in.take<uint8_t>() & 1;
    params.learn = in.take<uint8_t>() % 16 == 0;
    params.laneLine = in.range(-2.0, 2.0) * (in.take<uint8_t>() & 1);
    params.shiftFd = in.range(0.0, 1.0);
    params.shiftBk = in.range(0.0, 1.0);
    // At most four junctions, matching the four-element tables.
    params.junctions = in.take<uint8_t>() % 5;
    params.junctionLap = in.take<uint8_t>() & 1;
    for (int i = 0; i < 4; i++) {
        params.dir[i] = (int)(in.take<uint8_t>() % 3) - 1;
        params.sIn[i] = in.range(-10.0, 3000.0);
        params.sOut[i] = in.range(-10.0, 3000.0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    quietDriverLibrary();
    FuzzBytes in(data, size);
    readRoute(in);
    readParams(in);

    tKVTDrvDr *dr = KVTDrv_New();
    // Callbacks not assigned below stay null.
    tKVTDrvConfig cfg{};
    cfg.ParamRead = reader;
    cfg.RoadRouteEvalST = evalST;
    cfg.RoadEnv = env;
    cfg.RoadRouteLength = length;
    cfg.RoadRouteClosed = closed;
    cfg.RoadRouteGetWidth = width;
    KVTDrv_Config(dr, &cfg);
    KVTDrv_ParamRead(dr, "Fuzz");
    KVTDrv_RoadGet(dr, 0);

    auto *drv = reinterpret_cast<tKVTDrv *>(dr);
    tKVTDrvRoad &r = drv->Road;
    // The steps below change the driver's own state, so they run only once acquisition has
    // produced at least four course points.
    if (r.nCourse >= 4) {
        drv->ErrInd = 0;
        drv->Jun.Request = (int)(in.take<uint8_t>() % 3) - 1;
        drv->Th.x = in.range(-100.0, 3000.0);
        drv->Th.y = in.range(-1000.0, 1000.0);
        drv->Th.phi = in.range(-4.0, 4.0);
        KVTDrv_Junction(drv);
        KVTDrv_ResetRoad(drv);
        // Tested again because the junction and reset calls may have changed the counts, and a
        // zero nCourse would make the modulo undefined.
        if (r.nCourse > 0 && r.nZPos > 0) {
            // The two indices are drawn independently, so the lap's start may lie behind its end.
            r.iLapStart = in.take<uint16_t>() % r.nCourse;
            r.iLapEnd = in.take<uint16_t>() % r.nCourse;
            KVTDrv_AddPoints(drv, &r.sZPos, &r.ZPos, &r.nZPos, in.range(1.0, 3000.0));
        }
    }
    // Must precede the memory check, which aborts if anything is still counted; drv and r are not
    // used after this.
    KVTDrv_Finish(dr);
    expectNoDriverMemory();
    return 0;
}
