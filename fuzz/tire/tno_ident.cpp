// Fuzz target: the identification scan of a TNO library file, on any bytes; the version text it
// stores always ends within its eleven bytes.
#include "TireTNOMF61.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *f = size > 0 ? fmemopen(const_cast<uint8_t *>(data), size, "rb") : std::tmpfile();
    if (f == nullptr)
        return 0;
    char version[TNO_VERSION_SIZE];
    const int found = TNO_ScanIdent(f, version);
    std::fclose(f);
    if (std::memchr(version, '\0', sizeof version) == nullptr || (!found && version[0] != '\0'))
        std::abort();
    return 0;
}
