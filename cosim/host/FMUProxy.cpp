// FMUProxy.cpp — the FMU adapter ("proxy") of each model class: the kind descriptor the model
// registry hands out for an FMU, the interface variables through which the FMU meets the class's
// interface record, the class's documented configuration keys, the dispatch of running FMU
// instances, and the plug-interfaces file that documents every proxy for outside tools.
#include "FMUPriv.h"

#include "Log.h"
#include "ParamGet.h"
#include "PathUtils.h"
#include "SimCore.h"
#include "SysUtils.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace {

std::array<tFMUProxy, ModelClass_Last + 1> Proxies;

tFMUProxy *registered(int modelClass)
{
    if (modelClass < 1 || modelClass > ModelClass_Last || !Proxies[(size_t)modelClass].registered)
        return nullptr;
    return &Proxies[(size_t)modelClass];
}

const char *orEmpty(const char *s)
{
    return s != nullptr ? s : "";
}

int addVar(const char *func, unsigned flag, int modelClass, const char *name, const char *unit, int type, void *addr,
           long offset)
{
    const char *C = Model_Class2Str((unsigned)modelClass), *V = orEmpty(name);
    tFMUProxy *p = registered(modelClass);
    if (p == nullptr) {
        LogErrF(EC_Init, "%s(%s::%s): Modelclass proxy not registered", func, C, V);
        return -1;
    }
    if (type < 0 || type >= DDType_Count) {
        LogErrF(EC_Init, "%s(%s::%s): Invalid type %d", func, C, V, type);
        return -1;
    }
    if (flag != FMUIF_Param && addr != nullptr && offset != 0) {
        LogErrF(EC_Init, "%s(%s::%s): Either addr or offset must be null", func, C, V);
        return -1;
    }
    const auto [it, added] = p->varIndex.try_emplace(V, p->vars.size());
    if (!added) {
        tFMUIFVar &v = p->vars[it->second];
        if (flag != FMUIF_Param && v.type == (unsigned)type && v.addr == addr && v.offset == offset) {
            v.flags |= flag;
            return 0;
        }
        LogWarnF(EC_Init, "%s(%s::%s): Invalid redefinition", func, C, V);
        return -1;
    }
    tFMUIFVar v;
    v.name = V;
    v.unit = orEmpty(unit);
    v.flags = flag;
    v.type = (unsigned)type;
    v.read = DDTypeInfo[type].Get;
    v.write = DDTypeInfo[type].Set;
    v.addr = addr;
    v.offset = offset;
    p->vars.push_back(std::move(v));
    return 0;
}

int addKey(const char *func, int kind, int modelClass, const char *key, va_list ap)
{
    const char *C = Model_Class2Str((unsigned)modelClass), *K = orEmpty(key);
    tFMUProxy *p = registered(modelClass);
    if (p == nullptr) {
        LogErrF(EC_Init, "%s(%s::%s): Modelclass proxy not registered", func, C, K);
        return -1;
    }
    for (const tFMUConfigKey &k : p->keys)
        if (k.name == K) {
            LogWarnF(EC_Init, "%s(%s::%s): Invalid redefinition", func, C, K);
            return -1;
        }
    tFMUConfigKey k;
    k.name = K;
    k.kind = kind;
    k.doc.reserve(5);
    while (const char *line = va_arg(ap, const char *))
        k.doc.emplace_back(line);
    if (p->keys.empty())
        p->keys.reserve(3);
    p->keys.push_back(std::move(k));
    return 0;
}

void setTxt(tInfos *inf, const std::string &key, std::vector<std::string> lines)
{
    std::vector<const char *> ptrs;
    for (const std::string &l : lines)
        ptrs.push_back(l.c_str());
    ptrs.push_back(nullptr);
    InfoSetTxt(inf, key.c_str(), ptrs.data());
}

} // namespace

void fmuProxy_Clear(void)
{
    for (tFMUProxy &p : Proxies)
        p = tFMUProxy{};
}

const tFMUIFVar *FMU_LookupIFVar(const std::vector<tFMUIFVar> &vars, const char *name, unsigned mask)
{
    if (name == nullptr)
        return nullptr;
    for (const tFMUIFVar &v : vars)
        if ((v.flags & mask) != 0 && v.name == name)
            return &v;
    return nullptr;
}

extern "C" {

void FMU_RegisterProxy(int modelClass, const tModelDescr *descr)
{
    if (modelClass < 1 || modelClass > ModelClass_Last || descr == nullptr)
        return;
    tFMUProxy &p = Proxies[(size_t)modelClass];
    if (p.registered)
        LogWarnF(EC_Init, "FMU_Register_Proxy(): redefine already-registered %s-proxy",
                 Model_Class2Str((unsigned)modelClass));
    p = tFMUProxy{};
    p.registered = 1;
    p.descr = *descr;
    p.vars.reserve(9);
}

const tModelDescr *FMU_LookupProxy(int modelClass, const char *name)
{
    tFMUProxy *p = registered(modelClass);
    if (p == nullptr || FMU_Fetch(modelClass, name) == nullptr)
        return nullptr;
    return &p->descr;
}

tFMUProxy *FMU_GetProxy(int modelClass)
{
    if (modelClass < 1 || modelClass > ModelClass_Last)
        return nullptr;
    return &Proxies[(size_t)modelClass];
}

int FMU_AddInput(int modelClass, const char *name, const char *unit, int type, void *addr, long offset)
{
    return addVar("FMU_AddInput", FMUIF_In, modelClass, name, unit, type, addr, offset);
}

int FMU_AddOutput(int modelClass, const char *name, const char *unit, int type, void *addr, long offset)
{
    return addVar("FMU_AddOutput", FMUIF_Out, modelClass, name, unit, type, addr, offset);
}

int FMU_AddParam(int modelClass, const char *name, const char *unit, int type, void *addr, long offset)
{
    return addVar("FMU_AddParam", FMUIF_Param, modelClass, name, unit, type, addr, offset);
}

int FMU_AddConfigStr(int modelClass, const char *key, ...)
{
    va_list ap;
    va_start(ap, key);
    int rc = addKey("FMU_AddConfigStr", 1, modelClass, key, ap);
    va_end(ap);
    return rc;
}

int FMU_AddConfigTxt(int modelClass, const char *key, ...)
{
    va_list ap;
    va_start(ap, key);
    int rc = addKey("FMU_AddConfigTxt", 2, modelClass, key, ap);
    va_end(ap);
    return rc;
}

int FMU_WritePlugIFs(const char *path)
{
    tInfos *inf = InfoNew();
    InfoAddLineBehind(inf, nullptr, "");
    InfoAddLineBehind(inf, nullptr, "# !!! Automatically generated file, do not edit !!!");
    InfoAddLineBehind(inf, nullptr, "");
    InfoSetStrF(inf, "FileIdent", "Velmotra-PlugInterfaces %d", 1);
    char date[64];
    GetLocalDateStr(date, sizeof date, "%Y-%m-%d %H:%M:%S", nullptr);
    InfoSetStrF(inf, "FileCreator", "Velmotra %s", date);
    InfoSetInt(inf, "FileVersion", SimCoreInfo.NumVersion);
    InfoAddLineBehind(inf, nullptr, "");

    std::vector<std::string> classes;
    for (int c = 1; c <= ModelClass_Last; c++)
        classes.emplace_back(Model_Class2Str((unsigned)c));
    std::sort(classes.begin(), classes.end());
    setTxt(inf, "Modelclasses", classes);
    InfoAddLineBehind(inf, nullptr, "");

    char key[256];
    for (int c = 1; c <= ModelClass_Last; c++) {
        const tFMUProxy &p = Proxies[(size_t)c];
        if (!p.registered)
            continue;
        const char *C = Model_Class2Str((unsigned)c);
        std::vector<std::string> from, to;
        for (const tFMUIFVar &v : p.vars) {
            std::string line = (v.name + " \"" + v.unit + "\"").substr(0, 255);
            if (v.flags & (FMUIF_In | FMUIF_Param))
                from.push_back(line);
            if (v.flags & FMUIF_Out)
                to.push_back(line);
        }
        for (auto *list : {&from, &to}) {
            if (list->empty())
                continue;
            std::sort(list->begin(), list->end());
            snprintf(key, sizeof key, list == &from ? "Modelclass.%s.FromVQ" : "Modelclass.%s.ToVQ", C);
            setTxt(inf, key, *list);
            InfoAddLineBehind(inf, nullptr, "");
        }
        for (size_t i = 0; i < p.keys.size(); i++) {
            const tFMUConfigKey &k = p.keys[i];
            snprintf(key, sizeof key, "Modelclass.%s.Param.%d.Name", C, (int)i);
            InfoSetStr(inf, key, k.name.c_str());
            snprintf(key, sizeof key, "Modelclass.%s.Param.%d.Kind", C, (int)i);
            InfoSetStr(inf, key, k.kind == 2 ? "text" : "string");
            snprintf(key, sizeof key, "Modelclass.%s.Param.%d.Doc", C, (int)i);
            setTxt(inf, key, k.doc);
            InfoAddLineBehind(inf, nullptr, "");
        }
    }
    PathCreateWOFN(orEmpty(path));
    int rc = InfoWrite(inf, orEmpty(path));
    if (rc != 0)
        LogWarnF(EC_Init, "Failed to write file '%s': %s", orEmpty(path), InfoStrError());
    InfoDelete(inf);
    return rc;
}

int FMU_PlugIFsOutdated(const char *path)
{
    tInfos *inf = InfoNew();
    long version = 0;
    if (path != nullptr && InfoRead(nullptr, inf, path) >= 0)
        version = iGetLongOpt(inf, "FileVersion", 0);
    InfoDelete(inf);
    return version < SimCoreInfo.NumVersion ? 1 : 0;
}

tFMUSlave *FMUSlave_New(tFMU *fmu, const char *suffix, const char *keyPrefix, tInfos *inf, double dt)
{
    if (fmu == nullptr)
        return nullptr;
    return fmu->fmiVersion == "1.0" ? FMU1Slave_New(fmu, suffix, keyPrefix, inf, dt)
                                    : FMU2Slave_New(fmu, suffix, keyPrefix, inf, dt);
}

int FMUSlave_Calc(tFMUSlave *slave, void *interfaceRecord, double dt)
{
    return slave != nullptr ? slave->Calc(slave, interfaceRecord, dt) : -1;
}

void FMUSlave_Delete(tFMUSlave *slave)
{
    if (slave != nullptr)
        slave->Delete(slave);
}

void FMUSlave_SetContext(tFMUSlave *slave, void *context)
{
    if (slave != nullptr)
        slave->SetContext(slave, context);
}

void *FMUSlave_GetContext(tFMUSlave *slave)
{
    return slave != nullptr ? slave->GetContext(slave) : nullptr;
}

int FMUSlave_SetAddr(tFMUSlave *slave, const char *name, void *addr)
{
    return slave != nullptr ? slave->SetAddr(slave, name, addr) : -1;
}

} // extern "C"
