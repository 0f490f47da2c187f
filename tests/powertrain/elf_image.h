// elf_image.h — a small ELF image for the tests of the library scan: header, a string table, one
// symbol table and three section headers (null, symbols, strings) in either class and byte order,
// with the offsets of the fields a test may spoil.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace elftest {

struct Symbol {
    std::string name;
    uint16_t shndx; // 0: undefined (imported)
};

struct Image {
    std::vector<unsigned char> bytes;
    bool is64 = true, big = false;
    size_t shoff = 0, symOff = 0, strOff = 0;

    size_t shdrSize() const { return is64 ? 64 : 40; }
    size_t symSize() const { return is64 ? 24 : 16; }
    // Offsets of header and section-header fields.
    size_t shoffField() const { return is64 ? 0x28 : 0x20; }
    size_t shentsizeField() const { return is64 ? 0x3A : 0x2E; }
    size_t shnumField() const { return is64 ? 0x3C : 0x30; }
    size_t section(int i) const { return shoff + (size_t)i * shdrSize(); }
    size_t typeField(int i) const { return section(i) + 4; }
    size_t offsetField(int i) const { return section(i) + (is64 ? 0x18 : 0x10); }
    size_t sizeField(int i) const { return section(i) + (is64 ? 0x20 : 0x14); }
    size_t linkField(int i) const { return section(i) + (is64 ? 0x28 : 0x18); }
    size_t entsizeField(int i) const { return section(i) + (is64 ? 0x38 : 0x24); }
    size_t nameField(int sym) const { return symOff + (size_t)sym * symSize(); }

    void put(size_t at, uint64_t value, int n)
    {
        if (bytes.size() < at + n)
            bytes.resize(at + n);
        for (int i = 0; i < n; i++)
            bytes[at + (big ? n - 1 - i : i)] = (unsigned char)(value >> (8 * i));
    }
    // A field of the image's own width: 8 bytes in a 64-bit image for addresses and sizes, else 4.
    void putWord(size_t at, uint64_t value) { put(at, value, is64 ? 8 : 4); }
};

inline Image build(bool is64, bool big, const std::vector<Symbol> &symbols, uint32_t symType = 11)
{
    Image img;
    img.is64 = is64;
    img.big = big;
    const size_t ehdr = is64 ? 64 : 52;
    img.bytes.assign(ehdr, 0);
    img.bytes[0] = 0x7f;
    img.bytes[1] = 'E';
    img.bytes[2] = 'L';
    img.bytes[3] = 'F';
    img.bytes[4] = is64 ? 2 : 1;
    img.bytes[5] = big ? 2 : 1;
    img.bytes[6] = 1;
    img.put(16, 3, 2); // a shared object

    std::string strtab(1, '\0');
    std::vector<size_t> names;
    for (const Symbol &s : symbols) {
        names.push_back(strtab.size());
        strtab += s.name + '\0';
    }
    img.strOff = img.bytes.size();
    img.bytes.insert(img.bytes.end(), strtab.begin(), strtab.end());
    img.symOff = img.bytes.size();
    img.bytes.resize(img.symOff + img.symSize() * (symbols.size() + 1), 0);
    for (size_t k = 0; k < symbols.size(); k++) {
        const size_t at = img.symOff + img.symSize() * (k + 1);
        img.put(at, names[k], 4);
        img.put(at + (is64 ? 6 : 14), symbols[k].shndx, 2);
        img.bytes[at + (is64 ? 4 : 12)] = 0x12; // a global function
    }
    img.shoff = img.bytes.size();
    img.bytes.resize(img.shoff + 3 * img.shdrSize(), 0);
    img.put(img.typeField(1), symType, 4);
    img.putWord(img.offsetField(1), img.symOff);
    img.putWord(img.sizeField(1), img.symSize() * (symbols.size() + 1));
    img.put(img.linkField(1), 2, 4);
    img.putWord(img.entsizeField(1), img.symSize());
    img.put(img.typeField(2), 3, 4);
    img.putWord(img.offsetField(2), img.strOff);
    img.putWord(img.sizeField(2), strtab.size());
    img.putWord(img.shoffField(), img.shoff);
    img.put(img.shentsizeField(), img.shdrSize(), 2);
    img.put(img.shnumField(), 3, 2);
    return img;
}

} // namespace elftest
