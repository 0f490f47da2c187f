// The elastically mounted bodies of the built-in car and the body variants CarEng and CarCab: the
// choice of the variant, free fall and the structure of A, internal forces that leave the vehicle's
// momentum alone, settling on springs and mounts, the cab moving after a bump, the reading of the
// force elements with their defaults, warnings and failures, user force functions, the support
// torque of the engine, and the quantities.
#include "car_test_util.h"

#include "Car_Susp.h"
#include "DataDict.h"
#include "VhclMV.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using cartest::CarTest;

namespace {

constexpr double g = 9.806;

double A(int i, int j)
{
    return i >= j ? car.MatA[26 * i + j] : car.MatA[26 * j + i];
}

// Accelerations of the rows of the current variant: body, wheels, then the mounted bodies in use by
// the variant (the engine, or the cab and the platform).
std::vector<double *> accelerations(bool cab)
{
    std::vector<double *> v;
    for (int k = 0; k < 3; k++)
        v.push_back(&car.Fr1.a_0[k]);
    for (int k = 0; k < 3; k++)
        v.push_back(&car.Fr1.ra_zyx[k]);
    for (int i = 0; i < 4; i++)
        v.push_back(&car.pSuspMod[i]->q0pp);
    for (tEMB *e : cab ? std::vector<tEMB *>{&car.Cab, &car.Plf} : std::vector<tEMB *>{&car.Eng}) {
        for (int k = 0; k < 3; k++)
            v.push_back(&e->a[k]);
        v.push_back(&e->rax);
        v.push_back(&e->ray);
    }
    return v;
}

// Keys of one force element.
std::string element(const std::string &pre, double c, double d)
{
    return pre + ".Spring.c = " + std::to_string(c) + "\n" + pre + ".Damper.d = " + std::to_string(d) + "\n";
}

std::string genFrc(const std::string &name, double c, double d, double cr, double dr)
{
    std::string s = name + ".Kind = GenFrc\n";
    for (const char *e : {"Frc_X", "Frc_Y", "Frc_Z"})
        s += element(name + "." + e, c, d);
    for (const char *e : {"Trq_X", "Trq_Y"})
        s += element(name + "." + e, cr, dr);
    return s;
}

// n mounts at the corners of a rectangle around x, y at height z.
std::string mounts(const std::string &name, int n, double x, double z, double c, double d)
{
    std::string s = name + ".Kind = " + std::to_string(n) + "xFrc\n";
    const double px[5] = {x + 0.2, x + 0.2, x - 0.2, x - 0.2, x}, py[5] = {0.3, -0.3, 0.3, -0.3, 0};
    for (int k = 0; k < n; k++) {
        const std::string pre = name + ".Frc." + std::to_string(k);
        s += pre + ".pos = " + std::to_string(px[k]) + " " + std::to_string(py[k]) + " " + std::to_string(z) + "\n";
        for (const char *a : {"X", "Y", "Z"})
            s += element(pre + "." + a, c, d);
    }
    return s;
}

const std::string engine = "Eng.Active = 1\nEng.Joint.pos = 1.6 0 0.5\nEng.Bdy.mass = 150\nEng.Bdy.pos = 1.7 0.05 0.6\n"
                           "Eng.Bdy.I = 8 12 9\n";
const std::string engineGen = engine + genFrc("Eng", 2e5, 3000, 5e4, 600);
const std::string cab = "Cab.Active = 1\nCab.Joint.pos = 1.5 0 1.2\nCab.Bdy.mass = 200\nCab.Bdy.pos = 1.4 0 1.6\n"
                        "Cab.Bdy.I = 80 60 70\n" +
                        genFrc("Cab", 1e5, 3000, 4e4, 1500);
const std::string plf = "Plf.Active = 1\nPlf.Joint.pos = 0.3 0 1.0\nPlf.Bdy.mass = 100\nPlf.Bdy.pos = 0.3 0 1.1\n"
                        "Plf.Bdy.I = 20 30 40\n" +
                        mounts("Plf", 4, 0.3, 1.0, 1e5, 1500);

// The keys with one key set anew (a data set names a key once).
std::string with(std::string keys, const std::string &key, const std::string &value)
{
    const size_t at = keys.find(key + " = ");
    if (at != std::string::npos)
        keys.erase(at, keys.find('\n', at) - at + 1);
    return keys + key + " = " + value + "\n";
}

class CarEMB : public CarTest {
protected:
    // The body equations alone, with the suspension's joints of the current state.
    void equations()
    {
        Car_Susp_KnC_Calc(0);
        Vhcl_MV_Kin_Calc();
        Vhcl_MV_Dyn_Calc();
    }
    double mountedSum(bool withPlaceholders) const
    {
        double m = 0;
        for (const tEMB *e : {&car.Cab, &car.Plf, &car.Eng})
            if (e->InUse || withPlaceholders)
                m += e->Bdy.mass;
        return m;
    }
};

TEST_F(CarEMB, VariantByTheBodiesInUse)
{
    struct Case {
        std::string keys;
        void (*kin)(void);
        int n;
    } cases[] = {
        {"", Vhcl_Car_MV_Kin_Calc, 10},
        {engineGen, Vhcl_CarEng_MV_Kin_Calc, 15},
        {cab, Vhcl_CarCab_MV_Kin_Calc, 20},
        {plf, Vhcl_CarCab_MV_Kin_Calc, 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        ASSERT_EQ(create(c.keys), 0) << testing::PrintToString(log.problems());
        EXPECT_EQ(Vhcl_MV_Kin_Calc, c.kin);
        log.clear();
        Vhcl_Log_AnB(nullptr);
        EXPECT_EQ((int)log.lines().size(), c.n + 1);
        EXPECT_EQ(log.lines()[0].text, "\t\tcar: A * qpp = B:  \n");
    }
}

// Weights alone at any pose: free fall in the vertical row, nothing elsewhere; the translation
// block is the total mass with the placeholders of the bodies not in use; the zeros of the model's
// structure are exact and the solution satisfies the stored system.
TEST_F(CarEMB, FreeFallAtAnyPoseAndStructureOfA)
{
    for (const bool withCab : {false, true}) {
        SCOPED_TRACE(withCab ? "CarCab" : "CarEng");
        ASSERT_EQ(create(withCab ? cab : engineGen), 0);
        const int n = withCab ? 20 : 15;
        for (double &r : car.Fr1.r_zyx)
            r = 0.3;
        for (tEMB *e : {&car.Cab, &car.Eng}) {
            e->rx = -0.4;
            e->ry = 0.25;
            e->t[0] = 0.02;
        }
        equations();
        // 1000 kg body, four carriers with wheels and Dummy tires, the mounted bodies in use; the
        // platform not in use keeps its 1e-9 kg in CarCab.
        const double mass = 1160.004 + (withCab ? 200 + 1e-9 : 150);
        EXPECT_NEAR(A(0, 0), mass, 1e-9);
        EXPECT_NEAR(car.VecB[2], -g * mass, 1e-8);
        const std::vector<double *> acc = accelerations(withCab);
        for (int r = 0; r < n; r++)
            EXPECT_NEAR(*acc[r], r == 2 ? -g : 0, 1e-8) << "row " << r;
        for (const auto &z : std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {2, 1}, {5, 2}})
            EXPECT_EQ(A(z.first, z.second), 0);
        for (int i = 6; i < 10; i++)
            for (int j = i + 1; j < n; j++)
                EXPECT_EQ(A(j, i), 0) << j << "," << i;
        if (withCab) {
            for (int i = 10; i < 15; i++)
                for (int j = 15; j < 20; j++)
                    EXPECT_EQ(A(j, i), 0) << j << "," << i;
        } else {
            EXPECT_EQ(A(13, 10), 0);
        }
        EXPECT_EQ(car.MatA[26 * 0 + 1], 0); // the upper triangle is not written
        for (int i = 0; i < n; i++) {
            double sum = 0;
            for (int j = 0; j < n; j++)
                sum += A(i, j) * *acc[j];
            EXPECT_NEAR(sum, car.VecB[i], 1e-8 * (1 + std::fabs(car.VecB[i]))) << "row " << i;
        }
    }
}

// An action on the mounted body with its exact opposite on the vehicle body changes no translation
// row of B: every mount slot and both reaction slots act (also the fifth mount of an engine and a
// reaction on the rear body part), and so do the joint elements.
TEST_F(CarEMB, InternalForcesLeaveTheVehiclesMomentumAlone)
{
    for (const bool withCab : {false, true}) {
        SCOPED_TRACE(withCab ? "CarCab" : "CarEng");
        const std::string keys = withCab ? cab : engine + mounts("Eng", 5, 1.7, 0.5, 1e5, 1000);
        ASSERT_EQ(create(keys), 0) << testing::PrintToString(log.problems());
        const int row0 = 10, n = withCab ? 20 : 15;
        tEMB &e = withCab ? car.Cab : car.Eng;
        for (double &r : car.Fr1.r_zyx)
            r = 0.1;
        equations();
        const std::vector<double> before(car.VecB, car.VecB + n);
        const double F[3] = {300, -200, 500};
        if (withCab) {
            // Joint elements: the forces along the body's axes and their reactions at the joint.
            for (int k = 0; k < 5; k++) {
                e.GenEl[k].F = 100.0 * (k + 1);
                e.GenEl[k].Reaction = -e.GenEl[k].F;
            }
        } else {
            for (int k = 0; k < 3; k++) {
                e.MountFrc[4][0].Frc[k] = F[k];
                e.MountFrc[4][2].Frc[k] = -F[k]; // the second reaction slot
            }
        }
        equations();
        for (int r = 0; r < 3; r++)
            EXPECT_NEAR(car.VecB[r], before[r], 1e-9) << "row " << r;
        double changed = 0;
        for (int r = row0; r < row0 + 5; r++)
            changed += std::fabs(car.VecB[r] - before[r]);
        EXPECT_GT(changed, 100);
        if (withCab) {
            // At rest the joint forces reach the cab's rows as the element forces; the torque about
            // Fr1 y reaches ry times cos(rx).
            EXPECT_NEAR(car.VecB[10] - before[10], 100, 1e-9);
            EXPECT_NEAR(car.VecB[12] - before[12], 300, 1e-9);
            EXPECT_NEAR(car.VecB[13] - before[13], 400, 1e-9);
            EXPECT_NEAR(car.VecB[14] - before[14], 500 * std::cos(e.rx), 1e-9);
            for (int r = 15; r < 20; r++)
                EXPECT_EQ(car.VecB[r], before[r]);
        }
    }
}

// The printed system: the stored lower triangle, zeros above it, the accelerations of the rows
// and B, for a system the test stores.
TEST_F(CarEMB, EquationLogByteForByte)
{
    for (const bool withCab : {false, true}) {
        SCOPED_TRACE(withCab ? "CarCab" : "CarEng");
        ASSERT_EQ(create(withCab ? cab : engineGen), 0);
        const int n = withCab ? 20 : 15;
        for (int i = 0; i < n; i++) {
            for (int j = 0; j < n; j++)
                car.MatA[26 * i + j] = j <= i ? i + j / 100.0 : 99; // the upper triangle is not shown
            car.VecB[i] = 100.0 * i;
        }
        const std::vector<double *> acc = accelerations(withCab);
        for (int r = 0; r < n; r++)
            *acc[r] = -(r + 0.5);
        log.clear();
        (withCab ? Vhcl_CarCab_Log_AnB : Vhcl_CarEng_Log_AnB)(withCab ? nullptr : "Fixture");
        std::string text;
        for (const auto &l : log.lines())
            text += l.text.substr(2); // information lines begin with two tabs
        std::ifstream in(std::string(VQ_TEST_DATA_DIR) + "/vehicle/" + (withCab ? "CarCabAnB.txt" : "CarEngAnB.txt"));
        std::stringstream expected;
        expected << in.rdbuf();
        EXPECT_EQ(text, expected.str());
        EXPECT_EQ((int)log.lines().size(), n + 1);
    }
}

// The dynamics work on the velocities of their own kinematics: what the suspension adds to the
// carriers' velocities afterwards changes nothing.
TEST_F(CarEMB, DynamicsUseTheirOwnKinematics)
{
    ASSERT_EQ(create(cab), 0);
    car.Fr1.rv_zyx[2] = 0.4;
    car.Fr1.v_0[0] = 10;
    car.Cab.rvx = 0.3;
    car.pSuspMod[0]->q0p = 0.2;
    equations();
    const std::vector<double> B(car.VecB, car.VecB + 20);
    Car_Susp_KnC_Calc(0);
    Vhcl_MV_Kin_Calc();
    for (int i = 0; i < 4; i++)
        for (int k = 0; k < 3; k++) {
            car.pSuspMod[i]->v_0[k] += 1;
            car.pSuspMod[i]->omega_0[k] += 0.5;
        }
    Vhcl_MV_Dyn_Calc();
    for (int r = 0; r < 20; r++)
        EXPECT_EQ(car.VecB[r], B[r]) << r;
}

TEST_F(CarEMB, SettlesOnSpringsAndMounts)
{
    const std::string cases[] = {engineGen, engine + mounts("Eng", 4, 1.7, 0.5, 1e5, 1500),
                                 engine + mounts("Eng", 5, 1.7, 0.5, 1e5, 1500), cab + plf};
    for (const std::string &keys : cases) {
        SCOPED_TRACE(keys.substr(keys.find(".Kind"), 16));
        ASSERT_EQ(create(keys), 0) << testing::PrintToString(log.problems());
        start();
        run(4);
        const double weight = g * totalMass();
        EXPECT_NEAR(totalMass(), 1160.004 + mountedSum(false), 1e-6);
        EXPECT_NEAR(sumFz(), weight, 0.002 * weight);
        EXPECT_NEAR(Car.Fr1.v[2], 0, 1e-3);
        for (const tEMB *e : {&car.Cab, &car.Plf, &car.Eng}) {
            if (!e->InUse)
                continue;
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(e->v[k], 0, 1e-3);
            EXPECT_NEAR(e->rvx, 0, 1e-3);
            // The elements carry the body's weight: default spring offsets.
            double fz = 0;
            if (e->Kind == 2) {
                EXPECT_NEAR(e->t[2], 0, 1e-3);
                fz = e->GenEl[2].F;
            } else {
                for (int k = 0; k < e->Kind; k++)
                    fz += e->MountFrc[k][0].Frc[2];
            }
            EXPECT_NEAR(fz, g * e->Bdy.mass, 0.005 * g * e->Bdy.mass);
        }
        SimCore.Time = 0;
    }
}

// With the trace switch the design stage's head comes first, before its solve without the mounted
// body and its solve with it; each of the two ends with its iteration count.
TEST_F(CarEMB, DesignStageTraceHeadsBothSolves)
{
    ASSERT_EQ(create(engineGen), 0) << testing::PrintToString(log.problems());
    AppStartInfo.CarTrace = 1;
    log.clear();
    start();
    AppStartInfo.CarTrace = 0;
    std::string text;
    for (const auto &l : log.lines())
        text += l.text;
    const size_t head = text.find("*** Vehicle SimPhasePrepModel: glsModel");
    const size_t loaded = text.find("*** Vehicle " + std::string(Vhcl_SimPhase_Str(SP_PrepModel)) + ": glsModel");
    ASSERT_NE(head, std::string::npos);
    ASSERT_NE(loaded, std::string::npos);
    EXPECT_EQ(text.find("nIteration: "), text.find("nIteration: ", head)); // none before the head
    int design = 0;
    for (size_t at = text.find("nIteration: ", head); at < loaded; at = text.find("nIteration: ", at + 1))
        design++;
    EXPECT_EQ(design, 2);
}

TEST_F(CarEMB, CabMovesAgainstTheBodyAfterABump)
{
    ASSERT_EQ(create(cab + plf), 0);
    start();
    run(3);
    const double tz = car.Cab.t[2], ry = car.Cab.ry;
    car.Fr1.v_0[2] = 0.5; // the body thrown upwards
    car.Fr1.rv_zyx[1] = 0.2;
    run(0.05);
    EXPECT_GT(std::fabs(car.Cab.t[2] - tz), 1e-3);
    EXPECT_GT(std::fabs(car.Cab.ry - ry), 1e-4);
    // The cab's frame follows its coordinates: at its joint plus the translation, turned by them.
    Vhcl_MV_Kin_Calc();
    double R[3][3], p[3];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            R[i][j] = car.Fr1.Tr2Fr0[i][j];
    for (int i = 0; i < 3; i++)
        p[i] = car.Fr1.t_0[i] + R[i][0] * (car.Cab.Joint[0] + car.Cab.t[0]) +
               R[i][1] * (car.Cab.Joint[1] + car.Cab.t[1]) + R[i][2] * (car.Cab.Joint[2] + car.Cab.t[2]);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(car.Cab.Fr.t_0[i], p[i], 1e-9);
    run(4);
    EXPECT_NEAR(car.Cab.t[2], tz, 2e-4);
    EXPECT_NEAR(car.Cab.v[2], 0, 1e-3);
}

// Default spring offsets carry the weight and its moments at zero deflection; c = 0 gives 0.
TEST_F(CarEMB, ElementDefaults)
{
    ASSERT_EQ(create(with(engineGen, "Eng.Trq_Y.Spring.c", "0") + "Eng.Frc_X.Spring.Amplify = 2\n"), 0);
    const tEMB &e = car.Eng;
    const double W = -g * 150; // centre of mass 0.1, 0.05, 0.1 from the joint
    EXPECT_NEAR(e.Bdy.pos[0], 0.1, 1e-12);
    EXPECT_NEAR(e.GenEl[2].x0, -W / 2e5, 1e-15);
    EXPECT_NEAR(e.GenEl[3].x0, -W * 0.05 / 5e4, 1e-15);
    EXPECT_EQ(e.GenEl[4].x0, 0);
    EXPECT_EQ(e.GenEl[0].x0, 0);
    EXPECT_EQ(e.GenEl[0].a_c, 2);
    EXPECT_EQ(e.GenEl[1].a_d, 1);
    // At rest the elements carry the weight and its moment about x; z mounts get their offsets.
    car_EMB_Calc();
    EXPECT_NEAR(e.GenEl[2].F, -W, 1e-9);
    EXPECT_NEAR(e.GenEl[3].F, -W * 0.05, 1e-9);
    EXPECT_EQ(e.GenEl[3].Reaction, -e.GenEl[3].F);
    ASSERT_EQ(create(cab + engine + mounts("Eng", 3, 1.7, 0.5, 1e5, 1000)), 0);
    EXPECT_FALSE(car.Eng.InUse);
    ASSERT_EQ(create(engine + mounts("Eng", 3, 1.7, 0.5, 1e5, 1000) + plf), 0);
    EXPECT_EQ(car.Plf.Mount[0].El[2].x0, 0.2);
    EXPECT_EQ(car.Plf.Mount[0].El[1].x0, 0);
}

// Element laws: curves, outside writes while simulating, user functions; unknown kinds fall back.
TEST_F(CarEMB, ElementKinds)
{
    static double lastArgs[3];
    auto fn = +[](double dt, double l, double v) {
        lastArgs[0] = dt;
        lastArgs[1] = l;
        lastArgs[2] = v;
        return 42.0;
    };
    Set_UserCabFrcElFunc(fn, 3);
    log.clear();
    Set_UserCabFrcElFunc(fn, 20);
    Set_UserPlfFrcElFunc(fn, -1);
    Set_UserEngFrcElFunc(nullptr, 25); // nothing to register: no message
    EXPECT_TRUE(log.has("Set_UserCabFrcElFunc: force element Id 20 not supported", LogKind_Err));
    EXPECT_TRUE(log.has("Set_UserPlfFrcElFunc: force element Id -1 not supported", LogKind_Err));
    EXPECT_EQ(log.problems().size(), 2u);
    EXPECT_EQ(User_CabFrcElFunc[3], fn);

    const std::string keys = cab + "Cab.Frc_X.Kind = Curve\nCab.Frc_X.Spring.Data:\n\t-1 -1000\n\t1 1000\n"
                                   "Cab.Frc_X.Damper.Data:\n\t-1 -50\n\t1 50\nCab.Frc_Y.Kind = DVA\n"
                                   "Cab.Trq_X.Kind = User\nCab.Trq_Y.Kind = User\nCab.Frc_Z.Kind = Spline\n";
    log.clear();
    ASSERT_EQ(create(keys), 0) << testing::PrintToString(log.problems());
    EXPECT_TRUE(log.has("No supported kind 'Spline' for force element Cab.Frc_Z. 'Coeff' is taken", LogKind_Warn));
    tEMB &e = car.Cab;
    EXPECT_EQ(e.GenEl[0].Kind, 1);
    EXPECT_EQ(e.GenEl[0].c, 1000); // the curve's slope at 0
    EXPECT_EQ(e.GenEl[2].Kind, 0);
    EXPECT_EQ(e.GenEl[3].UserFunc, fn);
    EXPECT_EQ(e.GenEl[4].UserFunc, nullptr);
    e.t[0] = 0.1;
    e.v[0] = 0.2;
    e.rx = 0.05;
    e.rvx = -0.5;
    e.GenEl[1].F = 77;
    car.dt = 0.001;
    SimCore.State = SCState_Simulate;
    car_EMB_Calc();
    EXPECT_NEAR(e.GenEl[0].F, 1000 * (0 - 0.1) - 50 * 0.2, 1e-3);
    EXPECT_EQ(e.GenEl[1].F, 77); // kept while simulating
    EXPECT_EQ(e.GenEl[3].F, 42);
    EXPECT_EQ(lastArgs[0], 0.001);
    EXPECT_EQ(lastArgs[1], 0.05);
    EXPECT_EQ(lastArgs[2], -0.5);
    EXPECT_EQ(e.GenEl[4].F, 0); // no function: its force stays
    SimCore.State = SCState_StartSim;
    car_EMB_Calc();
    EXPECT_EQ(e.GenEl[1].F, 0); // the "Coeff" law outside the simulation: at rest, no offset
    User_CabFrcElFunc[3] = nullptr;
}

TEST_F(CarEMB, ReadingWarningsAndFailures)
{
    struct Case {
        std::string keys;
        int rc;
        const char *message;
        int kind;
    } cases[] = {
        {with(engineGen, "Eng.Kind", "7xFrc"), 0, "Eng: No supported suspension kind '7xFrc', 'GenFrc' is taken",
         LogKind_Warn},
        {engineGen + cab, 0, "Elastically mounted body 'Eng' together with a cab or platform not supported",
         LogKind_Warn},
        {engineGen + "Eng.Frc_Y.Kind = Curve\nEng.Frc_Y.Damper.Data:\n\t0 0\n\t1 -10\n", -3,
         "Missing characteristic 'Eng.Frc_Y.Spring.Data'", LogKind_Err},
        {engineGen +
             "Eng.Frc_Y.Kind = Curve\nEng.Frc_Y.Spring.Data:\n\t0 0\n\t1 10\nEng.Frc_Y.Damper.Data:\n\t0 0\n\t1 -10\n",
         -1, "Characteristic 'Eng.Frc_Y.Damper.Data' with negative damping", LogKind_Err},
        {engineGen +
             "Eng.Frc_Y.Kind = Curve\nEng.Frc_Y.Spring.Data:\n\t1 0\n\t0 10\nEng.Frc_Y.Damper.Data:\n\t0 0\n\t1 10\n",
         -3, "Can't initalize characteristic 'Eng.Frc_Y.Spring.Data'", LogKind_Err},
        {with(engineGen, "Eng.Trq_X.Spring.c", "-5"), -1, "Force element Eng.Trq_X with negative stiffness",
         LogKind_Err},
        {engine + "Eng.Frc_X.Damper.d = 10\n", -3, "No entry 'Eng.Frc_X.Spring.c'", LogKind_Err},
        {with(engine + mounts("Eng", 3, 1.7, 0.5, 1e5, 1000), "Eng.Frc.2.pos", "1 2"), -3,
         "Can't get parameters for body sensor 'Eng.Frc.2'", LogKind_Err},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        log.clear();
        LogReset(); // each case a start of its own: its warnings within the limit stay warnings
        EXPECT_EQ(create(c.keys), c.rc) << testing::PrintToString(log.problems());
        EXPECT_TRUE(log.has(c.message, c.kind)) << testing::PrintToString(log.problems());
    }
    // An engine on a vehicle of more than two axles is not in use.
    log.clear();
    BdyFrame_Delete(); // the frames of the last car, as a new vehicle's start does
    Vehicle_nAxle = 1;
    {
        vhcltest::Params keys(engineGen);
        EXPECT_EQ(car_EMB_New(keys), 0);
    }
    Vehicle_nAxle = 0;
    EXPECT_TRUE(log.has("Elastically mounted body 'Eng' only for two axle vehicle possible", LogKind_Warn));
    EXPECT_FALSE(car.Eng.InUse);
    EXPECT_EQ(car.EMB_First, 3);
    // The engine beside a cab rides on the body: its mass in part A, its rows nowhere.
    log.clear();
    LogReset(); // as a start of its own
    ASSERT_EQ(create(cab), 0);
    const double aMass = car.A.Bdy1.mass, total = totalMass();
    ASSERT_EQ(create(engineGen + cab), 0);
    EXPECT_FALSE(car.Eng.InUse);
    EXPECT_EQ(Vhcl_MV_Kin_Calc, &Vhcl_CarCab_MV_Kin_Calc);
    EXPECT_NEAR(car.A.Bdy1.mass, aMass + 150, 1e-9);
    EXPECT_NEAR(totalMass(), total + 150, 1e-9);
    // Its frame rides on the body at its joint, for the sensors mounted on it.
    car.Fr1.r_zyx[2] = 0.5;
    Vhcl_MV_Kin_Calc();
    for (int i = 0; i < 3; i++) {
        double p = car.Fr1.t_0[i];
        for (int k = 0; k < 3; k++) {
            p += car.Fr1.Tr2Fr0[i][k] * car.Eng.Joint[k];
            EXPECT_EQ(car.Eng.Fr.Tr2Fr0[i][k], car.Fr1.Tr2Fr0[i][k]);
        }
        EXPECT_NEAR(car.Eng.Fr.t_0[i], p, 1e-12);
    }
}

// The mounted-body side of a mount is read on the body's frame without changing the data set, so a
// second car from the same data set is the same car.
TEST_F(CarEMB, MountsLeaveTheDataSetAsItWas)
{
    const std::string keys = engine + mounts("Eng", 4, 1.7, 0.5, 1e5, 1000) + "Eng.Frc.1.Mounting = Fr1B\n";
    ASSERT_EQ(create(keys), 0);
    EXPECT_FALSE(iEntryExists(vhcl, "Eng.Frc.0.Mounting"));
    EXPECT_STREQ(iGetStrOpt(vhcl, "Eng.Frc.1.Mounting", ""), "Fr1B");
    const tEMB &e = car.Eng;
    // Mounted side relative to the engine joint; vehicle side in Fr1, on part B for mount 1.
    EXPECT_NEAR(e.MountFrc[0][0].pos[0], 0.3, 1e-12);
    EXPECT_NEAR(e.MountFrc[0][1].pos[0], 1.9, 1e-12);
    EXPECT_EQ(e.Mount[0].SensorEMB.Frame, &car.Eng.Fr);
    EXPECT_NEAR(e.MountFrc[1][2].pos[1], -0.3, 1e-12);
    EXPECT_EQ(e.MountFrc[1][1].pos[1], 0);
    tInfos *same = vhcl;
    vhcl = nullptr;
    Car_Delete();
    BdyFrame_Delete();
    ASSERT_EQ(Car_New(same), 0);
    EXPECT_EQ(car.Eng.Mount[0].SensorBdy.Frame, &car.Fr1);
    EXPECT_NEAR(car.Eng.MountFrc[0][1].pos[0], 1.9, 1e-12);
    vhcl = same;
}

// The engine's support torque: on the body while no engine body carries it, on the engine alone
// (no reaction) while one does.
TEST_F(CarEMB, SupportTorqueOfTheEngine)
{
    ASSERT_EQ(create(), 0);
    start();
    Vehicle.SuppTrq[0] = 10;
    Vehicle.SuppTrq[6] = 100;
    Vehicle.SuppTrq[7] = -50;
    run(0.001);
    EXPECT_EQ(car.SuppTrq[0], 110);
    EXPECT_EQ(car.SuppTrq[1], -50);
    ASSERT_EQ(create(engineGen), 0);
    equations();
    const std::vector<double> before(car.VecB, car.VecB + 15);
    car.SuppTrq[6] = 100;
    car.SuppTrq[7] = -50;
    car.Eng.ry = 0.3;
    equations();
    for (int r = 0; r < 3; r++)
        EXPECT_NEAR(car.VecB[r], before[r], 1e-9);
    memset(Vehicle.SuppTrq, 0, sizeof Vehicle.SuppTrq);
}

TEST_F(CarEMB, QuantitiesOfTheBodiesInUse)
{
    ASSERT_EQ(create(cab + plf), 0);
    for (const char *q : {"Car.Cab.tz", "Car.Cab.ray", "Car.Cab.GenFrc.z", "Car.Cab.GenTrq.y", "Car.Plf.Frc.3.lz",
                          "Car.Plf.Frc.0.Frc.x", "Car.Plf.Frc.2.vy"})
        EXPECT_NE(DDictGetEntry(q), nullptr) << q;
    for (const char *q : {"Car.Eng.tz", "Car.Plf.GenFrc.x", "Car.Plf.Frc.4.lz", "Car.Cab.Frc.0.lx"})
        EXPECT_EQ(DDictGetEntry(q), nullptr) << q;
    start();
    run(0.2);
    tDDictEntry *tz = DDictGetEntry("Car.Cab.tz");
    ASSERT_NE(tz, nullptr);
    EXPECT_EQ(*static_cast<double *>(tz->Var), car.Cab.t[2]);
    EXPECT_EQ(Car.Plf[35 + 3 * 2 + 2], car.Plf.Mount[2].El[2].F);
    EXPECT_STREQ(EMB_Str(2), "Eng");
    EXPECT_STREQ(EMB_Str(3), "");
    EXPECT_STREQ(EMB_Str(-1), "");
}

} // namespace
