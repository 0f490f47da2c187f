// Line arrays and the helper containers under the infofile library: splitting and joining, the
// builder's ownership rules, the dynamic array, byte-order reversal, the binary search and packing.
#include "test_info_util.h"
#include "InfoPriv.h"

#include <gtest/gtest.h>

using namespace infotest;

namespace {

// Copies the strings up to the closing null pointer, so the vector stays valid after the array is
// freed. A null array gives an empty vector, which a comparison can't tell from an array without
// entries.
std::vector<std::string> toVec(char **a)
{
    std::vector<std::string> v;
    for (int i = 0; a && a[i]; ++i)
        v.emplace_back(a[i]);
    return v;
}

TEST(InfoHelpers, SplitAndJoin)
{
    // Separator 0 splits at line feeds. A line feed ends a line rather than starting another:
    // "a\n" is one line, "\n" is one empty line and "" is none.
    const std::pair<const char *, std::vector<std::string>> split[] = {
        {"a\n\nb", {"a", "", "b"}}, {"a\n", {"a"}}, {"", {}}, {"\n", {""}}, {"x,y", {"x,y"}}};
    for (const auto &[text, want] : split) {
        char **a = InfoSplitStr(text, 0);
        EXPECT_EQ(toVec(a), want) << text;
        InfoFreeTxt(a);
    }
    char **c = InfoSplitStr("x,,y,", ',');
    EXPECT_EQ(toVec(c), (std::vector<std::string>{"x", "", "y"}));
    // Separator 0 joins with line feeds, between the entries only, so there is none after "y".
    char *j = InfoJoinTxt(c, 0);
    EXPECT_STREQ(j, "x\n\ny");
    free(j);
    InfoFreeTxt(c);
    char *empty[] = {nullptr};
    j = InfoJoinTxt(empty, ',');
    EXPECT_STREQ(j, "");
    free(j);
    // Unlike InfoSplitStr, the key split keeps an empty part after the last dot. That is what lets
    // InfoKeyJoin give back "a.b..c." exactly.
    char **k = InfoKeySplit("a.b..c.");
    EXPECT_EQ(toVec(k), (std::vector<std::string>{"a", "b", "", "c", ""}));
    j = InfoKeyJoin(k);
    EXPECT_STREQ(j, "a.b..c.");
    free(j);
    InfoFreeTxt(k);
}

TEST(InfoHelpers, CompareContainsDupAndConcat)
{
    const char *a[] = {"a", nullptr}, *ab[] = {"a", "b", nullptr}, *ac[] = {"a", "c", nullptr};
    EXPECT_EQ(InfoTxtCompare(a, ab), -1);
    EXPECT_EQ(InfoTxtCompare(ab, a), 1);
    EXPECT_EQ(InfoTxtCompare(ab, ab), 0);
    // Where one array is the start of the other the result is exactly -1 or 1; for differing texts
    // only the sign is checked.
    EXPECT_LT(InfoTxtCompare(ab, ac), 0);
    EXPECT_EQ(InfoTxtContains(ab, "b"), 1);
    EXPECT_EQ(InfoTxtContains(ab, "c"), 0);
    char **d = InfoDupTxt(ab);
    EXPECT_NE(static_cast<void *>(d[0]), static_cast<const void *>(ab[0]));
    EXPECT_EQ(InfoTxtCompare(d, ab), 0);
    InfoFreeTxt(d);
    const char *x[] = {"x", "y", "x", nullptr}, *y[] = {"y", "z", nullptr};
    // Each text is kept once, in order of first appearance: the second "x" of the first array goes
    // as well as the "y" of the second.
    char **cc = _info_txt_concat(x, y);
    EXPECT_EQ(toVec(cc), (std::vector<std::string>{"x", "y", "z"}));
    InfoFreeTxt(cc);
}

TEST(InfoHelpers, MakeTxtAndBuilderOwnership)
{
    const char *p = "p", *q = "q";
    char **shared = InfoMakeTxt(1, p, q, nullptr);
    EXPECT_EQ(shared[0], p); // the very pointers, not copies
    EXPECT_EQ(shared[1], q);
    // The array shares its strings with the caller, so only the array itself is freed. InfoFreeTxt
    // is for the copying form below.
    free(shared);
    char **copies = InfoMakeTxt(0, p, q, nullptr);
    EXPECT_NE(copies[0], p);
    EXPECT_EQ(InfoTxtLength(copies), 2);
    InfoFreeTxt(copies);

    // a no-copy builder never frees what it was given (ASan would report a bad free)
    char stack[] = "on the stack";
    tInfoTxtBuf *nb = _info_txtbuf_new(1, stack, "literal", nullptr);
    _info_txtbuf_remove(nb, 0, 1);
    _info_txtbuf_clear(nb);
    _info_txtbuf_append(nb, stack);
    _info_txtbuf_delete(nb);

    tInfoTxtBuf b;
    _info_txtbuf_init(&b, 0, "a", "b", nullptr);
    for (int i = 0; i < 20; ++i)
        _info_txtbuf_append(&b, "x");
    // 2 initial entries and 20 appended ones make 22. The null that ends the array sits at index
    // 22 and needs a slot of its own beyond the count.
    EXPECT_EQ(b.count, 22);
    EXPECT_EQ(b.slots[22], nullptr);
    EXPECT_GT(b.cap, 23);
    _info_txtbuf_insert(&b, "first", 0);
    // After the insert the order is "first", "a", "b" and then 20 times "x". Removing from index 3
    // takes all the "x" entries and stops at the end.
    _info_txtbuf_remove(&b, 3, 100); // fewer when the end comes first
    _info_txtbuf_append_bytes(&b, "bytes!", 5);
    _info_txtbuf_append_all(&b, "m", "n", nullptr);
    // Detaching hands the array and its strings to the caller and leaves slots null, so the array
    // is freed here and not through the builder.
    char **arr = _info_txtbuf_detach(&b);
    EXPECT_EQ(toVec(arr), (std::vector<std::string>{"first", "a", "b", "bytes", "m", "n"}));
    EXPECT_EQ(b.slots, nullptr);
    InfoFreeTxt(arr);
}

TEST(InfoHelpers, DynamicArrayGrowsByDoubling)
{
    tInfoDynArr a;
    _info_dynarr_init(&a, sizeof(int), 3);
    EXPECT_EQ(_info_dynarr_reserve(&a, 3), 0);
    // The return value tells whether the array grew: 3 fits the initial capacity, while 4 doubles
    // it to 6.
    EXPECT_EQ(_info_dynarr_reserve(&a, 4), 1);
    EXPECT_EQ(a.cap, 6);
    // Doubling 6 gives 12, which rounds up to 20 as a multiple of 10. Rounding the requested 7
    // alone would have given 10.
    EXPECT_EQ(_info_dynarr_reserve_rounded(&a, 7, 10), 1);
    EXPECT_EQ(a.cap, 20);
    _info_dynarr_free(&a);
    EXPECT_EQ(a.cap, 0);
    tInfoDynArr *r = _info_dynarr_new_rounded(8, 5, 4);
    EXPECT_EQ(r->cap, 8);
    // This releases what the struct holds but not the struct, which came from the heap here and
    // needs its own free.
    _info_dynarr_free(r);
    free(r);
}

TEST(InfoHelpers, ByteReversal)
{
    EXPECT_EQ(_info_swap16(0x1234), 0x3412);
    EXPECT_EQ(_info_swap32(0x11223344u), 0x44332211u);
    EXPECT_EQ(_info_swap64(0x0102030405060708ull), 0x0807060504030201ull);
    unsigned char b8[8] = {1, 2, 3, 4, 5, 6, 7, 8}, out[8];
    _info_swap8(out, b8);
    EXPECT_EQ(std::vector<int>(out, out + 8), (std::vector<int>{8, 7, 6, 5, 4, 3, 2, 1}));
    // Starting from 1 to 8 again also shows that _info_swap8 left its source unchanged.
    _info_rev8(b8); // in place: all 8 bytes
    EXPECT_EQ(std::vector<int>(b8, b8 + 8), (std::vector<int>{8, 7, 6, 5, 4, 3, 2, 1}));
    double d = 1.0;
    EXPECT_EQ(_info_swap_double(_info_swap_double(d)), 1.0);
    unsigned char dbytes[8];
    double swapped = _info_swap_double(d);
    memcpy(dbytes, &swapped, 8);
    EXPECT_EQ(dbytes[0], 0x3F); // 1.0 is 3FF0000000000000 in big-endian order
    EXPECT_EQ(dbytes[1], 0xF0);
    // Four bytes are reversed even where long has eight; a reversal of all eight would give
    // 0x4433221100000000.
    EXPECT_EQ(_info_swap_long(0x11223344L), 0x44332211L);
    EXPECT_EQ(_info_swap_float(_info_swap_float(2.5f)), 2.5f);
    _info_set_byte_order();
    EXPECT_EQ(_info_byte_order, 1); // x86-64 and every platform we build for are little-endian
}

TEST(InfoHelpers, BinarySearchFindsLastEqualOrInsertionPoint)
{
    const int arr[] = {1, 3, 3, 5};
    // The key comes first and the array element second; the order matters because the sign steers
    // the search.
    auto cmp = [](const void *k, const void *e) {
        int a = *static_cast<const int *>(k), b = *static_cast<const int *>(e);
        return a < b ? -1 : a > b;
    };
    // Each case is key, found, index. Key 3 stands at 1 and 2 and gives the last, 2; key 4 is
    // absent and gives 3, where it would be inserted; key 9 gives 4, one past the end.
    const std::tuple<int, int, int> cases[] = {{3, 1, 2}, {4, 0, 3}, {0, 0, 0}, {9, 0, 4}, {1, 1, 0}, {5, 1, 3}};
    for (auto [key, found, index] : cases) {
        int idx = -1;
        EXPECT_EQ(_info_bsearch(&idx, &key, arr, 4, sizeof(int), cmp), found) << key;
        EXPECT_EQ(idx, index) << key;
    }
    int idx = -1, key = 3;
    EXPECT_EQ(_info_bsearch(&idx, &key, arr, 0, sizeof(int), cmp), 0);
    EXPECT_EQ(idx, 0);
}

TEST(InfoHelpers, SmallTextHelpers)
{
    char buf[6];
    // Six bytes hold five characters and the final NUL, so "abcdefg" is cut after "e".
    EXPECT_STREQ(_info_str_bcat(buf, sizeof buf, "abc", "defg"), "abcde");
    EXPECT_STREQ(_info_str_bcat(buf, sizeof buf, nullptr, "x"), "x");
    char *c = _info_str_concat("a", "bc", "", "d", nullptr);
    EXPECT_STREQ(c, "abcd");
    _info_str_wipe(c);
    // The first and the last of the four characters are checked, since a cleared first byte alone
    // would already look like an empty string.
    EXPECT_EQ(c[0], 0);
    EXPECT_EQ(c[3], 0);
    void **pa = _info_ptrarr_make(buf, c, nullptr);
    EXPECT_EQ(_info_ptrarr_count(pa), 2);
    free(pa);
    free(c);
    const char *texts[] = {"one", "", "three", nullptr};
    unsigned char packed[32];
    unsigned char *end = _info_txt_pack(packed, 3, texts);
    // One byte stands in front, and each text takes its length plus one: 4, 1 and 6, together 12.
    // Unpacking must stop at the same end.
    EXPECT_EQ(end - packed, 1 + 4 + 1 + 6);
    int n = 0;
    char **back = nullptr;
    EXPECT_EQ(_info_txt_unpack(packed, &n, &back), end);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(toVec(back), (std::vector<std::string>{"one", "", "three"}));
    InfoFreeTxt(back);
    EXPECT_STREQ(_info_platform_name(), "linux");
    EXPECT_NE(_info_rand32(), _info_rand32());
    testing::internal::CaptureStdout();
    _info_txt_print(texts, "<", ">\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "<one>\n<>\n<three>\n");
}

} // namespace
