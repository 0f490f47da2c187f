// BrakePresDistrib.cpp — the simple hydraulic brake system "PresDistrib": pedal to master-cylinder
// pressure by a constant gain, one wheel pressure behind a response time and a second-order lag,
// a torque gain per wheel and a park-brake torque. Its steady state, tabulated at New, gives the
// static torque characteristics of the control units and the pedal-to-pressure map.
#include "BrakeHyd.h"
#include "BrakePriv.h"

#include "ExtInpRecord.h"
#include "ParamGet.h"
#include "LinMap.h"
#include "MathUtils.h"
#include "Log.h"
#include "SimCore.h"

#include <cmath>
#include <cstring>

namespace {

enum { pMC_Unknown = 0, pMC_PedalForce = 1, pMC_PedalAct = 2 };

constexpr int kStaticPoints = 10;
constexpr int kStaticSteps = 2000;
constexpr double kStaticDt = 0.001;

struct PresDistrib {
    int nWheels = 0;
    double Pedal2PedalFrc = 300;
    int pMCMode = pMC_Unknown;
    double PedalAct2pMC = 0;
    double PedalForce2pMC = 0;
    double pWB2Trq[BRAKE_NWHEELS] = {};
    double p = 0, v = 0; // lag state (bar) and its rate (bar/s)
    double tResp = 0.005;
    double T1 = 0, T2 = 0;
    double elapsed = 0; // since braking began
    double Park_Torque_max[BRAKE_NWHEELS] = {};
    tLinMap *Trq_stat[BRAKE_NWHEELS] = {};
    tLinMap *Ped2pMC = nullptr;
};

void deleteInstance(PresDistrib *d)
{
    for (tLinMap *&m : d->Trq_stat)
        LMDelete(m);
    // The hook must not outlive the map it points at.
    if (Brake_HydSys_Ped2pMC == d->Ped2pMC)
        Brake_HydSys_Ped2pMC = nullptr;
    LMDelete(d->Ped2pMC);
    delete d;
}

// One step of the lag towards u; both states move from their old values.
double lagStep(PresDistrib *d, double u, double dt)
{
    const double p = d->p, v = d->v;
    d->p = m_FlushTiny(p + dt * v);
    d->v = m_FlushTiny(v + (u - p - (d->T1 + d->T2) * v) * dt / (d->T1 * d->T2 + dt));
    return d->p;
}

// One cycle: pedal force, master-cylinder pressure, the delayed and lagged wheel pressures, torques.
void step(PresDistrib *d, tHydBrakeSystem_IF *IF, double dt)
{
    d->elapsed += dt;
    if (IF->pMC <= 1e-6 && IF->Pedal > 1e-6)
        d->elapsed = 0; // braking begins
    IF->PedFrc = d->Pedal2PedalFrc * IF->Pedal;
    if (d->pMCMode == pMC_PedalForce)
        IF->pMC = IF->PedFrc * d->PedalForce2pMC;
    else if (d->pMCMode == pMC_PedalAct)
        IF->pMC = IF->Pedal * d->PedalAct2pMC;
    if (IF->Use_pMCInput)
        IF->pMC = IF->pMC_in;

    double pw = 0;
    if (d->elapsed >= d->tResp)
        pw = d->T1 == 0 || d->T2 == 0 ? IF->pMC : lagStep(d, IF->pMC, dt);

    const int nPressures = d->nWheels == 8 ? 8 : d->nWheels > 5 ? 6 : 4;
    for (int i = 0; i < nPressures; i++)
        IF->pWB[i] = ExtInp_IF.pBrake[i].Active ? ExtInp_IF.pBrake[i].Value : pw;
    for (int i = 0; i < d->nWheels; i++) {
        IF->Trq_WB[i] = d->pWB2Trq[i] * IF->pWB[i];
        IF->Trq_PB[i] = IF->Park * d->Park_Torque_max[i];
    }
}

void *presNew(tInfos *inf, tHydBrake_CfgIF *cfg, const char *kindKey)
{
    if (cfg->BrakeKind != BrakeKind_Hyd) {
        LogErrF(EC_Init, "%s: Wrong Brake kind ''%d', 'PresDistrib' can only be used with 'HydBrake'", "HydBrakeSystem",
                cfg->BrakeKind);
        return nullptr;
    }
    int version = 0;
    if (SimCore_GetKindInfo(inf, ModelClass_HydBrakeSystem, kindKey, 0, 1, &version) == nullptr)
        return nullptr;

    auto *d = new PresDistrib{};
    d->nWheels = vqbrake::wheelCount(cfg->nWheels);
    vqbrake::Params params(inf);
    d->Pedal2PedalFrc = std::fmax(0.0, params.opt("Brake.System.Pedal2PedalFrc", 300));
    const char *basedOn = params.str("Brake.System.pMC_based_on", "");
    if (std::strcmp(basedOn, "PedalForce") == 0) {
        d->pMCMode = pMC_PedalForce;
        d->PedalForce2pMC = params.req("Brake.System.PedalForce2pMC");
    } else if (std::strcmp(basedOn, "PedalAct") == 0 || *basedOn == '\0') {
        d->pMCMode = pMC_PedalAct;
        d->PedalAct2pMC = params.req("Brake.System.PedalAct2pMC");
    } else {
        params.error("Unsupported argument for '%s'", "Brake.System.pMC_based_on");
    }
    int rows = 0;
    if (iGetTable(inf, "Brake.System.pWB2Trq", d->pWB2Trq, d->nWheels, 1, &rows) < 0)
        params.fault();         // logged by the getter
    else if (rows < d->nWheels) // the wheels without a value would not brake at all
        params.error("%s '%s': '%s' holds %d values, one per wheel (%d) expected, file '%s'", "HydBrakeSystem",
                     "PresDistrib", "Brake.System.pWB2Trq", rows, d->nWheels, iGetFilename(inf));
    d->tResp = std::fabs(params.opt("Brake.System.tResp", 0.005));
    double b = std::fabs(params.opt("Brake.System.tBuildUp", 0.08));
    if (b == 0) {
        d->tResp = 0;
    } else {
        if (b < 0.08) {
            params.warn("%s '%s': build-up time can only be zero or greater than 80ms. Time is corrected to 80ms",
                        "HydBrakeSystem", "PresDistrib");
            b = 0.08;
        }
        d->T1 = 0.005 * 1.148 * b;
        d->T2 = 0.625 * 1.148 * b;
    }
    static const double parkDefault[BRAKE_NWHEELS] = {0, 0, 1000, 1000, 1000, 1000, 0, 0};
    std::memcpy(d->Park_Torque_max, parkDefault, sizeof parkDefault);
    const char *parkKey = "Brake.System.Park.Torque_max";
    double park[BRAKE_NWHEELS];
    int parkRows = 0;
    if (params.tableOpt(parkKey, park, d->nWheels, 1, &parkRows) == 0)
        std::memcpy(d->Park_Torque_max, park, sizeof(double) * (size_t)parkRows);
    if (parkRows != d->nWheels)
        params.warn("%s '%s': missing key '%s'; using default values for park brake.", "HydBrakeSystem", "PresDistrib",
                    parkKey);

    // Steady state at ten pedal positions, each from the states the previous one left.
    tHydBrakeSystem_IF s{};
    float pedal[kStaticPoints], pMC[kStaticPoints], trq[BRAKE_NWHEELS][kStaticPoints];
    double ped = 0;
    for (int k = 0; k < kStaticPoints; k++, ped += 0.1111111111111111) {
        s.Pedal = ped;
        for (int n = 0; n < kStaticSteps; n++)
            step(d, &s, kStaticDt);
        pedal[k] = (float)ped;
        pMC[k] = (float)s.pMC;
        for (int i = 0; i < d->nWheels; i++)
            trq[i][k] = (float)s.Trq_WB[i];
    }
    for (int i = 0; i < d->nWheels; i++) {
        d->Trq_stat[i] = LMInit(pedal, trq[i], kStaticPoints, 1);
        cfg->Trq_stat[i] = d->Trq_stat[i];
    }
    d->Ped2pMC = LMInit(pedal, pMC, kStaticPoints, 1);
    Brake_HydSys_Ped2pMC = d->Ped2pMC;
    // The run starts with the lag near rest.
    for (int n = 0; n < kStaticSteps; n++) {
        d->elapsed += kStaticDt;
        if (d->T1 != 0 && d->T2 != 0)
            lagStep(d, 0, kStaticDt);
    }
    if (params.failed()) {
        for (int i = 0; i < d->nWheels; i++)
            cfg->Trq_stat[i] = nullptr;
        deleteInstance(d);
        return nullptr;
    }
    return d;
}

int presCalc(void *instance, tHydBrakeSystem_IF *IF, double dt)
{
    step(static_cast<PresDistrib *>(instance), IF, dt);
    return 0;
}

void presDelete(void *instance)
{
    if (instance != nullptr)
        deleteInstance(static_cast<PresDistrib *>(instance));
}

} // namespace

extern "C" {

int BrakeHydSys_Register_PresDistrib(void)
{
    return vqbrake::registerKind(ModelClass_HydBrakeSystem, "PresDistrib", 1, 1, reinterpret_cast<tModelOp>(presNew),
                                 reinterpret_cast<tModelOp>(presCalc), reinterpret_cast<tModelOp>(presDelete), nullptr);
}

} // extern "C"
