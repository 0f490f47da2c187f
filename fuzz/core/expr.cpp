// Fuzz target of the run-time expressions. The first byte chooses the compile options (bit 0
// restricted, bit 1 a lookup function with base-relative variables, bit 2 link before the first
// evaluation); the rest is the text, split into lines at line feeds and NUL bytes. A text that
// compiles is evaluated in three cycles against a fresh dictionary of a few quantities.
#include "DataDict.h"
#include "quiet_log.h"
#include "Scratchpad.h"
#include "UDF.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

double qa = 1.5, qf64 = -2;
float qf = 0.25f;
int qi = 7;
unsigned char quc = 200;
unsigned long long qull = 1ull << 63;

int jumped(int)
{
    return 0;
}
int jumpedStr(const char *s)
{
    return s != nullptr && s[0] != '\0' ? 0 : -1;
}

// Names "b0" to "b9": doubles and ints in the base block; everything else to the normal lookup.
int lookup(void *, const char *name, int nArgs, int, void **, int *extra)
{
    if (nArgs != 0 || name[0] != 'b' || name[1] < '0' || name[1] > '9' || name[2] != '\0')
        return UDFKind_NotFound;
    const int k = name[1] - '0';
    *extra = 8 * k;
    return k % 2 ? UDFKind_Base + UDFType_Int - 1 : UDFKind_Base + UDFType_Double - 1;
}

void setUp()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    quietLog();
    SPad_Init(nullptr, 2, nullptr);
    UDF_ManJumpFunc = jumped;
    UDF_ManJumpStrFunc = jumpedStr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setUp();
    if (size == 0)
        return 0;
    const int options = data[0];
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\n' || c == '\0')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    std::vector<char *> list;
    for (std::string &l : lines)
        list.push_back(l.data());
    list.push_back(nullptr);

    DDictInit();
    DDefDouble(nullptr, "Q.a", "", &qa, DVA_IO_Out);
    DDefDouble(nullptr, "Q.d", "", &qf64, DVA_IO_Out);
    DDefFloat(nullptr, "Q.f", "", &qf, DVA_IO_Out);
    DDefInt(nullptr, "Q.i", "", &qi, DVA_IO_Out);
    DDefUChar(nullptr, "Q.uc", "", &quc, DVA_IO_Out);
    DDefULLong(nullptr, "Q.ull", "", &qull, DVA_IO_Out);

    tUDF *udf = nullptr;
    UDF_CompileXF(&udf, list.data(), "Fuzz", (options & 2) ? lookup : nullptr, nullptr,
                  (options & 1) ? UDFCompile_Restricted : 0);
    if (udf != nullptr) {
        if (options & 4)
            UDF_Link(udf);
        alignas(8) unsigned char base[80] = {};
        UDF_ResetSimInfo();
        for (int cycle = 0; cycle < 3; cycle++) {
            UDF_SetSimInfo(cycle / 2, 0.001 * cycle, 0.01 * cycle);
            double v = 0;
            UDF_EvalX(udf, &v, base);
        }
        UDF_Free(udf);
    }
    DDictUninit();
    SPad_Clear();
    return 0;
}
