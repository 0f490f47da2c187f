// TireContact.cpp — the tire shell's road contact for kinds without their own: the contact point
// on the road (or on flat ground) in the wheel plane, the contact frame, the slip velocities and
// the radial spring-damper load; the transfer of the tire's forces onto the wheel carrier; and
// the step of a car wheel's tire between its suspension module and the tire kind.
#include "TireShell.h"
#include "VehiclePriv.h"

#include "CarRecord.h"
#include "DataDict.h"
#include "EnvRecord.h"
#include "FastMath.h"
#include "Log.h"
#include "PowerFlowRecord.h"
#include "RoadEval.h"
#include "Tire.h"
#include "Vec3.h"
#include "Vehicle.h"
#include "VhclModel.h"

#include <cmath>
#include <cstring>

namespace {

using vq::vec3::cross;
using vq::vec3::dot;
using vq::vec3::mulMtV;
using vq::vec3::mulMV;

// A spin axis this close to the road normal leaves the wheel plane without a direction on the road.
constexpr double AxisAlongNormal = 1e-9;

// The contact point from the carrier's centre, in Fr0: the lever of the tire's forces.
inline void contactLever(const tTireIF &IF, double r[3])
{
    for (int k = 0; k < 3; k++)
        r[k] = IF.CP_0[k] + IF.TwinOffset_0[k];
}

// The tire's force and torque at the lever r onto the wheel carrier; inlined into the car's step,
// which uses the same lever after it.
[[gnu::always_inline]] inline void forcesToCarrier(tTireIF *IF, const double r[3])
{
    double F0[3], T0[3], rxF[3], TW[3];
    mulMV(IF->W_Tr, IF->Frc_W, F0);
    mulMV(IF->W_Tr, IF->Trq_W, TW);
    cross(r, F0, rxF);
    for (int k = 0; k < 3; k++)
        T0[k] = rxF[k] + TW[k];
    mulMtV(IF->C_Tr, F0, IF->FrcC);
    mulMtV(IF->C_Tr, T0, IF->TrqC);
}

// The contact of Tire_Calc_CP; inlined into the car's tire step, which calls it for every tire.
[[gnu::always_inline]] inline void contactPoint(tTireHead *head, tTireIF *IF, double dt)
{
    const double yC[3] = {IF->C_Tr[0][1], IF->C_Tr[1][1], IF->C_Tr[2][1]};
    double q[3];
    for (int k = 0; k < 3; k++)
        q[k] = IF->WC_t_0[k] + IF->CP_0[k];
    double roadVel[3] = {0, 0, 0};
    // Filled whole by the road where it finds the point, else here.
    tRoadGeoEvalResult road;
    bool found = true;
    const int mode = IF->CalcMode;
    // The suspension-parameter rig stands the tires on level plates of its own.
    if ((mode != TireCalcPrepOrient && mode != TireCalcPrepWhlRoad && mode != TireCalcSim) || Vehicle.RigMode ||
        Vehicle.SPMMActive) {
        road = tRoadGeoEvalResult{};
        road.xyz[0] = q[0];
        road.xyz[1] = q[1];
        road.normal[2] = 1;
        road.friction = 1;
        road.onRoad = 1;
    } else if (RoadGeoEval(head->RoadEval, nullptr, q, &road) != 0) {
        found = false;
        road = tRoadGeoEvalResult{};
        road.xyz[0] = q[0];
        road.xyz[1] = q[1];
        road.xyz[2] = IF->CP_t_0[2];
        road.normal[2] = 1;
        road.friction = 1;
    } else if (head->CPMod != nullptr) {
        CPMod_Calc(head->CPMod, &road, roadVel, dt);
    }
    // Written values apply in the simulation; the start work, off the loop's cycles, takes the road's.
    IF->muRoad = head->MuRoadEntry != nullptr && (mode >= TireCalcSim || mode == TireCalc_Unknown)
                     ? DVA_HandlePrivateWrite(head->MuRoadEntry, road.friction)
                     : road.friction;
    IF->onRoad = road.onRoad;

    const double *nFrom = road.normal[2] > 0.4 ? road.normal : IF->Z_W_0;
    const double n[3] = {nFrom[0], nFrom[1], nFrom[2]};
    double xW[3], yW[3];
    cross(yC, n, xW);
    const double len = std::sqrt(dot(xW, xW));
    if (!(len >= AxisAlongNormal)) {
        // No wheel plane direction on the road (the normal lies along the spin axis): no contact.
        IF->onRoad = 0;
        memset(IF->Frc_W, 0, sizeof IF->Frc_W);
        memset(IF->Trq_W, 0, sizeof IF->Trq_W);
        return;
    }
    for (double &c : xW)
        c /= len;
    cross(n, xW, yW);
    for (int k = 0; k < 3; k++) {
        IF->W_Tr[k][0] = xW[k];
        IF->W_Tr[k][1] = yW[k];
        IF->W_Tr[k][2] = n[k];
    }

    double d[3], c[3];
    for (int k = 0; k < 3; k++)
        d[k] = road.xyz[k] - IF->WC_t_0[k];
    if (std::sqrt(dot(d, d)) > head->NomRadius + 0.5 && mode == TireCalcSim) {
        memcpy(c, d, sizeof c);
    } else {
        // The road point moved into the wheel plane; y_C . y_W equals |y_C x n|, not zero here.
        const double a = -dot(xW, d), b = -dot(yC, d) / dot(yC, yW);
        for (int k = 0; k < 3; k++)
            c[k] = d[k] + a * xW[k] + b * yW[k];
    }
    IF->rLoaded = std::sqrt(dot(c, c));
    if (!found && IF->rLoaded <= head->NomRadius)
        LogErrF(EC_Sim, "Vehicle leaves road at about x=%g, y=%g TireNo=%d", q[0], q[1], head->TireNo);

    double v0[3], w0[3], wxc[3], vP[3];
    mulMV(IF->C_Tr, IF->WC_v_C, v0);
    mulMV(IF->C_Tr, IF->WC_omega_C, w0);
    cross(w0, c, wxc);
    for (int k = 0; k < 3; k++)
        vP[k] = v0[k] + wxc[k] - roadVel[k];
    IF->P_v0_W[0] = dot(xW, vP);
    IF->P_v0_W[1] = dot(yW, vP);
    IF->P_v0_W[2] = dot(n, vP);
    IF->Rim_turnv = dot(n, w0);
    IF->vBelt = IF->Rim_rotv * head->KinRollRadius;

    // Clamped as fmax(-1, fmin(1, .)) clamps (a NaN gives 1), without the two library calls.
    const double cyRaw = dot(yC, yW);
    const double cyHi = cyRaw < 1.0 ? cyRaw : 1.0;
    const double cy = cyHi > -1.0 ? cyHi : -1.0;
    IF->InclinAngle = vq::num::fastAcos(cy);
    if (dot(yC, n) < 0)
        IF->InclinAngle = -IF->InclinAngle;

    for (int k = 0; k < 3; k++) {
        IF->CP_0[k] = c[k];
        IF->CP_t_0[k] = IF->WC_t_0[k] + c[k];
        IF->Z_W_0[k] = n[k];
    }
    const double s = dot(n, c) < 0 ? 1.0 : -1.0;
    IF->Frc_W[0] = IF->Frc_W[1] = 0;
    memset(IF->Trq_W, 0, sizeof IF->Trq_W);
    IF->Frc_W[2] = (head->NomRadius - s * IF->rLoaded) * head->Radial_Stiffness - dot(n, v0) * head->Radial_Damping;
}

} // namespace

extern "C" {

void Tire_Calc_CP(tTireHead *head, tTireIF *IF, double dt)
{
    contactPoint(head, IF, dt);
}

void Tire_Calc_Frc2WC(tTireHead *, tTireIF *IF, double)
{
    double r[3];
    contactLever(*IF, r);
    forcesToCarrier(IF, r);
}

} // extern "C"

// ---- a wheel's tires in the car model ------------------------------------------------------------

namespace {

// Seven power terms of one tire: slips, deflections, rolling resistance and their total.
void tirePower(const tSuspMod *m, const tTireHead *head, const tTireIF &IF)
{
    const int no = head->TireNo;
    if (no < 0 || no > 7 || (head->Twin && (no < 2 || no > 5)))
        return;
    double *p = head->Twin ? &PowerDelta[PwrD_Tire_Twin + 7 * (no - 2)] : &PowerDelta[PwrD_Tire_Wheel + 7 * no];
    const double xW[3] = {IF.W_Tr[0][0], IF.W_Tr[1][0], IF.W_Tr[2][0]};
    const double zW[3] = {IF.W_Tr[0][2], IF.W_Tr[1][2], IF.W_Tr[2][2]};
    const double yC[3] = {IF.C_Tr[0][1], IF.C_Tr[1][1], IF.C_Tr[2][1]};
    p[0] = IF.Frc_W[0] * (IF.vBelt - IF.P_v0_W[0]);
    p[1] = -IF.Frc_W[1] * IF.P_v0_W[1];
    p[2] = -IF.Frc_W[2] * dot(IF.Z_W_0, m->v_0);
    p[3] = -IF.Trq_W[0] * dot(xW, m->omega_0);
    p[4] = -IF.Trq_W[1] * IF.Rim_rotv;
    p[5] = -IF.Trq_W[2] * (dot(zW, m->omega_0) + dot(yC, zW) * IF.Rim_rotv);
    p[6] = p[0] + p[1] + p[2] + p[3] + p[4] + p[5];
}

// A tire that was never created (a failed start) has nothing to compute.
bool canStep(const tSuspMod *m, const tTire *tire)
{
    return m != nullptr && tire != nullptr && tire->Inst != nullptr;
}

// The road contact ahead of the kind's Calc; inlined, as the contact is, into the loop over the tires.
[[gnu::always_inline]] inline void beforeCalc(tTire *tire, double dt)
{
    tTireHead *head = static_cast<tTireHead *>(tire->Inst);
    if (!tire->OwnRoadContact)
        contactPoint(head, &tire->IF, dt);
    tire->IF.dFx_drotv = 0;
}

// The kind's forces onto the wheel carrier and into the suspension module's contact record.
void afterCalc(tSuspMod *m, tTire *tire)
{
    tTireHead *head = static_cast<tTireHead *>(tire->Inst);
    tTireIF &IF = tire->IF;
    double r[3];
    contactLever(IF, r);
    if (!tire->OwnRoadContact)
        forcesToCarrier(&IF, r);
    tSuspTireCP &cp = head->Twin ? m->TwinTireCP : m->TireCP;
    const unsigned phase = Car.SimPhase;
    if (phase != SP_PrepModelKO && phase != SP_PrepModel && phase != SP_PrepOrientation && IF.Frc_W[2] <= 0) {
        memset(&cp.Tire, 0, sizeof cp.Tire);
        cp.Trq_T2W = cp.Trq_RollRes = cp.Trq_T2W_drotv = 0;
        return;
    }
    cp.onRoad = (char)IF.onRoad;
    cp.vBelt = IF.vBelt;
    cp.rLoaded = IF.rLoaded;
    memcpy(cp.P.t_0, IF.CP_t_0, sizeof cp.P.t_0);
    memcpy(cp.P.v01_W, IF.P_v0_W, sizeof cp.P.v01_W);
    memcpy(cp.CP_0, IF.CP_0, sizeof cp.CP_0);
    memcpy(cp.Z_W_0, IF.Z_W_0, sizeof cp.Z_W_0);
    memcpy(cp.Tire.FrcC, IF.FrcC, sizeof cp.Tire.FrcC);
    memcpy(cp.Tire.TrqC, IF.TrqC, sizeof cp.Tire.TrqC);
    cp.Tire.TrqC[1] = 0; // the torque about the spin axis drives the wheel, not the carrier
    memcpy(cp.Tire.Frc_W, IF.Frc_W, sizeof cp.Tire.Frc_W);
    memcpy(cp.Tire.Trq_W, IF.Trq_W, sizeof cp.Tire.Trq_W);
    memcpy(cp.Tr_W, IF.W_Tr, sizeof cp.Tr_W);
    cp.Trq_T2W = IF.TrqC[1];
    // The lever of Frc_W x about the spin axis carries the tire's dFx_drotv to the wheel.
    const double yC[3] = {IF.C_Tr[0][1], IF.C_Tr[1][1], IF.C_Tr[2][1]};
    const double xW[3] = {IF.W_Tr[0][0], IF.W_Tr[1][0], IF.W_Tr[2][0]};
    double rxW[3];
    cross(r, xW, rxW);
    double lever = dot(yC, rxW);
    if (car.TrqT2W_withEffRollRadius) {
        cp.Trq_T2W -= (IF.rBelt_eff - IF.rLoaded) * IF.Frc_W[0];
        lever -= IF.rBelt_eff - IF.rLoaded;
    }
    cp.Trq_T2W_drotv = lever * IF.dFx_drotv;
    if (PowerCalcOn)
        tirePower(m, head, IF);
}

} // namespace

extern "C" {

// Beside Tire_CalcPre, which asks it for every tire.
int Tire_SimPhase2CalcMode(int simPhase)
{
    static const int modes[] = {0, 1, 2, 2, 4, 3, 5, 6, 7};
    return simPhase >= 0 && simPhase <= 8 ? modes[simPhase] : 0;
}

void Tire_CalcPre(tSuspMod *m, tTire *tire, tRoad *, double)
{
    if (m == nullptr || tire == nullptr)
        return;
    tTireIF &IF = tire->IF;
    // Taken from the module's record, not read back from the copies just written.
    memcpy(IF.WC_omega_C, m->omega_2, sizeof IF.WC_omega_C);
    memcpy(IF.C_Tr, m->Tr2Fr0, sizeof IF.C_Tr);
    // The twin's offset is zero for a wheel without twin tires.
    mulMV(m->Tr2Fr0, IF.TwinOffset_C, IF.TwinOffset_0);
    for (int k = 0; k < 3; k++)
        IF.WC_t_0[k] = m->t_0[k] + IF.TwinOffset_0[k];
    const double d = IF.TwinOffset_C[1];
    IF.WC_v_C[0] = m->v_2[0] - m->omega_2[2] * d;
    IF.WC_v_C[1] = m->v_2[1];
    IF.WC_v_C[2] = m->v_2[2] + m->omega_2[0] * d;
    IF.CalcMode = Tire_SimPhase2CalcMode((int)Car.SimPhase);
}

void Tire_CalcPost(tSuspMod *m, tTire *tire, tRoad *, double dt)
{
    if (!canStep(m, tire))
        return;
    beforeCalc(tire, dt);
    if (tire->Calc != nullptr)
        tire->Calc(tire->Inst, &tire->IF, dt);
    afterCalc(m, tire);
}

void Tire_CalcPostN(tSuspMod *const *m, tTire *const *tire, int n, double dt)
{
    // Every contact first, then each kind's tires in one call where the kind steps several at once,
    // then the forces onto the carriers: the tires are independent, so this is the order of n
    // single steps regrouped.
    constexpr int kMaxTires = 16;
    if (n > kMaxTires) {
        for (int i = 0; i < n; i++)
            Tire_CalcPost(m[i], tire[i], nullptr, dt);
        return;
    }
    bool can[kMaxTires], stepped[kMaxTires];
    for (int i = 0; i < n; i++) {
        can[i] = canStep(m[i], tire[i]);
        stepped[i] = !can[i];
        if (can[i])
            beforeCalc(tire[i], dt);
    }
    for (int i = 0; i < n; i++) {
        if (stepped[i])
            continue;
        const tTireCalcFunc calc = tire[i]->Calc;
        const tTireCalcNFunc calcN = calc != nullptr ? Tire_CalcNOf(calc) : nullptr;
        if (calcN == nullptr) {
            if (calc != nullptr)
                calc(tire[i]->Inst, &tire[i]->IF, dt);
            stepped[i] = true;
            continue;
        }
        void *inst[kMaxTires];
        tTireIF *IF[kMaxTires];
        int k = 0;
        for (int j = i; j < n; j++)
            if (!stepped[j] && tire[j]->Calc == calc) {
                inst[k] = tire[j]->Inst;
                IF[k++] = &tire[j]->IF;
                stepped[j] = true;
            }
        calcN(inst, IF, k, dt);
    }
    for (int i = 0; i < n; i++)
        if (can[i])
            afterCalc(m[i], tire[i]);
}

void Tire_Calc(tSuspMod *m, tTire *tire, tRoad *road, double dt)
{
    Tire_CalcPre(m, tire, road, dt);
    Tire_CalcPost(m, tire, road, dt);
}

void Tire_Calc_No(int wheelNo, int twin, double dt)
{
    if (wheelNo < 0 || wheelNo > 7)
        return;
    Tire_Calc(car.pSuspMod[wheelNo], twin ? car.pTwinTire[wheelNo] : car.pTire[wheelNo], Env.Road, dt);
}

void Tire_Cleanup(void)
{
    const int nW = vq::vehicle::clampWheels(Vehicle.Cfg.nWheels);
    for (int i = 0; i < nW; i++) {
        Tire_Delete(car.pTire[i]);
        Tire_SetHandle(i, 0, nullptr);
        if (vq::carmodel::hasTwin(i)) {
            Tire_Delete(car.pTwinTire[i]);
            Tire_SetHandle(i, 1, nullptr);
        }
    }
}

} // extern "C"
