// Susp_KnC_Com_Displace2DFri.cpp — the compliance kinds "Displace2DFr1"/"Displace2DFr2":
// displacements of the wheel carrier over two arguments (compression, steering rack or a load
// component of this wheel, and a load component), re-sampled onto an equidistant grid at creation
// so that every cycle finds its cell by index arithmetic.
#include "Susp_KnC_Com.h"

#include "LinMap2D.h"
#include "Log.h"
#include "MapData.h"
#include "ParamGet.h"
#include "SuspPriv.h"

#include <cstdlib>
#include <cstring>
#include <memory>

using namespace vq::susp;

// Gives the displacement of one wheel carrier from two arguments at once. Creation reads both
// axes, the column selection and the data table, converts the values, mirrors them to this side
// where needed and stores an even grid in Map; after an unsupported first argument it still checks
// the rest, so that further faults are told, and then fails. In every cycle the two arguments are
// looked up in Map and the result goes through a lag whose memory is State, so an instance cannot
// be shared between wheels. The two registered kinds differ only in the force frame they ask for.
typedef struct tSuspKnC_Com_Displace2D {
    int ArgKind; /* 0 compression, 1 steering rack, 2 a load of this wheel */
    int nOut;
    int OutIdx[10];
    int WrenchIdx;
    int Opp;
    int Steer, Comp;
    tLinMap2D *Map; /* equidistant, one displacement per output (owned) */
    double State[10];
} tSuspKnC_Com_Displace2D;

namespace {

const char *const ModelPre = "Suspension KnC 'Displace2D'";

// The map goes first, since the pointer to it lies inside the struct that free then gives back.
void MyModel_Delete(void *mdl)
{
    auto *m = static_cast<tSuspKnC_Com_Displace2D *>(mdl);
    LM2DDelete(m->Map);
    free(m);
}

struct Deleter {
    void operator()(tSuspKnC_Com_Displace2D *m) const { MyModel_Delete(m); }
};

// The data table holds the two argument values in its first two columns and then the selected
// quantities in increasing kinematic index, nothing between them; a list that breaks this would put
// values under the wrong quantity.
bool layoutFits(const tKnCComColumns &cols)
{
    // Columns count from 0, so the first selected quantity has to stand in column 2. With ty and
    // rz chosen, the table reads argument 0, argument 1, ty, rz, and their columns are 2 and 3.
    for (int k = 0; k < cols.nOut; k++)
        if (cols.Column[cols.OutIdx[k]] != k + 2)
            return false;
    return true;
}

// The axis of the first (N 0) or second argument; false after a message with fewer than 2 points.
bool readAxis(tInfos *inf, const std::string &kp, int N, const std::string &msgpre, std::vector<double> &axis)
{
    // A null table counts as zero points whatever n holds, and so ends in the same message as a
    // list that is too short. The table belongs to this function, which frees it once copied.
    int n = 0;
    double *t = KnC_Com_ReadArg(inf, kp.c_str(), N, &n);
    axis.assign(t, t + (t != nullptr ? n : 0));
    free(t);
    if (axis.size() >= 2)
        return true;
    LogErrF(EC_Init,
            N == 0 ? "%s: first argument must have as minimum 2 values, key '%s'"
                   : "%s: second argument must have as minimum 2 values, key '%s'",
            msgpre.c_str(), (kp + (N == 0 ? "Arg0" : "Arg1")).c_str());
    return false;
}

// An axis reflected for the other side: point i becomes the negative of point n - 1 - i.
std::vector<double> reflected(const std::vector<double> &a)
{
    // Reversing the order along with the sign keeps a rising axis rising: {-0.05, 0, 0.08} becomes
    // {-0.08, 0, 0.05}. The data must then be read back to front along the same axis, which
    // MyModel_New does with js and ks.
    std::vector<double> r(a.size());
    for (size_t i = 0; i < a.size(); i++)
        r[i] = -a[a.size() - 1 - i];
    return r;
}

void *MyModel_New(tInfos *inf, tSuspKnC_CfgIF *cfg, const char *prefix, int frame)
{
    tSuspKnC_Prep prep;
    std::string msgpre;
    if (comPrologue(inf, cfg, prefix, frame, ModelPre, prep, msgpre) != ComStart::Ok)
        return nullptr;
    KnC_Com_QuantitySigns(&prep);
    const std::string kp = prep.Prefix;
    // Zeroed memory puts the lag State at rest and leaves Map null. From here on an early return
    // frees the instance through Deleter, until release hands it to the caller.
    std::unique_ptr<tSuspKnC_Com_Displace2D, Deleter> m(
        static_cast<tSuspKnC_Com_Displace2D *>(calloc(1, sizeof(tSuspKnC_Com_Displace2D))));

    const std::string argKey = kp + "Arg";
    const std::vector<std::string> words = splitWords(iGetStr(inf, argKey.c_str()));
    const std::string first = words.size() > 0 ? words[0] : std::string();
    const std::string second = words.size() > 1 ? words[1] : std::string();
    bool ok = true;
    int opp = 0;
    if (first == "steer") {
        m->ArgKind = 1;
        m->Steer = 1;
    } else if (first == "comp") {
        m->ArgKind = 0;
        m->Comp = 1;
    } else if (first == "Frc.x" || first == "Frc.y" || first == "Trq.x" || first == "Trq.y" || first == "Trq.z") {
        m->ArgKind = 2;
        m->WrenchIdx = SuspMod_GetWrenchIndex(first.c_str(), &opp);
    } else {
        LogErrF(EC_Init, "%s: Unsupported first argument '%s', key '%s'", msgpre.c_str(), first.c_str(),
                argKey.c_str());
        ok = false;
    }
    const int idx = SuspMod_GetWrenchIndex(second.c_str(), &opp);
    // With a load as first argument, the second word must lead to the same component: the map then
    // runs over that load at this wheel and at the opposite one. Otherwise a known load of either
    // wheel will do.
    const bool secondOk = m->ArgKind == 2 && ok ? idx == m->WrenchIdx : idx >= 0;
    if (!secondOk) {
        LogErrF(EC_Init, "%s: Unsupported force argument '%s', key '%s'", msgpre.c_str(), second.c_str(),
                argKey.c_str());
        return nullptr;
    }
    if (m->ArgKind != 2 || !ok) {
        // Index 7 is stored as 6, so both read the same load component and share its sign entry.
        // Opp matters only here, as ArgKind 2 reads both wheels anyway.
        m->WrenchIdx = idx == 7 ? 6 : idx;
        m->Opp = opp;
    }

    std::vector<double> x1, x2;
    if (!readAxis(inf, kp, 0, msgpre, x1) || !readAxis(inf, kp, 1, msgpre, x2))
        return nullptr;
    const int N0 = (int)x1.size(), N1 = (int)x2.size();
    tKnCComColumns cols;
    if (KnC_Com_SelectQuantities(inf, kp.c_str(), msgpre.c_str(), &cols) == 0)
        return nullptr;
    const std::string nameKey = kp + "Data.Name";
    if (!layoutFits(cols)) {
        LogErrF(EC_Init,
                "%s: The columns of '%s' must be the two arguments followed by the selected quantities in the "
                "order tx ty tz rx ry rz lSpring lDamp lBuf lStabi, key '%s'",
                msgpre.c_str(), (kp + "Data").c_str(), nameKey.c_str());
        return nullptr;
    }
    if (KnC_Com_ReadFactors(inf, (kp + "Data.Fac2SI").c_str(), &cols, cols.Fac) < 0)
        return nullptr;
    m->nOut = cols.nOut;
    memcpy(m->OutIdx, cols.OutIdx, sizeof m->OutIdx);

    const std::string dataKey = kp + "Data";
    int rows = 0;
    const TablePtr table = readDataTable(inf, dataKey, cols.nNames, msgpre, rows);
    if (table == nullptr)
        return nullptr;
    // This has to hold before values are fetched, because the row index below runs up to N0 * N1 -
    // 1; axes of 3 and 4 points need exactly 12 rows.
    if (rows != N0 * N1) {
        LogErrF(EC_Init, "%s: Wrong mapping dimension, found %d points in %d columns, expected %d x %d = %d, key '%s'",
                msgpre.c_str(), rows, cols.nNames, N0, N1, N0 * N1, dataKey.c_str());
        return nullptr;
    }
    if (!ok)
        return nullptr;

    // Mirrored to this side: the steering rack changes sign, and so does an odd load component.
    const bool odd = kWrenchSign[m->WrenchIdx] < 0;
    // Compression has the same sign on both sides, so ArgKind 0 leaves the first axis as it is
    // even for mirrored data.
    const bool flip1 = prep.Mirror && (m->ArgKind == 1 || (m->ArgKind == 2 && odd));
    const bool flip2 = prep.Mirror && odd;
    MDataPtr md(MDataNew_f(N0, N1, cols.nOut));
    if (md == nullptr) {
        LogErrF(EC_Init, "%s: Can't create mapping", msgpre.c_str());
        return nullptr;
    }
    const std::vector<double> a1 = flip1 ? reflected(x1) : x1, a2 = flip2 ? reflected(x2) : x2;
    for (int j = 0; j < N0; j++)
        MDataX1SetVal_f(md.get(), j, (float)a1[(size_t)j]);
    for (int k = 0; k < N1; k++)
        MDataX2SetVal_f(md.get(), k, (float)a2[(size_t)k]);
    for (int j = 0; j < N0; j++)
        for (int k = 0; k < N1; k++) {
            // The second argument runs fastest within a column, and the columns follow one
            // another. With N0 = 3, N1 = 4, js = 1 and ks = 2 the row is 6; column 3 starts at 3 *
            // 12 = 36, so element 42 is read.
            const int js = flip1 ? N0 - 1 - j : j, ks = flip2 ? N1 - 1 - k : k;
            double v[10];
            for (int o = 0; o < cols.nOut; o++) {
                const int q = cols.OutIdx[o];
                const double s = prep.Mirror ? kQuantitySign[q] : 1.0;
                v[o] = table.get()[(size_t)cols.Column[q] * (size_t)rows + (size_t)(js * N1 + ks)] * cols.Fac[q] * s;
            }
            // The change of rotation order mixes the angles, so it has to come after each has its
            // factor and sign.
            if (prep.RotOrder == 1)
                KnC_Com_RotOrderZyxToZxy(v, cols.nOut, cols.OutIdx);
            for (int o = 0; o < cols.nOut; o++)
                MDataSetVal_f(md.get(), j, k, o, (float)v[o]);
        }
    // The even grid has as many points as the data, so the dense part of an unevenly spaced axis
    // gets no extra points.
    m->Map = LM2DCreateAequi(md.get(), N0, N1);
    if (m->Map == nullptr) {
        LogErrF(EC_Init, "%s: Can't create equidistant mapping (2nd)", msgpre.c_str());
        return nullptr;
    }
    return m.release();
}

void *MyModel_New_Fr1(tInfos *inf, tSuspKnC_CfgIF *cfg, const char *, const char *prefix)
{
    return MyModel_New(inf, cfg, prefix, FrcFrame_Fr1);
}

void *MyModel_New_Fr2(tInfos *inf, tSuspKnC_CfgIF *cfg, const char *, const char *prefix)
{
    return MyModel_New(inf, cfg, prefix, FrcFrame_Fr2);
}

// The arguments must be passed in the order of the map axes laid down at creation. Only the first
// nOut entries of v are used, in the order of OutIdx.
int MyModel_Calc(void *mdl, tSuspKnCIF *own, tSuspKnCIF *opp, double dt)
{
    tSuspKnC_Com_Displace2D *m = static_cast<tSuspKnC_Com_Displace2D *>(mdl);
    double x1, x2;
    if (m->ArgKind == 2) {
        x1 = *SuspMod_Com_GetWrench(own, m->WrenchIdx);
        x2 = *SuspMod_Com_GetWrench(opp, m->WrenchIdx);
    } else {
        x1 = m->ArgKind == 1 ? own->qSteer : own->qComp;
        x2 = *SuspMod_Com_GetWrench(m->Opp ? opp : own, m->WrenchIdx);
    }
    double v[10];
    LMV2DEval(m->Map, v, x1, x2);
    KnC_Com_AddLagged(v, m->State, m->nOut, m->OutIdx, own, dt);
    return 0;
}

} // namespace

extern "C" {

int KnC_Register_Com_Displace2D_Fr1(void)
{
    return registerComKind("Displace2DFr1", MyModel_New_Fr1, MyModel_Calc, MyModel_Delete);
}

int KnC_Register_Com_Displace2D_Fr2(void)
{
    return registerComKind("Displace2DFr2", MyModel_New_Fr2, MyModel_Calc, MyModel_Delete);
}

} // extern "C"
