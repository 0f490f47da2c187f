// ModelManager.cpp — the registry of model kinds per model class: registration with version
// ranges, look-up by kind word and version with the fall-back to the class's FMU adapter, and the
// export of the available kinds into the configuration file.
#include "ModelManager.h"

#include "InfoParam.h"
#include "InfoUtils.h"
#include "Log.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "KindWord.h"

namespace {

struct Entry {
    std::string name;
    int isKVT;         // 1 registered by Model_RegisterKVT, 0 by Model_Register
    tModelDescr descr; // normalised copy
};

// Per class, entries in registration order; look-ups walk them newest first. Entries are never
// moved, so the descriptors handed out stay valid until Model_Cleanup.
std::array<std::vector<std::unique_ptr<Entry>>, ModelClass_Last + 1> classes;

const char *const classNames[ModelClass_Last + 1] = {
    nullptr,
    "Environment",
    "PTEngineCU",
    "PTEngine",
    "PTMotorCU",
    "PTMotor",
    "PTTransmCU",
    "PTClutch",
    "PTGearBox",
    "PTDriveLine",
    "PTDriveLineXWD",
    "PowerTrain",
    "PowerTrainXWD",
    "PTControl",
    "PTControlOSM",
    "PTGenCoupling",
    "PTBatteryCU",
    "PTBattery",
    "PTPowerSupply",
    "Steering",
    "Tire",
    "TireCPMod",
    "Aero",
    "SuspExtFrcs",
    "SuspEF_Spring",
    "SuspEF_Damper",
    "SuspEF_Buffer",
    "SuspEF_Stabi",
    "MCycleSuspFront",
    "MCycleSuspRear",
    "MCycleSuspFrcEl",
    "UserDriver",
    "VehicleControl",
    "VhclOperator",
    "PTCruiseIF",
    "Brake",
    "HydBrakeSystem",
    "HydBrakeControl",
    "AirBrakeSystem",
    "AirBrakeControl",
    "SuspKnC",
    "SuspKnC_Kin",
    "SuspKnC_Com",
    "Vehicle",
    "Generic",
};

bool validClass(int modelClass)
{
    return modelClass >= 1 && modelClass <= ModelClass_Last;
}

int registerModel(int modelClass, const char *kind, const tModelDescr *descr, int isKVT)
{
    const char *name = kind != nullptr ? kind : "";
    if (!validClass(modelClass)) {
        LogErrF(EC_Init, "Model_Register(): Unsupported model class '%s'/%u for model '%s'",
                Model_Class2Str((unsigned)modelClass), (unsigned)modelClass, name);
        return -2;
    }
    tModelDescr d{};
    if (descr != nullptr)
        d = *descr;
    d.VersionId = d.VersionId > 0 ? d.VersionId : 1;
    d.CompatVersionId = d.CompatVersionId > 0 ? d.CompatVersionId : d.VersionId;

    const auto &list = classes[(size_t)modelClass];
    for (auto it = list.rbegin(); it != list.rend(); ++it) { // newest first
        const auto &e = *it;
        if (e->name != name)
            continue;
        int lo = e->descr.CompatVersionId, hi = e->descr.VersionId;
        bool overlap =
            hi == 0 || (d.CompatVersionId >= lo && d.CompatVersionId <= hi) || (d.VersionId >= lo && d.VersionId <= hi);
        if (overlap) {
            LogErrF(EC_General,
                    "Model_Register(): %s model '%s' already registered, tried to register version "
                    "%d/%d, found %d/%d",
                    Model_Class2Str((unsigned)modelClass), name, d.VersionId, d.CompatVersionId, hi, lo);
            return -4;
        }
    }
    auto entry = std::make_unique<Entry>();
    entry->name = name;
    entry->isKVT = isKVT;
    entry->descr = d;
    classes[(size_t)modelClass].push_back(std::move(entry));

    // Kinds may declare quantities that need no instance before any test run.
    if (d.Std.DeclQuants != nullptr)
        Model_Op<tModelDeclQuantsFunc>(d.Std.DeclQuants)(nullptr);
    return 0;
}

// The parameter-file bindings ask a kind whether it changed its parameters: slot 8 or 9 with the
// kind's instance; a kind without such an operation is assumed to have changed them.
int paramsChanged(struct tModelDescr *descr, int slot, void *instance)
{
    if (descr == nullptr || slot < 1 || slot > 9 || descr->Slot[slot - 1] == nullptr)
        return 1;
    return Model_Op<tModelParamsChangedFunc>(descr->Slot[slot - 1])(instance);
}

tModelFallback fallback{}; // registered by the co-simulation layer through the application

} // namespace

extern "C" {

void Model_SetFallback(const tModelFallback *f)
{
    fallback = f != nullptr ? *f : tModelFallback{};
}

int Model_Init(void)
{
    for (auto &list : classes)
        list.clear();
    InfoParam_ParamsChangedFunc = paramsChanged;
    if (fallback.Init != nullptr)
        fallback.Init();
    return 0;
}

void Model_Cleanup(void)
{
    if (fallback.Cleanup != nullptr)
        fallback.Cleanup();
    for (auto &list : classes)
        list.clear();
    InfoParam_ParamsChangedFunc = nullptr;
}

const char *Model_Class2Str(unsigned modelClass)
{
    if (modelClass >= 1 && modelClass <= ModelClass_Last)
        return classNames[modelClass];
    static char buf[32];
    snprintf(buf, sizeof buf, "ModelClass_%u\n", modelClass);
    return buf;
}

int Model_LookupClass(const char *name)
{
    if (name == nullptr)
        return 0;
    for (unsigned n = 0; n <= ModelClass_Last; n++)
        if (strcmp(Model_Class2Str(n), name) == 0)
            return (int)n;
    return 0;
}

int Model_RegisterKVT(int modelClass, const char *kind, const tModelDescr *descr)
{
    return registerModel(modelClass, kind, descr, 1);
}

int Model_Register(int modelClass, const char *kind, const tModelDescr *descr)
{
    return registerModel(modelClass, kind, descr, 0);
}

const tModelDescr *Model_Lookup2(int modelClass, const char *text, int *isKVT)
{
    simcore::KindWord kw = simcore::scanKindWord(text);
    // No word at all: nothing to look up. A word beyond the longest kind name: refused, never cut
    // to a shorter name that might be registered.
    if (kw.status != simcore::KindWord::Ok)
        return nullptr;
    if (validClass(modelClass)) {
        const auto &list = classes[(size_t)modelClass];
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            const Entry &e = **it;
            if (e.name != kw.word)
                continue;
            if (kw.version != 0 && (kw.version < e.descr.CompatVersionId || kw.version > e.descr.VersionId))
                continue;
            if (isKVT != nullptr)
                *isKVT = e.isKVT;
            return &e.descr;
        }
    }
    if (modelClass < 0 || modelClass > ModelClass_Last)
        return nullptr;
    const tModelDescr *proxy = fallback.Lookup != nullptr ? fallback.Lookup(modelClass, kw.word.c_str()) : nullptr;
    if (proxy != nullptr && isKVT != nullptr)
        *isKVT = 0;
    return proxy;
}

const tModelDescr *Model_Lookup(int modelClass, const char *text)
{
    return Model_Lookup2(modelClass, text, nullptr);
}

int Model_ExportConfig(struct tInfos *inf)
{
    if (inf == nullptr)
        return -1;
    for (int c = 1; c <= ModelClass_Last; c++) {
        std::vector<std::string> lines;
        const auto &list = classes[(size_t)c];
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            // "%-20s\tv%d (compat. v%d)", without a limit on the name's length
            std::string line = (*it)->name;
            if (line.size() < 20)
                line.append(20 - line.size(), ' ');
            char versions[64];
            snprintf(versions, sizeof versions, "\tv%d (compat. v%d)", (*it)->descr.VersionId,
                     (*it)->descr.CompatVersionId);
            lines.push_back(line + versions);
        }
        std::vector<const char *> ptrs;
        for (const auto &l : lines)
            ptrs.push_back(l.c_str());
        ptrs.push_back(nullptr);
        std::string key = std::string(classNames[c]) + ".Models";
        InfoSetTxt(inf, key.c_str(), ptrs.data());
    }
    return 0;
}

int ParamsChanged_IgnoreCheck(void *)
{
    return 0;
}

} // extern "C"
