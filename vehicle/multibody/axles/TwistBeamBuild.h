// TwistBeamBuild.h — what the twist-beam kinds' tables share: a side's carrier turning about its
// arm's z axis with the wheel fixed to it, their masses, the plunger's and the force elements'
// points and loads, the carrier joint's torque between carrier and arm and its Jacobian terms.
#pragma once

#include "AxleBuild.h"
#include "LinkAxleRecord.h"
#include "MBTree.h"
#include "TwistBeamEq.h"

#include <cstring>

namespace vq::twistbeam {

// The carrier of side s on the arm frame, its row wcRow; the carrier's frame.
template <class Side> int carrierChain(mbt::Model &m, bool leif, int arm, Side &d, linkaxle::tSide &c, int s, int wcRow)
{
    using namespace vq::mbt;
    static const int zAxis[1] = {2};
    const int C = frameGeneral(m, arm, d.TrlArm2Carrier, d.Carrier2TrlArm, 1, zAxis, &wcRow, rotOut(d.WC.TrBdy2Vhcl));
    FrameOut wo = rotOut(c.Whl.TrBdy2Vhcl);
    wo.t_0 = c.Whl.t;
    const int W = frameFixed(m, C, d.Carrier2Wheel, c.Whl.TrW2C, wo);
    axleMass(m, C, &d.Carrier, Inertia::Diagonal, leif);
    axleMass(m, W, &c.Wheel, Inertia::DiagonalNoIyy, leif);
    point(m, sideName("Wheel2PlungL", "Wheel2PlungR", s), W, c.Wheel2Plung);
    point(m, sideName("Carrier2SpringL", "Carrier2SpringR", s), C, c.Carrier2Spring, leif);
    // The damper's lower end moves in either set: its substeps take its length's rate.
    point(m, sideName("Carrier2DamperL", "Carrier2DamperR", s), C, c.Carrier2Damper);
    // The tire's vertical force reaches the axle through the plunger alone.
    addLoad(m, forceOf(W, nullptr, Ground, &c.Whl.Frc[0], &c.Whl.Frc[1], nullptr));
    addLoad(m, torqueOn(W, Ground, c.Whl.Trq));
    addLoad(m, forceOf(W, c.Wheel2Plung.xtof, Ground, nullptr, nullptr, &c.Plung.Frc2Wheel));
    addLoad(m, forceAt(C, c.Carrier2Spring.xtof, Ground, c.SpringFrc2WC));
    addLoad(m, forceAt(C, c.Carrier2Damper.xtof, Ground, c.DamperFrc2WC));
    // The joint's torque in the carrier's axes: the carrier takes -T, the arm +T.
    const double *wcTrq[3] = {nullptr, nullptr, &d.WC.Trq2TrailArm[2]};
    addLoad(m, torquePair(C, arm, C, wcTrq, -1));
    return C;
}

// Every coordinate of either kind with its row, rate and acceleration: the beam's translations at
// rows t and its angles x, y, z at rows b, per side the arm's translations at armT (null: the arm
// turns on the beam) and angles x, y, z at arm, and the carrier's angle at wc.
template <class F>
void eachCoord(tSuspMBSModel &r, const int t[3], const int b[3], const int (*armT)[3], const int (*arm)[3],
               const int wc[2], F put)
{
    for (int k = 0; k < 3; k++) {
        put(t[k], &r.Beam.t[k], &r.Beam.v[k], &r.Beam.a[k]);
        put(b[k], &r.Beam.r_zxy[k], &r.Beam.rv_zxy[k], &r.Beam.ra_zxy[k]);
    }
    for (int s = 0; s < 2; s++) {
        auto &a = r.S[s].TrlArm;
        for (int k = 0; k < 3; k++) {
            if (armT != nullptr)
                put(armT[s][k], &a.t[k], &a.v[k], &a.a[k]);
            put(arm[s][k], &a.r_zyx[k], &a.rv_zyx[k], &a.ra_zyx[k]);
        }
        put(wc[s], &r.S[s].WC.r_z, &r.S[s].WC.rv_z, &r.S[s].WC.ra_z);
    }
}

// The torsion beam free on the vehicle (translations at rows t, then Rz Rx Ry at rows zxyRows) with
// its mass; its frame.
inline int beamFrame(mbt::Model &m, bool leif, tSuspMBSModel &r, const int t[3], const int zxyRows[3])
{
    static const int zxy[3] = {2, 0, 1};
    const int TB = mbt::frameFree(m, r.Vhcl2TorsBeam, t, 3, zxy, zxyRows, mbt::rotOut(r.Beam.TrBdy2Vhcl));
    mbt::axleMass(m, TB, &r.TorsBeam, mbt::Inertia::Diagonal, leif);
    return TB;
}

// Side s's arm on its frame A: its mass, its vehicle bushing's point and loads (the bushing acts on
// the vehicle and the opposite on the arm; the vehicle's share is dropped), and the carrier with
// its wheel at row wcRow.
inline void armOnFrame(mbt::Model &m, bool leif, int A, tSide &d, linkaxle::tSide &c, int s, int wcRow)
{
    mbt::axleMass(m, A, &d.TrailArm, mbt::Inertia::Diagonal, leif);
    mbt::point(m, mbt::sideName("TrlArmL2Vhcl", "TrlArmR2Vhcl", s), A, d.TrlArm2Vhcl);
    carrierChain(m, leif, A, d, c, s, wcRow);
    mbt::bushingLoads(m, leif, d.TrlArm.Bush2Vhcl, A, A, d.TrlArm2Vhcl.xtof, -1);
}

// The kinematics of either kind's set: the vehicle's points and orientation stand still.
inline void kin(mbt::AxleEq &e, tSuspMBSModel &r)
{
    mbt::kinematics(e.m, e.w);
    for (tSide &d : r.S) {
        memcpy(d.Vhcl2TrlArm.t, d.Vhcl2TrlArm.xtof, sizeof d.Vhcl2TrlArm.t);
        memset(d.Vhcl2TrlArm.v, 0, sizeof d.Vhcl2TrlArm.v);
    }
    for (int k = 0; k < 3; k++)
        r.ax.VhclTrBdy2Vhcl[k][k] = 1;
}

// The carrier joint's spring and damper about z on the carrier's row wc of the Jacobians (row
// stride n).
inline void carrierJointJacobian(double *Jq, double *Jp, int n, int wc, const tSide &d)
{
    Jq[wc * n + wc] -= d.WC.cT[2];
    Jp[wc * n + wc] -= d.WC.kT[2];
}

} // namespace vq::twistbeam
