// SuspPriv.h — what the suspension modules share among themselves: three-vector arithmetic on the
// records' plain arrays, the message prefix of the KnC kinds, the axle a module lives in, and a
// required number read with its success.
#pragma once

#include "Susp.h"

#include <cmath>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

struct tMData;
struct tSpline_f;
struct tSpline2D_f;
struct tKnCComColumns;

namespace vq::susp {

inline constexpr const char *PreSuspKnC = "Suspension KnC";

// ---- three-vectors and row-major 3x3 matrices -----------------------------------------------------
inline double dot(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline void cross(const double a[3], const double b[3], double out[3])
{
    const double x = a[1] * b[2] - a[2] * b[1];
    const double y = a[2] * b[0] - a[0] * b[2];
    const double z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}
inline double norm(const double a[3])
{
    return std::sqrt(dot(a, a));
}
// out = M v
inline void mulMV(const double M[3][3], const double v[3], double out[3])
{
    const double x = M[0][0] * v[0] + M[0][1] * v[1] + M[0][2] * v[2];
    const double y = M[1][0] * v[0] + M[1][1] * v[1] + M[1][2] * v[2];
    const double z = M[2][0] * v[0] + M[2][1] * v[1] + M[2][2] * v[2];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}
// out = M^T v
inline void mulMtV(const double M[3][3], const double v[3], double out[3])
{
    const double x = M[0][0] * v[0] + M[1][0] * v[1] + M[2][0] * v[2];
    const double y = M[0][1] * v[0] + M[1][1] * v[1] + M[2][1] * v[2];
    const double z = M[0][2] * v[0] + M[1][2] * v[1] + M[2][2] * v[2];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}
inline void sub(const double a[3], const double b[3], double out[3])
{
    for (int k = 0; k < 3; k++)
        out[k] = a[k] - b[k];
}
// out = a + s b
inline void addScaled(const double a[3], double s, const double b[3], double out[3])
{
    for (int k = 0; k < 3; k++)
        out[k] = a[k] + s * b[k];
}
inline void setIdentity(double M[3][3])
{
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            M[r][c] = r == c ? 1.0 : 0.0;
}

// ---- modules and axles ------------------------------------------------------------------------------
// Every module lives inside an axle record: the left one as ModLeft, the right one as ModRight.
inline tSuspAxle *axleOf(tSuspMod *mod)
{
    const std::size_t offset = (mod->SuspNo & 1) ? offsetof(tSuspAxle, ModRight) : offsetof(tSuspAxle, ModLeft);
    return reinterpret_cast<tSuspAxle *>(reinterpret_cast<char *>(mod) - offset);
}

// "Suspension KnC front left"
inline std::string wheelMsg(int suspNo)
{
    return std::string(PreSuspKnC) + " " + SuspMod_Str(suspNo);
}

// A required number: false (after the getter's own message) when the key is missing or empty.
bool requiredDbl(struct tInfos *inf, const char *key, double &value);

// The path of a file in the project's "Chassis" directory; empty (after a message beginning with
// msg) when it would not fit.
std::string chassisPath(const char *fname, const std::string &msg);

// ---- what the map-based kinds share -----------------------------------------------------------------
// Owners of the numerics' containers, so that every exit of a reader frees them.
struct MDataFree { void operator()(tMData *md) const; };
struct SplineFree { void operator()(tSpline_f *sp) const; };
struct Spline2DFree { void operator()(tSpline2D_f *sp) const; };
using MDataPtr = std::unique_ptr<tMData, MDataFree>;
using SplinePtr = std::unique_ptr<tSpline_f, SplineFree>;
using Spline2DPtr = std::unique_ptr<tSpline2D_f, Spline2DFree>;

// Words of a text separated by blanks, tabs and line ends.
std::vector<std::string> splitWords(const char *text);

// The column of each kinematic quantity named in a "Data.Name" list (-1: not named; a name given
// twice keeps its later column) and the number of columns; the list ends at the first word of 512
// characters or more.
int selectColumns(const char *names, int column[10]);

// A per-column table of one row (optional key): Missing, Ok (row filled with nCols values) or Bad
// (a broken table, told by the getter, or more than one row, told here as a wrong number of values).
enum class RowRead { Missing, Ok, Bad };
RowRead readOneRow(struct tInfos *inf, const std::string &key, int nCols, const std::string &msgpre,
                   std::vector<double> &row, bool reportRows = true);

// A table that the getters allocated.
using TablePtr = std::unique_ptr<double, void (*)(void *)>;
// The required data table key of nCols columns, *rows rows; null after the message "Can't get
// mapping data" (and the getter's own).
TablePtr readDataTable(struct tInfos *inf, const std::string &key, int nCols, const std::string &msgpre, int &rows);
// The factor tables kp + "Frc.Fac2SI" and kp + "Trq.Fac2SI" into the force and torque factors;
// false after a message for a broken table or one of more than one row.
bool readFrcTrqFactors(struct tInfos *inf, const std::string &kp, const std::string &msgpre, tKnCComColumns &cols);

// Quantity signs of the other wheel side: ty, rx and rz change sign; so do the load components
// Frc.y, Trq.x and Trq.z.
inline constexpr double kQuantitySign[10] = {+1, -1, +1, -1, +1, -1, +1, +1, +1, +1};
inline constexpr double kWrenchSign[7] = {+1, -1, +1, -1, +1, -1, +1};

// Angles (rx, ry, rz) of the rotation Rz Ry Rx rewritten in place as those of the same rotation
// Rz Rx Ry.
void rotZyxToZxy(double rot[3]);

// ---- the compliance kinds' New and registration ---------------------------------------------------
inline constexpr int FrcFrame_Fr2 = 0;
inline constexpr int FrcFrame_Fr1 = 2;

// The start of a compliance kind's New: the wrench frame into cfg, the common prologue, the message
// prefix "<name> <wheel position>" and the check of the rotation order (told here).
enum class ComStart { Ok, Excluded, Failed };
ComStart comPrologue(struct tInfos *inf, tSuspKnC_CfgIF *cfg, const char *prefix, int frame, const char *name,
                     tSuspKnC_Prep &prep, std::string &msgpre);

// Registers a compliance kind (parameter changes need no new instance).
int registerComKind(const char *name, tSuspKnCNewFunc newFunc, tSuspKnCCalcFunc calc, tSuspKnCDeleteFunc del,
                    int version = 1);

} // namespace vq::susp
