// Envelopes of cuboids and contours with their global copies, and the quintic motion profiles.
#include "LogCapture.h"
#include "TrafficPriv.h"
#include "traffic_test_util.h"

#include <cmath>

namespace {

// Checks the geometry that later motion and contact code builds on: outlines read from keys,
// cuboids, their copies in the global frame, and fifth-order motion polynomials. The contour cases
// are rows of a table that one parameterised test runs, each either giving a closed ring of faces
// or a refusal with its message. The cuboid tests build body faces first and then have
// Envelope_Calc write turned and moved copies into a separate array. The polynomial tests fill the
// coefficients first and then evaluate distance and speed at chosen times.
struct Contour {
    const char *keys;
    int result;
    int nFaces;
    double length, width;
    const char *error;
};

class Envelopes : public testing::TestWithParam<Contour> {};

TEST_P(Envelopes, ContourIsReadOrRefused)
{
    vqtest::LogCapture log("", true);
    const Contour &c = GetParam();
    tInfos *inf = trftest::keys(c.keys);
    tEnvelope env{};
    // No expected length or width is negative, so an output the call leaves unwritten fails the
    // comparison below.
    double L = -1, W = -1;
    EXPECT_EQ(Envelope_GetContour(1.5, inf, &env, "Obj", "T.", &L, &W), c.result);
    // A key set without a contour also returns 0 but expects no faces; only its return value is
    // checked.
    if (c.result == 0 && c.nFaces > 0) {
        EXPECT_EQ(env.Kind, 1);
        EXPECT_EQ(env.nFaces, c.nFaces);
        EXPECT_NEAR(L, c.length, 1e-12);
        EXPECT_NEAR(W, c.width, 1e-12);
        for (int k = 0; k < env.nFaces; k++) {
            // The modulo lets the last face be compared with the first, so the outline has to
            // close and not merely be connected.
            const tEnvelopeFace &f = env.Faces[k], &n = env.Faces[(k + 1) % env.nFaces];
            EXPECT_NEAR(f.P[0] + f.Len * f.E1[0], n.P[0], 1e-12); // each face reaches the next
            EXPECT_NEAR(f.P[1] + f.Len * f.E1[1], n.P[1], 1e-12);
            // The first argument, 1.5, is the height of the outline, and each face extends half of
            // it to either side: 0.75.
            EXPECT_EQ(f.HalfExt, 0.75);
        }
    }
    if (c.error != nullptr) {
        EXPECT_TRUE(log.has(std::string("Obj: ") + c.error, LogKind_Err)) << c.keys;
    }
    // This runs after refused contours too, so the envelope must be fit for freeing whatever the
    // reader returned; it was zeroed before the call.
    Envelope_Free(&env);
    InfoDelete(inf);
}

// Builds a contour of n points with x running from 0 to n - 1, y = 1 in between and y = 0 at both
// ends. rows(4) gives (0,0), (1,1), (2,1), (3,0), which satisfies the end conditions of a mirrored
// outline.
std::string rows(int n)
{
    std::string t = "T.Contour:\n\t0 0\n";
    for (int i = 1; i < n - 1; i++)
        t += "\t" + std::to_string(i) + " 1\n";
    return t + "\t" + std::to_string(n - 1) + " 0\n";
}

// Contour keeps bare character pointers, so these texts need static storage; c_str() of a
// temporary would dangle by the time the tests run.
const std::string kRows102 = rows(102), kRows101 = rows(101);

// Mirroring doubles both segments and width: four points make 3 segments, hence 6 faces, and y =
// 0.9 becomes a width of 1.8. The limit follows the same way: 101 points give 100 segments and
// exactly 200 faces, while 102 points would give 202 and are refused.
INSTANTIATE_TEST_SUITE_P(
    Contours, Envelopes,
    testing::Values(
        Contour{"T.Contour:\n\t0 0\n\t0 0.9\n\t4 0.9\n\t4.5 0\n", 0, 6, 4.5, 1.8, nullptr},
        Contour{"T.Contour.Mirror = 0\nT.Contour:\n\t0 0\n\t0 0.9\n\t4 0.9\n\t4.5 0\n\t0 0\n", 0, 4, 4.5, 0.9, nullptr},
        Contour{"T.Contour.Mirror = 0\nT.Contour:\n\t0 0\n\t0 0.9\n\t4 0.9\n\t4.5 0\n", -1, 0, 0, 0,
                "Last contour point must be x=0/y=0 if mirroring is disactive"},
        Contour{"T.Contour:\n\t0 0\n\t0 -0.1\n\t4 0\n", -1, 0, 0, 0,
                "y position of contour points must be positive if mirroring is active"},
        Contour{"T.Contour:\n\t0.1 0\n\t4 0\n", -1, 0, 0, 0, "First contour point must be x=0/y=0"},
        Contour{"T.Contour:\n\t0 0\n\t0 1\n", -1, 0, 0, 0, "Last contour point must be y=0 if mirroring is active"},
        Contour{"T.Contour:\n\t0 0\n\t4 0\n", -1, 0, 0, 0, "areas 0 and 1 lie on each other"},
        Contour{"T.Contour:\n\t0 0\n\t0 1\n\t0 1\n\t3 0\n", -1, 0, 0, 0, "identical outline points detected"},
        Contour{"T.Contour:\n\t0 0\n", -1, 0, 0, 0, "contour needs at least two points"},
        Contour{kRows102.c_str(), -1, 0, 0, 0, "Maximum number of possible contour points (=200) exceeded"},
        Contour{kRows101.c_str(), 0, 200, 100, 2, nullptr}, Contour{"Other = 1\n", 0, 0, 0, 0, nullptr}));

// A cuboid turned by 90 degrees about z at (10, 5, 0): its front face lies L ahead along +y; the
// corners close around the body.
TEST(Envelope, CuboidInTheGlobalFrame)
{
    const double L = 4, W = 2, H = 1.5;
    tEnvelope env{};
    ASSERT_EQ(Envelope_GetCuboid(L, W, H, &env, "Obj"), 0);
    ASSERT_EQ(env.nFaces, 6);
    tEnvelopeFace out[6] = {};
    // The matrix is stored by rows and takes body x to global +y and body y to global -x.
    const double rot[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1}, pos[3] = {10, 5, 0};
    Envelope_Calc(&env, out, rot, pos);
    // The front face starts at body x = 4, y = 1, which lands at (10 - 1, 5 + 4) = (9, 9).
    EXPECT_NEAR(out[2].P[0], 10 - W / 2, 1e-12);
    EXPECT_NEAR(out[2].P[1], 5 + L, 1e-12);
    EXPECT_NEAR(out[2].N[1], 1, 1e-12);
    // The rear face's corners: right lower, left... with v pointing down (E2 = -z).
    EXPECT_NEAR(out[0].Corner[1][2], -H / 2, 1e-12);
    EXPECT_NEAR(out[0].Corner[2][2], H / 2, 1e-12);
    // Faces 0 to 3 form the ring of sides: corners 0 and 3 of one meet corners 1 and 2 of the
    // next. The comparison is exact, so neighbours must agree to the last bit on the shared
    // coordinate.
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(out[k].Corner[0][0], out[(k + 1) % 4].Corner[1][0]);
        EXPECT_EQ(out[k].Corner[3][1], out[(k + 1) % 4].Corner[2][1]);
    }
    // The top face spans the upper corners of the front and rear faces.
    EXPECT_EQ(out[4].Corner[0][2], H / 2);
    EXPECT_EQ(out[4].Corner[1][2], H / 2);
    EXPECT_EQ(out[5].Corner[2][2], -H / 2);
    double xs[4], ys[4];
    for (int c = 0; c < 4; c++) {
        xs[c] = out[4].Corner[c][0];
        ys[c] = out[4].Corner[c][1];
    }
    // Extremes over the four corners leave their order open: x spans 10 - 1 to 10 + 1 and y ends
    // at 5 + 4.
    EXPECT_NEAR(*std::min_element(xs, xs + 4), 9, 1e-12);
    EXPECT_NEAR(*std::max_element(xs, xs + 4), 11, 1e-12);
    EXPECT_NEAR(*std::max_element(ys, ys + 4), 9, 1e-12);
    Envelope_Free(&env);
}

// Under any orientation each face of the box is its body face turned and moved, and every corner
// is one of the box's eight vertices.
TEST(Envelope, CuboidFacesAndCornersUnderATiltedOrientation)
{
    const double L = 4.5, W = 1.8, H = 1.4, pos[3] = {-3, 7, 0.4};
    tEnvelope env{};
    ASSERT_EQ(Envelope_GetCuboid(L, W, H, &env, "Obj"), 0);
    const double a = 0.3, b = -0.2, c = 2.1; // roll, pitch, yaw
    // This is Rz(yaw) * Ry(pitch) * Rx(roll), so roll acts first. All three angles differ from
    // zero, which exposes a transposed matrix or a swapped axis that a right-angle turn could
    // hide.
    const double rot[9] = {std::cos(c) * std::cos(b),
                           std::cos(c) * std::sin(b) * std::sin(a) - std::sin(c) * std::cos(a),
                           std::cos(c) * std::sin(b) * std::cos(a) + std::sin(c) * std::sin(a),
                           std::sin(c) * std::cos(b),
                           std::sin(c) * std::sin(b) * std::sin(a) + std::cos(c) * std::cos(a),
                           std::sin(c) * std::sin(b) * std::cos(a) - std::cos(c) * std::sin(a),
                           -std::sin(b),
                           std::cos(b) * std::sin(a),
                           std::cos(b) * std::cos(a)};
    // Points are turned and moved, directions only turned; adding pos to E1, E2 or N would spoil
    // the unit vectors.
    auto turn = [&](const double v[3], double out[3], bool move) {
        for (int r = 0; r < 3; r++)
            out[r] = rot[3 * r] * v[0] + rot[3 * r + 1] * v[1] + rot[3 * r + 2] * v[2] + (move ? pos[r] : 0);
    };
    tEnvelopeFace out[6] = {};
    Envelope_Calc(&env, out, rot, pos);
    double vertices[8][3];
    for (int k = 0; k < 8; k++) {
        // The bits of k pick the side on each axis: k = 5 sets bits 1 and 4 and gives (4.5, -0.9,
        // 0.7).
        const double body[3] = {k & 1 ? L : 0, k & 2 ? W / 2 : -W / 2, k & 4 ? H / 2 : -H / 2};
        turn(body, vertices[k], true);
    }
    for (int k = 0; k < 6; k++) {
        // Envelope_Calc leaves the body faces in env as they were, so they can serve as the
        // reference for out.
        const tEnvelopeFace &f = env.Faces[k];
        double want[4][3];
        turn(f.P, want[0], true);
        turn(f.E1, want[1], false);
        turn(f.E2, want[2], false);
        turn(f.N, want[3], false);
        const double *got[4] = {out[k].P, out[k].E1, out[k].E2, out[k].N};
        for (int v = 0; v < 4; v++)
            for (int i = 0; i < 3; i++)
                EXPECT_NEAR(got[v][i], want[v][i], 1e-12) << "face " << k << " vector " << v;
        for (int q = 0; q < 4; q++) {
            // The nearest vertex is sought because the corner order is not under test here. fmin
            // ignores a NaN, so a corner that is not a number leaves 1e9 standing and fails.
            double best = 1e9;
            for (const auto &vx : vertices)
                best = std::fmin(best, std::hypot(std::hypot(out[k].Corner[q][0] - vx[0], out[k].Corner[q][1] - vx[1]),
                                                  out[k].Corner[q][2] - vx[2]));
            EXPECT_LT(best, 1e-12) << "face " << k << " corner " << q;
        }
    }
    Envelope_Free(&env);
}

TEST(Quintic, ProfileMeetsItsEndConditions)
{
    tTrafficPol p{};
    p.c0 = 7;
    Get_PolVel(&p, 0, 0, 0, 2, 10);
    EXPECT_EQ(p.c0, 7); // the offset is the caller's
    p.c0 = 0;
    // From rest to rest the profile is symmetric, so half the time covers half of the 10 m.
    EXPECT_NEAR(Calc_PolDis(&p, 1), 5, 1e-12);
    EXPECT_NEAR(Calc_PolVel(&p, 0), 0, 1e-12);
    EXPECT_NEAR(Calc_PolVel(&p, 2), 0, 1e-12);
    // The arguments are start speed 4, end speed 1, start acceleration 2, duration 3, start
    // position 3 and end position 20.
    Get_PolDis(&p, 4, 1, 2, 3, 3, 20);
    EXPECT_NEAR(Calc_PolDis(&p, 0), 3, 1e-12);
    EXPECT_NEAR(Calc_PolDis(&p, 3), 20, 1e-9);
    EXPECT_NEAR(Calc_PolVel(&p, 3), 1, 1e-9);
    // One-sided differences are off by about jerk * h / 2. The jerk is about 21 at the end and 13
    // at the start, giving errors near 1e-3 and 7e-4, which the two tolerances leave room for.
    const double h = 1e-4; // end acceleration 0, start acceleration 2
    EXPECT_NEAR((Calc_PolVel(&p, 3) - Calc_PolVel(&p, 3 - h)) / h, 0, 5e-3);
    EXPECT_NEAR((Calc_PolVel(&p, h) - Calc_PolVel(&p, 0)) / h, 2, 1e-3);
}

// No time for the profile: the start speed is kept instead of dividing by zero.
TEST(Quintic, ZeroDurationKeepsTheStartSpeed)
{
    tTrafficPol p{};
    Get_PolDis(&p, 3, 9, 1, 0, 2, 50);
    EXPECT_TRUE(std::isfinite(p.c5) && std::isfinite(p.c3));
    // Start position 2 plus speed 3 for one second gives 5; the end speed 9 and the end position
    // 50 have no influence.
    EXPECT_EQ(Calc_PolDis(&p, 1), 5);
    EXPECT_EQ(Calc_PolVel(&p, 1), 3);
}

} // namespace
