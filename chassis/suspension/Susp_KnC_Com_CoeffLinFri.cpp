// Susp_KnC_Com_CoeffLinFri.cpp — the compliance kinds "CoeffLinFr1"/"CoeffLinFr2" (also "Coeff1DFr1",
// "Coeff1DFr2"): per load component of the wheel carrier, compliance coefficients over the
// compression, multiplied by the current load and added to the carrier's compliance with the lag.
#include "Susp_KnC_Com.h"

#include "LinMap.h"
#include "Log.h"
#include "MapData.h"
#include "ParamGet.h"
#include "SuspPriv.h"

#include <cstdlib>
#include <memory>

using namespace vq::susp;

// Every load component with data has its own lag states, so the components are filtered separately
// and add up in Com. State is indexed by output position, not by quantity.
typedef struct tSuspKnC_Com_CoeffLinEntry {
    int WrenchIdx;
    tLinMap *CoeffMap; /* coefficient per output over the compression (owned) */
    double State[10];
} tSuspKnC_Com_CoeffLinEntry;

// Entries are packed without gaps, and WrenchIdx tells which load each one serves. With tables for
// Frc.y and Trq.z only, nEntry is 2 and the indices are 1 and 5.
typedef struct tSuspKnC_Com_CoeffLin {
    int nEntry;
    int nOut;
    int OutIdx[10];
    tSuspKnC_Com_CoeffLinEntry Entry[7];
} tSuspKnC_Com_CoeffLin;

namespace {

const char *const ModelPre = "Suspension KnC 'Coeff1D'";
// The order must match the index of SuspMod_Com_GetWrench, since the position j is stored as
// WrenchIdx and also picks the column of the sign table.
const char *const kWrenchNames[7] = {"Frc.x", "Frc.y", "Frc.z", "Trq.x", "Trq.y", "Trq.z", "FrcDamp"};

// Only the first nEntry slots are visited, so this also works on a model that New gave up halfway.
void MyModel_Delete(void *mdl)
{
    auto *m = static_cast<tSuspKnC_Com_CoeffLin *>(mdl);
    for (int e = 0; e < m->nEntry; e++)
        LMDelete(m->Entry[e].CoeffMap);
    free(m);
}

// Lets a failed New release the maps already built; a plain free would lose them.
struct Deleter {
    void operator()(tSuspKnC_Com_CoeffLin *m) const { MyModel_Delete(m); }
};

// The map of one load component; false after a message (the entry is then skipped, or counted with
// no map when only the map itself could not be built).
bool readEntry(tInfos *inf, const std::string &kp, int j, const tKnCComColumns &cols, const tSuspKnC_Prep &prep,
               const std::vector<double> &comp, const std::string &msgpre, tSuspKnC_Com_CoeffLin *m)
{
    const std::string key = kp + kWrenchNames[j] + ".Data";
    int rows = 0;
    double *t = iGetTableOpt2(inf, key.c_str(), nullptr, cols.nNames, &rows);
    if (t == nullptr) {
        if (!iEntryExists(inf, key.c_str()))
            return true; // no coefficients for this component
        LogErrF(EC_Init, "%s: Can't get mapping data, %d columns, key '%s'", msgpre.c_str(), cols.nNames, key.c_str());
        return false;
    }
    std::unique_ptr<double, decltype(&free)> table(t, &free);
    const int n = (int)comp.size();
    // Each row belongs to one point of the compression axis, so the two counts must agree.
    if (rows != n) {
        LogErrF(EC_Init, "%s: Wrong mapping dimension, found %d points in %d columns, expected %d, key '%s'",
                msgpre.c_str(), rows, cols.nNames, n, key.c_str());
        return false;
    }
    // The slot is taken but not yet counted: if the function returns before nEntry is raised, the
    // next component reuses it.
    tSuspKnC_Com_CoeffLinEntry &e = m->Entry[m->nEntry];
    e.WrenchIdx = j;
    MDataPtr md(MDataNew_f(n, 1, cols.nOut));
    if (md == nullptr) {
        LogErrF(EC_Init, "%s: Can't create mapping input variable, key '%s'", msgpre.c_str(), key.c_str());
        return false;
    }
    const bool torque = j >= 3 && j <= 5;
    for (int r = 0; r < n; r++) {
        MDataX1SetVal_f(md.get(), r, (float)comp[(size_t)r]);
        double v[10];
        for (int k = 0; k < cols.nOut; k++) {
            const int q = cols.OutIdx[k];
            const double fac = torque ? cols.FacTrq[q] : cols.Fac[q];
            const double sign = prep.Mirror ? prepSign(prep, q, j) : 1.0;
            // The table is stored column by column. With 5 rows, column 2 and row 3 are found at
            // t[2 * 5 + 3] = t[13].
            v[k] = t[(size_t)cols.Column[q] * (size_t)rows + (size_t)r] * fac * sign;
        }
        // Converted point by point, after the unit factors have made the values radians and while
        // they are still in double precision.
        if (prep.RotOrder == 1)
            KnC_Com_RotOrderZyxToZxy(v, cols.nOut, cols.OutIdx);
        for (int k = 0; k < cols.nOut; k++)
            MDataSetVal_f(md.get(), r, 0, k, (float)v[k]);
    }
    e.CoeffMap = LMInitMD(md.get(), 0);
    // Counting before the check keeps a component whose map failed from also causing the "No
    // compliance force selected" message in New.
    m->nEntry++;
    if (e.CoeffMap == nullptr) {
        LogErrF(EC_Init, "%s: Can't create coefficient mapping, key '%s'", msgpre.c_str(), key.c_str());
        return false;
    }
    return true;
}

void *MyModel_New(tInfos *inf, tSuspKnC_CfgIF *cfg, const char *prefix, int frame)
{
    tSuspKnC_Prep prep;
    std::string msgpre;
    if (comPrologue(inf, cfg, prefix, frame, ModelPre, prep, msgpre) != ComStart::Ok)
        return nullptr;
    const std::string kp = prep.Prefix;
    int n = 0;
    std::unique_ptr<double, decltype(&free)> axis(KnC_Com_ReadArg(inf, kp.c_str(), 0, &n), &free);
    // No message is added here because the getter has already given one.
    if (axis == nullptr)
        return nullptr;
    const std::vector<double> comp(axis.get(), axis.get() + n); // compression keeps its sign between sides
    tKnCComColumns cols;
    // Without a selected quantity there is no output to build a map for, so this fault ends New at
    // once, unlike those in the tables below.
    if (KnC_Com_SelectQuantities(inf, kp.c_str(), msgpre.c_str(), &cols) == 0)
        return nullptr;
    bool ok = readFrcTrqFactors(inf, kp, msgpre, cols);
    // Zeroed memory makes nEntry 0, so the deleter is valid from the start, and lets the lag
    // states begin at 0.
    std::unique_ptr<tSuspKnC_Com_CoeffLin, Deleter> m(
        static_cast<tSuspKnC_Com_CoeffLin *>(calloc(1, sizeof(tSuspKnC_Com_CoeffLin))));
    m->nOut = cols.nOut;
    for (int k = 0; k < cols.nOut; k++)
        m->OutIdx[k] = cols.OutIdx[k];
    // Every table is read, so that all faults are told before New fails.
    for (int j = 0; j < 7; j++)
        ok = readEntry(inf, kp, j, cols, prep, comp, msgpre, m.get()) && ok;
    // A model without any load table would never move the carrier, so it is refused.
    if (m->nEntry == 0) {
        LogErrF(EC_Init, "%s: No compliance force selected, keys '%s*'", msgpre.c_str(),
                prefix != nullptr ? prefix : "");
        ok = false;
    }
    // On failure the smart pointer still owns the model and frees it together with its maps.
    return ok ? m.release() : nullptr;
}

void *MyModel_New_Fr1(tInfos *inf, tSuspKnC_CfgIF *cfg, const char *, const char *prefix)
{
    return MyModel_New(inf, cfg, prefix, FrcFrame_Fr1);
}

void *MyModel_New_Fr2(tInfos *inf, tSuspKnC_CfgIF *cfg, const char *, const char *prefix)
{
    return MyModel_New(inf, cfg, prefix, FrcFrame_Fr2);
}

// For each entry the coefficients are looked up at the current compression, multiplied by the load
// and then lagged, so the lag also smooths changes caused by the compression. A coefficient of
// 2e-6 m/N under 3000 N asks for 0.006 m; the first cycle at dt = 0.001 adds about 0.00055 m. The
// opposite wheel has no influence.
int MyModel_Calc(void *mdl, tSuspKnCIF *own, tSuspKnCIF *, double dt)
{
    tSuspKnC_Com_CoeffLin *m = static_cast<tSuspKnC_Com_CoeffLin *>(mdl);
    for (int e = 0; e < m->nEntry; e++) {
        tSuspKnC_Com_CoeffLinEntry &en = m->Entry[e];
        // Ten values are enough, because a map has nOut outputs and at most ten quantities can be
        // selected.
        double v[10];
        LMVEval(en.CoeffMap, v, own->qComp);
        const double W = *SuspMod_Com_GetWrench(own, en.WrenchIdx);
        for (int k = 0; k < m->nOut; k++)
            v[k] *= W;
        KnC_Com_AddLagged(v, en.State, m->nOut, m->OutIdx, own, dt);
    }
    return 0;
}

} // namespace

extern "C" {

// Both names lead to the same functions, so data sets using either one behave alike.
int KnC_Register_Com_CoeffLin_Fr1(void)
{
    registerComKind("CoeffLinFr1", MyModel_New_Fr1, MyModel_Calc, MyModel_Delete);
    return registerComKind("Coeff1DFr1", MyModel_New_Fr1, MyModel_Calc, MyModel_Delete);
}

int KnC_Register_Com_CoeffLin_Fr2(void)
{
    registerComKind("CoeffLinFr2", MyModel_New_Fr2, MyModel_Calc, MyModel_Delete);
    return registerComKind("Coeff1DFr2", MyModel_New_Fr2, MyModel_Calc, MyModel_Delete);
}

} // extern "C"
