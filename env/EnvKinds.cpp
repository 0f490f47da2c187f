// EnvKinds.cpp — environment model kinds: the kind a test run selects with "Env.Kind", stepped
// once per body with the ambient values and the wind; the built-in kind "Generic" (temperature
// falling with height, offsets along the route and over the day, pressure and density following)
// and the FMU adapter of the class.
#include "EnvPriv.h"

#include "DataDict.h"
#include "FMU.h"
#include "LinMap.h"
#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "Vehicle.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Binds a run to one model descriptor and one instance, both kept in the Private that state()
// returns. newModelKind looks up the descriptor, creates the instance and stores the pair once its
// checks have passed. calcModelKind then fills a tEnvironment_IF from Env, Vehicle and the body,
// hands it to Calc and copies the results back; deleteModelKind ends the instance and clears the
// pair. The generic and the FMU functions are two sets of the same three operations, reached
// through descriptors, so a kind has to be registered before newModelKind looks for it.
typedef void *(*tEnvNewFunc)(tInfos *inf, const char *kindKey);
// Descriptors hold operations as plain tModelOp, so the compiler cannot compare these types with
// the functions behind them. A changed parameter list has to be changed here and in both the
// generic and the FMU function.
typedef int (*tEnvCalcFunc)(void *instance, tEnvironment_IF *IF, double dt);
typedef void (*tEnvDeleteFunc)(void *instance);
typedef void (*tEnvDeclQuantsFunc)(void *instance);

const char *const genericName = "Environment Generic";

// ---- kind "Generic" -----------------------------------------------------------------------------
struct Generic {
    // T0 and p0 stay fixed for the run. calcModelKind overwrites Env.Temperature and
    // Env.AirPressure with each result of body 0, so reading the base from Env in each step would
    // add the offsets up again and again.
    double T0 = 293.15, p0 = 1.013; // base temperature and pressure taken at New
    double gradient = -0.0065;      // K/m
    // Null means that the test run gives no such table and the offset is left out.
    tLinMap *sCurve = nullptr;      // temperature offset over route s
    tLinMap *timeCurve = nullptr;   // temperature offset over the time of day (hours)
    ~Generic()
    {
        // The instance owns both curves; genericNew relies on this when it deletes a half-built
        // instance.
        LMDelete(sCurve);
        LMDelete(timeCurve);
    }
};

// A 2-column offset table as a 1D linear map, offsets scaled by the key's Amplify factor; check
// tells why the table is refused (empty: accepted).
tLinMap *offsetCurve(tInfos *inf, const char *key, bool *failed,
                     std::string (*check)(const std::vector<float> &x, const std::vector<float> &y))
{
    int rows = 0;
    // A missing or empty table returns null with failed untouched, which tells "no offset wanted"
    // apart from a refused table.
    double *t = iGetTableOpt2(inf, key, nullptr, 2, &rows);
    if (t == nullptr || rows <= 0) {
        free(t);
        return nullptr;
    }
    double amplify = iGetDblOpt(inf, (std::string(key) + ".Amplify").c_str(), 1.0);
    std::vector<float> x(rows), y(rows);
    for (int i = 0; i < rows; i++) {
        // The table lies column by column: with 3 rows, t[0..2] are the x values and t[3..5] the
        // offsets.
        x[i] = static_cast<float>(t[i]);
        y[i] = static_cast<float>(t[rows + i] * amplify);
    }
    free(t);
    std::string why = check(x, y);
    if (!why.empty()) {
        // The text from check is itself the format string, so each message must hold exactly two
        // %s, for the model name and then the key.
        LogErrF(EC_Init, why.c_str(), genericName, key);
        *failed = true;
        return nullptr;
    }
    tLinMap *lm = LMInit(x.data(), y.data(), rows, 0);
    if (lm == nullptr) {
        LogErrF(EC_Init, "%s: can't initialize offset curve '%s'", genericName, key);
        *failed = true;
    }
    return lm;
}

void *genericNew(tInfos *inf, const char *kindKey)
{
    // Null makes newModelKind leave the run without a kind, so the ambient values stay as they are
    // and no error is raised.
    if (Env.RouteId < 0) {
        Log("%s: model disabled (works only on route)\n", genericName);
        return nullptr;
    }
    int version = 0;
    if (SimCore_GetKindInfo(inf, ModelClass_Environment, kindKey, -1, -1, &version) == nullptr)
        return nullptr;
    auto *g = new Generic;
    g->T0 = Env.Temperature;
    g->p0 = Env.AirPressure;
    g->gradient = iGetDblOpt(inf, "Env.Temp.Offset_Elev", -0.0065);
    bool failed = false;
    g->sCurve =
        offsetCurve(inf, "Env.Temp.Offset_sRoad", &failed, [](const std::vector<float> &x, const std::vector<float> &) {
            // calcModelKind passes s = -1 for a body on a link, so negative values are no route
            // positions and may not appear in the table.
            for (float s : x)
                if (s < 0)
                    return std::string("%s: negative sroad value in '%s'");
            return std::string();
        });
    // After a refused route table the second one is not read, so one error is reported and failed
    // stays set.
    if (!failed)
        g->timeCurve = offsetCurve(
            inf, "Env.Temp.Offset_Time", &failed, [](const std::vector<float> &x, const std::vector<float> &y) {
                // Exact float comparison works here because 0 and 24 are represented exactly. The
                // curve has to span the whole day, and front() and back() exist because
                // offsetCurve refuses empty tables earlier.
                if (x.front() != 0.0f)
                    return std::string("%s: first time value in curve '%s' must be zero");
                if (x.back() != 24.0f)
                    return std::string("%s: last time value in curve '%s' must be 24");
                // Equal ends avoid a temperature jump at midnight, when the time goes from 24 back
                // to 0.
                if (y.front() != y.back())
                    return std::string("%s: start and end offset values in curve '%s' must be the same");
                return std::string();
            });
    if (failed) {
        delete g;
        return nullptr;
    }
    return g;
}

int genericCalc(void *instance, tEnvironment_IF *IF, double)
{
    // Humidity, solar radiation and wind are not written, so they leave the step as calcModelKind
    // put them in.
    auto *g = static_cast<Generic *>(instance);
    double h = IF->PoI_GCS[2];
    double T = g->T0 + g->gradient * h;
    // sRoad is -1 while the body is on a link; the route offset is then skipped.
    if (g->sCurve != nullptr && IF->sRoad >= 0)
        T += LMEval(g->sCurve, IF->sRoad);
    if (g->timeCurve != nullptr)
        T += LMEval(g->timeCurve, IF->Time);
    IF->Temperature = T;
    // Pressure follows the base values and the height alone, while density also feels the curve
    // offsets through T. With the default gradient, T0 = 293.15 and h = 1000 m, T is 286.65 K, the
    // pressure 1.013 * 0.9778^5.255 = about 0.900 bar and the density about 1.094 kg/m^3.
    IF->AirPressure = g->p0 * std::pow(1.0 + g->gradient * h / g->T0, 5.255);
    // The factor 100000 turns bar into Pa for the ideal gas law; 287.058 is the specific gas
    // constant of dry air in J/(kg K).
    IF->AirDensity = IF->AirPressure * 100000.0 / (287.058 * T);
    return 0;
}

void genericDelete(void *instance)
{
    delete static_cast<Generic *>(instance);
}

// ---- the FMU adapter ------------------------------------------------------------------------------
void *fmuNew(tInfos *inf, const char *kindKey)
{
    int version = 0;
    const char *kind = SimCore_GetKindInfo(inf, ModelClass_Environment, kindKey, -1, -1, &version);
    if (kind == nullptr)
        return nullptr;
    // The kind name read from the test run is the key to the FMU, so one set of functions serves
    // every FMU of the class.
    tFMU *fmu = FMU_Lookup(ModelClass_Environment, kind);
    if (fmu == nullptr) {
        LogErrF(EC_Init, "Internal error, FMU lookup failed: %s::%s", "Env", kind);
        return nullptr;
    }
    return FMUSlave_New(fmu, nullptr, "Env", inf, SimCore.DeltaT);
}

int fmuCalc(void *instance, tEnvironment_IF *IF, double dt)
{
    // calcModelKind counts only negative codes as failure, so any nonzero result of the slave is
    // mapped to -1.
    return FMUSlave_Calc(static_cast<tFMUSlave *>(instance), IF, dt) != 0 ? -1 : 0;
}

void fmuDelete(void *instance)
{
    FMUSlave_Delete(static_cast<tFMUSlave *>(instance));
}

} // namespace

namespace envpriv {

void registerFMUProxy()
{
    // Zero-initialised, so operations not set below, such as DeclQuants, stay null and
    // newModelKind skips them.
    tModelDescr d{};
    d.VersionId = d.CompatVersionId = 1;
    d.Std.New = reinterpret_cast<tModelOp>(fmuNew);
    d.Std.Calc = reinterpret_cast<tModelOp>(fmuCalc);
    d.Std.Delete = reinterpret_cast<tModelOp>(fmuDelete);
    const int C = ModelClass_Environment;
    FMU_RegisterProxy(C, &d);
    struct Var {
        const char *name, *unit;
        int type;
        size_t offset;
        bool out;
    };
    // Variables are tied to tEnvironment_IF by byte offset. Vector components are reached by
    // adding whole doubles, so Lat lies sizeof(double) behind Long. The type given must match the
    // member's type, since nothing checks it here.
    const Var vars[] = {
        {"YearDay", "days", DDType_Int, offsetof(tEnvironment_IF, YearDay), false},
        {"Time", "hours", DDType_Double, offsetof(tEnvironment_IF, Time), false},
        {"PoI_GCS.Long", "rad", DDType_Double, offsetof(tEnvironment_IF, PoI_GCS), false},
        {"PoI_GCS.Lat", "rad", DDType_Double, offsetof(tEnvironment_IF, PoI_GCS) + sizeof(double), false},
        {"PoI_GCS.Elev", "m", DDType_Double, offsetof(tEnvironment_IF, PoI_GCS) + 2 * sizeof(double), false},
        {"sRoad", "m", DDType_Double, offsetof(tEnvironment_IF, sRoad), false},
        {"AeroMarker_0.x", "m", DDType_Double, offsetof(tEnvironment_IF, AeroMarker_0), false},
        {"AeroMarker_0.y", "m", DDType_Double, offsetof(tEnvironment_IF, AeroMarker_0) + sizeof(double), false},
        {"AeroMarker_0.z", "m", DDType_Double, offsetof(tEnvironment_IF, AeroMarker_0) + 2 * sizeof(double), false},
        {"Temperature", "K", DDType_Double, offsetof(tEnvironment_IF, Temperature), true},
        {"AirDensity", "kg/m^3", DDType_Double, offsetof(tEnvironment_IF, AirDensity), true},
        {"AirPressure", "bar", DDType_Double, offsetof(tEnvironment_IF, AirPressure), true},
        {"AirHumidity", "", DDType_Double, offsetof(tEnvironment_IF, AirHumidity), true},
        {"SolarRadiation", "W/m^2", DDType_Double, offsetof(tEnvironment_IF, SolarRadiation), true},
        {"WindVel_0.x", "m/s", DDType_Double, offsetof(tEnvironment_IF, WindVel_0), true},
        {"WindVel_0.y", "m/s", DDType_Double, offsetof(tEnvironment_IF, WindVel_0) + sizeof(double), true},
        {"WindVel_0.z", "m/s", DDType_Double, offsetof(tEnvironment_IF, WindVel_0) + 2 * sizeof(double), true},
    };
    for (const Var &v : vars) {
        // Outputs are registered as inputs too, so an FMU can start from the ambient value or the
        // wind and change it: Temperature appears on both sides, sRoad as input only.
        FMU_AddInput(C, v.name, v.unit, v.type, nullptr, static_cast<long>(v.offset));
        if (v.out)
            FMU_AddOutput(C, v.name, v.unit, v.type, nullptr, static_cast<long>(v.offset));
    }
}

void newModelKind(tInfos *testRun)
{
    Private &p = state();
    int version = 0;
    const char *parsed = SimCore_ParseKindKey(testRun, "Env", "null 1", -1, -1, &version);
    if (parsed == nullptr)
        return;
    // Copied because the name is still needed after further calls, for the lookup and the error
    // text.
    std::string kind = parsed;
    if (kind == "null")
        return;
    // Name and version form the lookup text, for example "Generic 1".
    std::string text = kind + " " + std::to_string(version);
    const tModelDescr *d = Model_Lookup(ModelClass_Environment, text.c_str());
    if (d == nullptr) {
        LogErrF(EC_Init, "%s: Unknown kind '%s', version %d", "Environment", kind.c_str(), version);
        return;
    }
    void *instance = nullptr;
    // A kind may do without New; its Calc then gets a null instance and deleteModelKind has
    // nothing to delete.
    if (d->Std.New != nullptr) {
        instance = Model_Op<tEnvNewFunc>(d->Std.New)(testRun, "Env.Kind");
        if (instance == nullptr || d->Std.Delete == nullptr) {
            if (instance != nullptr && d->Std.Delete != nullptr)
                Model_Op<tEnvDeleteFunc>(d->Std.Delete)(instance);
            return;
        }
    }
    // Without Calc there is nothing to step. An instance that exists here has a Delete, as the
    // check above made sure.
    if (d->Std.Calc == nullptr) {
        if (instance != nullptr)
            Model_Op<tEnvDeleteFunc>(d->Std.Delete)(instance);
        return;
    }
    // Stored last, so a kind found in the state has a Calc and calcModelKind can call it without a
    // test. After any early return no new kind is set.
    p.kind = d;
    p.instance = instance;
    if (d->Std.DeclQuants != nullptr)
        Model_Op<tEnvDeclQuantsFunc>(d->Std.DeclQuants)(instance);
}

int calcModelKind(int bodyIndex, const Body &body, double wind[3], double dt)
{
    // Needs a kind stored by newModelKind, because p.kind is used without a test. wind goes both
    // ways: the wind at the body comes in, the model's wind goes out.
    Private &p = state();
    tEnvironment_IF IF{};
    IF.YearDay = Env.YearDay;
    IF.Time = Env.Time;
    // The position on earth is the vehicle's for trailers as well; route s, aerodynamic point and
    // wind belong to the body itself.
    IF.PoI_GCS[0] = Vehicle.PoI_GCS.Long;
    IF.PoI_GCS[1] = Vehicle.PoI_GCS.Lat;
    IF.PoI_GCS[2] = Vehicle.PoI_GCS.Elev;
    IF.sRoad = body.s;
    for (int i = 0; i < 3; i++) {
        IF.AeroMarker_0[i] = body.aero[i];
        IF.WindVel_0[i] = wind[i];
    }
    IF.Temperature = Env.Temperature;
    IF.AirDensity = Env.AirDensity;
    IF.AirPressure = Env.AirPressure;
    IF.AirHumidity = Env.AirHumidity;
    IF.SolarRadiation = Env.SolarRadiation;
    int rv = Model_Op<tEnvCalcFunc>(p.kind->Std.Calc)(p.instance, &IF, dt);
    // Env holds one set of ambient values, and the vehicle decides it. A trailer's step therefore
    // changes just its own wind, and if it runs after body 0 it starts from the values written
    // here.
    if (bodyIndex == 0) {
        Env.Temperature = IF.Temperature;
        Env.AirDensity = IF.AirDensity;
        Env.AirPressure = IF.AirPressure;
        Env.AirHumidity = IF.AirHumidity;
        Env.SolarRadiation = IF.SolarRadiation;
    }
    for (int i = 0; i < 3; i++)
        wind[i] = IF.WindVel_0[i];
    return rv < 0 ? -1 : 0;
}

void deleteModelKind()
{
    Private &p = state();
    if (p.kind != nullptr && p.instance != nullptr && p.kind->Std.Delete != nullptr)
        Model_Op<tEnvDeleteFunc>(p.kind->Std.Delete)(p.instance);
    // Cleared so that a second call does nothing and no later step reaches the deleted instance.
    p.kind = nullptr;
    p.instance = nullptr;
}

} // namespace envpriv

extern "C" {

void Env_Register_Generic(void)
{
    tModelDescr d{};
    // Version 1 belongs to the kind text: a test run selects this model as "Generic 1".
    d.VersionId = d.CompatVersionId = 1;
    d.Std.New = reinterpret_cast<tModelOp>(genericNew);
    d.Std.Calc = reinterpret_cast<tModelOp>(genericCalc);
    d.Std.Delete = reinterpret_cast<tModelOp>(genericDelete);
    Model_RegisterKVT(ModelClass_Environment, "Generic", &d);
}

} // extern "C"
