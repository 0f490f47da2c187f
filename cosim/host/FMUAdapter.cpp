// FMUAdapter.cpp — the operations every FMU adapter of a model class shares: finding the FMU a
// kind names, making its slave with private copies of the configuration members it is shown, and
// ending it with what its instance owns.
#include "FMUAdapter.h"

#include "LinMap.h"
#include "Log.h"
#include "SimCore.h"

#include <algorithm>
#include <cstring>
#include <new>

// Covers the life of a slave on behalf of the adapters. An adapter's New resolves the FMU here
// first and then calls newSlave, which pairs the slave with a Context holding copied configuration
// values. The Context travels as the slave's context pointer, so later calls need just the slave.
// deleteSlave takes both apart again.
extern "C" tFMU *FMUAdapter_Find(int modelClass, tInfos *inf, const char *kindKey, const char *label)
{
    const char *kind = SimCore_GetKindInfo(inf, modelClass, kindKey, -1, -1, nullptr);
    if (kind == nullptr)
        return nullptr;
    tFMU *fmu = FMU_Lookup(modelClass, kind);
    if (fmu == nullptr)
        LogErrF(EC_Init, "Internal error, FMU lookup failed: %s::%s", label, kind);
    return fmu;
}

namespace vq::fmu {

std::function<void()> releaseMaps(std::vector<tLinMap *> maps)
{
    // Sorting brings equal pointers together, which std::unique needs: {a, b, a} becomes {a, a, b}
    // and then {a, b}, so LMDelete runs once per map.
    std::sort(maps.begin(), maps.end());
    maps.erase(std::unique(maps.begin(), maps.end()), maps.end());
    return [maps] {
        for (tLinMap *m : maps)
            LMDelete(m);
    };
}

tFMUSlave *newSlave(tFMU *fmu, const std::string &keyPrefix, tInfos *inf, double dt, const ParamTable &table,
                    const void *cfg, std::function<void()> release)
{
    tFMUSlave *slave = FMUSlave_New(fmu, nullptr, keyPrefix.c_str(), inf, dt);
    auto *ctx = slave != nullptr ? new (std::nothrow) Context{} : nullptr;
    if (ctx == nullptr) {
        FMUSlave_Delete(slave);
        if (release)
            release();
        return nullptr;
    }
    ctx->release = std::move(release);
    // The slots need their final number before addresses are handed out; a later growth would move
    // them and leave the slave with dangling addresses.
    ctx->copies.assign(table.size(), 0);
    FMUSlave_SetContext(slave, ctx);
    const char *base = static_cast<const char *>(cfg);
    for (size_t i = 0; i < table.size(); i++) {
        const ParamCopy &p = table[i];
        // Copies the member's own width into the start of its zeroed slot: a 4-byte int leaves the
        // other 4 bytes at 0.
        memcpy(&ctx->copies[i], base + p.cfgOffset, DDTypeInfo[p.type].Size);
        FMUSlave_SetAddr(slave, p.name.c_str(), &ctx->copies[i]);
    }
    return slave;
}

Context *context(tFMUSlave *slave)
{
    return static_cast<Context *>(FMUSlave_GetContext(slave));
}

void deleteSlave(tFMUSlave *slave)
{
    if (slave == nullptr)
        return;
    Context *ctx = context(slave);
    FMUSlave_SetContext(slave, nullptr);
    if (ctx != nullptr && ctx->release)
        ctx->release();
    delete ctx;
    FMUSlave_Delete(slave);
}

void deleteOp(void *slave)
{
    deleteSlave(static_cast<tFMUSlave *>(slave));
}

} // namespace vq::fmu
