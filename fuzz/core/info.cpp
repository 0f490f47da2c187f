// Fuzz target for the infofile reader: any bytes are read from memory, every key is queried through
// the typed getters, and the handle is written and read again. Writing is checked to be stable, and
// a file read without parse errors must read back to the same keys and values.
#include "InfoPriv.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void queryAll(tInfos *h)
{
    char **keys = InfoListKeys(h, "", 3);
    for (char **k = keys; k && *k; ++k) {
        const char *s = nullptr;
        InfoGetStr(&s, h, *k);
        double d;
        InfoGetDbl(&d, h, *k);
        int rows = 0;
        free(InfoGetTable(h, *k, 2, &rows));
        InfoFreeMat(InfoGetMat(h, *k, InfoMat_int16, 0));
        InfoFreeMat(InfoGetMat(h, *k, InfoMat_double, -1));
        void *bin = nullptr;
        int size = 0;
        if (InfoGetBin(&bin, &size, h, *k) == 0)
            free(bin);
        char **lines = nullptr;
        if (InfoGetTxt(&lines, h, *k) == 0)
            free(lines);
    }
    InfoFreeTxt(keys);
    InfoFreeTxt(InfoListValueNames(h));
}

struct Entry {
    int kind;
    std::string value;
};

// Every key with a line in the file, with its stored (unsubstituted) value or text lines.
std::vector<std::pair<std::string, Entry>> snapshot(tInfos *h)
{
    std::vector<std::pair<std::string, Entry>> out;
    char **keys = InfoListKeys(h, "", 3);
    for (char **k = keys; k && *k; ++k) {
        Entry e{InfoKeyKind(h, *k), ""};
        char *v = InfoFetchStr(h, *k, 1);
        e.value = v;
        free(v);
        out.emplace_back(*k, e);
    }
    InfoFreeTxt(keys);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = [] {
        // data pools point at an empty directory; the working directory is left alone, since
        // libFuzzer keeps its corpus there
        char dir[] = "/tmp/fuzz_info_XXXXXX";
        if (mkdtemp(dir))
            InfoSetDataPoolsV(dir, nullptr);
        InfoSetValue("x", "1");
        InfoSetKeyValueStr("Fuzz.Over", "7");
        return true;
    }();
    (void)once;

    const char *text = reinterpret_cast<const char *>(data);
    tInfos *h = InfoNew();
    tInfoErrMsg *errs = nullptr;
    int rc = InfoReadMem(&errs, h, text, size);
    queryAll(h);

    std::string first, second;
    info::buildOutput(h, first, false);
    tInfos *back = InfoNew();
    int rc2 = InfoReadMem(nullptr, back, first.data(), first.size());
    info::buildOutput(back, second, false);

    // The oracle holds for text the format can carry unchanged: no CR (one before LF is dropped),
    // no NUL, and no byte the first-50-bytes check counts as foreign (a rewrite shifts positions).
    bool plain = true;
    for (size_t i = 0; i < size && plain; ++i) {
        unsigned char c = data[i];
        plain = c == '\t' || c == '\n' || c == '\f' || (c >= 0x20 && c <= 0x7E);
    }
    // Unrecognised 1.0 lines are written as read and may mean something else under the 1.1 rules.
    bool stable = rc == 0 || (rc > 0 && InfoGetFormatVersion(h) == 1001);
    if (plain && stable && first != second) {
        std::fprintf(stderr, "write is not stable:\n--- first\n%.2000s\n--- second\n%.2000s\n", first.c_str(),
                     second.c_str());
        std::abort();
    }
    if (plain && rc == 0) {
        InfoSetValueSubstMode(0);
        auto a = snapshot(h), b = snapshot(back);
        InfoSetValueSubstMode(1);
        if (rc2 != 0 || a.size() != b.size()) {
            std::fprintf(stderr, "keys differ after a rewrite (%d errors)\n%.2000s\n", rc2, first.c_str());
            std::abort();
        }
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].first != b[i].first || a[i].second.kind != b[i].second.kind ||
                a[i].second.value != b[i].second.value) {
                std::fprintf(stderr, "key '%.200s' differs after a rewrite\n%.2000s\n", a[i].first.c_str(),
                             first.c_str());
                std::abort();
            }
    }
    std::string v1;
    info::buildOutput(h, v1, true);
    InfoDelete(back);
    InfoDelete(h);
    return 0;
}
