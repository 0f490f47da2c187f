// SteerKinds.cpp — the simple steering kinds: "Dummy" passes the steering-wheel input through,
// "GenAngle" (also "Classic") moves the rack kinematically with the steering-wheel angle, and
// "GenTorque" is a one-mass rack driven by the steering-wheel angle or torque, with end stops and
// power amplification. Also what the kinds' New share: kind string, ratio and registration.
#include "SteeringPriv.h"

#include "ParamGet.h"
#include "SimCore.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

namespace steer {

const char *kindString(tInfos *inf, const char *kindKey, int lowest, int highest)
{
    int version = 0;
    return SimCore_GetKindInfo(inf, ModelClass_Steering, kindKey, lowest, highest, &version);
}

int registerKind(const char *name, int version, int lowest, tSteering_NewFunc newFunc, tSteering_CalcFunc calc,
                 tSteering_DeleteFunc del, tSteering_DeclQuantsFunc declQuants)
{
    tModelDescr d{};
    d.VersionId = version;
    d.CompatVersionId = lowest;
    // The casts only store the functions under one common pointer type. Whoever calls them has to
    // cast back to the real signature first.
    d.Std.New = reinterpret_cast<tModelOp>(newFunc);
    d.Std.Calc = reinterpret_cast<tModelOp>(calc);
    d.Std.Delete = reinterpret_cast<tModelOp>(del);
    d.Std.DeclQuants = reinterpret_cast<tModelOp>(declQuants);
    d.Std.ParamsChanged = reinterpret_cast<tModelOp>(ParamsChanged_IgnoreCheck);
    return Model_RegisterKVT(ModelClass_Steering, name, &d);
}

namespace {

const char *const kRatioKey = "Steering.Rack2StWhl";

// Number of values of the ratio key read as one column: 1 a single ratio (in full precision in
// first), even a table.
int ratioValues(tInfos *inf, double &first)
{
    // Read as one column, the table loses its shape and n counts all its values: 3 rows of 2
    // columns give 6. The callers therefore test for an even count. The buffer is freed here, and
    // free accepts null.
    int n = 0;
    float *t = iGetTableFltOpt2(inf, kRatioKey, nullptr, 1, &n);
    first = t != nullptr && n > 0 ? iGetDblOpt(inf, kRatioKey, t[0]) : 0;
    std::free(t);
    return t != nullptr ? n : 0;
}

} // namespace

// Sets a constant ratio (Mode 0) or builds the maps and takes the ratio at wheel angle 0. False
// comes back only when the maps cannot be built; a zero or missing ratio returns true with errors
// raised. The caller must test both before dividing by ratio, which is 0 when the key is missing.
bool readTorqueKindRatio(tInfos *inf, const std::string &prefix, double posSign, Ratio &r, double &ratio, int &errors)
{
    double first = 0;
    const int n = ratioValues(inf, first);
    ratio = 0;
    if (n == 1) {
        double value = first;
        if (value == 0) {
            LogErrF(EC_Init, "Steering ratio rack/wheel '%s' not defined or zero.", kRatioKey);
            errors++;
            value = 100;
        }
        ratio = value * posSign;
        r.Mode = 0;
    } else if (n > 0 && n % 2 == 0) {
        if (rackTravelMaps(inf, kRatioKey, prefix.c_str(), &r.Angle2Q, &r.Angle2Ratio, &r.Q2Angle, posSign, &r.Mode,
                           errors) < 0) {
            LogErrF(EC_Init, "%s: Can't create steer ratio characteristic, key '%s'", prefix.c_str(), kRatioKey);
            errors++;
            return false;
        }
        // Angle2Ratio yields rack travel per wheel angle, so it is inverted to get rad/m: 0.01
        // m/rad at angle 0 becomes 100 rad/m.
        ratio = 1 / LMEval(r.Angle2Ratio, 0);
    } else {
        LogErrF(EC_Init, "%s: Missing steering ratio, key '%s'", prefix.c_str(), kRatioKey);
        errors++;
    }
    return true;
}

} // namespace steer

namespace {

using namespace steer;

std::string messagePrefix(const char *kind)
{
    return std::string("Steering ") + kind;
}

// ---- Dummy ----------------------------------------------------------------------------------------

int dummyObject;

void *dummy_New(tInfos *, tSteering_CfgIF *, const char *)
{
    // The kind has no state, so its instances share one address that is merely non-null. No delete
    // function is registered for it, which matters because this object is not on the heap.
    return &dummyObject;
}

int dummy_Calc(void *, tSteering_IF *, double)
{
    return 0;
}

// ---- GenAngle ---------------------------------------------------------------------------------------

struct GenAngle {
    steer::Ratio Rack2StWhl;
    double iSteer2q; // m/rad
    int ErrReported;
};

void genAngle_Delete(GenAngle *m)
{
    m->Rack2StWhl.free();
    delete m;
}

using GenAnglePtr = std::unique_ptr<GenAngle, decltype(&genAngle_Delete)>;

void *genAngle_New(tInfos *inf, tSteering_CfgIF *cfg, const char *kindKey)
{
    const NewErrors counts;
    const char *kind = kindString(inf, kindKey, -1, -1);
    if (kind == nullptr)
        return nullptr;
    const std::string prefix = messagePrefix(kind);
    // The pointer frees the maps along with the struct on each early return below. release() at
    // the end hands both to the caller, to come back through the registered delete function.
    GenAnglePtr m(new (std::nothrow) GenAngle{}, &genAngle_Delete);
    if (m == nullptr)
        return nullptr;
    int errors = 0;
    double first = 0;
    const int n = ratioValues(inf, first);
    if (n == 1) {
        double value = first;
        if (value == 0) {
            LogErrF(EC_Init, "%s: Steering rack/wheel ratio '%s' not defined or zero. No steering possible!",
                    prefix.c_str(), kRatioKey);
            errors++;
            value = 100;
        }
        // The key holds rad/m and this kind works with the inverse: 100 with a PosSign of -1 gives
        // -0.01 m/rad. A zero was replaced above, so the division is defined.
        m->iSteer2q = cfg->PosSign / value;
        m->Rack2StWhl.Mode = 0;
    } else if (n > 0 && n % 2 == 0) {
        Ratio &r = m->Rack2StWhl;
        if (rackTravelMaps(inf, kRatioKey, prefix.c_str(), &r.Angle2Q, &r.Angle2Ratio, &r.Q2Angle, cfg->PosSign,
                           &r.Mode, errors) < 0) {
            LogErrF(EC_Init, "%s: Can't create steer ratio characteristic, key '%s'", prefix.c_str(), kRatioKey);
            return nullptr;
        }
        m->iSteer2q = LMEval(r.Angle2Ratio, 0);
    } else {
        LogErrF(EC_Init, "%s: Missing steering ratio, key '%s'", prefix.c_str(), kRatioKey);
        errors++;
    }
    // This function writes Steering and cfg only past this test, so the failing paths above leave
    // them alone.
    if (errors > 0 || counts.grew())
        return nullptr;
    Steering.WhlAng = cfg->Ang;
    Steering.L.q = Steering.R.q = cfg->Ang * m->iSteer2q;
    cfg->SInputKind = SteerInput_Angle;
    cfg->PrefByDriver = 0;
    return m.release();
}

int genAngle_Calc(void *inst, tSteering_IF *IF, double)
{
    auto *m = static_cast<GenAngle *>(inst);
    if (IF->SteerBy == SteerBy_None)
        return 0;
    if (IF->SteerBy != SteerBy_Angle) {
        // Logged once per instance, while each such step still returns -1; the flag keeps a long
        // run from filling the log.
        if (!m->ErrReported) {
            LogErrF(EC_General, "Steering System only support SteerBy_Angle maneuver");
            m->ErrReported = 1;
        }
        return -1;
    }
    if (m->Rack2StWhl.Mode != 0) {
        IF->L.q = LMEval(m->Rack2StWhl.Angle2Q, IF->WhlAng);
        m->iSteer2q = LMEval(m->Rack2StWhl.Angle2Ratio, IF->WhlAng);
    } else {
        IF->L.q = IF->WhlAng * m->iSteer2q;
    }
    IF->R.q = IF->L.q;
    IF->L.iSteer2q = IF->R.iSteer2q = m->iSteer2q;
    IF->L.qp = IF->R.qp = IF->WhlAngVel * m->iSteer2q;
    IF->L.qpp = IF->R.qpp = IF->WhlAngAcc * m->iSteer2q;
    // Travel per angle times rack force gives a wheel torque: at 0.01 m/rad, forces of -500 N and
    // -300 N give -8 Nm, and WhlTrq becomes the opposing +8 Nm.
    IF->WhlTrqStatic = m->iSteer2q * (IF->R.Frc + IF->L.Frc);
    IF->WhlTrq = -IF->WhlTrqStatic;
    return 0;
}

// ---- GenTorque --------------------------------------------------------------------------------------

struct GenTorque {
    steer::Ratio Rack2StWhl;
    double q, qp, qpp; // m, m/s, m/s^2
    double iSteer2q;   // m/rad
    double Ratio;      // rad/m
    double qMin, qMax; // m
    double Mass;       // kg, rack and steering wheel reduced to the rack
    double AmpM1;
    double dWhl;  // Nm s/rad
    double dRack; // N s/m
};

void genTorque_Delete(GenTorque *m)
{
    m->Rack2StWhl.free();
    delete m;
}

using GenTorquePtr = std::unique_ptr<GenTorque, decltype(&genTorque_Delete)>;

void *genTorque_New(tInfos *inf, tSteering_CfgIF *cfg, const char *kindKey)
{
    const NewErrors counts;
    const char *kind = kindString(inf, kindKey, 0, 1);
    if (kind == nullptr)
        return nullptr;
    const std::string prefix = messagePrefix(kind);
    GenTorquePtr m(new (std::nothrow) GenTorque{}, &genTorque_Delete);
    if (m == nullptr)
        return nullptr;
    int errors = 0;
    if (!readTorqueKindRatio(inf, prefix, cfg->PosSign, m->Rack2StWhl, m->Ratio, errors))
        return nullptr;
    if (errors > 0)
        return nullptr;
    m->iSteer2q = 1 / m->Ratio;
    m->qMax = iGetDblOpt(inf, "Steering.Rack.travel", 0.08);
    m->qMin = -m->qMax;
    // Stored less one, as the part added to the driver's torque: Amplify 3 gives 2, so 2 Nm at the
    // wheel bring 4 Nm of column assist.
    m->AmpM1 = iGetDblOpt(inf, "Steering.Amplify", 3) - 1;
    // The wheel inertia acts on the rack with the square of the ratio, so the ratio's sign drops
    // out. With 100 rad/m and the defaults this is 100 * 100 * 0.001 + 10 = 20 kg.
    m->Mass =
        m->Ratio * m->Ratio * iGetDblOpt(inf, "Steering.Wheel.I", 0.001) + iGetDblOpt(inf, "Steering.Rack.mass", 10);
    m->dWhl = iGetDblOpt(inf, "Steering.Wheel.d", 1);
    m->dRack = iGetDblOpt(inf, "Steering.Rack.d", 50);
    const int steerByTorque = iGetIntOpt(inf, "Steering.SteerByTorque", 1);
    if (counts.grew())
        return nullptr;
    Steering.WhlAng = cfg->Ang;
    Steering.L.q = Steering.R.q =
        m->Rack2StWhl.Mode != 0 ? LMEval(m->Rack2StWhl.Angle2Q, cfg->Ang) : cfg->Ang * m->iSteer2q;
    cfg->SInputKind = SteerInput_AngleAndTorque;
    cfg->PrefByDriver = steerByTorque;
    return m.release();
}

double rackFromAngle(const GenTorque *m, double ang)
{
    return m->Rack2StWhl.Mode != 0 ? LMEval(m->Rack2StWhl.Angle2Q, ang) : m->iSteer2q * ang;
}

// Force of the end stops on the rack beyond its travel.
double endStopForce(double q, double qp, double qMin, double qMax)
{
    // A stiff spring with a damper: 1 mm beyond qMax at rest gives -1000 N, and moving outwards at
    // 0.05 m/s adds another -500 N. Within the travel the force is zero.
    if (q < qMin)
        return -1000000 * (q - qMin) - 10000 * qp;
    if (q > qMax)
        return -1000000 * (q - qMax) - 10000 * qp;
    return 0;
}

int genTorque_Calc(void *inst, tSteering_IF *IF, double dt)
{
    auto *m = static_cast<GenTorque *>(inst);
    // The ratio follows the wheel angle found on entry, which in torque mode is the one the
    // previous step wrote. iSteer2q and Ratio must change together, as the equations below use
    // both.
    if (m->Rack2StWhl.Mode != 0) {
        m->iSteer2q = LMEval(m->Rack2StWhl.Angle2Ratio, IF->WhlAng);
        m->Ratio = 1 / m->iSteer2q;
    }
    IF->L.iSteer2q = IF->R.iSteer2q = m->iSteer2q;

    // During a model check the check's own mode decides and the simulation phase is not consulted;
    // in other runs the rack is held while idle.
    const bool held = modelCheckRun() ? modelCheckAssist() == kMC_Held : simPhase() == SP_Idle;
    if (held) {
        // The rack is held where the wheel angle puts it, and goes on from there once released.
        m->q = rackFromAngle(m, IF->WhlAng);
        m->qp = m->qpp = 0;
        IF->L.q = IF->R.q = m->q;
        IF->L.qp = IF->R.qp = IF->L.qpp = IF->R.qpp = 0;
        return 0;
    }
    if (IF->SteerBy == SteerBy_None)
        return 0;

    const double mass = m->Mass + IF->L.Inert + IF->R.Inert;
    const double Fs = endStopForce(m->q, m->qp, m->qMin, m->qMax);
    // This holds for torque mode, where WhlTrq is an input. In angle mode WhlTrq is a result, and
    // the value is overwritten once that is known.
    IF->AssistTrqCol = m->AmpM1 * IF->WhlTrq;
    const double Tc = IF->AssistTrqCol + IF->AssistTrqCol_Ext;
    const double Tp = IF->AssistTrqPin + IF->AssistTrqPin_Ext;
    const double Fa = IF->CfgIF->PosSign * (IF->AssistFrc + IF->AssistFrc_Ext);
    const double Fr = IF->L.Frc + IF->R.Frc;

    if (IF->SteerBy == SteerBy_Torque) {
        m->qpp = (m->Ratio * (IF->WhlTrq + Tc + Tp - m->dWhl * IF->WhlAngVel) + Fr + Fs - m->dRack * m->qp + Fa) / mass;
        if (!modelCheckRackLock()) {
            // Velocity moves first and position then uses the new velocity (semi-implicit Euler);
            // the explicit form would feed energy into the stiff end stops. A locked rack skips
            // both lines but still reports qpp.
            m->qp += m->qpp * dt;
            m->q += m->qp * dt;
        }
        IF->WhlAng = m->Rack2StWhl.Mode != 0 ? LMEval(m->Rack2StWhl.Q2Angle, m->q) : m->Ratio * m->q;
        IF->WhlAngVel = m->Ratio * m->qp;
        IF->WhlAngAcc = m->Ratio * m->qpp;
    } else {
        m->q = rackFromAngle(m, IF->WhlAng);
        m->qp = m->iSteer2q * IF->WhlAngVel;
        m->qpp = m->iSteer2q * IF->WhlAngAcc;
        // The torque the driver must apply is amplified as in torque mode: it carries 1/Amplify of
        // what the rack needs beyond the other assistance, and its column assist the rest.
        const double need = m->dWhl * IF->WhlAngVel + m->iSteer2q * (mass * m->qpp - Fa - Fs - Fr + m->dRack * m->qp) -
                            IF->AssistTrqCol_Ext - Tp;
        const double amplify = 1 + m->AmpM1;
        // A need of 6 Nm with Amplify 3 splits into 2 Nm from the driver and 4 Nm of column
        // assist. With Amplify 0 there is no quotient, so the driver carries the whole need and
        // the assist is 0.
        IF->WhlTrq = amplify != 0 ? need / amplify : need;
        IF->AssistTrqCol = amplify != 0 ? m->AmpM1 * IF->WhlTrq : 0;
    }
    IF->L.q = IF->R.q = m->q;
    IF->L.qp = IF->R.qp = m->qp;
    IF->L.qpp = IF->R.qpp = m->qpp;
    IF->WhlTrqStatic = m->iSteer2q * (IF->L.Frc + IF->R.Frc);
    return 0;
}

} // namespace

extern "C" {

int Steering_Register_Dummy(void)
{
    return registerKind("Dummy", 0, 0, dummy_New, dummy_Calc, nullptr, nullptr);
}

int Steering_Register_GenAngle(void)
{
    auto del = [](void *m) { genAngle_Delete(static_cast<GenAngle *>(m)); };
    const int rc = registerKind("Classic", 0, 0, genAngle_New, genAngle_Calc, del, nullptr);
    const int rc2 = registerKind("GenAngle", 0, 0, genAngle_New, genAngle_Calc, del, nullptr);
    // Both names are registered even when the first one fails; the first failure is then the
    // result returned.
    return rc < 0 ? rc : rc2;
}

int Steering_Register_GenTorque(void)
{
    auto del = [](void *m) { genTorque_Delete(static_cast<GenTorque *>(m)); };
    return registerKind("GenTorque", 1, 1, genTorque_New, genTorque_Calc, del, nullptr);
}

} // extern "C"
