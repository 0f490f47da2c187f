// DriverKnowl.cpp — what the driver hands back: each report of learned knowledge becomes one block
// of the knowledge infofile (written to the results file at the end of the run), in the keys and
// units of the test run's "Driver." keys so that a block can be copied into a test run; and in
// model-check mode the desired course and speed with the road along it as a result file.
#include "DriverPriv.h"

#include "DrivMan.h"
#include "Env.h"
#include "InfoUtils.h"
#include "Log.h"
#include "ModelCheck.h"
#include "ModelCheckOutQuant.h"
#include "ParamGet.h"
#include "RoadEval.h"
#include "SimCore.h"
#include "SysUtils.h"
#include "Vehicle.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace drvhost;

// Puts its prefix in front of a key name and sets the value in the infofile it was given. It does
// not own inf_, so the infofile must outlive the block. With the prefix "DriverResult.0." the name
// "Info.Time" is set as "DriverResult.0.Info.Time".
class Block {
public:
    Block(tInfos *inf, const char *prefix) : inf_(inf), prefix_(prefix) {}

    // The attribute counts the hidden this pointer as argument 1, hence 3 for the format and 4 for
    // the first value. Text beyond 255 characters is cut by vsnprintf.
    void fmt(const char *name, const char *format, ...) __attribute__((format(printf, 3, 4)))
    {
        char text[256];
        va_list ap;
        va_start(ap, format);
        vsnprintf(text, sizeof text, format, ap);
        va_end(ap);
        InfoSetStr(inf_, key(name), text);
    }
    // Values in one line separated by tabs.
    void list(const char *name, const double *v, int n, const char *format, double factor = 1.0)
    {
        // An empty list (n = 0) still sets its key, with an empty text. Callers pass the address
        // of element 1 where element 0 is not a gear to be written.
        std::string line;
        char buf[64];
        for (int i = 0; i < n; i++) {
            snprintf(buf, sizeof buf, format, v[i] * factor);
            if (i > 0)
                line += '\t';
            line += buf;
        }
        InfoSetStr(inf_, key(name), line.c_str());
    }
    // A text value: a header line, then one line per row.
    void text(const char *name, const std::vector<std::string> &lines)
    {
        // p only borrows the character data of lines, so lines must not change before InfoSetTxt
        // has returned. No count is passed along, so the closing nullptr marks the end.
        std::vector<const char *> p;
        for (const std::string &l : lines)
            p.push_back(l.c_str());
        p.push_back(nullptr);
        InfoSetTxt(inf_, key(name), p.data());
    }

private:
    const char *key(const char *name)
    {
        // The returned pointer leads into full_ and is good only until the next call of key(), so
        // one call must not need two keys at a time.
        full_ = prefix_ + name;
        return full_.c_str();
    }
    tInfos *inf_;
    std::string prefix_, full_;
};

// Formats one row for the tables that have more columns than table2 handles; like Block::fmt it
// cuts at 255 characters.
std::string line(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string line(const char *format, ...)
{
    char text[256];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    return text;
}

// A two-column learned table as a text value.
std::vector<std::string> table2(const char *header, int n, const double *a, const double *b, double fa, double fb,
                                const char *format)
{
    // The header is the first element, so n = 0 still gives one line. Each column has its own
    // factor: with kRad2Rpm and 0.001 a row of 400 rad/s and 150000 W reads 3820 and 150.0000.
    std::vector<std::string> lines{header};
    for (int i = 0; i < n; i++) {
        char buf[96];
        snprintf(buf, sizeof buf, format, a[i] * fa, b[i] * fb);
        lines.push_back(buf);
    }
    return lines;
}

// Stores the limited value back through the reference, so writing the knowledge also changes the
// caller's record: an AccPosMax of 1.2 becomes 1.0 both in prm and in the file. This is why prm is
// not const below.
double clamp01(double &v)
{
    v = std::clamp(v, 0.0, 1.0);
    return v;
}

} // namespace

extern "C" {

int Driver_Prm_Write_Knowl(tInfos *inf, const char *prefix, tKVTDrvParam *prm, int fullOutput)
{
    // Set without the prefix. Driver_Prm_Read leaves all "Driver." keys unread when this
    // identification is absent, so a test run that takes over a block needs this key too.
    InfoSetStrF(inf, "Driver.ParamIdent", "%s %d", "KVTDriver", kParamVersion);
    Block b(inf, prefix);
    tKVTDrvKnowlVehicle &v = prm->Knowl.Vehicle;
    tKVTDrvKnowlLong &lg = prm->Knowl.Long;
    tKVTDrvKnowlLat &lat = prm->Knowl.Lat;
    tKVTDrvParamLearn &l = prm->Learn;
    b.fmt("Knowl.Vehicle.xJerkMax", "%.3f", v.xJerkMax);
    b.fmt("Knowl.Vehicle.yJerkMax", "%.3f", v.yJerkMax);
    // The factor is the inverse of the one readKnowl applies to the same key (kDeg2Rad). Whoever
    // changes a unit here must change it there as well, or a copied block comes back scaled.
    b.fmt("Knowl.Vehicle.psiJerkMax", "%.3f", v.psiJerkMax * kRad2Deg);
    b.fmt("Knowl.Vehicle.t_TPacc", "%.3f", v.t_TPacc);
    b.fmt("Knowl.Long.tStart", "%.3f", lg.tStart);
    b.fmt("Knowl.Long.tPreStart", "%.3f", lg.tPreStart);
    b.fmt("Knowl.Long.StartRpmOffset", "%.2f", lg.StartRpmOffset * kRad2Rpm);
    b.fmt("Knowl.Long.tActionMin", "%.3f", lg.tActionMin);
    b.fmt("Knowl.Long.dtSwitchGear", "%.3f", lg.dtSwitchGear);
    b.fmt("Knowl.Long.AccPosMax", "%.2f", clamp01(lg.AccPosMax));
    b.fmt("Knowl.Long.BrakePedalFMax", "%.2f", clamp01(lg.BrakePedalFMax));
    b.fmt("Knowl.Long.BrakeLeverFMax", "%.2f", clamp01(lg.BrakeLeverFMax));
    // Values that go out without a unit factor. The loop writes them in table order with three
    // decimals, so 0.0004 becomes 0.000.
    const struct {
        const char *name;
        double v;
    } longs[] = {{"Knowl.Long.ThrottleVelRelease", lg.ThrottleVelRelease},
                 {"Knowl.Long.ThrottleVelPush", lg.ThrottleVelPush},
                 {"Knowl.Long.BrakeVelRelease", lg.BrakeVelRelease},
                 {"Knowl.Long.BrakeVelPush", lg.BrakeVelPush},
                 {"Knowl.Long.ActuatorAccMax", lg.ActuatorAccMax},
                 {"Knowl.Long.ThrottleAmp", lg.ThrottleAmp},
                 {"Knowl.Long.BrakeAmp", lg.BrakeAmp},
                 {"Knowl.Long.ClutchAmp", lg.ClutchAmp},
                 {"Knowl.Lat.tPreview", lat.tPreview},
                 {"Knowl.Lat.tYawPro", lat.tYawPro},
                 {"Knowl.Lat.tPreDyn", lat.tPreDyn},
                 {"Knowl.Lat.StWhlTorqueAmplify", lat.StWhlTorqueAmplify},
                 {"Knowl.Lat.StWhlTorqueAmplifyC", lat.StWhlTorqueAmplifyC},
                 {"Knowl.Lat.StWhlTorqueAmplifyV", lat.StWhlTorqueAmplifyV}};
    for (const auto &k : longs)
        b.fmt(k.name, "%.3f", k.v);
    b.fmt("Knowl.Lat.LimitSideSlip", "%.3f", lat.LimitSideSlip * kRad2Deg);
    const struct {
        const char *name;
        double v;
    } previews[] = {{"Knowl.Long.tPreviewAcc", lg.tPreviewAcc}, {"Knowl.Long.tPreviewBra", lg.tPreviewBra},
                    {"Knowl.Long.tPreEngDyn", lg.tPreEngDyn},   {"Knowl.Long.tPreBraDyn", lg.tPreBraDyn},
                    {"Knowl.Long.tPreEngDead", lg.tPreEngDead}, {"Knowl.Long.tPreBraDead", lg.tPreBraDead}};
    for (const auto &k : previews)
        b.fmt(k.name, "%.3f", k.v);
    b.fmt("Knowl.Vehicle.iDiff", "%.5f", v.iDiff);
    b.fmt("Knowl.Vehicle.rWheel", "%.5f", v.rWheel);
    // Gear 1 sits at element 1, and the reader puts the first list value back there. The clamp
    // keeps a gear count beyond the library's rows from reading past them; a negative count gives
    // an empty list.
    b.list("Knowl.Vehicle.iFGear", v.iFGear + 1, std::clamp(v.nFGear, 0, kMaxLibGears), "%.5f");
    b.list("Knowl.Vehicle.iBGear", v.iBGear + 1, std::clamp(v.nBGear, 0, kMaxLibGears), "%.5f");

    b.fmt("Learn.JerkYRed", "%.3f", l.JerkYRed);
    b.fmt("Learn.PT_Kind", "%d", l.PT_Kind);
    // Fractions in the record, percent in the file: 0.12 is written as 12.000, and the reader
    // multiplies by 0.01.
    b.list("Learn.PT_SlipMax", l.PT_SlipMax, 4, "%.3f", 100.0);
    b.fmt("Learn.PT_h_COG", "%.3f", l.PT_h_COG);
    b.fmt("Learn.nEngineIdle", "%.0f", l.nEngineIdle * kRad2Rpm);
    b.fmt("Learn.nEngineMax", "%.0f", l.nEngineMax * kRad2Rpm);
    b.fmt("Learn.vIdle", "%.3f", l.vIdle * 3.6);
    b.fmt("Learn.vMax", "%.3f", l.vMax * 3.6);
    b.fmt("Learn.G2GearNo", "%d", l.G2GearNo);
    b.fmt("Learn.G3GearNo", "%d", l.G3GearNo);
    b.fmt("Learn.vG2nEng025", "%.3f", l.vG2nEng025 * 3.6);
    b.fmt("Learn.vG2nEng075", "%.3f", l.vG2nEng075 * 3.6);
    b.fmt("Learn.axBra_vG2nEng05", "%.3f", l.axBra_vG2nEng05);
    b.fmt("Learn.axAccG2", "%.3f", l.axAccG2);
    b.fmt("Learn.axDragG1", "%.3f", l.axDragG1);
    b.fmt("Learn.tYawPro_YawAcc", "%.3f", l.tYawPro_YawAcc * kRad2Deg);
    b.fmt("Learn.tYawPro_StWhlA", "%.3f", l.tYawPro_StWhlA * kRad2Deg);
    // The learned lists from gear 1 on: the library's entry g holds gear g.
    const int L = std::clamp(l.nGears, 0, kMaxLibGears);
    // Written without decimals, so a round trip through the file is coarse: 12.4 m/s is 44.64
    // km/h, goes out as 45 and is read back as 12.5 m/s.
    b.list("Learn.vnEng05", l.vnEng05 + 1, L, "%.0f", 3.6);
    b.list("Learn.axAccMax", l.axAccMax + 1, L, "%.2f");
    b.text("Learn.Engine.TrqMax",
           table2("# 'nEngine [rpm]'\t'Trq [Nm]'", L, l.N_MEngMax + 1, l.MEngMax + 1, kRad2Rpm, 1.0, "%.0f\t%8.2f"));
    b.text("Learn.Engine.PwrMax",
           table2("# 'nEngine [rpm]'\t'Pwr [kW]'", L, l.N_PEngMax + 1, l.PEngMax + 1, kRad2Rpm, 0.001, "%.0f\t%8.4f"));
    // The record keeps the negated switch: NoLearnNEng_S = 0 is written as 1, and readLearn turns
    // it round again.
    b.fmt("Learn.NEng_S", "%d", l.NoLearnNEng_S == 0 ? 1 : 0);
    const char *nEngHeader = "# 'nEngineMin [rpm]'\t'nEngineMax [rpm]'";
    b.text("Learn.nEngine.MaxSpeed",
           table2(nEngHeader, L, l.NEngMin_S + 1, l.NEngMax_S + 1, kRad2Rpm, kRad2Rpm, "%.0f\t%.0f"));
    b.text("Learn.nEngine.Standard",
           table2(nEngHeader, L, l.NEngMin_N + 1, l.NEngMax_N + 1, kRad2Rpm, kRad2Rpm, "%.0f\t%.0f"));
    // readLearn takes the number of values in this list as nGears, so it has to keep the same
    // length L as the other per-gear lists.
    b.list("Learn.ayMax", l.ayMax + 1, L, "%.2f");
    b.list("Learn.StWhlA_ayMax", l.StWhlA_ayMax + 1, L, "%.2f", kRad2Deg);
    if (fullOutput)
        b.fmt("Learn.RaceLearnRate", "%.3f", l.RaceLearnRate);

    // The percent sign of the unit is passed as an argument, because inside the format it would
    // start a conversion.
    std::vector<std::string> slip{line("# 'Speed [kmh]'\t'LongSlip [%s]'\t'SideSlipAng [deg]'", "%")};
    for (int i = 0; i < std::clamp(lg.nSlipMax, 0, KVTDRV_NSLIPMAX); i++)
        slip.push_back(line("%.2f\t%7.2f\t%7.2f", lg.SlipMax.v[i] * 3.6, lg.SlipMax.Long[i] * 100.0,
                            lg.SlipMax.Side[i] * kRad2Deg));
    b.text("Knowl.Long.SlipMax", slip);
    b.fmt("Knowl.Vehicle.Aero.Factor_axDecel", "%.3f", v.Aero.Factor_axDecel);
    b.fmt("Knowl.Vehicle.Aero.Factor_axAccel", "%.3f", v.Aero.Factor_axAccel);
    b.fmt("Knowl.Vehicle.Aero.Factor_ay", "%.3f", v.Aero.Factor_ay);
    std::vector<std::string> aero{"# 'v [km/h]'\t'a_accel [m/s^2]'\t'a_decel [m/s^2]'\t'a_lat [m/s^2]'"};
    // These rows start at element 0, unlike the per-gear lists. They must stay in rising speed,
    // since the reader ends the table at the first row whose speed falls.
    for (int i = 0; i < std::clamp(v.Aero.n, 0, KVTDRV_NAERO); i++)
        aero.push_back(
            line("%.2f\t%8.2f\t%8.2f\t%8.2f", v.Aero.v[i] * 3.6, v.Aero.axAccel[i], v.Aero.axDecel[i], v.Aero.ay[i]));
    b.text("Knowl.Vehicle.Aero", aero);

    InfoSetStrF(inf, "FileIdent", "Velmotra-Driver %d", kParamVersion);
    InfoMoveKeyBefore(inf, nullptr, "FileIdent"); // the file's first key, whatever was set before it
    return 0;
}

// Adds one block to driver.KnowlInf, which is created at the first report and then kept, so later
// reports collect in the same infofile. Blocks count from 0: the first report writes the
// "DriverResult.0." keys and nResult = 1.
int Driver_Prm_Write_Knowl_Wrap(tKVTDrvDr *drv, tKVTDrvParam *prm)
{
    tDriver &d = driver;
    if (d.KnowlInf == nullptr)
        d.KnowlInf = InfoNew();
    char prefix[48];
    snprintf(prefix, sizeof prefix, "DriverResult.%d.", d.ResultCount);
    InfoSetInt(d.KnowlInf, "DriverResult.nResult", d.ResultCount + 1);
    Block b(d.KnowlInf, prefix);
    b.fmt("Info.Time", "%.2f", SimCore.Time);
    b.fmt("Info.Dist", "%.2f", Vehicle.Distance);
    b.fmt("Info.RoadDist", "%.2f", Vehicle.sRoad);
    b.fmt("Info.Time1970", "%lld", (long long)SysGetTime1970());
    // A null handle is accepted and reported as phase 0.
    const int phase = drv != nullptr ? drv->LearnPhase : 0;
    b.fmt("Learn.Phase", "%d", phase);
    b.fmt("Learn.PhaseTxt", "%s", Driver_LearnPhase_Str(phase));
    const int rc = Driver_Prm_Write_Knowl(d.KnowlInf, prefix, prm, d.FullOutput);
    // Raised only after the block is complete, because the prefix was built from the old value.
    // The log line and the message below therefore carry the number of blocks, 1 after the first.
    d.ResultCount++;
    if (d.LearnMaxSpeed) {
        Log("Driver results: event %d (t=%8.3fs, s=%8.2fm)\n", d.ResultCount, SimCore.Time, Vehicle.Distance);
        drvhost::sendSdr(1, d.ResultCount);
    }
    return rc;
}

} // extern "C"

namespace {

// One sample of the course output.
struct SdcvSample {
    // Each member backs one output column: sdcvDeclare registers its address, the loop in
    // Driver_SDCV_Write fills it and OutQuant_PutVec picks it up. A new column needs a member
    // here, a declaration there and an assignment in the loop.
    int No, onRoad;
    double s, x, y, z, dz, ddz, weight, curv, lWidth, rWidth, width, lx, ly, cx, cy, rx, ry;
    double v, ax, ay, T;
    double roadS, roadWidth, roadLWidth, roadRWidth, roadLx, roadLy, roadCx, roadCy, roadRx, roadRy;
    double grad, slope, side;
};

// Registers addresses inside q, so q must stay where it is until OutQuant_End.
bool sdcvDeclare(SdcvSample &q)
{
    OutQuant_AddInt(nullptr, "No", "", &q.No);
    const struct {
        const char *name, *unit;
        double *addr;
    } cols[] = {{"SDC.s", "m", &q.s},
                {"SDC.x", "m", &q.x},
                {"SDC.y", "m", &q.y},
                {"SDC.z", "m", &q.z},
                {"SDC.dz", "", &q.dz},
                {"SDC.ddz", "", &q.ddz},
                {"SDC.Weight", "", &q.weight},
                {"SDC.Curv", "1/m", &q.curv},
                {"SDC.Track.lWidth", "m", &q.lWidth},
                {"SDC.Track.rWidth", "m", &q.rWidth},
                {"SDC.Track.Width", "m", &q.width},
                {"SDC.Track.l.x", "m", &q.lx},
                {"SDC.Track.l.y", "m", &q.ly},
                {"SDC.Track.c.x", "m", &q.cx},
                {"SDC.Track.c.y", "m", &q.cy},
                {"SDC.Track.r.x", "m", &q.rx},
                {"SDC.Track.r.y", "m", &q.ry},
                {"SDC.v", "m/s", &q.v},
                {"SDC.ax", "m/s^2", &q.ax},
                {"SDC.ay", "m/s^2", &q.ay},
                {"SDC.T", "s", &q.T},
                {"Road.s", "m", &q.roadS},
                {"Road.Width", "m", &q.roadWidth},
                {"Road.l.Width", "m", &q.roadLWidth},
                {"Road.r.Width", "m", &q.roadRWidth},
                {"Road.l.x", "m", &q.roadLx},
                {"Road.l.y", "m", &q.roadLy},
                {"Road.c.x", "m", &q.roadCx},
                {"Road.c.y", "m", &q.roadCy},
                {"Road.r.x", "m", &q.roadRx},
                {"Road.r.y", "m", &q.roadRy},
                {"Road.Grad", "", &q.grad},
                {"Road.Slope", "", &q.slope},
                {"Road.Side", "m", &q.side}};
    // The call stands left of "&& ok", so the remaining columns are still declared after one has
    // failed.
    bool ok = true;
    for (const auto &c : cols)
        ok = OutQuant_AddDbl4(nullptr, c.name, c.unit, c.addr) >= 0 && ok;
    return OutQuant_AddInt(nullptr, "Road.onRoad", "", &q.onRoad) >= 0 && ok;
}

// The course range of the model-check parameters: [start, end).
void sdcvRange(double &start, double &end)
{
    int n = 0;
    // One value sets the start alone, two set start and end, and any other count leaves the whole
    // course. "200" gives 200 to 1e100, "200 500" gives 200 to 500.
    double *tab = iGetTableOpt2(SimCore.ModelCheck, "Driver.sCourse", nullptr, 1, &n);
    start = 0;
    end = 1e100;
    if (tab != nullptr && n == 1) {
        start = tab[0];
    } else if (tab != nullptr && n == 2) {
        start = tab[0];
        end = tab[1];
    }
    // The table belongs to the caller and comes from malloc; free accepts the null of an absent
    // key.
    free(tab);
    // Nothing before the vehicle's starting station is put out: a start of 0 with Init.sRoad = 50
    // becomes 50.
    start = std::max(start, DrivMan.Init.sRoad);
}

// The route point at (s, t) into (x, y); false when it is not on the route.
bool routeXY(double s, double t, double &x, double &y)
{
    // Mode 0 goes from route coordinates to a position; Driver_SDCV_Write uses mode 1 for the
    // opposite way. On failure x and y keep their old values.
    tRoadRouteEvalIn in{s, t, 0, 0, 0};
    tRoadRouteEvalResult r{};
    if (RoadRouteEval(driver.RoadEval, "Driver_SDCV_Write: ", 0, &in, &r) != 0)
        return false;
    x = r.xyz[0];
    y = r.xyz[1];
    return true;
}

} // namespace

extern "C" int Driver_SDCV_Write(tKVTDrvDr *drv, tKVTDrvParam *prm)
{
    // Outside model-check mode, or without "Driver.DoIt", there is nothing to write, and that
    // counts as success.
    if (AppStartInfo.ModelCheckMode == 0 || SimCore.ModelCheck == nullptr ||
        iGetIntOpt(SimCore.ModelCheck, "Driver.DoIt", 0) == 0)
        return 0;
    // Static so that the declared addresses stay valid; the assignment below clears the values of
    // an earlier call, so T starts from 0 again.
    static SdcvSample q;
    q = SdcvSample{};
    if (OutQuant_Init(0) < 0)
        return -1;
    const bool declared = sdcvDeclare(q);
    OutQuant_AppendLine("Velmotra.Version =\t%s", SimCoreInfo.Version != nullptr ? SimCoreInfo.Version : "");
    OutQuant_AppendLine("Driver.Version =\t%s", KVTDrv_LibVersion);
    const std::string path =
        std::string(SimCore.ModelCheckDir != nullptr ? SimCore.ModelCheckDir : ".") + "/Driver_sdcv.erg";
    if (!declared || OutQuant_CreateFiles(path.c_str(), "erg") < 0) {
        // Once OutQuant_Init has succeeded, every way out of the function passes OutQuant_End.
        OutQuant_End();
        return -1;
    }
    double start, end;
    sdcvRange(start, end);
    const double length = Env.RouteLength;
    // Written as a negated "less than" so that a NaN bound is rejected too.
    if (start > length || !(start < end)) {
        LogErrF(EC_Init, "Driver: Wrong course range, %.2f .. %.2f", start, end);
        OutQuant_End();
        return -1;
    }
    const int n = KVTDrv_SDCGetnCourse(drv);
    bool stopped = false;
    double sPrev = 0, sRoadPrev = start;
    for (int i = 0; i + 1 < n && !stopped && driver.RoadEval != nullptr; i++) {
        KVTDrv_SDCGetInfo(drv, i, &q.s, &q.x, &q.y, &q.z, &q.dz, &q.ddz, &q.curv, &q.weight, &q.lWidth, &q.rWidth,
                          &q.lx, &q.ly, &q.cx, &q.cy, &q.rx, &q.ry);
        if (i == 0)
            sPrev = q.s;
        if (q.s < start || q.s > end)
            continue;
        // Without active longitudinal control v, ax, ay and T stay at the 0 of the reset.
        if (prm->Long.Active == 1) {
            KVTDrv_SDVGetInfo(drv, &q.v, &q.ax, q.s);
            // A speed of 0 adds no time, which avoids the division. Otherwise a step of 2 m at 20
            // m/s adds 0.1 s.
            if (q.v != 0)
                q.T += (q.s - sPrev) / q.v;
            sPrev = q.s;
            // Lateral acceleration from speed and curvature: 20 m/s on a curvature of 0.01 1/m
            // gives 4 m/s^2.
            q.ay = q.v * q.v * q.curv;
        }
        q.width = q.lWidth - q.rWidth;
        // Mode 1 finds the route station and offset of the course point; the station of the last
        // point found goes in with it, beginning at the range's start.
        tRoadRouteEvalIn in{sRoadPrev, 0, q.x, q.y, q.z};
        tRoadRouteEvalResult r{};
        if (RoadRouteEval(driver.RoadEval, "Driver_SDCV_Write: ", 1, &in, &r) != 0) {
            // A failure within the last metre of the route, or beyond it, only drops the point; an
            // earlier one ends the output. On a route of 1000 m, 999.5 is passed over and 998
            // stops.
            if (q.s <= length - 1) {
                LogErrF(EC_Init, "Driver SDCV: road error (1)");
                stopped = true;
            }
            continue;
        }
        sRoadPrev = q.roadS = r.st[0];
        q.roadLWidth = r.widthLeft;
        q.roadWidth = r.widthLeft + r.widthRight;
        // Negative because the offset t counts to the left, so the value equals the t of the right
        // edge evaluated below.
        q.roadRWidth = -r.widthRight;
        q.grad = r.slope;
        q.slope = r.camber;
        q.side = r.st[1];
        q.onRoad = r.onRoad;
        const struct {
            double t;
            double *x, *y;
            const char *error;
        } edges[] = {{0, &q.roadCx, &q.roadCy, "Driver SDCV: road error (2)"},
                     {r.widthLeft, &q.roadLx, &q.roadLy, "Driver SDCV: road error (3)"},
                     {-r.widthRight, &q.roadRx, &q.roadRy, "Driver SDCV: road error (4)"}};
        // After the first failing edge the others are not evaluated, so one message names the
        // place of the error.
        for (const auto &e : edges)
            if (!stopped && !routeXY(q.roadS, e.t, *e.x, *e.y)) {
                LogErrF(EC_Init, "%s", e.error);
                stopped = true;
            }
        if (stopped)
            break;
        // The number is the course index, so it need not start at 0 and has gaps where points were
        // passed over.
        q.No = i;
        OutQuant_PutVec();
    }
    if (!stopped)
        ModelCheck_IncrProgress(2);
    OutQuant_End();
    return stopped ? -1 : 0;
}
