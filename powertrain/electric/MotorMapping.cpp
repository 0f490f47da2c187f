// MotorMapping.cpp — the traction motor kind "Mapping": motor and generator torque limits over
// speed (constant torque up to a corner speed and constant power above it, or a table), a viscous
// friction, a first-order build-up of the load command, the inertia reflected through its ratio
// and an efficiency per side, constant or from a map over normalised speed and torque.
#include "PTPriv.h"

#include "DTPriv.h"

#include "LinMap.h"
#include "LinMap2D.h"
#include "Log.h"
#include "MapData.h"
#include "MapUtils.h"
#include "ParamGet.h"
#include "SimCore.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Turns a load command and a shaft speed into the shaft torque, inertia and electrical power of a
// motor. mapping_New reads the keys and has valueCurve or tableCurve sample a torque limit for
// each side; both end in buildCurves. mapping_Calc then steps that instance: it filters the load,
// picks the motor or generator side, scales that side's friction curve by the load and applies the
// efficiency. Speeds and torques kept in tMotor_Mapping are machine-side, so they pass through
// Ratio on the way in and out.
constexpr const char *kMsg = "PowerTrain.Motor Mapping";
// Below this an efficiency map corner (often 0) would make the drawn power infinite.
constexpr double kEtaMin = 1e-3;

// Limits of one side, motor or generator. rotv_max and Trq_max also scale the axes of the
// efficiency map in mapping_Calc, so both forms of the limit have to set them. The table form
// leaves rotv_ref at 0.
struct tMotor_TrqLim {
    double Pwr_max = 0;           // W
    double Trq_max = 0;           // Nm
    double rotv_max = 0;          // rad/s
    double rotv_ref = 0;          // rad/s, corner speed of the value form
    tLinMap *Curve = nullptr;     // machine torque over machine speed
    tLinMap *CurveFric = nullptr; // the same with the friction
};

// The null defaults matter: mapping_Delete may get a half-built instance, and efficiency
// recognises a failed map by its pointer still being null.
struct tMotor_Mapping {
    double I = 0; // kgm^2 at the shaft
    double Ratio = 1;
    double tBuildUp = 0; // s
    double Fric = 0;     // Nm s/rad, machine side
    tMotor_TrqLim Mot, Gen;
    double Mot_Eta = 1;
    tLinMap2D *Mot_EtaMap = nullptr;
    double Gen_Eta = 1;
    tLinMap2D *Gen_EtaMap = nullptr;
    double Load = 0;        // filtered load
    double rotv = 0;        // rad/s, machine side
    double Trq = 0;         // Nm, machine-side air-gap torque
    double Eta = 1;         // last efficiency
    bool EtaWarned = false; // the floor of the motor efficiency was reported
};

void mapping_Delete(tMotor_Mapping *m)
{
    if (m == nullptr)
        return;
    for (tMotor_TrqLim *s : {&m->Mot, &m->Gen}) {
        LMDelete(s->Curve);
        LMDelete(s->CurveFric);
    }
    LM2DDelete(m->Mot_EtaMap);
    LM2DDelete(m->Gen_EtaMap);
    delete m;
}

bool positiveKey(pt::KindParams &p, const char *name, double def, double &out)
{
    // The sign is dropped, so -200 is taken as 200 and zero is refused. Trq_max and Ratio are read
    // this way because both are divisors later.
    out = std::fabs(p.dblOpt(name, def));
    if (out == 0) {
        p.error("%s must be positive and non zero", p.key(name).c_str());
        return false;
    }
    return true;
}

// Builds the curve and its friction form (added on the motor side, taken off on the generator
// side); false after the message, which names the table key of the table form.
bool buildCurves(pt::KindParams &p, tMotor_TrqLim &s, std::vector<float> &x, std::vector<float> &y, double fric,
                 bool motor, const std::string &tableKey)
{
    const int n = (int)x.size();
    const bool table = !tableKey.empty();
    s.Curve = LMInit(x.data(), y.data(), n, 0);
    if (s.Curve == nullptr) {
        if (table)
            p.error("%s: can't initialize map '%s'", kMsg, tableKey.c_str());
        else
            p.error("%s: can't initialize torque map", kMsg);
        return false;
    }
    // y is changed in place, so the plain curve has to be built before this loop. With Fric 0.0003
    // at 250 rad/s a motor limit of 200 Nm becomes 200.075 Nm; mapping_Calc takes the 0.075 Nm off
    // again, which leaves exactly the plain limit at full load.
    for (int k = 0; k < n; k++)
        y[k] = (float)(y[k] + (motor ? fric : -fric) * x[k]);
    s.CurveFric = LMInit(x.data(), y.data(), n, 0);
    if (s.CurveFric == nullptr) {
        if (table)
            p.error("%s: can't initialize map with friction '%s'", kMsg, tableKey.c_str());
        else
            p.error("%s: can't initialize torque map with friction", kMsg);
        return false;
    }
    return true;
}

// x / scale, 0 for a scale that is not positive (a curve of one point at standstill).
double normed(double x, double scale)
{
    return scale > 0 ? x / scale : 0;
}

bool valueCurve(pt::KindParams &p, const std::string &side, tMotor_TrqLim &s, double fric, bool motor)
{
    s.Pwr_max = std::fabs(p.dblOpt((side + "Pwr_max").c_str(), 50)) * 1000;
    if (!positiveKey(p, (side + "Trq_max").c_str(), 200, s.Trq_max))
        return false;
    s.rotv_max = std::fabs(p.dblOpt((side + "rotv_max").c_str(), 7000)) * pt::kRpm2RadS;
    // With the defaults, 50 kW over 200 Nm puts the corner at 250 rad/s, about 2387 rpm.
    s.rotv_ref = s.Pwr_max / s.Trq_max;
    std::vector<float> x(100), y(100);
    x[0] = 0;
    // The motor has its full torque from standstill, while the generator starts at 0 and reaches
    // full torque at Gen.rotv_Trq_max.
    y[0] = motor ? (float)s.Trq_max : 0;
    if (motor) {
        x[1] = (float)(0.5 * s.rotv_ref);
    } else {
        const double rotvTrqMax = std::fabs(p.dblOpt("Gen.rotv_Trq_max", 200)) * pt::kRpm2RadS;
        // The generator's rise has to end before constant power begins, otherwise x[1] would lie
        // above x[2], which is the reference speed.
        if (s.rotv_ref < rotvTrqMax) {
            p.error("%s: generator speed for maximum torque=%g rpm must be smaller than the reference speed=%g rpm",
                    kMsg, rotvTrqMax * pt::kRadS2Rpm, s.rotv_ref * pt::kRadS2Rpm);
            return false;
        }
        x[1] = (float)rotvTrqMax;
    }
    y[1] = (float)s.Trq_max;
    const double step = (s.rotv_max - s.rotv_ref) / 95;
    for (int k = 2; k <= 97; k++) {
        // k = 2 lands on the corner speed and k = 97 on rotv_max, hence 95 steps for 96 points.
        // With the defaults a step is about 5.08 rad/s and the torque falls from 200 Nm to about
        // 68.2 Nm at 733 rad/s.
        const double w = s.rotv_ref + (k - 2) * step;
        x[k] = (float)w;
        y[k] = (float)(s.Pwr_max / w);
    }
    // Torque runs out to 0 between rotv_max and 1.1 times that speed; the second zero point makes
    // the last segment of the plain curve flat.
    x[98] = (float)(1.1 * s.rotv_max);
    x[99] = (float)(1.1 * s.rotv_max + 1.04719755);
    y[98] = y[99] = 0;
    return buildCurves(p, s, x, y, fric, motor, "");
}

bool tableCurve(pt::KindParams &p, const std::string &side, tMotor_TrqLim &s, double fric, bool motor)
{
    const std::string name = side + "TrqMap";
    const std::string key = p.key(name.c_str());
    pt::Table<double> t = p.tableOpt(name.c_str(), 2);
    if (!t || t.rows < 1) {
        p.error("%s: can't initialize map '%s'", kMsg, key.c_str());
        return false;
    }
    if (t.col(0)[0] != 0) {
        p.error("%s: first rotation value in map '%s' must be zero", kMsg, key.c_str());
        return false;
    }
    const double amplify = p.dblOpt((name + ".Amplify").c_str(), 1);
    const int n = t.rows;
    std::vector<float> x((size_t)n + 2), y((size_t)n + 2);
    s.Trq_max = 0;
    for (int k = 0; k < n; k++) {
        x[k] = (float)(t.col(0)[k] * pt::kRpm2RadS);
        const double trq = t.col(1)[k] * amplify;
        // The first row may hold zero torque, as a generator can have at standstill. The negated
        // comparison also refuses NaN.
        if (k > 0 && !(trq > 0)) {
            p.error("%s: motor/generator torque must be positive and non zero", kMsg);
            return false;
        }
        y[k] = (float)trq;
        s.Trq_max = std::max(s.Trq_max, trq);
    }
    const double last = x[n - 1];
    x[n] = (float)(1.1 * last);
    x[n + 1] = (float)(1.1 * last + 1.04719755);
    y[n] = y[n + 1] = 0;
    s.rotv_max = last;
    // The two maxima may belong to different rows, so this product need not be the power of any
    // single row.
    s.Pwr_max = s.Trq_max * s.rotv_max;
    return buildCurves(p, s, x, y, fric, motor, key);
}

bool efficiency(pt::KindParams &p, const std::string &side, double &eta, tLinMap2D *&map)
{
    const char *kind = p.strOpt((side + "EtaKind").c_str(), "Value");
    // Any kind other than "Map", a null one included, means the constant efficiency.
    if (kind == nullptr || std::string(kind) != "Map") {
        eta = p.dblOpt((side + "Eta").c_str(), 1);
        return true;
    }
    const std::string name = side + "EtaMap";
    const std::string key = p.key(name.c_str());
    std::unique_ptr<char *, decltype(&std::free)> lines(iGetTxtOpt(p.inf, key.c_str()), &std::free);
    tMData *md = nullptr;
    if (lines != nullptr && lines.get()[0] != nullptr)
        md = GetAquiMap2D_f(lines.get(), key.c_str(), "normed rotation", "normed torque", "efficiency", 1, 1,
                            p.dblOpt((name + ".Amplify").c_str(), 1), 0.001);
    if (md != nullptr) {
        map = LM2DInitMD(md, 1, 1);
        MDataDelete_f(md);
    }
    // One test covers a missing key, text that gives no map data and a map that fails to build,
    // because map comes in as null and is set only by LM2DInitMD.
    if (map == nullptr) {
        p.error("%s: can't initialize efficiency map '%s'", kMsg, key.c_str());
        return false;
    }
    return true;
}

void *mapping_New(tInfos *inf, tPTMotor_CfgIF *cfg, const char *kindKey, const char *machineName)
{
    if (!pt::kindVersionOk(inf, ModelClass_PTMotor, kindKey))
        return nullptr;
    // With this deleter each early return below also frees the curves and maps built so far.
    std::unique_ptr<tMotor_Mapping, decltype(&mapping_Delete)> m(new tMotor_Mapping{}, &mapping_Delete);
    const std::string name = machineName != nullptr ? machineName : "";
    // The name becomes part of the keys: "ISG" reads "PowerTrain.MotorISG.Ratio", an empty name
    // "PowerTrain.Motor.Ratio".
    pt::KindParams p(inf, "PowerTrain.Motor" + name + ".");
    m->tBuildUp = std::fabs(p.dblOpt("tBuildUp", 0.01));
    const double I = std::fabs(p.dblOpt("I", 0.01));
    m->Fric = std::fabs(p.dblOpt("Fric", name == "ISG" ? 0.0001 : 0.0003));
    if (!positiveKey(p, "Ratio", 1, m->Ratio))
        return nullptr;
    // Inertia is reflected with the square of the ratio: 0.01 kgm^2 behind a ratio of 3 counts as
    // 0.09 kgm^2 at the shaft.
    m->I = m->Ratio * m->Ratio * I;
    auto isMap = [&p](const char *key) {
        const char *v = p.strOpt(key, "Value");
        return v != nullptr && std::string(v) == "Map";
    };
    const bool motOk = isMap("Mot.TrqKind") ? tableCurve(p, "Mot.", m->Mot, m->Fric, true)
                                            : valueCurve(p, "Mot.", m->Mot, m->Fric, true);
    if (!motOk)
        return nullptr;
    const bool genOk = isMap("Gen.TrqKind") ? tableCurve(p, "Gen.", m->Gen, m->Fric, false)
                                            : valueCurve(p, "Gen.", m->Gen, m->Fric, false);
    if (!genOk || !efficiency(p, "Mot.", m->Mot_Eta, m->Mot_EtaMap) ||
        !efficiency(p, "Gen.", m->Gen_Eta, m->Gen_EtaMap) || !p.ok())
        return nullptr;
    const char *level = p.strOpt("VoltageLevel", "LV");
    const std::string lv = level != nullptr ? level : "";
    // cfg is first written here, after the checks, so a failed creation leaves it as it was. Level
    // texts other than "HV1" and "HV2" count as LV.
    cfg->Level = lv == "HV1" ? PTLevel_HV1 : lv == "HV2" ? PTLevel_HV2 : PTLevel_LV;
    cfg->Ratio = m->Ratio;
    // The instance keeps ownership of both maps, so these pointers end with mapping_Delete. The
    // maps run over machine speed, whereas the two speed limits below are converted to the shaft.
    cfg->MotTrqMap = m->Mot.Curve;
    cfg->GenTrqMap = m->Gen.Curve;
    cfg->rotv_Mot_max = m->Mot.rotv_max / m->Ratio;
    cfg->rotv_Gen_max = m->Gen.rotv_max / m->Ratio;
    return m.release();
}

int mapping_Calc(tMotor_Mapping *m, tPTMotor_IF *IF, double dt)
{
    const double tau = m->tBuildUp + dt;
    // With tBuildUp 0.01 s and dt 0.001 s each step closes 1/11 of the gap to the command. A
    // tBuildUp of 0 follows the command at once, and the test on tau avoids 0/0 when dt is 0 too.
    m->Load = tau > 0 ? m->Load + (IF->Load - m->Load) * dt / tau : IF->Load;
    const double L = m->Load;
    // Load and speed of the same sign mean motoring. The 0.5 rad/s band keeps the motor curve
    // during a slight roll against the load: at -0.3 rad/s the default generator curve would offer
    // only about 2.9 Nm instead of 200 Nm.
    const bool motor = (L >= 0 && IF->rotv >= -0.5) || (L < 0 && IF->rotv < 0.5);
    const double w = IF->rotv * m->Ratio;
    const double aw = std::fabs(w);
    const tMotor_TrqLim &side = motor ? m->Mot : m->Gen;
    // Without voltage the air-gap torque is 0, but the friction in the shaft torque below still
    // acts.
    const double T = IF->Voltage <= 0 ? 0 : L * LMEval(side.CurveFric, aw);
    m->rotv = w;
    m->Trq = T;
    if (motor) {
        double eta = m->Mot_EtaMap != nullptr
                         ? LM2DEval(m->Mot_EtaMap, normed(aw, m->Mot.rotv_max), normed(std::fabs(T), m->Mot.Trq_max))
                         : m->Mot_Eta;
        // The negated comparison catches NaN as well as small and negative values. Only this side
        // divides by the efficiency, so only it needs the floor; the flag limits the warning to
        // one per instance.
        if (!(eta >= kEtaMin)) {
            if (!m->EtaWarned) {
                LogWarnF(EC_Sim, "%s: motor efficiency %g taken as %g", kMsg, eta, kEtaMin);
                m->EtaWarned = true;
            }
            eta = kEtaMin;
        }
        m->Eta = eta;
        // At 100 rad/s, 100 Nm and an efficiency of 0.9 the motor draws about 11111 W.
        IF->PwrElec = w * T / eta;
    } else {
        m->Eta = m->Gen_EtaMap != nullptr
                     ? LM2DEval(m->Gen_EtaMap, normed(aw, m->Gen.rotv_max), normed(std::fabs(T), m->Gen.Trq_max))
                     : m->Gen_Eta;
        // Here the efficiency multiplies: 100 rad/s, -100 Nm and 0.9 give -9000 W, the negative
        // sign meaning power fed back.
        IF->PwrElec = m->Eta * w * T;
    }
    IF->Inert = m->I;
    IF->Trq = (T - m->Fric * w) * m->Ratio;
    return 0;
}

} // namespace

extern "C" int Motor_Register_Mapping(void)
{
    return pt::registerComponentKind(ModelClass_PTMotor, "Mapping", 1, 0, true, PTOp_Slot8,
                                     {pt::kindOp(PTOp_New, mapping_New),
                                      pt::kindOp(PTOp_Calc, pt::onInstance<mapping_Calc>),
                                      pt::kindOp(PTOp_Delete, pt::onInstance<mapping_Delete>)});
}
