// test_dstore_reader.h — result files read back the way an analysis tool reads them, from the
// format description alone: the companion infofile names the items, the erg head gives vector size
// and byte order; ASCII tables are split at tabs like a spreadsheet import does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ddtest {

struct ErgItem {
    std::string name;
    std::string type; // "Double", "Float", ..., or "N Bytes" for padding
    int size = 0;
    int offset = 0;
};

struct ErgFile {
    std::string error;  // empty when the file was read
    std::string format; // File.Format
    bool bigEndian = false;
    int vecSize = 0; // from the items; the head must agree
    std::vector<ErgItem> items;
    std::vector<uint8_t> data; // the vectors, head stripped
    size_t count() const { return vecSize ? data.size() / size_t(vecSize) : 0; }
    const uint8_t *vec(size_t i) const { return data.data() + i * size_t(vecSize); }
    int index(const std::string &name) const;
};

// Reads "<path>" and "<path>.info" of an erg file.
ErgFile readErg(const std::string &path);

struct AsciiTable {
    std::string error;
    std::vector<std::string> names, units;
    std::vector<int> nStates;
    std::vector<std::vector<std::string>> rows; // cells as text, blanks trimmed
    std::vector<size_t> lineLengths;
};

AsciiTable readAscii(const std::string &path);

} // namespace ddtest
