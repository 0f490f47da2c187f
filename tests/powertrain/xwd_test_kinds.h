// xwd_test_kinds.h — user kinds for the open multi-axle powertrain, shared by its tests, by the test
// program's user layer and by the benchmark: the driveline "XWDTestDL" (class PTDriveLineXWD), which
// hands the gearbox's torque through one final ratio to every wheel in equal shares and reflects
// the gearbox's inertia onto them, and the powertrain control "XWDTestCtrl", the control Generic
// with a count of its calls. Both count what the kind calls, as quantities "XWDTest.*".
#pragma once

#include "DataDict.h"
#include "ModelManager.h"
#include "PTBase.h"
#include "PTControl.h"
#include "PowerTrainXWD.h"

namespace xwdtest {

struct DriveLine {
    int nWheels = 0;
    double iDiff = 0;
    int nCalc = 0; // calls of Calc since New
    double h = 0;  // s, the last step
    int nPreSim = 0;
    double preSimRotv = 0; // rad/s, mean start wheel speed
};

inline DriveLine &dl()
{
    static DriveLine d;
    return d;
}

inline void *dl_New(tInfos *inf, tPTDriveLineXWD_CfgIF *cfg, const char *)
{
    if (DriveLineXWD_GetCfgOutIF(inf, cfg, "XWDTestDL") != 0 || cfg->nWheels < 1)
        return nullptr;
    DriveLine &d = dl();
    d = DriveLine{};
    d.nWheels = cfg->nWheels;
    d.iDiff = cfg->iDiff_mean;
    return &d;
}

inline int dl_Calc(void *inst, tPTDriveLineXWD_IF *IF, double h)
{
    DriveLine &d = *static_cast<DriveLine *>(inst);
    const double share = 1.0 / d.nWheels;
    double rot = 0, rotv = 0;
    for (int w = 0; w < d.nWheels; w++) {
        IF->WheelOut[w].Trq_Drive = IF->DriveIn.Trq_in * d.iDiff * share;
        IF->WheelOut[w].Inert_in = IF->DriveIn.Inert_in * d.iDiff * d.iDiff * share;
        IF->WheelOut[w].Trq_Supp2WC = 0;
        rot += IF->WheelIn[w].rot * share;
        rotv += IF->WheelIn[w].rotv * share;
    }
    IF->DriveOut.rot_in = d.iDiff * rot;
    IF->DriveOut.rotv_in = d.iDiff * rotv;
    IF->iDiff_mean = d.iDiff;
    d.nCalc++;
    d.h = h;
    return 0;
}

inline int dl_PreSimSetup(void *inst, const double *rotv, tPTDriveLineXWD_IF *IF)
{
    DriveLine &d = *static_cast<DriveLine *>(inst);
    double mean = 0;
    for (int w = 0; w < d.nWheels; w++)
        mean += rotv[w] / d.nWheels;
    d.nPreSim++;
    d.preSimRotv = mean;
    IF->DriveOut.rotv_in = d.iDiff * mean;
    return 0;
}

inline void dl_Delete(void *) {}

inline void dl_DeclQuants(void *inst)
{
    if (inst == nullptr)
        return;
    DriveLine &d = *static_cast<DriveLine *>(inst);
    DDefInt(nullptr, "XWDTest.DL.nCalc", "", &d.nCalc, DVA_None);
    DDefDouble(nullptr, "XWDTest.DL.h", "s", &d.h, DVA_None);
}

// ---- the counting control -----------------------------------------------------------------------

struct Control {
    const tModelDescr *generic = nullptr;
    void *inst = nullptr;
    int nCalc = 0;
};

inline Control &ctrl()
{
    static Control c;
    return c;
}

inline void *ctrl_New(tInfos *inf, tPTControl_CfgIF *cfg, const char *kindKey)
{
    Control &c = ctrl();
    c = Control{};
    c.generic = Model_Lookup(ModelClass_PTControl, "Generic");
    if (c.generic == nullptr || c.generic->Slot[0] == nullptr)
        return nullptr;
    using New = void *(*)(tInfos *, tPTControl_CfgIF *, const char *);
    c.inst = Model_Op<New>(c.generic->Slot[0])(inf, cfg, kindKey);
    return c.inst != nullptr ? &c : nullptr;
}

inline int ctrl_Calc(void *inst, tPTControl_IF *IF, double dt)
{
    Control &c = *static_cast<Control *>(inst);
    c.nCalc++;
    using Calc = int (*)(void *, tPTControl_IF *, double);
    return Model_Op<Calc>(c.generic->Slot[1])(c.inst, IF, dt);
}

inline void ctrl_Delete(void *inst)
{
    Control &c = *static_cast<Control *>(inst);
    using Delete = void (*)(void *);
    if (c.generic != nullptr && c.generic->Slot[2] != nullptr && c.inst != nullptr)
        Model_Op<Delete>(c.generic->Slot[2])(c.inst);
    c.inst = nullptr;
}

inline void ctrl_DeclQuants(void *inst)
{
    if (inst != nullptr)
        DDefInt(nullptr, "XWDTest.Ctrl.nCalc", "", &static_cast<Control *>(inst)->nCalc, DVA_None);
}

// Registers both kinds as user kinds (version 1).
inline void registerKinds()
{
    tModelDescr d{};
    d.VersionId = d.CompatVersionId = 1;
    d.Slot[PTOp_New] = reinterpret_cast<tModelOp>(dl_New);
    d.Slot[PTOp_Calc] = reinterpret_cast<tModelOp>(dl_Calc);
    d.Slot[PTOp_Delete] = reinterpret_cast<tModelOp>(dl_Delete);
    d.Slot[PTOp_DeclQuants] = reinterpret_cast<tModelOp>(dl_DeclQuants);
    d.Slot[PTOp_PreSimSetup] = reinterpret_cast<tModelOp>(dl_PreSimSetup);
    Model_Register(ModelClass_PTDriveLineXWD, "XWDTestDL", &d);

    tModelDescr c{};
    c.VersionId = c.CompatVersionId = 1;
    c.Slot[PTOp_New] = reinterpret_cast<tModelOp>(ctrl_New);
    c.Slot[PTOp_Calc] = reinterpret_cast<tModelOp>(ctrl_Calc);
    c.Slot[PTOp_Delete] = reinterpret_cast<tModelOp>(ctrl_Delete);
    c.Slot[PTOp_DeclQuants] = reinterpret_cast<tModelOp>(ctrl_DeclQuants);
    Model_Register(ModelClass_PTControl, "XWDTestCtrl", &c);
}

} // namespace xwdtest
