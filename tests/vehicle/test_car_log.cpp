// The car's log and animation: the state dump and the comment block byte for byte against texts
// worked out from their formats for a state the test sets, the comment block's axle-load edge
// cases, the message of the mounted bodies' skins byte for byte, the outer skin derived or read
// with its warnings, the tire entries of the configuration, and the dumps at creation with the
// trace option.
#include "car_test_util.h"

#include "CarPriv.h"

#include "Brake.h"
#include "DrivManRecord.h"
#include "PowerTrain.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using cartest::CarTest;

namespace {

// Degrees in one radian, 180 / pi. The state patterns divide by it, so an angle is stored in
// radians while its pattern number stays readable in degrees: 45 / R is about 0.785.
constexpr double R = 57.29577951;

// A missing file fails the expectation under its name but does not stop the test; the text
// returned is then empty, so the comparison it is used in goes on against nothing.
std::string dataFile(const char *name)
{
    // Binary mode keeps the line ends as they are in the file; a text mode that translates them
    // would spoil a byte for byte comparison.
    std::ifstream in(std::string(VQ_TEST_DATA_DIR) + "/vehicle/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The information lines of the log as one text, without their leading tabs.
std::string infoText()
{
    std::string all;
    // Only information lines count, so a warning or an error never shows up in the compared text.
    // Exactly two leading tabs are cut, and a line without them is taken whole. Nothing is put
    // between lines: the newlines in the result are those of the logged texts themselves.
    for (const auto &l : vqtest::LogCapture::lines())
        if (l.kind == LogKind_Info)
            all += l.text.compare(0, 2, "\t\t") == 0 ? l.text.substr(2) : l.text;
    return all;
}

// Fills a body with values that tell which one it is: n = 4 gives 40 kg, a weight of -392.24 N,
// the position (4, 1, -2) and the moments of inertia 4, 8, 12. What is not set here stays as
// Bdy_Clear leaves it.
void setBody(tBdy &b, int n)
{
    Bdy_Clear(&b);
    b.mass = 10.0 * n;
    b.weight = -9.806 * b.mass;
    b.pos[0] = n;
    b.pos[1] = 0.25 * n;
    b.pos[2] = -0.5 * n;
    b.I[0][0] = n;
    b.I[1][1] = 2 * n;
    b.I[2][2] = 3 * n;
    // Both halves of the symmetric tensor are written, or the matrix would depend on which of the
    // two a reader takes.
    b.I[0][1] = b.I[1][0] = 0.1 * n;
}

void set3(double *dst, double a, double b, double c)
{
    dst[0] = a;
    dst[1] = b;
    dst[2] = c;
}

const std::string cabKeys = "Cab.Active = 1\nCab.Joint.pos = 1.5 0 1.2\nCab.Bdy.mass = 200\nCab.Bdy.pos = 1.4 0 1.6\n"
                            "Cab.Bdy.I = 80 60 70\n";
// Five elements, three forces and the torques about x and y, with none about z; printState writes
// the same five entries of Cab.GenEl.
const std::string cabGen = "Cab.Frc_X.Spring.c = 1e5\nCab.Frc_X.Damper.d = 1e3\nCab.Frc_Y.Spring.c = 1e5\n"
                           "Cab.Frc_Y.Damper.d = 1e3\nCab.Frc_Z.Spring.c = 1e5\nCab.Frc_Z.Damper.d = 1e3\n"
                           "Cab.Trq_X.Spring.c = 1e4\nCab.Trq_X.Damper.d = 1e3\nCab.Trq_Y.Spring.c = 1e4\n"
                           "Cab.Trq_Y.Damper.d = 1e3\n";

// The number of mounts goes both into the kind ("3xFrc") and into the blocks written, so the two
// cannot disagree. The mounts differ only in y, 0.2 apart: three of them lie at y = 0, 0.2 and
// 0.4.
std::string plfKeys(int mounts)
{
    std::string s = "Plf.Active = 1\nPlf.Joint.pos = 0.3 0 1.0\nPlf.Bdy.mass = 100\nPlf.Bdy.pos = 0.3 0 1.1\n"
                    "Plf.Bdy.I = 20 30 40\nPlf.Kind = " +
                    std::to_string(mounts) + "xFrc\n";
    for (int k = 0; k < mounts; k++) {
        const std::string p = "Plf.Frc." + std::to_string(k);
        s += p + ".pos = 0.3 " + std::to_string(0.2 * k) + " 1.0\n";
        for (const char *a : {".X", ".Y", ".Z"})
            s += p + a + ".Spring.c = 1e5\n" + p + a + ".Damper.d = 1e3\n";
    }
    return s;
}

// The tests write into program-wide structures (PowerTrain, Brake, Steering, DrivMan,
// AppStartInfo) that outlive the test, so the fixture puts them back. A test that sets another
// field of these needs it added to TearDown.
class CarLog : public CarTest {
protected:
    void TearDown() override
    {
        memset(&PowerTrain.Engine_IF, 0, sizeof PowerTrain.Engine_IF);
        memset(&PowerTrain.Clutch_IF, 0, sizeof PowerTrain.Clutch_IF);
        // Assigned from a fresh object, not by memset, so that default values the type may give
        // its members hold again.
        PowerTrain.GearBox_IF = tPTGearBox_IF{};
        memset(PowerTrain.DriveLine_IF.WheelOut, 0, sizeof PowerTrain.DriveLine_IF.WheelOut);
        // The loop variable is a plain pointer, so the size is spelled out as four doubles; sizeof
        // on it would give the size of the pointer.
        for (double *b : {Brake.Trq_tot, Brake.Trq_WB, Brake.Trq_PB, Brake.Trq_ext})
            memset(b, 0, 4 * sizeof(double));
        Steering.WhlAng = Steering.WhlAngVel = Steering.WhlAngAcc = 0;
        DrivMan.Key = DrivMan.SST = DrivMan.SelectorCtrl = DrivMan.GearNo = 0;
        DrivMan.Gas = DrivMan.Brake = DrivMan.Clutch = 0;
        // Reset here too, because a failed ASSERT leaves the trace test before its own reset and
        // the next car would then be created with the dumps on.
        AppStartInfo.CarTrace = 0;
        CarTest::TearDown();
    }
};

// Every value the dump prints, set to a pattern: wheel rows r + 0.25 wheel.
void printState()
{
    // The whole part names the row and the fraction the wheel: row 7 at wheel 2 is 7.5. A value
    // printed in the wrong place can thus be traced to its source. Quarters are exact in binary,
    // so they add no rounding of their own.
    auto v = [](int r, int i) { return r + 0.25 * i; };
    for (int i = 0; i < 4; i++) {
        tSuspMod &m = *car.pSuspMod[i];
        // Slips are stored as ratios and angles in radians, hence the divisors: row 0 at wheel 3
        // gives 0.75 / 100 = 0.0075.
        car.pTire[i]->IF.Slp = v(0, i) / 100;
        car.pTire[i]->IF.Alpha = v(2, i) / R;
        // Twin tires are written for the rear wheels 2 and 3 only; the front entries of pTwinTire
        // are not dereferenced.
        if (i >= 2) {
            car.pTwinTire[i]->IF.Slp = v(1, i) / 100;
            car.pTwinTire[i]->IF.Alpha = v(3, i) / R;
        }
        // Each vector takes three rows in a run, x to z: 4 to 6 for the tire, 7 to 9 for the twin
        // tire, and so on up to 21 for the last.
        for (int k = 0; k < 3; k++) {
            m.TireCP.Tire.Frc_W[k] = v(4 + k, i);
            m.TwinTireCP.Tire.Frc_W[k] = v(7 + k, i);
            m.Frc2C_2[k] = v(10 + k, i);
            m.Frc2C_1[k] = v(13 + k, i);
            m.GenInert[k] = v(16 + k, i);
            m.GenFrc[k] = v(19 + k, i);
        }
        m.AxleFrc = v(22, i);
        const int kin[4] = {SuspKin_tz, SuspKin_lSpring, SuspKin_lDamp, SuspKin_lBuf};
        // First row of each quantity in kin, in the same order; each takes three rows (23 to 25
        // for SuspKin_tz). The gaps between are filled by the force and length rows further down,
        // so that rows 0 to 57 are each used once.
        const int base[4] = {23, 30, 37, 42};
        for (int n = 0; n < 4; n++) {
            m.dqComp[kin[n]] = v(base[n], i);
            m.dqCompOpp[kin[n]] = v(base[n] + 1, i);
            m.dqSteer[kin[n]] = v(base[n] + 2, i);
        }
        m.dqComp[SuspKin_lStabi] = v(47, i);
        m.dqCompOpp[SuspKin_lStabi] = v(48, i);
        m.dqSteer[SuspKin_lStabi] = v(49, i);
        m.Spring.Frc_tot = v(26, i);
        m.Spring.Frc = v(27, i);
        m.Spring.Frc_ext = v(28, i);
        m.Tot[SuspKin_lSpring] = v(29, i);
        m.Damp.Frc_tot = v(33, i);
        m.Damp.Frc = v(34, i);
        m.Damp.Frc_ext = v(35, i);
        m.TotV[SuspKin_lDamp] = v(36, i);
        m.Buffer.Frc_tot = v(40, i);
        m.Tot[SuspKin_lBuf] = v(41, i);
        m.Stabi.Frc_tot = v(45, i);
        m.Tot[SuspKin_lStabi] = v(46, i);
        m.Trq_B2C = v(50, i);
        auto &w = PowerTrain.DriveLine_IF.WheelOut[i];
        w.Trq_Drive = v(51, i);
        Brake.Trq_tot[i] = v(52, i);
        Brake.Trq_WB[i] = v(53, i);
        Brake.Trq_PB[i] = v(54, i);
        Brake.Trq_ext[i] = v(55, i);
        w.rot = v(56, i) / R;
        w.rotv = v(57, i) / R;
        double *q[9] = {&m.q0, &m.q0p, &m.q0pp, &m.q1, &m.q1p, &m.q1pp, &m.q2, &m.q2p, &m.q2pp};
        // Here the wheel is the whole part and the quantity the decimal: q1p is entry 4, so wheel
        // 2 gets 2.5.
        for (int j = 0; j < 9; j++)
            *q[j] = i + 0.1 * (j + 1);
        for (int k = 0; k < 3; k++) {
            // Relies on the three translations, and below the three rotations, having consecutive
            // indices from SuspKin_tx and SuspKin_rx.
            m.Tot[SuspKin_tx + k] = i + 0.01 * (k + 1);
            m.TotV[SuspKin_tx + k] = i + 0.02 * (k + 1);
            m.Tot[SuspKin_rx + k] = (i + 0.1 * (k + 1)) / R;
            m.TotV[SuspKin_rx + k] = (i + 0.2 * (k + 1)) / R;
        }
    }
    set3(car.Aero.IF.Frc_1, 1.5, 2.5, 3.5);
    set3(car.Aero.IF.Trq_1, -1, -2, -3);
    for (int k = 0; k < 5; k++)
        car.Cab.GenEl[k].F = 1000 + 100 * k;
    // Tens for the mount, units for the axis: mount 1 along z is 12.5. All three mounts are
    // written, which is why the dump test creates its platform with plfKeys(3).
    for (int j = 0; j < 3; j++)
        for (int k = 0; k < 3; k++)
            car.Plf.Mount[j].El[k].F = 10 * j + k + 0.5;
    tBdyFrame &F = car.Fr1;
    set3(F.t_0, 1, 2, 3);
    set3(F.v_0, 4, 5, 6);
    set3(F.a_0, 7, 8, 9);
    set3(F.r_zyx, 10 / R, 11 / R, 12 / R);
    set3(F.rv_zyx, 13 / R, 14 / R, 15 / R);
    set3(F.ra_zyx, 16 / R, 17 / R, 18 / R);
    tEMB &c = car.Cab, &p = car.Plf;
    set3(c.t, 0.1, 0.2, 0.3);
    set3(c.v, 0.4, 0.5, 0.6);
    set3(c.a, 0.7, 0.8, 0.9);
    c.rx = 1 / R, c.rvx = 2 / R, c.rax = 3 / R, c.ry = 4 / R, c.rvy = 5 / R, c.ray = 6 / R;
    set3(p.t, 1.1, 1.2, 1.3);
    set3(p.v, 1.4, 1.5, 1.6);
    set3(p.a, 1.7, 1.8, 1.9);
    p.rx = 7 / R, p.rvx = 8 / R, p.rax = 9 / R, p.ry = 10 / R, p.rvy = 11 / R, p.ray = 12 / R;
    tBdySensor &con = car.A.ConSensor;
    set3(con.Pos_0, 20, 21, 22);
    set3(con.Vel_0, 23, 24, 25);
    set3(con.Acc_0, 26, 27, 28);
    set3(car.Hitch.Pos_0, -1, 0, 0.5);
    set3(car.PoI.Pos_0, 2.5, 0, 0.25);
    PowerTrain.Engine_IF.rot = 30 / R;
    // The divisor is 30 / pi, from revolutions per minute to rad/s: 3000 rpm is stored as about
    // 314.16.
    PowerTrain.Engine_IF.rotv = 3000 / 9.549296586;
    PowerTrain.Engine_IF.Trq = 150;
    tPTClutch_IF &cl = PowerTrain.Clutch_IF;
    // The numbers run on from the engine's 30 through the clutch (31 to 36) to the gearbox (37 to
    // 42); angles and speeds are divided by R, torques are not.
    cl.rot_in = 31 / R, cl.rotv_in = 32 / R, cl.Trq_in = 33, cl.rot_out = 34 / R, cl.rotv_out = 35 / R, cl.Trq_out = 36;
    tPTGearBox_IF &gb = PowerTrain.GearBox_IF;
    gb.rot_in = 37 / R, gb.rotv_in = 38 / R, gb.Trq_in = 39, gb.rot_out = 40 / R, gb.rotv_out = 41 / R, gb.Trq_out = 42;
    gb.GearNo = 3;
    gb.i = 1.35;
    Steering.WhlAng = 45 / R;
    Steering.WhlAngVel = 90 / R;
    Steering.WhlAngAcc = 180 / R;
    DrivMan.Key = 4;
    DrivMan.SST = 1;
    DrivMan.SelectorCtrl = -1;
    DrivMan.Gas = 0.25;
    DrivMan.Brake = 0.5;
    DrivMan.Clutch = 0.75;
    DrivMan.GearNo = 2;
}

TEST_F(CarLog, StateDumpByteForByte)
{
    ASSERT_EQ(create(cabKeys + cabGen + plfKeys(3)), 0) << testing::PrintToString(log.problems());
    printState();
    // Creation logs too; cleared after it, the log holds the dump alone.
    log.clear();
    Car_Print("Fixture");
    EXPECT_EQ(infoText(), dataFile("CarPrint.txt"));
    // Without a message the header names the time and the cycle.
    log.clear();
    SimCore.Time = 1.5;
    SimCore.CycleNo = 1500;
    Car_Print(nullptr);
    // The 26 characters are the header of 23, its newline and the first two letters of the next
    // line, so a blank line between them would fail too.
    EXPECT_EQ(infoText().substr(0, 26), "*** t = 1.5 s, n = 1500\nSl");
}

// The values the comment block prints, set to a pattern: body n has 10 n kg at (n, n/4, -n/2).
void commentState(tInfos *testRun)
{
    InfoSetStr(testRun, "Vehicle", "DemoCar");
    InfoSetStr(testRun, "Tire.0", "T_FL");
    InfoSetStr(testRun, "Tire.1", "T_FR");
    InfoSetStr(testRun, "Tire.3", "T_RR");
    set3(car.RefPointInputSystem, 0.5, 0, -0.25);
    set3(car.Flex.JointFr1Fr1B, 1.25, 0, 0.75);
    setBody(car.GenBody1, 1);
    setBody(car.ConBody1, 2);
    setBody(car.ConBody1Frozen, 3);
    // The numbers run on without a repeat: 4 to 9 for the bodies of A, 10 to 15 for those of B, 16
    // for the one load slot filled, 17 to 22 for the cab and 23 to 26 for the wheel carriers.
    int n = 4;
    for (tCarBodyPart *p : {&car.A, &car.B}) {
        for (tBdy *b : {&p->GenBody1, &p->ConBody1, &p->ConBody1Frozen, &p->Bdy1, &p->TrimLoad, &p->Load})
            setBody(*b, n++);
        // Every slot is emptied first, so that B's slot 0, set below, is the only load slot with a
        // mass.
        for (tBdy &s : p->LoadSlot)
            Bdy_Clear(&s);
    }
    setBody(car.B.LoadSlot[0], 16);
    tEMB &c = car.Cab;
    setBody(c.BdyRead, 17);
    setBody(c.TrimLoad, 18);
    setBody(c.Load, 19);
    setBody(c.Bdy, 20);
    setBody(c.TrimLoad_Fr, 21);
    setBody(c.Load_Fr, 22);
    for (int i = 0; i < 4; i++) {
        setBody(car.pSuspMod[i]->WCBdy, 23 + i);
        set3(car.pSuspMod[i]->t_0, i, 10 + i, 0.3);
    }
    car.xFront_Gen = 1.2;
    car.xRear_Gen = 1.8;
    car.WheelBase = 3.0;
    car.AxleF.TrackWidth = 1.6;
    car.AxleR.TrackWidth = 1.5;
    // The position in the car and the one in the global frame differ in each coordinate that could
    // be mixed up, here x -0.75 against -0.5.
    set3(car.Hitch.pos, -0.75, 0, 0.5);
    set3(car.Hitch.Pos_0, -0.5, 0.1, 0.6);
    set3(car.PoI.pos, 2, 0, 0.4);
    set3(car.PoI.Pos_0, 2.25, 0.1, 0.45);
}

TEST_F(CarLog, CommentsByteForByte)
{
    ASSERT_EQ(create(cabKeys + cabGen), 0) << testing::PrintToString(log.problems());
    commentState(testRun);
    log.clear();
    EXPECT_EQ(Car_Comments("Fixture"), 0);
    EXPECT_EQ(infoText(), dataFile("CarComments.txt"));
}

TEST_F(CarLog, CommentsEdgeCases)
{
    ASSERT_EQ(create(), 0);
    // F and R are the distances of the centre of mass from the axles. In the last two cases F + R
    // is 0, where F / (F + R) has no value: the block is expected to print 0 for F = 0 and 1 for F
    // = 1.
    struct Case {
        double F, R;
        const char *line;
    } cases[] = {
        // Centre of mass on the front axle: no reduced mass at the front, none at the centre.
        {0, 2, "Red.Masses :   F:          0 kg     R:    290.001 kg     C:          0 kg    (total 290.001 kg)\n"},
        {0, 0, "Length:        F:          0 m   F/(F+R): 0\n"},
        {1, -1, "Length:        F:          1 m   F/(F+R): 1\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        car.xFront_Gen = c.F;
        car.xRear_Gen = c.R;
        // Chosen for the first case: the inertia over R times (F + R) is 1160.004 / (2 * 2) =
        // 290.001 kg, the rear mass in its line.
        car.GenBody1.I[1][1] = 1160.004;
        log.clear();
        Car_Comments(nullptr);
        EXPECT_NE(infoText().find(c.line), std::string::npos) << infoText();
    }
    // The log is cleared on each pass, so this is the block of the last case. The car was created
    // without keys and the message was null, hence no loads, no cab and no comment line.
    const std::string text = infoText();
    EXPECT_NE(text.find("Load:             not defined\n"), std::string::npos);
    EXPECT_NE(text.find("TrimLoad:         not defined\n"), std::string::npos);
    EXPECT_EQ(text.find("Comment:"), std::string::npos);
    EXPECT_EQ(text.find("rear2"), std::string::npos);
    EXPECT_EQ(text.find("Cab."), std::string::npos);
}

TEST_F(CarLog, DumpsAtCreationWithTheTraceOption)
{
    AppStartInfo.CarTrace = 1;
    ASSERT_EQ(create(), 0);
    EXPECT_EQ(log.count("*** Model parameters loaded"), 1);
    EXPECT_EQ(log.count("Comment: Model parameters loaded"), 1);
    AppStartInfo.CarTrace = 0;
    log.clear();
    ASSERT_EQ(create(), 0);
    // The shorter text is part of both headers counted above, so a single count of 0 rules out
    // either dump.
    EXPECT_EQ(log.count("Model parameters loaded"), 0);
}

TEST_F(CarLog, SkinsOfTheMountedBodiesByteForByte)
{
    // The cab's skin has its six numbers, the platform's only five. Creation still succeeds, and
    // what the message carries for the platform is fixed by the hex file.
    ASSERT_EQ(create(cabKeys + cabGen + plfKeys(3) +
                     "Cab.OuterSkin = 1.0 0.9 1.3 2.6 -0.9 2.4\n"
                     "Plf.OuterSkin = 1 2 3 4 5\n"),
              0)
        << testing::PrintToString(log.problems());
    double skin[6];
    vq::carmodel::vehicleSkin(vhcl, skin);
    const double derived[6] = {-0.9, 1.12, 0.248, 3.1, -1.12, 1.498};
    for (int k = 0; k < 6; k++) {
        EXPECT_NEAR(skin[k], derived[k], 1e-12) << k;
        // Compared exactly: the configuration must hold the very numbers vehicleSkin gives, while
        // the tolerance above only allows for rounding in the derivation.
        EXPECT_EQ(Vehicle.Cfg.OuterSkin[k], skin[k]);
    }
    const std::array<uint8_t, 148> msg = vq::carmodel::mountedSkinsMsg(vhcl, skin);
    EXPECT_EQ(std::vector<uint8_t>(msg.begin(), msg.end()), vhcltest::hexFixture("CabPlfSkinMsg.hex"));
    // Without mounted bodies: the kind and zeros.
    ASSERT_EQ(create(), 0);
    // The skin of the earlier car is passed on purposefully nonzero; none of it may reach the
    // message when no body is mounted.
    const std::array<uint8_t, 148> none = vq::carmodel::mountedSkinsMsg(vhcl, skin);
    EXPECT_EQ(none[0], 0);
    EXPECT_EQ(none[1], 23);
    for (size_t i = 2; i < none.size(); i++)
        EXPECT_EQ(none[i], 0) << i;
}

// A new vehicle sends the configuration, the mounted bodies' skins and the axles' messages; the movie
// skin message only on a reconfiguration.
TEST_F(CarLog, MovieSkinOnlyOnAReconfiguration)
{
    ASSERT_EQ(create("Movie.Skin.FName = Van.obj\n"), 0);
    const int plain = SimCore_Anim_GetMsgCount(0);
    EXPECT_GE(plain, 3); // configuration, skins
    EXPECT_STREQ(Vehicle.SkinFName, "Van.obj");
    // The keys stay the same, so the flag alone accounts for the one extra message. The count is
    // that of the new car, not added to the first one's.
    SimCore.Reconfig = 1;
    ASSERT_EQ(create("Movie.Skin.FName = Van.obj\n"), 0);
    SimCore.Reconfig = 0;
    EXPECT_EQ(SimCore_Anim_GetMsgCount(0), plain + 1);
}

TEST_F(CarLog, OuterSkinOverhangsAndTireEntries)
{
    struct Case {
        std::string keys;
        double skin[6];
        double front, rear;
        const char *warning;
    } cases[] = {
        // The derived skin: a hitch just behind the rear axle lies inside the car and leaves it its
        // rear overhang of max(1, wheelbase / 4); one further back than that reaches 5 cm into it.
        {"", {-0.9, 1.12, 0.248, 3.1, -1.12, 1.498}, 1.2, 1.0, nullptr},
        {"Vehicle.OuterSkin = -1 1 0.2 4 -1 1.5 9\n", {-0.9, 1.12, 0.248, 3.1, -1.12, 1.498}, 1.2, 1.0, nullptr},
        {"Hitch.pos = -1.5 0 0.4\n", {-1.55, 1.12, 0.248, 3.1, -1.12, 1.498}, 1.2, 1.65, nullptr},
        // The hitch further back than the skin's rear bounds it.
        {"Vehicle.OuterSkin = -1 1.1 0.2 4 -1.1 1.5\nHitch.pos = -1.5 0 0.4\n",
         {-1.5, 1.1, 0.2, 4, -1.1, 1.5},
         2.1,
         1.6,
         nullptr},
        {"Vehicle.OuterSkin = -1 1 0.2 1.5 -1 1.5\n",
         {-1, 1, 0.2, 1.5, -1, 1.5},
         0,
         1.1,
         "Vehicle Outer Skin: The x-position of the front upper point is smaller than the front axle"},
        {"Vehicle.OuterSkin = 0.5 1 0.2 4 -1 1.5\n", {0, 1, 0.2, 4, -1, 1.5}, 2.1, 0.1, nullptr},
        {"Vehicle.OuterSkin = 0.5 1 0.2 4 -1 1.5\nHitch.pos = 0.6 0 0.4\n",
         {0.5, 1, 0.2, 4, -1, 1.5},
         2.1,
         0,
         "Vehicle Outer Skin: The x-position of the rear lower point is bigger than the rear axle"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        log.clear();
        ASSERT_EQ(create(c.keys), 0) << testing::PrintToString(log.problems());
        const tVhclCfg &cfg = Vehicle.Cfg;
        for (int k = 0; k < 6; k++)
            EXPECT_NEAR(cfg.OuterSkin[k], c.skin[k], 1e-12) << k;
        // The expected overhangs fit axles at x = 1.9 and 0.1: a skin from -1 to 4 gives 4 - 1.9 =
        // 2.1 and 0.1 + 1 = 1.1. Where the skin ends short of the axle the overhang is 0, not
        // negative, and the warning is logged.
        EXPECT_NEAR(cfg.OverhangFront, c.front, 1e-12);
        EXPECT_NEAR(cfg.OverhangRear, c.rear, 1e-12);
        // Without an expected warning the log must have no problem at all, which also covers the
        // key with seven numbers: it gives the derived skin silently.
        if (c.warning != nullptr)
            EXPECT_TRUE(log.has(c.warning, LogKind_Warn));
        else
            EXPECT_TRUE(log.problems().empty()) << testing::PrintToString(log.problems());
    }
    // These checks read the car of the last case, whose skin has y = 1 on its left and whose hitch
    // is at 0.6; a case added at the end of the table changes them.
    const tVhclCfg &cfg = Vehicle.Cfg;
    EXPECT_NEAR(cfg.dySkin1, 1 - car.PoI.pos[1], 1e-12);
    EXPECT_EQ(cfg.Body_mass, car.ConBody1.mass);
    EXPECT_EQ(cfg.Hitch_pos[0], 0.6);
    EXPECT_EQ(cfg.Wheel[3].pos[0], car.pSuspMod[3]->WCBdy.pos[0]);
    EXPECT_EQ(cfg.AnimRef, car.SlotCar.Pos_x);
    // A twin wheel: its offsets by side and its twin width.
    car.AxleR_TwinTiresOn = 1;
    car.pSuspMod[3]->TwinOfs[1] = 0.2;
    // Fills the entry of this wheel again after the change made directly in the car; cfg is a
    // reference, so it shows the new values.
    Car_Tire2Cfg(3);
    EXPECT_EQ(cfg.Wheel[3].OffsetOuter, -0.2);
    EXPECT_EQ(cfg.Wheel[3].OffsetInner, 0.2);
    EXPECT_EQ(cfg.Wheel[3].TwinWidth, cfg.Wheel[3].NomWidth);
    // The twin flag belongs to the rear axle: a front wheel keeps a twin width of 0 even while it
    // is on.
    Car_Tire2Cfg(0);
    EXPECT_EQ(cfg.Wheel[0].TwinWidth, 0);
}

} // namespace
