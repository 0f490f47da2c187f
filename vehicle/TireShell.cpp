// TireShell.cpp — the tire shell: creates a tire from its parameter file through the kind its
// "FileIdent" names, falls back to the "Dummy" tire when the file is missing or unreadable, binds
// the file for change detection, and serves the kinds with the contact-point modifier, the road
// handle and the wheel names of their header (freed again when a kind's New fails).
#include "TireShell.h"
#include "VehiclePriv.h"

#include "CarRecord.h"
#include "InfoParam.h"
#include "Log.h"
#include "ParamGet.h"
#include "RoadEval.h"
#include "PathUtils.h"
#include "SimCore.h"
#include "Vehicle.h"
#include "VhclModel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The previous creation: a file that failed for one wheel is not read again for the next.
int previousok = 1;
std::string previousfname;
bool havePreviousFname = false;

// What the hooks give the heads of a tire while its kind's New runs. A New that fails after its
// head got them leaves no instance to release them through: the shell frees them then.
struct GivenToHead {
    tTireCPMod *cpMod;
    tRoadEval *roadEval;
};
std::vector<GivenToHead> givenInNew;
bool inNew = false;

// A release through the public functions: no longer the shell's to free.
void forgetGiven(const void *released)
{
    for (GivenToHead &g : givenInNew) {
        if (g.cpMod == released)
            g.cpMod = nullptr;
        if (g.roadEval == released)
            g.roadEval = nullptr;
    }
}

int newHead(tTireHead *head, tInfos *inf)
{
    head->CPMod = CPMod_New(inf, head->TireNo, head->Side, head->Twin);
    const int rc = Tire_SoftNew_Head(head);
    if (inNew)
        givenInNew.push_back({head->CPMod, head->RoadEval});
    return rc;
}

// The kind's New, with what its heads were given freed when it fails.
void *kindNew(tTire *t, const char *dir, int tireNo, int side, int twin)
{
    givenInNew.clear();
    inNew = true;
    void *inst = t->New(t->Param, dir, tireNo, side, twin);
    inNew = false;
    if (inst == nullptr)
        for (const GivenToHead &g : givenInNew) {
            CPMod_Delete(g.cpMod);
            vq::vehicle::deleteRoadEval(g.roadEval);
        }
    givenInNew.clear();
    return inst;
}

void installHooks()
{
    TireShellHooks.NewHead = newHead;
    TireShellHooks.ReleaseHead = Tire_SoftDelete_Head;
    TireShellHooks.TireNoStr = Tire_TireNo_Str;
    TireShellHooks.SoftNewHead = Tire_SoftNew_Head;
    TireShellHooks.CPModCalc = [](tTireHead *head, tRoadGeoEvalResult *road, double vel[3], double dt) {
        return CPMod_Calc(head->CPMod, road, vel, dt);
    };
    TireShellHooks.Frc2WC = Tire_Calc_Frc2WC;
    // Flat ground as the shell's own contact takes it: the rig's plates, or no road at all.
    TireShellHooks.OnRigPlates = [] { return Vehicle.SPMMActive != 0 || Vehicle.RigMode != 0 ? 1 : 0; };
}

const char *axleName(int tireNo)
{
    return tireNo <= 1 ? "front" : tireNo <= 3 ? "rear" : "rear2";
}

void takeDescriptor(tTire *t, const tModelDescr *d)
{
    vq::vehicle::takeOperations(*t, *d);
    t->OwnRoadContact = d->Tire.OwnRoadContact;
}

// Steps of one creation; the result as Tire_New gives it.
int createTire(tTire *t, const char *fname, int tireNo, int side, int twin)
{
    const LogErrorScope scope;
    const int fileId = twin ? -1 : vq::vehicle::tireParamFileId(tireNo);
    t->Param = InfoNew();
    t->OwnsParam = 1;
    if (t->Param == nullptr)
        return -3;
    bool dummy = *fname == '\0' || iRead2(nullptr, t->Param, fname, "Tire") != 0;
    if (!dummy)
        InfoTraceReads(t->Param);
    if (dummy) {
        InfoDelete(t->Param);
        t->Param = InfoNew();
        if (t->Param == nullptr)
            return -3;
        Tire_SetDummy(t->Param);
    }
    int rc = 0;
    int version = 0;
    const char *kindText = SimCore_ParseExtFileIdent(t->Param, "Tire", -1, -1, &version);
    const std::string kind = kindText != nullptr ? kindText : "";
    if (fileId >= 0) {
        InfoParam_Bind(fileId, t->Param);
    }
    const tModelDescr *d = kindText != nullptr ? Model_Lookup(ModelClass_Tire, kind.c_str()) : nullptr;
    if (d == nullptr) {
        rc = -2;
    } else {
        takeDescriptor(t, d);
        if (VH.Param != nullptr)
            VH.Param(11, t->Param);
        if (t->New != nullptr) {
            const std::string dir = PathDirName(fname);
            t->Inst = kindNew(t, dir.c_str(), tireNo, side, twin);
            if (t->Inst == nullptr)
                rc = -3;
        }
    }
    if (rc == 0) {
        if (fileId >= 0)
            InfoParam_GetModelDescr(fileId, const_cast<tModelDescr *>(d), t->Inst);
        if (t->DeclQuants != nullptr)
            t->DeclQuants(t->Inst);
        rc = dummy ? -1 : 0;
    } else if (scope.logged() == 0 && *fname != '\0') {
        LogErrF(EC_Init, "%s, file '%s' (%s %s)", rc == -2 ? "Unknown tire kind" : "Tire initialisation failed", fname,
                axleName(tireNo), side == 1 ? "left" : "right");
    }
    if (fileId >= 0) {
        InfoParam_MarkForDeletion(fileId);
        t->OwnsParam = 0;
    }
    return rc;
}

} // namespace

namespace vq::vehicle {

int tireParamFileId(int tireNo)
{
    if (tireNo >= 0 && tireNo <= 7)
        return InfoParam_TireFL + tireNo;
    if (tireNo >= 10 && tireNo <= 15)
        return InfoParam_TrTireFL + tireNo - 10;
    if (tireNo >= 20 && tireNo <= 25)
        return InfoParam_Tr2TireFL + tireNo - 20;
    return -1;
}

} // namespace vq::vehicle

extern "C" {

int Tire_New(tTire *tire, const char *fileName, int tireNo, int side, int twin)
{
    if (tire == nullptr)
        return -3;
    installHooks();
    const char *asked = fileName != nullptr ? fileName : "";
    if (tireNo == 0)
        previousok = 1;
    const bool skip = tireNo != 0 && !previousok && havePreviousFname && previousfname == asked;
    memset(tire, 0, sizeof *tire);
    const int rc = createTire(tire, skip ? "" : asked, tireNo, side, twin);
    if (rc >= 0)
        Tire_SetHandle(tireNo, twin, tire);
    previousfname = asked;
    havePreviousFname = true;
    previousok = rc == 0;
    // A failed creation keeps no parameter set of its own; the binding owns a bound one.
    if (rc < -1 && tire->OwnsParam) {
        InfoDelete(tire->Param);
        tire->Param = nullptr;
        tire->OwnsParam = 0;
    }
    return rc;
}

void Tire_Delete(tTire *tire)
{
    if (tire == nullptr)
        return;
    tire->New = nullptr;
    tire->Calc = nullptr;
    if (tire->Inst != nullptr) {
        tTireHead *head = static_cast<tTireHead *>(tire->Inst);
        CPMod_Delete(head->CPMod);
        head->CPMod = nullptr;
        Tire_SoftDelete_Head(head);
        if (tire->Delete != nullptr)
            tire->Delete(tire->Inst);
    }
    tire->Delete = nullptr;
    tire->Inst = nullptr;
    if (tire->OwnsParam)
        InfoDelete(tire->Param);
    tire->Param = nullptr;
    tire->OwnsParam = 0;
}

void Tire_SetDummy(tInfos *param)
{
    if (param == nullptr)
        return;
    InfoSetStr(param, "FileIdent", "Velmotra-Tire-Dummy 1");
    InfoSetStr(param, "Wheel.mass", "0.001");
    InfoSetStr(param, "Wheel.I", "0.0\t0.0\t0.0");
    InfoSetStr(param, "Carrier.mass", "0.0");
    InfoSetStr(param, "Carrier.I", "0.0\t0.0\t0.0");
    InfoSetStr(param, "WheelCarrier.mass", "0.0");
    InfoSetStr(param, "WheelCarrier.I", "0.0\t0.0\t0.0");
}

int Tire_SoftNew_Head(tTireHead *head)
{
    if (head == nullptr || head->RoadEval != nullptr)
        return 0;
    char name[32];
    snprintf(name, sizeof name, "Tire %d", head->TireNo);
    head->RoadEval = vq::vehicle::newRoadEval(1, 0x81, name);
    if (head->RoadEval == nullptr) {
        LogErrF(EC_Init, "%s: failed to get road handle", name);
        return -1;
    }
    return 0;
}

void Tire_SoftDelete_Head(tTireHead *head)
{
    if (head == nullptr || head->RoadEval == nullptr)
        return;
    forgetGiven(head->RoadEval);
    vq::vehicle::deleteRoadEval(head->RoadEval);
    head->RoadEval = nullptr;
}

tTireCPMod *CPMod_New(tInfos *param, int tireNo, int side, int twin)
{
    int version = 0;
    const char *kindText = SimCore_ParseKindKey(param, "TireCPMod", "null 1", -1, -1, &version);
    if (kindText == nullptr || strcmp(kindText, "null") == 0)
        return nullptr;
    const std::string kind = kindText;
    const tModelDescr *d = Model_Lookup(ModelClass_TireCPMod, kind.c_str());
    if (d == nullptr) {
        LogErrF(EC_Init, "%s: Unknown kind '%s', version %d", "TireCPMod", kind.c_str(), version);
        return nullptr;
    }
    auto *mod = static_cast<tTireCPMod *>(calloc(1, sizeof(tTireCPMod)));
    if (mod == nullptr)
        return nullptr;
    mod->New = reinterpret_cast<tTireCPModNewFunc>(d->Std.New);
    mod->Calc = reinterpret_cast<tTireCPModCalcFunc>(d->Std.Calc);
    mod->Delete = reinterpret_cast<tTireCPModDeleteFunc>(d->Std.Delete);
    mod->DeclQuants = reinterpret_cast<tTireCPModDeclQuantsFunc>(d->Std.DeclQuants);
    mod->Inst = mod->New != nullptr ? mod->New(param, tireNo, side, twin, d) : nullptr;
    if (mod->Inst == nullptr || mod->Calc == nullptr) {
        CPMod_Delete(mod);
        return nullptr;
    }
    if (mod->DeclQuants != nullptr)
        mod->DeclQuants(mod->Inst);
    return mod;
}

int CPMod_Calc(tTireCPMod *mod, tRoadGeoEvalResult *road, double roadPointVel[3], double dt)
{
    if (mod == nullptr || mod->Calc == nullptr || road == nullptr || roadPointVel == nullptr)
        return 0;
    tTireCPModIF IF;
    memcpy(IF.CP_0, road->xyz, sizeof IF.CP_0);
    memcpy(IF.CP_Vel_0, roadPointVel, sizeof IF.CP_Vel_0);
    memcpy(IF.Nev_0, road->normal, sizeof IF.Nev_0);
    IF.Fric = road->friction;
    IF.onRoad = road->onRoad;
    const int rc = mod->Calc(mod->Inst, &IF, dt);
    memcpy(road->xyz, IF.CP_0, sizeof IF.CP_0);
    memcpy(roadPointVel, IF.CP_Vel_0, sizeof IF.CP_Vel_0);
    memcpy(road->normal, IF.Nev_0, sizeof IF.Nev_0);
    road->friction = IF.Fric;
    road->onRoad = IF.onRoad;
    return rc;
}

void CPMod_Delete(tTireCPMod *mod)
{
    if (mod == nullptr)
        return;
    forgetGiven(mod);
    if (mod->Delete != nullptr && mod->Inst != nullptr)
        mod->Delete(mod->Inst);
    free(mod);
}

} // extern "C"
