// FourLinkBuild.h — the FourLink side as table builders, for the FourLink kinds' sets: a side's
// coordinate rows, its coordinates with their rows, and the side's frames, masses, points, loads and
// (LEIF) bushing springs, with the links' bushings and the bar halves on the vehicle or on a body
// that carries them (a subframe).
#pragma once

#include "AxleBuild.h"
#include "FourLinkEq.h"

namespace vq::fourlink::build {

// A side's coordinate rows in one set's order.
struct Rows {
    int t[3];
    int rz, rx, ry; // carrier angles in their order of application z, x, y
    int link[3][3]; // lower link, upper link, steering rod: z, x, y each
    int arm;        // trailing arm about z
    int bar;
    int ly, lx; // stabilizer link y, x
};

// The frame that bears the lower and upper links' and the steering rod's bushings and the bar
// halves' bearings: the vehicle (Ground) or a body on it. A bar half on a moving bearer carries its
// mass and weight with it; on the vehicle only its inertia about its axis counts.
struct SideEnv {
    int bearer = mbt::Ground;
};

// Every coordinate of a side with its row, rate and acceleration.
template <class F> void forEachCoord(tSide &d, const Rows &rw, F put)
{
    const int cr[3] = {rw.rx, rw.ry, rw.rz};
    tLink3 *links[3] = {&d.WshLow, &d.WshUpp, &d.StrRod};
    for (int k = 0; k < 3; k++) {
        put(rw.t[k], &d.WC.t[k], &d.WC.v[k], &d.WC.a[k]);
        put(cr[k], &d.WC.r_zxy[k], &d.WC.rv_zxy[k], &d.WC.ra_zxy[k]);
    }
    for (int l = 0; l < 3; l++) {
        // r_zxy holds x, y, z; the rows are listed z, x, y.
        const int row[3] = {rw.link[l][1], rw.link[l][2], rw.link[l][0]};
        for (int k = 0; k < 3; k++)
            put(row[k], &links[l]->r_zxy[k], &links[l]->rv_zxy[k], &links[l]->ra_zxy[k]);
    }
    put(rw.arm, &d.TrlArm.r_z, &d.TrlArm.rv_z, &d.TrlArm.ra_z);
    put(rw.bar, &d.StbBar.r_y, &d.StbBar.rv_y, &d.StbBar.ra_y);
    put(rw.lx, &d.StbLink.r_yx.x, &d.StbLink.rv_yx.x, &d.StbLink.ra_yx.x);
    put(rw.ly, &d.StbLink.r_yx.y, &d.StbLink.rv_yx.y, &d.StbLink.ra_yx.y);
}

// One side s of a FourLink kind's set e on the shared record part ax and the side's bodies d.
void buildSide(mbt::AxleEq &e, linkaxle::tAxle &ax, tSide &d, int s, const Rows &rw, const SideEnv &env);

// The LEIF set's Jacobians (row stride n): the bushings as springs, and the trailing arms' torsion
// spring and damper on their own angle alone.
inline void leifJacobian(mbt::AxleEq &e, linkaxle::tAxle &ax, const tSide S[2], const Rows rows[2], int n)
{
    springJacobian(e.m, ax.JacQ, ax.JacQp, n);
    for (int s = 0; s < 2; s++) {
        const int row = rows[s].arm;
        ax.JacQ[row * n + row] -= S[s].TrlArm.cT;
        ax.JacQp[row * n + row] -= S[s].TrlArm.kT;
    }
}

} // namespace vq::fourlink::build
