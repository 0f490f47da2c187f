// SteerPfeffer.cpp — the detailed steering kind "Pfeffer": its parameters (ratio, rack, mesh, Hardy
// disc, torsion bar with its map, torque sensor, column, friction and dampers), the start state, the
// quantities and the life cycle of an instance. The step is in SteerPfefferCalc.cpp, the joint in
// SteerPfefferColumn.cpp and the power assistance in SteerPfefferAssist.cpp.
#include "SteerPfefferPriv.h"

#include "DataDict.h"
#include "MapData.h"
#include "MapUtils.h"
#include "ParamGet.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

namespace steer::pf {

// The plain getters hand def to the lookup and count no error; range checks and error counting are
// done by positive(), notNegative() and limits().
double Params::num(const std::string &key, double def) const
{
    return iGetDblOpt(inf_, key.c_str(), def);
}

int Params::integer(const std::string &key, int def) const
{
    return iGetIntOpt(inf_, key.c_str(), def);
}

const char *Params::str(const std::string &key, const char *def) const
{
    const char *s = iGetStrOpt(inf_, key.c_str(), def);
    // A null from the lookup is replaced by def, so callers that build a std::string from the
    // result need only pass a def that is not null.
    return s != nullptr ? s : def;
}

// def is in the unit of the key and is scaled like a read value, whereas fallback is already in
// the internal unit and is returned as it stands. For the torsion bar's k_max the default 200
// times 1 / kDeg gives 11459.156, the number passed as fallback. The fallback only lets reading go
// on, because pfeffer_New gives up once errors() is above zero.
double Params::positive(const std::string &key, double def, double fallback, double scale)
{
    const double v = num(key, def);
    if (v > 0)
        return v * scale;
    error("Steer Pfeffer: parameter '%s' must be positive and non zero", key.c_str());
    return fallback;
}

// Zero passes here, so a stiffness or a friction can be set to 0. Values the assistance code
// divides by, such as OilDensity, MotorI and RCBN_Ratio, go through positive() instead.
double Params::notNegative(const std::string &key, double def, double fallback, double scale)
{
    const double v = num(key, def);
    if (v >= 0)
        return v * scale;
    error("Steer Pfeffer: parameter '%s' must be positive", key.c_str());
    return fallback;
}

// Both limits come back as magnitudes. The entry "60 80" gives neg 60 and pos 80, and the single
// number -60 gives 60 for both. No amplification is applied here; callers multiply by FricAmp
// themselves.
void Params::limits(const std::string &key, double def, double &neg, double &pos)
{
    neg = pos = def;
    double v[2] = {0, 0};
    int n = 0;
    const int rc = iGetTableOpt(inf_, key.c_str(), v, 2, 1, &n);
    if (rc == 0 && n >= 1) {
        neg = std::fabs(v[0]);
        pos = std::fabs(n == 2 ? v[1] : v[0]);
    } else if (rc != 1 || iEntryHasValue(inf_, key.c_str())) {
        error("Steer Pfeffer: parameter '%s' takes one or two numbers", key.c_str());
    }
}

void Params::error(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    LogVariadic(LogKind_Err, EC_Init, format, ap);
    va_end(ap);
    // The count is what makes pfeffer_New fail later. Code that logs with LogErrF does not raise
    // it and has to return false instead.
    errors_++;
}

// Builds a map over velocity and a second axis from a text entry. Null means failure in each case,
// and noText tells a missing or empty text from one that could not be turned into a map, so that
// callers can word their message. The caller owns the returned map.
tLinMap2D *textMap2D(Params &p, const std::string &key, const char *title, const char *x2Name, const char *zName,
                     double x2Scale, double zScale, bool (*adjust)(tMData *md), bool &noText)
{
    std::unique_ptr<char *, decltype(&std::free)> lines(iGetTxtOpt(p.inf(), key.c_str()), &std::free);
    noText = lines == nullptr || lines.get()[0] == nullptr;
    if (noText)
        return nullptr;
    tMData *md = GetAquiMap2D_f(lines.get(), title, "velocity", x2Name, zName, 0.2777777777777778, x2Scale,
                                zScale * p.num(key + ".Amplify", 1), 0.01);
    if (md == nullptr)
        return nullptr;
    // adjust sees the data after scaling and before the map is built, so it can change values in
    // place or refuse them. md is deleted on both paths.
    tLinMap2D *map = adjust(md) ? LM2DInitMD(md, 1, 1) : nullptr;
    MDataDelete_f(md);
    return map;
}

} // namespace steer::pf

namespace {

using namespace steer;
using namespace steer::pf;

Pfeffer placeholder; // home of the quantities while no instance exists

void deleteInstance(Pfeffer *m)
{
    if (m == nullptr)
        return;
    // The dictionary holds pointers into the instance, so the quantities are declared again on the
    // placeholder before the memory goes. TS_Active and PAMKind are copied first because they
    // decide which names are declared. An instance that failed in New has QuantsDeclared at 0 and
    // leaves the placeholder alone.
    if (m->QuantsDeclared) {
        placeholder = Pfeffer{};
        placeholder.TS_Active = m->TS_Active;
        placeholder.PAMKind = m->PAMKind;
        declQuants(placeholder);
    }
    m->Rack2StWhl.free();
    LM2DDelete(m->TBMap);
    LMDelete(m->Col.Curve);
    deleteAssist(*m);
    delete m;
}

using PfefferPtr = std::unique_ptr<Pfeffer, decltype(&deleteInstance)>;

// Torsion-bar stiffness: one number, or a map of torque over vehicle speed and twist.
bool torsionBarStiffness(Pfeffer &m, Params &p)
{
    const std::string key = "Steering.Mech.TorsBar.k";
    // The marker tells "no number given" from a real value, so -999 itself also leads to the map
    // branch. Other values that are not positive are reported as errors.
    const double marker = -999;
    const double k = p.num(key, marker);
    if (k != marker) {
        m.TB_k = k > 0 ? k / kDeg : 114.59156243991106;
        if (!(k > 0))
            p.error("Steer Pfeffer: parameter '%s' must be positive and non zero", key.c_str());
        // True is returned even after a bad number: the error is counted, the remaining parameters
        // are still read, and New fails at its end. The default stiffness stands in meanwhile, 2 /
        // kDeg = 114.59.
        return true;
    }
    auto twistFromZero = [](tMData *md) {
        // The comparison with zero is exact, and only the first twist value is tested. An empty
        // axis passes this test.
        if (MDataX2GetDim_f(md) > 0 && MDataX2GetVal_f(md, 0) != 0) {
            LogErrF(EC_Init, "Steer Pfeffer: torsion bar angle of torsion bar map must begin with zero");
            return false;
        }
        return true;
    };
    bool noText = false;
    m.TBMap = textMap2D(p, key, "Steer Pfeffer torsion bar map", "torsion bar angle", "torsion bar torque", kDeg, 1,
                        twistFromZero, noText);
    if (m.TBMap == nullptr) {
        LogErrF(EC_Init, "Steer Pfeffer: can't initialize torsion bar map '%s'", key.c_str());
        return false;
    }
    return true;
}

// Shared by torsion bar and column. fricAmp scales the stiffness and both limits alike, so the
// deflection at which the limit is reached stays the same: 7000 and 0.2 with a factor of 2 become
// 14000 and 0.4.
void friction(ESF &f, Params &p, const std::string &pre, const char *kName, double kDef, const char *limName,
              double limDef, double fricAmp, double cP)
{
    const double k = p.notNegative(pre + kName, kDef, kDef, fricAmp);
    double neg = 0, pos = 0;
    p.limits(pre + limName, limDef, neg, pos);
    f.init(k, neg * fricAmp, pos * fricAmp, cP);
}

// The mechanical parameters in the order of their keys; false when New must end at once.
bool readMechanics(Pfeffer &m, Params &p, int &steerByTorque)
{
    // Must be read first, since every friction below is multiplied by it. newElectric uses it too,
    // and newHydraulic needs RackTravel, so this function has to run before newAssist.
    m.FricAmp = p.notNegative("Steering.Mech.Fric.Amplify", 1, 1);
    const std::string rack = "Steering.Mech.Rack.";
    m.RackMass = p.positive(rack + "mass", 3, 3);
    m.RackTravel = p.positive(rack + "travel", 0.08, 0.08);
    const double rackK = p.notNegative(rack + "Fric.k", 8000000, 8000000, m.FricAmp);
    const double cP = p.notNegative(rack + "Fric.cP", 13, 0.00013, 0.00001);
    double neg = 0, pos = 0;
    p.limits(rack + "Fric.F_max", 75, neg, pos);
    m.RackFric.init(rackK, neg * m.FricAmp, pos * m.FricAmp, cP);
    Init_PseudoTanH(&m.RackDamp, p.positive(rack + "Damp.c", 550, 550), p.positive(rack + "Damp.F_max", 25, 25));
    m.MeshK = p.positive("Steering.Mech.Mesh.k", 4000000, 4000000);
    m.HardyK = p.positive("Steering.Mech.HardyD.k", 3, 171.8873436598666, 1 / kDeg);

    const std::string tb = "Steering.Mech.TorsBar.";
    if (!torsionBarStiffness(m, p))
        return false;
    m.TB_kMax = p.positive(tb + "k_max", 200, 11459.156243991105, 1 / kDeg);
    m.TB_d = p.notNegative(tb + "d", 0.6, 0.6);
    m.TB_TwistMax = p.positive(tb + "TwistAng_max", 5, 0.08726645999999999, kDeg);
    friction(m.TBFric, p, tb, "Fric.k", 7000, "Fric.M_max", 0.01, m.FricAmp, 0);

    const std::string ts = "Steering.Mech.TorqSens.";
    m.TS_Active = p.integer(ts + "Active", 0);
    m.TS_Gain = p.num(ts + "Gain", 1);
    m.TS_Offset1 = p.num(ts + "Offset1", 0);
    m.TS_Offset2 = p.num(ts + "Offset2", 0);

    const std::string col = "Steering.Mech.Column.";
    m.ColI = p.positive(col + "I", 0.026, 0.026);
    m.ColK = p.positive(col + "k", 12, 687.5493746394664, 1 / kDeg);
    m.ColIim = p.positive(col + "I_im", 0.001, 0.001);
    Init_PseudoTanH(&m.ColDamp, p.positive(col + "Damp.c", 0.06, 0.06), p.positive(col + "Damp.M_max", 0.1, 0.1));
    friction(m.ColFric, p, col, "Fric.k", 7000, "Fric.M_max", 0.2, m.FricAmp, 0);
    if (!newNonUniform(m, p))
        return false;
    // Handed back through the reference rather than kept in the instance, because pfeffer_New only
    // passes it on to cfg->PrefByDriver.
    steerByTorque = p.integer("Steering.Mech.SteerByTorque", 1);
    return true;
}

void *pfeffer_New(tInfos *inf, tSteering_CfgIF *cfg, const char *kindKey)
{
    const NewErrors counts;
    const char *kind = kindString(inf, kindKey, 0, 1);
    if (kind == nullptr)
        return nullptr;
    // The deleter is deleteInstance, so each early return below also releases the maps and curves
    // read so far. Pfeffer{} value-initializes the instance.
    PfefferPtr mp(new (std::nothrow) Pfeffer{}, &deleteInstance);
    if (mp == nullptr)
        return nullptr;
    Pfeffer &m = *mp;
    SteerPfeffer = 0;
    std::snprintf(m.Prefix, sizeof m.Prefix, "Steering %s", kind);

    Params p(inf);
    int ratioErrors = 0;
    // False ends New at once, while problems counted in ratioErrors are held until the parameters
    // have been read, so that their messages appear as well.
    if (!readTorqueKindRatio(inf, m.Prefix, cfg->PosSign, m.Rack2StWhl, m.Ratio, ratioErrors))
        return nullptr;
    m.iSteer2q = 1 / m.Ratio;

    int steerByTorque = 1;
    if (!readMechanics(m, p, steerByTorque) || !newAssist(m, p))
        return nullptr;
    m.dUpp = m.dLow = m.TB_d;
    if (tInfos *tr = testRunParams())
        InfoSetStr(tr, "Driver.MultiStep", "1");
    // Three sources are joined here: the ratio reader, the checked getters and counts, which was
    // created before the first read. No start state is computed and no quantity declared unless
    // all three are clear.
    if (ratioErrors > 0 || p.errors() > 0 || counts.grew())
        return nullptr;

    // The start state follows the chain from steering wheel to rack, with no twist and no speed.
    // With a constant Ratio of 100 and a LowAng of 0.5, q becomes 0.005 and PinAng 0.5 again. With
    // a map, PinAng is read back from q, so that the pair agrees with Q2Angle.
    m.WAng = m.UppAng = cfg->Ang;
    Steering.WhlAng = cfg->Ang;
    m.Col.calc(m.UppAng, 0, 0);
    m.q = m.Rack2StWhl.Mode != 0 ? LMEval(m.Rack2StWhl.Angle2Q, m.Col.LowAng) : m.Col.LowAng * m.iSteer2q;
    m.PinAng = m.Rack2StWhl.Mode != 0 ? LMEval(m.Rack2StWhl.Q2Angle, m.q) : m.Ratio * m.q;
    Steering.L.q = Steering.R.q = m.q;
    // Needs UppAng, PinAng and q, so it can only follow the lines above.
    startAssist(m);

    declQuants(m);
    cfg->SInputKind = SteerInput_AngleAndTorque;
    cfg->PrefByDriver = steerByTorque;
    // Nothing can fail after declQuants, so ownership passes to the caller here and comes back
    // through pfeffer_Delete.
    return mp.release();
}

int pfeffer_Calc(void *inst, tSteering_IF *IF, double dt)
{
    return calc(static_cast<Pfeffer *>(inst), IF, dt);
}

void pfeffer_Delete(void *inst)
{
    deleteInstance(static_cast<Pfeffer *>(inst));
}

} // namespace

namespace steer::pf {

// Binds dictionary names to fields of m, which must therefore stay at its address until the names
// are declared again on another object. deleteInstance does that with the placeholder.
void declQuants(Pfeffer &m)
{
    tDDefPrefix *p = DDefaultCreate("Steer.Pfeffer.Mech.");
    DDefMeaning("twist of the steering between the wheel and the pinion");
    DDefDouble4(p, "DeltaAng", "rad", &m.DeltaAng, DVA_None);
    DDefMeaning("rate of that twist");
    DDefDouble4(p, "DeltaAngVel", "rad/s", &m.DeltaAngVel, DVA_None);
    DDefMeaning("twist angle of the torsion bar");
    DDefDouble4(p, "Torsbar.TwistAng", "rad", &m.TwistAng, DVA_None);
    DDefMeaning("torque of the twisted torsion bar");
    DDefDouble4(p, "Torsbar.Trq_Twist", "Nm", &m.Trq_Twist, DVA_None);
    DDefMeaning("torque of the lower column's spring and damper");
    DDefDouble4(p, "Trq_LowSprDamp", "Nm", &m.Trq_LowSprDamp, DVA_None);
    DDefMeaning("torque of the upper column's spring and damper");
    DDefDouble4(p, "Trq_UppSprDamp", "Nm", &m.Trq_UppSprDamp, DVA_None);
    DDefMeaning("torque at the pinion");
    DDefDouble4(p, "Trq_Pinion", "Nm", &m.Trq_Pinion, DVA_None);
    // The sensor's names exist only while it is active, so the dictionary's contents depend on the
    // parameters. Gain and offsets are declared with DVA_VC, unlike the measured torque.
    if (m.TS_Active) {
        DDefMeaning("torque the steering's torque sensor measures");
        DDefDouble4(p, "TorqSens.Trq_Meas", "Nm", &m.Trq_Meas, DVA_None);
        DDefMeaning("gain of the torque sensor");
        DDefDouble4(p, "TorqSens.Gain", "", &m.TS_Gain, DVA_VC);
        DDefMeaning("first offset of the torque sensor");
        DDefDouble4(p, "TorqSens.Offset1", "Nm", &m.TS_Offset1, DVA_VC);
        DDefMeaning("second offset of the torque sensor");
        DDefDouble4(p, "TorqSens.Offset2", "Nm", &m.TS_Offset2, DVA_VC);
    }
    DDefMeaning("friction torque at the torsion bar");
    DDefDouble4(p, "Torsbar.Trq_Fric", "Nm", &m.TB_Trq_Fric, DVA_None);
    DDefMeaning("friction force on the rack");
    DDefDouble4(p, "Rack.Frc_Fric", "N", &m.Rack_Frc_Fric, DVA_None);
    DDefMeaning("friction torque in the steering column");
    DDefDouble4(p, "Column.Trq_Fric", "Nm", &m.Col_Trq_Fric, DVA_None);
    DDefMeaning("damping torque in the steering column");
    DDefDouble4(p, "Column.Trq_Damp", "Nm", &m.Col_Trq_Damp, DVA_None);
    DDefMeaning("angle of the upper steering column");
    DDefDouble4(p, "Column.UppAng", "rad", &m.UppAng, DVA_None);
    DDefMeaning("angle of the lower steering column");
    DDefDouble4(p, "Column.LowAng", "rad", &m.Col.LowAng, DVA_None);
    DDefMeaning("ratio of the column's universal joints, upper to lower");
    DDefDouble4(p, "Column.iUpp2Low", "", &m.Col.iUpp2Low, DVA_None);
    DDefMeaning("damping force on the rack");
    DDefDouble4(p, "Rack.Frc_Damp", "N", &m.Rack_Frc_Damp, DVA_None);
    DDefaultDelete(p);
    declAssistQuants(m);
    // Tells deleteInstance that the dictionary now points into this object.
    m.QuantsDeclared = 1;
}

} // namespace steer::pf

// The pointer pfeffer_New returns is the inst that pfeffer_Calc and pfeffer_Delete cast back to
// Pfeffer.
extern "C" int Steering_Register_Pfeffer(void)
{
    return registerKind("Pfeffer", 1, 1, pfeffer_New, pfeffer_Calc, pfeffer_Delete, nullptr);
}
