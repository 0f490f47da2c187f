// Susp_KnC_Com.cpp — what the map-based kinematics and compliance kinds share: owners of map data
// and splines, the "Data.Name" column selection, one-row factor tables, the rewriting of zyx angles
// as zxy angles, and the compliance kinds' prologue, factors, mirror signs, lagged output and
// registration.
#include "Susp_KnC_Com.h"

#include "Log.h"
#include "MapData.h"
#include "MathUtils.h"
#include "ParamGet.h"
#include "Spline.h"
#include "Spline2D.h"
#include "SuspPriv.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace vq::susp {

void MDataFree::operator()(tMData *md) const
{
    MDataDelete_f(md);
}

void SplineFree::operator()(tSpline_f *sp) const
{
    SpDelete_f(sp);
}

void Spline2DFree::operator()(tSpline2D_f *sp) const
{
    Sp2DDelete_f(sp);
}

// A null text is read as an empty one and gives an empty list. Runs of separators are skipped
// before each word starts, so no empty word is ever stored.
std::vector<std::string> splitWords(const char *text)
{
    std::vector<std::string> words;
    const char *p = text != nullptr ? text : "";
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
            p++;
        if (*p == '\0')
            return words;
        const char *w = p;
        while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r')
            p++;
        words.emplace_back(w, (size_t)(p - w));
    }
}

// The return value counts every word, known or not, because an unknown name still takes up a
// column of the data tables. With three words of which the middle one is unknown, the first gets
// column 0, the third column 2, and the result is 3. If a name occurs twice, the later column
// wins.
int selectColumns(const char *names, int column[10])
{
    for (int m = 0; m < 10; m++)
        column[m] = -1;
    int n = 0;
    for (const std::string &w : splitWords(names)) {
        // An overlong word ends the scan: neither it nor the words after it are selected or
        // counted.
        if (w.size() >= 512)
            break;
        const int m = SuspMod_GetKinIndex(w.c_str());
        if (m >= 0)
            column[m] = n;
        n++;
    }
    return n;
}

// Missing and Bad are kept apart so that a caller can accept an absent table and still fail on a
// broken one. Without reportRows a table with another row count passes silently as Missing. The
// row is changed only when the result is Ok.
RowRead readOneRow(tInfos *inf, const std::string &key, int nCols, const std::string &msgpre, std::vector<double> &row,
                   bool reportRows)
{
    if (nCols <= 0)
        return RowRead::Missing;
    int rows = 0;
    double *t = iGetTableOpt2(inf, key.c_str(), nullptr, nCols, &rows);
    // The getter returns null both for an absent key and for a table it refused; only the second
    // lookup tells the two apart.
    if (t == nullptr)
        return iEntryExists(inf, key.c_str()) ? RowRead::Bad : RowRead::Missing;
    // The getter's table is heap memory; the owner releases it on each of the returns below.
    std::unique_ptr<double, decltype(&free)> owner(t, &free);
    if (rows != 1) {
        if (!reportRows)
            return RowRead::Missing;
        LogErrF(EC_Init, "%s: Wrong number of values, key '%s', file '%s'", msgpre.c_str(), key.c_str(),
                iGetFilename(inf));
        return RowRead::Bad;
    }
    row.assign(t, t + nCols);
    return RowRead::Ok;
}

// Any row count is accepted here and handed back in rows, so comparing it with the axis is left to
// the caller. On failure the pointer is empty and the message has already been logged.
TablePtr readDataTable(tInfos *inf, const std::string &key, int nCols, const std::string &msgpre, int &rows)
{
    rows = 0;
    TablePtr t(iGetTable2(inf, key.c_str(), nCols, &rows), free);
    if (t == nullptr)
        LogErrF(EC_Init, "%s: Can't get mapping data, %d columns, key '%s', file '%s'", msgpre.c_str(), nCols,
                key.c_str(), iGetFilename(inf));
    return t;
}

bool readFrcTrqFactors(tInfos *inf, const std::string &kp, const std::string &msgpre, tKnCComColumns &cols)
{
    bool ok = true;
    // The pairs hold pointers to the arrays inside cols, not copies, so the reads below write
    // straight into cols.
    for (const auto &f : {std::make_pair("Frc.Fac2SI", cols.Fac), std::make_pair("Trq.Fac2SI", cols.FacTrq)}) {
        const std::string key = kp + f.first;
        const int rows = KnC_Com_ReadFactors(inf, key.c_str(), &cols, f.second);
        if (rows > 1)
            LogErrF(EC_Init, "%s: Wrong number of values, key '%s', file '%s'", msgpre.c_str(), key.c_str(),
                    iGetFilename(inf));
        // A missing table (0 rows) is fine and leaves the factors at 1.0. The loop goes on after a
        // failure, so faults in both keys are reported in one run.
        ok = ok && rows >= 0 && rows <= 1;
    }
    return ok;
}

// Both angle triples describe one rotation matrix: Rz Ry Rx on entry, Rz Rx Ry on return. X and Y
// are the matrix elements that equal cos(a2) cos(c2) and cos(a2) sin(c2), which gives c2 first,
// then a2, then b2. For example (0.1, 0.1, 0) becomes about (0.0995, 0.1005, -0.0100), while a
// small rotation about one axis alone stays as it is.
void rotZyxToZxy(double rot[3])
{
    const double sa = std::sin(rot[0]), ca = std::cos(rot[0]);
    const double sb = std::sin(rot[1]), cb = std::cos(rot[1]);
    const double sc = std::sin(rot[2]), cc = std::cos(rot[2]);
    const double X = ca * cc + sa * sb * sc, Y = ca * sc - sa * sb * cc;
    const double c2 = std::atan2(Y, X);
    const double sc2 = std::sin(c2), cc2 = std::cos(c2);
    // The second argument is the length of (X, Y) and thus not negative apart from rounding, which
    // keeps a2 within -pi/2 to pi/2.
    const double a2 = std::atan2(sa * cb, X * cc2 + Y * sc2);
    const double sa2 = std::sin(a2), ca2 = std::cos(a2);
    // Undoing c2 and weighting with sin and cos of a2 avoids a division by cos(a2), so b2 stays
    // defined when a2 reaches a right angle.
    const double b2 =
        std::atan2(sb * ca2 + sa2 * cb * (sc * cc2 - cc * sc2),
                   ca * cb * ca2 + sa2 * ((ca * sb * cc + sa * sc) * sc2 - (ca * sb * sc - sa * cc) * cc2));
    rot[0] = a2;
    rot[1] = b2;
    rot[2] = c2;
}

// Runs first in a kind's New. Excluded and Failed both make the callers here return null; msgpre
// is set only once the preparation has succeeded, so it must not be used after Excluded.
ComStart comPrologue(tInfos *inf, tSuspKnC_CfgIF *cfg, const char *prefix, int frame, const char *name,
                     tSuspKnC_Prep &prep, std::string &msgpre)
{
    cfg->FrcFrame = frame;
    if (Susp_KnC_PrepNew(inf, &prep, cfg->SuspNo, prefix) != 0)
        return ComStart::Excluded;
    msgpre = std::string(name) + " " + SuspMod_Str(cfg->SuspNo);
    if (prep.Prefix[0] == '\0')
        return ComStart::Failed;
    // Order 1 is zyx, which the kinds convert to zxy while loading; order 2 is zxy already and is
    // taken unchanged.
    if (prep.RotOrder != 1 && prep.RotOrder != 2) {
        LogErrF(EC_Init, "%s: Model supports only RotOrder 'zyx' or 'zxy'", msgpre.c_str());
        return ComStart::Failed;
    }
    return ComStart::Ok;
}

// The functions are stored under one generic pointer type, so they must be cast back to their own
// signatures before they are called.
int registerComKind(const char *name, tSuspKnCNewFunc newFunc, tSuspKnCCalcFunc calc, tSuspKnCDeleteFunc del,
                    int version)
{
    tModelDescr d{};
    d.VersionId = version;
    d.CompatVersionId = version;
    d.Std.New = reinterpret_cast<tModelOp>(newFunc);
    d.Std.Calc = reinterpret_cast<tModelOp>(calc);
    d.Std.Delete = reinterpret_cast<tModelOp>(del);
    d.Std.ParamsChanged = reinterpret_cast<tModelOp>(ParamsChanged_IgnoreCheck);
    return Model_RegisterKVT(ModelClass_SuspKnC_Com, name, &d);
}

} // namespace vq::susp

using namespace vq::susp;

extern "C" {

double *KnC_Com_ReadArg(tInfos *inf, const char *kp, int N, int *n)
{
    const std::string key = std::string(kp) + (N == 0 ? "Arg0" : "Arg1");
    const double fac = iGetDblOpt(inf, (key + ".Fac2SI").c_str(), 1.0);
    *n = 0;
    double *axis = iGetTable2(inf, key.c_str(), 1, n);
    if (axis == nullptr) {
        *n = 0;
        return nullptr;
    }
    for (int i = 0; i < *n; i++)
        axis[i] *= fac;
    return axis;
}

int KnC_Com_SelectQuantities(tInfos *inf, const char *kp, const char *msgpre, tKnCComColumns *cols)
{
    const std::string key = std::string(kp) + "Data.Name";
    cols->nNames = selectColumns(iGetStrOpt(inf, key.c_str(), ""), cols->Column);
    cols->nOut = 0;
    // Outputs are listed by rising quantity index, not in file order. If the words select quantity
    // 5 and then 2, Column[5] is 0, Column[2] is 1 and OutIdx starts with 2, 5.
    for (int m = 0; m < 10; m++) {
        cols->Fac[m] = cols->FacTrq[m] = 1.0;
        if (cols->Column[m] >= 0)
            cols->OutIdx[cols->nOut++] = m;
    }
    if (cols->nOut == 0)
        LogErrF(EC_Init, "%s: No coordinate selected, key '%s', file '%s'", msgpre, key.c_str(), iGetFilename(inf));
    return cols->nOut;
}

int KnC_Com_ReadFactors(tInfos *inf, const char *key, const tKnCComColumns *cols, double fac[10])
{
    if (cols->nNames <= 0)
        return 0;
    int rows = 0;
    double *t = iGetTableOpt2(inf, key, nullptr, cols->nNames, &rows);
    if (t == nullptr)
        return iEntryExists(inf, key) ? -1 : 0;
    // The table is ordered by column, fac by quantity, hence the detour through Column. With any
    // other row count nothing is copied and the caller judges the returned number.
    if (rows == 1)
        for (int m = 0; m < 10; m++)
            if (cols->Column[m] >= 0)
                fac[m] = t[cols->Column[m]];
    free(t);
    return rows;
}

void KnC_Com_RotOrderZyxToZxy(double *values, int nOut, const int *outIdx)
{
    // By quantity, whatever else is selected: a rotation that is not an output counts as 0.
    int at[3] = {-1, -1, -1};
    double rot[3] = {0, 0, 0};
    for (int k = 0; k < nOut; k++)
        if (outIdx[k] >= SuspKin_rx && outIdx[k] <= SuspKin_rz) {
            at[outIdx[k] - SuspKin_rx] = k;
            rot[outIdx[k] - SuspKin_rx] = values[k];
        }
    if (at[0] < 0 && at[1] < 0 && at[2] < 0)
        return;
    rotZyxToZxy(rot);
    // The conversion mixes all three angles, so one that was 0 can come out non-zero; a result for
    // an angle that is no output is dropped.
    for (int c = 0; c < 3; c++)
        if (at[c] >= 0)
            values[at[c]] = rot[c];
}

void KnC_Com_AddLagged(const double *v, double *state, int nOut, const int *outIdx, tSuspKnCIF *own, double dt)
{
    // This is the implicit step of a first-order lag: a stays below 1 for any positive dt, so the
    // state cannot overshoot. With dt = 0.001 a is 1/11, and a state of 0 moves to 0.1 for an
    // input of 1.1; with dt = 0 it stands still.
    const double a = dt / (0.01 + dt);
    for (int k = 0; k < nOut; k++) {
        state[k] = m_FlushTiny(state[k] + a * (v[k] - state[k]));
        // Com is added to, not set, so several contributions can pile up on one quantity within a
        // cycle.
        own->Com[outIdx[k]] += state[k];
    }
}

void KnC_Com_QuantitySigns(tSuspKnC_Prep *prep)
{
    // Two loops, one per table: one loop over both made g++ -O3 see a row past SignMat's end.
    for (int m = 0; m < 7; m++)
        for (int j = 0; j < 7; j++)
            prep->SignMat[m][j] = kQuantitySign[m];
    // Quantities 7 to 9 sit in rows 0 to 2 of SignVec, hence the shift by 7.
    for (int m = 7; m < 10; m++)
        for (int j = 0; j < 7; j++)
            prep->SignVec[m - 7][j] = kQuantitySign[m];
}

} // extern "C"
