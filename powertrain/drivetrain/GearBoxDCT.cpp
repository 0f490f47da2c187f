// GearBoxDCT.cpp — the gearbox kind "DCT", a dual-clutch gearbox behind an engine: two gear shafts,
// each with its own friction clutch on a common input, one output. Shaft 1 carries reverse,
// neutral, first and the odd gears, shaft 2 the even gears; one gear is engaged on each shaft, the
// gear in power and a preselected one, and a shift to the other shaft hands the torque from one
// clutch to the other. The common input, free-running shafts and their drag are integrated here.
#include "GearBoxManual.h"
#include "ParkLock.h"

#include "DTPriv.h"

#include "DataDict.h"
#include "LinMap.h"
#include "Log.h"
#include "MathUtils.h"
#include "ModelCheck.h"
#include "ParamGet.h"
#include "SimCore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

const char *const kName = "PowerTrain.GearBox DCT";

// The stick state, refIn, refOut and drot_Stick carry over from one step to the next. While a
// clutch sticks it acts as a torsion spring: the reference angles mark where the twist is zero,
// and drot_Stick is the smoothed twist that stickiness c turns into torque.
struct DClutch {
    int stick;
    double pos;   // 0 closed .. 1 open
    double I_out; // kgm^2
    tPseudoTanH fric;
    double slip;          // rad/s, common input minus shaft
    double trq;           // Nm
    double refIn, refOut; // rad
    double drot_Stick;    // rad
    double rotv_in, rotv_out, Trq_in, Trq_out;
};

struct DCT {
    int nFGears;
    double iF[PT_MAX_GEARS + 1];
    int nBGears;
    double iB[PT_MAX_GEARS + 1];
    int reqGear, reqPre;
    double Shaft_i[2];
    double sync;                 // share of the remaining speed difference per step
    double Shaft_I_in[2], I_out; // kgm^2
    double EtaF[PT_MAX_GEARS + 1], EtaB[PT_MAX_GEARS + 1];
    double Shaft_rotv[2], Shaft_rot[2], Shaft_Trq[2];
    int TrqLossMode;     // 0 Linear, 1 Curve
    tLinMap *lossMap;    // drag torque over shaft speed
    double TrqLossCoeff; // Nms
    double Shaft_Eta[2]; // Nm, drag torques
    DClutch cl[2];
    double Clutch_I_in; // kgm^2
    double c;           // Nm/rad
    tParkLock *parkLock;
};
DCT placeholder; // the quantities' home while no instance exists

// Returns the array index, so 0 stands for shaft 1. Testing gear <= 1 first keeps all negative
// gears on index 0 whatever their parity: -1, 0, 1 and 3 give 0, while 2 and 4 give 1.
int shaftOf(int gear)
{
    return gear <= 1 || gear % 2 != 0 ? 0 : 1;
}

// Negative gears index the backward table by their magnitude, so -1 reads iB[1]. The upper bound
// only keeps the index inside the arrays; it does not check that the gear is configured.
double ratio(const DCT &d, int g)
{
    return g >= 0 ? d.iF[std::min(g, PT_MAX_GEARS)] : d.iB[std::min(-g, PT_MAX_GEARS)];
}

double eta(const DCT &d, int g)
{
    return g >= 0 ? d.EtaF[std::min(g, PT_MAX_GEARS)] : d.EtaB[std::min(-g, PT_MAX_GEARS)];
}

// Registers addresses inside *d, so the struct must outlive the registration or be replaced by
// another call with the same names, as dct_Delete does. Names count clutches and shafts from 1,
// the arrays from 0.
void declare(DCT *d, bool withDrag)
{
    tDDefPrefix *p = DDefaultCreate("PT.GearBox.DCT.");
    char name[40];
    for (int k = 0; k < 2; k++) {
        DClutch &c = d->cl[k];
        DDefMeaning("input speed of the dual-clutch gearbox's clutch");
        snprintf(name, sizeof name, "Clutch.%d.rotv_in", k + 1);
        DDefDouble(p, name, "rad/s", &c.rotv_in, DVA_None);
        DDefMeaning("output speed of the dual-clutch gearbox's clutch");
        snprintf(name, sizeof name, "Clutch.%d.rotv_out", k + 1);
        DDefDouble(p, name, "rad/s", &c.rotv_out, DVA_None);
        DDefMeaning("input torque of the dual-clutch gearbox's clutch");
        snprintf(name, sizeof name, "Clutch.%d.Trq_in", k + 1);
        DDefDouble(p, name, "Nm", &c.Trq_in, DVA_None);
        DDefMeaning("output torque of the dual-clutch gearbox's clutch");
        snprintf(name, sizeof name, "Clutch.%d.Trq_out", k + 1);
        DDefDouble(p, name, "Nm", &c.Trq_out, DVA_None);
        DDefMeaning("speed of the dual-clutch gearbox's input shaft");
        snprintf(name, sizeof name, "Shaft.%d.rotv_in", k + 1);
        DDefDouble(p, name, "rad/s", &d->Shaft_rotv[k], DVA_None);
        DDefMeaning("torque on the dual-clutch gearbox's input shaft");
        snprintf(name, sizeof name, "Shaft.%d.Trq_in", k + 1);
        DDefDouble(p, name, "Nm", &d->Shaft_Trq[k], DVA_None);
        DDefMeaning("ratio of the gear engaged on the shaft");
        snprintf(name, sizeof name, "Shaft.%d.i", k + 1);
        DDefDouble(p, name, "", &d->Shaft_i[k], DVA_None);
        if (withDrag) {
            DDefMeaning("drag loss of the shaft's gear");
            snprintf(name, sizeof name, "Shaft.%d.Eta", k + 1);
            DDefDouble(p, name, "Nm", &d->Shaft_Eta[k], DVA_None);
        }
    }
    DDefaultDelete(p);
}

// Also runs on a half-built instance from dct_New. DCT{} zeroes the struct, so a handle that has
// not been created yet is null here.
void release(DCT *d)
{
    ParkLock_Delete(d->parkLock);
    LMDelete(d->lossMap);
    delete d;
}

// A positive value of the key, else the message and the default; such a message alone does not
// refuse the gearbox.
double positive(const pt::KindParams &p, const char *name, double def, const char *what)
{
    // The comparison also sends a NaN to the default, as v > 0 is false for it.
    const double v = p.dblOpt(name, def);
    if (v > 0)
        return v;
    pt::logNotPositive(p.inf, p.key(name), what, v);
    return def;
}

// Builds the instance from the parameters and returns null on refusal. The configuration in cfg is
// written only after the last check, so a refused gearbox leaves it untouched.
void *dct_New(tInfos *inf, tPTGearBox_CfgIF *cfg, const char *kindKey, const char *suffix)
{
    if (!pt::kindVersionOk(inf, ModelClass_PTGearBox, kindKey))
        return nullptr;
    if (suffix != nullptr && suffix[0] != '\0') {
        LogErrF(EC_Init, "%s: DCT model can only be used together with an engine", kName);
        return nullptr;
    }
    // Taken before the first key is read, so that the comparison near the end also catches errors
    // which a reader reported without returning failure.
    const int errors = GetInfoErrorCount();
    auto *d = new (std::nothrow) DCT{};
    if (d == nullptr)
        return nullptr;
    auto fail = [&]() -> void * {
        release(d);
        return nullptr;
    };
    pt::KindParams p(inf, "PowerTrain.GearBox.");
    // Shaft and clutch inertias have to be positive because dct_Calc divides by their sums.
    d->Shaft_I_in[0] = positive(p, "Shaft1.I_in", 1e-4, "Gearbox input inertia");
    d->Shaft_I_in[1] = positive(p, "Shaft2.I_in", 1e-4, "Gearbox input inertia");
    d->I_out = positive(p, "I_out", 0.05, "Gearbox output inertia");
    if (!pt::ratioTable(p, "iForwardGears", true, d->iF, d->nFGears, kName))
        return fail();
    // The result is not tested here; an error counted while reading this table is caught by the
    // error count comparison below.
    pt::ratioTable(p, "iBackwardGears", false, d->iB, d->nBGears, kName);
    // The ratio selection in dct_Calc handles -1 as the one reverse gear. With this limit its
    // clamps can't let a requested gear go below that.
    if (d->nBGears > 1) {
        LogErrF(EC_Init, "%s: Wrong number of backward gears, got %d but only one possible", kName, d->nBGears);
        return fail();
    }
    if (!pt::readGearEta(p, "EtaForwardGears", "Forward", d->EtaF, kName) ||
        !pt::readGearEta(p, "EtaBackwardGears", "Backward", d->EtaB, kName))
        return fail();
    if ((d->parkLock = ParkLock_New(inf, p.prefix.c_str(), kName)) == nullptr)
        return fail();
    // Given in thousandths: the default 50 becomes 0.05, the share of the speed difference removed
    // per call. The message below multiplies by 1000 again to show the value as it was entered.
    d->sync = p.dblOpt("nFit", 50) * 0.001;
    if (!(d->sync > 0)) {
        pt::logNotPositive(p.inf, p.key("nFit"), "nFit", d->sync * 1000);
        d->sync = 0.05;
    }
    const char *mode = p.strOpt("TrqLossMode", "Linear");
    if (strcmp(mode, "Linear") == 0) {
        d->TrqLossMode = 0;
        d->TrqLossCoeff = p.dblOpt("TrqLossCoeff", 1e-4);
    } else if (strcmp(mode, "Curve") == 0) {
        d->TrqLossMode = 1;
        pt::Table<float> t = p.tableFlt("TrqLossMap", 2);
        if (t) {
            float *w = t.values.get();
            // The first t.rows values are the speeds and the torques follow them. Only the speeds
            // are converted, since the map is evaluated with shaft speeds in rad/s: 1000 rpm
            // becomes about 104.7.
            for (int k = 0; k < t.rows; k++)
                w[k] = (float)(w[k] * pt::kRpm2RadS);
            d->lossMap = LMInit(w, w + t.rows, t.rows, 0);
            if (d->lossMap == nullptr) {
                LogErrF(EC_Init, "%s: Can't initialize torque loss look-up table '%s'", kName,
                        p.key("TrqLossMap").c_str());
                return fail();
            }
        }
    } else {
        LogErrF(EC_Init, "%s: Unknown value '%s' for '%s'", kName, mode, p.key("TrqLossMode").c_str());
        return fail();
    }
    d->Clutch_I_in = positive(p, "Clutch.I_in", 1e-4, "Clutch input inertia");
    d->cl[0].I_out = positive(p, "Clutch1.I_out", 1e-4, "Clutch output inertia");
    d->cl[1].I_out = positive(p, "Clutch2.I_out", 1e-4, "Clutch output inertia");
    // The default slope follows the torque limit, 300 Nm giving 30, and is bounded again below. A
    // limit of 20000 Nm would give 2000, which ends up as 1000; a limit of 0.5 Nm is raised to 1,
    // and its slope default 0.1 to 1.
    double trqMax = p.dblOpt("Clutch.Trq_max", 300), slopeDef = 0.1 * trqMax;
    if (trqMax < 1) {
        trqMax = 1;
        slopeDef = 0.1;
    } else if (trqMax > 1e6) {
        trqMax = 1e6;
        slopeDef = 1e5;
    }
    const double slope = std::clamp(p.dblOpt("Clutch.slope", slopeDef), 1.0, 1000.0);
    for (DClutch &c : d->cl) {
        Init_PseudoTanH(&c.fric, slope, trqMax);
        // Both clutches start open until dct_Calc takes over the positions from the interface.
        // dct_PreSimSetup reads this value to decide whether the input speed is tied to the
        // output.
        c.pos = 1;
    }
    // The lower bound keeps the stiffness away from zero, because dct_Calc divides the torque
    // limit by it to get the largest twist.
    d->c = std::clamp(p.dblOpt("Clutch.c", 1500), 0.001, 1e100);
    if (GetInfoErrorCount() != errors)
        return fail();
    cfg->nFGears = d->nFGears;
    pt::copyRatios(cfg->iFGear, d->iF, d->nFGears);
    cfg->nBGears = d->nBGears;
    pt::copyRatios(cfg->iBGear, d->iB, d->nBGears);
    cfg->GBKind = PTGBKind_AutoWithManual;
    cfg->ClKind = PTClKind_DualFriction;
    return d;
}

// The stick states of the two clutches: a clutch begins to stick when it alone is closed. When the
// sticking clutch opens while the other one is closed, the other one sticks from then on: a closed
// clutch that never sticks would pass only its slip friction after each hand-over.
void stickStates(DCT &d, const tPTGearBox_IF &IF)
{
    const bool closed[2] = {d.cl[0].pos <= 0.01, d.cl[1].pos <= 0.01};
    // At most one clutch sticks at a time; -1 means none does.
    int sticking = d.cl[0].stick ? 0 : d.cl[1].stick ? 1 : -1;
    // Makes clutch k the sticking one and takes the present angles as its zero, so its twist
    // starts at 0. drot_Stick is left alone on purpose of continuity: the old and new clutch
    // torques fade out and in through the smoothing in dct_Calc instead of jumping.
    auto begin = [&](int k) {
        d.cl[k].stick = 1;
        d.cl[1 - k].stick = 0;
        d.cl[k].refIn = IF.ClutchOut.rot_in;
        d.cl[1 - k].refIn = 0;
        d.cl[0].refOut = d.Shaft_rot[0];
        d.cl[1].refOut = d.Shaft_rot[1];
    };
    if (!closed[0] && !closed[1]) {
        d.cl[0].stick = d.cl[1].stick = 0;
        d.cl[0].refIn = d.cl[1].refIn = 0;
        d.cl[0].refOut = d.Shaft_rot[0];
        d.cl[1].refOut = d.Shaft_rot[1];
    } else if (sticking < 0) {
        // If both clutches are closed and none has stuck before, neither starts; the first of them
        // to open lets the other one stick.
        if (closed[0] != closed[1])
            begin(closed[0] ? 0 : 1);
    } else if (!closed[sticking]) {
        begin(1 - sticking); // the other one is closed here
    }
}

// One step runs from the clutch torques, over the common input, to the gear change, the output
// side and the shaft speeds. The torques are formed with the shaft speeds and angles left by the
// previous call, so the shafts are updated only after the torques have been used.
int dct_Calc(DCT *d, tPTGearBox_IF *IF, double dt)
{
    int G = IF->GearNo;
    // This is the shaft of the gear before any change in this step. It assigns the clutch
    // positions and torques, while sG further down follows the new gear.
    const int shaftG = shaftOf(G);
    IF->ClutchOut.Trq_in = IF->Clutch_dis_Out.Trq_in = IF->Trq_in;
    // Kept from before the integration, since both the slip and the new input speed start from it.
    const double u0 = IF->ClutchOut.rotv_in;
    for (int k = 0; k < 2; k++) {
        DClutch &c = d->cl[k];
        c.Trq_in = IF->Trq_in;
        c.rotv_in = IF->rotv_in;
        c.rotv_out = d->Shaft_rotv[k];
        c.Trq_out = d->Shaft_Trq[k];
        c.slip = u0 - d->Shaft_rotv[k];
    }
    // The interface orders the clutches by role, the array by shaft. In gear 4 ClutchIn goes to
    // cl[1], in gear 3 to cl[0].
    d->cl[shaftG].pos = IF->ClutchIn.Pos;
    d->cl[1 - shaftG].pos = IF->Clutch_dis_In.Pos;
    stickStates(*d, *IF);

    // Outside these simulation states the stored twist is held at zero, which leaves only the slip
    // friction to pass torque.
    const bool running = SimCore.State >= SCState_StartWait && SimCore.State <= SCState_Simulate;
    double T[2];
    for (int k = 0; k < 2; k++) {
        DClutch &c = d->cl[k];
        Calc_PseudoTanH(&c.fric, c.slip);
        const double trqMax = c.fric.Limit;
        if (c.stick) {
            // Twist is the input's travel since the reference minus the shaft's. With 5.3 rad
            // against 5.1 rad it is 0.2 rad, which at c = 1500 Nm/rad stands for 300 Nm.
            double w = (IF->ClutchOut.rot_in - c.refIn) - (d->Shaft_rot[k] - c.refOut);
            // Beyond the torque limit the clutch slips: the twist is cut to trqMax / c and refIn
            // is moved so that the same angles give just this twist next time. Without moving it,
            // the excess would stay stored and have to unwind before the torque could fall.
            if (std::fabs(w * d->c) > trqMax) {
                w = (w < 0 ? -1 : 1) * trqMax / d->c;
                c.refIn = IF->ClutchOut.rot_in - w - (d->Shaft_rot[k] - c.refOut);
            }
            // Covers a tenth of the gap per call. From 0 towards 0.2 rad it reaches 0.02, then
            // 0.038.
            c.drot_Stick += 0.1 * (w - c.drot_Stick);
        } else {
            // The twist left from sticking fades by 5 % per call, 0.2 rad becoming 0.19 and then
            // 0.1805, so the torque does not drop at once.
            c.drot_Stick -= 0.05 * c.drot_Stick;
        }
        if (!running)
            c.drot_Stick = 0;
        // Spring and friction torque are limited together before the position scales them. At 300
        // Nm a half-open clutch passes 150 Nm and a fully open one nothing.
        T[k] = std::clamp(c.drot_Stick * d->c + c.fric.Out, -trqMax, trqMax) * (1 - c.pos);
    }

    const double J = IF->Inert_in + d->Clutch_I_in;
    // Both clutches load the same input. With 200 Nm in, 150 and 30 Nm passed on and J = 0.2
    // kgm^2, the remaining 20 Nm give 100 rad/s^2.
    const double a = (IF->Trq_in - T[0] - T[1]) / J;
    double u = u0 + a * dt;
    IF->ClutchOut.rotv_in = IF->Clutch_dis_Out.rotv_in = IF->rotv_in = u;
    // Uses the speed just updated, so speed has to be integrated before the angle.
    const double rot = IF->ClutchOut.rot_in + dt * u;
    IF->ClutchOut.rot_in = IF->Clutch_dis_Out.rot_in = IF->rot_in = rot;
    IF->Trq_SuppInert = a * J;

    for (int k = 0; k < 2; k++)
        d->cl[k].Trq_out = d->Shaft_Trq[k] = T[k];
    const int on = shaftG, off = 1 - shaftG;
    IF->ClutchOut.Trq_out = T[on];
    IF->Clutch_dis_Out.Trq_out = T[off];
    IF->ClutchOut.i_TrqIn2Out = 1 - d->cl[on].pos;
    IF->Clutch_dis_Out.i_TrqIn2Out = 1 - d->cl[off].pos;

    // Gear choice: neutral, reverse and first at once; any other change swaps with the preselection.
    const int X = std::clamp(IF->GearNoTrg, -d->nBGears, d->nFGears);
    int V = std::clamp(IF->GearNoTrg_dis, -d->nBGears, d->nFGears);
    d->reqGear = X;
    d->reqPre = V;
    IF->GearNo_dis = V;
    // A swap needs the target already preselected. In gear 2 with 3 preselected, target 3 leads to
    // gear 3 with 2 preselected; with another preselection gear 2 stays in until the two requests
    // agree.
    if (X != G) {
        if (X == 0 || (X <= 1 && G <= 1)) {
            G = X;
        } else if (X == V) {
            IF->GearNo_dis = G;
            V = G;
            G = X;
        }
    }
    IF->GearNo = G;

    const int sG = shaftOf(G);
    if (G == 0) {
        d->Shaft_i[0] = d->Shaft_i[1] = 0;
        IF->i = 0;
    } else if (G == -1) {
        d->Shaft_i[0] = ratio(*d, -1);
        d->Shaft_i[1] = 0;
        IF->i = ratio(*d, -1);
    } else {
        d->Shaft_i[sG] = ratio(*d, G);
        // A preselection equal to the gear in power gets ratio 0, otherwise the same gear would
        // count twice in output torque and inertia.
        d->Shaft_i[1 - sG] = V == G ? 0 : ratio(*d, V);
        IF->i = ratio(*d, G);
    }
    double e[2];
    e[sG] = eta(*d, G);
    e[1 - sG] = eta(*d, V);
    // With negative clutch torque the output side drives, so the loss adds to what it must supply:
    // at efficiency 0.95 and ratio 1, -100 Nm becomes about -105.3 Nm.
    for (int k = 0; k < 2; k++)
        if (T[k] < 0)
            e[k] = 1 / e[k];
    double L[2];
    for (int k = 0; k < 2; k++)
        L[k] = d->TrqLossMode == 1 ? LMEval(d->lossMap, d->Shaft_rotv[k]) : d->TrqLossCoeff * d->Shaft_rotv[k];
    // Curve mode takes the drag off the transmitted torque. In Linear mode the drag acts only on a
    // shaft that turns freely.
    if (d->TrqLossMode == 1)
        IF->Trq_out = e[0] * (T[0] - L[0]) * d->Shaft_i[0] + e[1] * d->Shaft_i[1] * (T[1] - L[1]);
    else
        IF->Trq_out = e[0] * d->Shaft_i[0] * T[0] + e[1] * d->Shaft_i[1] * T[1];
    d->Shaft_Eta[0] = L[0];
    d->Shaft_Eta[1] = L[1];

    // The clutch's output half turns with its gear shaft, so their inertias add up.
    const double Js[2] = {d->Shaft_I_in[0] + d->cl[0].I_out, d->Shaft_I_in[1] + d->cl[1].I_out};
    // Shaft inertias reach the output with the square of the ratio: 0.0002 kgm^2 at ratio 10
    // counts as 0.02, which with 0.05 at the output makes 0.07. The common input is left out, as
    // it is integrated above.
    IF->Inert_out =
        G != 0 ? Js[0] * d->Shaft_i[0] * d->Shaft_i[0] + Js[1] * d->Shaft_i[1] * d->Shaft_i[1] + d->I_out : d->I_out;
    const int other = G != 0 ? 1 - sG : 1;
    // An engaged gear ties its shaft rigidly to the output. In neutral shaft 1 is integrated from
    // its clutch torque and drag instead.
    if (G != 0) {
        d->Shaft_rotv[sG] = IF->rotv_out * d->Shaft_i[sG];
    } else {
        d->Shaft_rotv[0] += (T[0] - L[0]) / Js[0] * dt;
    }
    // A preselected gear pulls its shaft towards the matching speed by the share sync per call:
    // from 100 towards 200 rad/s at 0.05 it goes to 105. With nothing preselected the shaft turns
    // freely.
    if (V != 0)
        d->Shaft_rotv[other] += (IF->rotv_out * d->Shaft_i[other] - d->Shaft_rotv[other]) * d->sync;
    else
        d->Shaft_rotv[other] += (T[other] - L[other]) / Js[other] * dt;
    for (int k = 0; k < 2; k++)
        d->Shaft_rot[k] += dt * d->Shaft_rotv[k];

    tPTGearBox_ClutchOut &inPower = IF->ClutchOut, &preselected = IF->Clutch_dis_Out;
    // Reported by the new gear's shaft, so after a swap ClutchOut already describes the clutch
    // that the next call will take as the one in power.
    inPower.rotv_out = d->Shaft_rotv[sG];
    inPower.rot_out = d->Shaft_rot[sG];
    preselected.rotv_out = d->Shaft_rotv[1 - sG];
    preselected.rot_out = d->Shaft_rot[1 - sG];
    IF->i_TrqIn2Out = eta(*d, G) * IF->i;
    // Added last, because Trq_out is assigned afresh above and would overwrite an earlier
    // contribution.
    IF->Trq_out += ParkLock_Calc(d->parkLock, IF);
    return 0;
}

void dct_Delete(DCT *d)
{
    if (d == nullptr)
        return;
    // Must come before the release: it moves the quantities to the placeholder, so their entries
    // no longer point into the instance about to be freed.
    declare(&placeholder, SimCore_AddQuantsSelected("GearBox-DCT"));
    release(d);
}

void dct_DeclQuants(DCT *d)
{
    if (d != nullptr)
        declare(d, SimCore_AddQuantsSelected("GearBox-DCT"));
}

int dct_ModelCheck(DCT *d, tInfos *)
{
    FILE *fp = ModelCheck_GetDesignFile();
    if (fp == nullptr)
        return -1;
    fprintf(fp, "### GearBox.Kind = %s\n", "DCT");
    fprintf(fp, "GearBox.I_in_1 =          %10.7f\n", d->Shaft_I_in[0]);
    fprintf(fp, "GearBox.I_in_2 =          %10.7f\n", d->Shaft_I_in[1]);
    fprintf(fp, "GearBox.I_out =           %10.7f\n", d->I_out);
    fprintf(fp, "GearBox.Clutch.I_in =     %10.7f\n", d->Clutch_I_in);
    fprintf(fp, "GearBox.Clutch.I_out_1 =  %10.7f\n", d->cl[0].I_out);
    fprintf(fp, "GearBox.Clutch.I_out_2 =  %10.7f\n", d->cl[1].I_out);
    fprintf(fp, "Ratio forward  gears [%d]: ", d->nFGears);
    for (int g = 1; g <= d->nFGears; g++)
        fprintf(fp, "  %10.7f", d->iF[g]);
    fprintf(fp, "\nRatio backward gears [%d]: ", d->nBGears);
    for (int g = 1; g <= d->nBGears; g++)
        fprintf(fp, "  %10.7f", d->iB[g]);
    fprintf(fp, "\n\n");
    return 0;
}

int dct_PreSimSetup(DCT *d, tPTGearBox_PreSimIF *pre, tPTGearBox_IF *IF)
{
    // Park counts as neutral, and the start gear stays within the gears the tables hold.
    const int s = pre->GearNo == -9 ? 0 : std::clamp(pre->GearNo, -d->nBGears, d->nFGears);
    IF->rotv_out = pre->rotv_out;
    IF->GearNo = s;
    const double r = ratio(*d, s);
    IF->Clutch_dis_Out.rotv_out = 0;
    IF->i = r;
    IF->ClutchOut.rotv_out = IF->rotv_out * r;
    // With the clutch less than 0.1 open the input must start at the shaft's speed, for example 20
    // rad/s times ratio 4 = 80 rad/s. Otherwise it keeps the given input speed.
    const double in = d->cl[shaftOf(s)].pos >= 0.1 ? pre->rotv_in : IF->rotv_out * r;
    IF->ClutchOut.rotv_in = IF->rotv_in = in;
    IF->Clutch_dis_Out.rotv_in = pre->rotv_in;
    return 0;
}

} // namespace

extern "C" int GearBox_Register_DCT(void)
{
    // dct_New is registered directly because it creates the instance; the other operations go
    // through pt::onInstance, which adapts functions taking a typed DCT pointer.
    return pt::registerComponentKind(ModelClass_PTGearBox, "DCT", 1, 1, true, PTOp_Slot9,
                                     {pt::kindOp(PTOp_New, dct_New), pt::kindOp(PTOp_Calc, pt::onInstance<dct_Calc>),
                                      pt::kindOp(PTOp_Delete, pt::onInstance<dct_Delete>),
                                      pt::kindOp(PTOp_DeclQuants, pt::onInstance<dct_DeclQuants>),
                                      pt::kindOp(PTOp_ModelCheck, pt::onInstance<dct_ModelCheck>),
                                      pt::kindOp(PTOp_PreSimSetup, pt::onInstance<dct_PreSimSetup>)});
}
