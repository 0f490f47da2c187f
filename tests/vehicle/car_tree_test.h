// car_tree_test.h — the car's body variants on the general evaluator in a test: the table of
// variants with their entry points, a car record with distinct bodies on every wheel of four axles,
// a cab, a platform and an engine, carrier joints that follow their coordinate exactly, and a
// fixture that sets states, steps a variant and reads its system and kinetic energy.
#pragma once

#include "CarRecord.h"
#include "MBCarParts.h"
#include "MBCarTree.h"
#include "VhclMV.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace cartree {

using namespace vq::mbt;

// One row per body variant. The name serves twice: variant() looks rows up by it, and Fixture
// passes it to carVariantNamed() to find the model that make() built.
struct VariantCase {
    const char *name;
    // Expected number of coordinates, checked against the model in Fixture. A flexible variant has
    // two more than its rigid partner, as CarFlex with 12 has against Car with 10.
    int n;
    int (*make)(void);
    void (*kin)(void);
    void (*dyn)(void);
    void (*log)(const char *);
    // The rigid variant with the same bodies and two rows fewer (none for the rigid ones).
    void (*rigidKin)(void);
    // Null in the rows of the rigid variants, so test it before calling; the same holds for
    // rigidKin.
    void (*rigidDyn)(void);
};

inline const VariantCase variants[] = {
    {"CarFlex", 12, Vhcl_CarFlex_MV_New, Vhcl_CarFlex_MV_Kin_Calc, Vhcl_CarFlex_MV_Dyn_Calc, Vhcl_CarFlex_Log_AnB,
     Vhcl_Car_MV_Kin_Calc, Vhcl_Car_MV_Dyn_Calc},
    {"CarFlexEng", 17, Vhcl_CarFlexEng_MV_New, Vhcl_CarFlexEng_MV_Kin_Calc, Vhcl_CarFlexEng_MV_Dyn_Calc,
     Vhcl_CarFlexEng_Log_AnB, Vhcl_CarEng_MV_Kin_Calc, Vhcl_CarEng_MV_Dyn_Calc},
    {"CarFlexCab", 22, Vhcl_CarFlexCab_MV_New, Vhcl_CarFlexCab_MV_Kin_Calc, Vhcl_CarFlexCab_MV_Dyn_Calc,
     Vhcl_CarFlexCab_Log_AnB, Vhcl_CarCab_MV_Kin_Calc, Vhcl_CarCab_MV_Dyn_Calc},
    {"Car3Axle", 22, Vhcl_Car3Axle_MV_New, Vhcl_Car3Axle_MV_Kin_Calc, Vhcl_Car3Axle_MV_Dyn_Calc, Vhcl_Car3Axle_Log_AnB,
     nullptr, nullptr},
    {"Car3AxleFlex", 24, Vhcl_Car3AxleFlex_MV_New, Vhcl_Car3AxleFlex_MV_Kin_Calc, Vhcl_Car3AxleFlex_MV_Dyn_Calc,
     Vhcl_Car3AxleFlex_Log_AnB, Vhcl_Car3Axle_MV_Kin_Calc, Vhcl_Car3Axle_MV_Dyn_Calc},
    {"Car4Axle", 24, Vhcl_Car4Axle_MV_New, Vhcl_Car4Axle_MV_Kin_Calc, Vhcl_Car4Axle_MV_Dyn_Calc, Vhcl_Car4Axle_Log_AnB,
     nullptr, nullptr},
    {"Car4AxleFlex", 26, Vhcl_Car4AxleFlex_MV_New, Vhcl_Car4AxleFlex_MV_Kin_Calc, Vhcl_Car4AxleFlex_MV_Dyn_Calc,
     Vhcl_Car4AxleFlex_Log_AnB, Vhcl_Car4Axle_MV_Kin_Calc, Vhcl_Car4Axle_MV_Dyn_Calc},
    {"Car", 10, Vhcl_Car_MV_New, Vhcl_Car_MV_Kin_Calc, Vhcl_Car_MV_Dyn_Calc, Vhcl_Car_Log_AnB, nullptr, nullptr},
    {"CarEng", 15, Vhcl_CarEng_MV_New, Vhcl_CarEng_MV_Kin_Calc, Vhcl_CarEng_MV_Dyn_Calc, Vhcl_CarEng_Log_AnB, nullptr,
     nullptr},
    {"CarCab", 20, Vhcl_CarCab_MV_New, Vhcl_CarCab_MV_Kin_Calc, Vhcl_CarCab_MV_Dyn_Calc, Vhcl_CarCab_Log_AnB, nullptr,
     nullptr},
};

// A variant by its name.
inline const VariantCase &variant(const char *name)
{
    for (const VariantCase &v : variants)
        if (std::string(v.name) == name)
            return v;
    // Records a non-fatal failure, so the test goes on with the first row and the returned
    // reference stays valid.
    ADD_FAILURE() << name;
    return variants[0];
}

// The weight argument is per kilogram and is stored as a force: 700 kg at -9.806 gives -6864.2.
// Products of inertia other than ixy stay zero.
inline tBdy body(double mass, double ixx, double iyy, double izz, double ixy = 0, double weight = -9.806)
{
    tBdy b{};
    b.mass = mass;
    b.I[0][0] = ixx;
    b.I[1][1] = iyy;
    b.I[2][2] = izz;
    b.I[0][1] = b.I[1][0] = ixy;
    b.weight = weight * mass;
    return b;
}

inline tSuspMod &wheel(int i)
{
    return *vq::mbcar::wheelMod(i);
}

inline void set3(double *v, double x, double y, double z)
{
    v[0] = x;
    v[1] = y;
    v[2] = z;
}

// Carrier joints whose records follow from q0 exactly: a straight travel and a turn about a fixed
// axis, so no remaining accelerations.
inline void carrierJoints()
{
    // Covers all eight wheels whatever the variant, and needs the directions that setupCar() fills
    // in.
    for (int i = 0; i < 8; i++) {
        tSuspMod &m = wheel(i);
        tSuspJoint &j = m.Jnt;
        for (int k = 0; k < 3; k++)
            j.t[k] = j.TrnDir[k] * m.q0;
        const double *rd = j.RotDir;
        // The length of RotDir is the turn per unit of q0 and its direction is the axis. For (0.3,
        // 0.05, 0.2) the length is about 0.364, so q0 = 0.1 turns the carrier by about 0.0364 rad.
        // A zero RotDir would divide by zero here.
        const double len = std::sqrt(rd[0] * rd[0] + rd[1] * rd[1] + rd[2] * rd[2]);
        const double u[3] = {rd[0] / len, rd[1] / len, rd[2] / len};
        const double a = len * m.q0, c = std::cos(a), s = std::sin(a), t = 1 - c;
        // Rodrigues' formula for the turn by a about the unit axis u; q0 = 0 gives the identity.
        const double R[3][3] = {{t * u[0] * u[0] + c, t * u[0] * u[1] - s * u[2], t * u[0] * u[2] + s * u[1]},
                                {t * u[0] * u[1] + s * u[2], t * u[1] * u[1] + c, t * u[1] * u[2] - s * u[0]},
                                {t * u[0] * u[2] - s * u[1], t * u[1] * u[2] + s * u[0], t * u[2] * u[2] + c}};
        memcpy(j.R, R, sizeof R);
    }
}

// A car with distinct bodies everywhere; weight -9.806 or 0 per kilogram.
inline void setupCar(double weightPerKg = -9.806)
{
    // The record is global and shared by all variants, so this also wipes the states and results
    // an earlier fixture left in it.
    memset(&car, 0, sizeof car);
    const double w = weightPerKg;
    car.A.Bdy1 = body(700, 300, 1300, 1400, 20, w);
    set3(car.A.Bdy1_pos, 1.4, 0.03, 0.5);
    car.A.TrimLoad = body(60, 5, 8, 9, 0, w);
    set3(car.A.TrimLoad_pos, 2.2, -0.2, 0.8);
    car.A.Load = body(30, 1, 2, 2, 0, w);
    // The position is set after the body, because assigning the whole struct resets its pos to
    // zero. The same order is kept for the other bodies that carry their own pos.
    set3(car.A.Load.pos, 1.0, 0.3, 0.9);
    car.B.Bdy1 = body(500, 250, 900, 950, -10, w);
    set3(car.B.Bdy1_pos, -0.6, -0.02, 0.6);
    car.B.TrimLoad = body(40, 4, 6, 7, 0, w);
    set3(car.B.TrimLoad_pos, -1.0, 0.2, 0.7);
    car.B.Load = body(80, 6, 9, 10, 0, w);
    set3(car.B.Load.pos, -1.2, 0.0, 0.9);
    set3(car.Flex.JointFr1Fr1B, 0.4, 0.01, 0.55);
    // Wheels 4 to 7 (second rear and second front axle) serve the variants on three and four axles.
    const double xs[8] = {2.6, 2.6, -0.3, -0.3, -1.6, -1.6, 1.4, 1.4};
    // Even wheels lie at y = +0.8 and odd ones at -0.8, with mirrored joint directions. The masses
    // run from 40 to 47, so a mix-up of two wheels changes the result.
    for (int i = 0; i < 8; i++) {
        tSuspMod &m = wheel(i);
        const double side = i % 2 == 0 ? 1 : -1;
        set3(m.DesignPos, xs[i], 0.8 * side, 0.3);
        set3(m.Jnt.TrnDir, 0.02, 0.05 * side, 1.0);
        set3(m.Jnt.RotDir, 0.3 * side, 0.05, 0.2 * side);
        m.WCBdy = body(40 + i, 0.6, 1.2, 0.6, 0, w);
    }
    struct {
        tEMB *e;
        double joint[3], pos[3], mass;
    } embs[3] = {{&car.Cab, {1.8, 0, 1.1}, {0.1, 0.02, 0.4}, 150},
                 {&car.Plf, {-0.9, 0.05, 1.0}, {-0.2, 0, 0.3}, 120},
                 {&car.Eng, {2.2, 0, 0.45}, {0.05, -0.03, 0.1}, 180}};
    for (auto &d : embs) {
        memcpy(d.e->Joint, d.joint, sizeof d.joint);
        d.e->Bdy = body(d.mass, 8, 12, 9, 1, w);
        memcpy(d.e->Bdy.pos, d.pos, sizeof d.pos);
        d.e->TrimLoad_Fr = body(10, 0.5, 0.6, 0.7, 0, w);
        set3(d.e->TrimLoad_Fr.pos, 0.2, 0.1, 0.05);
        d.e->Load_Fr = body(5, 0.2, 0.3, 0.3, 0, w);
        set3(d.e->Load_Fr.pos, -0.1, 0.1, 0.2);
    }
}

// Owns nothing: m and w point into the registered variant and the state lives in the global car.
// Constructing a second fixture therefore resets the car under the first. The methods are const
// because they write only through pointers.
struct Fixture {
    const VariantCase &vc;
    Model *m = nullptr;
    Work *w = nullptr;

    explicit Fixture(const VariantCase &c, double weightPerKg = -9.806) : vc(c)
    {
        setupCar(weightPerKg);
        EXPECT_EQ(vc.make(), 0);
        CarVariant *v = carVariantNamed(vc.name);
        EXPECT_NE(v, nullptr);
        m = &v->model;
        w = &v->work;
        EXPECT_EQ(m->n, vc.n);
    }

    // Both vectors need at least m->n entries, in the model's coordinate order.
    void setState(const std::vector<double> &q, const std::vector<double> &qp) const
    {
        for (int i = 0; i < m->n; i++) {
            *m->coord[i].q = q[i];
            *m->coord[i].qp = qp[i];
        }
        // Comes after the loop because the joint records are derived from q0 and would otherwise
        // belong to the previous state.
        carrierJoints();
    }

    // Repeatable for a given seed. With rates off no number is drawn for qp, so the same seed
    // gives different coordinates from the second one on than with rates on.
    void randomState(unsigned seed, bool rates = true) const
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(-1, 1);
        std::vector<double> q(m->n), qp(m->n);
        for (int i = 0; i < m->n; i++) {
            // Coordinates 0 to 2 span ±5, 3 to 5 ±0.3, 6 and 7 ±0.1 and the rest ±0.04; rates span
            // twice that.
            const double scale = i < 3 ? 5.0 : i < 6 ? 0.3 : i < 8 ? 0.1 : 0.04;
            q[i] = scale * u(rng);
            qp[i] = rates ? 2 * scale * u(rng) : 0.0;
        }
        setState(q, qp);
    }

    // Call it after a change of state and before kinetic(), which reads the frames' outputs and
    // not the coordinates.
    void step() const
    {
        vc.kin();
        vc.dyn();
    }

    // Only the lower triangle is read, with a row stride of 26, the size of the largest variant.
    // A(2, 5) and A(5, 2) both read element 5 * 26 + 2 = 132.
    double A(int i, int j) const { return i >= j ? car.MatA[i * 26 + j] : car.MatA[j * 26 + i]; }

    // Kinetic energy from the frames' outputs alone, for the present rates.
    double kinetic() const
    {
        double ke = 0;
        for (int i = 0; i < m->nMasses; i++) {
            const MassDef &md = m->mass[i];
            const FrameOut &o = m->frame[md.frame].out;
            double c0[3] = {0, 0, 0}, wl[3] = {0, 0, 0}, Iw = 0;
            for (int a = 0; a < 3; a++)
                for (int b = 0; b < 3; b++) {
                    // Turns the mass centre's offset into frame 0; a mass without a position sits
                    // at its frame's origin. The next line uses the transpose to bring the angular
                    // velocity into the body's axes, where the inertia is given.
                    c0[a] += o.Tr2Fr0[a][b] * (md.pos != nullptr ? md.pos[b] : 0.0);
                    wl[a] += o.Tr2Fr0[b][a] * o.omega_0[b];
                }
            const double *w0 = o.omega_0;
            // Velocity of the mass centre: the frame origin's velocity plus omega × c0. Since it
            // is taken at the centre, the rotational term needs no parallel-axis share.
            const double v[3] = {o.v_0[0] + w0[1] * c0[2] - w0[2] * c0[1], o.v_0[1] + w0[2] * c0[0] - w0[0] * c0[2],
                                 o.v_0[2] + w0[0] * c0[1] - w0[1] * c0[0]};
            for (int a = 0; a < 3; a++)
                for (int b = 0; b < 3; b++)
                    Iw += wl[a] * md.body->I[a][b] * wl[b];
            ke += 0.5 * md.body->mass * (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) + 0.5 * Iw;
        }
        return ke;
    }

    // Takes a pointer to one of Coord's double pointers, such as &Coord::qp, and returns copies
    // that later steps leave unchanged.
    std::vector<double> get(double *Coord::*field) const
    {
        std::vector<double> v(m->n);
        for (int i = 0; i < m->n; i++)
            v[i] = *(m->coord[i].*field);
        return v;
    }

    // Leaves the coordinates alone, so the carrier joints, which depend on q0 only, need no
    // update.
    void setRates(const std::vector<double> &qp) const
    {
        for (int i = 0; i < m->n; i++)
            *m->coord[i].qp = qp[i];
    }

    // Largest magnitude on the system matrix's diagonal, zero while the matrix is still cleared.
    double diagScale() const
    {
        double s = 0;
        for (int i = 0; i < m->n; i++)
            s = std::max(s, std::fabs(A(i, i)));
        return s;
    }
};


} // namespace cartree
