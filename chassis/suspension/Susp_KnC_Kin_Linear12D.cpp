// Susp_KnC_Kin_Linear12D.cpp — the kinematics kinds "Linear", "Linear2D" and "Linear3D": every
// kinematic quantity a linear function of the own compression q0 and, by kind, of the steering rack
// q2 or the opposite compression q1; a data set written for one side serves the other mirrored.
#include "SuspPriv.h"

#include "Log.h"
#include "ParamGet.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace vq::susp;

namespace {

const char *const ThisModelClass = PreSuspKnC;
const char *const ThisKind_1D = "Linear";
const char *const ThisKind_2D = "Linear2D";
const char *const ThisKind_3D = "Linear3D";
constexpr double kCoeffMost = 1000; // m or rad, and per m of travel or rack

} // namespace

// The instance of all three kinds; the groups a kind does not use stay zero.
struct tSuspKnC_Kin_Linear {
    double Off[10];
    double dqComp[10];
    double dqCompOpp[10];
    double dqSteer[10];
};

namespace {

void Kin_Mirror_Self2Opposite(tSuspKnC_Kin_Linear *m, int qSteer)
{
    for (int i = 0; i < 10; i++) {
        const double s = kQuantitySign[i];
        m->Off[i] *= s;
        m->dqComp[i] *= s;
        m->dqCompOpp[i] *= s;
        if (qSteer) // the rack moves both wheels the same way
            m->dqSteer[i] *= -s;
    }
}

void *newLinear(tInfos *inf, tSuspKnC_CfgIF *cfg, const char *prefix, int D)
{
    tSuspKnC_Prep prep;
    Susp_KnC_PrepNew(inf, &prep, cfg->SuspNo, prefix);
    if (prep.Prefix[0] == '\0')
        return nullptr;
    auto m = std::make_unique<tSuspKnC_Kin_Linear>();
    *m = tSuspKnC_Kin_Linear{};
    if (D == 2) {
        const char *arg = iGetStrOpt(inf, (std::string(prefix) + "Arg").c_str(), "default");
        const int no = cfg->SuspNo;
        const bool steer =
            strcmp(arg, "default") == 0 ? (no == 0 || no == 1 || no == 6 || no == 7) : strstr(arg, "steer") != nullptr;
        (steer ? cfg->Use_qSteer : cfg->Use_qCompOpp) = 1;
    } else if (D == 3) {
        cfg->Use_qSteer = cfg->Use_qCompOpp = 1;
    }
    bool failed = false;
    for (int i = 0; i < 10; i++) {
        double off = 0, comp = 0, opp = 0, steer = 0;
        if (i == SuspKin_tz) {
            comp = 1.0;
        } else if (i >= SuspKin_lSpring) {
            const double s = i == SuspKin_lStabi ? 1.0 : -1.0;
            off = m->Off[SuspKin_tz];
            comp = s * m->dqComp[SuspKin_tz];
            opp = s * m->dqCompOpp[SuspKin_tz];
            steer = s * m->dqSteer[SuspKin_tz];
        }
        const std::string key = std::string(prep.Prefix) + SuspMod_GetKinName(i);
        int n = 0;
        double *v = iGetTableOpt2(inf, key.c_str(), nullptr, 1, &n);
        if (v == nullptr && iEntryExists(inf, key.c_str()))
            failed = true; // the getter has told what is wrong with the list
        if (n != 0 && n != D + 1) {
            LogErrF(EC_Init, "%s %s: Wrong entry for '%s'", ThisModelClass, SuspMod_Str(cfg->SuspNo), key.c_str());
            failed = true;
        }
        // An offset of a kilometre or a radian per millimetre is no axle's; far past it the
        // carrier's motion is no longer a finite number.
        for (int k = 0; k < n && !failed; k++)
            if (!(std::fabs(v[k]) <= kCoeffMost)) {
                iLogBadValue(inf, key.c_str(), nullptr, "must have no value past 1000 in magnitude");
                failed = true;
            }
        m->Off[i] = n >= 1 ? v[0] : off;
        m->dqComp[i] = n >= 2 ? v[1] : comp;
        if (D == 2) {
            const bool toSteer = cfg->Use_qSteer == 1;
            (toSteer ? m->dqSteer[i] : m->dqCompOpp[i]) = n >= 3 ? v[2] : toSteer ? steer : opp;
            (toSteer ? m->dqCompOpp[i] : m->dqSteer[i]) = 0;
        } else if (D == 3) {
            m->dqCompOpp[i] = n >= 3 ? v[2] : opp;
            m->dqSteer[i] = n >= 4 ? v[3] : steer;
        }
        free(v);
    }
    if (failed)
        return nullptr;
    if (prep.Mirror)
        Kin_Mirror_Self2Opposite(m.get(), cfg->Use_qSteer);
    return m.release();
}

void *MyModel_New_1D(tInfos *inf, tSuspKnC_CfgIF *cfg, const char *, const char *prefix)
{
    return newLinear(inf, cfg, prefix, 1);
}

void *MyModel_New_2D(tInfos *inf, tSuspKnC_CfgIF *cfg, const char *, const char *prefix)
{
    return newLinear(inf, cfg, prefix, 2);
}

void *MyModel_New_3D(tInfos *inf, tSuspKnC_CfgIF *cfg, const char *, const char *prefix)
{
    return newLinear(inf, cfg, prefix, 3);
}

int MyModel_Calc(void *mdl, tSuspKnCIF *own, tSuspKnCIF *opp, double)
{
    const tSuspKnC_Kin_Linear *m = static_cast<const tSuspKnC_Kin_Linear *>(mdl);
    const double q0 = own->qComp, q1 = opp->qComp, q2 = own->qSteer;
    for (int i = 0; i < 10; i++)
        own->Kin[i] = m->Off[i] + m->dqComp[i] * q0 + m->dqCompOpp[i] * q1 + m->dqSteer[i] * q2;
    memcpy(own->dqComp, m->dqComp, sizeof own->dqComp);
    memcpy(own->dqCompOpp, m->dqCompOpp, sizeof own->dqCompOpp);
    memcpy(own->dqSteer, m->dqSteer, sizeof own->dqSteer);
    return 0;
}

void MyModel_Delete(void *mdl)
{
    std::unique_ptr<tSuspKnC_Kin_Linear>(static_cast<tSuspKnC_Kin_Linear *>(mdl));
}

int registerLinear(const char *name, tSuspKnCNewFunc newFunc)
{
    tModelDescr d{};
    d.Std.New = reinterpret_cast<tModelOp>(newFunc);
    d.Std.Calc = reinterpret_cast<tModelOp>(MyModel_Calc);
    d.Std.Delete = reinterpret_cast<tModelOp>(MyModel_Delete);
    d.Std.ParamsChanged = reinterpret_cast<tModelOp>(ParamsChanged_IgnoreCheck);
    return Model_RegisterKVT(ModelClass_SuspKnC_Kin, name, &d);
}

} // namespace

extern "C" {

int KnC_Register_Kin_Linear(void)
{
    return registerLinear(ThisKind_1D, MyModel_New_1D);
}

int KnC_Register_Kin_Linear2D(void)
{
    return registerLinear(ThisKind_2D, MyModel_New_2D);
}

int KnC_Register_Kin_Linear3D(void)
{
    return registerLinear(ThisKind_3D, MyModel_New_3D);
}

} // extern "C"
