// TrBrakeKinds.cpp — the brake kinds of trailers: "NoBrake" (no torque); "Overrun", a brake worked
// by the trailer pushing against its hitch, through a first-order lag; "OverrunFric", the same with
// a stroke that sticks and slips; and the hydraulic system "TrPresDistrib", pedal to master-cylinder
// pressure behind a response time and a second-order build-up, a torque per bar on each wheel. The
// overrun kinds read the hitch of the trailer they brake, found by the owner of their configuration.
#include "TrailerPriv.h"

#include "BrakeHyd.h"
#include "Fric.h"
#include "InfoUtils.h"
#include "Log.h"
#include "ModelManager.h"
#include "ParamGet.h"
#include "SimCore.h"

#include <cmath>
#include <memory>

using namespace vq::trailermodel;

namespace {

constexpr int kNoBrakeWheels = 6;
constexpr int kPresWheels = 6;

// The instance of the trailer a configuration's owner names (5: trailer 2, else trailer 1).
tTrailerModel &ownerTrailer(int owner)
{
    return instanceOf(owner == VhclClass_Trailer2 ? 1 : 0);
}

// The radius of the trailer's first wheel: its tire's, 0.3 m without one.
double firstWheelRadius(tTrailerModel &tr)
{
    const tTireHead *h = headOf(tr, 0);
    return h != nullptr ? h->KinRollRadius : 0.3;
}

int boundedWheels(int n, int room)
{
    return n < 0 ? 0 : n > room ? room : n;
}

bool kindChecked(tInfos *inf, int modelClass, const char *kindKey)
{
    int version = 0;
    return SimCore_GetKindInfo(inf, modelClass, kindKey, -1, -1, &version) != nullptr;
}

// ---- NoBrake --------------------------------------------------------------------------------------

// Shared by every trailer without a brake: nothing to create or free.
double noTorques[kNoBrakeWheels];

void *noBrakeNew(tInfos *, tBrake_CfgIF *, const char *)
{
    return noTorques;
}

int noBrakeCalc(void *instance, tBrakeIF *IF, double)
{
    const double *t = static_cast<const double *>(instance);
    for (int i = 0; i < kNoBrakeWheels; i++)
        IF->Trq_WB[i] = t[i];
    return 0;
}

// ---- Overrun, OverrunFric -------------------------------------------------------------------------

struct Overrun {
    int nWheels = 0;
    int owner = 0;
    double Ratio = 0, Fmin = 0, Delay = 0;
    tFric *fric = nullptr; // OverrunFric only
    ~Overrun() { FricDelete(fric); }
};

void setAll(tBrakeIF *IF, int n, double torque)
{
    for (int i = 0; i < n; i++)
        IF->Trq_WB[i] = torque;
}

void *overrunNew(tInfos *inf, tBrake_CfgIF *cfg, const char *kindKey)
{
    if (!kindChecked(inf, ModelClass_Brake, kindKey))
        return nullptr;
    auto o = std::make_unique<Overrun>();
    o->nWheels = boundedWheels(cfg->nWheels, BRAKE_NWHEELS);
    o->owner = cfg->VehicleClassId;
    const int errors0 = GetInfoErrorCount();
    o->Ratio = iGetDbl(inf, "Brake.Ratio");
    o->Fmin = std::fabs(iGetDbl(inf, "Brake.Fmin"));
    o->Delay = iGetDbl(inf, "Brake.Delay");
    if (GetInfoErrorCount() != errors0)
        return nullptr;
    // A negative time constant makes the lag grow without bound, or divide by zero.
    if (o->Delay < 0) {
        LogErrF(EC_Init, "Brake 'Overrun': 'Brake.Delay' must not be negative (%g), file '%s'", o->Delay,
                iGetFilename(inf));
        return nullptr;
    }
    return o.release();
}

int overrunCalc(void *instance, tBrakeIF *IF, double dt)
{
    const Overrun &o = *static_cast<const Overrun *>(instance);
    tTrailerModel &tr = ownerTrailer(o.owner);
    const double F = tr.Hitch.Frc2Tr_1[0]; // negative while the trailer pushes
    if (F > -o.Fmin) {
        setAll(IF, o.nWheels, 0); // released at once
        return 0;
    }
    const double target = (-F - o.Fmin) * o.Ratio * firstWheelRadius(tr) / o.nWheels;
    const double lagged = o.Delay + dt > 0 ? (target * dt + IF->Trq_WB[0] * o.Delay) / (o.Delay + dt) : target;
    setAll(IF, o.nWheels, lagged);
    return 0;
}

void overrunDelete(void *instance)
{
    delete static_cast<Overrun *>(instance);
}

void *overrunFricNew(tInfos *inf, tBrake_CfgIF *cfg, const char *kindKey)
{
    if (!kindChecked(inf, ModelClass_Brake, kindKey))
        return nullptr;
    auto o = std::make_unique<Overrun>();
    o->nWheels = boundedWheels(cfg->nWheels, BRAKE_NWHEELS);
    o->owner = cfg->VehicleClassId;
    const int errors0 = GetInfoErrorCount();
    o->Ratio = iGetDbl(inf, "Brake.Ratio");
    o->Fmin = std::fabs(iGetDbl(inf, "Brake.Fmin"));
    const double adjust = iGetDbl(inf, "Brake.Fric.Adjust");
    const double myG = iGetDbl(inf, "Brake.Fric.myG"), myH = iGetDbl(inf, "Brake.Fric.myH");
    if (GetInfoErrorCount() != errors0)
        return nullptr;
    o->fric = FricNew(myG, myH, 0.1 * ownerTrailer(o->owner).Body.mass * adjust);
    if (o->fric == nullptr) {
        LogErrF(EC_Init, "Brake 'OverrunFric': no memory for the friction element");
        return nullptr;
    }
    return o.release();
}

int overrunFricCalc(void *instance, tBrakeIF *IF, double)
{
    const Overrun &o = *static_cast<const Overrun *>(instance);
    tTrailerModel &tr = ownerTrailer(o.owner);
    const double F = tr.Hitch.Frc2Tr_1[0];
    if (F > -o.Fmin) {
        setAll(IF, o.nWheels, 0);
        return 0;
    }
    // The overrun stroke: the towing side's hitch point against the trailer's, in the hitch frame.
    const auto &h = tr.Hitch;
    const double Ff = FricEval(o.fric, 1, SimCore.Time, -h.dt_1[0], -h.dv_1[0], -h.da_1[0], -F);
    setAll(IF, o.nWheels, std::fabs(Ff * o.Ratio * firstWheelRadius(tr) / o.nWheels));
    return 0;
}

// ---- TrPresDistrib --------------------------------------------------------------------------------

struct PresDistrib {
    int nWheels = 0;
    double Pedal2pMC = 100;           // bar per unit of pedal
    double pMC2Trq[kPresWheels] = {}; // Nm per bar
    double p = 0, pv = 0;             // build-up filter: pressure (bar) and its rate (bar/s)
    double tResp = 0.05, T1 = 0, T2 = 0;
    double tStart = 0; // when the pressure begins to build up
};

void *presNew(tInfos *inf, tHydBrake_CfgIF *cfg, const char *kindKey)
{
    if (!kindChecked(inf, ModelClass_HydBrakeSystem, kindKey))
        return nullptr;
    auto d = std::make_unique<PresDistrib>();
    d->nWheels = boundedWheels(cfg->nWheels, kPresWheels);
    const int errors0 = GetInfoErrorCount();
    d->Pedal2pMC = iGetDblOpt(inf, "Brake.System.Pedal2pMC", 100);
    int rows = 0;
    if (iGetTable(inf, "Brake.System.pMC2Trq", d->pMC2Trq, d->nWheels, 1, &rows) < 0)
        return nullptr;      // the getter logged why
    if (rows < d->nWheels) { // the wheels without a value would not brake at all
        LogErrF(EC_Init,
                "HydBrakeSystem 'TrPresDistrib': '%s' holds %d values, one per wheel (%d) expected, "
                "file '%s'",
                "Brake.System.pMC2Trq", rows, d->nWheels, iGetFilename(inf));
        return nullptr;
    }
    d->tResp = iGetDblOpt(inf, "Brake.System.tResp", 0.05);
    const double tBuildUp = std::fabs(iGetDblOpt(inf, "Brake.System.tBuildUp", 0.2));
    if (GetInfoErrorCount() != errors0)
        return nullptr;
    if (tBuildUp == 0) {
        d->tResp = d->T1 = d->T2 = 0;
    } else if (tBuildUp < 0.08) {
        LogWarnF(EC_Init, "HydBrakeSystem 'TrPresDistrib': build-up time can only be zero or greater than 80ms. "
                          "Time is corrected to 80ms");
        d->T2 = 0.052808;
        d->T1 = 0.006888;
    } else {
        d->T1 = 0.0861 * tBuildUp;
        d->T2 = 0.6601 * tBuildUp;
    }
    return d.release();
}

int presCalc(void *instance, tHydBrakeSystem_IF *IF, double dt)
{
    PresDistrib &d = *static_cast<PresDistrib *>(instance);
    const double u = IF->Pedal, t = SimCore.Time;
    if (IF->pMC <= 1e-6 && u > 1e-6)
        d.tStart = t + d.tResp;
    const double pMC = IF->Use_pMCInput ? IF->pMC_in : u * d.Pedal2pMC;
    IF->pMC = pMC;
    double p = 0;
    if (t >= d.tStart) {
        if (d.T1 != 0 && d.T2 != 0) {
            const double p0 = d.p, v0 = d.pv;
            d.p = p0 + v0 * dt;
            d.pv = v0 + (pMC - p0 - (d.T1 + d.T2) * v0) * dt / (d.T1 * d.T2 + dt);
            p = d.p;
        } else {
            p = pMC;
        }
    }
    for (int i = 0; i < d.nWheels; i++)
        IF->Trq_WB[i] = d.pMC2Trq[i] * p;
    return 0;
}

void presDelete(void *instance)
{
    delete static_cast<PresDistrib *>(instance);
}

int registerKind(int modelClass, const char *name, tModelOp newOp, tModelOp calcOp, tModelOp deleteOp)
{
    tModelDescr d{};
    d.Std.New = newOp;
    d.Std.Calc = calcOp;
    d.Std.Delete = deleteOp;
    d.Std.ParamsChanged = reinterpret_cast<tModelOp>(ParamsChanged_IgnoreCheck);
    return Model_RegisterKVT(modelClass, name, &d);
}

} // namespace

extern "C" {

int Brake_Register_NoBrake(void)
{
    return registerKind(ModelClass_Brake, "NoBrake", reinterpret_cast<tModelOp>(noBrakeNew),
                        reinterpret_cast<tModelOp>(noBrakeCalc), nullptr);
}

int Brake_Register_Overrun(void)
{
    return registerKind(ModelClass_Brake, "Overrun", reinterpret_cast<tModelOp>(overrunNew),
                        reinterpret_cast<tModelOp>(overrunCalc), reinterpret_cast<tModelOp>(overrunDelete));
}

int Brake_Register_OverrunFric(void)
{
    return registerKind(ModelClass_Brake, "OverrunFric", reinterpret_cast<tModelOp>(overrunFricNew),
                        reinterpret_cast<tModelOp>(overrunFricCalc), reinterpret_cast<tModelOp>(overrunDelete));
}

int BrakeHydSys_Register_TrPresDistrib(void)
{
    return registerKind(ModelClass_HydBrakeSystem, "TrPresDistrib", reinterpret_cast<tModelOp>(presNew),
                        reinterpret_cast<tModelOp>(presCalc), reinterpret_cast<tModelOp>(presDelete));
}

} // extern "C"
