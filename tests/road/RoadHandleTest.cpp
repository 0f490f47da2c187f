// Road handle: defaults, settings, the error and message lists with their limits, data
// directories, materials and the memory wrappers.
#include "RoadTestNet.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "VqTestScratch.h"

namespace {

namespace fs = std::filesystem;

// RoadHolder gives each test its own handle, so the values checked here are what a road has before
// any setter runs. Several are sentinels: path mode -1, speed -1.0 for type 2 and object id -1,
// the last on a road without objects.
TEST(RoadHandle, NewRoadHasItsDefaultsAndBuiltInMarkerTypes)
{
    RoadHolder h;
    tRoad *road = h.get();
    ASSERT_NE(road, nullptr);
    // In the default mode the country getter hands out a copy that the caller must free. The
    // message prefix below is read in place and not freed.
    char *country = RoadGetCountry(road);
    EXPECT_STREQ(country, "DEU");
    free(country);
    EXPECT_STREQ(RoadGetErrorMsgPrefix(road), "Road: ");
    EXPECT_EQ(RoadIsValid(road), 1);
    EXPECT_EQ(RoadIsEmpty(road), 1);
    EXPECT_EQ(RoadIsDirty(road), 0);
    EXPECT_EQ(RoadGetPathMode(road), -1);
    // 13.888... is 50 / 3.6, so type 0 starts with 50 km/h expressed in m/s.
    EXPECT_EQ(RoadGetSpeedByType(road, 0), 13.88888888888889);
    EXPECT_EQ(RoadGetSpeedByTypeMS(road, 2), -1.0);
    EXPECT_EQ(RoadGetMaxUsedObjectId(road), -1);
    EXPECT_EQ(road->linkEPS, 0.00001);
    EXPECT_EQ(road->juncMaxIter, 100);
    EXPECT_EQ(road->objCapacity, 32);
    EXPECT_EQ(road->linkCapacity, 2);

    // A marker type is looked up by its index, so the order of these two arrays is part of the
    // check: index 3 must give "EnvWind" with "dds".
    const char *names[] = {"DrvSpeed", "DrvStop", "DrvPylon", "EnvWind", "DrivManTrigger", "DrivManCmd", "DrivManJump"};
    const char *formats[] = {"ds", "d", "d", "dds", "ii", "s", "s"};
    ASSERT_EQ(road->nMarkerTypes, 7);
    for (int i = 0; i < 7; ++i) {
        const tRoadMarkerTypeInfo *info = RoadGetMarkerTypeInfoByType(road, i);
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->name, names[i]);
        EXPECT_STREQ(info->format, formats[i]);
    }

    tRoadMovie movie;
    ASSERT_EQ(RoadGetMovie(road, &movie), 0);
    // The stored record holds the square of value[2] in v[3]: 0.01 * 0.01 = 0.0001.
    EXPECT_EQ(movie.value[2], 0.01);
    EXPECT_EQ(road->movie->v[3], 0.0001);
    EXPECT_EQ(movie.bgGeoFName, nullptr);
}

TEST(RoadHandle, ConfiguredRoadKeepsItsSettingsAndFreesThem)
{
    RoadHolder h;
    tRoad *road = h.get();
    RoadSetCountry(road, "FRA");
    // An empty text does not overwrite the country, which is why "FRA" is still read back below.
    RoadSetCountry(road, "");
    RoadSetCountryFB(road, "BEL");
    RoadSetErrorMsgPrefix(road, "Env: ");
    EXPECT_EQ(RoadSetCreatorStr(road, "Editor 6.0.3"), 0);
    EXPECT_EQ(RoadSetCreatorStr(road, ""), -1);
    // The setting is kept as a flag, so 5 reads back as 1.
    RoadSetAutoBridge(road, 5);
    EXPECT_EQ(RoadGetAutoBridge(road), 1);
    RoadSetPathMode(road, 1);
    EXPECT_EQ(RoadGetPathMode(road), 1);
    // Values added under the same key combine instead of replacing each other: 4 and then 1 read
    // back as 5. A key that was never added, here 3, answers -1.
    int value = 4;
    EXPECT_EQ(RoadAddSetting(road, -1, &value), 0);
    value = 1;
    EXPECT_EQ(RoadAddSetting(road, -1, &value), 0);
    EXPECT_EQ(RoadGetSetting(road, -1, nullptr), 5);
    EXPECT_EQ(RoadGetSetting(road, 3, nullptr), -1);

    tRoadMovie movie = {
        {1, 2, 3, 4, 5, 6, 7}, const_cast<char *>("bg.obj"), nullptr, const_cast<char *>("terrain.crg")};
    ASSERT_EQ(RoadSetMovie(road, movie), 0);
    // v[3] follows the new value[2] as its square: 3 * 3 = 9.
    EXPECT_EQ(road->movie->v[3], 9.0);
    tRoadMovie out;
    ASSERT_EQ(RoadGetMovie(road, &out), 0);
    EXPECT_EQ(out.value[6], 7.0);
    EXPECT_STREQ(out.bgGeoFName, "bg.obj");
    // RoadGetMovie returns copies of the texts, so the two names set here must be freed by the
    // caller, while the option text that was null stays null and needs no free.
    EXPECT_NE(out.bgGeoFName, road->movie->bgGeoFName);
    EXPECT_EQ(out.bgGeoOptions, nullptr);
    free(out.bgGeoFName);
    free(out.terrainFName);

    char *country = RoadGetCountry(road);
    char *fallback = RoadGetCountryFB(road);
    EXPECT_STREQ(country, "FRA");
    EXPECT_STREQ(fallback, "BEL");
    free(country);
    free(fallback);
    EXPECT_STREQ(RoadGetErrorMsgPrefix(road), "Env: ");
    EXPECT_STREQ(RoadGetErrorMsgPrefix(nullptr), "");
}

TEST(RoadHandle, NullHandleAnswersWithoutCrashing)
{
    EXPECT_EQ(RoadIsValid(nullptr), -5);
    EXPECT_EQ(RoadIsDirty(nullptr), -5);
    EXPECT_EQ(RoadIsEmpty(nullptr), 1);
    EXPECT_EQ(RoadGetAutoBridge(nullptr), -5);
    EXPECT_EQ(RoadGetPathMode(nullptr), -99);
    EXPECT_EQ(RoadDefIs45(nullptr), -5);
    EXPECT_EQ(RoadGetCountry(nullptr), nullptr);
    EXPECT_EQ(RoadSetSpeedByType(nullptr, 0, 1.0), -1);
    EXPECT_EQ(RoadGetSpeedByType(nullptr, 0), 0.0);
    EXPECT_EQ(RoadGetErrorList(nullptr, nullptr), -1);
    EXPECT_EQ(roadErrMsg(nullptr, -7, "x"), -1);
    EXPECT_EQ(roadMsg(nullptr, 0, "x"), -1);
    RoadDelete(nullptr);
    RoadSetMode(nullptr, 1);
}

// Speeds are stored in m/s. The unit set on the handle is applied on the way in by the setter and
// on the way out by RoadGetSpeedByType, while RoadGetSpeedByTypeMS returns the stored number. So
// 30 km/h is stored as 30 / 3.6 = 8.333..., and 10 mph as 10 * 0.44704 = 4.4704.
TEST(RoadHandle, SpeedsByTypeFollowTheUnitAtTheTimeOfTheCall)
{
    RoadHolder h;
    tRoad *road = h.get();
    ASSERT_EQ(RoadSetSpeedByTypeUnit(road, "kmh"), 0);
    ASSERT_EQ(RoadSetSpeedByType(road, 3, 30.0), 0);
    EXPECT_DOUBLE_EQ(RoadGetSpeedByType(road, 3), 30.0);
    EXPECT_EQ(RoadGetSpeedByTypeMS(road, 3), 8.333333333333334);
    // A type outside the table is refused by the setter with -1, but the getter answers 0.0, which
    // cannot be told from a stored zero.
    EXPECT_EQ(RoadSetSpeedByType(road, 8, 1.0), -1);
    EXPECT_EQ(RoadGetSpeedByType(road, -1), 0.0);

    ASSERT_EQ(RoadSetSpeedByTypeUnit(road, "mph"), 0);
    ASSERT_EQ(RoadSetSpeedByType(road, 1, 10.0), 0);
    EXPECT_DOUBLE_EQ(RoadGetSpeedByTypeMS(road, 1), 4.4704);
    // A changed unit does not convert the stored value.
    EXPECT_DOUBLE_EQ(RoadGetSpeedByType(road, 3), 8.333333333333334 / 0.44704);

    // The unit text is matched with its case. "KMH" is accepted but brings no conversion, so 50.0
    // is stored as it is.
    ASSERT_EQ(RoadSetSpeedByTypeUnit(road, "KMH"), 0);
    ASSERT_EQ(RoadSetSpeedByType(road, 0, 50.0), 0);
    EXPECT_EQ(RoadGetSpeedByTypeMS(road, 0), 50.0);
    EXPECT_EQ(RoadSetSpeedByTypeUnit(road, ""), -1);
}

// With shared texts, two calls return the same pointer into the handle. The results must therefore
// not be freed, unlike in the default mode, and they are valid no longer than the handle's own
// text.
TEST(RoadHandle, SharedTextModeHandsOutTheHandlesOwnTexts)
{
    RoadHolder h;
    tRoad *road = h.get();
    RoadSetMode(road, 1);
    EXPECT_EQ(road->state, static_cast<unsigned>(ROAD_STATE_SHARED));
    char *a = RoadGetCountry(road);
    char *b = RoadGetCountry(road);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, road->country);
    // Mode 7 is not known and leaves the state as it was.
    RoadSetMode(road, 7);
    EXPECT_EQ(road->state, static_cast<unsigned>(ROAD_STATE_SHARED));
    RoadSetMode(road, 0);
    EXPECT_EQ(road->state, 0u);
}

TEST(RoadHandle, DirtyStateFollowsChangesFileVersionAndSaving)
{
    RoadHolder h;
    tRoad *road = h.get();
    road->fileVersion[0] = 5; // read from a 5.x file and converted
    // 2 means that nothing was edited but the file version is below 6, so saving would still
    // change the file. An edit, reported as 1, takes precedence over it.
    EXPECT_EQ(RoadIsDirty(road), 2);
    RoadSetDirty(road, 1);
    EXPECT_EQ(RoadIsDirty(road), 1);
    // Saving has to raise the major version to 6 as well as clear the flag; otherwise the old 5
    // would make the road report 2 again.
    RoadSetSaved(road);
    EXPECT_EQ(RoadIsDirty(road), 0);
    EXPECT_EQ(road->fileVersion[0], 6);
    RoadSetDefIs45(road, 1);
    EXPECT_EQ(RoadDefIs45(road), 1);
    roadUseNewFeat(road);
    EXPECT_EQ(roadRelease(road, 7, 2), 1);
    EXPECT_EQ(roadRelease(road, 6, 2), 0);
}

// roadErrMsg returns the code it was given, so a caller can report and return in one statement;
// roadAddError returns 0 once the entry is stored. Both answer -8 when the list is full, and the
// new entry is dropped: the last one stays "error 24".
TEST(RoadHandle, ErrorListHoldsTwentyFiveEntriesUntilCleared)
{
    RoadHolder h;
    tRoad *road = h.get();
    for (int i = 0; i < 25; ++i)
        ASSERT_EQ(roadErrMsg(road, -7, "error %d", i), -7);
    EXPECT_EQ(roadErrMsg(road, -7, "error 26"), -8);
    tRoadErrEntry *list = nullptr;
    ASSERT_EQ(RoadGetErrorList(road, &list), 25);
    EXPECT_STREQ(list[24].text, "error 24");
    EXPECT_EQ(list[0].code, -7);
    EXPECT_EQ(roadAddError(road, nullptr, -3), -8);

    RoadClearErrorList(road);
    EXPECT_EQ(RoadGetErrorList(road, &list), 0);
    EXPECT_EQ(list, nullptr);
    // Code 0 is no error, so the call succeeds and adds nothing.
    EXPECT_EQ(roadAddError(road, "ignored", 0), 0);
    EXPECT_EQ(roadAddError(road, nullptr, -3), 0);
    EXPECT_EQ(roadErrMsg(road, -12, "%s: link '%d' seems not to exist", "getting link", 4), -12);
    EXPECT_EQ(lastError(road), "getting link: link '4' seems not to exist");
}

TEST(RoadHandle, LongErrorTextsAreCutAtTheBuffer)
{
    RoadHolder h;
    std::string longText(3000, 'x');
    ASSERT_EQ(roadErrMsg(h.get(), -1, "%s", longText.c_str()), -1);
    // 1023 characters plus the terminating zero fill a buffer of 1024; the rest of the 3000 is
    // dropped without an error.
    EXPECT_EQ(lastError(h.get()).size(), 1023u);
}

TEST(RoadHandle, WarningListEndsWithANoticeAtItsLimit)
{
    RoadHolder h;
    tRoad *road = h.get();
    // Texts 0 to 23 take the first 24 places. The next call gets -8 and puts the notice in place
    // 24 instead of its own text, and later calls get -8 without growing the list beyond 25.
    for (int i = 0; i < 24; ++i)
        ASSERT_EQ(roadMsg(road, 0, "warning %d", i), -2);
    EXPECT_EQ(roadMsg(road, 0, "warning 24"), -8);
    EXPECT_EQ(roadMsg(road, 0, "warning 25"), -8);
    char **texts = nullptr;
    ASSERT_EQ(RoadGetMsgList(road, 0, &texts), 25);
    EXPECT_STREQ(texts[23], "warning 23");
    EXPECT_STREQ(texts[24], "Max number of warnings reached - more warnings followed");

    // For list 2 this roadMsg call returns 0 and stores nothing, whereas roadAddMsg below does
    // append to that list. Valid lists are 0 to 2, so 3 is refused.
    EXPECT_EQ(roadMsg(road, 2, "builder update - cancelled while updating link %d", 3), 0);
    EXPECT_EQ(RoadGetMsgList(road, 2, &texts), 0);
    EXPECT_EQ(roadMsg(road, 3, "x"), -1);
    EXPECT_EQ(RoadGetMsgList(road, 3, &texts), -1);
    // The limit counts per list: list 0 is full here, yet list 1 still accepts a text.
    EXPECT_EQ(roadMsg(road, 1, "other list"), -2);

    // Trace texts added directly have no limit.
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(roadAddMsg(road, 2, "trace"), -2);
    EXPECT_EQ(RoadGetMsgList(road, 2, &texts), 40);
    RoadClearMsgList(road, 0);
    EXPECT_EQ(roadMsg(road, 0, "again"), -2);
}

// The data directories are global state, not part of a road handle. TearDown therefore resets them
// with a list that holds just the terminator, so that no later test searches a deleted scratch
// directory.
class RoadDataDirsTest : public ::testing::Test {
protected:
    fs::path base;

    void SetUp() override
    {
        base = vqtest::ScratchDir();
        fs::create_directories(base / "one");
        fs::create_directories(base / "two");
        std::ofstream(base / "two" / "net.rd5") << "x";
    }
    void TearDown() override
    {
        const char *none[] = {nullptr};
        RoadSetDataDirectories(none);
        fs::remove_all(base);
    }
};

TEST_F(RoadDataDirsTest, RelativeNameIsFoundInTheFirstDirectoryHoldingIt)
{
    std::string one = (base / "one").string(), two = (base / "two").string();
    // The list ends at the null pointer, not at an empty text. Empty entries are skipped and the
    // others move up, so "one" and "two" land at 0 and 1 with a null after them.
    const char *dirs[] = {"", one.c_str(), "", two.c_str(), nullptr};
    RoadSetDataDirectories(dirs);
    // This must stop the test on failure, because comparing a null char pointer with a std::string
    // below would be undefined.
    ASSERT_NE(RoadDataDirs[0], nullptr);
    EXPECT_EQ(RoadDataDirs[0], one);
    EXPECT_EQ(RoadDataDirs[1], two);
    EXPECT_EQ(RoadDataDirs[2], nullptr);

    char *found = nullptr;
    ASSERT_EQ(RoadCheckPath("net.rd5", &found), 1);
    EXPECT_EQ(std::string(found), two + "/net.rd5");
    free(found);

    // A failed search sets the output to null, which also replaces the pointer freed just above.
    EXPECT_EQ(RoadCheckPath("missing.rd5", &found), 0);
    EXPECT_EQ(found, nullptr);
    std::string absMissing = (base / "none.rd5").string();
    EXPECT_EQ(RoadCheckPath(absMissing.c_str(), &found), 0);
    EXPECT_EQ(found, nullptr);
    // An absolute name comes back unchanged, with no data directory put before it.
    std::string absPresent = (base / "two" / "net.rd5").string();
    ASSERT_EQ(RoadCheckPath(absPresent.c_str(), &found), 1);
    EXPECT_EQ(std::string(found), absPresent);
    free(found);
}

TEST_F(RoadDataDirsTest, JoinedNameThatWouldBeCutIsNotTried)
{
    // A directory whose joined name with "net.rd5" is exactly 1023 characters long: a join cut
    // at that length turns any longer name that begins with "net.rd5" into this file's name.
    fs::path dir = base;
    // Each pass adds a separator and 199 characters, keeping every component below common name
    // limits. A base of 40 characters grows to 840; then 174 times 'e' and a separator give 1015.
    // The join adds 1 + 7 characters and reaches 1023.
    while (dir.string().size() + 200 < 1015)
        dir /= std::string(199, 'd');
    dir /= std::string(1015 - dir.string().size() - 1, 'e');
    ASSERT_EQ(dir.string().size(), 1015u);
    fs::create_directories(dir);
    std::ofstream(dir / "net.rd5") << "x";
    ASSERT_TRUE(fs::exists(dir / "net.rd5"));

    std::string dirText = dir.string();
    const char *dirs[] = {dirText.c_str(), nullptr};
    RoadSetDataDirectories(dirs);
    char *found = nullptr;
    EXPECT_EQ(RoadCheckPath("net.rd5", &found), 1);
    free(found);
    found = nullptr;
    // The joined name would need 1015 + 1 + 23 = 1039 characters, so it has to count as not found.
    EXPECT_EQ(RoadCheckPath("net.rd5.other-file-name", &found), 0);
    EXPECT_EQ(found, nullptr);
}

// A null texture means the text is expected to be read as a colour. With a texture, the colour
// parts are expected at -1, meaning unset, and alpha at 1.
struct MaterialCase {
    const char *text;
    float r, g, b, a;
    const char *texture;
};

TEST(RoadMaterial, TextGivesColourNamedColourOrTexture)
{
    // Three or four numbers make a colour, with alpha 1 if it is missing. Colour names are matched
    // with their case, so "Grey" becomes a texture name, and so does "0.1,0.2" with two numbers.
    const MaterialCase cases[] = {
        {"0.1,0.2,0.3", 0.1f, 0.2f, 0.3f, 1.0f, nullptr},
        {"0.1,0.2,0.3,0.4", 0.1f, 0.2f, 0.3f, 0.4f, nullptr},
        {"grey", 0.5f, 0.5f, 0.5f, 1.0f, nullptr},
        {"magenta", 1, 0, 1, 1, nullptr},
        {"0.1,0.2", -1, -1, -1, 1, "0.1,0.2"},
        {"Textures/Asphalt.jpg", -1, -1, -1, 1, "Textures/Asphalt.jpg"},
        {"Grey", -1, -1, -1, 1, "Grey"},
    };
    for (const MaterialCase &c : cases) {
        SCOPED_TRACE(c.text);
        tRoadMaterial m{};
        // A texture is set first so that the second call has something to clear: a colour must
        // leave no texture name, unit or size from the earlier material.
        roadSetMaterial(&m, "Textures/Old.png", 2.0, 3.0);
        roadSetMaterial(&m, c.text, 4.0, 5.0);
        EXPECT_STREQ(m.material, c.text);
        EXPECT_FLOAT_EQ(m.red, c.r);
        EXPECT_FLOAT_EQ(m.green, c.g);
        EXPECT_FLOAT_EQ(m.blue, c.b);
        EXPECT_FLOAT_EQ(m.alpha, c.a);
        if (c.texture) {
            EXPECT_STREQ(m.textureFile, c.texture);
            EXPECT_STREQ(m.unit, "m");
            EXPECT_FLOAT_EQ(m.texU, 4.0f);
        } else {
            EXPECT_EQ(m.textureFile, nullptr);
            EXPECT_EQ(m.unit, nullptr);
            EXPECT_FLOAT_EQ(m.texU, 0.0f);
        }
        roadSetMaterial(&m, "", 1, 1);
        EXPECT_EQ(m.material, nullptr);
        EXPECT_EQ(m.textureFile, nullptr);
        EXPECT_FLOAT_EQ(m.red, -1.0f);
        EXPECT_FLOAT_EQ(m.texV, 0.0f);
    }
}

TEST(RoadText, CopyIntoSlotRespectsOwnership)
{
    char *slot = nullptr;
    roadCpyStr("abc", &slot, 1);
    EXPECT_STREQ(slot, "abc");
    char *before = slot;
    // Copying an equal text keeps the existing block, so pointers to it stay valid.
    roadCpyStr("abc", &slot, 1);
    EXPECT_EQ(slot, before);
    roadCpyStr("xyz", &slot, 1);
    EXPECT_STREQ(slot, "xyz");
    roadCpyStr(nullptr, &slot, 1);
    EXPECT_EQ(slot, nullptr);

    // This text lives on the stack. If the slot were treated as owned, clearing or replacing it
    // would free memory that never came from the heap.
    char shared[] = "keep";
    char *notOwned = shared;
    roadCpyStr("other", &notOwned, 0);
    EXPECT_EQ(notOwned, shared); // a slot that is not owned keeps its text
    roadCpyStr("", &notOwned, 0);
    EXPECT_EQ(notOwned, nullptr);
    roadCpyStr("abc", nullptr, 1);
}

// Each step rotates the hash left by 7 and then XORs in the next byte. In the wrap-around case
// 0xff is turned by 35 bits, which equals 3, giving 0x7f8; the five bytes of 1 give 0x10204081,
// and the XOR of both is 0x10204779. The byte must be taken as unsigned, or 0xff would bring in
// extra high bits.
TEST(RoadText, HashRotatesSevenBitsPerByteWithinThirtyTwoBits)
{
    EXPECT_EQ(roadHashFcn(""), 0u);
    EXPECT_EQ(roadHashFcn("A"), 65u);
    EXPECT_EQ(roadHashFcn("AB"), 66u ^ (65u << 7));
    // The first byte wraps around after five rotations.
    EXPECT_EQ(roadHashFcn("\xff\x01\x01\x01\x01\x01"), 0x10204779u);
    EXPECT_EQ(roadHashFcn("Velmotra"), 3713052167u);
}

TEST(RoadMemory, WrappersRefuseNegativeAndOverflowingSizes)
{
    void *p = roadMemCalloc(4, 8);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(static_cast<char *>(p)[31], 0);
    EXPECT_EQ(roadMemAlloc(-1, 8), nullptr);
    EXPECT_EQ(roadMemCalloc(8, -1), nullptr);
    // 65536 x 65537 wraps to 65536 in 32-bit arithmetic; the true product is refused.
    EXPECT_EQ(roadMemCalloc(65536, 65537), nullptr);
    EXPECT_EQ(roadMemAlloc(INT32_MAX, INT32_MAX), nullptr);
    EXPECT_EQ(roadMemRealloc(p, -2, 8), nullptr); // old block stays valid
    // The arguments are old count, new count and element size: the block grows from 32 to 64
    // bytes, and the added part must be zero, which the last byte checks.
    p = roadMemRecalloc(p, 4, 8, 8);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(static_cast<char *>(p)[63], 0);
    // A refused size leaves the old block alone, so p can still be passed to the next call.
    EXPECT_EQ(roadMemRecalloc(p, 8, INT32_MAX, INT32_MAX), nullptr);
    EXPECT_EQ(roadMemRealloc(p, 0, 8), nullptr); // frees the block

    int capacity = 2;
    void *block = roadMemCalloc(capacity, sizeof(double));
    EXPECT_EQ(roadMemCheckAndRealloc(&block, 1, &capacity, sizeof(double)), block);
    EXPECT_EQ(capacity, 2);
    // The capacity grows in powers of two, here 2, 4, 8, 16, where 16 is the first that holds 9
    // elements. It is written back through the pointer together with the moved block.
    ASSERT_NE(roadMemCheckAndRealloc(&block, 9, &capacity, sizeof(double)), nullptr);
    EXPECT_EQ(capacity, 16);
    // Failure differs from roadMemRealloc: the caller's pointer becomes null and the capacity 0,
    // so the two still agree and the old contents can no longer be reached through them.
    EXPECT_EQ(roadMemCheckAndRealloc(&block, INT32_MAX - 1, &capacity, 1 << 20), nullptr);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(capacity, 0);
}

} // namespace
