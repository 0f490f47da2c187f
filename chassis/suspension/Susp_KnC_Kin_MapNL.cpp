// Susp_KnC_Kin_MapNL.cpp — the kinematics kind "MapNL": the layout of its maps from the "Arg" words,
// the reading of each map (arguments, column selection, factors, offsets and slopes, rotation order,
// default lengths, monotony), mirroring to the other wheel side, equidistant re-sampling, and the
// evaluation of every cycle with the derivatives over the generalised coordinates.
#include "Susp_KnC_Kin_MapNL.h"

#include "Car_MapSpecial.h"
#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "SuspPriv.h"
#include "VQMem.h"

#include <cstdlib>
#include <cstring>

using namespace vq::susp;

namespace {

// Computes the ten kinematic quantities of a wheel from one to three maps over its own
// compression, the steering rack and the opposite compression. Creation checks the file, turns the
// argument words into a layout type, and reads the maps that type needs; each is scaled,
// completed, mirrored if necessary, re-sampled and made into a spline. The type then decides in
// each cycle which splines are evaluated and how they are added. The layout functions, the reading
// conditions in MyModel_New, the two steering tests and MyModel_Calc must therefore agree on what
// each map slot holds.
const char *const ThisModelKind = "MapNL";
const char *const ModelPre = "Suspension KnC 'MapNL'";
// The identification of a separate KnC file; the asterisk stands for the kind word it names.
const char *const FileIdentName = "SuspKnC-*";

// Lets an early return from creation release the maps read so far along with the struct. A
// unique_ptr calls its deleter only for a non-null pointer, so the deleter needs no test of its
// own.
struct MapNLFree {
    void operator()(tSuspKnC_Kin_MapNL *m) const;
};
using MapNLPtr = std::unique_ptr<tSuspKnC_Kin_MapNL, MapNLFree>;

// Goes through all slots, as the layout type decides which are filled, and clears each so that no
// stale pointer stays behind.
void deleteMaps(tSuspKnC_Kin_MapNL *m)
{
    for (tSpline_f *&sp : m->Map1D) {
        SpDelete_f(sp);
        sp = nullptr;
    }
    for (tSpline2D_f *&sp : m->Map2D) {
        Sp2DDelete_f(sp);
        sp = nullptr;
    }
}

void MapNLFree::operator()(tSuspKnC_Kin_MapNL *m) const
{
    deleteMaps(m);
    free(m);
}

// "Velmotra-SuspKnC-<kind> <version>" with a version of 1 or 2; the messages name the pattern with
// its asterisk. The stored identification is only read.
bool parseFileIdent(tInfos *inf, int &version)
{
    // This check comes first in creation because the version it delivers decides how the argument
    // words are understood.
    int error = 0;
    const char *kind = SimCore_ParseExtFileIdentNoLogErr(inf, "SuspKnC", -1, -1, &version, &error);
    if (kind == nullptr) {
        if (error == -1)
            LogErrF(EC_Init, "%s: Missing FileIdent", FileIdentName);
        else
            LogErrF(EC_Init, "%s: Unsupported file format (got '%s', expected 'Velmotra-%s...')", FileIdentName,
                    iGetStrOpt(inf, "FileIdent", ""), FileIdentName);
        return false;
    }
    if (version < 1 || version > 2) {
        LogErrF(EC_Init, "%s: Unsupported version (got %d, expected %d..%d)", FileIdentName, version, 1, 2);
        return false;
    }
    return true;
}

// ---- layout from the "Arg" words --------------------------------------------------------------------

struct Layout {
    // The layouts below are assigned as brace lists in this field order, so a field inserted
    // between these would shift the values without a compile error.
    int type = 0, useSteer = 0, steerFirst = 0, oldArgForm = 0;
};

// First, Second and Third may be returned only when that word exists, because MyModel_New puts it
// into the message by index. An empty list or one of more than three words gives Count.
enum class ArgFault { None, First, Second, Third, Count };

// The layout of a one-word form: comp, compcomp or compsteer.
bool oneWord(const std::string &w, Layout &l)
{
    if (w == "comp")
        l = {1, 0, 0, 0};
    else if (w == "compcomp")
        l = {4, 0, 0, 0};
    else if (w == "compsteer")
        l = {4, 1, 0, 0};
    else
        return false;
    return true;
}

// Each word stands for one map, and joined names such as compsteer mean a single map over two
// arguments. So "comp steer" gives type 2 with two curves, while "compsteer" gives type 4 with one
// surface.
ArgFault layoutV2(const std::vector<std::string> &w, Layout &l)
{
    if (w.size() == 1)
        return oneWord(w[0], l) ? ArgFault::None : ArgFault::First;
    if (w.size() == 2) {
        const std::string &a = w[0], &b = w[1];
        if (a == "comp") {
            if (b == "comp")
                l = {2, 0, 0, 0};
            else if (b == "steer")
                l = {2, 1, 0, 0};
            else
                return ArgFault::Second;
        } else if (a == "compcomp") {
            if (b == "steer")
                l = {5, 1, 0, 0};
            else if (b == "compsteer")
                l = {7, 1, 0, 0};
            else
                return ArgFault::Second;
        } else if (a == "compsteer") {
            if (b == "comp")
                l = {6, 1, 1, 0};
            else if (b == "compcomp")
                l = {8, 1, 0, 0};
            else
                return ArgFault::Second;
        } else {
            return ArgFault::First;
        }
        return ArgFault::None;
    }
    if (w.size() == 3) {
        if (w[0] != "comp")
            return ArgFault::First;
        if (w[1] == "comp") {
            if (w[2] != "steer")
                return ArgFault::Third;
            l = {3, 1, 0, 0};
        } else if (w[1] == "steer") {
            if (w[2] != "comp")
                return ArgFault::Third;
            // The same three curves as for "comp comp steer", but with slots 1 and 2 exchanged;
            // SteerFirst tells Calc and the mirroring which slot runs over the rack.
            l = {3, 1, 1, 0};
        } else {
            return ArgFault::Second;
        }
        return ArgFault::None;
    }
    return ArgFault::Count;
}

// Version-1 files: three words of any kind are compcomp steer; a second word comp or steer makes
// the form compcomp or compsteer; otherwise the first word decides alone.
ArgFault layoutV1(const std::vector<std::string> &w, Layout &l)
{
    if (w.size() == 3) {
        // The last field makes the rack curve come from the keys ending in 2 instead of 1.
        l = {5, 1, 0, 1};
        return ArgFault::None;
    }
    if (w.size() == 2) {
        if (w[1] == "comp") {
            l = {4, 0, 0, 0};
            return ArgFault::None;
        }
        // The same words mean something else in version 2: "comp steer" is one surface here, type
        // 4, but two separate curves, type 2, there.
        if (w[1] == "steer") {
            l = {4, 1, 0, 0};
            return ArgFault::None;
        }
        return oneWord(w[0], l) ? ArgFault::None : ArgFault::First;
    }
    if (w.size() == 1)
        return oneWord(w[0], l) ? ArgFault::None : ArgFault::First;
    return ArgFault::Count;
}

// Which generalised coordinates a layout needs besides the own compression.
void answers(const Layout &l, tSuspKnC_CfgIF *cfg)
{
    // Types 2 and 4 have one further coordinate, chosen by useSteer; type 3 and those from 5 up
    // need both, and type 1 needs none. Flags are only ever set here, not cleared.
    const bool steer = l.type == 3 || l.type >= 5 || ((l.type == 2 || l.type == 4) && l.useSteer);
    const bool opp = l.type == 3 || l.type >= 5 || ((l.type == 2 || l.type == 4) && !l.useSteer);
    if (steer)
        cfg->Use_qSteer = 1;
    if (opp)
        cfg->Use_qCompOpp = 1;
}

// ---- reading one map -----------------------------------------------------------------------------

struct Quantity {
    // A negative column means the quantity is not in the file. The other values are neutral, so a
    // correction row that is not given leaves the data as they are.
    int column = -1;
    double factor = 1, offset = 0, slope1 = 0, slope2 = 0;
};

// One argument axis in SI units; false (after the message) with fewer than four points.
bool readArg(tInfos *inf, const std::string &P, const char *suffix, const std::string &msgpre,
             std::vector<double> &axis)
{
    const std::string key = P + "Arg" + suffix;
    // The factor is applied to the axis at once, so slopes, default travel and the map itself all
    // work with the converted argument.
    const double fac = iGetDblOpt(inf, (key + ".Fac2SI").c_str(), 1.0);
    int n = 0;
    double *t = iGetTable2(inf, key.c_str(), 1, &n);
    axis.clear();
    // A missing table leaves the axis empty and falls under the same limit of four points as a
    // short one.
    if (t != nullptr)
        for (int i = 0; i < n; i++)
            axis.push_back(t[i] * fac);
    free(t);
    if (axis.size() < 4) {
        LogErrF(EC_Init, "%s: Too few points for Arg%s, key '%s', file '%s'", msgpre.c_str(), suffix, key.c_str(),
                iGetFilename(inf));
        return false;
    }
    return true;
}

// Key endings of one map. Argument and slope endings are kept apart because they can differ: the
// curve of type 5 in a version 2 file has its argument under Arg2 but its slope under dArg1.
struct MapKeys {
    std::string arg1, arg2; // argument suffixes (arg2 empty for a 1D map)
    std::string slope1, slope2;
    std::string data;
};

// Argument axes, columns, per-quantity rows and the data, filled into a map data set of N1 x N2
// points (a 1D map as 1 x N, its argument on the second axis). Null after a message.
MDataPtr readMapData(tInfos *inf, const tSuspKnC_Prep &prep, const std::string &msgpre, const MapKeys &k, bool twoD,
                     int column[10])
{
    const std::string P = prep.Prefix;
    std::vector<double> a1, a2;
    if (!readArg(inf, P, k.arg1.c_str(), msgpre, a1))
        return nullptr;
    if (twoD && !readArg(inf, P, k.arg2.c_str(), msgpre, a2))
        return nullptr;

    const std::string D = P + k.data;
    const int nCols = selectColumns(iGetStrOpt(inf, (D + ".Name").c_str(), ""), column);
    bool ok = true;
    Quantity q[10];
    int nSelected = 0;
    // From here on q is indexed by kinematic quantity, while column points into the file, so the
    // file may list its columns in any order.
    for (int m = 0; m < 10; m++)
        if ((q[m].column = column[m]) >= 0)
            nSelected++;
    if (nSelected == 0) { // the rows are still read, so that their faults are told too
        LogErrF(EC_Init, "%s: No coordinate selected, key '%s', file '%s'", msgpre.c_str(), (D + ".Name").c_str(),
                iGetFilename(inf));
        ok = false;
    }
    // Factors first, so that offsets and slopes are in the file's unit of each quantity.
    const struct {
        std::string key;
        int what;
    } rows[4] = {{D + ".Fac2SI", 0}, {D + ".Offset", 1}, {D + ".dArg" + k.slope1, 2}, {D + ".dArg" + k.slope2, 3}};
    std::vector<double> row;
    for (const auto &r : rows) {
        // A map over one argument has one slope only, so the row for the second is not looked up.
        if (r.what == 3 && !twoD)
            continue;
        const RowRead rr = readOneRow(inf, r.key, nCols, msgpre, row);
        if (rr == RowRead::Bad)
            ok = false;
        if (rr != RowRead::Ok)
            continue;
        for (Quantity &qq : q) {
            if (qq.column < 0)
                continue;
            // Correction rows hold one value per data column, including columns that are not
            // selected, hence the index by column and not by quantity.
            const double v = row[(size_t)qq.column];
            switch (r.what) {
            case 0: qq.factor = v; break;
            // This relies on the factor row having been handled in an earlier pass. With factor
            // 0.001 an offset of 3 becomes 0.003.
            case 1: qq.offset = v * qq.factor; break;
            case 2: qq.slope1 = v * qq.factor; break;
            default: qq.slope2 = v * qq.factor; break;
            }
        }
    }
    if (!ok)
        return nullptr;

    // The single argument is put on the second axis because the mirroring can reverse only that
    // one; a rack curve and a surface with the rack as second argument thus take the same path.
    if (!twoD)
        a2.swap(a1), a1.assign(1, 0.0); // a 1D map: 1 x N points, the argument on the second axis
    const std::vector<double> &x1 = a1, &x2 = a2;
    const int N1 = (int)x1.size(), N2 = (int)x2.size();
    int nRows = 0;
    const TablePtr table = readDataTable(inf, D, nCols, msgpre, nRows);
    if (table == nullptr)
        return nullptr;
    const double *data = table.get();
    // Reading below goes up to row N1 * N2 - 1, so the count must match exactly. For a single
    // argument N1 is 1 and the table needs one row per point.
    if (nRows != N1 * N2) {
        LogErrF(
            EC_Init,
            "%s: Wrong mapping dimension, found %d points in %d columns, expected %d x %d = %d, key '%s', file '%s'",
            msgpre.c_str(), nRows, nCols, N1, N2, N1 * N2, D.c_str(), iGetFilename(inf));
        return nullptr;
    }
    // Each map has all ten components whatever the file selects, so the component number equals
    // the quantity index and Calc can add maps without lists.
    MDataPtr md(MDataNew_f(N1, N2, 10));
    if (md == nullptr) {
        LogErrF(EC_Init, "%s: Can't create mapping", msgpre.c_str());
        return nullptr;
    }
    for (int i = 0; i < N1; i++)
        MDataX1SetVal_f(md.get(), i, (float)x1[(size_t)i]);
    for (int j = 0; j < N2; j++)
        MDataX2SetVal_f(md.get(), j, (float)x2[(size_t)j]);
    for (int i = 0; i < N1; i++)
        for (int j = 0; j < N2; j++) {
            // The second argument runs fastest: with N2 = 5, point i = 2, j = 3 is row 13.
            const int r = i * N2 + j; // the table stores column after column
            for (int m = 0; m < 10; m++) {
                const Quantity &qq = q[m];
                if (qq.column < 0)
                    continue;
                // With factor 0.001, data value 12, offset 3 and slope 2, the point at argument
                // 0.05 becomes 0.012 + 0.003 + 0.002 * 0.05 = 0.0151.
                double v = data[(size_t)qq.column * (size_t)nRows + (size_t)r] * qq.factor + qq.offset;
                v += twoD ? qq.slope1 * x1[(size_t)i] + qq.slope2 * x2[(size_t)j] : qq.slope1 * x2[(size_t)j];
                MDataSetVal_f(md.get(), i, j, m, (float)v);
            }
        }
    // The three angles are converted together, so scaling, offset and slope must be finished
    // first. The loops rely on rx, ry and rz having consecutive indices.
    if (prep.RotOrder == 1)
        for (int i = 0; i < N1; i++)
            for (int j = 0; j < N2; j++) {
                double rot[3];
                for (int c = 0; c < 3; c++)
                    rot[c] = MDataGetVal_f(md.get(), i, j, SuspKin_rx + c);
                rotZyxToZxy(rot);
                for (int c = 0; c < 3; c++)
                    MDataSetVal_f(md.get(), i, j, SuspKin_rx + c, (float)rot[c]);
            }
    return md;
}

// A map over the own compression that lacks tz gets the compression itself, and missing element
// lengths follow tz (spring, damper and buffer shorten, the stabilizer lengthens).
void fillMissing(tMData *md, const int column[10], bool compressionOnSecondAxis)
{
    const int N1 = MDataX1GetDim_f(md), N2 = MDataX2GetDim_f(md);
    for (int i = 0; i < N1; i++)
        for (int j = 0; j < N2; j++) {
            // tz has to be settled first, since the lengths below are derived from it. At a
            // compression of 0.02 a file without these columns gets tz 0.02, spring, damper and
            // buffer -0.02, and stabilizer 0.02.
            if (column[SuspKin_tz] < 0)
                MDataSetVal_f(md, i, j, SuspKin_tz,
                              compressionOnSecondAxis ? MDataX2GetVal_f(md, j) : MDataX1GetVal_f(md, i));
            const float tz = MDataGetVal_f(md, i, j, SuspKin_tz);
            for (int k = SuspKin_lSpring; k <= SuspKin_lStabi; k++)
                if (column[k] < 0)
                    MDataSetVal_f(md, i, j, k, k == SuspKin_lStabi ? tz : -tz);
        }
}

// Along the compression at the middle of the second argument: tz and the stabilizer rise, the
// spring, damper and buffer lengths fall, strictly between every pair of neighbours.
bool monotonous(const tMData *md, const std::string &msgpre)
{
    static const struct {
        int k;
        const char *name;
        bool rising;
    } checks[5] = {{SuspKin_tz, "compression tz", true},
                   {SuspKin_lSpring, "spring length", false},
                   {SuspKin_lDamp, "damper length", false},
                   {SuspKin_lBuf, "buffer length", false},
                   {SuspKin_lStabi, "stabilizer deflection", true}};
    // Only one line of the surface is tested: N2 = 5 gives column 2, and N2 = 4 also gives column
    // 2.
    const int N1 = MDataX1GetDim_f(md), jm = MDataX2GetDim_f(md) / 2;
    bool ok = true;
    for (int i = 1; i < N1; i++)
        for (const auto &c : checks) {
            const float a = MDataGetVal_f(md, i - 1, jm, c.k), b = MDataGetVal_f(md, i, jm, c.k);
            // The test is written for the good case, so equal neighbours and values that are not
            // numbers fall through to the message. The loop goes on, so each bad pair is told.
            if (c.rising ? b > a : b < a)
                continue;
            LogErrF(EC_Init,
                    c.rising ? "%s: %s is not increasing monotonously [%g (%d,%d) .. %g (%d,%d)],"
                             : "%s: %s is not decreasing monotonously [%g (%d,%d) .. %g (%d,%d)],",
                    msgpre.c_str(), c.name, (double)a, i - 1, jm, (double)b, i, jm);
            ok = false;
        }
    return ok;
}

// Whether the 1D map m, or the 2D map m, of a layout runs over the steering rack.
bool map1DOverSteer(const tSuspKnC_Kin_MapNL *mdl, int m)
{
    // The answer decides whether mirroring reverses the argument axis, so it must follow what
    // MyModel_Calc feeds into each slot. In type 6 the curve runs over the compression difference
    // and therefore falls to the default.
    switch (mdl->Type) {
    case 2: return m == 1 && mdl->UseSteer;
    case 3: return mdl->SteerFirst ? m == 1 : m == 2;
    case 5: return m == 1;
    default: return false;
    }
}

bool map2DOverSteer(const tSuspKnC_Kin_MapNL *mdl, int m)
{
    // For surfaces the question concerns the second argument, as the first is the own compression
    // throughout. Type 5 falls to the default, its surface running over the two compressions.
    switch (mdl->Type) {
    case 4: return m == 0 && mdl->UseSteer;
    case 6:
    case 8: return m == 0;
    case 7: return m == 1;
    default: return false;
    }
}

// Mirror to this side when the data are the other side's, then re-sample equidistantly.
bool finishMap(MDataPtr &md, const tSuspKnC_Prep &prep, bool reverse, const std::string &msgpre)
{
    // Both steps may replace the data set, so ownership leaves the smart pointer for their
    // duration and returns only after success; on failure md stays empty.
    tMData *raw = md.release();
    // Mirroring has to precede the re-sampling, so that the even grid is laid over the final axis.
    if (prep.Mirror)
        Kin_Mirror_Self2Opposite(&raw, reverse);
    if (MakeAquiMap(&raw, msgpre.c_str()) < 0)
        return false; // the data set is gone with the failure
    md.reset(raw);
    return true;
}

// ---- evaluation -------------------------------------------------------------------------------------

struct Eval {
    // Values and the slopes along the first and second map argument. An evaluation of a curve
    // leaves d2 unset, so it may be read only after eval2.
    double v[10], d1[10], d2[10];
};

inline void eval1(const tSpline_f *sp, double x, Eval &e)
{
    Car_SpVEvalKin(sp, e.v, e.d1, x);
}

inline void eval2(const tSpline2D_f *sp, double x1, double x2, Eval &e)
{
    Car_SpV2DEvalKin(sp, e.v, e.d1, e.d2, x1, x2);
}

// Kin = base + add - ref, component by component.
inline void compose(double *kin, const double *base, const double *add, const double *ref)
{
    // Subtracting the reference makes the added map count only by its change from a neutral point.
    // With base 0.030, add 0.012 and ref 0.002 the result is 0.040; at the neutral point itself
    // add equals ref and the base remains.
    for (int k = 0; k < 10; k++)
        kin[k] = base[k] + add[k] - ref[k];
}

inline void copy10(double *dst, const double *src)
{
    memcpy(dst, src, 10 * sizeof(double));
}

// The first map gives the base and later ones contribute differences. Derivatives of coordinates
// that a layout does not use are not written here, so the caller must not expect this function to
// reset them.
int MyModel_Calc(void *mdl, tSuspKnCIF *own, tSuspKnCIF *opp, double)
{
    const tSuspKnC_Kin_MapNL *m = static_cast<const tSuspKnC_Kin_MapNL *>(mdl);
    const double q0 = own->qComp, q2 = own->qSteer, q1 = opp->qComp;
    Eval A, S, O, R;
    switch (m->Type) {
    case 1:
        eval1(m->Map1D[0], q0, A);
        copy10(own->Kin, A.v);
        copy10(own->dqComp, A.d1);
        break;
    case 2:
        eval1(m->Map1D[0], q0, A);
        if (m->UseSteer) {
            eval1(m->Map1D[1], q2, S);
            // The rack curve is referred to its centre position, so whatever it holds at rack
            // travel 0 has no effect.
            eval1(m->Map1D[1], 0, R);
            copy10(own->dqSteer, S.d1);
        } else {
            // The argument is the difference of the two compressions, not the opposite one alone,
            // so equal travel on both sides adds nothing.
            eval1(m->Map1D[1], q1 - q0, S);
            eval1(m->Map1D[1], 0, R);
            copy10(own->dqCompOpp, S.d1);
        }
        compose(own->Kin, A.v, S.v, R.v);
        copy10(own->dqComp, A.d1);
        break;
    case 3: {
        const tSpline_f *steer = m->SteerFirst ? m->Map1D[1] : m->Map1D[2];
        const tSpline_f *oppMap = m->SteerFirst ? m->Map1D[2] : m->Map1D[1];
        eval1(m->Map1D[0], q0, A);
        eval1(steer, q2, S);
        eval1(oppMap, q1 - q0, O);
        Eval S0, O0;
        eval1(steer, 0, S0);
        eval1(oppMap, 0, O0);
        // Two references are needed here, one per added curve, which is why compose with its
        // single one is not used.
        for (int k = 0; k < 10; k++)
            own->Kin[k] = A.v[k] + S.v[k] + O.v[k] - S0.v[k] - O0.v[k];
        copy10(own->dqComp, A.d1);
        copy10(own->dqSteer, S.d1);
        copy10(own->dqCompOpp, O.d1);
        break;
    }
    case 4:
        eval2(m->Map2D[0], q0, m->UseSteer ? q2 : q1, A);
        copy10(own->Kin, A.v);
        copy10(own->dqComp, A.d1);
        // The second axis holds whichever coordinate the layout chose, so its slope goes to the
        // matching derivative.
        copy10(m->UseSteer ? own->dqSteer : own->dqCompOpp, A.d2);
        break;
    case 5:
        eval2(m->Map2D[0], q0, q1, A);
        eval1(m->Map1D[1], q2, S);
        eval1(m->Map1D[1], 0, R);
        compose(own->Kin, A.v, S.v, R.v);
        copy10(own->dqComp, A.d1);
        copy10(own->dqSteer, S.d1);
        copy10(own->dqCompOpp, A.d2);
        break;
    case 6:
        eval2(m->Map2D[0], q0, q2, A);
        eval1(m->Map1D[1], q1 - q0, O);
        eval1(m->Map1D[1], 0, R);
        compose(own->Kin, A.v, O.v, R.v);
        copy10(own->dqComp, A.d1);
        copy10(own->dqSteer, A.d2);
        copy10(own->dqCompOpp, O.d1);
        break;
    case 7:
        eval2(m->Map2D[0], q0, q1, A);
        eval2(m->Map2D[1], q0, q2, S);
        // The reference is taken at the present compression, not at 0, so only the effect of the
        // rack at this height is added. Defaults that follow the compression alone cancel for the
        // same reason.
        eval2(m->Map2D[1], q0, 0, R);
        compose(own->Kin, A.v, S.v, R.v);
        copy10(own->dqComp, A.d1);
        // The slope along the second argument is wanted, as the first axis of this surface is
        // again the own compression.
        copy10(own->dqSteer, S.d2);
        copy10(own->dqCompOpp, A.d2);
        break;
    case 8:
        eval2(m->Map2D[0], q0, q2, A);
        eval2(m->Map2D[1], q0, q1, O);
        // Both arguments get the own compression here, so the surface adds nothing when the wheels
        // travel equally. This corresponds to a compression difference of 0 in the layouts that
        // use a curve.
        eval2(m->Map2D[1], q0, q0, R);
        compose(own->Kin, A.v, O.v, R.v);
        copy10(own->dqComp, A.d1);
        copy10(own->dqSteer, A.d2);
        copy10(own->dqCompOpp, O.d2);
        break;
    default: break;
    }
    return 0;
}

void MyModel_Delete(void *mdl)
{
    MapNLPtr(static_cast<tSuspKnC_Kin_MapNL *>(mdl));
}

void *MyModel_New(tInfos *inf, tSuspKnC_CfgIF *cfg, const char *, const char *prefix)
{
    int version = 0;
    if (!parseFileIdent(inf, version))
        return nullptr;
    const std::string msgpre = std::string(ModelPre) + " " + SuspMod_Str(cfg->SuspNo);
    tSuspKnC_Prep prep;
    Susp_KnC_PrepNew(inf, &prep, cfg->SuspNo, prefix);
    if (prep.Prefix[0] == '\0')
        return nullptr;
    // By the rotation conversion in readMapData, 1 is the order still to be converted and 2 is
    // already the one the maps are kept in.
    if (prep.RotOrder != 1 && prep.RotOrder != 2) {
        LogErrF(EC_Init, "%s: Model supports only RotOrder 'zyx' or 'zxy', file '%s'", msgpre.c_str(),
                iGetFilename(inf));
        return nullptr;
    }
    // Both sides must be covered by the file, as one data set serves either wheel, mirrored if
    // needed.
    if (prep.ValidSide != 3) {
        LogErrF(EC_Init, "%s: Model supports only ValidSide 'left+right', file '%s'", msgpre.c_str(),
                iGetFilename(inf));
        return nullptr;
    }
    // Created with type 0 because the layout is not known yet; the real type must be set before
    // the maps are read, since their keys and mirroring depend on it.
    MapNLPtr m(KnC_Kin_MapNL_Init(0));
    const std::string argKey = std::string(prep.Prefix) + "Arg";
    const char *arg = iGetStr(inf, argKey.c_str());
    if (arg == nullptr)
        return nullptr; // the getter has told that the key is missing
    const std::vector<std::string> words = splitWords(arg);
    Layout layout;
    const ArgFault fault = version == 1 ? layoutV1(words, layout) : layoutV2(words, layout);
    switch (fault) {
    case ArgFault::None: break;
    case ArgFault::First:
        LogErrF(EC_Init, "%s: Unsupported first argument '%s', key '%s', file '%s'", msgpre.c_str(), words[0].c_str(),
                argKey.c_str(), iGetFilename(inf));
        return nullptr;
    case ArgFault::Second:
        LogErrF(EC_Init, "%s: Unsupported second argument '%s', key '%s', file '%s'", msgpre.c_str(), words[1].c_str(),
                argKey.c_str(), iGetFilename(inf));
        return nullptr;
    case ArgFault::Third:
        LogErrF(EC_Init, "%s: Unsupported third argument '%s', key '%s', file '%s'", msgpre.c_str(), words[2].c_str(),
                argKey.c_str(), iGetFilename(inf));
        return nullptr;
    case ArgFault::Count:
        LogErrF(EC_Init, "%s: Unsupported arguments, key '%s', file '%s'", msgpre.c_str(), argKey.c_str(),
                iGetFilename(inf));
        return nullptr;
    }
    // OldArgForm and Type choose the keys in the reading functions, while SteerFirst and UseSteer
    // choose the axis to reverse, so all four must be set before the first read.
    m->Type = layout.type;
    m->UseSteer = layout.useSteer;
    m->SteerFirst = layout.steerFirst;
    m->OldArgForm = layout.oldArgForm;
    answers(layout, cfg);

    // Every map of the layout is read, so that all their faults are told before New fails.
    const int t = m->Type;
    bool ok = true;
    const char *mp = msgpre.c_str();
    // The read stands to the left of "&& ok" so that it runs even after an earlier failure; turned
    // round, the later maps would be skipped and their faults not told.
    if (t <= 3)
        ok = Read_Susp_KnC_MapNL_1D(0, m.get(), mp, inf, prep) == 0 && ok;
    // These conditions fill just the slots MyModel_Calc uses for each type. Type 5, for example,
    // needs curve 1 and surface 0, and curve slot 0 stays null.
    if (t == 2 || t == 3 || t == 5 || t == 6)
        ok = Read_Susp_KnC_MapNL_1D(1, m.get(), mp, inf, prep) == 0 && ok;
    if (t == 3)
        ok = Read_Susp_KnC_MapNL_1D(2, m.get(), mp, inf, prep) == 0 && ok;
    if (t >= 4)
        ok = Read_Susp_KnC_MapNL_2D(0, m.get(), mp, inf, prep) == 0 && ok;
    if (t >= 7)
        ok = Read_Susp_KnC_MapNL_2D(1, m.get(), mp, inf, prep) == 0 && ok;
    // On failure the smart pointer frees the struct together with the maps that were read well.
    return ok ? m.release() : nullptr;
}

} // namespace

extern "C" {

tSuspKnC_Kin_MapNL *KnC_Kin_MapNL_Init(int type)
{
    // Zeroed memory matters: slots that the layout does not use must stay null until deletion.
    auto *m = static_cast<tSuspKnC_Kin_MapNL *>(VQ_Calloc(1, sizeof(tSuspKnC_Kin_MapNL)));
    m->Type = type;
    return m;
}

int Read_Susp_KnC_MapNL_1D(int m, tSuspKnC_Kin_MapNL *mdl, const char *msgpre, tInfos *inf, tSuspKnC_Prep prep)
{
    if (m < 0 || m > 2)
        return -1;
    // Slot 1 normally uses the ending 1, but the old three-word form keeps its rack curve under 2.
    // A type 5 file of version 1 thus has Arg2 with Data2, one of version 2 has Arg2 with Data1.
    const char *s = m == 0 ? "0" : m == 2 ? "2" : mdl->OldArgForm ? "2" : "1";
    MapKeys k;
    // In types 5 and 6 the surface already takes Arg0 and Arg1, so the curve beside it has to use
    // Arg2.
    k.arg1 = mdl->Type == 5 || mdl->Type == 6 ? "2" : s;
    k.slope1 = s;
    k.data = m == 0 ? std::string("Data") : std::string("Data") + s;
    const std::string mp = msgpre;
    int column[10];
    MDataPtr md = readMapData(inf, prep, mp, k, false, column);
    if (md == nullptr)
        return -1;
    // The other slots run over the rack or the compression difference; filling tz there would add
    // that argument to the wheel travel.
    if (m == 0) // the compression lies on the second axis of a map over one argument
        fillMissing(md.get(), column, true);
    if (!finishMap(md, prep, map1DOverSteer(mdl, m), mp))
        return -1;
    // By now the re-sampling has turned the 1 x N set into N x 1, so the argument lies on the
    // first axis as the spline needs it.
    mdl->Map1D[m] = SpInitMD_f(md.get(), 1);
    if (mdl->Map1D[m] == nullptr) {
        LogErrF(EC_Init, "%s: Can't create 1D kinematics mapping (2nd)", msgpre);
        return -1;
    }
    return 0;
}

int Read_Susp_KnC_MapNL_2D(int m, tSuspKnC_Kin_MapNL *mdl, const char *msgpre, tInfos *inf, tSuspKnC_Prep prep)
{
    if (m < 0 || m > 1)
        return -1;
    MapKeys k;
    // The second surface has its own two axes: slot 0 reads Arg0, Arg1 and Data, slot 1 reads
    // Arg2, Arg3 and Data1.
    k.arg1 = k.slope1 = m == 0 ? "0" : "2";
    k.arg2 = k.slope2 = m == 0 ? "1" : "3";
    k.data = m == 0 ? "Data" : "Data1";
    const std::string mp = msgpre;
    int column[10];
    MDataPtr md = readMapData(inf, prep, mp, k, true, column);
    if (md == nullptr)
        return -1;
    // Filling comes before the monotony check, which also looks at element lengths the file may
    // lack. In slot 1 the filled values depend on the first argument alone if tz is missing, so
    // they cancel in Calc.
    fillMissing(md.get(), column, false);
    if (!monotonous(md.get(), mp))
        return -1;
    if (!finishMap(md, prep, map2DOverSteer(mdl, m), mp))
        return -1;
    mdl->Map2D[m] = Sp2DInitMD_f(md.get(), 1, 1);
    if (mdl->Map2D[m] == nullptr) {
        LogErrF(EC_Init, "%s: Can't create 2D kinematics mapping (2nd)", msgpre);
        return -1;
    }
    return 0;
}

// Works on a copy and then replaces the caller's data set, because reversed columns could not be
// overwritten in place without losing values still to be read.
void Kin_Mirror_Self2Opposite(tMData **md, int reverse)
{
    const tMData *old = *md;
    const int N1 = MDataX1GetDim_f(old), N2 = MDataX2GetDim_f(old), nz = MDataZGetDim_f(old);
    tMData *mir = MDataNew_f(N1, N2, nz);
    if (mir == nullptr)
        return;
    for (int i = 0; i < N1; i++)
        MDataX1SetVal_f(mir, i, MDataX1GetVal_f(old, i));
    // A rack axis {-0.06, 0, 0.08} becomes {-0.08, 0, 0.06}, still rising; jo below fetches the
    // values from the matching old column.
    for (int j = 0; j < N2; j++)
        MDataX2SetVal_f(mir, j, reverse ? -MDataX2GetVal_f(old, N2 - 1 - j) : MDataX2GetVal_f(old, j));
    for (int i = 0; i < N1; i++)
        for (int j = 0; j < N2; j++) {
            const int jo = reverse ? N2 - 1 - j : j;
            for (int k = 0; k < nz; k++)
                MDataSetVal_f(mir, i, j, k, (float)(k < 10 ? kQuantitySign[k] : 1.0) * MDataGetVal_f(old, i, jo, k));
        }
    MDataDelete_f(*md);
    *md = mir;
}

int MakeAquiMap(tMData **md, const char *msgpre)
{
    // Takes the data set over at once and clears the caller's pointer, so on failure the set is
    // freed here and the caller is left with null.
    MDataPtr cur(*md);
    *md = nullptr;
    int N1 = MDataX1GetDim_f(cur.get()), N2 = MDataX2GetDim_f(cur.get());
    const int nz = MDataZGetDim_f(cur.get());
    // A curve arrives lying on the second axis and is turned onto the first, where the
    // one-dimensional spline expects it. From here on N2 = 1 marks a curve.
    if (N1 == 1 && N2 > 1) {
        MDataPtr t(MDataNew_f(N2, 1, nz));
        if (t == nullptr) {
            LogErrF(EC_Init, "%s: Can't create mapping", msgpre);
            return -1;
        }
        for (int i = 0; i < N2; i++) {
            MDataX1SetVal_f(t.get(), i, MDataX2GetVal_f(cur.get(), i));
            for (int k = 0; k < nz; k++)
                MDataSetVal_f(t.get(), i, 0, k, MDataGetVal_f(cur.get(), 0, i, k));
        }
        cur = std::move(t);
        N1 = N2;
        N2 = 1;
    }
    // At least 17 points, or as many as the data have if that is more. Five points from -0.08 to
    // 0.08 give 17 points at a step of 0.16 / 16 = 0.01, and both ends are kept.
    const int n1 = N1 > 16 ? N1 : 17;
    const double x0 = MDataX1GetVal_f(cur.get(), 0);
    const double dx = ((double)MDataX1GetVal_f(cur.get(), N1 - 1) - x0) / (n1 - 1);
    SplinePtr sp1;
    Spline2DPtr sp2;
    int n2 = 1;
    double y0 = 0, dy = 0;
    if (N2 <= 1) {
        sp1.reset(SpInitMD_f(cur.get(), 0));
        if (sp1 == nullptr) {
            LogErrF(EC_Init, "%s: Can't create 1D kinematics mapping (1st)", msgpre);
            return -1;
        }
    } else {
        n2 = N2 > 16 ? N2 : 17;
        y0 = MDataX2GetVal_f(cur.get(), 0);
        dy = ((double)MDataX2GetVal_f(cur.get(), N2 - 1) - y0) / (n2 - 1);
        // This spline runs over the original, possibly uneven points and serves only to compute
        // the new grid; the reading functions build the lasting one from the result.
        sp2.reset(Sp2DInitMD_f(cur.get(), 0, 0));
        if (sp2 == nullptr) {
            LogErrF(EC_Init, "%s: Can't create 2D kinematics mapping (1st)", msgpre);
            return -1;
        }
    }
    MDataPtr res(MDataNew_f(n1, n2, nz));
    if (res == nullptr) {
        LogErrF(EC_Init, "%s: Can't create mapping", msgpre);
        return -1;
    }
    std::vector<double> v((size_t)nz);
    for (int i = 0; i < n1; i++) {
        // Each position is computed from the start and not by adding steps, so rounding errors do
        // not pile up along the axis.
        const double x = x0 + i * dx;
        MDataX1SetVal_f(res.get(), i, (float)x);
        for (int j = 0; j < n2; j++) {
            const double y = y0 + j * dy;
            MDataX2SetVal_f(res.get(), j, (float)y);
            // Exactly one of the two splines exists, so testing sp1 is enough to tell a curve from
            // a surface.
            if (sp1 != nullptr)
                SpVEval_f(sp1.get(), v.data(), x);
            else
                SpV2DEval_f(sp2.get(), v.data(), x, y);
            for (int k = 0; k < nz; k++)
                MDataSetVal_f(res.get(), i, j, k, (float)v[(size_t)k]);
        }
    }
    *md = res.release();
    return 0;
}

int KnC_Register_Kin_MapNL(void)
{
    tModelDescr d{};
    d.VersionId = 4;
    d.CompatVersionId = 4;
    // The casts hide the argument lists from the compiler, so a changed signature of one of these
    // functions would no longer be noticed here.
    d.Std.New = reinterpret_cast<tModelOp>(MyModel_New);
    d.Std.Calc = reinterpret_cast<tModelOp>(MyModel_Calc);
    d.Std.Delete = reinterpret_cast<tModelOp>(MyModel_Delete);
    d.Std.ParamsChanged = reinterpret_cast<tModelOp>(ParamsChanged_IgnoreCheck);
    return Model_RegisterKVT(ModelClass_SuspKnC_Kin, ThisModelKind, &d);
}

} // extern "C"
