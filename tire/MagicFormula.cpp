// MagicFormula.cpp — the kinds "MF52" and "MF61": the Magic Formula around an input stage of
// their own (stand-still smoothing, relaxation with a low-speed treatment, road friction, range
// limits, low-speed turn slip), the 6.1 vertical load and effective radius from inflation pressure,
// and mirroring for data made for the other side.
#include "Tire.h"
#include "MFParams.h"

#include "DataDict.h"
#include "FastMath.h"
#include "Log.h"
#include "MathUtils.h"
#include "ParamGet.h"
#include "PathUtils.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>

namespace {

using namespace vq::tire;

struct MFTire {
    tTireHead head; // must stay first: the shell reads it through the instance
    char *propPath; // tire property file, or null
    long propModTime;
    int mirror;
    int fitType;     // 6 MF52, 61 MF61
    unsigned serial; // tells this instance apart from every other one of the program run
    MFCoef c;
    MFLoadTerms loadTerms;
    char quantPrefix[64]; // set once the quantities are declared
    // per-step state
    double Fz, Press, cz, Re; // N, bar, N/m, m
    double kappaLag, alphaLag, phiLag, phiFLag, phiT;
    MFOutput out;                     // the last step's forces and torques, which the evaluation writes in place
    double powPress, powValue;        // (p / p0)^QSY8 at the pressure powPress
    double czFor, fz0OverCz, invCzR0; // FNOMIN / cz and 1 / (cz R0) at the stiffness czFor
};

// Holds the quantities of deleted instances, so the dictionary entries stay valid.
MFTire quantDummy;

std::atomic<unsigned> lastSerial{0};

constexpr double kPa2Bar = 1e-5;

void deleteInstance(MFTire *t)
{
    if (t == nullptr)
        return;
    if (t->quantPrefix[0] != '\0') {
        tDDefPrefix *p = DDefaultCreate("%s", t->quantPrefix);
        DDefMeaning("peak longitudinal force of the Magic Formula at the present load (its D factor)");
        DDefDouble4(p, "Dx", "N", &quantDummy.out.Dx, DVA_None);
        DDefMeaning("peak lateral force of the Magic Formula at the present load (its D factor)");
        DDefDouble4(p, "Dy", "N", &quantDummy.out.Dy, DVA_None);
        if (t->c.v61) {
            DDefMeaning("inflation pressure the tire's MF 6.1 pressure terms use");
            DDefDouble4(p, "Press", "bar", &quantDummy.Press, DVA_IO_In);
        }
        DDefaultDelete(p);
    }
    TireTool_Delete(t->head.Tool);
    std::free(t->propPath);
    std::free(t);
}

struct InstanceDeleter {
    void operator()(MFTire *t) const { deleteInstance(t); }
};

inline double sq(double x)
{
    return x * x;
}

// Time constant of a relaxation length at the speed |vx|.
double relaxTime(const MFCoef &c, double s, double avx)
{
    if (!c.rampOn)
        return s / std::max(avx, c.vSwitch);
    if (avx > c.vSwitch)
        return s / avx;
    if (avx > c.vZero)
        return c.tZero + (s / c.vSwitch - c.tZero) * (avx - c.vZero) / (c.vSwitch - c.vZero);
    return c.tZero;
}

// First-order lag of x with the relaxation length s; without a positive length x passes. gain
// (when given) is how the result moves with x in this step. The lag fades out with the weight of
// the stand-still slip in x (standStillWeight).
double relax(const MFCoef &c, double x, double &lag, double s, double avx, double dt, bool reset, double standstill,
             double *gain = nullptr)
{
    if (reset || !(s > 0)) {
        lag = x;
        if (gain != nullptr)
            *gain = 1;
        return x;
    }
    const double tau = relaxTime(c, s, avx);
    double g = tau + dt > 0 ? dt / (tau + dt) : 0;
    g += standstill * (1 - g);
    lag = m_FlushTiny(lag + g * (x - lag));
    if (gain != nullptr)
        *gain = g;
    return lag;
}

} // namespace

extern "C" {

void *MagicFormula_New(tInfos *inf, const char *dir, int tireNo, int side, int twin, int version, int lowestVersion,
                       const char *kindName, const char *identTail, int fitType)
{
    const std::string label = "Tire " + std::to_string(tireNo) + " " + kindName;
    const char *ident = iGetStrOpt(inf, "FileIdent", "");
    std::string kind;
    int fileVersion;
    if (parseTireFileIdent(ident, kind, fileVersion) < 1) {
        LogErrF(EC_Init, "%s: Wrong syntax in tire kind information (FileIdent=%s)", label.c_str(), ident);
        return nullptr;
    }
    if (kind != kindName) {
        LogErrF(EC_Init, "%s: Wrong Kind (got '%s', expected '%s')", label.c_str(), kind.c_str(), kindName);
        return nullptr;
    }
    if (fileVersion != version && fileVersion != lowestVersion && fileVersion != 0) {
        LogErrF(EC_Init, "%s: Wrong version (got '%s', expected 'Velmotra-Tire-%s')", label.c_str(), ident, identTail);
        return nullptr;
    }

    std::unique_ptr<MFTire, InstanceDeleter> t(static_cast<MFTire *>(std::calloc(1, sizeof(MFTire))));
    if (!t)
        return nullptr;
    Tire_Head_Init(&t->head);
    t->fitType = fitType;
    t->serial = ++lastSerial;

    const char *propFile = iGetStrOpt(inf, "AdamsPropertyFile", "");
    PropFileNotes notes;
    if (*propFile != '\0') {
        t->propPath = locateTireDataFile(dir, propFile);
        if (t->propPath == nullptr)
            return nullptr;
        t->propModTime = PathModTime(t->propPath);
        notes = PropFileNotes(t->propPath);
        if (readPropertyFile(inf, t->propPath, notes) < 0)
            return nullptr;
    }

    KeyReader keys(inf, label);
    keys.alsoFrom(t->propPath, &notes);
    MFCoef &c = t->c;
    readMFParams(keys, c, fitType, tireNo);
    // The side the data were made for: the tire file's own word, else the property file's.
    std::string dataSide = keys.str("Side", "");
    const char *sideKey = "Side";
    if (dataSide.empty()) {
        const char *tyreSide = keys.str("Model.TYRESIDE", "");
        if (strcasecmp(tyreSide, "left") == 0 || strcasecmp(tyreSide, "right") == 0) {
            dataSide = tyreSide;
            std::transform(dataSide.begin(), dataSide.end(), dataSide.begin(),
                           [](unsigned char ch) { return char(std::tolower(ch)); });
        } else if (*tyreSide != '\0') {
            dataSide = tyreSide;
            sideKey = "Model.TYRESIDE";
        }
    }
    if (c.mode != 0) // the fit type and the use mode let the reading through
        warnUnread(keys);

    // derived values at the nominal inflation pressure
    double Rfree = c.R0, cz = c.VERTICAL_STIFFNESS;
    if (c.v61) {
        Rfree = c.Q_RE0 * c.R0;
        if (c.NOMPRES != 0)
            cz *= 1 + c.PFZ1 * (c.INFLPRES - c.NOMPRES) / c.NOMPRES;
        t->Press = c.INFLPRES * kPa2Bar;
    }
    t->cz = cz;
    t->czFor = NAN;
    if (keys.errors() > 0) {
        LogErrF(EC_Init, "%s: Initialization failed, file '%s'", label.c_str(), infoFileName(inf));
        return nullptr;
    }

    // the header from the Magic Formula data
    const double Fz0 = c.FNOMIN;
    t->Re = Rfree - Fz0 / cz * (c.FREFF + c.DREFF * std::atan(c.BREFF));
    InfoSetDbl(inf, "KinRollRadius", t->Re);
    InfoSetDbl(inf, "Radial.UnloadedRadius", Rfree);
    InfoSetDbl(inf, "Radial.Stiffness", cz);
    InfoSetDbl(inf, "Radial.Damping", c.VERTICAL_DAMPING);
    InfoSetDbl(inf, "FLoadMax", iGetDblOpt(inf, "FLoadMax", Fz0));
    InfoSetDbl(inf, "NomWidth", c.WIDTH);
    InfoSetDbl(inf, "NomRadius", Rfree);
    InfoSetDbl(inf, "AspectRatio", c.ASPECT_RATIO);
    InfoSetDbl(inf, "RimRadius", c.RIM_RADIUS);
    warnUnknownDataSide(keys, dataSide.c_str(), sideKey);
    if (Tire_New_Head(&t->head, inf, tireNo, side, twin) < 0) {
        LogErrF(EC_Init, "%s: Initialization failed", label.c_str());
        return nullptr;
    }
    t->mirror = mirrorForSide(dataSide.c_str(), side);
    t->head.Tool = TireTool_New(inf);
    if (t->head.Tool == nullptr)
        return nullptr;
    return t.release();
}

void *MagicFormula_New_52(tInfos *inf, const char *dir, int tireNo, int side, int twin)
{
    return MagicFormula_New(inf, dir, tireNo, side, twin, 3, 2, "MF52", "MF52 3", 6);
}

void *MagicFormula_New_61(tInfos *inf, const char *dir, int tireNo, int side, int twin)
{
    return MagicFormula_New(inf, dir, tireNo, side, twin, 1, 1, "MF61", "MF61 1", 61);
}

} // extern "C"

namespace {

// What one tire's step keeps from its input stage for its output stage.
struct Step {
    MFInput in;
    double kappaGain; // d kappa / d Omega of the evaluated slip
    double sgnMirror;
};

// The input stage of a step: load, radius, slips with relaxation and ranges, turn slip. False
// when the calc mode asks for no horizontal forces (the interface holds its outputs then).
bool inputStage(MFTire *t, tTireIF *IF, double dt, Step &st)
{
    const MFCoef &c = t->c;
    const int mode = IF->CalcMode;
    const bool steady = mode == TireCalcSteadyState;
    const bool reset = steady || mode == TireCalcInit;
    const double sgnMirror = t->mirror ? -1 : 1;
    const double R0 = c.R0, Fz0 = c.FNOMIN, Omega = IF->Rim_rotv;

    // Every member of the input is set below; those of the pressure stay zero for 5.2.
    MFInput &in = st.in;
    in.dpi = in.pRatioPow = 0;
    st.sgnMirror = sgnMirror;
    // a road without friction gives no grip; the trail and residual torque divide by the friction
    in.muRatio = std::max(IF->muRoad * c.invMuRoad, 1e-6);
    in.pRatio = 1;
    double Rfree = R0;
    if (c.v61) {
        double p = t->Press;
        if (c.rangeOn)
            p = std::clamp(p, c.presMinBar, c.presMaxBar);
        t->Press = p;
        const double p0 = c.nomPresBar;
        in.dpi = (p - p0) * c.invNomPres;
        in.pRatio = p * c.invNomPres;
        if (p != t->powPress) { // the pressure rarely changes; pow is dear
            t->powPress = p;
            t->powValue = std::pow(in.pRatio, c.QSY8);
        }
        in.pRatioPow = t->powValue;
        t->cz = c.VERTICAL_STIFFNESS * (1 + c.PFZ1 * in.dpi);
        Rfree = R0 * (c.Q_RE0 + c.Q_V1 * sq(R0 * Omega * c.invLONGVL));
        const double rho = Rfree - IF->rLoaded;
        if (!steady && rho > 0) {
            const double rr = rho * c.invR0;
            IF->Frc_W[2] = (1 + c.Q_V2 * std::fabs(Omega) * R0 * c.invLONGVL - sq(c.Q_FCX * t->out.Fx * c.invFz0) -
                            sq(c.Q_FCY * t->out.Fy * c.invFz0)) *
                           (1 + c.PFZ1 * in.dpi) * (c.Q_FZ1 * rr + c.Q_FZ2 * sq(rr)) * Fz0;
        }
    }

    if (mode == TireCalcPrepModel || mode == TireCalcPrepOrient) {
        IF->Frc_W[0] = IF->Frc_W[1] = 0;
        IF->Trq_W[0] = IF->Trq_W[1] = IF->Trq_W[2] = 0;
        t->out.Fx = t->out.Fy = t->out.Mx = t->out.My = t->out.Mz = 0;
        return false;
    }

    double Fz = std::max(IF->Frc_W[2], 1e-8);
    if (c.rangeOn)
        Fz = std::min(Fz, c.FZMAX);
    t->Fz = Fz;
    const double cz = t->cz;
    if (cz != t->czFor) { // the stiffness moves with the pressure only
        t->czFor = cz;
        t->fz0OverCz = Fz0 / cz;
        t->invCzR0 = 1 / (cz * R0);
    }
    const double fz = Fz * c.invFz0;
    t->Re = Rfree - t->fz0OverCz * (c.FREFF * fz + c.DREFF * vq::num::fastAtan(c.BREFF * fz));
    IF->vBelt = t->Re * Omega;

    TireTool_Kin_Calc(t->head.Tool, IF, dt);
    double kappa = IF->Slp;
    double kappaGain = t->head.Tool->dSlp_dvBelt * t->Re; // d kappa / d Omega
    double alpha = sgnMirror * IF->Alpha;
    const double gamma = sgnMirror * IF->InclinAngle;
    const double psiDot = sgnMirror * IF->Rim_turnv;
    const double Fz0p = c.Fz0p, dfz = (Fz - Fz0p) * c.invFz0p;
    const double Vx = IF->P_v0_W[0], avx = std::fabs(Vx);
    const bool turn = c.mode == 5;

    double phi = 0, phiF = 0, halfLength = 0, spin = 0;
    if (turn) {
        const double invVc = 1 / std::max(avx, c.VXLOW);
        spin = psiDot - (1 - c.PECP1 * (1 + c.PECP2 * dfz)) * Omega * vq::num::fastSin(gamma);
        phi = psiDot * invVc;
        phiF = steady ? phi : spin * invVc;
        if (c.v61) {
            const double defl = Fz * t->invCzR0;
            halfLength = R0 * (c.Q_RA2 * defl + c.Q_RA1 * std::sqrt(defl));
        } else {
            const double d = std::max(1e-10, R0 - IF->rLoaded) / R0;
            halfLength = c.PA1 * R0 * (c.PA2 * std::sqrt(d) + d);
        }
        halfLength = std::max(halfLength, c.aMin);
    }

    if (c.relax) {
        double sKappa, sAlpha;
        if (c.v61) {
            sKappa = t->out.Kxk /
                     (c.LONGITUDINAL_STIFFNESS * (1 + c.PCFX1 * dfz + c.PCFX2 * dfz * dfz) * (1 + c.PCFX3 * in.dpi));
            sAlpha = std::fabs(t->out.Kya) /
                     (c.LATERAL_STIFFNESS * (1 + c.PCFY1 * dfz + c.PCFY2 * dfz * dfz) * (1 + c.PCFY3 * in.dpi));
        } else {
            const double x = Fz / (c.PTY2 * Fz0p);
            sKappa = (c.PTX1 + c.PTX2 * dfz) * std::exp(-c.PTX3 * dfz) * R0 * Fz / Fz0 * c.LSGKP;
            sAlpha = c.PTY1 * (2 * x / (1 + x * x)) * (1 - c.PKY3 * std::fabs(gamma)) * R0 * c.LFZO * c.LSGAL;
        }
        const double standstill = standStillWeight(t->head.Tool, avx);
        double lagGain;
        // The longitudinal creep at rest carries its slip speed as damping, which holds it stable
        // under the lag; only the lateral one, without it, needs the lag faded out.
        kappa = relax(c, kappa, t->kappaLag, sKappa, avx, dt, reset, 0, &lagGain);
        kappaGain *= lagGain;
        alpha = relax(c, alpha, t->alphaLag, sAlpha, avx, dt, reset, standstill);
        if (turn) {
            phi = relax(c, phi, t->phiLag, halfLength, avx, dt, reset, 0);
            phiF = relax(c, phiF, t->phiFLag, halfLength, avx, dt, reset, 0);
        }
    }
    IF->Slp = kappa;
    IF->Alpha = sgnMirror * alpha;
    IF->TurnSlp = sgnMirror * phi;

    // low-speed turn slip of the residual spin moment: builds up over the contact half length
    if (turn) {
        if (steady) {
            t->phiT = phi;
        } else if (mode == TireCalcInit) {
            t->phiT = 0;
        } else if (dt > 0) {
            const double r = (spin - avx * t->phiT) / halfLength;
            double u = avx < c.VXLOW ? (std::cos(M_PI * avx / c.VXLOW) + 1) / 2 : 0;
            if ((r >= 0) != (t->phiT >= 0))
                u = 0;
            const double q = std::fabs(t->out.Mzphi / std::max(t->out.MzphiInf, 1e-10));
            t->phiT = std::clamp(t->phiT + dt * r * (1 - q * q * u), -10.0, 10.0);
        }
    }

    in.Fz = Fz;
    in.kappa = c.rangeOn ? std::clamp(kappa, c.KPUMIN, c.KPUHI) : kappa;
    if (in.kappa != kappa)
        kappaGain = 0;
    in.alpha = c.rangeOn ? std::clamp(alpha, c.ALPMIN, c.ALPHI) : alpha;
    in.gamma = c.rangeOn ? std::clamp(gamma, c.CAMMIN, c.CAMHI) : gamma;
    in.phi = phi;
    in.phiF = phiF;
    in.phiT = t->phiT;
    in.Vx = Vx;
    in.rLoaded = IF->rLoaded;
    in.vBelt = IF->vBelt;
    st.kappaGain = kappaGain;
    return true;
}

// The output stage: the forces on the interface, from those the evaluation left in the instance.
void outputStage(MFTire *t, tTireIF *IF, double dt, const Step &st)
{
    const double sgnMirror = st.sgnMirror;
    const MFOutput &out = t->out;

    IF->Frc_W[0] = out.Fx;
    IF->Frc_W[1] = sgnMirror * out.Fy;
    IF->Trq_W[0] = sgnMirror * out.Mx;
    IF->Trq_W[1] = IF->vBelt >= 0 ? -out.My : out.My;
    IF->Trq_W[2] = sgnMirror * out.Mz;
    IF->rBelt_eff = t->Re;
    IF->dFx_drotv = out.dFx_dkappa * st.kappaGain;
    TireTool_Forces_Calc(t->head.Tool, IF, dt);
}

// Coefficients of four tires lane by lane, for the sets of tires met last (a car's wheels, two
// trailers' with twin tires, four at a time): formed again only for another set. Instances are
// told apart by their serials, not their addresses, which a later test run's instances may take
// over.
struct LaneSet {
    unsigned serial[4];
    MFCoef4 c;
    MFLoadTerms4 loadTerms;
};
constexpr int kLaneSets = 8;
LaneSet laneSets[kLaneSets];
int nextLaneSet;

LaneSet &laneSetOf(MFTire *const t[4])
{
    for (LaneSet &set : laneSets)
        if (set.serial[0] == t[0]->serial && set.serial[1] == t[1]->serial && set.serial[2] == t[2]->serial &&
            set.serial[3] == t[3]->serial)
            return set;
    LaneSet &set = laneSets[nextLaneSet];
    nextLaneSet = (nextLaneSet + 1) % kLaneSets;
    const MFCoef *c[4];
    for (int l = 0; l < 4; ++l) {
        set.serial[l] = t[l]->serial;
        c[l] = &t[l]->c;
    }
    mfCoefLanes(c, set.c);
    set.loadTerms.valid = false;
    return set;
}

int calcN(void *const *inst, tTireIF *const *IF, int n, double dt, bool alone)
{
    // In groups of up to four: the tires that need forces and whose coefficients match the first
    // one's are evaluated side by side (a group of two or three fills its lanes with repeats).
    for (int first = 0; first < n; first += 4) {
        const int size = n - first < 4 ? n - first : 4;
        Step st[4];
        MFTire *t[4];
        int lane[4], lanes = 0;
        for (int i = 0; i < size; ++i) {
            t[i] = static_cast<MFTire *>(inst[first + i]);
            if (inputStage(t[i], IF[first + i], dt, st[i]))
                lane[lanes++] = i;
        }
        bool together = lanes >= 2;
        for (int l = 1; l < lanes && together; ++l)
            together = mfLanesMatch(t[lane[0]]->c, t[lane[l]]->c);
        if (together) {
            MFTire *lt[4];
            const MFInput *in[4];
            MFOutput *lanesOut[4]; // a repeated tire's lanes write the same values twice
            for (int l = 0; l < 4; ++l) {
                const int i = lane[l < lanes ? l : lanes > 1 ? lanes - 1 : 0];
                lt[l] = t[i];
                in[l] = &st[i].in;
                lanesOut[l] = &t[i]->out;
            }
            LaneSet &set = laneSetOf(lt);
            if (alone)
                mfEvaluate4Alone(set.c, in, set.loadTerms, lanesOut);
            else
                mfEvaluate4(set.c, in, set.loadTerms, lanesOut);
        } else {
            for (int l = 0; l < lanes; ++l) {
                const int i = lane[l];
                mfEvaluate(t[i]->c, st[i].in, t[i]->loadTerms, t[i]->out);
            }
        }
        for (int l = 0; l < lanes; ++l) {
            const int i = lane[l];
            outputStage(t[i], IF[first + i], dt, st[i]);
        }
    }
    return 0;
}

} // namespace

extern "C" {

int MagicFormula_Calc(void *inst, tTireIF *IF, double dt)
{
    auto *t = static_cast<MFTire *>(inst);
    Step st;
    if (!inputStage(t, IF, dt, st))
        return 0;
    mfEvaluate(t->c, st.in, t->loadTerms, t->out);
    outputStage(t, IF, dt, st);
    return 0;
}

int MagicFormula_CalcN(void *const *inst, tTireIF *const *IF, int n, double dt)
{
    return calcN(inst, IF, n, dt, false);
}

int MagicFormula_CalcNAlone(void *const *inst, tTireIF *const *IF, int n, double dt)
{
    return calcN(inst, IF, n, dt, true);
}

void MagicFormula_Delete(void *inst)
{
    deleteInstance(static_cast<MFTire *>(inst));
}

void MagicFormula_DeclQuants(void *inst)
{
    auto *t = static_cast<MFTire *>(inst);
    if (t == nullptr)
        return;
    const std::string prefix = quantPrefix("MFTire", t->head.TireNo, t->head.Twin);
    std::snprintf(t->quantPrefix, sizeof t->quantPrefix, "%s", prefix.c_str());
    tDDefPrefix *p = DDefaultCreate("%s", t->quantPrefix);
    DDefMeaning("peak longitudinal force of the tire at its load (Magic Formula Dx)");
    DDefDouble4(p, "Dx", "N", &t->out.Dx, DVA_None);
    DDefMeaning("peak lateral force of the tire at its load (Magic Formula Dy)");
    DDefDouble4(p, "Dy", "N", &t->out.Dy, DVA_None);
    if (t->c.v61) {
        DDefMeaning("inflation pressure of the tire");
        DDefDouble4(p, "Press", "bar", &t->Press, DVA_IO_In);
    }
    DDefaultDelete(p);
}

int MagicFormula_ParamsChanged(void *inst)
{
    auto *t = static_cast<MFTire *>(inst);
    if (t == nullptr || t->propPath == nullptr)
        return 0;
    return PathModTime(t->propPath) != t->propModTime;
}

void Tire_MagicFormula_GetParams_VQ(void *inst, tMagicFormulaParams_VQ *params)
{
    if (params == nullptr)
        return;
    std::memset(params, 0, sizeof(*params));
    auto *t = static_cast<MFTire *>(inst);
    if (t == nullptr)
        return;
    const MFCoef &c = t->c;
    params->UnloadedRadius = c.R0;
    params->RimRadius = c.RIM_RADIUS;
    params->RimWidth = c.RIM_WIDTH;
    params->OverallDiameter = 2 * c.R0;
    params->AspectRatio = (c.R0 - c.RIM_RADIUS) / (c.WIDTH != 0 ? c.WIDTH : 1000);
    params->Width = c.WIDTH;
    params->EffRollRadius = t->Re;
    params->MuScale = (c.LMUX + c.LMUY) / 2;
    params->VerticalStiffness = c.VERTICAL_STIFFNESS;
    params->VerticalDamping = c.VERTICAL_DAMPING;
    params->SlipMin = c.KPUMIN;
    params->SlipMax = c.KPUMAX;
    params->SlipAngleMin = c.ALPMIN;
    params->SlipAngleMax = c.ALPMAX;
    params->InclinMin = c.CAMMIN;
    params->InclinMax = c.CAMMAX;
    params->FzMin = c.FZMIN;
    params->FzMax = c.FZMAX;
    params->LSGKP = c.LSGKP;
    params->LSGAL = c.LSGAL;
}


int Tire_Register_MagicFormula_52(void)
{
    return registerTireKind("MF52", 3, 2, MagicFormula_New_52, MagicFormula_Calc, MagicFormula_Delete,
                            MagicFormula_DeclQuants, MagicFormula_ParamsChanged);
}

int Tire_Register_MagicFormula_61(void)
{
    return registerTireKind("MF61", 1, 1, MagicFormula_New_61, MagicFormula_Calc, MagicFormula_Delete,
                            MagicFormula_DeclQuants, MagicFormula_ParamsChanged);
}

} // extern "C"
