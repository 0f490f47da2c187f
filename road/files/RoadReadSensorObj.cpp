// RoadReadSensorObj.cpp - scenery and sensor objects of a road file: bridges, tunnels, guide
// posts, geometry rows, road paintings, sign plates, tree strips, road markings, traffic
// barriers and mounts with their traffic signs and lights, each value line taken into the kind's
// record and handed to the sensor-object module.
#include "RoadFileInternal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace roadfile;

namespace {

// A string value by readString: false when it is missing; "-" and an empty quoted text give none.
bool text(Values &v, Texts &texts, char **out)
{
    // The string goes to texts before the result is looked at, so a failed read leaves no string
    // without an owner.
    char *t = nullptr;
    int rv = readString(&t, &v.cursor);
    *out = texts.keep(t);
    return rv >= 0;
}

// Adds an object and logs a refusal with the key; the id or -1.
int add(tRoad *road, const std::string &key, int parentId, int type, const void *rec, int id)
{
    return added(road, key, [&] { return roadAddSensorObject(road, parentId, type, rec, id); });
}

// Returns nothing, so a void reader can log and leave in one statement, "return skipped(road, K)";
// the loops over keys then go on with the next entry.
void skipped(tRoad *road, const std::string &key)
{
    logNote(road, "reading '%.200s': invalid parameters - ignored", key.c_str());
}

// Adds a marking or barrier with the points of "<K>.PointList": only with an interpolation other
// than 3, and then without points only when it needs none (0).
template <typename Record>
void addWithPoints(tRoad *road, tInfos *inf, const std::string &K, int parentId, int type, Record *rec)
{
    Table t;
    std::vector<double> pairs;
    if (table(inf, K + ".PointList", 2, &t)) {
        pairs.resize(static_cast<size_t>(t.rows) * 2);
        for (int i = 0; i < t.rows; ++i) {
            pairs[2 * i] = t.at(i, 0);
            pairs[2 * i + 1] = t.at(i, 1);
        }
    }
    rec->nPoints = t.rows;
    // The record now points into the local vector pairs, so its list is valid only until this
    // method returns. The add has to happen here, and a caller must not use rec->points
    // afterwards.
    rec->points = t.rows > 0 ? reinterpret_cast<double(*)[2]>(pairs.data()) : nullptr;
    // Interpolation 0 passes with an empty list. Interpolation 1 with an empty list adds nothing
    // and logs nothing here, and 3 adds nothing even when points were read.
    if (rec->interpolation != 3 && (rec->interpolation == 0 || rec->nPoints > 0))
        add(road, K, parentId, type, rec, objId(road, inf, K));
}

// A material text with up to two texture numbers, read as far as present.
void materialTex(tInfos *inf, const std::string &key, Texts &texts, char **name, double tex[2])
{
    const char *value = strOf(inf, key);
    if (!value)
        return;
    Values v(value);
    char *t = nullptr;
    if (readStrVal(&t, &v.cursor) < 0)
        return;
    *name = texts.keep(t);
    // The second number is tried only after the first was read, because both come from the same
    // cursor.
    if (v.dbl(&tex[0]))
        v.dbl(&tex[1]);
}

// "Default" for a variant name that is empty or none.
char *variantOf(char *name, Texts &texts)
{
    return name && name[0] ? name : texts.copy("Default");
}

// Mount placement of a sign or light: six numbers, or three in a 5.x file (z, y, yaw).
bool partPlacement(tRoad *road, Values &v, double d[6])
{
    // Clearing first matters for the 5.x form, which sets only d[0], d[1] and d[3]. The other
    // three, which the callers store as mountX, tilt1 and tilt2, then stay 0.
    memset(d, 0, 6 * sizeof(double));
    if (!is5x(road))
        return v.numbers(d, 6) == 6;
    double abc[3];
    if (v.numbers(abc, 3) != 3)
        return false;
    // The first two numbers change places: "1.5 0.2 90" gives d = {0.2, 1.5, 0, 90, 0, 0}, and the
    // callers store d[0] as mountZ and d[1] as mountY.
    d[1] = abc[0];
    d[0] = abc[1];
    d[3] = abc[2];
    return true;
}

// One supplementary sign: three strings, two numbers, an integer; cleared without a type.
bool supplSign(Values &v, Texts &texts, tRoadTrfSignSuppl *s)
{
    double d[3];
    // kinds reads one value per letter and stores integers as doubles too, hence the I() on d[2]
    // below. The || chain is the value order of the line, since each call moves the cursor on;
    // reordering it would shift the fields.
    if (!text(v, texts, &s->type) || !text(v, texts, &s->variant) || !text(v, texts, &s->Attr) || !v.kinds("ddi", d))
        return false;
    s->variant = variantOf(s->variant, texts);
    s->val0 = d[0];
    s->val1 = d[1];
    s->code = I(d[2]);
    // Runs after variantOf, so the "Default" put in for an empty variant goes as well and a sign
    // without a type leaves nothing behind. That is still a success, so the caller can read the
    // next supplementary sign from the same cursor.
    if (!s->type)
        *s = tRoadTrfSignSuppl{};
    return true;
}

// Expects the cursor behind the kind number that readMount has already taken. The whole line is
// read before the first field is used, so a short line drops the sign rather than adding half of
// it.
void readMountedSign(tRoad *road, tInfos *inf, const std::string &O, Values &v, int mountId)
{
    Texts texts;
    tRoadTrafficSign s{};
    double d[6], mid[3], ends[3];
    if (!partPlacement(road, v, d) || !v.kinds("iid", mid) || !text(v, texts, &s.type) || !text(v, texts, &s.variant) ||
        !text(v, texts, &s.Attr) || !v.kinds("ddi", ends) || !supplSign(v, texts, &s.Suppl0) ||
        !supplSign(v, texts, &s.Suppl1))
        return skipped(road, O);
    double size[2];
    // The size has a key of its own and is required: without two numbers there the sign is not
    // added, and the log names the ".Size" key instead of the sign's.
    if (Values(strOf(inf, O + ".Size")).numbers(size, 2) != 2)
        return skipped(road, O + ".Size");
    s.variant = variantOf(s.variant, texts);
    s.val0 = ends[0];
    s.val1 = ends[1];
    s.code = I(ends[2]);
    s.side = I(mid[0]);
    s.orientation = I(mid[1]);
    s.Detectability = mid[2];
    s.mountZ = d[0];
    s.mountY = d[1];
    s.mountX = d[2];
    s.yaw = d[3];
    s.tilt1 = d[4];
    s.tilt2 = d[5];
    // The key holds the height first: "2 0.6" gives height 2 and width 0.6.
    s.width = size[1];
    s.height = size[0];
    s.options = texts.copy(strOf(inf, O + ".Options"));
    // A 5.x sign goes through both mappings, this one first; a sign of a newer file goes only
    // through the second. Both work on the filled record, so they have to come after the fields
    // and before the add.
    if (is5x(road))
        roadTrfSignCombat(road, &s);
    roadTrfSignCombat2(road, &s);
    // Has to come before the loop that frees the mapped names, because the record still points to
    // them.
    add(road, O, mountId, ROAD_OBJ_TRFSIGN, &s, objId(road, inf, O));
    // The name mapping replaces names by copies of its own.
    for (char **name : {&s.type, &s.Suppl0.type, &s.Suppl1.type})
        if (*name && std::find(texts.owned.begin(), texts.owned.end(), *name) == texts.owned.end())
            free(*name);
}

// Like a sign, this goes on from the cursor behind the kind number, but it needs no further key:
// everything comes from the one line.
void readMountedLight(tRoad *road, tInfos *inf, const std::string &O, Values &v, int mountId)
{
    Texts texts;
    tRoadTrafficLight l{};
    double d[6], mid[3], tail[7];
    if (!partPlacement(road, v, d) || !text(v, texts, &l.name) || !v.kinds("iii", mid) ||
        !text(v, texts, &l.startCond) || !v.kinds("iiddddd", tail))
        return skipped(road, O);
    l.side = I(mid[0]);
    l.orientation = I(mid[1]);
    l.type = I(mid[2]);
    l.initState = I(tail[0]);
    l.code = I(tail[1]);
    // tail[0] and tail[1] are the two integers, so tail + 2 starts the five phase times. The size
    // is taken from phaseTime, which must therefore not hold more than five doubles.
    memcpy(l.phaseTime, tail + 2, sizeof(l.phaseTime));
    l.mountZ = d[0];
    l.mountY = d[1];
    l.mountX = d[2];
    l.yaw = d[3];
    l.tilt1 = d[4];
    l.tilt2 = d[5];
    add(road, O, mountId, ROAD_OBJ_TRFLIGHT, &l, objId(road, inf, O));
}

// Adds the mount first and then its parts, because each part needs the mount's id as its parent.
void readMount(tRoad *road, tInfos *inf, const std::string &K, Values &v, int parentId)
{
    double d[9];
    if (!v.kinds("didiiiddd", d))
        return skipped(road, K);
    int nParts = I(d[4]);
    // The members are set by position, so the order of fields in tRoadMount matters here. 0.0, 5.0
    // and -99 are fixed and not taken from the line; d[4] is only the number of parts.
    tRoadMount m{d[0], d[2], 0.0, 5.0, d[6], d[7], d[8], I(d[1]), I(d[3]), -99, I(d[5])};
    int mountId = add(road, K, parentId, ROAD_OBJ_MOUNT, &m, objId(road, inf, K));
    if (mountId < 0)
        return;
    // The numbered keys below the mount that are among its parts, in order: the count from the
    // file cannot make the reader walk more keys than the file holds.
    std::vector<int> numbers;
    // The list and each string in it belong to this method: every key is freed in the loop whether
    // it is used or not, and the array after it.
    if (char **keys = InfoListKeys(inf, K.c_str(), 0)) {
        for (char **k = keys; *k; ++k) {
            const char *name = strrchr(*k, '.');
            name = name ? name + 1 : *k;
            char *end = nullptr;
            long j = strtol(name, &end, 10);
            // The last key component must be a number as a whole: "12" counts, while "Size", "3a"
            // and "-1" do not. j is compared as a long before the cast, so a number too large for
            // an int is already out.
            if (end != name && *end == '\0' && name[0] >= '0' && name[0] <= '9' && j < nParts)
                numbers.push_back(static_cast<int>(j));
            free(*k);
        }
        free(keys);
    }
    std::sort(numbers.begin(), numbers.end());
    // Spellings such as "1" and "01" give the same number, which would otherwise be read twice.
    // unique removes only neighbours, so the sort has to come first; it also puts 10 after 9,
    // where an order by text would not.
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    for (int j : numbers) {
        std::string O = K + fmt(".%d", j);
        const char *value = strOf(inf, O);
        if (!value)
            continue;
        Values part(value);
        int kind = -1;
        // The first integer selects the reader, which goes on from the same cursor. Kinds other
        // than 0 and 1 are passed over without a note, and a bad part does not keep the later ones
        // from being read.
        if (!part.integer(&kind))
            skipped(road, O);
        else if (kind == 0)
            readMountedSign(road, inf, O, part, mountId);
        else if (kind == 1)
            readMountedLight(road, inf, O, part, mountId);
    }
}

// Road markings (current) and traffic barriers (current and old form); false without memory.
void readMarking(tRoad *road, tInfos *inf, const std::string &K, Values &v, int parentId)
{
    Texts texts;
    double d[16];
    tRoadRoadMarking m{};
    if (!v.kinds("didididdiiidddii", d) || !text(v, texts, &m.material))
        return skipped(road, K);
    // Maps 2 to 0 and 3 to 1 and leaves other values alone. It is used for s0Ref and s1Ref only;
    // tRef is taken as read.
    auto ref = [](double r) { return I(r) == 2 ? 0 : I(r) == 3 ? 1 : I(r); };
    m.s0 = d[0];
    m.s1 = d[2];
    m.t = d[4];
    m.width = d[6];
    m.param1 = d[7];
    // The two pattern lengths stand in reverse order on the line: d[11] is the second and d[12]
    // the first.
    m.patternLen1 = d[12];
    m.patternLen2 = d[11];
    m.param2 = d[13];
    m.s0Ref = ref(d[1]);
    m.s1Ref = ref(d[3]);
    m.tRef = I(d[5]);
    m.lineType = I(d[8]);
    m.interpolation = I(d[9]);
    m.ColorIdx = I(d[10]);
    m.flag = I(d[14]);
    m.PolygonOffset = I(d[15]);
    m.MatXY[0] = m.MatXY[1] = 1.0;
    addWithPoints(road, inf, K, parentId, ROAD_OBJ_ROADMARKING, &m);
}

void readBarrier(tRoad *road, tInfos *inf, const std::string &K, Values &v, int parentId, bool old)
{
    Texts texts;
    double d[17];
    tRoadTrafficBarrier b{};
    // The old form has 14 numbers, the current one 17. With the old form d[14] to d[16] stay
    // unset, so they may be read only in the current branch below.
    if (!v.kinds(old ? "didididdiiddii" : "didididdiiddiiiii", d))
        return skipped(road, K);
    b.s0 = d[0];
    b.s1 = d[2];
    b.t = d[4];
    b.width = d[6];
    b.height = d[7];
    b.segLength = d[10];
    b.auxValue = d[11];
    b.s0Ref = I(d[1]);
    b.s1Ref = I(d[3]);
    b.tRef = I(d[5]);
    b.type = I(d[8]);
    b.interpolation = I(d[9]);
    b.auxInt2 = I(d[12]);
    b.auxInt3 = I(d[13]);
    if (old) {
        b.auxInt1 = 2;
        if (!text(v, texts, &b.GMaterial) || !text(v, texts, &b.PMaterial))
            return skipped(road, K);
        double tex[2];
        // tex is a buffer in between, so a key with just one number cannot change half of the
        // scale. Without a material the scale key is not applied at all.
        if (b.GMaterial && Values(strOf(inf, K + ".Tex0")).numbers(tex, 2) == 2)
            memcpy(b.GTexScale, tex, sizeof(tex));
        if (b.PMaterial && Values(strOf(inf, K + ".Tex1")).numbers(tex, 2) == 2)
            memcpy(b.PTexScale, tex, sizeof(tex));
    } else {
        b.auxInt1 = I(d[14]);
        b.auxInt5 = I(d[15]);
        b.auxInt6 = I(d[16]);
        materialTex(inf, K + ".Material0", texts, &b.GMaterial, b.GTexScale);
        materialTex(inf, K + ".Material1", texts, &b.PMaterial, b.PTexScale);
        // These keys are read after Material0 and Material1 and so win over them. An empty name
        // keeps the earlier material, and ".Tex" replaces the scale only with two numbers, whether
        // or not a name was given.
        const char *names[2] = {".G.Material", ".P.Material"};
        for (int m = 0; m < 2; ++m) {
            const char *name = strOf(inf, K + names[m]);
            if (name && name[0])
                (m == 0 ? b.GMaterial : b.PMaterial) = texts.copy(name);
            double tex[2];
            if (Values(strOf(inf, K + names[m] + ".Tex")).numbers(tex, 2) == 2)
                memcpy(m == 0 ? b.GTexScale : b.PTexScale, tex, sizeof(tex));
        }
    }
    addWithPoints(road, inf, K, parentId, ROAD_OBJ_TRFBARRIER, &b);
}

// One entry of the kinds that go on after an unreadable entry.
void readEntry(tRoad *road, tInfos *inf, const std::string &K, int kind, int parentId)
{
    Values v(strOf(inf, K));
    Texts texts;
    // Sized for the longest line read here, the 15 numbers of a geometry row. Markings, barriers
    // and mounts read into arrays of their own from the same untouched cursor.
    double d[16];
    const char *options = strOf(inf, K + ".Options");
    int id = objId(road, inf, K);
    switch (kind) {
    case ROAD_OBJ_GUIDEPOST: {
        if (!v.kinds("dididid", d))
            return skipped(road, K);
        tRoadGuidePost g{d[0], d[2], d[4], d[6], I(d[1]), I(d[3]), I(d[5]), texts.copy(options)};
        add(road, K, parentId, kind, &g, id);
        return;
    }
    case ROAD_OBJ_GEOMETRY: {
        tRoadGeometry g{};
        if (!v.kinds("dididididdddddd", d) || !text(v, texts, &g.fileName))
            return skipped(road, K);
        g.s0 = d[0];
        g.s1 = d[2];
        g.t = d[4];
        g.step = d[6];
        g.scale[0] = d[11];
        g.scale[1] = d[12];
        g.scale[2] = d[13];
        g.zOffset = d[14];
        g.rot[0] = d[8];
        g.rot[1] = d[9];
        g.rot[2] = d[10];
        g.s0Ref = I(d[1]);
        g.s1Ref = I(d[3]);
        g.tRef = I(d[5]);
        g.alignToRoad = I(d[7]);
        g.options = texts.copy(options);
        add(road, K, parentId, kind, &g, id);
        return;
    }
    case ROAD_OBJ_ROADPAINTING: {
        tRoadRoadPainting p{};
        if (!v.kinds("dididdd", d) || !text(v, texts, &p.material))
            return skipped(road, K);
        // The right side is built completely before the assignment, so p.material still holds the
        // string just read. The third member changes sign for a 5.x file: 1.5 becomes -1.5.
        p = tRoadRoadPainting{d[0],    d[2],       is5x(road) ? -d[6] : d[6], d[4], d[5], I(d[1]),
                              I(d[3]), p.material, texts.copy(options)};
        add(road, K, parentId, kind, &p, id);
        return;
    }
    case ROAD_OBJ_SIGNPLATE: {
        tRoadSignPlate p{};
        if (!v.kinds("dididdddd", d) || !text(v, texts, &p.material))
            return skipped(road, K);
        // d[4] to d[6] go in from last to first, as the record's member order differs from that of
        // the line.
        p = tRoadSignPlate{d[0], d[2], d[6], d[5], d[4], d[7], d[8], I(d[1]), I(d[3]), p.material, texts.copy(options)};
        add(road, K, parentId, kind, &p, id);
        return;
    }
    case ROAD_OBJ_TREESTRIP: {
        if (!v.kinds("dididi"
                     "dddddd",
                     d))
            return skipped(road, K);
        // The six numbers after the references are taken in swapped pairs: d[7] before d[6], d[9]
        // before d[8], d[11] before d[10].
        tRoadTreeStrip t{
            d[0], d[2], d[4], d[7], d[6], d[9], d[8], d[11], d[10], I(d[1]), I(d[3]), I(d[5]), texts.copy(options)};
        add(road, K, parentId, kind, &t, id);
        return;
    }
    case ROAD_OBJ_ROADMARKING: return readMarking(road, inf, K, v, parentId);
    case ROAD_OBJ_TRFBARRIER: return readBarrier(road, inf, K, v, parentId, false);
    // The 1000 only tells the old barrier form from the current one within this reader; the object
    // is added as plain ROAD_OBJ_TRFBARRIER.
    case ROAD_OBJ_TRFBARRIER + 1000: return readBarrier(road, inf, K, v, parentId, true);
    case ROAD_OBJ_MOUNT: return readMount(road, inf, K, v, parentId);
    default: return;
    }
}

} // namespace

extern "C" {

// Returns -1 for a missing or unreadable line, which ends the caller's count. A refusal by the
// road still returns 0, so the next bridge is tried.
int readBridge(tRoad *road, tInfos *inf, const char *key, int parentId)
{
    const char *value = strOf(inf, key);
    if (!value)
        return -1;
    Values v(value);
    Texts texts;
    double d[9];
    char *type = nullptr, *material = nullptr, *pillar[2] = {nullptr, nullptr};
    if (!v.kinds("dididdddd", d) || !text(v, texts, &type) || !text(v, texts, &material))
        return -1;
    // The pillar texts are optional: a missing one, or "-", leaves type 1.
    int pillarType[2] = {1, 1};
    for (int k = 0; k < 2; ++k)
        if (text(v, texts, &pillar[k]) && pillar[k])
            pillarType[k] = RoadBridgePillarStr2Type(pillar[k]);
    tRoadBridge b{d[0],          d[2],          d[5],    d[6],    d[4],
                  d[7],          d[8],          I(d[1]), I(d[3]), type ? RoadBridgeStr2Type(type) : -99,
                  pillarType[0], pillarType[1], material};
    add(road, key, parentId, ROAD_OBJ_BRIDGE, &b, objId(road, inf, key));
    return 0;
}

int readTunnel(tRoad *road, tInfos *inf, const char *key, int parentId)
{
    const char *value = strOf(inf, key);
    if (!value)
        return -1;
    Values v(value);
    Texts texts;
    double d[9];
    char *type = nullptr, *material = nullptr;
    if (!v.kinds("dididdddd", d) || !text(v, texts, &type) || !text(v, texts, &material))
        return -1;
    tRoadTunnel t{d[0], d[2], I(d[1]), I(d[3]), d[7], d[8], type ? RoadTunnelStr2Type(type) : -99,
                  d[5], d[6], d[4],    material};
    add(road, key, parentId, ROAD_OBJ_TUNNEL, &t, objId(road, inf, key));
    return 0;
}

int readSensorObjects(tRoad *road, tInfos *inf, const char *parentKey, int parentId)
{
    std::string P = parentKey;
    // Bridges and tunnels are numbered from 0 and end at the first entry that is missing or
    // unreadable: with RoadBridge.1 unreadable, RoadBridge.2 is not looked at.
    for (int k = 0; readBridge(road, inf, (P + fmt(".RoadBridge.%d", k)).c_str(), parentId) == 0; ++k) {
    }
    for (int k = 0; readTunnel(road, inf, (P + fmt(".RoadTunnel.%d", k)).c_str(), parentId) == 0; ++k) {
    }
    const struct {
        const char *key;
        int kind;
    } kinds[] = {
        {".GuidePost.%d", ROAD_OBJ_GUIDEPOST},
        {".GeoObject.%d", ROAD_OBJ_GEOMETRY},
        {".RoadPainting.%d", ROAD_OBJ_ROADPAINTING},
        {".SignPlate.%d", ROAD_OBJ_SIGNPLATE},
        {".TreeStrip.%d", ROAD_OBJ_TREESTRIP},
        {".RoadMarking.%d", ROAD_OBJ_ROADMARKING},
        {".TrafficBarrier.%d", ROAD_OBJ_TRFBARRIER},
        {".TrfBarrier.%d", ROAD_OBJ_TRFBARRIER + 1000},
        {".Mount.%d", ROAD_OBJ_MOUNT},
    };
    // These kinds end only at a missing key, so an unreadable entry costs just itself. The table's
    // order is also the order in which the objects are added.
    for (const auto &kind : kinds)
        for (int k = 0;; ++k) {
            std::string K = P + fmt(kind.key, k);
            if (!has(inf, K))
                break;
            readEntry(road, inf, K, kind.kind, parentId);
        }
    return 0;
}

} // extern "C"
