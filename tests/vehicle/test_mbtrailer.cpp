// The body equations of the five trailer variants on the trailer instance, each suite run for every
// variant: free fall at any pose, the mass matrix against the kinetic energy of the instance's
// bodies (turntable and drawbar by their joints) with the cells the variants fix, every load of the
// instance record against its virtual work (the drawbar trailer's hitch on its drawbar, the joint
// torques on their rows, the turntable's and drawbar's weights at their centres of mass), the
// written accelerations against the time derivatives of the velocities, the cells of the record the
// dynamics leave alone, two instances stepped interleaved against each alone, the frame operation,
// and a singular trailer reported once.
#include "MBTrailerTree.h"
#include "Trailer.h"
#include "TrailerMV.h"

#include "common/LogCapture.h"
#include "common/MBTreeTwin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kMaxRows = 14;

struct Variant {
    const char *name;
    int (*make)(tTrailerModel *);
    tTrailerMVFunc kin, dyn, fr1;
    int nWheels;
    bool drawbar;
    int rows() const { return 6 + (drawbar ? 2 : 0) + nWheels; }
    int wheelRow(int wheel) const { return 6 + (drawbar ? 2 : 0) + wheel; }
};

const Variant kVariants[] = {
    {"Semi_1Axle", Trailer_Semi1Axle_MV_New, Trailer_Semi1Axle_MV_Kin_Calc, Trailer_Semi1Axle_MV_Dyn_Calc,
     Trailer_Semi1Axle_MV_Fr1_Tr2Fr0_Calc, 2, false},
    {"Semi_2Axle", Trailer_Semi2Axle_MV_New, Trailer_Semi2Axle_MV_Kin_Calc, Trailer_Semi2Axle_MV_Dyn_Calc,
     Trailer_Semi2Axle_MV_Fr1_Tr2Fr0_Calc, 4, false},
    {"Semi_3Axle", Trailer_Semi3Axle_MV_New, Trailer_Semi3Axle_MV_Kin_Calc, Trailer_Semi3Axle_MV_Dyn_Calc,
     Trailer_Semi3Axle_MV_Fr1_Tr2Fr0_Calc, 6, false},
    {"Drawbar_2Axle", Trailer_Drawbar2Axle_MV_New, Trailer_Drawbar2Axle_MV_Kin_Calc, Trailer_Drawbar2Axle_MV_Dyn_Calc,
     Trailer_Drawbar2Axle_MV_Fr1_Tr2Fr0_Calc, 4, true},
    {"Drawbar_3Axle", Trailer_Drawbar3Axle_MV_New, Trailer_Drawbar3Axle_MV_Kin_Calc, Trailer_Drawbar3Axle_MV_Dyn_Calc,
     Trailer_Drawbar3Axle_MV_Fr1_Tr2Fr0_Calc, 6, true},
};

tBdy body(double mass, double ixx, double iyy, double izz, double ixy = 0, double weightPerKg = -9.806)
{
    tBdy b{};
    b.mass = mass;
    b.I[0][0] = ixx;
    b.I[1][1] = iyy;
    b.I[2][2] = izz;
    b.I[0][1] = b.I[1][0] = ixy;
    b.weight = weightPerKg * mass;
    return b;
}

void set3(double *v, double x, double y, double z)
{
    v[0] = x;
    v[1] = y;
    v[2] = z;
}

void cross(const double *x, const double *y, double *o)
{
    const double a = x[1] * y[2] - x[2] * y[1], b = x[2] * y[0] - x[0] * y[2], c = x[0] * y[1] - x[1] * y[0];
    o[0] = a;
    o[1] = b;
    o[2] = c;
}

void mulMV(const double R[3][3], const double *p, double *out)
{
    for (int a = 0; a < 3; a++)
        out[a] = R[a][0] * p[0] + R[a][1] * p[1] + R[a][2] * p[2];
}

// Carrier joints whose records follow from q0 exactly: a straight travel and a turn about a fixed
// axis, so no remaining accelerations.
void carrierJoints(tTrailerModel &tr, int nWheels)
{
    for (int i = 0; i < nWheels; i++) {
        tSuspMod &m = *tr.pSuspMod[i];
        tSuspJoint &j = m.Jnt;
        for (int k = 0; k < 3; k++)
            j.t[k] = j.TrnDir[k] * m.q0;
        const double *rd = j.RotDir;
        const double len = std::sqrt(rd[0] * rd[0] + rd[1] * rd[1] + rd[2] * rd[2]);
        const double u[3] = {rd[0] / len, rd[1] / len, rd[2] / len};
        const double a = len * m.q0, c = std::cos(a), s = std::sin(a), t = 1 - c;
        const double R[3][3] = {{t * u[0] * u[0] + c, t * u[0] * u[1] - s * u[2], t * u[0] * u[2] + s * u[1]},
                                {t * u[0] * u[1] + s * u[2], t * u[1] * u[1] + c, t * u[1] * u[2] - s * u[0]},
                                {t * u[0] * u[2] - s * u[1], t * u[1] * u[2] + s * u[0], t * u[2] * u[2] + c}};
        memcpy(j.R, R, sizeof R);
    }
}

// A trailer instance of a variant with distinct bodies everywhere and its equations built; the
// coordinates in the order of the rows.
struct Trl {
    const Variant &V;
    tTrailerModel &tr;
    int n;
    double *q[kMaxRows], *qp[kMaxRows], *qpp[kMaxRows];

    Trl(const Variant &v, tTrailerModel &t, int index, double weightPerKg = -9.806, double scale = 1.0)
        : V(v), tr(t), n(v.rows())
    {
        Trailer_MV_Delete(&tr);
        memset(&tr, 0, sizeof tr);
        tr.Index = index;
        Trailer_ArraysInit(&tr);
        tr.VehicleModel =
            v.drawbar ? (v.nWheels == 4 ? TrailerModel_Drawbar2Axle : TrailerModel_Drawbar3Axle) : v.nWheels / 2 - 1;
        const double w = weightPerKg;
        tr.Body = body(1800 * scale, 1500, 6000, 6400, 30, w);
        set3(tr.Body_pos_1, -4.3, 0.04, 0.9);
        tr.TrimLoad = body(120, 20, 40, 45, 0, w);
        set3(tr.TrimLoad_pos_1, -2.0, -0.3, 1.1);
        tr.TrailerLoad = body(300, 60, 90, 100, -4, w);
        set3(tr.TrailerLoad.pos, -5.1, 0.2, 1.2);
        const double xs[6] = {-4.2, -4.2, -5.0, -5.0, -4.6, -4.6}, ys[6] = {0.9, -0.9, 0.9, -0.9, 0.92, -0.88};
        for (int i = 0; i < v.nWheels; i++) {
            tSuspMod &m = *tr.pSuspMod[i];
            const double side = i % 2 == 0 ? 1 : -1;
            set3(m.DesignPos, xs[i], ys[i], 0.3);
            set3(m.Jnt.TrnDir, 0.02, 0.04 * side, 1.0);
            set3(m.Jnt.RotDir, 0.25 * side, 0.05, 0.15 * side);
            m.WCBdy = body(40 + i, 0.6, 1.2, 0.6, 0, w);
        }
        set3(tr.Hitch.pos, 0.1, 0.0, 0.4);
        if (v.drawbar) {
            // Turntable over the front axle, the drawbar 2 m long from its joint ahead of it.
            set3(tr.Pvt.JointPos, -1.0, 0.02, 0.5);
            set3(tr.Drw.JointPos, 0.8, -0.01, -0.05);
            tr.Pvt.BdyRel = body(150, 60, 55, 100, 2, w);
            set3(tr.Pvt.BdyRel.pos, 0.03, -0.02, -0.06);
            tr.Drw.BdyRel = body(40, 1.2, 14, 15, 0.3, w);
            set3(tr.Drw.BdyRel.pos, 1.0, 0.01, 0.02);
            set3(tr.Hitch.pos, 2.0, 0.0, 0.0);
            set3(tr.pSuspMod[0]->DesignPos, 0.05, 0.9, -0.2);
            set3(tr.pSuspMod[1]->DesignPos, 0.05, -0.9, -0.2);
        }
        set3(tr.Hitch2.pos, -6.0, 0.05, 0.45);
        EXPECT_EQ(v.make(&tr), 0);
        tBdyFrame &F = tr.Fr1;
        for (int k = 0; k < 3; k++) {
            q[k] = &F.t_0[k], qp[k] = &F.v_0[k], qpp[k] = &F.a_0[k];
            q[3 + k] = &F.r_zyx[k], qp[3 + k] = &F.rv_zyx[k], qpp[3 + k] = &F.ra_zyx[k];
        }
        if (v.drawbar) {
            q[6] = &tr.Pvt.rz, qp[6] = &tr.Pvt.rzv, qpp[6] = &tr.Pvt.rza;
            q[7] = &tr.Drw.ry, qp[7] = &tr.Drw.ryv, qpp[7] = &tr.Drw.rya;
        }
        for (int i = 0; i < v.nWheels; i++) {
            tSuspMod &m = *tr.pSuspMod[i];
            const int r = v.wheelRow(i);
            q[r] = &m.q0, qp[r] = &m.q0p, qpp[r] = &m.q0pp;
        }
    }
    ~Trl() { Trailer_MV_Delete(&tr); }

    void state(unsigned seed, bool rates = true)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(-1, 1);
        for (int i = 0; i < n; i++) {
            const bool wheel = i >= V.wheelRow(0);
            const double s = i < 3 ? 5.0 : wheel ? 0.04 : 0.3;
            *q[i] = s * u(rng);
            *qp[i] = rates ? 2 * s * u(rng) : 0.0;
        }
        carrierJoints(tr, V.nWheels);
    }
    void rates(const std::vector<double> &v)
    {
        for (int i = 0; i < n; i++)
            *qp[i] = v[i];
    }
    void step()
    {
        V.kin(&tr);
        V.dyn(&tr);
    }
    double A(int i, int j) const { return i >= j ? tr.A[i * 14 + j] : tr.A[j * 14 + i]; }
    std::vector<double> acc() const
    {
        std::vector<double> a(n);
        for (int i = 0; i < n; i++)
            a[i] = *qpp[i];
        return a;
    }
};

// The motion of the turntable's and the drawbar's joints and frames from the kinematics' outputs
// and the joint rates alone (a drawbar trailer's hand model).
struct JointMotion {
    double rP[3], vP[3], wP[3]; // turntable joint, from the Fr1 origin; its velocity; turntable's omega
    double rD[3], vD[3], wD[3]; // drawbar joint, from the Fr1 origin; its velocity; drawbar's omega
    explicit JointMotion(const tTrailerModel &tr)
    {
        const tBdyFrame &F = tr.Fr1;
        double wr[3], dP[3], wd[3];
        mulMV(F.Tr2Fr0, tr.Pvt.JointPos, rP);
        cross(F.omega_0, rP, wr);
        mulMV(tr.Pvt.Tr2Fr0, tr.Drw.JointPos, dP);
        for (int a = 0; a < 3; a++) {
            vP[a] = F.v_0[a] + wr[a];
            wP[a] = F.omega_0[a] + tr.Pvt.rzv * F.Tr2Fr0[a][2];
            rD[a] = rP[a] + dP[a];
        }
        cross(wP, dP, wd);
        for (int a = 0; a < 3; a++) {
            vD[a] = vP[a] + wd[a];
            wD[a] = wP[a] + tr.Drw.ryv * tr.Pvt.Tr2Fr0[a][1];
        }
    }
};

// Velocity of a point fixed to a frame given by its origin's velocity, angular velocity and axes,
// the point in the frame's axes.
void pointVel(const double v0[3], const double w[3], const double R[3][3], const double *p, double v[3])
{
    double r[3] = {0, 0, 0}, wr[3];
    if (p != nullptr)
        mulMV(R, p, r);
    cross(w, r, wr);
    for (int a = 0; a < 3; a++)
        v[a] = v0[a] + wr[a];
}

// The kinetic energy of the trailer's bodies from the kinematics' outputs alone; the turntable and
// the drawbar carry their masses at their joints.
double kinetic(const Trl &s)
{
    const tTrailerModel &tr = s.tr;
    double ke = 0;
    auto add = [&](const tBdy &b, const double v0[3], const double w[3], const double R[3][3], const double *pos) {
        double v[3], wl[3] = {0, 0, 0};
        pointVel(v0, w, R, pos, v);
        for (int a = 0; a < 3; a++)
            for (int k = 0; k < 3; k++)
                wl[a] += R[k][a] * w[k];
        double Iw = 0;
        for (int a = 0; a < 3; a++)
            for (int k = 0; k < 3; k++)
                Iw += wl[a] * b.I[a][k] * wl[k];
        ke += 0.5 * b.mass * (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) + 0.5 * Iw;
    };
    const tBdyFrame &F = tr.Fr1;
    add(tr.Body, F.v_0, F.omega_0, F.Tr2Fr0, tr.Body_pos_1);
    add(tr.TrimLoad, F.v_0, F.omega_0, F.Tr2Fr0, tr.TrimLoad_pos_1);
    add(tr.TrailerLoad, F.v_0, F.omega_0, F.Tr2Fr0, tr.TrailerLoad.pos);
    for (int i = 0; i < s.V.nWheels; i++) {
        const tSuspMod &m = *tr.pSuspMod[i];
        add(m.WCBdy, m.v_0, m.omega_0, m.Tr2Fr0, nullptr);
    }
    if (s.V.drawbar) {
        const JointMotion j(tr);
        add(tr.Pvt.BdyRel, j.vP, j.wP, tr.Pvt.Tr2Fr0, nullptr);
        add(tr.Drw.BdyRel, j.vD, j.wD, tr.Drw.Tr2Fr0, nullptr);
    }
    return ke;
}

class TrailerEquations : public ::testing::TestWithParam<Variant> {};

// The variant's shorter ways (the free body written out, the carriers on it, the mass sums kept,
// the system formed in the record, the dense kernel's fixed sizes and folded rows) give what the
// general way gives, bit for bit, at every state.
TEST_P(TrailerEquations, ShorterWaysGiveTheGeneralWaysBits)
{
    Trl s(GetParam(), trailer, 0);
    s.state(6);
    vq::mbt::TrailerVariant *v = vq::mbt::trailerVariantOf(&trailer);
    ASSERT_NE(v, nullptr);
    mbtwin::expectGeneralTwinAgrees(v->model, GetParam().name);
}

// Weights alone accelerate every body as one; a drawbar trailer's turntable and drawbar do so only
// with their centres of mass on their joints, as their masses sit there while their weights act at
// their centres.
TEST_P(TrailerEquations, FreeFallAtAnyPose)
{
    Trl s(GetParam(), trailer, 0);
    if (s.V.drawbar) {
        s.state(1, false);
        s.step();
        EXPECT_NE(trailer.Pvt.rza, 0.0);
        EXPECT_NE(trailer.Drw.rya, 0.0);
        set3(trailer.Pvt.BdyRel.pos, 0, 0, 0);
        set3(trailer.Drw.BdyRel.pos, 0, 0, 0);
    }
    for (unsigned seed : {1u, 2u, 3u}) {
        s.state(seed, false);
        s.step();
        const std::vector<double> a = s.acc();
        for (int i = 0; i < s.n; i++)
            EXPECT_NEAR(a[i], i == 2 ? -9.806 : 0.0, 1e-9) << "row " << i;
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(trailer.Fr1.alpha_0[k], 0, 1e-9);
            for (int i = 0; i < s.V.nWheels; i++)
                EXPECT_NEAR(trailer.pSuspMod[i]->a_0[k], k == 2 ? -9.806 : 0.0, 1e-9) << "carrier " << i;
            EXPECT_NEAR(trailer.Hitch.a_0[k], k == 2 ? -9.806 : 0.0, 1e-9);
            EXPECT_NEAR(trailer.Hitch2.a_0[k], k == 2 ? -9.806 : 0.0, 1e-9);
        }
    }
}

TEST_P(TrailerEquations, MassMatrixIsTheKineticEnergysHessianWithTheVariantsFixedCells)
{
    Trl s(GetParam(), trailer, 0);
    const int n = s.n;
    s.state(7);
    s.step();
    std::vector<double> A(n * n);
    double scale = 0;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            A[i * n + j] = s.A(i, j);
            scale = std::max(scale, std::fabs(A[i * n + j]));
        }
    auto energy = [&](int i, int j) {
        std::vector<double> e(n, 0.0);
        e[i] += 1;
        if (j >= 0)
            e[j] += 1;
        s.rates(e);
        s.V.kin(&trailer);
        return kinetic(s);
    };
    std::vector<double> T(n);
    for (int i = 0; i < n; i++)
        T[i] = energy(i, -1);
    for (int i = 0; i < n; i++)
        for (int j = 0; j <= i; j++) {
            const double hess = i == j ? 2 * T[i] : energy(i, j) - T[i] - T[j];
            EXPECT_NEAR(A[i * n + j], hess, 1e-11 * scale) << "(" << i << ", " << j << ")";
        }
    double M = 1800 + 120 + 300;
    for (int i = 0; i < s.V.nWheels; i++)
        M += 40 + i;
    if (s.V.drawbar)
        M += 150 + 40;
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(s.A(k, k), M, 1e-9);
    // Cells zero in every state, stored as exact zeros.
    std::vector<std::pair<int, int>> zeros = {{1, 0}, {2, 0}, {2, 1}, {5, 2}};
    for (int i = 0; i < s.V.nWheels; i++)
        for (int k = 0; k < i; k++)
            zeros.push_back({s.V.wheelRow(i), s.V.wheelRow(k)});
    if (s.V.drawbar) {
        for (int k = 0; k < 3; k++)
            zeros.push_back({7, k}); // the drawbar's mass sits on its axis
        for (int i = 0; i < s.V.nWheels; i++) {
            zeros.push_back({s.V.wheelRow(i), 7}); // no carrier turns with the drawbar
            if (i >= 2)
                zeros.push_back({s.V.wheelRow(i), 6}); // nor behind the turntable with it
        }
        // The drawbar's row holds its inertia about its axis and nothing else.
        double J[3][3], e[3], Je[3];
        for (int a = 0; a < 3; a++) {
            e[a] = trailer.Pvt.Tr2Fr0[a][1];
            for (int b = 0; b < 3; b++) {
                J[a][b] = 0;
                for (int k = 0; k < 3; k++)
                    for (int l = 0; l < 3; l++)
                        J[a][b] += trailer.Drw.Tr2Fr0[a][k] * trailer.Drw.BdyRel.I[k][l] * trailer.Drw.Tr2Fr0[b][l];
            }
        }
        mulMV(J, e, Je);
        EXPECT_NEAR(s.A(7, 7), e[0] * Je[0] + e[1] * Je[1] + e[2] * Je[2], 1e-12 * scale);
    }
    for (const auto &z : zeros)
        EXPECT_EQ(trailer.A[z.first * 14 + z.second], 0.0) << z.first << ", " << z.second;
}

// At zero angles the rows 3 to 5 against 0 to 2 are the cross-product matrix of the first mass
// moment S about the Fr1 origin.
TEST_P(TrailerEquations, AtZeroAnglesTheRotationRowsHoldTheMassMoment)
{
    Trl s(GetParam(), trailer, 0);
    s.state(4);
    for (int i = 3; i < s.V.wheelRow(0); i++)
        *s.q[i] = 0;
    s.step();
    double S[3] = {0, 0, 0};
    auto add = [&](double mass, const double *p) {
        for (int k = 0; k < 3; k++)
            S[k] += mass * p[k];
    };
    add(trailer.Body.mass, trailer.Body_pos_1);
    add(trailer.TrimLoad.mass, trailer.TrimLoad_pos_1);
    add(trailer.TrailerLoad.mass, trailer.TrailerLoad.pos);
    for (int i = 0; i < s.V.nWheels; i++) { // a carrier at its origin, from the Fr1 origin
        const double *c = trailer.pSuspMod[i]->t_0, *t = trailer.Fr1.t_0;
        const double p[3] = {c[0] - t[0], c[1] - t[1], c[2] - t[2]};
        add(trailer.pSuspMod[i]->WCBdy.mass, p);
    }
    if (s.V.drawbar) {
        const double *P = trailer.Pvt.JointPos, *D = trailer.Drw.JointPos;
        const double d[3] = {P[0] + D[0], P[1] + D[1], P[2] + D[2]};
        add(trailer.Pvt.BdyRel.mass, P);
        add(trailer.Drw.BdyRel.mass, d);
    }
    const double expected[3][3] = {{0, -S[2], S[1]}, {S[2], 0, -S[0]}, {-S[1], S[0], 0}};
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(s.A(3 + r, c), expected[r][c], 1e-9) << 3 + r << ", " << c;
}

// Each input of the record: its change of B equals its power at each unit rate, with the point
// velocities from the kinematics' outputs (a drawbar trailer's hitch moves with its drawbar).
TEST_P(TrailerEquations, EveryLoadOfTheRecordEntersByItsVirtualWork)
{
    Trl s(GetParam(), trailer, 0, 0.0);
    const int n = s.n;
    s.state(5, false);
    tTrailerModel &tr = trailer;
    set3(tr.Hitch.FrcPos, 0.3, -0.1, 0.35);
    set3(tr.Hitch2.FrcPos, -6.1, 0.2, 0.5);
    set3(tr.Aero.IF.PoA_1, -3.0, 0.1, 1.6);
    set3(tr.VirtualFrcPos, -2.5, -0.4, 0.7);
    s.step();
    const std::vector<double> B0(tr.B, tr.B + n);
    enum Kind {
        HitchForce,
        HitchTorque,
        Fr0Force,
        Fr1Force,
        Fr0Torque,
        Fr1Torque,
        CarrierForce,
        CarrierTorque,
        Gen,
        JointTorque,
        JointWeight
    };
    struct Input {
        const char *name;
        double *v;
        Kind kind;
        const double *point;
        int wheel; // the carrier, or the joint's row
    };
    std::vector<Input> inputs = {
        {"Hitch.Frc2Tr_0", tr.Hitch.Frc2Tr_0, HitchForce, tr.Hitch.FrcPos, -1},
        {"Hitch.Trq2Tr_0", tr.Hitch.Trq2Tr_0, HitchTorque, nullptr, -1},
        {"Hitch2.Frc2Tr_0", tr.Hitch2.Frc2Tr_0, Fr0Force, tr.Hitch2.FrcPos, -1},
        {"Hitch2.Trq2Tr_0", tr.Hitch2.Trq2Tr_0, Fr0Torque, nullptr, -1},
        {"Aero.Frc_1", tr.Aero.IF.Frc_1, Fr1Force, tr.Aero.IF.PoA_1, -1},
        {"Aero.Trq_1", tr.Aero.IF.Trq_1, Fr1Torque, nullptr, -1},
        {"VirtFrc_1", tr.VirtFrc_1, Fr1Force, tr.VirtualFrcPos, -1},
        {"VirtTrq_1", tr.VirtTrq_1, Fr1Torque, nullptr, -1},
        {"FL Frc2C_2", tr.pSuspMod[0]->Frc2C_2, CarrierForce, nullptr, 0},
        {"FR Trq2C_2", tr.pSuspMod[1]->Trq2C_2, CarrierTorque, nullptr, 1},
        {"last wheel's GenFrc", tr.pSuspMod[s.V.nWheels - 1]->GenFrc, Gen, nullptr, s.V.nWheels - 1},
    };
    if (s.V.drawbar) {
        inputs.push_back({"Pvt.Trq", &tr.Pvt.Trq, JointTorque, nullptr, 6});
        inputs.push_back({"Drw.Trq", &tr.Drw.Trq, JointTorque, nullptr, 7});
        inputs.push_back({"Pvt weight", &tr.Pvt.BdyRel.weight, JointWeight, tr.Pvt.BdyRel.pos, 6});
        inputs.push_back({"Drw weight", &tr.Drw.BdyRel.weight, JointWeight, tr.Drw.BdyRel.pos, 7});
    }
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1, 1);
    for (const Input &in : inputs) {
        SCOPED_TRACE(in.name);
        const bool scalar = in.kind == Gen || in.kind == JointTorque || in.kind == JointWeight;
        double val[3] = {100 * u(rng), 100 * u(rng), 100 * u(rng)};
        if (scalar)
            val[1] = val[2] = 0;
        for (int k = 0; k < (scalar ? 1 : 3); k++)
            in.v[k] = val[k];
        s.step();
        std::vector<double> dB(n);
        for (int i = 0; i < n; i++)
            dB[i] = tr.B[i] - B0[i];
        for (int k = 0; k < (scalar ? 1 : 3); k++)
            in.v[k] = 0;
        const tBdyFrame &F = tr.Fr1;
        for (int i = 0; i < n; i++) {
            std::vector<double> e(n, 0.0);
            e[i] = 1;
            s.rates(e);
            s.V.kin(&tr);
            double power = 0, v[3], f0[3];
            const tSuspMod *m = in.kind == CarrierForce || in.kind == CarrierTorque ? tr.pSuspMod[in.wheel] : nullptr;
            const bool onDrawbar = s.V.drawbar;
            switch (in.kind) {
            case HitchForce:
            case HitchTorque: {
                // On the drawbar for drawbar trailers, on Fr1 otherwise.
                const double *v0 = F.v_0, *w = F.omega_0;
                const double(*R)[3] = F.Tr2Fr0;
                JointMotion j(tr);
                if (onDrawbar) {
                    v0 = j.vD;
                    w = j.wD;
                    R = tr.Drw.Tr2Fr0;
                }
                pointVel(v0, w, R, in.point, v);
                for (int a = 0; a < 3; a++)
                    power += val[a] * (in.kind == HitchForce ? v[a] : w[a]);
                break;
            }
            case Fr0Force:
            case Fr1Force:
                for (int a = 0; a < 3; a++) {
                    f0[a] = in.kind == Fr0Force ? val[a] : 0;
                    for (int b = 0; b < 3 && in.kind == Fr1Force; b++)
                        f0[a] += F.Tr2Fr0[a][b] * val[b];
                }
                pointVel(F.v_0, F.omega_0, F.Tr2Fr0, in.point, v);
                for (int a = 0; a < 3; a++)
                    power += f0[a] * v[a];
                break;
            case Fr0Torque:
            case Fr1Torque:
                for (int a = 0; a < 3; a++) {
                    f0[a] = in.kind == Fr0Torque ? val[a] : 0;
                    for (int b = 0; b < 3 && in.kind == Fr1Torque; b++)
                        f0[a] += F.Tr2Fr0[a][b] * val[b];
                    power += f0[a] * F.omega_0[a];
                }
                break;
            case CarrierForce:
            case CarrierTorque:
                for (int a = 0; a < 3; a++) {
                    f0[a] = 0;
                    for (int b = 0; b < 3; b++)
                        f0[a] += m->Tr2Fr0[a][b] * val[b];
                    power += f0[a] * (in.kind == CarrierForce ? m->v_0[a] : m->omega_0[a]);
                }
                break;
            case Gen: power = i == s.V.wheelRow(in.wheel) ? val[0] : 0; break;
            case JointTorque: power = i == in.wheel ? val[0] : 0; break;
            case JointWeight: {
                // The weight acts at the centre of mass, apart from the mass on the joint.
                JointMotion j(tr);
                if (in.wheel == 6)
                    pointVel(j.vP, j.wP, tr.Pvt.Tr2Fr0, in.point, v);
                else
                    pointVel(j.vD, j.wD, tr.Drw.Tr2Fr0, in.point, v);
                power = val[0] * v[2];
                break;
            }
            }
            EXPECT_NEAR(dB[i], power, 1e-9 * 100) << "row " << i;
        }
        s.rates(std::vector<double>(n, 0.0));
    }
}

// The accelerations written into the record (Fr1, the coupling points, the carriers) are the time
// derivatives of the velocities the kinematics give, along the motion the solution describes.
TEST_P(TrailerEquations, WrittenAccelerationsAreTheVelocitiesRatesOfChange)
{
    Trl s(GetParam(), trailer, 0);
    const int n = s.n;
    s.state(12);
    set3(trailer.Hitch.Frc2Tr_0, 500, -300, 800); // some loads, so that every row accelerates
    trailer.pSuspMod[0]->GenFrc[0] = 2000;
    s.step();
    std::vector<double> q(n), qp(n), qpp = s.acc();
    for (int i = 0; i < n; i++) {
        q[i] = *s.q[i];
        qp[i] = *s.qp[i];
    }
    struct Out {
        const double *vel, *acc;
    };
    std::vector<Out> outs = {{trailer.Fr1.omega_0, trailer.Fr1.alpha_0},
                             {trailer.Hitch.v_0, trailer.Hitch.a_0},
                             {trailer.Hitch2.v_0, trailer.Hitch2.a_0}};
    for (int i = 0; i < s.V.nWheels; i++) {
        outs.push_back({trailer.pSuspMod[i]->v_0, trailer.pSuspMod[i]->a_0});
        outs.push_back({trailer.pSuspMod[i]->omega_0, trailer.pSuspMod[i]->alpha_0});
    }
    std::vector<double> acc;
    for (const Out &o : outs)
        acc.insert(acc.end(), o.acc, o.acc + 3);
    const double h = 1e-5;
    std::vector<double> vel[2];
    for (int side = 0; side < 2; side++) {
        const double d = side == 0 ? -h : h;
        for (int i = 0; i < n; i++) {
            *s.q[i] = q[i] + d * qp[i] + 0.5 * d * d * qpp[i];
            *s.qp[i] = qp[i] + d * qpp[i];
        }
        carrierJoints(trailer, s.V.nWheels);
        s.V.kin(&trailer);
        for (const Out &o : outs)
            vel[side].insert(vel[side].end(), o.vel, o.vel + 3);
    }
    for (size_t k = 0; k < acc.size(); k++)
        EXPECT_NEAR(acc[k], (vel[1][k] - vel[0][k]) / (2 * h), 1e-5 * (1 + std::fabs(acc[k])))
            << "output " << k / 3 << ", component " << k % 3;
}

// The coupling points' kinematic positions enter neither A nor B: the hitch force acts at its own
// point; only the points' motion changes.
TEST_P(TrailerEquations, CouplingPointsEnterNeitherAnorB)
{
    Trl s(GetParam(), trailer, 0);
    s.state(13);
    s.step();
    const std::vector<double> A0(trailer.A, trailer.A + 14 * 14), B0(trailer.B, trailer.B + 14);
    const std::vector<double> t0(trailer.Hitch.t_0, trailer.Hitch.t_0 + 3),
        t20(trailer.Hitch2.t_0, trailer.Hitch2.t_0 + 3);
    set3(trailer.Hitch.pos, 0.7, -0.3, 0.2);
    set3(trailer.Hitch2.pos, -7.0, 0.4, 0.9);
    s.step();
    EXPECT_EQ(std::vector<double>(trailer.A, trailer.A + 14 * 14), A0);
    EXPECT_EQ(std::vector<double>(trailer.B, trailer.B + 14), B0);
    EXPECT_NE(std::vector<double>(trailer.Hitch.t_0, trailer.Hitch.t_0 + 3), t0);
    EXPECT_NE(std::vector<double>(trailer.Hitch2.t_0, trailer.Hitch2.t_0 + 3), t20);
}

TEST_P(TrailerEquations, WritesTheLowerTriangleOfItsRowsAndNothingElse)
{
    Trl s(GetParam(), trailer, 0);
    s.state(9);
    const double sentinel = 12345.678;
    for (double &a : trailer.A)
        a = sentinel;
    for (double &b : trailer.B)
        b = sentinel;
    s.step();
    for (int i = 0; i < 14; i++) {
        for (int j = 0; j < 14; j++) {
            if (i < s.n && j <= i)
                EXPECT_NE(trailer.A[i * 14 + j], sentinel) << i << ", " << j;
            else
                EXPECT_EQ(trailer.A[i * 14 + j], sentinel) << i << ", " << j;
        }
        EXPECT_EQ(trailer.B[i] != sentinel, i < s.n) << i;
    }
}

// Each instance has its own equations: the kinematics of one between the kinematics and the
// dynamics of the other change nothing of the other's results.
TEST_P(TrailerEquations, TwoInstancesSteppedInterleavedGiveEachItsResultsAlone)
{
    const Variant &V = GetParam();
    auto results = [](const Trl &s) {
        std::vector<double> r(s.tr.A, s.tr.A + 14 * 14);
        r.insert(r.end(), s.tr.B, s.tr.B + 14);
        for (double a : s.acc())
            r.push_back(a);
        for (int i = 0; i < s.V.nWheels; i++)
            r.insert(r.end(), s.tr.pSuspMod[i]->a_0, s.tr.pSuspMod[i]->a_0 + 3);
        return r;
    };
    std::vector<double> alone1, alone2;
    {
        Trl one(V, trailer, 0);
        one.state(21);
        one.step();
        alone1 = results(one);
    }
    {
        Trl two(V, trailer2, 1, -9.806, 1.7);
        two.state(22);
        two.step();
        alone2 = results(two);
    }
    Trl one(V, trailer, 0), two(V, trailer2, 1, -9.806, 1.7);
    one.state(21);
    two.state(22);
    V.kin(&trailer);
    V.kin(&trailer2);
    V.dyn(&trailer);
    V.dyn(&trailer2);
    EXPECT_EQ(results(one), alone1);
    EXPECT_EQ(results(two), alone2);
}

// The carrier motion the suspension adds to the carriers' velocities after the kinematics enters
// neither A nor B, nor any other output the kinematics wrote.
TEST_P(TrailerEquations, OutputsChangedAfterTheKinematicsDoNotReachTheDynamics)
{
    Trl s(GetParam(), trailer, 0);
    s.state(45);
    s.step();
    const std::vector<double> A(trailer.A, trailer.A + 14 * 14), B(trailer.B, trailer.B + s.n), qpp = s.acc();
    s.V.kin(&trailer);
    for (int i = 0; i < s.V.nWheels; i++) {
        tSuspMod &m = *trailer.pSuspMod[i];
        for (double *x : {m.t_0, m.v_0, m.omega_0})
            for (int k = 0; k < 3; k++)
                x[k] += 0.25 + k;
        m.Tr2Fr0[0][1] += 0.5;
    }
    for (double *x :
         {trailer.Fr1.omega_0, trailer.Hitch.t_0, trailer.Hitch.v_0, trailer.Hitch2.t_0, trailer.Hitch2.v_0})
        for (int k = 0; k < 3; k++)
            x[k] += 0.25 + k;
    trailer.Fr1.Tr2Fr0[0][1] += 0.5;
    s.V.dyn(&trailer);
    EXPECT_EQ(memcmp(trailer.A, A.data(), A.size() * sizeof(double)), 0);
    EXPECT_EQ(memcmp(trailer.B, B.data(), B.size() * sizeof(double)), 0);
    const std::vector<double> again = s.acc();
    EXPECT_EQ(memcmp(again.data(), qpp.data(), qpp.size() * sizeof(double)), 0);
}

// A second dynamics call on the unchanged instance repeats the first bit for bit, whatever the
// accelerations held in between.
TEST_P(TrailerEquations, ASecondDynamicsCallRepeatsTheFirst)
{
    Trl s(GetParam(), trailer, 0);
    s.state(43);
    s.step();
    auto outputs = [&] {
        std::vector<double> v(trailer.A, trailer.A + 14 * 14);
        v.insert(v.end(), trailer.B, trailer.B + s.n);
        const std::vector<double> a = s.acc();
        v.insert(v.end(), a.begin(), a.end());
        for (const double *x : {trailer.Fr1.alpha_0, trailer.Hitch.a_0, trailer.Hitch2.a_0})
            v.insert(v.end(), x, x + 3);
        for (int i = 0; i < s.V.nWheels; i++)
            for (const double *x : {trailer.pSuspMod[i]->a_0, trailer.pSuspMod[i]->alpha_0})
                v.insert(v.end(), x, x + 3);
        return v;
    };
    const std::vector<double> first = outputs();
    for (int i = 0; i < s.n; i++)
        *s.qpp[i] = 1e3;
    s.V.dyn(&trailer);
    const std::vector<double> second = outputs();
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(memcmp(first.data(), second.data(), first.size() * sizeof(double)), 0);
}

TEST_P(TrailerEquations, FrameOperationGivesTheKinematicsRotation)
{
    Trl s(GetParam(), trailer, 0);
    for (unsigned seed : {31u, 32u}) {
        s.state(seed);
        s.V.kin(&trailer);
        double T[3][3];
        memcpy(T, trailer.Fr1.Tr2Fr0, sizeof T);
        memset(trailer.Fr1.Tr2Fr0, 0, sizeof T);
        s.V.fr1(&trailer);
        for (int a = 0; a < 3; a++)
            for (int b = 0; b < 3; b++)
                EXPECT_NEAR(trailer.Fr1.Tr2Fr0[a][b], T[a][b], 1e-15);
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, TrailerEquations, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant> &i) { return std::string(i.param.name); });

// A drawbar trailer's turntable and drawbar turn as their joints say: at rest with all angles zero
// but the turntable's a quarter turn, the drawbar joint, the hitch and the front carriers turn
// about the turntable's joint while the rear carriers and the rear coupling point stay; the
// drawbar's pitch lowers the hitch, which lies ahead of its joint.
TEST(DrawbarKinematics, TheJointsMoveOnlyWhatHangsOnThem)
{
    Trl s(kVariants[3], trailer, 0);
    s.state(1, false);
    for (int i = 0; i < s.n; i++)
        *s.q[i] = 0;
    carrierJoints(trailer, 4);
    s.V.kin(&trailer);
    const std::vector<double> rear(trailer.pSuspMod[2]->t_0, trailer.pSuspMod[2]->t_0 + 3);
    const std::vector<double> hitch2(trailer.Hitch2.t_0, trailer.Hitch2.t_0 + 3);
    const double *P = trailer.Pvt.JointPos, *D = trailer.Drw.JointPos, *H = trailer.Hitch.pos;
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(trailer.Hitch.t_0[k], P[k] + D[k] + H[k], 1e-12);
    trailer.Pvt.rz = M_PI / 2;
    s.V.kin(&trailer);
    const double rel[3] = {D[0] + H[0], D[1] + H[1], D[2] + H[2]};
    EXPECT_NEAR(trailer.Hitch.t_0[0], P[0] - rel[1], 1e-12);
    EXPECT_NEAR(trailer.Hitch.t_0[1], P[1] + rel[0], 1e-12);
    EXPECT_NEAR(trailer.Hitch.t_0[2], P[2] + rel[2], 1e-12);
    const double *fl = trailer.pSuspMod[0]->DesignPos;
    EXPECT_NEAR(trailer.pSuspMod[0]->t_0[0], P[0] - fl[1], 1e-12);
    EXPECT_NEAR(trailer.pSuspMod[0]->t_0[1], P[1] + fl[0], 1e-12);
    EXPECT_EQ(std::vector<double>(trailer.pSuspMod[2]->t_0, trailer.pSuspMod[2]->t_0 + 3), rear);
    EXPECT_EQ(std::vector<double>(trailer.Hitch2.t_0, trailer.Hitch2.t_0 + 3), hitch2);
    trailer.Pvt.rz = 0;
    const double beta = 0.2;
    trailer.Drw.ry = beta;
    s.V.kin(&trailer);
    EXPECT_NEAR(trailer.Hitch.t_0[0], P[0] + D[0] + H[0] * std::cos(beta), 1e-12);
    EXPECT_NEAR(trailer.Hitch.t_0[2], P[2] + D[2] - H[0] * std::sin(beta), 1e-12);
}

// Each joint rate alone, all angles zero: the drawbar's rate moves the hitch alone, about the
// turntable's y axis; the turntable's turns the front carriers, the drawbar joint and the hitch
// about the body's z axis and leaves the rear carriers and the body still.
TEST(DrawbarKinematics, EachJointRateMovesWhatHangsOnIt)
{
    for (const Variant *v : {&kVariants[3], &kVariants[4]}) {
        SCOPED_TRACE(v->name);
        Trl s(*v, trailer, 0);
        s.state(1, false);
        for (int i = 0; i < s.n; i++)
            *s.q[i] = 0;
        carrierJoints(trailer, v->nWheels);
        const double *D = trailer.Drw.JointPos, *H = trailer.Hitch.pos;
        const double ez[3] = {0, 0, 1}, ey[3] = {0, 1, 0};
        trailer.Drw.ryv = 0.5;
        s.V.kin(&trailer);
        double expect[3];
        cross(ey, H, expect);
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(trailer.Hitch.v_0[k], 0.5 * expect[k], 1e-12);
            EXPECT_EQ(trailer.Fr1.omega_0[k], 0.0);
            for (int w = 0; w < v->nWheels; w++) {
                EXPECT_EQ(trailer.pSuspMod[w]->v_0[k], 0.0);
                EXPECT_EQ(trailer.pSuspMod[w]->omega_0[k], 0.0);
            }
        }
        trailer.Drw.ryv = 0;
        trailer.Pvt.rzv = 0.4;
        set3(trailer.Fr1.v_0, 10, 0, 0);
        s.V.kin(&trailer);
        const double lever[3] = {D[0] + H[0], D[1] + H[1], D[2] + H[2]};
        cross(ez, lever, expect);
        double fl[3];
        cross(ez, trailer.pSuspMod[0]->DesignPos, fl);
        for (int k = 0; k < 3; k++) {
            const double v0 = trailer.Fr1.v_0[k];
            EXPECT_NEAR(trailer.Hitch.v_0[k], v0 + 0.4 * expect[k], 1e-12);
            EXPECT_NEAR(trailer.pSuspMod[0]->v_0[k], v0 + 0.4 * fl[k], 1e-12);
            EXPECT_NEAR(trailer.pSuspMod[0]->omega_0[k], 0.4 * ez[k], 1e-12);
            for (int w = 2; w < v->nWheels; w++) {
                EXPECT_EQ(trailer.pSuspMod[w]->v_0[k], v0);
                EXPECT_EQ(trailer.pSuspMod[w]->omega_0[k], 0.0);
            }
            EXPECT_EQ(trailer.Hitch2.v_0[k], v0);
        }
    }
}

// A trailer without mass has no accelerations: the dynamics say so once, naming the trailer and the
// row, and keep saying nothing more; the other trailer's equations are not concerned.
TEST(TrailerEquationsSingular, NonFiniteAccelerationsAreReportedOncePerInstance)
{
    vqtest::LogCapture log;
    Trl s(kVariants[1], trailer, 0, -9.806, 0.0);
    Trl ok(kVariants[1], trailer2, 1);
    trailer.TrimLoad = trailer.TrailerLoad = body(0, 0, 0, 0);
    trailer.Body.I[0][0] = trailer.Body.I[1][1] = trailer.Body.I[2][2] = trailer.Body.I[0][1] = trailer.Body.I[1][0] =
        0;
    for (int i = 0; i < 4; i++)
        trailer.pSuspMod[i]->WCBdy = body(0, 0, 0, 0);
    s.state(2);
    ok.state(3);
    for (int k = 0; k < 3; k++) {
        s.step();
        ok.step();
    }
    const std::vector<std::string> problems = log.problems();
    ASSERT_EQ(problems.size(), 1u) << ::testing::PrintToString(problems);
    EXPECT_NE(problems[0].find("E2 Trailer: the body equations of 'Semi_2Axle' give a non-finite acceleration in row"),
              std::string::npos)
        << problems[0];
    EXPECT_FALSE(std::isfinite(trailer.Fr1.a_0[0]));
    for (double a : ok.acc())
        EXPECT_TRUE(std::isfinite(a));
}

} // namespace
