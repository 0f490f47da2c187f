// test_scratchpad.cpp — note types and notes: the text sent to the clients, empty fields for
// missing ones, the type definition, the limits of types and notes, overflowed notes dropped,
// the reading side, and producers on several threads.
#include "InfoUtils.h"
#include "Scratchpad.h"
#include "test_expr_util.h"

#include <cstring>
#include <thread>

using namespace exprtest;

namespace {

// Drives the note functions as a producer would and checks both sides of them: the messages that
// nextMessage() reads off for the clients, and what the reading functions return afterwards. The
// fixture starts the module for each test with this fixed clock, so notes from SPad_StartNote
// carry the stamp 12.5 and 100.25, while SPad_StartNote2 is given its stamp directly. Messages
// arrive in order and a new type's definition comes before its first note, so a test interested
// only in the note has to read the definition off first.
void stampAt12(double *time, double *dist)
{
    *time = 12.5;
    *dist = 100.25;
}

class Scratchpad : public ClientTest {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        // A fatal failure here keeps the test body from running on a module that did not start.
        ASSERT_EQ(SPad_Init(nullptr, 2, stampAt12), 0);
    }
    void TearDown() override
    {
        // Taken down in reverse order of SetUp, while what the base class set up still exists.
        SPad_Cleanup();
        ClientTest::TearDown();
    }
};

TEST_F(Scratchpad, NoteTextIsTheMessageAndItsFieldsAreReadable)
{
    tSPadNote *n = SPad_StartNote("PylonHit", 10, 0, nullptr);
    ASSERT_NE(n, nullptr);
    SPadNote_AddInt(n, 3);
    SPadNote_AddInt(n, 1);
    SPadNote_AddInt(n, 7);
    ASSERT_EQ(SPad_FinishNote(n), 0);
    EXPECT_EQ(nextMessage(), bytesOf("asyndataPylonHit\nDEF\n")); // a new type announces itself
    // The stamp line ends in 0 for the type's first note and in 1 for the second one below.
    EXPECT_EQ(nextMessage(), bytesOf("asyndataPylonHit\n12.500000 100.250000 0\n3\n1\n7\n"));

    EXPECT_EQ(SPad_FinishNote(n), -1); // finished once only
    // Finishing no note is no error, so a producer whose note was refused at the limit can run
    // through the same calls.
    EXPECT_EQ(SPad_FinishNote(nullptr), 0);
    tSPadType *t = SPad_LookupType("PylonHit");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(SPadType_GetNote(t, 0), n);
    EXPECT_STREQ(SPadNote_GetField(n, 2), "7");
    EXPECT_STREQ(SPadNote_GetField(n, SPad_TimestampIndex), "12.500000 100.250000 0");
    EXPECT_EQ(SPadNote_GetField(n, 3), nullptr);
    EXPECT_EQ(SPadNote_GetType(n), t);
    EXPECT_STREQ(SPadType_GetField(t, SPad_TimestampIndex), "Timestamp");
    // The type was started without a field list, so it has no field names although its notes carry
    // fields.
    EXPECT_EQ(SPadType_GetField(t, 0), nullptr);

    tSPadNote *second = SPad_StartNote2("PylonHit", 10, 0, nullptr, 13, 101);
    SPadNote_AddStr(second, "x");
    SPad_FinishNote(second);
    EXPECT_EQ(nextMessage(), bytesOf("asyndataPylonHit\n13.000000 101.000000 1\nx\n"));
    EXPECT_EQ(SPadType_GetNoteCount(t), 2);
}

TEST_F(Scratchpad, MissingFieldsAreAddedEmpty)
{
    const char *fields[] = {"a", "b", "averyveryverylongname", nullptr};
    tSPadNote *n = SPad_StartNote2("Three", 4, 0, fields, 1, 2);
    SPadNote_AddDbl(n, 0.5);
    ASSERT_EQ(SPad_FinishNote(n), 0);
    nextMessage();
    // Three fields are declared and one is added; the other two go out as empty lines, which keeps
    // every field at its declared position.
    EXPECT_EQ(nextMessage(), bytesOf(std::string("asyndataThree\n1.000000 2.000000 0\n0.5\n\n\n")));
    int count = 0;
    const char *const *texts = SPadNote_GetFields(n, &count);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(texts[0], "0.5");
    EXPECT_STREQ(texts[1], "");
    EXPECT_STREQ(texts[2], "");
    tSPadType *t = SPadNote_GetType(n);
    EXPECT_STREQ(SPadType_GetField(t, 2), "averyveryverylo"); // cut to 15 characters
    EXPECT_EQ(SPadType_LookupField(t, "b"), 1);
    EXPECT_EQ(SPadType_LookupField(t, "c"), -1);
    const char *const *names = SPadType_GetFields(t, &count);
    EXPECT_EQ(count, 3);
    EXPECT_STREQ(names[0], "a");
    // The name list ends with a null pointer, so it can also be walked without the count.
    EXPECT_EQ(names[3], nullptr);
}

TEST_F(Scratchpad, TypeDefinitionListsFieldsAndQuantAuditTypesSendNone)
{
    const char *fields[] = {"x", "y", nullptr};
    SPad_FinishNote(SPad_StartNote2("Def", 4, 0, fields, 0, 0));
    EXPECT_EQ(nextMessage(), bytesOf("asyndataDef\nDEF\nx\ny\n"));
    // Reads off the note of "Def", so that the next message belongs to the second type.
    nextMessage();
    SPad_FinishNote(SPad_StartNote2("QuantAudit-v", 4, 0, fields, 0, 0));
    EXPECT_EQ(nextMessage(), bytesOf("asyndataQuantAudit-v\n0.000000 0.000000 0\n\n\n"));
}

TEST_F(Scratchpad, NoteLimitWarnsOncePerType)
{
    for (int i = 0; i < 2; i++)
        EXPECT_NE(SPad_StartNote2("Two", 2, 0, nullptr, 0, 0), nullptr);
    log->clear();
    EXPECT_EQ(SPad_StartNote2("Two", 2, 0, nullptr, 0, 0), nullptr);
    EXPECT_EQ(SPad_StartNote2("Two", 5, 0, nullptr, 0, 0), nullptr); // fixed by the first request
    EXPECT_EQ(log->count("SPad_StartNote(Two): Max. number of notes exceeded!"), 1);
    SPadNote_AddInt(nullptr, 1); // every note operation accepts none
    SPadNote_AddStr(nullptr, "a");
    SPadNote_SetFormat(nullptr, "%g");
}

TEST_F(Scratchpad, TypeLimitFromTheSimulationParameters)
{
    SPad_Cleanup();
    tInfos *param = InfoNew();
    InfoSetInt(param, "Scratchpad.MaxTypes", 2);
    ASSERT_EQ(SPad_Init(param, 2, nullptr), 0);
    EXPECT_EQ(SPad_GetSimParam(), param);
    EXPECT_NE(SPad_StartNote("A", 1, 0, nullptr), nullptr);
    EXPECT_NE(SPad_StartNote("B", 1, 0, nullptr), nullptr);
    EXPECT_EQ(SPad_StartNote("C", 1, 0, nullptr), nullptr);
    EXPECT_EQ(SPad_StartNote("D", 1, 0, nullptr), nullptr);
    EXPECT_EQ(log->count("Max. number of note types exceeded!"), 1); // once per program run
    EXPECT_EQ(SPad_GetTypeCount(), 2);
    // Clearing removes the types and frees their places: "C", refused above, is accepted
    // afterwards.
    EXPECT_EQ(SPad_Clear(), 0); // a test-run start
    EXPECT_EQ(SPad_GetTypeCount(), 0);
    EXPECT_NE(SPad_StartNote("C", 1, 0, nullptr), nullptr);
    // The module hands out this same parameter pointer, so it is cleaned up before the parameters
    // are deleted. The new start then leaves TearDown a running module, as in the other tests.
    SPad_Cleanup();
    InfoDelete(param);
    SPad_Init(nullptr, 2, stampAt12);
}

TEST_F(Scratchpad, OverflowedNoteIsDroppedNeverSent)
{
    tSPadNote *n = SPad_StartNote2("Big", 4, 0, nullptr, 0, 0);
    SPadNote_AddStr(n, "kept");
    SPadNote_AddStr(n, std::string(600, 'x').c_str());
    SPadNote_AddStr(n, "ignored");
    EXPECT_EQ(SPad_FinishNote(n), -1);
    EXPECT_EQ(SPad_FinishNote(n), -1);
    EXPECT_EQ(log->count("SPad_FinishNote(Big): note text overflow, note dropped"), 1);
    EXPECT_EQ(nextMessage(), bytesOf("asyndataBig\nDEF\n"));
    EXPECT_TRUE(nextMessage(300).empty()); // no note with a broken length goes out
    tSPadType *t = SPad_LookupType("Big");
    EXPECT_EQ(SPadType_GetNoteCount(t), 1); // it still counts as taken
    // A dropped note leaves a gap: the count includes it but its index yields null, so readers
    // looping up to the count must check each note.
    EXPECT_EQ(SPadType_GetNote(t, 0), nullptr);

    tSPadNote *fields = SPad_StartNote2("Many", 4, 0, nullptr, 0, 0);
    for (int i = 0; i < 17; i++)
        SPadNote_AddInt(fields, i); // the 17th field overflows
    EXPECT_EQ(SPad_FinishNote(fields), -1);

    // Printed with six decimals, 1e300 takes 308 characters, so the two numbers alone exceed the
    // room for a whole message.
    tSPadNote *stamp = SPad_StartNote2("Far", 4, 0, nullptr, 1e300, 1e300); // stamp too long
    EXPECT_EQ(SPad_FinishNote(stamp), -1);

    // 32 characters of head: 478 more fit with the final line feed, 479 do not
    tSPadNote *fit = SPad_StartNote2("Fit", 4, 0, nullptr, 0, 0);
    // The head is "asyndataFit" with its line feed (12) and the stamp line (20). 32 + 478 + 1
    // gives 511 characters, which fit; one more does not. A type name of another length shifts
    // this limit.
    SPadNote_AddStr(fit, std::string(478, 'y').c_str());
    EXPECT_EQ(SPad_FinishNote(fit), 0);
    tSPadNote *over = SPad_StartNote2("Fit", 4, 0, nullptr, 0, 0);
    SPadNote_AddStr(over, std::string(479, 'y').c_str());
    EXPECT_EQ(SPad_FinishNote(over), -1);
}

TEST_F(Scratchpad, VectorsAndLinesBecomeFields)
{
    tSPadNote *n = SPad_StartNote2("Vec", 4, 0, nullptr, 0, 0);
    const int ints[] = {1, -2, 3};
    const double dbls[] = {0.5, 1.25};
    const float flts[] = {2.5f};
    SPadNote_AddIntVec(n, ints, 3);
    // Applies to the floating-point values added from here on, including the last one, which
    // becomes "1.00"; integers are not affected.
    SPadNote_SetFormat(n, "%.2f");
    SPadNote_AddDblVec(n, dbls, 2);
    SPadNote_AddFltVec(n, flts, 1);
    // An empty vector still adds one field, an empty one, so the fields after it keep their
    // positions.
    SPadNote_AddIntVec(n, ints, 0);
    // A line feed separates fields in the message, so this one call yields two fields, and the
    // seven additions give eight.
    SPadNote_AddStr(n, "a\nb");
    SPadNote_AddStrF(n, "%s=%d", "k", 4);
    SPadNote_AddDbl(n, 1);
    ASSERT_EQ(SPad_FinishNote(n), 0);
    const char *expect[] = {"1 -2 3", "0.50 1.25", "2.50", "", "a", "b", "k=4", "1.00"};
    for (int i = 0; i < 8; i++)
        EXPECT_STREQ(SPadNote_GetField(n, i), expect[i]) << i;
}

TEST_F(Scratchpad, NumberFormatMustBeOneFloatingDirective)
{
    tSPadNote *n = SPad_StartNote2("Fmt", 4, 0, nullptr, 0, 0);
    // A number is printed with a single double as argument. These formats would need another type,
    // further arguments or none, or carry an oversized precision.
    for (const char *bad : {"%s", "%n", "%d", "%g %g", "no directive", "%*g", "%1$g", "%.1234g"}) {
        log->clear();
        SPadNote_SetFormat(n, bad);
        EXPECT_TRUE(log->has("refused", LogKind_Warn)) << bad;
    }
    // Literal text and %% may surround the one directive: 1234 becomes "v=+1.2e+03%". The null
    // format further down brings back the default.
    SPadNote_SetFormat(n, "v=%+.1e%%");
    SPadNote_AddDbl(n, 1234);
    SPadNote_SetFormat(n, nullptr);
    SPadNote_AddDbl(n, 0.5);
    ASSERT_EQ(SPad_FinishNote(n), 0);
    EXPECT_STREQ(SPadNote_GetField(n, 0), "v=+1.2e+03%");
    EXPECT_STREQ(SPadNote_GetField(n, 1), "0.5");
}

TEST_F(Scratchpad, TypesKeepFlagsStoredIndexAndSortedNames)
{
    SPad_StartNote2("b", 1, 0x10001, nullptr, 0, 0);
    SPad_StartNote2("a", 1, 0, nullptr, 0, 0);
    const std::string longName(70, 'z');
    SPad_StartNote2(longName.c_str(), 1, 0, nullptr, 0, 0);
    ASSERT_EQ(SPad_GetTypeCount(), 3);
    // Types are ordered by name, not by creation: "a" came second and still takes index 0, so a
    // type's index can change when another type is added.
    EXPECT_STREQ(SPadType_GetName(SPad_GetType(0)), "a");
    EXPECT_STREQ(SPadType_GetName(SPad_GetType(1)), "b");
    EXPECT_EQ(SPad_GetType(3), nullptr);
    tSPadType *b = SPad_LookupType("b");
    EXPECT_EQ(SPadType_GetFlags(b), 1); // low 16 bits
    EXPECT_EQ(SPadType_GetStoredIndex(b), 0);
    SPadType_SetStoredIndex(b, 1);
    EXPECT_EQ(SPadType_GetStoredIndex(b), 1);
    // The name is cut in the lookup as well as at creation, so names that differ only after the
    // 63rd character mean the same type.
    tSPadType *z = SPad_LookupType((longName + "tail").c_str()); // first 63 characters count
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(std::strlen(SPadType_GetName(z)), 63u);
}

TEST_F(Scratchpad, ProducersOnSeveralThreads)
{
    ZafsMultiThreaded(); // the notes go out to the Zaf server from every producer, as in the program
    std::vector<std::thread> threads;
    // The threads compete to create the two types as well as to add notes. Each takes 25 notes of
    // either type, so four give 100, well below the limit of 1000.
    for (int k = 0; k < 4; k++)
        threads.emplace_back([k] {
            for (int i = 0; i < 50; i++) {
                tSPadNote *n = SPad_StartNote2(i % 2 ? "Odd" : "Even", 1000, 0, nullptr, k, i);
                SPadNote_AddInt(n, i);
                SPad_FinishNote(n);
            }
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(SPadType_GetNoteCount(SPad_LookupType("Odd")), 100);
    EXPECT_EQ(SPadType_GetNoteCount(SPad_LookupType("Even")), 100);
    // The count alone would include dropped notes; a note at every index shows that none was lost.
    for (int i = 0; i < 100; i++)
        EXPECT_NE(SPadType_GetNote(SPad_LookupType("Odd"), i), nullptr);
}

} // namespace
