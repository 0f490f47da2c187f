// The car's suspension created from the default car data set and driven by the cycle bench: what
// creation builds and declares, the forces along compression, opposite-compression and rack
// sweeps, the axle-order checks of three and four axles, and the bogie.
#include "susp_test_util.h"

#include <fstream>
#include <sstream>

using namespace susptest;

namespace {

std::string fileText(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The default car with the keys of axle `from` copied to axle `to`, and bodies at x for its wheels.
std::string withAxle(const std::string &text, const std::string &from, const std::string &to, const std::string &leftId,
                     const std::string &rightId, double x)
{
    std::istringstream in(text);
    std::string line, out, extra;
    bool copying = false;
    while (std::getline(in, line)) {
        out += line + "\n";
        if (line.rfind(from + ".", 0) == 0) {
            copying = true;
            extra += to + line.substr(from.size()) + "\n";
        } else if (copying && !line.empty() && line[0] == '\t') {
            extra += line + "\n";
        } else {
            copying = false;
        }
    }
    for (const auto &[id, y] : {std::pair{leftId, " 1.0"}, std::pair{rightId, " -1.0"}})
        for (const char *body : {"WheelCarrier.", "Wheel."}) {
            const std::string p = body + id;
            extra += p + ".mass = 20\n" + p + ".pos = " + std::to_string(x) + y + " 0.298\n" + p + ".I = 0.3 0.3 0.3\n";
        }
    return out + extra;
}

tInfos *readText(const std::string &text)
{
    tInfos *inf = InfoNew();
    EXPECT_EQ(InfoReadMem(nullptr, inf, text.c_str(), text.size()), 0);
    return inf;
}

class CarSuspTest : public SuspTest {
protected:
    tInfos *textCar(const std::string &text)
    {
        owned.push_back(readText(text));
        return owned.back();
    }
    std::string defaultText() const { return fileText(dataDir() + "/Data/Vehicle/DefaultCar"); }
    tSuspMod *m(int i) const { return car.pSuspMod[i]; }
    // Design positions as the car model sets them at the end of its start.
    void finishStart(int nW)
    {
        for (int i = 0; i < nW; i++)
            memcpy(m(i)->DesignPos, m(i)->WCBdy.pos, sizeof m(i)->DesignPos);
    }
};

TEST_F(CarSuspTest, DefaultCarCreatesBodiesListsBuffersFramesAndQuantities)
{
    tInfos *inf = defaultCar();
    ASSERT_EQ(create(inf), 0);
    EXPECT_TRUE(problems().empty()) << testing::PrintToString(problems());

    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        tSuspMod *mod = m(i);
        EXPECT_EQ(mod->Flags, i < 2 ? (SuspFlag_q0 | SuspFlag_q2) : (SuspFlag_q0 | SuspFlag_q1));
        // carrier and wheel merged: the wheel keeps its mass and spin only
        EXPECT_DOUBLE_EQ(mod->WCBdy.mass, 40);
        EXPECT_DOUBLE_EQ(mod->WCBdy.I[0][0], 0.7);
        EXPECT_DOUBLE_EQ(mod->WCBdy.I[1][1], 0.3);
        EXPECT_DOUBLE_EQ(mod->WheelBdy.mass, 20);
        EXPECT_DOUBLE_EQ(mod->WheelBdy.I[0][0], 0);
        EXPECT_DOUBLE_EQ(mod->WheelBdy.I[1][1], 1.0);
        EXPECT_DOUBLE_EQ(mod->CfgIF.WheelBdy->I[0][0], 0.4); // the kinds' copy is taken before
        EXPECT_DOUBLE_EQ(mod->WCBdy.pos[1], (i & 1) ? -1.0 : 1.0);
        EXPECT_DOUBLE_EQ(Car_WheelInertia_Get(i), 1.0);
        // buffer contacts found at 0.02 m of travel either way; the search leaves q0 at 0
        EXPECT_NEAR(mod->Buf_Push.Pos, 0.13, 1e-12);
        EXPECT_NEAR(mod->Buf_Pull.Pos, 0.17, 1e-12);
        EXPECT_EQ(mod->q0, 0);
        // the carrier frame is registered with the pose it had
        EXPECT_EQ(BdyFrame_Lookup(BdyFrame_MountFrameStr(unsigned(i + 5)), 0, 0), &mod->C);
        EXPECT_EQ(mod->Tr2Fr0[0][0], 1);
        EXPECT_EQ(Susp_Ext.Ext[i], mod->Ext);
        EXPECT_EQ(Susp_Ext.Trq2CExt_2[i], mod->Trq2CExt_2);
    }
    EXPECT_EQ(BdyFrame_Lookup("Vehicle_Fr2RL2", 0, 0), nullptr);
    EXPECT_EQ(Car_WheelInertia_Get(-1), 0);
    EXPECT_EQ(Car_WheelInertia_Get(4), 0);
    for (tSuspAxle *axle : {&car.AxleF, &car.AxleR}) {
        EXPECT_EQ(axle->KinModels.n, 1);
        EXPECT_EQ(axle->ComModels.n, 0);
        EXPECT_EQ(axle->KinModels.Entries[0].DoubleSided, 0);
        EXPECT_NE(axle->KinModels.Entries[0].MdlRight, nullptr);
    }
    EXPECT_EQ(InfoParam_GetInf(InfoParam_SuspF), inf);
    EXPECT_EQ(car.SuspExtFrcs.InUse, 0);

    const struct {
        const char *name;
        const void *var;
        int place;
    } quants[] = {
        {"Car.CFL.q0", &m(0)->q0, DVA_None},
        {"Car.CFL.q2", &m(0)->q2, DVA_None},
        {"Car.CRL.q1", &m(2)->q1, DVA_None},
        {"Car.CFL.CastorAng", &m(0)->CastorAng, DVA_None},
        {"Car.CFR.C.t_0.z", &m(1)->t_0[2], DVA_None},
        {"Car.SpringFL.l", &m(0)->Tot[SuspKin_lSpring], DVA_None},
        {"Car.SpringFL.Frc_tot.q0", &m(0)->Spring.Frc_tot_q[0], DVA_None},
        {"Car.SecSpringRR.Frc_tot.q0", &m(3)->SecSpring.Frc_tot_q[0], DVA_None},
        {"Car.BufferRL.l_ext", &m(2)->Ext[SuspKin_lBuf], DVA_VC},
        {"Car.CFL.tx_ext", &m(0)->Ext[SuspKin_tx], DVA_VC},
        {"Car.CFL.Frc2CExt_1.z", &m(0)->Frc2CExt_1[2], DVA_VC},
        {"Car.CFL.rz_dq2", &m(0)->dqSteer[SuspKin_rz], DVA_None},
        {"Car.CRR.GenFrc1", &m(3)->GenFrc[1], DVA_None},
        {"Car.CRR.AxleFrc", &m(3)->AxleFrc, DVA_None},
        {"Car.KinRollCenter_F.z", &car.AxleF.KinRollCenter_z, DVA_None},
        {"Car.KinRollCenter_R.y_1", &car.AxleR.KinRollCenter_1[1], DVA_None},
    };
    for (const auto &q : quants) {
        SCOPED_TRACE(q.name);
        tDDictEntry *e = DDictGetEntry(q.name);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->Var, q.var);
        EXPECT_EQ(e->DVAPlace, q.place);
    }
    for (const char *absent : {"Car.CFL.q1", "Car.CRL.q2", "Car.CRL.CastorAng", "Car.CFL.GenFrc1"})
        EXPECT_EQ(DDictGetEntry(absent), nullptr) << absent;
}

// Compression of the front left wheel with the others at rest: spring through its table from
// l0 = 0.1, the buffers from their contact lengths 0.13 and 0.17, the stabilizer 10000 N/m.
TEST_F(CarSuspTest, CompressionSweepGivesElementAndGeneralisedForces)
{
    ASSERT_EQ(create(defaultCar()), 0);
    finishStart(4);
    const struct {
        double q0, spring, buffer, stabi;
    } cases[] = {
        {0.08, 720, 1440, 800}, // bump stop engaged
        {0.05, 0, 720, 500},
        {0.01, -960, 0, 100},       // between the stops
        {-0.05, -2400, -720, -500}, // rebound stop engaged
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.q0);
        m(0)->q0 = c.q0;
        ASSERT_EQ(cycle(0.001), 0);
        const tSuspMod &fl = *m(0), &fr = *m(1);
        EXPECT_NEAR(fl.Tot[SuspKin_tz], c.q0, 1e-12);
        EXPECT_NEAR(fl.Tot[SuspKin_lSpring], 0.15 - c.q0, 1e-12);
        EXPECT_NEAR(fl.Tot[SuspKin_rz], 0.003 + 0.035 * c.q0, 1e-12);
        EXPECT_NEAR(fr.Tot[SuspKin_rz], -0.003, 1e-12); // mirrored
        EXPECT_NEAR(fl.Spring.Frc_tot, c.spring, 1e-8);
        EXPECT_NEAR(fl.Buffer.Frc_tot, c.buffer, 1e-8);
        EXPECT_NEAR(fl.Stabi.Frc_tot, c.stabi, 1e-8);
        EXPECT_NEAR(fr.Stabi.Frc_tot, -c.stabi, 1e-8);
        EXPECT_NEAR(fl.GenFrc[0], -(c.spring + c.buffer + c.stabi), 1e-8);
        EXPECT_NEAR(fl.Spring.Frc_tot_q[0], -c.spring, 1e-8);
        EXPECT_NEAR(fl.AxleFrc, fl.GenFrc[0], 1e-12);
        EXPECT_NEAR(fr.GenFrc[0], 1200 + c.stabi, 1e-8);
        EXPECT_EQ(fl.GenFrc[1], 0); // the front does not use q1
        EXPECT_EQ(fl.GenInert[1], 0);
    }
}

TEST_F(CarSuspTest, CompressionRateDrivesDamperPowerAndCarrierVelocity)
{
    ASSERT_EQ(create(defaultCar()), 0);
    finishStart(4);
    m(0)->q0 = 0.05;
    m(0)->q0p = 0.1;
    ASSERT_EQ(cycle(0.001), 0);
    const tSuspMod &fl = *m(0);
    EXPECT_NEAR(fl.TotV[SuspKin_lDamp], -0.1, 1e-12);
    EXPECT_NEAR(fl.Damp.Frc_tot, 2400, 1e-8); // push table at 0.1 m/s
    EXPECT_NEAR(fl.Damp_Push.Frc, 2400, 1e-8);
    EXPECT_NEAR(PowerDelta[PwrD_Susp_Wheel + 1], 240, 1e-8); // -Frc * lDamp rate
    EXPECT_NEAR(PowerDelta[PwrD_Susp_Wheel + 4],
                PowerDelta[PwrD_Susp_Wheel] + 240 + PowerDelta[PwrD_Susp_Wheel + 2] + PowerDelta[PwrD_Susp_Wheel + 3],
                1e-8);
    EXPECT_NEAR(fl.v_0[2], 0.1, 1e-12);
    EXPECT_NEAR(fl.v_2[2], 0.1 * fl.Tr2Fr0[2][2], 1e-12);
    m(0)->q0p = -0.1; // rebound: the pull table, force negative
    cycle(0.001);
    EXPECT_NEAR(fl.Damp.Frc_tot, -2400, 1e-8);
}

// The rear stabilizer length also follows the opposite wheel (0.5 m/m): its force on q1 of one
// wheel goes to q0 of the other.
TEST_F(CarSuspTest, OppositeCompressionCouplesTheWheelsOfAnAxle)
{
    tInfos *inf = defaultCar();
    InfoSetStr(inf, "SuspR.Kin.0.L.lStabi", "0.15 -1.0 0.5");
    ASSERT_EQ(create(inf), 0);
    finishStart(4);
    m(2)->q0 = 0.01;
    ASSERT_EQ(cycle(0.001), 0);
    const tSuspMod &rl = *m(2), &rr = *m(3);
    EXPECT_EQ(rr.q1, 0.01);
    EXPECT_NEAR(rl.Tot[SuspKin_lStabi], 0.14, 1e-12);
    EXPECT_NEAR(rr.Tot[SuspKin_lStabi], 0.155, 1e-12);
    EXPECT_NEAR(rl.Stabi.Frc_tot, 150, 1e-8);
    EXPECT_NEAR(rl.GenFrc[1], 75, 1e-8);
    EXPECT_NEAR(rr.GenFrc[1], -75, 1e-8);
    EXPECT_NEAR(rl.GenFrc[0], 960 - 150 - 75, 1e-8);
    EXPECT_NEAR(rr.GenFrc[0], 1200 + 150 + 75, 1e-8);
}

TEST_F(CarSuspTest, RackTravelSteersBothFrontWheelsTheSameWay)
{
    ASSERT_EQ(create(defaultCar()), 0);
    finishStart(4);
    for (int i : {0, 1}) {
        m(i)->q2 = 0.01;
        m(i)->q2p = 0.1;
    }
    ASSERT_EQ(cycle(0.001), 0);
    EXPECT_NEAR(m(0)->Tot[SuspKin_rz], 0.053, 1e-12);
    EXPECT_NEAR(m(1)->Tot[SuspKin_rz], 0.047, 1e-12);
    EXPECT_NEAR(m(0)->KinV[SuspKin_rz], 0.5, 1e-12);
    EXPECT_NEAR(m(0)->omega_0[2], 0.5, 1e-12); // the rack's rate reaches the carrier
    EXPECT_NEAR(m(0)->omega_2[1], 0.5 * std::sin(0.01), 1e-12);
    EXPECT_NEAR(m(0)->omega_2[2], 0.5 * std::cos(0.01), 1e-12);
    EXPECT_EQ(m(2)->Tot[SuspKin_rz], 0.003); // the rear has no rack
}

// A symmetric axle whose compression swings about axes through (y -1.2, z 0.5) and (1.2, 0.5)
// and whose steering axis leans 0.1 back and 0.2 in per unit height through a point 0.05 m inboard
// of the carrier; contact points 0.8 m left and right under the carriers at 0.3 m.
class SymmetricAxleTest : public CarSuspTest {
protected:
    tInfos *symmetricCar()
    {
        tInfos *inf = defaultCar();
        const struct {
            const char *key, *value;
        } keys[] = {
            {"SuspF.Kin.0.Kind", "Linear3D"},
            {"SuspF.Kin.0.L.tx", "0 0 0 -0.05"},
            {"SuspF.Kin.0.L.ty", "0 0.1 0 0"},
            {"SuspF.Kin.0.L.tz", "0 1 0 -0.005"},
            {"SuspF.Kin.0.L.rx", "0 0.5 0 -0.1"},
            {"SuspF.Kin.0.L.ry", "0 0 0 -0.2"},
            {"SuspF.Kin.0.L.rz", "0 0 0 1"},
            {"SuspF.Kin.0.L.lSpring", "0.15 -1 0 0"},
            {"SuspF.Kin.0.L.lDamp", "0.15 -1 0 0"},
            {"SuspF.Kin.0.L.lBuf", "0.15 -1 0 0"},
            {"SuspF.Kin.0.L.lStabi", "0.15 -1 0 0"},
            {"SuspR.Kin.0.Kind", "Linear"},
            {"SuspR.Kin.0.L.tx", "0 0"},
            {"SuspR.Kin.0.L.ty", "0 0.1"},
            {"SuspR.Kin.0.L.rx", "0 0.5"},
            {"SuspR.Kin.0.L.rz", "0 0"},
            {"SuspR.Kin.0.L.lSpring", "0.15 -1"},
            {"SuspR.Kin.0.L.lDamp", "0.15 -1"},
            {"SuspR.Kin.0.L.lBuf", "0.15 -1"},
            {"SuspR.Kin.0.L.lStabi", "0.15 -1"},
            {"SuspR.Kin.0.L.tz", "0 1"},
            {"SuspR.Kin.0.L.ry", "0 0"},
        };
        for (const auto &k : keys)
            InfoSetStr(inf, k.key, k.value);
        const struct {
            const char *w;
            const char *pos;
        } wheels[] = {{"fl", "2.5 0.8 0.3"}, {"fr", "2.5 -0.8 0.3"}, {"rl", "0 0.8 0.3"}, {"rr", "0 -0.8 0.3"}};
        for (const auto &w : wheels)
            for (const char *body : {"WheelCarrier.", "Wheel."})
                InfoSetStr(inf, (std::string(body) + w.w + ".pos").c_str(), w.pos);
        return inf;
    }
    void contactsUnderCarriers()
    {
        for (int i = 0; i < 4; i++) {
            tSuspTireCP &cp = m(i)->TireCP;
            cp.P.t_0[0] = m(i)->WCBdy.pos[0];
            cp.P.t_0[1] = m(i)->WCBdy.pos[1];
            cp.P.t_0[2] = 0;
            for (int r = 0; r < 3; r++)
                for (int c = 0; c < 3; c++)
                    cp.Tr_W[r][c] = r == c;
        }
    }
};

TEST_F(SymmetricAxleTest, SteeringAxisRollCentreAndRackForcesMatchHandValues)
{
    ASSERT_EQ(create(symmetricCar()), 0);
    finishStart(4);
    contactsUnderCarriers();
    for (int i : {0, 1}) {
        m(i)->TireCP.Tire.FrcC[2] = 3000;
        m(i)->TireCP.Tire.TrqC[2] = 100;
    }
    // the geometry works on the carrier frames of the cycle before
    ASSERT_EQ(cycle(0.001), 0);
    ASSERT_EQ(cycle(0.001), 0);
    for (int i : {0, 1}) {
        SCOPED_TRACE(i);
        const tSuspMod &w = *m(i);
        EXPECT_NEAR(w.KingpinAng, std::atan(0.2), 1e-12); // inward lean reads positive on both sides
        EXPECT_NEAR(w.CastorAng, std::atan(0.1), 1e-12);
        EXPECT_NEAR(w.CastorOffset, 0.03, 1e-12);
        EXPECT_NEAR(w.KingpinOffset, -0.01, 1e-12); // the axis meets the ground outboard
        EXPECT_NEAR(w.SteerAxisPnt[1], (i ? -1 : 1) * 0.81, 1e-12);
        EXPECT_NEAR(w.GenInert[2], 40 * 0.002525 + 0.719, 1e-12);
    }
    // rack: weight and tire force along the carrier's travel, tire torque about the steering axis
    EXPECT_NEAR(m(0)->GenFrc[2], 40 * 0.005 * 9.806 - 0.005 * 3000 + 100, 1e-9);
    EXPECT_NEAR(m(1)->GenFrc[2], -40 * 0.005 * 9.806 + 0.005 * 3000 + 100, 1e-9);

    for (tSuspAxle *axle : {&car.AxleF, &car.AxleR}) {
        EXPECT_NEAR(axle->KinRollCenter_z, 0.2, 1e-12);
        EXPECT_NEAR(axle->KinRollCenter_y, 0, 1e-12);
        EXPECT_NEAR(axle->KinRollCenter_0[1], 0, 1e-12);
        EXPECT_NEAR(axle->KinRollCenter_1[2], 0.2, 1e-12);
        EXPECT_NEAR(axle->ModLeft.RollCenterPnt[1], -1.2, 1e-12);
        EXPECT_NEAR(axle->ModRight.RollCenterPnt[2], 0.5, 1e-12);
    }
    // axes along x cross no side plane: the pitch centre falls back to the rear contact point
    EXPECT_NEAR(car.KinPitchCenter_L.t_0[0], 0, 1e-12);
}

TEST_F(SymmetricAxleTest, PitchCentreFromFrontAndRearSwingAxes)
{
    tInfos *inf = symmetricCar();
    const struct {
        const char *key, *value;
    } keys[] = {
        {"SuspF.Kin.0.L.tx", "0 0.2 0 -0.05"}, {"SuspF.Kin.0.L.ty", "0 0 0 0"}, {"SuspF.Kin.0.L.rx", "0 0 0 -0.1"},
        {"SuspF.Kin.0.L.ry", "0 -1 0 -0.2"},   {"SuspR.Kin.0.L.tx", "0 -0.2"},  {"SuspR.Kin.0.L.ty", "0 0"},
        {"SuspR.Kin.0.L.rx", "0 0"},           {"SuspR.Kin.0.L.ry", "0 1"},
    };
    for (const auto &k : keys)
        InfoSetStr(inf, k.key, k.value);
    ASSERT_EQ(create(inf), 0);
    finishStart(4);
    contactsUnderCarriers();
    ASSERT_EQ(cycle(0.001), 0);
    ASSERT_EQ(cycle(0.001), 0);
    for (const tSuspPitchCenter *pc : {&car.KinPitchCenter_L, &car.KinPitchCenter_R}) {
        EXPECT_NEAR(pc->x, 1.25, 1e-12);
        EXPECT_NEAR(pc->z, 0.625, 1e-12);
        EXPECT_NEAR(pc->t_0[0], 1.25, 1e-12);
        EXPECT_NEAR(pc->t_1[2], 0.625, 1e-12);
    }
    EXPECT_NEAR(car.KinPitchCenter_R.t_0[1], -0.8, 1e-12);
    // axes along y cross no transverse plane: the roll centre falls back to the middle
    EXPECT_EQ(car.AxleF.KinRollCenter_z, 0);
}

TEST_F(CarSuspTest, SecondAxlesMustStandBehind)
{
    const std::string base = defaultText();
    const std::string rear2 = "The x-position of the second rear axle must be behind the first rear axle";
    const std::string front2 = "The x-position of the second front axle must be behind the first front axle";
    const struct {
        int nW;
        double xR2, xF2;
        const char *message;
    } cases[] = {
        {6, -1.3, 0, nullptr},
        {6, 0.2, 0, rear2.c_str()},
        {8, -1.3, 1.9, nullptr}, // level with the first front axle
        {8, -1.3, 1.901, front2.c_str()},
        {8, -1.3, 0.05, front2.c_str()}, // behind the first rear axle
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.nW) + " wheels, x " + std::to_string(c.xF2));
        Car_Susp_Delete();
        BdyFrame_Init();
        capture->clear();
        resetCar(c.nW);
        std::string text = withAxle(base, "SuspR", "SuspR2", "rl2", "rr2", c.xR2);
        if (c.nW == 8)
            text = withAxle(text, "SuspF", "SuspF2", "fl2", "fr2", c.xF2);
        tInfos *inf = textCar(text);
        InfoSetStr(inf, "Steering.RatioAxleF2", "0.7");
        EXPECT_EQ(Car_Susp_NewPre(inf), 0);
        EXPECT_EQ(capture->count("must be behind"), c.message != nullptr ? 1 : 0);
        if (c.message != nullptr) {
            EXPECT_TRUE(logged(c.message));
        }
        EXPECT_EQ(car.Steering_RatioAxleF2, c.nW == 8 ? 0.7 : 0);
        EXPECT_EQ(car.pAxle[c.nW / 2 - 1]->KinModels.n, 1);
        EXPECT_NE(BdyFrame_Lookup(BdyFrame_MountFrameStr(unsigned(c.nW + 4)), 0, 0), nullptr);
    }
}

class BogieTest : public CarSuspTest {
protected:
    void SetUp() override
    {
        CarSuspTest::SetUp();
        resetCar(6);
        std::string text = withAxle(defaultText(), "SuspR", "SuspR2", "rl2", "rr2", -1.3);
        text += "AxleR2.Bogie.Active = 1\nAxleR2.Bogie.Iyy = 100\nAxleR2.Bogie.Damp = 0\n";
        inf = textCar(text);
    }
    tInfos *inf = nullptr;
};

TEST_F(BogieTest, BeamMovesOnlyWhileSimulating)
{
    ASSERT_EQ(create(inf), 0);
    finishStart(6);
    tSuspBogie &b = car.AxleR2.Bogie;
    EXPECT_EQ(b.Active, 1);
    EXPECT_NEAR(b.Len1, 0.7, 1e-12); // half of the 1.4 m between the rear axles
    EXPECT_NEAR(b.Len2, 0.7, 1e-12);
    EXPECT_NEAR(b.roty_max, 30 * 0.017453292, 1e-15);
    m(2)->TireCP.Tire.FrcC[2] = 1000; // the rear left wheel carries 1000 N more

    Car.SimPhase = SP_PrepWhlRoad;
    for (int k = 0; k < 3; k++)
        cycle(0.001);
    EXPECT_EQ(b.L.q, 0);
    EXPECT_EQ(b.L.qp, 0);
    Car.SimPhase = SP_Sim;
    AppStartInfo.ModelCheckMode = 2;
    cycle(0.001);
    EXPECT_EQ(b.L.q, 0);
    AppStartInfo.ModelCheckMode = 0;

    const double lSpringRL = m(2)->Kin[SuspKin_lSpring], lSpringRL2 = m(4)->Kin[SuspKin_lSpring];
    cycle(0.001);
    const double qpp = -1000 * std::cos(0.01) * 0.7 / 100; // the carrier's 0.01 rad roll tilts the load
    EXPECT_NEAR(b.L.qpp, qpp, 1e-9);
    EXPECT_NEAR(b.L.qp, qpp * 0.001, 1e-12);
    EXPECT_NEAR(b.L.q, qpp * 1e-6, 1e-15);
    EXPECT_EQ(b.R.q, 0);
    // the beam's turn shows as spring travel: the rear wheel lifts, the second rear one sinks
    EXPECT_NEAR(m(2)->Tot[SuspKin_lSpring], lSpringRL - 0.7 * std::sin(b.L.q), 1e-15);
    EXPECT_NEAR(m(4)->Tot[SuspKin_lSpring], lSpringRL2 + 0.7 * std::sin(b.L.q), 1e-15);
}

TEST_F(BogieTest, EndStopActsOnlyBeyondItsAngle)
{
    ASSERT_EQ(create(inf), 0);
    tSuspBogie &b = car.AxleR2.Bogie;
    Car.SimPhase = SP_Sim;
    b.R.q = b.roty_max;
    Car_Susp_KnC_Calc(0.001);
    EXPECT_EQ(b.R.qpp, 0);
    b.R.q = b.roty_max + 0.001;
    b.R.qp = 0;
    Car_Susp_KnC_Calc(0.001);
    EXPECT_NEAR(b.R.qpp, -1e7 * 0.001 / 100, 1e-6);
}

TEST_F(BogieTest, ActiveBeamWithoutInertiaIsRefused)
{
    InfoSetStr(inf, "AxleR2.Bogie.Iyy", "0");
    EXPECT_EQ(create(inf), -2);
    EXPECT_TRUE(logged("AxleR2.Bogie.Iyy"));
}

} // namespace
