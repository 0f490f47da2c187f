// Aero.cpp — the aerodynamics module of the car and the trailers: choosing the kind, the approach
// velocity and wind angle with the optional linear onset of a crosswind over one reference length
// of travel, and the two built-in kinds "Dummy" and "Coeff6x1".
#include "Aero.h"
#include "VehiclePriv.h"

#include "CarRecord.h"
#include "EnvRecord.h"
#include "InfoParam.h"
#include "LinMap.h"
#include "Log.h"
#include "MapData.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "Vec3.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numbers>
#include <string>

namespace {

using vq::vec3::mulMtV;

constexpr double kDeg2Rad = 0.017453292;
// Enough for 73 full rows of seven columns (511 values).
constexpr int kMaxCoeffValues = 512;

bool isCar(int owner)
{
    return owner >= 1 && owner <= 3;
}

// Owners 4 and 5 are the trailers with their own parameter file ids; any other owner gets the
// car's.
int aeroFileId(int owner)
{
    return owner == 4 ? InfoParam_TrAero : owner == 5 ? InfoParam_Tr2Aero : InfoParam_Aero;
}

// ---- kind "Dummy" ------------------------------------------------------------------------------
int dummyInstance;

// Aero_New takes a null instance as failure, so this kind, which has no data, hands out the
// address of a static. That is why dummyDelete frees nothing.
void *dummyNew(tInfos *inf, const char *key)
{
    int version = 0;
    return SimCore_GetKindInfo(inf, ModelClass_Aero, key, 1, 1, &version) != nullptr ? &dummyInstance : nullptr;
}

int dummyCalc(void *, tAeroIF *IF, double)
{
    memset(IF->PoA_1, 0, sizeof IF->PoA_1);
    memset(IF->Frc_1, 0, sizeof IF->Frc_1);
    memset(IF->Trq_1, 0, sizeof IF->Trq_1);
    return 0;
}

void dummyDelete(void *) {}

// ---- kind "Coeff6x1" ---------------------------------------------------------------------------
struct Coeff6x1 {
    double pos[3];     // point of attack relative to the input system's reference point
    double Ax;         // m^2
    double lReference; // m
    // Plus and minus 30 degrees in radians, replaced by the first and last angle of the table once
    // the map is built.
    double tau_min = -0.5235987599999999, tau_max = 0.5235987599999999;
    tLinMap *map = nullptr; // cfx, cfy, cfz, cmx, cmy, cmz over the wind angle
};

void coeffDelete(void *inst)
{
    auto *c = static_cast<Coeff6x1 *>(inst);
    if (c == nullptr)
        return;
    LMDelete(c->map);
    delete c;
}

// The six columns after the angle; drag, side force, pitch and yaw moment change sign because the
// table's coefficients act against the approach flow.
tLinMap *coeffMap(const double *table, int rows)
{
    tMData *md = MDataNew_f(rows, 1, 6);
    if (md == nullptr)
        return nullptr;
    static const double sign[6] = {-1, -1, 1, 1, -1, -1};
    for (int r = 0; r < rows; r++) { // the table comes column after column
        MDataX1SetVal_f(md, r, (float)(table[r] * kDeg2Rad));
        // Column 0 holds the angles, so coefficient k starts at (1 + k) * rows. With 3 rows, k = 1
        // and r = 2 read element 8, the last value of the third column.
        for (int k = 0; k < 6; k++)
            MDataSetVal_f(md, r, 0, k, (float)(sign[k] * table[(1 + k) * rows + r]));
    }
    tLinMap *map = LMInitMD(md, 0);
    MDataDelete_f(md);
    return map;
}

void *coeffNew(tInfos *inf, const char *key)
{
    int version = 0;
    if (SimCore_GetKindInfo(inf, ModelClass_Aero, key, 1, 1, &version) == nullptr)
        return nullptr;
    const LogErrorScope scope;
    auto *c = new (std::nothrow) Coeff6x1{};
    if (c == nullptr)
        return nullptr;
    double ref[3] = {0, 0, 0};
    int rows = 0;
    iGetTableOpt(inf, "RefPointInputSystem", ref, 3, 3, &rows);
    c->Ax = iGetDbl(inf, "Aero.Ax");
    double pos[3] = {0, 0, 0};
    iGetTable(inf, "Aero.pos", pos, 3, 3, &rows);
    // Moves the point from the input system's origin to its reference point: 2.5 m with a
    // reference at 0.5 m becomes 2.0 m.
    for (int i = 0; i < 3; i++)
        c->pos[i] = pos[i] - ref[i];
    c->lReference = iGetDbl(inf, "Aero.lReference");
    if (c->lReference < 0) {
        LogErrF(EC_Init, "Aero %s: Reference length out of range (l=%g < 0)", "Coeff6x1", c->lReference);
        c->lReference = 0;
    }
    double table[kMaxCoeffValues];
    rows = 0;
    if (iGetTable(inf, "Aero.Coeff", table, kMaxCoeffValues, 7, &rows) == 0 && rows > 0) {
        c->map = coeffMap(table, rows);
        if (c->map == nullptr) {
            LogErrF(EC_Init, "Can't generate aero mapping");
        } else {
            // These limits clamp the wind angle before the map is evaluated, so the rows must run
            // from the smallest angle to the largest.
            c->tau_min = table[0] * kDeg2Rad;
            c->tau_max = table[rows - 1] * kDeg2Rad;
        }
    }
    // An instance without a map would be unusable in coeffCalc, so it is deleted here and the
    // caller sees a null pointer.
    if (c->map == nullptr || scope.failed()) {
        coeffDelete(c);
        return nullptr;
    }
    return c;
}

int coeffCalc(void *inst, tAeroIF *IF, double)
{
    auto *c = static_cast<Coeff6x1 *>(inst);
    double coeff[6];
    memcpy(IF->PoA_1, c->pos, sizeof c->pos);
    // Also limits IF->tau_1 to the table's range, so the force and moment coefficients belong to
    // the limited angle.
    Aero_Coeff6x1_Calc(inst, IF, coeff);
    const double v2 = IF->ApproachVel_1[0] * IF->ApproachVel_1[0] + IF->ApproachVel_1[1] * IF->ApproachVel_1[1];
    // Dynamic pressure times area, from the longitudinal and lateral velocity only. With density
    // 1.2, Ax = 2 and 30 m/s this is 1080 N, and a coefficient of -0.3 gives -324 N. Moments are
    // scaled by lReference as well, so a reference length of 0 makes them vanish.
    const double q = 0.5 * Env.AirDensity * c->Ax * v2;
    for (int i = 0; i < 3; i++) {
        IF->Frc_1[i] = coeff[i] * q;
        IF->Trq_1[i] = coeff[3 + i] * q * c->lReference;
    }
    return 0;
}

int registerKind(const char *name, tAeroNewFunc newFunc, tAeroCalcFunc calc, tAeroDeleteFunc del)
{
    tModelDescr d{};
    d.VersionId = 1;
    d.CompatVersionId = 1;
    d.Std.New = reinterpret_cast<tModelOp>(newFunc);
    d.Std.Calc = reinterpret_cast<tModelOp>(calc);
    d.Std.Delete = reinterpret_cast<tModelOp>(del);
    d.Std.ParamsChanged = reinterpret_cast<tModelOp>(ParamsChanged_IgnoreCheck);
    return Model_RegisterKVT(ModelClass_Aero, name, &d);
}

} // namespace

extern "C" {

// Reads the kind, copies its operations into aero, creates the instance and, for a car, determines
// the drag figure. Once the parameters are bound, every way out has to release them. A kind of
// "__NO_MODEL__" is a valid result: 0 with no instance.
int Aero_New(tInfos *inf, tAero *aero, int owner)
{
    if (aero == nullptr)
        return -1;
    const LogErrorScope scope;
    memset(&aero->IF, 0, sizeof aero->IF);
    const int fileId = aeroFileId(owner);
    vq::vehicle::ComponentParams params;
    if (!vq::vehicle::getComponentParams(inf, "Aero", params))
        return -1;
    vq::vehicle::bindComponentParams(params, fileId);
    int version = 0;
    const char *k = params.separate ? SimCore_ParseExtFileIdent(params.inf, "Aero", -1, -1, &version)
                                    : SimCore_ParseKindKey(inf, "Aero", "__NO_MODEL__", -1, -1, &version);
    if (k == nullptr) {
        vq::vehicle::releaseComponentParams(params, fileId);
        return -1;
    }
    const std::string kind = k;
    if (kind == "__NO_MODEL__") {
        vq::vehicle::releaseComponentParams(params, fileId);
        if (isCar(owner))
            Vehicle.Cfg.Aero_Frcx = 0;
        return 0;
    }
    const tModelDescr *d = Model_Lookup(ModelClass_Aero, kind.c_str());
    if (d == nullptr) {
        LogErrF(EC_Init, "%s: Unknown kind '%s', version %d", "Aero", kind.c_str(), version);
        vq::vehicle::releaseComponentParams(params, fileId);
        return -1;
    }
    vq::vehicle::takeOperations(*aero, *d);
    // Fills in the caller's reference length when the parameters give none. This has to precede
    // New, because Coeff6x1 reads the key there.
    const char *l = iGetStrOpt(params.inf, "Aero.lReference", nullptr);
    if (l == nullptr || *l == '\0')
        InfoSetDbl(params.inf, "Aero.lReference", aero->lReference);
    // Read from the caller's infos even when the aerodynamics have a separate file. Anything other
    // than "Linear" means a step.
    const char *crosswind = iGetStrOpt(inf, "Aero.Crosswind.Kind", "Step");
    aero->CrosswindKind =
        crosswind != nullptr && strcmp(crosswind, "Linear") == 0 ? Aero_CrosswindLinear : Aero_CrosswindStep;
    // Called before New, so the instance is created from the parameters as they stand after this
    // call.
    if (isCar(owner) && VH.Param != nullptr)
        VH.Param(10, params.inf);
    aero->Inst = aero->New != nullptr
                     ? (params.separate ? aero->New(params.inf, "FileIdent") : aero->New(inf, "Aero.Kind"))
                     : nullptr;
    if (aero->Inst == nullptr) {
        vq::vehicle::releaseComponentParams(params, fileId);
        return -1;
    }
    InfoParam_GetModelDescr(fileId, const_cast<tModelDescr *>(d), aero->Inst);
    if (aero->DeclQuants != nullptr)
        aero->DeclQuants(aero->Inst);
    if (isCar(owner)) {
        // One trial evaluation at 1 m/s and zero wind angle. For Coeff6x1 the squared speed is
        // then 1, so the force is the factor to multiply by speed squared: density 1.2, Ax = 2 and
        // a drag coefficient of 0.3 give 0.36.
        aero->IF.ApproachVel_1[0] = 1;
        aero->IF.ApproachVel_1[1] = aero->IF.ApproachVel_1[2] = 0;
        aero->IF.tau_1 = 0;
        const bool ok = aero->Calc != nullptr && aero->Calc(aero->Inst, &aero->IF, 0) >= 0;
        Vehicle.Cfg.Aero_Frcx = ok ? std::fabs(aero->IF.Frc_1[0]) : 0;
    }
    vq::vehicle::releaseComponentParams(params, fileId);
    return scope.logged() == 0 ? 0 : -1;
}

// Works out the wind at the vehicle, turns the velocity relative to the air into the vehicle's
// frame, derives the angles and then calls the kind. The angles must be ready before that call, as
// the kind reads them and may limit tau_1.
int Aero_Calc(tAero *a, double dt)
{
    bool changed = false;
    for (int i = 0; i < 3; i++) {
        // Wind_prev is zero after Aero_Init, so wind already blowing at the first call counts as a
        // change and starts the ramp.
        changed = changed || a->Wind_in[i] != a->Wind_prev[i];
        a->Wind_prev[i] = a->Wind_in[i];
    }
    if (a->CrosswindKind == Aero_CrosswindLinear) {
        double w[3];
        mulMtV(a->Tr, a->Wind_in, w);
        // Fixes the start point and the direction of travel, the first column of Tr, at the moment
        // of the change. The ramp goes on from the last output, so a change halfway through causes
        // no jump.
        if (changed) {
            for (int i = 0; i < 3; i++) {
                a->RampAxis[i] = a->Tr[i][0];
                a->RampStartPos[i] = a->Pos_0[i];
            }
            a->RampBase = a->RampOut;
        }
        // Without a reference length the ramp has no distance to build up over: full value at once.
        double R = 1;
        if (a->lReference > 0) {
            double d = 0;
            for (int i = 0; i < 3; i++)
                d += (a->Pos_0[i] - a->RampStartPos[i]) * a->RampAxis[i];
            // With a reference length of 4 m, 1 m of travel gives R = 0.25, so a crosswind of 8
            // m/s rising from 0 has reached 2 m/s. Moving backwards from the start point holds R
            // at 0.
            R = std::fmin(1.0, std::fmax(0.0, d / a->lReference));
        }
        a->RampOut = a->RampBase + R * (w[1] - a->RampBase);
        // Only the lateral part is ramped; the other two act at once before the vector is turned
        // back.
        const double applied[3] = {w[0], a->RampOut, w[2]};
        for (int i = 0; i < 3; i++)
            a->WindVel_0[i] = a->Tr[i][0] * applied[0] + a->Tr[i][1] * applied[1] + a->Tr[i][2] * applied[2];
    } else {
        memcpy(a->WindVel_0, a->Wind_in, sizeof a->Wind_in);
    }
    double rel[3];
    for (int i = 0; i < 3; i++)
        rel[i] = a->WindVel_0[i] - a->Vel_0[i];
    double *v = a->IF.ApproachVel_1;
    mulMtV(a->Tr, rel, v);
    // The signs are reversed so that driving straight ahead in still air, v = (-30, 0), gives an
    // angle of 0. With v = (-30, -10) it is about 0.32 rad.
    a->IF.tau_1 = std::atan2(-v[1], -v[0]);
    // The same angle counted from 0 to 2 pi: -0.3 becomes about 5.98.
    a->IF.tau_2pi = a->IF.tau_1 < 0 ? a->IF.tau_1 + 2 * std::numbers::pi : a->IF.tau_1;
    if (a->Calc != nullptr && a->Calc(a->Inst, &a->IF, dt) < 0)
        return -1;
    return 0;
}

// Clears only the interface values; the instance, the operations and the state of the crosswind
// ramp stay.
void Aero_Reset(tAero *aero)
{
    if (aero != nullptr)
        memset(&aero->IF, 0, sizeof aero->IF);
}

void Aero_Delete(tAero *aero)
{
    if (aero == nullptr)
        return;
    if (aero->Delete != nullptr && aero->Inst != nullptr)
        aero->Delete(aero->Inst);
    // Clears the instance and operation pointers, so a second call finds nothing to delete. The
    // settings in the structure are lost too.
    Aero_Init(aero);
}

void Aero_Init(tAero *aero)
{
    if (aero != nullptr)
        memset(aero, 0, sizeof *aero);
}

void Aero_Cleanup(void) {}

int Aero_Register_Dummy(void)
{
    return registerKind("Dummy", dummyNew, dummyCalc, dummyDelete);
}

int Aero_Register_Coeff6x1(void)
{
    // Both names lead to the same implementation. The second is registered even if the first
    // fails, and the first error is the one returned.
    int rc = registerKind("KVTCar", coeffNew, coeffCalc, coeffDelete);
    int rc2 = registerKind("Coeff6x1", coeffNew, coeffCalc, coeffDelete);
    return rc < 0 ? rc : rc2;
}

void Aero_Coeff6x1_Calc(void *inst, tAeroIF *IF, double coeff[6])
{
    auto *c = static_cast<Coeff6x1 *>(inst);
    // Written back into the interface, so later readers see the limited angle: with a table up to
    // 30 degrees, 0.7 rad becomes about 0.524. tau_2pi keeps the unlimited value.
    IF->tau_1 = std::fmin(c->tau_max, std::fmax(c->tau_min, IF->tau_1));
    LMVEval(c->map, coeff, IF->tau_1);
}

} // extern "C"
