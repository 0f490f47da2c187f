// Fuzz target: a parameter file whose kind key and "FileIdent" go through the core's kind parsing
// and the model registry's look-up. Input: an infofile text; when it does not parse, the raw bytes
// are used as the values of both keys.
#include "quiet_log.h"
#include "SimCorePriv.h"

#include <cstdint>
#include <string>

namespace {

void setUpOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    quietLog();
    char prog[] = "fuzz";
    char *argv[] = {prog, nullptr};
    simCore_Records_Init(1, argv);
    Model_Init();
    tModelDescr d{};
    d.VersionId = 3;
    d.CompatVersionId = 1;
    Model_RegisterKVT(ModelClass_Tire, "RTTire", &d);
    d.VersionId = 9;
    d.CompatVersionId = 5;
    Model_Register(ModelClass_Tire, "RTTire", &d);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setUpOnce();
    quietLog();
    std::string text(reinterpret_cast<const char *>(data), size);
    tInfos *inf = InfoNew();
    if (InfoReadMem(nullptr, inf, text.c_str(), text.size()) != 0) {
        std::string value = text.substr(0, text.find('\0'));
        InfoSetStr(inf, "Tire.Kind", value.c_str());
        InfoSetStr(inf, "FileIdent", value.c_str());
    }
    int version = 0, error = 0;
    const char *kind = SimCore_ParseKindKeyNoLogErr(inf, "Tire", "RTTire 1", 1, 9, &version, &error);
    if (kind != nullptr)
        Model_Lookup(ModelClass_Tire, kind);
    SimCore_ParseFileIdent(inf, "SimParameters", 2, 3, &version);
    SimCore_ParseExtFileIdentNoLogErr(inf, "Tire", -1, -1, &version, &error);
    SimCore_GetKindInfo(inf, ModelClass_Tire, "Tire.Kind", -1, -1, &version);
    const char *ident = nullptr;
    if (InfoGetStr(&ident, inf, "Tire.Kind") == 0)
        Model_Lookup2(ModelClass_Tire, ident, &error);
    InfoDelete(inf);
    return 0;
}
