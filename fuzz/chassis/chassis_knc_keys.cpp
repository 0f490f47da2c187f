// Fuzz target of the keys of the map-based KnC kinds in a KnC parameter file: the input is the file;
// the kinematics kind "MapNL" is made from it for both wheels of an axle under "Susp.Kin.", and the
// compliance kind named by "Susp.Com.Kind" under "Susp.Com."; what is made runs a few cycles.
#include "InfoParam.h"
#include "quiet_log.h"
#include "ModelManager.h"
#include "ParamGet.h"
#include "Susp.h"

#include <cstdint>
#include <cstring>

namespace {

// New for both wheels of the front axle; then cycles over compressions, rack travels and loads.
void runKind(tInfos *inf, int modelClass, const char *kind, const char *kindKey, const char *prefix)
{
    const tModelDescr *d = Model_Lookup(modelClass, kind);
    if (d == nullptr)
        return;
    tSuspKnC_CfgIF cfg[2];
    tSuspKnCIF IF[2];
    memset(cfg, 0, sizeof cfg);
    memset(IF, 0, sizeof IF);
    cfg[1].SuspNo = 1;
    void *mdl[2];
    for (int s = 0; s < 2; s++) {
        IF[s].CfgIF = &cfg[s];
        mdl[s] = reinterpret_cast<tSuspKnCNewFunc>(d->Std.New)(inf, &cfg[s], kindKey, prefix);
    }
    for (int k = 0; k < 5; k++)
        for (int s = 0; s < 2; s++) {
            IF[s].qComp = 0.04 * (k - 2) * (s + 1);
            IF[s].qSteer = 0.01 * (k - 2);
            IF[s].Frc2WC[1] = 3000.0 * (k - 2);
            IF[s].Trq2WC[2] = 200.0 * k;
            IF[s].FrcDamp = -500.0 * k;
            memset(IF[s].Com, 0, sizeof IF[s].Com);
            if (mdl[s] != nullptr)
                reinterpret_cast<tSuspKnCCalcFunc>(d->Std.Calc)(mdl[s], &IF[s], &IF[1 - s], k == 0 ? 0 : 0.001);
        }
    for (void *m : mdl)
        if (m != nullptr)
            reinterpret_cast<tSuspKnCDeleteFunc>(d->Std.Delete)(m);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = [] {
        quietLog();
        Model_Init();
        Susp_KnC_Register();
        return true;
    }();
    (void)once;
    tInfos *inf = InfoNew();
    InfoReadMem(nullptr, inf, reinterpret_cast<const char *>(data), size);
    runKind(inf, ModelClass_SuspKnC_Kin, "MapNL", "Susp.Kin.Kind", "Susp.Kin.");
    const char *com = iGetStrOpt(inf, "Susp.Com.Kind", nullptr);
    if (com != nullptr) {
        char kind[64] = "";
        sscanf(com, "%63s", kind);
        runKind(inf, ModelClass_SuspKnC_Com, kind, "Susp.Com.Kind", "Susp.Com.");
    }
    InfoDelete(inf);
    return 0;
}
