// TireKorvelo.cpp — the kind "Korvelo": a wheel on the Korvelo thermo-mechanical tire library,
// which gives the forces together with the tread's surface and core temperatures. One library
// tire per wheel on the kind's own parameter file; the shell finds the contact and the load, the
// kind passes the wheel's state each step, watches the data set's validation limits and publishes
// the temperatures and the (writable) inflation pressure.
#include "Tire.h"
#include "TirePriv.h"

#include "DataDict.h"
#include "Korvelo.h"
#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace vq::tire;

constexpr const char *kKind = "Korvelo";
constexpr int kVersion = 1;

struct KorveloTire {
    tTireHead head;                         // must stay first: the shell reads it through the instance
    int handle;                             // the library's, -1 while none is open
    double cVert, cPress;                   // N/m, N/m/bar: radial stiffness = cPress * pressure + cVert
    double tempTrack, tempAmb;              // degC
    double turnAngle;                       // rad about the road normal, accumulated
    double press;                           // bar
    double tempCore, tempCoreAvg, tempSurf; // degC, of the last step
    int warned;
    double limIncAng[2], limDeflec[2], limTempSurf[2], limTempCoreAvg[2];
    char quantPrefix[64];
};

// Holds the quantities of deleted instances, so the dictionary entries stay valid.
KorveloTire Korvelo_Dummy;

void declQuants(KorveloTire *q, int tireNo, int twin)
{
    const std::string prefix = quantPrefix("Korvelo", tireNo, twin);
    tDDefPrefix *p = DDefaultCreate("%s", prefix.c_str());
    DDefMeaning("core temperature of the tire's tread");
    DDefDouble4(p, "TempCore", "degC", &q->tempCore, DVA_None);
    DDefMeaning("mean core temperature of the tire's tread");
    DDefDouble4(p, "TempCoreAvg", "degC", &q->tempCoreAvg, DVA_None);
    DDefMeaning("surface temperature of the tire's tread");
    DDefDouble4(p, "TempSurf", "degC", &q->tempSurf, DVA_None);
    DDefMeaning("inflation pressure of the tire");
    DDefDouble4(p, "Press", "bar", &q->press, DVA_IO_Out);
    DDefMeaning("temperature of the track under the tire");
    DDefDouble4(p, "TempTrack", "degC", &q->tempTrack, DVA_None);
    DDefaultDelete(p);
}

// Frees an instance; its quantities, when declared, move onto the dummy first.
void deleteInstance(KorveloTire *t)
{
    if (t == nullptr)
        return;
    if (t->quantPrefix[0] != '\0')
        declQuants(&Korvelo_Dummy, t->head.TireNo, t->head.Twin);
    if (t->handle >= 0)
        korvelo_end(t->handle);
    Tire_Head_Init(&t->head);
    std::free(t);
}

// The air temperature of the environment, which is set up before the vehicle; 20 degC without one.
double airTemperatureC()
{
    const tDDictEntry *e = DDictGetEntry("Env.Temperature");
    if (e != nullptr && e->Var != nullptr && e->Type == DDType_Double)
        return *static_cast<const double *>(e->Var) - 273.15;
    return 20;
}

// A validation range "lo hi"; a wrong one is logged by the getter and counted.
void readRange(KeyReader &keys, const char *key, double range[2], double lo, double hi)
{
    double def[2] = {lo, hi};
    const LogErrorScope read;
    double *v = iGetFixedTableOpt2(keys.inf(), key, def, 2, 1);
    range[0] = v[0];
    range[1] = v[1];
    if (v != def)
        std::free(v);
    if (read.failed())
        keys.fail();
}

void warnLimit(const KorveloTire *t, const char *item)
{
    if (LogGetWarnCount() > 2)
        Log("WARNING: Korvelo %d at time=%g: tire %s exceeds the validation limits\n", t->handle, SimCore.Time, item);
    else
        LogWarnF(EC_Sim, "Korvelo %d at time=%g: tire %s exceeds the validation limits", t->handle, SimCore.Time, item);
}

// The keys the library reads from the parameter file itself, asked of the handle as well: so they
// count as read there, and a misspelling of one is told like that of any other key of the file.
const char *const kLibraryKeys[] = {"SolverMode",         "CalcOpt",         "CalcFrame",        "Side",
                                    "InfPress",           "StandStill.vMax", "StandStill.cLong", "StandStill.cSide",
                                    "Init.Time",          "Init.TempCore",   "Init.TempSurf",    "Scale.LongSlipStiff",
                                    "Scale.LatSlipStiff", "Scale.BeltCompl", "Scale.TorsStiff",  "Scale.GlobalFric",
                                    "Scale.TreadDepth",   "Scale.LongStiff", "Scale.LatStiff",   "Scale.VertStiff",
                                    "Scale.RR",           "Scale.LmuP",      "ModelCoeff"};

void askLibraryKeys(tInfos *inf)
{
    for (const char *key : kLibraryKeys)
        std::free(InfoFetchStr(inf, key, ' '));
}

bool outside(double v, const double range[2])
{
    return v < range[0] || v > range[1];
}

} // namespace

extern "C" {

void Tire_Korvelo_DeclQuants(void *inst)
{
    auto *t = static_cast<KorveloTire *>(inst);
    if (t == nullptr)
        return;
    const std::string prefix = quantPrefix("Korvelo", t->head.TireNo, t->head.Twin);
    std::snprintf(t->quantPrefix, sizeof t->quantPrefix, "%s", prefix.c_str());
    declQuants(t, t->head.TireNo, t->head.Twin);
}

void *Tire_Korvelo_New(tInfos *inf, const char *, int tireNo, int side, int twin)
{
    const char *ident = iGetStrOpt(inf, "FileIdent", "");
    std::string kind;
    int version = 0;
    if (parseTireFileIdent(ident, kind, version) < 1 || kind != kKind) {
        LogErrF(EC_Init, "Tire %d: Wrong Kind (got '%s', expected '%s %d')", tireNo, ident, kKind, kVersion);
        return nullptr;
    }
    if (version != kVersion) {
        LogErrF(EC_Init, "Tire %d '%s': Wrong version (got %d, expected %d)", tireNo, kKind, version, kVersion);
        return nullptr;
    }
    KeyReader keys(inf, std::string("Tire ") + std::to_string(tireNo));
    const double solverMode = keys.opt("SolverMode", 2), calcFrame = keys.opt("CalcFrame", 1);
    if (keys.errors() > 0)
        return nullptr;
    if (solverMode > 2) {
        LogErrF(EC_Init, "Tire %d '%s': supports only solvermode 1 or 2", tireNo, kKind);
        return nullptr;
    }
    if (calcFrame != 1) {
        LogErrF(EC_Init, "Tire %d '%s': supports only the calculation frame 1", tireNo, kKind);
        return nullptr;
    }

    auto *t = static_cast<KorveloTire *>(std::calloc(1, sizeof(KorveloTire)));
    if (t == nullptr)
        return nullptr;
    t->handle = -1;
    Tire_Head_Init(&t->head);
    t->head.TireNo = tireNo;
    t->head.Twin = twin;
    readRange(keys, "Limit.IncAng", t->limIncAng, -0.1, 0.1);
    readRange(keys, "Limit.Deflec", t->limDeflec, 0, 0.1);
    readRange(keys, "Limit.TempSurf", t->limTempSurf, 10, 200);
    readRange(keys, "Limit.TempCoreAvg", t->limTempCoreAvg, 10, 100);
    t->tempAmb = airTemperatureC();
    t->tempTrack = keys.opt("Init.TempTrack", t->tempAmb);
    t->press = keys.opt("InfPress", 2);
    t->cVert = keys.opt("Radial.VertStiffness", 55000);
    t->cPress = keys.opt("Radial.PresStiffness", 91000);
    t->tempCore = t->tempCoreAvg = t->tempSurf = t->tempAmb;
    if (keys.errors() > 0 || Tire_New_Head(&t->head, inf, tireNo, side, twin) < 0) {
        deleteInstance(t);
        return nullptr;
    }
    // Values the tire cannot do without: refused here naming key and file, not found later by the
    // library or the integrator. A pressure or a stiffness at zero pressure of 0 is a tire (the
    // library takes at least 0.5 bar); a radial stiffness of 0 or below would carry no load.
    bool ok = true;
    if (!(t->head.NomRadius > 0 && std::isfinite(t->head.NomRadius))) {
        LogErrF(EC_Init, "Tire %d '%s': '%s' must be finite and greater than 0 (%g), file '%s'", tireNo, kKind,
                "NomRadius", t->head.NomRadius, iGetFilename(inf));
        ok = false;
    }
    const double radial = t->cPress * t->press + t->cVert;
    if (!(radial > 0 && std::isfinite(radial))) {
        LogErrF(EC_Init,
                "Tire %d '%s': the radial stiffness 'Radial.PresStiffness' x 'InfPress' + 'Radial.VertStiffness' = %g "
                "x %g + %g = %g N/m must be finite and greater than 0, file '%s'",
                tireNo, kKind, t->cPress, t->press, t->cVert, radial, iGetFilename(inf));
        ok = false;
    }
    if (!ok) {
        deleteInstance(t);
        return nullptr;
    }
    t->head.Radial_Stiffness = radial;
    // The library takes "right" for right data and any other word for left ones; once a start, as
    // every tire of the car reads the file.
    const char *dataSide = iGetStrOpt(inf, "Side", "");
    if (*dataSide != '\0' && std::strcmp(dataSide, "left") != 0 && std::strcmp(dataSide, "right") != 0 &&
        firstTimeThisStart(std::string(infoFileName(inf)) + "\nSide\n" + dataSide))
        LogWarnF(EC_Init,
                 "Tire %d '%s': 'Side' = %.64s is neither left nor right: the data are taken as left ones, "
                 "file '%s'",
                 tireNo, kKind, dataSide, iGetFilename(inf));

    askLibraryKeys(inf);
    const int handle = korvelo_init(infoFileName(inf), tireNo % 2);
    if (handle < 0) {
        // On one line with the file: a reader of the log sees the cause beside the error.
        std::string why = korvelo_errstr();
        while (!why.empty() && why.back() == '\n')
            why.pop_back();
        for (size_t at = why.find('\n'); at != std::string::npos; at = why.find('\n', at))
            why.replace(at, 1, "; ");
        LogErrF(EC_Init, "Korvelo %s returns error %d: %s (file '%s')", tireNoStr(tireNo), handle,
                why.empty() ? "no reason given" : why.c_str(), infoFileName(inf));
        declQuants(&Korvelo_Dummy, tireNo, twin);
        deleteInstance(t);
        return nullptr;
    }
    t->handle = handle;
    Tire_Korvelo_DeclQuants(t);
    return t;
}

int Tire_Korvelo_Calc(void *inst, tTireIF *IF, double dt)
{
    auto *t = static_cast<KorveloTire *>(inst);
    const int mode = IF->CalcMode;
    if (mode == TireCalcPrepModel || mode == TireCalcPrepOrient)
        return 0;
    if (!t->warned) {
        if (outside(IF->InclinAngle, t->limIncAng)) {
            warnLimit(t, "inclination angle");
            t->warned = 1;
        } else if (t->head.NomRadius - IF->rLoaded > t->limDeflec[1]) {
            warnLimit(t, "deflection");
            t->warned = 1;
        }
    }
    const bool modelCheck = (AppStartInfo.ModelCheckMode & 3) != 0 || mode == TireCalcSteadyState;
    const double time = modelCheck ? 0 : SimCore.Time;
    if (!modelCheck && mode == TireCalcSim)
        t->turnAngle += IF->Rim_turnv * dt;

    double out[12];
    const int rc = korvelo_use(t->handle, IF, out, 0, 0, 0, dt, IF->Rim_rotv, t->press, IF->Frc_W[2], IF->InclinAngle,
                               IF->muRoad, t->tempTrack, t->tempAmb, time, t->turnAngle);
    if (rc < 0) {
        LogErrF(EC_Sim, "Korvelo %s returns error %d:\n%s", tireNoStr(t->head.TireNo), rc, korvelo_errstr());
        return -1;
    }
    IF->Frc_W[0] = out[0];
    IF->Frc_W[1] = out[1];
    IF->Trq_W[0] = out[2];
    IF->Trq_W[1] = out[3];
    IF->Trq_W[2] = out[4];
    t->tempCore = out[5];
    t->tempCoreAvg = out[6];
    t->tempSurf = out[7];
    IF->rBelt_eff = out[9] > 0 ? out[9] : out[8];
    IF->Alpha = out[10];
    IF->Slp = out[11];
    IF->vBelt = IF->rBelt_eff * IF->Rim_rotv;

    if (!t->warned) {
        if (outside(t->tempSurf, t->limTempSurf)) {
            warnLimit(t, "surface temperature");
            t->warned = 1;
        } else if (outside(t->tempCoreAvg, t->limTempCoreAvg)) {
            warnLimit(t, "core temperature");
            t->warned = 1;
        }
    }
    // The rolling resistance fades out at standstill and turns with the wheel.
    const double vb = std::fabs(IF->vBelt);
    if (vb < 0.01)
        IF->Trq_W[1] *= (1 - std::cos(M_PI * vb / 0.01)) / 2;
    if (IF->Rim_rotv < 0)
        IF->Trq_W[1] = -IF->Trq_W[1];
    t->head.Radial_Stiffness = t->cPress * t->press + t->cVert;
    return 0;
}

void Tire_Korvelo_Delete(void *inst)
{
    deleteInstance(static_cast<KorveloTire *>(inst));
}

int Tire_Register_Korvelo(void)
{
    return registerTireKind(kKind, 1, 1, Tire_Korvelo_New, Tire_Korvelo_Calc, Tire_Korvelo_Delete,
                            Tire_Korvelo_DeclQuants,
                            reinterpret_cast<tTireParamsChangedFunc>(ParamsChanged_IgnoreCheck));
}

} // extern "C"
