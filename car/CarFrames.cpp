// CarFrames.cpp — the car's auxiliary frames and its road sensing: FrX on the tire contact points
// (with the body parts' roll and pitch against it), the horizontal FrH turned by the yaw angle, and
// FrR, the road under a point ahead of the body on the front axle with the vehicle route's and
// driving path's coordinates, frames, slopes, lanes and junctions ("Car.Road.").
#include "CarPriv.h"

#include "DataDict.h"
#include "Env.h"
#include "FastMath.h"
#include "GeoConv.h"
#include "RoadSensorLanes.h"
#include "VhclModel.h"

#include <cstring>
#include <string>

using namespace vq::carmodel;

namespace {

// Sets only the axes and the rotation matrix. The slopes, deviations and curvature keep their
// values, so Vhcl_Frames_New clears the whole road record before it calls this.
void identityFrame(tCarRoadFrame &f)
{
    setIdentity(f.Tr2Fr0);
    const double ex[3] = {1, 0, 0}, ey[3] = {0, 1, 0}, ez[3] = {0, 0, 1};
    copy3(f.ex, ex);
    copy3(f.ey, ey);
    copy3(f.ez, ez);
}

// Unlike the road frame's version this one also zeroes the origin. The clearing has to come first,
// since the three ones on the diagonal are all that is written into the axes afterwards.
void identityFrame(tCarFrame &f)
{
    memset(&f, 0, sizeof f);
    setIdentity(f.Tr2Fr0);
    f.ex[0] = f.ey[1] = f.ez[2] = 1;
}

// The axes become the columns of the matrix: ex fills T[0][0], T[1][0] and T[2][0]. The matrix
// therefore turns components of the frame into Fr0, and its transpose turns Fr0 components into
// the frame.
void setAxes(double T[3][3], const double ex[3], const double ey[3], const double ez[3])
{
    for (int k = 0; k < 3; k++) {
        T[k][0] = ex[k];
        T[k][1] = ey[k];
        T[k][2] = ez[k];
    }
}

// Roll and pitch of a body part against FrX, and its centre of mass seen in FrX.
void bodyAgainstFrX(tCarBodyPart &p, const tBdyFrame &body)
{
    // FrX has to hold this cycle's axes and origin already, which is why Vhcl_Frames_FrX_Calc
    // calls this last.
    const tCarFrame &X = car.FrX;
    const double bx[3] = {body.Tr2Fr0[0][0], body.Tr2Fr0[1][0], body.Tr2Fr0[2][0]};
    const double by[3] = {body.Tr2Fr0[0][1], body.Tr2Fr0[1][1], body.Tr2Fr0[2][1]};
    // The dot product of two unit vectors can round to slightly more than 1, where the arc cosine
    // is undefined, hence the clamp.
    p.Pitch_X = vq::num::fastAcos(clampUnit(dot(X.ex, bx)));
    // The arc cosine gives only the size of the angle; the sign comes from the body x axis's
    // component along FrX's z. Nose up is negative: for bx of about (0.995, 0, 0.0998) in FrX the
    // angle is 0.1 rad and Pitch_X becomes -0.1.
    if (dot(X.ez, bx) >= 0)
        p.Pitch_X = -p.Pitch_X;
    p.Roll_X = vq::num::fastAcos(clampUnit(dot(X.ey, by)));
    // The roll sign runs the other way round: a body y axis that points up out of FrX gives a
    // positive roll. Both signs follow the right-hand rule about FrX's x and y axes.
    if (dot(X.ez, by) < 0)
        p.Roll_X = -p.Roll_X;
    double d[3];
    for (int k = 0; k < 3; k++)
        d[k] = p.ConSensor.Pos_0[k] - X.t_0[k];
    // Only the position is taken relative to FrX's origin. Velocity and acceleration are those
    // against Fr0, merely expressed in FrX's axes; the motion of FrX itself is not subtracted.
    mulMtV(X.Tr2Fr0, d, p.t_X);
    mulMtV(X.Tr2Fr0, p.ConSensor.Vel_0, p.v_X);
    mulMtV(X.Tr2Fr0, p.ConSensor.Acc_0, p.a_X);
}

// heading: the car's yaw angle wrapped as the deviation angle takes it.
void routeFrame(tCarRoadFrame &f, const double tangent[3], const double lateral[3], const double normal[3],
                double slope, double camber, double curveXY, double heading)
{
    copy3(f.ex, tangent);
    copy3(f.ey, lateral);
    copy3(f.ez, normal);
    setAxes(f.Tr2Fr0, tangent, lateral, normal);
    // The heading is compared with the road's direction in the horizontal plane, so the tangent
    // loses its z part and is scaled back to unit length. A tangent of (0.8, 0, 0.6) has a
    // horizontal length of 0.8 and gives (1, 0). With a horizontal length of zero the division is
    // left out.
    double dir[2] = {tangent[0], tangent[1]};
    const double len = std::hypot(dir[0], dir[1]);
    if (len > 0) {
        dir[0] /= len;
        dir[1] /= len;
    }
    f.DevAng = CalcDeviationAngleWrapped(dir, heading);
    // The evaluation delivers gradients and the outputs are angles: a slope of 0.1 becomes about
    // 0.0997 rad.
    f.LongSlope = vq::num::fastAtan(slope);
    f.LatSlope = vq::num::fastAtan(camber);
    // Without the flag the curvature keeps the zero from Vhcl_Frames_New; Car_SoftNew then also
    // leaves it out of the handles' output masks.
    if (car.RoadSensor.WithCurveXY)
        f.CurveXY = curveXY;
}

void roadPoint(tCarRoad &r, const double xyz[3], const double normal[3])
{
    // The conversion reads r.t, so the point is copied first. Without a geographic reference GCS
    // keeps its former values, zero after Vhcl_Frames_New.
    copy3(r.t, xyz);
    if (GCSOn)
        GCS_ConvFr0toGCS(r.t, r.GCS);
    copy3(r.Normal, normal);
}

// The road point, its geographic position and the normal by the geometric evaluation; its result.
int geoRoadPoint(tCarRoad &r)
{
    tRoadGeoEvalResult g;
    const int rc = RoadGeoEval(car.RoadSensor.Geo, "RoadSensor Geo: ", r.Q, &g);
    // On a failed evaluation the road point and normal of the last cycle stay in place.
    if (rc == 0)
        roadPoint(r, g.xyz, g.normal);
    return rc;
}

void laneInfo(tVhclLaneInfo &dst, const tLaneInfo &src)
{
    dst.LaneId = src.LaneId;
    dst.isRight = src.isRight;
    dst.Width = src.Width;
    dst.tMidLane = src.tMidLane;
    dst.Type = src.Type;
}

} // namespace

extern "C" {

// Brings the road record to a defined state before the first evaluation. It needs the suspension
// modules' wheel body positions for the sensor's offset, so Car_New calls it after car_New_A.
int Vhcl_Frames_New(tInfos *)
{
    identityFrame(car.FrX);
    identityFrame(car.FrH);
    car.RoadSensor.WithCurveXY = 0;
    tCarRoad &r = Car.Road;
    memset(&r, 0, sizeof r);
    identityFrame(r.Route);
    identityFrame(r.Path);
    r.Normal[2] = 1;
    // An id of -1 stands for no lane; the zero left by the clearing would read as an id.
    r.Act.LaneId = r.OnLeft.LaneId = r.OnRight.LaneId = -1;
    // This start value is what the first route evaluation receives as its distance; from then on
    // each successful evaluation replaces it.
    if (Env.RouteId >= 0)
        r.sRoad = Env.StartS;
    // The sensor sits midway between the two front wheels in x. With wheel bodies at 2.62 and 2.60
    // the offset is 2.61.
    car.RoadSensor.Offset =
        wheelCount() >= 2 ? 0.5 * (car.pSuspMod[0]->WCBdy.pos[0] + car.pSuspMod[1]->WCBdy.pos[0]) : 0;
    return 0;
}

// The origin is the midpoint of the rear contact points, x runs to the midpoint of the front ones
// and y from the rear right to the rear left one. With rear points at (0, ±0.75, 0) and front
// points at (2.7, ±0.75, 0), d is (2.7, 0, 0) and e is (0, 1.5, 0), which gives the axes of Fr0.
// Only the wheels 0 to 3 count, also on cars with more axles.
void Vhcl_Frames_FrX_Calc(void)
{
    const double *FL = car.pSuspMod[0]->TireCP.P.t_0, *FR = car.pSuspMod[1]->TireCP.P.t_0;
    const double *RL = car.pSuspMod[2]->TireCP.P.t_0, *RR = car.pSuspMod[3]->TireCP.P.t_0;
    tCarFrame &X = car.FrX;
    double F[3], d[3], e[3];
    for (int k = 0; k < 3; k++) {
        F[k] = 0.5 * (FL[k] + FR[k]);
        X.t_0[k] = 0.5 * (RL[k] + RR[k]);
        d[k] = F[k] - X.t_0[k];
        e[k] = RL[k] - RR[k];
    }
    const double ld = std::sqrt(dot(d, d)), le = std::sqrt(dot(e, e));
    for (int k = 0; k < 3; k++) {
        // Coinciding points have no direction; the matching axis of Fr0 stands in and the division
        // by zero is avoided.
        X.ex[k] = ld == 0 ? (k == 0 ? 1.0 : 0.0) : d[k] / ld;
        X.ey[k] = le == 0 ? (k == 1 ? 1.0 : 0.0) : e[k] / le;
    }
    cross(X.ex, X.ey, X.ez);
    setAxes(X.Tr2Fr0, X.ex, X.ey, X.ez);
    bodyAgainstFrX(car.A, car.Fr1);
    // Model id 1 is the flexible body, whose second part B has its own angles and motion against
    // FrX.
    if (VehicleModelId == 1)
        bodyAgainstFrX(car.B, car.Fr1B);
}

// Takes its origin from FrX, so Vhcl_Frames_FrX_Calc has to run earlier in the same cycle.
void Vhcl_Frames_FrH_Calc(void)
{
    tCarFrame &H = car.FrH;
    copy3(H.t_0, car.FrX.t_0);
    const vq::num::SinCos sc = vq::num::fastSinCos(car.Fr1.r_zyx[2]);
    const double s = sc.sin, c = sc.cos;
    const double ex[3] = {c, s, 0}, ey[3] = {-s, c, 0}, ez[3] = {0, 0, 1};
    copy3(H.ex, ex);
    copy3(H.ey, ey);
    copy3(H.ez, ez);
    setAxes(H.Tr2Fr0, ex, ey, ez);
    const double *v = car.ConSensor.Vel_0, *a = car.ConSensor.Acc_0;
    // Projects the sensor's velocity onto the turned axes. At a yaw of 90 degrees c is 0 and s is
    // 1, so a velocity of (0, 10, 0) in Fr0 becomes (10, 0, 0): pure forward motion. The vertical
    // component passes unchanged, as both frames share z.
    car.FrH_v[0] = c * v[0] + s * v[1];
    car.FrH_v[1] = -s * v[0] + c * v[1];
    car.FrH_v[2] = v[2];
    car.FrH_a[0] = c * a[0] + s * a[1];
    car.FrH_a[1] = -s * a[0] + c * a[1];
    car.FrH_a[2] = a[2];
    car.FrH_vHori = std::hypot(car.FrH_v[0], car.FrH_v[1]);
}

// Returns 0 or the code of the evaluation that failed. What a failed evaluation would have
// delivered keeps the values of the last cycle.
int Vhcl_Frames_FrR_Calc(void)
{
    tCarRoad &r = Car.Road;
    const tBdyFrame &F = car.Fr1;
    // The offset is laid along the body's x axis, the first column of its matrix, so pitch changes
    // the height of the point as well as its place on the road.
    for (int k = 0; k < 3; k++)
        r.Q[k] = F.t_0[k] + car.RoadSensor.Offset * F.Tr2Fr0[k][0];
    if (Vehicle.RigMode) {
        // Flat ground without a road: nothing to evaluate.
        r.t[0] = r.Q[0];
        r.t[1] = r.Q[1];
        r.t[2] = 0;
        r.Normal[0] = r.Normal[1] = 0;
        r.Normal[2] = 1;
        return 0;
    }
    // Without a route only the road point, its geographic position and the normal are updated;
    // lanes, junctions and both road frames stay as they were.
    if (car.RoadSensor.Route == nullptr)
        return geoRoadPoint(r);
    // On a route the route's evaluation of the point gives its road point and normal as well:
    // one evaluation of the point per cycle. Off the route (an arm of a junction the route does
    // not take) the road under the point is still found by the geometry.
    tRoadRouteEvalIn in{};
    // The distance found in the last cycle goes in with the position, and the new one is written
    // back below.
    in.s = r.sRoad;
    in.t = 0;
    in.x = r.Q[0];
    in.y = r.Q[1];
    in.z = r.Q[2];
    tRoadRouteEvalExtResult e;
    tRoadRoutePointResult p;
    // Stays 0 when there is no path handle, as only the joint evaluation writes it.
    int pathRc = 0;
    // The driving path's evaluation takes over the place the route's found.
    int rc = car.RoadSensor.Path == nullptr
                 ? RoadRouteEvalExt(car.RoadSensor.Route, "RoadSensor Route: ", 2, &in, &e)
                 : RoadRouteEvalExtAndPath(car.RoadSensor.Route, car.RoadSensor.Path,
                                           "RoadSensor Route: ", "RoadSensor Path: ", 2, &in, &e, &p, &pathRc);
    // Even when the geometry finds the point, the route's code is returned, so the caller still
    // learns that the route values are old. sRoad is not touched, and the next cycle starts from
    // the last distance that was found.
    if (rc != 0) {
        const int geoRc = geoRoadPoint(r);
        return geoRc != 0 ? geoRc : rc;
    }
    roadPoint(r, e.xyz, e.normal);
    r.sRoad = e.st[0];
    r.Route.DevDist = e.st[1];
    // The route's and the path's frames deviate from the same heading, this cycle's (the car's
    // outputs, Car.Yaw among them, are filled after the frames).
    const double heading = WrapHeading(F.r_zyx[2]);
    routeFrame(r.Route, e.tangent, e.lateral, e.normal, e.slope, e.camber, e.curveXY, heading);
    r.Lanes = e.lanes;
    tLaneInfo act, left, right;
    GetLanesActOnLeftRight2(&e.lanes, &act, &left, &right);
    laneInfo(r.Act, act);
    laneInfo(r.OnLeft, left);
    laneInfo(r.OnRight, right);
    r.LinkId = e.linkId;
    r.onJunction = e.inJunction;
    r.JuncId = e.juncId;
    r.nextJuncId = e.nextJuncId;
    r.s2nextJunc = e.distToLinkEnd;
    r.s2lastJunc = e.sInSection;
    if (car.RoadSensor.Path == nullptr)
        return 0;
    // By now the route's values, lanes and junctions are this cycle's; only the path's frame is
    // left at its last state.
    if (pathRc != 0)
        return pathRc;
    r.Path.DevDist = p.st[1];
    routeFrame(r.Path, p.tangent, p.lateral, p.normal, p.slope, p.camber, p.curveXY, heading);
    return 0;
}

void Vhcl_Frames_Delete(void) {}

// Registers the addresses of fields in Car.Road, so the record must stay in place while the
// quantities exist. Each DDefMeaning gives the text for the quantity declared right after it.
int Vhcl_Frames_DeclQuants(void)
{
    tCarRoad &r = Car.Road;
    tDDefPrefix *p = DDefaultCreate("Car.Road.");
    DDefMeaning("road point under the car's road sensor in Fr0");
    DDefDouble4_3x1c(p, "t", "m", r.t, DVA_None);
    // Longitude and latitude in full precision: a float's 1e-7 rad is some 0.6 m on the ground.
    DDefMeaning("longitude of the road point (with a geographic reference)");
    DDefDouble(p, "GCS.Long", "rad", &r.GCS[0], DVA_None);
    DDefMeaning("latitude of the road point (with a geographic reference)");
    DDefDouble(p, "GCS.Lat", "rad", &r.GCS[1], DVA_None);
    DDefMeaning("elevation of the road point");
    DDefDouble4(p, "GCS.Elev", "m", &r.GCS[2], DVA_None);
    DDefMeaning("distance of the car along its route");
    DDefDouble4(p, "sRoad", "m", &r.sRoad, DVA_None);
    DDefMeaning("distance along the route to the next junction");
    DDefDouble4(p, "s2nextJunc", "m", &r.s2nextJunc, DVA_None);
    DDefMeaning("distance along the route since the last junction");
    DDefDouble4(p, "s2lastJunc", "m", &r.s2lastJunc, DVA_None);
    DDefMeaning("id of the road link the car is on");
    DDefInt(p, "LinkId", "", &r.LinkId, DVA_None);
    DDefMeaning("id of the junction the car is on, -1 for none");
    DDefInt(p, "JuncId", "", &r.JuncId, DVA_None);
    DDefMeaning("id of the next junction on the route");
    DDefInt(p, "nextJuncId", "", &r.nextJuncId, DVA_None);
    DDefMeaning("1 while the car is on a junction");
    DDefStates(DDefInt(p, "onJunction", "", &r.onJunction, DVA_None), 2, 0);
    // Both frames have the same fields, so one loop declares them; comparing the pointer picks the
    // wording.
    for (auto [pre, f] : {std::pair{"Car.Road.Path.", &r.Path}, std::pair{"Car.Road.Route.", &r.Route}}) {
        DDefPrefix(p, "%s", pre);
        const std::string line =
            f == &r.Path ? "the route's path (the lane line it follows)" : "the route's centre line";
        DDefMeaning(("angle of the car's heading against " + line + ", positive to the left").c_str());
        DDefDouble4(p, "DevAng", "rad", &f->DevAng, DVA_None);
        DDefMeaning(("lateral distance of the car from " + line + ", positive to the left").c_str());
        DDefDouble4(p, "DevDist", "m", &f->DevDist, DVA_None);
        DDefMeaning(("longitudinal slope of the road on " + line + ", positive uphill").c_str());
        DDefDouble4(p, "LongSlope", "rad", &f->LongSlope, DVA_None);
        DDefMeaning(("lateral slope (camber) of the road on " + line).c_str());
        DDefDouble4(p, "LatSlope", "rad", &f->LatSlope, DVA_None);
        // Car_SoftNew reads this flag from the data set, so the declarations have to run after it
        // or CurveXY is missing from the quantities.
        if (car.RoadSensor.WithCurveXY) {
            DDefMeaning(("horizontal curvature of " + line + ", positive to the left").c_str());
            DDefDouble4(p, "CurveXY", "1/m", &f->CurveXY, DVA_None);
        }
    }
    DDefPrefix(p, "Car.Road.Lane.");
    DDefMeaning("number of lanes left of the road's reference line");
    DDefInt(p, "nLeft", "", &r.Lanes.nLeft, DVA_None);
    DDefMeaning("number of lanes right of the road's reference line");
    DDefInt(p, "nRight", "", &r.Lanes.nRight, DVA_None);
    // The three lane records share one layout; the pointer again decides which lane the texts
    // speak of.
    for (auto [pre, l] : {std::pair{"Car.Road.Lane.Act.", &r.Act}, std::pair{"Car.Road.Lane.OnLeft.", &r.OnLeft},
                          std::pair{"Car.Road.Lane.OnRight.", &r.OnRight}}) {
        DDefPrefix(p, "%s", pre);
        const std::string lane = l == &r.Act      ? "the lane the car is on"
                                 : l == &r.OnLeft ? "the lane left of the car's lane"
                                                  : "the lane right of the car's lane";
        DDefMeaning(("id of " + lane + ", -1 for none").c_str());
        DDefInt(p, "LaneId", "", &l->LaneId, DVA_None);
        DDefMeaning(("1 when " + lane + " lies right of the road's reference line").c_str());
        DDefInt(p, "isRight", "", &l->isRight, DVA_None);
        DDefMeaning(("type of " + lane + " (0 a driving lane)").c_str());
        DDefInt(p, "Type", "", &l->Type, DVA_None);
        DDefMeaning(("width of " + lane).c_str());
        DDefDouble4(p, "Width", "m", &l->Width, DVA_None);
        DDefMeaning(("lateral position of the middle of " + lane + " on the road").c_str());
        DDefDouble4(p, "tMidLane", "m", &l->tMidLane, DVA_None);
    }
    DDefaultDelete(p);
    return 0;
}

} // extern "C"
