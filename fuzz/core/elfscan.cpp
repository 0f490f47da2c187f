// Fuzz target: the scan of a shared library for an imported "exit" (ELF of either class and byte
// order: header, section headers, symbol and string tables). Input: the bytes of the file.
#include "ElfScan.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A copy of exactly the input's size, so any read past it is seen.
    std::vector<unsigned char> copy(data, data + size);
    ElfScan_Buffer(copy.data(), copy.size(), "exit");
    ElfScan_Buffer(copy.data(), copy.size(), "printf");
    return 0;
}
