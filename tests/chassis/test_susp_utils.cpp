// Wheel-module names and lookups, the side and rotation-order options, the prologue of the kinds'
// New, and the wheel's bodies with its KnC configuration record.
#include "susp_test_util.h"

using namespace susptest;

namespace {

// Both directions of each lookup are pinned, because the tables are not plain inverses: two names
// may share an index, and an index gives back just one of them.
TEST(SuspModNames, IndexTableAndKinematicAndWrenchLookups)
{
    // Even indices name left wheels and odd ones right wheels: 6 is "fl2", 15 is "mr". The prefix
    // alone does not tell the index, since 0 and 11 both give "SuspF".
    const struct {
        int index;
        const char *pre, *str, *id;
    } rows[] = {
        {0, "SuspF", "front left", "fl"},
        {3, "SuspR", "rear right", "rr"},
        {5, "SuspR2", "rear2 right", "rr2"},
        {6, "SuspF2", "front2 left", "fl2"},
        {11, "SuspF", "front right", "fr"},
        {24, "SuspM", "middle left", "ml"},
        {15, "SuspM", "middle right", "mr"},
        {8, "", "", ""},
        {9, "", "", ""},
        {16, "", "", ""},
        {19, "", "", ""},
        {26, "", "", ""},
        {-1, "", "", ""},
    };
    for (const auto &r : rows) {
        EXPECT_STREQ(SuspMod_SuspPre(r.index), r.pre) << r.index;
        EXPECT_STREQ(SuspMod_Str(r.index), r.str) << r.index;
        EXPECT_STREQ(SuspMod_StrId_lc(r.index), r.id) << r.index;
    }
    // Names must match exactly. "Tx" fails on its case and "lDamp " on its trailing blank, both
    // with -1. "aStabi" and "lStabi" are two names for index 9.
    const struct {
        const char *name;
        int index;
    } kin[] = {{"tx", 0},     {"rz", 5},     {"lSpring", 6}, {"lShock", 7}, {"lBump", 8},
               {"aStabi", 9}, {"lStabi", 9}, {"Tx", -1},     {"", -1},      {"lDamp ", -1}};
    for (const auto &k : kin)
        EXPECT_EQ(SuspMod_GetKinIndex(k.name), k.index) << k.name;
    // Index 7 was also reached by "lShock" above, but the way back gives "lDamp", so a name does
    // not always survive the round trip.
    EXPECT_STREQ(SuspMod_GetKinName(7), "lDamp");
    EXPECT_STREQ(SuspMod_GetKinName(10), "");
    EXPECT_STREQ(SuspMod_GetKinName(-1), "");

    // The "Opp" in a name does not change the index, it only sets the second result: "FrcOpp.z" is
    // index 2, the z force, with opposite 1.
    const struct {
        const char *name;
        int index, opposite;
    } wrench[] = {{"Frc.x", 0, 0},   {"Trq.y", 4, 0},      {"FrcOpp.z", 2, 1}, {"TrqOpp.x", 3, 1},
                  {"FrcDamp", 7, 0}, {"FrcDampOpp", 7, 1}, {"Frc.w", -1, 0}};
    for (const auto &w : wrench) {
        // Starting from 5, a value no row expects, shows that the lookup writes the flag every
        // time, also for the unknown "Frc.w", where it must become 0.
        int opp = 5;
        EXPECT_EQ(SuspMod_GetWrenchIndex(w.name, &opp), w.index) << w.name;
        EXPECT_EQ(opp, w.opposite) << w.name;
    }
    tSuspKnCIF IF{};
    // This accessor numbers the damper force differently from the name lookup: it is 6 here and 7
    // there, so passing on the 7 of "FrcDamp" gives null. Below that, 3 to 5 are torques, hence 4
    // is element 1 of Trq2WC.
    EXPECT_EQ(SuspMod_Com_GetWrench(&IF, 6), &IF.FrcDamp);
    EXPECT_EQ(SuspMod_Com_GetWrench(&IF, 4), &IF.Trq2WC[1]);
    EXPECT_EQ(SuspMod_Com_GetWrench(&IF, 7), nullptr);
}

class PrepNewTest : public SuspTest {
protected:
    // Each call makes a fresh parameter set, so no key set for one case is still there in the
    // next. The set stays in "owned", and the caller must not delete it.
    tInfos *params()
    {
        owned.push_back(InfoNew());
        return owned.back();
    }
};

TEST_F(PrepNewTest, SideOptionsDecideSuffixMirrorAndExclusion)
{
    // InputSide tells which side the data describe. Without the key they are the left side's, so
    // module 1 reads "L." and mirrors it; with "right" module 0 is the one that mirrors. With
    // "left+right" each module reads its own side and neither mirrors. ValidSide works apart from
    // this: it excludes the module of the other side, yet prefix and mirror are still filled in,
    // as in the third row.
    const struct {
        int suspNo;
        const char *valid, *input, *rot;
        int excluded;
        const char *prefix;
        int mirror, rotOrder;
    } cases[] = {
        {0, nullptr, nullptr, nullptr, 0, "SuspF.Kin.0.L.", 0, 2},
        {1, nullptr, nullptr, "zyx", 0, "SuspF.Kin.0.L.", 1, 1},
        {1, "left", nullptr, "xyz", 1, "SuspF.Kin.0.L.", 1, 0},
        {0, "left", nullptr, nullptr, 0, "SuspF.Kin.0.L.", 0, 2},
        {0, "right", nullptr, nullptr, 1, "SuspF.Kin.0.L.", 0, 2},
        {1, "Left", nullptr, nullptr, 0, "SuspF.Kin.0.L.", 1, 2}, // unknown text excludes nothing
        {0, nullptr, "right", nullptr, 0, "SuspF.Kin.0.R.", 1, 2},
        {1, nullptr, "right", nullptr, 0, "SuspF.Kin.0.R.", 0, 2},
        {1, nullptr, "left+right", nullptr, 0, "SuspF.Kin.0.R.", 0, 2},
        {0, nullptr, "left+right", nullptr, 0, "SuspF.Kin.0.L.", 0, 2},
        {0, nullptr, "both", nullptr, 0, "SuspF.Kin.0.R.", 1, 2}, // read as "right"
        {0, nullptr, "", nullptr, 0, "SuspF.Kin.0.R.", 1, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.suspNo) + " " + (c.valid ? c.valid : "-") + " " + (c.input ? c.input : "-"));
        tInfos *inf = params();
        if (c.valid)
            InfoSetStr(inf, "SuspF.Kin.0.ValidSide", c.valid);
        // A null column leaves the key out altogether, which is a case of its own: an absent
        // InputSide means left, whereas unknown text means right.
        if (c.input)
            InfoSetStr(inf, "SuspF.Kin.0.InputSide", c.input);
        if (c.rot)
            InfoSetStr(inf, "SuspF.Kin.0.RotOrder", c.rot);
        tSuspKnC_Prep prep;
        EXPECT_EQ(Susp_KnC_PrepNew(inf, &prep, c.suspNo, "SuspF.Kin.0."), c.excluded);
        EXPECT_STREQ(prep.Prefix, c.prefix);
        EXPECT_EQ(prep.Mirror, c.mirror);
        EXPECT_EQ(prep.RotOrder, c.rotOrder);
        // The lowest bit of the module number is the side, 0 for left and 1 for right, so Side is
        // 1 or 2, whatever side the data came from.
        EXPECT_EQ(prep.Side, (c.suspNo & 1) + 1);
    }
    tSuspKnC_Prep prep;
    // Module 0 with no InputSide is not mirrored, yet the sign tables are filled all the same.
    Susp_KnC_PrepNew(params(), &prep, 0, "P.");
    // tx..lSpring by the wrench components alternate in sign; the lengths keep the wrench's signs
    EXPECT_EQ(prep.SignMat[0][0], 1);
    // The parity of row plus column decides: 0 + 1 is odd and gives -1, 6 + 6 is even and gives 1.
    // A left-right mirror reverses ty, rx and rz and likewise the y force and the x and z torques,
    // which are the odd indices.
    EXPECT_EQ(prep.SignMat[0][1], -1);
    EXPECT_EQ(prep.SignMat[1][0], -1);
    EXPECT_EQ(prep.SignMat[6][6], 1);
    // For the lengths the column alone counts: 5, the z torque, is odd and changes sign, while 2,
    // the z force, keeps it.
    EXPECT_EQ(prep.SignVec[2][5], -1);
    EXPECT_EQ(prep.SignVec[0][2], 1);
    EXPECT_EQ(iGetSuspModSideOpt(params(), "missing", nullptr), 0);
    // The default text is parsed like a value from the file, and both sides together give 3, the
    // sum of 1 for left and 2 for right.
    EXPECT_EQ(iGetSuspModSideOpt(params(), "missing", "left+right"), 3);
}

TEST_F(PrepNewTest, PrefixTooLongIsAnErrorNotACutKey)
{
    tSuspKnC_Prep prep;
    // The prefix has 71 characters, and the side part "L." would bring it to 73.
    const std::string longPrefix = std::string(70, 'x') + ".";
    Susp_KnC_PrepNew(params(), &prep, 0, longPrefix.c_str());
    EXPECT_STREQ(prep.Prefix, "");
    EXPECT_TRUE(logged("Key prefix"));
}

class MiscNewTest : public SuspTest {
protected:
    // The arguments place only the rear left wheel and its carrier. The rear right pair always
    // shares one position, so it gives no cause for a position warning.
    tInfos *vehicle(double yWheel, double yCarrier, double xWheel = 0.1)
    {
        tInfos *inf = InfoNew();
        owned.push_back(inf);
        InfoSetStr(inf, "WheelCarrier.rl.mass", "20");
        InfoSetStr(inf, "WheelCarrier.rl.pos", ("0.1 " + std::to_string(yCarrier) + " 0.3").c_str());
        InfoSetStr(inf, "WheelCarrier.rl.I", "0.3 0.3 0.3");
        InfoSetStr(inf, "Wheel.rl.mass", "15");
        // std::to_string writes six decimals, which is enough for offsets such as 0.1005 but would
        // lose anything below a micrometre.
        InfoSetStr(inf, "Wheel.rl.pos", (std::to_string(xWheel) + " " + std::to_string(yWheel) + " 0.3").c_str());
        InfoSetStr(inf, "Wheel.rl.I", "0.5 1.2 0.5");
        for (const char *b : {"WheelCarrier.rr", "Wheel.rr"}) {
            InfoSetStr(inf, (std::string(b) + ".mass").c_str(), "20");
            InfoSetStr(inf, (std::string(b) + ".pos").c_str(), "0.1 -0.8 0.3");
        }
        // A wheel without spin inertia is refused, so the right one needs this key for its module
        // to be made.
        InfoSetStr(inf, "Wheel.rr.I", "0.5 1.2 0.5");
        return inf;
    }
    // The set has no "Wheel.mass", so by itself it adds nothing to the wheel's body.
    tInfos *tireData(const char *shift)
    {
        tInfos *t = InfoNew();
        owned.push_back(t);
        InfoSetStr(t, "Wheel.ShiftOutwards", shift);
        return t;
    }
    const double ref[3] = {0, 0, 0};
};

TEST_F(MiscNewTest, TwinWheelMirroredAboutTheCarrier)
{
    car.TireRL.Param = tireData("0.02"); // ignored with twin tires
    tSuspMod *rl = car.pSuspMod[2];
    ASSERT_EQ(SuspMod_Misc_New(vehicle(0.9, 0.75), rl, &car.TireRL, &car.TwinTireRL, 1, ref), 0);
    // The twin is the wheel reflected at the carrier: 2 * 0.75 - 0.9 = 0.6, which leaves 0.15 on
    // either side.
    EXPECT_NEAR(rl->TwinWheelBdy.pos[1], 0.6, 1e-12);
    EXPECT_NEAR(rl->TwinOfs[1], 0.15, 1e-12);
    EXPECT_NEAR(car.TireRL.IF.TwinOffset_C[1], 0.15, 1e-12);
    EXPECT_NEAR(car.TwinTireRL.IF.TwinOffset_C[1], -0.15, 1e-12); // the twin of a left wheel lies inboard
    EXPECT_EQ(rl->ShiftOutwards, 0);
    // the carrier holds both wheels' non-spinning inertia, each wheel its spin only
    EXPECT_DOUBLE_EQ(rl->WCBdy.mass, 50);
    EXPECT_DOUBLE_EQ(rl->WheelBdy.I[1][1], 1.2);
    EXPECT_DOUBLE_EQ(rl->TwinWheelBdy.I[1][1], 1.2);
    EXPECT_EQ(rl->TwinWheelBdy.I[0][0], 0);
    EXPECT_NEAR(rl->WCBdy.pos[1], 0.75, 1e-12);
    // Carrier, both wheels' own Ixx and their parallel-axis share: 0.3 + 1 + 0.675 = 1.975. An
    // offset along y adds nothing about y, so Iyy below stays the carrier's 0.3.
    EXPECT_NEAR(rl->WCBdy.I[0][0], 0.3 + 2 * 0.5 + 2 * 15 * 0.15 * 0.15, 1e-12);
    EXPECT_NEAR(rl->WCBdy.I[1][1], 0.3, 1e-12);
    EXPECT_DOUBLE_EQ(rl->CfgIF.WheelBdy->I[1][1], 1.2); // the kinds' copy before the merge
    EXPECT_NEAR(rl->CfgIF.WheelBdy->pos[1], 0.9, 1e-12);
    EXPECT_FALSE(logged("Wheel and carrier"));
}

TEST_F(MiscNewTest, WheelMovedOntoTheCarrierAndShiftedOutwards)
{
    // The carrier is at x = 0.1. Half a millimetre is corrected silently and 2 mm with a warning,
    // but in both cases the wheel ends exactly on the carrier.
    const struct {
        double xWheel;
        bool warned;
    } cases[] = {{0.1005, false}, {0.102, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.xWheel);
        capture->clear();
        car.TireRR.Param = tireData("0.02");
        tSuspMod *rl = car.pSuspMod[2], *rr = car.pSuspMod[3];
        tInfos *inf = vehicle(0.75, 0.75, c.xWheel);
        SuspMod_Misc_New(inf, rl, &car.TireRL, nullptr, 0, ref);
        SuspMod_Misc_New(inf, rr, &car.TireRR, nullptr, 0, ref);
        EXPECT_EQ(logged("Suspension rear left: Wheel and carrier must have the same position"), c.warned);
        EXPECT_EQ(rl->WheelBdy.pos[0], rl->WCBdy.pos[0]);
        EXPECT_EQ(rl->ShiftOutwards, 0); // no tire data set
        // Outwards is negative y on the right side, so the positive 0.02 of the data changes sign.
        EXPECT_EQ(rr->ShiftOutwards, -0.02);
        EXPECT_EQ(rr->CfgIF.TirePrm, car.TireRR.Param);
        EXPECT_EQ(rl->IF.CfgIF, &rl->CfgIF);
    }
}

TEST_F(MiscNewTest, TwinWheelOffInXOrZIsWarnedAndAligned)
{
    tSuspMod *rl = car.pSuspMod[2];
    // The 0.15 m in y is the twin spacing and is allowed; only the 0.05 m in x gives the warning.
    SuspMod_Misc_New(vehicle(0.9, 0.75, 0.15), rl, &car.TireRL, &car.TwinTireRL, 1, ref);
    EXPECT_TRUE(logged("Suspension rear left: Wheel and carrier must have the same x- and z-position"));
    EXPECT_EQ(rl->TwinWheelBdy.pos[0], 0.1);
}

// The wheel's spin inertia is the vehicle's and the tire data set's wheel together: a wheel
// without one is refused by the key that gave it, and either alone is enough.
TEST_F(MiscNewTest, WheelWithoutSpinInertiaIsRefusedByTheKeyThatGaveIt)
{
    // The message depends on which inputs count. A tire inertia counts only together with a tire
    // mass, so the fifth row ends like the fourth, as if there were no inertia at all. The texts
    // are excerpts of the logged lines.
    const struct {
        const char *name;
        const char *own;                    // "Wheel.rl.I" of the vehicle, null: none
        const char *tireMass, *tireInertia; // the tire data set's "Wheel" body, null: none
        const char *message;                // null: accepted
    } cases[] = {
        {"vehicle's Iyy 0", "0.5 0 0.5", nullptr, nullptr,
         "'Wheel.rl.I' = 0.5 0 0.5 must have a moment of inertia Iyy greater than 0 (the wheel's spin), file"},
        {"both Iyy 0", "0.5 0 0.5", "2", "0.1 0 0.1",
         "'Wheel.rl.I' = 0.5 0 0.5 with the tire data set's 'Wheel.I' (file '') must have a moment of inertia Iyy"},
        {"the tire's alone, Iyy 0", nullptr, "2", "0.1 0 0.1",
         "'Wheel.I' = 0.1 0 0.1 must have a moment of inertia Iyy greater than 0 (the wheel's spin) for the wheel "
         "rl, whose 'Wheel.rl.I' the vehicle data set lacks, file"},
        {"neither", nullptr, nullptr, nullptr, "No moment of inertia for the wheel's spin: no key 'Wheel.rl.I'"},
        {"the tire's inertia without its mass adds nothing", nullptr, nullptr, "0.1 0.6 0.1", "no key 'Wheel.rl.I'"},
        {"the tire's Iyy is enough", "0.5 0 0.5", "2", "0.1 0.6 0.1", nullptr},
        {"the vehicle's Iyy is enough", "0.5 0.6 0.5", "2", "0.1 0 0.1", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        capture->clear();
        tInfos *inf = vehicle(0.75, 0.75);
        // vehicle() has already set this key, so it must go for the rows where the vehicle gives
        // none.
        InfoDelKey(inf, "Wheel.rl.I");
        if (c.own != nullptr)
            InfoSetStr(inf, "Wheel.rl.I", c.own);
        tInfos *tire = tireData("0");
        if (c.tireMass != nullptr)
            InfoSetStr(tire, "Wheel.mass", c.tireMass);
        if (c.tireInertia != nullptr)
            InfoSetStr(tire, "Wheel.I", c.tireInertia);
        car.TireRL.Param = tire;
        EXPECT_EQ(SuspMod_Misc_New(inf, car.pSuspMod[2], &car.TireRL, nullptr, 0, ref), c.message ? -1 : 0);
        // Both accepted rows add up to the same spin inertia, 0 + 0.6 and 0.6 + 0, so one expected
        // value serves them.
        if (c.message != nullptr)
            EXPECT_TRUE(logged(c.message)) << ::testing::PrintToString(capture->problems());
        else
            EXPECT_DOUBLE_EQ(car.pSuspMod[2]->WheelBdy.I[1][1], 0.6);
    }
    car.TireRL.Param = nullptr;
}

TEST_F(MiscNewTest, MissingBodyFailsTheModule)
{
    tInfos *inf = vehicle(0.75, 0.75);
    // The wheel still has its position and inertia, so the failure comes from the mass alone, and
    // the log must name that key.
    InfoDelKey(inf, "Wheel.rl.mass");
    EXPECT_EQ(SuspMod_Misc_New(inf, car.pSuspMod[2], &car.TireRL, nullptr, 0, ref), -1);
    EXPECT_TRUE(logged("Wheel.rl.mass"));
}

} // namespace
