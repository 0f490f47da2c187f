// The parameter record: the library's defaults, the transfer into a driver with its corrections and
// refused counts, the way back, and the protocol written from a record.
#include "DrvHost.h"
#include "VqTestScratch.h"

#include "IOStruct.h"
#include "KVTDriver.h"
#include "KVTDrvPriv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <memory>
#include <string>

namespace {

using drvtest::Host;

// Factors from rpm to rad/s and from degrees to radians. Results are compared with them exactly,
// as in the check that StWhlAngleMax equals kDeg, so their digits must give the same doubles as
// the library's own conversion; a more precise constant could make those checks fail.
constexpr double kRpm = 1.0 / 9.549296586;
constexpr double kDeg = 0.017453292;

// Fills a new record without a driver, which is why the first argument is null. make_unique
// value-initialises the record before the library writes its defaults into it, and the record is
// held on the heap rather than in the test's stack frame.
std::unique_ptr<tKVTDrvParam> defaults()
{
    auto p = std::make_unique<tKVTDrvParam>();
    KVTDrv_SetParamDefaults(nullptr, p.get());
    return p;
}

// A driver that takes a record over, with the host's message handler.
class DrvParam : public ::testing::Test {
protected:
    // The driver is created but neither configured nor started, so the tests exercise
    // KVTDrv_ParamSet and KVTDrv_ParamGet on a bare driver. listen() follows so that the messages
    // of those calls can be counted.
    void SetUp() override
    {
        host.drv = KVTDrv_New();
        host.listen();
    }
    tKVTDrv *drv() { return host.rec(); }
    Host host;
};

TEST(DrvParamDefaults, FreshRecordHoldsTheLibraryDefaults)
{
    auto p = defaults();
    EXPECT_EQ(p->Long.nGGExp, 1);
    // Speeds are held in m/s: the single default row stands at 50 km/h, about 13.89 m/s. The table
    // stores floats, so the expected value is narrowed before the comparison.
    EXPECT_FLOAT_EQ(p->Long.GGExp.v[0], (float)(50 / 3.6));
    EXPECT_EQ(p->Long.GGExp.Acc[0], 1.0f);
    EXPECT_EQ(p->Knowl.Long.nSlipMax, 2);
    EXPECT_FLOAT_EQ(p->Knowl.Long.SlipMax.v[1], (float)(20 / 3.6));
    EXPECT_EQ(p->Knowl.Vehicle.Aero.n, 10);
    EXPECT_DOUBLE_EQ(p->Knowl.Vehicle.Aero.v[9], 100 / 3.6);
    EXPECT_EQ(p->Knowl.Vehicle.Aero.axDecel[0], -5.0);
    // Gear tables are indexed by gear number, so the 0 at the front only fills index 0 and the
    // loop starts at 1.
    const double ratios[] = {0, 3.58, 2.05, 1.35, 0.95, 0.76, 0.75};
    for (int g = 1; g <= 6; g++)
        EXPECT_EQ(p->Knowl.Vehicle.iFGear[g], ratios[g]) << g;
    // The ratio of gear 6 is also found at the last index, 32, while the last backward ratio holds
    // 99999. The gear counts below are nevertheless 0: the ratio tables carry values before any
    // gear is declared.
    EXPECT_EQ(p->Knowl.Vehicle.iFGear[32], 0.75);
    EXPECT_EQ(p->Knowl.Vehicle.iBGear[32], 99999.0);
    EXPECT_EQ(p->Knowl.Vehicle.nFGear, 0);
    EXPECT_EQ(p->DecShift.nFGears, 0);
    EXPECT_DOUBLE_EQ(p->DecShift.nEngineMin[0], 1000 * kRpm);
    EXPECT_DOUBLE_EQ(p->DecShift.nEngineMax[0], 4000 * kRpm);
    EXPECT_DOUBLE_EQ(p->DecShift.nEngineUpShift[0], 9999 * kRpm);
    EXPECT_DOUBLE_EQ(p->DecShift.nEngineDownShift[0], 99 * kRpm);
    // Only the first entry of each shift table gets a real speed; the checked later ones hold
    // -9999, which stands for "not given". KVTDrv_ParamSet later fills such gaps from the entry
    // before.
    EXPECT_EQ(p->DecShift.nEngineMin[1], -9999.0);
    EXPECT_EQ(p->DecShift.nEngineDownShift[32], -9999.0);
    for (double v : {p->Knowl.Lat.tPreview, p->Knowl.Lat.tYawPro, p->Knowl.Lat.tPreDyn, p->Knowl.Lat.StWhlTorqueAmplify,
                     p->Knowl.Lat.StWhlTorqueAmplifyC, p->Knowl.Lat.StWhlTorqueAmplifyV})
        EXPECT_EQ(v, -9999.0);
    EXPECT_EQ(KVTDrv_Param_ID, 6600000);
    EXPECT_EQ(KVTDrv_Knowl_ID, 6600000);
}

TEST_F(DrvParam, TransferCorrectsValuesOutOfRange)
{
    auto p = defaults();
    // Each value below breaks one rule of its field: a wrong sign, a zero where a positive number
    // is needed, or a number outside the permitted range. They are set together, so one transfer
    // has to correct them independently of each other.
    p->Long.axMin = 4;
    p->Long.axMax = 0;
    p->Long.ayMax = -3;
    p->Long.dtAccBrake = -0.0001;
    p->Long.Road3DRedCoef = 1.7;
    p->Long.Rally_Active = 2;
    p->Long.DrivMaxSpeed = 5;
    p->Learn.MaxSpeed = 3;
    p->Learn.WeakSide = -7;
    p->CornerCutCoef = -0.3;
    p->LaneLineCoef = 3.0;
    p->Lat.StTrqRequestCompCoef = 0;
    p->Knowl.Lat.StWhlAngleMax = 0.5 * kDeg;
    p->Knowl.Lat.StWhlAngleVelMax = -0.1 * kDeg;
    p->Knowl.Vehicle.Aero.Factor_ay = 0;
    KVTDrv_ParamSet(host.drv, p.get());

    // A wrong sign is turned round and the magnitude kept (4 becomes -4, -3 becomes 3). A zero
    // becomes a small positive number, such as 1e-10 for axMax, and coefficients are cut to the
    // nearest limit: 1.7 to 1, -0.3 to 0 and 3.0 to 2.
    EXPECT_EQ(drv()->Long.axMin, -4.0);
    EXPECT_EQ(drv()->Long.axMax, 1e-10);
    EXPECT_EQ(drv()->Long.ayMax, 3.0);
    EXPECT_EQ(drv()->Long.dtAccBrake, 0.001);
    EXPECT_EQ(drv()->Long.Road3DRedCoef, 1.0);
    // A switch value that is not recognised turns the function off: 2 becomes 0 here. The two max
    // speed switches behave alike, but those also give a message.
    EXPECT_EQ(drv()->Long.Rally_Active, 0);
    EXPECT_EQ(drv()->Long.DrivMaxSpeed, 0);
    EXPECT_EQ(drv()->Learn.MaxSpeed, 0);
    // WeakSide is reduced to a sign: -7 gives -1, and the 0 set at the end of this test gives 1,
    // so the driver holds a definite side in both cases.
    EXPECT_EQ(drv()->Learn.WeakSide, -1);
    EXPECT_EQ(drv()->CornerCutCoef, 0.0);
    EXPECT_EQ(drv()->LaneLineCoef, 2.0);
    EXPECT_EQ(drv()->Lat.StTrqRequestCompCoef, 0.001);
    EXPECT_EQ(drv()->Knowl.Lat.StWhlAngleMax, kDeg);
    EXPECT_EQ(drv()->Knowl.Vehicle.Aero.Factor_ay, 0.01);
    EXPECT_EQ(host.count("Wrong value for drive with max speed.", 325), 1);
    EXPECT_EQ(host.count("Wrong value for learn max speed.", 325), 1);
    EXPECT_EQ(host.count("StWhlAngleMax too small (0.500000deg), has to be bigger than 1 deg.", 325), 1);
    // The message reports the magnitude, 0.1 deg, although the value given was -0.1 deg.
    EXPECT_EQ(host.count("StWhlAngleVelMax too small (0.100000deg)", 325), 1);
    // Each of the four messages above comes with one line naming the function. A count of 4
    // therefore also shows that the sign and range corrections were made without such a message.
    EXPECT_EQ(host.count("Function: KVTDrv_ParamSet", 10), 4);
    EXPECT_EQ(drv()->ErrInd, 0); // corrections do not raise the error index

    // Back out: corrected values as taken, those kept "as given" as given.
    auto q = defaults();
    // The third argument selects the general parameters and the fourth the Knowl part; here both
    // are asked for.
    KVTDrv_ParamGet(host.drv, q.get(), 1, 1, nullptr);
    EXPECT_EQ(q->Knowl.Lat.StWhlAngleMax, kDeg);
    EXPECT_EQ(q->Knowl.Lat.StWhlAngleVelMax, -0.1 * kDeg);
    // The driver works with 0.001, yet the caller gets its own -0.0001 back. A change to the
    // correction must keep the working value and the returned value apart for such fields.
    EXPECT_EQ(q->Long.dtAccBrake, -0.0001);
    EXPECT_EQ(q->Long.Rally_Active, 0);
    EXPECT_EQ(q->Learn.WeakSide, -1);

    p->Long.Rally_Active = 731025907;
    p->Learn.WeakSide = 0;
    KVTDrv_ParamSet(host.drv, p.get());
    EXPECT_EQ(drv()->Long.Rally_Active, 1);
    EXPECT_EQ(drv()->Learn.WeakSide, 1);
}

TEST_F(DrvParam, OneRowTablesAreExtendedAndShiftGapsFilledInTheCallersRecordToo)
{
    auto p = defaults();
    // The default record has one GGExp row, and one slip row is set below. A single row gives
    // nothing to interpolate between, so the transfer adds a second one 10 m/s higher with the
    // other columns copied: 13.9 becomes 13.9 and 23.9, and 5 becomes 5 and 15.
    p->Long.GGExp.v[0] = 13.9f;
    p->Long.GGExp.Acc[0] = 1.5f;
    p->Long.GGExp.Brake[0] = 1.7f;
    p->Knowl.Long.nSlipMax = 1;
    p->Knowl.Long.SlipMax.v[0] = 5.0f;
    p->Knowl.Long.SlipMax.Long[0] = 0.15f;
    p->DecShift.nFGears = 4;
    // Entries of -9999 are gaps and take the value of the entry before them. With 2000, gap, gap,
    // 3000 rpm the result is 2000, 2000, 2000, 3000; there is no interpolation towards the 3000.
    const double table[] = {2000 * kRpm, -9999, -9999.0, 3000 * kRpm};
    std::copy(table, table + 4, p->DecShift.nEngineMin);
    KVTDrv_ParamSet(host.drv, p.get());

    EXPECT_EQ(p->Long.nGGExp, 2);
    EXPECT_FLOAT_EQ(p->Long.GGExp.v[1], 23.9f);
    EXPECT_EQ(p->Long.GGExp.Acc[1], 1.5f);
    EXPECT_EQ(p->Long.GGExp.Brake[1], 1.7f);
    EXPECT_EQ(p->Knowl.Long.nSlipMax, 2);
    EXPECT_EQ(p->Knowl.Long.SlipMax.v[1], 15.0f);
    EXPECT_EQ(p->Knowl.Long.SlipMax.Long[1], 0.15f);
    const double filled[] = {2000 * kRpm, 2000 * kRpm, 2000 * kRpm, 3000 * kRpm};
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(drv()->DecShift.nEngineMin[k], filled[k]) << k;
        EXPECT_EQ(p->DecShift.nEngineMin[k], filled[k]) << k;
    }
    EXPECT_EQ(drv()->Long.nGGExp, 2);
    EXPECT_EQ(drv()->Knowl.Long.nSlipMax, 2);

    // An empty table has no row to extend and is reported instead. The count of 1 also shows that
    // the first transfer, with its one row, did not raise this message.
    p->Long.nGGExp = 0;
    KVTDrv_ParamSet(host.drv, p.get());
    EXPECT_EQ(host.count("No values defined for GG-Exponent.", 325), 1);
}

// Counts beyond the tables' capacities are refused with a message and cut to the capacity, in the
// caller's record too, so that nothing reads or writes beyond a table (a vehicle's 40 gears).
TEST_F(DrvParam, CountsBeyondTheTablesAreCutToTheirCapacities)
{
    auto p = defaults();
    p->DecShift.nFGears = 40;
    // A negative count is refused as well and becomes 0, while those above a capacity become that
    // capacity. The 33 below tests the first value beyond the limit of 32.
    p->DecShift.nBGears = -2;
    p->Knowl.Vehicle.nFGear = 40;
    p->Knowl.Vehicle.nBGear = 33;
    p->Learn.nGears = 40;
    p->Long.nGGExp = 25;
    p->Knowl.Long.nSlipMax = 40;
    p->Knowl.Vehicle.Aero.n = 60;
    p->Junction.No = 70;
    // Gives each gear its own ratio, so that the last row can be recognised: gear 32 gets 5.0 -
    // 3.2 = 1.8. The loop ends at 32, the last index of the table, and not at the 40 claimed.
    for (int g = 1; g <= 32; g++)
        p->Knowl.Vehicle.iFGear[g] = 5.0 - 0.1 * g;
    KVTDrv_ParamSet(host.drv, p.get());

    // Each text serves twice, as the end of the expected message and as the label of a failed
    // check. The number in it is the count as given, so the message has to be composed before the
    // count is cut.
    const struct {
        const char *what;
        int taken, capacity;
    } cases[] = {
        {"forward gears (40)", drv()->DecShift.nFGears, 32},
        {"backward gears (-2)", drv()->DecShift.nBGears, 0},
        {"forward gear ratios (40)", drv()->Knowl.Vehicle.nFGear, 32},
        {"backward gear ratios (33)", drv()->Knowl.Vehicle.nBGear, 32},
        {"learned gear rows (40)", drv()->Learn.nGears, 32},
        {"g-g exponent rows (25)", drv()->Long.nGGExp, 20},
        {"slip rows (40)", drv()->Knowl.Long.nSlipMax, 34},
        {"speed-dependent limit rows (60)", drv()->Knowl.Vehicle.Aero.n, 50},
        {"junctions (70)", drv()->Junction.No, 50},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.taken, c.capacity) << c.what;
        EXPECT_EQ(host.count(std::string("Wrong number of ") + c.what, 325), 1) << c.what;
    }
    EXPECT_EQ(p->DecShift.nFGears, 32);
    EXPECT_EQ(p->Knowl.Vehicle.nFGear, 32);

    auto q = defaults();
    KVTDrv_ParamGet(host.drv, q.get(), 1, 1, nullptr);
    EXPECT_EQ(q->Knowl.Vehicle.nFGear, 32);
    EXPECT_EQ(q->Knowl.Vehicle.iFGear[32], 5.0 - 3.2);
    EXPECT_EQ(q->DecShift.nFGears, 32);

    // The protocol of that record runs over the 32 gears.
    host.clearMessages();
    KVTDrv_LogEverything();
    KVTDrv_LogParam(q.get());
    // The row of gear 32 with its ratio of 1.8 must appear and no row 33 may follow, which shows
    // that the loop over the gears uses the cut count.
    EXPECT_EQ(host.count("                                      32          1.8", 10), 1);
    EXPECT_EQ(host.count("                                      33 "), 0);
}

// What goes in comes back: a record of valid values, taken over and handed back, is the same record
// (the driver's width is the sum of its lateral distances to the car's ends).
TEST_F(DrvParam, TakenOverAndHandedBackTheRecordIsUnchanged)
{
    auto p = defaults();
    snprintf(p->FName, sizeof p->FName, "%s", "Handling");
    p->OperatingMode = 7;
    p->CheckIFData = 2;
    p->AccTStep = -1;
    p->VehicleClass = 1;
    p->tStartActivity = 0.5;
    p->IdentifyEndofCourse = 1;
    p->LapDriving = 1;
    p->CornerCutCoef = 0.4;
    p->Lat.DevMax = 0.3;
    p->Lat.StAHandOverHand = 1.2;
    p->Long.nGGExp = 3;
    for (int r = 0; r < 3; r++) {
        p->Long.GGExp.v[r] = 10.0f * (r + 1);
        p->Long.GGExp.Acc[r] = 1.5f + r;
        p->Long.GGExp.Brake[r] = 2.0f;
    }
    p->Long.axMin = -6.5;
    p->Long.Rally_Active = 1;
    p->GearBoxKind = 2;
    p->PowertrainKind = 3;
    p->DecShift.nFGears = 6;
    p->DecShift.nBGears = 1;
    for (int k = 0; k < 6; k++) {
        p->DecShift.nEngineMin[k] = 80.0 + k;
        p->DecShift.nEngineMax[k] = 500.0 + k;
        p->DecShift.nEngineUpShift[k] = 450.0 - k;
        p->DecShift.nEngineDownShift[k] = 120.0 + k;
    }
    // Distances to the left are positive and to the right negative, so the width is 0.7 + 1.1 =
    // 1.8. It has to be set to match, because the driver hands back its own sum and the comparison
    // below is byte by byte.
    p->Vehicle.Drv2CarEndLeft = 0.7;
    p->Vehicle.Drv2CarEndRight = -1.1;
    p->Vehicle.Width = 0.7 + 1.1;
    p->Learn.ControllerDyn = 1;
    snprintf(p->Learn.KnowlIdent, sizeof p->Learn.KnowlIdent, "%s", "Roadster");
    p->Learn.nGears = 6;
    for (int g = 1; g <= 6; g++) {
        p->Learn.vnEng05[g] = 5.0 * g;
        p->Learn.PEngMax[g] = 90000.0 + g;
        p->Learn.ayMax[g] = 8.5;
        p->Learn.StWhlA_ayMax[g] = 0.3;
    }
    p->Learn.RaceLearnRate = 0.5;
    p->Knowl.Lat.tPreview = 1.3;
    p->Knowl.Long.tPreviewAcc = 1.25;
    p->Knowl.Long.ThrottleVelPush = 7.5;
    p->Knowl.Vehicle.nFGear = 6;
    p->Knowl.Vehicle.nBGear = 1;
    p->Knowl.Vehicle.iBGear[1] = -3.5;
    p->Knowl.Vehicle.Aero.n = 3;
    for (int r = 0; r < 3; r++) {
        p->Knowl.Vehicle.Aero.v[r] = 12.5 * (r + 1);
        p->Knowl.Vehicle.Aero.axAccel[r] = 4.5;
        p->Knowl.Vehicle.Aero.axDecel[r] = -8.25;
        p->Knowl.Vehicle.Aero.ay[r] = 9.0;
    }
    p->Traffic.DistMin = 4.0;
    p->Junction.No = 2;
    p->Junction.LapDriving = 1;
    p->Junction.Dir[1] = -1;
    p->Junction.s_in[1] = 120.0;
    p->Junction.s_out[1] = 480.0;
    // The copy is taken before the transfer because KVTDrv_ParamSet may write corrections into the
    // caller's record. Compared with p itself, such a change would go unnoticed.
    const tKVTDrvParam in = *p;
    KVTDrv_ParamSet(host.drv, p.get());
    // Starting from a copy keeps bytes that KVTDrv_ParamGet does not write, such as padding, equal
    // in memcmp. The price is that a field it forgets would look right too, so three fields are
    // cleared first to prove that they are really written.
    auto out = std::make_unique<tKVTDrvParam>(in);
    out->OperatingMode = out->CheckIFData = 0; // written back from the driver
    out->Knowl.Vehicle.Aero.ay[0] = 0;
    KVTDrv_ParamGet(host.drv, out.get(), 1, 1, nullptr);
    EXPECT_EQ(std::memcmp(out.get(), &in, sizeof in), 0);
    EXPECT_EQ(out->Knowl.Vehicle.Aero.ay[0], 9.0);
    EXPECT_STREQ(out->Learn.KnowlIdent, "Roadster");

    // Neither part selected: only the traffic and junction fields are written.
    auto none = defaults();
    // The driver still holds the record above, with axMin at -6.5 and ControllerDyn at 1. Finding
    // the defaults -4.0 and 0 afterwards shows that those parts were left alone.
    KVTDrv_ParamGet(host.drv, none.get(), 0, 0, nullptr);
    EXPECT_EQ(none->Traffic.DistMin, 4.0);
    EXPECT_EQ(none->Junction.s_out[1], 480.0);
    EXPECT_EQ(none->Long.axMin, -4.0);
    EXPECT_EQ(none->Learn.ControllerDyn, 0);
}

TEST_F(DrvParam, SlipTableComesBackWithoutInvalidRows)
{
    auto p = defaults();
    p->Knowl.Long.nSlipMax = 3;
    // Rows with a speed of -99 are invalid and dropped with their other columns. Only the row 8 /
    // 0.25 remains, and as a single row it is extended by 10 m/s to 18 / 0.25, so three rows go in
    // and two come back.
    const float v[] = {-99, 8, -99}, l[] = {0.5f, 0.25f, 0.5f};
    std::copy(v, v + 3, p->Knowl.Long.SlipMax.v);
    std::copy(l, l + 3, p->Knowl.Long.SlipMax.Long);
    KVTDrv_ParamSet(host.drv, p.get());
    auto q = defaults();
    KVTDrv_ParamGet(host.drv, q.get(), 0, 1, nullptr);
    EXPECT_EQ(q->Knowl.Long.nSlipMax, 2);
    EXPECT_EQ(q->Knowl.Long.SlipMax.v[0], 8.0f);
    EXPECT_EQ(q->Knowl.Long.SlipMax.v[1], 18.0f);
    EXPECT_EQ(q->Knowl.Long.SlipMax.Long[1], 0.25f);

    // With no valid row left, the driver falls back on two rows at 10 and 20 m/s. These are not
    // the library's defaults, whose second row stands at 20 km/h. All three rows are overwritten
    // because the first transfer may have changed the table in p.
    std::fill(p->Knowl.Long.SlipMax.v, p->Knowl.Long.SlipMax.v + 3, -99.0f);
    KVTDrv_ParamSet(host.drv, p.get());
    KVTDrv_ParamGet(host.drv, q.get(), 0, 1, nullptr);
    EXPECT_EQ(q->Knowl.Long.nSlipMax, 2);
    EXPECT_EQ(q->Knowl.Long.SlipMax.v[0], 10.0f);
    EXPECT_EQ(q->Knowl.Long.SlipMax.v[1], 20.0f);
    EXPECT_EQ(q->Knowl.Long.SlipMax.Long[0], 0.01f);
    EXPECT_EQ(q->Knowl.Long.SlipMax.Side[1], (float)kDeg);
}

TEST_F(DrvParam, SizeReportOnRequest)
{
    auto p = defaults();
    // This operating mode asks for the size report. Both calls are given the same record, and each
    // must write its own heading and the size line, hence the 2 in the last check.
    p->OperatingMode = 1003;
    KVTDrv_ParamSet(host.drv, p.get());
    KVTDrv_ParamGet(host.drv, p.get(), 1, 0, nullptr);
    EXPECT_EQ(host.count("KVTDrv_ParamSet (t=0.000000): Check of user structures size:", 10), 1);
    EXPECT_EQ(host.count("KVTDrv_ParamGet (t=0.000000): Check of user structures size:", 10), 1);
    EXPECT_EQ(host.count("     size of parameter structure tKVTDrvParam = " + std::to_string(sizeof(tKVTDrvParam))), 2);
}

// The protocol of a record: its sections and the lines that depend on the switches.
class DrvProtocol : public ::testing::Test {
protected:
    // No driver is created here: KVTDrv_LogParam works from the record alone, and the fixture just
    // collects its messages.
    void SetUp() override { host.listen(); }
    // Joins the messages into one string, each as its code, a bar, the text and a newline, and
    // then empties the host's list. A second call therefore returns what was written since the
    // first, which lets a test log several records in turn.
    std::string text()
    {
        std::string all;
        for (const auto &m : host.messages())
            all += std::to_string(m.code) + "|" + m.text + "\n";
        host.clearMessages();
        return all;
    }
    // A plain substring search. Since text() keeps the order of the messages, a search string with
    // several newlines also demands that those messages follow each other directly.
    bool has(const std::string &all, const std::string &line) { return all.find(line) != std::string::npos; }
    Host host;
};

TEST_F(DrvProtocol, DefaultRecordWritesEverySection)
{
    auto p = defaults();
    KVTDrv_LogParam(p.get());
    const std::string t = text();
    // A table line arrives in pieces: code 1 opens it with the label, code 2 adds one value each
    // and code 10 closes it, here with the unit. Values appear in the user's units, so the row
    // stored as 13.89 m/s is printed as 50 km/h.
    for (const char *line :
         {"10|*** KVTDriver - Parameters ********************************************\n",
          "10|  Operating mode:                     1\n", "10|  Pylon shift back coefficient:       0.1\n",
          "10|  Only for KVT-ROAD: LaneLineCoef     0\n", "10|  Compensation coef. steering request 1\n",
          "1|  G-G - Diagram: Speed dependency  \n2|   50 \n10|km/h\n",
          "10|  Cruising speed:                     1000 km/h\n", "10|  Maximal longitudinal deceleration:  -4 m/ss\n",
          "10|  Idle engine speed:                  1000 rpm\n", "1|  Minimal engine speed:            \n10|rpm\n",
          "10|  Knowledge identification:           \"\"\n", "10|  Yaw moment of inertia:              1800 Nmss\n",
          "10|  Max. steering wheel angle           630 deg\n", "10|                                      no values\n",
          "1|  Knowl.Learn.PT_SlipMax              \n2|  0.000 \n",
          "10|  Map factors: ax: Acc|Bra | ay            1         1      0.95\n",
          "10|     10.00     5.00    -5.00     5.00\n", "10|  Speed difference for overtaking        10 [km/h]\n",
          "1|  Maximum longitudinal slip      \n2|     20.00 \n2|     20.00 \n10|% \n"})
        EXPECT_TRUE(has(t, line)) << line;
    EXPECT_FALSE(has(t, "* Junctions"));
    EXPECT_FALSE(has(t, "inactive"));
}

TEST_F(DrvProtocol, SwitchesReplaceWholeSections)
{
    auto p = defaults();
    p->Long.Active = 0;
    p->Lat.Disabled = 1;
    p->Learn.Remember = 0;
    // With two gears declared and no ratios set, the gear table shows the default of gear 2, which
    // is 2.05.
    p->Knowl.Vehicle.nFGear = 2;
    p->Junction.No = 2;
    p->Junction.Dir[0] = 1;
    // The fraction shows the rounding of the protocol: 480.4 is printed as 480.
    p->Junction.s_out[1] = 480.4;
    KVTDrv_LogParam(p.get());
    std::string t = text();
    EXPECT_TRUE(has(t, "10|  inactive, no data used; gas, brake, clutch, gear not changed.\n10|\n10|* Learning\n"));
    EXPECT_FALSE(has(t, "G-G"));
    EXPECT_FALSE(has(t, "* Declutching, shifting"));
    EXPECT_TRUE(has(t, "10|* Lateral dynamics\n10|  disabled, no controlling, only minimum calculations.\n10|\n"));
    EXPECT_FALSE(has(t, "Tolerated deviation:"));
    EXPECT_TRUE(has(t, "10|    (default value)                   2          2.05\n"));
    EXPECT_FALSE(has(t, "    -5.00")); // limit rows only when remembered
    EXPECT_TRUE(has(t, "10|* Junctions\n10|\n10|  Number of handled junctions \t2 \n10|  Driving in lap mode \t\t0 \n"
                       "1|  Direction of changing  \n2|         1 \n2|         0 \n10|\n"));
    EXPECT_TRUE(has(t, "2|       480 \n10|\n"));

    // Without gears the learned rows run over steps; with gears over the knowledge's gears.
    p = defaults();
    // Without a gearbox the learned rows follow Learn.nGears, giving steps 1 to 3.
    p->GearBoxKind = 0;
    p->Learn.nGears = 3;
    KVTDrv_LogParam(p.get());
    t = text();
    EXPECT_TRUE(has(
        t, "10|  data of each step:\n1|  Step                            \n2|    1   \n2|    2   \n2|    3   \n10|\n"));
    EXPECT_TRUE(has(t, "10|  inactive, no data used; clutch, gear not changed.\n"));
    p->GearBoxKind = 1;
    // Learn.nGears is still 3, but with a gearbox the two forward gears of the knowledge set the
    // number of rows, so just 1 and 2 are listed.
    p->Knowl.Vehicle.nFGear = 2;
    KVTDrv_LogParam(p.get());
    t = text();
    EXPECT_TRUE(has(t, "1|  data for each gear:         \n2|          1\n2|          2\n10|\n"));
    EXPECT_FALSE(has(t, "data of each step"));
}

// The program's order: the banner when the configuration is made, the protocol of the driver's
// effective values, both in the driver's protocol file when no host handler is installed.
TEST_F(DrvProtocol, BannerAndProtocolReachTheProtocolFile)
{
    const std::string name = (vqtest::ScratchDir() / "Handling").string();
    // SetUp has installed the host's message handler, so the log is taken down first; otherwise
    // the protocol would go to that handler and not to the file.
    KVTDrv_LogDelete();
    KVTDrv_LogInit(nullptr); // a log on standard error first: the banner goes there and to standard output
    KVTDrv_LogDelete();
    tKVTDrvDr *drv = KVTDrv_New();
    tKVTDrvConfig cfg = host.config();
    // The capture has to begin before KVTDrv_Config, because the banner is printed during that
    // call.
    testing::internal::CaptureStdout();
    ASSERT_EQ(KVTDrv_Config(drv, &cfg), 0);
    const std::string banner = testing::internal::GetCapturedStdout();
    EXPECT_NE(banner.find(" KVTDriver  Version 6.7.0\n"), std::string::npos);
    ASSERT_EQ(KVTDrv_ParamRead(drv, name.c_str()), 0);
    // This record is not filled with defaults: what the protocol shows has come out of the driver
    // through KVTDrv_ParamGet.
    auto p = std::make_unique<tKVTDrvParam>();
    KVTDrv_ParamGet(drv, p.get(), 1, 1, nullptr);
    KVTDrv_LogParam(p.get());
    EXPECT_EQ(KVTDrv_Finish(drv), 0);
    std::ifstream in(name + ".driver.prot");
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string prot = ss.str();
    EXPECT_NE(prot.find("\t*** KVTDriver - Parameters ***"), std::string::npos) << prot.substr(0, 300);
    // The second speed proves that the effective values are logged. The default record alone
    // prints 50; in the driver the row was extended by 10 m/s, and 13.89 + 10 = 23.89 m/s is 86
    // km/h. In the file the pieces of the line are joined.
    EXPECT_NE(prot.find("\t  G-G - Diagram: Speed dependency     50    86 \tkm/h\n"), std::string::npos);
}

} // namespace
