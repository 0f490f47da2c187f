// RoadSensorObj.cpp - sensor objects on reference lines: the sign type table, the conversion of a
// parameter record into a stored object for every kind, adding an object under its parent,
// deleting it alone or with its line, and the objects that follow one lane or lane section.
#include "RoadSensorObjInternal.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

using namespace roadlib;

// Tolerance below which s0, s1 and t of a marking count as zero when roadRefLineCpyDependingObj
// decides whether to copy it.
constexpr double eps = 1e-9;
constexpr const char *guardRailTexture = "Textures/Infrastructure/GuardRail_1.jpg";
constexpr const char *concreteTexture = "Textures/Infrastructure/Concrete_1.jpg";

// An own copy of a text (null stays null); false without memory.
bool dupText(char **slot, const char *src)
{
    *slot = src ? roadStrDup(src) : nullptr;
    // A null source counts as success, so a null slot means failure only when there was a text to
    // copy.
    return !src || *slot;
}

// An own copy of a point list; false without memory or for a count the list does not back.
bool dupPoints(int n, const double (*src)[2], int *nOut, double (**out)[2])
{
    *out = nullptr;
    *nOut = 0;
    // A negative count, or a positive one without a list, is refused. Both outputs were reset
    // above, so the caller does not go on holding the source's pointer.
    if (n < 0 || (n > 0 && !src))
        return false;
    if (n == 0)
        return true;
    *out = static_cast<double(*)[2]>(roadMemAlloc(n, sizeof(double[2])));
    if (!*out)
        return false;
    memcpy(*out, src, sizeof(double[2]) * static_cast<size_t>(n));
    *nOut = n;
    // The count is stored only once the points are copied, so a failed copy leaves 0 points with a
    // null list, which freeSensorRecord can release.
    return true;
}

// Null and "" are treated alike: no supplementary sign, no light name, no tree strip options.
bool isEmpty(const char *text)
{
    return !text || text[0] == '\0';
}

// For these line types convertMarking ignores the given pattern and sets both pattern lengths to
// the line width, so a width of 0.12 gives 0.12 and 0.12.
bool dottedLine(int lineType)
{
    return lineType == 3 || lineType == 6 || lineType == 9 || lineType == 10;
}

// A null text matches neither name, so callers can pass optional material names unchecked.
bool matchesAny(const char *text, const char *a, const char *b)
{
    return text && (strcmp(text, a) == 0 || strcmp(text, b) == 0);
}

// The pointers are nulled after the release, so freeing the same supplement twice does no harm.
void freeSuppl(tRoadTrfSignSuppl &s)
{
    free(s.type);
    free(s.Attr);
    free(s.variant);
    s.type = s.Attr = s.variant = nullptr;
}

// A sign's values are kept in single precision. The rounding goes through a call: g++ 12.2 at -O2
// and above vectorises the two conversions of a (val0, val1) pair and drops the store of their
// rounded values, so an optimised build kept them in double precision.
__attribute__((noinline)) double singlePrecision(double v)
{
    // The value is narrowed to float and widened again on return: 0.1 comes back as about
    // 0.1000000015.
    return static_cast<float>(v);
}

bool dupSuppl(tRoadTrfSignSuppl &dst, const tRoadTrfSignSuppl &src)
{
    // The plain copy also brings over the source's text pointers. They are cleared at once,
    // because a failing dupText below would otherwise leave the caller's texts to be freed by the
    // Converted destructor.
    dst = src;
    dst.type = dst.Attr = dst.variant = nullptr;
    // The code is cut to eight signed bits: 100 stays 100, while 300 becomes 44.
    dst.code = static_cast<int8_t>(src.code);
    dst.val0 = singlePrecision(src.val0);
    dst.val1 = singlePrecision(src.val1);
    // The chain stops at the first failed copy and the remaining texts stay null. A missing
    // variant is stored as "Default", the same rule as for the main sign.
    return dupText(&dst.type, src.type) && dupText(&dst.Attr, src.Attr) &&
           dupText(&dst.variant, src.variant ? src.variant : "Default");
}

// Housing size of a light by type: width, height.
void housingSize(int type, double *w, double *h)
{
    *w = 0.26;
    *h = 0.78;
    // Types not named in this chain keep 0.26 by 0.78. Types 7 to 10 and 14 change only the
    // height, so type 8 is 0.26 wide and 0.52 high.
    if (type == 6) {
        *w = 0.15;
        *h = 0.45;
    } else if (type >= 7 && type <= 10) {
        *h = 0.52;
    } else if (type == 11 || type == 12) {
        *w = 0.35;
        *h = 0.7;
    } else if (type == 13) {
        *w = 0.35;
        *h = 0.35;
    } else if (type == 14) {
        *h = 0.26;
    } else if (type == 15) {
        *w = 0.21;
        *h = 0.42;
    }
}

// The converted definition of one object before it replaces the stored one.
struct Converted {
    // Owns its texts and point lists until commit hands them to the object and sets done.
    tRoadSensorObjRecord p;
    tRoadMaterial mat{};
    tRoadMaterial mat2{};
    // Index 0 is the main sign, 1 and 2 are Suppl0 and Suppl1.
    tRoadSignBoard board[3]{};
    // A bit mask rather than a count: bit 0 stands for Suppl0, bit 1 for Suppl1, so 2 means that
    // only Suppl1 is present and 3 means both.
    int nSuppl = 0;
    // Overall size of a sign with its supplements, passed on to its part on the mount.
    double partW = 0.0, partH = 0.0;
    int dspId = -1;
    float lightW = 0.0f, lightH = 0.0f;
    // Bounding box of a geometry object, already scaled; the other kinds leave it at zero.
    double bbMin[3]{}, bbMax[3]{};
    bool done = false; // handed over; the destructor leaves the copies alone

    // Tells the destructor which member of the union p holds the texts to free, so it has to match
    // the record that was converted.
    int type;
    explicit Converted(int t) : type(t)
    {
        // A union's braces would clear its first member only; every member's texts must be null.
        memset(&p, 0, sizeof(p));
        // The same starting colours that roadAddSensorObject gives the materials of a new object.
        mat.red = mat.green = mat.blue = -1.0f;
        mat2 = mat;
    }
    // Releases whatever a failed conversion had copied so far. The converters can therefore return
    // false at any point without cleaning up, provided that every pointer in p is either null or
    // their own copy.
    ~Converted()
    {
        if (done)
            return;
        freeSensorRecord(type, &p);
        roadFreeMaterial(&mat);
        roadFreeMaterial(&mat2);
    }
    // A copy would own the same texts, and both destructors would free them.
    Converted(const Converted &) = delete;
    Converted &operator=(const Converted &) = delete;
};

// The three reserved fields get fixed values whatever the caller passed, and the yaw is normalised
// according to the mount type. A mount record has no texts to copy, so this conversion cannot
// fail.
bool convertMount(const tRoadMount &in, Converted &c)
{
    tRoadMount &m = c.p.mount;
    m = in;
    m.reserved0 = 0.0;
    m.reserved1 = 5.0;
    m.reserved2 = -99;
    m.yaw = normaliseYawDeg(in.yaw, in.type);
    return true;
}

// Looks up the sign type, adding it to the table when it is new, and asks for the display list and
// its size. Only a missing type entry is a failure; the display list id is stored as it comes and
// judged by convertSign.
bool signBoard(tRoad *road, const char *type, const char *variant, double v0, double v1, tRoadSignBoard &b)
{
    b.typeEntry = roadTrfSignTypeGet(road, type, 1);
    if (!b.typeEntry)
        return false;
    // Both sizes start at zero, so the board has no extent if the call leaves them unwritten.
    float w = 0.0f, h = 0.0f;
    b.dspId = RoadGetTrfSignDspList(type, variant, static_cast<float>(v0), static_cast<float>(v1), &w, &h);
    b.width = w;
    b.height = h;
    return true;
}

// Copies the sign, resolves a board for it and for each supplement that has a type, then works out
// the size of the whole stack. The type text is mandatory.
bool convertSign(tRoad *road, const tRoadTrafficSign &in, Converted &c)
{
    if (!in.type)
        return false;
    tRoadTrafficSign &s = c.p.sign;
    s = in;
    // Drops the caller's pointers brought in by the copy above before anything can fail. Both
    // supplements start zeroed and are filled only if they have a type.
    s.type = s.Attr = s.variant = s.options = nullptr;
    s.Suppl0 = s.Suppl1 = tRoadTrfSignSuppl{};
    if (!dupText(&s.type, in.type) || !dupText(&s.Attr, in.Attr) ||
        !dupText(&s.variant, in.variant ? in.variant : "Default") || !dupText(&s.options, in.options))
        return false;
    s.code = static_cast<int8_t>(in.code);
    s.val0 = singlePrecision(in.val0);
    s.val1 = singlePrecision(in.val1);
    // Reduced to two values: zero and negative give -1, positive gives 1.
    s.orientation = in.orientation <= 0 ? -1 : 1;
    if (!signBoard(road, s.type, s.variant, s.val0, s.val1, c.board[0]))
        return false;
    const tRoadTrfSignSuppl *src[2] = {&in.Suppl0, &in.Suppl1};
    tRoadTrfSignSuppl *dst[2] = {&s.Suppl0, &s.Suppl1};
    for (int k = 0; k < 2; ++k) {
        // A supplement without a type stays zeroed, and its bit in nSuppl stays clear.
        if (isEmpty(src[k]->type))
            continue;
        if (!dupSuppl(*dst[k], *src[k]) ||
            !signBoard(road, dst[k]->type, dst[k]->variant, dst[k]->val0, dst[k]->val1, c.board[k + 1]))
            return false;
        c.nSuppl |= 1 << k;
    }
    // The size from the record holds unless the main sign has a display list.
    c.partW = in.width;
    c.partH = in.height;
    // The boards are stacked: the width is the widest one, the height the sum plus a gap of 0.02
    // per supplement. A main sign of 0.6 by 0.6 with one supplement of 0.4 by 0.3 gives 0.6 by
    // 0.92.
    if (c.board[0].dspId >= 0) {
        double w = c.board[0].width, h = c.board[0].height;
        for (int k = 0; k < 2; ++k) {
            if (!(c.nSuppl & (1 << k)) || c.board[k + 1].dspId == 0)
                continue;
            w = std::fmax(w, c.board[k + 1].width);
            h += c.board[k + 1].height + 0.02;
        }
        c.partW = w;
        c.partH = h;
    }
    return true;
}

// The name is taken from the new record, else from the stored light, else it is generated. An
// update without a name therefore keeps the old one.
bool convertLight(tRoad *road, const tRoadSensorObj *obj, const tRoadTrafficLight &in, Converted &c)
{
    tRoadTrafficLight &l = c.p.light;
    l = in;
    // Cleared right after the copy, so that a failing dupText does not leave the caller's texts in
    // c.
    l.name = l.startCond = nullptr;
    if (!isEmpty(in.name)) {
        if (!dupText(&l.name, in.name))
            return false;
    } else if (obj && !isEmpty(obj->p.light.name)) {
        // Copied rather than moved, because commit frees the stored record afterwards.
        if (!dupText(&l.name, obj->p.light.name))
            return false;
    } else {
        char name[32];
        // The counter is padded to at least three digits: 7 gives "TL007", 1000 gives "TL1000". It
        // moves on only after the name was copied.
        snprintf(name, sizeof(name), "TL%03d", road->sensorObjCounter);
        if (!dupText(&l.name, name))
            return false;
        ++road->sensorObjCounter;
    }
    if (!dupText(&l.startCond, in.startCond))
        return false;
    l.orientation = in.orientation < 1 ? -1 : 1;
    double w = 0.0, h = 0.0;
    // The housing size comes from this table. The size reported with the display list below is not
    // used.
    housingSize(in.type, &w, &h);
    c.lightW = static_cast<float>(w);
    c.lightH = static_cast<float>(h);
    float dw = 0.0f, dh = 0.0f;
    c.dspId = RoadGetTrfLightDspList(in.type, &dw, &dh);
    return true;
}

bool convertBarrier(const tRoadTrafficBarrier &in, Converted &c)
{
    // Interpolation 1 is refused, and interpolation 2 needs at least three points. The check comes
    // before any copying.
    if (in.interpolation == 1 || (in.interpolation == 2 && in.nPoints <= 2))
        return false;
    tRoadTrafficBarrier &b = c.p.barrier;
    b = in;
    // The caller's pointers are dropped before the copies start, so an early return leaves only
    // own or null pointers in b.
    b.GMaterial = b.PMaterial = nullptr;
    b.points = nullptr;
    if (!dupPoints(in.nPoints, in.points, &b.nPoints, &b.points))
        return false;
    if (!dupText(&b.GMaterial, in.GMaterial) || !dupText(&b.PMaterial, in.PMaterial))
        return false;
    // A width or height of zero or less takes the default of the barrier type. Type 3 with width 0
    // and height 0.9 becomes 0.205 by 0.9; types not listed keep their values as given.
    switch (in.type) {
    case 1:
    case 2:
        b.width = in.width > 0.0 ? in.width : 0.205;
        b.height = in.height > 0.0 ? in.height : 0.75;
        break;
    case 3:
        b.width = in.width > 0.0 ? in.width : 0.205;
        b.height = in.height > 0.0 ? in.height : 1.05;
        break;
    case 4:
    case 5:
        b.width = in.width > 0.0 ? in.width : 0.82;
        b.height = in.height > 0.0 ? in.height : 1.07;
        break;
    case 6:
    case 7:
        b.width = in.width > 0.0 ? in.width : 0.0;
        b.height = in.height > 0.0 ? in.height : 5.0;
        break;
    default: break;
    }
    // The limit itself is replaced too: 0.1 becomes 3.0, while 0.11 is kept.
    if (b.segLength <= 0.1)
        b.segLength = 3.0;
    // The default textures are scaled by the record's own element length and height.
    double seg = in.segLength, height = in.height;
    // A guard rail default replaces only the first texture scale and keeps the second from the
    // record. A concrete default replaces both, with element length and height. Any other name is
    // used as the texture itself, with the record's scales.
    if (matchesAny(in.GMaterial, "DefaultGR0", "DefaultGR1")) {
        roadSetMaterial(&c.mat, guardRailTexture, seg, b.GTexScale[1]);
        b.GTexScale[0] = seg;
    } else if (matchesAny(in.GMaterial, "DefaultJB0", "DefaultJB1")) {
        roadSetMaterial(&c.mat, concreteTexture, seg, height);
        b.GTexScale[0] = seg;
        b.GTexScale[1] = height;
    } else if (in.GMaterial) {
        roadSetMaterial(&c.mat, in.GMaterial, b.GTexScale[0], b.GTexScale[1]);
    }
    // A default name in PMaterial counts only when GMaterial is missing, and it then fills the
    // first material instead of the second.
    if (matchesAny(in.PMaterial, "DefaultGR0", "DefaultGR1")) {
        if (!in.GMaterial) {
            roadSetMaterial(&c.mat, guardRailTexture, b.GTexScale[0], b.GTexScale[1]);
            b.GTexScale[0] = seg;
        }
    } else if (matchesAny(in.PMaterial, "DefaultJB0", "DefaultJB1")) {
        if (!in.GMaterial) {
            roadSetMaterial(&c.mat, concreteTexture, seg, height);
            b.GTexScale[0] = seg;
            b.GTexScale[1] = height;
        }
    } else if (in.PMaterial) {
        // A name of its own is the one case that sets the second material, whether or not
        // GMaterial was given.
        roadSetMaterial(&c.mat2, in.PMaterial, b.PTexScale[0], b.PTexScale[1]);
    }
    return true;
}

bool convertMarking(tRoad *road, const tRoadRoadMarking &in, Converted &c)
{
    // Line types 1 to 12 are accepted. The others fail in any case, and the message appears only
    // when roadSharedText gives a result.
    if (in.lineType < 1 || in.lineType > 12) {
        if (roadSharedText(road))
            roadErrMsg(road, -19, "adding/setting roadmarking: invalid linetype '%d'", in.lineType);
        return false;
    }
    tRoadRoadMarking &m = c.p.marking;
    m = in;
    // Cleared before dupPoints, so that a refused point list does not leave the caller's pointers
    // in m.
    m.material = nullptr;
    m.points = nullptr;
    if (!dupPoints(in.nPoints, in.points, &m.nPoints, &m.points) || !dupText(&m.material, in.material))
        return false;
    // Replaces the pattern lengths copied from the record.
    if (dottedLine(in.lineType))
        m.patternLen1 = m.patternLen2 = in.width;
    roadSetMaterial(&c.mat, in.material, in.MatXY[0], in.MatXY[1]);
    return true;
}

// Paintings and sign plates: a material is required.
template <typename T> bool convertPlate(const T &in, Converted &c, T &out)
{
    // Tested before the copy, so a refused record leaves c untouched.
    if (!in.material)
        return false;
    // The out argument is a member of c.p. The copies made below are therefore released by the
    // destructor of Converted if a later one fails.
    out = in;
    out.material = out.options = nullptr;
    if (!dupText(&out.material, in.material) || !dupText(&out.options, in.options))
        return false;
    roadSetMaterial(&c.mat, in.material, 1.0, 1.0);
    return true;
}

// A negative distance is stored as 0. The options may be null.
bool convertGuidePost(const tRoadGuidePost &in, Converted &c)
{
    tRoadGuidePost &g = c.p.guidePost;
    g = in;
    g.options = nullptr;
    g.distance = std::fmax(in.distance, 0.0);
    return dupText(&g.options, in.options);
}

// Shared by bridges and tunnels. In contrast to convertPlate, a null material is accepted and
// stored as null.
template <typename T> bool convertEdgeObject(const T &in, Converted &c, T &out)
{
    out = in;
    out.material = nullptr;
    if (!dupText(&out.material, in.material))
        return false;
    roadSetMaterial(&c.mat, in.material, 1.0, 1.0);
    return true;
}

// A negative step is stored as 0, and empty options are stored as null rather than as an empty
// text.
bool convertTreeStrip(const tRoadTreeStrip &in, Converted &c)
{
    tRoadTreeStrip &t = c.p.treeStrip;
    t = in;
    t.options = nullptr;
    t.step = std::fmax(in.step, 0.0);
    return isEmpty(in.options) || dupText(&t.options, in.options);
}

bool convertGeometry(tRoad *road, const tRoadGeometry &in, Converted &c)
{
    // A null file name fails silently, an empty one with a message.
    if (!in.fileName)
        return false;
    if (in.fileName[0] == '\0') {
        roadMsg(road, 0, "add/set geometry object - no geometry object file defined");
        return false;
    }
    tRoadGeometry &g = c.p.geometry;
    g = in;
    g.fileName = g.options = nullptr;
    if (!dupText(&g.fileName, in.fileName) || !dupText(&g.options, in.options))
        return false;
    g.step = std::fmax(in.step, 0.0);
    int flag = 0;
    // The box of the file is scaled axis by axis, so an x range of -1 to 1 with scale 2 becomes -2
    // to 2. If the box cannot be read, a fixed one of 2 by 2 by 1 standing on z = 0 is used
    // without scaling, and the object is still accepted.
    if (RoadGetObjectBB(in.fileName, c.bbMin, c.bbMax, &flag) == 0) {
        for (int k = 0; k < 3; ++k) {
            c.bbMin[k] *= in.scale[k];
            c.bbMax[k] *= in.scale[k];
        }
    } else {
        const double lo[3] = {-1.0, -1.0, 0.0}, hi[3] = {1.0, 1.0, 1.0};
        memcpy(c.bbMin, lo, sizeof(lo));
        memcpy(c.bbMax, hi, sizeof(hi));
    }
    return true;
}

// The type alone decides how params is read, so the caller must pass the record that belongs to
// it. What is converted lands in c; the stored object obj is only read, for the name of a light.
bool convert(tRoad *road, const tRoadSensorObj *obj, int type, const void *params, Converted &c)
{
    switch (type) {
    case ROAD_OBJ_MOUNT: return convertMount(*static_cast<const tRoadMount *>(params), c);
    case ROAD_OBJ_TRFSIGN: return convertSign(road, *static_cast<const tRoadTrafficSign *>(params), c);
    case ROAD_OBJ_TRFLIGHT: return convertLight(road, obj, *static_cast<const tRoadTrafficLight *>(params), c);
    case ROAD_OBJ_TRFBARRIER: return convertBarrier(*static_cast<const tRoadTrafficBarrier *>(params), c);
    case ROAD_OBJ_ROADMARKING: return convertMarking(road, *static_cast<const tRoadRoadMarking *>(params), c);
    case ROAD_OBJ_ROADPAINTING: return convertPlate(*static_cast<const tRoadRoadPainting *>(params), c, c.p.painting);
    case ROAD_OBJ_SIGNPLATE: return convertPlate(*static_cast<const tRoadSignPlate *>(params), c, c.p.signPlate);
    case ROAD_OBJ_GUIDEPOST: return convertGuidePost(*static_cast<const tRoadGuidePost *>(params), c);
    case ROAD_OBJ_BRIDGE: return convertEdgeObject(*static_cast<const tRoadBridge *>(params), c, c.p.bridge);
    case ROAD_OBJ_TUNNEL: return convertEdgeObject(*static_cast<const tRoadTunnel *>(params), c, c.p.tunnel);
    case ROAD_OBJ_TREESTRIP: return convertTreeStrip(*static_cast<const tRoadTreeStrip *>(params), c);
    case ROAD_OBJ_GEOMETRY: return convertGeometry(road, *static_cast<const tRoadGeometry *>(params), c);
    // Types without a record here are refused, and nothing has been copied for them.
    default: return false;
    }
}

// The converted definition replaces the stored one; signs and lights already on a mount update
// their part.
void commit(tRoadSensorObj *obj, Converted &c)
{
    // The old texts have to be freed before the assignment below overwrites their pointers.
    freeSensorRecord(obj->type, &obj->p);
    obj->p = c.p;
    roadFreeMaterial(&obj->mat);
    obj->mat = c.mat;
    roadFreeMaterial(&obj->mat2);
    obj->mat2 = c.mat2;
    // From the assignment of p on, the object and c hold the same pointers. Setting done leaves
    // the object as the single owner.
    c.done = true;
    switch (obj->type) {
    case ROAD_OBJ_TRFSIGN: {
        tRoadSignState &st = obj->e.sign;
        memcpy(st.board, c.board, sizeof(st.board));
        st.nSuppl = c.nSuppl;
        st.partWidth = c.partW;
        st.partHeight = c.partH;
        // While a sign is being added it has no mount yet, so this is skipped and mountAddPart
        // receives the values later. On an update the index is checked against the mount's current
        // number of parts before the part is written.
        if (st.mount && st.partIdx >= 0 && st.partIdx < st.mount->e.mount.nParts) {
            tRoadMountPart &part = st.mount->e.mount.parts[st.partIdx];
            const tRoadTrafficSign &s = obj->p.sign;
            part.z = s.mountZ;
            part.y = s.mountY;
            part.x = s.mountX;
            // Records keep angles in degrees, mount parts in radians: 90 becomes about 1.571.
            part.yaw = s.yaw * kDeg2Rad;
            part.tilt1 = s.tilt1 * kDeg2Rad;
            part.tilt2 = s.tilt2 * kDeg2Rad;
            part.width = c.partW;
            part.height = c.partH;
        }
        break;
    }
    case ROAD_OBJ_TRFLIGHT: {
        tRoadLightState &st = obj->e.light;
        st.dspId = c.dspId;
        st.width = c.lightW;
        st.height = c.lightH;
        obj->t = 0.0;
        // Same rule as for signs: only a light that already hangs on a mount has a part to update.
        if (st.mount && st.partIdx >= 0 && st.partIdx < st.mount->e.mount.nParts) {
            tRoadMountPart &part = st.mount->e.mount.parts[st.partIdx];
            const tRoadTrafficLight &l = obj->p.light;
            part.z = l.mountZ;
            part.y = l.mountY;
            part.x = l.mountX;
            part.yaw = l.yaw * kDeg2Rad;
            part.tilt1 = l.tilt1 * kDeg2Rad;
            part.tilt2 = l.tilt2 * kDeg2Rad;
            part.width = c.lightW;
            part.height = c.lightH;
        }
        break;
    }
    case ROAD_OBJ_GEOMETRY:
        memcpy(obj->bbMin, c.bbMin, sizeof(c.bbMin));
        memcpy(obj->bbMax, c.bbMax, sizeof(c.bbMax));
        break;
    case ROAD_OBJ_BRIDGE:
    case ROAD_OBJ_TUNNEL:
        // Bridges and tunnels lie across the whole road: no lateral offset of their own.
        obj->t = 0.0;
        // Both entries of an edge start from the s values of the definition just stored, so this
        // must come after p was replaced.
        obj->e.edge.edge0[0] = obj->e.edge.edge0[1] = placementOf(obj).start;
        obj->e.edge.edge1[0] = obj->e.edge.edge1[1] = placementOf(obj).end;
        break;
    default: break;
    }
}

// Releases the object and all it owns but does not unlink it. The caller must already have taken
// it out of its item list, the object table and its mount.
void freeObject(tRoadSensorObj *obj)
{
    // These steps use the type and the record, so they come before the record and the object are
    // released.
    if (obj->type == ROAD_OBJ_TRFBARRIER || obj->type == ROAD_OBJ_ROADMARKING)
        freeLineState(obj);
    if (obj->type == ROAD_OBJ_MOUNT)
        free(obj->e.mount.parts);
    freeSensorRecord(obj->type, &obj->p);
    roadFreeMaterial(&obj->mat);
    roadFreeMaterial(&obj->mat2);
    free(obj);
}

// A line whose lists were not allocated counts as empty. Every list kind is checked, bumps
// included.
bool allListsEmpty(const tRefLine *line)
{
    for (int kind = 0; line->items && kind < ROAD_N_ITEMLISTS; ++kind)
        if (line->items[kind].count > 0)
            return false;
    return true;
}

// Deletion order of a line's lists, each from its last object to its first.
constexpr int deleteOrder[] = {ROAD_ITEMS_GUIDEPOST, ROAD_ITEMS_GEOMETRY,   ROAD_ITEMS_ROADPAINTING,
                               ROAD_ITEMS_SIGNPLATE, ROAD_ITEMS_TREESTRIP,  ROAD_ITEMS_TRFSIGN,
                               ROAD_ITEMS_TRFLIGHT,  ROAD_ITEMS_TRFBARRIER, ROAD_ITEMS_ROADMARKING,
                               ROAD_ITEMS_MOUNT,     ROAD_ITEMS_BRIDGE,     ROAD_ITEMS_TUNNEL};

} // namespace

namespace roadlib {

// Maps an object type to its index in a line's array of item lists. The result is -1 for a type
// without a list, so it must not be used as an index unchecked.
int sensorListKind(int type)
{
    switch (type) {
    case ROAD_OBJ_MOUNT: return ROAD_ITEMS_MOUNT;
    case ROAD_OBJ_TRFSIGN: return ROAD_ITEMS_TRFSIGN;
    case ROAD_OBJ_TRFLIGHT: return ROAD_ITEMS_TRFLIGHT;
    case ROAD_OBJ_TRFBARRIER: return ROAD_ITEMS_TRFBARRIER;
    case ROAD_OBJ_ROADMARKING: return ROAD_ITEMS_ROADMARKING;
    case ROAD_OBJ_ROADPAINTING: return ROAD_ITEMS_ROADPAINTING;
    case ROAD_OBJ_GUIDEPOST: return ROAD_ITEMS_GUIDEPOST;
    case ROAD_OBJ_BRIDGE: return ROAD_ITEMS_BRIDGE;
    case ROAD_OBJ_TUNNEL: return ROAD_ITEMS_TUNNEL;
    case ROAD_OBJ_TREESTRIP: return ROAD_ITEMS_TREESTRIP;
    case ROAD_OBJ_SIGNPLATE: return ROAD_ITEMS_SIGNPLATE;
    case ROAD_OBJ_GEOMETRY: return ROAD_ITEMS_GEOMETRY;
    default: return -1;
    }
}

// Returns null for an unknown id as well as for an object of another family. The type is written
// only on success, and the argument may be null.
tRoadSensorObj *sensorOf(const tRoad *road, int id, int *type)
{
    int t = -1;
    void *data = roadGetObject(road, id, &t);
    if (!data || !roadIsSensorObjType(t))
        return nullptr;
    if (type)
        *type = t;
    return static_cast<tRoadSensorObj *>(data);
}

tRoadObj *carrierLine(const tRoad *road, const tRoadSensorObj *obj)
{
    // Kept by id: an object on a mount stays on its line when the mount goes first.
    tRoadObj *line = roadGetObjEntry(road, obj->lineId);
    // The id may no longer lead to a usable line, so the entry, its type and its data are all
    // checked. Callers have to handle null.
    return line && line->type == ROAD_OBJ_REFLINE && line->data ? line : nullptr;
}

// Brings the differing records to one form. Objects at a single position return the same value for
// start and end: a mount at s = 40 gives 40 and 40. Bridges and tunnels have no lateral offset and
// return t = 0.
tRoadPlacement placementOf(const tRoadSensorObj *obj)
{
    const auto &p = obj->p;
    switch (obj->type) {
    case ROAD_OBJ_MOUNT: return {p.mount.s, p.mount.s, p.mount.t, p.mount.sRef, p.mount.sRef, p.mount.tRef};
    case ROAD_OBJ_TRFBARRIER:
        return {p.barrier.s0, p.barrier.s1, p.barrier.t, p.barrier.s0Ref, p.barrier.s1Ref, p.barrier.tRef};
    case ROAD_OBJ_ROADMARKING:
        return {p.marking.s0, p.marking.s1, p.marking.t, p.marking.s0Ref, p.marking.s1Ref, p.marking.tRef};
    case ROAD_OBJ_ROADPAINTING:
        return {p.painting.s, p.painting.s, p.painting.t, p.painting.sRef, p.painting.sRef, p.painting.tRef};
    case ROAD_OBJ_GUIDEPOST:
        return {p.guidePost.s0, p.guidePost.s1, p.guidePost.t, p.guidePost.s0Ref, p.guidePost.s1Ref, p.guidePost.tRef};
    case ROAD_OBJ_BRIDGE: return {p.bridge.s0, p.bridge.s1, 0.0, p.bridge.s0Ref, p.bridge.s1Ref, 100};
    case ROAD_OBJ_TUNNEL: return {p.tunnel.s0, p.tunnel.s1, 0.0, p.tunnel.s0Ref, p.tunnel.s1Ref, 100};
    case ROAD_OBJ_TREESTRIP:
        return {p.treeStrip.s0, p.treeStrip.s1, p.treeStrip.t, p.treeStrip.s0Ref, p.treeStrip.s1Ref, p.treeStrip.tRef};
    case ROAD_OBJ_SIGNPLATE:
        return {p.signPlate.s, p.signPlate.s, p.signPlate.t, p.signPlate.sRef, p.signPlate.sRef, p.signPlate.tRef};
    case ROAD_OBJ_GEOMETRY:
        return {p.geometry.s0, p.geometry.s1, p.geometry.t, p.geometry.s0Ref, p.geometry.s1Ref, p.geometry.tRef};
    // Signs and lights end up here: they have no s or t of their own, because their mount carries
    // the placement.
    default: return {0.0, 0.0, 0.0, 0, 0, 100};
    }
}

// Computes the start and end positions of a registered object. An object whose id is still -1 has
// no entry, so it must be registered before this can succeed.
bool objectST(tRoad *road, const tRoadSensorObj *obj, int startMode, int endMode, double st0[2], double st1[2])
{
    tRoadObj *entry = roadGetObjEntry(road, obj->h.objId);
    tRoadObj *line = carrierLine(road, obj);
    if (!entry || !line)
        return false;
    // The placement reads the carrying line through the entry's parent, which for objects on a
    // mount is the mount.
    tRoadObj shim = *entry;
    // The parent is changed in a local copy, so the entry in the object table still points to the
    // mount.
    shim.parent = line;
    tRoadPlacement def = placementOf(obj);
    return roadObjectGetST(road, &shim, obj->h.refId, &def, startMode, endMode, st0, st1) == 0;
}

// Frees what the record points to, not the record itself, which may be part of an object or of a
// Converted. The pointers are nulled, so a second call on the same record does nothing.
void freeSensorRecord(int type, void *params)
{
    if (!params)
        return;
    switch (type) {
    case ROAD_OBJ_TRFSIGN: {
        auto *s = static_cast<tRoadTrafficSign *>(params);
        free(s->type);
        free(s->Attr);
        free(s->variant);
        free(s->options);
        s->type = s->Attr = s->variant = s->options = nullptr;
        freeSuppl(s->Suppl0);
        freeSuppl(s->Suppl1);
        break;
    }
    case ROAD_OBJ_TRFLIGHT: {
        auto *l = static_cast<tRoadTrafficLight *>(params);
        free(l->name);
        free(l->startCond);
        l->name = l->startCond = nullptr;
        break;
    }
    case ROAD_OBJ_TRFBARRIER: {
        auto *b = static_cast<tRoadTrafficBarrier *>(params);
        free(b->GMaterial);
        free(b->PMaterial);
        free(b->points);
        b->GMaterial = b->PMaterial = nullptr;
        b->points = nullptr;
        break;
    }
    case ROAD_OBJ_ROADMARKING: {
        auto *m = static_cast<tRoadRoadMarking *>(params);
        free(m->material);
        free(m->points);
        m->material = nullptr;
        m->points = nullptr;
        break;
    }
    case ROAD_OBJ_ROADPAINTING: {
        auto *p = static_cast<tRoadRoadPainting *>(params);
        free(p->material);
        free(p->options);
        p->material = p->options = nullptr;
        break;
    }
    case ROAD_OBJ_SIGNPLATE: {
        auto *p = static_cast<tRoadSignPlate *>(params);
        free(p->material);
        free(p->options);
        p->material = p->options = nullptr;
        break;
    }
    case ROAD_OBJ_GUIDEPOST:
        free(static_cast<tRoadGuidePost *>(params)->options);
        static_cast<tRoadGuidePost *>(params)->options = nullptr;
        break;
    case ROAD_OBJ_TREESTRIP:
        free(static_cast<tRoadTreeStrip *>(params)->options);
        static_cast<tRoadTreeStrip *>(params)->options = nullptr;
        break;
    case ROAD_OBJ_BRIDGE:
        free(static_cast<tRoadBridge *>(params)->material);
        static_cast<tRoadBridge *>(params)->material = nullptr;
        break;
    case ROAD_OBJ_TUNNEL:
        free(static_cast<tRoadTunnel *>(params)->material);
        static_cast<tRoadTunnel *>(params)->material = nullptr;
        break;
    case ROAD_OBJ_GEOMETRY: {
        auto *g = static_cast<tRoadGeometry *>(params);
        free(g->fileName);
        free(g->options);
        g->fileName = g->options = nullptr;
        break;
    }
    // Mounts come here, since their record holds no texts or lists.
    default: break;
    }
}

// Works as all or nothing for the object: if the conversion fails, the stored definition stays as
// it was. Sign types entered in the table on the way remain there.
int convertSensorRecord(tRoad *road, tRoadSensorObj *obj, const void *params, bool isNew)
{
    if (!road || !obj || !params)
        return -1;
    Converted c(obj->type);
    // A new object has no earlier definition, so null is passed and a light without a name gets a
    // generated one.
    if (!convert(road, isNew ? nullptr : obj, obj->type, params, c))
        return -1;
    commit(obj, c);
    return 0;
}

// Returns 0 when the object was deleted, 1 when its line went with it, and -1 when nothing was
// deleted. After 1 the caller must not use the line any more.
int deleteSensorObj(tRoad *road, tRoadSensorObj *obj, bool allowLineDelete)
{
    if (!road || !obj || !roadIsSensorObjType(obj->type))
        return -1;
    tRoadObj *lineObj = carrierLine(road, obj);
    if (!lineObj)
        return -1;
    // The part is taken off the mount first, while the mount pointer and the part index can still
    // be read from the object.
    if (obj->type == ROAD_OBJ_TRFSIGN || obj->type == ROAD_OBJ_TRFLIGHT) {
        tRoadSensorObj *mount = obj->type == ROAD_OBJ_TRFSIGN ? obj->e.sign.mount : obj->e.light.mount;
        int idx = obj->type == ROAD_OBJ_TRFSIGN ? obj->e.sign.partIdx : obj->e.light.partIdx;
        if (mount)
            mountRemovePart(mount, idx);
    }
    // Kept in a local variable because it is needed after the object has been freed.
    int type = obj->type;
    if (tRoadItemList *list = roadObjectGetItemList(lineObj, sensorListKind(type)))
        roadItemListRemoveItemByPtr(list, &obj->h);
    // An object that was never registered has id -1 and no entry to remove.
    if (obj->h.objId >= 0)
        roadDeleteObject(road, obj->h.objId);
    freeObject(obj);
    auto *line = static_cast<tRefLine *>(lineObj->data);
    // A line goes with its last marking only if it belongs to no link and all its lists are empty.
    // Callers that are deleting the line themselves turn this off with allowLineDelete.
    if (allowLineDelete && type == ROAD_OBJ_ROADMARKING && !line->link && allListsEmpty(line)) {
        roadFreeItemLists(line);
        RoadDeleteRefLine(road, lineObj->id);
        return 1;
    }
    return 0;
}

} // namespace roadlib

extern "C" {

// Finds the entry of a sign type and, with insert set, creates a missing one. Null means not
// found, table full or no memory. The table owns the entry, so callers must not free it.
tRoadTrfSignType *roadTrfSignTypeGet(tRoad *road, const char *name, int insert)
{
    if (!road || !name)
        return nullptr;
    unsigned hash = roadHashFcn(name);
    // A reference to the bucket head, so that the assignment at the end links the new entry into
    // the table itself.
    tRoadTrfSignType *&bucket = road->trfSignTypes[hash % ROAD_TRFSIGN_BUCKETS];
    // Comparing the full hash first avoids most text comparisons; the text decides when two names
    // share a hash.
    for (tRoadTrfSignType *e = bucket; e; e = e->next)
        if (e->hash == hash && strcmp(e->name, name) == 0)
            return e;
    if (!insert)
        return nullptr;
    // The ids are 16 bits wide: once they are used up a new name is refused, never wrapped.
    if (road->trfSignNextId < 0 || road->trfSignNextId == INT16_MAX) {
        roadErrMsg(road, -8, "Adding sensor object: traffic sign type table full, type '%s' refused", name);
        return nullptr;
    }
    auto *e = static_cast<tRoadTrfSignType *>(roadMemCalloc(1, sizeof(tRoadTrfSignType)));
    if (!e)
        return nullptr;
    e->name = roadStrDup(name);
    if (!e->name) {
        free(e);
        return nullptr;
    }
    // The id counter moves on only after both allocations succeeded, so a failure uses up no id.
    e->hash = hash;
    e->typeId = road->trfSignNextId++;
    e->next = bucket;
    bucket = e;
    return e;
}

// Returns the id of the object or -1. The order is: check the parent, convert the record, hang the
// part on its mount, register the object, add it to the line's list. Each failure undoes the steps
// before it.
int roadAddSensorObject(tRoad *road, int parentId, int type, const void *params, int requestedId)
{
    if (roadCheckObjId(road, "Adding sensor object", parentId, -1) < 0)
        return -1;
    if (type < ROAD_OBJ_MOUNT || type > ROAD_OBJ_GEOMETRY) {
        roadErrMsg(road, -19, "Adding sensor object: invalid object type (%d)", type);
        return -1;
    }
    if (!roadIsSensorObjType(type) || !params)
        return -1;
    tRoadObj *parent = roadGetObjEntry(road, parentId);
    int refId = -1;
    tRoadObj *carrier = roadSOMBGetParentObject(road, type, parent, &refId);
    // For an object on a mount, the line is one level further up. The carrier is the direct
    // parent, while lineObj owns the item list.
    tRoadObj *lineObj = carrier && carrier->type == ROAD_OBJ_MOUNT ? carrier->parent : carrier;
    bool onLink =
        lineObj && lineObj->type == ROAD_OBJ_REFLINE && lineObj->data && static_cast<tRefLine *>(lineObj->data)->link;
    // Three rules: there must be a reference line with data, a mount cannot hang on another mount,
    // and bridges and tunnels need a line that belongs to a link.
    bool parentOk = lineObj && lineObj->type == ROAD_OBJ_REFLINE && lineObj->data &&
                    !(type == ROAD_OBJ_MOUNT && carrier->type == ROAD_OBJ_MOUNT) &&
                    ((type != ROAD_OBJ_BRIDGE && type != ROAD_OBJ_TUNNEL) || onLink);
    if (!parentOk) {
        roadErrMsg(road, -19, "Adding sensor object: failed to get parent");
        return -1;
    }
    // An object placed directly on a line needs at least one segment. Objects on a mount skip the
    // test.
    if (carrier->type == ROAD_OBJ_REFLINE && static_cast<tRefLine *>(lineObj->data)->nSegs <= 0) {
        roadErrMsg(road, -19, "Adding sensor object: invalid reference line");
        return -1;
    }
    // An equal mount is not added twice: the id of the existing one is returned and requestedId is
    // ignored. The comparison works on a temporary object that is in no list, and its parts are
    // freed along with it.
    if (type == ROAD_OBJ_MOUNT) {
        auto *scratch = static_cast<tRoadSensorObj *>(roadMemCalloc(1, sizeof(tRoadSensorObj)));
        if (!scratch)
            return -1;
        scratch->h.refId = refId;
        int existing = roadMountExists(road, lineObj, scratch, static_cast<const tRoadMount *>(params));
        free(scratch->e.mount.parts);
        free(scratch);
        if (existing >= 0)
            return existing;
    }
    tRoadItemList *list = roadGetRefLineItemList(road, lineObj, sensorListKind(type));
    auto *obj = static_cast<tRoadSensorObj *>(roadMemCalloc(1, sizeof(tRoadSensorObj)));
    // Either may have failed. The list belongs to the line, so only the object is freed.
    if (!list || !obj) {
        free(obj);
        return -1;
    }
    obj->type = type;
    obj->h.objId = -1;
    obj->h.refId = refId;
    // For signs and lights this is the mount. The line is kept separately in lineId, which is what
    // carrierLine follows.
    obj->h.parentId = carrier->id;
    obj->lineId = lineObj->id;
    obj->mat.red = obj->mat.green = obj->mat.blue = -1.0f;
    obj->mat2 = obj->mat;
    if (convertSensorRecord(road, obj, params, true) < 0) {
        freeObject(obj);
        return -1;
    }
    tRoadSensorObj *mount = nullptr;
    if (type == ROAD_OBJ_TRFSIGN || type == ROAD_OBJ_TRFLIGHT) {
        // Signs and lights need a mount as carrier here, since its data is used as one.
        mount = static_cast<tRoadSensorObj *>(carrier->data);
        bool sign = type == ROAD_OBJ_TRFSIGN;
        // Read as an array: mountZ, mountY, mountX, and below yaw, tilt1, tilt2. These fields must
        // stay next to each other in this order in both records.
        const double *place = sign ? &obj->p.sign.mountZ : &obj->p.light.mountZ;
        const double *angles = sign ? &obj->p.sign.yaw : &obj->p.light.yaw;
        int side = sign ? obj->p.sign.side : obj->p.light.side;
        // Parts in the middle or on a lane of a gantry or cantilever hang at its height.
        double z = mount->p.mount.type > 5 && side != 1 && side != -1 ? 5.0 : place[0];
        double w = sign ? obj->e.sign.partWidth : 0.0, h = sign ? obj->e.sign.partHeight : 0.0;
        // Part kind 0 is a sign, 1 a light. Angles are passed in radians, as commit does for later
        // updates.
        if (mountAddPart(road, mount, sign ? 0 : 1, obj, z, place[1], place[2], angles[0] * kDeg2Rad,
                         angles[1] * kDeg2Rad, angles[2] * kDeg2Rad, w, h) < 0) {
            freeObject(obj);
            return -1;
        }
        mountUpdate(road, mount);
    }
    int id = roadAddObject(road, carrier->id, type, obj, requestedId);
    // Set before the mount update below, because objectST finds the table entry through this id.
    obj->h.objId = id;
    // A new mount is placed at once, so that equal mounts added next find it where it stands.
    if (id >= 0 && type == ROAD_OBJ_MOUNT)
        mountUpdate(road, obj);
    // Undone step by step: table entry, mount part, then the object itself. Freeing the object
    // earlier would lose the part index.
    if (id < 0 || roadItemListAddItem(list, &obj->h) < 0) {
        if (id >= 0)
            roadDeleteObject(road, id);
        if (mount)
            mountRemovePart(mount, type == ROAD_OBJ_TRFSIGN ? obj->e.sign.partIdx : obj->e.light.partIdx);
        freeObject(obj);
        return -1;
    }
    obj->h.objId = id;
    roadObjIdSetUpdate(road, id, 1);
    // The mount is marked as well, since it has gained a part.
    if (mount)
        roadObjIdSetUpdate(road, mount->h.objId, 0);
    return id;
}

// Passes -1 as the requested id, so no particular id is asked for.
int RoadAddSensorObject(tRoad *road, int parentId, int type, const void *params)
{
    return roadAddSensorObject(road, parentId, type, params, -1);
}

// The given type must match the stored one. A result of 1 means that the line was deleted together
// with its last marking.
int roadDeleteSensorObj(tRoad *road, int type, tRoadSensorObj *obj)
{
    if (!obj || type < ROAD_OBJ_MOUNT || type > ROAD_OBJ_GEOMETRY || obj->type != type)
        return -1;
    return deleteSensorObj(road, obj, true);
}

// Empties the lists in the order given above. Signs and lights go before mounts, because
// deleteSensorObj still reaches into the mount of each. Bump lists are not part of that order and
// are left as they are.
void roadDeleteSensorObjectList(tRoad *road, tRoadItemList *lists)
{
    if (!lists)
        return;
    for (int kind : deleteOrder) {
        tRoadItemList &list = lists[kind];
        while (list.count > 0) {
            auto *obj = reinterpret_cast<tRoadSensorObj *>(list.items[list.count - 1]);
            // Remembered to make sure that the list shrinks. Without this check, an object that
            // stays in the list would keep the loop running forever.
            int before = list.count;
            // The line is being deleted by the caller: it must not go with its last marking.
            if (deleteSensorObj(road, obj, false) < 0 || list.count >= before)
                break;
        }
        // The array is released only when the list was emptied; after an early break it still
        // holds the remaining objects.
        if (list.count == 0) {
            free(list.items);
            list.items = nullptr;
            list.capacity = 0;
        }
    }
}

// Deletes the markings, barriers and bumps that follow the given lane or lane section. A negative
// refId does nothing, as -1 stands for objects that follow none.
int roadRefLineDeleteDependingObj(tRoad *road, tRefLine *line, int refId)
{
    if (!line || !line->items || refId < 0)
        return 0;
    for (int kind : {ROAD_ITEMS_ROADMARKING, ROAD_ITEMS_TRFBARRIER}) {
        tRoadItemList &list = line->items[kind];
        for (int i = 0; i < list.count;) {
            auto *obj = reinterpret_cast<tRoadSensorObj *>(list.items[i]);
            // After a deletion the next object has moved to index i, so the index stays. It moves
            // on for objects that do not match, are not registered or could not be deleted.
            if (obj->h.refId == refId && obj->h.objId >= 0 && RoadDeleteSensorObject(road, obj->h.objId) >= 0)
                continue;
            ++i;
        }
    }
    tRoadItemList &bumps = line->items[ROAD_ITEMS_BUMP];
    for (int i = 0; i < bumps.count;) {
        int before = bumps.count;
        if (bumps.items[i]->refId == refId)
            RoadDeleteBump(road, bumps.items[i]->objId);
        // The count shows whether the bump really went. If not, the index moves on, so a failed
        // deletion cannot loop endlessly.
        if (bumps.count == before)
            ++i;
    }
    return 0;
}

// Gives newRefId copies of the markings that follow oldRefId. Only markings without points that
// run the full default extent are copied; barriers and other objects are not.
int roadRefLineCpyDependingObj(tRoad *road, tRefLine *line, int oldRefId, int newRefId)
{
    if (!line || !line->items || oldRefId == -1 || newRefId == -1)
        return 0;
    tRoadItemList &list = line->items[ROAD_ITEMS_ROADMARKING];
    int lastId = -1;
    // Adding a copy grows the list: only the entries present at the start are looked at.
    std::vector<int> ids;
    for (int i = 0; i < list.count; ++i) {
        auto *obj = reinterpret_cast<tRoadSensorObj *>(list.items[i]);
        // Consecutive entries with the same id are taken once.
        if (obj->h.refId != oldRefId || obj->h.objId == lastId)
            continue;
        lastId = obj->h.objId;
        ids.push_back(obj->h.objId);
    }
    for (int id : ids) {
        // Looked up afresh by id, because the additions in this loop change the list the ids were
        // collected from.
        tRoadSensorObj *obj = sensorOf(road, id);
        if (!obj)
            continue;
        const tRoadRoadMarking &m = obj->p.marking;
        if (m.nPoints > 0)
            continue;
        // Plain means s0 = 0 with reference 0, s1 = 0 with reference 1, and t = 0. A marking with
        // t = 0.5, or one that starts at s0 = 10, is left out.
        bool plain =
            std::fabs(m.s0) < eps && std::fabs(m.s1) < eps && std::fabs(m.t) < eps && m.s0Ref == 0 && m.s1Ref == 1;
        // The new reference serves as the parent, from which the add call works out the line. The
        // record is copied during conversion, so both markings own their material text. A failed
        // copy is passed over and the rest still follow.
        if (plain)
            roadAddSensorObject(road, newRefId, ROAD_OBJ_ROADMARKING, &m, -1);
    }
    return 0;
}

} // extern "C"
