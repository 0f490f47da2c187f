// ExtInp.cpp — replay of measured driver inputs: the channel table, the test run's replay keys and
// the preparation of the file's samples at test-run start (filters, limits, the route position of a
// distance-referenced file, the start values), the interpolation of the active channels into
// ExtInp_IF every cycle, and the queries of whole channels and of values at given times.
#include "ExtInpPriv.h"

#include "Brake.h"
#include "DataDict.h"
#include "Env.h"
#include "LinMap.h"
#include "Log.h"
#include "MathUtils.h"
#include "ParamGet.h"
#include "PathUtils.h"
#include "RoadEval.h"
#include "SimCore.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace extinp;

// Within this file only ExtInp_File_New writes the enable flag, while ExtInp_File_Delete resets
// the three settings below it. The flag goes up before the file is read, so on its own it does not
// mean that samples exist; inUse() also checks the sample count.
int ExtInp_File_Enabled = 0;
int ExtInp_File_RefCh = 0;
int ExtInp_File_ConsiderRoadSigns = 0;
int ExtInp_File_BrakePedalFromPres = 0;

#define EXTINP_CH(name, target, idx) \
    {                                \
        name, target, idx            \
    }
// Rows are looked up by position with the ExtInpCh_ constants, so their order must follow that
// enum. A name serves three purposes: it is part of the channel's test run keys, the word expected
// in "Quantities", and the default column name. Time has no target, which is why loops that write
// through the table's targets start at 1.
const tExtInp_ChDef ExtInp_Ch_Lst[ExtInpCh_Count + 1] = {
    EXTINP_CH("Time", nullptr, 0),
    EXTINP_CH("StWhlAngle", &ExtInp_IF.StWhlAngle, 1),
    EXTINP_CH("StWhlTrq", &ExtInp_IF.StWhlTrq, 2),
    EXTINP_CH("Gas", &ExtInp_IF.Gas, 3),
    EXTINP_CH("Brake", &ExtInp_IF.Brake, 4),
    EXTINP_CH("BrakeLever", &ExtInp_IF.BrakeLever, 5),
    EXTINP_CH("BrakePark", &ExtInp_IF.BrakePark, 6),
    EXTINP_CH("Clutch", &ExtInp_IF.Clutch, 7),
    EXTINP_CH("GearNo", &ExtInp_IF.GearNo, 8),
    EXTINP_CH("SelectorCtrl", &ExtInp_IF.SelectorCtrl, 9),
    EXTINP_CH("pMC", &ExtInp_IF.pMC, 10),
    EXTINP_CH("pMCPedal", &ExtInp_IF.pMCPedal, 11),
    EXTINP_CH("pMCLever", &ExtInp_IF.pMCLever, 12),
    EXTINP_CH("Velocity", &ExtInp_IF.Velocity, 13),
    EXTINP_CH("Velocity_LimitLo", &ExtInp_IF.Velocity_LimitLo, 14),
    EXTINP_CH("Velocity_LimitHi", &ExtInp_IF.Velocity_LimitHi, 15),
    EXTINP_CH("User1", &ExtInp_IF.User[0], 16),
    EXTINP_CH("User2", &ExtInp_IF.User[1], 17),
    EXTINP_CH("User3", &ExtInp_IF.User[2], 18),
    EXTINP_CH("User4", &ExtInp_IF.User[3], 19),
    EXTINP_CH("User5", &ExtInp_IF.User[4], 20),
    EXTINP_CH("User6", &ExtInp_IF.User[5], 21),
    EXTINP_CH("User7", &ExtInp_IF.User[6], 22),
    EXTINP_CH("User8", &ExtInp_IF.User[7], 23),
    EXTINP_CH("User9", &ExtInp_IF.User[8], 24),
    EXTINP_CH("User10", &ExtInp_IF.User[9], 25),
    EXTINP_CH("User11", &ExtInp_IF.User[10], 26),
    EXTINP_CH("User12", &ExtInp_IF.User[11], 27),
    EXTINP_CH("User13", &ExtInp_IF.User[12], 28),
    EXTINP_CH("User14", &ExtInp_IF.User[13], 29),
    EXTINP_CH("User15", &ExtInp_IF.User[14], 30),
    EXTINP_CH("User16", &ExtInp_IF.User[15], 31),
    EXTINP_CH("User17", &ExtInp_IF.User[16], 32),
    EXTINP_CH("User18", &ExtInp_IF.User[17], 33),
    EXTINP_CH("User19", &ExtInp_IF.User[18], 34),
    EXTINP_CH("User20", &ExtInp_IF.User[19], 35),
    EXTINP_CH("User21", &ExtInp_IF.User[20], 36),
    EXTINP_CH("User22", &ExtInp_IF.User[21], 37),
    EXTINP_CH("User23", &ExtInp_IF.User[22], 38),
    EXTINP_CH("User24", &ExtInp_IF.User[23], 39),
    EXTINP_CH("User25", &ExtInp_IF.User[24], 40),
    EXTINP_CH("User26", &ExtInp_IF.User[25], 41),
    EXTINP_CH("User27", &ExtInp_IF.User[26], 42),
    EXTINP_CH("User28", &ExtInp_IF.User[27], 43),
    EXTINP_CH("User29", &ExtInp_IF.User[28], 44),
    EXTINP_CH("User30", &ExtInp_IF.User[29], 45),
    EXTINP_CH("pBrakeFL", &ExtInp_IF.pBrake[0], 46),
    EXTINP_CH("pBrakeFR", &ExtInp_IF.pBrake[1], 47),
    EXTINP_CH("pBrakeRL", &ExtInp_IF.pBrake[2], 48),
    EXTINP_CH("pBrakeRR", &ExtInp_IF.pBrake[3], 49),
    EXTINP_CH("pBrakeRL2", &ExtInp_IF.pBrake[4], 50),
    EXTINP_CH("pBrakeRR2", &ExtInp_IF.pBrake[5], 51),
    EXTINP_CH("pBrakeFL2", &ExtInp_IF.pBrake[6], 52),
    EXTINP_CH("pBrakeFR2", &ExtInp_IF.pBrake[7], 53),
    EXTINP_CH("ShiftUpDown", &ExtInp_IF.ShiftUpDown, 54),
    EXTINP_CH("TEngine", &ExtInp_IF.TEngine, 55),
    EXTINP_CH("Dist", &ExtInp_IF.Dist, 56),
    EXTINP_CH("sRoute", &ExtInp_IF.sRoute, 57),
    EXTINP_CH(nullptr, nullptr, -1),
};
#undef EXTINP_CH

namespace {

// The file record of the running test run; replaced only at test-run start.
std::unique_ptr<FileRecord> ExtInp_File_IF = std::make_unique<FileRecord>();

constexpr const char *kPrefix = "DrivMan.OW.";
// Upper bound of the distance table in routePositions. At two samples a metre it takes effect only
// beyond roughly 8388 km of route.
constexpr int kMaxRouteSamples = 1 << 24;

bool inUse()
{
    return ExtInp_File_Enabled && ExtInp_File_IF->n > 0;
}

bool simulating()
{
    return SimCore.State == SCState_Simulate;
}

// These channels get default limits of 0 to 1 in readChannelKeys; the others are practically
// unlimited by default.
bool isPedal(int ch)
{
    return ch == ExtInpCh_Gas || ch == ExtInpCh_Brake || ch == ExtInpCh_BrakeLever || ch == ExtInpCh_BrakePark ||
           ch == ExtInpCh_Clutch;
}

std::string key(const std::string &rest)
{
    return kPrefix + rest;
}

// Colons and line ends separate as well, so "Gas:Brake, Velocity" yields three words.
bool isListSeparator(char c)
{
    return c == ' ' || c == '\t' || c == ',' || c == ';' || c == ':' || c == '\n' || c == '\r';
}

// The replay writes through the pointers in the record, not through the table, so each new record
// has to pass through here before it is put to use.
void linkTargets(FileRecord &rec)
{
    for (int c = 0; c < ExtInpCh_Count; c++)
        rec.ch[c].target = ExtInp_Ch_Lst[c].Target;
}

// Per-channel keys: column, offset, factor, limits, filter.
void readChannelKeys(tInfos *tr, FileRecord &rec)
{
    // Keys are read for all channels, selected or not, because the selection is only made
    // afterwards in selectQuantities.
    for (int c = 0; c < ExtInpCh_Count; c++) {
        Channel &ch = rec.ch[c];
        std::string name = ExtInp_Ch_Lst[c].Name;
        const char *col = iGetStrOpt(tr, key(name + ".Name").c_str(), "");
        // A missing or empty column key falls back to the channel's own name.
        ch.column = col != nullptr && *col != '\0' ? col : name;
        ch.Offset = iGetDblOpt(tr, key(name + ".Offset").c_str(), 0);
        ch.Factor = iGetDblOpt(tr, key(name + ".Factor").c_str(), 1);
        ch.LimitLow = iGetDblOpt(tr, key(name + ".LimitLow").c_str(), isPedal(c) ? 0 : -1e38);
        ch.LimitHigh = iGetDblOpt(tr, key(name + ".LimitHigh").c_str(), isPedal(c) ? 1 : 1e38);
        const char *filter = iGetStrOpt(tr, key(name + ".Filter").c_str(), "");
        if (filter != nullptr && *filter != '\0') {
            int n = 0;
            // "Average 5" gives a window of 5 samples. Counts below 1 are raised to 1, which
            // movingAverage treats as no filtering.
            if (sscanf(filter, "Average %d", &n) == 1) {
                ch.filterKind = 1;
                ch.filterN = std::max(n, 1);
            } else {
                // This function has no return code; ExtInp_File_New checks its LogErrorScope once
                // loading is done.
                LogErrF(EC_Init, "ExtInput: Wrong filter parameter for quantity '%s'", name.c_str());
            }
        }
    }
}

// Fails only when the key is missing. An unknown word is logged and the scan goes on, so one run
// reports all wrong names. Words must match the table exactly, including upper and lower case.
int selectQuantities(tInfos *tr, FileRecord &rec)
{
    char **lines = iGetTxtOpt(tr, key("Quantities").c_str());
    if (lines == nullptr) {
        LogErrF(EC_Init, "ExtInput: No quantity selected");
        return -1;
    }
    for (char **l = lines; *l != nullptr; l++) {
        std::string_view s = *l;
        size_t i = 0;
        while (i < s.size()) {
            while (i < s.size() && isListSeparator(s[i]))
                i++;
            size_t b = i;
            while (i < s.size() && !isListSeparator(s[i]))
                i++;
            // Only separators were left at the end of the line, so there is no word to look up.
            if (i == b)
                continue;
            std::string word(s.substr(b, i - b));
            int c = 0;
            while (c < ExtInpCh_Count && word != ExtInp_Ch_Lst[c].Name)
                c++;
            if (c < ExtInpCh_Count)
                rec.ch[c].selected = true;
            else
                LogErrF(EC_Init, "ExtInput: Quantity '%s' is not in the quantity list", word.c_str());
        }
    }
    free(lines);
    return 0;
}

// The file name of the key: a short trailing word without a dot (an old unit column) is dropped.
std::string fileName(tInfos *tr)
{
    std::string name = iGetStrOpt(tr, key("FName").c_str(), "");
    size_t blank = name.rfind(' ');
    if (blank != std::string::npos) {
        std::string tail = name.substr(blank + 1);
        // "Meas.asc kmh" becomes "Meas.asc", whereas "my file.asc" stays whole because its last
        // word contains a dot.
        if (tail.size() <= 5 && tail.find('.') == std::string::npos) {
            // Searching backwards from the blank removes a whole run of blanks before the dropped
            // word. A name made of blanks alone ends up empty, which fileNew rejects.
            size_t end = name.find_last_not_of(' ', blank);
            name.erase(end == std::string::npos ? 0 : end + 1);
        }
    }
    return name;
}

// Below the project's input directory, else the name itself.
std::string locate(const std::string &name)
{
    std::string rel = PathJoin(2, SimCore.InputDir != nullptr ? SimCore.InputDir : "SimInput", name.c_str());
    // The located path is a C string owned by this function, so it is copied before being freed.
    if (char *found = InfoLocateFile(rel.c_str(), 1); found != nullptr) {
        std::string path = found;
        free(found);
        return path;
    }
    return name;
}

// Centred moving average of m = min(N, n) samples, the first positions taking the first m.
void movingAverage(std::vector<double> &v, int N, int n)
{
    // The vector must hold at least one value beyond n: with an odd window the last step reads
    // v[n]. For n = 5 and m = 3 that step has k = 2 and reads v[5]. fileNew provides it by
    // appending two samples but raising n by only one.
    int m = std::min(N, n), h = m / 2;
    if (m <= 1)
        return;
    std::vector<double> out(v.size());
    double sum = 0;
    for (int j = 0; j < m; j++)
        sum += v[(size_t)j];
    double mean = sum / m;
    for (int p = 0; p < h; p++)
        out[(size_t)p] = mean;
    int p = h;
    for (int k = 0; h + k <= n - h - 1; k++, p++) {
        // The running sum gains one sample and loses one, so the cost does not grow with the
        // window length.
        sum += v[(size_t)(k + m)] - v[(size_t)k]; // samples k+1 .. k+m
        mean = sum / m;
        out[(size_t)p] = mean;
    }
    // The remaining positions, including the guard sample behind n, repeat the last mean.
    for (; p < (int)v.size(); p++)
        out[(size_t)p] = mean;
    v.swap(out);
}

// The route position of every distance sample: the distance driven along the route from s0.
int routePositions(FileRecord &rec, double s0)
{
    // Builds a table of driven distance against route position by stepping along the route, then
    // looks up each distance sample in it. The Dist samples themselves are shifted in place to
    // start at 0, because the table's distance also starts at 0 at s0.
    std::vector<double> &dist = rec.ch[ExtInpCh_Dist].data;
    double d0 = dist[0];
    for (double &d : dist)
        d -= d0;
    auto failed = [] {
        LogErrF(EC_Init, "ExtInput: Failed to allocate channel 'sRoute'");
        return -1;
    };
    if (Env.Road == nullptr || Env.RouteId < 0)
        return failed();
    double L = RoadRouteGetLength(Env.Road, Env.RouteId);
    // Less than a metre of route left ahead of the offset leaves nothing to replay on (and no step).
    if (!(L - s0 >= 1.0)) {
        LogErrF(EC_Init, "ExtInput: Last value from 'Distance' channel outside the road");
        return -1;
    }
    // About two samples a metre; a route of thousands of kilometres gets a coarser table.
    int m = (int)std::min(std::ceil(2 * (L - s0)) + 1, (double)kMaxRouteSamples);
    // With 100 m of route left, m is 201 and the step 0.5 m. The check for one metre above
    // guarantees m >= 3, so the divisor cannot be zero.
    double step = (L - s0) / (m - 1);
    tRoadEval *h = RoadNewRoadEval(Env.Road, 0, 1, "ExtInput");
    if (h == nullptr || RoadEvalSetRoute(h, Env.RouteId, 0) < 0) {
        RoadDeleteRoadEval(h);
        return failed();
    }
    std::vector<float> D((size_t)m), S((size_t)m);
    // Distance is the sum of straight 3D pieces between neighbouring points, so height differences
    // count too. It is accumulated in double and rounded to float only when stored, which keeps
    // rounding errors from adding up.
    double prev[3] = {0, 0, 0}, acc = 0;
    for (int j = 0; j < m; j++) {
        tRoadRouteEvalIn in{};
        tRoadRouteEvalResult res{};
        in.s = s0 + j * step;
        if (RoadRouteEval(h, nullptr, 0, &in, &res) < 0) {
            RoadDeleteRoadEval(h);
            return failed();
        }
        if (j > 0)
            acc += std::hypot(res.xyz[0] - prev[0], res.xyz[1] - prev[1], res.xyz[2] - prev[2]);
        memcpy(prev, res.xyz, sizeof prev);
        S[(size_t)j] = (float)in.s;
        D[(size_t)j] = (float)acc;
    }
    RoadDeleteRoadEval(h);
    // The last sample may exceed the driven length of the route by up to one metre before the file
    // is rejected.
    if (dist[(size_t)rec.n - 1] > D.back() + 1.0) {
        LogErrF(EC_Init, "ExtInput: Last value from 'Distance' channel outside the road");
        return -1;
    }
    tLinMap *map = LMInit(D.data(), S.data(), m, 0);
    if (map == nullptr)
        return failed();
    // The sRoute channel is selected here whether or not "Quantities" names it, since the replay
    // of a distance file uses it as its reference. It gets as many values as Dist, guard sample
    // included.
    Channel &s = rec.ch[ExtInpCh_sRoute];
    s.selected = true;
    s.data.resize(dist.size());
    for (size_t k = 0; k < dist.size(); k++)
        s.data[k] = LMEval(map, dist[k]);
    LMDelete(map);
    return 0;
}

// The registered addresses lie in the global ExtInp_IF and not in the record, so they stay valid
// when the record is replaced.
void declareUserQuants(const FileRecord &rec)
{
    tDDefPrefix *p = DDefaultCreate("IFF.");
    for (int k = 0; k < 30; k++)
        if (rec.ch[ExtInpCh_User1 + k].selected) {
            char name[16];
            snprintf(name, sizeof name, "User%d", k + 1);
            DDefMeaning("value of a user channel (IFF.User1 .. User30) replayed from the measured input file");
            DDefDouble(p, name, "", &ExtInp_IF.User[k].Value, DVA_None);
        }
    DDefaultDelete(p);
}

// Fills a local record and installs it only at the end, so an early return leaves the empty record
// from ExtInp_File_Delete in place. The ExtInp_File_ settings are written along the way, however,
// and the caller has to reset them after a failure.
int fileNew(tInfos *tr)
{
    auto rec = std::make_unique<FileRecord>();
    linkTargets(*rec);
    readChannelKeys(tr, *rec);
    if (selectQuantities(tr, *rec) < 0)
        return -1;
    Channel *ch = rec->ch;
    // This column text marks a brake pedal that is not replayed from the file. Deselecting it
    // before the list of interpolated channels is built keeps the replay from writing or
    // activating Brake.
    if (ch[ExtInpCh_Brake].selected && ch[ExtInpCh_Brake].column == "func(BrakePressure)")
        ch[ExtInpCh_Brake].selected = false;
    if (ch[ExtInpCh_pMC].selected)
        ExtInp_File_BrakePedalFromPres = 1;
    else
        LogWarnF(EC_Init, "ExtInput: No active channel for brake pressure found to estimate brake pedal");

    // Time is needed even when distance is the reference, because ExtInp_File_CalcQuant and
    // ExtInp_File_GetTEnd work on it.
    ch[ExtInpCh_Time].selected = true;
    std::string ref = iGetStrOpt(tr, key("RefCh").c_str(), "Time");
    if (ref == "Time") {
        ExtInp_File_RefCh = ExtInpCh_Time;
    } else if (ref == "Dist") {
        ch[ExtInpCh_Dist].selected = true;
        ExtInp_File_RefCh = ExtInpCh_Dist;
        // Read for distance files only; with time as the reference it keeps the 0 set by
        // ExtInp_File_Delete.
        ExtInp_File_ConsiderRoadSigns = iGetIntOpt(tr, key("ConsiderRoadSigns").c_str(), 0);
    } else {
        LogErrF(EC_Init, "ExtInput: Unknown reference channel");
        return -1;
    }

    std::string name = fileName(tr);
    if (name.empty()) {
        LogErrF(EC_Init, "ExtInput: No input file selected");
        return -1;
    }
    std::string path = locate(name);
    if (readFile(path.c_str(), *rec, ExtInp_File_RefCh) < 0)
        return -1;
    if (rec->n < 2) {
        LogErrF(EC_Init, "ExtInput: Too few values (found %d, needed %d)", rec->n, 2);
        return -1;
    }

    // Two repeated samples behind the last one; the second is a guard of the interpolation.
    const int accepted = rec->n;
    // The reference channel must keep rising, or the interpolation would divide by zero, so time
    // grows by 0.001 and a reference distance by 1e-6 per added sample. Other channels just hold
    // their last value. With 1000 samples read, the vectors hold 1002 values and n becomes 1001,
    // leaving the last one as guard.
    for (int c = 0; c < ExtInpCh_Count; c++) {
        std::vector<double> &v = ch[c].data;
        if (v.empty())
            continue;
        double last = v.back();
        if (c == ExtInpCh_Time) {
            v.push_back(last + 0.001);
            v.push_back(last + 0.002);
        } else if (c == ExtInpCh_Dist && ExtInp_File_RefCh == ExtInpCh_Dist) {
            v.push_back(last + 1e-6);
            v.push_back(last + 2e-6);
        } else {
            v.push_back(last);
            v.push_back(last);
        }
    }
    rec->n = accepted + 1;

    // Collected once so that the cycle need not test every channel. Dist and sRoute lie behind
    // TEngine and are therefore left out: the replay does not write their values.
    for (int c = 1; c <= ExtInpCh_TEngine; c++)
        if (ch[c].selected)
            rec->interp.push_back(c);
    for (int c = 0; c < ExtInpCh_Count; c++) {
        Channel &x = ch[c];
        if (!x.selected || x.data.empty())
            continue;
        // Must come after the samples were appended, since the filter can read the guard sample.
        // Limits follow the filter, so the mean is formed from the unlimited samples and the
        // result is then cut, for example a pedal value of 1.2 to 1.
        if (x.filterKind == 1)
            movingAverage(x.data, x.filterN, rec->n);
        for (double &s : x.data)
            s = std::min(std::max(s, x.LimitLow), x.LimitHigh);
    }

    if (ExtInp_File_RefCh == ExtInpCh_Dist) {
        // Without the key the replay is placed at the start position of the route.
        double s0 = iGetDblOpt(tr, key("sRoute.Offset").c_str(), Env.StartS);
        if (routePositions(*rec, s0) < 0)
            return -1;
    }
    // Time is made relative to the first sample: 12.00, 12.01 becomes 0, 0.01. The replay can then
    // look up the simulation time minus t0 directly.
    std::vector<double> &t = ch[ExtInpCh_Time].data;
    double tFirst = t[0];
    for (double &x : t)
        x -= tFirst;

    if (ExtInp_File_RefCh == ExtInpCh_Time) {
        // The start values are taken after filter and limits, so they equal the first values the
        // replay works with. A channel that is not selected counts as 0.
        auto first = [&](int c) { return ch[c].selected ? ch[c].data[0] : 0.0; };
        rec->vStart = first(ExtInpCh_Velocity);
        rec->steerStart = first(ExtInpCh_StWhlAngle);
        rec->brakeParkStart = first(ExtInpCh_BrakePark);
    }
    // A value of 0 or more replaces the velocity from the file, for either reference. The division
    // by 3.6 turns km/h into m/s, so 72 gives 20; the default of -1 means not given.
    double v0 = iGetDblOpt(tr, key("StartVelocity").c_str(), -1);
    if (v0 >= 0)
        rec->vStart = v0 / 3.6;
    rec->gasMax = std::min(std::max(iGetDblOpt(tr, key("GasMax").c_str(), 1), 0.0), 1.0);
    rec->startGear = iGetIntOpt(tr, key("StartGearNo").c_str(), 0);
    // Start time in case the replay begins before ExtInp_File_Calc2 has recorded one.
    rec->t0 = 0.001;
    // The local pointer is empty after the move, so the next call has to go through
    // ExtInp_File_IF.
    ExtInp_File_IF = std::move(rec);
    declareUserQuants(*ExtInp_File_IF);
    return 0;
}

// Only the Active flags are cleared; the targets keep their last values. With applied back at 0,
// the next cycle that replays raises the flags again.
void deactivate(FileRecord &rec)
{
    rec.applied = 0;
    for (int c = 1; c < ExtInpCh_Count; c++)
        if (rec.ch[c].selected && rec.ch[c].target != nullptr)
            rec.ch[c].target->Active = 0;
}

// Segment i of the increasing reference r (its n valid samples) with r_i <= x: the largest such i,
// 0 below the first sample. Starts from the last segment found, since the replay moves forward.
int segment(const std::vector<double> &r, int n, double x, int &hint)
{
    // Tries the remembered segment, then the one after it, and searches only after a larger jump
    // or a step back. Segments are half open: with samples 0.04, 0.05, 0.06 and the hint on 0.04,
    // x = 0.05 already belongs to the second segment. An outdated hint costs a search but does not
    // change the result.
    int i = hint;
    if (i >= 0 && i < n - 1 && r[(size_t)i] <= x) {
        if (x < r[(size_t)i + 1])
            return i;
        if (i + 2 < n && x < r[(size_t)i + 2])
            return hint = i + 1;
    }
    return hint = Locate(r.data(), n, x);
}

// Value (and slope) of channel data v over the reference r at x below the last reference sample.
double interpolate(const std::vector<double> &r, const std::vector<double> &v, int n, int i, double x, double *slope)
{
    // The last valid sample has no right-hand neighbour to use, so its value is held with slope 0.
    if (i >= n - 1) {
        if (slope != nullptr)
            *slope = 0;
        return v[(size_t)n - 1];
    }
    // From 10 to 20 over 0.5 s the slope is 20, and 0.25 s into the segment the value is 15. The
    // callers rule out x below the first sample, where this line would extrapolate.
    double k = (v[(size_t)i + 1] - v[(size_t)i]) / (r[(size_t)i + 1] - r[(size_t)i]);
    if (slope != nullptr)
        *slope = k;
    return v[(size_t)i] + k * (x - r[(size_t)i]);
}

// Common gate of the query functions: null for an index outside the table, with no file in use, or
// for a channel without samples. The pointer refers to the current record and becomes invalid when
// that is replaced.
const Channel *usableChannel(int ch)
{
    if (ch < 0 || ch >= ExtInpCh_Count || !inUse())
        return nullptr;
    const Channel &c = ExtInp_File_IF->ch[ch];
    return c.selected && !c.data.empty() ? &c : nullptr;
}

} // namespace

extern "C" {

int ExtInp_Init(void)
{
    ExtInp_IF = tExtInp_IF{};
    ExtInp_File_IF = std::make_unique<FileRecord>();
    linkTargets(*ExtInp_File_IF);
    return 0;
}

void ExtInp_Cleanup(void) {}

void ExtInp_File_Delete(void)
{
    Brake_HydSys_Ped2pMC = nullptr;
    ExtInp_File_BrakePedalFromPres = 0;
    ExtInp_File_ConsiderRoadSigns = 0;
    ExtInp_File_RefCh = 0;
    // Resets value and Active flag of every target, so nothing from the previous test run stays in
    // effect.
    for (int c = 1; c < ExtInpCh_Count; c++)
        *ExtInp_Ch_Lst[c].Target = tExtInpCh{};
    ExtInp_File_IF = std::make_unique<FileRecord>();
    linkTargets(*ExtInp_File_IF);
}

int ExtInp_File_New(void)
{
    ExtInp_File_Delete();
    tInfos *tr = SimCore.TestRun;
    // No test run, or one without active replay, is a normal case and returns 0.
    if (tr == nullptr || iGetIntOpt(tr, key("Active").c_str(), 0) == 0) {
        ExtInp_File_Enabled = 0;
        return 0;
    }
    ExtInp_File_Enabled = 1;
    // Catches errors that are logged without a failing return, such as an unknown quantity or a
    // wrong filter. It has to exist before fileNew starts.
    LogErrorScope scope;
    if (fileNew(tr) < 0 || scope.failed()) {
        // Needed even if fileNew returned 0, because the record is then already installed; it also
        // resets the settings fileNew wrote before failing.
        ExtInp_File_Delete();
        ExtInp_File_Enabled = 0;
        return -1;
    }
    return 0;
}

// Modes 0 and 1 record the start time, mode 2 replays, mode 3 ends the replay, and other modes do
// nothing.
void ExtInp_File_Calc2(int mode, double time, double routePos)
{
    if (!inUse() || !simulating())
        return;
    FileRecord &rec = *ExtInp_File_IF;
    // The start time follows the clock until mode 2 begins. If the last such call came at 5.00 s,
    // a replay cycle at 5.01 s reads the file at 0.01 s.
    if (mode == 0 || mode == 1) {
        rec.t0 = time > 0 ? time : 0.001;
        return;
    }
    if (mode == 3) {
        if (rec.applied)
            deactivate(rec);
        return;
    }
    if (mode != 2)
        return;
    const bool byDist = ExtInp_File_RefCh == ExtInpCh_Dist;
    const std::vector<double> &R = rec.ch[byDist ? ExtInpCh_sRoute : ExtInpCh_Time].data;
    const int n = rec.n;
    const double x = byDist ? routePos : time - rec.t0;
    const double E = R[(size_t)n - 1];
    // A distance file applies only within its stretch of route: outside it the channels are
    // released, and they become active again on return. A time file instead holds its last values
    // after the end and stays active.
    if (byDist && (x < R[0] || x > E)) {
        if (rec.applied)
            deactivate(rec);
        return;
    }
    // The flags are raised only on the change into replay, not in each cycle.
    if (!rec.applied) {
        rec.applied = 1;
        for (int c = 1; c < ExtInpCh_Count; c++)
            if (rec.ch[c].selected && rec.ch[c].target != nullptr)
                rec.ch[c].target->Active = 1;
    }
    if (x >= E) {
        for (int c : rec.interp)
            rec.ch[c].target->Value = rec.ch[c].data[(size_t)n - 1];
        return;
    }
    const int i = segment(R, n, x, rec.hint);
    // Keeps i + 1 within the valid samples for the division and the reads below.
    if (i >= n - 1) {
        for (int c : rec.interp)
            rec.ch[c].target->Value = rec.ch[c].data[(size_t)n - 1];
        return;
    }
    // All channels share the reference, so one fraction serves them all. Between 2.0 and 2.5, x =
    // 2.1 gives f = 0.2, and a Gas step from 0.5 to 1.0 yields 0.6.
    const double f = (x - R[(size_t)i]) / (R[(size_t)i + 1] - R[(size_t)i]);
    for (int c : rec.interp) {
        const double *v = rec.ch[c].data.data() + i;
        rec.ch[c].target->Value = v[0] + (v[1] - v[0]) * f;
    }
}

void ExtInp_File_Calc(int mode, double time)
{
    // The route position -1 is ignored for a time file. For a distance file it lies before any
    // stretch starting at 0 or later, so the channels are released there.
    ExtInp_File_Calc2(mode, time, -1);
}

// Lets the file begin again at simulation time t. The segment hint needs no reset, as segment()
// searches anew after a jump back. The argument is returned even with no file in use.
double ExtInp_File_Restart(double t)
{
    if (inUse())
        ExtInp_File_IF->t0 = t;
    return t;
}

int ExtInp_File_CalcQuant(int ch, double *value, double *slope, double t)
{
    double v = 0, k = 0;
    int rc;
    // A negative index stands for the velocity channel, so only indexes past the table give -1.
    if (ch < 0)
        ch = ExtInpCh_Velocity;
    const Channel *c = ch < ExtInpCh_Count && simulating() ? usableChannel(ch) : nullptr;
    if (ch >= ExtInpCh_Count) {
        rc = -1;
    } else if (c == nullptr) {
        rc = 1;
    } else {
        FileRecord &rec = *ExtInp_File_IF;
        const std::vector<double> &T = rec.ch[ExtInpCh_Time].data;
        const int n = rec.n;
        // Times below 0.001 are raised to it, so the lookup stays behind the first sample. Here t
        // counts from the file start, independent of the replay's t0.
        t = std::max(t, 0.001);
        if (t < T[(size_t)n - 1]) {
            double x = T[0] + t;
            // Searches without the record's hint, so queries at arbitrary times do not disturb the
            // running replay.
            int i = Locate(T.data(), n, x);
            v = interpolate(T, c->data, n, i, x, &k);
            rc = 0;
        } else {
            v = c->data[(size_t)n - 1];
            rc = 2;
        }
    }
    if (value != nullptr)
        *value = v;
    if (slope != nullptr)
        *slope = k;
    return rc;
}

int ExtInp_File_CalcQuant_ixCh(int refCh, int ch, double *value, double x)
{
    double v = 0;
    int rc = 1;
    if ((refCh != ExtInpCh_Time && refCh != ExtInpCh_Dist && refCh != ExtInpCh_sRoute) || ch < 0 ||
        ch >= ExtInpCh_Count) {
        rc = -1;
    } else if (inUse() && simulating()) {
        const Channel *r = usableChannel(refCh), *c = usableChannel(ch);
        const int n = ExtInp_File_IF->n;
        // Below the first reference sample the result stays 1 with value 0; nothing is
        // extrapolated. Exactly at the end still counts as inside and returns 0, and only beyond
        // it does 2 apply.
        if (r != nullptr && c != nullptr && x >= r->data[0]) {
            if (x > r->data[(size_t)n - 1]) {
                v = c->data[(size_t)n - 1];
                rc = 2;
            } else {
                v = interpolate(r->data, c->data, n, Locate(r->data.data(), n, x), x, nullptr);
                rc = 0;
            }
        }
    }
    if (value != nullptr)
        *value = v;
    return rc;
}

int ExtInp_File_ChannelExist(int ch)
{
    // Tests the selection alone, not whether samples are present or the replay is enabled.
    return ch >= 0 && ch < ExtInpCh_Count && ExtInp_File_IF->ch[ch].selected ? 1 : 0;
}

int ExtInp_File_GetChStart_ixCh(int ch, double *v)
{
    if (!ExtInp_File_ChannelExist(ch))
        return -1;
    // With a selected channel but no usable samples, *v is left unchanged although 0 is returned,
    // so callers should set it beforehand.
    if (const Channel *c = usableChannel(ch); c != nullptr && v != nullptr)
        *v = c->data[0];
    return 0;
}

int ExtInp_File_GetChEnd_ixCh(int ch, double *v)
{
    if (!ExtInp_File_ChannelExist(ch))
        return -1;
    if (const Channel *c = usableChannel(ch); c != nullptr && v != nullptr)
        *v = c->data[(size_t)ExtInp_File_IF->n - 1];
    return 0;
}

// The end includes the first appended sample: a file from 12.0 to 22.0 s, with no filter or limits
// on Time, gives 10.001. Without a usable file the result is -1.
double ExtInp_File_GetTEnd(void)
{
    const Channel *t = usableChannel(ExtInpCh_Time);
    return t != nullptr ? t->data[(size_t)ExtInp_File_IF->n - 1] : -1;
}

double *ExtInp_File_GetChVector(int ch, int *n)
{
    const Channel *c = usableChannel(ch);
    if (c == nullptr)
        return nullptr;
    // The copy contains the repeated last sample but not the guard behind it. When null is
    // returned, *n is not written.
    const int count = ExtInp_File_IF->n;
    auto *copy = static_cast<double *>(malloc((size_t)count * sizeof(double)));
    if (copy == nullptr)
        return nullptr;
    memcpy(copy, c->data.data(), (size_t)count * sizeof(double));
    if (n != nullptr)
        *n = count;
    return copy;
}

// Does not check whether a file is in use; without one it hands out the values of an empty record.
// The velocity is in m/s if it came from "StartVelocity".
void ExtInp_File_GetStartValues(double *velocity, double *steerAngle, double *brakePark, double *gasMax, int *gearNo)
{
    const FileRecord &rec = *ExtInp_File_IF;
    if (velocity != nullptr)
        *velocity = rec.vStart;
    if (steerAngle != nullptr)
        *steerAngle = rec.steerStart;
    if (brakePark != nullptr)
        *brakePark = rec.brakeParkStart;
    if (gasMax != nullptr)
        *gasMax = rec.gasMax;
    if (gearNo != nullptr)
        *gearNo = rec.startGear;
}

void ExtInp_Log(void)
{
    const FileRecord &rec = *ExtInp_File_IF;
    for (int c = 1; c < ExtInpCh_Count; c++) {
        const tExtInpCh *t = rec.ch[c].target;
        // Lists only channels whose target is active at the time of the call, so a selected
        // channel is absent while its replay is released.
        if (t != nullptr && t->Active)
            Log("%-20s:  %-20s \t%d %8.3f\n", ExtInp_Ch_Lst[c].Name, rec.ch[c].column.c_str(), t->Active, t->Value);
    }
}

} // extern "C"
