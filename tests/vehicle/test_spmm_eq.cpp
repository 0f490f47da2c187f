// The rig's reduced body equations CarSPMM and CarEngSPMM against the full car's (Car, CarEng) with
// the body's accelerations at the rig's (none): the wheel rows and the engine block, their
// structure, the rotation of Fr1, a wheel falling in its carrier, the engine pushed at its joint
// against hand values, and the printed system.
#include "car_tree_test.h"

#include "common/LogCapture.h"
#include "common/MBTreeTwin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace cartree;

double cell(int i, int j)
{
    return car.MatA[i * 26 + j];
}

// A state with every coordinate and rate of the body, the wheels and the engine set, and loads on
// every carrier and on the engine.
void randomState(unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int k = 0; k < 3; k++) {
        car.Fr1.t_0[k] = 5 * u(rng);
        car.Fr1.v_0[k] = 2 * u(rng);
        car.Fr1.r_zyx[k] = 0.3 * u(rng);
        car.Fr1.rv_zyx[k] = 0.6 * u(rng);
    }
    for (int i = 0; i < 4; i++) {
        tSuspMod &m = wheel(i);
        m.q0 = 0.05 * u(rng);
        m.q0p = 0.5 * u(rng);
        for (int k = 0; k < 3; k++) {
            m.Frc2C_2[k] = 2000 * u(rng);
            m.Trq2C_2[k] = 300 * u(rng);
        }
        m.GenFrc[0] = 3000 * u(rng);
    }
    carrierJoints();
    tEMB &e = car.Eng;
    for (int k = 0; k < 3; k++) {
        e.t[k] = 0.01 * u(rng);
        e.v[k] = 0.1 * u(rng);
    }
    e.rx = 0.02 * u(rng);
    e.ry = 0.02 * u(rng);
    e.rvx = 0.2 * u(rng);
    e.rvy = 0.2 * u(rng);
    for (int g = 0; g < 5; g++) {
        e.GenEl[g].F = 500 * u(rng);
        e.GenEl[g].Reaction = -e.GenEl[g].F;
    }
    for (int k = 0; k < 3; k++) {
        e.MountFrc[1][0].Frc[k] = 800 * u(rng);
        e.MountFrc[1][0].pos[k] = 0.2 * u(rng);
    }
    car.SuppTrq[6] = 150 * u(rng);
    car.SuppTrq[7] = 90 * u(rng);
}

struct Reduced {
    const char *name;
    int n;
    void (*kin)(), (*dyn)();
    void (*fullKin)(), (*fullDyn)();
};

const Reduced reduced[] = {
    {"CarSPMM", 4, Vhcl_CarSPMM_MV_Kin_Calc, Vhcl_CarSPMM_MV_Dyn_Calc, Vhcl_Car_MV_Kin_Calc, Vhcl_Car_MV_Dyn_Calc},
    {"CarEngSPMM", 9, Vhcl_CarEngSPMM_MV_Kin_Calc, Vhcl_CarEngSPMM_MV_Dyn_Calc, Vhcl_CarEng_MV_Kin_Calc,
     Vhcl_CarEng_MV_Dyn_Calc},
};

class RigEquations : public ::testing::TestWithParam<Reduced> {};

// The full car's row of a reduced coordinate: wheels after the body's six rows, the engine after the
// wheels.
int fullRow(int k)
{
    return 6 + k;
}

TEST_P(RigEquations, RowsAreTheFullCarsWithTheBodyHeld)
{
    const Reduced &r = GetParam();
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        setupCar();
        randomState(seed);
        r.fullKin();
        r.fullDyn();
        std::vector<double> A(car.MatA, car.MatA + 26 * 26), B(car.VecB, car.VecB + 26);
        double R[3][3], w[3];
        memcpy(R, car.Fr1.Tr2Fr0, sizeof R);
        memcpy(w, car.Fr1.omega_0, sizeof w);
        for (double &a : car.MatA)
            a = 1e300; // every cell the rig writes is written
        r.kin();
        r.dyn();
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(car.Fr1.omega_0[i], w[i], 1e-14);
            for (int j = 0; j < 3; j++)
                EXPECT_NEAR(car.Fr1.Tr2Fr0[i][j], R[i][j], 1e-14);
        }
        for (int i = 0; i < r.n; i++) {
            const double scale = 1 + std::fabs(A[fullRow(i) * 26 + fullRow(i)]);
            for (int j = 0; j <= i; j++) {
                const bool wheelRow = i < 4;
                if (wheelRow && j < i) {
                    EXPECT_EQ(cell(i, j), 0.0) << r.name << " (" << i << ", " << j << ")";
                    continue;
                }
                if (!wheelRow && j < 4) {
                    EXPECT_EQ(cell(i, j), 0.0) << r.name << " (" << i << ", " << j << ")";
                    EXPECT_EQ(A[fullRow(i) * 26 + fullRow(j)], 0.0); // the full car does not couple them either
                    continue;
                }
                EXPECT_NEAR(cell(i, j), A[fullRow(i) * 26 + fullRow(j)], 1e-12 * scale)
                    << r.name << " (" << i << ", " << j << ")";
            }
            EXPECT_NEAR(car.VecB[i], B[fullRow(i)], 1e-10 * (1 + std::fabs(B[fullRow(i)]))) << r.name << " B " << i;
        }
        for (int i = 0; i < 26; i++) // nothing above the diagonal nor past the reduced rows
            for (int j = i < r.n ? i + 1 : 0; j < 26; j++)
                ASSERT_EQ(cell(i, j), 1e300) << r.name << " (" << i << ", " << j << ")";
        // The wheels' accelerations from their rows alone.
        for (int k = 0; k < 4; k++)
            EXPECT_NEAR(wheel(k).q0pp, car.VecB[k] / cell(k, k), 1e-12 * (1 + std::fabs(wheel(k).q0pp)));
    }
}

// The frame rotation of Fr1 from the angles alone, as the full car forms it.
TEST(RigEquations, Fr1RotationFromTheAnglesAlone)
{
    setupCar();
    for (unsigned seed : {11u, 12u}) {
        randomState(seed);
        Vhcl_Car_MV_Fr1_Tr2Fr0_Calc();
        double R[3][3];
        memcpy(R, car.Fr1.Tr2Fr0, sizeof R);
        for (auto fn : {Vhcl_CarSPMM_MV_Fr1_Tr2Fr0_Calc, Vhcl_CarEngSPMM_MV_Fr1_Tr2Fr0_Calc}) {
            memset(car.Fr1.Tr2Fr0, 0, sizeof car.Fr1.Tr2Fr0);
            fn();
            for (int i = 0; i < 3; i++)
                for (int j = 0; j < 3; j++)
                    EXPECT_NEAR(car.Fr1.Tr2Fr0[i][j], R[i][j], 1e-14) << seed << " (" << i << ", " << j << ")";
        }
    }
}

// The rig's shorter ways (the carriers on the prescribed body, the engine's fixed joint shape, the
// mass sums kept) give what the general way gives, bit for bit, at every state.
TEST_P(RigEquations, ShorterWaysGiveTheGeneralWaysBits)
{
    setupCar();
    randomState(4);
    GetParam().kin(); // builds the variant and sets the body's prescribed motion
    CarVariant *v = carVariantNamed(GetParam().name);
    ASSERT_NE(v, nullptr);
    mbtwin::expectGeneralTwinAgrees(v->model, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Variants, RigEquations, ::testing::ValuesIn(reduced),
                         [](const ::testing::TestParamInfo<Reduced> &p) { return std::string(p.param.name); });

// A wheel whose carrier slides straight along the body's z axis, under its weight alone, with the
// body rolled and pitched at rest: it falls at g along that axis.
TEST(RigEquations, WheelFallsInItsCarrier)
{
    setupCar();
    const double roll = 0.2, pitch = -0.1;
    car.Fr1.r_zyx[0] = roll;
    car.Fr1.r_zyx[1] = pitch;
    car.Fr1.r_zyx[2] = 0.7;
    for (int i = 0; i < 4; i++) {
        tSuspMod &m = wheel(i);
        set3(m.Jnt.TrnDir, 0, 0, 1);
        set3(m.Jnt.RotDir, 0, 0, 0);
        memset(m.Jnt.R, 0, sizeof m.Jnt.R);
        for (int k = 0; k < 3; k++)
            m.Jnt.R[k][k] = 1;
        m.q0 = 0.01 * i;
        set3(m.Jnt.t, 0, 0, m.q0);
    }
    Vhcl_CarSPMM_MV_Kin_Calc();
    Vhcl_CarSPMM_MV_Dyn_Calc();
    for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(wheel(i).q0pp, -9.806 * std::cos(roll) * std::cos(pitch), 1e-12) << i;
        EXPECT_NEAR(cell(i, i), wheel(i).WCBdy.mass, 1e-12);
        // The carrier's acceleration in Fr0 is straight down by the same amount along the body's axis.
        EXPECT_NEAR(wheel(i).a_0[2], -9.806 * std::pow(std::cos(roll) * std::cos(pitch), 2), 1e-12);
    }
}

// The engine hanging below its centre of mass at its joint, pushed there along x at rest without
// weight: its centre accelerates at F/m, it pitches at -F h / Iyy, so the joint runs ahead at
// F (Iyy + m h^2) / (m Iyy).
TEST(RigEquations, EngineBlockAgainstHandValues)
{
    setupCar(0.0);
    const double m = 180, Iyy = 12, h = 0.1, F = 900;
    car.Eng.Bdy = body(m, 8, Iyy, 9, 0, 0);
    set3(car.Eng.Bdy.pos, 0, 0, h);
    set3(car.Eng.MountFrc[0][0].Frc, F, 0, 0);
    set3(car.Eng.MountFrc[0][0].pos, 0, 0, 0);
    carrierJoints();
    Vhcl_CarEngSPMM_MV_Kin_Calc();
    Vhcl_CarEngSPMM_MV_Dyn_Calc();
    const tEMB &e = car.Eng;
    EXPECT_NEAR(e.a[0], F * (Iyy + m * h * h) / (m * Iyy), 1e-10);
    EXPECT_NEAR(e.ray, -F * h / Iyy, 1e-10);
    for (double a : {e.a[1], e.a[2], e.rax})
        EXPECT_NEAR(a, 0, 1e-10);
    EXPECT_NEAR(cell(4, 4), m, 1e-12);
    EXPECT_NEAR(cell(8, 4), m * h, 1e-12);
    EXPECT_NEAR(cell(8, 8), Iyy + m * h * h, 1e-12);
}

// The engine block at random states: its L D L^T pivots are positive, and the accelerations solve it.
TEST(RigEquations, EngineBlockIsPositiveDefiniteAndSolved)
{
    for (unsigned seed : {4u, 5u, 6u}) {
        setupCar();
        randomState(seed);
        Vhcl_CarEngSPMM_MV_Kin_Calc();
        Vhcl_CarEngSPMM_MV_Dyn_Calc();
        double L[5][5] = {}, d[5];
        for (int i = 0; i < 5; i++) {
            for (int j = 0; j < i; j++) {
                double x = cell(4 + i, 4 + j);
                for (int k = 0; k < j; k++)
                    x -= L[i][k] * d[k] * L[j][k];
                L[i][j] = x / d[j];
            }
            double x = cell(4 + i, 4 + i);
            for (int k = 0; k < i; k++)
                x -= L[i][k] * L[i][k] * d[k];
            d[i] = x;
            EXPECT_GT(d[i], 0) << seed << " pivot " << i;
        }
        const tEMB &e = car.Eng;
        const double qpp[5] = {e.a[0], e.a[1], e.a[2], e.rax, e.ray};
        for (int i = 0; i < 5; i++) {
            double r = -car.VecB[4 + i];
            for (int j = 0; j < 5; j++)
                r += (i >= j ? cell(4 + i, 4 + j) : cell(4 + j, 4 + i)) * qpp[j];
            EXPECT_NEAR(r, 0, 1e-9 * (1 + std::fabs(car.VecB[4 + i]))) << seed << " row " << i;
        }
    }
}

// Four rows of four columns, the upper triangle and the written zeros as 0, then the acceleration
// and B.
TEST(RigEquations, PrintsFourRowsOfFourColumns)
{
    setupCar();
    randomState(9);
    Vhcl_CarSPMM_MV_Kin_Calc();
    Vhcl_CarSPMM_MV_Dyn_Calc();
    vqtest::LogCapture cap;
    Vhcl_CarSPMM_Log_AnB("rig");
    std::istringstream in(cap.infoText());
    std::string line;
    auto next = [&] { // a line as logged, without the log's indentation
        const bool got = (bool)std::getline(in, line);
        line.erase(0, line.find_first_not_of('\t'));
        return got;
    };
    ASSERT_TRUE(next());
    EXPECT_EQ(line, "car: A * qpp = B:  rig");
    for (int k = 0; k < 4; k++) {
        ASSERT_TRUE(next()) << k;
        EXPECT_EQ(line.size(), 3 + 14 * 4 + 14 + 15) << line;
        char want[16];
        snprintf(want, sizeof want, "%2d:", k);
        EXPECT_EQ(line.substr(0, 3), want);
        std::istringstream cols(line.substr(3));
        double a[4], qpp, b;
        std::string eq;
        cols >> a[0] >> a[1] >> a[2] >> a[3] >> qpp >> eq >> b;
        EXPECT_EQ(eq, "=");
        for (int j = 0; j < 4; j++) {
            if (j != k) {
                EXPECT_EQ(a[j], 0.0) << k << ", " << j;
            }
        }
        EXPECT_NEAR(a[k], cell(k, k), 1e-5 * cell(k, k));
        EXPECT_NEAR(b, car.VecB[k], 1e-5 * (1 + std::fabs(car.VecB[k])));
    }
    EXPECT_FALSE(next()) << line;
}

} // namespace
