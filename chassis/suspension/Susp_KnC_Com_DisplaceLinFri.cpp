// Susp_KnC_Com_DisplaceLinFri.cpp — the compliance kinds "DisplaceLinFr1"/"DisplaceLinFr2" and
// their variant Displace1D ("DisplaceLinearFr1", "DisplaceLinearFr2", "Displace1DFr1",
// "Displace1DFr2"): displacement curves of the wheel carrier over one load component of this or of
// the opposite wheel. Displace1D reflects a mirrored data set exactly, load axis included.
#include "Susp_KnC_Com.h"

#include "LinMap.h"
#include "Log.h"
#include "MapData.h"
#include "ParamGet.h"
#include "SuspPriv.h"

#include <cstdlib>
#include <cstring>
#include <memory>

using namespace vq::susp;

// Turns one load component of this or the opposite wheel into displacements of the wheel carrier.
// Creation reads the kind word again from the parameters to choose between two ways of mirroring,
// then builds one curve per selected quantity over the load axis. In every cycle the load is
// looked up in Map and the result passes through a lag kept in State, which ties an instance to
// one wheel. The names registered for a frame share the same functions, so only the kind word
// tells the variants apart.
typedef struct tSuspKnC_Com_DisplaceLin {
    int nOut;
    int OutIdx[10];
    int WrenchIdx;
    int Opp;
    tLinMap *Map; /* displacement per output over the load (owned) */
    double State[10];
} tSuspKnC_Com_DisplaceLin;

namespace {

const char *const NameDisplaceLin = "Suspension KnC 'DisplaceLin'";
const char *const NameDisplace1D = "Suspension KnC 'Displace1D'";

void MyModel_Delete(void *mdl)
{
    auto *m = static_cast<tSuspKnC_Com_DisplaceLin *>(mdl);
    LMDelete(m->Map);
    free(m);
}

struct Deleter {
    void operator()(tSuspKnC_Com_DisplaceLin *m) const { MyModel_Delete(m); }
};

// The comparison is exact, so a name missing here, such as DisplaceLinFr1, is treated as
// DisplaceLin. A newly registered name that is to reflect its load axis must be added to this list
// too.
bool isDisplace1D(const std::string &word)
{
    for (const char *n : {"DisplaceLinearFr1", "DisplaceLinearFr2", "Displace1DFr1", "Displace1DFr2"})
        if (word == n)
            return true;
    return false;
}

void *MyModel_New(tInfos *inf, tSuspKnC_CfgIF *cfg, const char *kindKey, const char *prefix, int frame)
{
    cfg->FrcFrame = frame;
    const char *kindText = kindKey != nullptr ? iGetStrOpt(inf, kindKey, nullptr) : nullptr;
    const std::vector<std::string> kindWords = splitWords(kindText);
    if (kindWords.empty()) {
        LogErrF(EC_Init, "Missing Parameter for %s", kindKey != nullptr ? kindKey : "");
        return nullptr;
    }
    // "<kind> <version>"; the version stays 0 when no number follows.
    const int version = kindWords.size() > 1 ? (int)strtol(kindWords[1].c_str(), nullptr, 10) : 0;
    const bool oneD = isDisplace1D(kindWords[0]);
    // Only the Displace1D names have their version checked; DisplaceLin accepts whatever number
    // follows its name.
    if (oneD && (version < 0 || version > 1)) {
        LogErrF(EC_Init, "%s: Unsupported version (got %d, expected 0..%d)", NameDisplace1D, version, 1);
        return nullptr;
    }
    tSuspKnC_Prep prep;
    std::string msgpre;
    const ComStart start = comPrologue(inf, cfg, prefix, frame, oneD ? NameDisplace1D : NameDisplaceLin, prep, msgpre);
    if (start != ComStart::Ok)
        return nullptr;
    if (oneD)
        KnC_Com_QuantitySigns(&prep);
    const std::string kp = prep.Prefix;
    // Owned here until release; the early returns below free the instance through Deleter.
    std::unique_ptr<tSuspKnC_Com_DisplaceLin, Deleter> m(
        static_cast<tSuspKnC_Com_DisplaceLin *>(calloc(1, sizeof(tSuspKnC_Com_DisplaceLin))));

    const std::string argKey = kp + "Arg";
    const std::vector<std::string> argWords = splitWords(iGetStr(inf, argKey.c_str()));
    const std::string arg = argWords.empty() ? std::string() : argWords[0];
    // Opp is written straight into the instance and decides later which wheel Calc takes the load
    // from; for DisplaceLin it also takes part in the choice of signs.
    int idx = SuspMod_GetWrenchIndex(arg.c_str(), &m->Opp);
    if (idx < 0) {
        LogErrF(EC_Init, "%s: Unsupported force argument '%s', key '%s'", msgpre.c_str(), arg.c_str(), argKey.c_str());
        return nullptr;
    }
    m->WrenchIdx = idx == 7 ? 6 : idx;

    int n = 0;
    // The axis is a plain C allocation, hence free as its deleter.
    std::unique_ptr<double, decltype(&free)> axis(KnC_Com_ReadArg(inf, kp.c_str(), 0, &n), &free);
    tKnCComColumns cols;
    // The selection is read before the axis is judged, so that faults in both are told in one run.
    const bool selected = KnC_Com_SelectQuantities(inf, kp.c_str(), msgpre.c_str(), &cols) > 0;
    if (axis == nullptr || !selected)
        return nullptr;
    if (KnC_Com_ReadFactors(inf, (kp + "Data.Fac2SI").c_str(), &cols, cols.Fac) < 0)
        return nullptr;
    m->nOut = cols.nOut;
    memcpy(m->OutIdx, cols.OutIdx, sizeof m->OutIdx);

    const std::string dataKey = kp + "Data";
    int rows = 0;
    const TablePtr table = readDataTable(inf, dataKey, cols.nNames, msgpre, rows);
    if (table == nullptr)
        return nullptr;
    // With a single argument each axis point owns one table row, so n points need n rows; the loop
    // below relies on it for both reading directions.
    if (rows != n) {
        LogErrF(EC_Init, "%s: Wrong mapping dimension, found %d rows in %d columns, expected %d rows, key '%s'",
                msgpre.c_str(), rows, cols.nNames, n, dataKey.c_str());
        return nullptr;
    }
    MDataPtr md(MDataNew_f(n, 1, cols.nOut));
    if (md == nullptr) {
        LogErrF(EC_Init, "%s: Can't create mapping input variable, key '%s'", msgpre.c_str(), dataKey.c_str());
        return nullptr;
    }
    const bool odd = kWrenchSign[m->WrenchIdx] < 0;
    // Displace1D on the mirrored side follows the reflected load axis; DisplaceLin only changes
    // signs, when exactly one of mirrored data and opposite load holds.
    const bool reflect = oneD && prep.Mirror && odd;
    // For DisplaceLin two reversals cancel: mirrored data with a load of this wheel change sign,
    // and so do unmirrored data with the opposite load, but mirrored data with the opposite load
    // stay as they are.
    const bool signed_ = oneD ? prep.Mirror != 0 : (prep.Mirror != 0) != (m->Opp != 0);
    for (int r = 0; r < n; r++) {
        const int src = reflect ? n - 1 - r : r;
        // With reflection the axis {-1000, 0, 2000} becomes {-2000, 0, 1000}, and point 0 takes
        // its displacements from table row 2. The axis stays rising and each load keeps its own
        // row.
        MDataX1SetVal_f(md.get(), r, (float)(reflect ? -axis.get()[src] : axis.get()[r]));
        double v[10];
        for (int k = 0; k < cols.nOut; k++) {
            const int q = cols.OutIdx[k];
            const double s = signed_ ? prepSign(prep, q, m->WrenchIdx) : 1.0;
            // The column is looked up per quantity, so the selected columns need not be adjacent
            // or in any set order in the table.
            v[k] = table.get()[(size_t)cols.Column[q] * (size_t)rows + (size_t)src] * cols.Fac[q] * s;
        }
        // This step works on the finished angles, so factor and sign must already be in v.
        if (prep.RotOrder == 1)
            KnC_Com_RotOrderZyxToZxy(v, cols.nOut, cols.OutIdx);
        for (int k = 0; k < cols.nOut; k++)
            MDataSetVal_f(md.get(), r, 0, k, (float)v[k]);
    }
    m->Map = LMInitMD(md.get(), 0);
    if (m->Map == nullptr) {
        LogErrF(EC_Init, "%s: Can't create coefficient mapping, key '%s'", msgpre.c_str(), dataKey.c_str());
        return nullptr;
    }
    return m.release();
}

void *MyModel_New_Fr1(tInfos *inf, tSuspKnC_CfgIF *cfg, const char *kindKey, const char *prefix)
{
    return MyModel_New(inf, cfg, kindKey, prefix, FrcFrame_Fr1);
}

void *MyModel_New_Fr2(tInfos *inf, tSuspKnC_CfgIF *cfg, const char *kindKey, const char *prefix)
{
    return MyModel_New(inf, cfg, kindKey, prefix, FrcFrame_Fr2);
}

// The load is read afresh in each call from the wheel chosen by Opp; State carries the lag from
// one call to the next, so the calls must follow simulated time with the matching dt.
int MyModel_Calc(void *mdl, tSuspKnCIF *own, tSuspKnCIF *opp, double dt)
{
    tSuspKnC_Com_DisplaceLin *m = static_cast<tSuspKnC_Com_DisplaceLin *>(mdl);
    double v[10];
    LMVEval(m->Map, v, *SuspMod_Com_GetWrench(m->Opp ? opp : own, m->WrenchIdx));
    KnC_Com_AddLagged(v, m->State, m->nOut, m->OutIdx, own, dt);
    return 0;
}

} // namespace

extern "C" {

int KnC_Register_Com_DisplaceLin_Fr1(void)
{
    int rc = 0;
    // One set of functions stands behind the three names; MyModel_New tells them apart by the kind
    // word alone.
    for (const char *n : {"DisplaceLinFr1", "DisplaceLinearFr1", "Displace1DFr1"})
        rc = registerComKind(n, MyModel_New_Fr1, MyModel_Calc, MyModel_Delete);
    return rc;
}

int KnC_Register_Com_DisplaceLin_Fr2(void)
{
    int rc = 0;
    for (const char *n : {"DisplaceLinFr2", "DisplaceLinearFr2", "Displace1DFr2"})
        rc = registerComKind(n, MyModel_New_Fr2, MyModel_Calc, MyModel_Delete);
    return rc;
}

} // extern "C"
