// The two-axle semitrailer's body equations on the trailer instance: free fall at any pose, the
// mass matrix against the kinetic energy of the instance's bodies with the cells the variant fixes,
// every load of the instance record against its virtual work, the coupling points, the cells of the
// record the dynamics leave alone, two instances stepped interleaved against each alone, the frame
// operation, and a singular trailer reported once.
#include "Trailer.h"
#include "TrailerMV.h"

#include "common/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kN = 10;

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

// Carrier joints whose records follow from q0 exactly: a straight travel and a turn about a fixed
// axis, so no remaining accelerations.
void carrierJoints(tTrailerModel &tr)
{
    for (int i = 0; i < 4; i++) {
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

// The coordinates of the instance in the order of the rows.
struct Rows {
    double *q[kN], *qp[kN], *qpp[kN];
    explicit Rows(tTrailerModel &tr)
    {
        tBdyFrame &F = tr.Fr1;
        const int angle[3] = {0, 1, 2};
        for (int k = 0; k < 3; k++) {
            q[k] = &F.t_0[k], qp[k] = &F.v_0[k], qpp[k] = &F.a_0[k];
            q[3 + k] = &F.r_zyx[angle[k]], qp[3 + k] = &F.rv_zyx[angle[k]], qpp[3 + k] = &F.ra_zyx[angle[k]];
        }
        for (int i = 0; i < 4; i++) {
            tSuspMod &m = *tr.pSuspMod[i];
            q[6 + i] = &m.q0, qp[6 + i] = &m.q0p, qpp[6 + i] = &m.q0pp;
        }
    }
};

// A trailer instance with distinct bodies everywhere and its equations built.
struct Semi {
    tTrailerModel &tr;
    explicit Semi(tTrailerModel &t, int index, double weightPerKg = -9.806, double scale = 1.0) : tr(t)
    {
        Trailer_MV_Delete(&tr);
        memset(&tr, 0, sizeof tr);
        tr.Index = index;
        Trailer_ArraysInit(&tr);
        const double w = weightPerKg;
        tr.Body = body(1800 * scale, 1500, 6000, 6400, 30, w);
        set3(tr.Body_pos_1, -4.3, 0.04, 0.9);
        tr.TrimLoad = body(120, 20, 40, 45, 0, w);
        set3(tr.TrimLoad_pos_1, -2.0, -0.3, 1.1);
        tr.TrailerLoad = body(300, 60, 90, 100, -4, w);
        set3(tr.TrailerLoad.pos, -5.1, 0.2, 1.2);
        const double xs[4] = {-4.2, -4.2, -5.0, -5.0}, ys[4] = {0.9, -0.9, 0.9, -0.9};
        for (int i = 0; i < 4; i++) {
            tSuspMod &m = *tr.pSuspMod[i];
            const double side = i % 2 == 0 ? 1 : -1;
            set3(m.DesignPos, xs[i], ys[i], 0.3);
            set3(m.Jnt.TrnDir, 0.02, 0.04 * side, 1.0);
            set3(m.Jnt.RotDir, 0.25 * side, 0.05, 0.15 * side);
            m.WCBdy = body(40 + i, 0.6, 1.2, 0.6, 0, w);
        }
        set3(tr.Hitch.pos, 0.1, 0.0, 0.4);
        set3(tr.Hitch2.pos, -6.0, 0.05, 0.45);
        EXPECT_EQ(Trailer_Semi2Axle_MV_New(&tr), 0);
    }
    ~Semi() { Trailer_MV_Delete(&tr); }

    void state(unsigned seed, bool rates = true, double pitchScale = 1.0)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(-1, 1);
        Rows r(tr);
        for (int i = 0; i < kN; i++) {
            const double s = i < 3 ? 5.0 : i < 6 ? 0.3 : 0.04;
            *r.q[i] = s * u(rng) * (i == 4 ? pitchScale : 1.0);
            *r.qp[i] = rates ? 2 * s * u(rng) : 0.0;
        }
        carrierJoints(tr);
    }
    void rates(const std::vector<double> &qp)
    {
        Rows r(tr);
        for (int i = 0; i < kN; i++)
            *r.qp[i] = qp[i];
    }
    void step()
    {
        Trailer_Semi2Axle_MV_Kin_Calc(&tr);
        Trailer_Semi2Axle_MV_Dyn_Calc(&tr);
    }
    double A(int i, int j) const { return i >= j ? tr.A[i * 14 + j] : tr.A[j * 14 + i]; }
    std::vector<double> acc()
    {
        Rows r(tr);
        std::vector<double> a(kN);
        for (int i = 0; i < kN; i++)
            a[i] = *r.qpp[i];
        return a;
    }
};

// Velocity of a point fixed to a frame given by its outputs (origin velocity, angular velocity,
// axes), the point in the frame's axes.
void pointVel(const double v0[3], const double w[3], const double R[3][3], const double *p, double v[3])
{
    double r[3] = {0, 0, 0};
    for (int a = 0; a < 3; a++)
        for (int b = 0; b < 3 && p != nullptr; b++)
            r[a] += R[a][b] * p[b];
    v[0] = v0[0] + w[1] * r[2] - w[2] * r[1];
    v[1] = v0[1] + w[2] * r[0] - w[0] * r[2];
    v[2] = v0[2] + w[0] * r[1] - w[1] * r[0];
}

// The kinetic energy of the trailer's seven bodies from the kinematics' outputs alone.
double kinetic(tTrailerModel &tr)
{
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
    for (int i = 0; i < 4; i++) {
        const tSuspMod &m = *tr.pSuspMod[i];
        add(m.WCBdy, m.v_0, m.omega_0, m.Tr2Fr0, nullptr);
    }
    return ke;
}

TEST(Semi2AxleEquations, FreeFallAtAnyPose)
{
    Semi s(trailer, 0);
    for (unsigned seed : {1u, 2u, 3u}) {
        s.state(seed, false);
        s.step();
        const std::vector<double> a = s.acc();
        for (int i = 0; i < kN; i++)
            EXPECT_NEAR(a[i], i == 2 ? -9.806 : 0.0, 1e-9) << "row " << i;
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(trailer.Fr1.alpha_0[k], 0, 1e-9);
            for (int i = 0; i < 4; i++)
                EXPECT_NEAR(trailer.pSuspMod[i]->a_0[k], k == 2 ? -9.806 : 0.0, 1e-9) << "carrier " << i;
            EXPECT_NEAR(trailer.Hitch.a_0[k], k == 2 ? -9.806 : 0.0, 1e-9);
            EXPECT_NEAR(trailer.Hitch2.a_0[k], k == 2 ? -9.806 : 0.0, 1e-9);
        }
    }
}

TEST(Semi2AxleEquations, MassMatrixIsTheKineticEnergysHessianWithTheVariantsFixedCells)
{
    Semi s(trailer, 0);
    s.state(7);
    s.step();
    std::vector<double> A(kN * kN);
    double scale = 0;
    for (int i = 0; i < kN; i++)
        for (int j = 0; j < kN; j++) {
            A[i * kN + j] = s.A(i, j);
            scale = std::max(scale, std::fabs(A[i * kN + j]));
        }
    auto energy = [&](int i, int j) {
        std::vector<double> e(kN, 0.0);
        e[i] += 1;
        if (j >= 0)
            e[j] += 1;
        s.rates(e);
        Trailer_Semi2Axle_MV_Kin_Calc(&trailer);
        return kinetic(trailer);
    };
    std::vector<double> T(kN);
    for (int i = 0; i < kN; i++)
        T[i] = energy(i, -1);
    for (int i = 0; i < kN; i++)
        for (int j = 0; j <= i; j++) {
            const double hess = i == j ? 2 * T[i] : energy(i, j) - T[i] - T[j];
            EXPECT_NEAR(A[i * kN + j], hess, 1e-11 * scale) << "(" << i << ", " << j << ")";
        }
    const double M = 1800 + 120 + 300 + 40 + 41 + 42 + 43;
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(s.A(k, k), M, 1e-9);
    const int zeros[][2] = {{1, 0}, {2, 0}, {2, 1}, {5, 2}, {7, 6}, {8, 6}, {8, 7}, {9, 6}, {9, 7}, {9, 8}};
    for (const auto &z : zeros)
        EXPECT_EQ(trailer.A[z[0] * 14 + z[1]], 0.0) << z[0] << ", " << z[1];
}

// At zero angles the rows 3 to 5 against 0 to 2 are the cross-product matrix of the first mass
// moment S about the Fr1 origin.
TEST(Semi2AxleEquations, AtZeroAnglesTheRotationRowsHoldTheMassMoment)
{
    Semi s(trailer, 0);
    s.state(4);
    for (int k = 0; k < 3; k++)
        trailer.Fr1.r_zyx[k] = 0;
    s.step();
    double S[3] = {0, 0, 0};
    auto add = [&](const tBdy &b, const double *p) {
        for (int k = 0; k < 3; k++)
            S[k] += b.mass * p[k];
    };
    add(trailer.Body, trailer.Body_pos_1);
    add(trailer.TrimLoad, trailer.TrimLoad_pos_1);
    add(trailer.TrailerLoad, trailer.TrailerLoad.pos);
    for (int i = 0; i < 4; i++) {   // a carrier at its origin, from the Fr1 origin
        const double *c = trailer.pSuspMod[i]->t_0, *t = trailer.Fr1.t_0;
        const double p[3] = {c[0] - t[0], c[1] - t[1], c[2] - t[2]};
        add(trailer.pSuspMod[i]->WCBdy, p);
    }
    const double expected[3][3] = {{0, -S[2], S[1]}, {S[2], 0, -S[0]}, {-S[1], S[0], 0}};
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(s.A(3 + r, c), expected[r][c], 1e-9) << 3 + r << ", " << c;
}

// Each input of the record: its change of B equals its power at each unit rate, with the point
// velocities from the kinematics' outputs.
TEST(Semi2AxleEquations, EveryLoadOfTheRecordEntersByItsVirtualWork)
{
    Semi s(trailer, 0, 0.0);
    s.state(5, false);
    tTrailerModel &tr = trailer;
    set3(tr.Hitch.FrcPos, 0.3, -0.1, 0.35);
    set3(tr.Hitch2.FrcPos, -6.1, 0.2, 0.5);
    set3(tr.Aero.IF.PoA_1, -3.0, 0.1, 1.6);
    set3(tr.VirtualFrcPos, -2.5, -0.4, 0.7);
    s.step();
    const std::vector<double> B0(tr.B, tr.B + kN);
    enum Kind { Fr0Force, Fr1Force, Fr0Torque, Fr1Torque, CarrierForce, CarrierTorque, Gen };
    struct Input {
        const char *name;
        double *v;
        Kind kind;
        const double *point;
        int wheel;
    };
    const Input inputs[] = {
        {"Hitch.Frc2Tr_0", tr.Hitch.Frc2Tr_0, Fr0Force, tr.Hitch.FrcPos, -1},
        {"Hitch.Trq2Tr_0", tr.Hitch.Trq2Tr_0, Fr0Torque, nullptr, -1},
        {"Hitch2.Frc2Tr_0", tr.Hitch2.Frc2Tr_0, Fr0Force, tr.Hitch2.FrcPos, -1},
        {"Hitch2.Trq2Tr_0", tr.Hitch2.Trq2Tr_0, Fr0Torque, nullptr, -1},
        {"Aero.Frc_1", tr.Aero.IF.Frc_1, Fr1Force, tr.Aero.IF.PoA_1, -1},
        {"Aero.Trq_1", tr.Aero.IF.Trq_1, Fr1Torque, nullptr, -1},
        {"VirtFrc_1", tr.VirtFrc_1, Fr1Force, tr.VirtualFrcPos, -1},
        {"VirtTrq_1", tr.VirtTrq_1, Fr1Torque, nullptr, -1},
        {"RL Frc2C_2", tr.pSuspMod[2]->Frc2C_2, CarrierForce, nullptr, 2},
        {"FR Trq2C_2", tr.pSuspMod[1]->Trq2C_2, CarrierTorque, nullptr, 1},
        {"RR GenFrc", tr.pSuspMod[3]->GenFrc, Gen, nullptr, 3},
    };
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1, 1);
    for (const Input &in : inputs) {
        SCOPED_TRACE(in.name);
        double val[3] = {100 * u(rng), 100 * u(rng), 100 * u(rng)};
        if (in.kind == Gen)
            val[1] = val[2] = 0;
        for (int k = 0; k < 3; k++)
            in.v[k] = val[k];
        s.step();
        std::vector<double> dB(kN), dA(kN * kN);
        for (int i = 0; i < kN; i++)
            dB[i] = tr.B[i] - B0[i];
        for (int k = 0; k < 3; k++)
            in.v[k] = 0;
        const tBdyFrame &F = tr.Fr1;
        for (int i = 0; i < kN; i++) {
            std::vector<double> e(kN, 0.0);
            e[i] = 1;
            s.rates(e);
            Trailer_Semi2Axle_MV_Kin_Calc(&tr);
            double power = 0, v[3], f0[3];
            const tSuspMod *m = in.wheel >= 0 ? tr.pSuspMod[in.wheel] : nullptr;
            switch (in.kind) {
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
            case Gen: power = i == 6 + in.wheel ? val[0] : 0; break;
            }
            EXPECT_NEAR(dB[i], power, 1e-9 * 100) << "row " << i;
        }
        s.rates(std::vector<double>(kN, 0.0));
    }
}

// The coupling points move with Fr1 and enter neither A nor B; the accelerations written there are
// those of the points.
TEST(Semi2AxleEquations, CouplingPointsFollowTheBodyWithoutEnteringTheSystem)
{
    Semi s(trailer, 0);
    s.state(12);
    s.step();
    const std::vector<double> A0(trailer.A, trailer.A + 14 * 14), B0(trailer.B, trailer.B + 14);
    set3(trailer.Hitch.pos, 0.7, -0.3, 0.2);
    set3(trailer.Hitch2.pos, -7.0, 0.4, 0.9);
    s.step();
    EXPECT_EQ(std::vector<double>(trailer.A, trailer.A + 14 * 14), A0);
    EXPECT_EQ(std::vector<double>(trailer.B, trailer.B + 14), B0);
    const tBdyFrame &F = trailer.Fr1;
    for (const auto &pt : {std::make_pair(trailer.Hitch.pos, trailer.Hitch.t_0),
                           std::make_pair(trailer.Hitch2.pos, trailer.Hitch2.t_0)}) {
        double r[3], v[3], wr[3], wwr[3], ar[3];
        for (int a = 0; a < 3; a++)
            r[a] = F.Tr2Fr0[a][0] * pt.first[0] + F.Tr2Fr0[a][1] * pt.first[1] + F.Tr2Fr0[a][2] * pt.first[2];
        for (int a = 0; a < 3; a++)
            EXPECT_NEAR(pt.second[a], F.t_0[a] + r[a], 1e-12);
        pointVel(F.v_0, F.omega_0, F.Tr2Fr0, pt.first, v);
        const double *w = F.omega_0, *al = F.alpha_0;
        auto cross = [](const double *x, const double *y, double *o) {
            o[0] = x[1] * y[2] - x[2] * y[1];
            o[1] = x[2] * y[0] - x[0] * y[2];
            o[2] = x[0] * y[1] - x[1] * y[0];
        };
        cross(w, r, wr);
        cross(w, wr, wwr);
        cross(al, r, ar);
        const double *acc = pt.second == trailer.Hitch.t_0 ? trailer.Hitch.a_0 : trailer.Hitch2.a_0;
        const double *vel = pt.second == trailer.Hitch.t_0 ? trailer.Hitch.v_0 : trailer.Hitch2.v_0;
        for (int a = 0; a < 3; a++) {
            EXPECT_NEAR(vel[a], v[a], 1e-12);
            EXPECT_NEAR(acc[a], F.a_0[a] + ar[a] + wwr[a], 1e-9);
        }
    }
}

TEST(Semi2AxleEquations, WritesTheLowerTriangleOfTheFirstTenRowsAndNothingElse)
{
    Semi s(trailer, 0);
    s.state(9);
    const double sentinel = 12345.678;
    for (double &a : trailer.A)
        a = sentinel;
    for (double &b : trailer.B)
        b = sentinel;
    s.step();
    for (int i = 0; i < 14; i++) {
        for (int j = 0; j < 14; j++) {
            if (i < kN && j <= i)
                EXPECT_NE(trailer.A[i * 14 + j], sentinel) << i << ", " << j;
            else
                EXPECT_EQ(trailer.A[i * 14 + j], sentinel) << i << ", " << j;
        }
        EXPECT_EQ(trailer.B[i] != sentinel, i < kN) << i;
    }
}

// Each instance has its own equations: the kinematics of one between the kinematics and the
// dynamics of the other change nothing of the other's results.
TEST(Semi2AxleEquations, TwoInstancesSteppedInterleavedGiveEachItsResultsAlone)
{
    auto results = [](tTrailerModel &tr) {
        std::vector<double> r(tr.A, tr.A + 14 * 14);
        r.insert(r.end(), tr.B, tr.B + 14);
        Rows rows(tr);
        for (int i = 0; i < kN; i++)
            r.push_back(*rows.qpp[i]);
        for (int i = 0; i < 4; i++)
            r.insert(r.end(), tr.pSuspMod[i]->a_0, tr.pSuspMod[i]->a_0 + 3);
        return r;
    };
    std::vector<double> alone1, alone2;
    {
        Semi one(trailer, 0);
        one.state(21);
        one.step();
        alone1 = results(trailer);
    }
    {
        Semi two(trailer2, 1, -9.806, 1.7);
        two.state(22);
        two.step();
        alone2 = results(trailer2);
    }
    Semi one(trailer, 0), two(trailer2, 1, -9.806, 1.7);
    one.state(21);
    two.state(22);
    Trailer_Semi2Axle_MV_Kin_Calc(&trailer);
    Trailer_Semi2Axle_MV_Kin_Calc(&trailer2);
    Trailer_Semi2Axle_MV_Dyn_Calc(&trailer);
    Trailer_Semi2Axle_MV_Dyn_Calc(&trailer2);
    EXPECT_EQ(results(trailer), alone1);
    EXPECT_EQ(results(trailer2), alone2);
}

TEST(Semi2AxleEquations, FrameOperationGivesTheKinematicsRotation)
{
    Semi s(trailer, 0);
    for (unsigned seed : {31u, 32u}) {
        s.state(seed);
        Trailer_Semi2Axle_MV_Kin_Calc(&trailer);
        double T[3][3];
        memcpy(T, trailer.Fr1.Tr2Fr0, sizeof T);
        memset(trailer.Fr1.Tr2Fr0, 0, sizeof T);
        Trailer_Semi2Axle_MV_Fr1_Tr2Fr0_Calc(&trailer);
        for (int a = 0; a < 3; a++)
            for (int b = 0; b < 3; b++)
                EXPECT_NEAR(trailer.Fr1.Tr2Fr0[a][b], T[a][b], 1e-15);
    }
}

// A trailer without mass has no accelerations: the dynamics say so once, naming the trailer and the
// row, and keep saying nothing more; the other trailer's equations are not concerned.
TEST(Semi2AxleEquations, NonFiniteAccelerationsAreReportedOncePerInstance)
{
    vqtest::LogCapture log;
    Semi s(trailer, 0, -9.806, 0.0);
    Semi ok(trailer2, 1);
    trailer.TrimLoad = trailer.TrailerLoad = body(0, 0, 0, 0);
    trailer.Body.I[0][0] = trailer.Body.I[1][1] = trailer.Body.I[2][2] = trailer.Body.I[0][1] = trailer.Body.I[1][0] = 0;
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
