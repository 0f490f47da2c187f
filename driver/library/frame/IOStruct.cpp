// IOStruct.cpp — the library's defaults of the parameter record and the transfer of a filled record
// into a driver (checking, clamping and deriving on the way) and back out of it. Out-of-range values
// are corrected and reported with 325; none of them stops the transfer.
#include "IOStruct.h"

#include "KVTDriverLog.h"
#include "KVTDrvPriv.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Fills a parameter record with defaults, moves a filled record into the driver and moves the
// driver's values back into a record. The small copy helpers serve both directions, so a field
// added to one of them travels in and out alike. On the way in, counts are checked before the rows
// they govern are copied. Corrected counts, one-row tables and gaps in shift tables are also
// written into the caller's record, while limited scalars change only in the driver. Some of those
// scalars are kept as given in PrmGiven, and the way out returns these instead of the working
// values.
const int KVTDrv_Param_ID = 6600000;
const int KVTDrv_Knowl_ID = 6600000;

namespace {

// Multiplying by this turns km/h into m/s: 10.0 * kKmh is about 2.78.
constexpr double kKmh = 1.0 / 3.6;
// Multiplying by this turns revolutions per minute into rad/s: 1000.0 * kRpm is about 104.72.
constexpr double kRpm = 1.0 / 9.549296586;
constexpr double kDeg = 0.017453292;
constexpr double kRadToDeg = 57.29577951;
// Accepted besides 1 as a value that switches Rally_Active on; the driver stores plain 1 for
// either, so the way out returns 1.
constexpr int kRallyCode = 731025907;

void reportParamSet(const char *text)
{
    // The text goes in as an argument of "%s", so a percent sign in it is not taken as a format.
    KVTDrv_ThrowEx(325, "%s", text);
    KVTDrv_ThrowEx(10, "Function: KVTDrv_ParamSet");
}

// A count of a fixed-capacity table handed in by the host: outside 0 .. capacity it is refused with
// a message and cut to the nearest limit, in the caller's record too, so that nothing reads beyond
// a table.
int checkedCount(int &count, int capacity, const char *what)
{
    if (count < 0 || count > capacity) {
        // Reported before the cut, so the message shows the number the host gave. With a capacity
        // of 10, a count of 12 becomes 10 and -3 becomes 0.
        KVTDrv_ThrowEx(325, "Wrong number of %s (%d), allowed 0 ... %d.", what, count, capacity);
        KVTDrv_ThrowEx(10, "Function: KVTDrv_ParamSet");
        count = std::clamp(count, 0, capacity);
    }
    return count;
}

// A lower limit only: notBelow(-0.2, 0.0) gives 0.0, and larger values pass unchanged.
double notBelow(double value, double limit)
{
    return std::max(value, limit);
}

// A table of one row is extended to two: the second 10 m/s faster with the same values.
template <class Table> void extendOneRow(int &n, Table &t)
{
    if (n != 1)
        return;
    // Only the speed and the count are set here, because the value columns are named differently
    // in each table; the caller copies row 0 to row 1 itself. It has to test for one row before
    // the call, since n is 2 afterwards. A row at 13.9 m/s gets a second one at 23.9 m/s.
    t.v[1] = t.v[0] + 10.0f;
    n = 2;
}

// Copies elements 0 .. n-1 and nothing for n = 0. There is no capacity test, so n must already
// have been through checkedCount or come from a driver filled that way.
void copyRows(int n, const float *from, float *to)
{
    std::copy(from, from + n, to);
}
void copyRows(int n, const double *from, double *to)
{
    std::copy(from, from + n, to);
}

// The first n rows of the g-g exponent table and of the slip table.
template <class GG> void ggRows(int n, const GG &from, GG &to)
{
    // All columns share one row count; rows from n on keep what the target held before.
    copyRows(n, from.v, to.v);
    copyRows(n, from.Acc, to.Acc);
    copyRows(n, from.Brake, to.Brake);
}
template <class Slip> void slipRows(int n, const Slip &from, Slip &to)
{
    copyRows(n, from.v, to.v);
    copyRows(n, from.Long, to.Long);
    copyRows(n, from.Side, to.Side);
}

// Control and course-selection fields that go both ways as they are (the driver record and the
// parameter record name them alike); corrections follow on the way in.
template <class From, class To> void controlFields(const From &f, To &t)
{
    // Values are copied raw here. ParamSet has to call this before it limits CornerCutCoef and
    // LaneLineCoef, or the raw values would overwrite the limited ones.
    t.OperatingMode = f.OperatingMode;
    t.CheckIFData = f.CheckIFData;
    t.AccTStep = f.AccTStep;
    t.OutSdcv = f.OutSdcv;
    t.VehicleClass = f.VehicleClass;
    t.tStartActivity = f.tStartActivity;
    t.IdentifyEndofCourse = f.IdentifyEndofCourse;
    t.LapDriving = f.LapDriving;
    t.CornerCutCoef = f.CornerCutCoef;
    t.ApexShiftCoef = f.ApexShiftCoef;
    t.CornerRoundCoef = f.CornerRoundCoef;
    t.CourseShapeCoef = f.CourseShapeCoef;
    t.PylonShiftFdCoef = f.PylonShiftFdCoef;
    t.PylonShiftBkCoef = f.PylonShiftBkCoef;
    t.LaneLineCoef = f.LaneLineCoef;
}

// A steering limit: taken as its magnitude, at least one degree.
double steeringLimit(double value, const char *name)
{
    // The input is in radians and only the message is in degrees. An input of -0.5 deg (-0.0087
    // rad) becomes 0.0087, is reported as 0.5 deg and comes back as 0.01745 rad.
    double a = std::fabs(value);
    if (a < kDeg) {
        KVTDrv_ThrowEx(325, "%s too small (%fdeg), has to be bigger than 1 deg.", name, a * kRadToDeg);
        KVTDrv_ThrowEx(10, "Function: KVTDrv_ParamSet");
        a = kDeg;
    }
    return a;
}

using ShiftTable = double (tKVTDrvParamDecShift::*)[KVTDRV_NGEARS + 1];
// Pointers to the four array members, so that one loop treats the tables alike in both directions;
// a further per-gear table only needs an entry here.
constexpr ShiftTable kShiftTables[] = {&tKVTDrvParamDecShift::nEngineMin, &tKVTDrvParamDecShift::nEngineMax,
                                       &tKVTDrvParamDecShift::nEngineUpShift, &tKVTDrvParamDecShift::nEngineDownShift};

// Fills one table of the driver from the record. nFGears must already be set in the driver, as it
// bounds the loop, and elements from nFGears on are not written.
void shiftTable(const tKVTDrvParam *p, tKVTDrv *drv, ShiftTable table)
{
    const double *from = p->DecShift.*table;
    double *to = drv->DecShift.*table;
    to[0] = from[0];
    // Anything at or below -9990 counts as a gap and takes the element before it, which is already
    // filled because k ascends. With nFGears = 4, {400, -9999, 450, -9999} becomes {400, 400, 450,
    // 450}. Element 0 has no predecessor and is taken as it is.
    for (int k = 1; k < drv->DecShift.nFGears; k++)
        to[k] = from[k] > -9990.0 ? from[k] : to[k - 1];
}

void sizeReport(const char *title, const tKVTDrv *drv)
{
    KVTDrv_ThrowEx(10, "%s", "");
    KVTDrv_ThrowEx(10, "%s (t=%f): Check of user structures size:", title, drv->tDrv);
    // sizeof gives a size_t, which need not match %d in a variable argument list, hence the cast
    // to int.
    KVTDrv_ThrowEx(10, "     size of parameter structure tKVTDrvParam = %d", (int)sizeof(tKVTDrvParam));
    KVTDrv_ThrowEx(10, "     size of driver    structure tKVTDrvDr    = %d", (int)sizeof(tKVTDrvDr));
    KVTDrv_ThrowEx(10, "     size of driver    structure tKVTDrvLite  = %d", (int)sizeof(tKVTDrv));
}

// Sets only the defaults that differ from zero and relies on the caller having cleared the record
// first.
void setLearnDefaults(tKVTDrvParamLearn &l)
{
    l.Remember = 1;
    l.WeakSide = 1;
    l.JerkYRed = 0.05;
    l.PT_Kind = 1;
    l.PT_h_COG = 0.5;
    l.vIdle = 10.0 * kKmh;
    l.G2GearNo = 2;
    l.G3GearNo = 3;
    // Marks the value as not given, which a plain 0 could not be told apart from.
    l.axBra_vG2nEng05 = KVTDRV_NOVALUE_PRM;
    l.axDragG1 = 0.5;
    l.RaceLearnRate = 0.75;
}

// Angles are written in degrees, speeds in km/h and engine speeds in rpm, and converted at once,
// so the record holds rad, m/s and rad/s. Like the learning defaults, it expects a cleared record.
void setKnowlDefaults(tKVTDrvKnowl &k)
{
    k.Lat.LimitSideSlip = 10.0 * kDeg;
    k.Lat.StWhlAngleMax = 630.0 * kDeg;
    k.Lat.StWhlAngleVelMax = 500.0 * kDeg;
    k.Lat.StWhlAngleAccMax = 3000.0 * kDeg;
    k.Lat.StWhlTorqueMax = 20.0;
    k.Lat.StWhlTorqueVelMax = 1000.0;
    k.Lat.tPreview = k.Lat.tYawPro = k.Lat.tPreDyn = KVTDRV_NOVALUE_PRM;
    k.Lat.StWhlTorqueAmplify = k.Lat.StWhlTorqueAmplifyC = k.Lat.StWhlTorqueAmplifyV = KVTDRV_NOVALUE_PRM;
    k.Lat.RiderRollAmplify = 1.0;

    tKVTDrvKnowlLong &g = k.Long;
    g.tActionMin = 1.0;
    g.tStart = 2.0;
    g.tPreStart = 0.1;
    g.StartRpmOffset = 500.0 * kRpm;
    g.AccPosMax = 1.0;
    g.BrakePedalFMax = 500.0;
    g.BrakeLeverFMax = 150.0;
    g.ThrottleVelRelease = g.ThrottleVelPush = g.BrakeVelRelease = g.BrakeVelPush = 10.0;
    g.ActuatorAccMax = 1000.0;
    g.ThrottleAmp = g.BrakeAmp = g.ClutchAmp = 1.0;
    g.tPreviewAcc = 1.5;
    g.tPreviewBra = 1.0;
    g.tPreEngDyn = 0.1;
    g.tPreBraDyn = 0.05;
    g.nSlipMax = 2;
    for (int r = 0; r < 2; r++) {
        // Two rows at 10 and 20 km/h, stored as about 2.78 and 5.56 m/s, so the default table
        // needs no extension in ParamSet.
        g.SlipMax.v[r] = (float)((10.0 + 10.0 * r) * kKmh);
        g.SlipMax.Long[r] = 0.2f;
        g.SlipMax.Side[r] = 0.20135792f;
    }

    tKVTDrvKnowlVehicle &v = k.Vehicle;
    v.xJerkMax = v.yJerkMax = 500.0;
    v.psiJerkMax = 5000.0 * kDeg;
    v.t_TPacc = 0.001;
    v.LimitSpeed = 500.0 * kKmh;
    v.iDiff = 3.84;
    v.rWheel = 0.3;
    const double ratios[] = {3.58, 2.05, 1.35, 0.95, 0.76};
    for (int g = 1; g <= KVTDRV_NGEARS; g++) {
        // Element g belongs to gear g, so the five listed ratios go to elements 1 .. 5 and higher
        // gears get 0.75. Element 0 stays at zero from the clearing.
        v.iFGear[g] = g <= 5 ? ratios[g - 1] : 0.75;
        v.iBGear[g] = 99999.0;
    }
    v.Aero.n = 10;
    v.Aero.Factor_axAccel = v.Aero.Factor_axDecel = 1.0;
    v.Aero.Factor_ay = 0.95;
    for (int r = 0; r < 10; r++) {
        // Ten rows from 10 to 100 km/h, stored as about 2.78 to 27.78 m/s; the count set above has
        // to agree with this loop.
        v.Aero.v[r] = (10.0 + 10.0 * r) * kKmh;
        v.Aero.axAccel[r] = 5.0;
        v.Aero.axDecel[r] = -5.0;
        v.Aero.ay[r] = 5.0;
    }
}

// The slip table as a driver hands it back: rows with speed -99 dropped, one row extended to two,
// none replaced by two small rows.
void slipTableOut(const tKVTDrvKnowlLong &from, tKVTDrvKnowlLong &to)
{
    int n = 0;
    for (int r = 0; r < from.nSlipMax; r++) {
        // An exact comparison works here because -99 has an exact float representation. Dropped
        // rows leave no gap, as n advances only for kept ones: speeds {10, -99, 30} come out as
        // {10, 30} with n = 2.
        if (from.SlipMax.v[r] == -99.0f)
            continue;
        to.SlipMax.v[n] = from.SlipMax.v[r];
        to.SlipMax.Long[n] = from.SlipMax.Long[r];
        to.SlipMax.Side[n] = from.SlipMax.Side[r];
        n++;
    }
    if (n == 1) {
        to.SlipMax.v[1] = to.SlipMax.v[0] + 10.0f;
        to.SlipMax.Long[1] = to.SlipMax.Long[0];
        to.SlipMax.Side[1] = to.SlipMax.Side[0];
        n = 2;
    } else if (n == 0) {
        // With no row left, the result still has two rows, at speeds 10 and 20, with a
        // longitudinal slip of 0.01 and a side slip of one degree.
        for (int r = 0; r < 2; r++) {
            to.SlipMax.v[r] = (float)(10.0 + 10.0 * r);
            to.SlipMax.Long[r] = 0.01f;
            to.SlipMax.Side[r] = (float)kDeg;
        }
        n = 2;
    }
    // Set last, from the rows actually written: it replaces the driver's own count, which the
    // caller has copied along with the rest of the structure.
    to.nSlipMax = n;
}

// The per-gear knowledge arrays, rows 1 .. n (element g holds gear g).
void perGearRows(const tKVTDrvParamLearn &from, tKVTDrvParamLearn &to, int n)
{
    // Both pointers are moved by one, so n = 5 copies elements 1 .. 5. Element 0 is left alone,
    // and the arrays must hold n + 1 elements.
    auto rows = [n](const double *a, double *b) { std::copy(a + 1, a + 1 + n, b + 1); };
    rows(from.vnEng05, to.vnEng05);
    rows(from.axAccMax, to.axAccMax);
    rows(from.PEngMax, to.PEngMax);
    rows(from.N_PEngMax, to.N_PEngMax);
    rows(from.MEngMax, to.MEngMax);
    rows(from.N_MEngMax, to.N_MEngMax);
    rows(from.NEngMin_S, to.NEngMin_S);
    rows(from.NEngMax_S, to.NEngMax_S);
    rows(from.NEngMin_N, to.NEngMin_N);
    rows(from.NEngMax_N, to.NEngMax_N);
    rows(from.ayMax, to.ayMax);
    rows(from.StWhlA_ayMax, to.StWhlA_ayMax);
}

// Learned characteristics (JerkYRed .. tYawPro_StWhlA, nGears, NoLearnNEng_S) and the race rate.
void learnedScalars(const tKVTDrvParamLearn &from, tKVTDrvParamLearn &to)
{
    // Copies nGears as well, so ParamSet has to correct that count in the record before calling
    // this; perGearRows then uses the copied count as its bound.
    to.JerkYRed = from.JerkYRed;
    std::copy(from.PT_SlipMax, from.PT_SlipMax + 4, to.PT_SlipMax);
    to.PT_Kind = from.PT_Kind;
    to.PT_h_COG = from.PT_h_COG;
    to.nEngineIdle = from.nEngineIdle;
    to.nEngineMax = from.nEngineMax;
    to.vIdle = from.vIdle;
    to.vMax = from.vMax;
    to.G2GearNo = from.G2GearNo;
    to.G3GearNo = from.G3GearNo;
    to.vG2nEng025 = from.vG2nEng025;
    to.vG2nEng075 = from.vG2nEng075;
    to.axBra_vG2nEng05 = from.axBra_vG2nEng05;
    to.axAccG2 = from.axAccG2;
    to.axDragG1 = from.axDragG1;
    to.tYawPro_YawAcc = from.tYawPro_YawAcc;
    to.tYawPro_StWhlA = from.tYawPro_StWhlA;
    to.nGears = from.nGears;
    to.NoLearnNEng_S = from.NoLearnNEng_S;
    to.RaceLearnRate = from.RaceLearnRate;
}

void learnSwitches(const tKVTDrvParamLearn &from, tKVTDrvParamLearn &to)
{
    to.Remember = from.Remember;
    // The whole buffer is copied whether or not it is terminated; ParamSet sets the last character
    // to zero afterwards.
    std::memcpy(to.KnowlIdent, from.KnowlIdent, sizeof to.KnowlIdent);
    to.ControllerDyn = from.ControllerDyn;
    to.VehicleLimits = from.VehicleLimits;
    to.NoLaDy = from.NoLaDy;
    to.MaxSpeed = from.MaxSpeed;
    std::memcpy(to.ResultIdent, from.ResultIdent, sizeof to.ResultIdent);
    to.KnowlFlag = from.KnowlFlag;
    to.MinimizeYFlag = from.MinimizeYFlag;
    to.WeakSide = from.WeakSide;
}

void gearRatios(const tKVTDrvKnowlVehicle &from, tKVTDrvKnowlVehicle &to, int nF, int nB)
{
    // The counts come from the caller and not from the source structure, since ParamSet may use
    // the gearbox's counts instead of the knowledge's. Ratios are copied from element 1, as
    // element 0 belongs to no gear.
    to.nFGear = nF;
    to.nBGear = nB;
    std::copy(from.iFGear + 1, from.iFGear + 1 + nF, to.iFGear + 1);
    std::copy(from.iBGear + 1, from.iBGear + 1 + nB, to.iBGear + 1);
}

void vehicleKnowlScalars(const tKVTDrvKnowlVehicle &from, tKVTDrvKnowlVehicle &to)
{
    to.xJerkMax = from.xJerkMax;
    to.yJerkMax = from.yJerkMax;
    to.psiJerkMax = from.psiJerkMax;
    to.t_TPacc = from.t_TPacc;
    to.LimitSpeed = from.LimitSpeed;
    to.iDiff = from.iDiff;
    to.rWheel = from.rWheel;
}

void junctionRows(const tKVTDrvParamJunction &from, tKVTDrvParamJunction &to, int n)
{
    // n is stored in place of the source's own count, so the target's count and its filled rows
    // agree.
    to.No = n;
    to.LapDriving = from.LapDriving;
    std::copy(from.Dir, from.Dir + n, to.Dir);
    std::copy(from.s_in, from.s_in + n, to.s_in);
    std::copy(from.s_out, from.s_out + n, to.s_out);
}

} // namespace

extern "C" {

void KVTDrv_SetParamDefaults(tKVTDrvDr *, tKVTDrvParam *p)
{
    // Every field not set below is therefore zero, including the gear and junction counts. The
    // clearing has to come first, as the learning and knowledge defaults build on it.
    std::memset(p, 0, sizeof *p);
    p->MultiStep = 1;
    p->OperatingMode = 1;
    p->AccTStep = 1;
    p->CourseShapeCoef = 1.0;
    p->PylonShiftFdCoef = 0.1;
    p->PylonShiftBkCoef = 0.1;

    p->Lat.RiderRollType = 3;
    p->Lat.AccuracyCoef = 1.0;
    p->Lat.StTrqRequestSensitivity = 1.0;
    p->Lat.StTrqRequestCompCoef = 1.0;

    tKVTDrvParamLong &l = p->Long;
    l.Active = 1;
    l.nGGExp = 1;
    // One row at 50 km/h, about 13.89 m/s; ParamSet adds a second one at about 23.89 m/s with the
    // same exponents.
    l.GGExp.v[0] = (float)(50.0 * kKmh);
    l.GGExp.Acc[0] = l.GGExp.Brake[0] = 1.0f;
    l.TractionControl = 1;
    l.CruisingSpeed = 1000.0 * kKmh;
    l.dtAccBrake = 0.1;
    l.axMax = 2.0;
    l.axMin = -4.0;
    l.ayMax = 4.0;
    l.SmoothThrottleLimit = 1.0;
    l.AccuracyCoef = 1.0;
    l.Rally_BrakeSlipCoef = l.Rally_SideSlipCoef = 0.5;
    l.DriveCycle_Tol = 1.8 * kKmh;
    p->GearBoxKind = 1;

    tKVTDrvParamDecShift &d = p->DecShift;
    d.UseBrakePark = 1;
    d.tSwitchGear = 0.5;
    d.tSSNeutralGear = -1.0;
    d.nEngineIdle = 1000.0 * kRpm;
    // All elements are marked as gaps first and element 0 gets its real value after the loop. Once
    // gears are defined, shiftTable spreads that value over those for which the host gives
    // nothing, for example 4000 rpm as the upper engine speed.
    for (int k = 0; k <= KVTDRV_NGEARS; k++)
        d.nEngineMin[k] = d.nEngineMax[k] = d.nEngineUpShift[k] = d.nEngineDownShift[k] = KVTDRV_NOVALUE_PRM;
    d.nEngineMin[0] = 1000.0 * kRpm;
    d.nEngineMax[0] = 4000.0 * kRpm;
    d.nEngineUpShift[0] = 9999.0 * kRpm;
    d.nEngineDownShift[0] = 99.0 * kRpm;

    p->Vehicle.LenFront = 1.2;
    p->Vehicle.LenRear = 1.6;
    p->Vehicle.Width = 1.8;
    p->Vehicle.Mass = 2000.0;
    p->Vehicle.Izz = 1800.0;

    setLearnDefaults(p->Learn);
    setKnowlDefaults(p->Knowl);

    tKVTDrvParamTraffic &t = p->Traffic;
    t.TimeGapMin = 1.8;
    t.TimeGapMax = 3.6;
    t.DistMin = 6.0;
    t.DistMax = 250.0;
    t.EcoCoef = 0.75;
    t.Overtake_Rate = 1.0;
    t.Overtake_dSpeedMin = 10.0 * kKmh;
}

void KVTDrv_ParamSet(tKVTDrvDr *driver, tKVTDrvParam *p)
{
    if (driver == nullptr || p == nullptr)
        return;
    // The public handle is treated as the private driver structure, so it must point to a real
    // tKVTDrv.
    auto *drv = reinterpret_cast<tKVTDrv *>(driver);
    if (p->OperatingMode == 1003)
        sizeReport("KVTDrv_ParamSet", drv);

    // Identification and control, course selection
    std::memcpy(drv->DrvFName, p->FName, sizeof p->FName);
    // Ends a name that fills the whole buffer, at the cost of its last character.
    drv->DrvFName[sizeof p->FName - 1] = '\0';
    drv->MultiStep = p->MultiStep;
    controlFields(*p, *drv);
    drv->CornerCutCoef = notBelow(p->CornerCutCoef, 0.0);
    // A value of 3.5 is cut to 2.0. It is not among the values kept as given, so ParamGet returns
    // 2.0.
    drv->LaneLineCoef = std::clamp(p->LaneLineCoef, -2.0, 2.0);

    // Lateral
    tKVTDrvParamLat &lat = drv->Lat;
    // The whole structure is copied first and then limited field by field, so fields not named
    // below arrive unchanged.
    lat = p->Lat;
    lat.DevMax = notBelow(lat.DevMax, 0.0);
    lat.tReact = notBelow(lat.tReact, 0.0);
    lat.DevProReact = notBelow(lat.DevProReact, 0.0);
    lat.tDwell = notBelow(lat.tDwell, 0.0);
    lat.StAHandOverHand = notBelow(lat.StAHandOverHand, 0.0);
    lat.tHandOverHand = notBelow(lat.tHandOverHand, 0.0);
    lat.AccuracyCoef = notBelow(lat.AccuracyCoef, 0.0);
    lat.StTrqRequestSensitivity = notBelow(lat.StTrqRequestSensitivity, 0.0);
    lat.StTrqRequestCompCoef = notBelow(lat.StTrqRequestCompCoef, 0.001);

    // Longitudinal
    tKVTDrvParamLong &lo = drv->Long;
    lo.Active = p->Long.Active;
    // Has to precede the extension and the copy, which both trust the count. An empty table is
    // only reported when the controller is active, and the transfer goes on with zero rows.
    checkedCount(p->Long.nGGExp, KVTDRV_NGGEXP, "g-g exponent rows");
    if (p->Long.Active != 0 && p->Long.nGGExp == 0)
        reportParamSet("No values defined for GG-Exponent.");
    if (p->Long.nGGExp == 1) {
        extendOneRow(p->Long.nGGExp, p->Long.GGExp);
        // Completes the added row in the caller's record; the driver takes its count and rows from
        // there just below.
        p->Long.GGExp.Acc[1] = p->Long.GGExp.Acc[0];
        p->Long.GGExp.Brake[1] = p->Long.GGExp.Brake[0];
    }
    lo.nGGExp = p->Long.nGGExp;
    ggRows(lo.nGGExp, p->Long.GGExp, lo.GGExp);
    lo.DrivMaxSpeed = p->Long.DrivMaxSpeed;
    if (lo.DrivMaxSpeed < 0 || lo.DrivMaxSpeed > 2) {
        reportParamSet("Wrong value for drive with max speed.");
        lo.DrivMaxSpeed = 0;
    }
    lo.TractionControl = p->Long.TractionControl;
    lo.SpeedFromRoad = p->Long.SpeedFromRoad;
    lo.LatInclFromRoad = p->Long.LatInclFromRoad;
    lo.CruisingSpeed = p->Long.CruisingSpeed;
    lo.dtAccBrakeKind = p->Long.dtAccBrakeKind;
    // The sign is ignored and zero is lifted to a small positive value: -0.1 gives 0.1 and 0 gives
    // 0.001.
    lo.dtAccBrake = notBelow(std::fabs(p->Long.dtAccBrake), 0.001);
    lo.axMax = notBelow(std::fabs(p->Long.axMax), 1e-10);
    // The result is negative whatever sign the host uses: 4.0 and -4.0 both give -4.0, and 0 gives
    // -1e-10.
    lo.axMin = -notBelow(std::fabs(p->Long.axMin), 1e-10);
    lo.ayMax = notBelow(std::fabs(p->Long.ayMax), 1e-10);
    lo.DevMax = std::fabs(p->Long.DevMax);
    lo.tReact = notBelow(p->Long.tReact, 0.0);
    lo.SmoothCoef = notBelow(p->Long.SmoothCoef, 0.0);
    lo.SmoothThrottleLimit = notBelow(p->Long.SmoothThrottleLimit, 0.0);
    lo.AccuracyCoef = notBelow(p->Long.AccuracyCoef, 0.0);
    lo.Road3DRedCoef = std::clamp(p->Long.Road3DRedCoef, 0.0, 1.0);
    lo.Rally_Active = p->Long.Rally_Active == 1 || p->Long.Rally_Active == kRallyCode ? 1 : 0;
    lo.Rally_BrakeSlipCoef = notBelow(p->Long.Rally_BrakeSlipCoef, 0.0);
    lo.Rally_SideSlipCoef = notBelow(p->Long.Rally_SideSlipCoef, 0.0);
    lo.DriveCycle_Coef = notBelow(p->Long.DriveCycle_Coef, 0.0);
    lo.DriveCycle_Tol = notBelow(p->Long.DriveCycle_Tol, 0.0);
    lo.DragTorqueBraking = p->Long.DragTorqueBraking;

    // Both controllers on the lite control mode 1, with values from the parameters
    if (p->OperatingMode == 123) {
        drv->Course.State = 1; // the lateral ramp of the lite mode 1
        drv->Course.LiteProf[0] = p->CornerCutCoef;
        drv->Course.LiteProf[1] = p->ApexShiftCoef;
        // Keeps the third value at least 0.5 above the first: with 1.0 and 1.2 given, it becomes
        // 1.5. The longitudinal ramp below follows the same rule.
        drv->Course.LiteProf[2] = std::max(p->CornerCutCoef + 0.5, p->CornerRoundCoef);
        drv->Course.LiteProf[3] = p->Lat.DevMax;
        drv->LongDyn.ControlMode = 1;
        drv->LongDyn.Ramp[0] = p->Long.axMax;
        drv->LongDyn.Ramp[1] = p->Long.axMin;
        drv->LongDyn.Ramp[2] = std::max(p->Long.axMax + 0.5, p->Long.ayMax);
        drv->LongDyn.Ramp[3] = std::fabs(p->Long.DevMax) * 3.6;
        // In this mode the deviations have already gone into the two profiles, so the normal
        // limits are zeroed. The host's values are still in p and are saved from there in
        // PrmGiven.
        lat.DevMax = 0.0;
        lo.DevMax = 0.0;
        drv->PrmWork.ThrottleAmp = drv->PrmWork.BrakeAmp = 1.0;
    }

    drv->PowertrainKind = p->PowertrainKind;
    drv->GearBoxKind = p->GearBoxKind;
    // Kind 1 sets it in any case, kind 2 only when neither the controller dynamics nor the vehicle
    // limits are being learned, and other kinds clear it.
    drv->PrmWork.GearHandling =
        p->GearBoxKind == 1 || (p->GearBoxKind == 2 && !p->Learn.ControllerDyn && !p->Learn.VehicleLimits);

    // Declutching and shifting: gaps of the shift tables take the gear before
    tKVTDrvParamDecShift &ds = drv->DecShift;
    ds.UseBrakePark = p->DecShift.UseBrakePark;
    // Both counts must be settled before the shift tables are filled, as shiftTable and the copy
    // back run up to nFGears.
    ds.nFGears = checkedCount(p->DecShift.nFGears, KVTDRV_NGEARS, "forward gears");
    ds.nBGears = checkedCount(p->DecShift.nBGears, KVTDRV_NGEARS, "backward gears");
    ds.tSwitchGear = p->DecShift.tSwitchGear;
    ds.tSwitchGear_asCoef = p->DecShift.tSwitchGear_asCoef;
    ds.tSSNeutralGear = p->DecShift.tSSNeutralGear;
    ds.nEngineIdle = p->DecShift.nEngineIdle;
    for (ShiftTable table : kShiftTables) {
        shiftTable(p, drv, table);
        // Hands the filled table back to the caller's record, so the host sees the values that
        // replaced its gaps.
        copyRows(ds.nFGears, ds.*table, p->DecShift.*table);
    }

    // Vehicle
    drv->Vehicle.LenFront = std::fabs(p->Vehicle.LenFront);
    drv->Vehicle.LenRear = std::fabs(p->Vehicle.LenRear);
    drv->Vehicle.Mass = std::fabs(p->Vehicle.Mass);
    drv->Vehicle.Izz = std::fabs(p->Vehicle.Izz);
    // The width is the sum of the distances from the driver to both sides: 0.7 and 1.1 give 1.8.
    // The record's own Width is not read here, and ParamGet returns this sum.
    drv->Vehicle.Width = std::fabs(p->Vehicle.Drv2CarEndLeft) + std::fabs(p->Vehicle.Drv2CarEndRight);
    // The car's ends ahead of and behind the driver: the course through pylon gates keeps the
    // whole outline inside them, not only its width.
    drv->Vehicle.Drv2CarEndFront = std::fabs(p->Vehicle.Drv2CarEndFront);
    drv->Vehicle.Drv2CarEndRear = std::fabs(p->Vehicle.Drv2CarEndRear);

    // Learning switches
    tKVTDrvParamLearn &le = drv->Learn;
    learnSwitches(p->Learn, le);
    le.KnowlIdent[sizeof le.KnowlIdent - 1] = '\0';
    le.ResultIdent[sizeof le.ResultIdent - 1] = '\0';
    if (le.MaxSpeed < 0 || le.MaxSpeed > 2) {
        reportParamSet("Wrong value for learn max speed.");
        le.MaxSpeed = 0;
    }
    // Reduced to a sign; 0 counts as positive and gives 1.
    le.WeakSide = le.WeakSide < 0 ? -1 : 1;

    // Vehicle knowledge
    tKVTDrvKnowl &kn = drv->Knowl;
    vehicleKnowlScalars(p->Knowl.Vehicle, kn.Vehicle);

    // Lateral knowledge
    kn.Lat = p->Knowl.Lat;
    kn.Lat.LimitSideSlip = std::fabs(kn.Lat.LimitSideSlip);
    kn.Lat.StWhlAngleMax = steeringLimit(kn.Lat.StWhlAngleMax, "StWhlAngleMax");
    kn.Lat.StWhlAngleVelMax = steeringLimit(kn.Lat.StWhlAngleVelMax, "StWhlAngleVelMax");
    kn.Lat.StWhlAngleAccMax = steeringLimit(kn.Lat.StWhlAngleAccMax, "StWhlAngleAccMax");
    kn.Lat.StWhlTorqueMax = std::fabs(kn.Lat.StWhlTorqueMax);
    kn.Lat.StWhlTorqueVelMax = std::fabs(kn.Lat.StWhlTorqueVelMax);

    // Longitudinal knowledge (the slip table follows below)
    const int nSlip = kn.Long.nSlipMax;
    // A real copy, not a reference. The assignment of the whole structure would otherwise replace
    // the driver's slip table even when Remember is off, so table and count are put aside and
    // restored.
    const auto slip = kn.Long.SlipMax;
    kn.Long = p->Knowl.Long;
    kn.Long.nSlipMax = nSlip;
    kn.Long.SlipMax = slip;
    kn.Long.tActionMin = notBelow(kn.Long.tActionMin, 0.0);
    kn.Long.tStart = notBelow(kn.Long.tStart, 0.0);
    kn.Long.tPreStart = notBelow(kn.Long.tPreStart, 0.0);
    kn.Long.ThrottleVelRelease = std::fabs(kn.Long.ThrottleVelRelease);
    kn.Long.ThrottleVelPush = std::fabs(kn.Long.ThrottleVelPush);
    kn.Long.BrakeVelRelease = std::fabs(kn.Long.BrakeVelRelease);
    kn.Long.BrakeVelPush = std::fabs(kn.Long.BrakeVelPush);
    kn.Long.ActuatorAccMax = std::fabs(kn.Long.ActuatorAccMax);
    // Mode 123 has already set both amplifications to 1.0, and the knowledge values must not
    // overwrite them.
    if (p->OperatingMode != 123) {
        drv->PrmWork.ThrottleAmp = kn.Long.ThrottleAmp;
        drv->PrmWork.BrakeAmp = kn.Long.BrakeAmp;
    }
    le.RaceLearnRate = p->Learn.RaceLearnRate;

    // Gear ratios: the knowledge's counts when it is remembered, else the gearbox's
    if (le.Remember) {
        const int nF = checkedCount(p->Knowl.Vehicle.nFGear, KVTDRV_NGEARS, "forward gear ratios");
        const int nB = checkedCount(p->Knowl.Vehicle.nBGear, KVTDRV_NGEARS, "backward gear ratios");
        gearRatios(p->Knowl.Vehicle, kn.Vehicle, nF, nB);
    } else {
        // Only the counts change their source here; the ratios still come from the knowledge in
        // the record.
        gearRatios(p->Knowl.Vehicle, kn.Vehicle, ds.nFGears, ds.nBGears);
    }

    // Learned characteristics
    checkedCount(p->Learn.nGears, KVTDRV_NGEARS, "learned gear rows");
    learnedScalars(p->Learn, le);
    le.RaceLearnRate = p->Learn.RaceLearnRate;
    perGearRows(p->Learn, le, le.nGears);

    switch (p->OperatingMode) {
    // Modes 601, 602 and 604 take three quarters, a half and a quarter of the default 25.0.
    case 601: drv->PrmWork.tRampOLSteer = 18.75; break;
    case 602: drv->PrmWork.tRampOLSteer = 12.5; break;
    case 604: drv->PrmWork.tRampOLSteer = 6.25; break;
    default: drv->PrmWork.tRampOLSteer = 25.0; break;
    }

    // Maximal slip: only a remembered table is taken
    if (le.Remember) {
        tKVTDrvKnowlLong &pl = p->Knowl.Long;
        checkedCount(pl.nSlipMax, KVTDRV_NSLIPMAX, "slip rows");
        if (pl.nSlipMax == 0)
            reportParamSet("No values defined for SlipMax.");
        if (pl.nSlipMax == 1) {
            // The count is 2 after this call, so the two value columns are copied within the same
            // branch.
            extendOneRow(pl.nSlipMax, pl.SlipMax);
            pl.SlipMax.Long[1] = pl.SlipMax.Long[0];
            pl.SlipMax.Side[1] = pl.SlipMax.Side[0];
        }
        kn.Long.nSlipMax = pl.nSlipMax;
        slipRows(pl.nSlipMax, pl.SlipMax, kn.Long.SlipMax);
    }

    // Speed-dependent limits, kept in single precision
    const auto &pa = p->Knowl.Vehicle.Aero;
    auto &ka = kn.Vehicle.Aero;
    ka.Factor_axAccel = notBelow(pa.Factor_axAccel, 0.01);
    ka.Factor_axDecel = notBelow(pa.Factor_axDecel, 0.01);
    ka.Factor_ay = notBelow(pa.Factor_ay, 0.01);
    ka.n = checkedCount(p->Knowl.Vehicle.Aero.n, KVTDRV_NAERO, "speed-dependent limit rows");
    for (int r = 0; r < ka.n; r++) {
        // The cast drops digits beyond float precision, so ParamGet may return a limit that
        // differs slightly from the one given.
        ka.v[r] = (float)pa.v[r];
        ka.axAccel[r] = (float)pa.axAccel[r];
        ka.axDecel[r] = (float)pa.axDecel[r];
        ka.ay[r] = (float)pa.ay[r];
    }

    // As given, for the way back
    auto &g = drv->PrmGiven;
    // Read from p, whose scalars are still as the host gave them. A StWhlAngleVelMax of -8.7 thus
    // works as 8.7 in the driver but goes back as -8.7.
    g.Long_dtAccBrake = p->Long.dtAccBrake;
    g.DecShift_tSwitchGear = p->DecShift.tSwitchGear;
    g.DecShift_tSwitchGear_asCoef = p->DecShift.tSwitchGear_asCoef;
    g.DecShift_tSSNeutralGear = p->DecShift.tSSNeutralGear;
    g.Long_DevMax = p->Long.DevMax;
    g.Lat_DevMax = p->Lat.DevMax;
    g.StWhlAngleVelMax = p->Knowl.Lat.StWhlAngleVelMax;
    g.StWhlAngleAccMax = p->Knowl.Lat.StWhlAngleAccMax;
    g.tActionMin = p->Knowl.Long.tActionMin;
    g.ThrottleVelRelease = p->Knowl.Long.ThrottleVelRelease;
    g.ThrottleVelPush = p->Knowl.Long.ThrottleVelPush;
    g.BrakeVelRelease = p->Knowl.Long.BrakeVelRelease;
    g.BrakeVelPush = p->Knowl.Long.BrakeVelPush;
    g.ActuatorAccMax = p->Knowl.Long.ActuatorAccMax;

    drv->Traffic = p->Traffic;
    // The count is checked while the arguments are evaluated, so it is within capacity before any
    // row is copied.
    junctionRows(p->Junction, drv->Junction, checkedCount(p->Junction.No, KVTDRV_NJUNCTION, "junctions"));
}

void KVTDrv_ParamGet(tKVTDrvDr *driver, tKVTDrvParam *p, int control, int knowledge, void *)
{
    if (driver == nullptr || p == nullptr)
        return;
    const auto *drv = reinterpret_cast<const tKVTDrv *>(driver);
    const auto &g = drv->PrmGiven;
    if (drv->OperatingMode == 1003)
        sizeReport("KVTDrv_ParamGet", drv);
    // Any nonzero request returns the switches, but the two blocks below need exactly 1. A value
    // of 2 gives no more than the switches, the traffic data and the junctions.
    if (control != 0 || knowledge != 0)
        learnSwitches(drv->Learn, p->Learn);

    if (control == 1) {
        std::memcpy(p->FName, drv->DrvFName, sizeof p->FName);
        p->FName[sizeof p->FName - 1] = '\0';
        controlFields(*drv, *p);

        p->Lat = drv->Lat;
        p->Lat.DevMax = g.Lat_DevMax;

        // The assignment of the whole structure would replace all rows, so the caller's table is
        // set aside, put back and then overwritten only up to the driver's count.
        const auto ggKept = p->Long.GGExp; // rows beyond the count stay as they were
        p->Long = drv->Long;
        p->Long.GGExp = ggKept;
        ggRows(drv->Long.nGGExp, drv->Long.GGExp, p->Long.GGExp);
        p->Long.dtAccBrake = g.Long_dtAccBrake;
        p->Long.DevMax = g.Long_DevMax;

        p->PowertrainKind = drv->PowertrainKind;
        p->GearBoxKind = drv->GearBoxKind;

        tKVTDrvParamDecShift &ds = p->DecShift;
        ds.UseBrakePark = drv->DecShift.UseBrakePark;
        ds.nFGears = drv->DecShift.nFGears;
        ds.nBGears = drv->DecShift.nBGears;
        ds.tSwitchGear = g.DecShift_tSwitchGear;
        ds.tSwitchGear_asCoef = g.DecShift_tSwitchGear_asCoef;
        ds.tSSNeutralGear = g.DecShift_tSSNeutralGear;
        ds.nEngineIdle = drv->DecShift.nEngineIdle;
        // Uses the forward gear count just written to the record; elements from that count on keep
        // the caller's contents.
        for (ShiftTable table : kShiftTables)
            copyRows(ds.nFGears, drv->DecShift.*table, ds.*table);

        p->Vehicle.LenFront = drv->Vehicle.LenFront;
        p->Vehicle.LenRear = drv->Vehicle.LenRear;
        p->Vehicle.Mass = drv->Vehicle.Mass;
        p->Vehicle.Izz = drv->Vehicle.Izz;
        p->Vehicle.Width = drv->Vehicle.Width;
    }

    if (knowledge == 1) {
        tKVTDrvKnowl &k = p->Knowl;
        k.Lat = drv->Knowl.Lat;
        k.Lat.StWhlAngleVelMax = g.StWhlAngleVelMax;
        k.Lat.StWhlAngleAccMax = g.StWhlAngleAccMax;

        // The caller's slip rows are kept through the assignment of the whole structure, as with
        // the exponent table above.
        const auto slipKept = k.Long.SlipMax;
        k.Long = drv->Knowl.Long;
        k.Long.SlipMax = slipKept;
        k.Long.tActionMin = g.tActionMin;
        k.Long.ThrottleVelRelease = g.ThrottleVelRelease;
        k.Long.ThrottleVelPush = g.ThrottleVelPush;
        k.Long.BrakeVelRelease = g.BrakeVelRelease;
        k.Long.BrakeVelPush = g.BrakeVelPush;
        k.Long.ActuatorAccMax = g.ActuatorAccMax;
        // Must follow that assignment, which brings in the driver's raw row count; this call
        // replaces it with the number of rows really handed out.
        slipTableOut(drv->Knowl.Long, k.Long);

        vehicleKnowlScalars(drv->Knowl.Vehicle, k.Vehicle);
        gearRatios(drv->Knowl.Vehicle, k.Vehicle, drv->Knowl.Vehicle.nFGear, drv->Knowl.Vehicle.nBGear);

        learnedScalars(drv->Learn, p->Learn);
        perGearRows(drv->Learn, p->Learn, drv->Learn.nGears);

        const auto &da = drv->Knowl.Vehicle.Aero;
        auto &pa = k.Vehicle.Aero;
        pa.n = da.n;
        pa.Factor_axAccel = da.Factor_axAccel;
        pa.Factor_axDecel = da.Factor_axDecel;
        pa.Factor_ay = da.Factor_ay;
        copyRows(da.n, da.v, pa.v);
        copyRows(da.n, da.axAccel, pa.axAccel);
        copyRows(da.n, da.axDecel, pa.axDecel);
        copyRows(da.n, da.ay, pa.ay);
    }

    // Traffic data and junctions go out on every call with valid pointers, whatever control and
    // knowledge ask for.
    p->Traffic = drv->Traffic;
    junctionRows(drv->Junction, p->Junction, drv->Junction.No);
}

} // extern "C"
