// PTDummy.cpp — the "Dummy" powertrain kind: no components and no physics. The module falls back
// to it when the named kind cannot be created, so the records stay consistent while the start fails.
// With nothing to start, it is at once in the operation state the driver demands: a car on it
// starts and drives like one on the reduced powertrain instead of holding its start for ever.
#include "PTPriv.h"

#include "SimCore.h"

namespace {

struct DummyInstance {
    int unused;
};
DummyInstance instance;

void *dummy_New(tInfos *inf, tPowerTrain_CfgIF *, const char *kindKey)
{
    int version = 0;
    if (SimCore_GetKindInfo(inf, ModelClass_PowerTrain, kindKey, 0, 1, &version) == nullptr)
        return nullptr;
    return &instance;
}

int dummy_Calc(void *, tPowerTrain_IF *IF, double)
{
    const int target = PowerTrain_TargetOperationState();
    if (target >= 0) // -1 keeps the state
        IF->OperationState = target;
    return 0;
}

void dummy_Nothing(void *) {}

} // namespace

extern "C" int PowerTrain_Register_Dummy(void)
{
    return pt::registerKind(ModelClass_PowerTrain, "Dummy", 0, 0, dummy_New, dummy_Calc, dummy_Nothing, dummy_Nothing,
                            PTOp_Slot9);
}
