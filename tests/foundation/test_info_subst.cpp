// Substitution values ("$name" references resolved on reading) and key values (whole keys
// overridden for all handles or per category), with the records of unresolved names.
#include "test_info_util.h"

#include <gtest/gtest.h>

using namespace infotest;

namespace {

// Values, key values, the records of unresolved names and the mode are shared by all handles. They
// are reset after each test, also when an ASSERT ends it early, so that no test sees what another
// has set.
class InfoSubst : public testing::Test {
protected:
    void TearDown() override
    {
        InfoUnsetAllValues();
        InfoUnsetAllKeyValues();
        InfoClearUnresolved();
        InfoSetValueSubstMode(1);
    }
};

// One stored text with its two expected results. When x has no value, the default in the reference
// is used, and without a default the reference stays as written.
struct RefCase {
    const char *stored;   // as written in the file
    const char *withX;    // read with x = 5
    const char *withoutX; // read without a value for x
};

TEST_F(InfoSubst, ReferenceForms)
{
    // A default without brackets ends before a closing point: in "$x=Dflt.Name. rest" it is
    // "Dflt.Name", so x = 5 gives "5. rest". In "$x= blank" the default is empty and only the "="
    // disappears. C++ halves the backslashes first, so the file has two before the ")" that
    // belongs to the default "a)b". A broken reference such as "$(x" stays plain text.
    const RefCase cases[] = {
        {"$x", "5", "$x"},
        {"$(x)", "5", "$(x)"},
        {"a$x.b", "a5.b", "a$x.b"},
        {"$(x=1)", "5", "1"},
        {"$(x=a\\\\)b)", "5", "a)b"},
        {"$x=Dflt.Name. rest", "5. rest", "Dflt.Name. rest"},
        {"$x=-1.5e3 m", "5 m", "-1.5e3 m"},
        {"$x= blank", "5 blank", " blank"},
        {"$(x", "$(x", "$(x"},
        {"$(x y)", "$(x y)", "$(x y)"},
        {"\\\\$x", "\\$x", "\\$x"},
        {"$1x $", "$1x $", "$1x $"},
        {"cost $x$x", "cost 55", "cost $x$x"},
    };
    for (const RefCase &c : cases) {
        Handle h;
        readText(h, kHead11 + "k = " + c.stored + "\n");
        // The value is set after the text was read and removed again between two look-ups of one
        // handle, so references must be resolved at each look-up and not when the text is read.
        InfoSetValue("x", "5");
        EXPECT_EQ(str(h, "k"), c.withX) << c.stored;
        InfoUnsetValue("x");
        EXPECT_EQ(str(h, "k"), c.withoutX) << c.stored;
    }
}

TEST_F(InfoSubst, ValuesAreNotScannedAgainAndFilesKeepReferences)
{
    Handle h;
    readText(h, kHead11 + "k = <$x>\nT:\n\t$x and $y\n");
    InfoSetValue("x", "$y");
    InfoSetValue("y", "Y");
    // The value of x is itself "$y", and it is put in as it stands. Scanning the result again
    // would give "<Y>" and could go on for ever if a value named itself.
    EXPECT_EQ(str(h, "k"), "<$y>");
    EXPECT_EQ(txt(h, "T"), (std::vector<std::string>{"$y and Y"}));
    EXPECT_EQ(written(h), kHead11 + "k = <$x>\nT:\n\t$x and $y\n");
}

TEST_F(InfoSubst, ReturnedTextIsReplacedByTheNextRead)
{
    Handle h;
    readText(h, kHead11 + "k = $x\n");
    InfoSetValue("x", "first");
    const char *a = nullptr, *b = nullptr;
    InfoGetStr(&a, h, "k");
    // The text is copied before the next look-up of the key, because the pointer must not be
    // relied on after that.
    std::string copy = a;
    InfoSetValue("x", "second");
    InfoGetStr(&b, h, "k");
    EXPECT_EQ(copy, "first");
    EXPECT_STREQ(b, "second");
}

TEST_F(InfoSubst, ValueTableAndCounters)
{
    InfoSetValue("b", "2");
    InfoSetValue("a", "1");
    InfoSetValue("c", "3");
    // A second value for the same name replaces the first, so the count stays at three. The table
    // is sorted by name, which puts "a" at index 0 although "b" was set first.
    InfoSetValue("a", "one");
    EXPECT_EQ(InfoGetValueCount(), 3);
    const char *n = nullptr, *v = nullptr;
    EXPECT_EQ(InfoGetValueInfo(0, &n, &v), 0);
    EXPECT_STREQ(n, "a");
    EXPECT_STREQ(v, "one");
    // Index 3 is one past the last entry: the call fails and sets the name to null, so that the
    // earlier "a" is not taken for a result.
    EXPECT_EQ(InfoGetValueInfo(3, &n, &v), -1);
    EXPECT_EQ(n, nullptr);
    Handle h;
    readText(h, kHead11 + "k = $a $c\n");
    // The result is dropped on purpose; the look-up is there to count the references to "a" and
    // "c", which leaves "b" as the only unused value.
    str(h, "k");
    int count = 0;
    char **unref = InfoGetUnreferencedValues(&count);
    EXPECT_EQ(count, 1);
    EXPECT_STREQ(unref[0], "b");
    InfoFreeTxt(unref);
    // Resetting clears the counters but keeps the values, so all three count as unreferenced
    // again.
    InfoResetAllValueCounters();
    unref = InfoGetUnreferencedValues(&count);
    EXPECT_EQ(count, 3);
    InfoFreeTxt(unref);
    InfoUnsetValue("nothing");
    EXPECT_EQ(InfoGetValue("c"), std::string("3"));
}

TEST_F(InfoSubst, ListValueNamesAndUnresolvedRecords)
{
    Handle h;
    readText(h, kHead11 + "k = $b $a $(d=1)\nT:\n\t$a $c\n");
    InfoSetValue("a", "A");
    // The names come sorted and once each, whether they have a value or not: "a" is used in both
    // keys but listed once, which makes four names. This scan also fills the unresolved records
    // checked below, as the test looks up no key itself.
    char **names = InfoListValueNames(h);
    EXPECT_EQ(InfoTxtLength(names), 4);
    EXPECT_STREQ(names[0], "a");
    EXPECT_STREQ(names[3], "d");
    InfoFreeTxt(names);
    ASSERT_EQ(InfoGetUnresolvedFileCount(), 1);
    EXPECT_STREQ(InfoGetUnresolvedFile(0), "memory block");
    int n = 0;
    char **un = InfoGetUnresolvedNames(0, &n);
    ASSERT_EQ(n, 2); // names with a default are resolved
    EXPECT_STREQ(un[0], "b");
    EXPECT_STREQ(un[1], "c");
    // There is one record, so index 1 is past the end and gives null.
    EXPECT_EQ(InfoGetUnresolvedNames(1, &n), nullptr);
}

// The bounds are 16 records with 31 names each. The test goes one beyond both, with 17 handles of
// 32 unresolved names, and the surplus is dropped without failing a look-up.
TEST_F(InfoSubst, UnresolvedRecordsAreBounded)
{
    std::vector<std::unique_ptr<Handle>> handles;
    for (int f = 0; f < 17; ++f) {
        handles.push_back(std::make_unique<Handle>());
        std::string text = kHead11 + "k =";
        for (int i = 0; i < 32; ++i)
            text += " $n" + std::to_string(i);
        readText(*handles.back(), text + "\n");
        str(*handles.back(), "k");
        str(*handles.back(), "k");
    }
    EXPECT_EQ(InfoGetUnresolvedFileCount(), 16);
    int n = 0;
    InfoGetUnresolvedNames(0, &n);
    EXPECT_EQ(n, 31);
}

TEST_F(InfoSubst, SubstitutionModeSwitchesBothOff)
{
    Handle h;
    readText(h, kHead11 + "k = $x\nEnv.Temp = 20\n");
    InfoSetValue("x", "5");
    InfoSetKeyValueStr("Env.Temp", "30");
    // The mode only stops the values from being applied. They stay stored, so switching it back on
    // needs no new setting.
    InfoSetValueSubstMode(0);
    EXPECT_EQ(str(h, "k"), "$x");
    EXPECT_EQ(str(h, "Env.Temp"), "20");
    InfoSetValueSubstMode(1);
    EXPECT_EQ(str(h, "k"), "5");
    EXPECT_EQ(str(h, "Env.Temp"), "30");
}

TEST_F(InfoSubst, KeyValuesPerCategory)
{
    Handle run, other;
    readText(run, kHead11 + "Env.Temp = 20\n");
    readText(other, kHead11 + "Env.Temp = 20\n");
    InfoAddToCategory(run, "TestRun");
    // The part before the colon is the category, and the value reaches only handles that were
    // added to it, so "other" keeps the 20 of its file.
    InfoSetKeyValueStr("TestRun:Env.Temp", "35");
    InfoSetKeyValueStr("Env.Wind", "3");
    EXPECT_EQ(str(run, "Env.Temp"), "35");
    EXPECT_EQ(str(other, "Env.Temp"), "20");
    EXPECT_EQ(str(other, "Env.Wind"), "3"); // a key value creates keys the file lacks
    EXPECT_EQ(InfoKeyKind(other, "Env.Wind"), 1);
    // Key values act on look-ups alone; the handle's own lines, and so the written file, keep 20.
    EXPECT_EQ(written(run), kHead11 + "Env.Temp = 20\n");
    InfoSetKeyValueStr("Env.Temp", "0"); // the category's value wins over the general one
    EXPECT_EQ(str(run, "Env.Temp"), "35");
    EXPECT_EQ(str(other, "Env.Temp"), "0");
    // Outside the category the general value applies, so the handle goes from 35 to 0 and not back
    // to the 20 of its file.
    InfoRemoveFromCategory(run, "TestRun");
    EXPECT_EQ(str(run, "Env.Temp"), "0");
    InfoUnsetKeyValue("Env.Wind");
    EXPECT_EQ(InfoKeyKind(other, "Env.Wind"), 0);
    EXPECT_EQ(keys(other, "Env", 1), (std::vector<std::string>{"Temp"}));
    tInfoIter *it = InfoINew();
    InfoIStart(it, run, "Env", 0);
    const char *k = nullptr, *v = nullptr;
    // InfoGetStr would give "0" for this key now, since the general key value is still set.
    EXPECT_EQ(InfoIGetStr(&k, &v, it), 1);
    EXPECT_STREQ(v, "20"); // the iterator reads the file's own line
    InfoIDelete(it);
}

TEST_F(InfoSubst, TextKeyValuesAndTheirTable)
{
    Handle h;
    InfoSetKeyValueTxtV("Cat:T", "l1", "l2", nullptr);
    InfoSetKeyValueStr("S", "v");
    InfoAddToCategory(h, "Cat");
    EXPECT_EQ(txt(h, "T"), (std::vector<std::string>{"l1", "l2"}));
    EXPECT_EQ(InfoGetKeyValueCount(), 2);
    EXPECT_STREQ(InfoGetKeyValueStr("S"), "v");
    // A text key value is not offered as a string: the string getter gives null, and the lines
    // have to be fetched with InfoGetKeyValueTxt.
    EXPECT_EQ(InfoGetKeyValueStr("Cat:T"), nullptr);
    char **lines = InfoGetKeyValueTxt("Cat:T");
    ASSERT_NE(lines, nullptr);
    EXPECT_STREQ(lines[1], "l2");
    // One plain free releases the array together with its lines.
    free(lines);
    const char *spec = nullptr, *value = nullptr;
    EXPECT_EQ(InfoGetKeyValueInfo(0, &spec, &value), 0);
    EXPECT_STREQ(spec, "Cat:T");
    // This call has no output for lines, so a text value is shown by a fixed marker.
    // InfoGetKeyValueInfo2 below gives a null string and the lines instead.
    EXPECT_STREQ(value, "!<KeyValue of type Txt>");
    EXPECT_EQ(InfoGetKeyValueInfo2(0, &spec, &value, &lines), 0);
    EXPECT_EQ(value, nullptr);
    EXPECT_STREQ(lines[0], "l1");
    free(lines);
    EXPECT_EQ(InfoGetKeyValueInfo2(2, &spec, &value, &lines), -1);
    EXPECT_EQ(spec, nullptr);
}

} // namespace
