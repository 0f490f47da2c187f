// Susp_KnC_Com_SetZero.cpp — the compliance kind "SetZero": drops what the compliance models listed
// before it added to chosen quantities of the wheel; models listed after it add again.
#include "SuspPriv.h"

#include "Log.h"
#include "ParamGet.h"

#include <memory>

using namespace vq::susp;

struct tSuspKnC_Com_SetZero {
    int nQuant;
    int QuantIdx[10];
};

namespace {

const char *const ThisModelKind = "SetZero";
const char *const ModelPre = "Suspension KnC 'SetZero'";

// Both wheels take the same list; nothing is mirrored.
void *MyModel_New_Com(tInfos *inf, tSuspKnC_CfgIF *cfg, const char *, const char *prefix)
{
    const std::string msgpre = std::string(ModelPre) + " " + SuspMod_Str(cfg->SuspNo);
    auto m = std::make_unique<tSuspKnC_Com_SetZero>();
    *m = tSuspKnC_Com_SetZero{};
    const std::string key = std::string(prefix != nullptr ? prefix : "") + "Data.Names";
    for (const std::string &w : splitWords(iGetStrOpt(inf, key.c_str(), ""))) {
        // Words are at most 63 characters: a longer one is an unknown name, told without its tail.
        const bool tooLong = w.size() > 63;
        const int idx = tooLong ? -1 : SuspMod_GetKinIndex(w.c_str());
        if (idx < 0) {
            if (w[0] == '~' && !tooLong)
                continue;
            LogErrF(EC_Init, "%s '%s': Unknown quantity name '%.63s'", msgpre.c_str(), ThisModelKind, w.c_str());
            return nullptr;
        }
        if (m->nQuant >= 10) {
            LogErrF(EC_Init, "%s '%s': Too many quantity defined", msgpre.c_str(), ThisModelKind);
            return nullptr;
        }
        m->QuantIdx[m->nQuant++] = idx;
    }
    return m.release();
}

int MyModel_Calc(void *mdl, tSuspKnCIF *own, tSuspKnCIF *, double)
{
    const tSuspKnC_Com_SetZero *m = static_cast<const tSuspKnC_Com_SetZero *>(mdl);
    for (int k = 0; k < m->nQuant; k++)
        own->Com[m->QuantIdx[k]] = 0;
    return 0;
}

void MyModel_Delete(void *mdl)
{
    std::unique_ptr<tSuspKnC_Com_SetZero>(static_cast<tSuspKnC_Com_SetZero *>(mdl));
}

} // namespace

extern "C" int KnC_Register_Com_SetZero(void)
{
    return registerComKind(ThisModelKind, MyModel_New_Com, MyModel_Calc, MyModel_Delete, 0);
}
