// Susp_Joint.cpp — what the body equations need of a wheel module each cycle: the carrier's joint
// against the mounting body with the partial velocities of every coordinate and the axis of the
// compression motion, the carrier velocities in its own frame, the loads on the carrier, the
// generalised forces and inertias, and the wheel-bearing friction.
#include "SuspPriv.h"

#include "FastMath.h"
#include "ParamGet.h"

#include <cmath>
#include <cstdint>
#include <cstring>

using namespace vq::susp;

namespace {

std::uint64_t bitsOf(double a)
{
    std::uint64_t x;
    memcpy(&x, &a, sizeof x);
    return x;
}

bool sameBits(double a, double b)
{
    return bitsOf(a) == bitsOf(b);
}

double *derivGroup(tSuspMod *mod, int i)
{
    return i == 0 ? mod->dqComp : i == 1 ? mod->dqCompOpp : mod->dqSteer;
}

} // namespace

extern "C" {

void SuspMod_Joint_Calc(tSuspMod *mod)
{
    const double *T = mod->Tot;
    for (int k = 0; k < 3; k++) {
        // Most kinematics keep some angles fixed: their sine and cosine stay from the last cycle. The
        // angle is compared bit for bit, so a kept pair only serves the very argument it came from.
        const double a = T[SuspKin_rx + k];
        if (sameBits(a, mod->SinCosArg[k]) && (mod->CosR[k] != 0 || mod->SinR[k] != 0))
            continue;
        const vq::num::SinCos sc = vq::num::fastSinCos(a);
        mod->SinR[k] = sc.sin;
        mod->CosR[k] = sc.cos;
        mod->SinCosArg[k] = a;
    }
    const double cx = mod->CosR[0], cy = mod->CosR[1], cz = mod->CosR[2];
    const double sx = mod->SinR[0], sy = mod->SinR[1], sz = mod->SinR[2];
    double(*R)[3] = mod->Jnt.R;
    double(*W)[3] = mod->RateMat;
    // Written cell by cell: a block copy of a matrix just stored waits for the stores to drain.
    auto set = [](double(*M)[3], double m00, double m01, double m02, double m10, double m11, double m12, double m20,
                  double m21, double m22) {
        M[0][0] = m00, M[0][1] = m01, M[0][2] = m02;
        M[1][0] = m10, M[1][1] = m11, M[1][2] = m12;
        M[2][0] = m20, M[2][1] = m21, M[2][2] = m22;
    };
    if (mod->JointType == 1) { // "FREEYZX": Ry(ry) Rz(rz) Rx(rx)
        set(R, cy * cz, -cx * cy * sz + sx * sy, sx * cy * sz + cx * sy, sz, cx * cz, -sx * cz, -sy * cz,
            cx * sy * sz + sx * cy, cx * cy - sx * sy * sz);
        set(W, cy * cz, 0, sy, sz, 1, 0, -sy * cz, 0, cy);
    } else { // "FREEZXY": Rz(rz) Rx(rx) Ry(ry)
        set(R, cy * cz - sx * sy * sz, -cx * sz, sy * cz + sx * cy * sz, cy * sz + sx * sy * cz, cx * cz,
            sy * sz - sx * cy * cz, -cx * sy, sx, cx * cy);
        set(W, cz, -cx * sz, 0, sz, cx * cz, 0, 0, sx, 1);
    }
    set(mod->Tr2Fr1, R[0][0], R[0][1], R[0][2], R[1][0], R[1][1], R[1][2], R[2][0], R[2][1], R[2][2]);
    memcpy(mod->Jnt.t, &T[SuspKin_tx], sizeof mod->Jnt.t);
    memcpy(mod->Jnt.TrnDir, &mod->dqComp[SuspKin_tx], sizeof mod->Jnt.TrnDir);
    mulMV(W, &mod->dqComp[SuspKin_rx], mod->Jnt.RotDir);
    memset(mod->Jnt.TrnAcc, 0, sizeof mod->Jnt.TrnAcc);
    memset(mod->Jnt.RotAcc, 0, sizeof mod->Jnt.RotAcc);

    // The coordinates in use, one by one (a loop over derivGroup costs as much as the copies); q0's
    // rotation direction is the joint's, just formed of the same numbers.
    const int flags = mod->Flags;
    auto group = [mod, W](int i, const double *D) {
        memcpy(mod->TrnDir[i], &D[SuspKin_tx], sizeof mod->TrnDir[i]);
        memcpy(mod->Maggi[i], &D[SuspKin_rx], sizeof mod->Maggi[i]);
        mulMV(W, mod->Maggi[i], mod->RotDir[i]);
    };
    if (flags & SuspFlag_q0) {
        memcpy(mod->TrnDir[0], &mod->dqComp[SuspKin_tx], sizeof mod->TrnDir[0]);
        memcpy(mod->Maggi[0], &mod->dqComp[SuspKin_rx], sizeof mod->Maggi[0]);
        memcpy(mod->RotDir[0], mod->Jnt.RotDir, sizeof mod->RotDir[0]);
    }
    if (flags & SuspFlag_q1)
        group(1, mod->dqCompOpp);
    if (flags & SuspFlag_q2)
        group(2, mod->dqSteer);

    const double *w = mod->RotDir[0], *v = mod->TrnDir[0];
    const double P = dot(w, w);
    if (P == 0) {
        memset(mod->AxisDir, 0, sizeof mod->AxisDir);
        return;
    }
    double wxv[3], off[3];
    cross(w, v, wxv);
    for (double &c : wxv)
        c /= P;
    mulMV(mod->Bdy->Tr2Fr0, wxv, off);
    addScaled(mod->t_0, 1.0, off, mod->AxisPnt);
    mulMV(mod->Bdy->Tr2Fr0, w, mod->AxisDir);
    const double len = norm(mod->AxisDir);
    for (double &c : mod->AxisDir)
        c /= len;
}

void SuspMod_Signals_Kin_Calc(tSuspMod *mod)
{
    double vr[3], rho[3], wr[3], d[3];
    memcpy(vr, &mod->ExtV[SuspKin_tx], sizeof vr);
    memcpy(rho, &mod->ExtV[SuspKin_rx], sizeof rho);
    if (mod->Flags & SuspFlag_q2) {
        addScaled(vr, mod->q2p, &mod->dqSteer[SuspKin_tx], vr);
        addScaled(rho, mod->q2p, &mod->dqSteer[SuspKin_rx], rho);
    }
    mulMV(mod->RateMat, rho, wr);
    const double(*B)[3] = mod->Bdy->Tr2Fr0;
    mulMV(B, vr, d);
    addScaled(mod->v_0, 1.0, d, mod->v_0);
    mulMV(B, wr, d);
    addScaled(mod->omega_0, 1.0, d, mod->omega_0);
    mulMtV(mod->Tr2Fr0, mod->v_0, mod->v_2);
    mulMtV(mod->Tr2Fr0, mod->omega_0, mod->omega_2);
}

void SuspMod_Frc2WC_Calc(tSuspMod *mod, int twin, double rotv)
{
    double Iw = mod->WheelBdy.I[1][1];
    if (twin)
        Iw += mod->TwinWheelBdy.I[1][1];
    mod->TrqGyro_2[0] = mod->omega_2[2] * Iw * rotv;
    mod->TrqGyro_2[1] = 0;
    mod->TrqGyro_2[2] = -mod->omega_2[0] * Iw * rotv;

    // External loads are mostly absent, every component +0. Then the sums with the Fr2 parts below
    // cannot be -0, and adding the other frames' parts (zeros of either sign) would change nothing.
    std::uint64_t extBits = 0;
    for (const double *e : {mod->Frc2CExt_0, mod->Frc2CExt_1, mod->Frc2CExt_2, mod->Trq2CExt_1, mod->Trq2CExt_2})
        extBits |= bitsOf(e[0]) | bitsOf(e[1]) | bitsOf(e[2]);
    const bool ext = extBits != 0;

    double F[3], T[3], t[3];
    addScaled(mod->TireCP.Tire.FrcC, 1.0, mod->Frc2CExt_2, F);
    if (ext) {
        mulMtV(mod->Tr2Fr1, mod->Frc2CExt_1, t);
        addScaled(F, 1.0, t, F);
        mulMtV(mod->Tr2Fr0, mod->Frc2CExt_0, t);
        addScaled(F, 1.0, t, F);
    }
    for (int k = 0; k < 3; k++)
        T[k] = mod->TireCP.Tire.TrqC[k] + mod->TrqGyro_2[k] + mod->Trq2CExt_2[k];
    if (ext) {
        mulMtV(mod->Tr2Fr1, mod->Trq2CExt_1, t);
        addScaled(T, 1.0, t, T);
    }
    T[1] += mod->Trq_B2C + mod->Trq_DL2C - mod->WhlBearing.Trq;
    if (twin) {
        addScaled(F, 1.0, mod->TwinTireCP.Tire.FrcC, F);
        addScaled(T, 1.0, mod->TwinTireCP.Tire.TrqC, T);
    }
    memcpy(mod->Frc2C_2, F, sizeof F);
    memcpy(mod->Trq2C_2, T, sizeof T);
    mulMV(mod->Tr2Fr1, F, mod->Frc2C_1);
    mulMV(mod->Tr2Fr1, T, mod->Trq2C_1);
    if (mod->FrcFrame == 1) {
        const double(*TrW)[3] = twin ? mod->TwinTireCP.Tr_W : mod->TireCP.Tr_W;
        mulMV(mod->Tr2Fr0, F, t);
        mulMtV(TrW, t, mod->Frc2C_W);
        mulMV(mod->Tr2Fr0, T, t);
        mulMtV(TrW, t, mod->Trq2C_W);
    }
}

void SuspMod_GenFrcInert_Calc(tSuspMod *mod)
{
    const double m = mod->WCBdy.mass;
    for (int i = 0; i < 3; i++) {
        if (!(mod->Flags & (1 << i))) {
            mod->GenInert[i] = 0;
            mod->GenFrc[i] = 0;
            continue;
        }
        double Jw[3];
        mulMV(mod->WCBdy.I, mod->RotDir[i], Jw);
        mod->GenInert[i] = m * dot(mod->TrnDir[i], mod->TrnDir[i]) + dot(mod->RotDir[i], Jw);
        const double *D = derivGroup(mod, i);
        const struct {
            tSuspFrcEl *e;
            int slot;
        } els[4] = {{&mod->Spring, SuspKin_lSpring},
                    {&mod->Damp, SuspKin_lDamp},
                    {&mod->Buffer, SuspKin_lBuf},
                    {&mod->Stabi, SuspKin_lStabi}};
        double sum = 0;
        for (const auto &el : els) {
            el.e->Frc_tot_q[i] = D[el.slot] * el.e->Frc_tot;
            sum += el.e->Frc_tot_q[i];
        }
        mod->GenFrc[i] = sum;
    }
    mod->SecSpring.Frc_tot_q[0] =
        mod->SecSpringOn ? -mod->SecSpring.Frc_tot * mod->dqComp[SuspKin_tz] : mod->IF.FrcSecSpring;
    mod->GenFrc[0] += mod->SecSpring.Frc_tot_q[0];
    if (mod->Flags & SuspFlag_q1)
        mod->GenFrc[1] += dot(mod->TrnDir[1], mod->Frc2C_1) + dot(mod->RotDir[1], mod->Trq2C_1);
    if (mod->Flags & SuspFlag_q2)
        mod->GenFrc[2] += m * dot(mod->TrnDir[2], mod->Bdy->g_1) + dot(mod->TrnDir[2], mod->Frc2C_1) +
                          dot(mod->RotDir[2], mod->Trq2C_1);
}

int SuspMod_WhlBearing_New(tInfos *inf, tSuspWhlBearing *bearing, const char *prefix)
{
    const std::string p = std::string(prefix) + ".WhlBearing.";
    bearing->On = iGetIntOpt(inf, (p + "On").c_str(), 0);
    if (bearing->On) {
        bearing->Amplify = iGetDblOpt(inf, (p + "Amplify").c_str(), 1);
        bearing->Coeff = iGetDblOpt(inf, (p + "Coeff").c_str(), 0.003);
        bearing->Radius = iGetDblOpt(inf, (p + "Radius").c_str(), 0.03);
    }
    return 0;
}

double SuspMod_WhlBearing_Calc(tSuspWhlBearing *bearing, double frc, double rotv)
{
    const double sigma = rotv < 0 ? -1.0 : 1.0;
    bearing->Trq = -std::fabs(frc) * bearing->Coeff * bearing->Radius * sigma * bearing->Amplify;
    return bearing->Trq;
}

} // extern "C"
