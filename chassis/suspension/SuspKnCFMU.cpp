// SuspKnCFMU.cpp — the FMU adapter of the full kinematics-and-compliance model of an axle (class
// SuspKnC): one FMU computes the wheel-carrier motion and the force-element lengths of its own
// side and, when it says so, of the opposite side. It works on a block of its own (the creation
// record with copies of the six bodies, then a copy of each side's record), copied in and out
// around its step. An auxiliary suspension kind named by the wiring file may run before the FMU
// (phase word 42) and after it (43).
#include "Car_Susp.h"
#include "Susp.h"
#include "SuspFMU.h"

#include "FMUAdapter.h"
#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <string>

namespace {

// Bytes of a side's record copied in (from its start through the rack acceleration) and out (from
// the kinematic part through the secondary spring force); set at registration.
size_t SuspIF_InSize, SuspIF_OutSize;

// The record the FMU exchanges its variables with.
struct Block {
    tSuspKnC_CfgIF Cfg; // the creation record; its body handles point to Bdy below
    tBdy Bdy[6];        // wheel, twin wheel, wheel carrier of the own side, then of the opposite
    tSuspKnCIF Main, Opp;
};

const char *const kBodies[6] = {"WheelBdy", "TwinWheelBdy", "WCBdy", "WheelBdyOpp", "TwinWheelBdyOpp", "WCBdyOpp"};

// The adapter instance the framework keeps.
struct Instance {
    tModelDescr Aux; // the auxiliary kind's operations; none without one
    void *AuxInst;
    tFMUSlave *Slave;
};

// The body handles of the creation record in the order of kBodies.
tBdy **bodyHandle(tSuspKnC_CfgIF &c, int i)
{
    tBdy **h[6] = {&c.WheelBdy, &c.TwinWheelBdy, &c.WCBdy, &c.WheelBdyOpp, &c.TwinWheelBdyOpp, &c.WCBdyOpp};
    return h[i];
}

// Every body parameter with its member in a body: the one loop that declares them and that binds
// them to a block's copies.
template <class Fn> void bodyParams(Fn fn)
{
    static const char xyz[3] = {'x', 'y', 'z'};
    char name[64];
    for (int b = 0; b < 6; b++) {
        snprintf(name, sizeof name, "Cfg.%s.mass", kBodies[b]);
        fn(name, "kg", b, offsetof(tBdy, mass));
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++) {
                snprintf(name, sizeof name, "Cfg.%s.I_%d_%d", kBodies[b], r, c);
                fn(name, "kgm2", b, offsetof(tBdy, I) + (size_t)(3 * r + c) * sizeof(double));
            }
        for (int k = 0; k < 3; k++) {
            snprintf(name, sizeof name, "Cfg.%s.pos.%c", kBodies[b], xyz[k]);
            fn(name, "m", b, offsetof(tBdy, pos) + (size_t)k * sizeof(double));
        }
        snprintf(name, sizeof name, "Cfg.%s.G", kBodies[b]);
        fn(name, "N", b, offsetof(tBdy, weight));
    }
}

// A wiring-file key that must hold one of the names; its index, or -1 after a message.
int oneOf(tInfos *w, const char *key, std::initializer_list<const char *> names)
{
    const char *v = iGetStr(w, key);
    if (v == nullptr)
        return -1;
    int i = 0;
    for (const char *n : names) {
        if (strcmp(v, n) == 0)
            return i;
        i++;
    }
    LogErrF(EC_Init, "%s: Unexpected value '%s'", key, v);
    return -1;
}

void *fmu_New(tInfos *inf, tSuspKnC_CfgIF *cfg, const char *kindKey, const char *prefix)
{
    tFMU *fmu = FMUAdapter_Find(ModelClass_SuspKnC, inf, kindKey, "SuspKnC");
    if (fmu == nullptr)
        return nullptr;
    tInfos *w = FMU_GetPluginfo(fmu);
    cfg->DoubleSided = iGetBool(w, "SuspKnC.DoubleSided");
    cfg->Use_qSteer = iGetBool(w, "SuspKnC.Use_qSteer");
    cfg->Use_qCompOpp = iGetBool(w, "SuspKnC.Use_qCompOpp");
    const int joint = oneOf(w, "SuspKnC.JointType", {"FREEZXY", "FREEYZX"});
    if (joint < 0)
        return nullptr;
    const int frame = oneOf(w, "SuspKnC.FrcFrame", {"Fr2", "FrW", "Fr1"});
    if (frame < 0)
        return nullptr;
    cfg->JointType = joint;
    cfg->FrcFrame = frame;

    auto *inst = new (std::nothrow) Instance{};
    if (inst == nullptr)
        return nullptr;
    const char *aux = FMU_GetAuxiliaryModel(fmu);
    if (aux != nullptr && *aux != '\0') {
        // Only a kind of the program's or of user code: an FMU cannot run beside itself.
        const tModelDescr *d = Model_Lookup(ModelClass_SuspKnC, aux);
        if (d == nullptr || d->Std.New == reinterpret_cast<tModelOp>(fmu_New)) {
            LogErrF(EC_Init, "SuspKnC: Unknown model '%s'", aux);
            delete inst;
            return nullptr;
        }
        inst->Aux = *d;
        if (inst->Aux.Std.New != nullptr)
            inst->AuxInst = Model_Op<tSuspKnCNewFunc>(inst->Aux.Std.New)(inf, cfg, kindKey, prefix);
        if (inst->AuxInst == nullptr || inst->Aux.Std.Calc == nullptr) {
            if (inst->AuxInst != nullptr && inst->Aux.Std.Delete != nullptr)
                Model_Op<tSuspKnCDeleteFunc>(inst->Aux.Std.Delete)(inst->AuxInst);
            delete inst;
            return nullptr;
        }
    }
    inst->Slave = FMUSlave_New(fmu, nullptr, "SuspKnC", inf, SimCore.DeltaT);
    auto *blk = inst->Slave != nullptr ? new (std::nothrow) Block{} : nullptr;
    if (blk == nullptr) {
        FMUSlave_Delete(inst->Slave);
        if (inst->AuxInst != nullptr && inst->Aux.Std.Delete != nullptr)
            Model_Op<tSuspKnCDeleteFunc>(inst->Aux.Std.Delete)(inst->AuxInst);
        delete inst;
        return nullptr;
    }
    FMUSlave_SetContext(inst->Slave, blk);
    blk->Cfg = *cfg;
    for (int b = 0; b < 6; b++) {
        tBdy **h = bodyHandle(blk->Cfg, b);
        if (*h != nullptr)
            blk->Bdy[b] = **h;
        *h = &blk->Bdy[b];
    }
    FMUSlave_SetAddr(inst->Slave, "Cfg.SuspNo", &blk->Cfg.SuspNo);
    bodyParams([&](const char *name, const char *, int b, size_t member) {
        FMUSlave_SetAddr(inst->Slave, name, reinterpret_cast<char *>(&blk->Bdy[b]) + member);
    });
    return inst;
}

// One step of the FMU on copies of both sides' records.
int stepFMU(Instance *inst, tSuspKnCIF *own, tSuspKnCIF *opp, double dt)
{
    auto *blk = static_cast<Block *>(FMUSlave_GetContext(inst->Slave));
    memcpy(&blk->Main, own, SuspIF_InSize);
    memcpy(&blk->Opp, opp, SuspIF_InSize);
    if (FMUSlave_Calc(inst->Slave, blk, dt) != 0)
        return -1;
    const size_t out = offsetof(tSuspKnCIF, Kin);
    memcpy(reinterpret_cast<char *>(own) + out, reinterpret_cast<char *>(&blk->Main) + out, SuspIF_OutSize);
    memcpy(reinterpret_cast<char *>(opp) + out, reinterpret_cast<char *>(&blk->Opp) + out, SuspIF_OutSize);
    return 0;
}

int fmu_Calc(void *instance, tSuspKnCIF *own, tSuspKnCIF *opp, double dt)
{
    auto *inst = static_cast<Instance *>(instance);
    // Without an auxiliary kind there is nobody to ask: the FMU steps every cycle.
    if (inst->AuxInst == nullptr)
        return stepFMU(inst, own, opp, dt);
    auto auxCalc = Model_Op<tSuspKnCCalcFunc>(inst->Aux.Std.Calc);
    *static_cast<int *>(inst->AuxInst) = 42;
    const int r = auxCalc(inst->AuxInst, own, opp, dt);
    if (r < 0)
        return -1;
    if (r == 0 && SimCore.State != SCState_Simulate)
        return 0;
    if (stepFMU(inst, own, opp, dt) != 0)
        return -1;
    if (r != 2)
        return 0;
    *static_cast<int *>(inst->AuxInst) = 43;
    return auxCalc(inst->AuxInst, own, opp, dt) < 0 ? -1 : 0;
}

void fmu_Delete(void *instance)
{
    auto *inst = static_cast<Instance *>(instance);
    delete static_cast<Block *>(FMUSlave_GetContext(inst->Slave));
    FMUSlave_SetContext(inst->Slave, nullptr);
    FMUSlave_Delete(inst->Slave);
    if (inst->AuxInst != nullptr && inst->Aux.Std.Delete != nullptr)
        Model_Op<tSuspKnCDeleteFunc>(inst->Aux.Std.Delete)(inst->AuxInst);
    delete inst;
}

} // namespace

extern "C" void SuspKnC_Register_FMU(void)
{
    using vq::fmu::op;
    vq::fmu::Decl<Block> d(ModelClass_SuspKnC, op(fmu_New), op(fmu_Calc), op(fmu_Delete));
    SuspIF_InSize = offsetof(tSuspKnCIF, qppSteer) + sizeof(double);
    SuspIF_OutSize = offsetof(tSuspKnCIF, FrcSecSpring) + sizeof(double) - offsetof(tSuspKnCIF, Kin);
    d.unboundParam("Cfg.SuspNo", "", vq::fmu::typeOf<int>());
    bodyParams([&](const char *name, const char *unit, int, size_t) {
        d.unboundParam(name, unit, vq::fmu::typeOf<double>());
    });
    static const char *const comps[SuspKin_n] = {"tx", "ty", "tz", "rx", "ry", "rz", "Spring", "Damp", "Buf", "Stabi"};
    static const char xyz[3] = {'x', 'y', 'z'};
    for (const char *side : {"Main.", "Opp."}) {
        const tSuspKnCIF &s = *side == 'M' ? d.io.Main : d.io.Opp;
        const std::string p = side;
        for (int k = 0; k < 3; k++)
            d.in(p + "Frc2WC." + xyz[k], "N", s.Frc2WC[k]);
        for (int k = 0; k < 3; k++)
            d.in(p + "Trq2WC." + xyz[k], "Nm", s.Trq2WC[k]);
        d.in(p + "FrcSpring", "N", s.FrcSpring);
        d.in(p + "FrcDamp", "N", s.FrcDamp);
        d.in(p + "FrcStabi", "N", s.FrcStabi);
        d.in(p + "FrcBuf", "N", s.FrcBuf);
        d.in(p + "qComp", "m", s.qComp);
        d.in(p + "qpComp", "m/s", s.qpComp);
        d.in(p + "qppComp", "m/s^2", s.qppComp);
        d.in(p + "qSteer", "m", s.qSteer);
        d.in(p + "qpSteer", "m/s", s.qpSteer);
        d.in(p + "qppSteer", "m/s^2", s.qppSteer);
        for (int c = 0; c < SuspKin_n; c++) {
            const bool rot = c >= SuspKin_rx && c <= SuspKin_rz;
            d.out(p + "Kin." + comps[c], rot ? "rad" : "m", s.Kin[c]);
            d.out(p + "Com." + comps[c], rot ? "rad" : "m", s.Com[c]);
            d.out(p + "dqComp." + comps[c], rot ? "rad/m" : "", s.dqComp[c]);
            d.out(p + "dqSteer." + comps[c], rot ? "rad/m" : "", s.dqSteer[c]);
            d.out(p + "dqCompOpp." + comps[c], rot ? "rad/m" : "", s.dqCompOpp[c]);
        }
        d.out(p + "FrcSecSpring", "N", s.FrcSecSpring);
    }
    const int C = ModelClass_SuspKnC;
    FMU_AddConfigStr(C, "SuspKnC.DoubleSided", "Declares whether both left and right suspension are calculated",
                     "by this FMU. If not true, calculation of only one side is assumed.",
                     "Mandatory parameter, boolean.", nullptr);
    FMU_AddConfigStr(C, "SuspKnC.Use_qSteer",
                     "Declares whether calculations of this FMU are in generalizedsteering coordinates. Mandatory "
                     "parameter, boolean.",
                     nullptr);
    FMU_AddConfigStr(C, "SuspKnC.Use_qCompOpp", "Declares whether calculations of this FMU are in generalized",
                     "opposite compression coordinates. Mandatory parameter, boolean.", nullptr);
    FMU_AddConfigStr(C, "SuspKnC.JointType", "Joint type. Mandatory parameter, possible values: FREEZXY, FREEYZX",
                     nullptr);
    FMU_AddConfigStr(C, "SuspKnC.FrcFrame", "Indicates in which frame the wheel carrier forces and torque",
                     "are expressed. Mandatory parameter, possible values: Fr2, FrW, Fr1", nullptr);
}
