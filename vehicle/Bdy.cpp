// Bdy.cpp — rigid bodies: readers of mass, position and inertia under a key prefix, sums of bodies
// with the parallel-axis terms, shifts of the reference point, and z-y-x angles from frame axes.
#include "Bdy.h"

#include "InfoUtils.h"
#include "Log.h"
#include "ParamGet.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The sign makes the weight of a positive mass negative: 1000 kg gives -9806 N.
constexpr double kGravity = -9.806;

// A null prefix counts as empty, so the key looked up is then just the suffix. The string is
// returned by value, so key(...).c_str() holds only until the end of the call it is passed to.
std::string key(const char *prefix, const char *suffix)
{
    return std::string(prefix != nullptr ? prefix : "") + suffix;
}

// No body has a negative mass: it would accelerate against the forces on it.
bool massOk(tInfos *inf, const char *prefix, double mass)
{
    if (!(mass < 0))
        return true;
    iLogBadValue(inf, key(prefix, ".mass").c_str(), nullptr, "must not be negative");
    return false;
}

// "<P>.I" with 3 (Ixx Iyy Izz) or 6 values (then Iyz Ixz Ixy); a missing key leaves I alone.
// False after logging a wrong number of values, a value that is no finite number, or a negative
// moment of inertia (the products of inertia may have either sign).
bool readInertia(tInfos *inf, const char *prefix, tBdy *b)
{
    const std::string k = key(prefix, ".I");
    if (!iEntryExists(inf, k.c_str()))
        return true;
    int n = 0;
    // The table comes back as a heap block that this function owns, so every path below frees it.
    double *v = InfoGetTable(inf, k.c_str(), 1, &n);
    if (v == nullptr && InfoTableNotFinite(inf, k.c_str())) {
        iLogBadValue(inf, k.c_str(), nullptr, "must be 3 or 6 finite numbers");
        return false;
    }
    if (v == nullptr || (n != 3 && n != 6)) {
        free(v);
        LogErrF(EC_Init, "Inertia with %d values, expected 3 or 6 values, key '%s', file '%s'", v == nullptr ? 0 : n,
                k.c_str(), iGetFilename(inf));
        return false;
    }
    if (v[0] < 0 || v[1] < 0 || v[2] < 0) {
        free(v);
        iLogBadValue(inf, k.c_str(), nullptr, "must have no negative moment of inertia Ixx, Iyy or Izz");
        return false;
    }
    // Clearing first makes three values a purely diagonal tensor, whatever the matrix held before.
    memset(b->I, 0, sizeof b->I);
    for (int i = 0; i < 3; i++)
        b->I[i][i] = v[i];
    // The products follow in the order yz, xz, xy: "1 2 3 4 5 6" gives Iyz = 4, Ixz = 5 and Ixy =
    // 6. Each is written twice to keep the matrix symmetric.
    if (n == 6) {
        b->I[1][2] = b->I[2][1] = v[3];
        b->I[0][2] = b->I[2][0] = v[4];
        b->I[0][1] = b->I[1][0] = v[5];
    }
    free(v);
    return true;
}

// "<P>.pos" when present; false when it is there but not three numbers (counted by the getter).
bool readPosition(tInfos *inf, const char *prefix, tBdy *b, bool *present)
{
    const std::string k = key(prefix, ".pos");
    *present = iEntryExists(inf, k.c_str()) != 0;
    if (!*present)
        return true;
    int rows = 0;
    // Read into a local copy, so that b->pos changes only when exactly one row of three numbers
    // was found.
    double pos[3] = {0, 0, 0};
    if (iGetTableOpt(inf, k.c_str(), pos, 3, 3, &rows) < 0 || rows != 1) {
        if (rows != 1)
            LogErrF(EC_Init, "Position with wrong number of values, expected 3 values, key '%s'", k.c_str());
        return false;
    }
    memcpy(b->pos, pos, sizeof pos);
    return true;
}

// Parallel-axis matrix of an offset r.
void parallelAxis(const double r[3], double m, double S[3][3])
{
    // Diagonal terms take the squared distance from each axis, the others the negative product: m
    // = 2 and r = (1, 3, 0) add 18 to Ixx, 2 to Iyy, 20 to Izz and -6 to Ixy.
    S[0][0] = m * (r[1] * r[1] + r[2] * r[2]);
    S[1][1] = m * (r[0] * r[0] + r[2] * r[2]);
    S[2][2] = m * (r[0] * r[0] + r[1] * r[1]);
    S[0][1] = S[1][0] = -m * r[0] * r[1];
    S[0][2] = S[2][0] = -m * r[0] * r[2];
    S[1][2] = S[2][1] = -m * r[1] * r[2];
}

// Mass sum and common centre of mass; returns the old positions of both bodies.
void addMass(tBdy *dst, const tBdy *src, double p1[3], double p2[3])
{
    // Masses and positions are saved before dst is overwritten, because Bdy_Add needs the old
    // positions for its offsets.
    const double m1 = dst->mass, m2 = src->mass, m = m1 + m2;
    memcpy(p1, dst->pos, 3 * sizeof(double));
    memcpy(p2, src->pos, 3 * sizeof(double));
    dst->mass = m;
    dst->weight = kGravity * m;
    // Two massless bodies have no common centre; dst keeps its position and the division by zero
    // is avoided.
    if (m == 0)
        return;
    // Mass-weighted mean: 1000 kg at x = 1 and 500 kg at x = 4 meet at x = 2. A massless dst takes
    // over the position of src exactly.
    for (int i = 0; i < 3; i++)
        dst->pos[i] = m1 != 0 ? (m1 * p1[i] + m2 * p2[i]) / m : p2[i];
}

} // namespace

extern "C" {

int Bdy_Clear(tBdy *b)
{
    if (b != nullptr)
        memset(b, 0, sizeof *b);
    return 0;
}

void Bdy_Copy(tBdy *dst, const tBdy *src)
{
    if (dst != nullptr && src != nullptr)
        *dst = *src;
}

int iGetBdyWoP(tInfos *inf, const char *prefix, tBdy *b)
{
    Bdy_Clear(b);
    // The getters report failure through a global error count, so success is judged by comparing
    // it with the value on entry.
    const int errors = GetInfoErrorCount();
    const double mass = iGetDbl(inf, key(prefix, ".mass").c_str());
    // After a failed read the mass stays 0 but the inertia is still read, so its errors are logged
    // in the same run. A mass validly read as 0 ends here with a cleared body, and the inertia is
    // not looked at.
    if (GetInfoErrorCount() == errors) {
        b->mass = mass;
        if (mass == 0)
            return 0;
    }
    b->weight = kGravity * b->mass;
    bool ok = massOk(inf, prefix, b->mass);
    ok = readInertia(inf, prefix, b) && ok;
    if (!ok || GetInfoErrorCount() != errors) {
        Bdy_Clear(b);
        return -1;
    }
    return 0;
}

int iGetBdy(tInfos *inf, const char *prefix, tBdy *b)
{
    Bdy_Clear(b);
    const int errors = GetInfoErrorCount();
    const std::string massKey = key(prefix, ".mass");
    if (!iEntryExists(inf, massKey.c_str())) {
        iGetDbl(inf, massKey.c_str()); // the getter's message and count
        return -1;
    }
    int n = 0;
    // Read as a table because of the optional second value: "250 0" gives mass 0 and the result 1,
    // while "250" or "250 1" gives 250 kg.
    double *v = InfoGetTable(inf, massKey.c_str(), 1, &n);
    bool ok = v != nullptr && n >= 1;
    if (!ok)
        iGetDbl(inf, massKey.c_str());
    else
        b->mass = n >= 2 && v[1] == 0 ? 0 : v[0];
    free(v);
    b->weight = kGravity * b->mass;
    // The check stands left of && so that it runs even after an earlier failure; one pass then
    // logs the faults of mass, position and inertia together.
    ok = massOk(inf, prefix, b->mass) && ok;
    bool present = false;
    ok = readPosition(inf, prefix, b, &present) && ok;
    ok = readInertia(inf, prefix, b) && ok;
    if (!ok || GetInfoErrorCount() != errors) {
        Bdy_Clear(b);
        return -1;
    }
    return b->mass == 0 ? 1 : 0;
}

int iGetBdyOpt(tInfos *inf, const char *prefix, tBdy *b)
{
    Bdy_Clear(b);
    b->mass = iGetDblOpt(inf, key(prefix, ".mass").c_str(), 0);
    // A missing or zero mass ends the read before position and inertia, so those keys are not
    // checked then.
    if (b->mass == 0)
        return 1;
    if (!massOk(inf, prefix, b->mass)) {
        Bdy_Clear(b);
        return -1;
    }
    b->weight = kGravity * b->mass;
    bool present = false;
    if (!readPosition(inf, prefix, b, &present))
        return -1;
    if (!readInertia(inf, prefix, b))
        return -1;
    return present ? 0 : 2;
}

void Bdy_ExaminInert(tBdy *b, double eps)
{
    if (b == nullptr)
        return;
    // The sign of eps is ignored and the bounds are exclusive: with 0.01 an entry of 0.005 becomes
    // 0 and one of 0.01 stays. An eps of 0 changes nothing.
    const double e = std::fabs(eps);
    for (auto &row : b->I)
        for (double &v : row)
            if (v > -e && v < e)
                v = 0;
}

void Bdy_Log(const tBdy *b, const char *name)
{
    if (b == nullptr)
        return;
    Log("%-20s:  %8g kg  %10g m    %10g m    %10g m\n", name != nullptr ? name : "", b->mass, b->pos[0], b->pos[1],
        b->pos[2]);
    for (const auto &row : b->I)
        Log("                               %15g %15g %15g\n", row[0], row[1], row[2]);
}

void Bdy_AddWoI(tBdy *dst, const tBdy *src)
{
    if (dst == nullptr || src == nullptr)
        return;
    double p1[3], p2[3];
    addMass(dst, src, p1, p2);
}

void Bdy_Add(tBdy *dst, const tBdy *src)
{
    if (dst == nullptr || src == nullptr)
        return;
    // Taken before addMass, which replaces dst->mass with the sum.
    const double m1 = dst->mass, m2 = src->mass;
    double p1[3], p2[3];
    addMass(dst, src, p1, p2);
    double r1[3], r2[3], S1[3][3], S2[3][3];
    for (int i = 0; i < 3; i++) {
        // Offsets are measured from the new common centre. For 1000 kg at x = 1 and 500 kg at x =
        // 4 they are -1 and 2, adding 1000 + 2000 = 3000 to Iyy and Izz.
        r1[i] = p1[i] - dst->pos[i];
        r2[i] = p2[i] - dst->pos[i];
    }
    parallelAxis(r1, m1, S1);
    parallelAxis(r2, m2, S2);
    // Summed in a local matrix so that dst is read completely before it is written, even when dst
    // and src are the same body.
    double I[3][3];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            I[i][j] = dst->I[i][j] + S1[i][j] + src->I[i][j] + S2[i][j];
    for (int i = 0; i < 3; i++)
        for (int j = i; j < 3; j++)
            dst->I[i][j] = dst->I[j][i] = I[i][j];
}

// Moves the reference point by d and takes the parallel-axis terms off the inertia, the reverse of
// what Bdy_Add does: 10 kg moved by 0.5 along z lose 2.5 in Ixx and Iyy. The terms are quadratic,
// so a second call with -d restores the position but subtracts them again.
void Bdy_CoMShift(tBdy *b, const double d[3])
{
    if (b == nullptr || d == nullptr)
        return;
    const double m = b->mass, dx = d[0], dy = d[1], dz = d[2];
    for (int i = 0; i < 3; i++)
        b->pos[i] += d[i];
    b->I[0][0] -= m * (dy * dy + dz * dz);
    b->I[1][1] -= m * (dx * dx + dz * dz);
    b->I[2][2] -= m * (dx * dx + dy * dy);
    b->I[0][1] = b->I[1][0] = b->I[0][1] + m * dx * dy;
    b->I[0][2] = b->I[2][0] = b->I[0][2] + m * dx * dz;
    b->I[1][2] = b->I[2][1] = b->I[1][2] + m * dy * dz;
}

void Frc_Clear(tFrc *f)
{
    if (f != nullptr)
        memset(f, 0, sizeof *f);
}

// Undoes the turns one by one: z from the heading of ex, y from its slope, then x from ey and ex
// cross ey, both projected on the z axis left after the first two turns. ex must have unit length,
// since D scales with it and N does not. For ex = (0, 0, -1), rz is 0, ry is pi/2 and the
// remaining turn goes into rx.
void Frame2FreiZYX(const double ex[3], const double ey[3], double *rx, double *ry, double *rz)
{
    const double z = std::atan2(ex[1], ex[0]);
    const double sz = std::sin(z), cz = std::cos(z);
    const double y = std::atan2(-ex[2], ex[0] * cz + ex[1] * sz);
    const double sy = std::sin(y), cy = std::cos(y);
    const double N = (ey[1] * sz + ey[0] * cz) * sy + ey[2] * cy;
    const double D = (ex[0] * ey[1] - ex[1] * ey[0]) * cy +
                     ((ex[2] * ey[0] - ex[0] * ey[2]) * sz + (ex[1] * ey[2] - ex[2] * ey[1]) * cz) * sy;
    *rx = std::atan2(N, D);
    *ry = y;
    *rz = z;
}

int Vhcl_Bdy_AddFromTirePrm(tInfos *inf, const char *prefix, tBdy *body)
{
    if (body == nullptr)
        return 0;
    tBdy add;
    // A negative result leaves the body unchanged, and the function still returns 0.
    if (iGetBdyOpt(inf, prefix, &add) < 0)
        return 0;
    // Placing the added mass at the body's own centre replaces any position read, so the centre
    // stays put and the inertias add without offset terms.
    memcpy(add.pos, body->pos, sizeof add.pos);
    Bdy_Add(body, &add);
    return 0;
}

} // extern "C"
