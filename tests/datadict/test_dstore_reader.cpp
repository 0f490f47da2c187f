// test_dstore_reader.cpp — a reader of erg and ASCII result files written from the file format:
// item list and byte order from the companion infofile, vector size checked against the head.
#include "test_dstore_reader.h"

#include "InfoUtils.h"

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace ddtest {

namespace {

// Looks the type up among the named ones, then tries the padding form: "3 Bytes" gives 3. Anything
// else gives -1, which readErg reports as an unknown type.
int typeSize(const std::string &type)
{
    static const std::map<std::string, int> sizes = {{"Double", 8}, {"Float", 4},  {"LongLong", 8}, {"ULongLong", 8},
                                                     {"Long", 8},   {"ULong", 8},  {"Int", 4},      {"UInt", 4},
                                                     {"Short", 2},  {"UShort", 2}, {"Char", 1},     {"UChar", 1}};
    const auto it = sizes.find(type);
    if (it != sizes.end())
        return it->second;
    int n = 0;
    char rest[16] = "";
    // The width 15 leaves room for the terminator in rest[16].
    if (std::sscanf(type.c_str(), "%d %15s", &n, rest) == 2 && std::string(rest) == "Bytes")
        return n;
    return -1;
}

// A file that cannot be opened gives an empty vector, which readErg then reports as a bad head.
std::vector<uint8_t> readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Strips blanks only, no tabs or line ends; a text of nothing but blanks becomes empty.
std::string trim(const std::string &s)
{
    const size_t b = s.find_first_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// A leading tab yields an empty first cell: "\t1\t2" becomes "", "1", "2". A trailing tab adds no
// cell, and an empty line gives none at all.
std::vector<std::string> splitTabs(const std::string &line)
{
    std::vector<std::string> cells;
    std::stringstream ss(line);
    std::string cell;
    while (std::getline(ss, cell, '\t'))
        cells.push_back(trim(cell));
    return cells;
}

} // namespace

// Returns the first item of that name, or -1.
int ErgFile::index(const std::string &name) const
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].name == name)
            return int(i);
    return -1;
}

// Takes the layout from the info file first, then holds the head of the data file against it. On
// failure the error is set and the fields filled so far remain.
ErgFile readErg(const std::string &path)
{
    ErgFile f;
    tInfos *inf = InfoNew();
    if (InfoRead(nullptr, inf, (path + ".info").c_str()) != 0) {
        f.error = "no info file";
        InfoDelete(inf);
        return f;
    }
    const char *s = nullptr;
    InfoGetStrDef(&s, inf, "File.Format", "");
    // Copied into a std::string, so the result does not depend on the info data deleted below.
    f.format = s;
    InfoGetStrDef(&s, inf, "File.ByteOrder", "");
    f.bigEndian = std::string(s) == "BigEndian";
    // Items are numbered from 1 without gaps; the first missing name ends the list.
    for (int i = 1;; ++i) {
        const std::string at = "File.At." + std::to_string(i);
        const char *name = nullptr, *type = nullptr;
        if (InfoGetStr(&name, inf, (at + ".Name").c_str()) != 0)
            break;
        InfoGetStrDef(&type, inf, (at + ".Type").c_str(), "");
        // The running sum is the item's offset: Double, Int, Float give 0, 8, 12 and a vector size
        // of 16.
        ErgItem it{name, type, typeSize(type), f.vecSize};
        if (it.size < 0) {
            f.error = "unknown type " + it.type;
            break;
        }
        f.vecSize += it.size;
        f.items.push_back(it);
    }
    InfoDelete(inf);
    if (!f.error.empty())
        return f;
    const std::vector<uint8_t> all = readAll(path);
    // The length is tested first, because the later tests read head bytes up to index 11.
    if (all.size() < 16 || std::memcmp(all.data(), "VQ-ERG\0\0", 8) != 0 || all[8] != 1) {
        f.error = "bad head";
        return f;
    }
    if ((all[9] != 0) != f.bigEndian) {
        f.error = "byte order of head and info differ";
        return f;
    }
    // Low byte first, 0x10 0x00 means 16; big-endian files store the same size as 0x00 0x10.
    const unsigned headSize = f.bigEndian ? unsigned(all[10]) << 8 | all[11] : unsigned(all[11]) << 8 | all[10];
    if (int(headSize) != f.vecSize) {
        f.error = "vector size of head " + std::to_string(headSize) + " and info " + std::to_string(f.vecSize);
        return f;
    }
    f.data.assign(all.begin() + 16, all.end());
    // The test for zero must come first, or the remainder would divide by zero. A head without
    // vectors passes, with a count of 0.
    if (f.vecSize == 0 || f.data.size() % size_t(f.vecSize) != 0)
        f.error = "data is not a whole number of vectors";
    return f;
}

// Lines starting with '#' form the head, all others are records. A file that cannot be opened has
// no head lines and ends with that error.
AsciiTable readAscii(const std::string &path)
{
    AsciiTable t;
    std::ifstream in(path);
    std::string line;
    int head = 0;
    while (std::getline(in, line)) {
        // Adds the line end that getline strips.
        t.lineLengths.push_back(line.size() + 1);
        std::vector<std::string> cells = splitTabs(line);
        if (!line.empty() && line[0] == '#') {
            const std::string tag = cells.empty() ? "" : cells[0];
            // A line starting with '#' yields at least one cell, so there is a tag to erase.
            cells.erase(cells.begin());
            if (tag == "#Name")
                t.names = cells;
            else if (tag == "#Unit")
                t.units = cells;
            else if (tag == "#nStates")
                for (const std::string &c : cells)
                    t.nStates.push_back(std::stoi(c));
            ++head;
            continue;
        }
        // The leading tab shows up as an empty first cell; a blank line has no cells and is
        // refused as well.
        if (cells.empty() || !cells[0].empty()) {
            t.error = "a record must begin with a tab";
            return t;
        }
        cells.erase(cells.begin());
        t.rows.push_back(cells);
    }
    if (head != 3)
        t.error = "three head lines expected";
    return t;
}

} // namespace ddtest
