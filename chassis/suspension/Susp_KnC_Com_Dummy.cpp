// Susp_KnC_Com_Dummy.cpp — the compliance kind "Dummy": the wheel carrier has no compliance.
#include "SuspPriv.h"

#include <memory>

namespace {

// Registers a compliance model that does nothing: creation stores the number of the suspension,
// and the calculation returns 0 without touching either wheel.
const char *const ThisModelKind = "Dummy";

struct DummyCom {
    int SuspNo;
};

void *MyModel_New(tInfos *, tSuspKnC_CfgIF *cfg, const char *, const char *)
{
    auto m = std::make_unique<DummyCom>();
    m->SuspNo = cfg->SuspNo;
    return m.release();
}

int MyModel_Calc(void *, tSuspKnCIF *, tSuspKnCIF *, double)
{
    return 0;
}

void MyModel_Delete(void *mdl)
{
    // The unnamed unique_ptr takes ownership and destroys the instance at the end of this
    // statement, matching the make_unique and release in MyModel_New.
    std::unique_ptr<DummyCom>(static_cast<DummyCom *>(mdl));
}

void MyModel_DeclQuants(void *) {}

} // namespace

extern "C" int KnC_Register_Com_Dummy(void)
{
    tModelDescr d{};
    d.VersionId = 1;
    d.CompatVersionId = 1;
    d.Std.New = reinterpret_cast<tModelOp>(MyModel_New);
    d.Std.Calc = reinterpret_cast<tModelOp>(MyModel_Calc);
    d.Std.Delete = reinterpret_cast<tModelOp>(MyModel_Delete);
    d.Std.DeclQuants = reinterpret_cast<tModelOp>(MyModel_DeclQuants);
    d.Std.ParamsChanged = reinterpret_cast<tModelOp>(ParamsChanged_IgnoreCheck);
    return Model_RegisterKVT(ModelClass_SuspKnC_Com, ThisModelKind, &d);
}
