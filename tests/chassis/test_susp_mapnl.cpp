// The kinematics kind MapNL: every map layout of the "Arg" words (file versions 2 and 1) against
// maps written from known functions, with values and derivatives at sample points on both wheels
// (the right one mirrored), the continuation outside the maps, the map reading's messages, an axle
// served by a separate KnC file naming its kind, and the spline evaluation, mirroring and
// re-sampling underneath.
#include "knc_test_util.h"

#include "Car_MapSpecial.h"
#include "Susp_KnC_Com.h"
#include "SuspPriv.h"
#include "Susp_KnC_Kin_MapNL.h"

#include <array>
#include <functional>
#include <map>

using namespace susptest;
using vq::susp::MDataPtr;
using vq::susp::Spline2DPtr;
using vq::susp::SplinePtr;

namespace {

// f_k(x, y) = a + b x + c y + d x y per quantity; given[k]: the map writes a column for it.
struct Fn {
    // Every coefficient starts at zero, so a quantity that is never set evaluates to 0 with slope
    // 0 everywhere and gets no column in the written map.
    double a[10] = {}, b[10] = {}, c[10] = {}, d[10] = {};
    bool given[10] = {};
    // The form is linear in each argument, so a spline through its samples gives it back between
    // the points too, and the expected value can be computed without a spline. A 1D map leaves y
    // at 0, which drops the c and d terms.
    double v(int k, double x, double y = 0) const { return a[k] + b[k] * x + c[k] * y + d[k] * x * y; }
    double dx(int k, double y = 0) const { return b[k] + d[k] * y; }
    double dy(int k, double x = 0) const { return c[k] + d[k] * x; }
    // Passing g as false sets an expected function without writing its column: the quantity is
    // then checked against what the model fills in for itself. Returning the object lets the
    // constants below be built in one expression.
    Fn &set(int k, double a_, double b_, double c_ = 0, double d_ = 0, bool g = true)
    {
        a[k] = a_, b[k] = b_, c[k] = c_, d[k] = d_, given[k] = g;
        return *this;
    }
};

// The compression map: tz, lSpring, lBuf and lStabi are not written and follow the compression.
const Fn C = Fn().set(SuspKin_tx, 0.001, 0.02)
                 .set(SuspKin_ty, 0.0005, -0.05)
                 .set(SuspKin_tz, 0, 1, 0, 0, false)
                 .set(SuspKin_rx, 0, 0.01)
                 .set(SuspKin_ry, -0.002, 0.03)
                 .set(SuspKin_rz, 0.001, 0.2)
                 .set(SuspKin_lSpring, 0, -1, 0, 0, false)
                 .set(SuspKin_lDamp, 0.3, -1.1)
                 .set(SuspKin_lBuf, 0, -1, 0, 0, false)
                 .set(SuspKin_lStabi, 0, 1, 0, 0, false);
// Over the steering rack and over the compression difference: what is not written stays 0.
const Fn S = Fn().set(SuspKin_tx, 0, 0.01)
                 .set(SuspKin_ty, 0, 0.3)
                 .set(SuspKin_tz, 0, 0.2)
                 .set(SuspKin_ry, 0, 0.1)
                 .set(SuspKin_rz, 0.004, 3);
// ty has the offset 0.002 at difference zero. It must not show up in the result, because an added
// map counts only by its change from the reference state.
const Fn O =
    Fn().set(SuspKin_ty, 0.002, 0.01).set(SuspKin_tz, 0, 0.05).set(SuspKin_rx, 0, 0.4).set(SuspKin_lStabi, 0, 0.5);
// 2D maps without lengths: they follow tz.
Fn lengthsFollowTz(Fn f)
{
    // The lengths copy all four coefficients of tz, so call this after tz has been set. Spring,
    // damper and buffer take the opposite sign and the stabilizer the same one: for A, tz = 0.001
    // + x + 0.2 y + 0.5 x y gives lSpring = -0.001 - x - 0.2 y - 0.5 x y.
    const int tz = SuspKin_tz;
    for (int k = SuspKin_lSpring; k <= SuspKin_lStabi; k++) {
        const double s = k == SuspKin_lStabi ? 1 : -1;
        f.set(k, s * f.a[tz], s * f.b[tz], s * f.c[tz], s * f.d[tz], false);
    }
    return f;
}
const Fn A = lengthsFollowTz(Fn().set(SuspKin_tx, 0, 0.02, 0.01)
                                 .set(SuspKin_ty, 0, 0, 0, -0.03)
                                 .set(SuspKin_tz, 0.001, 1, 0.2, 0.5)
                                 .set(SuspKin_rx, 0, 0.05, 0.1)
                                 .set(SuspKin_ry, 0.001, 0)
                                 .set(SuspKin_rz, 0.002, 0.1, 2, 0.3));
const Fn B = lengthsFollowTz(
    Fn().set(SuspKin_ty, 0, 0.02).set(SuspKin_tz, 0, 0.5, 0.1, 0.2).set(SuspKin_rz, 0.001, 0, 1.5, 0.1));

// The range also bounds the difference of the two compressions. Sample points must keep that
// difference within 0.08 either way, as 0.04 and -0.04 just do, or the map over it would be read
// outside its range.
const std::vector<double> kComp = {-0.08, -0.04, 0, 0.04, 0.08}; // q0, q1 and q1 - q0
const std::vector<double> kRack = {-0.02, -0.01, 0, 0.01, 0.02};

// The values index the table in fnOf, so both lists must keep the same order.
enum Role { RoleC, RoleS, RoleO, RoleA, RoleB };

// arg1 and arg2 are the number behind "Arg" in the key, and data is the key of the table itself.
// The first entry of a layout is its base map, which the reference state test relies on.
struct MapKeys {
    Role role;
    const char *arg1, *arg2, *data; // arg2 null for a 1D map
    bool overRack;                  // the second argument of a 2D map is the rack (else q1)
};

// type and useSteer are what the model must store after reading the words; they also pick the
// branch of expectLeft that computes the expected values.
struct LayoutCase {
    const char *name;
    int version;
    const char *arg;
    int type, useSteer;
    std::vector<MapKeys> maps;
};

// Argument numbers run on across the maps and a 2D map takes two of them, so in "compcomp steer"
// the rack is Arg2 while its table is Data1. Version 1 with three words differs in that the second
// table is Data2. Types 2 and 4 each stand for two layouts, told apart only by useSteer. The
// continuation test picks entries 0 and 6 by position, so new layouts belong at the end.
const std::vector<LayoutCase> kLayouts = {
    {"comp", 2, "comp", 1, 0, {{RoleC, "0", nullptr, "Data", false}}},
    {"comp comp", 2, "comp comp", 2, 0, {{RoleC, "0", nullptr, "Data", false}, {RoleO, "1", nullptr, "Data1", false}}},
    {"comp steer",
     2,
     "comp steer",
     2,
     1,
     {{RoleC, "0", nullptr, "Data", false}, {RoleS, "1", nullptr, "Data1", false}}},
    {"comp comp steer",
     2,
     "comp comp steer",
     3,
     1,
     {{RoleC, "0", nullptr, "Data", false},
      {RoleO, "1", nullptr, "Data1", false},
      {RoleS, "2", nullptr, "Data2", false}}},
    {"comp steer comp",
     2,
     "comp steer comp",
     3,
     1,
     {{RoleC, "0", nullptr, "Data", false},
      {RoleS, "1", nullptr, "Data1", false},
      {RoleO, "2", nullptr, "Data2", false}}},
    {"compcomp", 2, "compcomp", 4, 0, {{RoleA, "0", "1", "Data", false}}},
    {"compsteer", 2, "compsteer", 4, 1, {{RoleA, "0", "1", "Data", true}}},
    {"compcomp steer",
     2,
     "compcomp steer",
     5,
     1,
     {{RoleA, "0", "1", "Data", false}, {RoleS, "2", nullptr, "Data1", false}}},
    {"compsteer comp",
     2,
     "compsteer comp",
     6,
     1,
     {{RoleA, "0", "1", "Data", true}, {RoleO, "2", nullptr, "Data1", false}}},
    {"compcomp compsteer",
     2,
     "compcomp compsteer",
     7,
     1,
     {{RoleA, "0", "1", "Data", false}, {RoleB, "2", "3", "Data1", true}}},
    {"compsteer compcomp",
     2,
     "compsteer compcomp",
     8,
     1,
     {{RoleA, "0", "1", "Data", true}, {RoleB, "2", "3", "Data1", false}}},
    {"v1 comp", 1, "comp", 1, 0, {{RoleC, "0", nullptr, "Data", false}}},
    {"v1 comp and an unknown word", 1, "comp foo", 1, 0, {{RoleC, "0", nullptr, "Data", false}}},
    {"v1 any word and comp", 1, "x comp", 4, 0, {{RoleA, "0", "1", "Data", false}}},
    {"v1 any word and steer", 1, "x steer", 4, 1, {{RoleA, "0", "1", "Data", true}}},
    {"v1 three words", 1, "a b c", 5, 1, {{RoleA, "0", "1", "Data", false}, {RoleS, "2", nullptr, "Data2", false}}},
};

const Fn &fnOf(Role r)
{
    // The order here is that of Role; a role added there needs its function at the same place and
    // a larger array.
    static const Fn *const all[5] = {&C, &S, &O, &A, &B};
    return *all[r];
}

// The keys of one map under Susp.Kin.L.; the compression map of a 1D layout is written in mm with
// a factor, in mrad for rz with an offset, and with a slope on ty, so that every per-column row acts.
std::string mapText(const MapKeys &mk)
{
    // Only keys of the left side are written. The right wheel gets its values from them by
    // mirroring, unless a test adds keys of its own for the right side.
    const std::string P = "Susp.Kin.L.";
    const Fn &f = fnOf(mk.role);
    const bool twoD = mk.arg2 != nullptr;
    // S is the one 1D map over the rack. The other 1D maps run over a compression or the
    // difference of two, and these share one axis.
    const std::vector<double> &ax1 = mk.role == RoleS ? kRack : kComp;
    const std::vector<double> &ax2 = mk.overRack ? kRack : kComp;
    const bool scaled = mk.role == RoleC;
    std::string t;
    std::vector<double> a1 = ax1;
    if (scaled) {
        // The axis is written a thousand times larger and brought back by its factor: 0.04 stands
        // in the text as 40.
        for (double &x : a1)
            x *= 1000;
        t += P + "Arg" + mk.arg1 + ".Fac2SI = 0.001\n";
    }
    t += columnKey(P + "Arg" + mk.arg1, a1);
    if (twoD)
        t += columnKey(P + "Arg" + mk.arg2, ax2);
    // The extra name stands first, so every real quantity is shifted by one column. A reader that
    // drops the name without skipping its column would assign wrong values to all of them.
    std::string names = "foo"; // a column that names no quantity
    std::vector<int> qs;
    for (int k = 0; k < 10; k++)
        if (f.given[k]) {
            // Names and the values of each row must follow the same order of quantities; qs
            // records it for the rows and for the factor lists below.
            names += std::string(" ") + SuspMod_GetKinName(k);
            qs.push_back(k);
        }
    const std::string D = P + mk.data;
    t += D + ".Name = " + names + "\n";
    const double rzFac = 0.001, rzOff = 1, tySlope = 0.5;
    if (scaled) {
        // Each list starts with an entry for the unnamed column, since factor, offset and slope
        // are given per column of the table and not per known quantity.
        std::string fac = "1", off = "0", slope = "0";
        for (int k : qs) {
            fac += k == SuspKin_rz ? " 0.001" : " 1";
            off += k == SuspKin_rz ? " 1" : " 0";
            slope += k == SuspKin_ty ? " 0.5" : " 0";
        }
        t += D + ".Fac2SI = " + fac + "\n" + D + ".Offset = " + off + "\n" + D + ".dArg" + mk.arg1 + " = " + slope +
             "\n";
    }
    std::vector<std::vector<double>> rows;
    // The first argument is the outer loop, so the second one runs fastest through the rows. A 1D
    // map takes the single pass with y = 0 and gets one row per axis point.
    for (double x : ax1)
        for (double y : twoD ? ax2 : std::vector<double>{0.0}) {
            // This value fills the column named "foo" and must not appear in any result.
            std::vector<double> r = {42};
            for (int k : qs) {
                double v = f.v(k, x, y);
                // Offset and factor are undone in the order (w + 1) * 0.001. At x = 0.04 rz is
                // 0.001 + 0.2 * 0.04 = 0.009, so 8 is written, and (8 + 1) * 0.001 gives 0.009
                // again.
                if (scaled && k == SuspKin_rz)
                    v = (v - rzOff * rzFac) / rzFac;
                // The slope acts on the argument in SI units, not on the number written in the
                // axis. At x = 0.04 ty is -0.0015 and the text holds -0.0215; adding 0.5 * 0.04
                // restores it, while 0.5 * 40 would not.
                if (scaled && k == SuspKin_ty)
                    v -= tySlope * x;
                r.push_back(v);
            }
            rows.push_back(r);
        }
    return t + tableKey(D, rows);
}

std::string layoutText(const LayoutCase &c)
{
    // The version in the identification decides how the same words are understood: "x comp" is
    // accepted only as version 1.
    std::string t = "FileIdent = Velmotra-SuspKnC-MapNL " + std::to_string(c.version) + "\n";
    t += std::string("Susp.Kin.L.Arg = ") + c.arg + "\n";
    for (const MapKeys &mk : c.maps)
        t += mapText(mk);
    return t;
}

// The derivatives are those over the wheel's own compression, the rack travel and the compression
// of the opposite wheel.
struct Expect {
    double kin[10] = {}, dComp[10] = {}, dSteer[10] = {}, dOpp[10] = {};
};

// The left wheel: the base map plus what the added maps change from their reference state.
Expect expectLeft(int type, int useSteer, double q0, double q1, double q2)
{
    // q0 is the wheel's own compression, q1 that of the opposite wheel and q2 the rack travel.
    // dComp takes the slope of the base map alone; what an added map changes with q0 does not
    // enter it.
    Expect e;
    const double u = q1 - q0;
    for (int k = 0; k < 10; k++) {
        double &v = e.kin[k];
        switch (type) {
        case 1: v = C.v(k, q0), e.dComp[k] = C.dx(k); break;
        case 2:
            v = C.v(k, q0), e.dComp[k] = C.dx(k);
            // At q0 = 0.04 and q2 = 0.01, ty is -0.0015 from C plus 0.3 * 0.01 from S, together
            // 0.0015. With q1 = -0.04 in the other layout, u is -0.08 and tz becomes 0.04 - 0.05 *
            // 0.08 = 0.036.
            if (useSteer)
                v += S.v(k, q2) - S.v(k, 0), e.dSteer[k] = S.dx(k);
            else
                v += O.v(k, u) - O.v(k, 0), e.dOpp[k] = O.dx(k);
            break;
        case 3:
            v = C.v(k, q0) + S.v(k, q2) - S.v(k, 0) + O.v(k, u) - O.v(k, 0);
            e.dComp[k] = C.dx(k), e.dSteer[k] = S.dx(k), e.dOpp[k] = O.dx(k);
            break;
        case 4: {
            // Type 4 is one map whose second argument is either the rack or the opposite
            // compression. The slope along it goes to the matching derivative, and the other one
            // stays 0.
            const double y = useSteer ? q2 : q1;
            v = A.v(k, q0, y), e.dComp[k] = A.dx(k, y);
            (useSteer ? e.dSteer : e.dOpp)[k] = A.dy(k, q0);
            break;
        }
        case 5:
            v = A.v(k, q0, q1) + S.v(k, q2) - S.v(k, 0);
            e.dComp[k] = A.dx(k, q1), e.dSteer[k] = S.dx(k), e.dOpp[k] = A.dy(k, q0);
            break;
        case 6:
            v = A.v(k, q0, q2) + O.v(k, u) - O.v(k, 0);
            e.dComp[k] = A.dx(k, q2), e.dSteer[k] = A.dy(k, q0), e.dOpp[k] = O.dx(k);
            break;
        case 7:
            // The reference of B is rack zero at the present compression, not a fixed point of the
            // map, so the part of B that depends on q0 alone cancels.
            v = A.v(k, q0, q1) + B.v(k, q0, q2) - B.v(k, q0, 0);
            e.dComp[k] = A.dx(k, q1), e.dSteer[k] = B.dy(k, q0), e.dOpp[k] = A.dy(k, q0);
            break;
        case 8:
            // Here the second argument of B is the opposite compression, and its reference is q1 =
            // q0: with both wheels compressed alike B adds nothing, whatever the compression.
            v = A.v(k, q0, q2) + B.v(k, q0, q1) - B.v(k, q0, q0);
            e.dComp[k] = A.dx(k, q2), e.dSteer[k] = A.dy(k, q0), e.dOpp[k] = B.dy(k, q0);
            break;
        }
    }
    return e;
}

// The right wheel is the mirror image of the left at the reflected rack travel.
Expect expectRight(int type, int useSteer, double q0, double q1, double q2)
{
    // The caller passes the right wheel's own compression first. The rack travel changes sign
    // because the same rack movement is the reverse one when seen in the mirror.
    Expect e = expectLeft(type, useSteer, q0, q1, -q2);
    for (int k = 0; k < 10; k++) {
        e.kin[k] *= kSide[k];
        e.dComp[k] *= kSide[k];
        e.dOpp[k] *= kSide[k];
        // Besides the sign of the quantity, the derivative takes one from the reversed rack, since
        // f(-q2) has the slope -f'. A left slope of 3 becomes 3 where kSide is -1 and -3 where it
        // is 1.
        e.dSteer[k] *= -kSide[k];
    }
    return e;
}

// The slopes get ten times the tolerance of the values. Single precision map data lose more in a
// derivative than in the value itself.
void expectNear(const tSuspKnCIF &IF, const Expect &e)
{
    for (int k = 0; k < 10; k++) {
        SCOPED_TRACE(SuspMod_GetKinName(k));
        EXPECT_NEAR(IF.Kin[k], e.kin[k], 2e-6);
        EXPECT_NEAR(IF.dqComp[k], e.dComp[k], 2e-5);
        EXPECT_NEAR(IF.dqSteer[k], e.dSteer[k], 2e-5);
        EXPECT_NEAR(IF.dqCompOpp[k], e.dOpp[k], 2e-5);
    }
}

class MapNLTest : public SuspTest {
protected:
    // The infos made from the text is entered in owned; callers only borrow the pointer and must
    // not delete it.
    tInfos *text(const std::string &t)
    {
        owned.push_back(infoFromText(t));
        return owned.back();
    }
    // The kind is given here by name, so the texts need no Susp.Kin.Kind entry. A false result is
    // what the tests of broken data wait for.
    bool make(KindPair &k, tInfos *inf)
    {
        return k.make(inf, ModelClass_SuspKnC_Kin, "MapNL", "Susp.Kin.Kind", "Susp.Kin.");
    }
};

TEST_F(MapNLTest, EveryLayoutGivesItsMapsOnBothWheels)
{
    // Sample points of every axis; at the second point all arguments stand at a range end.
    const double points[2][3] = {{0.04, -0.04, 0.01}, {-0.08, 0, -0.02}};
    // Each layout gets a fresh pair of models, so no state passes from one case to the next.
    for (const LayoutCase &c : kLayouts) {
        SCOPED_TRACE(c.name);
        KindPair k;
        ASSERT_TRUE(make(k, text(layoutText(c)))) << testing::PrintToString(problems());
        for (int s = 0; s < 2; s++) {
            // The cast is valid because make asks for the kind MapNL by name. Type and UseSteer
            // are compared on both sides, as each side has its own model.
            const auto *m = static_cast<const tSuspKnC_Kin_MapNL *>(k.mdl[s]);
            EXPECT_EQ(m->Type, c.type);
            EXPECT_EQ(m->UseSteer, c.useSteer);
        }
        // An argument may be requested only when some map reads it: "comp steer" needs the rack
        // but not the opposite wheel, "comp comp" the other way round, and type 3 and types 5 to 8
        // need both.
        const bool needSteer = c.type == 3 || c.type >= 5 || ((c.type == 2 || c.type == 4) && c.useSteer);
        const bool needOpp = c.type == 3 || c.type >= 5 || ((c.type == 2 || c.type == 4) && !c.useSteer);
        EXPECT_EQ(k.cfg[1].Use_qSteer, needSteer ? 1 : 0);
        EXPECT_EQ(k.cfg[1].Use_qCompOpp, needOpp ? 1 : 0);
        for (const auto &p : points) {
            SCOPED_TRACE(testing::Message() << "q0 " << p[0] << " q1 " << p[1] << " q2 " << p[2]);
            // The compressions differ between the wheels, so a model that mixed up own and
            // opposite compression would give wrong values. The rack travel is one and the same
            // for both.
            k.IF[0].qComp = p[0], k.IF[1].qComp = p[1];
            k.IF[0].qSteer = k.IF[1].qSteer = p[2];
            k.calc(0.001);
            {
                SCOPED_TRACE("left");
                expectNear(k.IF[0], expectLeft(c.type, c.useSteer, p[0], p[1], p[2]));
            }
            {
                SCOPED_TRACE("right");
                // The compressions are swapped against the left call, because the right wheel's
                // own compression is p[1]. The rack travel goes in as it stands and is reflected
                // inside expectRight.
                expectNear(k.IF[1], expectRight(c.type, c.useSteer, p[1], p[0], p[2]));
            }
        }
    }
    // This covers all layouts at once: neither the column "foo" nor the unknown words of version 1
    // may leave an entry among the problems.
    EXPECT_TRUE(problems().empty()) << testing::PrintToString(problems());
}

TEST_F(MapNLTest, AddedMapsContributeNothingAtTheirReferenceState)
{
    for (const LayoutCase &c : kLayouts) {
        SCOPED_TRACE(c.name);
        KindPair k;
        ASSERT_TRUE(make(k, text(layoutText(c))));
        // Equal compressions make the difference zero, and the rack stands at zero, so each kind
        // of added map is at its reference. The compression itself is not zero, which shows that
        // the reference does not depend on it.
        k.IF[0].qComp = k.IF[1].qComp = 0.04;
        k.IF[0].qSteer = k.IF[1].qSteer = 0;
        k.calc(0.001);
        const bool twoD = c.type >= 4;
        const bool baseOverRack = c.maps[0].overRack;
        // Only the base map may remain. For "compcomp" its second argument is the opposite
        // compression, 0.04 here, while a base over the rack is read at 0.
        for (int q = 0; q < 10; q++)
            EXPECT_NEAR(k.IF[0].Kin[q], twoD ? A.v(q, 0.04, baseOverRack ? 0 : 0.04) : C.v(q, 0.04), 2e-6);
    }
}

// Outside a map tz and the spring, damper and buffer lengths go on along the compression, the rest
// keeps its end value; the second argument of a 2D map is held at its end.
TEST_F(MapNLTest, MapsContinueOutsideTheirRange)
{
    KindPair one, two;
    ASSERT_TRUE(make(one, text(layoutText(kLayouts[0]))));
    ASSERT_TRUE(make(two, text(layoutText(kLayouts[6])))); // compsteer
    // Both arguments lie beyond the last axis point, by 0.02 along the compression and by 0.01
    // along the rack; end0 and end2 are those last points.
    const double q0 = 0.1, q2 = 0.03, end0 = 0.08, end2 = 0.02;
    for (KindPair *k : {&one, &two}) {
        k->IF[0].qComp = q0;
        k->IF[0].qSteer = q2;
        k->calc(0.001);
    }
    for (int q = 0; q < 10; q++) {
        SCOPED_TRACE(SuspMod_GetKinName(q));
        // The stabilizer is held although it follows tz inside the range: in the 1D map at 0.1, tz
        // goes on to 0.1 while lStabi stays at 0.08.
        const bool goesOn = q == SuspKin_tz || (q >= SuspKin_lSpring && q <= SuspKin_lBuf);
        EXPECT_NEAR(one.IF[0].Kin[q], goesOn ? C.v(q, q0) : C.v(q, end0), 2e-6);
        // A held value still reports the slope at the end of the map. rz stays at 0.001 + 0.2 *
        // 0.08 = 0.017, and its derivative is 0.2, not 0.
        EXPECT_NEAR(one.IF[0].dqComp[q], C.dx(q), 2e-5);
        // For tz this is 0.001 + 0.1 + 0.2 * 0.02 + 0.5 * 0.1 * 0.02 = 0.106: the first argument
        // is the real one, the second the held one.
        EXPECT_NEAR(two.IF[0].Kin[q], goesOn ? A.v(q, q0, end2) : A.v(q, end0, end2), 2e-6);
        EXPECT_NEAR(two.IF[0].dqComp[q], A.dx(q, end2), 2e-5);
        // The slope over the rack is taken at the end of the compression range even for quantities
        // that go on: for tz 0.2 + 0.5 * 0.08 = 0.24, where the real compression would give 0.25.
        EXPECT_NEAR(two.IF[0].dqSteer[q], A.dy(q, end0), 2e-5);
    }
}

// A map over the compression written for the other side is read for this side as it stands when
// the data set serves each side with its own keys.
TEST_F(MapNLTest, EachSideReadsItsOwnKeysWithLeftPlusRight)
{
    std::string t = layoutText(kLayouts[0]);
    // The copy starts behind the line with the words, whose key has no number after "Arg". That is
    // why the entry for the right side is added separately below.
    std::string r = t.substr(t.find("Susp.Kin.L.Arg0"));
    // Both prefixes are 11 characters long, and the new one does not contain the old, so the
    // search runs out and the loop ends.
    for (size_t p; (p = r.find("Susp.Kin.L.")) != std::string::npos;)
        r.replace(p, 11, "Susp.Kin.R.");
    t += r + "Susp.Kin.InputSide = left+right\nSusp.Kin.R.Arg = comp\n";
    KindPair k;
    ASSERT_TRUE(make(k, text(t))) << testing::PrintToString(problems());
    k.IF[0].qComp = k.IF[1].qComp = 0.04;
    k.calc(0.001);
    // The expected value carries no mirror sign: rz at 0.04 is 0.009 on the right wheel as well,
    // where a mirrored map would give -0.009.
    for (int q = 0; q < 10; q++)
        EXPECT_NEAR(k.IF[1].Kin[q], C.v(q, 0.04), 2e-6) << SuspMod_GetKinName(q);
}

// The keys of a data set by name, each with its text, so that a case can replace or drop one.
struct Keys {
    // An entry written twice replaces the first, which is how a case overrides the valid data. The
    // text comes out sorted by key, not in the order of the calls.
    std::map<std::string, std::string> text;
    void one(const std::string &key, const std::string &value) { text[key] = key + " = " + value + "\n"; }
    void table(const std::string &key, const std::vector<std::vector<double>> &rows)
    {
        text[key] = tableKey(key, rows);
    }
    std::string all() const
    {
        std::string t;
        for (const auto &kv : text)
            t += kv.second;
        return t;
    }
};

std::vector<std::vector<double>> rows2D(double tzAlongComp, int extraRows)
{
    // The columns are x, tz and lSpring. With tzAlongComp 0, tz changes only with the second
    // argument and is constant along the compression; each extra row makes the table too long for
    // its 5 x 5 grid.
    std::vector<std::vector<double>> rows;
    for (double x : kComp)
        for (double y : kComp)
            rows.push_back({x, tzAlongComp * x + 0.3 * y, 0.5 - x});
    for (int i = 0; i < extraRows; i++)
        rows.push_back({0, 0, 0});
    return rows;
}

// The edit changes an otherwise valid data set, so the message belongs to that one change.
struct MessageCase {
    const char *name;
    std::function<void(Keys &)> edit;
    const char *message;
};

// A 1D compression map with tz and lSpring given, and the edit of a case on top.
TEST_F(MapNLTest, BrokenDataAreRefusedWithTheirMessage)
{
    const std::string P = "Susp.Kin.L.";
    const MessageCase cases[] = {
        {"another kind of file", [](Keys &k) { k.one("FileIdent", "Velmotra-Tire-RTTire 1"); },
         "SuspKnC-*: Unsupported file format (got 'Velmotra-Tire-RTTire 1', expected 'Velmotra-SuspKnC-*...')"},
        {"version 3", [](Keys &k) { k.one("FileIdent", "Velmotra-SuspKnC-MapNL 3"); },
         "SuspKnC-*: Unsupported version (got 3, expected 1..2)"},
        {"no identification", [](Keys &k) { k.text.erase("FileIdent"); }, "SuspKnC-*: Missing FileIdent"},
        {"rotation order", [](Keys &k) { k.one("Susp.Kin.RotOrder", "xyz"); },
         "front left: Model supports only RotOrder 'zyx' or 'zxy'"},
        {"one side only", [](Keys &k) { k.one("Susp.Kin.ValidSide", "left"); },
         "front left: Model supports only ValidSide 'left+right'"},
        {"missing Arg", [&](Keys &k) { k.text.erase(P + "Arg"); }, "No entry 'Susp.Kin.L.Arg'"},
        {"unknown first word", [&](Keys &k) { k.one(P + "Arg", "steer"); },
         "front left: Unsupported first argument 'steer', key 'Susp.Kin.L.Arg'"},
        {"compsteer and an unknown word", [&](Keys &k) { k.one(P + "Arg", "compsteer steer"); },
         "front left: Unsupported second argument 'steer', key 'Susp.Kin.L.Arg'"},
        {"comp comp comp", [&](Keys &k) { k.one(P + "Arg", "comp comp comp"); },
         "front left: Unsupported third argument 'comp', key 'Susp.Kin.L.Arg'"},
        {"three words not starting with comp", [&](Keys &k) { k.one(P + "Arg", "steer comp steer"); },
         "front left: Unsupported first argument 'steer', key 'Susp.Kin.L.Arg'"},
        {"four words", [&](Keys &k) { k.one(P + "Arg", "comp comp steer comp"); },
         "front left: Unsupported arguments, key 'Susp.Kin.L.Arg'"},
        {"three arguments",
         [&](Keys &k) {
             // Four points are the least that an axis may be tested with here; three must be
             // refused even though they increase properly.
             k.table(P + "Arg0", {{1}, {2}, {3}});
         },
         "front left: Too few points for Arg0, key 'Susp.Kin.L.Arg0'"},
        {"second argument with three values",
         [&](Keys &k) {
             // The words are changed as well, because a "comp" layout has no second argument and
             // its Arg1 is not used.
             k.one(P + "Arg", "compcomp");
             k.table(P + "Arg1", {{1}, {2}, {3}});
         },
         "front left: Too few points for Arg1, key 'Susp.Kin.L.Arg1'"},
        {"no quantity", [&](Keys &k) { k.one(P + "Data.Name", "a b"); },
         "front left: No coordinate selected, key 'Susp.Kin.L.Data.Name'"},
        {"offset of two lines",
         [&](Keys &k) {
             // The table has two columns, so the offsets would need one line of two values; two
             // lines give four.
             k.table(P + "Data.Offset", {{0, 0}, {0, 0}});
         },
         "front left: Wrong number of values, key 'Susp.Kin.L.Data.Offset'"},
        {"2D data of one line too many",
         [&](Keys &k) {
             k.one(P + "Arg", "compcomp");
             // The name "x" selects no quantity but its column still counts, hence the 3 columns
             // in the message.
             k.one(P + "Data.Name", "x tz lSpring");
             k.table(P + "Data", rows2D(1, 1));
         },
         "front left: Wrong mapping dimension, found 26 points in 3 columns, expected 5 x 5 = 25, key "
         "'Susp.Kin.L.Data'"},
        {"tz constant along the compression",
         [&](Keys &k) {
             // The index pairs in the message are places in the grid. Place 2 of the second
             // argument is y = 0, where 0.3 y is 0, so both values shown are 0.
             k.one(P + "Arg", "compcomp");
             k.one(P + "Data.Name", "x tz lSpring");
             k.table(P + "Data", rows2D(0, 0));
         },
         "front left: compression tz is not increasing monotonously [0 (0,2) .. 0 (1,2)],"},
        {"repeated argument",
         [&](Keys &k) {
             // The axis must increase strictly. There are five points, so the case gets past the
             // check on their number and fails only when the spline is made.
             k.table(P + "Arg0", {{0}, {0.01}, {0.01}, {0.02}, {0.03}});
         },
         "front left: Can't create 1D kinematics mapping (1st)"},
    };
    for (const MessageCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The log is emptied first, as otherwise a message of an earlier case could satisfy this
        // one.
        vqtest::LogCapture::lines().clear();
        Keys k;
        k.one("FileIdent", "Velmotra-SuspKnC-MapNL 2");
        k.one(P + "Arg", "comp");
        k.table(P + "Arg0", {{-0.08}, {-0.04}, {0}, {0.04}, {0.08}});
        // The second axis is always present so that the 2D cases need to change only the words and
        // the table.
        k.table(P + "Arg1", {{-0.08}, {-0.04}, {0}, {0.04}, {0.08}});
        k.one(P + "Data.Name", "tz lSpring");
        // tz equals the argument and lSpring is 0.02 minus it, so one rises and the other falls as
        // the model demands.
        k.table(P + "Data", {{-0.08, 0.1}, {-0.04, 0.06}, {0, 0.02}, {0.04, -0.02}, {0.08, -0.06}});
        c.edit(k);
        KindPair pair;
        EXPECT_FALSE(make(pair, text(k.all())));
        EXPECT_EQ(pair.mdl[0], nullptr);
        EXPECT_TRUE(logged(c.message)) << testing::PrintToString(problems());
        // A message naming a key names the file it stands in as well.
        const std::string message = c.message;
        // The closing quote decides, so the check also applies to the RotOrder and ValidSide
        // messages, which end in a quoted value instead of a key.
        if (message.back() == '\'') {
            EXPECT_TRUE(logged(message + ", file '")) << testing::PrintToString(problems());
        }
    }
}

// Every map of a layout is read before New fails: a fault in the first map does not hide those of
// the maps after it.
TEST_F(MapNLTest, FaultsOfEveryMapAreTold)
{
    const std::string P = "Susp.Kin.L.";
    const std::vector<double> three = {-0.01, 0, 0.01};
    KindPair k;
    // The first two axes are too short and the third is sound but has no table behind its names.
    // Each map thus fails for a reason of its own, and all three messages must appear.
    EXPECT_FALSE(make(k, text("FileIdent = Velmotra-SuspKnC-MapNL 2\n" + P + "Arg = comp steer comp\n" +
                              columnKey(P + "Arg0", three) + columnKey(P + "Arg1", three) +
                              columnKey(P + "Arg2", kComp) + P + "Data2.Name = ty\n")));
    EXPECT_EQ(k.mdl[0], nullptr);
    EXPECT_TRUE(logged("front left: Too few points for Arg0, key 'Susp.Kin.L.Arg0'"));
    EXPECT_TRUE(logged("front left: Too few points for Arg1, key 'Susp.Kin.L.Arg1'"));
    EXPECT_TRUE(logged("front left: Can't get mapping data, 1 columns, key 'Susp.Kin.L.Data2'"));

    // A map that selects no quantity still has its rows read.
    vqtest::LogCapture::lines().clear();
    EXPECT_FALSE(
        make(k, text("FileIdent = Velmotra-SuspKnC-MapNL 2\n" + P + "Arg = comp\n" + columnKey(P + "Arg0", kComp) + P +
                     "Data.Name = a b\n" + tableKey(P + "Data.Offset", {{0, 0}, {0, 0}}))));
    EXPECT_TRUE(logged("front left: No coordinate selected, key 'Susp.Kin.L.Data.Name'"));
    EXPECT_TRUE(logged("front left: Wrong number of values, key 'Susp.Kin.L.Data.Offset'"));
}

// A 2D map whose tz does not rise is reported for every pair of neighbours, with the lengths that
// follow it, and makes no spline.
TEST_F(MapNLTest, EveryNonMonotonousPairIsReported)
{
    const std::string P = "Susp.Kin.L.";
    std::vector<std::vector<double>> rows;
    // tz is 0.2 y at every compression, so no step along the first axis rises. The lengths are not
    // written, follow tz and are constant as well.
    for (double x : kComp)
        for (double y : kComp)
            rows.push_back({0.2 * y + 0 * x});
    KindPair k;
    EXPECT_FALSE(
        make(k, text("FileIdent = Velmotra-SuspKnC-MapNL 2\n" + P + "Arg = compcomp\n" + columnKey(P + "Arg0", kComp) +
                     columnKey(P + "Arg1", kComp) + P + "Data.Name = tz\n" + tableKey(P + "Data", rows))));
    // Five compression points have four pairs of neighbours. The count is 4 and not 20, so each
    // pair is told once and not again for all five values of the second argument.
    EXPECT_EQ(capture->count("front left: compression tz is not increasing monotonously"), 4);
    EXPECT_EQ(capture->count("front left: spring length is not decreasing monotonously"), 4);
    EXPECT_EQ(capture->count("front left: stabilizer deflection is not increasing monotonously"), 4);
    EXPECT_TRUE(logged("front left: compression tz is not increasing monotonously [0 (0,2) .. 0 (1,2)],"));
}

// An axle from a separate KnC file whose identification names the kind: the rear wheels follow
// the 2D map of their own and the opposite compression; the stored identification stays as read.
TEST_F(MapNLTest, SeparateKnCFileNamingItsKindServesAnAxle)
{
    tInfos *inf = defaultCar();
    InfoSetStr(inf, "SuspR.Kin.0.FName", "KnC_MapNL_Rear");
    ASSERT_EQ(create(inf), 0) << testing::PrintToString(problems());
    EXPECT_STREQ(iGetStrOpt(car.AxleR.KnCFile, "FileIdent", ""), "Velmotra-SuspKnC-MapNL 2");
    tSuspMod *rl = car.pSuspMod[2], *rr = car.pSuspMod[3];
    // The flags must ask for the two compressions and nothing else; a map without the rack must
    // not request the steering.
    EXPECT_EQ(rl->Flags, SuspFlag_q0 | SuspFlag_q1);
    // Opposite compressions give the two terms of tz different signs, so exchanging the wheels'
    // arguments would be seen.
    rl->q0 = 0.02;
    rr->q0 = -0.02;
    ASSERT_EQ(cycle(0.001), 0);
    // tz = q0 + 0.1 q1, rz = 0.001 + 0.01 q0 - 0.02 q1 (left); the right wheel mirrored
    EXPECT_NEAR(rl->Kin[SuspKin_tz], 0.02 - 0.002, 1e-7);
    EXPECT_NEAR(rl->Kin[SuspKin_rz], 0.001 + 0.0002 + 0.0004, 1e-7);
    // The right wheel is evaluated with its own compression -0.02 and the opposite one 0.02: the
    // left function gives rz = 0.0004, and the mirror turns it into -0.0004.
    EXPECT_NEAR(rr->Kin[SuspKin_tz], -0.02 + 0.002, 1e-7);
    EXPECT_NEAR(rr->Kin[SuspKin_rz], -(0.001 - 0.0002 - 0.0004), 1e-7);
    EXPECT_NEAR(rl->Kin[SuspKin_lSpring], -rl->Kin[SuspKin_tz], 1e-7);
    EXPECT_NEAR(rl->dqCompOpp[SuspKin_tz], 0.1, 1e-6);
    // The left slope of rz over the opposite compression is -0.02, and mirroring changes its sign.
    EXPECT_NEAR(rr->dqCompOpp[SuspKin_rz], 0.02, 1e-6);
}

// ---- underneath: spline evaluation, rotation order, mirroring, re-sampling -----------------------------

// A 1D spline of ten components, each linear in x: k + (k + 1) x on [lo, hi] over n points.
SplinePtr linearSpline(double lo, double hi, int n, int equidistant)
{
    // A 1D map keeps its points in the first dimension, with a second dimension of 1. The points
    // are spaced by n - 1 intervals, so n must be at least 2.
    MDataPtr md(MDataNew_f(n, 1, 10));
    for (int i = 0; i < n; i++) {
        const double x = lo + (hi - lo) * i / (n - 1);
        MDataX1SetVal_f(md.get(), i, (float)x);
        for (int k = 0; k < 10; k++)
            MDataSetVal_f(md.get(), i, 0, k, (float)(k + (k + 1) * x));
    }
    return SplinePtr(SpInitMD_f(md.get(), equidistant));
}

TEST(KinSplineEval, ValuesDerivativesAndContinuation)
{
    // The same data go through both ways of finding the interval, by the fixed step and by
    // searching the knots, and must give the same results.
    const SplinePtr eq = linearSpline(-0.1, 0.1, 9, 1), knots = linearSpline(-0.1, 0.1, 9, 0);
    ASSERT_TRUE(eq && knots);
    const struct {
        // end is x limited to the range, that is, the place where the held components are
        // evaluated.
        double x, end;
    } cases[] = {{-0.1, -0.1}, {0.1, 0.1}, {0.03, 0.03}, {-0.13, -0.1}, {0.15, 0.1}};
    for (const tSpline_f *sp : {eq.get(), knots.get()})
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << "x " << c.x << (sp->invDx > 0 ? " equidistant" : " knots"));
            double v[10], d[10];
            // An argument outside the range is no error: the return value must be 0 there too.
            EXPECT_EQ(Car_SpVEvalKin(sp, v, d, c.x), 0);
            for (int k = 0; k < 10; k++) {
                // These are tz and the lengths of spring, damper and buffer by number. At x = 0.15
                // component 2 gives 2 + 3 * 0.15 = 2.45, while component 0 stays at its end value
                // 0.1.
                const bool goesOn = k == 2 || k == 6 || k == 7 || k == 8;
                EXPECT_NEAR(v[k], k + (k + 1) * (goesOn ? c.x : c.end), 1e-5);
                EXPECT_NEAR(d[k], k + 1, 1e-4);
            }
        }
}

TEST(KinSplineEval, TwoArgumentsHoldTheSecondAndContinueTheFirst)
{
    // z_k = k + x + (k + 1) y + x y on [0, 0.1] x [-1, 1]
    MDataPtr md(MDataNew_f(5, 3, 10));
    for (int i = 0; i < 5; i++)
        MDataX1SetVal_f(md.get(), i, (float)(0.025 * i));
    for (int j = 0; j < 3; j++)
        MDataX2SetVal_f(md.get(), j, (float)(j - 1));
    for (int i = 0; i < 5; i++)
        for (int j = 0; j < 3; j++)
            for (int k = 0; k < 10; k++)
                MDataSetVal_f(md.get(), i, j, k, (float)(k + 0.025 * i + (k + 1) * (j - 1) + 0.025 * i * (j - 1)));
    for (int eq : {1, 0}) {
        Spline2DPtr sp(Sp2DInitMD_f(md.get(), eq, eq));
        ASSERT_NE(sp, nullptr);
        const struct {
            // e1 and e2 are the two arguments limited to their ranges. The cases leave the range
            // along the second argument alone, along both, and along the first alone.
            double x1, x2, e1, e2;
        } cases[] = {
            {0.05, 0.5, 0.05, 0.5}, {0.1, 1, 0.1, 1}, {0.05, 3, 0.05, 1}, {-0.02, -2, 0, -1}, {0.14, 0.5, 0.1, 0.5}};
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << c.x1 << ", " << c.x2 << (eq ? " equidistant" : " knots"));
            double v[10], d1[10], d2[10];
            EXPECT_EQ(Car_SpV2DEvalKin(sp.get(), v, d1, d2, c.x1, c.x2), 0);
            for (int k = 0; k < 10; k++) {
                const bool goesOn = k == 2 || k == 6 || k == 7 || k == 8;
                // At (0.14, 0.5) component 2 goes on to 2 + 0.14 + 1.5 + 0.07 = 3.71, while
                // component 0 is held at 0.1 + 0.5 + 0.05 = 0.65.
                const double x = goesOn ? c.x1 : c.e1;
                EXPECT_NEAR(v[k], k + x + (k + 1) * c.e2 + x * c.e2, 1e-5);
                EXPECT_NEAR(d1[k], 1 + c.e2, 1e-4);
                // The slope over the second argument uses the limited first one for all
                // components: 3.1 and not 3.14 for component 2 at 0.14.
                EXPECT_NEAR(d2[k], k + 1 + c.e1, 1e-4);
            }
        }
    }
}

// Rz(c) Ry(b) Rx(a) and Rz(c') Rx(a') Ry(b') are the same rotation.
TEST(KinRotOrder, ZyxAnglesRewrittenAsZxyDescribeTheSameRotation)
{
    // The matrices are stored row by row, and mul(p, q) is the product with q applied first to a
    // column vector.
    auto Rx = [](double a) { return std::array<double, 9>{1, 0, 0, 0, cos(a), -sin(a), 0, sin(a), cos(a)}; };
    auto Ry = [](double a) { return std::array<double, 9>{cos(a), 0, sin(a), 0, 1, 0, -sin(a), 0, cos(a)}; };
    auto Rz = [](double a) { return std::array<double, 9>{cos(a), -sin(a), 0, sin(a), cos(a), 0, 0, 0, 1}; };
    auto mul = [](const std::array<double, 9> &p, const std::array<double, 9> &q) {
        std::array<double, 9> r{};
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                for (int k = 0; k < 3; k++)
                    r[i * 3 + j] += p[i * 3 + k] * q[k * 3 + j];
        return r;
    };
    const double cases[][3] = {{0.3, -0.2, 0.5}, {-0.05, 0.02, 0.01}, {0, 0, 0.4}, {0.7, 0.6, -1.2}};
    for (const auto &c : cases) {
        double r[3] = {c[0], c[1], c[2]};
        // The angles are rewritten in place and keep their places: index 0 is the angle about x, 1
        // about y and 2 about z, only the order of the turns changes.
        vq::susp::rotZyxToZxy(r);
        const auto want = mul(Rz(c[2]), mul(Ry(c[1]), Rx(c[0])));
        const auto got = mul(Rz(r[2]), mul(Rx(r[0]), Ry(r[1])));
        // The matrices are compared and not the angles, because the two orders need different
        // angles for the same rotation.
        for (int i = 0; i < 9; i++)
            EXPECT_NEAR(got[i], want[i], 1e-12);
    }
    // With no angle about x and y the order does not matter, so the angle about z must come
    // through unchanged.
    double only[3] = {0, 0, 0.4};
    vq::susp::rotZyxToZxy(only);
    EXPECT_DOUBLE_EQ(only[2], 0.4);
    EXPECT_EQ(only[0], 0);
    EXPECT_EQ(only[1], 0);
}

TEST_F(MapNLTest, MirroringTwiceWithReversalGivesTheMapBack)
{
    MDataPtr md(MDataNew_f(2, 3, 10));
    for (int i = 0; i < 2; i++)
        MDataX1SetVal_f(md.get(), i, (float)i);
    // The axis is not symmetric about zero. Reversal must therefore both negate the points and
    // turn their order round to keep them increasing: -2, -0.5, 1.
    const float ax[3] = {-1, 0.5f, 2};
    for (int j = 0; j < 3; j++)
        MDataX2SetVal_f(md.get(), j, ax[j]);
    for (int i = 0; i < 2; i++)
        for (int j = 0; j < 3; j++)
            for (int k = 0; k < 10; k++)
                MDataSetVal_f(md.get(), i, j, k, (float)(100 * i + 10 * j + k + 1));
    // The mirroring takes the address of the pointer, so the smart pointer has to give the map up
    // first; from here on it is deleted by hand at the end.
    tMData *raw = md.release();
    Kin_Mirror_Self2Opposite(&raw, 1);
    EXPECT_FLOAT_EQ(MDataX2GetVal_f(raw, 0), -2);
    EXPECT_FLOAT_EQ(MDataX2GetVal_f(raw, 1), -0.5f);
    // The first point of the reversed axis was the last one before, so its values come from place
    // 2: 122 for ty with its sign changed, and 123 for tz with its sign kept.
    EXPECT_FLOAT_EQ(MDataGetVal_f(raw, 1, 0, SuspKin_ty), -(100 + 20 + 2)); // from point (1, 2)
    EXPECT_FLOAT_EQ(MDataGetVal_f(raw, 1, 0, SuspKin_tz), 100 + 20 + 3);
    Kin_Mirror_Self2Opposite(&raw, 1);
    for (int j = 0; j < 3; j++)
        EXPECT_FLOAT_EQ(MDataX2GetVal_f(raw, j), ax[j]);
    for (int i = 0; i < 2; i++)
        for (int j = 0; j < 3; j++)
            for (int k = 0; k < 10; k++)
                EXPECT_FLOAT_EQ(MDataGetVal_f(raw, i, j, k), (float)(100 * i + 10 * j + k + 1));
    Kin_Mirror_Self2Opposite(&raw, 0); // without reversal only the signs change
    EXPECT_FLOAT_EQ(MDataX2GetVal_f(raw, 0), -1);
    // rz was 6 and changes its sign, lSpring was 7 and keeps it; the axis stays as it was.
    EXPECT_FLOAT_EQ(MDataGetVal_f(raw, 0, 0, SuspKin_rz), -6);
    EXPECT_FLOAT_EQ(MDataGetVal_f(raw, 0, 0, SuspKin_lSpring), 7);
    MDataDelete_f(raw);
}

TEST_F(MapNLTest, ResamplingKeepsLargeGridsAndFollowsTheSpline)
{
    // A map with n1 = 1 has its points in the second dimension and comes back with them in the
    // first. Fewer than 17 points are raised to 17 and more are kept, as with 30; in a 2D map this
    // holds for each dimension.
    const struct {
        int n1, n2, want1, want2;
    } cases[] = {{1, 4, 17, 1}, {1, 16, 17, 1}, {1, 17, 17, 1}, {1, 30, 30, 1}, {5, 40, 17, 40}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.n1 << " x " << c.n2);
        tMData *md = MDataNew_f(c.n1, c.n2, 10);
        // Both axes rise with growing steps, such as 0, 0.3, 0.8, so the even spacing has to be
        // made by the re-sampling.
        for (int i = 0; i < c.n1; i++)
            MDataX1SetVal_f(md, i, (float)(0.1 * i * i + 0.2 * i));
        for (int j = 0; j < c.n2; j++)
            MDataX2SetVal_f(md, j, (float)(j * j * 0.01 + 0.01 * j));
        for (int i = 0; i < c.n1; i++)
            for (int j = 0; j < c.n2; j++)
                for (int k = 0; k < 10; k++)
                    MDataSetVal_f(md, i, j, k, (float)std::sin(0.3 * i + 0.2 * j + k));
        // The call may put another map in place of the one passed in, so only md as it stands
        // afterwards may be read and deleted.
        ASSERT_EQ(MakeAquiMap(&md, "test"), 0);
        EXPECT_EQ(MDataX1GetDim_f(md), c.want1);
        EXPECT_EQ(MDataX2GetDim_f(md), c.want2);
        if (c.n1 == 1) {
            EXPECT_FLOAT_EQ(MDataX1GetVal_f(md, 0), 0);
            // The ends of the range must survive: with 4 points the last one is 9 * 0.01 + 0.03 =
            // 0.12, before and after.
            EXPECT_NEAR(MDataX1GetVal_f(md, c.want1 - 1), (c.n2 - 1) * (c.n2 - 1) * 0.01 + 0.01 * (c.n2 - 1), 1e-6);
        }
        MDataDelete_f(md);
    }
    // 4 points: the new points lie on the cubic spline through them, not on straight lines
    tMData *md = MDataNew_f(1, 4, 10);
    // The values swing up and down, so the cubic spline differs clearly from straight lines
    // between the points.
    const float x[4] = {0, 1, 2, 3}, y[4] = {0, 1, 0, 1};
    for (int j = 0; j < 4; j++) {
        MDataX2SetVal_f(md, j, x[j]);
        for (int k = 0; k < 10; k++)
            MDataSetVal_f(md, 0, j, k, y[j]);
    }
    // The same points are laid along the first dimension, where the 1D spline expects them, to
    // give an independent reference curve.
    MDataPtr row(MDataNew_f(4, 1, 1));
    for (int j = 0; j < 4; j++) {
        MDataX1SetVal_f(row.get(), j, x[j]);
        MDataSetVal_f(row.get(), j, 0, 0, y[j]);
    }
    SplinePtr cubic(SpInitMD_f(row.get(), 0));
    ASSERT_EQ(MakeAquiMap(&md, "test"), 0);
    for (int i = 0; i < 17; i++) {
        // Seventeen points make 16 steps of 0.1875 over the range from 0 to 3.
        const double xi = 3.0 * i / 16;
        EXPECT_NEAR(MDataX1GetVal_f(md, i), xi, 1e-6);
        EXPECT_NEAR(MDataGetVal_f(md, i, 0, 5), SpEval_f(cubic.get(), xi), 1e-6);
    }
    // Point 2 lies at 0.375, where the line from (0, 0) to (1, 1) would give 0.375 as well.
    EXPECT_GT(std::fabs(MDataGetVal_f(md, 2, 0, 0) - 0.375), 0.01); // not the straight line
    MDataDelete_f(md);
}

} // namespace
