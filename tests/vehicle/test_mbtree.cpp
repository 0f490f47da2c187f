// The general multibody evaluator on small tables: each joint kind's velocities, partial velocities
// and remaining accelerations against exact derivatives of its own pose, two roots giving two
// independent blocks (a massless one fails alone and is reported once), the solvers in a given
// order against a dense solution, mass options, the pattern store rule, and tables that do not hold.
#include "MBTree.h"

#include "common/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace vq::mbt;

tBdy body(double mass, double ixx, double iyy, double izz, double ixy = 0)
{
    tBdy b{};
    b.mass = mass;
    b.I[0][0] = ixx;
    b.I[1][1] = iyy;
    b.I[2][2] = izz;
    b.I[0][1] = b.I[1][0] = ixy;
    b.weight = -Gravity * mass;
    return b;
}

struct Rec {
    double t_0[3], v_0[3], a_0[3], omega_0[3], alpha_0[3], Tr2Fr0[3][3];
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

// Two roots: a free body (rows scattered) carrying a body with three translations and the rotations
// z, x, y about a joint point with a child offset, which carries a fixed, turned frame; and on the
// fixed reference a body sliding along an axis and turning about y then x, carrying one turning
// about z with a child offset.
struct Tables {
    double q[MaxCoords] = {}, qp[MaxCoords] = {}, qpp[MaxCoords] = {};
    double A[30 * 30] = {}, B[30] = {};
    Rec rec[6] = {};
    double J1[3] = {0.3, -0.2, 0.4}, c1[3] = {0.1, 0.05, -0.2}, J2[3] = {0.2, 0.1, 0.0};
    double Jf[3] = {0.5, 0.1, -0.1}, Rf[3][3];
    double J3[3] = {1, 2, 0.5}, J4[3] = {0.4, 0, 0.2}, c4[3] = {-0.3, 0.2, 0.1};
    tBdy b[6] = {body(500, 200, 700, 800, 10), body(50, 3, 4, 5, 0.5), body(20, 1, 2, 1.5),
                 body(10, 0.3, 0.4, 0.5), body(30, 2, 2.5, 3, 0.2), body(15, 0.5, 0.8, 0.6)};
    double pos[6][3] = {{0.2, 0.1, 0.3}, {0.1, -0.1, 0.05}, {0.0, 0.2, 0.1},
                        {0.3, 0, 0}, {0.1, 0.1, -0.1}, {0.2, -0.1, 0.05}};
    Model m;
    std::unique_ptr<Work> w = std::make_unique<Work>();

    explicit Tables(int massless = -1)
    {
        const double a = 0.3, ca = std::cos(a), sa = std::sin(a);
        const double R[3][3] = {{ca, -sa, 0}, {sa, ca, 0}, {0, 0, 1}};
        memcpy(Rf, R, sizeof R);
        m.name = "test";
        m.A = A;
        m.B = B;
        m.stride = 30;
        // Rows: free body 0..5 as 3, 0, 7, 1, 9, 2; its child 4, 5, 6, 8, 10, 11; second root
        // 12, 14, 13; its child 15.
        const int rows[16] = {3, 0, 7, 1, 9, 2, 4, 5, 6, 8, 10, 11, 12, 14, 13, 15};
        for (int r = 0; r < 16; r++)
            addCoord(m, r, {&q[r], &qp[r], &qpp[r]});
        FrameDef f;
        f.kind = JointKind::General;
        f.nTrans = 3;
        f.nRot = 3;
        f.rotAxis[0] = 2;
        f.rotAxis[1] = 1;
        f.rotAxis[2] = 0;
        f.nOwn = 6;
        for (int j = 0; j < 6; j++)
            f.coord[j] = rows[j];
        f.out = rec[0].out();
        addFrame(m, f);
        FrameDef c;
        c.kind = JointKind::General;
        c.parent = 0;
        c.nTrans = 3;
        c.nRot = 3;
        c.rotAxis[0] = 2;
        c.rotAxis[1] = 0;
        c.rotAxis[2] = 1;
        c.nOwn = 6;
        for (int j = 0; j < 6; j++)
            c.coord[j] = rows[6 + j];
        c.jointPos = J1;
        c.childOffset = c1;
        c.out = rec[1].out();
        addFrame(m, c);
        FrameDef x;
        x.kind = JointKind::Fixed;
        x.parent = 1;
        x.jointPos = Jf;
        x.fixedR = Rf;
        x.out = rec[2].out();
        addFrame(m, x);
        FrameDef s;
        s.kind = JointKind::General;
        s.nTrans = 1;
        s.transAxis[0] = 0.6;
        s.transAxis[1] = 0.8;
        s.transAxis[2] = 0;
        s.nRot = 2;
        s.rotAxis[0] = 1;
        s.rotAxis[1] = 0;
        s.nOwn = 3;
        for (int j = 0; j < 3; j++)
            s.coord[j] = rows[12 + j];
        s.jointPos = J3;
        s.out = rec[3].out();
        addFrame(m, s);
        FrameDef t;
        t.kind = JointKind::General;
        t.parent = 3;
        t.nRot = 1;
        t.rotAxis[0] = 2;
        t.nOwn = 1;
        t.coord[0] = rows[15];
        t.jointPos = J4;
        t.childOffset = c4;
        t.out = rec[4].out();
        addFrame(m, t);
        const int frames[6] = {0, 1, 2, 3, 4, 4};
        for (int i = 0; i < 6; i++) {
            if (frames[i] == massless || (massless == 3 && frames[i] == 4))
                b[i] = tBdy{};
            addMass(m, frames[i], &b[i], pos[i]);
        }
        EXPECT_EQ(finalize(m), 0) << m.error;
    }

    void randomState(unsigned seed)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(-1, 1);
        for (int r = 0; r < m.n; r++) {
            q[r] = u(rng);
            qp[r] = 2 * u(rng);
        }
    }
};

// Fr0 angular velocity from a rotation and its rate: the axial vector of dR R^T.
void omegaOf(const Dual R[3][3], double w[3])
{
    double W[3][3];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            W[i][j] = 0;
            for (int k = 0; k < 3; k++)
                W[i][j] += R[i][k].d * R[j][k].v;
        }
    w[0] = W[2][1];
    w[1] = W[0][2];
    w[2] = W[1][0];
}

TEST(MBTree, JointKindsMatchTheDerivativesOfTheirPoses)
{
    Tables t;
    t.randomState(3);
    const int n = t.m.n;
    std::vector<FrameState> fs(MaxFrames);
    framePass(t.m, t.q, t.qp, fs.data());
    std::vector<FrameStateT<Dual>> fd(MaxFrames);
    std::vector<Dual> q(n), qp(n);
    // Along q(t) = q + qp t: the first derivatives are the velocities.
    for (int r = 0; r < n; r++) {
        q[r] = Dual(t.q[r], t.qp[r]);
        qp[r] = Dual(t.qp[r], 0);
    }
    framePass(t.m, q.data(), qp.data(), fd.data());
    for (int i = 0; i < t.m.nFrames; i++) {
        double w[3];
        omegaOf(fd[i].R, w);
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(fs[i].v[k], fd[i].o[k].d, 1e-12) << "frame " << i;
            EXPECT_NEAR(fs[i].w[k], w[k], 1e-12) << "frame " << i;
            // With every qpp = 0 the remaining accelerations are the derivatives of v and w.
            EXPECT_NEAR(fs[i].ao[k], fd[i].v[k].d, 1e-12) << "frame " << i;
            EXPECT_NEAR(fs[i].alo[k], fd[i].w[k].d, 1e-12) << "frame " << i;
        }
    }
    // Partial velocities: the derivatives by each own coordinate.
    for (int i = 0; i < t.m.nFrames; i++) {
        const FrameDef &d = t.m.frame[i];
        for (int j = 0; j < d.nOwn; j++) {
            for (int r = 0; r < n; r++)
                q[r] = Dual(t.q[r], r == d.coord[j] ? 1.0 : 0.0);
            framePass(t.m, q.data(), qp.data(), fd.data());
            double w[3];
            omegaOf(fd[i].R, w);
            for (int k = 0; k < 3; k++) {
                EXPECT_NEAR(fs[i].Vo[j][k], fd[i].o[k].d, 1e-12) << "frame " << i << " coordinate " << j;
                EXPECT_NEAR(fs[i].W[j][k], w[k], 1e-12) << "frame " << i << " coordinate " << j;
            }
        }
    }
}

TEST(MBTree, PrescribedMotionIsTakenAsGiven)
{
    double q = 0.4, qp = 0.5, qpp = 0, A[1] = {}, B[1] = {};
    const double s[3] = {1, 0, 0}, v[3] = {0, 2, 0}, w[3] = {0, 0, 3}, a[3] = {4, 0, 0}, al[3] = {0, 5, 0};
    Rec rec[2] = {};
    tBdy b = body(10, 1, 1, 1);
    Model m;
    m.A = A;
    m.B = B;
    m.stride = 1;
    addCoord(m, 0, {&q, &qp, &qpp});
    FrameDef root;
    root.kind = JointKind::General;
    root.nRot = 1;
    root.rotAxis[0] = 2;
    root.nOwn = 1;
    root.out = rec[0].out();
    addFrame(m, root);
    FrameDef p;
    p.kind = JointKind::Prescribed;
    p.parent = 0;
    p.pres.s = s;
    p.pres.v = v;
    p.pres.w = w;
    p.pres.a = a;
    p.pres.alpha = al;
    p.out = rec[1].out();
    addFrame(m, p);
    addMass(m, 0, &b, nullptr);
    ASSERT_EQ(finalize(m), 0);
    auto work = std::make_unique<Work>();
    kinematics(m, *work);
    ASSERT_EQ(dynamics(m, *work), 0);
    // Root turning about z at qp: the prescribed frame at R s with its own motion turned by R.
    const double c = std::cos(q), sn = std::sin(q);
    EXPECT_NEAR(rec[1].t_0[0], c, 1e-15);
    EXPECT_NEAR(rec[1].t_0[1], sn, 1e-15);
    EXPECT_NEAR(rec[1].v_0[0], -qp * sn - 2 * sn, 1e-14);
    EXPECT_NEAR(rec[1].v_0[1], qp * c + 2 * c, 1e-14);
    EXPECT_NEAR(rec[1].omega_0[2], qp + 3, 1e-15);
    // At rest apart from the root's rate: centripetal, Coriolis and the given acceleration.
    const double ax = 4 * c - qp * qp * c - 2 * qp * 2 * c;
    EXPECT_NEAR(rec[1].a_0[0], ax, 1e-13);
}

TEST(MBTree, TwoRootsAreIndependentAndAMasslessOneFailsAlone)
{
    Tables ok;
    ok.randomState(5);
    kinematics(ok.m, *ok.w);
    ASSERT_EQ(dynamics(ok.m, *ok.w), 0);
    // Rows of the second root (12..15) never meet those of the first.
    for (int i = 12; i < 16; i++)
        for (int j = 0; j < 12; j++)
            EXPECT_EQ(ok.A[i * 30 + j], 0.0) << i << ", " << j;
    const std::vector<double> first(ok.qpp, ok.qpp + 12);

    Tables broken(3);   // the second root and its child without mass
    broken.randomState(5);
    vqtest::LogCapture cap("", true);
    kinematics(broken.m, *broken.w);
    EXPECT_EQ(dynamics(broken.m, *broken.w), -1);
    for (int r = 0; r < 12; r++)
        EXPECT_EQ(broken.qpp[r], first[r]) << "row " << r;
    bool someNaN = false;
    for (int r = 12; r < 16; r++)
        someNaN = someNaN || !std::isfinite(broken.qpp[r]);
    EXPECT_TRUE(someNaN);
    EXPECT_EQ(dynamics(broken.m, *broken.w), -1);
    EXPECT_EQ(cap.count("non-finite acceleration"), 1);
    EXPECT_TRUE(cap.has("'test'", LogKind_Err));
}

TEST(MBTree, MassOptions)
{
    vqtest::LogCapture quiet("", true);   // half Iyy alone leaves roll and yaw without inertia
    struct Case {
        Inertia inertia;
        double Ixx, Iyy, Izz;
    } cases[] = {{Inertia::Full, 2, 3, 4}, {Inertia::Diagonal, 2, 3, 4}, {Inertia::DiagonalNoIyy, 2, 0, 4},
                 {Inertia::HalfIyy, 0, 1.5, 0}};
    for (const Case &c : cases) {
        double q[6] = {}, qp[6] = {}, qpp[6] = {}, A[36] = {}, B[6] = {};
        tBdy b = body(10, 2, 3, 4, 0.7);
        const double wpos[3] = {0.5, -0.2, 0};
        Model m;
        m.A = A;
        m.B = B;
        m.stride = 6;
        for (int r = 0; r < 6; r++)
            addCoord(m, r, {&q[r], &qp[r], &qpp[r]});
        FrameDef f;
        f.kind = JointKind::General;
        f.nTrans = 3;
        f.nRot = 3;
        f.rotAxis[0] = 0;
        f.rotAxis[1] = 1;
        f.rotAxis[2] = 2;
        f.nOwn = 6;
        for (int j = 0; j < 6; j++)
            f.coord[j] = j;
        addFrame(m, f);
        MassDef md;
        md.body = &b;
        md.inertia = c.inertia;
        md.weightPos = wpos;   // the weight acts apart from the mass, at the origin
        addMass(m, md);
        ASSERT_EQ(finalize(m), 0);
        auto w = std::make_unique<Work>();
        kinematics(m, *w);
        dynamics(m, *w);
        EXPECT_EQ(A[3 * 6 + 3], c.Ixx);
        EXPECT_EQ(A[4 * 6 + 4], c.Iyy);
        EXPECT_EQ(A[5 * 6 + 5], c.Izz);
        EXPECT_EQ(A[4 * 6 + 3], c.inertia == Inertia::Full ? 0.7 : 0.0);
        // The weight's moment about the origin from its own point.
        const double W = -Gravity * 10;
        EXPECT_NEAR(B[3], wpos[1] * W, 1e-12);
        EXPECT_NEAR(B[4], -wpos[0] * W, 1e-12);
    }
}

TEST(MBTree, PatternStoreLeavesOtherCells)
{
    Tables t;
    t.m.store = Store::PatternOnly;
    ASSERT_EQ(finalize(t.m), 0);
    for (double &a : t.A)
        a = -7;
    t.randomState(2);
    kinematics(t.m, *t.w);
    dynamics(t.m, *t.w);
    int written = 0;
    for (int i = 0; i < 30; i++)
        for (int j = 0; j < 30; j++) {
            const bool inPattern = i < t.m.n && j <= i && t.m.pattern[i][j];
            written += inPattern;
            if (!inPattern) {
                EXPECT_EQ(t.A[i * 30 + j], -7) << i << ", " << j;
            }
        }
    EXPECT_EQ(written, t.m.nCells);
}

// Solves a lower-triangle (LDLt) or full (LU) matrix in a given order against Gaussian elimination.
TEST(MBTree, SolversInAGivenOrder)
{
    for (Solver kind : {Solver::LDLt, Solver::CroutLU}) {
        Tables t;
        t.m.solver = kind;
        const int order[16] = {15, 12, 14, 13, 11, 10, 9, 8, 6, 5, 4, 7, 2, 1, 3, 0};   // leaves first
        setOrder(t.m, order, 16);
        ASSERT_EQ(finalize(t.m), 0);
        const int n = t.m.n;
        std::mt19937 rng(9);
        std::uniform_real_distribution<double> u(-1, 1);
        std::vector<double> a(MaxCoords * MaxCoords, 0.0), b(n), M(n * n, 0.0);
        for (int i = 0; i < n; i++)
            for (int j = 0; j <= i; j++)
                if (t.m.pattern[i][j]) {
                    const double v = i == j ? 20 + u(rng) : u(rng);
                    a[i * MaxCoords + j] = M[i * n + j] = v;
                    const double up = kind == Solver::CroutLU && i != j ? v + 0.3 * u(rng) : v;
                    a[j * MaxCoords + i] = M[j * n + i] = up;
                }
        for (double &x : b)
            x = u(rng);
        std::vector<double> x = b;
        auto w = std::make_unique<Work>();
        solve(t.m, *w, a.data(), x.data());
        for (int i = 0; i < n; i++) {
            double r = -b[i];
            for (int j = 0; j < n; j++)
                r += M[i * n + j] * x[j];
            EXPECT_NEAR(r, 0, 1e-13) << "row " << i;
        }
        // Eliminating the leaves first keeps the tree's pattern: no fill.
        int patternCells = 0;
        for (int i = 0; i < n; i++)
            for (int j = 0; j < i; j++)
                patternCells += t.m.pattern[i][j];
        EXPECT_EQ(t.m.rowStart[n], patternCells);
    }
}

TEST(MBTree, TablesThatDoNotHoldAreRefusedWithTheirReason)
{
    double q[MaxCoords + 2] = {}, A[4] = {}, B[2] = {};
    tBdy b = body(1, 1, 1, 1);
    struct Case {
        const char *reason;
        void (*spoil)(Model &m, double *q, tBdy *b);
    } cases[] = {
        {"frames past the capacity of 24",
         [](Model &m, double *, tBdy *) {
             for (int i = 0; i < MaxFrames; i++)
                 addFrame(m, FrameDef{});
         }},
        {"masses past the capacity of 48",
         [](Model &m, double *, tBdy *b) {
             for (int i = 0; i <= MaxMasses; i++)
                 addMass(m, 0, b, nullptr);
         }},
        {"loads past the capacity of 160",
         [](Model &m, double *q, tBdy *) {
             for (int i = 0; i <= MaxLoads; i++)
                 addLoad(m, genForce(0, q));
         }},
        {"zero cells past the capacity of 32",
         [](Model &m, double *, tBdy *) {
             for (int i = 0; i <= MaxZeros; i++)
                 addZero(m, 1, 0);
         }},
        {"coordinate rows past the capacity of 48", [](Model &m, double *q, tBdy *) { addCoord(m, MaxCoords, {q, q, q}); }},
        {"row 1 used twice", [](Model &m, double *, tBdy *) { m.frame[0].coord[0] = 1; }},
        {"comes before its parent", [](Model &m, double *, tBdy *) { m.frame[0].parent = 0; }},
        {"row stride of at least 2", [](Model &m, double *, tBdy *) { m.stride = 1; }},
        {"no permutation",
         [](Model &m, double *, tBdy *) {
             const int order[2] = {1, 1};
             setOrder(m, order, 2);
         }},
        {"a carrier without its joint inputs",
         [](Model &m, double *, tBdy *) {
             m.frame[0].kind = JointKind::Carrier;
             m.frame[0].nRot = 0;
             m.frame[0].nOwn = 1;
             m.frame[1].kind = JointKind::Fixed;
         }},
    };
    for (const Case &c : cases) {
        Model m;
        m.name = "Spoilt";
        m.A = A;
        m.B = B;
        m.stride = 2;
        addCoord(m, 0, {&q[0], &q[1], &q[2]});
        addCoord(m, 1, {&q[3], &q[4], &q[5]});
        FrameDef f;
        f.kind = JointKind::General;
        f.nRot = 1;
        f.nOwn = 1;
        f.coord[0] = 0;
        addFrame(m, f);
        f.parent = 0;
        f.coord[0] = 1;
        addFrame(m, f);
        c.spoil(m, q, &b);
        vqtest::LogCapture cap("", true);
        EXPECT_EQ(finalize(m), -1) << c.reason;
        EXPECT_TRUE(cap.has("Multibody table 'Spoilt'", LogKind_Err)) << c.reason;
        EXPECT_TRUE(cap.has(c.reason, LogKind_Err)) << c.reason << ": " << m.error;
    }
}

} // namespace
