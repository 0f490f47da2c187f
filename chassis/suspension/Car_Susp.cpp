// Car_Susp.cpp — the car's suspension layer between the car model and the wheel modules, axles and
// force elements: creation in two halves with the axle-order checks, the suspension steps of every
// cycle in the order the car model calls them, the bogie of a tandem rear axle, the external
// suspension forces, the wheel inertias, the exported pointer table and the deletion.
#include "Car_Susp.h"

#include "SuspPriv.h"

#include "CarRecord.h"
#include "InfoParam.h"
#include "InfoUtils.h"
#include "Log.h"
#include "ParamGet.h"
#include "PowerFlowRecord.h"
#include "SimCore.h"
#include "Vehicle.h"
#include "VhclModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

using namespace vq::susp;

namespace {

int wheelCount()
{
    const int n = Vehicle.Cfg.nWheels;
    return n < 0 ? 0 : n > 8 ? 8 : n;
}

int axleCount()
{
    return wheelCount() / 2;
}

bool hasTwinTires(int wheel)
{
    return ((wheel == 2 || wheel == 3) && car.AxleR_TwinTiresOn) ||
           ((wheel == 4 || wheel == 5) && car.AxleR2_TwinTiresOn);
}

tSuspMod *mod(int wheel)
{
    return car.pSuspMod[wheel];
}

double wheelX(int wheel)
{
    return mod(wheel)->WCBdy.pos[0];
}

double rotvOf(int wheel)
{
    return car.pTire[wheel] != nullptr ? car.pTire[wheel]->IF.Rim_rotv : 0.0;
}

// One side of the bogie: the beam between the rear wheel r and the second rear wheel r2.
void bogieSide(tSuspBogie &b, tSuspBogieSide &st, tSuspMod *r, tSuspMod *r2, double dt)
{
    double stop = 0;
    if (std::fabs(st.q) > b.roty_max)
        stop = -(st.q - std::copysign(b.roty_max, st.q)) * 1e7 - 1e4 * st.qp;
    const double c = std::cos(st.q);
    st.qpp = (r2->Frc2C_1[2] * b.Len2 * c - r->Frc2C_1[2] * b.Len1 * c + r->Trq2C_1[1] + r2->Trq2C_1[1] -
              b.Damp * st.qp + stop) /
             b.Iyy;
    st.qp += st.qpp * dt;
    st.q += st.qp * dt;
    const double s = std::sin(st.q), cq = std::cos(st.q);
    for (int k = 0; k < 2; k++) {
        tSuspMod *m = k == 0 ? r : r2;
        const double len = k == 0 ? b.Len1 : -b.Len2;
        double dtz = m->dqComp[SuspKin_tz];
        if (dtz == 0)
            dtz = 1;
        m->Tot[SuspKin_lSpring] += len * s * (m->dqComp[SuspKin_lSpring] / dtz);
        m->TotV[SuspKin_lDamp] += len * cq * st.qp * (m->dqComp[SuspKin_lDamp] / dtz);
    }
}

} // namespace

extern "C" {

void Car_Susp_Init(void)
{
    memset(&Susp_Ext, 0, sizeof Susp_Ext);
    tSuspAxle *axles[4] = {&car.AxleF, &car.AxleR, &car.AxleR2, &car.AxleF2};
    for (int a = 0; a < 4; a++)
        car.pAxle[a] = axles[a];
    for (int i = 0; i < 8; i++) {
        tSuspAxle *axle = car.pAxle[i / 2];
        car.pSuspMod[i] = (i & 1) ? &axle->ModRight : &axle->ModLeft;
    }
    for (int i = 0; i < 8; i++) {
        tSuspMod *m = car.pSuspMod[i];
        memset(m, 0, sizeof *m);
        m->SuspNo = i;
        m->Opp = car.pSuspMod[i ^ 1];
        m->Bdy = VehicleModelId == 1 && i >= 2 && i <= 5 ? &car.Fr1B : &car.Fr1;
        setIdentity(m->Tr2Fr0);
        Susp_Ext.Ext[i] = m->Ext;
        Susp_Ext.ExtV[i] = m->ExtV;
        Susp_Ext.Frc2CExt_0[i] = m->Frc2CExt_0;
        Susp_Ext.Frc2CExt_1[i] = m->Frc2CExt_1;
        Susp_Ext.Frc2CExt_2[i] = m->Frc2CExt_2;
        Susp_Ext.Trq2CExt_1[i] = m->Trq2CExt_1;
        Susp_Ext.Trq2CExt_2[i] = m->Trq2CExt_2;
    }
}

int Car_Susp_NewPre(tInfos *inf)
{
    Car_Susp_Init();
    const int nW = wheelCount();
    for (int i = 0; i < nW; i++)
        if (SuspMod_Misc_New(inf, mod(i), car.pTire[i], car.pTwinTire[i], hasTwinTires(i), car.RefPointInputSystem) < 0)
            return -1;
    if (nW >= 6 && (wheelX(4) > wheelX(2) || wheelX(5) > wheelX(3)))
        LogErrF(EC_Init, "The x-position of the second rear axle must be behind the first rear axle");
    if (nW >= 8 && (wheelX(6) > wheelX(0) || wheelX(7) > wheelX(1) || wheelX(6) < wheelX(2) || wheelX(7) < wheelX(3)))
        LogErrF(EC_Init, "The x-position of the second front axle must be behind the first front axle");
    for (int i = 0; i < nW; i++)
        if (SuspMod_FrcEl_NewPre(inf, mod(i), SuspMod_SuspPre(i)) < 0)
            return -2;
    const int nA = axleCount();
    for (int a = 0; a < nA; a++)
        if (Susp_KnC_New(inf, car.pAxle[a]) < 0)
            return -4;
    for (int a = 0; a < nA; a++)
        Susp_DeclQuants(car.pAxle[a], "Car.");
    if (nW == 8)
        car.Steering_RatioAxleF2 = iGetDblOpt(inf, "Steering.RatioAxleF2", 0.8);
    for (int i = 0; i < nW; i++) {
        // Registering clears the record; the pose set so far stays.
        tSuspMod *m = mod(i);
        const tBdyFrame pose = m->C;
        if (BdyFrame_Register(BdyFrame_MountFrameStr((unsigned)(i + 5)), &m->C) != nullptr) {
            memcpy(m->t_0, pose.t_0, sizeof m->t_0);
            memcpy(m->v_0, pose.v_0, sizeof m->v_0);
            memcpy(m->a_0, pose.a_0, sizeof m->a_0);
            memcpy(m->omega_0, pose.omega_0, sizeof m->omega_0);
            memcpy(m->alpha_0, pose.alpha_0, sizeof m->alpha_0);
            memcpy(m->Tr2Fr0, pose.Tr2Fr0, sizeof m->Tr2Fr0);
        }
    }
    return 0;
}

int Car_Susp_NewPost(tInfos *inf)
{
    const int nW = wheelCount();
    for (int i = 0; i < nW; i++)
        if (SuspMod_FrcEl_NewPost(inf, mod(i), SuspMod_SuspPre(i)) < 0)
            return -1;
    if (SuspExtFrcs_New(inf, &car.SuspExtFrcs, 1, nW) < 0)
        return -3;
    return Susp_Bogie_New(inf) < 0 ? -2 : 0;
}

int Car_Susp_KnC_Calc(double dt)
{
    int rc = 0;
    const int nA = axleCount(), nW = wheelCount();
    for (int a = 0; a < nA; a++)
        if (Susp_KnC_Calc(car.pAxle[a], dt) < 0)
            rc = -1;
    if (nA >= 3) {
        tSuspBogie &b = car.pAxle[2]->Bogie;
        if (b.Active && Car.SimPhase == SP_Sim && (AppStartInfo.ModelCheckMode & 3) == 0) {
            bogieSide(b, b.L, mod(2), mod(4), dt);
            bogieSide(b, b.R, mod(3), mod(5), dt);
        }
    }
    for (int i = 0; i < nW; i++)
        SuspMod_Joint_Calc(mod(i));
    if (nW > 1)
        for (int a = 0; a < nA; a++) {
            Susp_KnC_CalcSteerAxis(car.pAxle[a], car.FrX.Tr2Fr0);
            Susp_KnC_CalcRollCenter(car.pAxle[a], car.FrX.ez);
        }
    if (nA >= 2) {
        Susp_KnC_CalcPitchCenter(mod(0), mod(2), &car.KinPitchCenter_L, car.FrX.ez);
        Susp_KnC_CalcPitchCenter(mod(1), mod(3), &car.KinPitchCenter_R, car.FrX.ez);
    }
    return rc;
}

int Car_SuspExtFrcs_CalcPre(void)
{
    if (!car.SuspExtFrcs.InUse)
        return 1;
    tSuspExtFrcs_IF &IF = car.SuspExtFrcs.IF;
    for (int i = 0; i < wheelCount(); i++) {
        const tSuspMod *m = mod(i);
        IF.lSpring[i] = m->Tot[SuspKin_lSpring];
        IF.vSpring[i] = m->TotV[SuspKin_lSpring];
        IF.lDamp[i] = m->Tot[SuspKin_lDamp];
        IF.vDamp[i] = m->TotV[SuspKin_lDamp];
        IF.lBuf[i] = m->Tot[SuspKin_lBuf];
        IF.vBuf[i] = m->TotV[SuspKin_lBuf];
        IF.lStabi[i] = m->Tot[SuspKin_lStabi];
        IF.vStabi[i] = m->TotV[SuspKin_lStabi];
        IF.FrcSpring[i] = IF.FrcDamp[i] = IF.FrcBuf[i] = IF.FrcStabi[i] = 0;
    }
    return 0;
}

int Car_SuspExtFrcs_CalcPost(double dt)
{
    if (!car.SuspExtFrcs.InUse)
        return 1;
    const int rc = SuspExtFrcs_Calc(&car.SuspExtFrcs, dt);
    const tSuspExtFrcs_IF &IF = car.SuspExtFrcs.IF;
    for (int i = 0; i < wheelCount(); i++) {
        tSuspMod *m = mod(i);
        m->Spring.Frc_ext = IF.FrcSpring[i];
        m->Damp.Frc_ext = IF.FrcDamp[i];
        m->Buffer.Frc_ext = IF.FrcBuf[i];
        m->Stabi.Frc_ext = IF.FrcStabi[i];
    }
    return rc < 0 ? -1 : 0;
}

int Car_Susp_FrcEl_Calc(double dt)
{
    int rc = 0;
    const int nW = wheelCount(), nA = axleCount();
    for (int i = 0; i < nW; i++)
        if (SuspMod_FrcEl_Calc(mod(i), dt) < 0)
            rc = -1;
    for (int a = 0; a < nA; a++) {
        tSuspAxle *axle = car.pAxle[a];
        tSuspMod *L = &axle->ModLeft, *R = &axle->ModRight;
        Susp_FrcStabi_Calc(L->SuspNo, nullptr, nullptr, L->Tot[SuspKin_lStabi], R->Tot[SuspKin_lStabi]);
        L->Stabi.Frc_tot = L->Stabi.Frc_ext + L->Stabi.Frc;
        R->Stabi.Frc_tot = R->Stabi.Frc_ext + R->Stabi.Frc;
    }
    return rc;
}

int Car_Susp_GenFrcs_Calc(double)
{
    const int nW = wheelCount(), nA = axleCount();
    // Wheel by wheel: each step reads only its own wheel's results.
    for (int i = 0; i < nW; i++) {
        tSuspMod *m = mod(i);
        const double rotv = rotvOf(i);
        if (m->WhlBearing.On)
            SuspMod_WhlBearing_Calc(&m->WhlBearing, m->AxleFrc, rotv);
        SuspMod_Frc2WC_Calc(m, hasTwinTires(i), rotv);
        SuspMod_GenFrcInert_Calc(m);
    }
    for (int a = 0; a < nA; a++) {
        tSuspMod *L = &car.pAxle[a]->ModLeft, *R = &car.pAxle[a]->ModRight;
        const double fromL = L->GenFrc[1];
        L->GenFrc[0] += R->GenFrc[1];
        R->GenFrc[0] += fromL;
    }
    for (int i = 0; i < nW; i++) {
        tSuspMod *m = mod(i);
        const double dtz = m->dqComp[SuspKin_tz];
        m->AxleFrc = m->GenFrc[0] / (dtz != 0 ? dtz : 1);
    }
    if (PowerCalcOn)
        for (int i = 0; i < nW; i++) {
            const tSuspMod *m = mod(i);
            double *p = &PowerDelta[PwrD_Susp_Wheel + 5 * i];
            p[0] = -m->Spring.Frc * m->KinV[SuspKin_lSpring];
            p[1] = -m->Damp.Frc * m->KinV[SuspKin_lDamp];
            p[2] = -m->Buffer.Frc * m->KinV[SuspKin_lBuf];
            p[3] = -m->Stabi.Frc * m->KinV[SuspKin_lStabi];
            p[4] = p[0] + p[1] + p[2] + p[3];
        }
    return 0;
}

double Car_WheelInertia_Get(int wheel)
{
    if (wheel < 0 || wheel >= wheelCount())
        return 0;
    double I = mod(wheel)->WheelBdy.I[1][1];
    if (hasTwinTires(wheel))
        I += mod(wheel)->TwinWheelBdy.I[1][1];
    return I;
}

namespace {

// The unloaded length that makes the spring of module m push f at length l: its characteristic
// inverted by bisection (it falls as the length grows).
double springLengthFor(int m, double f, double l)
{
    double lo = l - 2, hi = l + 2; // the shift of l0 sought: the force at l with l0 + shift
    const double l0 = mod(m)->Spring.Pos;
    for (int k = 0; k < 100; k++) {
        const double mid = 0.5 * (lo + hi);
        // With l0 moved by s, the force at l is the present characteristic's at l - s.
        if (SuspMod_FrcSpring_Eval(m, l - (mid - l0)) < f)
            lo = mid;
        else
            hi = mid;
    }
    return 0.5 * (lo + hi);
}

// The stops of axle a that carry load at rest, appended to text: each stop (its keys are the
// axle's) with the wheels on it. Skipped: the wheels refused for resting beyond their maps.
void stopsAtRest(int a, const bool refused[], std::string &text)
{
    const char *pre = SuspMod_SuspPre(2 * a);
    for (const bool push : {true, false}) {
        std::string wheels, loads;
        int n = 0;
        double tz = 0;
        for (int w = 2 * a; w < 2 * a + 2 && w < wheelCount(); w++) {
            const tSuspMod &m = *mod(w);
            const double l = m.Tot[SuspKin_lBuf];
            const bool touching = push ? l < m.Buf_Push.Pos : l > m.Buf_Pull.Pos;
            const double frc = std::fabs(push ? m.Buf_Push.Frc : m.Buf_Pull.Frc);
            if (refused[w] || !touching || frc < 0.5)
                continue;
            char load[32];
            snprintf(load, sizeof load, "%.0f N", frc);
            wheels += std::string(n > 0 ? " and " : "") + SuspMod_Str(w);
            loads += std::string(n > 0 ? " and " : "") + load;
            tz = n == 0 ? m.Tot[SuspKin_tz] : std::max(tz, m.Tot[SuspKin_tz]);
            n++;
        }
        if (n == 0)
            continue;
        const char *key = push ? "Buf_Push" : "Buf_Pull";
        char line[512];
        snprintf(line, sizeof line,
                 "%sthe %s %s on %s %s stop%s ('%s.%s', touching at '%s.%s.tz0'), %s at %.3g m of wheel-carrier "
                 "travel",
                 text.empty() ? "" : "; ", wheels.c_str(), n > 1 ? "wheels" : "wheel", n > 1 ? "their" : "its",
                 push ? "bump" : "rebound", n > 1 ? "s" : "", pre, key, pre, key, loads.c_str(), tz);
        text += line;
    }
}

} // namespace

int Car_Susp_CheckRest(void)
{
    int rc = 0;
    bool refused[8] = {};
    for (int w = 0; w < wheelCount(); w++) {
        const tSuspMod &m = *mod(w);
        const char *pre = SuspMod_SuspPre(w);
        const double q0 = m.q0, span = m.CfgIF.qComp_max;
        if (span > 0 && std::fabs(q0) > span) {
            const double buf = m.Buffer.Frc;
            // At the design position the spring alone must carry what spring and stop carry now,
            // each on its own lever (the travel's derivative of its length).
            const double rs = m.dqComp[SuspKin_lSpring], rb = m.dqComp[SuspKin_lBuf];
            const double lDesign = m.Tot[SuspKin_lSpring] - rs * q0;
            const double need = rs != 0 ? m.Spring.Frc + buf * rb / rs : m.Spring.Frc;
            // The spring's keys are the vehicle's, the travel's the axle file's.
            const tSuspAxle *axle = car.pAxle[w / 2];
            const char *axleFile = axle != nullptr ? iGetFilename(axle->KnCFile) : "";
            LogErrF(EC_Init,
                    "%s: the %s wheel would rest at %.3g m of wheel travel, beyond the %.3g m its kinematics "
                    "span ('Cfg.qComp_max' of its axle, file '%s'): the spring ('%s.Spring', '%s.Spring.l0' = "
                    "%.4g m) is %.4g m long at the design position and gives %.0f N there; holding the car there "
                    "takes %.0f N, '%s.Spring.l0' = %.4g m (vehicle data set '%s')",
                    pre, SuspMod_Str(w), q0, span, axleFile, pre, pre, m.Spring.Pos, lDesign,
                    SuspMod_FrcSpring_Eval(w, lDesign), need, pre, springLengthFor(w, need, lDesign),
                    iGetFilename(SimCore.VehicleInf));
            refused[w] = true;
            rc = -1;
        }
    }
    // One warning for the car (a log allows few warnings in a row): each stop that carries load at
    // rest with its wheels. The car then stands on its stops, not on its springs, and every figure
    // of its ride and roll is the stops'.
    std::string stops;
    for (int a = 0; a < wheelCount() / 2; a++)
        stopsAtRest(a, refused, stops);
    if (!stops.empty()) {
        const char *file = iGetFilename(SimCore.VehicleInf);
        LogWarnF(EC_Init, "Suspension: at rest the car stands on stops: %s (%s%s%s)", stops.c_str(),
                 *file != '\0' ? "vehicle data set '" : "the program's default vehicle data set", file,
                 *file != '\0' ? "'" : "");
    }
    return rc;
}

void Car_Susp_Delete(void)
{
    // Every slot: an empty axle deletes nothing, and the wheel count may have changed meanwhile.
    for (tSuspAxle *axle : car.pAxle)
        if (axle != nullptr)
            Susp_Delete(axle);
    SuspExtFrcs_Delete(&car.SuspExtFrcs);
}

} // extern "C"
