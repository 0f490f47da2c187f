// The twist-beam kinds' kinematics and mass matrix against their chain written out apart from the
// evaluator: the beam Rz Rx Ry at its centre of mass, each arm Rz Ry Rx about its joint on the beam
// (TwistBeamExtend's joint moved by the arm's travel along the beam's axes), the carrier Rz about
// its joint on the arm, the wheel turned by Rz(toe) Rx(camber) at the carrier's wheel vector.
#include "chain.h"
#include "kinds.h"

#include "TwistBeamExtendAxle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace axleeq {
namespace {

using vq::twistbeam::tSuspMBSModel;

// Bodies: the beam, then per side arm, carrier, wheel; and the points the force elements take.
struct Chain {
    std::vector<ChainBody> body;
    Vec plunger[2], armBushing[2], spring[2], damper[2], beamBushing[2], armBeamBushing[2];
};

ChainBody bodyOf(const Mat &R, const Vec &p, const tBdy &b, bool wheel = false)
{
    return {R, p, b.mass, {b.I[0][0], wheel ? 0.0 : b.I[1][1], b.I[2][2]}};
}

Chain chain(const tSuspMBSModel &m, bool armTravel)
{
    Chain c;
    const double *b = m.Beam.r_zxy;
    const Mat RB = mul(mul(rot(2, b[2]), rot(0, b[0])), rot(1, b[1]));
    const Vec pB = vec(m.Vhcl2TorsBeam) + vec(m.Beam.t);
    c.body.push_back(bodyOf(RB, pB, m.TorsBeam));
    for (int s = 0; s < 2; s++) {
        const vq::twistbeam::tSide &d = m.S[s];
        const vq::linkaxle::tSide &w = m.ax.S[s];
        const double *a = d.TrlArm.r_zyx;
        const Mat RA = mul(RB, mul(mul(rot(2, a[2]), rot(1, a[1])), rot(0, a[0])));
        const Vec travel = armTravel ? vec(d.TrlArm.t) : Vec{};
        const Vec pA = pB + mul(RB, d.TrsBeam2TrlArm) + mul(RB, travel.data()) - mul(RA, d.TrlArm2TrsBeam);
        const Mat RC = mul(RA, rot(2, d.WC.r_z));
        const Vec pC = pA + mul(RA, d.TrlArm2Carrier) - mul(RC, d.Carrier2TrlArm);
        const Mat RW = mul(mul(RC, rot(2, w.Whl.StaticToe)), rot(0, w.Whl.StaticCamber));
        const Vec pW = pC + mul(RC, d.Carrier2Wheel);
        c.body.push_back(bodyOf(RA, pA, d.TrailArm));
        c.body.push_back(bodyOf(RC, pC, d.Carrier));
        c.body.push_back(bodyOf(RW, pW, w.Wheel, true));
        c.plunger[s] = pW + mul(RW, w.Wheel2Plung.xtof);
        c.armBushing[s] = pA + mul(RA, d.TrlArm2Vhcl.xtof);
        c.spring[s] = pC + mul(RC, w.Carrier2Spring.xtof);
        c.damper[s] = pC + mul(RC, w.Carrier2Damper.xtof);
        c.beamBushing[s] = pB + mul(RB, d.TorsBeam2TrlArm.xtof);
        c.armBeamBushing[s] = pA + mul(RA, d.TrlArmBush2TorsBeam.xtof);
    }
    return c;
}

// With the static toe and camber set, at two states off the design position in either set: the
// orientations, the wheel centres and the force elements' points are the chain's, their
// velocities its central differences along the rates, and A at dt 0 its mass matrix.
void expectTheWrittenChain(AxleEq &f, bool armTravel)
{
    f.remake(
        {"CarrierL.StaticToe=20", "CarrierL.StaticCamber=-1.5", "CarrierR.StaticToe=20", "CarrierR.StaticCamber=-1.5"});
    ASSERT_FALSE(f.HasFatalFailure());
    tSuspMBSModel &m = f.record<tSuspMBSModel>();
    ASSERT_NE(m.ax.S[0].Whl.StaticToe, 0);
    ASSERT_NE(m.ax.S[1].Whl.StaticCamber, 0);
    const int n = f.n;
    const double e = 1e-6;
    for (unsigned seed : {3u, 5u})
        for (int leif = 0; leif < 2; leif++) {
            SCOPED_TRACE(std::string(leif ? "LEIF" : "explicit") + " set, state " + std::to_string(seed));
            const vq::mbt::Model &t = leif ? *f.leif : *f.mv;
            f.randomState(seed);
            std::vector<double> q0(n);
            for (int i = 0; i < n; i++)
                q0[i] = *t.coord[i].q;
            auto alongRates = [&](double d) {
                for (int k = 0; k < n; k++)
                    *t.coord[k].q = q0[k] + d * *t.coord[k].qp;
                return chain(m, armTravel);
            };
            const Chain c = alongRates(0);
            f.kin(leif);
            expectMat(m.Beam.TrBdy2Vhcl, c.body[0].R, 1e-14, "beam axes");
            for (int s = 0; s < 2; s++) {
                const vq::twistbeam::tSide &d = m.S[s];
                const vq::linkaxle::tSide &w = m.ax.S[s];
                expectMat(d.TrlArm.TrBdy2Vhcl, c.body[1 + 3 * s].R, 1e-14, "arm axes");
                expectMat(d.WC.TrBdy2Vhcl, c.body[2 + 3 * s].R, 1e-14, "carrier axes");
                expectMat(w.Whl.TrBdy2Vhcl, c.body[3 + 3 * s].R, 1e-14, "wheel axes");
                expectVec(w.Whl.t, c.body[3 + 3 * s].p, 1e-13, "wheel centre");
                expectVec(w.Wheel2Plung.t, c.plunger[s], 1e-13, "plunger");
                expectVec(d.TrlArm2Vhcl.t, c.armBushing[s], 1e-13, "vehicle bushing");
                expectVec(w.Carrier2Spring.t, c.spring[s], 1e-13, "spring");
                expectVec(w.Carrier2Damper.t, c.damper[s], 1e-13, "damper");
                if (armTravel) {
                    expectVec(d.TorsBeam2TrlArm.t, c.beamBushing[s], 1e-13, "beam bushing on the beam");
                    expectVec(d.TrlArmBush2TorsBeam.t, c.armBeamBushing[s], 1e-13, "beam bushing on the arm");
                }
            }
            const Chain ca = alongRates(e), cb = alongRates(-e);
            alongRates(0);
            auto rate = [&](const Vec &a, const Vec &b) { return (a - b) * (0.5 / e); };
            for (int s = 0; s < 2; s++) {
                const vq::twistbeam::tSide &d = m.S[s];
                const vq::linkaxle::tSide &w = m.ax.S[s];
                expectVec(w.Wheel2Plung.v, rate(ca.plunger[s], cb.plunger[s]), 1e-8, "plunger's velocity");
                expectVec(d.TrlArm2Vhcl.v, rate(ca.armBushing[s], cb.armBushing[s]), 1e-8, "bushing's velocity");
                expectVec(w.Carrier2Damper.v, rate(ca.damper[s], cb.damper[s]), 1e-8, "damper's velocity");
                if (leif)
                    expectVec(w.Carrier2Spring.v, rate(ca.spring[s], cb.spring[s]), 1e-8, "spring's velocity");
                if (armTravel) {
                    expectVec(d.TorsBeam2TrlArm.v, rate(ca.beamBushing[s], cb.beamBushing[s]), 1e-8,
                              "beam bushing's velocity on the beam");
                    expectVec(d.TrlArmBush2TorsBeam.v, rate(ca.armBeamBushing[s], cb.armBeamBushing[s]), 1e-8,
                              "beam bushing's velocity on the arm");
                }
            }
            f.kin(leif);
            f.dyn(leif, 0);
            expectMassMatrixOfChain(t, m.ax.A, [&] { return chain(m, armTravel).body; });
        }
}

using TwistBeamChain = KindEq<twistBeamEq>;
using TwistBeamExtendChain = KindEq<twistBeamExtendEq>;

TEST_F(TwistBeamChain, KinematicsAndMassMatrixAreTheWrittenChains)
{
    expectTheWrittenChain(*this, false);
}

TEST_F(TwistBeamExtendChain, KinematicsAndMassMatrixAreTheWrittenChains)
{
    expectTheWrittenChain(*this, true);
}

} // namespace
} // namespace axleeq
