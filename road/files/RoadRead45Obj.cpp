// RoadRead45Obj.cpp - object lines of the old text road format: "Marker" lines (driver and
// maneuver markers, user markers, traffic signs and lights on mounts, barriers, road markings,
// bridges, tunnels and the scenery objects),
// "Mesh" lines with an inline height grid, and "Curbs" and "Roadside" lateral profiles.
#include "RoadRead45Scan.h"
#include "RoadInternal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace roadlib::old45 {

namespace {

// Tolerance for comparing offsets, lengths and points read from text; differences below it count
// as equal, and values below it count as zero.
constexpr double eps = 1e-9;
// With "=" among the separators, "Rx=5", "Rx = 5" and "Rx 5" all split into the same name and
// value.
constexpr const char *optionSeparators = " =\t;";

// The rest of the current line, from its first character that is no separator.
std::string restOfLine()
{
    // P.Tok is null once a line is used up, so this check must come before any pointer arithmetic
    // on it.
    if (!P.Tok)
        return std::string();
    const char *s = P.Tok + strspn(P.Tok, " \t;");
    std::string rest = s;
    // Leaves P.Tok on the terminator rather than null, so a later option loop sees an empty rest
    // and stops.
    P.Tok += strlen(P.Tok);
    return rest;
}

// A text before the rows of the line ("-" or none: no text); 0, or -1 when the next row begins.
int textBeforeRows(char **out)
{
    *out = nullptr;
    if (!P.Tok)
        return -1;
    P.Tok += strspn(P.Tok, " \t");
    // A ";" or the end of the line means that no text was given and the rows follow. P.Tok stays
    // on the ";" so that the row reader starts from there.
    if (*P.Tok == ';' || *P.Tok == '\0')
        return -1;
    return getString(out) < 0 ? -1 : 0;
}

// Items of a position list with the shorthands of barriers and markings expanded.
std::vector<std::string> positionItems(const char *list, bool expand, double t)
{
    std::vector<std::string> items;
    std::string text = list ? list : "";
    size_t at = 0;
    while (at < text.size()) {
        size_t comma = text.find(',', at);
        std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        at = comma == std::string::npos ? text.size() : comma + 1;
        // Empty items are dropped, so "l,,r" gives the same two items as "l,r".
        if (item.empty())
            continue;
        if (expand && item == "b") {
            items.push_back("l");
            items.push_back("r");
        } else if (expand && item == "C") {
            // With a zero offset both centre positions would coincide, so "C" becomes the single
            // item "c". With t = 0.1 it becomes "cl" and "cr", and addAtPositions then places one
            // of them at 0.1 and the other at -0.1.
            if (std::fabs(t) < eps) {
                items.push_back("c");
            } else {
                items.push_back("cl");
                items.push_back("cr");
            }
        } else {
            items.push_back(item);
        }
    }
    return items;
}

// Adds a barrier or marking at each position item with code -1, 0 or 1 of a line's list; t is
// negated for the two given items.
template <typename Record>
void addAtPositions(tRoad *road, int type, Record &rec, const char *positions, double t, const char *negA,
                    const char *negB)
{
    for (const std::string &item : positionItems(positions, true, t)) {
        int pos = getPos(item.c_str());
        // Lane items such as "r0" (-2) or "l0" (2) and unknown items (-99) fall outside this range
        // and are skipped; the other items of the list are still added.
        if (pos < -1 || pos > 1)
            continue;
        // The same record is reused for every item, so t and tRef must both be set anew on each
        // pass. A barrier negates "r" and a marking negates "l": for the list "b" and t = 0.5 a
        // barrier lies at 0.5 on the left and -0.5 on the right, a marking at -0.5 on the left and
        // 0.5 on the right.
        rec.t = item == negA || item == negB ? -t : t;
        rec.tRef = pos;
        RoadAddSensorObject(road, P.lineId, type, &rec);
    }
}

// Adds a user marker's parameter block as a block, also when the road hands out texts.
int addMarker(tRoad *road, int type, const void *record)
{
    // Remembers only whether the reading bit was set before. The bit is forced on for the one add
    // and then put back to that value, so the road's other state bits keep whatever the add did to
    // them.
    unsigned reading = road->state & ROAD_STATE_READING;
    road->state |= ROAD_STATE_READING;
    int id = RoadAddMarker(road, P.lineId, type, record);
    road->state = (road->state & ~ROAD_STATE_READING) | reading;
    return id;
}

// A user marker: parameters of the rest of the line, numbers as doubles and the others as texts,
// each in one 8-byte slot of a packed block; the 32nd takes the rest of the line.
void userMarker(tRoad *road, const std::string &kind, double s, double len, int direction)
{
    union Slot {
        double number;
        char *text;
    };
    std::vector<Slot> slots;
    // Holds one letter per slot, 'd' for a number and 's' for a text, in step with slots. It
    // describes the packed block to the road and later tells which slots own a string.
    std::string format;
    const char *p = P.Tok ? P.Tok : "";
    while (true) {
        p += strspn(p, " \t;");
        if (!*p)
            break;
        std::string value;
        bool quoted = false;
        // 31 slots are already filled, so this is the 32nd and last parameter. It takes the
        // remaining text as it stands, quotes and separators included, and is always stored as a
        // text.
        if (slots.size() == 31) {
            value = p;
            p += strlen(p);
        } else if (*p == '"') {
            quoted = true;
            for (++p; *p && *p != '"'; ++p) {
                // A backslash makes the next character literal, so \" does not end the text. The
                // test for 32 and above keeps a backslash at the end of the line from stepping
                // over the terminator.
                if (*p == '\\' && static_cast<unsigned char>(p[1]) >= 32)
                    ++p;
                value += *p;
            }
            if (*p == '"')
                ++p;
        } else {
            size_t n = strcspn(p, " \t;");
            value.assign(p, n);
            p += n;
        }
        Slot slot;
        double number;
        // Quoting decides the type: 12 becomes a double, while "12" in quotes stays a text.
        if (!quoted && slots.size() < 31 && isDouble(value.c_str(), &number)) {
            slot.number = number;
            format += 'd';
        } else {
            slot.text = roadStrDup(value.c_str());
            format += 's';
        }
        slots.push_back(slot);
    }
    // The local pointer p has used up the whole line, so the shared position is cleared to keep
    // the caller from reading the parameters again.
    P.Tok = nullptr;
    // The marker type has to be known under this name and format before a marker of it can be
    // added. When registering fails, the marker is left out but the texts are still released
    // below.
    if (RoadAddMarkerType(road, kind.c_str(), format.c_str()) >= 0) {
        tRoadMarkerUser m{};
        m.s0 = s;
        m.s1 = s + len;
        m.t = -0.5;
        m.tRef = direction;
        m.direction = 1;
        m.name = const_cast<char *>(kind.c_str());
        // An empty parameter list is passed as null, not as a pointer to an empty block.
        m.params = slots.empty() ? nullptr : slots.data();
        addMarker(road, ROAD_OBJ_MARKER_USER, &m);
    }
    // Only 's' slots own memory. In a 'd' slot the same eight bytes hold a double, which must not
    // reach free.
    for (size_t i = 0; i < slots.size(); ++i)
        if (format[i] == 's')
            free(slots[i].text);
}

// Reads five required numbers in the order thickness, margin 1, margin 2, angle 0, angle 1, then
// up to four optional words: material, bridge type and the two pillar types. A missing number
// drops the bridge without a message; a missing word takes its default.
void bridgeLine(tRoad *road, double s, double len)
{
    double b[5];
    for (double &v : b)
        if (getVal(&v) != 0)
            return;
    char *words[4] = {nullptr, nullptr, nullptr, nullptr};
    // The words are positional, so reading stops at the first missing one and the rest stay null.
    // To set a pillar type, a line must therefore also give the material and the bridge type.
    for (char *&w : words)
        if (getString(&w) < 0)
            break;
    tRoadBridge br{};
    br.s0 = s;
    br.s1 = s + len;
    br.margin1 = b[1];
    br.margin2 = b[2];
    br.thickness = b[0];
    br.angle0 = b[3];
    br.angle1 = b[4];
    br.bridgeType = RoadBridgeStr2Type(words[1] ? words[1] : "Standard");
    br.pillarType0 = RoadBridgePillarStr2Type(words[2] ? words[2] : "Standard");
    br.pillarType1 = RoadBridgePillarStr2Type(words[3] ? words[3] : "Standard");
    br.material = const_cast<char *>(words[0] ? words[0] : "Textures/Concrete_1.jpg");
    RoadAddSensorObject(road, P.lineId, ROAD_OBJ_BRIDGE, &br);
    for (char *w : words)
        free(w);
}

// Takes the same five leading numbers as bridgeLine, but only one optional word, the material. The
// tunnel type cannot be chosen in the line and is "Standard" throughout.
void tunnelLine(tRoad *road, double s, double len)
{
    double u[5];
    for (double &v : u)
        if (getVal(&v) != 0)
            return;
    char *material = nullptr;
    // The result is not checked because the text is optional; material then stays null and the
    // default below is used.
    getString(&material);
    tRoadTunnel tu{};
    tu.s0 = s;
    tu.s1 = s + len;
    tu.angle0 = u[3];
    tu.angle1 = u[4];
    tu.tunnelType = RoadTunnelStr2Type("Standard");
    tu.margin1 = u[1];
    tu.margin2 = u[2];
    tu.thickness = u[0];
    tu.material = const_cast<char *>(material ? material : "Textures/Concrete_1.jpg");
    RoadAddSensorObject(road, P.lineId, ROAD_OBJ_TUNNEL, &tu);
    free(material);
}

// Objects placed once per side: 'l' at +t (side 1), 'r' at -t (side -1), 'b' both; geometry
// objects also 'c' (t, side 0) and 'C' (t and -t, side 0).
std::vector<std::pair<double, int>> sides(char side, double t, bool centre)
{
    switch (side) {
    case 'l': return {{t, 1}};
    case 'r': return {{-t, -1}};
    case 'b': return {{t, 1}, {-t, -1}};
    // Centre positions are valid for geometry objects only. For guide posts and tree strips they
    // give an empty list, so the line adds nothing.
    case 'c': return centre ? std::vector<std::pair<double, int>>{{t, 0}} : std::vector<std::pair<double, int>>{};
    case 'C':
        return centre ? std::vector<std::pair<double, int>>{{t, 0}, {-t, 0}} : std::vector<std::pair<double, int>>{};
    default: return {};
    }
}

// Handles the three scenery kinds, which share the start of their line: a value, the offset t and
// a side letter. The value goes into the same field position after the offset for posts and strips
// and is the step for geometry objects. An unknown side letter gives no object.
void sideObjectLine(tRoad *road, const std::string &kind, double s, double len)
{
    double value, t;
    char side;
    if (getVal(&value) != 0 || getVal(&t) != 0 || getChar(&side) != 0)
        return;
    if (kind == "GuidePost") {
        char *options = nullptr;
        getString(&options);
        for (auto [tt, code] : sides(side, t, false)) {
            tRoadGuidePost g{s, s + len, tt, value, 0, 0, code, options};
            RoadAddSensorObject(road, P.lineId, ROAD_OBJ_GUIDEPOST, &g);
        }
        free(options);
    } else if (kind == "TreeStrip") {
        double e[5];
        for (double &v : e)
            if (getVal(&v) != 0)
                return;
        char *options = nullptr;
        getString(&options);
        for (auto [tt, code] : sides(side, t, false)) {
            // The five extra numbers do not go in line order: the first three are stored reversed
            // (third, second, first) and the last two are swapped. Keep this when changing the
            // record, as the initialiser is purely positional.
            tRoadTreeStrip ts{s, s + len, tt, value, e[2], e[1], e[0], e[4], e[3], 0, 0, code, options};
            RoadAddSensorObject(road, P.lineId, ROAD_OBJ_TREESTRIP, &ts);
        }
        free(options);
    } else {
        double g2, g3, g4, align, g5, g6;
        if (getVal(&g2) != 0 || getVal(&g3) != 0 || getVal(&g4) != 0 || getVal(&align) != 0 || getVal(&g5) != 0 ||
            getVal(&g6) != 0)
            return;
        char *file = nullptr, *options = nullptr;
        getString(&file);
        getString(&options);
        for (auto [tt, code] : sides(side, t, true)) {
            tRoadGeometry geo{};
            geo.s0 = s;
            geo.s1 = s + len;
            geo.t = tt;
            geo.step = value;
            // One number of the line scales all three axes alike.
            geo.scale[0] = geo.scale[1] = geo.scale[2] = g5;
            geo.zOffset = g6;
            // The rotations stand in the line in the reverse order of the record: the first one
            // read, g2, is rot[2] and the last, g4, is rot[0].
            geo.rot[0] = g4;
            geo.rot[1] = g3;
            geo.rot[2] = g2;
            geo.tRef = code;
            geo.alignToRoad = toInt(align);
            geo.fileName = file;
            geo.options = options;
            RoadAddSensorObject(road, P.lineId, ROAD_OBJ_GEOMETRY, &geo);
        }
        free(file);
        free(options);
    }
}

// Reads one of two flat objects at a single position s: a sign plate has six numbers, a road
// painting four. Both end with an optional material and an optional options text.
void plateOrPaintingLine(tRoad *road, const std::string &kind, double s)
{
    int n = kind == "SignPlate" ? 6 : 4;
    double v[6];
    for (int k = 0; k < n; ++k)
        if (getVal(&v[k]) != 0)
            return;
    // A painting line carries one more number and a letter before its texts. They are read only to
    // move past them, so that the material is found at the right place.
    if (kind == "RoadPainting") {
        double unused;
        char c;
        getValOpt(&unused, 0.0);
        getChar(&c);
    }
    char *material = nullptr, *options = nullptr;
    getString(&material);
    getString(&options);
    if (kind == "SignPlate") {
        // The third and fourth numbers change places on their way into the record: v[3] is stored
        // before v[2].
        tRoadSignPlate sp{s, v[0], v[1], v[3], v[2], v[4], v[5], 0, 0, material, options};
        RoadAddSensorObject(road, P.lineId, ROAD_OBJ_SIGNPLATE, &sp);
    } else {
        // The second value is the lateral offset, stored negated.
        tRoadRoadPainting rp{s, -v[1], v[0], v[2], v[3], 0, 0, material, options};
        RoadAddSensorObject(road, P.lineId, ROAD_OBJ_ROADPAINTING, &rp);
    }
    free(material);
    free(options);
}

// The next option of a line: its name and value (tokens split at blank, "=", tab and ";").
bool nextOption(std::string &name, std::string &value)
{
    if (!P.Tok)
        return false;
    // Callers may stand on the separators left by the previous option, so these are skipped first.
    // This also guarantees that a name has at least one character and that a loop over the options
    // moves forward.
    P.Tok += strspn(P.Tok, optionSeparators);
    if (!*P.Tok)
        return false;
    size_t n = strcspn(P.Tok, optionSeparators);
    name.assign(P.Tok, n);
    P.Tok += n;
    P.Tok += strspn(P.Tok, optionSeparators);
    size_t m = strcspn(P.Tok, optionSeparators);
    // An option at the very end of the line gets an empty value and still counts as found; atof
    // turns it into 0 in the callers.
    value.assign(P.Tok, m);
    P.Tok += m;
    return true;
}

// Heading of a sign or light against its mount: 0 on a gantry or cantilever across lanes, else
// the mount angle less the placed mount's heading.
double partHeading(tRoad *road, int mountId, int mountType, int code, double mountAngle)
{
    // Types 6 and 7 come from the mount letters 'b' and 'h'. On these a part gets its own heading
    // only at the plain "l" and "r" positions; centre and lane positions always give 0.
    if ((mountType == 6 || mountType == 7) && code != 1 && code != -1)
        return 0.0;
    auto *mount = static_cast<tRoadSensorObj *>(roadGetObject(road, mountId, nullptr));
    // The placed mount keeps its heading in radians and the line gives degrees. With an angle of
    // 30 and a heading of 0.5236 the part ends up at about 0 relative to its mount. If the mount
    // is not found, its heading counts as 0.
    double heading = mount ? mount->e.mount.heading * 57.29577951308232 : 0.0;
    return std::fmod(mountAngle - heading, 360.0);
}

// Mounts at every position of the list, each carrying one part; false when an add fails.
template <typename AddPart>
void mountParts(tRoad *road, double s, double t, const char *positions, char mountChar, double mountAngle, double rx,
                double ry, AddPart addPart)
{
    int mountType = getMountType(mountChar);
    // The shorthands are not expanded here: "b" and "C" are unknown to getPos and are skipped, so
    // a sign on both sides needs "l,r".
    for (const std::string &item : positionItems(positions, false, t)) {
        int code = getPos(item.c_str());
        if (code == -99)
            continue;
        tRoadMount mount{};
        mount.s = std::fmax(0.0, s);
        // Only the plain "r" position mirrors the offset. Lane positions such as "r1" keep the
        // sign of t and tell the side by their code alone.
        mount.t = code == -1 ? -t : t;
        mount.reserved1 = 5.0;
        mount.roll = rx;
        mount.pitch = ry;
        mount.yaw = mountAngle;
        mount.tRef = code;
        mount.reserved2 = -99;
        mount.type = mountType;
        // The mount comes first because its id is the parent of the part. When it cannot be added,
        // the remaining positions are given up as well.
        int mountId = RoadAddSensorObject(road, P.lineId, ROAD_OBJ_MOUNT, &mount);
        if (mountId < 0)
            return;
        // On mount types 4, 6 and 7 a lane position also shifts the part along the mount by t. For
        // "l1" with t = 0.5 on a 'b' mount the offset is 0.5; at "l", "r" or a centre position it
        // is 0.
        bool lateral = code != -1 && code != 0 && code != 1 && (mountType == 4 || mountType == 6 || mountType == 7);
        double offset = lateral ? t : 0.0;
        if (!addPart(mountId, code, offset, partHeading(road, mountId, mountType, code, mountAngle)))
            return;
    }
}

// Builds one sign with up to two supplementary plates and hangs it on a mount at each listed
// position. The line has fixed fields first, then name and value options. The sign record only
// borrows the strings held in x, so x has to outlive the calls of mountParts.
void trafficSignLine(tRoad *road, double s)
{
    struct Texts {
        char *name = nullptr, *positions = nullptr, *variant = nullptr;
        char *suppl[2][2] = {{nullptr, nullptr}, {nullptr, nullptr}};
        std::string attr, supplAttr[2], movie;
        ~Texts()
        {
            free(name);
            free(positions);
            free(variant);
            for (auto &pair : suppl)
                for (char *t : pair)
                    free(t);
        }
    } x;
    double t, height, direction, angle, val[2], supplVal[2][2];
    char mountChar;
    // A field checked with "== 0" has to be there; one checked with ">= 0" may be missing and
    // leaves its pointer null. The && chain keeps the reading in line order and stops at the first
    // failure.
    bool ok = getString(&x.name) == 0 && getVal(&t) == 0 && getString(&x.positions) == 0 && getChar(&mountChar) == 0 &&
              getString(&x.variant) >= 0 && getValOpt(&height, 2.6) == 0 && getVal(&direction) == 0 &&
              getValOpt(&angle, 0.0) == 0 && getValOpt(&val[0], 0.0) == 0 && getValOpt(&val[1], 0.0) == 0;
    for (int k = 0; ok && k < 2; ++k)
        ok = getString(&x.suppl[k][0]) >= 0 && getString(&x.suppl[k][1]) >= 0 && getValOpt(&supplVal[k][0], 0.0) == 0 &&
             getValOpt(&supplVal[k][1], 0.0) == 0;
    if (!ok) {
        roadMsg(road, 0, "TrafficSign ignored: wrong parameters");
        return;
    }
    // Sign and supplement names are limited to 31 characters; a longer one drops the whole sign
    // without a message.
    if (strlen(x.name) > 31 || (x.suppl[0][0] && strlen(x.suppl[0][0]) > 31) ||
        (x.suppl[1][0] && strlen(x.suppl[1][0]) > 31))
        return;
    int code = 0;
    // Width and height of the main plate and of the two supplements. These defaults stay in force
    // for whatever GeoData does not give.
    double plate[3][2] = {{0.666, 0.666}, {0.666, 0.666}, {0.666, 0.666}};
    double rx = 0.0, ry = 0.0, detectability = 1.0;
    std::string name, value;
    while (nextOption(name, value)) {
        if (name == "GeoData") {
            int last;
            // The result of sscanf is not needed: fields missing at the end keep their defaults.
            // "3,0.9,0.9" sets the code and the main plate and leaves both supplements at 0.666.
            sscanf(value.c_str(), "%d,%lf,%lf,%lf,%lf,%lf,%lf,%d", &code, &plate[0][0], &plate[0][1], &plate[1][0],
                   &plate[1][1], &plate[2][0], &plate[2][1], &last);
        } else if (name == "Rx") {
            rx = atof(value.c_str());
        } else if (name == "Ry") {
            ry = atof(value.c_str());
        } else if (name == "Detectability") {
            detectability = atof(value.c_str());
        } else if (name == "Attr") {
            x.attr = value;
        } else if (name == "Suppl0.Attr" || name == "Suppl1.Attr") {
            // The character at index 5 of "Suppl0.Attr" is the digit, so this gives 0 or 1. An
            // attribute for a supplement that the line did not name is skipped.
            int k = name[5] - '0';
            if (!x.suppl[k][0])
                continue;
            if (value.size() > 255)
                break;
            x.supplAttr[k] = value;
        } else if (name == "Movie") {
            // The rest of the line, from the movie text on.
            x.movie = value + (P.Tok ? P.Tok : "");
            // The movie text may hold blanks and "=", so nothing after it can be read as an
            // option. Movie must therefore be the last option of a line.
            break;
        }
    }
    tRoadTrafficSign sign{};
    sign.type = x.name;
    sign.variant = const_cast<char *>(x.variant ? x.variant : "Default");
    sign.Attr = x.attr.empty() ? nullptr : x.attr.data();
    sign.code = code;
    sign.val0 = val[0];
    sign.val1 = val[1];
    tRoadTrfSignSuppl *suppl[2] = {&sign.Suppl0, &sign.Suppl1};
    double width = plate[0][0], heightSum = plate[0][1];
    for (int k = 0; k < 2; ++k) {
        if (!x.suppl[k][0])
            continue;
        suppl[k]->type = x.suppl[k][0];
        suppl[k]->variant = const_cast<char *>(x.suppl[k][1] ? x.suppl[k][1] : "Default");
        suppl[k]->Attr = x.supplAttr[k].empty() ? nullptr : x.supplAttr[k].data();
        suppl[k]->val0 = supplVal[k][0];
        suppl[k]->val1 = supplVal[k][1];
        // The assembly is as wide as its widest plate, and its height adds up with a gap of 0.02
        // above each supplement. With default sizes and both supplements the height is 0.666 +
        // 0.686 + 0.686 = 2.038.
        width = std::fmax(width, plate[k + 1][0]);
        heightSum += 0.02 + plate[k + 1][1];
    }
    // A direction of zero or less gives orientation 1, a positive one gives -1; the number itself
    // is not kept.
    sign.orientation = direction <= 0.0 ? 1 : -1;
    sign.Detectability = detectability;
    sign.mountZ = height;
    sign.width = width;
    sign.height = heightSum;
    sign.options = x.movie.empty() ? nullptr : x.movie.data();
    // Old names are mapped; the mapping may replace the names with copies of its own.
    char *names[3] = {sign.type, sign.Suppl0.type, sign.Suppl1.type};
    roadTrfSignCombat(road, &sign);
    mountParts(road, s, t, x.positions, mountChar, angle, rx, ry,
               [&](int mountId, int pos, double offset, double heading) {
                   // The lambda changes the shared record for each mount and passes the mount id
                   // as the parent. Returning false ends the loop over the positions.
                   sign.side = pos;
                   sign.mountY = offset;
                   sign.yaw = heading;
                   return RoadAddSensorObject(road, mountId, ROAD_OBJ_TRFSIGN, &sign) >= 0;
               });
    char *mapped[3] = {sign.type, sign.Suppl0.type, sign.Suppl1.type};
    // Only replaced names are released here. Freeing an unchanged one would release it twice, as x
    // still owns it.
    for (int k = 0; k < 3; ++k)
        if (mapped[k] != names[k])
            free(mapped[k]);
}

// Works like trafficSignLine, with a fixed part, options and one light on each mount, but the only
// options that count are Rx and Ry. The five phase numbers and the start condition are required.
void trafficLightLine(tRoad *road, double s)
{
    double code1, t, height, direction, angle, code3, code4, L[5];
    char *positions = nullptr, *name = nullptr, *startCond = nullptr;
    char mountChar;
    bool ok = getValOpt(&code1, 0.0) == 0 && getVal(&t) == 0 && getString(&positions) == 0 &&
              getChar(&mountChar) == 0 && getString(&name) >= 0 && getValOpt(&height, 2.6) == 0 &&
              getValOpt(&direction, 0.0) == 0 && getValOpt(&angle, 0.0) == 0 && getValOpt(&code3, 0.0) == 0 &&
              getValOpt(&code4, 0.0) == 0;
    // Once ok is false, the && keeps getVal from being called, so the later numbers are not read.
    for (double &l : L)
        ok = ok && getVal(&l) == 0;
    ok = ok && getString(&startCond) == 0;
    if (!ok) {
        roadMsg(road, 0, "TrafficLight ignored: wrong parameters");
        free(positions);
        free(name);
        free(startCond);
        return;
    }
    double rx = 0.0, ry = 0.0;
    std::string option, value;
    while (nextOption(option, value)) {
        if (option == "Rx")
            rx = atof(value.c_str());
        else if (option == "Ry")
            ry = atof(value.c_str());
    }
    char generated[16];
    if (!name || !name[0]) {
        // Unnamed lights are numbered by the reader's counter, which goes up only when a name is
        // made: at 7 the name is "TL007" and the counter becomes 8. All mounts of one line share
        // the name.
        snprintf(generated, sizeof(generated), "TL%03d", P.TLC++);
        free(name);
        name = roadStrDup(generated);
    }
    tRoadTrafficLight light{};
    light.name = name;
    light.type = toInt(code1);
    light.orientation = direction <= 0.0 ? 1 : -1;
    light.code = toInt(code3);
    light.initState = toInt(code4);
    // Index of the line's number for each stored phase. Numbers 10 20 30 40 50 are stored as 50 30
    // 40 10 20.
    const int order[5] = {4, 2, 3, 0, 1};
    for (int k = 0; k < 5; ++k)
        light.phaseTime[k] = L[order[k]];
    light.mountZ = height;
    light.startCond = startCond;
    mountParts(road, s, t, positions, mountChar, angle, rx, ry,
               [&](int mountId, int pos, double offset, double heading) {
                   light.side = pos;
                   light.mountY = offset;
                   light.yaw = heading;
                   return RoadAddSensorObject(road, mountId, ROAD_OBJ_TRFLIGHT, &light) >= 0;
               });
    free(positions);
    free(name);
    free(startCond);
}

// Reads a barrier with its fixed fields, then options, then an optional point list that ends the
// line. Every way out after the reads goes through done, which releases the two texts and the
// points; null pointers are fine there.
void trafficBarrierLine(tRoad *road, double s, double len, bool toEnd)
{
    double t, size, w1, w2, v, last;
    char *positions = nullptr, *kindWord = nullptr;
    double(*points)[2] = nullptr;
    auto done = [&]() {
        free(positions);
        free(kindWord);
        free(points);
    };
    bool ok = getVal(&t) == 0 && getString(&positions) == 0 && getString(&kindWord) == 0 &&
              getValOpt(&size, 3.0) == 0 && getValOpt(&w1, -1.0) == 0 && getValOpt(&w2, -1.0) == 0 &&
              getValOpt(&v, 0.0) == 0 && getValOpt(&last, 0.0) == 0;
    if (!ok) {
        roadMsg(road, 0, "TrafficBarrier ignored: wrong parameters");
        done();
        return;
    }
    // Maps the kind word to its type number, its default segment length and its default materials.
    // An unknown word is no error: the barrier is added as type 0 with the size and materials as
    // read.
    static const struct {
        const char *word;
        int kind;
        double size;
        const char *matA; // null: material B or the fallback
        const char *fallback;
        bool matB;
    } kinds[] = {
        {"GuardRail", 1, 1.0, "Textures/Infrastructure/GuardRail_1.jpg", nullptr, true},
        {"GuardRail2", 2, 1.0, "Textures/Infrastructure/GuardRail_1.jpg", nullptr, true},
        {"GuardRail3", 3, 1.0, "Textures/Infrastructure/GuardRail_1.jpg", nullptr, true},
        {"JerseyBarrier", 4, 3.0, nullptr, "Textures/Infrastructure/Concrete_1.jpg", false},
        {"JerseyBarrier2", 5, 3.0, nullptr, "Textures/Infrastructure/Concrete_1.jpg", false},
        {"Wall1", 6, 5.0, nullptr, "white", false},
        {"Wall2", 7, 5.0, nullptr, "white", false},
    };
    const auto *kind = std::find_if(std::begin(kinds), std::end(kinds),
                                    [&](const auto &k) { return !strcmp(k.word, kindWord ? kindWord : ""); });
    bool known = kind != std::end(kinds);
    // An omitted size is already 3.0 from getValOpt, so the default of the kind applies only when
    // the line gives 0.1 or less. "GuardRail" with size 0 gets 1.0.
    if (known && size <= 0.1)
        size = kind->size;
    std::string matA, matB;
    double texA[2] = {0.0, 0.0}, texB[2] = {0.0, 0.0};
    int nPoints = 0;
    while (P.Tok && *(P.Tok += strspn(P.Tok, optionSeparators))) {
        char c = *P.Tok;
        // No option name starts with a digit, sign or dot, so such a character marks the start of
        // the point list, which takes all of the remaining line.
        if (isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.') {
            nPoints = readPointList(restOfLine().c_str(), &points);
            break;
        }
        std::string name, value;
        nextOption(name, value);
        if (name == "MatAXY" || name == "MatBXY") {
            double *tex = name == "MatAXY" ? texA : texB;
            // Texture values are written as "0.5:2" with a colon. Anything that does not give two
            // numbers drops the whole barrier.
            if (sscanf(value.c_str(), "%lf:%lf", &tex[0], &tex[1]) != 2) {
                done();
                return;
            }
        } else if (name == "MatA") {
            matA = value;
        } else if (name == "MatB") {
            matB = value;
        }
    }
    if (known) {
        // Guard rails use the same default for both materials, each filled in on its own, so a
        // line may replace just one of them.
        if (kind->matA) {
            if (matA.empty())
                matA = kind->matA;
            if (matB.empty())
                matB = kind->matA;
        } else if (matA.empty()) {
            // Material A takes material B, with its texture values; B is then none.
            matA = matB.empty() ? kind->fallback : matB;
            if (!matB.empty()) {
                texA[0] = texB[0];
                texA[1] = texB[1];
            }
            matB.clear();
            texB[0] = texB[1] = 0.0;
        }
    }
    tRoadTrafficBarrier b{};
    b.s0 = std::fmax(0.0, s);
    // A barrier running to the road's end stores 0 with s1Ref 1 in place of a position; otherwise
    // s1 is counted from the s before it was clamped to 0.
    b.s1 = toEnd ? 0.0 : s + len;
    b.s1Ref = toEnd ? 1 : 0;
    b.width = w1;
    b.height = w2;
    b.segLength = size;
    b.auxValue = last;
    b.type = known ? kind->kind : 0;
    b.auxInt1 = 2;
    b.auxInt2 = v == 0.0 ? 1 : 0;
    b.GMaterial = matA.empty() ? nullptr : matA.data();
    b.GTexScale[0] = texA[0];
    b.GTexScale[1] = texA[1];
    b.PMaterial = matB.empty() ? nullptr : matB.data();
    b.PTexScale[0] = texB[0];
    b.PTexScale[1] = texB[1];
    // nPoints is 0 without a list and -1 when the list could not be used; in both cases the
    // barrier stays without points.
    if (nPoints > 0) {
        b.interpolation = 2;
        b.nPoints = nPoints;
        b.points = points;
    }
    // The record points into matA, matB and points, so done may run only after all positions have
    // been added.
    addAtPositions(road, ROAD_OBJ_TRFBARRIER, b, positions, t, "r", "cr");
    done();
}

} // namespace

// Turns a position word into its code: "l" is 1, "r" is -1, the centre words are 0, and lane words
// count outwards from there. "l0" to "l5" give 2 to 7, "r0" to "r5" give -2 to -7, and anything
// else, null included, gives -99.
int getPos(const char *item)
{
    if (!item)
        return -99;
    if (!strcmp(item, "r"))
        return -1;
    if (!strcmp(item, "l"))
        return 1;
    if (!strcmp(item, "c") || !strcmp(item, "cl") || !strcmp(item, "cr") || !strcmp(item, "rl"))
        return 0;
    // The terminator test at index 2 keeps longer words such as "r12" from passing as "r1".
    if ((item[0] == 'r' || item[0] == 'l') && item[1] >= '0' && item[1] <= '5' && item[2] == '\0')
        return item[0] == 'r' ? -2 - (item[1] - '0') : 2 + (item[1] - '0');
    return -99;
}

// Maps a mount letter to its type number. There is no letter for type 5, and an unknown letter
// gives 0 and not an error.
int getMountType(char c)
{
    switch (c) {
    case 'p': return 1;
    case 'd': return 2;
    case 'f': return 3;
    case 'r': return 4;
    case 'b': return 6;
    case 'h': return 7;
    default: return 0;
    }
}

// Reads x and y pairs from a text into a new array, which the caller releases with free, and
// returns the number of points. With fewer than two numbers or no memory it returns -1 and the
// output stays null.
int readPointList(const char *text, double (**out)[2])
{
    *out = nullptr;
    std::vector<double> numbers;
    std::string copy = text ? text : "";
    char *save = nullptr;
    for (char *tok = strtok_r(copy.data(), " \t,;", &save); tok; tok = strtok_r(nullptr, " \t,;", &save)) {
        double v = strtod(tok, nullptr);
        if (std::isfinite(v))
            numbers.push_back(v);
    }
    if (numbers.size() < 2)
        return -1;
    std::vector<double> pts;
    pts.reserve(20);
    // The list always starts at the origin, which is put in front when the text leaves it out.
    // "5,1,5,1,10,2" becomes (0,0), (5,1), (10,2), so the result is 3.
    if (std::fabs(numbers[0]) > eps || std::fabs(numbers[1]) > eps) {
        pts.push_back(0.0);
        pts.push_back(0.0);
    }
    // An odd number at the end has no partner and is ignored.
    for (size_t i = 0; i + 1 < numbers.size(); i += 2) {
        size_t n = pts.size();
        // A point equal to the one before it is dropped, so that no two neighbouring points
        // coincide.
        if (n >= 2 && std::fabs(pts[n - 2] - numbers[i]) < eps && std::fabs(pts[n - 1] - numbers[i + 1]) < eps)
            continue;
        pts.push_back(numbers[i]);
        pts.push_back(numbers[i + 1]);
    }
    int count = static_cast<int>(pts.size() / 2);
    *out = static_cast<double(*)[2]>(roadMemAlloc(count, sizeof(double[2])));
    if (!*out)
        return -1;
    memcpy(*out, pts.data(), pts.size() * sizeof(double));
    return count;
}

// Reads a road marking and adds it at each listed position. As with barriers, fixed fields come
// first, then options, then a point list that ends the line, and done releases everything on each
// way out.
void getRoadMarking(tRoad *road, double s, double len, bool toEnd)
{
    double t, width, dash, gap, v, w, k;
    char *positions = nullptr, *lineType = nullptr, *colour = nullptr;
    double(*points)[2] = nullptr;
    auto done = [&]() {
        free(positions);
        free(lineType);
        free(colour);
        free(points);
    };
    bool ok = getVal(&t) == 0 && getString(&positions) == 0 && getString(&lineType) == 0 &&
              getValOpt(&width, 0.15) == 0 && getValOpt(&dash, 3.0) == 0 && getValOpt(&gap, 6.0) == 0 &&
              getValOpt(&v, 0.0) == 0 && getValOpt(&w, 0.0) == 0 && getValOpt(&k, 0.0) == 0 && getString(&colour) == 0;
    if (!ok) {
        roadMsg(road, 0, "RoadMarking ignored: wrong parameters");
        done();
        return;
    }
    // getValOpt covers omitted values only. A zero or negative number written in the line gets the
    // same defaults here.
    if (width <= 0.0)
        width = 0.15;
    if (dash <= 0.0)
        dash = 3.0;
    if (gap <= 0.0)
        gap = 6.0;
    static const struct {
        const char *word;
        int code;
        int dashRule; // 0 none, 1 as read, 2 the width
    } types[] = {{"Line", 1, 0},           {"BrokenLine", 2, 1},     {"DottedLine", 3, 2},     {"DblLine", 4, 0},
                 {"BrokenDblLine", 5, 1},  {"DottedDblLine", 6, 2},  {"BrokenDblLineL", 7, 1}, {"BrokenDblLineR", 8, 1},
                 {"DottedDblLineL", 9, 2}, {"DottedDblLineR", 10, 2}};
    // An unknown line type is kept as code 0 with dash and gap as read.
    int code = 0, rule = 1;
    for (const auto &ty : types)
        if (!strcmp(lineType, ty.word)) {
            code = ty.code;
            rule = ty.dashRule;
        }
    // Solid lines have no pattern, so both lengths become 0. Dotted lines use the line width for
    // both: a width of 0.15 gives dots of 0.15 with gaps of 0.15.
    if (rule == 0)
        dash = gap = 0.0;
    else if (rule == 2)
        dash = gap = width;
    int polygonOffset = 4, colourIdx = 0, nPoints = 0;
    double mat[2] = {0.0, 0.0};
    while (P.Tok && *(P.Tok += strspn(P.Tok, " \t;"))) {
        char c = *P.Tok;
        if (isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.') {
            nPoints = readPointList(restOfLine().c_str(), &points);
            break;
        }
        size_t n = strcspn(P.Tok, optionSeparators);
        std::string name(P.Tok, n);
        P.Tok += n;
        P.Tok += strspn(P.Tok, " =");
        size_t m = strcspn(P.Tok, " \t;");
        std::string value(P.Tok, m);
        P.Tok += m;
        // Only the first 13 characters are compared, so a longer name with this start matches too.
        // The value is added to the current offset and does not replace it: "PolygonOffset=2"
        // gives 4 + 2 = 6.
        if (name.compare(0, 13, "PolygonOffset") == 0) {
            polygonOffset = toInt(static_cast<double>(polygonOffset) + atof(value.c_str()));
        } else if (name.compare(0, 8, "ColorIdx") == 0) {
            colourIdx = toInt(atof(value.c_str()));
        } else if (name == "MatXY") {
            if (sscanf(value.c_str(), "%lf:%lf", &mat[0], &mat[1]) != 2) {
                done();
                return;
            }
        }
    }
    tRoadRoadMarking rm{};
    rm.s0 = std::fmax(0.0, s);
    rm.s1 = toEnd ? 0.0 : s + len;
    rm.s1Ref = toEnd ? 1 : 0;
    rm.width = width;
    rm.patternLen1 = gap;
    rm.patternLen2 = dash;
    rm.param2 = w;
    rm.lineType = code;
    // A usable list needs at least two points. Interpolation 2 also needs more than three points
    // and a nonzero k; otherwise the points are joined with mode 1. A list that holds just the
    // origin counts as no list.
    rm.interpolation = nPoints > 1 ? (nPoints > 3 && k != 0.0 ? 2 : 1) : 0;
    rm.flag = v == 0.0 ? 1 : 0;
    rm.PolygonOffset = polygonOffset;
    rm.ColorIdx = colourIdx;
    rm.material = colour;
    rm.MatXY[0] = mat[0];
    rm.MatXY[1] = mat[1];
    rm.nPoints = nPoints > 1 ? nPoints : 0;
    rm.points = nPoints > 1 ? points : nullptr;
    addAtPositions(road, ROAD_OBJ_ROADMARKING, rm, positions, t, "l", "cr");
    done();
}

// Dispatches one marker line by its first word. All kinds share a start s, relative to base, and a
// length; the reader of each kind then takes the rest from P.Tok. A word that is not known here
// becomes a user marker.
void getMarker(tRoad *road, double base, double lastLen)
{
    char *kindText = nullptr;
    if (getString(&kindText) != 0)
        return;
    std::string kind = kindText;
    free(kindText);
    double s, len;
    if (getVal(&s) != 0 || getVal(&len) != 0)
        return;
    // A length of -2 means up to the end of the last segment: with lastLen = 100 and s = 30 it
    // becomes 70. This has to happen before base is added, as lastLen is counted from base too.
    if (len == -2.0)
        len = lastLen - s;
    s += base;
    // Only barriers and road markings take -1 as "to the end of the road"; for other kinds it
    // stays an ordinary number.
    bool toEnd = (kind == "TrfBarrier" || kind == "RoadMarking") && len == -1.0;
    int direction = RoadGetPathMode(road) == 1 ? 1 : -1;
    if (kind == "RoadMarking") {
        getRoadMarking(road, s, len, toEnd);
    } else if (kind == "VelSign") {
        double speed = 0.0, n = 0.0;
        // Short form without a length: in "VelSign 100 30" the 30 was first read as the length, so
        // it is moved to the speed. The length becomes 0, which means that the limit holds to the
        // end (s1Ref 1).
        if (getVal(&speed) != 0) {
            speed = len;
            len = 0.0;
        }
        char *unit = nullptr;
        getString(&unit);
        getValOpt(&n, 0.0);
        tRoadMarkerDrvSpeed m{};
        m.s0 = s;
        m.s1 = len > 0.0 ? s + len : 0.0;
        m.t = -0.5;
        m.s1Ref = len <= 0.0 ? 1 : 0;
        m.tRef = direction;
        m.flag = toInt(n);
        m.direction = 1;
        m.speed = speed;
        m.unit = unit ? unit : const_cast<char *>("ms");
        RoadAddMarker(road, P.lineId, ROAD_OBJ_MARKER_DRVSPEED, &m);
        free(unit);
    } else if (kind == "Stop") {
        double v, n;
        if (getVal(&v) != 0 || getValOpt(&n, 0.0) != 0)
            return;
        tRoadMarkerDrvPoint m{s, -0.5, 0, direction, toInt(n), 1, v, nullptr};
        RoadAddMarker(road, P.lineId, ROAD_OBJ_MARKER_DRVSTOP, &m);
    } else if (kind == "Pylon" || kind == "SideWind") {
        double a, b, n = 0.0;
        if (getVal(&a) != 0)
            return;
        // Short form with three numbers, where the values shift by one. "Pylon 50 1 2" was read as
        // len = 1 and a = 2 and becomes a = 1, b = 2, len = 0.
        if (getVal(&b) != 0) {
            b = a;
            a = len;
            len = 0.0;
        }
        if (kind == "Pylon") {
            getValOpt(&n, 0.0);
            tRoadMarkerDrvPoint m{s, a, 0, 0, toInt(n), 1, b, nullptr};
            RoadAddMarker(road, P.lineId, ROAD_OBJ_MARKER_DRVPYLON, &m);
        } else {
            char *unit = nullptr;
            getString(&unit);
            getValOpt(&n, 0.0);
            tRoadMarkerEnvWind m{};
            m.s0 = s;
            m.s1 = s + len;
            m.flag = toInt(n);
            m.direction = 1;
            m.speed = a;
            m.angle = b;
            m.unit = unit ? unit : const_cast<char *>("ms");
            RoadAddMarker(road, P.lineId, ROAD_OBJ_MARKER_ENVWIND, &m);
            free(unit);
        }
    } else if (kind == "TriggerPoint") {
        double a, b;
        if (getVal(&a) != 0 || getVal(&b) != 0)
            return;
        // The last two numbers are stored in reverse order: the second one read comes first in the
        // record.
        tRoadMarkerDrivManTrigger m{s, 0, 1, toInt(b), toInt(a)};
        RoadAddMarker(road, P.lineId, ROAD_OBJ_MARKER_DMTRIGGER, &m);
    } else if (kind == "Cmd" || kind == "DMjmp") {
        std::string text = restOfLine();
        if (text.empty())
            return;
        // The record borrows the buffer of text, which lives until the end of this branch and so
        // covers the add below.
        tRoadMarkerDrivMan m{s, 0, 1, const_cast<char *>(text.c_str())};
        RoadAddMarker(road, P.lineId, kind == "Cmd" ? ROAD_OBJ_MARKER_DMCMD : ROAD_OBJ_MARKER_DMJUMP, &m);
    } else if (kind == "Bridge") {
        bridgeLine(road, s, len);
    } else if (kind == "Tunnel") {
        tunnelLine(road, s, len);
    } else if (kind == "TrfSign") {
        trafficSignLine(road, s);
    } else if (kind == "TrfLight") {
        trafficLightLine(road, s);
    } else if (kind == "TrfBarrier") {
        trafficBarrierLine(road, s, len, toEnd);
    } else if (kind == "GuidePost" || kind == "TreeStrip" || kind == "GeoObj") {
        sideObjectLine(road, kind, s, len);
    } else if (kind == "SignPlate" || kind == "RoadPainting") {
        plateOrPaintingLine(road, kind, s);
    } else {
        userMarker(road, kind, s, len, direction);
    }
}

// Reads a height grid whose rows follow the mesh line: optional settings, one row of u borders,
// rows of a v border with heights, and a row with a single v border that closes the grid. Without
// the closing row, or with a row of the wrong length, no bump is added.
void getMesh(tRoad *road, double base)
{
    double s, t, angle, value;
    int xyMode = 0;
    char *material = nullptr;
    bool ok = getVal(&s) == 0 && getVal(&t) == 0 && getVal(&angle) == 0 && getIntValue(&xyMode, &P.Tok) == 0 &&
              getVal(&value) == 0 && textBeforeRows(&material) == 0;
    if (!ok) {
        roadMsg(road, 0, "Mesh ignored: wrong parameters");
        free(material);
        return;
    }
    tRoadBumpMesh m{};
    m.s = base + s;
    m.t = t;
    m.angle = angle;
    m.xyMode = xyMode;
    m.friction = value;
    m.material = material;
    m.zScale = m.uScale = m.vScale = 1.0;
    m.interpolation = 1;
    std::vector<double> u, v;
    std::vector<std::vector<double>> rows;
    bool closed = false, broken = false;
    char row[513];
    while (!closed && !broken && getRow(512, row) == 0) {
        char *cursor = row;
        char word[32] = "";
        sscanf(row, " %31s", word);
        // Settings are recognised only before the row of u borders; after it every row is taken as
        // numbers.
        if (u.empty()) {
            char *after = cursor + strspn(cursor, " \t") + strlen(word);
            if (!strcmp(word, "tType")) {
                int type;
                // A type outside 0 to 3 is ignored and the default of 1 stays.
                if (getIntValue(&type, &after) == 0 && type >= 0 && type <= 3)
                    m.interpolation = type;
                continue;
            }
            double *scale = !strcmp(word, "uScale")   ? &m.uScale
                            : !strcmp(word, "vScale") ? &m.vScale
                            : !strcmp(word, "zScale") ? &m.zScale
                                                      : nullptr;
            if (scale) {
                double x;
                if (getDblValue(&x, &after) == 0)
                    *scale = x;
                continue;
            }
        }
        std::vector<double> numbers;
        char *save = nullptr;
        for (char *tok = strtok_r(row, " \t", &save); tok; tok = strtok_r(nullptr, " \t", &save)) {
            double x;
            if (getRowVal(tok, &x) == 0)
                numbers.push_back(x);
        }
        if (u.empty()) {
            if (numbers.size() < 2)
                broken = true;
            // The heights belong to the cells between borders, so n borders give n - 1 cells, and
            // at least two borders are needed. The count also fixes the length of each later row.
            u = numbers;
            continue;
        }
        if (numbers.empty()) {
            broken = true;
        } else if (numbers.size() == 1) {
            // A single number is the last v border. It makes v one longer than the number of
            // height rows, just as u is one longer than the number of cells.
            v.push_back(numbers[0]);
            closed = true;
        } else if (numbers.size() != u.size()) {
            // A height row holds its v border and one height per cell, which is 1 + (n - 1) = n
            // numbers, the same count as the row of u borders.
            broken = true;
        } else {
            v.push_back(numbers[0]);
            rows.emplace_back(numbers.begin() + 1, numbers.end());
        }
    }
    if (closed && !broken && !rows.empty()) {
        int N = static_cast<int>(u.size()) - 1, M = static_cast<int>(rows.size());
        // The lines hold one row per v; the bump keeps one row per u.
        std::vector<std::vector<double>> z(N, std::vector<double>(M));
        std::vector<double *> zRows(N);
        for (int i = 0; i < N; ++i) {
            // Turns the grid around. With u row "0 1 2", height rows "0 .1 .2" and "1 .3 .4" and
            // the closing "2", N and M are 2, z[0] is .1 .3 and z[1] is .2 .4.
            for (int j = 0; j < M; ++j)
                z[i][j] = rows[j][i];
            zRows[i] = z[i].data();
        }
        m.nU = N;
        m.nV = M;
        m.dU = u.data();
        m.dV = v.data();
        m.z = zRows.data();
        RoadAddBump(road, P.lineId, ROAD_OBJ_BUMP_MESH, &m);
    }
    free(material);
}

// Reads a curb (curb nonzero) or a roadside as a lateral profile and adds it on the left, the
// right or both sides. A curb has its three measures in the line itself; a roadside takes its
// width and height pairs from the rows that follow.
void getRSD(tRoad *road, int curb, double base)
{
    double s, len, a = 0.0, b = 0.0, c = 0.0, q, d;
    char side;
    bool ok = getVal(&s) == 0 && getVal(&len) == 0 && getChar(&side) == 0;
    if (curb)
        ok = ok && getVal(&a) == 0 && getVal(&b) == 0 && getVal(&c) == 0;
    ok = ok && getVal(&q) == 0 && getVal(&d) == 0;
    if (!ok) {
        roadMsg(road, 0, curb ? "Curb ignored: wrong parameters" : "Roadside ignored: wrong parameters");
        return;
    }
    // A zero length has no extent and adds nothing. A negative length means up to the end of the
    // road.
    if (std::fabs(len) < eps)
        return;
    char *material = nullptr;
    textBeforeRows(&material);
    tRoadBumpLatProfile p{};
    p.mode = 1;
    p.rampInType = p.rampOutType = 2;
    p.extra = q;
    // A texture value of zero or less falls back to 1.
    p.texU = d > 0.0 ? d : 1.0;
    p.material = material;
    p.s0 = std::fmax(0.0, base + s);
    bool toEnd = len < 0.0;
    p.s1 = toEnd ? 0.0 : p.s0 + len;
    p.s1Ref = toEnd ? 1 : 0;
    std::vector<double> widths, heights;
    char row[257];
    bool havePairsRow = false;
    std::string pairsRow;
    // Takes the setting rows in any order. The first other row ends this loop and is kept in
    // pairsRow, as a row that has been read cannot be read again.
    while (getRow(256, row) == 0) {
        char word[32] = "";
        sscanf(row, " %31s", word);
        char *after = row + strspn(row, " \t") + strlen(word);
        int iv;
        double dv;
        if (!strcmp(word, "latTType") || !strcmp(word, "lonOnTType") || !strcmp(word, "lonOffTType")) {
            if (getIntValue(&iv, &after) == 0 && iv >= 0 && iv <= 3)
                (!strcmp(word, "latTType") ? p.mode : !strcmp(word, "lonOnTType") ? p.rampInType : p.rampOutType) = iv;
        } else if (!strcmp(word, "lonOnRamp") || !strcmp(word, "lonOffRamp")) {
            if (getDblValue(&dv, &after) == 0)
                (!strcmp(word, "lonOnRamp") ? p.rampIn : p.rampOut) = dv;
        } else {
            havePairsRow = true;
            pairsRow = row;
            break;
        }
    }
    if (curb) {
        // The curb becomes two pairs of one height: a = 0.1, b = 0.2 and c = 0.3 give widths 0.2
        // and 0.3, both at 0.1.
        widths = {b, c};
        heights = {a, a};
    } else {
        // Pairs (width, height): the first row's and those of the rows after it.
        bool first = true;
        while (havePairsRow) {
            std::vector<double> numbers;
            char *save = nullptr;
            for (char *tok = strtok_r(pairsRow.data(), " \t", &save); tok; tok = strtok_r(nullptr, " \t", &save)) {
                double x;
                // The first item that is no number ends the row, and the numbers before it still
                // count.
                if (getRowVal(tok, &x) != 0)
                    break;
                numbers.push_back(x);
            }
            if (numbers.size() < 2) {
                // A first row without a full pair drops the roadside; a later one just ends the
                // list and keeps the pairs read so far.
                if (first) {
                    free(material);
                    return;
                }
                break;
            }
            for (size_t i = 0; i + 1 < numbers.size(); i += 2) {
                widths.push_back(numbers[i]);
                heights.push_back(numbers[i + 1]);
            }
            first = false;
            havePairsRow = getRow(256, row) == 0;
            pairsRow = row;
        }
        if (widths.empty()) {
            free(material);
            return;
        }
    }
    double total = 0.0;
    for (double w : widths)
        total += w;
    p.n = static_cast<int>(widths.size());
    p.dt = widths.data();
    p.z = heights.data();
    // With s1Ref set, p.s1 is 0, so the margin needs the real end position, which is the length of
    // the link.
    double end = toEnd ? RoadGetLinkLength(road, P.linkId) : p.s1;
    if (side == 'l' || side == 'b') {
        // Each side adjusts its own margin by the full profile width before the bump is added. For
        // "b" the same record is used twice, with only tRef and side changed in between.
        adjustMargin(0, true, p.s0, end, total);
        p.tRef = 1;
        p.side = 0;
        RoadAddBump(road, P.lineId, ROAD_OBJ_BUMP_LATPROFILE, &p);
    }
    if (side == 'r' || side == 'b') {
        adjustMargin(1, true, p.s0, end, total);
        p.tRef = -1;
        p.side = 1;
        RoadAddBump(road, P.lineId, ROAD_OBJ_BUMP_LATPROFILE, &p);
    }
    free(material);
}

} // namespace roadlib::old45
