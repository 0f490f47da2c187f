// VCKindPriv.h — the registration of a built-in vehicle-control kind: its operations in the slots
// of the class's model descriptor; and the pedals the vehicle got in the last cycle, after every
// model of the chain and every write from outside.
#pragma once

#include "ModelManager.h"

namespace vckind {

using tNewFunc = void *(*)(struct tInfos *, const char *);
using tCalcFunc = int (*)(void *, double);
using tInstanceFunc = void (*)(void *);

inline void registerKind(const char *kind, tNewFunc create, tCalcFunc calc, tInstanceFunc destroy,
                         tInstanceFunc declQuants, int (*paramsChanged)(void *) = nullptr)
{
    tModelDescr d{};
    d.VersionId = d.CompatVersionId = 1;
    d.Std.New = reinterpret_cast<tModelOp>(create);
    d.Std.Calc = reinterpret_cast<tModelOp>(calc);
    d.Std.Delete = reinterpret_cast<tModelOp>(destroy);
    d.Std.DeclQuants = reinterpret_cast<tModelOp>(declQuants);
    d.Std.ParamsChanged = reinterpret_cast<tModelOp>(paramsChanged);
    Model_RegisterKVT(ModelClass_VehicleControl, kind, &d);
}

struct Pedals {
    double gas, brake;
};
// What the vehicle got in the last cycle (the driver's pedals before the first cycle).
Pedals lastPedals();

} // namespace vckind
