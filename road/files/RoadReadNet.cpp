// RoadReadNet.cpp - the network keys of a road file: junctions (current and 5.x form) with their
// arms and reference lines, links with their end points, reference-line segments, lane
// sections, lanes with width tables, lateral offsets and height profiles.
#include "RoadFileInternal.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace roadfile;

namespace {

// Tolerance for start positions, for a line length taken as zero and for the whole-numbered mode
// of 5.x file segments.
constexpr double eps = 1e-9;
constexpr int maxArms5x = ROAD_MAX_JARMS;
// A link of a file is at most 1000 km long: far beyond any road, and the lookup boxes of the
// builder are sampled along the whole line.
constexpr double maxLineLength = 1e6;
constexpr double maxTurnAngle = 3600.0; // ten full circles

const char *prefixOf(const tRoad *road)
{
    return RoadGetErrorMsgPrefix(road);
}

// Speed type of a key's first word; 7 (none) when missing.
int speedTypeOf(tInfos *inf, const std::string &key)
{
    const char *text = strOf(inf, key);
    if (!text)
        return 7;
    Values v(text);
    char *word = nullptr;
    // The word is a copy that must be freed on both paths. Type 7 also stands for a text from
    // which no word can be read.
    int type = v.str(&word) == 0 && word ? RoadSpeedStr2Type(word) : 7;
    free(word);
    return type;
}

// Optional number: true and the default when missing, false when present and no number.
bool optNumber(tInfos *inf, const std::string &key, double def, double *out)
{
    *out = def;
    const char *text = strOf(inf, key);
    // The default is already in place when the text is looked up, so a missing key succeeds with
    // it. A text that is no number gives false, which the callers treat as a failure of the whole
    // junction or link.
    return !text || Values(text).dbl(out);
}

// The material text of a key (null when missing or empty); the handle keeps it.
char *materialOf(tInfos *inf, const std::string &key)
{
    const char *text = strOf(inf, key);
    return text && text[0] ? const_cast<char *>(text) : nullptr;
}

// Called after table() has refused a key: one that is absent stays silent, as it is optional,
// while one that is present but unusable is told.
void badTable(tRoad *road, tInfos *inf, const std::string &key)
{
    if (has(inf, key))
        roadMsg(road, 0, "reading '%.200s': not a table of numbers - ignored", key.c_str());
}

int junctionFailed(tRoad *road, const std::string &key)
{
    return roadErrMsg(road, -13, "read junction '%.200s' failed", key.c_str());
}

// Adds the arms of a current junction; the ids of the arms at the main-arm indexes out.
void readArms(tRoad *road, tInfos *inf, const std::string &J, int juncId, const int main[2], int armIds[2], bool *ok)
{
    // The caller sets ok to true and armIds to -1 beforehand. This function only ever turns ok to
    // false, and an id stays -1 when no accepted arm has the main-arm index.
    for (int k = 0;; ++k) {
        std::string A = J + fmt(".Arm.%d", k);
        const char *text = strOf(inf, A);
        if (!text) {
            // A missing number is the normal end of the list. A key that exists but has no plain
            // text value is an error and fails the junction.
            if (has(inf, A))
                *ok = false;
            return;
        }
        Values v(text);
        tRoadJArm arm{};
        if (!v.dbl(&arm.angle) || !v.integer(&arm.extType) || !v.dbl(&arm.dist)) {
            *ok = false;
            return;
        }
        arm.material = materialOf(inf, A + ".Material");
        int before = errorCount(road);
        int id = roadAddJunctionArm(road, juncId, -1, 0, &arm, objId(road, inf, A));
        if (id < 0) {
            warnRefused(road, A, before);
            continue;
        }
        // k is the arm's number in the file and goes on counting over refused arms. With MainArms
        // "0 2" and Arm.1 refused, the ids of Arm.0 and Arm.2 are still the ones taken. Both
        // indexes are compared, as they may be equal.
        for (int m = 0; m < 2; ++m)
            if (k == main[m])
                armIds[m] = id;
    }
}

// Knot, speed type and friction of a junction (both forms); false when a value cannot be read.
bool junctionRecord(tInfos *inf, const std::string &J, tRoadJunc *j)
{
    double knot[3];
    if (Values(strOf(inf, J + ".Knot")).numbers(knot, 3) != 3)
        return false;
    j->x = knot[0];
    j->y = knot[1];
    j->z = knot[2];
    j->speedType = speedTypeOf(inf, J + ".RST");
    return optNumber(inf, J + ".Friction", ROAD_DEFAULT_FRICTION, &j->friction);
}

// A junction of a version-6 file; false when it cannot be read.
bool readJunction6(tRoad *road, tInfos *inf, const std::string &J)
{
    tRoadJunc j{};
    int main[2];
    Values mainArms(strOf(inf, J + ".MainArms"));
    // All single values are read before the junction is added, so an unreadable record adds
    // nothing to the road. Arms can only be added afterwards, because they need the junction's id.
    if (!junctionRecord(inf, J, &j) || !mainArms.integer(&main[0]) || !mainArms.integer(&main[1]))
        return false;
    j.material = materialOf(inf, J + ".Material");
    int juncId = roadAddJunction(road, &j, objId(road, inf, J));
    if (juncId < 0)
        return false;
    int armIds[2] = {-1, -1};
    bool ok = true;
    readArms(road, inf, J, juncId, main, armIds, &ok);
    if (!ok)
        return false;
    RoadJunctionSetMainArms(road, juncId, armIds[0], armIds[1]);
    readJunctionRefLines(road, inf, J.c_str(), juncId);
    return true;
}

// A junction of a 5.x file: arms from angles with lengths or radii.
bool readJunction5(tRoad *road, tInfos *inf, const std::string &J)
{
    tRoadJunc j{};
    if (!junctionRecord(inf, J, &j))
        return false;
    // One place more than the limit: a list that is too long then fills maxArms5x + 1 places and
    // is refused below, where an array of the exact size would cut it unnoticed.
    double angle[maxArms5x + 1];
    int nArms = Values(strOf(inf, J + ".ArmAlpha")).numbers(angle, maxArms5x + 1);
    if (nArms < 1 || nArms > maxArms5x)
        return false;
    double dist[maxArms5x + 1];
    // Lengths go with type 0 and radii with type 1, and lengths win when both keys are there. Type
    // 2 with distance 0 is used for arms that have neither.
    int nDist = 0, extType = 2;
    if (const char *len = strOf(inf, J + ".ArmLength")) {
        nDist = Values(len).numbers(dist, maxArms5x + 1);
        extType = 0;
    } else if (const char *radius = strOf(inf, J + ".ArmRadius")) {
        nDist = Values(radius).numbers(dist, maxArms5x + 1);
        extType = 1;
    }
    if (nDist > nArms)
        return false;
    int main[2];
    Values mainArms(strOf(inf, J + ".MainArms"));
    // The main-arm indexes are checked here because they index armIds further down. For three arms
    // 0 to 2 are valid, and 3 fails the junction before it is added.
    if (!mainArms.integer(&main[0]) || !mainArms.integer(&main[1]) || main[0] < 0 || main[1] < 0 || main[0] >= nArms ||
        main[1] >= nArms)
        return false;
    int juncId = roadAddJunction(road, &j, objId(road, inf, J));
    if (juncId < 0)
        return false;
    int armIds[maxArms5x];
    for (int k = 0; k < nArms; ++k) {
        tRoadJArm arm{};
        arm.angle = angle[k];
        // The list may be shorter than the angles: with three angles and ArmLength "20 30", arms 0
        // and 1 get type 0 with 20 and 30, and arm 2 gets type 2 with 0.
        arm.extType = k < nDist ? extType : 2;
        arm.dist = k < nDist ? dist[k] : 0.0;
        armIds[k] = roadAddJunctionArm(road, juncId, -1, 0, &arm, -1);
    }
    // A refused arm is tolerated as long as it is not a main arm; its id then simply stays
    // negative and unused.
    if (armIds[main[0]] < 0 || armIds[main[1]] < 0)
        return false;
    RoadJunctionSetMainArms(road, juncId, armIds[main[0]], armIds[main[1]]);
    readJunctionRefLines(road, inf, J.c_str(), juncId);
    return true;
}

// The file version decides which form is expected, for all junctions alike. The first junction
// that fails ends the reading, and the links are then not read; a file without junctions is
// accepted.
int readJunctions(tRoad *road, tInfos *inf, const std::string &prefix)
{
    int count = countBelow(inf, prefix + "Junction");
    for (int n = 0; n < count; ++n) {
        std::string J = prefix + fmt("Junction.%d", n);
        bool ok = is5x(road) ? readJunction5(road, inf, J) : readJunction6(road, inf, J);
        if (!ok)
            return junctionFailed(road, J);
    }
    return 0;
}

// A link that failed after it was added: the message, the output line and the result.
int linkFailed(tRoad *road, const std::string &message)
{
    // An empty message stands for a failure that gets no text of its own here, as after a refused
    // roadAddLink.
    int rv = message.empty() ? -12 : roadErrMsg(road, -12, "%s", message.c_str());
    printf("link add failed\n");
    fflush(stdout);
    // Of the codes roadErrMsg can give, only -8 is passed on; everything else is reported as -12.
    return rv == -8 ? -8 : -12;
}

bool armExists(const tRoad *road, int juncIdx, int armSlot)
{
    const tJunc *junc = roadlib::juncAt(road, juncIdx);
    // The order of the tests matters: the slot is checked against armCapacity and the array
    // against null before it is indexed. A slot within range that holds null counts as no arm.
    return junc && armSlot >= 0 && armSlot < junc->armCapacity && junc->arms && junc->arms[armSlot];
}

// The link record of L; an empty text, or the failure message.
std::string linkRecord(tRoad *road, tInfos *inf, const std::string &L, tRoadLink *p)
{
    // Junction and arm of the start, then of the end. "3 1 -1 -1" ties the start to arm 1 of
    // junction 3 and gives the end no junction. Without the key both ends have the values set
    // here.
    int ends[4] = {-2, -1, -2, -1};
    if (const char *text = strOf(inf, L + ".Junctions")) {
        Values v(text);
        for (int &e : ends)
            if (!v.integer(&e))
                return fmt("read link '%.200s' failed: invalid value of '%.200s.Junctions'", L.c_str(), L.c_str());
    }
    for (int end = 0; end < 2; ++end) {
        int &junc = ends[2 * end];
        if (junc >= 0) {
            // A junction or arm the network does not have leaves that end free, and the links
            // after this one are still read.
            const int arm = ends[2 * end + 1];
            const char *which = end == 0 ? "start" : "end";
            if (!roadlib::juncAt(road, junc))
                warnNote(road, "reading '%.200s.Junctions': junction %d does not exist - the link's %s is left free",
                         L.c_str(), junc, which);
            else if (!armExists(road, junc, arm))
                warnNote(road, "reading '%.200s.Junctions': junction %d has no arm %d - the link's %s is left free",
                         L.c_str(), junc, arm, which);
            // The warnings do not alter ends: the numbers go to roadAddLink as the file has them.
            // A node key of an end with a junction number is not looked at.
            continue;
        }
        std::string N = L + (end == 0 ? ".Node0" : ".Node1");
        const char *text = strOf(inf, N);
        if (!text) {
            // Without a junction and without a node the end is marked -2, also when the file gave
            // another negative number such as -1.
            junc = -2;
            continue;
        }
        double node[4];
        // Three coordinates and a heading; all four are needed. The first three are copied to the
        // point, the fourth goes into the heading of the same end.
        if (Values(text).numbers(node, 4) != 4)
            return fmt("read link '%.200s' failed: invalid value of '%.200s'", L.c_str(), N.c_str());
        double *point = end == 0 ? p->node0 : p->node1;
        memcpy(point, node, 3 * sizeof(double));
        (end == 0 ? p->heading0 : p->heading1) = node[3];
    }
    p->junction0 = ends[0];
    p->arm0 = ends[1];
    p->junction1 = ends[2];
    p->arm1 = ends[3];
    p->speedType = speedTypeOf(inf, L + ".RST");
    p->material = materialOf(inf, L + ".Material");
    if (!optNumber(inf, L + ".Friction", ROAD_DEFAULT_FRICTION, &p->friction))
        return fmt("read link '%.200s' failed: invalid value of '%.200s.Friction'", L.c_str(), L.c_str());
    return std::string();
}

bool sameStartAsBefore(const tLink *link, double start)
{
    for (const tLaneSection *ls = link->firstLS; ls; ls = ls->next)
        if (std::fabs(ls->start - start) < eps)
            return true;
    return false;
}

// The lane sections of a link; an empty text, or the failure message.
std::string readLaneSections(tRoad *road, tInfos *inf, const std::string &L, int linkId, tLink *link)
{
    for (int k = 0;; ++k) {
        std::string C = L + fmt(".LaneSection.%d", k);
        const char *startText = strOf(inf, C + ".Start");
        // The section's Start key decides whether it exists. The first number without one ends the
        // list, whatever other keys stand under it.
        if (!startText)
            break;
        std::string failed = fmt("read link '%.200s' failed: unable to add lane '%.200s'", L.c_str(), C.c_str());
        tRoadLaneSection rec{};
        if (!Values(startText).dbl(&rec.start))
            return failed;
        // A repeated start is passed over and is no failure: of sections at 0, 50 and 50 the third
        // is ignored with all its lanes, offsets and bumps, and reading goes on with the next
        // number.
        if (sameStartAsBefore(link, rec.start)) {
            RoadLogWarn(1, "%slane section '%.200s' starts at %g like one before - ignored", prefixOf(road), C.c_str(),
                        rec.start);
            continue;
        }
        int lsId = roadAddLaneSection(road, linkId, &rec, objId(road, inf, C));
        if (lsId < 0)
            return failed;
        // Clears whatever lanes the new section may have been given on creation, so that it ends
        // up with those of the file. It must therefore come before readLanes, which fills side 0
        // (left) and then side 1 (right).
        RoadDeleteAllLSLanes(road, lsId);
        if (readLanes(road, inf, C.c_str(), lsId, 0) < 0 || readLanes(road, inf, C.c_str(), lsId, 1) < 0)
            return failed;
        readLateralOffset(road, inf, C.c_str(), lsId);
        readBumps(road, inf, C.c_str(), lsId);
        readSensorObjects(road, inf, C.c_str(), lsId);
    }
    return std::string();
}

// One link; 0, or the code that ends the reading of the network.
int readLink(tRoad *road, tInfos *inf, const std::string &L)
{
    // The steps build on each other: the link must be added before its reference line exists, the
    // line needs its segments before its length can be tested, and lane sections, profiles and
    // markings come only after those tests have passed.
    tRoadLink p{};
    std::string failure = linkRecord(road, inf, L, &p);
    if (!failure.empty())
        return linkFailed(road, failure);
    int linkId = roadAddLink(road, &p, objId(road, inf, L + ".RL"), objId(road, inf, L));
    if (linkId < 0)
        return linkFailed(road, std::string());

    if (const char *text = strOf(inf, L + ".Movie")) {
        // Starts from zeros and null names, unlike the road's own Movie key, which starts from a
        // set of defaults.
        tRoadMovie movie{};
        Values(text).numbers(movie.value, 7);
        RoadSetLinkMovie(road, linkId, movie);
    }
    auto *link = static_cast<tLink *>(roadGetObject(road, linkId, nullptr));
    tRefLine *line = link ? link->refLine : nullptr;
    if (!line)
        return linkFailed(road, fmt("read link '%.200s' failed: unable to get link reference line", L.c_str()));
    // Counted before any is built: a link beyond the limit fails at once, not after minutes.
    if (strOf(inf, L + fmt(".Seg.%d.Type", ROAD_MAX_SEGMENTS))) {
        int count = 0;
        // A key with the number ROAD_MAX_SEGMENTS is not enough to refuse the link, since a gap
        // before it would end the reading earlier. So the unbroken run from 0 is counted, up to
        // one past the limit.
        while (count <= ROAD_MAX_SEGMENTS && strOf(inf, L + fmt(".Seg.%d.Type", count)))
            ++count;
        if (count > ROAD_MAX_SEGMENTS)
            return linkFailed(road, fmt("read link '%.200s' failed: more than %d segments ('%.200s.Seg.%d'), the "
                                        "limit of one link",
                                        L.c_str(), ROAD_MAX_SEGMENTS, L.c_str(), ROAD_MAX_SEGMENTS));
    }
    for (int k = 0;; ++k) {
        std::string S = L + fmt(".Seg.%d", k);
        int rv = readSegment(road, inf, S.c_str(), line->id);
        if (rv < 0)
            return linkFailed(road,
                              fmt("read link '%.200s' failed: unable to add segment '%.200s'", L.c_str(), S.c_str()));
        // A positive result means that there is no segment of this number, the normal end of the
        // list. A negative one has already failed the whole link above.
        if (rv != 0)
            break;
    }
    if (line->nSegs == 0)
        return linkFailed(road, fmt("read link '%.200s' failed: no segments defined", L.c_str()));
    roadObjIdSetUpdate(road, line->id, 0);
    // The length tests below use line->length, so the line has to be updated first, and only once,
    // after its last segment.
    roadUpdateRefLine(road, line);
    if (std::fabs(line->length) < eps)
        return linkFailed(road, fmt("read link '%.200s' failed: length of reference line is zero", L.c_str()));
    // Written as a negated comparison so that a NaN length is refused too; a plain "greater than"
    // would let it through.
    if (!(line->length <= maxLineLength))
        return linkFailed(road, fmt("read link '%.200s' failed: length of reference line (%g m) above %g m", L.c_str(),
                                    line->length, maxLineLength));

    failure = readLaneSections(road, inf, L, linkId, link);
    if (!failure.empty())
        return linkFailed(road, failure);
    // A link of the file without lane sections gets the default one, as a link whose first
    // segment is added through the library does; the builder cannot lay out a link without one.
    tRoadLaneSection first{0.0};
    if (link->nLS == 0 && roadAddLaneSection(road, linkId, &first, -1) < 0)
        return linkFailed(road, fmt("read link '%.200s' failed: unable to add its lane section", L.c_str()));
    roadUpdateLinkLS(road, link);
    // The same reader serves sections and links: here the parent is the link's id, while in
    // readLaneSections it is the id of the section.
    readLateralOffset(road, inf, L.c_str(), linkId);
    // Counts through the object kinds from elevation to camber, so these constants must stay
    // consecutive. readLinkZProfile does nothing for a kind it has no key for.
    for (int kind = ROAD_OBJ_ZP_ELEV; kind <= ROAD_OBJ_ZP_CAMBER; ++kind)
        readLinkZProfile(road, inf, L.c_str(), linkId, kind);
    // Bumps, markers and sensor objects are read under the link's key but attached to the
    // reference line, hence line->id and not linkId.
    readBumps(road, inf, L.c_str(), line->id);
    readMarker(road, inf, L.c_str(), line->id);
    readSensorObjects(road, inf, L.c_str(), line->id);
    return 0;
}

int readLinks(tRoad *road, tInfos *inf, const std::string &prefix)
{
    int count = countBelow(inf, prefix + "Link");
    // A road needs at least one link, so an empty list is an error here, unlike an empty list of
    // junctions.
    if (count == 0)
        return roadErrMsg(road, -12, "no links defined");
    for (int n = 0; n < count; ++n)
        if (int rv = readLink(road, inf, prefix + fmt("Link.%d", n)))
            return rv;
    return 0;
}

// A 1D node from a row of seven columns (s, reference, kind, value, slope, c2, c3).
tRoadNode1D nodeOfRow(const Table &t, int row)
{
    tRoadNode1D node{};
    node.s = t.at(row, 0);
    // Table cells are doubles; the casts cut towards zero, so 2.9 in the reference or kind column
    // becomes 2.
    node.sRef = static_cast<int>(t.at(row, 1));
    node.kind = static_cast<int>(t.at(row, 2));
    node.value = t.at(row, 3);
    node.slope = t.at(row, 4);
    node.c2 = t.at(row, 5);
    node.c3 = t.at(row, 6);
    return node;
}

// The File-kind fields of a segment from "FileAddParam"; false when a required value is missing
// or of the wrong kind.
bool readFileAddParam(const char *text, tRoadSegment *seg, char **material)
{
    // Values are taken strictly by position: five integers, eight numbers, then the optional ones.
    // seg is written only after all thirteen required values were read, so a refused text leaves
    // it unchanged.
    Values v(text);
    int ints[5];
    for (int &i : ints)
        if (!v.integer(&i))
            return false;
    double nums[8];
    for (double &d : nums)
        if (!v.dbl(&d))
            return false;
    seg->interpolation = ints[0];
    seg->useMesh = ints[1];
    seg->useElevation = ints[2];
    seg->useSlope = ints[3];
    seg->useCamber = ints[4];
    seg->fileValue1 = nums[0];
    seg->fileValue2 = nums[1];
    seg->fileValue3 = nums[2];
    seg->fileValue4 = nums[3];
    seg->fileValue5 = nums[4];
    seg->fileScaleXY = nums[5];
    seg->fileScale2 = nums[6];
    seg->fileScale3 = nums[7];
    // Each optional value on its own: one that cannot be read stays 0 or none, the others count.
    if (!v.dbl(&seg->meshTexU))
        seg->meshTexU = 0.0;
    if (!v.dbl(&seg->meshTexV))
        seg->meshTexV = 0.0;
    // The text goes to the caller, which has to free it after the segment was added.
    if (v.str(material) < 0)
        *material = nullptr;
    if (!v.integer(&seg->reversed))
        seg->reversed = 0;
    return true;
}

} // namespace

namespace roadfile {

int readNetwork(tRoad *road, tInfos *inf, const std::string &prefix)
{
    // Junctions come first because a link names them by number, and linkRecord looks up both
    // junction and arm while it reads the ends.
    if (int rv = readJunctions(road, inf, prefix))
        return rv;
    return readLinks(road, inf, prefix);
}

} // namespace roadfile

extern "C" {

// More lenient than the reading of links: a line that cannot be read or added is passed over, the
// next number is tried, and the result is 0 in every case.
int readJunctionRefLines(tRoad *road, tInfos *inf, const char *juncKey, int juncId)
{
    for (int m = 0;; ++m) {
        std::string R = std::string(juncKey) + fmt(".RL.%d", m);
        const char *text = strOf(inf, R);
        if (!text) {
            // An existing key without a plain text is skipped, and only a number that does not
            // exist at all ends the list.
            if (has(inf, R))
                continue;
            break;
        }
        double v[8];
        if (Values(text).numbers(v, 8) != 8)
            continue;
        // The file's order is not that of the record: numbers 0 and 1, then 4 and 5, go in as
        // pairs, each followed by a fixed 0.0; after them come 2 with 6 and 3 with 7. The
        // initializer is positional, so a changed order would still compile.
        tRoadRefLine def{v[0], v[1], 0.0, v[4], v[5], 0.0, v[2], v[6], v[3], v[7]};
        int lineId = roadAddRefLine(road, juncId, &def, objId(road, inf, R));
        if (lineId < 0)
            continue;
        // Stops at the end of the list as well as at the first bad segment. The line then stays in
        // the road with the segments added so far, where a link would fail altogether.
        for (int k = 0;; ++k)
            if (readSegment(road, inf, (R + fmt(".Seg.%d", k)).c_str(), lineId) != 0)
                break;
        roadUpdateObject(road, lineId);
        readBumps(road, inf, R.c_str(), lineId);
        readMarker(road, inf, R.c_str(), lineId);
        readSensorObjects(road, inf, R.c_str(), lineId);
    }
    return 0;
}

// Gives 0 when the segment was added, 1 when there is none of this key and a negative code when it
// was refused. readLink tells the last two apart; readJunctionRefLines stops at either.
int readSegment(tRoad *road, tInfos *inf, const char *segKey, int lineId)
{
    std::string S = segKey;
    const char *typeName = strOf(inf, S + ".Type");
    if (!typeName)
        return 1;
    tRoadSegment seg{};
    seg.kind = RoadSegStr2Type(typeName);
    if (seg.kind < 0 || seg.kind > ROAD_SEG_CONNECT) {
        RoadLogErr(1, "%sunknown segment type '%.100s'", prefixOf(road), typeName);
        return -14;
    }
    char *material = nullptr;
    std::string fileName;
    if (seg.kind == ROAD_SEG_FILE) {
        const char *file = strOf(inf, S + ".File");
        if (!file) {
            RoadLogErr(1, "%smissing file for segment type referencing external file (%.200s.File)", prefixOf(road),
                       S.c_str());
            return -14;
        }
        fileName = file;
        // seg only points into fileName, which is therefore declared outside this block and must
        // live and stay unchanged until roadAddSegment has run.
        seg.fileName = fileName.data();
        if (const char *add = strOf(inf, S + ".FileAddParam")) {
            if (!readFileAddParam(add, &seg, &material)) {
                free(material);
                return -14;
            }
            seg.meshMaterial = material;
        }
    }
    // The parameters start at zero, so a length, radius or angle that the key does not give is
    // caught by the tests for positive values below.
    looseNumbers(strOf(inf, S + ".Param"), seg.param, 8);

    std::string param = S + ".Param";
    int rv = 0;
    Table points;
    switch (seg.kind) {
    case ROAD_SEG_STRAIGHT:
        // The negated form refuses NaN along with zero and negative values; the tests of turns and
        // clothoids are written the same way.
        if (!(seg.param[0] > 0.0)) {
            RoadLogErr(1, "%slength (%.1f) for straight segment must be positive (%.200s)", prefixOf(road),
                       seg.param[0], param.c_str());
            rv = -14;
        }
        break;
    case ROAD_SEG_TURNLEFT:
    case ROAD_SEG_TURNRIGHT:
        if (!(seg.param[0] > 0.0) || !(seg.param[1] > 0.0)) {
            RoadLogErr(1, "%sradius (%.1f) and angel (.1%f) for turn segment must be positive(%.200s)", prefixOf(road),
                       seg.param[0], seg.param[1], param.c_str());
            rv = -14;
        }
        break;
    case ROAD_SEG_CLOTHLEFT:
    case ROAD_SEG_CLOTHRIGHT:
        // The third parameter is the angle here, whereas a turn has it as the second. Both are
        // picked out again below for the upper limit.
        if (!(seg.param[0] > 0.0) || !(seg.param[1] > 0.0) || !(seg.param[2] > 0.0)) {
            RoadLogErr(1, "%sall parameters for clothoide segment must be positive(%.200s)", prefixOf(road),
                       param.c_str());
            rv = -14;
        }
        break;
    case ROAD_SEG_POINTLIST:
        if (!table(inf, S + ".PointList", 2, &points)) {
            RoadLogErr(1, "%smissing PointList for pointlist segment (%.200s.PointList)", prefixOf(road), S.c_str());
            rv = -1;
        }
        break;
    case ROAD_SEG_FILE:
        if (is5x(road)) {
            // A 5.x file packs two switches into one mode: 1 sets param[0], 2 sets param[4], 3
            // sets both, and any other number clears both. Later versions are passed on as they
            // stand.
            double mode = seg.param[0];
            bool m1 = std::fabs(mode - 1.0) < eps, m2 = std::fabs(mode - 2.0) < eps, m3 = std::fabs(mode - 3.0) < eps;
            seg.param[0] = m1 || m3 ? 1.0 : 0.0;
            seg.param[4] = m2 || m3 ? 1.0 : 0.0;
        }
        break;
    default: break;
    }
    // A turn is laid out in pieces of about ten degrees each: its angle is bounded like a size.
    double angle = seg.kind == ROAD_SEG_TURNLEFT || seg.kind == ROAD_SEG_TURNRIGHT     ? seg.param[1]
                   : seg.kind == ROAD_SEG_CLOTHLEFT || seg.kind == ROAD_SEG_CLOTHRIGHT ? seg.param[2]
                                                                                       : 0.0;
    // Exactly 3600 degrees still passes. Kinds without an angle have 0 here, and a segment already
    // refused above does not get a second message.
    if (rv == 0 && angle > maxTurnAngle) {
        RoadLogErr(1, "%sangle (%g) of segment above %g degrees (%.200s)", prefixOf(road), angle, maxTurnAngle,
                   param.c_str());
        rv = -14;
    }
    std::vector<double> pairs;
    if (rv == 0 && seg.kind == ROAD_SEG_POINTLIST) {
        // The points are copied without gaps, row i to places 2i and 2i + 1, so that the buffer
        // can be handed on as rows of two doubles. pairs is declared outside this block because
        // seg.points is used until the add is done.
        pairs.resize(static_cast<size_t>(points.rows) * 2);
        for (int i = 0; i < points.rows; ++i) {
            pairs[2 * i] = points.at(i, 0);
            pairs[2 * i + 1] = points.at(i, 1);
        }
        seg.pointCount = points.rows;
        seg.points = reinterpret_cast<double(*)[2]>(pairs.data());
    }
    if (rv == 0) {
        int before = errorCount(road);
        if (roadAddSegment(road, lineId, &seg, -1, objId(road, inf, S)) < 0) {
            warnRefused(road, S, before);
            rv = -1;
        }
    }
    // Only now, as seg.meshMaterial points to this text while the segment is being added. Refusals
    // in the switch set rv and do not return, so they pass here as well.
    free(material);
    return rv;
}

int readLanes(tRoad *road, tInfos *inf, const char *sectionKey, int lsId, int side)
{
    // The first missing number ends the side, which may thus have no lanes. An unreadable or
    // refused lane gives -1, which makes readLaneSections fail the whole link.
    for (int i = 0;; ++i) {
        std::string N = std::string(sectionKey) + fmt(side == 0 ? ".LaneL.%d" : ".LaneR.%d", i);
        const char *text = strOf(inf, N);
        if (!text)
            break;
        Values v(text);
        tRoadLane lane{};
        if (!v.integer(&lane.kind) || !v.dbl(&lane.widthStart) || !v.dbl(&lane.widthEnd) || !v.integer(&lane.type) ||
            !v.integer(&lane.attr1) || !v.integer(&lane.attr2) || !v.integer(&lane.attr3)) {
            roadErrMsg(road, -25, "reading lane '%.200s': invalid value", N.c_str());
            return -1;
        }
        int laneId = roadAddLane(road, lsId, side, &lane, -1, objId(road, inf, N));
        if (laneId < 0)
            return -1;
        Table widths;
        std::string W = N + ".Width";
        if (table(inf, W, 7, &widths)) {
            for (int row = 0; row < widths.rows; ++row) {
                tRoadNode1D node = nodeOfRow(widths, row);
                // Codes of 5.x tables are translated: kind 3 becomes 4, references 2 and 3 become
                // 0 and 1. The test for missing values must come after that: a row of kind 3
                // without a slope first becomes 4 and then ends as kind 0.
                if (is5x(road)) {
                    if (node.kind == 3)
                        node.kind = 4;
                    if (node.sRef == 2)
                        node.sRef = 0;
                    else if (node.sRef == 3)
                        node.sRef = 1;
                    if (node.kind == 4 &&
                        (isNoValue(node.value) || isNoValue(node.slope) || isNoValue(node.c2) || isNoValue(node.c3)))
                        node.kind = 0;
                }
                // A refused row is only noted; the lane stays with the rows that were accepted,
                // and the next ones are still tried.
                if (RoadAddNode1D(road, laneId, &node) < 0)
                    roadMsg(road, 0, "adding lane width: row %d of table '%.200s' ignored\n", row, W.c_str());
            }
        } else {
            badTable(road, inf, W);
        }
        readBumps(road, inf, N.c_str(), laneId);
        readSensorObjects(road, inf, N.c_str(), laneId);
    }
    // Runs once the side is complete, because only then is it known which lane is the outer one. A
    // side without lanes is handed over too.
    roadEnsureOuterLaneIsRoadSide(road, lsId, side);
    return 0;
}

int readLateralOffset(tRoad *road, tInfos *inf, const char *key, int parentId)
{
    std::string K = key;
    Table t;
    bool full = table(inf, K + ".LateralCenterLineOffset", 7, &t);
    if (!full) {
        badTable(road, inf, K + ".LateralCenterLineOffset");
        // The table of five columns is tried only when the one of seven is missing or unusable;
        // when both are good it is not looked at.
        if (!table(inf, K + ".LateralOffset", 5, &t)) {
            badTable(road, inf, K + ".LateralOffset");
            return 0;
        }
    }
    int offId = roadAddLateralOffset(road, parentId, nullptr, objId(road, inf, K + ".LateralCenterLineOffset"));
    if (offId < 0)
        return 0;
    for (int row = 0; row < t.rows; ++row) {
        tRoadNode1D node{};
        node.s = t.at(row, 0);
        node.sRef = static_cast<int>(t.at(row, 1));
        node.kind = static_cast<int>(t.at(row, 2));
        node.value = t.at(row, 3);
        node.slope = t.at(row, 4);
        // The short table has no columns for the last two coefficients, so they are marked as not
        // given and not as 0, which would be a real value.
        node.c2 = full ? t.at(row, 5) : ROAD_NOVALUE;
        node.c3 = full ? t.at(row, 6) : ROAD_NOVALUE;
        // Kind 3 of a 5.x file becomes 0 for an offset, while for a lane width it becomes 4; the
        // two translations must not be merged.
        if (is5x(road) && node.kind == 3)
            node.kind = 0;
        RoadAddNode1D(road, offId, &node);
    }
    return 0;
}

void readLinkZProfile(tRoad *road, tInfos *inf, const char *linkKey, int linkId, int kind)
{
    const char *name = kind == ROAD_OBJ_ZP_ELEV     ? ".ElevationProfile"
                       : kind == ROAD_OBJ_ZP_SLOPE  ? ".SlopeProfile"
                       : kind == ROAD_OBJ_ZP_CAMBER ? ".CamberProfile"
                                                    : nullptr;
    if (!name)
        return;
    std::string P = std::string(linkKey) + name;
    tRoadZProfile profile{};
    std::vector<tRoadNode1D> nodes;
    Table t;
    if (table(inf, P, 3, &t)) {
        int nodeKind = 0;
        double smoothing = 0.0;
        if (const char *params = strOf(inf, P + ".Params")) {
            Values v(params);
            // Both parameters count or neither: when the second cannot be read, the kind already
            // taken from the first is set back to 0 as well.
            if (!v.integer(&nodeKind) || !v.dbl(&smoothing)) {
                nodeKind = 0;
                smoothing = 0.0;
            }
        }
        for (int row = 0; row < t.rows; ++row) {
            tRoadNode1D node{};
            node.s = t.at(row, 0);
            node.value = t.at(row, 1);
            node.slope = t.at(row, 2);
            // The table has columns for position, value and slope only; the kind comes from Params
            // and is the same for all nodes of the profile.
            node.kind = nodeKind;
            nodes.push_back(node);
        }
        profile.nNodes = t.rows;
        // Taken after the last push_back, since a growing vector moves its contents and an earlier
        // pointer would dangle. nodes must outlive the roadAddZProfile call.
        profile.nodes = nodes.data();
        profile.absolute = 1;
        profile.smoothing = smoothing;
    } else {
        badTable(road, inf, P);
    }
    // Called also without a table, then with an empty profile of no nodes, so a link is given its
    // elevation, slope and camber profiles whether the file has them or not.
    roadAddZProfile(road, linkId, kind, &profile, objId(road, inf, P));
}

} // extern "C"
