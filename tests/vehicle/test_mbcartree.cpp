// The car's body variants on the general evaluator (the flexible two-axle ones CarFlex, CarFlexEng,
// CarFlexCab and the three- and four-axle ones, rigid and flexible) on the car record: free fall,
// the mass matrix against the kinetic energy, the velocity terms against Lagrange's equations, every
// load against its virtual work, the cells of the record the dynamics leave alone, the solved system,
// the rigid variants reproduced at zero joint angles, the frames' accelerations against their
// velocities, mount forces with their reactions, the printed system, and part B's pose against hand
// values.
#include "car_tree_test.h"

#include "common/LogCapture.h"
#include "common/MBTreeTwin.h"
#include "Vec3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace vq::mbt;
using namespace cartree;

class TreeCar : public ::testing::TestWithParam<VariantCase> {};

TEST_P(TreeCar, FreeFallAtAnyPose)
{
    Fixture f(GetParam());
    for (unsigned seed : {1u, 2u, 3u}) {
        f.randomState(seed, false);
        f.step();
        const std::vector<double> qpp = f.get(&Coord::qpp);
        for (int i = 0; i < f.m->n; i++)
            EXPECT_NEAR(qpp[i], i == 2 ? -9.806 : 0.0, 1e-9) << GetParam().name << " row " << i;
    }
}

TEST_P(TreeCar, MassMatrixIsTheKineticEnergysHessianAndPositiveDefinite)
{
    Fixture f(GetParam());
    f.randomState(7);
    f.step();
    const int n = f.m->n;
    std::vector<double> A(n * n);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            A[i * n + j] = f.A(i, j);
    const double scale = f.diagScale();
    std::vector<double> Te(n);
    auto energyAt = [&](int i, int j) {
        std::vector<double> u(n, 0.0);
        u[i] += 1;
        if (j >= 0)
            u[j] += 1;
        f.setRates(u);
        f.vc.kin();
        return f.kinetic();
    };
    for (int i = 0; i < n; i++)
        Te[i] = energyAt(i, -1);
    for (int i = 0; i < n; i++)
        for (int j = 0; j <= i; j++) {
            const double hess = i == j ? 2 * Te[i] : energyAt(i, j) - Te[i] - Te[j];
            EXPECT_NEAR(A[i * n + j], hess, 1e-11 * scale) << GetParam().name << " (" << i << ", " << j << ")";
        }
    for (int k = 0; k < n; k++)
        EXPECT_GT(f.w->d[k], 0) << "pivot " << k;
}

TEST_P(TreeCar, VelocityTermsFollowLagrangesEquations)
{
    Fixture f(GetParam(), 0.0); // no weights, no loads: B is the velocity terms alone
    f.randomState(11);
    const std::vector<double> q0 = f.get(&Coord::q), qp = f.get(&Coord::qp);
    f.step();
    const std::vector<double> B(car.VecB, car.VecB + f.m->n);
    const int n = f.m->n;
    // dA/dq_k by central differences.
    std::vector<std::vector<double>> dA(n, std::vector<double>(n * n));
    const double h = 1e-6;
    for (int k = 0; k < n; k++) {
        std::vector<double> Ap(n * n), Am(n * n);
        for (int s : {1, -1}) {
            std::vector<double> q = q0;
            q[k] += s * h;
            f.setState(q, qp);
            f.step();
            for (int i = 0; i < n; i++)
                for (int j = 0; j < n; j++)
                    (s > 0 ? Ap : Am)[i * n + j] = f.A(i, j);
        }
        for (int c = 0; c < n * n; c++)
            dA[k][c] = (Ap[c] - Am[c]) / (2 * h);
    }
    double scale = 0;
    for (int i = 0; i < n; i++)
        scale = std::max(scale, std::fabs(B[i]));
    for (int i = 0; i < n; i++) {
        double hi = 0;
        for (int j = 0; j < n; j++)
            for (int k = 0; k < n; k++)
                hi += (dA[k][i * n + j] - 0.5 * dA[i][j * n + k]) * qp[j] * qp[k];
        EXPECT_NEAR(B[i], -hi, 1e-6 * scale) << GetParam().name << " row " << i;
    }
}

// Velocity of a point of a frame and the frame's angular velocity, from the frame outputs.
void pointMotion(const FrameOut &o, const double *point, double v[3])
{
    double r[3] = {0, 0, 0};
    if (point != nullptr)
        for (int a = 0; a < 3; a++)
            for (int b = 0; b < 3; b++)
                r[a] += o.Tr2Fr0[a][b] * point[b];
    const double *w = o.omega_0;
    v[0] = o.v_0[0] + w[1] * r[2] - w[2] * r[1];
    v[1] = o.v_0[1] + w[2] * r[0] - w[0] * r[2];
    v[2] = o.v_0[2] + w[0] * r[1] - w[1] * r[0];
}

TEST_P(TreeCar, EveryLoadEntersByItsVirtualWork)
{
    Fixture f(GetParam(), 0.0);
    f.randomState(5, false); // at rest: B holds the loads alone
    Model &m = *f.m;
    const int n = m.n;
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int l = 0; l < m.nLoads; l++) // points apart from the origins
        for (const double *p : {m.load[l].point, m.load[l].reactPoint})
            if (p != nullptr && p[0] == 0 && p[1] == 0 && p[2] == 0)
                set3(const_cast<double *>(p), u(rng), u(rng), u(rng));
    f.vc.kin();
    std::vector<double> zero(n, 0.0);
    f.step();
    const std::vector<double> B0(car.VecB, car.VecB + n);
    for (int l = 0; l < m.nLoads; l++) {
        const LoadDef &ld = m.load[l];
        double val[3] = {0, 0, 0};
        for (int k = 0; k < 3; k++)
            if (ld.comp[k] != nullptr) {
                val[k] = 100 * u(rng);
                *const_cast<double *>(ld.comp[k]) = val[k];
            }
        f.step();
        std::vector<double> dB(n);
        for (int i = 0; i < n; i++)
            dB[i] = car.VecB[i] - B0[i];
        for (int k = 0; k < 3; k++)
            if (ld.comp[k] != nullptr)
                *const_cast<double *>(ld.comp[k]) = 0;
        if (ld.kind == LoadKind::GenForce) {
            for (int i = 0; i < n; i++)
                EXPECT_NEAR(dB[i], i == ld.coord ? val[0] : 0.0, 1e-9) << "load " << l;
            continue;
        }
        // The load in Fr0.
        double v0[3];
        for (int a = 0; a < 3; a++) {
            v0[a] = 0;
            for (int b = 0; b < 3; b++)
                v0[a] += (ld.axes == Ground ? (a == b ? 1.0 : 0.0) : m.frame[ld.axes].out.Tr2Fr0[a][b]) * val[b];
            v0[a] *= ld.sign;
        }
        const bool torque = ld.kind == LoadKind::Torque || ld.kind == LoadKind::TorquePair;
        const bool pair = ld.kind == LoadKind::ForcePair || ld.kind == LoadKind::TorquePair;
        for (int i = 0; i < n; i++) {
            std::vector<double> e(n, 0.0);
            e[i] = 1;
            f.setRates(e);
            f.vc.kin();
            double power = 0, vel[3];
            const FrameOut &act = m.frame[ld.frame].out;
            if (torque) {
                for (int a = 0; a < 3; a++)
                    power += v0[a] * act.omega_0[a];
                if (pair && ld.react != Ground)
                    for (int a = 0; a < 3; a++)
                        power -= v0[a] * m.frame[ld.react].out.omega_0[a];
            } else {
                pointMotion(act, ld.point, vel);
                for (int a = 0; a < 3; a++)
                    power += v0[a] * vel[a];
                if (pair && ld.react != Ground) {
                    pointMotion(m.frame[ld.react].out, ld.reactPoint, vel);
                    for (int a = 0; a < 3; a++)
                        power -= v0[a] * vel[a];
                }
            }
            EXPECT_NEAR(dB[i], power, 1e-9 * 100) << GetParam().name << " load " << l << " row " << i;
        }
        f.setRates(zero);
        f.vc.kin();
    }
}

TEST_P(TreeCar, WritesTheLowerBlockAndNothingElse)
{
    Fixture f(GetParam());
    f.randomState(9);
    const double sentinel = 12345.678;
    for (double &a : car.MatA)
        a = sentinel;
    for (double &b : car.VecB)
        b = sentinel;
    f.step();
    const int n = f.m->n;
    for (int i = 0; i < 26; i++) {
        for (int j = 0; j < 26; j++) {
            const bool written = i < n && j <= i;
            if (written)
                EXPECT_NE(car.MatA[i * 26 + j], sentinel) << i << ", " << j;
            else
                EXPECT_EQ(car.MatA[i * 26 + j], sentinel) << i << ", " << j;
        }
        EXPECT_EQ(car.VecB[i] != sentinel, i < n) << i;
    }
    // The rigid counterpart (two rows fewer) keeps the same rule.
    if (GetParam().rigidKin != nullptr) {
        for (double &a : car.MatA)
            a = sentinel;
        GetParam().rigidKin();
        GetParam().rigidDyn();
        for (int i = 0; i < 26; i++)
            for (int j = 0; j < 26; j++)
                if (!(i < n - 2 && j <= i)) {
                    EXPECT_EQ(car.MatA[i * 26 + j], sentinel) << "rigid " << i << ", " << j;
                }
        f.step();
    }
    // Cells zero by the tree or by geometry are exact zeros: the wheels do not couple, the front
    // wheels do not move with part B, translations do not couple, yaw does not lift (rows 6 to 11
    // are wheels of the rigid variants on more axles, rows 6 to 9 of the rigid ones on two).
    const bool twoAxleRigid = GetParam().rigidKin == nullptr && n <= 20;
    const std::vector<std::pair<int, int>> zeros =
        twoAxleRigid ? std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {2, 1}, {5, 2}, {7, 6},
                                                        {8, 6}, {8, 7}, {9, 6}, {9, 7}, {9, 8}}
                     : std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {2, 1},   {5, 2}, {8, 6},
                                                        {9, 7}, {9, 8}, {11, 10}, {10, 8}};
    for (const auto &z : zeros)
        EXPECT_EQ(car.MatA[z.first * 26 + z.second], 0.0) << z.first << ", " << z.second;
}

TEST_P(TreeCar, AccelerationsSolveTheStoredSystem)
{
    Fixture f(GetParam());
    f.randomState(13);
    f.step();
    const int n = f.m->n;
    const std::vector<double> qpp = f.get(&Coord::qpp);
    // Gaussian elimination with partial pivoting on the mirrored system.
    std::vector<double> M(n * (n + 1));
    for (int i = 0; i < n; i++) {
        for (int j = 0; j < n; j++)
            M[i * (n + 1) + j] = f.A(i, j);
        M[i * (n + 1) + n] = car.VecB[i];
    }
    for (int k = 0; k < n; k++) {
        int p = k;
        for (int i = k + 1; i < n; i++)
            if (std::fabs(M[i * (n + 1) + k]) > std::fabs(M[p * (n + 1) + k]))
                p = i;
        for (int j = 0; j <= n; j++)
            std::swap(M[k * (n + 1) + j], M[p * (n + 1) + j]);
        for (int i = k + 1; i < n; i++) {
            const double r = M[i * (n + 1) + k] / M[k * (n + 1) + k];
            for (int j = k; j <= n; j++)
                M[i * (n + 1) + j] -= r * M[k * (n + 1) + j];
        }
    }
    std::vector<double> x(n);
    for (int i = n - 1; i >= 0; i--) {
        double s = M[i * (n + 1) + n];
        for (int j = i + 1; j < n; j++)
            s -= M[i * (n + 1) + j] * x[j];
        x[i] = s / M[i * (n + 1) + i];
    }
    for (int i = 0; i < n; i++) {
        double r = -car.VecB[i];
        for (int j = 0; j < n; j++)
            r += f.A(i, j) * qpp[j];
        EXPECT_NEAR(r, 0, 1e-9 * (1 + std::fabs(car.VecB[i]))) << "row " << i;
        EXPECT_NEAR(qpp[i], x[i], 1e-9 * (1 + std::fabs(x[i]))) << "row " << i;
    }
}

// At zero joint angles and rates the flexible variant is its rigid counterpart with two more rows:
// the shared rows of A and B agree, loads on part B included.
class FlexTreeCar : public ::testing::TestWithParam<VariantCase> {};

TEST_P(FlexTreeCar, AtZeroJointAnglesMatchesTheRigidVariant)
{
    const VariantCase &vc = GetParam();
    Fixture f(vc);
    f.randomState(21);
    car.Flex.rx = car.Flex.ry = car.Flex.rvx = car.Flex.rvy = 0;
    // Loads everywhere.
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int l = 0; l < f.m->nLoads; l++)
        for (const double *c : f.m->load[l].comp)
            if (c != nullptr)
                *const_cast<double *>(c) = 200 * u(rng);
    for (tEMB *e : {&car.Cab, &car.Plf, &car.Eng}) // an element's force and its negative
        for (tEMBFrcEl &el : e->GenEl)
            el.F = -el.Reaction;
    f.step();
    const int n = f.m->n;
    const std::vector<double> Af(car.MatA, car.MatA + 26 * 26), Bf(car.VecB, car.VecB + 26);
    vc.rigidKin();
    vc.rigidDyn();
    auto rigidRow = [](int i) { return i < 6 ? i : i < 8 ? -1 : i - 2; };
    const double scale = f.diagScale();
    double bscale = 0;
    for (int i = 0; i < n; i++)
        bscale = std::max(bscale, std::fabs(Bf[i]));
    for (int i = 0; i < n; i++) {
        const int ri = rigidRow(i);
        if (ri < 0)
            continue;
        for (int j = 0; j <= i; j++) {
            const int rj = rigidRow(j);
            if (rj >= 0) {
                EXPECT_NEAR(Af[i * 26 + j], car.MatA[ri * 26 + rj], 1e-12 * scale) << vc.name << " " << i << ", " << j;
            }
        }
        EXPECT_NEAR(Bf[i], car.VecB[ri], 1e-12 * bscale) << vc.name << " row " << i;
    }
}

// Every frame's acceleration is the time derivative of its velocity along the motion that the
// solved accelerations give: central differences of the kinematics along q + qp t + qpp t^2 / 2
// (the carrier joints follow their coordinate exactly, so they have no remaining accelerations).
TEST_P(TreeCar, FrameAccelerationsAreTheDerivativesOfTheirVelocities)
{
    Fixture f(GetParam());
    f.randomState(17);
    f.step();
    const Model &m = *f.m;
    const std::vector<double> q = f.get(&Coord::q), qp = f.get(&Coord::qp), qpp = f.get(&Coord::qpp);
    std::vector<double> acc;
    for (int i = 0; i < m.nFrames; i++)
        for (const double *a : {m.frame[i].out.a_0, m.frame[i].out.alpha_0})
            acc.insert(acc.end(), a, a + 3);
    const double h = 1e-5;
    std::vector<double> vel[2];
    for (int s = 0; s < 2; s++) {
        const double t = s == 0 ? h : -h;
        std::vector<double> qs(m.n), qps(m.n);
        for (int i = 0; i < m.n; i++) {
            qs[i] = q[i] + t * qp[i] + 0.5 * t * t * qpp[i];
            qps[i] = qp[i] + t * qpp[i];
        }
        f.setState(qs, qps);
        f.vc.kin();
        for (int i = 0; i < m.nFrames; i++)
            for (const double *v : {m.frame[i].out.v_0, m.frame[i].out.omega_0})
                vel[s].insert(vel[s].end(), v, v + 3);
    }
    for (size_t k = 0; k < acc.size(); k++) {
        const double diff = (vel[0][k] - vel[1][k]) / (2 * h);
        EXPECT_NEAR(acc[k], diff, 1e-6 * (1 + std::fabs(diff)))
            << GetParam().name << " frame " << k / 6 << (k % 6 < 3 ? " a_0 " : " alpha_0 ") << k % 3;
    }
}

TEST_P(TreeCar, PrintsItsRows)
{
    Fixture f(GetParam());
    f.randomState(1);
    f.step();
    // The upper triangle is neither printed nor read: row 0 shows its one cell and zeros.
    for (int i = 0; i < 26; i++)
        for (int j = i + 1; j < 26; j++)
            car.MatA[i * 26 + j] = 7.0;
    vqtest::LogCapture cap;
    GetParam().log(nullptr);
    const std::string text = cap.infoText();
    EXPECT_NE(text.find("car: A * qpp = B:  \n"), std::string::npos) << text;
    const int n = f.m->n;
    EXPECT_NE(text.find(std::to_string(n - 1) + ":"), std::string::npos);
    EXPECT_EQ(text.find(std::to_string(n) + ":"), std::string::npos);
    // Each row: its number, n columns, the acceleration and B.
    const std::string first = text.substr(text.find(" 0:"), text.find('\n', text.find(" 0:")) - text.find(" 0:"));
    EXPECT_EQ(first.size(), 3 + 14 * (size_t)n + 14 + 15) << first;
    char cell[64];
    std::string row0 = " 0:";
    for (int j = 0; j < n; j++) {
        snprintf(cell, sizeof cell, "  %12g", j == 0 ? car.MatA[0] : 0.0);
        row0 += cell;
    }
    snprintf(cell, sizeof cell, "  %12g = %12g", *f.m->coord[0].qpp, car.VecB[0]);
    EXPECT_EQ(first, row0 + cell);
}

// The record's lower block is formed in place where the table allows: whatever the record held
// before, in any cell, A, B and the accelerations come out bit for bit as from a cleared record, at
// the first step and after it.
TEST_P(TreeCar, SystemIndependentOfWhatTheRecordHeld)
{
    Fixture f(GetParam());
    const int n = f.m->n;
    for (int step = 0; step < 2; step++) {
        f.randomState(30 + step);
        for (double &a : car.MatA)
            a = 0;
        f.step();
        const std::vector<double> A(car.MatA, car.MatA + 26 * 26), B(car.VecB, car.VecB + n), qpp = f.get(&Coord::qpp);
        f.randomState(30 + step);
        for (int i = 0; i < 26; i++)
            for (int j = 0; j <= i; j++)
                car.MatA[i * 26 + j] = std::nan("");
        f.step();
        for (int i = 0; i < n; i++) {
            for (int j = 0; j <= i; j++)
                EXPECT_EQ(memcmp(&car.MatA[i * 26 + j], &A[i * 26 + j], sizeof(double)), 0)
                    << "cell " << i << ", " << j << ": " << car.MatA[i * 26 + j];
            EXPECT_EQ(memcmp(&car.VecB[i], &B[i], sizeof(double)), 0) << "row " << i;
            EXPECT_EQ(memcmp(f.m->coord[i].qpp, &qpp[i], sizeof(double)), 0) << "row " << i;
        }
    }
}

// The dynamics read the kinematics' results and change none of them: a second dynamics call on
// the same state, with no kinematics call between, repeats the first bit for bit, whatever the
// accelerations held in between.
TEST_P(TreeCar, ASecondDynamicsCallRepeatsTheFirst)
{
    Fixture f(GetParam());
    const int n = f.m->n;
    f.randomState(41);
    f.step();
    auto outputs = [&] {
        std::vector<double> v(car.MatA, car.MatA + 26 * 26);
        v.insert(v.end(), car.VecB, car.VecB + n);
        for (int i = 0; i < n; i++)
            v.push_back(*f.m->coord[i].qpp);
        for (int i = 0; i < f.m->nFrames; i++) {
            const FrameOut &o = f.m->frame[i].out;
            for (const double *a : {o.a_0, o.alpha_0})
                if (a != nullptr)
                    v.insert(v.end(), a, a + 3);
        }
        return v;
    };
    const std::vector<double> first = outputs();
    for (int i = 0; i < n; i++)
        *f.m->coord[i].qpp = 1e3;
    f.vc.dyn();
    const std::vector<double> second = outputs();
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(memcmp(first.data(), second.data(), first.size() * sizeof(double)), 0);
}

// What the car adds to the frames after the kinematics (a carrier's steering motion, say) does not
// reach the dynamics: they read none of the frames' outputs.
TEST_P(TreeCar, FrameOutputsChangedAfterTheKinematicsDoNotReachTheDynamics)
{
    Fixture f(GetParam());
    const int n = f.m->n;
    f.randomState(47);
    f.step();
    const std::vector<double> A(car.MatA, car.MatA + 26 * 26), B(car.VecB, car.VecB + n), qpp = f.get(&Coord::qpp);
    f.vc.kin();
    for (int i = 0; i < f.m->nFrames; i++) {
        const FrameOut &o = f.m->frame[i].out;
        // The body's origin and its velocity are coordinates, not outputs.
        for (double *x : {i == 0 ? nullptr : o.t_0, i == 0 ? nullptr : o.v_0, o.omega_0})
            if (x != nullptr)
                for (int k = 0; k < 3; k++)
                    x[k] += 0.25 + k;
        if (o.Tr2Fr0 != nullptr)
            o.Tr2Fr0[0][1] += 0.5;
    }
    f.vc.dyn();
    EXPECT_EQ(memcmp(car.MatA, A.data(), A.size() * sizeof(double)), 0);
    EXPECT_EQ(memcmp(car.VecB, B.data(), B.size() * sizeof(double)), 0);
    const std::vector<double> again = f.get(&Coord::qpp);
    EXPECT_EQ(memcmp(again.data(), qpp.data(), qpp.size() * sizeof(double)), 0);
}

// The frames' own mass sums stand from step to step only while their records read the same: after
// a change of any one value of a record, the next step comes out bit for bit as with sums formed
// afresh.
TEST_P(TreeCar, MassRecordChangeReachesTheNextStep)
{
    const struct {
        const char *name;
        void (*change)();
    } changes[] = {
        {"mass", [] { car.A.TrimLoad.mass *= 1.5; }},
        {"weight", [] { car.B.Bdy1.weight *= 0.5; }},
        {"first inertia cell", [] { car.A.Bdy1.I[0][0] += 10; }},
        {"last inertia cell", [] { car.B.Load.I[2][2] += 1; }},
        {"centre x", [] { car.A.Bdy1_pos[0] += 0.1; }},
        {"centre z", [] { car.B.Load.pos[2] -= 0.1; }},
        {"wheel without centre", [] { wheel(2).WCBdy.I[1][1] = 1.5; }},
        {"emptied", [] { car.A.TrimLoad = tBdy{}; }},
    };
    for (const auto &c : changes) {
        SCOPED_TRACE(c.name);
        Fixture f(GetParam());
        const int n = f.m->n;
        f.randomState(5);
        f.step();
        c.change();
        f.step();
        const std::vector<double> A(car.MatA, car.MatA + 26 * 26), B(car.VecB, car.VecB + n), qpp = f.get(&Coord::qpp);
        f.w->masses.model = nullptr; // the sums formed afresh
        f.step();
        for (int i = 0; i < n; i++) {
            for (int j = 0; j <= i; j++)
                EXPECT_EQ(memcmp(&car.MatA[i * 26 + j], &A[i * 26 + j], sizeof(double)), 0) << "cell " << i << "," << j;
            EXPECT_EQ(memcmp(&car.VecB[i], &B[i], sizeof(double)), 0) << "row " << i;
            EXPECT_EQ(memcmp(f.m->coord[i].qpp, &qpp[i], sizeof(double)), 0) << "row " << i;
        }
    }
}

// A further table of a variant with its own workspace, on the same car record.
struct Instance {
    std::unique_ptr<Model> m = std::make_unique<Model>();
    std::unique_ptr<Work> w = std::make_unique<Work>();
};

Instance instanceOf(const CarVariant &v)
{
    Instance in;
    in.m->name = v.model.name;
    v.build(*in.m);
    EXPECT_EQ(finalize(*in.m), 0);
    return in;
}

// What the kinematics leave in the record: every frame's pose and velocities.
void kinematicsOf(const Instance &in, std::vector<double> &out)
{
    kinematics(*in.m, *in.w);
    const Model &m = *in.m;
    for (int i = 0; i < m.nFrames; i++) {
        const FrameOut &o = m.frame[i].out;
        for (const double *v : {o.t_0, o.v_0, o.omega_0})
            if (v != nullptr)
                out.insert(out.end(), v, v + 3);
        if (o.Tr2Fr0 != nullptr)
            out.insert(out.end(), &o.Tr2Fr0[0][0], &o.Tr2Fr0[0][0] + 9);
    }
}

// What the dynamics leave: A's lower block, B, the accelerations and every frame's.
void dynamicsOf(const Instance &in, std::vector<double> &out)
{
    dynamics(*in.m, *in.w);
    const Model &m = *in.m;
    for (int i = 0; i < m.n; i++) {
        out.insert(out.end(), &car.MatA[i * 26], &car.MatA[i * 26] + i + 1);
        out.push_back(car.VecB[i]);
        out.push_back(*m.coord[i].qpp);
    }
    for (int i = 0; i < m.nFrames; i++)
        for (const double *v : {m.frame[i].out.a_0, m.frame[i].out.alpha_0})
            if (v != nullptr)
                out.insert(out.end(), v, v + 3);
}

// Two tables of one variant on the one record, each with states of its own (coordinates, rates, a
// mass record and a load that differ from the other's and from step to step), stepped in turn as an
// owner of several steps them (every kinematics, then every dynamics, the record set to each one's
// state before its part) give bit for bit what each gives stepped alone: nothing of an instance is
// kept per variant or in statics.
TEST_P(TreeCar, InstancesSteppedInTurnMatchEachSteppedAlone)
{
    Fixture f(GetParam());
    const CarVariant &v = *carVariantNamed(GetParam().name);
    ASSERT_NE(v.build, nullptr);
    const auto setState = [&](int instance, int step) {
        f.randomState(40 + 10 * instance + step);
        car.A.TrimLoad.mass = 60 + 30 * instance + step;
        car.Aero.IF.Frc_1[1] = 50.0 * (instance + 1) - 20.0 * step;
    };
    constexpr int steps = 3;
    std::vector<double> alone[2][steps], inTurn[2][steps];
    for (int k = 0; k < 2; k++) {
        const Instance in = instanceOf(v);
        for (int s = 0; s < steps; s++) {
            setState(k, s);
            kinematicsOf(in, alone[k][s]);
            dynamicsOf(in, alone[k][s]);
        }
    }
    const Instance both[2] = {instanceOf(v), instanceOf(v)};
    for (int s = 0; s < steps; s++) {
        for (int k = 0; k < 2; k++) {
            setState(k, s);
            kinematicsOf(both[k], inTurn[k][s]);
        }
        for (int k = 0; k < 2; k++) {
            setState(k, s);
            dynamicsOf(both[k], inTurn[k][s]);
        }
    }
    for (int k = 0; k < 2; k++)
        for (int s = 0; s < steps; s++) {
            ASSERT_EQ(inTurn[k][s].size(), alone[k][s].size());
            EXPECT_EQ(memcmp(inTurn[k][s].data(), alone[k][s].data(), alone[k][s].size() * sizeof(double)), 0)
                << GetParam().name << " instance " << k << " step " << s;
        }
    EXPECT_NE(memcmp(alone[0][0].data(), alone[1][0].data(), alone[0][0].size() * sizeof(double)), 0)
        << "the instances' states differ";
}

// The variant's shorter ways (the free body written out, the carriers on it, the body parts riding
// on it, the mass sums kept, the system formed in the record, the dense kernel's fixed sizes) give
// what the general way gives, bit for bit, at every state.
TEST_P(TreeCar, ShorterWaysGiveTheGeneralWaysBits)
{
    Fixture f(GetParam());
    f.randomState(9);
    mbtwin::expectGeneralTwinAgrees(*f.m, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Variants, TreeCar, ::testing::ValuesIn(variants),
                         [](const ::testing::TestParamInfo<VariantCase> &p) { return std::string(p.param.name); });

std::vector<VariantCase> flexibleVariants()
{
    std::vector<VariantCase> flex;
    for (const VariantCase &v : variants)
        if (v.rigidKin != nullptr)
            flex.push_back(v);
    return flex;
}

INSTANTIATE_TEST_SUITE_P(Variants, FlexTreeCar, ::testing::ValuesIn(flexibleVariants()),
                         [](const ::testing::TestParamInfo<VariantCase> &p) { return std::string(p.param.name); });

// The frames of the rigid two-axle car and of its cab and platform against their formulas, written
// out here: Fr1 turned by Rz(yaw) Ry(pitch) Rx(roll) with the angular velocity E rv and the
// acceleration E ra + E' rv; each carrier at the body point of its joint; a mounted body at its mount
// point plus its translation along Fr1's axes, turned by Rx(rx) Ry(ry) about x and the turned y
// (engine, cab and platform alike); the rotation of Fr1 alone from the angles.
TEST(TreeCarKinematics, FramesFollowTheirFormulas)
{
    using namespace vq::vec3;
    using M3 = double[3][3];
    auto expect3 = [](const char *what, const double *got, const double *want) {
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(got[k], want[k], 1e-12 * (1 + std::fabs(want[k]))) << what << " " << k;
    };
    auto expectM = [](const char *what, const double(*got)[3], const M3 &want) {
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                EXPECT_NEAR(got[i][j], want[i][j], 1e-13) << what << " " << i << j;
    };
    const struct {
        int variant;
        void (*fr1)(void);
        std::vector<tEMB *> mounted;
    } cases[] = {{7, Vhcl_Car_MV_Fr1_Tr2Fr0_Calc, {}},
                 {8, Vhcl_CarEng_MV_Fr1_Tr2Fr0_Calc, {&car.Eng}},
                 {9, Vhcl_CarCab_MV_Fr1_Tr2Fr0_Calc, {&car.Cab, &car.Plf}}};
    for (const auto &c : cases) {
        const VariantCase &vc = variants[c.variant];
        SCOPED_TRACE(vc.name);
        Fixture f(vc);
        f.randomState(23);
        for (tEMB *e : c.mounted) { // turned well apart from rounding
            e->rx = e == &car.Plf ? -0.3 : 0.4;
            e->ry = e == &car.Plf ? 0.35 : -0.25;
        }
        f.step();
        const tBdyFrame &F = car.Fr1;
        const double ph = F.r_zyx[0], th = F.r_zyx[1], ps = F.r_zyx[2];
        const double cf = std::cos(ph), sf = std::sin(ph), ct = std::cos(th), st = std::sin(th);
        const double cp = std::cos(ps), sp = std::sin(ps);
        const M3 R = {{cp * ct, cp * st * sf - sp * cf, cp * st * cf + sp * sf},
                      {sp * ct, sp * st * sf + cp * cf, sp * st * cf - cp * sf},
                      {-st, ct * sf, ct * cf}};
        const double *rv = F.rv_zyx, *ra = F.ra_zyx;
        const M3 E = {{cp * ct, -sp, 0}, {sp * ct, cp, 0}, {-st, 0, 1}};
        // E' of the columns (cos psi cos th, sin psi cos th, -sin th) and (-sin psi, cos psi, 0).
        const M3 dE = {{-sp * rv[2] * ct - cp * st * rv[1], -cp * rv[2], 0},
                       {cp * rv[2] * ct - sp * st * rv[1], -sp * rv[2], 0},
                       {-ct * rv[1], 0, 0}};
        double w1[3], al1[3], beta[3];
        mulMV(E, rv, w1);
        mulMV(E, ra, al1);
        mulMV(dE, rv, beta);
        addScaled(al1, 1, beta, al1);
        expectM("Fr1.Tr2Fr0", F.Tr2Fr0, R);
        expect3("Fr1.omega_0", F.omega_0, w1);
        expect3("Fr1.alpha_0", F.alpha_0, al1);
        expectM("Fr1B.Tr2Fr0", car.Fr1B.Tr2Fr0, R);
        expect3("Fr1B.omega_0", car.Fr1B.omega_0, w1);
        for (int i = 0; i < 4; i++) {
            SCOPED_TRACE(i);
            const tSuspMod &m = wheel(i);
            double p[3], Rp[3], d[3], e[3], wxRp[3], t0[3], v0[3], w0[3];
            addScaled(m.DesignPos, 1, m.Jnt.t, p);
            mulMV(R, p, Rp);
            mulMV(R, m.Jnt.TrnDir, d);
            mulMV(R, m.Jnt.RotDir, e);
            cross(w1, Rp, wxRp);
            for (int k = 0; k < 3; k++) {
                t0[k] = F.t_0[k] + Rp[k];
                v0[k] = F.v_0[k] + wxRp[k] + m.q0p * d[k];
                w0[k] = w1[k] + m.q0p * e[k];
            }
            M3 RM;
            mulMM(R, m.Jnt.R, RM);
            expect3("C.t_0", m.t_0, t0);
            expect3("C.v_0", m.v_0, v0);
            expect3("C.omega_0", m.omega_0, w0);
            expectM("C.Tr2Fr0", m.Tr2Fr0, RM);
        }
        for (const tEMB *e : c.mounted) {
            SCOPED_TRACE(e == &car.Cab ? "Cab" : e == &car.Plf ? "Plf" : "Eng");
            const double cx = std::cos(e->rx), sx = std::sin(e->rx), cy = std::cos(e->ry), sy = std::sin(e->ry);
            const M3 Rx = {{1, 0, 0}, {0, cx, -sx}, {0, sx, cx}}, Ry = {{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}};
            double r[3], Rr[3], Rtp[3], wxr[3], t0[3], v0[3];
            addScaled(e->Joint, 1, e->t, r);
            mulMV(R, r, Rr);
            mulMV(R, e->v, Rtp);
            cross(w1, Rr, wxr);
            // rvx about Fr1's x, rvy about the x-turned y axis (0, cos rx, sin rx).
            const double rel[3] = {e->rvx, e->rvy * cx, e->rvy * sx};
            double Rrel[3], w0[3];
            mulMV(R, rel, Rrel);
            for (int k = 0; k < 3; k++) {
                t0[k] = F.t_0[k] + Rr[k];
                v0[k] = F.v_0[k] + wxr[k] + Rtp[k];
                w0[k] = w1[k] + Rrel[k];
            }
            M3 RxRy, RE;
            mulMM(Rx, Ry, RxRy);
            mulMM(R, RxRy, RE);
            expectM("Tr2Fr0", e->Fr.Tr2Fr0, RE);
            expect3("t_0", e->Fr.t_0, t0);
            expect3("v_0", e->Fr.v_0, v0);
            expect3("omega_0", e->Fr.omega_0, w0);
        }
        // The rotation of Fr1 from its angles alone, and nothing else.
        const tBdyFrame before = car.Fr1B;
        memset(car.Fr1.Tr2Fr0, 0, sizeof car.Fr1.Tr2Fr0);
        c.fr1();
        expectM("Fr1_Tr2Fr0_Calc", car.Fr1.Tr2Fr0, R);
        EXPECT_EQ(memcmp(&before, &car.Fr1B, sizeof before), 0);
    }
}

// A wheel carrier's inertia turned into Fr0 with each product of inertia alone (inertia in its
// principal axes takes a shorter way): the mass matrix still is the kinetic energy's Hessian.
TEST(TreeCarCarrier, ProductsOfInertiaEnterTheMassMatrix)
{
    const int cells[][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto &c : cells) {
        SCOPED_TRACE(testing::Message() << c[0] << "," << c[1]);
        Fixture f(variants[7]); // Car
        ASSERT_STREQ(f.vc.name, "Car");
        wheel(1).WCBdy.I[c[0]][c[1]] = wheel(1).WCBdy.I[c[1]][c[0]] = 0.2;
        f.randomState(17);
        f.step();
        const std::vector<double> qp = f.get(&Coord::qp);
        double quad = 0;
        for (int i = 0; i < f.m->n; i++)
            for (int j = 0; j < f.m->n; j++)
                quad += qp[i] * f.A(i, j) * qp[j];
        f.vc.kin();
        const double ke = f.kinetic();
        EXPECT_NEAR(0.5 * quad, ke, 1e-12 * ke);
    }
}

// Part B turned about the joint point: hand values of its pose and velocity.
TEST(FlexCarPartB, PoseAndVelocityAboutTheJoint)
{
    Fixture f(variants[0]);
    std::vector<double> q(12, 0.0), qp(12, 0.0);
    set3(car.Flex.JointFr1Fr1B, -1.5, 0, 0.5);
    q[6] = 0.1;
    qp[6] = 1;
    f.setState(q, qp);
    f.vc.kin();
    const double t[3] = {0, 0.0499167, 0.0024979}, v[3] = {0, 0.497502, 0.0499167};
    const double R[3][3] = {{1, 0, 0}, {0, 0.995004, -0.099833}, {0, 0.099833, 0.995004}};
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(car.Fr1B.t_0[k], t[k], 1e-6);
        EXPECT_NEAR(car.Fr1B.v_0[k], v[k], 1e-6);
        EXPECT_NEAR(car.Fr1B.omega_0[k], k == 0 ? 1.0 : 0.0, 1e-12);
        for (int j = 0; j < 3; j++)
            EXPECT_NEAR(car.Fr1B.Tr2Fr0[k][j], R[k][j], 1e-6);
    }
    // The rotation of Fr1 alone gives the kinematics' matrix bit for bit.
    car.Fr1.r_zyx[0] = 0.3;
    car.Fr1.r_zyx[1] = -0.2;
    car.Fr1.r_zyx[2] = 2.1;
    f.vc.kin();
    double R1[3][3];
    memcpy(R1, car.Fr1.Tr2Fr0, sizeof R1);
    memset(car.Fr1.Tr2Fr0, 0, sizeof R1);
    Vhcl_CarFlex_MV_Fr1_Tr2Fr0_Calc();
    EXPECT_EQ(memcmp(R1, car.Fr1.Tr2Fr0, sizeof R1), 0);
    car.Fr1.r_zyx[0] = car.Fr1.r_zyx[1] = car.Fr1.r_zyx[2] = 0;
    f.vc.kin();
    // The joint point is one material point of both parts.
    double jB[3];
    for (int a = 0; a < 3; a++) {
        jB[a] = car.Fr1B.t_0[a];
        for (int b = 0; b < 3; b++)
            jB[a] += car.Fr1B.Tr2Fr0[a][b] * car.Flex.JointFr1Fr1B[b];
        EXPECT_NEAR(jB[a], car.Flex.JointFr1Fr1B[a], 1e-15);
    }
    // The joint torque: about x it enters row 6 as it is, about y row 7 scaled by cos rx, and no
    // body row.
    car.Flex.Trq_B2A[0] = 0;
    qp[6] = 0;
    f.setState(q, qp);
    f.step();
    const std::vector<double> B0(car.VecB, car.VecB + 12);
    car.Flex.Trq_B2A[0] = 300;
    car.Flex.Trq_B2A[1] = 200;
    f.step();
    for (int i = 0; i < 12; i++) {
        const double expect = i == 6 ? -300 : i == 7 ? -200 * std::cos(0.1) : 0.0;
        EXPECT_NEAR(car.VecB[i] - B0[i], expect, 1e-10) << "row " << i;
    }
}

// Every mount force of the engine meets its reaction: a force and its opposite at one point leave
// the body rows alone, whichever slot and whichever part carries it.
TEST(FlexCarEngine, EveryMountForceMeetsItsReaction)
{
    Fixture f(variants[1]);
    std::vector<double> q(17, 0.0), qp(17, 0.0);
    f.setState(q, qp);
    f.step();
    const std::vector<double> B0(car.VecB, car.VecB + 17);
    for (int slot = 0; slot < EMB_nMounts; slot++)
        for (int part : {1, 2}) {
            tEMBFrc *s = car.Eng.MountFrc[slot];
            const double P[3] = {2.0 - 0.3 * part, 0.4 - 0.1 * slot, 0.3}; // Fr1 = part B design
            for (int k = 0; k < 3; k++) {
                s[0].pos[k] = P[k] - car.Eng.Joint[k];
                s[part].pos[k] = P[k];
            }
            set3(s[0].Frc, 100, -200, 300);
            set3(s[part].Frc, -100, 200, -300);
            f.step();
            for (int i = 0; i < 12; i++) {
                if (i < 6 || i >= 8 || part == 1) {
                    EXPECT_NEAR(car.VecB[i], B0[i], 1e-9) << "slot " << slot << " part " << part << " row " << i;
                }
            }
            memset(s, 0, sizeof(tEMBFrc) * 3);
        }
}

} // namespace
