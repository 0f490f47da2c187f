// KVTTireEval.cpp — one evaluation step of a tire: road contact, slips (with the low-speed slip
// states), radial force, the characteristics scaled to the road's friction and weighted for
// combined slip, the speed- and slip-dependent force lags, the load-dependent lateral friction
// limit, rolling resistance and lever-arm torques, and the results in five frames. Allocates
// nothing.
#include "KVTTireChar.h"
#include "KVTTirePriv.h"

#include <cmath>

using namespace vq::kvttire;

namespace {

constexpr double kMaxFrictionSlip = M_PI / 2; // the friction table's search ends here at the latest
// A friction limit below this share of the characteristic's largest lateral force at its load is
// told: the first fall the search meets is then no peak of the tire but a wiggle of its data.
constexpr double kFrictionShort = 0.9;

// The characteristics of the tire's data at these inputs; with dFx the slope of Fx over the
// longitudinal slip as well (0 where the slip is held at the end of the data).
void evalCharacteristics(tITTire *t, double longSlip, double slipAngle, double load, double *fx, double *fy, double *mz,
                         double *mx, double *dFx = nullptr)
{
    tITTireState *st = t->State;
    const tITTireData *d = st->Data;
    const double third = *t->ThirdInput;
    if (d->Kind == 2) {
        calcFSTireSlope(d, t->TireNo, t->UpdateStates, st->OoRCode, st->OoRTimer, fx, t->dt, longSlip, slipAngle, third,
                        load, fy, mz, mx, dFx);
        return;
    }
    ITCalcTpSTire(d, t->TireNo, t->UpdateStates, st->OoRCode, st->OoRTimer, fx, t->dt, longSlip, slipAngle, third, load,
                  fy, mz, mx);
    if (dFx == nullptr)
        return;
    *dFx = 0;
    tTpSpline *s = d->Tps[ITChar_Fx];
    const double lo = d->InMin[ITChar_Fx][1], hi = d->InMax[ITChar_Fx][1];
    if (s == nullptr || !(longSlip >= lo && longSlip <= hi))
        return;
    int codes[4];
    double x[3];
    ITCheckInputTire(ITChar_Fx, d, codes, x, longSlip, third, load);
    const double h = 1e-4 * (hi - lo > 0 ? hi - lo : 1), step = longSlip + h <= hi ? h : -h;
    x[1] += step;
    *dFx = (GetTpSpline(x, s) - *fx) / step;
}

// Friction factor of the lateral limit at the normal force fn on the side of the slip angle.
double frictionFactor(const tITTireData *d, double fn, double slipAngle)
{
    if (fn < 0)
        return 1;
    const double *mu = slipAngle < 0 ? d->FricMuNeg : d->FricMuPos;
    const double *s = slipAngle < 0 ? d->FricSlopeNeg : d->FricSlopePos;
    const double *fz = d->FricFz;
    if (fn <= fz[0])
        return mu[0] + (fn - fz[0]) * s[1];
    for (int j = 0; j < 9; j++)
        if (fn <= fz[j + 1])
            return mu[j] + (fn - fz[j]) * s[j + 1];
    return mu[9] + (fn - fz[9]) * s[9];
}

// The pure-slip peak at the load fz, linear between the table's loads and held beyond its last.
double peakAt(const double *fzs, const double *peaks, double fz)
{
    if (fz <= fzs[0])
        return peaks[0];
    for (int j = 1; j < 11; j++)
        if (fz <= fzs[j])
            return peaks[j - 1] + (peaks[j] - peaks[j - 1]) * (fz - fzs[j - 1]) / (fzs[j] - fzs[j - 1]);
    return peaks[10];
}

// The largest |force| of one pure slip from 0 outwards (step's sign), until it falls or the slip
// reaches end: longitudinal when lateral is false.
double pureSlipPeak(tITTire *t, double fz, bool lateral, double step, double end)
{
    double peak = 0, fx, fy, mz, mx;
    for (double s = step * 2; std::fabs(s) <= end; s += step) {
        evalCharacteristics(t, lateral ? 0 : s, lateral ? s : 0, fz, &fx, &fy, &mz, &mx);
        const double f = std::fabs(lateral ? fy : fx);
        if (!(f > peak))
            break;
        peak = f;
    }
    return peak;
}

// The friction table's limits against the largest lateral force over the characteristic's slip
// angles at their loads: the search of a limit stops at the first fall of the force, which in a fit
// of noisy data may be a wiggle well before the peak.
void checkFrictionTable(tITTire *t)
{
    tITTireData *d = t->State->Data;
    d->FricShort = 0;
    double worst = 1;
    const bool measured = present(d, ITChar_Fy);
    for (int side = 0; side < 2; side++) {
        const double end =
            measured ? std::fabs(side == 0 ? d->InMax[ITChar_Fy][1] : d->InMin[ITChar_Fy][1]) : kMaxFrictionSlip;
        for (int k = 0; k < 10; k++) {
            const double fz = d->FricFz[k];
            double most = 0, fx, fy, mz, mx;
            for (double a = 0.005; a <= minOf(end, kMaxFrictionSlip) + 1e-9; a += 0.005) {
                evalCharacteristics(t, 0, side == 0 ? a : -a, fz, &fx, &fy, &mz, &mx);
                most = maxOf(most, std::fabs(fy));
            }
            const double limit = (side == 0 ? d->FricMuPos : d->FricMuNeg)[k] * fz;
            if (!(most > 0) || limit >= kFrictionShort * most)
                continue;
            d->FricShort++;
            if (limit / most < worst) {
                worst = limit / most;
                d->FricShortFz = fz;
                d->FricShortLimit = limit;
                d->FricShortForce = most;
            }
        }
    }
}

} // namespace

namespace vq::kvttire {

void buildPeakTable(tITTire *t)
{
    tITTireData *d = t->State->Data;
    const double fzMax = t->State->FzMax;
    d->PeakValid = fzMax > 0;
    if (!d->PeakValid)
        return;
    for (int k = 0; k < 11; k++) {
        const double fz = fzMax * k / 10;
        d->PeakFz[k] = fz;
        d->PeakFxNeg[k] = pureSlipPeak(t, fz, false, -0.005, 1);
        d->PeakFxPos[k] = pureSlipPeak(t, fz, false, 0.005, 1);
        d->PeakFyNeg[k] = pureSlipPeak(t, fz, true, -0.005, kMaxFrictionSlip);
        d->PeakFyPos[k] = pureSlipPeak(t, fz, true, 0.005, kMaxFrictionSlip);
    }
}

void buildFrictionTable(tITTire *t)
{
    tITTireData *d = t->State->Data;
    const double fzMax = t->State->FzMax;
    d->FricValid = 1;
    if (!(fzMax > 0)) {
        // No load range: no table, and no limit from it.
        d->FricValid = 0;
        return;
    }
    for (int k = 0; k < 10; k++) {
        const double fz = fzMax * (k + 1) / 10;
        d->FricFz[k] = fz;
        for (int side = 0; side < 2; side++) {
            const double step = side == 0 ? 0.005 : -0.005;
            double alpha = side == 0 ? 0.01 : -0.01, prev = 0, fx, fy, mz, mx;
            for (;;) {
                evalCharacteristics(t, 0, alpha, fz, &fx, &fy, &mz, &mx);
                const bool further = side == 0 ? fy < prev : fy > prev;
                if (!further || std::fabs(alpha) >= kMaxFrictionSlip)
                    break;
                prev = fy;
                alpha += step;
            }
            (side == 0 ? d->FricMuPos : d->FricMuNeg)[k] = std::fabs(fy / fz);
        }
    }
    checkFrictionTable(t);
    d->FricSlopePos[0] = d->FricSlopeNeg[0] = 0;
    for (int k = 1; k < 10; k++) {
        const double dz = d->FricFz[k] - d->FricFz[k - 1];
        d->FricSlopePos[k] = (d->FricMuPos[k] - d->FricMuPos[k - 1]) / dz;
        d->FricSlopeNeg[k] = (d->FricMuNeg[k] - d->FricMuNeg[k - 1]) / dz;
    }
}

} // namespace vq::kvttire

extern "C" {

void tislip(tITTire *t, double *vBelt, double vx, double vy)
{
    const tITModel *m = t->State->Data->Model;
    const double vb = t->RotV * t->RRoll;
    const double d = vb - vx;
    const double avx = std::fabs(vx);
    double e = 0, c = 0;
    if (avx > 0.5) {
        t->LongSlip = d / avx;
        t->SlipAngle = std::atan2(vy, avx);
    } else {
        // Near standstill the ratios blow up: slips from integrated creep, blended in below 0.5 m/s.
        // The slip speeds keep the weight they have at 0.5 m/s down to rest: they are the tire's
        // damping, without which the creep's stiffness let a braked car sway on without end.
        const double g = 1 - 2 * avx;
        e = t->LongSlipState + t->dt * d * m->ITSSCLO;
        t->LongSlip = g * e + d / 0.5;
        c = t->SlipAngleState + t->dt * vy * m->ITSSCLA;
        t->SlipAngle = g * c + std::atan2(vy, 0.5);
    }
    if (t->UpdateStates == 1) {
        t->LongSlipState = e;
        t->SlipAngleState = c;
    }
    *vBelt = vb;
}

void ITCalcTire(tITTire *t)
{
    tITTireState *st = t->State;
    const tITModel *m = st->Data->Model;
    const double muS = t->Mu / m->ITTIROMY;
    st->MuScale = muS;
    // Similarity: another friction stretches the characteristic along the slips and scales it.
    const double q = muS == 0 ? 1e8 : 1 / muS;
    double fx, fy, mz, mx;
    evalCharacteristics(t, q * t->LongSlip, q * t->SlipAngle, t->Frc[2], &fx, &fy, &mz, &mx, &st->FxSlope);
    t->Frc[0] = fx * muS;
    t->Frc[1] = fy * muS;
    t->Trq[0] = mx * muS;
    t->Trq[2] = mz * muS;
    t->Trq[1] = t->Frc[0] * t->CP_Vec[2];
}

void tihdyn(tITTire *t, double v)
{
    tITTireState *st = t->State;
    const tITModel *m = st->Data->Model;
    const double fz = t->Frc[2];
    const double loadFactor = st->FzMax > 0 ? 1 - std::exp(-3 * fz / st->FzMax) : 1;
    // The lags stand for the tread's deflection, which the integrated creep at rest is already:
    // they fade out with its weight, lagged again the creep's stiffness fed energy into the car.
    const double tau0 = 1.35 * st->L0 * loadFactor / maxOf(v, 10.0) * (1 - st->StandStill);
    const double fzLim = maxOf(fz, 1.0);
    const double tauX = tau0 * std::exp(-30 * std::fabs(t->LongSlip) * std::fabs(t->Frc[0]) / fzLim) * m->ITRLLO;
    const double tauY = tau0 * std::exp(-10 * std::fabs(t->SlipAngle) * std::fabs(t->Frc[1]) / fzLim) * m->ITRLLA;
    double *value[4] = {&t->Frc[0], &t->Frc[1], &t->Trq[0], &t->Trq[2]};
    const double tau[4] = {tauX, tauY, tauY, tauY};
    // The lags start at the present forces; a steady state has no transient at all.
    if (t->Mode == 2 || t->Mode == 0)
        for (int i = 0; i < 4; i++)
            st->LagCommitted[i] = st->LagLast[i] = *value[i];
    if (t->UpdateStates == 1)
        for (int i = 0; i < 4; i++)
            st->LagCommitted[i] = st->LagLast[i];
    for (int i = 0; i < 4; i++) {
        const double s = st->LagCommitted[i];
        const double den = tau[i] + t->dt;
        if (den > 0)
            *value[i] = s + (*value[i] - s) * t->dt / den;
        st->LagLast[i] = *value[i];
    }
}

int tira(tITTire *t, double vBelt)
{
    if (t->Frc[2] <= 0.001) {
        t->Frc[0] = t->Frc[1] = 0;
        t->Trq[0] = t->Trq[1] = t->Trq[2] = 0;
        return 0;
    }
    ITCalcTire(t);
    tITTireState *st = t->State;
    // d(mu_s Fx(kappa / mu_s)) / d kappa: the characteristic's own slope, nothing without friction.
    const double dFx = st->MuScale > 0 ? st->FxSlope : 0;
    // Combined slip: the forces share the friction like the direction of the slip vector.
    const double s = std::sin(t->SlipAngle), x = std::cos(t->SlipAngle) * t->LongSlip;
    const double r = std::sqrt(s * s + x * x);
    const double w = minOf(1.0, r);
    const double cosPhi = r > 0 ? std::fabs(x) / r : 1, sinPhi = r > 0 ? std::fabs(s) / r : 0;
    const double fx0 = t->Frc[0], fy0 = t->Frc[1];
    t->Frc[0] *= 1 - w * (1 - cosPhi);
    double g = 1 - w * (1 - sinPhi);
    // The weighting alone leaves the friction ellipse of the pure-slip peaks near both peaks (by a
    // third at 8 deg and -12.5 %): the force is brought back onto it, its direction kept. The
    // pure-slip values themselves always lie within, whatever the table's resolution.
    const tITTireData *d = st->Data;
    if (d->PeakValid) {
        const double fz = t->Frc[2];
        const double dx =
            maxOf(st->MuScale * peakAt(d->PeakFz, t->LongSlip < 0 ? d->PeakFxNeg : d->PeakFxPos, fz), std::fabs(fx0));
        const double dy =
            maxOf(st->MuScale * peakAt(d->PeakFz, t->SlipAngle < 0 ? d->PeakFyNeg : d->PeakFyPos, fz), std::fabs(fy0));
        const double ex = dx > 0 ? t->Frc[0] / dx : 0, ey = dy > 0 ? fy0 * g / dy : 0;
        const double e2 = ex * ex + ey * ey;
        if (e2 > 1) {
            const double k = 1 / std::sqrt(e2);
            t->Frc[0] *= k;
            g *= k;
        }
    }
    t->Frc[1] *= g;
    t->Trq[0] *= g;
    t->Trq[2] *= g;
    if (std::fabs(vBelt) > 0)
        tihdyn(t, std::fabs(vBelt));
    // The torque about the spin axis takes the force before the lags and the combined slip.
    t->dFx_dRotV = dFx * st->dSlip_dRotV;
    return 0;
}

int TireEval(tITTire *t)
{
    if (t == nullptr || t->State == nullptr || t->State->Data == nullptr)
        return -1;
    tITTireState *st = t->State;
    const tITTireData *data = st->Data;
    const tITModel *m = data->Model;

    if (t->Mode == 3 || t->Mode == 12) {
        for (int i = 0; i < 3; i++)
            t->Frc[i] = t->Trq[i] = t->Frc_W[i] = t->Trq_W[i] = 0;
        t->Time = 0;
        t->LongSlipState = t->SlipAngleState = 0;
    }
    // G to W, C to G and C to W are the transposes of these: their products read transposed.
    double W2G[9], G2C[9], W2C[9];
    const int road = roadFrames(t, t->WC_Mat, W2G, G2C, W2C);
    if (road < 0)
        return road;

    // Contact-point velocity, then in the W axes.
    double v[3], v0[3], vW[3];
    cross3(t->WC_Omega, t->CP_Vec, v);
    for (int i = 0; i < 3; i++)
        v[i] += t->WC_Vel[i];
    matVec(t->WC_Mat, v, v0);
    matTVec(W2G, v0, vW);
    double vBelt = 0;
    tislip(t, &vBelt, vW[0], vW[1]);
    const double avx = std::fabs(vW[0]), g = 1 - 2 * avx;
    st->StandStill = avx > 0.5 ? 0 : g;
    st->dSlip_dRotV = avx > 0.5 ? t->RRoll / avx : t->RRoll * (g * t->dt * m->ITSSCLO + 1 / 0.5);
    t->dFx_dRotV = 0;

    // The radial speed: the third row of W2C times vW.
    const double vCz = W2C[6] * vW[0] + W2C[7] * vW[1] + W2C[8] * vW[2];
    const double deflection = t->R0 - t->RLoaded + t->DeflOffset;
    t->Frc[2] = m->ITVS * deflection - m->ITVD * vCz;
    if (TireTIRAInMani != nullptr)
        TireTIRAInMani(&t->SlipAngle, &t->LongSlip, &t->Frc[2], t->Time, vW[0]);

    int rc = 0;
    if (t->Mode == 12) {
        // Vertical behaviour only: the radial force as computed, also when negative.
        t->Frc[0] = t->Frc[1] = 0;
        t->Trq[0] = t->Trq[1] = t->Trq[2] = 0;
    } else {
        t->Frc[2] = maxOf(t->Frc[2], 0.0);
        rc = TIRAEval(t, vBelt);
    }

    // Rolling resistance, linear through standstill.
    const double k = t->Frc[2] * m->ITRORETL * t->RLoaded;
    if (vBelt > 1)
        t->Trq[1] -= k;
    else if (vBelt < -1)
        t->Trq[1] += k;
    else
        t->Trq[1] -= k * vBelt;

    if (!present(data, ITChar_Mx))
        t->Trq[0] = -t->CP_Vec[2] * t->Frc[1];

    // Lateral force within the load-dependent friction of the side of the slip angle.
    double fw[3];
    matTVec(W2C, t->Frc, fw);
    const double fn = fw[2];
    if (data->FricValid && fn >= 0 && t->Mode != 12) {
        const double limit = frictionFactor(data, fn, t->SlipAngle) * st->MuScale * fn;
        if (std::fabs(fw[1]) > limit) {
            fw[1] = (fw[1] < 0 ? -1 : 1) * limit;
            matVec(W2C, fw, t->Frc);
        }
    }

    // The lateral share in W of the radial force (the second column of W2C times (0, 0, Fz)); Frc_W
    // itself is written below.
    const double radialY = W2C[1] * 0.0 + W2C[4] * 0.0 + W2C[7] * t->Frc[2];
    t->Trq[2] += radialY * m->ITLFYTZ;
    if (m->nCrs > 0 && t->Time > 0) {
        t->Trq[0] += t->Frc[2] * t->CP_Vec[1];
        t->Trq[2] -= t->CP_Vec[1] * t->Frc[0];
    }

    matTVec(W2C, t->Frc, t->Frc_Wa);
    matTVec(W2C, t->Trq, t->Trq_Wa);
    matTVec(G2C, t->Frc, t->Frc_0);
    matTVec(G2C, t->Trq, t->Trq_0);
    matTVec(t->WC_Mat, t->Frc_0, t->Frc_WC);
    matTVec(t->WC_Mat, t->Trq_0, t->Trq_WC);
    matTVec(W2G, t->Frc_0, t->Frc_W);
    double rxF[3], trqCP[3];
    cross3(t->CP_Vec, t->Frc, rxF);
    for (int i = 0; i < 3; i++)
        trqCP[i] = t->Trq[i] - rxF[i];
    matTVec(W2C, trqCP, t->Trq_W);
    return rc != 0 ? rc : KVTTIRE_ErrInd;
}

} // extern "C"
