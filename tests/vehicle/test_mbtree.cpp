// The general multibody evaluator on small tables: each joint kind's velocities, partial velocities
// and remaining accelerations against exact derivatives of its own pose, two roots giving two
// independent blocks (a massless one fails alone and is reported once), named points, the solvers in
// a given order against a dense solution, mass options, the pattern store rule, and tables that do
// not hold.
#include "MBTree.h"

#include "common/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace vq::mbt;

// Builds a body whose unnamed fields are zero. The one product of inertia goes into both
// off-diagonal cells, so the tensor stays symmetric, and the weight is a signed force of -Gravity
// times the mass. A plain tBdy{} has neither mass, inertia nor weight, which is what the massless
// cases rely on.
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

// Storage for one frame's results. out() hands out the addresses of these arrays, not copies, so a
// Rec has to stay in place for as long as a model writes to it.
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
    // The model keeps the addresses of these arrays (coordinates, matrix, offsets, bodies,
    // results), so a Tables object must stay where it was constructed. Moving one would leave m
    // pointing into the old object.
    double q[MaxCoords] = {}, qp[MaxCoords] = {}, qpp[MaxCoords] = {};
    // Cell (i, j) stands at i * 30 + j. The stride of 30 is wider than the 16 rows in use, so a
    // mix-up of stride and row count shows, and there are cells outside the system to watch.
    double A[30 * 30] = {}, B[30] = {};
    Rec rec[6] = {};
    double J1[3] = {0.3, -0.2, 0.4}, c1[3] = {0.1, 0.05, -0.2}, J2[3] = {0.2, 0.1, 0.0};
    double Jf[3] = {0.5, 0.1, -0.1}, Rf[3][3];
    double J3[3] = {1, 2, 0.5}, J4[3] = {0.4, 0, 0.2}, c4[3] = {-0.3, 0.2, 0.1};
    tBdy b[6] = {body(500, 200, 700, 800, 10), body(50, 3, 4, 5, 0.5),   body(20, 1, 2, 1.5),
                 body(10, 0.3, 0.4, 0.5),      body(30, 2, 2.5, 3, 0.2), body(15, 0.5, 0.8, 0.6)};
    double pos[6][3] = {{0.2, 0.1, 0.3}, {0.1, -0.1, 0.05}, {0.0, 0.2, 0.1},
                        {0.3, 0, 0},     {0.1, 0.1, -0.1},  {0.2, -0.1, 0.05}};
    // Named points on the child with its offset, on the turned fixed frame and on the far leaf.
    static constexpr int nPts = 3;
    const char *ptName[nPts] = {"ChildTip", "FixedTip", "LeafTip"};
    int ptFrame[nPts] = {1, 2, 4};
    double ptOff[nPts][3] = {{0.4, -0.1, 0.2}, {-0.2, 0.3, 0.1}, {0.1, 0.2, -0.3}};
    double ptPos[nPts][3] = {}, ptVel[nPts][3] = {}, ptAcc[nPts][3] = {};
    Model m;
    std::unique_ptr<Work> w = std::make_unique<Work>();

    // With massless at -1 all bodies keep their mass. A frame number clears the bodies on that
    // frame.
    explicit Tables(int massless = -1)
    {
        const double a = 0.3, ca = std::cos(a), sa = std::sin(a);
        const double R[3][3] = {{ca, -sa, 0}, {sa, ca, 0}, {0, 0, 1}};
        // The frame definition takes the address of the rotation, so it is copied from the local R
        // into the member, which outlives the constructor.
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
        // The rotations are applied in the order listed, here z, y, x. The child below uses z, x,
        // y, so that two different sequences are covered.
        f.rotAxis[0] = 2;
        f.rotAxis[1] = 1;
        f.rotAxis[2] = 0;
        f.nOwn = 6;
        // A frame lists its translations first and its rotations after them. With the scattered
        // rows the free body's translations are rows 3, 0 and 7 and its rotations rows 1, 9 and 2,
        // so code that takes a frame's rows to be consecutive fails.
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
        // A fixed frame owns no coordinates. It still has a frame number, a pose and a result
        // record, and it can carry masses and points.
        x.kind = JointKind::Fixed;
        x.parent = 1;
        x.jointPos = Jf;
        x.fixedR = Rf;
        x.out = rec[2].out();
        addFrame(m, x);
        FrameDef s;
        s.kind = JointKind::General;
        s.nTrans = 1;
        // The axis has unit length (0.36 + 0.64 = 1), so the coordinate is the distance slid. No
        // parent is set here, which makes this frame the second root.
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
        // Six masses on five frames: the last two both sit on frame 4, so the sum over several
        // masses of one frame is covered too.
        const int frames[6] = {0, 1, 2, 3, 4, 4};
        for (int i = 0; i < 6; i++) {
            // Clearing frame 3 clears frame 4 as well. The masses of the child would otherwise
            // still give the second root's coordinates inertia, and its block would remain
            // solvable.
            if (frames[i] == massless || (massless == 3 && frames[i] == 4))
                b[i] = tBdy{};
            addMass(m, frames[i], &b[i], pos[i]);
        }
        for (int i = 0; i < nPts; i++)
            addPoint(m, {ptName[i], ptFrame[i], ptOff[i], ptPos[i], ptVel[i], ptAcc[i]});
        // An ASSERT macro returns from its function and cannot be used in a constructor, so a
        // failed table is reported here and the test goes on.
        EXPECT_EQ(finalize(m), 0) << m.error;
    }

    // Draws q from -1 to 1 and the rates from -2 to 2, one pair per row. The same seed gives the
    // same state in two Tables objects, which the comparison of the sound and the massless table
    // needs. The accelerations are left as they are.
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
    // For a rotation, dR R^T is antisymmetric, so one cell of each pair is enough. For a turn
    // about z by an angle a at the rate s, W[1][0] = s cos² a + s sin² a = s, the third component.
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
        // A Dual carries a value and its derivative. Seeding q with the rates makes every .d that
        // comes out a time derivative; the rates themselves get the derivative 0, which stands for
        // accelerations of zero.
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
        // The partial velocities are indexed by the frame's own coordinate number j, the seed by
        // the matrix row d.coord[j]. For frame 0 and j = 0 that is row 3. The fixed frame has no
        // own coordinates and passes through without a check.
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

// A named point's position, and its velocity and acceleration as the derivatives of that position
// along the motion with the accelerations the dynamics found.
TEST(MBTree, NamedPointsFollowTheirFrames)
{
    Tables t;
    t.randomState(5);
    // The dynamics work on what the kinematics left in the work space, so this order holds in each
    // test. The accelerations must be solved before they can seed the duals below.
    kinematics(t.m, *t.w);
    ASSERT_EQ(dynamics(t.m, *t.w), 0);
    const int n = t.m.n;
    std::vector<Dual> q(n), qp(n);
    for (int r = 0; r < n; r++) {
        q[r] = Dual(t.q[r], t.qp[r]);
        // In contrast to the joint test the rates carry the solved accelerations as their
        // derivative, so the derivative of a velocity is the full acceleration and not only its
        // velocity-dependent part.
        qp[r] = Dual(t.qp[r], t.qpp[r]);
    }
    std::vector<FrameStateT<Dual>> fd(MaxFrames);
    framePass(t.m, q.data(), qp.data(), fd.data());
    for (int i = 0; i < Tables::nPts; i++) {
        EXPECT_EQ(findPoint(t.m, t.ptName[i]), i);
        const FrameStateT<Dual> &f = fd[t.ptFrame[i]];
        Dual r[3], wxr[3];
        for (int k = 0; k < 3; k++)
            r[k] = f.R[k][0] * t.ptOff[i][0] + f.R[k][1] * t.ptOff[i][1] + f.R[k][2] * t.ptOff[i][2];
        wxr[0] = f.w[1] * r[2] - f.w[2] * r[1];
        wxr[1] = f.w[2] * r[0] - f.w[0] * r[2];
        wxr[2] = f.w[0] * r[1] - f.w[1] * r[0];
        for (int k = 0; k < 3; k++) {
            // The point's velocity is checked as the derivative of its position. Its acceleration
            // is the derivative of v + w x r, which brings in the angular acceleration and the
            // centripetal part without writing them out.
            const Dual x = f.o[k] + r[k], v = f.v[k] + wxr[k];
            EXPECT_NEAR(t.ptPos[i][k], x.v, 1e-12) << t.ptName[i];
            EXPECT_NEAR(t.ptVel[i][k], x.d, 1e-12) << t.ptName[i];
            EXPECT_NEAR(t.ptAcc[i][k], v.d, 1e-10) << t.ptName[i];
        }
    }
    // An unknown name and a null name both give -1, so a caller has to check the index before
    // using it.
    EXPECT_EQ(findPoint(t.m, "Nowhere"), -1);
    EXPECT_EQ(findPoint(t.m, nullptr), -1);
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
    // A prescribed frame owns no coordinate: it reads its displacement, velocities and
    // accelerations through the pointers set here, all in the axes of its parent.
    p.kind = JointKind::Prescribed;
    p.parent = 0;
    p.pres.s = s;
    p.pres.v = v;
    p.pres.w = w;
    p.pres.a = a;
    p.pres.alpha = al;
    p.out = rec[1].out();
    addFrame(m, p);
    // The weight acts along z and the only coordinate turns about z, so it does no work on it and
    // the solved acceleration is 0. That is why the figures below have no term from the root's
    // angular acceleration.
    addMass(m, 0, &b, nullptr);
    ASSERT_EQ(finalize(m), 0);
    auto work = std::make_unique<Work>();
    kinematics(m, *work);
    ASSERT_EQ(dynamics(m, *work), 0);
    // Root turning about z at qp: the prescribed frame at R s with its own motion turned by R.
    const double c = std::cos(q), sn = std::sin(q);
    EXPECT_NEAR(rec[1].t_0[0], c, 1e-15);
    EXPECT_NEAR(rec[1].t_0[1], sn, 1e-15);
    // The root's rate turns the arm R s = (c, sn), which gives (-qp sn, qp c). The frame's own
    // velocity of 2 along the parent's y becomes (-2 sn, 2 c).
    EXPECT_NEAR(rec[1].v_0[0], -qp * sn - 2 * sn, 1e-14);
    EXPECT_NEAR(rec[1].v_0[1], qp * c + 2 * c, 1e-14);
    EXPECT_NEAR(rec[1].omega_0[2], qp + 3, 1e-15);
    // At rest apart from the root's rate: centripetal, Coriolis and the given acceleration.
    const double ax = 4 * c - qp * qp * c - 2 * qp * 2 * c;
    // With qp = 0.5 the terms are 4 c given, -0.25 c centripetal and -2 c Coriolis, together 1.75
    // c, about 1.612 at q = 0.4. The prescribed angular velocity and acceleration turn the frame
    // about its own origin and so do not enter.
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
    // Kept for the comparison with the second table, whose first root has the same bodies and the
    // same state.
    const std::vector<double> first(ok.qpp, ok.qpp + 12);

    Tables broken(3); // the second root and its child without mass
    broken.randomState(5);
    vqtest::LogCapture cap("", true);
    kinematics(broken.m, *broken.w);
    EXPECT_EQ(dynamics(broken.m, *broken.w), -1);
    // Equality is exact, not within a tolerance: the first block goes through the same arithmetic
    // in both tables, so any difference means that the failed block has leaked into it.
    for (int r = 0; r < 12; r++)
        EXPECT_EQ(broken.qpp[r], first[r]) << "row " << r;
    // Only one non-finite value is asked for, since which rows of the singular block it reaches
    // depends on the elimination.
    bool someNaN = false;
    for (int r = 12; r < 16; r++)
        someNaN = someNaN || !std::isfinite(broken.qpp[r]);
    EXPECT_TRUE(someNaN);
    // The second call fails again with -1 but adds no second message. The return value is thus the
    // sign to check at each step, not the log.
    EXPECT_EQ(dynamics(broken.m, *broken.w), -1);
    EXPECT_EQ(cap.count("non-finite acceleration"), 1);
    EXPECT_TRUE(cap.has("'test'", LogKind_Err));
}

TEST(MBTree, MassOptions)
{
    vqtest::LogCapture quiet("", true); // half Iyy alone leaves roll and yaw without inertia
    // The expected diagonal of the mass matrix for each option. HalfIyy keeps the mass and 3 / 2 =
    // 1.5 about y; IyyOnly keeps the full 3 about y but no mass.
    struct Case {
        Inertia inertia;
        double Ixx, Iyy, Izz, mass;
    } cases[] = {{Inertia::Full, 2, 3, 4, 10},
                 {Inertia::Diagonal, 2, 3, 4, 10},
                 {Inertia::DiagonalNoIyy, 2, 0, 4, 10},
                 {Inertia::HalfIyy, 0, 1.5, 0, 10},
                 {Inertia::IyyOnly, 0, 3, 0, 0}};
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
        // With the axes in the order x, y, z and all coordinates at 0, rows 3, 4 and 5 are turns
        // about the body's own axes, so their diagonal cells are Ixx, Iyy and Izz themselves.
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
        md.weightPos = wpos; // the weight acts apart from the mass, at the origin
        addMass(m, md);
        ASSERT_EQ(finalize(m), 0);
        auto w = std::make_unique<Work>();
        kinematics(m, *w);
        // The result is not checked, because options that drop an inertia leave a zero pivot and
        // the solution fails. A and B are filled all the same, and only they are compared.
        dynamics(m, *w);
        EXPECT_EQ(A[0], c.mass);
        EXPECT_EQ(A[3 * 6 + 3], c.Ixx);
        EXPECT_EQ(A[4 * 6 + 4], c.Iyy);
        EXPECT_EQ(A[5 * 6 + 5], c.Izz);
        // The product of inertia is read from the lower triangle, row 4 and column 3. Only the
        // full option carries it over.
        EXPECT_EQ(A[4 * 6 + 3], c.inertia == Inertia::Full ? 0.7 : 0.0);
        // The weight's moment about the origin from its own point.
        const double W = -Gravity * 10;
        // A force (0, 0, W) at (x, y, 0) has the moment (y W, -x W, 0), here (-0.2 W, -0.5 W, 0).
        // The whole weight acts under every option, even where the option leaves the mass out.
        EXPECT_NEAR(B[3], wpos[1] * W, 1e-12);
        EXPECT_NEAR(B[4], -wpos[0] * W, 1e-12);
    }
}

// Two springs: from a point on the first root's child to a point fixed on the ground, its axes the
// child's turned by a constant rotation; and from the turned fixed frame to the second root's leaf,
// which couples the two roots. Their Jacobian against central differences of the held-lever rule,
// the cells they add to the pattern, and the implicit step built from them.
struct SpringTables : Tables {
    // These are the spring's stiffnesses c and damping rates k along its three axes. The name c1
    // hides the base's c1, the child offset that frame 1 still points to; inside this struct c1
    // means the stiffness.
    double ground[3] = {0.9, -0.4, 0.2}, c1[3] = {4e4, 2e4, 1e4}, k1[3] = {300, 200, 100};
    double c2[3] = {1e4, 3e4, 2e4}, k2[3] = {50, 150, 250};
    double Jq[30 * 30] = {}, Jp[30 * 30] = {};
    // The base constructor has already finalized the table without springs. It has to be finalized
    // again after they are added, so that the pattern gains their cells.
    SpringTables()
    {
        SpringDef a;
        a.frame1 = 1;
        a.point1 = ptOff[0];
        a.point2 = ground;
        a.axesRot = Rf;
        // No axesRot is given, so this spring acts along the axes of its first frame as they are.
        // Together with the first spring, both the turned and the plain case are covered.
        SpringDef b;
        b.frame1 = 2;
        b.point1 = ptOff[1];
        b.frame2 = 4;
        b.point2 = ptOff[2];
        for (int k = 0; k < 3; k++) {
            a.c[k] = &c1[k];
            a.k[k] = &k1[k];
            b.c[k] = &c2[k];
            b.k[k] = &k2[k];
        }
        addSpring(m, a);
        addSpring(m, b);
        EXPECT_EQ(finalize(m), 0) << m.error;
    }
    // Position, velocity and axes of a spring's points at q, qp.
    void ends(const SpringDef &s, const std::vector<double> &q, const std::vector<double> &qp, double D[3], double V[3],
              double T[3][3]) const
    {
        // Works the points out from a frame pass of its own at the q and qp passed in, so that the
        // differences can move the state without touching the table's own.
        std::vector<FrameState> fs(MaxFrames);
        framePass(m, q.data(), qp.data(), fs.data());
        double P[2][3], W[2][3];
        for (int e = 0; e < 2; e++) {
            const int f = e == 0 ? s.frame1 : s.frame2;
            const double *off = e == 0 ? s.point1 : s.point2;
            for (int k = 0; k < 3; k++) {
                P[e][k] = f == Ground ? off[k] : fs[f].o[k];
                W[e][k] = f == Ground ? 0 : fs[f].v[k];
            }
            // A ground point is already given in Fr0 and does not move. Ground is no index into
            // the frame states, so they must not be read for it.
            if (f == Ground)
                continue;
            double r[3];
            for (int k = 0; k < 3; k++)
                r[k] = fs[f].R[k][0] * off[0] + fs[f].R[k][1] * off[1] + fs[f].R[k][2] * off[2];
            const double *w = fs[f].w;
            const double wxr[3] = {w[1] * r[2] - w[2] * r[1], w[2] * r[0] - w[0] * r[2], w[0] * r[1] - w[1] * r[0]};
            for (int k = 0; k < 3; k++) {
                P[e][k] += r[k];
                W[e][k] += wxr[k];
            }
        }
        for (int k = 0; k < 3; k++) {
            D[k] = P[1][k] - P[0][k];
            V[k] = W[1][k] - W[0][k];
        }
        // The columns of T are the spring's axes in Fr0: the first frame's rotation times the
        // constant one, or the frame's rotation alone where none is given. The first end must
        // therefore be on a frame and not on the ground.
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++) {
                T[i][j] = 0;
                for (int k = 0; k < 3; k++)
                    T[i][j] += fs[s.frame1].R[i][k] * (s.axesRot != nullptr ? s.axesRot[k][j] : k == j ? 1.0 : 0.0);
            }
    }
};

TEST(MBTree, SpringJacobianIsTheDerivativeOfTheHeldLeverRule)
{
    SpringTables t;
    // The second spring couples the roots: its cells between them are the springs' alone.
    const int rootA = 3, rootB = 12; // a row of each root
    // The cell carries the springs' mark alone. Rows of different roots share no mass term, so the
    // tree's mark must be missing.
    EXPECT_EQ(t.m.pattern[rootB][rootA], PatternSpring);
    t.randomState(21);
    const int n = t.m.n;
    springJacobian(t.m, t.Jq, t.Jp, 30);
    std::vector<double> q0(t.q, t.q + n), qp0(t.qp, t.qp + n);
    const double eps = 1e-6;
    // Levers and axes at the state.
    std::vector<std::vector<std::array<double, 3>>> lever(2, std::vector<std::array<double, 3>>(n));
    double T0[2][3][3], D[3], V[3];
    for (int s = 0; s < 2; s++) {
        t.ends(t.m.spring[s], q0, qp0, D, V, T0[s]);
        // A lever is the change of the vector between the spring's points per unit of coordinate
        // j, taken by central differences. The axes T of the moved states are dropped; only those
        // of the unmoved state are kept, in T0.
        for (int j = 0; j < n; j++) {
            std::vector<double> qa = q0, qb = q0;
            qa[j] += eps;
            qb[j] -= eps;
            double Da[3], Db[3], T[3][3];
            t.ends(t.m.spring[s], qa, qp0, Da, V, T);
            t.ends(t.m.spring[s], qb, qp0, Db, V, T);
            for (int k = 0; k < 3; k++)
                lever[s][j][k] = (Da[k] - Db[k]) / (2 * eps);
        }
    }
    // The generalized forces under the held-lever rule: deflection and its rate are measured along
    // the axes of the moved state, but the force is turned back with T0 and projected with the
    // levers of the unmoved state. Differencing with moving levers would add terms that
    // springJacobian leaves out, and the comparison would fail.
    auto Q = [&](const std::vector<double> &q, const std::vector<double> &qp) {
        std::vector<double> out(n, 0.0);
        for (int s = 0; s < 2; s++) {
            const SpringDef &sp = t.m.spring[s];
            double d[3], v[3], T[3][3], F[3] = {0, 0, 0};
            t.ends(sp, q, qp, d, v, T);
            for (int a = 0; a < 3; a++) {
                const double u = T[0][a] * d[0] + T[1][a] * d[1] + T[2][a] * d[2];
                const double w = T[0][a] * v[0] + T[1][a] * v[1] + T[2][a] * v[2];
                // The minus sign makes a stretched spring pull its points together. Damping acts
                // on the rate of the vector between the points, seen along the same axes.
                const double f = -(*sp.c[a] * u + *sp.k[a] * w);
                for (int k = 0; k < 3; k++)
                    F[k] += T0[s][k][a] * f;
            }
            for (int i = 0; i < n; i++)
                out[i] += lever[s][i][0] * F[0] + lever[s][i][1] * F[1] + lever[s][i][2] * F[2];
        }
        return out;
    };
    // Entries differ widely in size, so the tolerance is a millionth of the largest one. The check
    // that it is above zero keeps an empty Jacobian from passing as a match.
    double scale = 0;
    for (double x : t.Jq)
        scale = std::max(scale, std::fabs(x));
    ASSERT_GT(scale, 0);
    for (int j = 0; j < n; j++) {
        std::vector<double> qa = q0, qb = q0, pa = qp0, pb = qp0;
        qa[j] += eps;
        qb[j] -= eps;
        pa[j] += eps;
        pb[j] -= eps;
        const std::vector<double> Qa = Q(qa, qp0), Qb = Q(qb, qp0), Pa = Q(q0, pa), Pb = Q(q0, pb);
        // Only the lower triangle is filled and compared. A cell outside the pattern has to be
        // exactly 0 within the tolerance, as the solver would have no place for it.
        for (int i = j; i < n; i++) {
            const double dq = t.m.pattern[i][j] ? (Qa[i] - Qb[i]) / (2 * eps) : 0.0;
            const double dp = t.m.pattern[i][j] ? (Pa[i] - Pb[i]) / (2 * eps) : 0.0;
            EXPECT_NEAR(t.Jq[i * 30 + j], dq, 1e-6 * scale) << i << "," << j;
            EXPECT_NEAR(t.Jp[i * 30 + j], dp, 1e-6 * scale) << i << "," << j;
        }
    }
}

TEST(MBTree, ImplicitStepOnThePattern)
{
    SpringTables t;
    // The store rule is set after the constructor has finalized the table, so the table is
    // finalized once more for it to take effect.
    t.m.store = Store::PatternOnly;
    ASSERT_EQ(finalize(t.m), 0);
    t.randomState(22);
    springJacobian(t.m, t.Jq, t.Jp, 30);
    kinematics(t.m, *t.w);
    ASSERT_EQ(dynamics(t.m, *t.w), 0);
    // The plain step comes first to give the mass matrix and the forces without the implicit
    // terms; the next calls write over both, hence the copies.
    const std::vector<double> M(t.A, t.A + 30 * 30), Q(t.B, t.B + 30);
    // A value that no cell gets by chance marks what is never written. It also shows up in any
    // cell that is added to instead of being set first.
    for (double &a : t.A)
        a = -7;
    Implicit imp;
    imp.h = 0.002;
    imp.Jq = t.Jq;
    imp.Jp = t.Jp;
    imp.stride = 30;
    const int n = t.m.n;
    for (int pass = 0; pass < 2; pass++) { // the springs' own cells start afresh each call
        ASSERT_EQ(dynamics(t.m, *t.w, imp), 0);
        for (int i = 0; i < 30; i++)
            for (int j = 0; j < 30; j++) {
                if (i >= n || j > i || !t.m.pattern[i][j]) {
                    EXPECT_EQ(t.A[i * 30 + j], -7) << i << "," << j;
                    continue;
                }
                // A cell with only the springs' mark has no mass part, so it starts from 0 and not
                // from what the plain step left there.
                const double m0 = t.m.pattern[i][j] & PatternTree ? M[i * 30 + j] : 0.0;
                // The matrix of the implicit step is M - h (h Jq + Jp). With h = 0.002, a cell
                // with Jq = -40000 and Jp = -300 gains 0.002 * (80 + 300) = 0.76.
                EXPECT_NEAR(t.A[i * 30 + j], m0 - imp.h * (imp.h * t.Jq[i * 30 + j] + t.Jp[i * 30 + j]), 1e-9)
                    << i << "," << j;
            }
        for (int i = 0; i < n; i++) {
            double b = Q[i];
            // The right side gains h Jq qp, the change of the spring forces over the step at the
            // present rates. Only the lower triangle is stored, so a cell above the diagonal is
            // read from its mirror image.
            for (int j = 0; j < n; j++)
                if (t.m.pattern[std::max(i, j)][std::min(i, j)])
                    b += imp.h * t.Jq[std::max(i, j) * 30 + std::min(i, j)] * t.qp[j];
            EXPECT_NEAR(t.B[i], b, 1e-9 * std::max(1.0, std::fabs(b))) << i;
        }
    }
    // The accelerations solve the system written.
    for (int i = 0; i < n; i++) {
        // The residual of the solved system, with the stored lower triangle mirrored and cells
        // outside the pattern taken as 0, since they still hold the marker.
        double r = -t.B[i];
        for (int j = 0; j < n; j++)
            r += (t.m.pattern[std::max(i, j)][std::min(i, j)] ? t.A[std::max(i, j) * 30 + std::min(i, j)] : 0.0) *
                 t.qpp[j];
        EXPECT_NEAR(r, 0, 1e-8 * std::max(1.0, std::fabs(t.B[i]))) << i;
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
            // Counts the pattern's cells on and below the diagonal, to be compared with nCells,
            // which therefore includes the diagonal.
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
    // Sparse LDLt and LU are each run with and without the division by the last pivot; the dense
    // LDLt has no such variant here.
    const struct {
        Solver kind;
        bool divideLast;
    } solvers[] = {{Solver::LDLt, false},
                   {Solver::LDLt, true},
                   {Solver::CroutLU, false},
                   {Solver::CroutLU, true},
                   {Solver::DenseLDLt, false}};
    for (const auto &[kind, divideLast] : solvers) {
        Tables t;
        t.m.solver = kind;
        t.m.divideLastPivot = divideLast;
        const int order[16] = {15, 12, 14, 13, 11, 10, 9, 8, 6, 5, 4, 7, 2, 1, 3, 0}; // leaves first
        // The dense solver is left without an order. The order, like the solver kind, has to be
        // set before finalize, which lays out the elimination.
        if (kind != Solver::DenseLDLt)
            setOrder(t.m, order, 16);
        ASSERT_EQ(finalize(t.m), 0);
        const int n = t.m.n;
        std::mt19937 rng(9);
        std::uniform_real_distribution<double> u(-1, 1);
        // The solver's matrix has the stride MaxCoords, whereas M is a compact n by n copy for the
        // residual. Keeping M apart means that it does not matter whether solve overwrites its
        // input.
        std::vector<double> a(MaxCoords * MaxCoords, 0.0), b(n), M(n * n, 0.0);
        for (int i = 0; i < n; i++)
            for (int j = 0; j <= i; j++)
                if (t.m.pattern[i][j]) {
                    // A diagonal of 19 to 21 against off-diagonal values of about 1 at most keeps
                    // the pivots far from zero, so a fixed order without row exchanges stays
                    // accurate.
                    const double v = i == j ? 20 + u(rng) : u(rng);
                    a[i * MaxCoords + j] = M[i * n + j] = v;
                    // For LU the upper value differs from the lower one by up to 0.3, so a solver
                    // that wrongly takes the matrix as symmetric leaves a residual.
                    const double up = kind == Solver::CroutLU && i != j ? v + 0.3 * u(rng) : v;
                    a[j * MaxCoords + i] = M[j * n + i] = up;
                }
        for (double &x : b)
            x = u(rng);
        // solve takes the right side in x and leaves the solution there; b is kept for the
        // residual.
        std::vector<double> x = b;
        auto w = std::make_unique<Work>();
        // Without its reciprocal the last step divides: a reciprocal left over must not be read.
        w->inv[n - 1] = std::nan("");
        solve(t.m, *w, a.data(), x.data());
        // The NaN must still be there: the last reciprocal is not written in this variant. Had it
        // been read, the NaN would have spread into x and failed the residual check.
        if (divideLast) {
            EXPECT_TRUE(std::isnan(w->inv[n - 1]));
        }
        for (int i = 0; i < n; i++) {
            double r = -b[i];
            for (int j = 0; j < n; j++)
                r += M[i * n + j] * x[j];
            EXPECT_NEAR(r, 0, 1e-13) << "row " << i;
        }
        if (kind == Solver::DenseLDLt)
            continue;
        // Eliminating the leaves first keeps the tree's pattern: no fill.
        int patternCells = 0;
        for (int i = 0; i < n; i++)
            for (int j = 0; j < i; j++)
                patternCells += t.m.pattern[i][j];
        // rowStart[n] is the number of off-diagonal cells the factor stores. Fill would make it
        // larger than the pattern's count below the diagonal.
        EXPECT_EQ(t.m.rowStart[n], patternCells);
    }
}

TEST(MBTree, TablesThatDoNotHoldAreRefusedWithTheirReason)
{
    double q[MaxCoords + 2] = {}, A[4] = {}, B[2] = {};
    tBdy b = body(1, 1, 1, 1);
    // Each case spoils a table that is otherwise sound in one respect and names the text that the
    // refusal must contain. The lambdas capture nothing, so they convert to plain function
    // pointers and get all they need as arguments.
    struct Case {
        const char *reason;
        void (*spoil)(Model &m, double *q, tBdy *b);
    } cases[] = {
        {"frames past the capacity of 24",
         [](Model &m, double *, tBdy *) {
             // The table already has two frames, so the last two of these additions go past the
             // capacity. The other capacity cases start from empty lists and add one entry too
             // many.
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
        {"points past the capacity of 64",
         [](Model &m, double *, tBdy *) {
             for (int i = 0; i <= MaxPoints; i++)
                 addPoint(m, {"P", 0, nullptr, nullptr, nullptr, nullptr});
         }},
        {"point 'P' named twice",
         [](Model &m, double *, tBdy *) {
             addPoint(m, {"P", 0, nullptr, nullptr, nullptr, nullptr});
             addPoint(m, {"P", 1, nullptr, nullptr, nullptr, nullptr});
         }},
        {"point 0 without a name or on a frame that does not exist",
         [](Model &m, double *, tBdy *) {
             // The table has frames 0 and 1, so 2 is the first number that does not exist.
             addPoint(m, {"P", 2, nullptr, nullptr, nullptr, nullptr});
         }},
        {"point 0 without a name",
         [](Model &m, double *, tBdy *) {
             addPoint(m, {"", 0, nullptr, nullptr, nullptr, nullptr});
         }},
        {"coordinate rows past the capacity of 48",
         [](Model &m, double *q, tBdy *) {
             // Rows count from 0, so MaxCoords is the first one out of range.
             addCoord(m, MaxCoords, {q, q, q});
         }},
        {"row 1 used twice", [](Model &m, double *, tBdy *) { m.frame[0].coord[0] = 1; }},
        {"comes before its parent", [](Model &m, double *, tBdy *) { m.frame[0].parent = 0; }},
        {"row stride of at least 2", [](Model &m, double *, tBdy *) { m.stride = 1; }},
        {"no permutation",
         [](Model &m, double *, tBdy *) {
             // Row 1 stands twice and row 0 is missing: the length is right, but it is no
             // permutation.
             const int order[2] = {1, 1};
             setOrder(m, order, 2);
         }},
        {"a carrier without its joint inputs",
         [](Model &m, double *, tBdy *) {
             // The child becomes a fixed frame so that the carrier's missing inputs are the only
             // thing left to refuse.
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
        // The same definition serves again for a child of frame 0 with the second row, which
        // completes a sound chain of two turning frames.
        f.parent = 0;
        f.coord[0] = 1;
        addFrame(m, f);
        c.spoil(m, q, &b);
        // The capture starts after the table has been spoilt, so the messages found must come from
        // finalize. The add functions may be called past a capacity, and the refusal follows when
        // the table is finalized.
        vqtest::LogCapture cap("", true);
        EXPECT_EQ(finalize(m), -1) << c.reason;
        EXPECT_TRUE(cap.has("Multibody table 'Spoilt'", LogKind_Err)) << c.reason;
        EXPECT_TRUE(cap.has(c.reason, LogKind_Err)) << c.reason << ": " << m.error;
    }
}

} // namespace
