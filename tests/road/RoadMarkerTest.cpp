// Marker types and markers: format parsing with its limits, the type table limit, adding,
// reading, changing, reversing and deleting markers, user markers from parameter blocks and text.
#include "RoadTestNet.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The expected layout of one format: the block size in bytes, the number of entries, and the byte
// offset of each entry. Formats have at most three entries here, and unused offsets stay zero and
// are not compared.
struct FormatCase {
    const char *format;
    int size;
    int nEntries;
    int offsets[3];
};

// A number after a letter repeats that letter, and blanks are skipped. In "c3d" the three
// characters form one entry at 0 and the double is aligned up from 3 to 8, giving 16 bytes. In
// "x3i" the padding makes no entry of its own, and the integer follows directly at 3, so the block
// ends at 7. The tab in "\ti2f" is skipped too: two integers fill 0 to 7 and the float sits at 8.
TEST(RoadMarkerType, FormatsGiveOffsetsAndBlockSizes)
{
    RoadHolder h;
    const FormatCase cases[] = {
        {"i d", 16, 2, {0, 8}},     {"c3d", 16, 2, {0, 8}},   {"x3i", 7, 1, {3}},
        {"dds", 24, 3, {0, 8, 16}}, {"\ti2f", 12, 2, {0, 8}}, {"", 0, 0, {}},
    };
    int n = 0;
    for (const FormatCase &c : cases) {
        // Each format gets a name of its own, because a known name with a different format would
        // be refused.
        std::string name = "Fmt" + std::to_string(n++);
        int idx = RoadAddMarkerType(h.get(), name.c_str(), c.format);
        // A new road already holds types 0 to 6, so 7 is the first index a caller can get.
        ASSERT_GE(idx, 7) << c.format;
        const tRoadMarkerTypeInfo *info = RoadGetMarkerTypeInfoByName(h.get(), name.c_str());
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->index, idx);
        EXPECT_EQ(info->size, c.size) << c.format;
        ASSERT_EQ(info->nEntries, c.nEntries) << c.format;
        for (int k = 0; k < c.nEntries; ++k)
            EXPECT_EQ(info->entries[k].offset, c.offsets[k]) << c.format << " entry " << k;
        EXPECT_STREQ(RoadGetMarkerName(h.get(), idx), name.c_str());
    }
    // "Fmt0" took index 7, so the second case, "Fmt1", has 8. An unknown name gives an error code,
    // while an index past the table gives a null pointer.
    EXPECT_EQ(RoadGetMarkerType(h.get(), "Fmt1"), 8);
    EXPECT_EQ(RoadGetMarkerType(h.get(), "none"), -18);
    EXPECT_EQ(RoadGetMarkerName(h.get(), 40), nullptr);
}

TEST(RoadMarkerType, RegistrationRefusesConflictsAndOverfullFormats)
{
    RoadHolder h;
    tRoad *road = h.get();
    // Registering a known name with its own format is no error and returns the existing index,
    // here 0. The same name with another format is refused, since stored markers depend on the
    // layout.
    EXPECT_EQ(RoadAddMarkerType(road, "DrvSpeed", "ds"), 0);
    EXPECT_EQ(RoadAddMarkerType(road, "DrvSpeed", "d"), -18);
    EXPECT_EQ(RoadAddMarkerType(road, "", "d"), -18);
    EXPECT_EQ(RoadAddMarkerType(road, nullptr, "d"), -18);
    // The limit of 32 applies to values, not letters: 33 single integers are too many, while "i32"
    // just fits and takes 32 * 4 = 128 bytes.
    EXPECT_EQ(RoadAddMarkerType(road, "Many", std::string(33, 'i').c_str()), -18);
    EXPECT_GE(RoadAddMarkerType(road, "Thirty2", "i32"), 7);
    EXPECT_EQ(RoadGetMarkerTypeInfoByName(road, "Thirty2")->size, 128);
    EXPECT_EQ(RoadAddMarkerType(road, "Split", "i16d16i"), -18); // 33 values in all
}

TEST(RoadMarkerType, CountsInAFormatCannotWrapPastTheLimits)
{
    RoadHolder h;
    tRoad *road = h.get();
    // Counts that wrap a 32-bit integer to 1 or to a negative number, a zero count that
    // would place an entry outside its block, and padding beyond the 16-bit offsets.
    const char *hostile[] = {"i4294967297", "d2147483649", "s18446744073709551617",   "i0", "x70000i",
                             "x65535d",     "c65536",      "i99999999999999999999999"};
    for (const char *format : hostile)
        EXPECT_EQ(RoadAddMarkerType(road, "Hostile", format), -18) << format;
    // A refused format must leave no entry behind. That is also why the loop can use one name
    // throughout without running into a name conflict.
    EXPECT_EQ(road->nMarkerTypes, 7);
    // Large padding is allowed as long as the block stays in range: 65000 + 4 = 65004 bytes.
    EXPECT_GE(RoadAddMarkerType(road, "Padded", "x65000i"), 7);
    EXPECT_EQ(RoadGetMarkerTypeInfoByName(road, "Padded")->size, 65004);
}

TEST(RoadMarkerType, TableTakesSeventeenTypesInAll)
{
    RoadHolder h;
    tRoad *road = h.get();
    // Ten more types take the indices 7 to 16 and fill the table.
    for (int i = 7; i < 17; ++i)
        ASSERT_EQ(RoadAddMarkerType(road, ("User" + std::to_string(i)).c_str(), "d"), i);
    // The limit is a rule of its own and not the size of the array: there is room for 32 entries,
    // yet the eighteenth type is refused.
    EXPECT_EQ(road->markerTypeCapacity, 32);
    EXPECT_EQ(RoadAddMarkerType(road, "User17", "d"), -18);
    // Known names are still answered when the table is full, so the lookup has to come before the
    // check of the limit.
    EXPECT_EQ(RoadAddMarkerType(road, "User9", "d"), 9);
    EXPECT_EQ(RoadAddMarkerType(road, "EnvWind", "dds"), 3);
}

// Gives each test a fresh road with one link attached. The member order matters: road is
// initialised from h, so h must be declared first, and net is destroyed before the road's holder.
class RoadMarkerTest : public ::testing::Test {
protected:
    RoadHolder h;
    tRoad *road = h.get();
    TestLink net;
    void SetUp() override { net.attach(road); }
    // Markers are kept in the list of the link's reference line, including those that are added
    // with the link's id.
    tRoadItemList *markers() { return &net.line.items[ROAD_ITEMS_MARKER]; }
};

// Follows one speed marker from the public record to the stored one and back. The stored speed is
// 36 / 3.6 = 10 m/s, and reading multiplies again to give 36 in the marker's own unit.
TEST_F(RoadMarkerTest, SpeedMarkerOnALinkKeepsKmhAsMetresPerSecond)
{
    tRoadMarkerDrvSpeed in{};
    in.s0 = 10;
    in.s1 = 40;
    in.t = -1.5;
    in.s0Ref = 0;
    in.s1Ref = 1;
    in.tRef = -1;
    in.flag = 3;
    in.direction = 1;
    in.speed = 36;
    // The record has non-const string members, so literals need the cast. This relies on adding
    // only reading them.
    in.unit = const_cast<char *>("kmh");
    in.options = const_cast<char *>("urban");
    int id = RoadAddMarker(road, net.link.id, ROAD_OBJ_MARKER_DRVSPEED, &in);
    ASSERT_GE(id, 0);
    EXPECT_EQ(RoadGetObjectType(road, id), ROAD_OBJ_MARKER_DRVSPEED);
    // The link was passed as parent, but the marker ends up under the link's line.
    EXPECT_EQ(RoadGetParentObjectId(road, id, nullptr), net.line.id);
    ASSERT_EQ(markers()->count, 1);
    auto *m = reinterpret_cast<tRoadMarker *>(markers()->items[0]);
    double stored;
    // The parameters are an untyped byte block, so the value is copied out instead of being read
    // through a cast pointer.
    memcpy(&stored, m->params, sizeof(stored));
    EXPECT_DOUBLE_EQ(stored, 10.0);
    EXPECT_EQ(m->flags, static_cast<unsigned>(ROAD_MARKERF_RANGE | ROAD_MARKERF_FLAG));
    EXPECT_EQ(m->h.sMin, 10.0);
    EXPECT_EQ(m->h.objId, id);

    tRoadMarkerDrvSpeed out{};
    ASSERT_EQ(RoadGetMarker(road, id, &out), 0);
    EXPECT_DOUBLE_EQ(out.speed, 36.0);
    EXPECT_STREQ(out.unit, "kmh");
    EXPECT_STREQ(out.options, "urban");
    // The flag went in as 3 but is kept as a single bit, so it comes back as 1.
    EXPECT_EQ(out.flag, 1);
    EXPECT_EQ(out.s1Ref, 1);
    EXPECT_EQ(out.t, -1.5);
    // Strings from a read are allocated for the caller, who must free each of them.
    free(out.unit);
    free(out.options);

    in.unit = const_cast<char *>("KMH");
    in.options = nullptr;
    ASSERT_EQ(RoadSetMarker(road, id, &in), 0);
    // The record still holds the two freed pointers, so the read has to overwrite both. Options
    // must become null here, because setting a speed marker without options drops the stored text.
    ASSERT_EQ(RoadGetMarker(road, id, &out), 0);
    EXPECT_EQ(out.speed, 36.0);
    EXPECT_EQ(out.options, nullptr);
    free(out.unit);
}

// Stop, command and trigger markers each use a record of their own. The last two have no lateral
// position in their records, so it is derived from the direction.
TEST_F(RoadMarkerTest, PointAndManeuverMarkersStandBesideTheRoad)
{
    tRoadMarkerDrvPoint stop{};
    stop.s = 55;
    stop.t = 0.5;
    stop.tRef = 2;
    stop.direction = -1;
    stop.value = 2.5;
    int stopId = RoadAddMarker(road, net.line.id, ROAD_OBJ_MARKER_DRVSTOP, &stop);
    ASSERT_GE(stopId, 0);
    tRoadMarkerDrivMan cmd{};
    cmd.s = 20;
    cmd.direction = 1;
    cmd.text = const_cast<char *>("DVA: Driver.Gas = 0");
    int cmdId = RoadAddMarker(road, net.link.id, ROAD_OBJ_MARKER_DMCMD, &cmd);
    tRoadMarkerDrivManTrigger trig{};
    trig.s = 5;
    trig.direction = -1;
    trig.param1 = 11;
    trig.param2 = 22;
    int trigId = RoadAddMarker(road, net.link.id, ROAD_OBJ_MARKER_DMTRIGGER, &trig);
    ASSERT_GE(trigId, 0);

    // The marker list stays sorted by start.
    ASSERT_EQ(markers()->count, 3);
    // Added at 55, 20 and 5, the markers are listed as 5, 20, 55, so the one added last comes
    // first.
    EXPECT_EQ(markers()->items[0]->objId, trigId);
    EXPECT_EQ(markers()->items[2]->objId, stopId);
    auto *cmdRec = static_cast<tRoadMarker *>(roadGetObject(road, cmdId, nullptr));
    // Direction 1 puts the marker half a metre to the right, at t = -0.5 from reference -1.
    // Direction -1 mirrors both values to 0.5 and 1.
    EXPECT_EQ(cmdRec->t, -0.5);
    EXPECT_EQ(cmdRec->tRef, -1);
    auto *trigRec = static_cast<tRoadMarker *>(roadGetObject(road, trigId, nullptr));
    EXPECT_EQ(trigRec->t, 0.5);
    EXPECT_EQ(trigRec->tRef, 1);

    tRoadMarkerDrvPoint p{};
    ASSERT_EQ(RoadGetMarker(road, stopId, &p), 0);
    EXPECT_EQ(p.value, 2.5);
    EXPECT_EQ(p.direction, -1);
    tRoadMarkerDrivMan c{};
    ASSERT_EQ(RoadGetMarker(road, cmdId, &c), 0);
    EXPECT_STREQ(c.text, "DVA: Driver.Gas = 0");
    // The text is a copy of its own, so freeing it touches neither the caller's string nor the
    // stored marker.
    EXPECT_NE(c.text, cmd.text);
    free(c.text);
    tRoadMarkerDrivManTrigger t{};
    ASSERT_EQ(RoadGetMarker(road, trigId, &t), 0);
    EXPECT_EQ(t.param1, 11);
    EXPECT_EQ(t.param2, 22);

    // Setting without a text keeps the old one.
    cmd.text = nullptr;
    cmd.s = 21;
    ASSERT_EQ(RoadSetMarker(road, cmdId, &cmd), 0);
    ASSERT_EQ(RoadGetMarker(road, cmdId, &c), 0);
    EXPECT_STREQ(c.text, "DVA: Driver.Gas = 0");
    EXPECT_EQ(c.s, 21.0);
    free(c.text);
}

// A wind marker's direction only selects the side of the road. It is stored as a lateral position
// with direction 0, and reading works it out again from there.
TEST_F(RoadMarkerTest, WindMarkerSideAndDegrees)
{
    tRoadMarkerEnvWind wind{};
    wind.s0 = 0;
    wind.s1 = 80;
    wind.direction = 1;
    wind.speed = 72;
    wind.angle = 90;
    wind.unit = const_cast<char *>("kmh");
    wind.options = const_cast<char *>("gusty");
    int right = RoadAddMarker(road, net.link.id, ROAD_OBJ_MARKER_ENVWIND, &wind);
    // Direction 0 counts as the left side and therefore reads back as -1, not as 0.
    wind.direction = 0;
    wind.unit = nullptr;
    wind.options = nullptr;
    int left = RoadAddMarker(road, net.link.id, ROAD_OBJ_MARKER_ENVWIND, &wind);
    ASSERT_GE(left, 0);
    auto *rec = static_cast<tRoadMarker *>(roadGetObject(road, right, nullptr));
    EXPECT_EQ(rec->t, -0.5);
    EXPECT_EQ(rec->direction, 0);
    double angle;
    // The wind block has the format "dds", so the angle is the second double, at byte 8. It is
    // stored in radians, and 90 degrees become pi / 2.
    memcpy(&angle, static_cast<char *>(rec->params) + 8, sizeof(angle));
    EXPECT_DOUBLE_EQ(angle, M_PI / 2);

    tRoadMarkerEnvWind out{};
    ASSERT_EQ(RoadGetMarker(road, right, &out), 0);
    EXPECT_EQ(out.direction, 1);
    EXPECT_DOUBLE_EQ(out.speed, 72.0);
    EXPECT_DOUBLE_EQ(out.angle, 90.0);
    free(out.unit);
    free(out.options);
    ASSERT_EQ(RoadGetMarker(road, left, &out), 0);
    EXPECT_EQ(out.direction, -1);
    // Without a unit the speed is passed through unchanged in both directions.
    EXPECT_EQ(out.speed, 72.0);
    EXPECT_EQ(out.unit, nullptr);
    EXPECT_EQ(out.options, nullptr);

    // A change without options keeps the wind marker's own (a speed marker's would go).
    wind.direction = 1;
    wind.speed = 10;
    ASSERT_EQ(RoadSetMarker(road, right, &wind), 0);
    ASSERT_EQ(RoadGetMarker(road, right, &out), 0);
    EXPECT_STREQ(out.options, "gusty");
    EXPECT_EQ(out.speed, 10.0);
    free(out.options);
}

TEST_F(RoadMarkerTest, AddRefusesUnknownTypesAndParents)
{
    tRoadMarkerDrvPoint stop{};
    EXPECT_EQ(RoadAddMarker(road, net.laneL.id, ROAD_OBJ_MARKER_DRVSTOP, &stop), -1);
    EXPECT_EQ(lastError(road), "Adding marker: invalid parent type 101");
    EXPECT_EQ(RoadAddMarker(road, net.link.id, 399, &stop), -1);
    EXPECT_EQ(lastError(road), "Adding marker: unknown marker type 399");
    EXPECT_EQ(RoadAddMarker(road, net.link.id, 403, &stop), -1);
    EXPECT_EQ(RoadAddMarker(road, 999, ROAD_OBJ_MARKER_DRVSTOP, &stop), -1);
    EXPECT_EQ(lastError(road), "Adding marker: invalid object id '999'");
    // Reading and setting check the object's type first, so the id of a link is refused and the
    // record is not used.
    EXPECT_EQ(RoadGetMarker(road, net.link.id, &stop), -1);
    EXPECT_EQ(RoadSetMarker(road, net.link.id, &stop), -1);
    EXPECT_EQ(roadAddMarker(road, net.link.id, ROAD_OBJ_MARKER_DRVSTOP, &stop, net.ls.id), -1);
    // None of the refused calls may leave a partly built marker in the list.
    EXPECT_EQ(markers()->count, 0);
}

// In mode 0 the parameters are a binary block laid out by the registered format, so the type must
// exist before the marker is added.
TEST_F(RoadMarkerTest, UserMarkerTravelsAsABlockInModeZero)
{
    ASSERT_EQ(RoadAddMarkerType(road, "Gate", "dsi"), 7);
    // Must match "dsi" member by member: the double at 0, the string pointer at 8 and the integer
    // at 16, with eight-byte pointers.
    struct Block {
        double width;
        const char *label;
        int lane;
    } block = {3.5, "north", 2};
    tRoadMarkerUser in{};
    in.s0 = 30;
    in.s1 = 31;
    in.direction = 1;
    in.name = const_cast<char *>("Gate");
    in.params = &block;
    int id = RoadAddMarker(road, net.link.id, ROAD_OBJ_MARKER_USER, &in);
    ASSERT_GE(id, 0);
    in.name = const_cast<char *>("NoSuchType");
    EXPECT_EQ(RoadAddMarker(road, net.link.id, ROAD_OBJ_MARKER_USER, &in), -1);

    tRoadMarkerUser out{};
    ASSERT_EQ(RoadGetMarker(road, id, &out), 0);
    EXPECT_STREQ(out.name, "Gate");
    auto *got = static_cast<Block *>(out.params);
    EXPECT_EQ(got->width, 3.5);
    EXPECT_STREQ(got->label, "north");
    EXPECT_NE(got->label, block.label);
    EXPECT_EQ(got->lane, 2);
    // The label's pointer lives inside the block, so it must be freed before the block itself.
    free(const_cast<char *>(got->label));
    free(out.params);
    free(out.name);

    ASSERT_EQ(RoadAddMarkerType(road, "Other", "d"), 8);
    in.name = const_cast<char *>("Other");
    // "Other" is a valid type, but a marker keeps the one it was created with, since its stored
    // block has that layout.
    EXPECT_EQ(RoadSetMarker(road, id, &in), -18);
    char **msgs = nullptr;
    ASSERT_EQ(RoadGetMsgList(road, 0, &msgs), 1);
    EXPECT_STREQ(msgs[0], "Setting marker -  it is not allowed to change the marker type");
}

TEST_F(RoadMarkerTest, UserMarkerTextDefinesItsTypeInSharedTextMode)
{
    // In mode 1 the parameters are text instead of a block, and the type is derived from that
    // text, so no registration is needed beforehand.
    RoadSetMode(road, 1);
    tRoadMarkerUser in{};
    in.s0 = 12;
    in.s1 = 14;
    in.name = const_cast<char *>("Note");
    in.direction = -1;
    in.params = const_cast<char *>("1.5 abc; \"two words\"\n2 \"say \\\"hi\\\"\"");
    int id = RoadAddMarker(road, net.line.id, ROAD_OBJ_MARKER_USER, &in);
    ASSERT_GE(id, 0);
    const tRoadMarkerTypeInfo *info = RoadGetMarkerTypeInfoByName(road, "Note");
    ASSERT_NE(info, nullptr);
    // Each number becomes a d and anything else an S. Blanks, line breaks and the semicolon
    // separate values, while quotes hold "two words" together as one.
    EXPECT_STREQ(info->format, "dSSdS");

    tRoadMarkerUser out{};
    ASSERT_EQ(RoadGetMarker(road, id, &out), 0);
    EXPECT_STREQ(out.name, "Note");
    EXPECT_STREQ(static_cast<char *>(out.params), "1.5\n\"abc\"\n\"two words\"\n2\n\"say \\\"hi\\\"\"");
    // The text handed out reads back to the same values.
    std::string again = static_cast<char *>(out.params);
    // The text was copied into a string first, so the input does not point into memory the road
    // handed out.
    in.params = const_cast<char *>(again.c_str());
    ASSERT_EQ(RoadSetMarker(road, id, &in), 0);
    auto *m = static_cast<tRoadMarker *>(roadGetObject(road, id, nullptr));
    char *last;
    // Every value takes eight bytes, so the fifth begins at 4 * 8 = 32. The stored string has its
    // outer quotes and backslashes removed.
    memcpy(&last, static_cast<char *>(m->params) + 32, sizeof(last));
    EXPECT_STREQ(last, "say \"hi\"");

    // A text of another shape would change the type.
    in.params = const_cast<char *>("1 2");
    // "1 2" yields the format "dd", which conflicts with the "dSSdS" already registered as "Note".
    EXPECT_EQ(RoadSetMarker(road, id, &in), -1);
    char **msgs = nullptr;
    int n = RoadGetMsgList(road, 0, &msgs);
    ASSERT_GE(n, 1);
    EXPECT_STREQ(msgs[n - 1], "Adding/Setting user marker - failed to define new type 'Note' with format 'dd'");
}

// Forty numbers exceed the 32 values a type can have. The first 31 become doubles, and the last
// slot takes the rest of the text as one string, so nothing is lost.
TEST_F(RoadMarkerTest, UserMarkerTextEndsInOneValueAtTheSlotLimit)
{
    RoadSetMode(road, 1);
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += std::to_string(i) + " ";
    tRoadMarkerUser in{};
    in.name = const_cast<char *>("Long");
    in.params = const_cast<char *>(text.c_str());
    int id = RoadAddMarker(road, net.line.id, ROAD_OBJ_MARKER_USER, &in);
    ASSERT_GE(id, 0);
    const tRoadMarkerTypeInfo *info = RoadGetMarkerTypeInfoByName(road, "Long");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->nEntries, 32);
    EXPECT_EQ(info->format[31], 'S');
    auto *m = static_cast<tRoadMarker *>(roadGetObject(road, id, nullptr));
    char *rest;
    // Slot 31 starts at 31 * 8 = 248 and holds everything from the number 31 on, with the trailing
    // blank kept.
    memcpy(&rest, static_cast<char *>(m->params) + 31 * 8, sizeof(rest));
    EXPECT_STREQ(rest, "31 32 33 34 35 36 37 38 39 ");
}

TEST_F(RoadMarkerTest, ReversalTurnsDirectionReferencesAndEnds)
{
    tRoadMarkerDrvSpeed in{};
    in.s0 = 10;
    in.s1 = 40;
    in.t = 2;
    in.s0Ref = 0;
    in.s1Ref = 3;
    in.tRef = 4;
    in.direction = 1;
    int id = RoadAddMarker(road, net.line.id, ROAD_OBJ_MARKER_DRVSPEED, &in);
    ASSERT_GE(id, 0);
    // Adding may already have marked the marker for update. Clearing the flags makes sure that the
    // check below sees the mark set by the reversal.
    roadGetObjEntry(road, id)->flags = 0;
    ASSERT_EQ(roadReverseMarkerDef(road, &net.line), 0);
    tRoadMarkerDrvSpeed out{};
    ASSERT_EQ(RoadGetMarker(road, id, &out), 0);
    EXPECT_EQ(out.direction, -1);
    // The two ends trade places but keep their positions: 10 and 40 become 40 and 10, with no
    // conversion by the length of the line.
    EXPECT_EQ(out.s0, 40);
    EXPECT_EQ(out.s1, 10);
    // Each end keeps its own code, mirrored: the end at 40 from the end-side junction entry now
    // counts from the start-side one.
    EXPECT_EQ(out.s0Ref, 2);
    // Codes are mirrored in pairs, 0 with 1 and 2 with 3. The old start had code 0 and is now the
    // end, so it reads 1.
    EXPECT_EQ(out.s1Ref, 1);
    // The lateral side flips as well, so both the reference and the offset change sign.
    EXPECT_EQ(out.tRef, -4);
    EXPECT_EQ(out.t, -2);
    EXPECT_TRUE(roadObjectNeedsUpdate(roadGetObjEntry(road, id)));
    // The walk goes on to the link the line belongs to.
    EXPECT_TRUE(roadObjectNeedsUpdate(roadGetObjEntry(road, net.link.id)));
}

TEST_F(RoadMarkerTest, DeletionReleasesMarkersAndTheirObjects)
{
    tRoadMarkerDrivMan jump{};
    jump.text = const_cast<char *>("Label1");
    // Both jumps start at 0 with the same text and are still two separate markers, as equal ones
    // are not merged.
    int a = RoadAddMarker(road, net.link.id, ROAD_OBJ_MARKER_DMJUMP, &jump);
    int b = RoadAddMarker(road, net.link.id, ROAD_OBJ_MARKER_DMJUMP, &jump);
    ASSERT_GE(b, 0);
    int count = RoadGetObjectCount(road);
    RoadDeleteMarker(road, a);
    // The marker has to leave the object table as well as the line's list, so both counts are
    // checked.
    EXPECT_EQ(RoadGetObjectCount(road), count - 1);
    EXPECT_EQ(markers()->count, 1);
    RoadDeleteMarker(road, net.link.id); // not a marker: ignored
    EXPECT_EQ(RoadGetObjectType(road, net.link.id), ROAD_OBJ_LINK);
    roadDeleteMarkerList(road, markers());
    EXPECT_EQ(markers()->count, 0);
    // Emptying the list also releases the ids, so the type of b can no longer be found.
    EXPECT_EQ(RoadGetObjectType(road, b), -1);
}

} // namespace
