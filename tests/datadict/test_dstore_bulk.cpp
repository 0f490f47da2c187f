// test_dstore_bulk.cpp — a test run's worth of results: 2,000 quantities of every type over
// 10,000 cycles, with history before the start trigger, written inline and by the writer thread and
// read back bit for bit by a reader built from the file format; and an ASCII table imported the way
// a spreadsheet splits tab-separated text.
#include "test_dstore_util.h"

#include <cinttypes>
#include <cmath>
#include <cstring>
#include <map>

using ddtest::storeEnds;
using ddtest::StoreTest;

namespace {

// Each step (adding a constant, xor with a shifted copy, multiplying by an odd number) can be
// undone modulo 2^64, so two different inputs can't give the same 64-bit result. Unsigned overflow
// is intended here.
uint64_t mix(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// The quantities of one kind: declared as "Bulk.<kind>.<index>", each with its own variable.
struct Kind {
    // Also the middle part of the dictionary name, and the key by which the test finds the kind
    // again from an item name.
    const char *name;
    int count;
    int size;     // bytes in the variable
    // Differs from size only for "d4", where an 8-byte double variable is stored as a 4-byte
    // float.
    int fileSize; // bytes in an erg vector
    bool double4;
    std::vector<uint64_t> store; // 8-byte slots, so every type is aligned
};

// Registers the 2,000 quantities and can recompute any value from kind, index and cycle, so the
// test needs no copy of what it wrote. The parameter is passed to startStorage: false runs as
// "Inline", true as "Thread".
class BulkStore : public StoreTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        startStorage(GetParam());
        kinds = {{"d", 500, 8, 8, false, {}},   {"d4", 300, 8, 4, true, {}}, {"f", 297, 4, 4, false, {}},
                 {"i", 200, 4, 4, false, {}},   {"u", 100, 4, 4, false, {}}, {"ll", 100, 8, 8, false, {}},
                 {"ull", 100, 8, 8, false, {}}, {"s", 100, 2, 2, false, {}}, {"us", 100, 2, 2, false, {}},
                 {"c", 104, 1, 1, false, {}},   {"uc", 99, 1, 1, false, {}}};
        tDDefPrefix *p = DDefaultCreate("Bulk.");
        int total = 0;
        for (size_t k = 0; k < kinds.size(); ++k) {
            Kind &kd = kinds[k];
            // The dictionary gets the addresses of these slots below, so the vector must not be
            // resized after this point.
            kd.store.assign(size_t(kd.count), 0);
            for (int i = 0; i < kd.count; ++i) {
                const std::string n = std::string(kd.name) + "." + std::to_string(i);
                void *v = &kd.store[size_t(i)];
                const std::string kn = kd.name;
                if (kn == "d")
                    DDefDouble(p, n.c_str(), "m", static_cast<double *>(v), 0);
                if (kn == "d4")
                    DDefDouble4(p, n.c_str(), "m/s", static_cast<double *>(v), 0);
                if (kn == "f")
                    DDefFloat(p, n.c_str(), "N", static_cast<float *>(v), 0);
                if (kn == "i")
                    DDefInt(p, n.c_str(), "", static_cast<int *>(v), 0);
                if (kn == "u")
                    DDefUInt(p, n.c_str(), "", static_cast<unsigned *>(v), 0);
                if (kn == "ll")
                    DDefLLong(p, n.c_str(), "", static_cast<long long *>(v), 0);
                if (kn == "ull")
                    DDefULLong(p, n.c_str(), "", static_cast<unsigned long long *>(v), 0);
                if (kn == "s")
                    DDefShort(p, n.c_str(), "", static_cast<short *>(v), 0);
                if (kn == "us")
                    DDefUShort(p, n.c_str(), "", static_cast<unsigned short *>(v), 0);
                if (kn == "c")
                    DDefChar(p, n.c_str(), "", static_cast<signed char *>(v), 0);
                if (kn == "uc")
                    DDefUChar(p, n.c_str(), "", static_cast<unsigned char *>(v), 0);
                ++total;
            }
        }
        DDefaultDelete(p);
        ASSERT_EQ(total, 2000);
        // A fatal failure here also keeps the test body from running, so the test can rely on all
        // 2,000 being selected.
        ASSERT_EQ(DDictSelect("Bulk.*"), 2000);
    }

    // The raw bits of quantity i of kind k in cycle c.
    static uint64_t bits(size_t k, int i, int c)
    {
        // The three fields don't overlap: the cycle stays below 2^24 and the index below 2^24 as
        // well, so each combination gives its own input to mix().
        return mix((uint64_t(k) << 48) ^ (uint64_t(i) << 24) ^ uint64_t(c));
    }

    void setCycle(int c)
    {
        for (size_t k = 0; k < kinds.size(); ++k) {
            Kind &kd = kinds[k];
            for (int i = 0; i < kd.count; ++i) {
                uint64_t b = bits(k, i, c);
                // Raw random bits could be a NaN or too large for a float. The low 32 bits taken
                // as a signed number and divided by 1024 stay within about ±2,097,152, exact as a
                // double and finite as a float.
                if (kd.double4) {
                    const double v = double(int32_t(b)) / 1024.0;
                    std::memcpy(&b, &v, 8);
                }
                // Copies the leading bytes of b only, for example 2 for "s". The check in the test
                // compares the same leading bytes, so both sides have to cut b in the same way.
                std::memcpy(&kd.store[size_t(i)], &b, size_t(kd.size));
            }
        }
    }

    std::vector<Kind> kinds;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Mode, BulkStore, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &p) { return p.param ? "Thread" : "Inline"; });

TEST_P(BulkStore, TwoThousandQuantitiesOverTenThousandCyclesReadBackBitExact)
{
    const std::string path = scratch(GetParam() ? "bulk/thread.erg" : "bulk/inline.erg");
    DStoreSetFile(store, path.c_str());
    DStoreSetWriteSize(1 << 20);
    ASSERT_EQ(DStoreSelectionComplete(store), 0);
    // Bytes by kind in table order: 4000 + 1200 + 1188 + 800 + 400 + 800 + 800 + 200 + 200 + 104 +
    // 99 = 9791, plus the one-byte "$none$" item at the end, gives 9792.
    EXPECT_EQ(DStoreGetVecSize(store), 9792);
    constexpr int kHistory = 1000, kCycles = 10000;
    int c = 0;
    for (; c < kHistory; ++c) {
        setCycle(c);
        ASSERT_EQ(put(), 0);
    }
    // The start trigger: the history goes first into the file.
    ASSERT_EQ(DStoreSaveBegin(store, -1, kCycles - kHistory), 0);
    // c runs on from 1000, so cycles 1000 to 9999 supply the 9,000 vectors asked for after the
    // trigger. Cycle 10000 is put as well but must not appear in the file.
    for (; c <= kCycles; ++c) { // one cycle more: inline, it closes the file
        setCycle(c);
        ASSERT_EQ(put(), 0) << c;
    }
    // With the writer thread, data may still be on its way after the last put, so neither the
    // recorded end nor the file may be looked at before this wait.
    ASSERT_TRUE(waitIdle(60));
    ASSERT_EQ(storeEnds().size(), 1u);
    EXPECT_EQ(storeEnds()[0].aborted, 0);
    EXPECT_EQ(storeEnds()[0].written, 9792LL * kCycles);

    const ddtest::ErgFile f = ddtest::readErg(path);
    ASSERT_EQ(f.error, "");
    ASSERT_EQ(f.items.size(), 2001u);
    EXPECT_EQ(f.items.back().name, "$none$");
    EXPECT_EQ(f.items.back().type, "1 Bytes");
    ASSERT_EQ(f.count(), size_t(kCycles));
    std::vector<std::string> seen;
    // Leaves out the last item, the filler, which is no quantity. After sorting, unique() finds
    // equal neighbours, so this shows that no name occurs twice.
    for (size_t it = 0; it + 1 < f.items.size(); ++it)
        seen.push_back(f.items[it].name);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
    struct Check {
        size_t kind;
        int index, offset, size;
    };
    std::vector<Check> checks;
    for (size_t it = 0; it + 1 < f.items.size(); ++it) {
        const ddtest::ErgItem &item = f.items[it];
        // "Bulk." takes 5 characters: "Bulk.d4.17" gives "d4" from position 5 up to the next dot,
        // and the text after the last dot gives index 17.
        const std::string kn = item.name.substr(5, item.name.find('.', 5) - 5);
        size_t k = 0;
        // Compares the whole name, since "d" is also the start of "d4".
        while (k < kinds.size() && kn != kinds[k].name)
            ++k;
        ASSERT_LT(k, kinds.size()) << item.name;
        ASSERT_EQ(item.size, kinds[k].fileSize) << item.name;
        checks.push_back({k, std::stoi(item.name.substr(item.name.rfind('.') + 1)), item.offset, item.size});
    }
    size_t mismatches = 0;
    // The limit is tested between cycles, so a cycle once begun is checked to its end.
    for (int c2 = 0; c2 < kCycles && mismatches < 5; ++c2) {
        const uint8_t *v = f.vec(size_t(c2));
        for (const Check &ch : checks) {
            // File vector c2 must hold cycle c2, counted from the first history cycle, which also
            // proves that history and later data join without a gap or a repeat.
            uint64_t b = bits(ch.kind, ch.index, c2);
            if (kinds[ch.kind].double4) {
                // Same value as in setCycle(), then rounded to float, because that is the form
                // expected in the file.
                const float fl = float(double(int32_t(b)) / 1024.0);
                std::memcpy(&b, &fl, 4);
            }
            // Compares bytes, not numbers: the random patterns for "d" and "f" can be NaN, which
            // never equals itself.
            if (std::memcmp(v + ch.offset, &b, size_t(ch.size)) != 0) {
                // checks was filled in item order, one entry per item, so the position in checks
                // is also the position in f.items.
                ADD_FAILURE() << f.items[size_t(&ch - checks.data())].name << " differs in cycle " << c2;
                ++mismatches;
            }
        }
        // The last byte of the vector belongs to the filler item and must be zero.
        EXPECT_EQ(v[f.vecSize - 1], 0);
    }
    // The file is about 98 MB, so it isn't left behind.
    std::remove(path.c_str());
}

TEST_F(StoreTest, AsciiTableImportsLikeASpreadsheet)
{
    startStorage(false);
    // The dictionary holds the addresses of these members, so v has to live until the last put.
    struct Vars {
        double d[10];
        double d4[5];
        float f[5];
        int i[5];
        unsigned u[3];
        long long ll[3];
        unsigned long long ull[3];
        short s[2];
        unsigned short us[2];
        signed char c[1];
        unsigned char uc[1];
    } v{};
    tDDefPrefix *p = DDefaultCreate("A.");
    auto name = [](const char *k, int i) { return std::string(k) + std::to_string(i); };
    for (int i = 0; i < 10; ++i)
        DDefDouble(p, name("d", i).c_str(), "m", &v.d[i], 0);
    for (int i = 0; i < 5; ++i) {
        // The letters in the names differ from the member names: "e" stands for d4, "l" for ll,
        // "q" for ull, "t" for us and "x" for uc. The checks at the end go by these letters.
        DDefDouble4(p, name("e", i).c_str(), "", &v.d4[i], 0);
        DDefFloat(p, name("f", i).c_str(), "", &v.f[i], 0);
        DDefInt(p, name("i", i).c_str(), "", &v.i[i], 0);
    }
    for (int i = 0; i < 3; ++i) {
        DDefUInt(p, name("u", i).c_str(), "", &v.u[i], 0);
        DDefLLong(p, name("l", i).c_str(), "", &v.ll[i], 0);
        DDefULLong(p, name("q", i).c_str(), "", &v.ull[i], 0);
    }
    for (int i = 0; i < 2; ++i) {
        DDefShort(p, name("s", i).c_str(), "", &v.s[i], 0);
        DDefUShort(p, name("t", i).c_str(), "", &v.us[i], 0);
    }
    DDefChar(p, "c0", "", &v.c[0], 0);
    DDefUChar(p, "x0", "", &v.uc[0], 0);
    DDefaultDelete(p);
    DDictSelect("A.*");
    const std::string path = scratch("ascii/table.dat");
    DStoreSetFormat(store, "ascii");
    DStoreSetFile(store, path.c_str());
    ASSERT_EQ(DStoreSelectionComplete(store), 0);

    std::map<std::string, std::vector<double>> want; // name -> value per row
    constexpr int kRows = 300;
    ASSERT_EQ(DStoreSaveBegin(store, 0, kRows), 0);
    // Rows 0 to 299 are expected in the table. The put with r = 300 is the extra cycle that closes
    // the file.
    for (int r = 0; r <= kRows; ++r) {
        for (int i = 0; i < 10; ++i)
            v.d[i] = (r - 150) * std::pow(10.0, i - 5) * 1.234567891;
        for (int i = 0; i < 5; ++i) {
            v.d4[i] = r * 0.1 + i;
            v.f[i] = float(-r * 0.25f * float(i + 1));
            // The largest magnitude is 150 * 1000003 * 5 = 750,002,250, which still fits an int.
            v.i[i] = (r - 150) * 1000003 * (i + 1);
        }
        for (int i = 0; i < 3; ++i) {
            v.u[i] = 4000000000u + unsigned(r);
            // Index 2 sits at the edge of the type's range, here and in the next line. The others
            // stay far below 2^53, so a double holds them exactly.
            v.ll[i] = i == 2 ? INT64_MIN + r : (r - 150) * 123456789LL;
            v.ull[i] = i == 2 ? UINT64_MAX - unsigned(r) : 987654321ULL * unsigned(r);
        }
        v.s[0] = short(-r);
        v.s[1] = short(r * 100);
        v.us[0] = 65535;
        v.us[1] = static_cast<unsigned short>(r);
        // Rows beyond the type's range wrap: r = 200 gives 56 here, and r = 299 gives 43 in the
        // unsigned char below. The expected value is read after the conversion, so it wraps too.
        v.c[0] = static_cast<signed char>(-r);
        v.uc[0] = static_cast<unsigned char>(r);
        // Expected values are taken through the dictionary's own GetFunc before the put, while the
        // variables hold this row. The closing cycle is left out.
        if (r < kRows) {
            for (int e = 0; e < DDict.nEntries; ++e) {
                const tDDictEntry *en = DDict.Entries[e];
                if (en->Selected)
                    want[en->Name].push_back(en->GetFunc(en->Var));
            }
        }
        ASSERT_EQ(DStorePutVec(store), 0);
    }
    ASSERT_FALSE(DStoreActive(store));

    const ddtest::AsciiTable t = ddtest::readAscii(path);
    ASSERT_EQ(t.error, "");
    ASSERT_EQ(t.names.size(), 40u);
    ASSERT_EQ(t.rows.size(), size_t(kRows));
    // Starts at index 3, so the first three lines may have other lengths. From there each line has
    // 19 characters for each of the 40 columns plus one, 761 in all.
    for (size_t l = 3; l < t.lineLengths.size(); ++l)
        ASSERT_EQ(t.lineLengths[l], 19u * 40 + 1) << "line " << l;
    for (size_t col = 0; col < t.names.size(); ++col) {
        const std::string &n = t.names[col];
        // An unknown column name makes operator[] create an empty vector, which fails this size
        // check before any row is read.
        ASSERT_EQ(want[n].size(), size_t(kRows)) << n;
        // Character 2 is the type letter after "A.".
        const bool floating = n[2] == 'd' || n[2] == 'e' || n[2] == 'f';
        const bool huge = n == "A.l2" || n == "A.q2";
        for (int r = 0; r < kRows; ++r) {
            const std::string &cell = t.rows[size_t(r)][col];
            char *end = nullptr;
            const double got = std::strtod(cell.c_str(), &end);
            // The number must reach to the end of the cell, so trailing blanks or other characters
            // fail.
            ASSERT_EQ(*end, '\0') << n << " row " << r << ": '" << cell << "'";
            const double w = want[n][size_t(r)];
            char text[64];
            std::snprintf(text, sizeof text, huge ? "%.12g" : "%.8g", w); // exponent form keeps the width
            // Floating and huge values are rounded when printed, so their text is compared. The
            // other integers must come back as exactly the same number.
            if (floating || huge)
                ASSERT_EQ(cell, text) << n << " row " << r;
            else
                ASSERT_EQ(got, w) << n << " row " << r;
        }
    }
}
