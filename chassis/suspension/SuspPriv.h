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

#include "Vec3.h"

namespace vq::susp {

inline constexpr const char *PreSuspKnC = "Suspension KnC";

// ---- three-vectors and row-major 3x3 matrices -----------------------------------------------------
using vq::vec3::addScaled;
using vq::vec3::cross;
using vq::vec3::dot;
using vq::vec3::mulMtV;
using vq::vec3::mulMV;
using vq::vec3::norm;
using vq::vec3::setIdentity;
using vq::vec3::sinCos;
using vq::vec3::sub;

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

// A file name as a message shows it, quoted: a long one by its head and its length, so that the
// log's line keeps what follows it.
std::string shownName(const std::string &name);

// The path of a file in the project's "Chassis" directory; empty (after a message beginning with
// msg, naming the key and the file that name it when given) when it would not fit.
std::string chassisPath(const char *fname, const std::string &msg, const char *key = nullptr,
                        const char *namingFile = nullptr);

// ---- what the map-based kinds share -----------------------------------------------------------------
// Owners of the numerics' containers, so that every exit of a reader frees them.
struct MDataFree {
    void operator()(tMData *md) const;
};
struct SplineFree {
    void operator()(tSpline_f *sp) const;
};
struct Spline2DFree {
    void operator()(tSpline2D_f *sp) const;
};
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

// The mirror sign of kinematic quantity q (0..9) under load component j (0..6) in a prologue's
// table: the first seven quantities are rows of SignMat, the last three of SignVec.
inline double &prepSign(tSuspKnC_Prep &prep, int q, int j)
{
    return q < 7 ? prep.SignMat[q][j] : prep.SignVec[q - 7][j];
}
inline double prepSign(const tSuspKnC_Prep &prep, int q, int j)
{
    return q < 7 ? prep.SignMat[q][j] : prep.SignVec[q - 7][j];
}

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
