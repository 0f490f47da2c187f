// Susp_KnC_Com_CoeffConstFri.cpp — the compliance kinds "CoeffConstFr1" and "CoeffConstFr2": a
// constant compliance matrix turns the loads on both wheel carriers of the axle (in the body frame
// Fr1 or the carrier frame Fr2) and both damper forces into a displacement of the carrier.
#include "Susp_KnC_Com.h"

#include "Log.h"
#include "ParamGet.h"
#include "SuspPriv.h"
#include "VQMem.h"

#include <cstdlib>
#include <memory>

using namespace vq::susp;

namespace {

const char *const ThisModelKind_Fr1 = "CoeffConstFr1";
const char *const ThisModelKind_Fr2 = "CoeffConstFr2";
const char *const ModelPre = "Suspension KnC 'CoeffConst'";

// The position in these lists is the load index j used everywhere below: own matrix column j,
// opposite column 7 + j, column j of the sign table and the index passed to SuspMod_Com_GetWrench.
// Reordering the names would attach coefficients to the wrong load.
const char *const kOwnNames[7] = {"Frc.x", "Frc.y", "Frc.z", "Trq.x", "Trq.y", "Trq.z", "FrcDamp"};
const char *const kOppNames[7] = {"FrcOpp.x", "FrcOpp.y", "FrcOpp.z", "TrqOpp.x", "TrqOpp.y", "TrqOpp.z", "FrcDampOpp"};

// The model is a single block without pointers of its own, so one free releases all of it.
void MyModel_Delete(void *mdl)
{
    free(mdl);
}

// One coefficient column (own j or opposite 7 + j) from its table of one row; false after a message.
bool readColumn(tInfos *inf, const std::string &key, const tKnCComColumns &cols, int j, int col, int rotOrder,
                const std::string &msgpre, tSuspKnC_Com_CoeffConst *m)
{
    std::vector<double> row;
    const RowRead rr = readOneRow(inf, key, cols.nNames, msgpre, row);
    // A missing table counts as success: its column keeps the zeros from the allocation and that
    // load has no effect.
    if (rr != RowRead::Ok)
        return rr != RowRead::Bad;
    // Only Trq.x to Trq.z take the torque factors; FrcDamp (j = 6) is a force and uses Fac.
    const bool torque = j >= 3 && j <= 5;
    for (int q = 0; q < 10; q++)
        if (cols.Column[q] >= 0)
            m->CoeffMat[q][col] = row[(size_t)cols.Column[q]] * (torque ? cols.FacTrq[q] : cols.Fac[q]);
    // This has to follow the scaling, because the conversion takes sines and cosines and needs its
    // angles in radians.
    if (rotOrder == 1) {
        double rot[3];
        for (int c = 0; c < 3; c++)
            rot[c] = m->CoeffMat[SuspKin_rx + c][col];
        rotZyxToZxy(rot);
        for (int c = 0; c < 3; c++)
            if (cols.Column[SuspKin_rx + c] >= 0) // a quantity not selected keeps 0
                m->CoeffMat[SuspKin_rx + c][col] = rot[c];
    }
    return true;
}

// Reading goes on after a fault so that one run reports as many as possible; the matrix is handed
// out only if every step succeeded, and is freed otherwise.
void *MyModel_New(tInfos *inf, tSuspKnC_CfgIF *cfg, const char *prefix, int frame)
{
    tSuspKnC_Prep prep;
    std::string msgpre;
    if (comPrologue(inf, cfg, prefix, frame, ModelPre, prep, msgpre) != ComStart::Ok)
        return nullptr;
    const std::string sp = prep.Prefix;
    tKnCComColumns cols;
    bool ok = KnC_Com_SelectQuantities(inf, sp.c_str(), msgpre.c_str(), &cols) > 0;
    // The call stands left of && so that it runs even when ok is already false; the column reads
    // below do the same.
    ok = readFrcTrqFactors(inf, sp, msgpre, cols) && ok;
    std::unique_ptr<tSuspKnC_Com_CoeffConst, decltype(&free)> m(KnC_Com_CoeffConstFri_Init(), &free);
    for (int j = 0; j < 7; j++) {
        ok = readColumn(inf, sp + kOwnNames[j], cols, j, j, prep.RotOrder, msgpre, m.get()) && ok;
        ok = readColumn(inf, sp + kOppNames[j], cols, j, 7 + j, prep.RotOrder, msgpre, m.get()) && ok;
    }
    if (!ok)
        return nullptr;
    // Mirroring comes last, when the columns hold their final zxy values, and one flag covers the
    // own and the opposite half.
    KnC_Com_CoeffConstFri_Mirror(m.get(), prep.Mirror, prep.Mirror, &prep, -1);
    return m.release();
}

// The two kinds differ only in the frame that ends up in cfg->FrcFrame; reading and calculation
// are the same.
void *MyModel_New_Fr1(tInfos *inf, tSuspKnC_CfgIF *cfg, const char *, const char *prefix)
{
    return MyModel_New(inf, cfg, prefix, FrcFrame_Fr1);
}

void *MyModel_New_Fr2(tInfos *inf, tSuspKnC_CfgIF *cfg, const char *, const char *prefix)
{
    return MyModel_New(inf, cfg, prefix, FrcFrame_Fr2);
}

int MyModel_Calc(void *mdl, tSuspKnCIF *own, tSuspKnCIF *opp, double dt)
{
    // Output k is quantity k here, so the index list is the identity.
    static const int kRows[6] = {0, 1, 2, 3, 4, 5};
    tSuspKnC_Com_CoeffConst *m = static_cast<tSuspKnC_Com_CoeffConst *>(mdl);
    double load[14];
    for (int j = 0; j < 7; j++) {
        load[j] = *SuspMod_Com_GetWrench(own, j);
        load[7 + j] = *SuspMod_Com_GetWrench(opp, j);
    }
    double v[6];
    for (int r = 0; r < 6; r++) {
        double s = 0;
        for (int j = 0; j < 14; j++)
            s += m->CoeffMat[r][j] * load[j];
        v[r] = s;
    }
    KnC_Com_AddLagged(v, m->State, 6, kRows, own, dt);
    return 0;
}

} // namespace

extern "C" {

tSuspKnC_Com_CoeffConst *KnC_Com_CoeffConstFri_Init(void)
{
    return static_cast<tSuspKnC_Com_CoeffConst *>(VQ_Calloc(1, sizeof(tSuspKnC_Com_CoeffConst)));
}

// The signs are multiplied in place, so a second call with the same flags would apply them again;
// each coefficient should pass through once.
void KnC_Com_CoeffConstFri_Mirror(tSuspKnC_Com_CoeffConst *mdl, int mirrorOwn, int mirrorOpp, const tSuspKnC_Prep *prep,
                                  int row)
{
    if (row > 5)
        return;
    const int first = row < 0 ? 0 : row, last = row < 0 ? 5 : row;
    for (int m = first; m <= last; m++)
        for (int j = 0; j < 7; j++) {
            const double s = prepSign(*prep, m, j);
            if (mirrorOwn)
                mdl->CoeffMat[m][j] *= s;
            if (mirrorOpp)
                mdl->CoeffMat[m][7 + j] *= s;
        }
}

int KnC_Register_Com_CoeffConst_Fr1(void)
{
    return registerComKind(ThisModelKind_Fr1, MyModel_New_Fr1, MyModel_Calc, MyModel_Delete);
}

int KnC_Register_Com_CoeffConst_Fr2(void)
{
    return registerComKind(ThisModelKind_Fr2, MyModel_New_Fr2, MyModel_Calc, MyModel_Delete);
}

} // extern "C"
