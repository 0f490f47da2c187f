// VhclModel.cpp — which model simulates the vehicle: the source a vehicle file names, the file
// identifications the vehicle classes accept, subsystems switched off by the vehicle file, the
// slot of an external vehicle model with its tire interface, and the names of the simulation
// phases.
#include "VhclModel.h"
#include "VehiclePriv.h"

#include "BdyFrame.h"
#include "Log.h"
#include "ModelManager.h"
#include "ParamGet.h"
#include "PathUtils.h"
#include "SimCore.h"
#include "Vehicle.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

const tModelDescr *VhclModel = nullptr;
void *VhclModelData = nullptr;
// Indexed directly by tire number, 0 to 25. The numbering has gaps between car, trailer and second
// trailer, so some entries have no tire of their own.
tTire *Tires[26];
tTire *TwinTires[26];

namespace {

// Longest class word, in characters, that Vhcl_CheckFileIdent accepts.
constexpr size_t kMaxClassWord = 127;

// Returns the address of the table entry, so one range check serves both reading and writing; null
// means the tire number is out of range.
tTire **slot(int tireNo, int twin)
{
    if (tireNo < 0 || tireNo > 25)
        return nullptr;
    return twin ? &TwinTires[tireNo] : &Tires[tireNo];
}

// The name doubles as key prefix and log label in VhclModel_New. Trailer classes have no entry
// here and get "INVALID_CLASS".
const char *vhclClassName(int vhclClass)
{
    switch (vhclClass) {
    case VhclClass_Car: return "Car";
    case VhclClass_MCycle: return "Motorcycle";
    case VhclClass_Truck: return "Truck";
    default: return "INVALID_CLASS";
    }
}

const char *orEmpty(const char *s)
{
    return s != nullptr ? s : "";
}

} // namespace

extern "C" {

// Reads the source from the text that follows the class name. "Velmotra-Car 6" leaves nothing
// before the blank and gives VhclSource_Car, "Velmotra-Car-VQ4SL 6" gives VhclSource_VQ4SL,
// "Velmotra-Car-Foo 6" gives VhclSource_External, and "Velmotra-Cart 6" is unknown. Motorcycles
// and trucks without a suffix also yield VhclSource_Car.
int Vehicle_DetermineSource(tInfos *inf)
{
    const char *ident = inf != nullptr ? iGetStrOpt(inf, "FileIdent", "") : "";
    if (ident == nullptr || strstr(ident, "Velmotra-") == nullptr || strlen(ident) < 9)
        return VhclSource_Unknown;
    const char *p = ident + 9;
    size_t nameLen = 0;
    for (const char *name : {"Car", "Motorcycle", "Truck"}) {
        if (strncmp(p, name, strlen(name)) == 0) {
            nameLen = strlen(name);
            break;
        }
    }
    if (nameLen == 0)
        return VhclSource_Unknown;
    const char *rest = p + nameLen;
    // The suffix ends at the first blank; a tab is looked for just when there is no blank, and
    // without either it runs to the end of the text.
    const char *end = strchr(rest, ' ');
    if (end == nullptr)
        end = strchr(rest, '\t');
    size_t restLen = end != nullptr ? (size_t)(end - rest) : strlen(rest);
    if (restLen == 0)
        return VhclSource_Car;
    // A leading part of "-VQ4SL" (at most its whole) names the coupled vehicle.
    restLen = std::min<size_t>(restLen, 7);
    // The cap of 7 is enough to tell "too long" from "fits": "-VQ4SL" has 6 characters, so
    // "-VQ4SLx" comes here with 7, fails the length test and counts as external.
    if (restLen <= 6 && strncmp(rest, "-VQ4SL", restLen) == 0)
        return VhclSource_VQ4SL;
    return rest[0] == '-' ? VhclSource_External : VhclSource_Unknown;
}

// Returns 0 for an accepted file, 1 when there is no identification to judge, -2 for a wrong
// format and -3 for a wrong version. The last two are logged. The version output stays 0 unless
// the class word matched and a number followed.
int Vhcl_CheckFileIdent(tInfos *inf, int vhclClass, const char *name, int *version)
{
    if (version != nullptr)
        *version = 0;
    const char *ident = inf != nullptr ? iGetStrOpt(inf, "FileIdent", "") : "";
    if (ident == nullptr || *ident == '\0')
        return 1;
    struct Kind {
        const char *className, *expected;
    };
    // Any class value not listed is treated as a car.
    const Kind kind = vhclClass == VhclClass_MCycle  ? Kind{"Motorcycle", "Velmotra-Motorcycle "}
                      : vhclClass == VhclClass_Truck ? Kind{"Truck", "Velmotra-Truck 6"}
                      : vhclClass == VhclClass_Trailer || vhclClass == VhclClass_Trailer2
                          ? Kind{"Trailer", "Velmotra-Trailer 6"}
                          : Kind{"Car", "Velmotra-Car 6"};
    const char *label = name != nullptr && *name != '\0' ? name : kind.className;

    // "Velmotra-<class> <version>": the class word is bounded, a longer one is no class word.
    int items = 0, got = 0;
    std::string word;
    if (strncmp(ident, "Velmotra-", 9) == 0) {
        const char *p = ident + 9;
        while (isspace((unsigned char)*p))
            p++;
        const char *w = p;
        // The scan may go one character past the limit on purpose: a word of 128 or more stops at
        // 128, which the test below rejects instead of accepting a truncated word.
        while (*p != '\0' && !isspace((unsigned char)*p) && (size_t)(p - w) <= kMaxClassWord)
            p++;
        if (p > w && (size_t)(p - w) <= kMaxClassWord) {
            word.assign(w, (size_t)(p - w));
            items = 1;
            char *end = nullptr;
            // strtol sets errno on overflow but never clears it, so an older error would otherwise
            // be mistaken for one. The range check is needed where long is wider than int.
            errno = 0;
            long v = strtol(p, &end, 10);
            if (end != p && errno == 0 && v >= INT_MIN && v <= INT_MAX) {
                got = (int)v;
                items = 2;
            }
        }
    }
    // A truck may also carry a car identification. The word must match in full, so
    // "Velmotra-Car-Foo 6" fails here with the word "Car-Foo", as does "Velmotra-Car", which has
    // no number.
    if (items == 2 && (word == kind.className || (vhclClass == VhclClass_Truck && word == "Car"))) {
        if (version != nullptr)
            *version = got;
        if (got == 6)
            return 0;
        LogErrF(EC_Init, "%s: Unsupported file version (got %d, expected %d)", label, got, 6);
        return -3;
    }
    LogErrF(EC_Init, "%s: Unsupported file format ('%s', expected '%s')", label, ident, kind.expected);
    return -2;
}

// Returns 1 when the subsystem is off: neither key is given, the value is empty, or the kind is
// "VQ4SL" or "none". A present but empty Kind decides at once, without a look at FName.
int Vehicle_SubsystemDisabled(tInfos *inf, const char *name)
{
    const std::string prefix = orEmpty(name);
    const char *kindValue = iGetStrOpt(inf, (prefix + ".Kind").c_str(), nullptr);
    const char *value = kindValue != nullptr ? kindValue : iGetStrOpt(inf, (prefix + ".FName").c_str(), nullptr);
    if (value == nullptr || *value == '\0')
        return 1;
    tInfos *h = SimCore_GetParamHandle(inf, prefix.c_str());
    // A set that cannot be had does not count as switched off.
    if (h == nullptr)
        return 0;
    int version = 0;
    std::string kind;
    // In the vehicle's own set the kind comes from the subsystem's key, in a separate file from
    // that file's identification.
    const char *k = h == inf ? SimCore_ParseKindKey(inf, prefix.c_str(), nullptr, -1, -1, &version)
                             : SimCore_ParseExtFileIdent(h, prefix.c_str(), -1, -1, &version);
    // The kind is copied before the separate set is freed, so the comparison below does not depend
    // on memory the set may own.
    if (k != nullptr)
        kind = k;
    // Just a separate set is freed; the vehicle's own belongs to the caller.
    if (h != inf)
        InfoDelete(h);
    return k != nullptr && (kind == "VQ4SL" || kind == "none") ? 1 : 0;
}

int Vehicle_RegisterMdlFrames(void)
{
    // During the first initialization nothing is registered and the result is 0.
    return SimCore.NotFirstInit ? MdlBdyFrame_RegisterAll() : 0;
}

const char *Vhcl_SimPhase_Str(int phase)
{
    // Indexed by phase number, so the order must follow the SP_ constants, with SP_Idle as the
    // last entry.
    static const char *const names[] = {"SP unknown",     "SP Init",         "SP PrepModel (KO)",
                                        "SP PrepModel",   "SP PrepWhlPlane", "SP PrepOrientation",
                                        "SP PrepWhlRoad", "SP Sim",          "SP End",
                                        "SP End IdleGet", "SP End IdleSet",  "SP Idle"};
    return phase >= 0 && phase <= SP_Idle ? names[phase] : "";
}

// The identification is parsed twice: first without version limits, to learn the kind and find its
// descriptor, then with the limits that descriptor states. The instance is created only if the
// second parse succeeds. Returns 0 with both globals set, or -1 with both null.
int VhclModel_New(tInfos *inf)
{
    VhclModel = nullptr;
    VhclModelData = nullptr;
    const char *prefix = vhclClassName(SimCore.VhclClass);
    int version = 0;
    const char *k = SimCore_ParseExtFileIdent(inf, prefix, -1, -1, &version);
    if (k == nullptr)
        return -1;
    // Copied because the lookup and the message need the kind after the parser has returned.
    const std::string kind = k;
    const tModelDescr *d = Model_Lookup(ModelClass_Vehicle, kind.c_str());
    if (d == nullptr) {
        LogErrF(EC_Init, "%s: Unknown vehicle kind '%s', version %d", prefix, kind.c_str(), version);
        return -1;
    }
    VhclModel = d;
    if (SimCore_ParseExtFileIdent(inf, prefix, d->CompatVersionId, d->VersionId, &version) != nullptr) {
        auto newFunc = reinterpret_cast<tVhclModelNewFunc>(d->Std.New);
        VhclModelData = newFunc != nullptr ? newFunc(inf) : nullptr;
    }
    if (VhclModelData != nullptr)
        return 0;
    // A refused model leaves the slot empty: its DeclQuants must not see a missing instance.
    VhclModel = nullptr;
    return -1;
}

int VhclModel_Calc(double dt)
{
    // Without a model, an instance or a Calc operation there is nothing to step, and that counts
    // as success.
    if (VhclModel == nullptr || VhclModelData == nullptr || VhclModel->Std.Calc == nullptr)
        return 0;
    return reinterpret_cast<tVhclModelCalcFunc>(VhclModel->Std.Calc)(VhclModelData, dt);
}

void VhclModel_Delete(void)
{
    if (VhclModel != nullptr && VhclModelData != nullptr && VhclModel->Std.Delete != nullptr)
        reinterpret_cast<tVhclModelDeleteFunc>(VhclModel->Std.Delete)(VhclModelData);
    // Clearing both makes a second call harmless and turns later Calc and DeclQuants calls into
    // no-ops.
    VhclModel = nullptr;
    VhclModelData = nullptr;
}

void VhclModel_DeclQuants(void)
{
    if (VhclModel != nullptr && VhclModel->Std.DeclQuants != nullptr)
        reinterpret_cast<tVhclModelDeclQuantsFunc>(VhclModel->Std.DeclQuants)(VhclModelData);
}

void Tire_SetHandle(int tireNo, int twin, tTire *tire)
{
    // A tire number out of range is silently ignored.
    if (tTire **s = slot(tireNo, twin))
        *s = tire;
}

tTire *Tire_GetHandle(int tireNo, int twin)
{
    tTire **s = slot(tireNo, twin);
    return s != nullptr ? *s : nullptr;
}

// Loads the tire into the caller's record and enters its address in the table, so the record must
// outlive the entry. Returning 0 does not prove that a tire exists: when neither the test run nor
// the vehicle names one, the entry stays null and VhclModel_Tire_Check reports it.
int VhclModel_Tire_New(tTire *tire, tInfos *inf, int tireNo, int side, int twin)
{
    if (twin) {
        LogErrF(EC_Init, "UserVehicle: twin tire for tire=%d not supported", tireNo);
        return -1;
    }
    if (tire == nullptr)
        return -1;
    // A dummy test run takes no tire name from the files, and the record is entered whatever
    // Tire_New returns.
    if (SimCore.TestRun != nullptr && iGetIntOpt(SimCore.TestRun, "~SimCore.DummyTestRun", 0) != 0) {
        Tire_New(tire, "", tireNo, side, 0);
        Tire_SetHandle(tireNo, 0, tire);
        return 0;
    }
    // Cleared first, so that a missing name or a failed load does not leave an earlier tire in the
    // table.
    Tire_SetHandle(tireNo, 0, nullptr);
    char key[32];
    snprintf(key, sizeof key, "Tire.%d", tireNo);
    // The test run's "Tire.<n>" entry takes precedence over the one in the vehicle's set.
    const char *name = SimCore.TestRun != nullptr ? iGetStrOpt(SimCore.TestRun, key, "") : "";
    if (name == nullptr || *name == '\0')
        name = iGetStrOpt(inf, key, "");
    if (name == nullptr || *name == '\0')
        return 0;
    const std::string path = PathJoin(4, orEmpty(SimCore.AppDir), orEmpty(SimCore.DataDir), "Tire", name);
    if (Tire_New(tire, path.c_str(), tireNo, side, 0) < 0 || tire->Inst == nullptr) {
        Tire_Delete(tire); // nothing of a refused tire stays with the caller
        return -1;
    }
    // Relies on every tire instance beginning with a tTireHead.
    const tTireHead *head = static_cast<const tTireHead *>(tire->Inst);
    // A motorcycle's tires take every second wheel record: tire 1 goes to record 2. An index
    // beyond the eight records is skipped, yet the tire is still entered.
    const int idx = SimCore.VhclClass == VhclClass_MCycle ? 2 * tireNo : tireNo;
    if (idx >= 0 && idx < 8) {
        tVhclCfgWheel &w = Vehicle.Cfg.Wheel[idx];
        w.NomRadius = head->NomRadius;
        w.RimRadius = head->RimRadius;
        w.NomWidth = head->NomWidth;
        w.FLoadMax = head->FLoadMax;
    }
    Tire_SetHandle(tireNo, 0, tire);
    return 0;
}

void VhclModel_Tire_Delete(int tireNo)
{
    // The entry is cleared afterwards, so a later VhclModel_Tire_Calc_No finds null and returns 0
    // instead of using a deleted tire.
    Tire_Delete(Tire_GetHandle(tireNo, 0));
    Tire_SetHandle(tireNo, 0, nullptr);
}

int VhclModel_Tire_Calc(tTire *tire, double dt)
{
    if (tire == nullptr || tire->Calc == nullptr)
        return 0;
    // Set before each step, since the mode is part of the interface record that the tire reads.
    tire->IF.CalcMode = TireCalcSim;
    return tire->Calc(tire->Inst, &tire->IF, dt);
}

int VhclModel_Tire_Calc_No(int tireNo, double dt)
{
    return VhclModel_Tire_Calc(Tire_GetHandle(tireNo, 0), dt);
}

tTire *VhclModel_Tire_GetHandle(int tireNo)
{
    return Tire_GetHandle(tireNo, 0);
}

// Returns 0 if the tire offers the wanted interface, else logs the first problem found and returns
// -1. A tire that handles its own road contact is an STI tire, any other a CPI tire. The null test
// must stay ahead of the two that read the tire.
int VhclModel_Tire_Check(int tireNo, int wantSTI)
{
    const char *wheel = Tire_TireNo_Str(tireNo);
    const tTire *t = Tire_GetHandle(tireNo, 0);
    const char *problem = nullptr;
    if (Vehicle.Source != VhclSource_External)
        problem = "Unsupported vehicle kind";
    else if (t == nullptr)
        problem = "No tire data";
    else if (wantSTI && !t->OwnRoadContact)
        problem = "Not a Standard Tire Interface (STI) tire";
    else if (!wantSTI && t->OwnRoadContact)
        problem = "Not a Contact Point Interface (CPI) tire";
    if (problem == nullptr)
        return 0;
    LogErrF(EC_Init, "Tire %s: %s", wheel, problem);
    return -1;
}

} // extern "C"
