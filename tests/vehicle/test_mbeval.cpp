// The multibody evaluator on a tree of every joint kind (free body, four wheel carriers moved by
// their joint records, a mounted body with five coordinates, a frame fixed to the body): free fall,
// the mass matrix against the kinetic energy, the frame velocities against finite differences,
// loads against their virtual work, energy kept over a run, A * qpp = B, and the printed system.
#include "MBEval.h"

#include "common/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace vq::mb;

constexpr double g = 9.806;

tBdy body(double mass, double ixx, double iyy, double izz, double ixy = 0)
{
    tBdy b{};
    b.mass = mass;
    b.I[0][0] = ixx;
    b.I[1][1] = iyy;
    b.I[2][2] = izz;
    b.I[0][1] = b.I[1][0] = ixy;
    b.weight = -g * mass;
    return b;
}

struct FrameRec {
    double t_0[3], v_0[3], a_0[3], omega_0[3], alpha_0[3];
    double Tr2Fr0[3][3];
    FrameOut out()
    {
        FrameOut o;
        o.t_0 = t_0;
        o.v_0 = v_0;
        o.a_0 = a_0;
        o.omega_0 = omega_0;
        o.alpha_0 = alpha_0;
        o.Tr2Fr0 = Tr2Fr0;
        return o;
    }
};

struct Wheel {
    double q0 = 0, q0p = 0, q0pp = 0;
    double design[3], disp[3], R[3][3], trnDir[3], rotDir[3], trnAcc[3] = {}, rotAcc[3] = {};
    double spring = 0;   // generalised force on q0
    FrameRec C{};
    tBdy mass;
};

// A car-like tree whose carrier joints are a straight travel with a turn about a fixed axis, so
// that the joint records follow from q0 exactly (no remaining accelerations).
struct Tree {
    FrameRec fr1{};
    double r[3] = {}, rv[3] = {}, ra[3] = {};
    Wheel w[4];
    double mnt[5] = {}, mntp[5] = {}, mntpp[5] = {}, mntFrc[5] = {};
    double mntJoint[3] = {0.5, 0.1, 1.1};
    FrameRec emb{}, fixedB{};
    tBdy a1 = body(600, 250, 1200, 1300, 15), a2 = body(80, 10, 20, 25), b1 = body(400, 200, 800, 900);
    tBdy eng = body(150, 8, 12, 9);
    double a1pos[3] = {1.3, 0.02, 0.55}, a2pos[3] = {2.1, -0.3, 0.9}, b1pos[3] = {0.2, 0.0, 0.6};
    double engPos[3] = {0.1, -0.05, 0.2};
    double A[MaxCoords * MaxCoords] = {}, B[MaxCoords] = {};
    double kWheel = 30000, kMount = 2e5;
    Model m;
    State st;

    int wheelRow0, mountRow0;   // the wheels' and the mounted body's first rows

    // mountFirst: the mounted body's rows before the wheels' (rows 6..10, wheels 11..14)
    explicit Tree(bool mountFirst = false) : wheelRow0(mountFirst ? 11 : 6), mountRow0(mountFirst ? 6 : 10)
    {
        const double xs[4] = {2.6, 2.6, 0, 0}, ys[4] = {0.8, -0.8, 0.8, -0.8};
        for (int i = 0; i < 4; i++) {
            Wheel &wh = w[i];
            const double side = i % 2 == 0 ? 1 : -1;
            const double d[3] = {xs[i], ys[i], 0.3}, td[3] = {0.02, 0.05 * side, 1.0},
                         rd[3] = {0.3 * side, 0.05, 0.2 * side};
            memcpy(wh.design, d, sizeof d);
            memcpy(wh.trnDir, td, sizeof td);
            memcpy(wh.rotDir, rd, sizeof rd);
            wh.mass = body(40, 0.6, 1.2, 0.6);
        }
        m.A = A;
        m.B = B;
        m.n = 15;
        for (int k = 0; k < 3; k++) {
            m.coord[k] = {&fr1.t_0[k], &fr1.v_0[k], &fr1.a_0[k]};
            m.coord[3 + k] = {&r[k], &rv[k], &ra[k]};
        }
        for (int i = 0; i < 4; i++)
            m.coord[wheelRow0 + i] = {&w[i].q0, &w[i].q0p, &w[i].q0pp};
        for (int k = 0; k < 5; k++)
            m.coord[mountRow0 + k] = {&mnt[k], &mntp[k], &mntpp[k]};
        FrameDef &root = m.frame[0];
        root.joint = Joint::Free;
        root.coord0 = 0;
        root.out = fr1.out();
        for (int i = 0; i < 4; i++) {
            FrameDef &f = m.frame[1 + i];
            f.joint = Joint::Carrier;
            f.parent = 0;
            f.coord0 = wheelRow0 + i;
            f.carrier = {w[i].design, w[i].disp, w[i].R, w[i].trnDir, w[i].rotDir, w[i].trnAcc, w[i].rotAcc};
            f.out = w[i].C.out();
        }
        FrameDef &e = m.frame[5];
        e.joint = Joint::Mount;
        e.parent = 0;
        e.coord0 = mountRow0;
        e.nTrans = 3;
        e.jointPos = mntJoint;
        e.out = emb.out();
        FrameDef &fb = m.frame[6];
        fb.joint = Joint::Fixed;
        fb.parent = 0;
        fb.out = fixedB.out();
        m.nFrames = 7;
        addMass(m, 0, &a1, a1pos);
        addMass(m, 0, &a2, a2pos);
        addMass(m, 6, &b1, b1pos);
        for (int i = 0; i < 4; i++)
            addMass(m, 1 + i, &w[i].mass, nullptr);
        addMass(m, 5, &eng, engPos);
        for (int i = 0; i < 4; i++)
            addLoad(m, genForce(wheelRow0 + i, &w[i].spring));
        for (int k = 0; k < 5; k++)
            addLoad(m, genForce(mountRow0 + k, &mntFrc[k]));
    }

    // Joint records and spring forces for the current coordinates.
    void joints()
    {
        for (Wheel &wh : w) {
            for (int k = 0; k < 3; k++)
                wh.disp[k] = wh.trnDir[k] * wh.q0;
            const double len = std::sqrt(wh.rotDir[0] * wh.rotDir[0] + wh.rotDir[1] * wh.rotDir[1] +
                                         wh.rotDir[2] * wh.rotDir[2]);
            const double u[3] = {wh.rotDir[0] / len, wh.rotDir[1] / len, wh.rotDir[2] / len};
            const double a = len * wh.q0, c = std::cos(a), s = std::sin(a), t = 1 - c;
            const double R[3][3] = {{t * u[0] * u[0] + c, t * u[0] * u[1] - s * u[2], t * u[0] * u[2] + s * u[1]},
                                    {t * u[0] * u[1] + s * u[2], t * u[1] * u[1] + c, t * u[1] * u[2] - s * u[0]},
                                    {t * u[0] * u[2] - s * u[1], t * u[1] * u[2] + s * u[0], t * u[2] * u[2] + c}};
            memcpy(wh.R, R, sizeof R);
            wh.spring = -kWheel * wh.q0;
        }
        for (int k = 0; k < 5; k++)
            mntFrc[k] = -kMount * mnt[k];
    }

    void step()
    {
        joints();
        kinematics(m, st);
        dynamics(m, st);
    }

    std::vector<double *> qs()
    {
        std::vector<double *> v;
        for (int i = 0; i < m.n; i++)
            v.push_back(m.coord[i].q);
        return v;
    }

    void setState(const std::vector<double> &q, const std::vector<double> &qp)
    {
        for (int i = 0; i < m.n; i++) {
            *m.coord[i].q = q[i];
            *m.coord[i].qp = qp[i];
        }
    }

    std::vector<double> get(double *Coord::*field) const
    {
        std::vector<double> v;
        for (int i = 0; i < m.n; i++)
            v.push_back(*(m.coord[i].*field));
        return v;
    }

    // Kinetic energy from the frames' outputs and potential energy of weights and springs.
    double energy(double *kinetic = nullptr) const
    {
        double ke = 0, pe = 0;
        for (int i = 0; i < m.nMasses; i++) {
            const MassDef &md = m.mass[i];
            const FrameDef &fd = m.frame[md.frame];
            double c0[3] = {0, 0, 0};
            for (int a = 0; a < 3; a++)
                for (int b = 0; b < 3; b++)
                    c0[a] += fd.out.Tr2Fr0[a][b] * (md.pos != nullptr ? md.pos[b] : 0.0);
            const double *w0 = fd.out.omega_0;
            const double v[3] = {fd.out.v_0[0] + w0[1] * c0[2] - w0[2] * c0[1],
                                 fd.out.v_0[1] + w0[2] * c0[0] - w0[0] * c0[2],
                                 fd.out.v_0[2] + w0[0] * c0[1] - w0[1] * c0[0]};
            double wl[3] = {0, 0, 0}, Iw = 0;   // omega in frame axes
            for (int a = 0; a < 3; a++)
                for (int b = 0; b < 3; b++)
                    wl[a] += fd.out.Tr2Fr0[b][a] * w0[b];
            for (int a = 0; a < 3; a++)
                for (int b = 0; b < 3; b++)
                    Iw += wl[a] * md.body->I[a][b] * wl[b];
            ke += 0.5 * md.body->mass * (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) + 0.5 * Iw;
            pe -= md.body->weight * (fd.out.t_0[2] + c0[2]);
        }
        for (const Wheel &wh : w)
            pe += 0.5 * kWheel * wh.q0 * wh.q0;
        for (double q : mnt)
            pe += 0.5 * kMount * q * q;
        if (kinetic != nullptr)
            *kinetic = ke;
        return ke + pe;
    }

    double a(int i, int j) const { return i >= j ? A[i * MaxCoords + j] : A[j * MaxCoords + i]; }
};

const std::vector<double> someQ = {1.0, -2.0, 0.4, 0.05, -0.08, 0.7, 0.02, -0.01, 0.03, 0.015,
                                   0.01, -0.02, 0.015, 0.04, -0.03};
const std::vector<double> someQp = {12.0, 1.5, -0.3, 0.2, -0.4, 0.3, 0.5, -0.7, 0.2, 0.9,
                                    0.3, -0.2, 0.4, 1.1, -0.8};

// Half the rates' quadratic form with the mass matrix: the kinetic energy it stands for.
double massMatrixEnergy(const Tree &t, const std::vector<double> &qp)
{
    double quad = 0;
    for (int i = 0; i < t.m.n; i++)
        for (int j = 0; j < t.m.n; j++)
            quad += qp[i] * t.a(i, j) * qp[j];
    return 0.5 * quad;
}

TEST(MBEval, FreeFallFromAnyPose)
{
    for (const double angle : {0.0, 0.3}) {
        SCOPED_TRACE(angle);
        Tree t;
        t.r[0] = angle;
        t.r[1] = -angle;
        t.r[2] = 2 * angle;
        t.kWheel = t.kMount = 0;   // weights only
        t.step();
        double weights = 0, mass = 0;
        for (int i = 0; i < t.m.nMasses; i++) {
            weights += t.m.mass[i].body->weight;
            mass += t.m.mass[i].body->mass;
        }
        EXPECT_EQ(t.B[0], 0);
        EXPECT_EQ(t.B[1], 0);
        EXPECT_NEAR(t.B[2], weights, 1e-9);
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                EXPECT_NEAR(t.a(i, j), i == j ? mass : 0.0, 1e-9) << i << "," << j;
        const std::vector<double> qpp = t.get(&Coord::qpp);
        for (int i = 0; i < t.m.n; i++)
            EXPECT_NEAR(qpp[i], i == 2 ? -g : 0.0, 1e-9) << "row " << i;
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(t.w[2].C.a_0[k], k == 2 ? -g : 0.0, 1e-9);
            EXPECT_NEAR(t.emb.alpha_0[k], 0, 1e-9);
        }
    }
}

TEST(MBEval, MassMatrixGivesKineticEnergyAndSolutionSatisfiesSystem)
{
    Tree t;
    t.setState(someQ, someQp);
    t.step();
    double ke = 0;
    t.energy(&ke);
    EXPECT_NEAR(massMatrixEnergy(t, someQp), ke, 1e-9 * ke);
    // Wheels are not coupled with each other, nor with the mounted body; yaw not with vertical.
    for (int i = 6; i < 10; i++)
        for (int j = i + 1; j < 15; j++)
            EXPECT_EQ(t.a(j, i), 0) << j << "," << i;
    EXPECT_NEAR(t.a(5, 2), 0, 1e-12);
    const std::vector<double> qpp = t.get(&Coord::qpp);
    for (int i = 0; i < t.m.n; i++) {
        double sum = 0;
        for (int j = 0; j < t.m.n; j++)
            sum += t.a(i, j) * qpp[j];
        EXPECT_NEAR(sum, t.B[i], 1e-9 * (1 + std::fabs(t.B[i]))) << "row " << i;
    }
}

// A carrier's inertia turned into Fr0 with each product of inertia alone (the principal axes take a
// shorter way): the mass matrix still gives the kinetic energy.
TEST(MBEval, CarrierProductsOfInertiaEnterTheMassMatrix)
{
    const int cells[][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto &c : cells) {
        SCOPED_TRACE(testing::Message() << c[0] << "," << c[1]);
        Tree t;
        t.w[1].mass.I[c[0]][c[1]] = t.w[1].mass.I[c[1]][c[0]] = 0.2;
        t.setState(someQ, someQp);
        t.step();
        double ke = 0;
        t.energy(&ke);
        EXPECT_NEAR(massMatrixEnergy(t, someQp), ke, 1e-12 * ke);
    }
}

// The wheel rows last (each solved into the body rows alone) and before the mounted body's (solved
// as one dense system) give the same accelerations, and each satisfies its own A * qpp = B.
TEST(MBEval, SameAccelerationsWhateverTheRowOrder)
{
    Tree dense(false), wheelsLast(true);
    // someQ and someQp are in the order body, wheels, mounted body: the mounted body's rows move.
    const auto reorder = [](const std::vector<double> &v) {
        std::vector<double> r(v.begin(), v.begin() + 6);
        r.insert(r.end(), v.begin() + 10, v.end());
        r.insert(r.end(), v.begin() + 6, v.begin() + 10);
        return r;
    };
    dense.setState(someQ, someQp);
    wheelsLast.setState(reorder(someQ), reorder(someQp));
    dense.step();
    wheelsLast.step();
    const std::vector<double> want = reorder(dense.get(&Coord::qpp)), got = wheelsLast.get(&Coord::qpp);
    for (int i = 0; i < wheelsLast.m.n; i++) {
        EXPECT_NEAR(got[i], want[i], 1e-9 * (1 + std::fabs(want[i]))) << "row " << i;
        double sum = 0;
        for (int j = 0; j < wheelsLast.m.n; j++)
            sum += wheelsLast.a(i, j) * got[j];
        EXPECT_NEAR(sum, wheelsLast.B[i], 1e-9 * (1 + std::fabs(wheelsLast.B[i]))) << "row " << i;
    }
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(wheelsLast.w[0].C.a_0[k], dense.w[0].C.a_0[k], 1e-9 * (1 + std::fabs(dense.w[0].C.a_0[k])));
}

// The car's shape: the body and four wheel carriers alone (the mounted body's frame fixed to the
// body, its mass kept off the origin), joint records with remaining accelerations. The carriers are
// eliminated into the body block, which is factorised at its fixed size: the accelerations are
// those of the whole system solved dense, and satisfy A * qpp = B.
void carShape(Tree &t)
{
    FrameDef &e = t.m.frame[5];
    e.joint = Joint::Fixed;
    e.nTrans = 0;
    t.m.nLoads -= 5;   // the mounted body's generalised forces, added last
    t.m.n = 10;
    for (int i = 0; i < 4; i++)
        for (int k = 0; k < 3; k++) {
            t.w[i].trnAcc[k] = 0.1 * (k + 1) - 0.05 * i;
            t.w[i].rotAcc[k] = 0.02 * (i + 1) - 0.03 * k;
        }
    const std::vector<double> q(someQ.begin(), someQ.begin() + 10), qp(someQp.begin(), someQp.begin() + 10);
    t.setState(q, qp);
}

TEST(MBEval, CarShapedTableSolvesAsTheDenseSystem)
{
    Tree t;
    carShape(t);
    t.step();
    double a[MaxCoords * MaxCoords], b[MaxCoords];
    for (int i = 0; i < 10; i++) {
        b[i] = t.B[i];
        for (int j = 0; j <= i; j++)
            a[i * MaxCoords + j] = t.A[i * MaxCoords + j];
    }
    solveLDLt(10, a, MaxCoords, b);
    const std::vector<double> qpp = t.get(&Coord::qpp);
    for (int i = 0; i < 10; i++) {
        EXPECT_NEAR(qpp[i], b[i], 1e-10 * (1 + std::fabs(b[i]))) << "row " << i;
        double sum = 0;
        for (int j = 0; j < 10; j++)
            sum += t.a(i, j) * qpp[j];
        EXPECT_NEAR(sum, t.B[i], 1e-9 * (1 + std::fabs(t.B[i]))) << "row " << i;
    }
}

// Only the cells no row writes are cleared before the rows are formed: whatever the record held
// before, in any cell, A and the accelerations come out bit for bit as from a cleared record, at the
// first step (where the rows are planned) and after it.
TEST(MBEval, SystemIndependentOfWhatTheRecordHeld)
{
    const struct {
        const char *name;
        bool mountFirst, car;
    } shapes[] = {{"dense", false, false}, {"wheels last", true, false}, {"car", false, true}};
    for (const auto &shape : shapes) {
        SCOPED_TRACE(shape.name);
        Tree clean(shape.mountFirst), stale(shape.mountFirst);
        for (Tree *t : {&clean, &stale}) {
            if (shape.car)
                carShape(*t);
            else
                t->setState(someQ, someQp);
        }
        for (int step = 0; step < 2; step++) {
            for (double &a : clean.A)
                a = 0;
            for (double &a : stale.A)
                a = std::nan("");
            clean.step();
            stale.step();
            const int n = clean.m.n;
            for (int i = 0; i < n; i++) {
                for (int j = 0; j <= i; j++)
                    EXPECT_EQ(memcmp(&stale.A[i * MaxCoords + j], &clean.A[i * MaxCoords + j], sizeof(double)), 0)
                        << "cell " << i << "," << j << ": " << stale.A[i * MaxCoords + j];
                EXPECT_EQ(memcmp(stale.m.coord[i].qpp, clean.m.coord[i].qpp, sizeof(double)), 0) << "row " << i;
            }
            for (int i = 0; i < n; i++) {   // a new state for the next step
                *clean.m.coord[i].qp *= -0.5;
                *stale.m.coord[i].qp *= -0.5;
            }
        }
    }
}

// The frames' own mass sums stand from step to step only while their records read the same: after
// a change of any one value of a record, the next step comes out bit for bit as from a fresh state.
TEST(MBEval, MassRecordChangeReachesTheNextStep)
{
    const struct {
        const char *name;
        void (*change)(Tree &);
    } changes[] = {
        {"mass", [](Tree &t) { t.a2.mass *= 1.5; }},
        {"weight", [](Tree &t) { t.b1.weight *= 0.5; }},
        {"first inertia cell", [](Tree &t) { t.a1.I[0][0] += 10; }},
        {"last inertia cell", [](Tree &t) { t.eng.I[2][2] += 1; }},
        {"centre x", [](Tree &t) { t.a1pos[0] += 0.1; }},
        {"centre z", [](Tree &t) { t.engPos[2] -= 0.1; }},
        {"wheel without centre", [](Tree &t) { t.w[2].mass.I[1][1] = 1.5; }},
        {"emptied", [](Tree &t) { t.a2 = tBdy{}; }},
    };
    for (const auto &c : changes) {
        SCOPED_TRACE(c.name);
        Tree stale, fresh;
        stale.setState(someQ, someQp);
        fresh.setState(someQ, someQp);
        stale.step();
        c.change(stale);
        c.change(fresh);
        stale.step();
        fresh.step();
        const int n = fresh.m.n;
        for (int i = 0; i < n; i++) {
            for (int j = 0; j <= i; j++)
                EXPECT_EQ(memcmp(&stale.A[i * MaxCoords + j], &fresh.A[i * MaxCoords + j], sizeof(double)), 0)
                    << "cell " << i << "," << j;
            EXPECT_EQ(memcmp(&stale.B[i], &fresh.B[i], sizeof(double)), 0) << "row " << i;
            EXPECT_EQ(memcmp(stale.m.coord[i].qpp, fresh.m.coord[i].qpp, sizeof(double)), 0) << "row " << i;
        }
    }
}

TEST(MBEval, FrameVelocitiesMatchPositionChanges)
{
    Tree t;
    const double h = 1e-6;
    std::vector<double> plus = someQ, minus = someQ;
    for (size_t i = 0; i < someQ.size(); i++) {
        plus[i] += h * someQp[i];
        minus[i] -= h * someQp[i];
    }
    auto poses = [&](const std::vector<double> &q, std::vector<double> &out) {
        t.setState(q, someQp);
        t.joints();
        kinematics(t.m, t.st);
        out.clear();
        for (int f = 0; f < t.m.nFrames; f++) {
            for (int k = 0; k < 3; k++)
                out.push_back(t.m.frame[f].out.t_0[k]);
            for (int a = 0; a < 3; a++)
                for (int b = 0; b < 3; b++)
                    out.push_back(t.m.frame[f].out.Tr2Fr0[a][b]);
        }
    };
    std::vector<double> pp, pm;
    poses(plus, pp);
    poses(minus, pm);
    t.setState(someQ, someQp);
    t.joints();
    kinematics(t.m, t.st);
    for (int f = 0; f < t.m.nFrames; f++) {
        SCOPED_TRACE(f);
        const FrameOut &o = t.m.frame[f].out;
        const int base = f * 12;
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR((pp[base + k] - pm[base + k]) / (2 * h), o.v_0[k], 1e-6);
        // dR/dt R^T is the cross-product matrix of the angular velocity.
        double dR[3][3];
        for (int a = 0; a < 3; a++)
            for (int b = 0; b < 3; b++)
                dR[a][b] = (pp[base + 3 + 3 * a + b] - pm[base + 3 + 3 * a + b]) / (2 * h);
        double W[3][3] = {};
        for (int a = 0; a < 3; a++)
            for (int b = 0; b < 3; b++)
                for (int c = 0; c < 3; c++)
                    W[a][b] += dR[a][c] * o.Tr2Fr0[b][c];
        EXPECT_NEAR(W[2][1], o.omega_0[0], 1e-6);
        EXPECT_NEAR(W[0][2], o.omega_0[1], 1e-6);
        EXPECT_NEAR(W[1][0], o.omega_0[2], 1e-6);
    }
}

// A load's share of B is its virtual work per unit change of each coordinate.
TEST(MBEval, LoadsEnterByVirtualWork)
{
    Tree t;
    t.kWheel = t.kMount = 0;
    const std::vector<double> rest(15, 0.0);
    double F[3] = {300, -120, 80}, pt[3] = {1.5, 0.4, 0.8};   // on the mounted body, its axes
    double T[3] = {40, 25, -60};                              // on wheel FR, in Fr0
    t.setState(someQ, rest);
    t.step();
    const std::vector<double> without(t.B, t.B + 15);
    addLoad(t.m, forceAt(5, pt, 5, F));
    addLoad(t.m, torqueOn(2, Fr0, T, -1));
    t.step();
    const double h = 1e-6;
    for (int r = 0; r < 15; r++) {
        SCOPED_TRACE(r);
        std::vector<double> q = someQ;
        auto at = [&](double dq, double P[3], double R[3][3]) {
            q[r] = someQ[r] + dq;
            t.setState(q, rest);
            t.joints();
            kinematics(t.m, t.st);
            for (int a = 0; a < 3; a++) {
                P[a] = t.emb.t_0[a];
                for (int b = 0; b < 3; b++) {
                    P[a] += t.emb.Tr2Fr0[a][b] * pt[b];
                    R[a][b] = t.w[1].C.Tr2Fr0[a][b];
                }
            }
        };
        double Pp[3], Pm[3], Rp[3][3], Rm[3][3];
        at(h, Pp, Rp);
        at(-h, Pm, Rm);
        double Frc0[3] = {0, 0, 0};
        t.setState(someQ, rest);
        t.joints();
        kinematics(t.m, t.st);
        for (int a = 0; a < 3; a++)
            for (int b = 0; b < 3; b++)
                Frc0[a] += t.emb.Tr2Fr0[a][b] * F[b];
        double W[3][3] = {};
        for (int a = 0; a < 3; a++)
            for (int b = 0; b < 3; b++)
                for (int c = 0; c < 3; c++)
                    W[a][b] += (Rp[a][c] - Rm[a][c]) / (2 * h) * t.w[1].C.Tr2Fr0[b][c];
        double work = 0;
        for (int a = 0; a < 3; a++)
            work += Frc0[a] * (Pp[a] - Pm[a]) / (2 * h);
        work -= T[0] * W[2][1] + T[1] * W[0][2] + T[2] * W[1][0];
        t.step();
        EXPECT_NEAR(t.B[r] - without[r], work, 1e-5);
    }
}

// Energy of the undamped tree stays constant along a run: the velocity terms of B are right.
TEST(MBEval, EnergyKeptOverRun)
{
    Tree t;
    std::vector<double> q = someQ, qp = someQp;
    qp[0] = 3;   // moderate speeds keep the step error small
    t.setState(q, qp);
    t.step();
    const double e0 = t.energy();
    const double h = 1e-3;
    const int n = 15;
    auto deriv = [&](const std::vector<double> &x, const std::vector<double> &xp, std::vector<double> &acc) {
        t.setState(x, xp);
        t.step();
        acc = t.get(&Coord::qpp);
    };
    for (int step = 0; step < 500; step++) {
        std::vector<double> k1, k2, k3, k4, x(n), xp(n);
        deriv(q, qp, k1);
        for (int i = 0; i < n; i++) {
            x[i] = q[i] + 0.5 * h * qp[i];
            xp[i] = qp[i] + 0.5 * h * k1[i];
        }
        const std::vector<double> v2 = xp;
        deriv(x, xp, k2);
        for (int i = 0; i < n; i++) {
            x[i] = q[i] + 0.5 * h * v2[i];
            xp[i] = qp[i] + 0.5 * h * k2[i];
        }
        const std::vector<double> v3 = xp;
        deriv(x, xp, k3);
        for (int i = 0; i < n; i++) {
            x[i] = q[i] + h * v3[i];
            xp[i] = qp[i] + h * k3[i];
        }
        const std::vector<double> v4 = xp;
        deriv(x, xp, k4);
        for (int i = 0; i < n; i++) {
            q[i] += h / 6 * (qp[i] + 2 * v2[i] + 2 * v3[i] + v4[i]);
            qp[i] += h / 6 * (k1[i] + 2 * k2[i] + 2 * k3[i] + k4[i]);
        }
    }
    t.setState(q, qp);
    t.step();
    EXPECT_NEAR(t.energy(), e0, 1e-6 * std::fabs(e0));
}

TEST(MBEval, RootOrientationAlone)
{
    Tree t;
    t.r[0] = 0.1;
    t.r[1] = 0.2;
    t.r[2] = 0.3;
    rootOrientation(t.m);
    const double cf = std::cos(0.1), sf = std::sin(0.1), ct = std::cos(0.2), st = std::sin(0.2),
                 cp = std::cos(0.3), sp = std::sin(0.3);
    const double R[3][3] = {{cp * ct, cp * st * sf - sp * cf, cp * st * cf + sp * sf},
                            {sp * ct, sp * st * sf + cp * cf, sp * st * cf - cp * sf},
                            {-st, ct * sf, ct * cf}};
    for (int a = 0; a < 3; a++)
        for (int b = 0; b < 3; b++)
            EXPECT_NEAR(t.fr1.Tr2Fr0[a][b], R[a][b], 1e-15);
    EXPECT_EQ(t.w[0].C.Tr2Fr0[0][0], 0);   // nothing else moves
}

TEST(MBEval, PrintedSystem)
{
    // One body of 2 kg with inertia diag(1, 2, 3) at the origin of the free frame.
    double t0[3] = {}, v0[3] = {}, a0[3] = {}, r[3] = {}, rv[3] = {}, ra[3] = {};
    double A[MaxCoords * MaxCoords] = {}, B[MaxCoords] = {};
    tBdy b = body(2, 1, 2, 3);
    Model m;
    m.n = 6;
    m.A = A;
    m.B = B;
    for (int k = 0; k < 3; k++) {
        m.coord[k] = {&t0[k], &v0[k], &a0[k]};
        m.coord[3 + k] = {&r[k], &rv[k], &ra[k]};
    }
    m.frame[0].joint = Joint::Free;
    m.nFrames = 1;
    addMass(m, 0, &b, nullptr);
    State s;
    kinematics(m, s);
    dynamics(m, s);
    vqtest::LogCapture log;
    logAnB(m, "Start");
    logAnB(m, nullptr);
    const char *expected[] = {
        "car: A * qpp = B:  Start\n",
        " 0:             2             0             0             0             0             0             0 =            0\n",
        " 1:             0             2             0             0             0             0             0 =            0\n",
        " 2:             0             0             2             0             0             0        -9.806 =      -19.612\n",
        " 3:             0             0             0             1             0             0             0 =            0\n",
        " 4:             0             0             0             0             2             0             0 =            0\n",
        " 5:             0             0             0             0             0             3             0 =            0\n",
        "car: A * qpp = B:  \n",
    };
    const auto &lines = vqtest::LogCapture::lines();
    ASSERT_EQ(lines.size(), 14u);
    for (size_t i = 0; i < 8; i++)   // information lines reach the log after two tabs
        EXPECT_EQ(lines[i].text, std::string("\t\t") + expected[i]);
}

TEST(MBEval, SolverOnKnownSystem)
{
    // 3x3 SPD system with solution (1, -2, 3).
    double a[9] = {4, 0, 0, 2, 5, 0, -1, 1, 6};
    const double x[3] = {1, -2, 3};
    double b[3] = {4 * 1 + 2 * -2 + -1 * 3, 2 * 1 + 5 * -2 + 1 * 3, -1 * 1 + 1 * -2 + 6 * 3};
    solveLDLt(3, a, 3, b);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(b[i], x[i], 1e-14);
}

} // namespace
