// ClutchConverter.cpp — the hydrodynamic torque converter (shared with the gearbox that holds one)
// and the clutch kind "Converter": pump on the engine side, turbine on the gearbox side, pump and
// turbine torques from the capacity factor and the torque ratio over the speed ratio, and a lock-up
// spring-damper engaged progressively by the clutch position.
#include "ConverterPriv.h"

#include "DataDict.h"
#include "SimCore.h"

#include <cmath>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr int kMaxRows = 40;

// A two-column characteristic over the speed ratio; null after a message.
bool readCurve(pt::KindParams &p, const char *name, const char *who, pt::Table<double> &t)
{
    const std::string key = p.key(name);
    t = p.tableOpt(name, 2);
    if (!t || t.rows < 3 || t.rows > kMaxRows) {
        p.error("%sNo or too few values for '%s'", who, key.c_str());
        return false;
    }
    const double *x = t.col(0);
    if (x[0] < 0 || x[t.rows - 1] > 1) {
        p.error("%sx values outside [0 .. 1] for '%s'", who, key.c_str());
        return false;
    }
    return true;
}

tLinMap *buildMap(const double *x, const double *y, int n, double scale)
{
    std::vector<float> xf(n), yf(n);
    for (int k = 0; k < n; k++) {
        xf[k] = (float)x[k];
        yf[k] = (float)(y[k] * scale);
    }
    return LMInit(xf.data(), yf.data(), n, 0);
}

} // namespace

namespace pt {

bool converterRead(KindParams &p, Converter &cv, const char *who)
{
    double adjust = 0;
    if (!p.dbl("Adjust", adjust))
        return false;

    Table<double> kE;
    if (!readCurve(p, "k_E", who, kE))
        return false;
    const std::string kEKey = p.key("k_E");
    const int n = kE.rows;
    const double *x = kE.col(0), *y = kE.col(1);
    if (x[0] > 0) {
        p.error("%sFound no values for x=%g for '%s'", who, 0.0, kEKey.c_str());
        return false;
    }
    if (x[n - 1] < 1) {
        p.error("%sFound no values for x=%g for '%s'", who, 1.0, kEKey.c_str());
        return false;
    }
    if (y[n - 1] > 0) {
        p.error("%sy(%g)=%g must be zero for '%s'", who, 1.0, y[n - 1], kEKey.c_str());
        return false;
    }
    // The capacity must fall towards the coupling point, or the converter never lets the turbine
    // catch up with the pump.
    const double slope = (y[n - 1] - y[n - 2]) * adjust / (x[n - 1] - x[n - 2]);
    if (!(slope < 0)) {
        p.error("%sNegative derivation expected for '%s', got dy/dx(%6.4f)=%g", who, kEKey.c_str(), x[n - 1], slope);
        return false;
    }
    cv.kEMap = buildMap(x, y, n, adjust);
    if (cv.kEMap == nullptr) {
        p.error("%sCan't init mapping 'Converter.k_E'", who);
        return false;
    }

    Table<double> mue;
    if (!readCurve(p, "mue", who, mue))
        return false;
    cv.mueMap = buildMap(mue.col(0), mue.col(1), mue.rows, 1);
    if (cv.mueMap == nullptr) {
        p.error("%sCan't init mapping 'Converter.mue'", who);
        return false;
    }
    cv.c = p.dblOpt("LockUp.c", 1000);
    cv.d = p.dblOpt("LockUp.d", 50);
    cv.DisconnectPos = p.dblOpt("LockUp.DisconnectPos", 0.9);
    return p.ok();
}

void converterFree(Converter &cv)
{
    LMDelete(cv.kEMap);
    LMDelete(cv.mueMap);
    cv.kEMap = cv.mueMap = nullptr;
}

void converterTorques(Converter &cv, double wp, double wt)
{
    const double ap = std::fabs(wp), at = std::fabs(wt);
    double nu = 0;
    if ((wp > 0 && wt > 0) || (wp < 0 && wt < 0))
        nu = ap >= at ? at / ap : ap / at;
    cv.w_ratio = nu = std::clamp(nu, 0.0, 1.0);
    cv.mue = LMEval(cv.mueMap, nu);
    cv.k_E = LMEval(cv.kEMap, nu);
    // The pump drives while it turns at least as fast as the turbine (signed): both torques then
    // pull the turbine up towards the pump, otherwise the turbine drives the pump back.
    if (wp >= wt) {
        cv.Trq_in = cv.k_E * wp * wp;
        cv.Trq_out = cv.mue * cv.Trq_in;
    } else {
        cv.Trq_out = -cv.k_E * wt * wt;
        cv.Trq_in = cv.mue * cv.Trq_out;
    }
}

double converterLockUp(Converter &cv, double pos, double rotIn, double rotOut, double wp, double wt, double &h)
{
    const double D = cv.DisconnectPos;
    if (pos >= D) {
        h = 1;
        cv.Trq_Spring = 0;
        cv.refIn = rotIn;
        cv.refOut = rotOut;
        return 0;
    }
    h = pos <= 0 ? 0 : pos / D;
    const double s = 1 - h;
    cv.Trq_Spring = s * (cv.c * ((rotIn - cv.refIn) - (rotOut - cv.refOut)) + cv.d * (wp - wt));
    return cv.Trq_Spring;
}

} // namespace pt

namespace {

struct ConverterClutch {
    pt::Converter cv;
};
ConverterClutch placeholder; // the quantities' home while no instance exists

void declare(ConverterClutch *k)
{
    if (!SimCore_AddQuantsSelected("Clutch-Converter"))
        return;
    tDDefPrefix *p = DDefaultCreate("PT.C.Conv.");
    DDefMeaning("capacity factor of the torque converter");
    DDefDouble4(p, "k_E", "Nms^2", &k->cv.k_E, DVA_None);
    DDefMeaning("torque ratio of the torque converter (output per input)");
    DDefDouble4(p, "mue", "", &k->cv.mue, DVA_None);
    DDefMeaning("speed ratio of the torque converter (output per input)");
    DDefDouble4(p, "w_ratio", "", &k->cv.w_ratio, DVA_None);
    DDefMeaning("input torque of the torque converter");
    DDefDouble4(p, "Trq_in", "Nm", &k->cv.Trq_in, DVA_None);
    DDefMeaning("output torque of the torque converter");
    DDefDouble4(p, "Trq_out", "Nm", &k->cv.Trq_out, DVA_None);
    DDefMeaning("torque of the torque converter's lock-up damper spring");
    DDefDouble4(p, "Trq_Spring", "Nm", &k->cv.Trq_Spring, DVA_None);
    DDefaultDelete(p);
}

void release(ConverterClutch *k)
{
    pt::converterFree(k->cv);
    delete k;
}

void *conv_New(tInfos *inf, tPTClutch_CfgIF *cfg, const char *kindKey, const char *suffix)
{
    if (!pt::kindVersionOk(inf, ModelClass_PTClutch, kindKey))
        return nullptr;
    auto *k = new (std::nothrow) ConverterClutch{};
    if (k == nullptr)
        return nullptr;
    pt::KindParams p(inf, pt::kindPrefix("Clutch", suffix));
    p.inertias(k->cv.I_in, k->cv.I_out, "Clutch", 1e-4, 1e-4);
    const bool read = pt::converterRead(p, k->cv, "");
    cfg->ClKind = PTClKind_Converter;
    if (!read || !p.ok()) {
        release(k);
        return nullptr;
    }
    return k;
}

int conv_Calc(ConverterClutch *k, tPTClutch_IF *IF, double dt)
{
    pt::Converter &cv = k->cv;
    const double wp = IF->rotv_in, wt = IF->rotv_out;
    pt::converterTorques(cv, wp, wt);
    double h = 1;
    const double Ts = pt::converterLockUp(cv, IF->Pos, IF->rot_in, IF->rot_out, wp, wt, h);
    const double J = IF->Inert_in + cv.I_in;
    const double a = (IF->Trq_in - cv.Trq_in - Ts) / J;
    IF->Trq_SuppInert = a * J;
    pt::stepClutchInput(*IF, a, dt);
    IF->Trq_out = Ts + cv.Trq_out;
    IF->Inert_out = cv.I_out;
    IF->i_TrqIn2Out = cv.mue * h + (1 - h);
    return 0;
}

void conv_DeclQuants(ConverterClutch *k)
{
    if (k != nullptr)
        declare(k);
}

void conv_Delete(ConverterClutch *k)
{
    if (k == nullptr)
        return;
    declare(&placeholder);
    release(k);
}

int conv_ModelCheck(ConverterClutch *k, tInfos *)
{
    return pt::clutchModelCheck("Converter", k->cv.I_in, k->cv.I_out);
}

int conv_PreSimSetup(ConverterClutch *k, tPTClutch_PreSimIF *pre, tPTClutch_IF *IF)
{
    pt::clutchPreSimSetup(k, pre, IF);
    // A start with the lock-up closed (at speed) begins without preload: the anchors are the angles
    // the first step sees, the turbine's being the gearbox input's.
    k->cv.refIn = IF->rot_in;
    k->cv.refOut = PowerTrain.GearBox_IF.rot_in;
    return 0;
}

} // namespace

extern "C" int Clutch_Register_Converter(void)
{
    return pt::registerComponentKind(ModelClass_PTClutch, "Converter", 0, 0, true, PTOp_Slot9,
                                     {pt::kindOp(PTOp_New, conv_New), pt::kindOp(PTOp_Calc, pt::onInstance<conv_Calc>),
                                      pt::kindOp(PTOp_Delete, pt::onInstance<conv_Delete>),
                                      pt::kindOp(PTOp_DeclQuants, pt::onInstance<conv_DeclQuants>),
                                      pt::kindOp(PTOp_ModelCheck, pt::onInstance<conv_ModelCheck>),
                                      pt::kindOp(PTOp_PreSimSetup, pt::onInstance<conv_PreSimSetup>)});
}
