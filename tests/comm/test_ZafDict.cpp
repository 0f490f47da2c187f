// The dictionary of published quantities: definitions and redefinitions, pending changes, close,
// purge, parked values, converters, the dump, the commit, and the dictionary decoders with long
// names and broken messages.
#include "ZafTestEnv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

using namespace zaftest;

namespace {
// Owns one dictionary, freed with the struct, so the tests drive definition, commit and lookup
// directly without a server. The destructor frees the pointer and copying is not blocked, so keep
// each instance in place and pass d instead.
struct Dict {
    tZafDict *d = zafCreateDict(64);
    ~Dict() { zafDeleteDict(d); }
    int def(const char *name, unsigned type, const char *unit = "", void *var = nullptr, int relaxed = 0,
            unsigned ns = 0, int fs = 0, unsigned transport = 99)
    {
        // The default 99 for transport means "same as the user type". Only a double (type 0) sent
        // as type 1 sets floatTransport, so def("x", 0) leaves it 0.
        tZafEntryDef e;
        e.name = name;
        e.unit = unit;
        e.userType = type;
        e.transportType = transport == 99 ? type : transport;
        e.floatTransport = (type == 0 && e.transportType == 1) ? 1 : 0;
        e.nStates = ns;
        e.firstState = fs;
        e.var = var;
        return zafDefineDictEntry(d, &e, relaxed);
    }
    // Entries are closed first and stabilized after that, the same order the decoder tests use.
    // Afterwards the entries are sorted by name, deleted ones are gone and the rest read as
    // Stable.
    void commit()
    {
        zafCloseDict(d);
        zafStabilizeDictEntries(d);
        d->commitCount++;
    }
    // Looks among the closed entries first and then among those added since the last close; at()
    // takes the position from either search. The result is null for an unknown name, and the
    // callers here dereference it directly, so they ask only for names they defined.
    tZafDictEntry *find(const char *name)
    {
        int pos = 0;
        if (zafFindDictEntryIdx(&pos, d, name) || zafFindNewDictEntryIdx(&pos, d, name))
            return d->at(pos);
        return nullptr;
    }
    // Counts the pending changes afresh from the entries, to compare with the running counter
    // d->pending. The three separate counts are dropped.
    int recount()
    {
        int n, m, x;
        return zafDictRecount(d, &n, &m, &x);
    }
};

// Builds an uncompressed accept message: the dictionary, then the first states appended where it
// ended. A negative end from either step gives an empty vector. The header is written last because
// it needs the final length.
std::vector<uint8_t> plainFull(tZafDict *d)
{
    std::vector<uint8_t> m(ZAF_MSGBUF_SIZE);
    int end = zafDict2MsgZ(d, m.data());
    if (end >= 0)
        end = zafFirstStates2Msg(d, m.data(), end, 0);
    if (end < 0)
        return {};
    zafSetHeader(m.data(), ZafMsg_Accept, uint32_t(end));
    m.resize(size_t(end));
    return m;
}
} // namespace

TEST(ZafDict, DefinitionsBeforeTheFirstCommit)
{
    Dict t;
    double v1 = 0, v2 = 0;
    ASSERT_EQ(0, t.def("a.b", 0, "m", &v1));
    // Before any commit a second definition of a name replaces the unit and the variable of the
    // same entry, so there is still one entry and one pending change.
    ASSERT_EQ(0, t.def("a.b", 0, "km", &v2));
    EXPECT_EQ(1, t.d->total());
    EXPECT_STREQ("km", t.find("a.b")->Unit);
    EXPECT_EQ(&v2, t.find("a.b")->Var);
    EXPECT_EQ(1, t.d->pending);

    // Taking back an entry that was never committed leaves nothing to announce, so pending falls
    // to 0. Defining it again makes it New, not Stable, and pending returns to 1.
    ASSERT_EQ(0, zafUndefDictEntry(t.d, "a.b"));
    EXPECT_EQ(0, t.d->pending);
    ASSERT_EQ(0, t.def("a.b", 0, "m", &v1));
    EXPECT_EQ(ZafEntry_New, t.find("a.b")->State);
    EXPECT_EQ(1, t.d->pending);
    EXPECT_EQ(-9, zafUndefDictEntry(t.d, "missing"));
}

TEST(ZafDict, InvalidDefinitions)
{
    Dict t;
    struct Case {
        const char *what;
        unsigned type, ns;
        int fs, rc;
    } cases[] = {
        {"first state without states", 2, 0, 2, -9}, {"states on a double", 0, 3, 0, -9},
        {"states on a float", 1, 3, 0, -9},          {"more states than one byte holds", 2, 300, 0, -9},
        {"three states from two", 2, 3, 2, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.rc, t.def(c.what, c.type, "", nullptr, 0, c.ns, c.fs)) << c.what;
    EXPECT_EQ(-9, t.def(nullptr, 0));
    // Type 10 is rejected here just as ZafGetTypeInfo rejects it below.
    EXPECT_EQ(-9, t.def("bad type", 10));

    // Through the server's definition functions: states word = first state << 16 | count
    ServerFixture server;
    int i = 0;
    // 0x00020003 splits into first state 2 and 3 states.
    ASSERT_EQ(0, ZafsDefInt("S.i", "", 0x00020003, 0, &i));
    ASSERT_EQ(0, ZafsReady());
    EXPECT_EQ(3u, ZafsQuantLookup("S.i")->nStates);
    EXPECT_EQ(2, ZafsQuantLookup("S.i")->FirstState);
    // The low half is 0 here, so this is a first state 2 without any states. 0xFFFF in the next
    // call asks for 65535 states, more than one byte holds.
    EXPECT_EQ(ZafErr_DataDef, ZafsDefInt("S.j", "", 0x00020000, 0, &i));
    EXPECT_EQ(ZafErr_DataDef, ZafsDefShort("S.k", "", 0xFFFF, 0, nullptr));
}

TEST(ZafDict, RedefinitionsAfterACommit)
{
    Dict t;
    int a = 0, b = 0;
    float f = 0;
    ASSERT_EQ(0, t.def("q", 2, "", &a));
    t.commit();
    // After a commit the type is fixed: the refused call must also leave the old variable in
    // place, not just return an error.
    EXPECT_EQ(-9, t.def("q", 1, "", &f));
    EXPECT_EQ(&a, t.find("q")->Var);
    // With the same type and no relaxed flag, only the variable pointer is taken over. The
    // differing unit is neither stored nor reported as a failure, and nothing becomes pending.
    ASSERT_EQ(0, t.def("q", 2, "other unit ignored", &b));
    EXPECT_EQ(&b, t.find("q")->Var);
    EXPECT_EQ(ZafEntry_Stable, t.find("q")->State);
    EXPECT_STREQ("", t.find("q")->Unit);
    EXPECT_EQ(0, t.d->pending);

    // Relaxed: a changed unit is a modification; changing it back undoes it.
    ASSERT_EQ(0, t.def("q", 2, "N", &b, 1));
    EXPECT_EQ(ZafEntry_Modified, t.find("q")->State);
    EXPECT_EQ(1, t.d->pending);
    ASSERT_EQ(0, t.def("q", 2, "", &b, 1));
    EXPECT_EQ(ZafEntry_Stable, t.find("q")->State);
    EXPECT_EQ(0, t.d->pending);

    // Deleting and defining again restores the state before the deletion.
    ASSERT_EQ(0, zafUndefDictEntry(t.d, "q"));
    EXPECT_EQ(1, t.d->pending);
    ASSERT_EQ(0, t.def("q", 2, "", &a));
    EXPECT_EQ(ZafEntry_Stable, t.find("q")->State);
    EXPECT_EQ(0, t.d->pending);
}

// Checks one invariant after every step: the running counter equals a full recount. Results of the
// calls are ignored on purpose, since refused definitions and unknown names must keep the
// invariant too. The fixed seed makes a failing step number repeatable.
TEST(ZafDict, PendingCountMatchesTheEntriesUnderAnySequence)
{
    Dict t;
    std::mt19937 rng(11);
    const char *names[] = {"a", "b", "c", "d", "e"};
    int var = 0;
    for (int step = 0; step < 2000; ++step) {
        const char *n = names[rng() % 5];
        switch (rng() % 6) {
        case 0:
        case 1: t.def(n, 2, (rng() % 2) ? "u" : "", &var, int(rng() % 2)); break;
        case 2: zafUndefDictEntry(t.d, n); break;
        case 3: t.def(n, 1, "", &var, int(rng() % 2)); break;
        // Commits and purges are kept rare so that changes pile up between them: a commit comes
        // about once in 60 steps (1/6 times 1/10), a purge about once in 120.
        case 4:
            if (rng() % 10 == 0)
                t.commit();
            break;
        default:
            if (rng() % 20 == 0)
                zafPurgeDict(t.d);
            break;
        }
        ASSERT_EQ(t.recount(), t.d->pending) << "step " << step;
    }
}

TEST(ZafDict, CloseSortsAndPurgeDeletesWhatWasNotDefinedAgain)
{
    Dict t;
    for (const char *n : {"m", "b", "x", "a"})
        ASSERT_EQ(0, t.def(n, 2));
    t.commit();
    ASSERT_EQ(4, t.d->count);
    EXPECT_STREQ("a", t.d->at(0)->Name);
    EXPECT_STREQ("x", t.d->at(3)->Name);
    EXPECT_EQ(3, t.d->at(3)->Index);

    // Definitions from before the commit do not protect an entry from the purge. Only b and x are
    // defined again, so a and m are marked deleted, and the next commit brings the count from 4 to
    // 2.
    ASSERT_EQ(0, t.def("b", 2));
    ASSERT_EQ(0, t.def("x", 2));
    zafPurgeDict(t.d);
    EXPECT_EQ(ZafEntry_Deleted, t.find("a")->State);
    EXPECT_EQ(ZafEntry_Stable, t.find("b")->State);
    t.commit();
    EXPECT_EQ(2, t.d->count);
    // When every remaining entry has been defined again, the purge finds nothing to delete and
    // pending stays 0.
    for (const char *n : {"b", "x"})
        ASSERT_EQ(0, t.def(n, 2));
    zafPurgeDict(t.d);
    EXPECT_EQ(0, t.d->pending);
}

TEST(ZafDict, ConvertersParkedValuesAndDump)
{
    tZafGetFunc get = nullptr;
    tZafSetFunc set = nullptr;
    unsigned size = 0;
    EXPECT_EQ(-1, ZafGetTypeInfo(10, &get, &set, &size));
    ASSERT_EQ(0, ZafGetTypeInfo(ZafType_ULLong, &get, &set, &size));
    EXPECT_EQ(8u, size);
    // The value used is 2^63 + 4096, which a signed 64-bit integer cannot hold. Doubles of that
    // size are 2048 apart, so it is exact and can be compared for equality.
    uint64_t u = 0;
    set(&u, 9223372036854775808.0 + 4096.0);
    EXPECT_EQ(9223372036854775808ull + 4096ull, u);
    ASSERT_EQ(0, ZafGetTypeInfo(ZafType_Short, &get, &set, nullptr));
    // Conversion to an integer drops the fraction towards zero, so -7.9 gives -7 and not -8.
    int16_t s = 0;
    set(&s, -7.9);
    EXPECT_EQ(-7, s);
    set(&s, 1e9); // out of range saturates instead of undefined behaviour
    EXPECT_EQ(32767, s);
    EXPECT_DOUBLE_EQ(32767, get(&s));

    ServerFixture server;
    double d = 1.25, d4 = 2;
    unsigned char c = 9;
    ASSERT_EQ(0, ZafsDefDouble("P.d", "m", 0x31, &d));
    ASSERT_EQ(0, ZafsDefDouble4("P.d4", "", 0, &d4));
    ASSERT_EQ(0, ZafsDefUChar("P.c", "", 0x00010002, 0x10, &c));
    ASSERT_EQ(0, ZafsReady());
    unsigned api = 0;
    EXPECT_EQ(&c, ZafsGetVar("P.c", &api, &get, &set));
    EXPECT_EQ(7u, api);
    EXPECT_EQ(nullptr, ZafsGetVar("P.none", &api, &get, &set));

    // Parking makes Var refer to a kept copy of the value instead of the program's variable.
    // Setting d to 99 afterwards therefore does not show through the dictionary, which still reads
    // 1.25.
    ASSERT_EQ(0, ZafsDictParkValues());
    d = 99;
    EXPECT_DOUBLE_EQ(1.25, ZafTypeTable[0].Get(ZafsQuantLookup("P.d")->Var));
    EXPECT_DOUBLE_EQ(9, ZafTypeTable[7].Get(ZafsQuantLookup("P.c")->Var));

    char path[] = "/tmp/zafdumpXXXXXX";
    const int fd = mkstemp(path);
    // The stream takes over the descriptor, so fclose closes both.
    FILE *f = fdopen(fd, "w+");
    ASSERT_EQ(0, ZafsDict2File(f));
    rewind(f);
    char line[256];
    std::vector<std::string> lines;
    while (fgets(line, sizeof line, f))
        lines.emplace_back(line);
    fclose(f);
    unlink(path);
    // Lines come in name order, not definition order. An empty unit prints as "-", and the states
    // column is count/first, so 0x00010002 prints as 2/1.
    ASSERT_EQ(3u, lines.size());
    char expect[256];
    std::snprintf(expect, sizeof expect, "%-31s %-23s %-7s %-7s %s\n", "P.c", "-", "uchar", "2/1", "W");
    EXPECT_EQ(expect, lines[0]);
    std::snprintf(expect, sizeof expect, "%-31s %-23s %-7s %-7s %s\n", "P.d", "m", "double", "0/0", "WMD");
    EXPECT_EQ(expect, lines[1]);
    std::snprintf(expect, sizeof expect, "%-31s %-23s %-7s %-7s %s\n", "P.d4", "-", "double4", "0/0", "-");
    EXPECT_EQ(expect, lines[2]);
}

TEST(ZafDict, CommitEdgeCases)
{
    ServerFixture server;
    int a = 0;
    ASSERT_EQ(0, ZafsDefInt("C.a", "", 0, 0, &a));
    ASSERT_EQ(0, ZafsReady());
    ASSERT_EQ(0, ZafsReady());
    const int id = ZafsGetDictId();
    ASSERT_EQ(0, ZafsReady()); // third commit without changes: nothing to do
    EXPECT_EQ(id, ZafsGetDictId());

    // Server and client share this thread, so the client polls the server through idle() while it
    // waits. It connects before the new definitions in order to receive them as a change.
    Client c(server.idle());
    ASSERT_TRUE(c.connect(loopback(), server.port()));
    // A new entry deleted again before the commit is no change.
    ASSERT_EQ(0, ZafsDefInt("C.b", "", 0, 0, &a));
    ASSERT_EQ(0, ZafsDefInt("C.gone", "", 0, 0, &a));
    ASSERT_EQ(0, ZafsUndef("C.gone"));
    ASSERT_EQ(0, ZafsReady());
    ASSERT_TRUE(c.waitDictChange());
    // The count at offset 16 is 1, for C.b alone; C.gone left no trace. The client then knows C.a
    // and C.b.
    EXPECT_EQ(1, get16(c.received().back().data() + 16));
    EXPECT_EQ(2u, c.dict().size());
    EXPECT_EQ(ZafsGetDictId(), id + 1);
}

TEST(ZafDict, LongSharedNamesSurviveBothForms)
{
    Dict t;
    const std::string base(300, 'p');
    const std::string n1 = base + "a", n2 = base + "b";
    ASSERT_EQ(0, t.def(n1.c_str(), 2));
    ASSERT_EQ(0, t.def(n2.c_str(), 2));
    t.commit();
    std::vector<uint8_t> m = plainFull(t.d);
    ASSERT_FALSE(m.empty());
    // The second record takes 253 characters from the first and carries the remaining 48.
    const size_t second = 26 + 4 + n1.size() + 1 + 1;
    // Records start at offset 26, each with 4 fixed bytes, the rest of the name and the unit, both
    // NUL-terminated. The first takes 4 + 301 + 1 + 1 bytes, so the second starts at 333. Its byte
    // 3 is the number of characters shared with the previous name.
    EXPECT_EQ(253, m[second + 3]);
    EXPECT_EQ(std::string(47, 'p') + "b", std::string(reinterpret_cast<const char *>(&m[second + 4])));

    Dict back;
    ASSERT_EQ(0, zafMsg2DictZ(back.d, m.data()));
    ASSERT_EQ(2, back.d->total());
    EXPECT_EQ(n2, back.d->at(1)->Name);

    ASSERT_EQ(0, zafInitZStream(12, 7));
    std::vector<uint8_t> z(8192);
    int count = 0;
    const int size = zafDict2MsgZlib(&count, t.d, z.data(), int(z.size()), 0);
    ASSERT_GT(size, 0);
    Dict unz;
    ASSERT_EQ(0, zafMsgZlib2Dict(unz.d, z.data(), size, count, 0));
    ASSERT_EQ(2, unz.d->total());
    EXPECT_EQ(n1, unz.d->at(0)->Name);
    EXPECT_EQ(n2, unz.d->at(1)->Name);
    // One record more than the stream contains is an error of its own, -4. The next call skips the
    // two bytes that open a zlib stream, so decompression itself fails with -26.
    EXPECT_EQ(-4, zafMsgZlib2Dict(unz.d, z.data(), size, count + 1, 0));
    EXPECT_EQ(-26, zafMsgZlib2Dict(unz.d, z.data() + 2, size - 2, count, 0));
    zafFreeZStream();
}

TEST(ZafDict, DecodersRejectTruncatedAndCorruptMessages)
{
    const std::vector<uint8_t> accept = loadHex("accept_plain.hex");
    const std::vector<uint8_t> delta = loadHex("delta_plain.hex");
    ASSERT_FALSE(accept.empty());
    // Every cut of the message, with its length field telling the truth, fails cleanly.
    for (size_t len = 16; len < accept.size() - 5; ++len) {
        // The copy is exactly as long as the cut, so nothing of the original message follows it.
        std::vector<uint8_t> m(accept.begin(), accept.begin() + long(len));
        put32(m.data() + 4, uint32_t(len));
        Dict t;
        EXPECT_GT(0, zafMsg2DictZ(t.d, m.data())) << "length " << len;
    }
    Dict full;
    ASSERT_EQ(0, zafMsg2DictZ(full.d, accept.data()));
    zafCloseDict(full.d);
    zafStabilizeDictEntries(full.d);
    for (size_t len = 16; len < delta.size() - 2; ++len) {
        std::vector<uint8_t> m(delta.begin(), delta.begin() + long(len));
        put32(m.data() + 4, uint32_t(len));
        // A delta applies to an existing dictionary, so each cut gets a newly decoded and closed
        // one, unaffected by what an earlier failed decode changed.
        Dict t;
        ASSERT_EQ(0, zafMsg2DictZ(t.d, accept.data()));
        zafCloseDict(t.d);
        EXPECT_GT(0, zafMsg2DictDelta(t.d, m.data())) << "length " << len;
    }
    // Indices beyond the dictionary and prefixes longer than the previous name
    std::vector<uint8_t> bad = delta;
    bad[19] = 0x40; // modified index 0x4001
    EXPECT_GT(0, zafMsg2DictDelta(full.d, bad.data()));
    bad = accept;
    bad[26 + 3] = 9; // first record takes 9 characters of an empty name
    Dict t;
    EXPECT_GT(0, zafMsg2DictZ(t.d, bad.data()));
    bad = accept;
    bad[26] = 12; // unknown type
    EXPECT_GT(0, zafMsg2DictZ(t.d, bad.data()));
    // Starting one byte before the end leaves too little for the first states.
    EXPECT_EQ(-4, zafMsg2FirstStates(full.d, bad.data(), int(bad.size()) - 1));
}
