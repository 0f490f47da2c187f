// Susp_KnC_Kin_Trailer.cpp — the kinematics kinds of simple trailer axles: "Sleeve", a wheel guided
// straight up and down; "Crank", a trailing crank turning about the lateral axis; and
// "SemiTrailingArm", an arm turning about an inclined axis fixed to the body, tabulated at creation
// over +-60 degrees of arm angle as a spline of the carrier's displacement and angles.
#include "SuspPriv.h"

#include "Log.h"
#include "MapData.h"
#include "ParamGet.h"
#include "Spline.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

const char *const kSleeve = "Sleeve";
const char *const kCrank = "Crank";
const char *const kSemiTrailingArm = "SemiTrailingArm";

constexpr int kArmSamples = 40;
constexpr double kArmFirst = -1.0471975511965976; // -60 deg
constexpr double kArmStep = 0.05370243852290244;  // 120 deg over 39 steps

struct Orientation {
    double toe = 0, camber = 0; // rad
};

struct Sleeve {
    Orientation o;
};

struct Crank {
    Orientation o;
    double lCrank = 0; // m
};

struct SemiTrailingArm {
    Orientation o;
    tSpline *map = nullptr; // tx, ty, tz, rx, ry, rz over the arm angle
    ~SemiTrailingArm() { SpDelete_d(map); }
};

// The side's key prefix and toe and camber read under it, mirrored when the data were written for
// the other side; false when the prefix could not be formed.
bool prologue(tInfos *inf, tSuspKnC_CfgIF *cfg, const char *prefix, tSuspKnC_Prep &prep, Orientation &o)
{
    Susp_KnC_PrepNew(inf, &prep, cfg->SuspNo, prefix);
    if (prep.Prefix[0] == '\0')
        return false;
    const std::string p = prep.Prefix;
    o.toe = iGetDblOpt(inf, (p + "Toe").c_str(), 0);
    o.camber = iGetDblOpt(inf, (p + "Camber").c_str(), 0);
    if (prep.Mirror) {
        o.toe = -o.toe;
        o.camber = -o.camber;
    }
    return true;
}

// The spring, damper and buffer shorten as the wheel rises; the stabilizer follows the wheel.
void elements(tSuspKnCIF *own, double tz, double dtz)
{
    own->Kin[SuspKin_lSpring] = own->Kin[SuspKin_lDamp] = own->Kin[SuspKin_lBuf] = -tz;
    own->Kin[SuspKin_lStabi] = tz;
    own->dqComp[SuspKin_lSpring] = own->dqComp[SuspKin_lDamp] = own->dqComp[SuspKin_lBuf] = -dtz;
    own->dqComp[SuspKin_lStabi] = dtz;
}

// ---- Sleeve ---------------------------------------------------------------------------------------

void *sleeveNew(tInfos *inf, tSuspKnC_CfgIF *cfg, const char *, const char *prefix)
{
    tSuspKnC_Prep prep;
    auto m = std::make_unique<Sleeve>();
    if (!prologue(inf, cfg, prefix, prep, m->o))
        return nullptr;
    return m.release();
}

int sleeveCalc(void *mdl, tSuspKnCIF *own, tSuspKnCIF *, double)
{
    const Sleeve *m = static_cast<const Sleeve *>(mdl);
    const double q0 = own->qComp;
    own->Kin[SuspKin_tz] = q0;
    own->Kin[SuspKin_rx] = -m->o.camber;
    own->Kin[SuspKin_rz] = -m->o.toe;
    own->dqComp[SuspKin_tz] = 1;
    elements(own, q0, 1);
    return 0;
}

void sleeveDelete(void *mdl)
{
    delete static_cast<Sleeve *>(mdl);
}

// ---- Crank ----------------------------------------------------------------------------------------

void *crankNew(tInfos *inf, tSuspKnC_CfgIF *cfg, const char *, const char *prefix)
{
    cfg->JointType = 1; // the crank angle is the carrier's turn about y: Ry first
    tSuspKnC_Prep prep;
    auto m = std::make_unique<Crank>();
    if (!prologue(inf, cfg, prefix, prep, m->o))
        return nullptr;
    m->lCrank = iGetDblOpt(inf, (std::string(prep.Prefix) + "lCrank").c_str(), 0);
    return m.release();
}

int crankCalc(void *mdl, tSuspKnCIF *own, tSuspKnCIF *, double)
{
    const Crank *m = static_cast<const Crank *>(mdl);
    const double q0 = own->qComp, l = m->lCrank, s = std::sin(q0), c = std::cos(q0);
    own->Kin[SuspKin_tx] = l * (1 - c);
    own->Kin[SuspKin_tz] = l * s;
    own->Kin[SuspKin_rx] = -m->o.camber;
    own->Kin[SuspKin_ry] = q0;
    own->Kin[SuspKin_rz] = -m->o.toe;
    own->dqComp[SuspKin_tx] = l * s;
    own->dqComp[SuspKin_tz] = l * c;
    own->dqComp[SuspKin_ry] = 1;
    elements(own, l * s, l * c);
    return 0;
}

void crankDelete(void *mdl)
{
    delete static_cast<Crank *>(mdl);
}

// ---- SemiTrailingArm ------------------------------------------------------------------------------

// Three numbers of a required key; false after the getter logged why.
bool point(tInfos *inf, const std::string &key, double p[3])
{
    double *t = iGetFixedTable2(inf, key.c_str(), 3, 1);
    if (t == nullptr)
        return false;
    for (int k = 0; k < 3; k++)
        p[k] = t[k];
    free(t);
    return true;
}

// The carrier's displacement and z-x-y angles (Rz Rx Ry) for each sampled arm angle, turned by
// the arm about its axis n through p1; r0 is p1 from the carrier's centre of mass.
tMData_d *armSamples(const double n[3], const double r0[3])
{
    tMData_d *md = MDataNew_d(kArmSamples, 1, 6);
    if (md == nullptr)
        return nullptr;
    for (int j = 0; j < kArmSamples; j++) {
        const double phi = kArmFirst + j * kArmStep, c = std::cos(phi), s = std::sin(phi), t = 1 - c;
        const double R[3][3] = {{c + t * n[0] * n[0], t * n[0] * n[1] - s * n[2], t * n[0] * n[2] + s * n[1]},
                                {t * n[1] * n[0] + s * n[2], c + t * n[1] * n[1], t * n[1] * n[2] - s * n[0]},
                                {t * n[2] * n[0] - s * n[1], t * n[2] * n[1] + s * n[0], c + t * n[2] * n[2]}};
        MDataX1SetVal_d(md, j, phi);
        for (int k = 0; k < 3; k++)
            MDataSetVal_d(md, j, 0, k, r0[k] - (R[k][0] * r0[0] + R[k][1] * r0[1] + R[k][2] * r0[2]));
        const double rx = std::asin(R[2][1]), cx = std::cos(rx);
        MDataSetVal_d(md, j, 0, 3, rx);
        MDataSetVal_d(md, j, 0, 4, std::asin(-R[2][0] / cx));
        MDataSetVal_d(md, j, 0, 5, std::asin(-R[0][1] / cx));
    }
    return md;
}

void *armNew(tInfos *inf, tSuspKnC_CfgIF *cfg, const char *, const char *prefix)
{
    tSuspKnC_Prep prep;
    auto m = std::make_unique<SemiTrailingArm>();
    if (!prologue(inf, cfg, prefix, prep, m->o))
        return nullptr;
    const std::string p = prep.Prefix;
    double p1[3], p2[3];
    // Both points are read so that each missing one is told.
    const bool p1ok = point(inf, p + "AxlePos1", p1);
    const bool p2ok = point(inf, p + "AxlePos2", p2);
    const bool points = p1ok && p2ok;
    tBdy carrier;
    const bool body =
        iGetBdy(inf, (std::string("WheelCarrier.") + SuspMod_StrId_lc(cfg->SuspNo)).c_str(), &carrier) >= 0;
    if (!points || !body)
        return nullptr;
    double ref[3] = {0, 0, 0};
    if (double *t = iGetFixedTableOpt2(inf, "RefPointInputSystem", nullptr, 3, 1)) {
        for (int k = 0; k < 3; k++)
            ref[k] = t[k];
        free(t);
    }
    double n[3], r0[3];
    // Mirrored in the input system, where the other side's data were written, then shifted: the
    // arm then keeps its place against its carrier wherever the input system's origin lies.
    if (prep.Mirror) {
        p1[1] = -p1[1];
        p2[1] = -p2[1];
    }
    for (int k = 0; k < 3; k++) {
        p1[k] -= ref[k];
        p2[k] -= ref[k];
    }
    // The axis points from the point of smaller y to the one of larger y.
    const double *from = p1[1] >= p2[1] ? p2 : p1, *to = p1[1] >= p2[1] ? p1 : p2;
    for (int k = 0; k < 3; k++)
        n[k] = to[k] - from[k];
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(len >= 1e-10)) {
        LogErrF(EC_Init, "%s: No distance between points of trailer chassis", kSemiTrailingArm);
        return nullptr;
    }
    for (int k = 0; k < 3; k++) {
        n[k] /= len;
        r0[k] = p1[k] - (carrier.pos[k] - ref[k]);
    }
    tMData_d *md = armSamples(n, r0);
    if (md == nullptr) {
        LogErrF(EC_Init, "%s: Can't allocate trailer chassis mappings", kSemiTrailingArm);
        return nullptr;
    }
    m->map = SpInitMD_d(md, 1);
    MDataDelete_d(md);
    if (m->map == nullptr) {
        LogErrF(EC_Init, "%s: Can't generate trailer kinematic mapping", kSemiTrailingArm);
        return nullptr;
    }
    return m.release();
}

int armCalc(void *mdl, tSuspKnCIF *own, tSuspKnCIF *, double)
{
    const SemiTrailingArm *m = static_cast<const SemiTrailingArm *>(mdl);
    double v[6], d[6];
    SpVEval_d(m->map, v, own->qComp);
    SpVEvalDerive_d(m->map, d, own->qComp);
    for (int k = 0; k < 6; k++) {
        own->Kin[SuspKin_tx + k] = v[k];
        own->dqComp[SuspKin_tx + k] = d[k];
    }
    own->Kin[SuspKin_rx] -= m->o.camber;
    own->Kin[SuspKin_rz] -= m->o.toe;
    elements(own, v[2], d[2]);
    return 0;
}

void armDelete(void *mdl)
{
    delete static_cast<SemiTrailingArm *>(mdl);
}

int registerKind(const char *name, tSuspKnCNewFunc newFunc, tSuspKnCCalcFunc calcFunc, tSuspKnCDeleteFunc del)
{
    tModelDescr d{};
    d.Std.New = reinterpret_cast<tModelOp>(newFunc);
    d.Std.Calc = reinterpret_cast<tModelOp>(calcFunc);
    d.Std.Delete = reinterpret_cast<tModelOp>(del);
    d.Std.ParamsChanged = reinterpret_cast<tModelOp>(ParamsChanged_IgnoreCheck);
    return Model_RegisterKVT(ModelClass_SuspKnC_Kin, name, &d);
}

} // namespace

extern "C" {

int KnC_Register_Kin_Sleeve(void)
{
    return registerKind(kSleeve, sleeveNew, sleeveCalc, sleeveDelete);
}

int KnC_Register_Kin_Crank(void)
{
    return registerKind(kCrank, crankNew, crankCalc, crankDelete);
}

int KnC_Register_Kin_SemiTrailingArm(void)
{
    return registerKind(kSemiTrailingArm, armNew, armCalc, armDelete);
}

} // extern "C"
