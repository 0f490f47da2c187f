// ResultFile.h — the result file formats shared by result storage and the model-check recorder:
// the erg head, the encoding of one vector in erg, FORTRAN and ASCII form, and the format block of
// the companion infofile. Internal to the datadict folder.
#pragma once

#include "DataDict.h"

#include <array>
#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

namespace resultfile {

enum Format { Erg = 0, Fortran = 1, Ascii = 2 };

constexpr int kErgHeadSize = 16;
constexpr int kErgMaxVecSize = 0xFFFF; // the head holds the vector size in 16 bits
constexpr int kAsciiField = 19;        // tab and 18 characters per value

// Size class of an entry in an erg vector: 0 64-bit integers, 1 doubles, 2 doubles stored as
// float, 3 four-byte types, 4 two-byte types, 5 one-byte types.
int sizeClass(const tDDictEntry *e);
int ergItemSize(const tDDictEntry *e);

// The 16-byte erg head for a vector size that fits in 16 bits.
std::array<uint8_t, kErgHeadSize> ergHead(int vecSize);

// Values of one vector in erg form: the entries' variables in vector order (size class, then name)
// in one list, with the number of entries that each way of copying takes; laid out once per
// selection, so that per-cycle encoding only walks the list once: 8-byte values (classes 0 and 1)
// copied, doubles stored as float converted, then 4-, 2- and 1-byte values copied.
struct ErgPlan {
    std::vector<const void *> addr;
    size_t n8 = 0, nFloat = 0, n4 = 0, n2 = 0, n1 = 0;
    int netSize = 0;
    int vecSize = 0;
};
// Sorts items into vector order (size class, then full name) and lays out the plan.
ErgPlan planErg(std::vector<tDDictEntry *> &items);
void putErg(const ErgPlan &plan, uint8_t *dst);

// One FORTRAN record: 4 * n, every value as float, 4 * n again.
int fortranVecSize(int nItems);
void putFortran(const std::vector<tDDictEntry *> &items, uint8_t *dst);

// One ASCII line: per item a tab and the value right-aligned in 18 characters, then a newline.
int asciiVecSize(int nItems);
void putAscii(const std::vector<tDDictEntry *> &items, uint8_t *dst);
std::string asciiHead(const std::vector<tDDictEntry *> &items);

// Adds the format block at the top of an info handle: File.Format, File.ByteOrder,
// File.DateInSeconds, File.At.<i>.Name/Type per item (and the padding item), Quantity.<name>.Unit,
// nStates, FirstState. Block keys of an earlier file are replaced.
void addInfoBlock(tInfos *inf, Format format, const std::vector<tDDictEntry *> &items, int vecSize, int netSize);

// Writes the companion infofile "<resultPath>.info"; false after logging "Failed to create". The
// directory is not made: it was made with the result file, and one removed since stays removed.
bool writeInfo(tInfos *inf, const std::string &resultPath, const std::vector<std::string> &extraLines);

std::string infoPath(const std::string &resultPath);
bool hostIsBigEndian();
// The format named by the last of the words "erg", "fortran", "ascii" in text (separated by blanks
// and commas); fallback when none is there. Other words are ignored (and listed in unknown).
Format formatFromWords(const std::string &text, Format fallback, std::vector<std::string> *unknown = nullptr);
// A line formatted printf-style, at most 2047 characters.
std::string formatLine(const char *format, va_list ap);
std::string sysErrText(int err);

} // namespace resultfile
