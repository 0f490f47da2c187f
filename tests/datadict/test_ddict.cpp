// test_ddict.cpp — the quantity dictionary: declaration of every type through prefixes, lookups,
// redeclaration, faked entries, states and attributes, 3-vectors, the access functions, the
// definition hook and publication in the Zaf server's dictionary.
#include "test_ddict_util.h"

#include "DDictPriv.h"
#include "InfoUtils.h"
#include "UDF.h"
#include "ZafServer.h"

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <thread>

using ddtest::DictTest;

namespace {

// The published entry of a name, after committing what is pending.
const tZafDictEntry *zafEntry(const char *name)
{
    ZafsReady();
    const tZafDictEntry *z = ZafsQuantLookup(name);
    // A deleted entry can still be found by name, so its state is checked as well; callers then
    // see nullptr both for a name that was never published and for one that was withdrawn.
    return z && z->State != ZafEntry_Deleted ? z : nullptr;
}

} // namespace

// Uses plain TEST with a server of its own because the case itself drives DDictInit() and
// DDictUninit(), and needs to see the dictionary while it is down.
TEST(DDictLifecycle, CountIsZeroBeforeInitAndThreeAfter)
{
    zaftest::ServerFixture server;
    DDictUninit();
    EXPECT_EQ(DDictGetCount(), 0);
    EXPECT_EQ(DDictGetEntry("ZAF.Debug"), nullptr);
    double x = 0;
    // Before initialisation a declaration returns nullptr and leaves nothing behind: the count
    // after DDictInit() is 3, not 4.
    EXPECT_EQ(DDefDouble(nullptr, "X", "m", &x, 0), nullptr);
    DDictInit();
    // The dictionary declares three quantities of its own, ZAF.Debug, ZAF.nQuantities and
    // ZAF.DictMsgSize. The counts expected in the other cases start from these three.
    EXPECT_EQ(DDictGetCount(), 3);
    const tDDictEntry *dbg = DDictGetEntry("ZAF.Debug");
    ASSERT_NE(dbg, nullptr);
    EXPECT_EQ(dbg->Var, ZafGetDebugPtr());
    EXPECT_EQ(dbg->Type, DDType_UInt);
    EXPECT_EQ(dbg->DVAPlace, DVA_IO_In);
    EXPECT_EQ(DDictGetEntry("ZAF.nQuantities")->DVAPlace, DVA_None);
    DDictUninit();
    EXPECT_EQ(DDictGetCount(), 0);
}

TEST_F(DictTest, PrefixComposesTheFullName)
{
    tDDefPrefix *p = DDefaultCreate("Vhcl.");
    double sRoad = 12.5;
    tDDictEntry *e = DDefDouble(p, "sRoad", "m", &sRoad, DVA_None);
    ASSERT_NE(e, nullptr);
    // The entry is stored under the composed name only, so the bare name finds nothing.
    EXPECT_EQ(DDictGetEntry("Vhcl.sRoad"), e);
    EXPECT_EQ(DDictGetEntry("sRoad"), nullptr);
    EXPECT_STREQ(e->Unit, "m");
    EXPECT_DOUBLE_EQ(e->GetFunc(e->Var), 12.5);

    // A formatted prefix, replaced later; names composed in the record's growing buffer.
    tDDefPrefix *t = DDefaultCreate("TrfLight.%s.", "TL01");
    EXPECT_STREQ(DDefFullname(t, "State"), "TrfLight.TL01.State");
    EXPECT_STREQ(DDefPrefix(t, "Obj%d.", 7), "Obj7.");
    // With "Obj7." in front the name has 505 characters and comes back whole: the limit of 255
    // applies to the prefix, not to the composed name.
    const std::string longName(500, 'n');
    EXPECT_EQ(std::string(DDefFullname(t, longName.c_str())), "Obj7." + longName);
    // A null prefix record and a record created from a null prefix behave alike: the name is used
    // as it stands.
    EXPECT_STREQ(DDefFullname(nullptr, "Time"), "Time");
    tDDefPrefix *none = DDefaultCreate(nullptr);
    EXPECT_STREQ(DDefFullname(none, "Time"), "Time");

    // A prefix is cut to 255 characters.
    tDDefPrefix *huge = DDefaultCreate("%s", std::string(400, 'p').c_str());
    EXPECT_EQ(huge->PrefixLen, 255);
    DDefaultDelete(p);
    DDefaultDelete(t);
    DDefaultDelete(none);
    DDefaultDelete(huge);
}

// Each row declares one variable while the table is being built, so all 13 entries exist before
// the loop starts. The loop then checks the dictionary's side and the published side of the same
// entry.
TEST_F(DictTest, EveryTypeIsDeclaredReadWrittenAndPublished)
{
    struct Vars {
        double d = 1.5, d4 = -2.25;
        float f = 3.5f;
        long long ll = -4;
        unsigned long long ull = 5;
        long l = -6;
        unsigned long ul = 7;
        int i = -8;
        unsigned u = 9;
        short s = -10;
        unsigned short us = 11;
        // Spelled signed char because the sign of plain char depends on the platform, and -12 has
        // to read back as negative.
        signed char c = -12;
        unsigned char uc = 13;
    } v;
    tDDefPrefix *p = DDefaultCreate("T.");
    // Holds what is expected of one declaration. The rows for long and unsigned long expect the
    // LLong and ULLong types, in the dictionary as well as in Zaf, so these two do not keep a type
    // of their own.
    struct Row {
        tDDictEntry *e;
        int type;
        double value;
        unsigned zafType;
        bool double4;
    } rows[] = {
        {DDefDouble(p, "d", "m", &v.d, 1), DDType_Double, 1.5, ZafType_Double, false},
        {DDefDouble4(p, "d4", "m", &v.d4, 1), DDType_Double, -2.25, ZafType_Double, true},
        {DDefFloat(p, "f", "", &v.f, 1), DDType_Float, 3.5, ZafType_Float, false},
        {DDefLLong(p, "ll", "", &v.ll, 1), DDType_LLong, -4, ZafType_LLong, false},
        {DDefULLong(p, "ull", "", &v.ull, 1), DDType_ULLong, 5, ZafType_ULLong, false},
        {DDefLong(p, "l", "", &v.l, 1), DDType_LLong, -6, ZafType_LLong, false},
        {DDefULong(p, "ul", "", &v.ul, 1), DDType_ULLong, 7, ZafType_ULLong, false},
        {DDefInt(p, "i", "", &v.i, 1), DDType_Int, -8, ZafType_Int, false},
        {DDefUInt(p, "u", "", &v.u, 1), DDType_UInt, 9, ZafType_UInt, false},
        {DDefShort(p, "s", "", &v.s, 1), DDType_Short, -10, ZafType_Short, false},
        {DDefUShort(p, "us", "", &v.us, 1), DDType_UShort, 11, ZafType_UShort, false},
        {DDefChar(p, "c", "", &v.c, 1), DDType_Char, -12, ZafType_Char, false},
        {DDefUChar(p, "uc", "", &v.uc, 1), DDType_UChar, 13, ZafType_UChar, false},
    };
    EXPECT_EQ(DDictGetCount(), 3 + 13);
    for (const Row &r : rows) {
        ASSERT_NE(r.e, nullptr);
        SCOPED_TRACE(r.e->Name);
        EXPECT_EQ(r.e->Type, r.type);
        EXPECT_DOUBLE_EQ(r.e->GetFunc(r.e->Var), r.value);
        // A Double4 quantity keeps the type Double and its full variable; only this flag tells it
        // apart, and it shows up as FloatTransport in the published entry.
        EXPECT_EQ((r.e->Flags & DDICT_FLAG_DOUBLE4) != 0, r.double4);
        // Writing through the entry lands in the module's variable.
        EXPECT_DOUBLE_EQ(r.e->SetFunc(r.e->Var, 42), 42);
        const tZafDictEntry *z = zafEntry(r.e->Name);
        ASSERT_NE(z, nullptr);
        EXPECT_EQ(z->UserType, r.zafType);
        EXPECT_EQ(z->FloatTransport != 0, r.double4);
        EXPECT_EQ(z->Var, r.e->Var);
        // The rows pass 1 as the place, which is IO_In. Time.Test further down is declared with
        // place 0 and does not get this bit.
        EXPECT_EQ(z->Attr & 0x10u, 0x10u); // writable from outside
    }
    // The value 42 fits every type in the table, so the variables can be compared directly. They
    // show that the setters wrote with the right width for a double, a one-byte and a long
    // variable.
    EXPECT_EQ(v.d, 42);
    EXPECT_EQ(v.uc, 42);
    EXPECT_EQ(v.l, 42);
    DDefaultDelete(p);
}

TEST_F(DictTest, RedeclarationMovesTheEntryAndKeepsItsFirstUnit)
{
    double a = 1, b = 2;
    tDDictEntry *e = DDefDouble(nullptr, "Car.v", "m/s", &a, DVA_None);
    tDDictEntry *again = DDefDouble(nullptr, "Car.v", "km/h", &b, DVA_DM);
    EXPECT_EQ(again, e);
    // Three built-in entries plus Car.v: the second declaration found the name and reused its
    // entry.
    EXPECT_EQ(DDictGetCount(), 4);
    EXPECT_EQ(e->Var, &b);
    EXPECT_EQ(e->DVAPlace, DVA_DM);
    EXPECT_STREQ(e->Unit, "m/s");
    // The published entry has to follow to the new variable too, otherwise Zaf would go on reading
    // the old one.
    EXPECT_EQ(zafEntry("Car.v")->Var, &b);

    // A refused type change must leave the entry as it was. DVA_VC differs from the stored DVA_DM,
    // so a place written before the type check would show up below.
    int i = 0;
    EXPECT_EQ(DDefInt(nullptr, "Car.v", "", &i, DVA_VC), nullptr);
    EXPECT_TRUE(log->has("DDictDefXXX(\"Car.v\", ...): Type change from 'double' to 'int' not permitted", LogKind_Err));
    EXPECT_EQ(e->Type, DDType_Double);
    EXPECT_EQ(e->Var, &b);
    EXPECT_EQ(e->DVAPlace, DVA_DM);
}

TEST_F(DictTest, FakedEntryIsCompletedInPlaceByItsOwner)
{
    // Asking for an unknown name creates a placeholder, so a reader can hold the pointer before
    // the owner has declared the quantity.
    tDDictEntry *fake = DDictGetEntryOrFake("PT.Engine.rotv");
    ASSERT_NE(fake, nullptr);
    EXPECT_TRUE(DDictEntryIsFaked(fake));
    EXPECT_EQ(fake->Type, DDType_Float);
    // The placeholder has a readable variable, so code that uses it early gets 0.0 and needs no
    // null check.
    EXPECT_EQ(fake->GetFunc(fake->Var), 0.0);
    // Placeholders stay inside the dictionary; Zaf sees the name only after the real declaration.
    EXPECT_EQ(zafEntry("PT.Engine.rotv"), nullptr);
    EXPECT_EQ(DDictGetEntryOrFake("PT.Engine.rotv"), fake);
    EXPECT_EQ(DDictWarningUponFakedEntry(fake, "Plugin"), 1);
    EXPECT_TRUE(log->has("Plugin: Unknown quantity 'PT.Engine.rotv'", LogKind_Warn));
    EXPECT_EQ(DDictErrorUponFakedEntry(fake, "Plugin"), 1);

    // A faked entry is never refused for its type: the owner declares a double.
    double rotv = 314.0;
    tDDictEntry *real = DDefDouble(nullptr, "PT.Engine.rotv", "rad/s", &rotv, DVA_PTC);
    // The pointer handed out earlier stays valid, but Type, Var and GetFunc behind it change, here
    // from float to double. A holder has to read them from the entry at each use instead of
    // keeping copies.
    EXPECT_EQ(real, fake);
    EXPECT_FALSE(DDictEntryIsFaked(fake));
    EXPECT_EQ(fake->GetFunc(fake->Var), 314.0);
    EXPECT_STREQ(fake->Unit, "rad/s");
    EXPECT_EQ(fake->DVAPlace, DVA_PTC);
    EXPECT_NE(zafEntry("PT.Engine.rotv"), nullptr);
    // Emptied so that the check for no lines covers just the two calls that follow: a completed
    // entry and a null entry are both accepted silently and return 0.
    log->clear();
    EXPECT_EQ(DDictWarningUponFakedEntry(fake, "Plugin"), 0);
    EXPECT_EQ(DDictErrorUponFakedEntry(nullptr, "Plugin"), 0);
    EXPECT_TRUE(ddtest::LogCapture::lines().empty());
}

TEST_F(DictTest, StatesAndAttributesReachZaf)
{
    double d = 0;
    int gear = 0;
    tDDictEntry *de = DDefDouble(nullptr, "DM.Steer.Ang", "rad", &d, 0);
    // States are not recorded for a double: the call returns the entry as if it had succeeded, but
    // nStates stays 0.
    EXPECT_EQ(DDefStates(de, 5, 1), de);
    EXPECT_EQ(de->nStates, 0);
    EXPECT_EQ(DDefStates(nullptr, 5, 1), nullptr);

    tDDictEntry *ge = DDefInt(nullptr, "DM.GearNo", "", &gear, 0);
    EXPECT_EQ(DDefStates(ge, 8, -1), ge);
    EXPECT_EQ(ge->nStates, 8);
    EXPECT_EQ(ge->FirstState, -1);
    EXPECT_EQ(zafEntry("DM.GearNo")->nStates, 8u);
    EXPECT_EQ(zafEntry("DM.GearNo")->FirstState, -1);

    // Zaf refuses a first state without a number of states: the old values come back.
    EXPECT_EQ(DDefStates(ge, 0, 3), nullptr);
    // Both fields are restored together, so the entry does not keep a pair that Zaf has refused.
    EXPECT_EQ(ge->nStates, 8);
    EXPECT_EQ(ge->FirstState, -1);

    // Attribute bits 0 and 1 become 0x01 and 0x20; higher flag bits stay.
    tDDictEntry *t = DDefDouble4(nullptr, "Time.Test", "s", &d, 0);
    EXPECT_EQ(DDefAttrib(t, DDICT_ATTR_TIME | DDICT_ATTR_DS | 0x4), t);
    // The new bits 0x1, 0x2 and 0x4 join the flag set by the declaration instead of replacing it.
    EXPECT_EQ(t->Flags, DDICT_FLAG_DOUBLE4 | 0x7u);
    // 0x01 for the time bit and 0x20 for the second bit make 0x21; the extra 0x4 stays in Flags
    // and does not reach Zaf.
    EXPECT_EQ(zafEntry("Time.Test")->Attr, 0x21u);
    EXPECT_EQ(DDefAttrib(nullptr, 1), nullptr);
}

TEST_F(DictTest, OverridesApplyAtDeclarationAndToStates)
{
    // The reader takes a list of char pointers ending with a null pointer, so the lines are char
    // arrays, not literals. They are read before the declarations, since an override takes effect
    // when its quantity is declared.
    char line1[] = "Ov.Gear nStates=3 FirstState=-1 Unit=-";
    char line2[] = "Ov.Pos DVAPlace=PTC";
    char *lines[] = {line1, line2, nullptr};
    DDictOverrides_Read(lines);
    int gear = 0;
    double pos = 0;
    tDDictEntry *g = DDefInt(nullptr, "Ov.Gear", "", &gear, 0);
    // The states are already there without any call of DDefStates(); the override supplies them
    // during the declaration.
    EXPECT_EQ(g->nStates, 3);
    EXPECT_EQ(g->FirstState, -1);
    EXPECT_STREQ(g->Unit, "-");
    EXPECT_EQ(DDefStates(g, 10, 0), g); // the override's values win
    EXPECT_EQ(g->nStates, 3);
    EXPECT_EQ(g->FirstState, -1);
    tDDictEntry *p = DDefDouble(nullptr, "Ov.Pos", "m", &pos, DVA_None);
    EXPECT_EQ(p->DVAPlace, DVA_PTC);
    // The override also holds when the quantity is declared again with another place.
    EXPECT_EQ(DDefDouble(nullptr, "Ov.Pos", "m", &pos, DVA_DM)->DVAPlace, DVA_PTC);
}

TEST_F(DictTest, ThreeVectorsAndTheirFailures)
{
    double pos[3] = {1, 2, 3};
    float fr[3] = {4, 5, 6};
    tDDefPrefix *p = DDefaultCreate("Car.");
    // The plain variants add ".x", ".y" and ".z" to the name. The variants ending in "c" add only
    // the letter, so the caller supplies the dot: "Fr1." gives Fr1.z, while "C" below gives Cx.
    EXPECT_EQ(DDefDouble_3x1(p, "Pos", "m", pos, 0), 0);
    EXPECT_EQ(DDefFloat_3x1c(p, "Fr1.", "N", fr, 0), 0);
    EXPECT_EQ(DDefDouble4_3x1c(p, "PoI.", "m", pos, 0), 0);
    EXPECT_EQ(DDictGetEntry("Car.Pos.y")->Var, &pos[1]);
    EXPECT_EQ(DDictGetEntry("Car.Fr1.z")->Var, &fr[2]);
    EXPECT_TRUE(DDictGetEntry("Car.PoI.x")->Flags & DDICT_FLAG_DOUBLE4);

    // A component that clashes with an int of the same name fails.
    int clash = 0;
    DDefInt(p, "A.y", "", &clash, 0);
    // The results match the negated number of the last component that failed: y alone gives -2, y
    // and z give -3, x alone gives -1. A failing component therefore does not keep the later ones
    // from being tried.
    EXPECT_EQ(DDefDouble_3x1(p, "A", "m", pos, 0), -2);
    DDefInt(p, "B.y", "", &clash, 0);
    DDefInt(p, "B.z", "", &clash, 0);
    EXPECT_EQ(DDefDouble4_3x1(p, "B", "m", pos, 0), -3);
    DDefInt(p, "Cx", "", &clash, 0);
    EXPECT_EQ(DDefFloat_3x1c(p, "C", "m", fr, 0), -1);
    EXPECT_EQ(DDefDouble_3x1(p, std::string(2100, 'n').c_str(), "m", pos, 0), -3);
    DDefaultDelete(p);
}

TEST(DDictAccess, ConversionsOfTheAccessFunctions)
{
    // The input is cut toward zero and then wrapped to the width of the type: 300.7 becomes 300
    // and 300 - 256 = 44; 70000 - 65536 = 4464; 200 - 256 = -56. The 64-bit setters saturate when
    // the value is too large, and NaN becomes 0.
    struct Case {
        tDDictSetFunc set;
        tDDictGetFunc get;
        double in;
        double stored;
    } cases[] = {
        {DDictSetUChar, DDictGetUChar, 300.7, 44},
        {DDictSetInt, DDictGetInt, -2.9, -2},
        {DDictSetInt, DDictGetInt, 4294967297.0, 1}, // low 32 bits
        {DDictSetUInt, DDictGetUInt, -1.0, 4294967295.0},
        {DDictSetShort, DDictGetShort, 70000.0, 4464},
        {DDictSetUShort, DDictGetUShort, -1.0, 65535},
        {DDictSetChar, DDictGetChar, 200.0, -56},
        {DDictSetLLong, DDictGetLLong, -1e300, -9223372036854775808.0}, // saturates, no UB
        {DDictSetLLong, DDictGetLLong, std::nan(""), 0},
        {DDictSetFloat, DDictGetFloat, 0.1, double(0.1f)},
        {DDictSetDouble, DDictGetDouble, 0.1, 0.1},
        {DDictSetULong, DDictGetULong, 3.0, 3.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        // Eight zeroed bytes are large enough and aligned for every type in the table, so one
        // variable serves all pairs of setter and getter.
        unsigned long long var = 0;
        // The setter returns the value as stored after conversion, not the value passed in.
        EXPECT_EQ(c.set(&var, c.in), c.stored);
        EXPECT_EQ(c.get(&var), c.stored);
    }
    unsigned long long u = 0;
    // This is 2^63, which fits the unsigned type but not the signed one; a conversion by way of
    // long long would not give the right result.
    DDictSetULLong(&u, 9223372036854775808.0);
    EXPECT_EQ(u, 0x8000000000000000ull);
    DDictSetULLong(&u, 1e30);
    EXPECT_EQ(u, ~0ull);
    u = ~0ull;
    // 2^64 - 1 has no exact double, so the getter's result and the literal both round to 2^64.
    EXPECT_EQ(DDictGetULLong(&u), 18446744073709551615.0);
    long long ll = 1;
    // Negative input wraps instead of becoming 0: -3 is stored as 2^64 - 3.
    EXPECT_EQ(DDictSetULLong(&ll, -3.0), double(0xFFFFFFFFFFFFFFFDull));
}

TEST(DDictAccess, TypeAndPlaceNames)
{
    // Codes 0 to 11 are types, and 12 stands for no match, be it unknown, empty or null. Matching
    // depends on case, so "double" is not found. Double4 shares code 0 with Double, as it differs
    // only by a flag.
    const std::pair<const char *, int> types[] = {{"Double", 0}, {"Double4", 0}, {"Float", 1},  {"LLong", 2},
                                                  {"ULLong", 3}, {"Long", 4},    {"ULong", 5},  {"Int", 6},
                                                  {"UInt", 7},   {"Short", 8},   {"UShort", 9}, {"Char", 10},
                                                  {"UChar", 11}, {"double", 12}, {"", 12}};
    for (const auto &[name, code] : types)
        EXPECT_EQ(DDictStr2Type(name), code) << name;
    EXPECT_EQ(DDictStr2Type(nullptr), 12);
    const char *places[] = {"None", "IO_In", "DM", "VC", "PTC", "IO_Out", "Private"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(DDictStr2Place(places[i]), i);
        EXPECT_STREQ(DDictPlace2Str(i), places[i]);
    }
    // An empty place counts as None, whereas an unmatched one gives -1; an empty type name, in
    // contrast, counts as no match.
    EXPECT_EQ(DDictStr2Place(""), 0);
    EXPECT_EQ(DDictStr2Place("io_in"), -1);
    EXPECT_STREQ(DDictPlace2Str(7), "unknown");
    EXPECT_STREQ(DDictPlace2Str(-1), "unknown");
    // The table has one row past the last type, whose null name marks its end.
    EXPECT_STREQ(DDTypeInfo[DDType_Count].Name, nullptr);
    EXPECT_EQ(DDTypeInfo[DDType_Long].Size, 8);
}

TEST_F(DictTest, TableStaysSortedInUnsignedByteOrderAndEntriesNeverMove)
{
    // The fixed seed makes the names, and with them the order of insertion, the same in each run.
    std::mt19937 rng(7);
    // Sized once up front, because the dictionary keeps the addresses of its elements and a
    // reallocation would leave them dangling.
    std::vector<double> vars(600);
    std::set<std::string> names;
    std::vector<std::pair<std::string, tDDictEntry *>> declared;
    for (size_t i = 0; i < vars.size(); ++i) {
        std::string n = "Q";
        // The characters run from 0x30 to 0x8F, so some lie above 127 and would sort first if they
        // were compared as signed char.
        for (int k = 0; k < 6; ++k)
            n += char(0x30 + rng() % 0x60);
        if (i % 50 == 0)
            n += "\xC3\xA9"; // bytes above 127 sort after ASCII
        // A repeated name would only move the existing entry, and the count expected below would
        // no longer match.
        if (!names.insert(n).second)
            continue;
        declared.emplace_back(n, DDefDouble(nullptr, n.c_str(), "", &vars[i], 0));
    }
    ASSERT_EQ(DDict.nEntries, int(declared.size()) + 3);
    EXPECT_GE(DDict.Capacity, DDict.nEntries);
    // Strictly less, so this rules out duplicates as well as wrong order. strcmp() compares bytes
    // as unsigned char, which is the order the lookup relies on.
    for (int i = 1; i < DDict.nEntries; ++i)
        ASSERT_LT(std::strcmp(DDict.Entries[i - 1]->Name, DDict.Entries[i]->Name), 0);
    // The pointers returned at declaration must still be the ones found after hundreds of
    // insertions; modules may hold on to them.
    for (const auto &[n, e] : declared)
        ASSERT_EQ(DDictGetEntry(n.c_str()), e) << n;
    int type = -1;
    tDDictGetFunc rd = nullptr;
    tDDictSetFunc wr = nullptr;
    EXPECT_EQ(DDictGetVar(declared[0].first.c_str(), &type, &rd, &wr), declared[0].second->Var);
    EXPECT_EQ(type, DDType_Double);
    EXPECT_EQ(rd, DDictGetDouble);
    EXPECT_EQ(wr, DDictSetDouble);
    // The three output pointers are optional.
    EXPECT_EQ(DDictGetVar("nothing", nullptr, nullptr, nullptr), nullptr);
    tDDictEntry *a = declared[0].second, *b = declared[1].second;
    // DDictComp() takes the addresses of two entry pointers, the form in which qsort() and
    // bsearch() pass elements of a pointer table such as DDict.Entries.
    EXPECT_EQ(DDictComp(&a, &b), std::strcmp(a->Name, b->Name));
}

TEST_F(DictTest, UndefRedirectsTheEntryToADummy)
{
    double v = 5;
    tDDictEntry *e = DDefDouble(nullptr, "Trf.0.v", "m/s", &v, DVA_DM);
    EXPECT_EQ(DDictUndef("Trf.9.v"), -2);
    EXPECT_EQ(DDictUndef("Trf.0.v"), 0);
    // The entry itself stays, so pointers held elsewhere remain usable; only its variable is
    // exchanged.
    EXPECT_EQ(DDictGetEntry("Trf.0.v"), e);
    EXPECT_NE(e->Var, &v);
    // A late write through a held pointer ends in the dummy and leaves v at 5, so the module may
    // release its variable after DDictUndef().
    e->SetFunc(e->Var, 99);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(zafEntry("Trf.0.v"), nullptr);
    DDictUninit();
    EXPECT_EQ(DDictUndef("Trf.0.v"), -1);
}

namespace {
// One call of the hook. The name and unit are copied into strings, so the record does not depend
// on the caller's buffers.
struct Captured {
    std::string name, unit;
    int type;
    void *address;
    int writePoint;
    unsigned flags;
};
// At namespace scope because the hook is a plain function without a context argument; a test has
// to clear it before use.
std::vector<Captured> captured;
int captureHook(tDDefPrefix *, const char *name, const char *unit, int type, void *address, int writePoint,
                unsigned flags, int, int)
{
    captured.push_back({name, unit, type, address, writePoint, flags});
    return 0;
}
} // namespace

TEST_F(DictTest, DefinitionHookCapturesDeclarations)
{
    captured.clear();
    tDDefPrefix *p = DDefaultCreate("Tire.");
    int n = 0;
    double d = 0;
    // From here on declarations go to the hook alone: they return nullptr and the dictionary stays
    // at its three entries. Passing nullptr ends the redirection.
    DDictRedirectDef(captureHook);
    EXPECT_EQ(DDefInt(p, "n", "", &n, DVA_DM), nullptr);
    EXPECT_EQ(DDefDouble4(p, "Fx", "N", &d, 0), nullptr);
    DDictRedirectDef(nullptr);
    EXPECT_EQ(DDictGetCount(), 3);
    ASSERT_EQ(captured.size(), 2u);
    EXPECT_EQ(captured[0].name, "n"); // without the prefix
    EXPECT_EQ(captured[0].type, DDType_Int);
    EXPECT_EQ(captured[0].writePoint, DVA_DM);
    EXPECT_EQ(captured[1].flags, DDICT_FLAG_DOUBLE4);
    EXPECT_EQ(captured[1].address, &d);
    EXPECT_NE(DDefInt(p, "n", "", &n, 0), nullptr);
    DDefaultDelete(p);
}

TEST_F(DictTest, ExplicitDataModeAroundADeclarationPhase)
{
    // Starts with the mode off, so that the switch to 1 below can only come from the declaration.
    ZafsSetOption(ZafOpt_ExplicitData, 0, 0);
    DDictReady();
    EXPECT_EQ(zafs.ModeExplicitData, 0);
    double a = 0;
    DDefDouble(nullptr, "Phase.a", "", &a, 0);
    // The first declaration opens a phase in which Zaf is in explicit data mode; DDictReady()
    // commits the new entries and puts the mode back.
    EXPECT_EQ(DDict.ExplicitMode, 1);
    EXPECT_EQ(zafs.ModeExplicitData, 1);
    EXPECT_EQ(DDictReady(), 0);
    EXPECT_EQ(DDict.ExplicitMode, 0);
    EXPECT_EQ(zafs.ModeExplicitData, 0);
    // DDictReady() also brings the dictionary's own quantities about Zaf up to date.
    EXPECT_EQ(DDictGetEntry("ZAF.nQuantities")->GetFunc(DDictGetEntry("ZAF.nQuantities")->Var), ZafsGetSizeInfo(-10));
    EXPECT_GT(*static_cast<int *>(DDictGetEntry("ZAF.DictMsgSize")->Var), 0);

    // A test-run start: sending stays off until it is enabled again.
    DDictDisableSending();
    EXPECT_EQ(zafs.ModeExplicitData, 1);
    DDefDouble(nullptr, "Phase.b", "", &a, 0);
    EXPECT_EQ(DDictReady(), 0);
    // Before, DDictReady() returned the mode to 0. With sending disabled it must not, or data
    // would go out in the middle of the start.
    EXPECT_EQ(zafs.ModeExplicitData, 1);
    DDictEnableSending();
    EXPECT_EQ(zafs.ModeExplicitData, 0);
    EXPECT_EQ(SendingDisabled, 0);
}

TEST(DDictZaf, WithoutServerEntriesStayButDeclarationsFail)
{
    // The Zaf server refuses definitions while it is down; the entry is kept all the same.
    ddtest::LogCapture log;
    DDictInit();
    double x = 0;
    // A null result does not mean that the name is missing: the dictionary has entered it, and
    // only the publication failed.
    EXPECT_EQ(DDefDouble(nullptr, "NoZaf.x", "", &x, 0), nullptr);
    EXPECT_NE(DDictGetEntry("NoZaf.x"), nullptr);
    EXPECT_TRUE(log.has("ZafsDefXXX(NoZaf.x) failed, rv=-9"));
    EXPECT_EQ(DDictReady(), -2);
    EXPECT_TRUE(log.has("ZafsReady() failed:", LogKind_Err));
    DDictUninit();
}

// The dictionary and the expression compiler belong to the thread that claimed them (the main
// loop, or the start or end work while it runs): a declaration or compilation on another thread
// is a programming error that debug and test builds stop at once, naming the operation.
TEST_F(DictTest, OnlyTheOwningThreadDeclaresAndCompiles)
{
#ifdef NDEBUG
    GTEST_SKIP() << "the owner checks are part of debug and test builds";
#endif
    // In this style the child process runs the test binary anew up to the death statement instead
    // of continuing from a bare fork, which is unreliable once threads are in play.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Static so that the lambdas can use it without a capture; only lambdas without captures
    // convert to the plain function pointer that onAnotherThread takes.
    static double x = 0;
    // Joins at once, so the work has finished before the next statement and the two threads do not
    // touch the dictionary at the same time.
    auto onAnotherThread = [](void (*work)()) { std::thread(work).join(); };
    DDictClaimOwnership();
    EXPECT_NE(DDefDouble(nullptr, "Owner.x", "", &x, 0), nullptr);
    EXPECT_DEATH(onAnotherThread([] { DDefDouble(nullptr, "Other.x", "", &x, 0); }),
                 "data dictionary: DDictAddEntry\\(\\) called from a thread that does not own it");
    EXPECT_DEATH(onAnotherThread([] {
                     tUDF *udf = nullptr;
                     UDF_Compile(&udf, "1+1", "Other");
                 }),
                 "data dictionary: UDF_Compile\\(\\) called from a thread that does not own it");

    // Handed over: the thread that claims it now declares.
    onAnotherThread([] {
        DDictClaimOwnership();
        EXPECT_NE(DDefDouble(nullptr, "Other.y", "", &x, 0), nullptr);
    });
    // The claim outlasts the thread that made it, so the main thread is no longer the owner.
    EXPECT_FALSE(VQTh_OwnerIsCaller(&DDictOwner));
    DDictReleaseOwnership();
}

// A meaning goes to the quantities of the next declaration call only (all three components of a
// vector), also when that call fails; a quantity declared again keeps its meaning unless a new one
// comes; a faked entry gets its owner's. The dump and the terminal print carry them.
TEST_F(DictTest, AMeaningGoesToTheNextDeclarationCallOnly)
{
    double v = 0, w = 0, t[3] = {}, u = 0;
    int i = 0;
    DDefMeaning("speed of the car");
    tDDictEntry *ev = DDefDouble(nullptr, "Car.v", "m/s", &v, DVA_None);
    tDDictEntry *ew = DDefDouble(nullptr, "Car.w", "m/s", &w, DVA_None);
    EXPECT_STREQ(DDictGetMeaning(ev), "speed of the car");
    // The declarer is this source file's path. Moving or renaming the file changes this string and
    // the one expected in the dump.
    EXPECT_STREQ(DDictGetDeclarer(ev), "tests/datadict/test_ddict.cpp");
    EXPECT_STREQ(DDictGetMeaning(ew), "");
    // Without a meaning both texts are empty strings, not null.
    EXPECT_STREQ(DDictGetDeclarer(ew), "");

    DDefMeaning("position of the car");
    ASSERT_EQ(DDefDouble4_3x1c(nullptr, "Car.t", "m", t, DVA_None), 0);
    for (const char *c : {"Car.tx", "Car.ty", "Car.tz"})
        EXPECT_STREQ(DDictGetMeaning(DDictGetEntry(c)), "position of the car") << c;
    EXPECT_STREQ(DDictGetMeaning(DDefDouble(nullptr, "Car.u", "", &u, DVA_None)), "");

    DDefMeaning("not taken: the type change fails");
    EXPECT_EQ(DDefInt(nullptr, "Car.v", "", &i, DVA_None), nullptr);
    EXPECT_STREQ(DDictGetMeaning(ev), "speed of the car");
    // Declared again without a new meaning: the old text shows that the failed call above used up
    // its own instead of leaving it for this one.
    EXPECT_EQ(DDefDouble(nullptr, "Car.v", "m/s", &v, DVA_None), ev);
    EXPECT_STREQ(DDictGetMeaning(ev), "speed of the car");
    DDefMeaning("speed of the car's reference point");
    DDefDouble(nullptr, "Car.v", "m/s", &v, DVA_None);
    EXPECT_STREQ(DDictGetMeaning(ev), "speed of the car's reference point");

    tDDictEntry *fake = DDictGetEntryOrFake("PT.Engine.rotv");
    EXPECT_STREQ(DDictGetMeaning(fake), "");
    DDefMeaning("engine speed");
    EXPECT_EQ(DDefDouble(nullptr, "PT.Engine.rotv", "rad/s", &u, DVA_None), fake);
    EXPECT_STREQ(DDictGetMeaning(fake), "engine speed");

    const std::string path = ddtest::scratchPath("meaning/datadict.info");
    ASSERT_EQ(DDictDumpDict(path.c_str(), "Meanings"), 0);
    tInfos *inf = InfoNew();
    ASSERT_EQ(InfoRead(nullptr, inf, path.c_str()), 0);
    char **lines = nullptr;
    ASSERT_EQ(InfoGetTxt(&lines, inf, "DDict.Meaning"), 0);
    // The lines are copied because the list is freed before the checks.
    std::vector<std::string> meant;
    for (char **l = lines; *l; ++l)
        meant.emplace_back(*l);
    free(lines);
    InfoDelete(inf);
    // Ten quantities exist by now; Car.w and Car.u have no meaning and are left out of the list.
    EXPECT_EQ(meant.size(), 8u); // v, tx, ty, tz, rotv and the dictionary's own three
    // Fields are separated by tabs, in the order name, declarer, meaning. The lines follow the
    // sorted table, which puts Car.tx first.
    EXPECT_EQ(meant.front(), "Car.tx\ttests/datadict/test_ddict.cpp\tposition of the car");

    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    DDictPrint(out);
    // The stream has to be closed before text and size are read, as they are only brought up to
    // date on flush or close. The buffer then belongs to the caller.
    std::fclose(out);
    const std::string printed(text, size);
    free(text);
    // Searching backwards from position 0 can only match at the very start, so this checks that
    // the output begins with the heading.
    EXPECT_EQ(printed.rfind(std::to_string(DDictGetCount()) + " quantities (name, unit, type, meaning)\n", 0), 0u)
        << printed;
    // The column widths are part of the expected text; a changed print format needs the same
    // change here.
    EXPECT_NE(printed.find("Car.v                            m/s        double   speed of the car's reference point\n"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("Car.w                            m/s        double   (no meaning given)\n"),
              std::string::npos);
}
