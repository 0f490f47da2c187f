// FMUAdapter.h — what the FMU adapters of the model classes share: the declaration of a class's
// proxy with its interface variables bound to the members of the class's records, and the three
// kind operations of an adapter (find the FMU a kind names, make its slave with private copies of
// the configuration members it shows the FMU, step it, end it). Each adapter lives beside its
// model's code and holds only its tables and what its class adds to the scheme.
#pragma once

#include "DataDict.h"
#include "FMU.h"

#ifdef __cplusplus

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace vq::fmu {

// The dictionary type of a member's C++ type: a declaration always carries its member's own width
// and kind, so the host never reads an int as a double.
template <class T> constexpr int typeOf()
{
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<U, double>)
        return DDType_Double;
    else if constexpr (std::is_same_v<U, float>)
        return DDType_Float;
    else if constexpr (std::is_same_v<U, long long>)
        return DDType_LLong;
    else if constexpr (std::is_same_v<U, unsigned long long>)
        return DDType_ULLong;
    else if constexpr (std::is_same_v<U, long>)
        return DDType_Long;
    else if constexpr (std::is_same_v<U, unsigned long>)
        return DDType_ULong;
    else if constexpr (std::is_same_v<U, int>)
        return DDType_Int;
    else if constexpr (std::is_same_v<U, unsigned>)
        return DDType_UInt;
    else if constexpr (std::is_same_v<U, short>)
        return DDType_Short;
    else if constexpr (std::is_same_v<U, unsigned short>)
        return DDType_UShort;
    else if constexpr (std::is_same_v<U, char> || std::is_same_v<U, signed char>)
        return DDType_Char;
    else if constexpr (std::is_same_v<U, unsigned char>)
        return DDType_UChar;
    else
        static_assert(sizeof(U) == 0, "an FMU variable binds a number");
}

// The copy of one configuration member that an adapter shows an FMU as a parameter "CfgIF....".
struct ParamCopy {
    std::string name;
    int type = 0;
    long cfgOffset = 0;
};

// An adapter's list of copies, in the order of declaration; filled at registration.
using ParamTable = std::vector<ParamCopy>;

// The context of one slave: its copies of the configuration members (one 8-byte slot each, bound
// to the parameters) and what else the instance owns, freed with it.
struct Context {
    std::vector<std::uint64_t> copies;
    std::function<void()> release;
    int option = 0; // a setting of the class's own, read at New
};

// A kind's New and Calc as the frames call them; the proxy descriptor keeps them as slots.
template <class F> tModelOp op(F *f)
{
    return reinterpret_cast<tModelOp>(f);
}

template <class R> int calc(void *slave, R *record, double dt);
// The scheme's Delete: deleteSlave on the instance.
void deleteOp(void *slave);

// Registers the class's proxy (New, Calc, Delete; versions 0, no other slot) and declares its
// variables. IF is the record the class passes to Calc, Cfg the configuration record New gets.
// Members are given as members of the two measuring records io and cfg: their offsets and types
// come from the record types, never from numbers. The results of the host's calls are not
// checked: the host logs what it refuses.
template <class IF, class Cfg = IF> class Decl {
public:
    // The plain scheme: the given New, the scheme's Calc on IF and its Delete.
    Decl(int modelClass, tModelOp newOp, ParamTable *params = nullptr)
        : Decl(modelClass, newOp, op(calc<IF>), op(deleteOp), params)
    {
    }
    Decl(int modelClass, tModelOp newOp, tModelOp calcOp, tModelOp deleteOp, ParamTable *params = nullptr)
        : io(zero<IF>()), cfg(zero<Cfg>()), modelClass_(modelClass), params_(params)
    {
        tModelDescr d{};
        d.Std.New = newOp;
        d.Std.Calc = calcOp;
        d.Std.Delete = deleteOp;
        FMU_RegisterProxy(modelClass, &d);
        if (params_ != nullptr)
            params_->clear();
    }
    const IF &io;
    const Cfg &cfg;

    // A copied configuration member: declared unbound, bound per slave to its copy.
    template <class M> void param(const std::string &name, const char *unit, const M &member)
    {
        FMU_AddParam(modelClass_, name.c_str(), unit, typeOf<M>(), nullptr, 0);
        if (params_ != nullptr)
            params_->push_back({name, typeOf<M>(), at(&cfg, &member)});
    }
    // A parameter the adapter binds itself at New.
    void unboundParam(const std::string &name, const char *unit, int type)
    {
        FMU_AddParam(modelClass_, name.c_str(), unit, type, nullptr, 0);
    }
    template <class M> void in(const std::string &name, const char *unit, const M &member)
    {
        FMU_AddInput(modelClass_, name.c_str(), unit, typeOf<M>(), nullptr, at(&io, &member));
    }
    template <class M> void out(const std::string &name, const char *unit, const M &member)
    {
        FMU_AddOutput(modelClass_, name.c_str(), unit, typeOf<M>(), nullptr, at(&io, &member));
    }
    // Exchanged both ways: the member goes in and the FMU's value comes back into it.
    template <class M> void inOut(const std::string &name, const char *unit, const M &member)
    {
        in(name, unit, member);
        out(name, unit, member);
    }

private:
    template <class R> static const R &zero()
    {
        static const R record{};
        return record;
    }
    template <class R, class M> static long at(const R *record, const M *member)
    {
        return (long)(reinterpret_cast<const char *>(member) - reinterpret_cast<const char *>(record));
    }
    int modelClass_;
    ParamTable *params_;
};

// Wheel names of the first four wheels, as Vehicle_TireNo_StrC(1, i) gives them.
inline const char *const kWheel[4] = {"FL", "FR", "RL", "RR"};

} // namespace vq::fmu

extern "C" {
#endif

// Steps of an adapter's New. The FMU that the kind key names for the class, or null: the kind
// getter has logged, or "Internal error, FMU lookup failed: <label>::<kind>".
tFMU *FMUAdapter_Find(int modelClass, struct tInfos *inf, const char *kindKey, const char *label);

#ifdef __cplusplus
}

struct tLinMap;

namespace vq::fmu {

// A release that frees each of these maps once (a reader may give one map to two members); for
// instances whose configuration reader made maps that the instance owns.
std::function<void()> releaseMaps(std::vector<struct tLinMap *> maps);

// The slave of the FMU with a context holding the copies of the table taken from cfg, each bound
// to its parameter; release (may be empty) is kept in the context and also called when the slave
// cannot be made. Null when the slave could not be made (the host logged).
tFMUSlave *newSlave(tFMU *fmu, const std::string &keyPrefix, struct tInfos *inf, double dt, const ParamTable &table,
                    const void *cfg, std::function<void()> release = {});
// The context of a slave made by newSlave.
Context *context(tFMUSlave *slave);
// Frees the context (with what it owns), then ends the slave; null is allowed.
void deleteSlave(tFMUSlave *slave);

// The kind operations of the plain scheme, with the signatures the frames call.
template <class R> int calc(void *slave, R *record, double dt)
{
    return FMUSlave_Calc(static_cast<tFMUSlave *>(slave), record, dt) != 0 ? -1 : 0;
}
} // namespace vq::fmu
#endif
