// SimCoreReload.cpp — whether a test-run start must read the vehicle parameters again: the checksums
// of the key values, loads and named values the test run sets for the vehicle and its trailers,
// compared with the previous start's, and the checks of the mode "Vehicle.Reload" = "Auto".
#include "SimCorePriv.h"

#include "InfoParam.h"
#include "Log.h"
#include "ParamGet.h"
#include "PathUtils.h"
#include "SysUtils.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Groups of the key values of a test run, by the parameter-file id named before the colon.
enum { KvVehicleParts, KvTrailerParts, KvVehicleFile, KvTrailerFile, KvTires, KvVehicleLoad, KvTrailerLoad, KvCount };
// Continues the numbering of the key-value groups, so one array holds both kinds: groups 0 to 6,
// the loads of the test-run file at 7 and 8, SumCount 9.
enum { SumVehicleLoad = KvCount, SumTrailerLoad, SumCount };

// One checksum per group. For the key-value groups, 0 is read as "no such key value set", which is
// why they must start at zero.
struct Sums {
    unsigned v[SumCount] = {};
};

// Takes the sum so far and returns the extended one, so calls can be nested to cover several texts
// in sequence.
unsigned crcText(unsigned sum, const char *text)
{
    return VQ_ChkSum2(text, strlen(text), sum);
}

// Gives the group of a key value written "file id:key", or -1 when it has no bearing on the
// reload. For vehicle and trailer files the id alone decides; for the test run the key does, so
// its "Tire.0" falls into KvTires.
int kvGroup(const std::string &spec)
{
    size_t colon = spec.find(':');
    if (colon == std::string::npos)
        return -1;
    int id = InfoParam_Str2FileId(spec.substr(0, colon).c_str());
    std::string key = spec.substr(colon + 1);
    // The range tests here and below depend on the order of the InfoParam ids; an id inserted in
    // between joins the group silently.
    if (id >= InfoParam_Vehicle && id <= InfoParam_VehicleControl && id != InfoParam_VehicleExtraData &&
        id != InfoParam_UserDriver)
        return KvVehicleParts;
    if (id >= InfoParam_Trailer && id <= InfoParam_Tr2TireMR)
        return KvTrailerParts;
    if (id != InfoParam_TestRun)
        return -1;
    // An exact match, so "VehicleLoad.0.mass" passes on to the prefix tests below.
    if (key == "Vehicle")
        return KvVehicleFile;
    if (key == "Trailer")
        return KvTrailerFile;
    if (key.rfind("Tire.", 0) == 0)
        return KvTires;
    if (key.rfind("VehicleLoad.", 0) == 0)
        return KvVehicleLoad;
    if (key.rfind("TrailerLoad.", 0) == 0)
        return KvTrailerLoad;
    return -1;
}

// Covers 16 possible entries, from "<prefix>.0.mass" to "<prefix>.3.mounted". Absent ones add
// nothing, so a test run without loads gives 0.
unsigned loadSum(tInfos *tr, const char *prefix)
{
    unsigned sum = 0;
    static const char *const fields[] = {"mass", "pos", "I", "mounted"};
    for (int i = 0; i < 4; i++) {
        for (const char *f : fields) {
            char key[64];
            snprintf(key, sizeof key, "%s.%d.%s", prefix, i, f);
            const char *v = tr != nullptr ? iGetStrOpt(tr, key, nullptr) : nullptr;
            if (v != nullptr)
                sum = crcText(sum, v);
        }
    }
    return sum;
}

// Builds the sums of the coming start. Each key value adds "spec = value", or its lines joined by
// "|": lines a and b of S add "S = a|b". The order of the key values counts as well.
Sums computeSums(tInfos *tr)
{
    Sums s;
    for (int i = 0, n = InfoGetKeyValueCount(); i < n; i++) {
        const char *spec = nullptr, *value = nullptr;
        char **lines = nullptr;
        if (InfoGetKeyValueInfo2(i, &spec, &value, &lines) != 0 || spec == nullptr) {
            // The line array is freed on every path, also when the query fails; spec and value are
            // not freed here.
            free(lines);
            continue;
        }
        int g = kvGroup(spec);
        if (g >= 0) {
            unsigned &sum = s.v[g];
            sum = crcText(crcText(sum, spec), " = ");
            if (value != nullptr)
                sum = crcText(sum, value);
            for (char **l = lines; l != nullptr && *l != nullptr; l++) {
                if (l != lines)
                    sum = crcText(sum, "|");
                sum = crcText(sum, *l);
            }
        }
        free(lines);
    }
    s.v[SumVehicleLoad] = loadSum(tr, "VehicleLoad");
    s.v[SumTrailerLoad] = loadSum(tr, "TrailerLoad");
    return s;
}

// The named values used by the vehicle's (first) and the trailers' (second) parameter sets.
void namedValueSums(unsigned out[2])
{
    out[0] = out[1] = 0;
    // Several ids can yield the same handle; it is counted once, under the lowest id, so its
    // values do not enter twice.
    std::vector<tInfos *> seen;
    for (int id = InfoParam_Vehicle; id < InfoParam_nFileIds; id++) {
        if (id == InfoParam_VehicleExtraData || id == InfoParam_UserDriver || id == InfoParam_VhclOperator)
            continue;
        tInfos *h = InfoParam_GetInf(id);
        if (h == nullptr)
            continue;
        bool dup = false;
        for (tInfos *s : seen)
            dup = dup || s == h;
        if (dup)
            continue;
        seen.push_back(h);
        char **names = InfoListValueNames(h);
        for (char **n = names; n != nullptr && *n != nullptr; n++) {
            const char *value = InfoGetValue(*n);
            // Ids up to InfoParam_VhclOperator count for the vehicle, higher ones for the
            // trailers.
            unsigned &sum = out[id <= InfoParam_VhclOperator ? 0 : 1];
            sum = crcText(crcText(crcText(sum, *n), " = "), orEmpty(value));
        }
        InfoFreeTxt(names);
    }
}

bool reloadDebug()
{
    return simCore_StagedLogFlag(SCLog_VhclReload) != 0;
}

// Always returns true, so that a caller can log the reason and return the decision in one
// expression.
bool reloadBecause(const char *line)
{
    if (reloadDebug())
        Log("%s", line);
    return true;
}

// The existence test comes first, so a missing file is never handed to InfoRead. On success h
// holds the content and the file name the callers ask for.
bool readQuiet(tInfos *h, const std::string &path, const char *name)
{
    return PathIsFile(path.c_str()) && InfoRead(nullptr, h, path.c_str()) == 0 && name != nullptr;
}

// The "Auto" checks; true when the vehicle must be read again.
bool autoReload(tInfos *tr, tInfos *vhcl, const Sums &now, const Sums &before, const unsigned named[2])
{
    auto changed = [&](int g) { return now.v[g] != before.v[g]; };
    // Set as key value in the test run: a change of the key value decides; else the other check.
    auto decide = [&](int group, bool otherwise, const char *kvLine, const char *line) {
        // A key value that is set but unchanged answers false even if the other check found a
        // difference. If it was dropped since the last start, its sum is now 0 and the other check
        // decides.
        if (now.v[group] != 0)
            return changed(group) && reloadBecause(kvLine);
        return otherwise && reloadBecause(line);
    };
    if (decide(KvVehicleFile, InfoParam_CheckModFName(InfoParam_Vehicle, InfoGetFilename(vhcl)),
               "VhclReload: Vehicle FName as keyvalue in testrun modified\n", "VhclReload: Vehicle FName modified\n"))
        return true;
    // Compared directly, without decide: a key value that disappeared changes the sum to 0 and
    // must also cause a reload. The named values are measured against what
    // simCore_StoreNamedValueSums kept.
    if (changed(KvVehicleParts) || named[0] != (unsigned)simCore.ChkSumNamedValues[0])
        return reloadBecause("VhclReload: Keyvalues/Namedvalues of vehicle or parts\n");
    if (now.v[KvTires] != 0) {
        if (changed(KvTires))
            return reloadBecause("VhclReload: Tire FName as keyvalue in testrun modified\n");
    } else {
        for (int i = 0; i < 8; i++) {
            char key[32];
            snprintf(key, sizeof key, "Tire.%d", i);
            // The test run's entry takes precedence; the vehicle's serves as the default.
            const char *name = iGetStrOpt(tr, key, iGetStrOpt(vhcl, key, nullptr));
            if (name == nullptr)
                continue;
            tInfos *tire = InfoNew();
            bool ok = readQuiet(tire, simCore_DataPath("Tire", name), name);
            // Adding i to InfoParam_TireFL requires the eight tire ids to be consecutive, in the
            // order of Tire.0 to Tire.7.
            bool differs = ok && InfoParam_CheckModFName(InfoParam_TireFL + i, InfoGetFilename(tire));
            InfoDelete(tire);
            // A tire file that cannot be read gives no basis for keeping the vehicle, so it is
            // read again, without a log line.
            if (!ok)
                return true;
            if (differs)
                return reloadBecause("VhclReload: Tire FName modified\n");
        }
    }
    if (decide(KvVehicleLoad, changed(SumVehicleLoad), "VhclReload: Vehicle load as keyvalue in testrun modified\n",
               "VhclReload: Vehicle load modified\n"))
        return true;
    // Checks an inclusive id range and stops at the first file with a new modification time or
    // with parameters changed by a model.
    auto filesChanged = [](int from, int to) {
        for (int id = from; id <= to; id++) {
            if (id == InfoParam_UserDriver)
                continue;
            char line[160];
            if (InfoParam_CheckModTime(id)) {
                snprintf(line, sizeof line, "VhclReload: FName modified (%d, %s)\n", id, InfoParam_FileId2Str(id));
                return reloadBecause(line);
            }
            if (InfoParam_CheckParamsChanged(id)) {
                snprintf(line, sizeof line, "VhclReload: Params changed by model (%d, %s)\n", id,
                         InfoParam_FileId2Str(id));
                return reloadBecause(line);
            }
        }
        return false;
    };
    if (filesChanged(InfoParam_Vehicle, InfoParam_VehicleControl))
        return true;

    // A trailer the test run no longer names differs from the bound one too: kept, the car would
    // go on pulling it.
    const char *trailer = iGetStrOpt(tr, "Trailer", nullptr);
    const bool trailerNamed = !emptyText(trailer);
    tInfos *tinf = InfoNew();
    // Having no trailer counts as fine, and the short circuit then avoids building a path from a
    // null name.
    bool trailerOk = !trailerNamed || readQuiet(tinf, simCore_DataPath("Trailer", trailer), trailer);
    bool trailerFNameChanged =
        trailerOk && InfoParam_CheckModFName(InfoParam_Trailer, trailerNamed ? InfoGetFilename(tinf) : nullptr);
    InfoDelete(tinf);
    if (!trailerOk)
        return true;
    if (decide(KvTrailerFile, trailerFNameChanged, "VhclReload: Trailer FName as keyvalue in testrun modified\n",
               "VhclReload: Trailer FName modified\n"))
        return true;
    // Reached without a trailer only if the name check saw no change, so no trailer parts are left
    // to compare.
    if (!trailerNamed)
        return false;
    if (changed(KvTrailerParts) || named[1] != (unsigned)simCore.ChkSumNamedValues[1])
        return reloadBecause("VhclReload: Keyvalues/Namedvalues of trailer or parts\n");
    if (decide(KvTrailerLoad, changed(SumTrailerLoad), "VhclReload: Trailer load as keyvalue in testrun modified\n",
               "VhclReload: Trailer load modified\n"))
        return true;
    if (filesChanged(InfoParam_Trailer, InfoParam_TrTireMR))
        return true;
    // A second trailer is read again whenever there is one; one the test run dropped is unloaded.
    if (!emptyText(iGetStrOpt(tr, "Trailer2", nullptr)))
        return true;
    return InfoParam_CheckModFName(InfoParam_Trailer2, nullptr) != 0;
}

Sums previousSums()
{
    Sums s;
    for (int i = 0; i < SumCount; i++)
        s.v[i] = (unsigned)simCore.ReloadChkSum[i];
    return s;
}

// Keeps the values in the first SumCount places and a changed flag for each in the next: KvTires
// has its value at 4 and its flag at 13. The flag is computed first, since the next line
// overwrites the old value it needs.
void storeSums(const Sums &s)
{
    for (int i = 0; i < SumCount; i++) {
        simCore.ReloadChkSum[SumCount + i] = s.v[i] != (unsigned)simCore.ReloadChkSum[i];
        simCore.ReloadChkSum[i] = (int)s.v[i];
    }
}

} // namespace

extern "C" {

// Whether the vehicle parameters must be read again at this start; *mode: 0 always, 1 skip, 2 auto.
int simCore_DecideReload(int *mode)
{
    *mode = 0;
    // Returns before any sums are computed, so the stored ones stay as they were; the mode remains
    // 0.
    if (SimCore.SingleRun)
        return 1;
    if (emptyText(SimCore.TestRunFName))
        return 1;
    tInfos *tr = InfoNew();
    // Each break below leaves this true: whatever cannot be read or decided ends in a reload. The
    // one-pass loop brings all exits to the shared clean-up of the handles.
    bool reload = true;
    tInfos *vhcl = nullptr;
    tInfos *sp = nullptr;
    do {
        if (simCore_GetTestRunInf(tr, 0) != 0 || SimCore_ParseFileIdent(tr, "TestRun", 6, 6, nullptr) != 0)
            break;
        Sums now = computeSums(tr);
        // Must be read before storeSums, which replaces the old sums; otherwise nothing would ever
        // differ.
        Sums before = previousSums();
        storeSums(now);
        // The first start has nothing to compare with, but its sums are already stored for the
        // second.
        if (SimCore.StartNo <= 1)
            break;
        const char *vname = iGetStrOpt(tr, "Vehicle", nullptr);
        if (emptyText(vname))
            break;
        vhcl = InfoNew();
        std::string vpath = simCore_DataPath("Vehicle", vname);
        if (!readQuiet(vhcl, vpath, vname))
            break;
        // An optional supplement, read into the same handle; its result does not influence the
        // decision.
        std::string ext = vpath + "_ext";
        if (PathIsFile(ext.c_str()))
            InfoRead(nullptr, vhcl, ext.c_str());
        if (simCore_App()->VehicleSource(vhcl) != 1)
            break;
        const char *spName = iGetStrOpt(vhcl, "SimParamFName", nullptr);
        std::string spPath =
            !emptyText(spName) ? simCore_DataPath("Config", spName) : SimCore_GetConfigPath("SimParameters");
        sp = InfoNew();
        // A missing file is no failure: sp stays empty and the default "Always" applies. A file
        // that exists but cannot be read forces a reload.
        if (PathIsFile(spPath.c_str()) && InfoRead(nullptr, sp, spPath.c_str()) != 0)
            break;
        std::string how = iGetStrOpt(sp, "Vehicle.Reload", "Always");
        if (how == "Skip") {
            *mode = 1;
            // Start 1 has left the loop already, so start 2 still reads the vehicle and start 3 is
            // the first to skip it.
            reload = SimCore.StartNo <= 2;
        } else if (how == "Auto") {
            *mode = 2;
            unsigned named[2];
            namedValueSums(named);
            reload = autoReload(tr, vhcl, now, before, named);
        }
    } while (false);
    if (vhcl != nullptr)
        InfoDelete(vhcl);
    if (sp != nullptr)
        InfoDelete(sp);
    InfoDelete(tr);
    return reload ? 1 : 0;
}

// Sets the baseline for the next "Auto" check. The sums cover the parameter sets held at the time
// of the call, so it belongs after these have been read.
void simCore_StoreNamedValueSums(void)
{
    unsigned named[2];
    namedValueSums(named);
    simCore.ChkSumNamedValues[0] = (int)named[0];
    simCore.ChkSumNamedValues[1] = (int)named[1];
}

} // extern "C"
