// DriverPrm.cpp — the driver's parameters: the library hands its record with its own defaults to
// the host, which sets the defaults that depend on the vehicle, reads the test run's "Driver." keys
// over them (converted to SI units), lets the vehicle's configuration override the drivetrain data
// and derives the learning switches of the record `driver`.
#include "DriverPriv.h"

#include "CarRecord.h"
#include "DrivMan.h"
#include "InfoUtils.h"
#include "Log.h"
#include "ParamGet.h"
#include "PathUtils.h"
#include "SimCore.h"
#include "Vehicle.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace drvhost;

// Matched whole and with upper and lower case by identSupported.
constexpr const char *kIdentNames[] = {"KVTDriver", "KVT-DRIVER"};

// Reads one key group of the record; every key's default is the field's value when it is read.
class Reader {
public:
    // Does not own the infofile, which must outlive the reader.
    explicit Reader(tInfos *inf) : inf_(inf) {}

    // The record is in SI units and the key is not, so the field is divided by factor to serve as
    // the default and the result is multiplied by it. A DevMax of 2.5 m/s stands as 9 km/h; a key
    // value of 18 then gives 5 m/s.
    void num(const char *key, double &v, double factor = 1.0) { v = iGetDblOpt(inf_, key, v / factor) * factor; }
    void num(const char *key, int &v) { v = iGetIntOpt(inf_, key, v); }

    // A table of ncols columns; at most maxRows rows are kept. The rows kept (0 when absent), the
    // values column after column in the buffer.
    int table(const char *key, int ncols, int maxRows)
    {
        // Replaces the table read before, so its values must be taken out before the next call.
        // rows_ keeps the full row count, while the return value is limited to what the
        // destination holds.
        int rows = 0;
        tab_.reset(iGetTableOpt2(inf_, key, nullptr, ncols, &rows));
        rows_ = tab_ != nullptr ? rows : 0;
        return std::min(rows_, maxRows);
    }
    // The stride is the full number of rows, not the number kept: of 40 rows with 32 kept, column
    // 1 still begins at element 40. Neither index is checked, so callers stay below the count
    // table() returned.
    double at(int col, int row) const { return tab_.get()[col * rows_ + row]; }

private:
    // The table comes from malloc, so it must go back through free and not through delete.
    struct Free {
        void operator()(double *p) const { free(p); }
    };
    tInfos *inf_;
    std::unique_ptr<double, Free> tab_;
    int rows_ = 0;
};

// A table value as an int; NaN and values beyond the int range are cut.
int cutToInt(double v)
{
    // A NaN is the one value unequal to itself and becomes 0. The limits lie inside the int range,
    // because converting a double beyond it is undefined; 2.7 becomes 2.
    return v == v ? (int)std::clamp(v, -1e9, 1e9) : 0;
}

// A list of one column into values 1.. (ratios) or 0.. of a per-gear array.
template <size_t N> int column(Reader &r, const char *key, double (&dest)[N], int maxRows, double factor, int first = 0)
{
    // Limited by maxRows and by the room behind first, so a long list in the file cannot run over
    // the array. An absent key gives 0 and leaves the destination as it was, which keeps the
    // defaults.
    const int n = std::min(r.table(key, 1, maxRows), (int)N - first);
    for (int i = 0; i < n; i++)
        dest[first + i] = r.at(0, i) * factor;
    return n;
}

// Two columns, row i into entry first + i of both arrays.
template <size_t N>
int columns2(Reader &r, const char *key, double (&a)[N], double (&b)[N], double fa, double fb, int first = 0)
{
    // Same limits as column(), for pairs such as engine speed and torque; fa and fb convert the
    // two columns separately.
    const int n = std::min(r.table(key, 2, KVTDRV_NGEARS), (int)N - first);
    for (int i = 0; i < n; i++) {
        a[first + i] = r.at(0, i) * fa;
        b[first + i] = r.at(1, i) * fb;
    }
    return n;
}

// The base of the driver model's files (course, speed profile) for a result path without its
// extension: beside it, the name Driver.DrvFName gives followed by what the result's name has
// behind the test run's name (the start time, a number): "Lap_093000_001.sdc" beside
// "Lap_093000_001.erg". Results named without time give the name alone.
std::string courseBase(const std::string &result, const std::string &name)
{
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0: dir is then empty and base
    // the whole name.
    const size_t slash = result.find_last_of('/');
    const std::string dir = result.substr(0, slash + 1), base = result.substr(slash + 1);
    const std::string run = SimCore_GetOutFName() != nullptr ? SimCore_GetOutFName() : "";
    // rfind with position 0 is a "starts with" test. For the run "Lap", the base "Lap_093000_001"
    // leaves "093000_001", so the name "Course" becomes "Course_093000_001". A base that does not
    // start with the run's name is appended whole.
    const std::string stamp = !run.empty() && base.rfind(run + "_", 0) == 0 ? base.substr(run.size() + 1) : base;
    // When the result carries nothing but the run's name, nothing is appended.
    return dir + name + (base == run ? "" : "_" + stamp);
}

// A result name beside which course files lie already (of a run without results, of a
// "-dump-dict" call) is passed over; a link or FIFO there is no run's, and is replaced or refused
// when the file is written.
int courseTaken(const char *result, void *name)
{
    // Called back by SimCore_ClaimOutPath with the key besideResults passes, a std::string.
    // Returning 1 rejects the candidate, 0 accepts it.
    const std::string base = courseBase(result, *static_cast<const std::string *>(name));
    struct stat st;
    for (const char *ext : {".sdc", ".sdv"})
        if (lstat((base + ext).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return 1;
    return 0;
}

// The course files take the name of the run's own result file, which the run claims now (the
// course is written before the results begin): runs started in the same second get a name each,
// as their result files do. The directory is made here. Empty when no result path is known.
std::string besideResults(const std::string &name, bool written)
{
    // A copy that can be changed, because the callback's argument is a plain void pointer.
    std::string key = name;
    // A name is claimed only when course files will be written; otherwise the initial path is
    // looked up and nothing is reserved or created.
    const char *result = written ? SimCore_ClaimOutPath(courseTaken, &key) : SimCore_GetInitialOutPath();
    // A result path without a directory counts as unknown, and the caller then keeps the path it
    // built itself.
    if (result == nullptr || std::strchr(result, '/') == nullptr)
        return "";
    const std::string candidate = courseBase(result, name);
    if (written && PathCreateWOFN(candidate.c_str()) != 0) {
        LogErrF(EC_Init, "Driver.DrvFName: can't create the directory of '%s'", candidate.c_str());
        return "";
    }
    return candidate;
}

void readTop(Reader &r, tInfos *inf, tKVTDrvParam *p)
{
    // Fields without a key keep the value they had on entry, from the library, hostDefaults or
    // vehicleDefaults. OutSdcv has to be read before the file name below, because it decides
    // whether a result name is claimed.
    r.num("Driver.MultiStep", p->MultiStep);
    r.num("Driver.OperatingMode", p->OperatingMode);
    r.num("Driver.CheckIFData", p->CheckIFData);
    r.num("Driver.AccTStep", p->AccTStep);
    r.num("Driver.OutSdcv", p->OutSdcv);
    r.num("Driver.VehicleClass", p->VehicleClass);
    r.num("Driver.tStartActivity", p->tStartActivity);
    // The path from pathBelow is the fallback; the place beside the results replaces it when
    // besideResults finds one. A name that pathBelow refuses leaves FName empty.
    const char *fname = iGetStrOpt(inf, "Driver.DrvFName", "");
    std::string path;
    if (fname != nullptr && *fname != '\0' && pathBelow(path, "", "Driver.DrvFName", fname)) {
        if (const std::string beside = besideResults(fname, p->OutSdcv != 0); !beside.empty())
            path = beside;
        // A name cut to the field would put the course files (".sdc.info" the longest ending they
        // add) somewhere the user did not ask for.
        constexpr size_t kLongestEnding = sizeof ".sdc.info" - 1;
        // Nine characters are held back for the ending, and ">=" leaves room for the closing zero:
        // a field of 256 bytes would take a path of up to 246 characters. A longer one is logged
        // and FName is not set.
        if (path.size() + kLongestEnding >= sizeof p->FName)
            LogErrF(EC_Init, "Driver.DrvFName: the path '%.60s...' (%zu characters) is too long: at most %zu",
                    path.c_str(), path.size(), sizeof p->FName - 1 - kLongestEnding);
        else
            snprintf(p->FName, sizeof p->FName, "%s", path.c_str());
    }
    // Must be read before readLearn and readKnowl, which take over learned values only when it is
    // not 0.
    r.num("Driver.Learn.Remember", p->Learn.Remember);
    r.num("Driver.IdentifyEndofCourse", p->IdentifyEndofCourse);
    r.num("Driver.LapDriving", p->LapDriving);
    r.num("Driver.CornerCutCoef", p->CornerCutCoef);
    r.num("Driver.ApexShiftCoef", p->ApexShiftCoef);
    r.num("Driver.CornerRoundCoef", p->CornerRoundCoef);
    r.num("Driver.CourseShapeCoef", p->CourseShapeCoef);
    r.num("Driver.PylonShiftFdCoef", p->PylonShiftFdCoef);
    r.num("Driver.PylonShiftBkCoef", p->PylonShiftBkCoef);
    // Set to 0 without a key of its own, so the library's default does not apply.
    p->LaneLineCoef = 0;
}

void readLat(Reader &r, tKVTDrvParamLat &l)
{
    // Angles are given in degrees and kept in radians; times, deviations and coefficients pass
    // without a factor.
    r.num("Driver.Lat.Disabled", l.Disabled);
    r.num("Driver.Lat.SteerByTorque", l.SteerByTorque);
    r.num("Driver.Lat.RiderRollType", l.RiderRollType);
    r.num("Driver.Lat.TolDriveContraCourse", l.TolDriveContraCourse);
    r.num("Driver.Lat.DevMax", l.DevMax);
    r.num("Driver.Lat.tReact", l.tReact);
    r.num("Driver.Lat.DevProReact", l.DevProReact);
    r.num("Driver.Lat.tDwell", l.tDwell);
    r.num("Driver.Lat.StAHandOverHand", l.StAHandOverHand, kDeg2Rad);
    r.num("Driver.Lat.tHandOverHand", l.tHandOverHand);
    r.num("Driver.Lat.AccuracyCoef", l.AccuracyCoef);
    r.num("Driver.Lat.StTrqRequestSensitivity", l.StTrqRequestSensitivity);
    r.num("Driver.Lat.StTrqRequestCompCoef", l.StTrqRequestCompCoef);
}

void readLong(Reader &r, tInfos *inf, tKVTDrvParamLong &l)
{
    r.num("Driver.Long.Active", l.Active);
    // The whole table is replaced or none of it: when the key is absent, the single row from
    // hostDefaults stays with its count. Speeds come in km/h.
    if (const int n = r.table("Driver.Long.GGExp", 3, KVTDRV_NGGEXP); n > 0) {
        for (int i = 0; i < n; i++) {
            l.GGExp.v[i] = (float)(r.at(0, i) * kKmh2ms);
            l.GGExp.Acc[i] = (float)r.at(1, i);
            l.GGExp.Brake[i] = (float)r.at(2, i);
        }
        l.nGGExp = n;
    }
    r.num("Driver.Long.TractionControl", l.TractionControl);
    r.num("Driver.Long.DrivMaxSpeed", l.DrivMaxSpeed);
    r.num("Driver.Long.SpeedFromRoad", l.SpeedFromRoad);
    r.num("Driver.Long.LatInclFromRoad", l.LatInclFromRoad);
    // The driver record keeps this one in km/h, as read; the library's field below gets m/s.
    driver.CruisingSpeed = iGetDblOpt(inf, "Driver.Long.CruisingSpeed", 0.0);
    driver.ModelCheckRun = AppStartInfo.ModelCheckMode != 0;
    // A model check takes the speed from the test run's key, where an absent key gives 0. Other
    // runs take it from the simulation parameters and do not pass the test run's value to the
    // library here. 90 km/h becomes 25 m/s.
    l.CruisingSpeed =
        (driver.ModelCheckRun ? driver.CruisingSpeed
                              : iGetDblOpt(SimCore.SimParam, "DrivMan.InitialCruisingSpeed_kmh", 499.99999999999994)) *
        kKmh2ms;
    r.num("Driver.Long.dtAccBrake", l.dtAccBrake);
    r.num("Driver.Long.dtAccBrakeKind", l.dtAccBrakeKind);
    r.num("Driver.Long.axMax", l.axMax);
    r.num("Driver.Long.axMin", l.axMin);
    // The driving characteristic in the driver record gets the same lower acceleration limit, so
    // this line has to follow the reading of axMin.
    driver.ReCon.DriveChar.axMin = l.axMin;
    r.num("Driver.Long.ayMax", l.ayMax);
    r.num("Driver.Long.DevMax", l.DevMax, kKmh2ms);
    r.num("Driver.Long.tReact", l.tReact);
    r.num("Driver.Long.SmoothCoef", l.SmoothCoef);
    r.num("Driver.Long.SmoothThrottleLimit", l.SmoothThrottleLimit);
    r.num("Driver.Long.AccuracyCoef", l.AccuracyCoef);
    r.num("Driver.Long.Road3DRedCoef", l.Road3DRedCoef);
    r.num("Driver.Long.Rally_BrakeSlipCoef", l.Rally_BrakeSlipCoef);
    r.num("Driver.Long.Rally_SideSlipCoef", l.Rally_SideSlipCoef);
    r.num("Driver.Long.Rally_Active", l.Rally_Active);
    r.num("Driver.Long.DriveCycle_Coef", l.DriveCycle_Coef);
    r.num("Driver.Long.DriveCycle_Tol", l.DriveCycle_Tol, kKmh2ms);
    r.num("Driver.Long.DragTorqueBraking", l.DragTorqueBraking);
}

void readShiftAndVehicle(Reader &r, tKVTDrvParam *p)
{
    tKVTDrvParamDecShift &d = p->DecShift;
    r.num("Driver.DecShift.UseBrakePark", d.UseBrakePark);
    r.num("Driver.DecShift.tSwitchGear", d.tSwitchGear);
    r.num("Driver.DecShift.tSwitchGear_asCoef", d.tSwitchGear_asCoef);
    r.num("Driver.DecShift.tSSNeutralGear", d.tSSNeutralGear);
    r.num("Driver.DecShift.nEngineIdle", d.nEngineIdle, kRpm2Rad);
    // Gear 1 goes to element 0 here, unlike the learned lists, which start at element 1.
    // VQ2DriverLitePrm shifts these limits by one when it copies them.
    columns2(r, "Driver.DecShift.nEngine.Limits", d.nEngineMin, d.nEngineMax, kRpm2Rad, kRpm2Rad);
    columns2(r, "Driver.DecShift.nEngine.Shift", d.nEngineUpShift, d.nEngineDownShift, kRpm2Rad, kRpm2Rad);
    r.num("Driver.DecShift.nFGears", d.nFGears);
    // The count later bounds copies out of the gear arrays, so a value from the file is limited at
    // once: 40 becomes kMaxLibGears, -1 becomes 0.
    d.nFGears = std::clamp(d.nFGears, 0, kMaxLibGears);
    // Only a first value: when learned data is taken over, the length of the ayMax list replaces
    // it.
    p->Learn.nGears = d.nFGears;
    r.num("Driver.DecShift.nBGears", d.nBGears);
    d.nBGears = std::clamp(d.nBGears, 0, kMaxLibGears);
    tKVTDrvParamVehicle &v = p->Vehicle;
    r.num("Driver.Vehicle.LenFront", v.LenFront);
    r.num("Driver.Vehicle.LenRear", v.LenRear);
    r.num("Driver.Vehicle.Width", v.Width);
    r.num("Driver.Vehicle.Mass", v.Mass);
    r.num("Driver.Vehicle.Izz", v.Izz);
    r.num("Driver.Vehicle.Drv2CarEndFront", v.Drv2CarEndFront);
    r.num("Driver.Vehicle.Drv2CarEndRear", v.Drv2CarEndRear);
    r.num("Driver.Vehicle.Drv2CarEndLeft", v.Drv2CarEndLeft);
    r.num("Driver.Vehicle.Drv2CarEndRight", v.Drv2CarEndRight);
}

void readLearn(Reader &r, tKVTDrvParamLearn &l)
{
    r.num("Driver.Learn.VehicleLimits", l.VehicleLimits);
    r.num("Driver.Learn.ControllerDyn", l.ControllerDyn);
    r.num("Driver.Learn.NoLaDy", l.NoLaDy);
    r.num("Driver.Learn.MaxSpeed", l.MaxSpeed);
    // Learning the maximum speed excludes the other two kinds, whatever their keys say.
    // Driver_Prm_Read_Wrap relies on this when it derives its learning switches.
    if (l.MaxSpeed != 0)
        l.VehicleLimits = l.ControllerDyn = 0;
    r.num("Driver.Learn.KnowlFlag", l.KnowlFlag);
    r.num("Driver.Learn.MinimizeYFlag", l.MinimizeYFlag);
    r.num("Driver.Learn.RaceLearnRate", l.RaceLearnRate);
    r.num("Driver.Learn.WeakSide", l.WeakSide);
    // Learned values count only with Remember set; otherwise the keys of a copied block are passed
    // over.
    if (l.Remember != 0) {
        r.num("Driver.Learn.JerkYRed", l.JerkYRed);
        r.num("Driver.Learn.PT_Kind", l.PT_Kind);
        column(r, "Driver.Learn.PT_SlipMax", l.PT_SlipMax, 4, 0.01);
        r.num("Driver.Learn.PT_h_COG", l.PT_h_COG);
        r.num("Driver.Learn.nEngineIdle", l.nEngineIdle, kRpm2Rad);
        r.num("Driver.Learn.nEngineMax", l.nEngineMax, kRpm2Rad);
        r.num("Driver.Learn.vIdle", l.vIdle, kKmh2ms);
        r.num("Driver.Learn.vMax", l.vMax, kKmh2ms);
        // Read as doubles and then cut, so a value with decimals or far out of range still gives a
        // defined gear number.
        double g2 = l.G2GearNo, g3 = l.G3GearNo;
        r.num("Driver.Learn.G2GearNo", g2);
        r.num("Driver.Learn.G3GearNo", g3);
        l.G2GearNo = cutToInt(g2);
        l.G3GearNo = cutToInt(g3);
        r.num("Driver.Learn.vG2nEng025", l.vG2nEng025, kKmh2ms);
        r.num("Driver.Learn.vG2nEng075", l.vG2nEng075, kKmh2ms);
        r.num("Driver.Learn.axBra_vG2nEng05", l.axBra_vG2nEng05);
        r.num("Driver.Learn.axAccG2", l.axAccG2);
        r.num("Driver.Learn.axDragG1", l.axDragG1);
        r.num("Driver.Learn.tYawPro_YawAcc", l.tYawPro_YawAcc, kDeg2Rad);
        r.num("Driver.Learn.tYawPro_StWhlA", l.tYawPro_StWhlA, kDeg2Rad);
        // The learned lists hold gear 1 in their first row (the library's entry g holds gear g).
        column(r, "Driver.Learn.vnEng05", l.vnEng05, KVTDRV_NGEARS, kKmh2ms, 1);
        column(r, "Driver.Learn.axAccMax", l.axAccMax, KVTDRV_NGEARS, 1.0, 1);
        // This list alone sets the number of learned gears; the other lists may be shorter or
        // longer without changing it.
        if (const int n = column(r, "Driver.Learn.ayMax", l.ayMax, KVTDRV_NGEARS, 1.0, 1); n > 0)
            l.nGears = n;
        column(r, "Driver.Learn.StWhlA_ayMax", l.StWhlA_ayMax, KVTDRV_NGEARS, kDeg2Rad, 1);
        columns2(r, "Driver.Learn.Engine.TrqMax", l.N_MEngMax, l.MEngMax, kRpm2Rad, 1.0, 1);
        // The file has kW, the record W: 150 becomes 150000.
        columns2(r, "Driver.Learn.Engine.PwrMax", l.N_PEngMax, l.PEngMax, kRpm2Rad, 1000.0, 1);
        columns2(r, "Driver.Learn.nEngine.MaxSpeed", l.NEngMin_S, l.NEngMax_S, kRpm2Rad, kRpm2Rad, 1);
        columns2(r, "Driver.Learn.nEngine.Standard", l.NEngMin_N, l.NEngMax_N, kRpm2Rad, kRpm2Rad, 1);
    }
    // The key has the opposite sense of the field, so the default is negated before reading and
    // the result afterwards. NoLearnNEng_S = 0 gives a default of 1, and a key value of 0 sets the
    // field to 1.
    int nengS = !l.NoLearnNEng_S;
    r.num("Driver.Learn.NEng_S", nengS);
    l.NoLearnNEng_S = nengS == 0;
}

void readKnowl(Reader &r, int remember, tKVTDrvKnowl &k)
{
    tKVTDrvKnowlLat &lat = k.Lat;
    // The steering limits describe the vehicle or the person rather than something learned, so
    // they are read whatever Remember says.
    r.num("Driver.Knowl.Lat.StWhlAngleMax", lat.StWhlAngleMax, kDeg2Rad);
    r.num("Driver.Knowl.Lat.StWhlAngleVelMax", lat.StWhlAngleVelMax, kDeg2Rad);
    r.num("Driver.Knowl.Lat.StWhlAngleAccMax", lat.StWhlAngleAccMax, kDeg2Rad);
    r.num("Driver.Knowl.Lat.StWhlTorqueMax", lat.StWhlTorqueMax);
    r.num("Driver.Knowl.Lat.StWhlTorqueVelMax", lat.StWhlTorqueVelMax);
    if (remember != 0) {
        r.num("Driver.Knowl.Lat.LimitSideSlip", lat.LimitSideSlip, kDeg2Rad);
        r.num("Driver.Knowl.Lat.tPreview", lat.tPreview);
        r.num("Driver.Knowl.Lat.tYawPro", lat.tYawPro);
        r.num("Driver.Knowl.Lat.tPreDyn", lat.tPreDyn);
        r.num("Driver.Knowl.Lat.StWhlTorqueAmplify", lat.StWhlTorqueAmplify);
        r.num("Driver.Knowl.Lat.StWhlTorqueAmplifyC", lat.StWhlTorqueAmplifyC);
        r.num("Driver.Knowl.Lat.StWhlTorqueAmplifyV", lat.StWhlTorqueAmplifyV);
        r.num("Driver.Knowl.Lat.RiderRollAmplify", lat.RiderRollAmplify);
    }
    tKVTDrvKnowlLong &lg = k.Long;
    r.num("Driver.Knowl.Long.tActionMin", lg.tActionMin);
    if (remember != 0) {
        r.num("Driver.Knowl.Long.tStart", lg.tStart);
        r.num("Driver.Knowl.Long.tPreStart", lg.tPreStart);
        r.num("Driver.Knowl.Long.StartRpmOffset", lg.StartRpmOffset, kRpm2Rad);
        r.num("Driver.Knowl.Long.dtSwitchGear", lg.dtSwitchGear);
        r.num("Driver.Knowl.Long.AccPosMax", lg.AccPosMax);
        r.num("Driver.Knowl.Long.BrakePedalFMax", lg.BrakePedalFMax);
        r.num("Driver.Knowl.Long.BrakeLeverFMax", lg.BrakeLeverFMax);
        r.num("Driver.Knowl.Long.ThrottleVelRelease", lg.ThrottleVelRelease);
        r.num("Driver.Knowl.Long.ThrottleVelPush", lg.ThrottleVelPush);
        r.num("Driver.Knowl.Long.BrakeVelRelease", lg.BrakeVelRelease);
        r.num("Driver.Knowl.Long.BrakeVelPush", lg.BrakeVelPush);
        r.num("Driver.Knowl.Long.ActuatorAccMax", lg.ActuatorAccMax);
        r.num("Driver.Knowl.Long.ThrottleAmp", lg.ThrottleAmp);
        r.num("Driver.Knowl.Long.BrakeAmp", lg.BrakeAmp);
        r.num("Driver.Knowl.Long.ClutchAmp", lg.ClutchAmp);
        r.num("Driver.Knowl.Long.tPreviewAcc", lg.tPreviewAcc);
        r.num("Driver.Knowl.Long.tPreviewBra", lg.tPreviewBra);
        r.num("Driver.Knowl.Long.tPreEngDyn", lg.tPreEngDyn);
        r.num("Driver.Knowl.Long.tPreBraDyn", lg.tPreBraDyn);
        r.num("Driver.Knowl.Long.tPreEngDead", lg.tPreEngDead);
        r.num("Driver.Knowl.Long.tPreBraDead", lg.tPreBraDead);
        if (const int n = r.table("Driver.Knowl.Long.SlipMax", 3, KVTDRV_NGEARS); n > 0) {
            for (int i = 0; i < n; i++) {
                lg.SlipMax.v[i] = (float)(r.at(0, i) * kKmh2ms);
                lg.SlipMax.Long[i] = (float)(r.at(1, i) * 0.01);
                lg.SlipMax.Side[i] = (float)(r.at(2, i) * kDeg2Rad);
            }
            lg.nSlipMax = n;
        }
    }
    tKVTDrvKnowlVehicle &v = k.Vehicle;
    if (remember != 0) {
        r.num("Driver.Knowl.Vehicle.xJerkMax", v.xJerkMax);
        r.num("Driver.Knowl.Vehicle.yJerkMax", v.yJerkMax);
        r.num("Driver.Knowl.Vehicle.psiJerkMax", v.psiJerkMax, kDeg2Rad);
        r.num("Driver.Knowl.Vehicle.t_TPacc", v.t_TPacc);
        r.num("Driver.Knowl.Vehicle.LimitSpeed", v.LimitSpeed, kKmh2ms);
        r.num("Driver.Knowl.Vehicle.iDiff", v.iDiff);
        r.num("Driver.Knowl.Vehicle.rWheel", v.rWheel);
        // The gear count changes only together with a list from the file; without one both keep
        // their earlier values.
        if (const int n = column(r, "Driver.Knowl.Vehicle.iFGear", v.iFGear, KVTDRV_NGEARS, 1.0, 1); n > 0)
            v.nFGear = n;
        if (const int n = column(r, "Driver.Knowl.Vehicle.iBGear", v.iBGear, KVTDRV_NGEARS, 1.0, 1); n > 0)
            v.nBGear = n;
        r.num("Driver.Knowl.Vehicle.Aero.Factor_axAccel", v.Aero.Factor_axAccel);
        r.num("Driver.Knowl.Vehicle.Aero.Factor_axDecel", v.Aero.Factor_axDecel);
        r.num("Driver.Knowl.Vehicle.Aero.Factor_ay", v.Aero.Factor_ay);
        if (const int n = r.table("Driver.Knowl.Vehicle.Aero", 4, KVTDRV_NAERO); n > 0) {
            int taken = 0;
            for (int i = 0; i < n; i++) {
                const double speed = r.at(0, i) * kKmh2ms;
                // Keeps the speeds from falling. The first row is taken as it is; after that a
                // smaller speed, or a NaN, ends the table. Speeds of 50, 100, 80 and 120 km/h
                // leave two rows, and equal neighbours are allowed.
                if (taken > 0 && !(speed >= v.Aero.v[taken - 1]))
                    break;
                v.Aero.v[taken] = speed;
                v.Aero.axAccel[taken] = r.at(1, i);
                v.Aero.axDecel[taken] = r.at(2, i);
                v.Aero.ay[taken] = r.at(3, i);
                taken++;
            }
            // Set to the rows taken, not to the rows read, so nothing behind the cut is used.
            v.Aero.n = taken;
        }
    }
}

void readJunctionTrafficLua(Reader &r, tInfos *inf, tKVTDrvParam *p)
{
    tKVTDrvParamJunction &j = p->Junction;
    r.num("Driver.Junction.No", j.No);
    r.num("Driver.Junction.LapDriving", j.LapDriving);
    const int nDir = r.table("Driver.Junction.Dir", 1, KVTDRV_NJUNCTION);
    for (int i = 0; i < nDir; i++)
        j.Dir[i] = cutToInt(r.at(0, i));
    const int nIn = column(r, "Driver.Junction.s_in", j.s_in, KVTDRV_NJUNCTION, 1.0);
    const int nOut = column(r, "Driver.Junction.s_out", j.s_out, KVTDRV_NJUNCTION, 1.0);
    // No junction may lack its entry or exit station, so the shortest of the three counts wins: No
    // = 5 with four s_in and three s_out gives 3. A missing list or a negative number gives 0.
    j.No = std::max(0, std::min({j.No, nIn, nOut}));

    tKVTDrvParamTraffic &t = p->Traffic;
    r.num("Driver.Traffic.TimeGapMin", t.TimeGapMin);
    r.num("Driver.Traffic.TimeGapMax", t.TimeGapMax);
    r.num("Driver.Traffic.DistMin", t.DistMin);
    r.num("Driver.Traffic.DistMax", t.DistMax);
    r.num("Driver.Traffic.EcoCoef", t.EcoCoef);
    r.num("Driver.Traffic.Overtake_Rate", t.Overtake_Rate);
    r.num("Driver.Traffic.Overtake_dSpeedMin", t.Overtake_dSpeedMin, kKmh2ms);

    const char *lua = iGetStrOpt(inf, "Driver.LuaIF.FName", "");
    if (lua != nullptr && *lua != '\0')
        snprintf(p->LuaIF.FName, sizeof p->LuaIF.FName, "%s", lua);
    // One text can name several functions, in any order and with any separator, because each name
    // is only searched for inside it: "ManipAxy ManipSteer" sets two flags and raises nFunc by 2.
    const std::string fn = iGetStrOpt(inf, "Driver.LuaIF.Function", "");
    const struct {
        const char *name;
        int &flag;
    } funcs[] = {{"ManipAxy", p->LuaIF.ManipAxy},
                 {"ManipSteer", p->LuaIF.ManipSteer},
                 {"ManipSDCV", p->LuaIF.ManipSDCV},
                 {"TestFunc", p->LuaIF.TestFunc}};
    for (const auto &f : funcs)
        if (fn.find(f.name) != std::string::npos) {
            f.flag = 1;
            p->LuaIF.nFunc++;
        }
}

// Host defaults of the record, before the keys are read.
void hostDefaults(tKVTDrvParam *p)
{
    // Runs before the keys are read, so anything set here can be overridden by the test run.
    // Fields not mentioned keep the library's own defaults.
    p->FName[0] = p->FName2[0] = p->FName3[0] = p->FName4[0] = '\0';
    p->MultiStep = 2;
    p->OperatingMode = 0;
    p->CheckIFData = 0;
    p->AccTStep = 1;
    p->OutSdcv = 0;
    p->tStartActivity = 0;
    p->IdentifyEndofCourse = 0;
    p->LapDriving = 1;
    p->Lat.Disabled = 0;
    p->Long.Active = 1;
    p->Long.SpeedFromRoad = 2;
    p->Long.LatInclFromRoad = 1;
    // One row only: 1.5 for both accelerating and braking, at 10 km/h.
    p->Long.nGGExp = 1;
    p->Long.GGExp.v[0] = 2.7777777f;
    p->Long.GGExp.Acc[0] = p->Long.GGExp.Brake[0] = 1.5f;
    p->Knowl.Long.BrakePedalFMax = p->Knowl.Long.BrakeLeverFMax = 1;
    p->Knowl.Long.tStart = 0;
    p->GearBoxKind = 1;
    p->PowertrainKind = 0;
    p->DecShift.nFGears = 5;
    tKVTDrvParamLearn &l = p->Learn;
    // Motorcycles take over learned data unless the test run says otherwise; other vehicles need
    // the key.
    l.Remember = isMCycle() ? 1 : 0;
    l.VehicleLimits = l.ControllerDyn = l.NoLaDy = l.MaxSpeed = 0;
    l.KnowlFlag = 1;
    l.MinimizeYFlag = 1;
    // For a truck either an entry in Vehicle_nAxle or a body mass from 3500 on gives class 1; a
    // lighter one without it gets 0, as a car does. A motorcycle gets 2.
    if (SimCore.VhclClass == VhclClass_Truck)
        p->VehicleClass = Vehicle_nAxle > 0 || Vehicle.Cfg.BodyMass >= 3500 ? 1 : 0;
    else
        p->VehicleClass = isMCycle() ? 2 : 0;
    // 0 steers by angle, 1 by torque, and 2 by torque on a motorcycle. Driver_Prm_Read_Wrap brings
    // a value from the file to the same scheme.
    p->Lat.SteerByTorque = drivMan.SteerByTrq ? (isMCycle() ? 2 : 1) : 0;
}

void vehicleDefaults(tKVTDrvParam *p)
{
    // Applied only when the configuration is valid, and before the keys, so the test run can still
    // change these values. What vehicleOverrides sets afterwards it cannot.
    const tVhclCfg &c = Vehicle.Cfg;
    // The gear lists of the library hold 32 gears; more would run past them.
    p->DecShift.nFGears = std::clamp(c.nFGears, 0, kMaxLibGears);
    p->DecShift.nBGears = std::clamp(c.nBGears, 0, kMaxLibGears);
    p->GearBoxKind = c.GBKind;
    p->PowertrainKind = c.PTKind;
    tKVTDrvParamVehicle &v = p->Vehicle;
    // The driver's axle distances are those from the centre of mass (the configuration's second
    // pair); the first pair is measured from the point of interest.
    v.LenFront = std::fabs(c.xFront2);
    v.LenRear = std::fabs(c.xRear2);
    // The two sides have signs: 0.9 and -0.9 give a width of 1.8.
    v.Width = std::fabs(c.dySkin1 - c.dySkin2);
    v.Mass = c.BodyMass;
    // The last element of the 3 by 3 inertia tensor, the moment about the vertical axis.
    v.Izz = c.BodyI[8];
    // The driver sits at the body's reference point: the configuration knows no seat of its own.
    v.Drv2CarEndFront = std::fabs(c.OverhangFront) + std::fabs(c.xFront);
    v.Drv2CarEndRear = std::fabs(c.OverhangRear) + std::fabs(c.xRear);
    v.Drv2CarEndLeft = std::fabs(c.dySkin1);
    v.Drv2CarEndRight = std::fabs(c.dySkin2);
}

void vehicleOverrides(tKVTDrvParam *p)
{
    // Runs after the keys, so the drivetrain data of the configuration wins over the test run's.
    // An error logged here does not end the function, but it makes Driver_Prm_Read_Wrap return -1.
    const tVhclCfg &c = Vehicle.Cfg;
    tKVTDrvKnowlVehicle &k = p->Knowl.Vehicle;
    k.iDiff = c.iDiff;
    if (c.iDiff == 0)
        LogErrF(EC_Init, "Driver Interface: Incorrect drivelane differential ratio, got %.6f", c.iDiff);
    // Without a usable radius the value read or learned before stays in place.
    if (c.WhlRadius >= 0)
        k.rWheel = c.WhlRadius;
    else
        LogErrF(EC_Init, "Driver Interface: Incorrect wheel radius, got %.4f m", c.WhlRadius);
    // A missing idle speed is accepted for powertrain kind 6 and logged for the others; in both
    // cases the earlier value stays.
    if (c.Engine_rotv_idle > 0)
        p->DecShift.nEngineIdle = c.Engine_rotv_idle;
    else if (c.PTKind != 6)
        LogErrF(EC_Init, "Driver Interface: Incorrect idle engine speed, got %8.1frpm", c.Engine_rotv_idle * kRad2Rpm);
    // A configuration without gears leaves the key's count and ratios alone. Otherwise n + 1
    // elements are copied, element 0 included, since gear g sits at element g.
    if (const int n = std::min(c.nFGears, kMaxLibGears); n > 0) {
        p->DecShift.nFGears = k.nFGear = n;
        std::copy(c.iFGear, c.iFGear + n + 1, k.iFGear);
    }
    if (const int m = std::min(c.nBGears, kMaxLibGears); m > 0) {
        p->DecShift.nBGears = k.nBGear = m;
        std::copy(c.iBGear, c.iBGear + m + 1, k.iBGear);
    }
}

bool identSupported(const char *name)
{
    for (const char *n : kIdentNames)
        if (strcmp(name, n) == 0)
            return true;
    return false;
}

} // namespace

extern "C" {

// Returns 0 when the keys were read or there is no identification, and -2 when the name or version
// is not supported. The identification is checked before the first key, so a refused file changes
// nothing in the record.
int Driver_Prm_Read(tInfos *inf, tKVTDrvParam *prm)
{
    const std::string ident = iGetStrOpt(inf, "Driver.ParamIdent", "");
    std::vector<char> name(ident.size() + 1, '\0'); // room for a name of any length
    int version = 0;
    // Fewer than two fields, as with an absent key, means that the test run brings no driver
    // parameters: the defaults stay and this is no error. "KVTDriver 5" gives both.
    if (sscanf(ident.c_str(), "%s %d", name.data(), &version) < 2)
        return 0;
    if (!identSupported(name.data())) {
        LogErrF(EC_Init, "%s: Unsupported parameter format (got '%s', expected '%s %d' or '%s %d')", "Driver",
                ident.c_str(), "KVTDriver", 5, "KVT-DRIVER", 2);
        return -2;
    }
    if (version < 2 || version > 5) {
        LogErrF(EC_Init, "Driver: Unsupported parameter version (got '%s', expected '%s %d' or '%s %d')", ident.c_str(),
                "KVTDriver", 5, "KVT-DRIVER", 2);
        return -2;
    }
    Reader r(inf);
    // This order matters: readTop sets Learn.Remember for readLearn and readKnowl, and
    // readShiftAndVehicle sets nGears before readLearn may replace it.
    readTop(r, inf, prm);
    readLat(r, prm->Lat);
    readLong(r, inf, prm->Long);
    readShiftAndVehicle(r, prm);
    readLearn(r, prm->Learn);
    readKnowl(r, prm->Learn.Remember, prm->Knowl);
    readJunctionTrafficLua(r, inf, prm);
    return 0;
}

int Driver_Prm_Read_Wrap(tKVTDrvParam *prm)
{
    // The counters run on over the whole program, so the number at the start is kept and only a
    // rise during this call counts as failure.
    const int errors = GetInfoErrorCount() + LogGetErrorCount();
    driver_Prm = tDriverPrm{};
    // Four layers, later ones winning: host defaults, the vehicle's values, the test run's keys,
    // and the configuration's drivetrain data.
    hostDefaults(prm);
    const bool cfgKnown = Vehicle.Cfg.Valid != 0;
    if (cfgKnown)
        vehicleDefaults(prm);
    const int rc = Driver_Prm_Read(SimCore.TestRun, prm);
    // Gear changes get a lower limit of 0.01 s, so a key of 0 or a negative time is raised to
    // that.
    if (rc == 0 && prm->DecShift.tSwitchGear <= 0.01)
        prm->DecShift.tSwitchGear = 0.01;
    if (cfgKnown)
        vehicleOverrides(prm);
    const tKVTDrvParamLearn &l = prm->Learn;
    // Learning the limits or the controller dynamics forces a multi-step of 1, whatever the key
    // says.
    if (l.VehicleLimits != 0 || l.ControllerDyn != 0) {
        prm->MultiStep = 1;
        driver.LearnLimits = 1;
        driver.MultiStep = 1;
    } else {
        driver.LearnLimits = 0;
        // A value of 0 or less leaves the driver record's own step as it was.
        if (prm->MultiStep > 0)
            driver.MultiStep = prm->MultiStep;
    }
    driver.LearnMaxSpeed = l.MaxSpeed != 0;
    // Any value other than 0 asks for torque steering; the vehicle decides between 1 and 2.
    if (prm->Lat.SteerByTorque != 0)
        prm->Lat.SteerByTorque = isMCycle() ? 2 : 1;
    // Copied after the last change to prm, because VQ2DriverLitePrm builds the lite records from
    // this copy. It is made even when the call then reports an error.
    driver_Prm.Prm = *prm;
    if (GetInfoErrorCount() + LogGetErrorCount() > errors)
        return -1;
    return rc != 0 ? -3 : 0;
}

// Gives the first learning key that is set, or null for none or a missing infofile. The result is
// a string literal, so the caller need not free or copy it. It looks at the keys directly, without
// Driver.ParamIdent and without the precedence readLearn gives to MaxSpeed.
const char *Driver_Prm_AdaptionKey(tInfos *inf)
{
    if (inf == nullptr)
        return nullptr;
    for (const char *key : {"Driver.Learn.VehicleLimits", "Driver.Learn.ControllerDyn", "Driver.Learn.MaxSpeed"})
        if (iGetIntOpt(inf, key, 0) != 0)
            return key;
    return nullptr;
}

int Driver_Prm_IsAdaptionTestRun(tInfos *inf)
{
    return Driver_Prm_AdaptionKey(inf) != nullptr;
}

} // extern "C"
