// Tests of the growable line array.
#include "TxtArray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Walks to the closing null instead of using nLines, so it also fails when the terminator is
// misplaced. The copies stay valid after the array is cleared.
std::vector<std::string> linesOf(const tTxt *t)
{
    std::vector<std::string> v;
    for (char **p = t->Lines; *p != nullptr; p++)
        v.emplace_back(*p);
    return v;
}

TEST(TxtArray, AddInsertAppendAndDuplicate)
{
    tTxt *t = Txt_New(0);
    ASSERT_NE(t, nullptr);
    // A size of 0 selects a default capacity, which the 40 lines below exceed. Index -1 appends.
    EXPECT_EQ(t->nSlots, 16);
    for (int i = 0; i < 40; i++) // grows past its first capacity
        ASSERT_EQ(Txt_AddLine(t, -1, std::to_string(i).c_str()), 0);
    EXPECT_EQ(t->nLines, 40);
    EXPECT_EQ(t->Lines[40], nullptr);
    // The order matters: "first" moves "0" to index 1, so the empty line put at 2 lands between
    // "0" and "1". 40 + 3 lines make 43.
    Txt_AddLine(t, 0, "first");
    Txt_AddLine(t, 2, nullptr);   // none becomes the empty line
    Txt_AddLine(t, 1000, "last"); // beyond the end: appended
    std::vector<std::string> v = linesOf(t);
    ASSERT_EQ(v.size(), 43u);
    EXPECT_EQ(v[0], "first");
    EXPECT_EQ(v[1], "0");
    EXPECT_EQ(v[2], "");
    EXPECT_EQ(v[3], "1");
    EXPECT_EQ(v.back(), "last");

    const char *more[] = {"x", "y", nullptr};
    ASSERT_EQ(Txt_Append(t, const_cast<char **>(more)), 0);
    EXPECT_EQ(t->nLines, 45);
    EXPECT_STREQ(t->Lines[44], "y");
    EXPECT_EQ(t->Lines[45], nullptr);

    tTxt *d = Txt_Dup(t->Lines);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(linesOf(d), linesOf(t));
    EXPECT_NE(d->Lines[0], t->Lines[0]); // copies, not shared
    // Clearing drops the lines but not the array, which must still be deleted.
    Txt_Clear(t);
    EXPECT_EQ(t->nLines, 0);
    EXPECT_EQ(t->Lines[0], nullptr);
    Txt_Delete(t);
    Txt_Delete(d);

    tTxt *sized = Txt_New(3);
    EXPECT_EQ(sized->nSlots, 4);
    Txt_Delete(sized);
    tTxt *empty = Txt_Dup(nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->nLines, 0);
    Txt_Delete(empty);
}

} // namespace
