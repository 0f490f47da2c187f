// CarSnapshot.cpp — the car's state at the end of a run, captured and written as start conditions
// ("VhclStartCond." keys) into the core's snapshot parameter set, so a later run can start from it.
#include "StartCond.h"

#include "../car/CarPriv.h"
#include "InfoUtils.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "Vehicle.h"

#include <string>

using namespace vq::carmodel;

namespace {

// Both functions below share the VhclCfg array: Car_Snapshot_Take fills it from the car, and
// Car_Snapshot_Export2Inf writes it out under this prefix. The index arithmetic in the two must
// therefore stay the same.
constexpr const char *kPrefix = "VhclStartCond.";

double tireRadiusOf(const tTire *t)
{
    const auto *head = t != nullptr ? static_cast<const tTireHead *>(t->Inst) : nullptr;
    return head != nullptr ? head->NomRadius : 0;
}

// Fills five slots: the three contact force components, the nominal radius and the rim speed.
// Without a tire the slots keep their earlier contents; a tire without an instance gives radius 0.
void takeTire(double *dst, const tTire *t)
{
    if (t == nullptr)
        return;
    dst[0] = t->IF.Frc_W[0];
    dst[1] = t->IF.Frc_W[1];
    dst[2] = t->IF.Frc_W[2];
    dst[3] = tireRadiusOf(t);
    dst[4] = t->IF.Rim_rotv;
}

// The format must hold two %s, the prefix first and the wheel name second: "%sT%s.Radius" with FL
// gives VhclStartCond.TFL.Radius. Text beyond 95 characters is cut off.
std::string key(const char *fmt, const char *name)
{
    char buf[96];
    snprintf(buf, sizeof buf, fmt, kPrefix, name);
    return buf;
}

} // namespace

extern "C" {

// Must run before the export, which takes its state values from this array. Slots 1 to 12 hold the
// body's position, rotation, velocity and flex angles, followed by three blocks of five for the
// engine bodies and then the wheel blocks.
int Car_Snapshot_Take(void)
{
    double *c = VhclCfg;
    c[0] = 0;
    const tBdyFrame &F = car.Fr1;
    copy3(c + 1, F.t_0);
    copy3(c + 4, F.r_zyx);
    copy3(c + 7, F.v_0);
    c[10] = car.Flex.rx;
    c[11] = car.Flex.ry;
    c[12] = 0;
    for (int k = 0; k < 3; k++) {
        const tEMB *e = car.pEMB[k];
        // Block k starts at 13 + 5k, so the second body uses slots 18 to 22. A missing body leaves
        // its block untouched.
        double *d = c + 13 + 5 * k;
        if (e == nullptr)
            continue;
        copy3(d, e->t);
        d[3] = e->rx;
        d[4] = e->ry;
    }
    for (int i = 0; i < wheelCount(); i++) {
        const tSuspMod *m = car.pSuspMod[i];
        // Six values per wheel: wheel 2 starts 12 slots after VhclCfg_Susp.
        double *s = c + VhclCfg_Susp + 6 * i;
        s[0] = m->q0;
        s[1] = m->q1;
        s[2] = m->q2;
        s[3] = m->Spring.Frc;
        s[4] = m->Tot[SuspKin_lSpring];
        s[5] = m->Spring.Pos;
        takeTire(c + VhclCfg_Tire + 5 * i, car.pTire[i]);
        if (hasTwin(i))
            takeTire(c + VhclCfg_Twin + 5 * i, car.pTwinTire[i]);
    }
    return 0;
}

// Without a snapshot parameter set nothing is written, and the result is still 0. The start
// condition kind and the substitute springs come from the car itself, not from the captured array.
int Car_Snapshot_Export2Inf(void)
{
    tInfos *inf = SimCore.Snapshot;
    if (inf == nullptr)
        return 0;
    const double *c = VhclCfg;
    const int kind = car.StartCond.Kind;
    // A run that started from values calculates its equilibrium again from the captured ones.
    const char *kindText = kind == StartCond_Default      ? "value"
                           : kind == StartCond_SubstModel ? "substmodel"
                                                          : "default";
    InfoSetStr(inf, (std::string(kPrefix) + "Kind").c_str(), kindText);
    const double deg = RadToDeg;
    const std::string p = kPrefix;
    iSetFStr(inf, (p + "Fr1.t_0").c_str(), "%.5f\t%.5f\t%.5f", c[1], c[2], c[3]);
    // Angles are captured in rad and written in degrees, with the unit as trailing text in the
    // value.
    iSetFStr(inf, (p + "Fr1.r_zyx").c_str(), "%.3f\t%.3f\t%.3f  # deg", c[4] * deg, c[5] * deg, c[6] * deg);
    iSetFStr(inf, (p + "Fr1.v_0").c_str(), "%.3f\t%.3f\t%.3f", c[7], c[8], c[9]);
    iSetFStr(inf, (p + "Fr1B.r_xyz").c_str(), "%.3f\t%.3f\t%.3f  # deg", c[10] * deg, c[11] * deg, c[12] * deg);
    for (int k = 0; k < 3; k++) {
        const tEMB *e = car.pEMB[k];
        // The capture takes any body that exists, but only those in use are written.
        if (e == nullptr || !e->InUse)
            continue;
        const double *d = c + 13 + 5 * k;
        iSetFStr(inf, (p + "Fr" + EMB_Str(k) + ".t").c_str(), "%.5f\t%.5f\t%.5f", d[0], d[1], d[2]);
        iSetFStr(inf, (p + "Fr" + EMB_Str(k) + ".r_xy").c_str(), "%.3f\t%.3f  # deg", d[3] * deg, d[4] * deg);
    }
    for (int i = 0; i < wheelCount(); i++) {
        const char *name = Vehicle_TireNo_Str(i);
        const double *s = c + VhclCfg_Susp + 6 * i;
        const double *t = c + VhclCfg_Tire + 5 * i;
        const std::string susp = key("%sSusp%s.", name);
        iSetFStr(inf, (susp + "q").c_str(), "%.5f\t%.5f\t%.5f", s[0], s[1], s[2]);
        iSetFStr(inf, (susp + "Spring.Frc").c_str(), "%.2f", s[3]);
        iSetFStr(inf, (susp + "Spring.l").c_str(), "%.5f", s[4]);
        iSetFStr(inf, (susp + "Spring.l0").c_str(), "%.5f", s[5]);
        // A substitute spring is part of the start state: without it the snapshot alone cannot
        // be read back.
        const tCarStartCondWhl &w = car.StartCond.Whl[i];
        if (kind == StartCond_SubstModel && w.SubstSpringOn) {
            char l0[32], rate[32];
            // 17 significant digits bring a double back exactly when it is read, unlike the fixed
            // decimals of the other values. The order is length first, then rate.
            snprintf(l0, sizeof l0, "%.17g", w.SubstSpring_l0);
            snprintf(rate, sizeof rate, "%.17g", w.SubstSpring_c);
            const char *lines[2] = {l0, rate};
            InfoSetTxtN(inf, (susp + "Frc").c_str(), 2, lines);
        }
        iSetFStr(inf, key("%sT%s.Frc_W", name).c_str(), "%.2f\t%.2f\t%.2f", t[0], t[1], t[2]);
        iSetFStr(inf, key("%sT%s.Radius", name).c_str(), "%.5f", t[3]);
        iSetFStr(inf, key("%sW%s.rotv", name).c_str(), "%.4f", t[4]);
        // The twin gets force and radius only; its captured rim speed in slot 4 is not written.
        if (hasTwin(i)) {
            const double *tw = c + VhclCfg_Twin + 5 * i;
            iSetFStr(inf, key("%sTwinT%s.Frc_W", name).c_str(), "%.2f\t%.2f\t%.2f", tw[0], tw[1], tw[2]);
            iSetFStr(inf, key("%sTwinT%s.Radius", name).c_str(), "%.5f", tw[3]);
        }
    }
    return 0;
}

} // extern "C"
