// Force elements: reading characteristics, spring, damper, buffer and stabilizer forces, the
// replacement spring before the simulation, the unloaded length still to be found, and the buffer
// contact search on the axle's kinematics.
#include "susp_test_util.h"

using namespace susptest;

namespace {

// Fixture for the force element tests. m() reads the module pointer from the car at each call, so
// the tests that delete and rebuild the suspension call it again afterwards instead of keeping an
// old pointer.
class FrcElTest : public SuspTest {
protected:
    // Each record is put into owned before it is handed out, and no test of this fixture deletes
    // one itself.
    tInfos *params()
    {
        owned.push_back(InfoNew());
        return owned.back();
    }
    void table(tInfos *inf, const char *key, std::initializer_list<const char *> rows)
    {
        std::vector<const char *> lines(rows);
        // InfoSetTxt gets no row count, so a null pointer has to close the list.
        lines.push_back(nullptr);
        InfoSetTxt(inf, key, lines.data());
    }
    tSuspMod *m(int i) { return car.pSuspMod[i]; }
};

TEST_F(FrcElTest, CharacteristicsFromConstantsAndTables)
{
    // A row sets the key from value, else from rows, else leaves it missing; a null message
    // demands that nothing is logged. The falling table drops from 100 at -0.1 to -100 at 0.1, so
    // its slope at zero is -200 / 0.2 = -1000, the figure in the message; the rise further out
    // does not make it acceptable.
    const struct {
        const char *name;
        const char *value;
        std::vector<const char *> rows;
        int rc;
        int isMap;
        const char *message;
    } cases[] = {
        {"zero", "0", {}, 0, 0, nullptr},
        {"constant", "20000", {}, 0, 0, nullptr},
        {"one line is a constant", "0 0 0.1 2000", {}, 0, 0, "'0 0 0.1 2000', taken as 0"},
        {"negative", "-2000", {}, -1, 0, "Negative stiffness is set for 'S.Spring', file '"},
        {"minus one is a table", "-1", {}, -1, 1, "'S.Spring'"},
        {"table", nullptr, {"0 0", "0.1 2000"}, 0, 1, nullptr},
        {"falling at zero",
         nullptr,
         {"-0.1 100", "0.1 -100", "0.2 500"},
         -1,
         1,
         "Characteristic 'S.Spring' with negative stiffness dF/-dl(0.0)=-1000 N/m), file '"},
        {"decreasing argument",
         nullptr,
         {"0.1 0", "0 2000"},
         -1,
         1,
         "Can't initalize characteristic 'S.Spring', file '"},
        {"missing", nullptr, {}, -1, 1, "'S.Spring'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a message from an earlier row could satisfy logged() or spoil the check
        // for silence.
        capture->clear();
        // A new record per row keeps the previous row's key out, which the row "missing" depends
        // on.
        tInfos *inf = params();
        if (c.value != nullptr)
            InfoSetStr(inf, "S.Spring", c.value);
        else if (!c.rows.empty()) {
            std::vector<const char *> lines(c.rows);
            lines.push_back(nullptr);
            InfoSetTxt(inf, "S.Spring", lines.data());
        }
        tSuspFrcEl e{};
        EXPECT_EQ(SuspMod_FrcEl_GetMap(inf, &e, "S.Spring"), c.rc);
        EXPECT_EQ(e.IsMap, c.isMap);
        // Holds for the failed rows too, and without an Amplify key in the record.
        EXPECT_EQ(e.Amplify, 1.0);
        if (c.message != nullptr) {
            EXPECT_TRUE(logged(c.message)) << testing::PrintToString(problems());
        } else {
            EXPECT_TRUE(problems().empty()) << testing::PrintToString(problems());
        }
        if (c.rc < 0) {
            EXPECT_EQ(e.Map, nullptr);
        }
        // Reached for every row, including the failed ones, whose Map has just been checked to be
        // null.
        LMDelete(e.Map);
    }
}

TEST_F(FrcElTest, SpringDamperBufferForcesOfTheWorkedValues)
{
    tSuspMod *mod = m(0);
    mod->Spring.Coeff = 20000;
    mod->Spring.Pos = 0.4;
    mod->Spring.Amplify = 1;
    mod->Tot[SuspKin_lSpring] = 0.35;
    mod->Damp_Push.Coeff = 2000;
    mod->Damp_Push.Amplify = 1;
    mod->Damp_Pull.Coeff = 5000;
    mod->Damp_Pull.Amplify = 1;
    mod->Buf_Push.Pos = -1e99; // no buffers
    mod->Buf_Pull.Pos = 1e99;
    mod->Buffer.Frc_ext = 7;
    const struct {
        double amplify, v, spring, damp;
    } cases[] = {{1, -0.1, 1000, 200}, {0.5, 0.1, 500, -500}, {1, 0, 1000, 0}};
    for (const auto &c : cases) {
        mod->Spring.Amplify = c.amplify;
        mod->TotV[SuspKin_lDamp] = c.v;
        // With the contact limits at -1e99 and 1e99 none of these lengths touches a buffer, so the
        // total is just the external 7.
        for (double l : {-1e6, 0.0, 1e6}) {
            mod->Tot[SuspKin_lBuf] = l;
            SuspMod_FrcEl_Calc(mod, 0.001);
            EXPECT_EQ(mod->Buffer.Frc, 0);
            EXPECT_EQ(mod->Buffer.Frc_tot, 7);
        }
        EXPECT_NEAR(mod->Spring.Frc_tot, c.spring, 1e-9);
        EXPECT_NEAR(mod->Damp.Frc_tot, c.damp, 1e-9);
    }
    // Relies on the row order: 500 is left from the second row, while the last row, at zero speed,
    // has recalculated the push side to 0.
    EXPECT_NEAR(mod->Damp_Pull.Frc, 500, 1e-9); // the branch not taken keeps its last force
    EXPECT_NEAR(mod->Damp_Push.Frc, 0, 1e-9);
}

TEST_F(FrcElTest, ReplacementSpringActsBeforeTheSimulationOnly)
{
    tSuspMod *mod = m(1);
    mod->Spring.Coeff = 20000;
    mod->Spring.Amplify = 0.5;
    mod->Spring.Pos = 0.4;
    mod->Tot[SuspKin_lSpring] = 0.3;
    car.StartCond.Whl[1] = tCarStartCondWhl{};
    car.StartCond.Whl[1].SubstSpringOn = 1;
    car.StartCond.Whl[1].SubstSpring_l0 = 0.35;
    car.StartCond.Whl[1].SubstSpring_c = 1000;
    Car.SimPhase = SP_PrepWhlRoad;
    SuspMod_FrcEl_Calc(mod, 0);
    // The substitute gives (0.35 - 0.3) * 1000 = 50, without the spring's Amplify of 0.5. In
    // SP_Sim the real spring is back with (0.4 - 0.3) * 20000 * 0.5 = 1000, although SubstSpringOn
    // is still set.
    EXPECT_NEAR(mod->Spring.Frc, 50, 1e-9);
    Car.SimPhase = SP_Sim;
    SuspMod_FrcEl_Calc(mod, 0);
    EXPECT_NEAR(mod->Spring.Frc, 1000, 1e-9);
}

TEST_F(FrcElTest, StabilizerPairIsEqualAndOpposite)
{
    tSuspMod *L = m(0), *R = m(1);
    for (tSuspMod *s : {L, R}) {
        s->Stabi.Coeff = 10000;
        s->Stabi.Amplify = 1;
    }
    double fl = 0, fr = 0;
    EXPECT_EQ(Susp_FrcStabi_Calc(0, &fl, &fr, 0.01, -0.01), 0);
    // Each side contributes its own characteristic at its own length: 10000 * 0.01 = 100 on the
    // left and -100 on the right, so the left force is -100 - 100 = -200.
    EXPECT_NEAR(fl, -200, 1e-9);
    EXPECT_NEAR(fr, 200, 1e-9);
    EXPECT_EQ(L->Tot[SuspKin_lStabi], 0.01);
    EXPECT_EQ(R->Tot[SuspKin_lStabi], -0.01);
    // with a table on one side the pair stays balanced
    tInfos *inf = params();
    // The right side now rises by 20000 per metre for positive lengths: 20000 * 0.03 = 600 against
    // 10000 * 0.02 = 200 on the left, hence -200 + 600.
    table(inf, "T", {"-1 -5000", "0 0", "1 20000"});
    ASSERT_EQ(SuspMod_FrcEl_GetMap(inf, &R->Stabi, "T"), 0);
    Susp_FrcStabi_Calc(0, &fl, &fr, 0.02, 0.03);
    EXPECT_NEAR(fl, -200 + 600, 1e-9);
    EXPECT_EQ(fr, -fl);
}

TEST_F(FrcElTest, UnloadedLengthRequiredOrLeftToTheStart)
{
    tInfos *inf = params();
    InfoSetStr(inf, "SuspF.Spring", "20000");
    InfoSetStr(inf, "SuspF.Stabi", "0");
    // With Amplify 0 a missing l0 is an error; with Amplify 1 the same gap is accepted and marked
    // by l0Auto.
    InfoSetStr(inf, "SuspF.Spring.Amplify", "0");
    EXPECT_EQ(SuspMod_FrcEl_NewPre(inf, m(0), "SuspF"), -1);
    EXPECT_TRUE(logged("'SuspF.Spring.l0'"));

    InfoSetStr(inf, "SuspF.Spring.Amplify", "1");
    EXPECT_EQ(SuspMod_FrcEl_NewPre(inf, m(0), "SuspF"), 0);
    EXPECT_EQ(m(0)->Spring.l0Auto, 1);
    EXPECT_EQ(m(0)->Buf_Push.Pos, -1e99);
    double frc = 0;
    // The return value 1 comes with the length still open. The force is then counted from length
    // zero: 20000 * (0 - 0.3) = -6000.
    EXPECT_EQ(SuspMod_FrcSpring_Calc(0, &frc, 0.3), 1);
    EXPECT_EQ(m(0)->Tot[SuspKin_lSpring], 0.3);
    EXPECT_NEAR(frc, -6000, 1e-9);
    EXPECT_EQ(SuspMod_FrcSpring_Calc(9, &frc, 0.3), -1); // no module with that index
}

TEST_F(FrcElTest, DampersMustNotPushAtStandstill)
{
    tInfos *inf = defaultCar();
    table(inf, "SuspF.Damp_Push", {"0 0.5", "1 2000"});
    table(inf, "SuspF.Damp_Pull", {"0 0.5", "1 2000"});
    ASSERT_EQ(Car_Susp_NewPre(inf), 0);
    // NewPre accepts the tables; the force at zero speed is only rejected in NewPost.
    EXPECT_EQ(Car_Susp_NewPost(inf), -1);
    EXPECT_TRUE(logged("Damp 'front left': Non zero force for zero speed (Fpush=  +0.500N, Fpull=  +0.500N)"));

    Car_Susp_Delete();
    BdyFrame_Init();
    capture->clear();
    resetCar(4);
    // Only the pull key is replaced. The push table with 0.5 at zero speed stays in the record,
    // and the car is still accepted.
    InfoSetStr(inf, "SuspF.Damp_Pull", "3000"); // a constant damper is not checked
    ASSERT_EQ(Car_Susp_NewPre(inf), 0);
    EXPECT_EQ(Car_Susp_NewPost(inf), 0);
}

// Buffer contact lengths at a wheel travel: with "pa" the opposite wheel travels along, which
// changes the length when the buffer also follows the opposite compression.
TEST_F(FrcElTest, BufferContactFoundOnTheKinematics)
{
    tInfos *inf = defaultCar();
    // Rest length 0.15, changing by -1.0 per metre of own and -0.5 per metre of opposite
    // compression. At 0.08 travel that gives 0.15 - 0.08 = 0.07, and with the opposite wheel along
    // 0.07 - 0.04 = 0.03. The rows also show that "para" counts as "pa" but a lone "p" does not.
    InfoSetStr(inf, "SuspR.Kin.0.L.lBuf", "0.15 -1.0 -0.5");
    const struct {
        const char *tz0;
        double push;
    } cases[] = {{"0.08", 0.07}, {"0.08 pa", 0.03}, {"0.08 para", 0.03}, {"0.08 p", 0.07}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tz0);
        Car_Susp_Delete();
        BdyFrame_Init();
        resetCar(4);
        InfoSetStr(inf, "SuspR.Buf_Push.tz0", c.tz0);
        ASSERT_EQ(create(inf), 0);
        EXPECT_NEAR(m(2)->Buf_Push.Pos, c.push, 1e-12);
        EXPECT_NEAR(m(3)->Buf_Push.Pos, c.push, 1e-12);
        // The search must leave no compression behind on either wheel, or the car would not start
        // from its state at rest.
        EXPECT_EQ(m(2)->q0, 0);
        EXPECT_EQ(m(3)->q0, 0);
        EXPECT_NEAR(m(2)->Tot[SuspKin_lBuf], 0.15, 1e-12); // the state at rest restored
    }
}

TEST_F(FrcElTest, BufferContactNotFoundOrNotGiven)
{
    tInfos *inf = defaultCar();
    InfoSetStr(inf, "SuspF.Buf_Push.tz0", "beyond");
    InfoDelKey(inf, "SuspR.Buf_Pull.tz0");
    ASSERT_EQ(Car_Susp_NewPre(inf), 0);
    EXPECT_EQ(Car_Susp_NewPost(inf), -1);
    EXPECT_TRUE(logged("No contact travel in 'beyond', key 'SuspF.Buf_Push.tz0'"));
    EXPECT_EQ(m(0)->Buf_Push.Pos, 0);

    // a carrier whose travel does not follow the compression: the search stops at once
    Car_Susp_Delete();
    BdyFrame_Init();
    capture->clear();
    resetCar(4);
    tInfos *flat = defaultCar();
    // The carrier height no longer depends on either compression, so no compression can produce a
    // wanted travel.
    InfoSetStr(flat, "SuspF.Kin.0.L.tz", "0 0 0");
    EXPECT_EQ(Car_Susp_NewPre(flat), -4); // no compression kinematics, but the list stands
    // Starts nonzero so that the check below proves the failed search writes 0.
    double pos = 1;
    EXPECT_EQ(SuspMod_FrcEl_GetBufPos(flat, &pos, "SuspF.Buf_Push", m(0)), -1);
    EXPECT_EQ(pos, 0);
    // The literal is split after \xA0 because the C of "Can't" is a hex digit and would otherwise
    // be read as part of the escape.
    EXPECT_TRUE(logged("Suspension KnC front left:\xA0"
                       "Can't detect for tz=0.02 the compression SuspF.Buf_Push.tz0"));
    InfoSetStr(flat, "SuspF.Buf_Push.tz0", "0.00005"); // within reach at rest: a hit
    EXPECT_EQ(SuspMod_FrcEl_GetBufPos(flat, &pos, "SuspF.Buf_Push", m(0)), 0);
    // No compression is needed for the hit, so the result is the buffer length at rest.
    EXPECT_NEAR(pos, 0.15, 1e-12);
}

TEST_F(FrcElTest, SecondarySpringActsOnCarrierTravel)
{
    tInfos *inf = defaultCar();
    InfoSetStr(inf, "SuspF.SecSpring", "5000");
    InfoSetStr(inf, "SuspR.SecSpring", "5000");
    // Amplify 0 switches the rear secondary spring off despite its stiffness.
    InfoSetStr(inf, "SuspR.SecSpring.Amplify", "0");
    ASSERT_EQ(create(inf), 0);
    EXPECT_EQ(m(0)->SecSpringOn, 1);
    EXPECT_EQ(m(2)->SecSpringOn, 0);
    // 0.01 of travel at 5000 gives 50; along q0 it counts as -50, since it works against the
    // compression.
    m(0)->q0 = 0.01;
    cycle(0.001);
    EXPECT_NEAR(m(0)->SecSpring.Frc_tot, 50, 1e-9);
    EXPECT_NEAR(m(0)->SecSpring.Frc_tot_q[0], -50, 1e-9);
}

} // namespace
