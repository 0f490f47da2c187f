// BrakeHydCU.cpp — brake control units: "HydBasic" blends regenerative and hydraulic braking with a
// torque controller that works the inlet and outlet valves and the pump, "HydHIL" leaves every
// command to hardware in the loop, user code or direct variable access, and the air-brake unit
// "AirBasic" only keeps its wheel count.
#include "BrakeHyd.h"
#include "BrakePriv.h"

#include "DataDict.h"
#include "LinMap.h"
#include "Log.h"
#include "SimCore.h"
#include "Vehicle.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Shares braking between regenerative and hydraulic torque and works the valves to match. At
// creation basicNew checks the brake kind, reads the mode and borrows the pedal-to-torque maps
// from the configuration, so the hydraulic system must have filled them before. In each simulated
// step basicCalc turns the pedal into a desired torque per wheel, sets the regenerative target and
// feeds the remaining error through a PI controller to the inlet, outlet and pump commands. The
// other two units compute nothing. The functions at the end register the operations of each unit.
enum { Mode_None = 0, Mode_Parallel = 1, Mode_Serial = 2 };

// Only four wheels have inlet and outlet valves; further wheels get regenerative targets only.
constexpr int kValveWheels = 4;

// The vectors get one entry per wheel at the end of basicNew and stay empty while Mode is
// Mode_None, so the operations test Mode before they touch them.
struct HydBasic {
    int nWheels = 0;
    int Mode = Mode_None;
    int active = 0;
    int VehicleClassId = 0;
    std::vector<double> regCover, desiredTrq, dTrq, integ;
    double Ratio = 0.5, Margin = 10, P = 0.01, I = 1e-5;
    // Borrowed from the configuration and not freed by basicDelete; whoever made the maps must
    // keep them alive as long as this controller calculates.
    tLinMap *maps[BRAKE_NWHEELS] = {};
};

// Quantities of a deleted instance stay declared on these.
double placeholder[3][BRAKE_NWHEELS];

bool checkBrakeKind(const tHydBrake_CfgIF *cfg, int wanted, const char *kind)
{
    if (cfg->BrakeKind == wanted)
        return true;
    LogErrF(EC_Init, "%s: Wrong Brake kind '%d', '%s' can only be used with '%s'", "Brake.Control", cfg->BrakeKind,
            kind, wanted == BrakeKind_Hyd ? "HydBrake" : "AirBrake");
    return false;
}

// A non-null answer is the whole test; the version that comes with it is dropped, since both
// accepted versions are handled alike.
bool checkKindKey(tInfos *inf, int modelClass, const char *kindKey)
{
    int version = 0;
    return SimCore_GetKindInfo(inf, modelClass, kindKey, 0, 1, &version) != nullptr;
}

// Takes the arrays as arguments instead of reading them from b, so that basicDelete can declare
// the same names on the placeholder arrays. Each array needs at least nWheels entries and must
// outlive its declaration.
void declBasic(HydBasic *b, double *regCover, double *desired, double *dTrq)
{
    tDDefPrefix *p = DDefaultCreate("%sBrake.Hyd.CU.Basic.", vqbrake::vehiclePrefix(b->VehicleClassId));
    char name[40];
    for (int i = 0; i < b->nWheels; i++) {
        const char *pos = vqbrake::wheelName(b->VehicleClassId, i);
        DDefMeaning("share of the wheel's brake demand the regenerative braking covers, 0..1");
        snprintf(name, sizeof name, "regCover_%s", pos);
        DDefDouble(p, name, "", &regCover[i], DVA_None);
        DDefMeaning("brake torque the driver's demand asks of the wheel");
        snprintf(name, sizeof name, "desiredTrq_%s", pos);
        DDefDouble(p, name, "Nm", &desired[i], DVA_None);
        DDefMeaning("torque error: the torque the pedal asks for less regenerative and hydraulic torque");
        snprintf(name, sizeof name, "dTrq_%s", pos);
        DDefDouble(p, name, "Nm", &dTrq[i], DVA_None);
    }
    DDefaultDelete(p);
}

// Null means a wrong brake kind or an unaccepted kind key. A mode other than the exact words
// "Parallel" and "Serial", or a missing torque map, still gives an instance, with the controller
// off.
void *basicNew(tInfos *inf, tHydBrake_CfgIF *cfg, const char *kindKey)
{
    if (!checkBrakeKind(cfg, BrakeKind_Hyd, "HydBasic") || !checkKindKey(inf, ModelClass_HydBrakeControl, kindKey))
        return nullptr;
    auto *b = new HydBasic{};
    vqbrake::Params params(inf);
    const char *mode = params.str("Brake.Control.Mode", "NoController");
    b->Mode = std::strcmp(mode, "Parallel") == 0 ? Mode_Parallel
              : std::strcmp(mode, "Serial") == 0 ? Mode_Serial
                                                 : Mode_None;
    if (b->Mode == Mode_None)
        return b;
    b->nWheels = vqbrake::wheelCount(cfg->nWheels);
    b->VehicleClassId = cfg->VehicleClassId;
    for (int i = 0; i < b->nWheels; i++) {
        b->maps[i] = cfg->Trq_stat[i];
        if (b->maps[i] == nullptr) {
            LogWarnF(EC_Init, "%s %s: Brake static torque map of wheel %d is not defined; controller is disabled",
                     "Brake.Control", "HydBasic", i);
            b->Mode = Mode_None;
            return b;
        }
    }
    b->regCover.assign((size_t)b->nWheels, 0.0);
    b->desiredTrq.assign((size_t)b->nWheels, 0.0);
    b->dTrq.assign((size_t)b->nWheels, 0.0);
    b->integ.assign((size_t)b->nWheels, 0.0);
    b->Ratio = params.opt("Brake.Control.Ratio", 0.5);
    b->Margin = params.opt("Brake.Control.Margin", 10);
    b->P = params.opt("Brake.Control.TrqCtrl.P", 0.01);
    b->I = params.opt("Brake.Control.TrqCtrl.I", 1e-5);
    // In serial mode the regenerative target is the whole demand, so a Ratio from the data set has
    // no effect.
    if (b->Mode == Mode_Serial)
        b->Ratio = 1;
    b->active = 1;
    return b;
}

int basicCalc(void *instance, tHydBrakeControl_IF *IF, double)
{
    auto *b = static_cast<HydBasic *>(instance);
    // Outside the simulation phase the interface and the integrators are left as they are.
    if (b->Mode == Mode_None || SimCore.State != SCState_Simulate)
        return 0;
    bool pump = false;
    for (int i = 0; i < b->nWheels; i++) {
        const double total = IF->Trq_Reg[i] + IF->Trq_WB[i];
        const double desired = LMEval(b->maps[i], IF->Pedal);
        b->desiredTrq[i] = desired;
        // With Ratio 0.5 and a demand of 400 Nm the target is 200 Nm; if the wheel can give only
        // 150 Nm, it is 150 Nm.
        IF->Trq_Reg_trg[i] = std::min(b->Ratio * desired, IF->Trq_Reg_max[i]);
        double d = desired - total;
        // Both resets below wait until the hydraulic torque is gone, otherwise a pressure still in
        // the cylinder would not be controlled down. Serial example with Margin 10: demand 300 Nm
        // and regenerative 295 Nm leave 5 Nm, so the hydraulics stay out; at 280 Nm the 20 Nm go
        // to the controller.
        const bool noHydraulic = IF->Trq_WB[i] < 1e-6;
        if (IF->Pedal <= 1e-6 && noHydraulic)
            d = b->integ[i] = 0;
        // Serial: the regenerative torque alone serves while it comes within the margin.
        if (b->Mode == Mode_Serial && b->Margin > desired - IF->Trq_Reg[i] && noHydraulic)
            d = b->integ[i] = 0;
        b->dTrq[i] = d;
        const double u = b->I * b->integ[i] + b->P * d;
        b->integ[i] += d;
        const double cover = total > 1e-6 ? IF->Trq_Reg[i] / total : 0;
        b->regCover[i] = std::clamp(cover, 0.0, 1.0);
        if (i >= kValveWheels)
            continue;
        // The inlet command closes and the outlet command opens. With P 0.01 and an empty
        // integrator, an error of 20 Nm gives u 0.2, inlet 0.8 and outlet 0; an error of -30 Nm
        // gives inlet 1 and outlet 0.3; zero holds the pressure with inlet 1 and outlet 0.
        double inlet, outlet;
        if (u > 0) {
            inlet = u > 1 ? 0 : 1 - u;
            outlet = 0;
        } else {
            inlet = 1;
            outlet = u < -1 ? 1 : -u;
        }
        IF->Valve[BrakeValve_FL_Inlet + i] = inlet;
        IF->Valve[BrakeValve_FL_Outlet + i] = outlet;
        pump = pump || outlet > 0;
    }
    // One pump serves the valve wheels, so a single open outlet is enough to start it.
    IF->PumpCtrl = pump ? 1 : 0;
    return 0;
}

void basicDeclQuants(void *instance)
{
    auto *b = static_cast<HydBasic *>(instance);
    if (b == nullptr || b->Mode == Mode_None)
        return;
    declBasic(b, b->regCover.data(), b->desiredTrq.data(), b->dTrq.data());
}

void basicDelete(void *instance)
{
    auto *b = static_cast<HydBasic *>(instance);
    if (b == nullptr)
        return;
    // The quantities point into the vectors, so they have to be moved to the placeholders before
    // the delete. With Mode_None they were not declared in the first place.
    if (b->Mode != Mode_None && !b->regCover.empty())
        declBasic(b, placeholder[0], placeholder[1], placeholder[2]);
    delete b;
}

// ---- HydHIL ---------------------------------------------------------------------------------------

int hilPlaceholder;

// The unit has no state; the address of a shared variable merely serves as a non-null instance,
// which is why hilDelete frees nothing.
void *hilNew(tInfos *inf, tHydBrake_CfgIF *cfg, const char *kindKey)
{
    if (!checkBrakeKind(cfg, BrakeKind_Hyd, "HydHIL") || !checkKindKey(inf, ModelClass_HydBrakeControl, kindKey))
        return nullptr;
    return &hilPlaceholder;
}

int hilCalc(void *, tHydBrakeControl_IF *, double)
{
    return 0;
}

void hilDelete(void *) {}

// ---- AirBasic -------------------------------------------------------------------------------------

void *airNew(tInfos *inf, tHydBrake_CfgIF *cfg, const char *kindKey)
{
    if (!checkBrakeKind(cfg, BrakeKind_Air, "AirBasic") || !checkKindKey(inf, ModelClass_AirBrakeControl, kindKey))
        return nullptr;
    // The instance is a single heap int, and airDelete must cast back to that same type.
    return new int(cfg->nWheels);
}

int airCalc(void *, void *, double)
{
    return 0;
}

void airDelete(void *instance)
{
    delete static_cast<int *>(instance);
}

void airDeclQuants(void *) {}

} // namespace

extern "C" {

// The casts erase the signatures, so a caller has to cast each operation back to its own type
// before calling it.
int BrakeHydCU_Register_HydBasic(void)
{
    return vqbrake::registerKind(ModelClass_HydBrakeControl, "HydBasic", 1, 1, reinterpret_cast<tModelOp>(basicNew),
                                 reinterpret_cast<tModelOp>(basicCalc), reinterpret_cast<tModelOp>(basicDelete),
                                 reinterpret_cast<tModelOp>(basicDeclQuants));
}

int BrakeHydCU_Register_HydHIL(void)
{
    return vqbrake::registerKind(ModelClass_HydBrakeControl, "HydHIL", 1, 1, reinterpret_cast<tModelOp>(hilNew),
                                 reinterpret_cast<tModelOp>(hilCalc), reinterpret_cast<tModelOp>(hilDelete), nullptr);
}

int BrakeAirCU_Register_AirBasic(void)
{
    return vqbrake::registerKind(ModelClass_AirBrakeControl, "AirBasic", 1, 1, reinterpret_cast<tModelOp>(airNew),
                                 reinterpret_cast<tModelOp>(airCalc), reinterpret_cast<tModelOp>(airDelete),
                                 reinterpret_cast<tModelOp>(airDeclQuants));
}

} // extern "C"
