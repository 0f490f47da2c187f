// Susp_KnC_Kin_Dummy.cpp — the kinematics kind "Dummy": no kinematics at all, the wheel carrier
// keeps the zeros the axle sets before its kinematics models run.
#include "Susp.h"

#include <memory>

namespace {

const char *const ThisModelKind = "Dummy";

struct DummyKin {
    int SuspNo;
};

void *dummyNew(tInfos *, tSuspKnC_CfgIF *cfg, const char *, const char *)
{
    auto m = std::make_unique<DummyKin>();
    m->SuspNo = cfg->SuspNo;
    return m.release();
}

int dummyCalc(void *, tSuspKnCIF *, tSuspKnCIF *, double)
{
    return 0;
}

void dummyDelete(void *mdl)
{
    std::unique_ptr<DummyKin>(static_cast<DummyKin *>(mdl));
}

void dummyDeclQuants(void *) {}

} // namespace

extern "C" int KnC_Register_Kin_Dummy(void)
{
    tModelDescr d{};
    d.Std.New = reinterpret_cast<tModelOp>(dummyNew);
    d.Std.Calc = reinterpret_cast<tModelOp>(dummyCalc);
    d.Std.Delete = reinterpret_cast<tModelOp>(dummyDelete);
    d.Std.DeclQuants = reinterpret_cast<tModelOp>(dummyDeclQuants);
    d.Std.ParamsChanged = reinterpret_cast<tModelOp>(ParamsChanged_IgnoreCheck);
    return Model_RegisterKVT(ModelClass_SuspKnC_Kin, ThisModelKind, &d);
}
