// TireContact.cpp — the tire shell's road contact for kinds without their own: the contact point
// on the road (or on flat ground) in the wheel plane, the contact frame, the slip velocities and
// the radial spring-damper load; and the transfer of the tire's forces onto the wheel carrier.
#include "TireShell.h"

#include "DataDict.h"
#include "Log.h"
#include "RoadEval.h"
#include "Vehicle.h"

#include <cmath>
#include <cstring>

namespace {

inline double dot(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

inline void cross(const double a[3], const double b[3], double out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

inline void mulMV(const double M[3][3], const double v[3], double out[3])
{
    for (int i = 0; i < 3; i++)
        out[i] = M[i][0] * v[0] + M[i][1] * v[1] + M[i][2] * v[2];
}

inline void mulMtV(const double M[3][3], const double v[3], double out[3])
{
    for (int i = 0; i < 3; i++)
        out[i] = M[0][i] * v[0] + M[1][i] * v[1] + M[2][i] * v[2];
}

// A spin axis this close to the road normal leaves the wheel plane without a direction on the road.
constexpr double AxisAlongNormal = 1e-9;

} // namespace

extern "C" {

void Tire_Calc_CP(tTireHead *head, tTireIF *IF, double dt)
{
    const double yC[3] = {IF->C_Tr[0][1], IF->C_Tr[1][1], IF->C_Tr[2][1]};
    double q[3];
    for (int k = 0; k < 3; k++)
        q[k] = IF->WC_t_0[k] + IF->CP_0[k];
    double roadVel[3] = {0, 0, 0};
    tRoadGeoEvalResult road{};
    bool found = true;
    const int mode = IF->CalcMode;
    if ((mode != TireCalcPrepOrient && mode != TireCalcPrepWhlRoad && mode != TireCalcSim) || Vehicle.RigMode) {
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
    IF->muRoad = head->MuRoadEntry != nullptr ? DVA_HandlePrivateWrite(head->MuRoadEntry, road.friction)
                                              : road.friction;
    IF->onRoad = road.onRoad;

    double n[3];
    memcpy(n, road.normal[2] > 0.4 ? road.normal : IF->Z_W_0, sizeof n);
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

    const double cy = std::fmax(-1.0, std::fmin(1.0, dot(yC, yW)));
    IF->InclinAngle = std::acos(cy);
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

void Tire_Calc_Frc2WC(tTireHead *, tTireIF *IF, double)
{
    double r[3], F0[3], T0[3], rxF[3], TW[3];
    for (int k = 0; k < 3; k++)
        r[k] = IF->CP_0[k] + IF->TwinOffset_0[k];
    mulMV(IF->W_Tr, IF->Frc_W, F0);
    mulMV(IF->W_Tr, IF->Trq_W, TW);
    cross(r, F0, rxF);
    for (int k = 0; k < 3; k++)
        T0[k] = rxF[k] + TW[k];
    mulMtV(IF->C_Tr, F0, IF->FrcC);
    mulMtV(IF->C_Tr, T0, IF->TrqC);
}

} // extern "C"
