// VehicleControl.cpp — the vehicle-control chain: the driver's controls copied from the maneuvers,
// the light states with the blinking of the indicators, up to five models of the class
// "VehicleControl" run in slot order, the brake and reverse lights, and the light mask.
#include "VehicleControl.h"

#include "DataDict.h"
#include "DrivMan.h"
#include "FMU.h"
#include "InfoParam.h"
#include "Log.h"
#include "ParamGet.h"
#include "PathUtils.h"
#include "SimCore.h"
#include "VCKindPriv.h"
#include "Vehicle.h"

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

// When nonzero, newSlot() still finds and parses the kinds but creates no model, so the vehicle
// gets the driver's controls unchanged. A logged error still fails the start.
int VehicleControlDisabled = 0;
// Logs the life of the chain and its models. The kind "__dummy__" is registered in
// VehicleControl_Init, so the flag must be set before that call.
int _VehicleControlDebug = 0;

namespace {

constexpr int kSlots = 5;
// Seconds for one lit and one dark half, 0.65 s each.
constexpr double kBlinkPeriod = 1.3;

// An empty slot has a null descr. A filled slot may have a null instance when its kind offers no
// New.
struct Slot {
    const tModelDescr *descr;
    void *instance;
};
Slot VC[kSlots];

// State of the blinking, kept between cycles because VehicleControl.Lights is cleared in each one.
// t0 is the time at which the blinking began and fixes its rhythm.
struct {
    int State; // 0 none, 1 left, 2 right, 3 hazard
    double t0;
} IndCtrl;

// When nonzero, the chain leaves that light to the models, which must then set it in every cycle.
int VCL_Brake_SetManual = 0, VCL_Reverse_SetManual = 0;
// The pedals of the last cycle as the vehicle got them.
vckind::Pedals applied{};
std::vector<tInfos *> ownHandles; // separate files of slots 1 to 4, freed with the chain

// Overwrites the controls and clears all lights, so whatever a model changed lasts for one cycle
// only. The callers that need the old pedals must save them first.
void copyDriverControls()
{
    const tDrivMan &d = DrivMan;
    tVehicleControl &v = VehicleControl;
    v.SST = d.SST;
    v.Key = d.Key;
    for (int i = 0; i < 5; i++)
        v.UserSignal[i] = d.UserSignal[i];
    v.GearNo = d.GearNo;
    v.SelectorCtrl = d.SelectorCtrl;
    v.Brake = d.Brake;
    v.BrakePark = d.BrakePark;
    v.BrakeLever = d.BrakeLever;
    v.Clutch = d.Clutch;
    v.Gas = d.Gas;
    v.Steering.Ang = d.Steer.Ang;
    v.Steering.AngVel = d.Steer.AngVel;
    v.Steering.AngAcc = d.Steer.AngAcc;
    v.Steering.Trq = d.Steer.Trq;
    v.Rider.RollAng = d.Rider.RollAng;
    v.Rider.RollAngVel = d.Rider.RollVel;
    v.Lights = {};
}

// Advances the indicator state and sets the lamps. A positive command means left, a negative one
// right. It must run after the lights were cleared, since an inactive side is not written here.
void indicators(double t)
{
    int cmd = DrivMan.Indicator;
    int &state = IndCtrl.State;
    if (DrivMan.Hazard) {
        // Hazard lights switched on during blinking keep the running rhythm; t0 is set only when
        // nothing was blinking.
        if (state == 0)
            IndCtrl.t0 = t;
        state = 3;
    } else if (state == 0 || (state == 1 && cmd < 0) || (state == 2 && cmd > 0)) {
        if (cmd != 0) {
            IndCtrl.t0 = t;
            state = cmd > 0 ? 1 : 2;
        }
    } else if (state == 3) {
        // After the hazard lights, the blinking goes over to the commanded side with the old
        // rhythm, or ends at once without a command.
        state = cmd > 0 ? 1 : cmd < 0 ? 2 : 0;
    } else if (cmd == 0 && (t - IndCtrl.t0) / kBlinkPeriod > 3) {
        state = 0; // a released indicator finishes three periods of blinking
    }
    if (state == 0)
        return;
    // The first half of each period is lit: 0.5 s after t0 gives 2, 0.7 s gives 1, and 1.4 s,
    // being 0.1 s into the second period, gives 2 again.
    int lamp = fmod(t - IndCtrl.t0, kBlinkPeriod) < kBlinkPeriod / 2 ? 2 : 1;
    // State 3 passes both tests, so the two sides blink together.
    if (state != 2)
        VehicleControl.Lights.IndL = lamp;
    if (state != 1)
        VehicleControl.Lights.IndR = lamp;
}

void lights()
{
    const tDrivMan &d = DrivMan;
    auto &L = VehicleControl.Lights;
    if (Vehicle.Ignition) {
        // MainLight picks one of three: 0 daytime lights, 1 parking lights, above 1 low beam. High
        // beam and fog lights do not depend on it.
        L.LowBeam = d.MainLight > 1;
        L.HighBeam = d.HighBeam > 0;
        L.Daytime = d.MainLight == 0;
        L.ParkL = L.ParkR = d.MainLight == 1;
        L.FogFrontL = L.FogFrontR = d.FogFront;
        L.FogRear = d.FogRear;
        indicators(SimCore.Time);
        return;
    }
    // Without ignition, the indicator commands 2 and -2 select the parking light of one side.
    // Lights not named here stay off because copyDriverControls() cleared them.
    L.ParkL = d.Indicator == 2;
    L.ParkR = d.Indicator == -2;
    // Only the hazard lights can blink without ignition. Resetting the state otherwise lets an
    // indicator begin a fresh rhythm when the ignition returns.
    if (d.Hazard)
        indicators(SimCore.Time);
    else
        IndCtrl.State = 0;
}

// The slot's parameters: a handle holding "<prefix>.Kind", or the separate file of "<prefix>.FName".
tInfos *slotHandle(tInfos *testRun, const std::string &prefix, bool &separate)
{
    separate = false;
    // The vehicle's parameters take precedence over the test run's, and within one handle the Kind
    // entry over FName. With neither, the next handle is tried.
    for (tInfos *inf : {SimCore.VehicleInf, testRun}) {
        if (inf == nullptr)
            continue;
        if (iEntryExists(inf, (prefix + ".Kind").c_str()))
            return inf;
        const char *fname = iGetStrOpt(inf, (prefix + ".FName").c_str(), "");
        if (fname == nullptr || *fname == '\0')
            continue;
        std::string path = PathJoin(4, SimCore.AppDir != nullptr ? SimCore.AppDir : "",
                                    SimCore.DataDir != nullptr ? SimCore.DataDir : "Data", "VehicleControl", fname);
        tInfos *own = InfoNew();
        if (iRead2(nullptr, own, path.c_str(), prefix.c_str()) == 0) {
            // The handle now belongs to the caller, who learns this from `separate`. The other
            // handles returned are borrowed and must not be deleted.
            separate = true;
            InfoTraceReads(own);
            return own;
        }
        // A file that could not be read is dropped, and the search goes on with the next handle.
        InfoDelete(own);
    }
    return nullptr;
}

// Creates the model of slot i; 0, or -1 after its failure.
int newSlot(tInfos *testRun, int i)
{
    LogErrorScope scope; // a key the kind could not read fails the start, as a missing kind does
    std::string prefix = "VehicleControl." + std::to_string(i);
    bool separate = false;
    tInfos *inf = slotHandle(testRun, prefix, separate);
    // Slot 0 may also be given without a number, as "VehicleControl.Kind", but "VehicleControl.0"
    // wins when it has an entry.
    if (inf == nullptr && i == 0) {
        prefix = "VehicleControl";
        inf = slotHandle(testRun, prefix, separate);
    }
    // An unused slot is no error, and the slots may have gaps: slot 3 can be used while 1 and 2
    // are empty.
    if (inf == nullptr)
        return 0;
    if (i == 0)
        InfoParam_Bind(InfoParam_VehicleControl, inf);
    int version = 0;
    // A separate file names its kind in its own identification, other handles in "<prefix>.Kind".
    const char *parsed = separate ? SimCore_ParseExtFileIdent(inf, "VehicleControl", -1, -1, &version)
                                  : SimCore_ParseKindKey(inf, prefix.c_str(), "null 1", -1, -1, &version);
    int rc = 0;
    if (VehicleControlDisabled) {
        // the kinds are parsed, but no model runs
    } else if (parsed == nullptr) {
        rc = -1;
    } else {
        std::string kind = parsed;
        if (_VehicleControlDebug)
            Log("VehicleControl_New(#%d): Selected model is '%s'\n", i, kind.c_str());
        // Models are looked up by kind and version together, for example "AccelCtrl 1". The kind
        // "null" is accepted and leaves the slot empty.
        std::string text = kind + " " + std::to_string(version);
        const tModelDescr *d = kind == "null" ? nullptr : Model_Lookup(ModelClass_VehicleControl, text.c_str());
        if (kind != "null" && d == nullptr) {
            LogErrF(EC_Init, "VehicleControl: Unknown kind '%s', version %d", kind.c_str(), version);
            rc = -1;
        } else if (d != nullptr) {
            // Set before New runs, because the clean-up below reads descr as soon as there is an
            // instance.
            VC[i].descr = d;
            if (d->Std.New != nullptr) {
                // Tells the model which key holds its kind: "FileIdent" in a separate file,
                // otherwise for example "VehicleControl.0.Kind".
                std::string kindKey = separate ? "FileIdent" : prefix + ".Kind";
                VC[i].instance = Model_Op<tVehicleControl_NewFunc>(d->Std.New)(inf, kindKey.c_str());
                // A kind that has a New must return an instance; null counts as failure. A kind
                // without New runs with a null instance.
                if (VC[i].instance == nullptr)
                    rc = -1;
            }
            if (rc == 0 && i == 0)
                InfoParam_GetModelDescr(InfoParam_VehicleControl, const_cast<tModelDescr *>(d), VC[i].instance);
            // The quantities are declared only after the instance exists, since they may refer to
            // its fields.
            if (rc == 0 && d->Std.DeclQuants != nullptr)
                Model_Op<tVehicleControl_DeclQuantsFunc>(d->Std.DeclQuants)(VC[i].instance);
        }
    }
    if (rc == 0 && scope.failed())
        rc = -1;
    // Only this slot is undone. Models of earlier slots stay until VehicleControl_Delete, which
    // the next VehicleControl_New calls first.
    if (rc < 0) {
        if (VC[i].instance != nullptr && VC[i].descr->Std.Delete != nullptr)
            Model_Op<tVehicleControl_DeleteFunc>(VC[i].descr->Std.Delete)(VC[i].instance);
        VC[i] = Slot{};
    }
    // The separate handle is handed over even after a failure: for slot 0 it is marked for
    // deletion through InfoParam, for the others it is kept in ownHandles until all models are
    // deleted.
    if (separate) {
        if (i == 0)
            InfoParam_MarkForDeletion(InfoParam_VehicleControl);
        else
            ownHandles.push_back(inf);
    }
    return rc;
}

// The FMU kind: the variables are bound to the fields of VehicleControl by address.
void *fmuNew(tInfos *inf, const char *kindKey)
{
    int version = 0;
    const char *kind = SimCore_GetKindInfo(inf, ModelClass_VehicleControl, kindKey, -1, -1, &version);
    if (kind == nullptr)
        return nullptr;
    // The proxy is registered once for the class; which FMU a slot uses is decided here by the
    // kind name. A null result from here makes newSlot() fail.
    tFMU *fmu = FMU_Lookup(ModelClass_VehicleControl, kind);
    if (fmu == nullptr) {
        LogErrF(EC_Init, "Internal error, FMU lookup failed: %s::%s", "VehicleControl", kind);
        return nullptr;
    }
    return FMUSlave_New(fmu, nullptr, "VehicleControl", inf, SimCore.DeltaT);
}

int fmuCalc(void *instance, double dt)
{
    // Any nonzero result becomes -1, because VehicleControl_Calc stops only on negative values.
    return FMUSlave_Calc(static_cast<tFMUSlave *>(instance), nullptr, dt) != 0 ? -1 : 0;
}

void fmuDelete(void *instance)
{
    FMUSlave_Delete(static_cast<tFMUSlave *>(instance));
}

// The test kind of debug mode: it only reports its life.
int dummyInstance;

void *dummyNew(tInfos *inf, const char *)
{
    Log("dummy_New()\n");
    char **lines = inf != nullptr ? iGetTxtOpt(inf, "Description") : nullptr;
    for (int i = 0; lines != nullptr && lines[i] != nullptr; i++)
        Log("--> %s\n", lines[i]);
    free(lines);
    // The address only has to be non-null to count as success. It holds no state, so several slots
    // can share it.
    return &dummyInstance;
}

int dummyCalc(void *, double)
{
    return 0;
}

void dummyDelete(void *)
{
    Log("dummy_Delete()\n");
}

void registerDummy()
{
    Log("VehicleControl: register_dummy()\n");
    tModelDescr d{};
    d.VersionId = d.CompatVersionId = 1;
    d.Std.New = reinterpret_cast<tModelOp>(dummyNew);
    d.Std.Calc = reinterpret_cast<tModelOp>(dummyCalc);
    d.Std.Delete = reinterpret_cast<tModelOp>(dummyDelete);
    d.Std.ParamsChanged = reinterpret_cast<tModelOp>(ParamsChanged_IgnoreCheck);
    Model_RegisterKVT(ModelClass_VehicleControl, "__dummy__", &d);
}

// Registers the proxy for FMU models and the variables they may connect to. The addresses are
// those of the global VehicleControl, so all FMUs of the chain work on the same values.
void registerFMU()
{
    tModelDescr d{};
    d.VersionId = d.CompatVersionId = 1;
    d.Std.New = reinterpret_cast<tModelOp>(fmuNew);
    d.Std.Calc = reinterpret_cast<tModelOp>(fmuCalc);
    d.Std.Delete = reinterpret_cast<tModelOp>(fmuDelete);
    FMU_RegisterProxy(ModelClass_VehicleControl, &d);
    tVehicleControl &v = VehicleControl;
    struct Var {
        const char *name, *unit;
        int type;
        void *addr;
    };
    // Holds the built names while `vars` points to them. The array has a fixed size, so the
    // pointers stay valid when `vars` grows.
    std::string signals[5];
    std::vector<Var> vars = {{"SST", "", DDType_Int, &v.SST}, {"Key", "", DDType_UInt, &v.Key}};
    for (int i = 0; i < 5; i++) {
        signals[i] = "UserSignal_" + std::to_string(i);
        vars.push_back({signals[i].c_str(), "", DDType_Int, &v.UserSignal[i]});
    }
    const Var rest[] = {{"GearNo", "", DDType_Int, &v.GearNo},
                        {"SelectorCtrl", "", DDType_Int, &v.SelectorCtrl},
                        {"Brake", "", DDType_Double, &v.Brake},
                        {"BrakePark", "", DDType_Double, &v.BrakePark},
                        {"BrakeLever", "", DDType_Double, &v.BrakeLever},
                        {"Clutch", "", DDType_Double, &v.Clutch},
                        {"Gas", "", DDType_Double, &v.Gas},
                        {"Steering.Ang", "rad", DDType_Double, &v.Steering.Ang},
                        {"Steering.AngVel", "rad/s", DDType_Double, &v.Steering.AngVel},
                        {"Steering.AngAcc", "rad/s^2", DDType_Double, &v.Steering.AngAcc},
                        {"Steering.Trq", "Nm", DDType_Double, &v.Steering.Trq},
                        {"Rider.RollAng", "rad", DDType_Double, &v.Rider.RollAng},
                        {"Rider.RollAngVel", "rad/s", DDType_Double, &v.Rider.RollAngVel},
                        {"Lights.LowBeam", "", DDType_Int, &v.Lights.LowBeam},
                        {"Lights.HighBeam", "", DDType_Int, &v.Lights.HighBeam},
                        {"Lights.Daytime", "", DDType_Int, &v.Lights.Daytime},
                        {"Lights.ParkL", "", DDType_Int, &v.Lights.ParkL},
                        {"Lights.ParkR", "", DDType_Int, &v.Lights.ParkR},
                        {"Lights.IndL", "", DDType_Int, &v.Lights.IndL},
                        {"Lights.IndR", "", DDType_Int, &v.Lights.IndR},
                        {"Lights.FogFrontL", "", DDType_Int, &v.Lights.FogFrontL},
                        {"Lights.FogFrontR", "", DDType_Int, &v.Lights.FogFrontR},
                        {"Lights.FogRear", "", DDType_Int, &v.Lights.FogRear},
                        {"Lights.Brake", "", DDType_Int, &v.Lights.Brake},
                        {"Lights.Reverse", "", DDType_Int, &v.Lights.Reverse}};
    vars.insert(vars.end(), std::begin(rest), std::end(rest));
    // Each variable is both input and output at one address: an FMU reads what the driver or an
    // earlier slot left there, and its output replaces it for the later slots.
    for (const Var &x : vars) {
        FMU_AddInput(ModelClass_VehicleControl, x.name, x.unit, x.type, x.addr, 0);
        FMU_AddOutput(ModelClass_VehicleControl, x.name, x.unit, x.type, x.addr, 0);
    }
}

} // namespace

// The value is taken at the start of VehicleControl_Calc, before the driver's controls overwrite
// the pedals. A model running in the chain therefore sees the final result of the previous cycle,
// not the current driver pedals.
vckind::Pedals vckind::lastPedals()
{
    return applied;
}

extern "C" {

int VehicleControl_Init(void)
{
    if (_VehicleControlDebug)
        Log("VehicleControl_Init()\n");
    IndCtrl = {};
    // The slots are emptied without deleting their models, so no model may exist when this is
    // called.
    for (Slot &s : VC)
        s = Slot{};
    // Fields that the driver does not supply start at zero; the copy then fills in the others.
    // DrivMan must already hold its start values.
    VehicleControl = tVehicleControl{};
    copyDriverControls();
    registerFMU();
    if (_VehicleControlDebug)
        registerDummy();
    return 0;
}

int VehicleControl_DeclQuants(void)
{
    if (_VehicleControlDebug)
        Log("VehicleControl_DeclQuants()\n");
    tVehicleControl &v = VehicleControl;
    // Brake lever and rider quantities are declared for motorcycles only.
    bool mcycle = SimCore.VhclClass == VhclClass_MCycle;
    tDDefPrefix *p = DDefaultCreate("VC.");
    // Each meaning goes with the definition that follows it, so the two calls must stay together.
    DDefMeaning("start-stop button the vehicle gets, 1 pressed");
    DDefStates(DDefInt(p, "SST", "", &v.SST, DVA_VC), 2, 0);
    DDefMeaning("ignition key position the vehicle gets: 0 out, 1 off, 2 accessories, 3 on, 4 starter");
    DDefStates(DDefInt(p, "Key", "", &v.Key, DVA_VC), 5, 0);
    for (int i = 0; i < 5; i++) {
        char name[32];
        snprintf(name, sizeof name, "UserSignal_%d", i);
        DDefMeaning("user switch signal the vehicle gets");
        DDefStates(DDefInt(p, name, "", &v.UserSignal[i], DVA_VC), 2, 0);
    }
    DDefMeaning("gear the vehicle gets (after the vehicle control), 0 neutral, negative reverse");
    DDefInt(p, "GearNo", "", &v.GearNo, DVA_VC);
    DDefMeaning("gear selector the vehicle gets: -9 park, -1 reverse, 0 neutral, 1 drive, 2 manual");
    DDefInt(p, "SelectorCtrl", "", &v.SelectorCtrl, DVA_VC);
    DDefMeaning("brake pedal the vehicle gets (after the vehicle control, assistance models), 0..1");
    DDefDouble4(p, "Brake", "", &v.Brake, DVA_VC);
    DDefMeaning("park brake the vehicle gets, 0..1");
    DDefDouble4(p, "BrakePark", "", &v.BrakePark, DVA_VC);
    if (mcycle) {
        DDefMeaning("brake lever the motorcycle gets, 0..1");
        DDefDouble4(p, "BrakeLever", "", &v.BrakeLever, DVA_VC);
    }
    DDefMeaning("clutch pedal the vehicle gets, 0 released .. 1 pressed");
    DDefDouble4(p, "Clutch", "", &v.Clutch, DVA_VC);
    DDefMeaning("accelerator pedal the vehicle gets (after the vehicle control, assistance models), 0..1");
    DDefDouble4(p, "Gas", "", &v.Gas, DVA_VC);
    if (mcycle) {
        DDefMeaning("rider roll angle the motorcycle gets");
        DDefDouble4(p, "Rider.RollAng", "rad", &v.Rider.RollAng, DVA_VC);
        DDefMeaning("rider roll speed the motorcycle gets");
        DDefDouble4(p, "Rider.RollVel", "rad/s", &v.Rider.RollAngVel, DVA_VC);
    }
    // The prefix object is changed on the way, so the place of a definition decides its name:
    // "Ang" becomes "VC.Steer.Ang" here, and the names further down begin with "VC.Lights.".
    DDefPrefix(p, "VC.Steer.");
    DDefMeaning("steering wheel angle the vehicle gets, positive to the left");
    DDefDouble4(p, "Ang", "rad", &v.Steering.Ang, DVA_VC);
    DDefMeaning("steering wheel speed the vehicle gets");
    DDefDouble4(p, "AngVel", "rad/s", &v.Steering.AngVel, DVA_VC);
    DDefMeaning("steering wheel acceleration the vehicle gets");
    DDefDouble4(p, "AngAcc", "rad/s^2", &v.Steering.AngAcc, DVA_VC);
    DDefMeaning("steering wheel torque the vehicle gets");
    DDefDouble4(p, "Trq", "Nm", &v.Steering.Trq, DVA_VC);
    DDefPrefix(p, "VC.Lights.");
    auto &L = v.Lights;
    // The indicators have three states because their dark phase counts as on; the other lights are
    // 0 or 1.
    const struct {
        const char *name;
        int *var;
        int states;
        const char *meaning;
    } lights[] = {{"LowBeam", &L.LowBeam, 2, "1 while the low beam is on"},
                  {"HighBeam", &L.HighBeam, 2, "1 while the high beam is on"},
                  {"Daytime", &L.Daytime, 2, "1 while the daytime running lights are on"},
                  {"ParkL", &L.ParkL, 2, "1 while the left parking light is on"},
                  {"ParkR", &L.ParkR, 2, "1 while the right parking light is on"},
                  {"IndL", &L.IndL, 3, "left turn indicator: 0 off, 1 on in its dark phase, 2 on and lit"},
                  {"IndR", &L.IndR, 3, "right turn indicator: 0 off, 1 on in its dark phase, 2 on and lit"},
                  {"FogFrontL", &L.FogFrontL, 2, "1 while the left front fog light is on"},
                  {"FogFrontR", &L.FogFrontR, 2, "1 while the right front fog light is on"},
                  {"FogRear", &L.FogRear, 2, "1 while the rear fog light is on"},
                  {"Brake", &L.Brake, 2, "1 while the brake lights are on"},
                  {"Reverse", &L.Reverse, 2, "1 while the reversing lights are on"}};
    for (const auto &l : lights) {
        DDefMeaning(l.meaning);
        DDefStates(DDefInt(p, l.name, "", l.var, DVA_VC), l.states, 0);
    }
    DDefMeaning("the lights that are lit as bits: low beam (bit 0), high beam, daytime, park left, park right, "
                "indicators, fog front, fog rear, brake, reverse (bit 11)");
    // Declared with DVA_None, unlike the single lights, as VehicleControl_CalcPost computes it
    // anew from them.
    DDefUShort(p, "bm", "", &L.bm, DVA_None);
    DDefaultDelete(p);
    return 0;
}

int VehicleControl_New(tInfos *testRun)
{
    if (_VehicleControlDebug)
        Log("VehicleControl_New()\n");
    // Removes the models of an earlier run first, so New can be called repeatedly.
    VehicleControl_Delete();
    copyDriverControls();
    // Before the first cycle nothing has reached the vehicle yet. The driver's pedals stand in,
    // and they must be set before the models are created, whose New may ask for them.
    applied = {VehicleControl.Gas, VehicleControl.Brake};
    for (int i = 0; i < kSlots; i++)
        if (newSlot(testRun, i) < 0)
            return -1;
    tInfos *vhcl = SimCore.VehicleInf, *tr = testRun;
    // The vehicle's value serves as the default for the test run's. With 1 in the vehicle, a test
    // run without the entry gives 1 and a test run with 0 gives 0.
    int brake = vhcl != nullptr ? iGetIntOpt(vhcl, "VehicleControl.Lights.Brake.SetManual", 0) : 0;
    int reverse = vhcl != nullptr ? iGetIntOpt(vhcl, "VehicleControl.Lights.Reverse.SetManual", 0) : 0;
    VCL_Brake_SetManual = tr != nullptr ? iGetIntOpt(tr, "VehicleControl.Lights.Brake.SetManual", brake) : brake;
    VCL_Reverse_SetManual =
        tr != nullptr ? iGetIntOpt(tr, "VehicleControl.Lights.Reverse.SetManual", reverse) : reverse;
    return 0;
}

int VehicleControl_Calc(void)
{
    SimCore_SimLoad();
    // Must come before the copy: VehicleControl still holds the pedals as they left the last
    // cycle, including changes made after this function.
    applied = {VehicleControl.Gas, VehicleControl.Brake};
    copyDriverControls();
    lights();
    // Slot order matters, since each model sees and may overwrite the result of the ones before
    // it. The first failure ends the cycle, and the lights below are then not updated.
    for (int i = 0; i < kSlots; i++) {
        const Slot &s = VC[i];
        if (s.descr != nullptr && s.descr->Std.Calc != nullptr &&
            Model_Op<tVehicleControl_CalcFunc>(s.descr->Std.Calc)(s.instance, SimCore.DeltaT) < 0)
            return -1;
    }
    // Done after the chain so that the lamps follow the final controls: braking by a model such as
    // AccelCtrl lights the brake lights although the driver's pedal is at 0. The manual flags keep
    // a model's own values.
    if (Vehicle.Ignition) {
        auto &L = VehicleControl.Lights;
        if (!VCL_Brake_SetManual)
            L.Brake = VehicleControl.Brake > 0.01;
        // With gearbox kind 1 a negative gear means reverse, otherwise the selector position -1.
        if (!VCL_Reverse_SetManual)
            L.Reverse = Vehicle.Cfg.GBKind == 1 ? VehicleControl.GearNo < 0 : VehicleControl.SelectorCtrl == -1;
    }
    return 0;
}

// Packs the lights into bits, apart from VehicleControl_Calc, so that values written to the lights
// between the two calls are included.
int VehicleControl_CalcPost(void)
{
    const auto &L = VehicleControl.Lights;
    // The position in the array is the bit number. An indicator counts only while lit, so low beam
    // with the left indicator gives 1 + 32 = 33 in the lit half and 1 in the dark half.
    const int on[12] = {L.LowBeam == 1,   L.HighBeam == 1, L.Daytime == 1, L.ParkL == 1,
                        L.ParkR == 1,     L.IndL == 2,     L.IndR == 2,    L.FogFrontL == 1,
                        L.FogFrontR == 1, L.FogRear == 1,  L.Brake == 1,   L.Reverse == 1};
    unsigned bm = 0;
    for (int b = 0; b < 12; b++)
        bm |= (unsigned)on[b] << b;
    VehicleControl.Lights.bm = (unsigned short)bm;
    return 0;
}

int VehicleControl_Delete(void)
{
    if (_VehicleControlDebug)
        Log("VehicleControl_Delete()\n");
    for (int i = 0; i < kSlots; i++) {
        Slot &s = VC[i];
        if (s.descr != nullptr && s.descr->Std.Delete != nullptr && s.instance != nullptr) {
            if (_VehicleControlDebug)
                Log("VehicleControl_Delete(#%d)\n", i);
            Model_Op<tVehicleControl_DeleteFunc>(s.descr->Std.Delete)(s.instance);
        }
        // Emptying the slot makes a second call do nothing for it.
        s = Slot{};
    }
    // Freed only after all models are gone, because a model may still use its parameters while it
    // is being deleted. The separate file of slot 0 is not in this list.
    for (tInfos *inf : ownHandles)
        InfoDelete(inf);
    ownHandles.clear();
    IndCtrl = {};
    return 0;
}

} // extern "C"
