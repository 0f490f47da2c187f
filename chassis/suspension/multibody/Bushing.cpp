// Bushing.cpp — bushings and tire plungers of the multibody axles, and the small helpers the axle
// kinds share while they make their maps and check their carrier masses.
#include "Bushing.h"

#include "DataDict.h"
#include "InfoUtils.h"
#include "LinMap.h"
#include "Log.h"
#include "MapData.h"
#include "ParamGet.h"
#include "Vec3.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace vq::vec3;

namespace {

// A required vector of three numbers; false after the getter's message.
bool vec3Required(tInfos *inf, const std::string &key, double out[3])
{
    double *v = iGetFixedTable2(inf, key.c_str(), 1, 3);
    if (v == nullptr)
        return false;
    copy3(out, v);
    free(v);
    return true;
}

// An optional vector: zeros when the key is missing; false when it is there and broken.
bool vec3Optional(tInfos *inf, const std::string &key, double out[3])
{
    memset(out, 0, 3 * sizeof(double));
    if (!iEntryExists(inf, key.c_str()))
        return true;
    // The getter returns null both for an entry without a value and for a broken one; only a risen
    // error count tells them apart.
    const int before = GetInfoErrorCount();
    double *v = iGetFixedTableOpt2(inf, key.c_str(), nullptr, 1, 3);
    // An entry that is there but empty, with no new error, counts as missing: out keeps its zeros
    // and the result is true.
    if (v == nullptr)
        return GetInfoErrorCount() == before && !iEntryHasValue(inf, key.c_str());
    copy3(out, v);
    free(v);
    return true;
}

// The stiffest bushing an axle can take, translational (N/m) or rotational (Nm/rad), and the most
// damping (Ns/m, Nms/rad): beyond, its force swamps every mass of the axle in one substep and the
// accelerations are no numbers.
constexpr double kStiffest = 1e11;
// Bushing_New holds k and kT against this limit, and cT against kStiffest.
constexpr double kMostDamping = 1e9;

// Checks the upper bound only, the sign being the caller's matter. A NaN fails the comparison and
// is refused too.
bool stiffnessInRange(tInfos *inf, const std::string &key, double c)
{
    if (c <= kStiffest)
        return true;
    LogErrF(EC_Init, "'%s' = %g is stiffer than any bushing (at most %g), file '%s'", key.c_str(), c, kStiffest,
            iGetFilename(inf));
    return false;
}

// Fills one spring from a plain number or, failing that, from a table under the same key. A map
// built here stays with s until Bushing_Delete.
bool stiffness(tInfos *inf, const std::string &key, tBushingSpring &s)
{
    // An old map pointer is overwritten here, not freed, so Bushing_Delete has to come first when
    // a bushing is read again.
    s = tBushingSpring{};
    const double c = iGetDblOpt(inf, key.c_str(), -1);
    if (c != -1) {
        if (c < 0) {
            LogErrF(EC_Init, "Negative stiffness is set for '%s', file '%s'", key.c_str(), iGetFilename(inf));
            return false;
        }
        s.c = c;
        return stiffnessInRange(inf, key, c);
    }
    // No value of its own: the key is a characteristic of force over deflection.
    int rows = 0;
    // The table comes column by column: t[0..rows-1] are the deflections, t[rows..2*rows-1] the
    // forces. It is freed on each way out below.
    float *t = iGetTableFlt2(inf, key.c_str(), 2, &rows);
    if (t == nullptr)
        return false;
    // One row is a force at one deflection: no stiffness at all.
    if (rows < 2) {
        LogErrF(EC_Init, "Characteristic '%s' needs two rows or more (deflection, force), file '%s'", key.c_str(),
                iGetFilename(inf));
        free(t);
        return false;
    }
    // Scales the forces only, and before the check below, so a factor of zero (flat) or a negative
    // one on a rising curve is refused there.
    const double amplify = iGetDblOpt(inf, (key + ".Amplify").c_str(), 1);
    for (int i = 0; i < rows; i++)
        t[rows + i] = (float)(t[rows + i] * amplify);
    // A force that never rises with the deflection holds nothing (a flat table), one that falls
    // somewhere pushes the bodies apart there: no closure, or no equilibrium, of the axle. (A
    // deflection that does not grow row by row is the map's to refuse.)
    bool rises = false, falls = false, ordered = true;
    // Forces 0, 100, 80 over deflections 0, 0.01, 0.02 set both rises and falls and are refused;
    // 0, 100, 100 pass, since a level stretch is allowed once the curve rises elsewhere.
    for (int i = 1; i < rows; i++) {
        const double dx = (double)t[i] - t[i - 1], df = (double)t[rows + i] - t[rows + i - 1];
        ordered = ordered && dx > 0;
        rises = rises || df > 0;
        falls = falls || df < 0;
    }
    if (ordered && (!rises || falls)) {
        LogErrF(EC_Init, "Characteristic '%s' must rise with the deflection (force over deflection): it %s, file '%s'",
                key.c_str(), rises ? "falls somewhere" : "is flat", iGetFilename(inf));
        free(t);
        return false;
    }
    s.Map = LMInit(t, t + rows, rows, 0);
    free(t);
    if (s.Map == nullptr) {
        LogErrF(EC_Init, "Can't initalize characteristic '%s', file '%s'", key.c_str(), iGetFilename(inf));
        return false;
    }
    s.IsMap = 1;
    // The slope at zero deflection is what gets compared with kStiffest; springForce later
    // replaces c with the slope at the current deflection.
    s.c = LMEvalDerive(s.Map, 0.0);
    return stiffnessInRange(inf, key, s.c);
}

// Force for deflection e, taken as unloaded length less current position. With a map it also
// leaves the local slope in s.c, so c follows the last evaluated deflection; a linear spring's c
// stays constant.
double springForce(tBushingSpring &s, double e)
{
    if (!s.IsMap)
        return s.c * e;
    s.c = LMEvalDerive(s.Map, e);
    return LMEval(s.Map, e);
}

// Relative angles of the second body's bushing frame in the first's: Rel = Rz(rz) Rx(rx) Ry(ry).
void relativeAngles(const tBushing &b, const double Q2[3][3], double r[3])
{
    // Rel is the transpose of TrFrBush2Fr0 times B2, so TrFrBush2Fr0 must already belong to the
    // first body's current pose. A pure turn of 0.1 rad about z gives Rel[0][1] = -sin 0.1 and
    // Rel[1][1] = cos 0.1, hence r[2] = 0.1. Near rx = ±90 degrees the other two angles can no
    // longer be told apart.
    double B2[3][3], Rel[3][3];
    mulMM(Q2, b.TrFrBush2Bdy, B2);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            Rel[i][j] =
                b.TrFrBush2Fr0[0][i] * B2[0][j] + b.TrFrBush2Fr0[1][i] * B2[1][j] + b.TrFrBush2Fr0[2][i] * B2[2][j];
    r[0] = std::asin(Rel[2][1]);
    r[1] = std::atan2(-Rel[2][0], Rel[2][2]);
    r[2] = std::atan2(-Rel[0][1], Rel[1][1]);
}

void logRow(const char *label, const double v[3], const char *unit, double scale = 1)
{
    Log("        %-17s%8.4f %8.4f %8.4f [%s]\n", label, v[0] * scale, v[1] * scale, v[2] * scale, unit);
}

} // namespace

namespace vq::bushing {

bool pointNearCar(const char *key, const double p[3], const char *file)
{
    // The largest single coordinate counts, so the permitted region is a cube around the origin,
    // not a sphere.
    const double far = std::fmax(std::fabs(p[0]), std::fmax(std::fabs(p[1]), std::fabs(p[2])));
    if (far <= kFarthest)
        return true;
    LogErrF(EC_Init, "'%s' = %g %g %g lies farther than %g m from the vehicle's origin: no point of an axle, file '%s'",
            key, p[0], p[1], p[2], kFarthest, file != nullptr ? file : "");
    return false;
}

} // namespace vq::bushing

extern "C" {

// Reads and checks one bushing, then builds its axes; returns 0 or -1. After -1 the maps of axes
// already read remain in b for Bushing_Delete, and springs not reached keep what the caller put
// there, so b should start zeroed.
int Bushing_New(tInfos *inf, const char *body, const char *name, tBushing *b)
{
    // Body "A" and name "X" give keys such as "A.BushX.c_x".
    const std::string pre = std::string(body) + ".Bush" + name + ".";
    static const char *const axis[3] = {"c_x", "c_y", "c_z"};
    for (int a = 0; a < 3; a++)
        if (!stiffness(inf, pre + axis[a], b->Spring[a]))
            return -1;
    if (!vec3Required(inf, pre + "k", b->k) || !vec3Optional(inf, pre + "cT", b->cT) ||
        !vec3Optional(inf, pre + "kT", b->kT) || !vec3Required(inf, pre + "pos", b->pos) ||
        !vec3Required(inf, pre + "pntaxis", b->pntaxis) || !vec3Required(inf, pre + "pntplane", b->pntplane) ||
        !vec3Optional(inf, pre + "Trq_KO", b->Trq_KO))
        return -1;
    // A negative damping or rotational rate feeds the motion it should take energy from.
    const struct {
        const char *key;
        const double *v;
    } rates[] = {{"k", b->k}, {"cT", b->cT}, {"kT", b->kT}};
    for (const auto &r : rates) {
        if (r.v[0] < 0 || r.v[1] < 0 || r.v[2] < 0) {
            LogErrF(EC_Init, "'%s%s' = %g %g %g must not be negative, file '%s'", pre.c_str(), r.key, r.v[0], r.v[1],
                    r.v[2], iGetFilename(inf));
            return -1;
        }
        // The pointer comparison picks out the one stiffness among the three rows; the other two
        // are dampings.
        const double most = r.v == b->cT ? kStiffest : kMostDamping;
        if (r.v[0] > most || r.v[1] > most || r.v[2] > most) {
            LogErrF(EC_Init, "'%s%s' = %g %g %g is more than any bushing's (at most %g), file '%s'", pre.c_str(), r.key,
                    r.v[0], r.v[1], r.v[2], most, iGetFilename(inf));
            return -1;
        }
    }
    const struct {
        const char *key;
        const double *p;
    } points[] = {{"pos", b->pos}, {"pntaxis", b->pntaxis}, {"pntplane", b->pntplane}};
    for (const auto &p : points)
        if (!vq::bushing::pointNearCar((pre + p.key).c_str(), p.p, iGetFilename(inf)))
            return -1;
    // With cT all zero the rotational part is off as a whole: kT and Trq_KO then have no effect.
    b->RotOn = b->cT[0] != 0 || b->cT[1] != 0 || b->cT[2] != 0;

    // The bushing's x runs from pos to pntaxis, z is normal to the plane that also holds pntplane,
    // and y completes the right-handed set. With pos (0,0,0), pntaxis (1,0,0) and pntplane
    // (1,2,0), d is (1,2,0), z becomes (0,0,2) and then (0,0,1), and y is (0,1,0).
    double ex[3], ez[3], ey[3], d[3];
    sub(b->pntaxis, b->pos, ex);
    const double lx = norm(ex);
    const char *file = iGetFilename(inf);
    if (lx == 0) {
        LogErrF(EC_Init,
                "Bushing position and point for x-axle are in the same point ('%spos' and '%spntaxis', "
                "file '%s')",
                pre.c_str(), pre.c_str(), file);
        return -1;
    }
    for (double &c : ex)
        c /= lx;
    sub(b->pntplane, b->pos, d);
    cross(ex, d, ez);
    const double lz = norm(ez);
    // Zero also when pntplane coincides with pos, as d is then the null vector.
    if (lz == 0) {
        LogErrF(EC_Init, "Bushing point for xy-plane is on the x-axle ('%spntplane', file '%s')", pre.c_str(), file);
        return -1;
    }
    for (double &c : ez)
        c /= lz;
    // Both factors are perpendicular unit vectors, so y needs no scaling of its own.
    cross(ez, ex, ey);
    // The axes are the columns: the matrix turns bushing components into body components, its
    // transpose turns them back.
    for (int i = 0; i < 3; i++) {
        b->TrFrBush2Bdy[i][0] = ex[i];
        b->TrFrBush2Bdy[i][1] = ey[i];
        b->TrFrBush2Bdy[i][2] = ez[i];
    }
    return 0;
}

void Bushing_Delete(tBushing *b)
{
    // Clearing Map keeps a second call from deleting the same map twice, and with IsMap 0
    // springForce works from c alone.
    for (tBushingSpring &s : b->Spring) {
        LMDelete(s.Map);
        s.Map = nullptr;
        s.IsMap = 0;
    }
}

// Turns Length0 in place from body to bushing axes. Call it once for each newly set Length0; a
// second call would turn it again.
void Bushing_Trl02FrBush(tBushing *b)
{
    mulMtV(b->TrFrBush2Bdy, b->Length0, b->Length0);
}

// Force and torque of the first body on the second, in bushing axes and in those of the vehicle.
// TrFrBush2Fr0 comes first because the steps after it, relativeAngles included, read it. With
// Length0 0, t 0.001 m, c 1e6, v 0.1 m/s and k 1000 the force is -1000 - 100 = -1100 N.
void Bushing_Calc(tBushing *b, const tBdyPoint *p1, const tBdyPoint *p2, double dt)
{
    mulMM(p1->TrBdy2Vhcl, b->TrFrBush2Bdy, b->TrFrBush2Fr0);
    sub(p2->t, p1->t, b->RelPos);
    sub(p2->v, p1->v, b->RelVel);
    mulMtV(b->TrFrBush2Fr0, b->RelPos, b->t);
    mulMtV(b->TrFrBush2Fr0, b->RelVel, b->v);
    for (int i = 0; i < 3; i++)
        b->Frc[i] = springForce(b->Spring[i], b->Length0[i] - b->t[i]) - b->k[i] * b->v[i];
    mulMV(b->TrFrBush2Fr0, b->Frc, b->FrcVhcl);
    // Trq, TrqVhcl and r keep their former contents in this case.
    if (!b->RotOn)
        return;
    double r[3];
    relativeAngles(*b, p2->TrBdy2Vhcl, r);
    for (int i = 0; i < 3; i++) {
        // The angle rate is the difference from the r of the previous call, so r is overwritten
        // only after the torque is formed. From 0.010 to 0.012 rad in 0.001 s is 2 rad/s, which at
        // kT 5 takes off 10 Nm. A dt of 0 leaves the damping out, as needed while r holds no
        // earlier step.
        double trq = b->Trq_KO[i] - b->cT[i] * r[i];
        if (dt != 0)
            trq -= (r[i] - b->r[i]) / dt * b->kT[i];
        b->Trq[i] = trq;
        b->r[i] = r[i];
    }
    mulMV(b->TrFrBush2Fr0, b->Trq, b->TrqVhcl);
}

// Generalized torque along one degree of freedom: dAngles are the derivatives of the three angles
// by it. With recompute the angles and the undamped torque are set anew; otherwise r and Trq of
// the last calculation are used.
double Bushing_Calc_TrqSecSpring(tBushing *b, int recompute, const double angles[3], const double dAngles[3])
{
    if (!b->RotOn)
        return 0;
    if (recompute)
        for (int i = 0; i < 3; i++) {
            b->r[i] = angles[i];
            b->Trq[i] = b->Trq_KO[i] - b->cT[i] * b->r[i];
        }
    const double rx = b->r[0], rz = b->r[2], a = dAngles[0], bb = dAngles[1], c = dAngles[2];
    double *dir = b->SecTrqDir;
    // Angle derivatives become a rotation vector in the first body's bushing axes: z stays, x is
    // turned by rz, y by rx and rz, so ry drops out. At rx = rz = 0 the vector equals dAngles; at
    // rx = 0, rz = 90 degrees it is (-bb, a, c).
    dir[0] = a * std::cos(rz) - bb * std::cos(rx) * std::sin(rz);
    dir[1] = bb * std::cos(rz) * std::cos(rx) + a * std::sin(rz);
    dir[2] = bb * std::sin(rx) + c;
    return dot(dir, b->Trq);
}

// The translational counterpart: spring force without damping, projected on dTrans. It updates t
// and Frc but not FrcVhcl, which still belongs to the last Bushing_Calc.
double Bushing_Calc_FrcSecSpring(tBushing *b, int recompute, const double trans[3], const double dTrans[3])
{
    if (recompute)
        for (int i = 0; i < 3; i++) {
            b->t[i] = trans[i];
            b->Frc[i] = springForce(b->Spring[i], b->Length0[i] - b->t[i]);
        }
    copy3(b->SecFrcDir, dTrans);
    return dot(dTrans, b->Frc);
}

void Bushing_DeclQuants(tDDefPrefix *prefix, const char *name, tBushing *b)
{
    const std::string pre = std::string("Bush") + name + ".";
    DDefMeaning("force a bushing's first body exerts on its second (Bush2X: X is the second), bushing axes");
    DDefDouble4_3x1(prefix, (pre + "Frc").c_str(), "N", b->Frc, DVA_None);
    DDefMeaning("torque a bushing's first body exerts on its second (Bush2X: X is the second), bushing axes");
    DDefDouble4_3x1(prefix, (pre + "Trq").c_str(), "Nm", b->Trq, DVA_None);
    DDefMeaning("deflection of a bushing, its second body's point against its first body's, bushing axes");
    DDefDouble4_3x1c(prefix, (pre + "t").c_str(), "m", b->t, DVA_None);
    DDefMeaning("rate of a bushing's deflection, bushing axes");
    DDefDouble4_3x1c(prefix, (pre + "v").c_str(), "m/s", b->v, DVA_None);
    DDefMeaning("angles of a bushing's second body against its first about the bushing's x, y, z (turned z, x, "
                "y)");
    DDefDouble4_3x1c(prefix, (pre + "r").c_str(), "rad", b->r, DVA_None);
}

// Trq and Frc are whatever the last calculation left; Length0 is held in metres and printed in
// millimetres.
void Bushing_Log(const char *name, const tBushing *b)
{
    Log("Bushing %s:\n", name);
    logRow("Position:", b->pos, "m");
    logRow("Damping:", b->k, "Ns/m");
    logRow("Rot.Stiff.:", b->cT, "Nm/rad");
    logRow("Rot.Damp.:", b->kT, "Nms/rad");
    logRow("Trq_KO:", b->Trq_KO, "Nm");
    logRow("Trq:", b->Trq, "Nm");
    logRow("Length0:", b->Length0, "mm", 1000);
    logRow("Frc:", b->Frc, "N");
    for (int i = 0; i < 3; i++)
        Log("%s%8.4f %8.4f %8.4f\n", i == 0 ? "        TrFrBush2Bdy:    " : "                         ",
            b->TrFrBush2Bdy[i][0], b->TrFrBush2Bdy[i][1], b->TrFrBush2Bdy[i][2]);
    Log("\n");
}

int Plunger_GetTireParam(tPlunger *p, tInfos *tireInf)
{
    // All keys are read before the count is compared, so one run can report several bad entries.
    const int before = GetInfoErrorCount();
    p->NomRadius = iGetDbl(tireInf, "NomRadius");
    // Without a rim radius the sidewall height is taken off: NomRadius 0.316, AspectRatio 0.55 and
    // NomWidth 0.205 give 0.316 - 0.11275 = 0.20325 m. The ratio is a fraction, not a percentage.
    if (iEntryHasValue(tireInf, "RimRadius"))
        p->RimRadius = iGetDbl(tireInf, "RimRadius");
    else
        p->RimRadius = p->NomRadius - iGetDbl(tireInf, "AspectRatio") * iGetDbl(tireInf, "NomWidth");
    p->Stiffness = iGetDbl(tireInf, "Radial.Stiffness");
    p->Damping = 20000;
    p->l0 = p->NomRadius - p->RimRadius;
    return GetInfoErrorCount() == before ? 0 : -1;
}

double Plunger_Calc(tPlunger *p, const tBdyPoint *point)
{
    // zRef and vRef must be set before the call. With l0 0.11275 m, stiffness 200000 N/m and no
    // speed, dz 0.10 gives 2550 N and dz 0.12 gives -1450 N.
    p->dz = point->t[2] - p->zRef;
    p->dv = point->v[2] - p->vRef;
    // Not limited to compression: a wheel that lifts off pulls the ground after it.
    p->Frc2Wheel = (p->l0 - p->dz) * p->Stiffness - p->dv * p->Damping;
    return p->Frc2Wheel;
}

void Save_KinVec2MData(tMData *md, int i, int j, const tSuspKnCIF *knc)
{
    for (int k = 0; k < 10; k++)
        MDataSetVal_f(md, i, j, k, (float)knc->Kin[k]);
}

// Stores the change of the first six Kin values against ref, not divided by the load, for maps
// that are evaluated at a load.
void Save_ComVec2MData(tMData *md, int i, int j, const tSuspKnCIF *knc, const tSuspKnCIF *ref)
{
    for (int k = 0; k < 6; k++)
        MDataSetVal_f(md, i, j, k, (float)(knc->Kin[k] - ref->Kin[k]));
}

// Share of a mass for one end of a body inclined by a (rad): 0.5 when level, 0.625 at +30 degrees,
// 0.375 at -30, and 1 or 0 upright. The shares for a and -a add up to 1, so two ends together
// carry the whole mass.
double Calc_MassDistribFacForAngle(double a)
{
    const double c2 = std::cos(a) * std::cos(a);
    return a > 0 ? 1 - 0.5 * c2 : 0.5 * c2;
}

void Bdy_AddRed(tBdy *target, const tBdy *body, double f)
{
    // Works on a copy, so body stays unchanged and what is not scaled is taken over as it is.
    tBdy red;
    Bdy_Copy(&red, body);
    red.mass = body->mass * f;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            red.I[i][j] = body->I[i][j] * f;
    // Follows the reduced mass, so it must come after it: 4 kg at f 0.625 is 2.5 kg and -24.515 N,
    // negative because z points up.
    red.weight = red.mass * -9.806;
    Bdy_Add(target, &red);
}

} // extern "C"
