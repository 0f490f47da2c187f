// McPhersonBuild.h — the pieces the strut axles' tables on the evaluator share: one side's bodies,
// joints, masses, points, loads and springs (carrier with its wheel, damper, wishbone, tie rod,
// stabilizer half and link), the rack's points and the tie rods' springs, and the table with its
// workspace and the inputs the kinematics refresh. McPherson hangs the wishbones and the bar halves
// on the vehicle; McPhersonExtend on its subframe, with the rack in a steering box.
#pragma once

#include "AxleBuild.h"
#include "MBTree.h"
#include "McPhersonEq.h"


namespace vq::mcpherson::build {

// A side's coordinate rows in one set's order.
struct Rows {
    int t[3];
    int rz, rx, ry; // carrier angles in their order of application z, x, y
    int wz, wy, wx; // wishbone z, y, x
    int damp;
    int sz, sx; // tie rod z, x
    int bar;
    int ly, lx; // link y, x
};

// One set's table and workspace, with the rack's prescribed motion and the damper frames' inverse
// that the kinematics refresh before each pass.
struct Eq : mbt::AxleEq {
    double rackPos[3] = {}, rackVel[3] = {}, rackAcc[3] = {};
    double TrBdy2Damp[2][3][3] = {};
};

// Where a side hangs its bar half and the wishbones' bushings: on the vehicle (Ground) or on a body.
struct SideEnv {
    int barParent = mbt::Ground;
    bool barBody = false;            // the bar half's mass and inertia move with its parent
    int barTorqueAxes = mbt::Ground; // the frame about whose y the bar torque turns the half
    int wishOther = mbt::Ground;     // the body of the wishbone bushings' second points
    int rack = mbt::Ground;          // the rack when it moves with coordinates: it takes the rods' share
};

// The frames a side made.
struct SideFrames {
    int C, W, D, Wb, S, B, L;
};

// Every coordinate of a side with its row, rate and acceleration.
template <class F> void forEachCoord(tSide &d, const Rows &rw, F put)
{
    const int rr[3] = {rw.rx, rw.ry, rw.rz}, wr[3] = {rw.wx, rw.wy, rw.wz};
    for (int k = 0; k < 3; k++) {
        put(rw.t[k], &d.WC.t[k], &d.WC.v[k], &d.WC.a[k]);
        put(rr[k], &d.WC.r_zxy[k], &d.WC.rv_zxy[k], &d.WC.ra_zxy[k]);
        put(wr[k], &d.Wshb.r_zyx[k], &d.Wshb.rv_zyx[k], &d.Wshb.ra_zyx[k]);
    }
    put(rw.damp, &d.Damp.t, &d.Damp.v, &d.Damp.a);
    put(rw.sx, &d.StrRod.r_zx.x, &d.StrRod.rv_zx.x, &d.StrRod.ra_zx.x);
    put(rw.sz, &d.StrRod.r_zx.z, &d.StrRod.rv_zx.z, &d.StrRod.ra_zx.z);
    put(rw.bar, &d.StbBar.r_y, &d.StbBar.rv_y, &d.StbBar.ra_y);
    put(rw.lx, &d.StbLink.r_yx.x, &d.StbLink.rv_yx.x, &d.StbLink.ra_yx.x);
    put(rw.ly, &d.StbLink.r_yx.y, &d.StbLink.rv_yx.y, &d.StbLink.ra_yx.y);
}

// The builders every axle's tables use (AxleBuild.h), under the names the strut tables know.
using mbt::bushingLoads;
using mbt::frameFree;
using mbt::frameGeneral;
using mbt::point;
using mbt::rotOut;
using mbt::sideName;
inline void mass(mbt::Model &m, int frame, const tBdy *b, mbt::Inertia inertia, bool leif, bool weighted = true)
{
    mbt::axleMass(m, frame, b, inertia, leif, weighted);
}
inline void spring(mbt::Model &m, const tBushing &b, int frame1, const double *p1, int frame2, const double *p2)
{
    mbt::bushingSpring(m, b, frame1, p1, frame2, p2);
}
// One side: its coordinates, frames, masses, points, loads, zero cells and (LEIF) springs.
SideFrames buildSide(Eq &e, tSide &d, linkaxle::tSide &c, const double *barTrq, const Rows &rw, const SideEnv &env,
                     int s);
// The rack's points and the tie rods' springs to them.
void rackPoints(Eq &e, tSide S[2], const int rod[2], int rack);
// The rack's motion from its base in its parent and the damper frames' inverse, before any pass.
void inputs(Eq &e, const double *rackBase, double t_y, double v_y, double a_y, const tSide S[2]);

// The LEIF set's spring Jacobian into the record's head at its present state; the rack from its base.
inline void jacobian(Eq &e, linkaxle::tAxle &ax, const double *rackBase, double t_y, double v_y, double a_y,
                     const tSide S[2], int n)
{
    inputs(e, rackBase, t_y, v_y, a_y, S);
    mbt::springJacobian(e.m, ax.JacQ, ax.JacQp, n);
}

} // namespace vq::mcpherson::build
