// DLGen2WD.cpp — the driveline kinds "Dummy" (moves nothing), "GenFront" (drive source 0 at the
// front differential) and "GenRear"/"Gen4x2" (drive source 0 reaches the rear differential through
// a drive shaft). Both generic kinds can drive the other axle from outside: drive source 1 on its
// differential, or drive sources 1 and 2 on its wheels (wheel motors).
#include "DLGenPriv.h"

#include "DataDict.h"
#include "ParamGet.h"

#include <cstring>

namespace {

// ---- Dummy ---------------------------------------------------------------------------------------

struct DummyInstance {
    int unused;
};
DummyInstance dummyInstance;

void *MyDriveLine_New(tInfos *inf, tPTDriveLine_CfgIF *, const char *)
{
    int version = 0;
    const char *kind = SimCore_ParseKindKey(inf, dl::kKeyPrefix, nullptr, -1, -1, &version);
    if (kind == nullptr)
        return nullptr;
    if (strcmp(kind, "Dummy") != 0) {
        LogErrF(EC_Init, "Wrong syntax in DriveLine kind information");
        return nullptr;
    }
    dummyInstance = DummyInstance{};
    return &dummyInstance;
}

int MyDriveLine_Calc(DummyInstance *, tPTDriveLine_IF *, double)
{
    return 0;
}

void MyDriveLine_Delete(DummyInstance *) {}
void MyDriveLine_DeclQuants(DummyInstance *) {}

// ---- shared by GenFront and GenRear --------------------------------------------------------------

// The axle not driven by drive source 0 (wheels w0, w0+1): with "TrqExt2DiffOn" drive source 1 on
// its differential, else free wheels, with "TrqExt2WheelOn" driven by wheel motors 1 and 2.
// Returns the support torque of the axle (0 without differential).
double otherAxle(tDLGeneric &g, tDLAxle &axle, tPTDriveLine_IF *IF, double *E, int w0, double dt, int term)
{
    if (g.TrqExt2DiffOn) {
        tDLAxleIO io = dl::axleIO(IF->DriveIn[1].Trq_in, IF->DriveIn[1].Inert_in);
        DriveAxleWrap_Calc(&axle, &io, IF, g.Wheel, w0, E, dt, dl::force);
        IF->DriveOut[1].rot_in = io.rot_in;
        IF->DriveOut[1].rotv_in = io.rotv_in;
        IF->DriveOut[1].i_D2W[w0] = IF->DriveOut[1].i_D2W[w0 + 1] = dl::wheelRatio(axle.Diff);
        dl::addAxlePower(io);
        dl::setPower(term, io.PwrLoss);
        return io.Trq_Supp;
    }
    double J[8];
    J[w0] = J[w0 + 1] = 0;
    if (g.TrqExt2WheelOn)
        dl::wheelMotors(IF, 1, w0, J);
    dl::freeWheel(g, *IF, E, w0, J[w0]);
    dl::freeWheel(g, *IF, E, w0 + 1, J[w0 + 1]);
    return 0;
}

// Wheel torque losses of wheels w0, w0+1, taken from their net external torques.
void wheelLosses(tDLGeneric &g, const tPTDriveLine_IF *IF, double *E, int w0)
{
    for (int w = w0; w < w0 + 2; w++) {
        if (g.TrqLoss[w].Active)
            TrqLoss_Calc(&g.TrqLoss[w], IF->WheelOut[w].rotv);
        E[w] -= g.TrqLoss[w].Trq;
    }
}

void resetShaftPower()
{
    dl::setPower(PwrD_PT_Shafts, 0);
    dl::setPower(PwrD_PT_Inert_DL, 0);
    dl::setPower(PwrD_PT_Spring_DL, 0);
}

void declTrqLosses(tDLGeneric &g)
{
    if (!SimCore_AddQuantsSelected("TrqLoss"))
        return;
    tDDefPrefix *p = DDefaultCreate("PT.Gen.DL");
    const char *const names[4] = {".TrqLoss_WFL", ".TrqLoss_WFR", ".TrqLoss_WRL", ".TrqLoss_WRR"};
    for (int w = 0; w < 4; w++) {
        DDefMeaning("torque the driveline loses on its way to the wheel (TrqLoss_WFL, ...)");
        DDefDouble(p, names[w], "Nm", &g.TrqLoss[w].Trq, DVA_None);
    }
    DDefaultDelete(p);
}

} // namespace

extern "C" {

// ---- GenFront ------------------------------------------------------------------------------------

void *DriveLine_GenFront_New(tInfos *inf, tPTDriveLine_CfgIF *cfg, const char *kindKey)
{
    if (!dl::beginNew(inf, cfg, kindKey, {"GenFront"}))
        return dl::endNew(inf, false, nullptr);
    tDLGeneric &g = MyDLGeneric;
    bool ok = DriveAxle_New(inf, &g.FDiff, dl::key("FDiff").c_str(), CplPos_FDiff, g.FlexShaft, 1) == 0;
    if (g.FlexShaft)
        ok = dl::addDofs(g.FDiff) && ok;
    TrqLoss_New(inf, &g.TrqLoss[0], "PowerTrain.DL.Trq_Loss.WFL");
    TrqLoss_New(inf, &g.TrqLoss[1], "PowerTrain.DL.Trq_Loss.WFR");
    g.TrqExt2DiffOn = iGetIntOpt(inf, "PowerTrain.DL.TrqExt2DiffOn", 0);
    if (g.TrqExt2DiffOn) {
        ok = DriveAxle_New(inf, &g.RDiff, dl::key("RDiff").c_str(), CplPos_RDiff, g.FlexShaft, 1) == 0 && ok;
        if (g.FlexShaft)
            ok = dl::addDofs(g.RDiff) && ok;
        TrqLoss_New(inf, &g.TrqLoss[2], "PowerTrain.DL.Trq_Loss.WRL");
        TrqLoss_New(inf, &g.TrqLoss[3], "PowerTrain.DL.Trq_Loss.WRR");
    }
    g.TrqExt2WheelOn = iGetIntOpt(inf, "PowerTrain.DL.TrqExt2WheelOn", 0);
    cfg->iDiff_mean = g.FDiff.Diff.i;
    cfg->ds[0].Pos = PTDSPos_Front;
    if (g.TrqExt2DiffOn) {
        cfg->ds[1].Pos = PTDSPos_Rear;
    } else if (g.TrqExt2WheelOn) {
        cfg->ds[1].Pos = PTDSPos_RL;
        cfg->ds[2].Pos = PTDSPos_RR;
    }
    return dl::endNew(inf, ok, DriveLine_GenFront_Calc);
}

int DriveLine_GenFront_Calc(tDLGeneric *g, tPTDriveLine_IF *IF, double dt)
{
    double E[8];
    DL_Wheels_UpdateTrq(IF, g, E, dt);
    resetShaftPower();
    wheelLosses(*g, IF, E, 0);

    tDLAxleIO io = dl::axleIO(IF->DriveIn[0].Trq_in, IF->DriveIn[0].Inert_in);
    DriveAxleWrap_Calc(&g->FDiff, &io, IF, g->Wheel, 0, E, dt, dl::force);
    g->Trq_Supp2BdyEng_ry = io.Trq_Supp; // the front differential reacts on the engine mounting
    io.PwrShaft += g->TrqLoss[0].Trq * IF->WheelOut[0].rotv + g->TrqLoss[1].Trq * IF->WheelOut[1].rotv;

    if (g->TrqExt2DiffOn)
        wheelLosses(*g, IF, E, 2);
    g->Trq_Supp2Bdy1B_ry = otherAxle(*g, g->RDiff, IF, E, 2, dt, PwrD_PT_RDiff);

    IF->DriveOut[0].rot_in = io.rot_in;
    IF->DriveOut[0].rotv_in = io.rotv_in;
    if (!dl::force)
        Integrate_Wheel(g, IF, dt);
    TrqSupp_Calc(g, IF, dt);
    IF->DriveOut[0].i_D2W[0] = IF->DriveOut[0].i_D2W[1] = dl::wheelRatio(g->FDiff.Diff);

    dl::setPower(PwrD_PT_FDiff, io.PwrLoss);
    dl::addAxlePower(io);
    if (dl::powerTerms())
        dl::addPower(PwrD_PT_Inert_DL, dl::wheelInertPower(*g, *IF));
    return 0;
}

void DriveLine_GenFront_DeclQuants(tDLGeneric *g)
{
    if (g == nullptr)
        return;
    Diff_DeclQuants("PT.Gen.DL.FDiff.", &g->FDiff.Diff);
    if (g->TrqExt2DiffOn)
        Diff_DeclQuants("PT.Gen.DL.RDiff.", &g->RDiff.Diff);
    DriveLine_Gen_AddQuants(g);
    declTrqLosses(*g);
}

int DriveLine_GenFront_ModelCheck(tDLGeneric *g, tInfos *)
{
    return dl::modelCheck(*g, "GenFront", [g](FILE *fp) {
        dl::diffLines(fp, "FDiff", g->FDiff.Diff);
        if (g->TrqExt2DiffOn)
            dl::diffLines(fp, "RDiff", g->RDiff.Diff);
    });
}

int DriveLine_GenFront_PreSimSetup(tDLGeneric *g, void *pre, tPTDriveLine_IF *IF)
{
    const double *w = static_cast<const double *>(pre);
    dl::presetWheels(*g, w, IF);
    if (g->FlexShaft) {
        dl::presetHalfShafts(g->FDiff, w, 0);
        if (g->TrqExt2DiffOn)
            dl::presetHalfShafts(g->RDiff, w, 2);
    }
    return 0;
}

// ---- GenRear -------------------------------------------------------------------------------------

void *DriveLine_GenRear_New(tInfos *inf, tPTDriveLine_CfgIF *cfg, const char *kindKey)
{
    if (!dl::beginNew(inf, cfg, kindKey, {"GenRear", "Gen4x2"}))
        return dl::endNew(inf, false, nullptr);
    tDLGeneric &g = MyDLGeneric;
    bool ok = DriveAxle_New(inf, &g.RDiff, dl::key("RDiff").c_str(), CplPos_RDiff, g.FlexShaft, 1) == 0;
    MyPTGeneric.nDof = 0;
    if (g.FlexShaft) {
        Shaft_New(inf, &g.RDriveShaft, dl::key("RDiff", "DriveShaft").c_str());
        ok = dl::addDofs(g.RDiff) && dl::addDof(g.RDriveShaft) && ok;
    }
    g.TrqExt2DiffOn = iGetIntOpt(inf, "PowerTrain.DL.TrqExt2DiffOn", 0);
    if (g.TrqExt2DiffOn) {
        ok = DriveAxle_New(inf, &g.FDiff, dl::key("FDiff").c_str(), CplPos_FDiff, g.FlexShaft, 1) == 0 && ok;
        if (g.FlexShaft)
            ok = dl::addDofs(g.FDiff) && ok;
    }
    g.TrqExt2WheelOn = iGetIntOpt(inf, "PowerTrain.DL.TrqExt2WheelOn", 0);
    cfg->iDiff_mean = g.RDiff.Diff.i;
    cfg->ds[0].Pos = PTDSPos_Rear;
    if (g.TrqExt2DiffOn) {
        cfg->ds[1].Pos = PTDSPos_Front;
    } else if (g.TrqExt2WheelOn) {
        cfg->ds[1].Pos = PTDSPos_FL;
        cfg->ds[2].Pos = PTDSPos_FR;
    }
    return dl::endNew(inf, ok, DriveLine_GenRear_Calc);
}

int DriveLine_GenRear_Calc(tDLGeneric *g, tPTDriveLine_IF *IF, double dt)
{
    double E[8];
    DL_Wheels_UpdateTrq(IF, g, E, dt);
    resetShaftPower();
    g->Trq_Supp2Bdy1_ry = otherAxle(*g, g->FDiff, IF, E, 0, dt, PwrD_PT_FDiff);

    tDLShaft &ds = g->RDriveShaft;
    const auto &src = IF->DriveIn[0];
    tDLAxleIO io;
    if (g->FlexShaft) {
        DriveShaft_Calc(&ds, dl::force, dt, src.Trq_in, src.Inert_in, g->RDiff.Diff.rot_in, g->RDiff.Diff.rotv_in);
        io = dl::axleIO(ds.Trq, 0);
    } else {
        io = dl::axleIO(src.Trq_in, src.Inert_in);
    }
    DriveAxleWrap_Calc(&g->RDiff, &io, IF, g->Wheel, 2, E, dt, dl::force);
    g->Trq_Supp2Bdy1B_ry = io.Trq_Supp;

    IF->DriveOut[0].rot_in = g->FlexShaft ? ds.rot : io.rot_in;
    IF->DriveOut[0].rotv_in = g->FlexShaft ? ds.rotv : io.rotv_in;
    if (!dl::force)
        Integrate_Wheel(g, IF, dt);
    TrqSupp_Calc(g, IF, dt);
    IF->DriveOut[0].i_D2W[2] = IF->DriveOut[0].i_D2W[3] = dl::wheelRatio(g->RDiff.Diff);

    dl::setPower(PwrD_PT_RDiff, io.PwrLoss);
    dl::addAxlePower(io);
    dl::addPower(PwrD_PT_Shafts, ds.Trq * ds.domega);
    dl::addPower(PwrD_PT_Spring_DL, ds.domega * ds.Trq_c);
    if (dl::powerTerms())
        dl::addPower(PwrD_PT_Inert_DL, src.Inert_in * ds.rota * ds.rotv + dl::wheelInertPower(*g, *IF));
    return 0;
}

void DriveLine_GenRear_DeclQuants(tDLGeneric *g)
{
    if (g == nullptr)
        return;
    Diff_DeclQuants("PT.Gen.DL.RDiff.", &g->RDiff.Diff);
    if (g->TrqExt2DiffOn)
        Diff_DeclQuants("PT.Gen.DL.FDiff.", &g->FDiff.Diff);
    DriveLine_Gen_AddQuants(g);
}

int DriveLine_GenRear_ModelCheck(tDLGeneric *g, tInfos *)
{
    return dl::modelCheck(*g, "GenRear", [g](FILE *fp) {
        dl::diffLines(fp, "RDiff", g->RDiff.Diff);
        if (g->TrqExt2DiffOn)
            dl::diffLines(fp, "FDiff", g->FDiff.Diff);
    });
}

int DriveLine_GenRear_PreSimSetup(tDLGeneric *g, void *pre, tPTDriveLine_IF *IF)
{
    const double *w = static_cast<const double *>(pre);
    dl::presetWheels(*g, w, IF);
    if (g->FlexShaft) {
        dl::presetHalfShafts(g->RDiff, w, 2);
        dl::presetDriveShaft(g->RDriveShaft, g->RDiff, w, 2);
        if (g->TrqExt2DiffOn)
            dl::presetHalfShafts(g->FDiff, w, 0);
    }
    return 0;
}

// ---- registration --------------------------------------------------------------------------------

int DriveLine_Register_Dummy(void)
{
    return pt::registerComponentKind(ModelClass_PTDriveLine, "Dummy", 0, 0, true, PTOp_Slot9,
                                     {pt::kindOp(PTOp_New, MyDriveLine_New),
                                      pt::kindOp(PTOp_Calc, pt::onInstance<MyDriveLine_Calc>),
                                      pt::kindOp(PTOp_Delete, pt::onInstance<MyDriveLine_Delete>),
                                      pt::kindOp(PTOp_DeclQuants, pt::onInstance<MyDriveLine_DeclQuants>)});
}

int DriveLine_Register_GenFront(void)
{
    return dl::registerGenKind<DriveLine_GenFront_New, DriveLine_GenFront_Calc, DriveLine_GenFront_DeclQuants,
                               DriveLine_GenFront_ModelCheck, DriveLine_GenFront_PreSimSetup>("GenFront");
}

int DriveLine_Register_GenRear(void)
{
    int a = dl::registerGenKind<DriveLine_GenRear_New, DriveLine_GenRear_Calc, DriveLine_GenRear_DeclQuants,
                                DriveLine_GenRear_ModelCheck, DriveLine_GenRear_PreSimSetup>("Gen4x2");
    int b = dl::registerGenKind<DriveLine_GenRear_New, DriveLine_GenRear_Calc, DriveLine_GenRear_DeclQuants,
                                DriveLine_GenRear_ModelCheck, DriveLine_GenRear_PreSimSetup>("GenRear");
    return a < 0 ? a : b;
}

} // extern "C"
