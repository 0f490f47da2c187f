// ElfScan.h — whether a shared library (an ELF file of either class and byte order) imports a
// symbol: an undefined entry of that name, alone or with "@<version>", in one of its symbol tables.
// The file is outside input: every offset, size and count it holds is checked against the file and
// its string tables, so a truncated or hostile file reads as "not imported".
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// 1 when the image imports the symbol, else 0 (also for anything that is no readable ELF file).
int ElfScan_Buffer(const unsigned char *data, size_t size, const char *symbol);
// The same for a file; 0 when it cannot be read.
int ElfScan_File(const char *path, const char *symbol);

#ifdef __cplusplus
}
#endif
