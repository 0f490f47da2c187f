// Steering.cpp — the steering module frame: selection and creation of the steering kind of a test
// run, the sign of the steering from the front kinematics, the per-cycle step around the kind (the
// driver's input, the wheels' loads, the angle-to-torque controller, the idle phases) and the
// quantities of the steering.
#include "SteeringPriv.h"

#include "DataDict.h"
#include "InfoParam.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "Spline.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

tSteering_IF Steering;
tSteering steering;

namespace {

using steer::kDeg;

const char *const kRatioKey = "Steering.Rack2StWhl";
constexpr double kProbeAngle = 0.17453292; // rad of steering-wheel angle each way

tModelDescr kindDescr; // the kind of the test run, as the parameter-file registry is told

template <class T> using Owned = std::unique_ptr<T, decltype(&std::free)>;

// Rack travel per steering-wheel angle (m/rad) the sign probe moves the rack with; false after
// "ratio is zero". The kinds read and check the ratio themselves.
bool probeRatio(tInfos *inf, double &b)
{
    b = 0.01;
    int n = 0;
    Owned<float> one(iGetTableFltOpt2(inf, kRatioKey, nullptr, 1, &n), &std::free);
    if (one == nullptr || n == 0 || (n > 1 && n % 2 != 0))
        return true;
    if (n == 1) {
        const double f = iGetDblOpt(inf, kRatioKey, one.get()[0]);
        if (f == 0) {
            LogErrF(EC_Init, "Steering rack/wheel ratio is zero.");
            return false;
        }
        b = 1.0 / f;
        return true;
    }
    const char *kind = iGetStrOpt(inf, "Steering.Ratio.Kind", "Variable");
    int rows = 0;
    Owned<float> table(iGetTableFltOpt2(inf, kRatioKey, nullptr, 2, &rows), &std::free);
    if (table == nullptr || rows == 0)
        return true;
    const float *angle = table.get(), *value = table.get() + rows;
    int ref = -1;
    for (int i = 0; i < rows; i++)
        if (angle[i] == 0)
            ref = i;
    if (ref < 0) {
        LogWarnF(EC_Init, "Missing steering rack/wheel ratio for steer angle = 0.0");
        ref = rows / 2;
    }
    if (strcmp(kind, "Mapping") == 0) {
        tSpline_f *sp = SpInit_f(angle, value, rows, 0);
        if (sp != nullptr)
            b = SpEvalDerive_f(sp, angle[ref]) * 57.29578121995553;
        SpDelete_f(sp);
        return true;
    }
    if (value[ref] == 0) {
        LogErrF(EC_Init, "Steering rack/wheel ratio is zero.");
        return false;
    }
    b = 1.0 / value[ref];
    return true;
}

int failNew(bool separate)
{
    if (separate)
        InfoParam_MarkForDeletion(InfoParam_Steering);
    return -1;
}

void zeroFront(tSteering_Side &s)
{
    s.Frc = s.Inert = s.q = s.qp = s.qpp = 0;
}

void followVehicleControl(double ang, double angVel, double angAcc)
{
    tSteering_IF &S = Steering;
    S.WhlAng = ang;
    S.WhlAngVel = angVel;
    S.WhlAngAcc = angAcc;
    for (tSteering_Side *s : {&S.L, &S.R}) {
        s->q = ang * s->iSteer2q;
        s->qp = angVel * s->iSteer2q;
        s->qpp = angAcc * s->iSteer2q;
    }
}

// Loads of a wheel on the steer coordinate added to a side, times the axle's ratio.
void addRackLoad(tSteering_Side &side, int wheel, double factor)
{
    double frc = 0, inert = 0;
    if (steer::wheelRackLoad(wheel, frc, inert)) {
        side.Frc += factor * frc;
        side.Inert += factor * inert;
    }
}

void rackLoads()
{
    tSteering_IF &S = Steering;
    double frc = 0, inert = 0;
    const struct {
        tSteering_Side *side;
        int wheel;
    } own[] = {{&S.L, 0}, {&S.R, 1}, {&S.RL, 2}, {&S.RR, 3}};
    const int nSides = steer::extraAxles() == 0 ? 4 : 2;
    for (int i = 0; i < nSides; i++) {
        if (steer::wheelRackLoad(own[i].wheel, frc, inert)) {
            own[i].side->Frc = frc;
            own[i].side->Inert = inert;
        }
        if (i == 1 && steer::wheelCount() > 5) {
            const double f2 = steer::ratioAxleF2();
            addRackLoad(S.L, 6, f2);
            addRackLoad(S.R, 7, f2);
        }
    }
}

} // namespace

extern "C" {

void Steering_Init(void)
{
    memset(&Steering, 0, sizeof Steering);
    memset(&steering, 0, sizeof steering);
    kindDescr = tModelDescr{};
    Steering_Register_FMU();
}

void Steering_DeclQuants(void)
{
    tSteering_IF &S = Steering;
    tDDefPrefix *p = DDefaultCreate("Steer.");
    DDefMeaning("what the steering takes as input: 0 nothing, 1 the steering wheel angle, 2 its torque");
    DDefStates(DDefUInt(p, "SteerBy", "", &S.SteerBy, DVA_None), 3, 0);
    DDefMeaning("steering wheel angle, positive to the left");
    DDefDouble4(p, "WhlAng", "rad", &S.WhlAng, DVA_None);
    DDefMeaning("steering wheel speed");
    DDefDouble4(p, "WhlVel", "rad/s", &S.WhlAngVel, DVA_None);
    DDefMeaning("steering wheel acceleration");
    DDefDouble4(p, "WhlAcc", "rad/s^2", &S.WhlAngAcc, DVA_None);
    DDefMeaning("torque at the steering wheel");
    DDefDouble4(p, "WhlTrq", "Nm", &S.WhlTrq, DVA_None);
    DDefMeaning("static share of the steering wheel torque (without inertia and damping)");
    DDefDouble4(p, "WhlTrqStatic", "Nm", &S.WhlTrqStatic, DVA_None);
    DDefMeaning("assist force of the power steering on the rack");
    DDefDouble4(p, "AssistFrc", "N", &S.AssistFrc, DVA_IO_Out);
    DDefMeaning("assist torque of the power steering on the column");
    DDefDouble4(p, "AssistTrqCol", "Nm", &S.AssistTrqCol, DVA_IO_Out);
    DDefMeaning("assist torque of the power steering on the pinion");
    DDefDouble4(p, "AssistTrqPin", "Nm", &S.AssistTrqPin, DVA_IO_Out);
    DDefMeaning("assist force on the rack added from outside");
    DDefDouble4(p, "AssistFrc_Ext", "N", &S.AssistFrc_Ext, DVA_IO_Out);
    DDefMeaning("assist torque on the column added from outside");
    DDefDouble4(p, "AssistTrqCol_Ext", "Nm", &S.AssistTrqCol_Ext, DVA_IO_Out);
    DDefMeaning("assist torque on the pinion added from outside");
    DDefDouble4(p, "AssistTrqPin_Ext", "Nm", &S.AssistTrqPin_Ext, DVA_IO_Out);
    DDefMeaning("rack travel at the left wheel per steering wheel angle");
    DDefDouble4(p, "L.iSteer2q", "m/rad", &S.L.iSteer2q, DVA_None);
    DDefMeaning("rack travel at the right wheel per steering wheel angle");
    DDefDouble4(p, "R.iSteer2q", "m/rad", &S.R.iSteer2q, DVA_None);
    DDefMeaning("rack travel at the left front wheel");
    DDefDouble4(p, "L.q", "m", &S.L.q, DVA_None);
    DDefMeaning("rack speed at the left front wheel");
    DDefDouble4(p, "L.qp", "m/s", &S.L.qp, DVA_None);
    DDefMeaning("rack acceleration at the left front wheel");
    DDefDouble4(p, "L.qpp", "m/s^2", &S.L.qpp, DVA_None);
    DDefMeaning("rack travel at the right front wheel");
    DDefDouble4(p, "R.q", "m", &S.R.q, DVA_None);
    DDefMeaning("rack speed at the right front wheel");
    DDefDouble4(p, "R.qp", "m/s", &S.R.qp, DVA_None);
    DDefMeaning("rack acceleration at the right front wheel");
    DDefDouble4(p, "R.qpp", "m/s^2", &S.R.qpp, DVA_None);
    DDefMeaning("steering travel at the left rear wheel (rear-wheel steering)");
    DDefDouble4(p, "RL.q", "m", &S.RL.q, DVA_IO_Out);
    DDefMeaning("steering speed at the left rear wheel");
    DDefDouble4(p, "RL.qp", "m/s", &S.RL.qp, DVA_IO_Out);
    DDefMeaning("steering travel at the right rear wheel (rear-wheel steering)");
    DDefDouble4(p, "RR.q", "m", &S.RR.q, DVA_IO_Out);
    DDefMeaning("steering speed at the right rear wheel");
    DDefDouble4(p, "RR.qp", "m/s", &S.RR.qp, DVA_IO_Out);
    DDefMeaning("sign of the rack travel to the left: +1 or -1");
    DDefDouble4(p, "Cfg.PosSign", "", &steering.CfgIF.PosSign, DVA_IO_Out);
    if (SimCore_AddQuantsSelected("Steer")) {
        DDefMeaning("force of the left front wheel on the rack");
        DDefDouble4(p, "L.Frc", "N", &S.L.Frc, DVA_None);
        DDefMeaning("inertia of the left front wheel's steering on the rack");
        DDefDouble4(p, "L.Inert", "kg", &S.L.Inert, DVA_None);
        DDefMeaning("force of the right front wheel on the rack");
        DDefDouble4(p, "R.Frc", "N", &S.R.Frc, DVA_None);
        DDefMeaning("inertia of the right front wheel's steering on the rack");
        DDefDouble4(p, "R.Inert", "kg", &S.R.Inert, DVA_None);
    }
    DDefaultDelete(p);
}

int Steering_New(tInfos *VehicleInf)
{
    memset(&steering, 0, sizeof steering);
    kindDescr = tModelDescr{};
    tSteering_CfgIF &cfg = steering.CfgIF;
    cfg.Ang = steer::startSteerAngle();
    cfg.PosSign = 1;
    if (VehicleInf == nullptr)
        return -1;
    tInfos *inf = SimCore_GetParamHandle(VehicleInf, "Steering");
    if (inf == nullptr)
        return -1;
    const bool separate = inf != VehicleInf;
    // Bound before anything can fail, so that the registry owns a separate file on every path.
    InfoParam_Bind(InfoParam_Steering, inf);
    const steer::NewErrors errors;

    int version = 0;
    const char *parsed = separate
                             ? SimCore_ParseExtFileIdent(inf, Model_Class2Str(ModelClass_Steering), -1, -1, &version)
                             : SimCore_ParseKindKey(inf, "Steering", nullptr, -1, -1, &version);
    if (parsed == nullptr)
        return failNew(separate);
    const std::string kind = parsed;
    const std::string text = kind + " " + std::to_string(version);
    const tModelDescr *d = Model_Lookup2(ModelClass_Steering, text.c_str(), nullptr);
    if (d == nullptr) {
        LogErrF(EC_Init, "%s: Unknown kind '%s', version %d", "Steering", kind.c_str(), version);
        return failNew(separate);
    }

    double b = 0.01;
    if (!probeRatio(inf, b)) {
        cfg.PosSign = 1;
        return failNew(separate);
    }
    cfg.PosSign = iGetIntOpt(inf, "Steering.Cfg.PosSign", steer::probeSign(b));

    const double ctrl[7] = {
        iGetDblOpt(inf, "Steering.Ctrl.k", 1),         iGetDblOpt(inf, "Steering.Ctrl.p", 20),
        iGetDblOpt(inf, "Steering.Ctrl.i", 0.5),       iGetDblOpt(inf, "Steering.Ctrl.d", 0.5),
        iGetDblOpt(inf, "Steering.Ctrl.Tol", 0),       iGetDblOpt(inf, "Steering.Ctrl.LimitLow", -50),
        iGetDblOpt(inf, "Steering.Ctrl.LimitHigh", 50)};
    Ctrl_Init(&steering.Ctrl, CtrlKind_PID, 7, ctrl);

    kindDescr = *d;
    steering.New = reinterpret_cast<tSteering_NewFunc>(d->Std.New);
    if (steering.New != nullptr) {
        steering.MP = steering.New(separate ? inf : VehicleInf, &cfg, separate ? "FileIdent" : "Steering.Kind");
        if (steering.MP == nullptr)
            return failNew(separate);
        InfoParam_GetModelDescr(InfoParam_Steering, &kindDescr, steering.MP);
    }

    Steering.CfgIF = &cfg;
    steer::setSteerByTorque(iGetIntOpt(inf, "Steering.SteerByTorque", cfg.PrefByDriver));
    const int byTorque = cfg.SInputKind == SteerInput_Torque ? 1 : 0;
    steering.GetIdleCtrlOn = iGetIntOpt(inf, "Steering.GetIdle.CtrlOn", byTorque);
    steering.Ang2TrqWithCtrl = iGetIntOpt(inf, "Steering.Ang2TrqWithCtrl", byTorque);

    steering.Calc = reinterpret_cast<tSteering_CalcFunc>(d->Std.Calc);
    steering.Delete = reinterpret_cast<tSteering_DeleteFunc>(d->Std.Delete);
    steering.DeclQuants = reinterpret_cast<tSteering_DeclQuantsFunc>(d->Std.DeclQuants);
    if (steering.DeclQuants != nullptr)
        steering.DeclQuants(steering.MP);
    if (separate)
        InfoParam_MarkForDeletion(InfoParam_Steering);
    return errors.grew() ? -1 : 0;
}

int Steering_CalcPre(double dt)
{
    tSteering_IF &S = Steering;
    tSteering &st = steering;
    const double w0 = S.WhlAng;
    rackLoads();

    double ang = 0, angVel = 0, angAcc = 0, trq = 0;
    steer::driverSteer(ang, angVel, angAcc, trq);
    switch (steer::driverSteerBy()) {
    case SteerBy_Angle:
        S.SteerBy = SteerBy_Angle;
        S.WhlAng = ang;
        S.WhlAngVel = angVel;
        S.WhlAngAcc = angAcc;
        if (st.CfgIF.SInputKind == SteerInput_Torque && st.Ang2TrqWithCtrl) {
            Ctrl_SetTarget(&st.Ctrl, S.WhlAng);
            S.WhlTrq = Ctrl_Calc(&st.Ctrl, dt, w0);
        } else {
            S.WhlTrq = 0;
        }
        break;
    case SteerBy_None:
        S.SteerBy = SteerBy_None;
        S.WhlAng = 0;
        S.WhlTrq = 0;
        break;
    case SteerBy_Torque:
        S.SteerBy = SteerBy_Torque;
        S.WhlTrq = trq;
        if (st.Ang2TrqWithCtrl) {
            // A later switch to angle input goes on from the present torque.
            Ctrl_SetTarget(&st.Ctrl, w0);
            Ctrl_FitOut(&st.Ctrl, S.WhlAng, S.WhlTrq);
        }
        break;
    default: break;
    }

    const unsigned phase = steer::simPhase();
    if (phase < SP_Sim && !steer::modelCheckRun())
        return 1;
    if ((phase == SP_End || phase == SP_EndIdleGet) && S.SteerBy == SteerBy_Angle &&
        st.CfgIF.SInputKind == SteerInput_Torque && st.GetIdleCtrlOn) {
        Ctrl_SetTarget(&st.Ctrl, ang);
        S.WhlTrq = Ctrl_Calc(&st.Ctrl, dt, w0);
    }
    return 0;
}

int Steering_CalcPost(double)
{
    tSteering_IF &S = Steering;
    const tSteering &st = steering;
    const unsigned phase = steer::simPhase();
    if ((phase == SP_End || phase == SP_EndIdleGet) && S.SteerBy == SteerBy_Angle &&
        st.CfgIF.SInputKind == SteerInput_Torque && !st.GetIdleCtrlOn) {
        double ang = 0, angVel = 0, angAcc = 0, trq = 0;
        steer::driverSteer(ang, angVel, angAcc, trq);
        followVehicleControl(ang, angVel, angAcc);
    } else if (phase == SP_EndIdleSet || phase == SP_Idle) {
        S.WhlAng = S.WhlAngVel = S.WhlAngAcc = S.WhlTrq = S.WhlTrqStatic = 0;
        S.AssistFrc = S.AssistTrqCol = S.AssistTrqPin = 0;
        S.AssistFrc_Ext = S.AssistTrqCol_Ext = S.AssistTrqPin_Ext = 0;
        zeroFront(S.L);
        zeroFront(S.R);
    }
    steer::publishSteer(S);
    return 0;
}

int Steering_Calc(double dt)
{
    if (Steering_CalcPre(dt) != 0)
        return 1;
    int rv = 0;
    if (steering.Calc != nullptr && steering.Calc(steering.MP, &Steering, dt) < 0)
        rv = -1;
    Steering_CalcPost(dt);
    return rv;
}

void Steering_Delete(void)
{
    tSteering_DeleteFunc del = steering.Delete;
    void *mp = steering.MP;
    steering.New = nullptr;
    steering.Calc = nullptr;
    steering.DeclQuants = nullptr;
    if (del != nullptr && mp != nullptr)
        del(mp);
    memset(&steering, 0, sizeof steering);
    kindDescr = tModelDescr{};
}

void Steering_Cleanup(void) {}

void Steering_ClearOutputs(int WithRear)
{
    tSteering_IF &S = Steering;
    S.WhlAng = S.WhlAngVel = S.WhlAngAcc = S.WhlTrq = S.WhlTrqStatic = 0;
    S.AssistFrc = S.AssistTrqCol = S.AssistTrqPin = 0;
    S.AssistFrc_Ext = S.AssistTrqCol_Ext = S.AssistTrqPin_Ext = 0;
    S.L = tSteering_Side{};
    S.R = tSteering_Side{};
    if (WithRear != 0) {
        S.RL = tSteering_Side{};
        S.RR = tSteering_Side{};
    }
}

int Steering_ModelCheck_BeforePre(tInfos *)
{
    return 0;
}

int Steering_GetCfgOutIF(tInfos *Inf, tSteering_CfgIF *CfgIF, const char *)
{
    CfgIF->PosSign = iGetIntOpt(Inf, "Steering.PosSign", (int)CfgIF->PosSign);
    const double angDeg = std::trunc(iGetDblOpt(Inf, "Steering.Angle", std::trunc(CfgIF->Ang / kDeg)));
    CfgIF->Ang = angDeg * kDeg;
    CfgIF->SInputKind = CfgIF->PrefByDriver = iGetIntOpt(Inf, "Steering.SteerByTorque", 0);
    if (iEntryExists(Inf, "Steering.SInputKind")) {
        const char *s = iGetStrOpt(Inf, "Steering.SInputKind", "");
        if (strcmp(s, "Angle") == 0) {
            CfgIF->SInputKind = SteerInput_Angle;
        } else if (strcmp(s, "Torque") == 0) {
            CfgIF->SInputKind = SteerInput_Torque;
        } else if (strcmp(s, "AngleAndTorque") == 0) {
            CfgIF->SInputKind = SteerInput_AngleAndTorque;
        } else {
            LogErrF(EC_Init, "Steering: '%s' is not a valid steering input kind", s);
            return -1;
        }
    }
    if (iEntryExists(Inf, "Steering.PrefByDriver")) {
        const char *s = iGetStrOpt(Inf, "Steering.PrefByDriver", "");
        if (strcmp(s, "Angle") == 0) {
            CfgIF->PrefByDriver = 0;
        } else if (strcmp(s, "Torque") == 0) {
            CfgIF->PrefByDriver = 1;
        } else {
            LogErrF(EC_Init, "Steering: '%s' is not a valid steering input kind for the driver", s);
            return -1;
        }
    }
    return 0;
}

const char *Steering_SteerBy_Str(unsigned SteerBy)
{
    switch (SteerBy) {
    case SteerBy_None: return "SB unknown";
    case SteerBy_Angle: return "SB Angle";
    case SteerBy_Torque: return "SB Torque";
    default: return "";
    }
}

} // extern "C"
