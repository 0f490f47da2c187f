// RoadMarker.cpp - the marker type registry with its parameter formats, and markers: add, get,
// set, delete and reversal of the driver, maneuver, wind and user markers on reference lines.
// Formats and user parameter texts come from road files, so their parsing is bounded.
#include "RoadInternal.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Keeps a per-road table of marker types, each with a byte layout parsed from a format string, and
// the markers whose parameter blocks follow those layouts. Adding and setting both go through
// fillMarker, which writes placement, flags and block; getting reads the same offsets back into
// the caller's record. The reference line's item list and the combs point at the head inside a
// marker, so deletion unhooks it from them first. Because the layout tells where owned texts sit
// in a block, types have to outlive their markers. Under roadSharedText, user parameters travel as
// one text.
constexpr int maxTypeCapacity = 32;
constexpr long maxBlockBytes = 0xFFFF; // entry offsets are 16-bit
constexpr double degToRad = 3.14159265358979323846 / 180.0;

struct ParsedFormat {
    int size = 0;
    int nEntries = 0;
    tRoadMarkerTypeEntry entries[ROAD_MARKER_MAXENTRIES];
};

// Text entries are stored as char pointers, so 8 bytes are enough for them on a platform with
// 64-bit pointers.
int kindSize(char kind)
{
    switch (kind) {
    case 's':
    case 'S':
    case 'd': return 8;
    case 'f':
    case 'i': return 4;
    default: return 1;
    }
}

// Walks a format such as "ds" or "i3 x2 d"; a count larger than the whole slot limit is not
// accumulated any further, so no count can wrap around and pass the limit.
bool parseFormat(const char *fmt, ParsedFormat *out)
{
    // For "i3 x2 d", i3 takes bytes 0 to 11, x2 skips to 14, and d is aligned to 16 and ends at
    // 24, so the size is 24 with entries at 0 and 16. An entry records the offset of its first
    // value; the count after a letter reserves room but is not kept.
    long offset = 0;
    int slots = 0;
    for (const char *p = fmt; *p;) {
        char kind = *p++;
        if (kind == ' ' || kind == '\t')
            continue;
        long count = 1;
        // The count follows its letter; without one it is 1, and a 0 refuses the format.
        if (*p >= '0' && *p <= '9') {
            count = 0;
            // The largest count that can build up is 655359, which fits a 32-bit long and is
            // refused by the limits below.
            for (; *p >= '0' && *p <= '9'; ++p)
                if (count <= maxBlockBytes)
                    count = count * 10 + (*p - '0');
        }
        if (count < 1)
            return false;
        // Of all kinds only d is aligned; in "is" the text pointer sits at offset 4, which is why
        // blocks are read and written by memcpy.
        if (kind == 'd')
            offset = (offset + 7) & ~7L;
        if (kind == 'x') {
            offset += count;
            if (offset > maxBlockBytes)
                return false;
            continue;
        }
        // Each entry takes at least one slot, so this limit also keeps entries[nEntries] inside
        // its array.
        if (slots + count > ROAD_MARKER_MAXENTRIES)
            return false;
        if (offset > maxBlockBytes)
            return false;
        out->entries[out->nEntries].kind = kind;
        out->entries[out->nEntries].offset = static_cast<uint16_t>(offset);
        ++out->nEntries;
        slots += static_cast<int>(count);
        offset += kindSize(kind) * count;
        if (offset > maxBlockBytes)
            return false;
    }
    out->size = static_cast<int>(offset);
    return true;
}

tRoadMarkerTypeInfo *typeByName(const tRoad *road, const char *name)
{
    if (!road || !name)
        return nullptr;
    for (int i = 0; i < road->nMarkerTypes; ++i)
        if (road->markerTypes[i] && strcmp(road->markerTypes[i]->name, name) == 0)
            return road->markerTypes[i];
    return nullptr;
}

/* --- parameter block access (entries may sit at any byte offset) -------------------------- */

// Values at any byte offset of a parameter block.
template <typename T> T readAt(const void *block, int off)
{
    T v;
    memcpy(&v, static_cast<const char *>(block) + off, sizeof(v));
    return v;
}

template <typename T> void writeAt(void *block, int off, T v)
{
    memcpy(static_cast<char *>(block) + off, &v, sizeof(v));
}

double getDbl(const void *block, int off)
{
    return readAt<double>(block, off);
}
void setDbl(void *block, int off, double v)
{
    writeAt(block, off, v);
}
int getInt(const void *block, int off)
{
    return readAt<int>(block, off);
}
void setInt(void *block, int off, int v)
{
    writeAt(block, off, v);
}
char *getText(const void *block, int off)
{
    return readAt<char *>(block, off);
}

// Replaces the owned text at an offset with a copy of text (null clears it).
void setText(void *block, int off, const char *text)
{
    free(getText(block, off));
    writeAt(block, off, roadStrDup(text));
}

void replaceOwned(char **slot, const char *text)
{
    // Copying before freeing lets text be the very string the slot holds.
    char *copy = roadStrDup(text);
    free(*slot);
    *slot = copy;
}

// Any other unit, or none, leaves a speed unscaled.
bool isKmh(const char *unit)
{
    return unit && strcmp(unit, "kmh") == 0;
}

/* --- user marker texts ---------------------------------------------------------------------- */

struct UserValue {
    char kind; // 'd' or 'S'
    double number = 0.0;
    std::string text;
};

bool isSeparator(char c)
{
    return c == ' ' || c == '\t' || c == ';' || c == '\n';
}

// Numbers become kind d and everything else S: the text 12 left "3" gives d, S, S, as quotes keep
// a number a text. An unquoted word counts as a number when strtod takes it whole, so 1e3 and inf
// do and 5m does not.
std::vector<UserValue> parseUserText(const char *text)
{
    std::vector<UserValue> values;
    if (!text)
        return values;
    const char *p = text;
    for (;;) {
        while (*p && isSeparator(*p))
            ++p;
        if (!*p)
            break;
        UserValue v;
        // The last slot takes the rest of the text unsplit, so the format built from the values
        // keeps within the slot limit of parseFormat.
        if (values.size() == ROAD_MARKER_MAXENTRIES - 1) {
            v.kind = 'S';
            v.text = p;
            values.push_back(v);
            break;
        }
        if (*p == '"') {
            ++p;
            while (*p && *p != '"') {
                // The test on the following character keeps a backslash at the very end of the
                // text from being skipped together with the closing zero byte; such a backslash is
                // taken as it is.
                if (*p == '\\' && static_cast<unsigned char>(p[1]) >= ' ') {
                    v.text += p[1];
                    p += 2;
                } else {
                    v.text += *p++;
                }
            }
            if (*p == '"')
                ++p;
            v.kind = 'S';
        } else {
            const char *start = p;
            while (*p && !isSeparator(*p))
                ++p;
            v.text.assign(start, p);
            char *end = nullptr;
            double number = strtod(v.text.c_str(), &end);
            if (!v.text.empty() && end && *end == '\0') {
                v.kind = 'd';
                v.number = number;
            } else {
                v.kind = 'S';
            }
        }
        values.push_back(v);
    }
    return values;
}

// Writes the first value of each entry on a line of its own. S texts are quoted, with quotes and
// backslashes escaped, so that parseUserText reads each back as one text.
std::string userParamsAsText(const tRoadMarkerTypeInfo *info, const void *block)
{
    std::string out;
    char buf[64];
    for (int i = 0; i < info->nEntries; ++i) {
        const tRoadMarkerTypeEntry &e = info->entries[i];
        const char *text = nullptr;
        switch (e.kind) {
        case 's':
            text = getText(block, e.offset);
            out += text ? text : "";
            break;
        case 'S':
            text = getText(block, e.offset);
            out += '"';
            for (const char *c = text ? text : ""; *c; ++c) {
                if (*c == '"' || *c == '\\')
                    out += '\\';
                out += *c;
            }
            out += '"';
            break;
        case 'f': {
            snprintf(buf, sizeof(buf), "%.7g", static_cast<double>(readAt<float>(block, e.offset)));
            out += buf;
            break;
        }
        case 'd':
            snprintf(buf, sizeof(buf), "%.15g", getDbl(block, e.offset));
            out += buf;
            break;
        case 'i':
            snprintf(buf, sizeof(buf), "%d", getInt(block, e.offset));
            out += buf;
            break;
        default: continue;
        }
        out += '\n';
    }
    // Drops the newline behind the last value; a type without values gives an empty text.
    if (!out.empty())
        out.pop_back();
    return out;
}

/* --- marker records ------------------------------------------------------------------------- */

tRoadMarker *markerOf(tRoad *road, int id, int *type)
{
    tRoadObj *obj = roadGetObjEntry(road, id);
    if (!obj || !roadIsMarkerType(obj->type) || !obj->data)
        return nullptr;
    if (type)
        *type = obj->type;
    return static_cast<tRoadMarker *>(obj->data);
}

// The texts belong to the block and are found through the type's entries, so they have to go
// before the block itself. A null block is accepted, as for a user marker without parameters.
void freeBlock(const tRoadMarkerTypeInfo *info, void **block)
{
    if (!*block)
        return;
    if (info)
        for (int i = 0; i < info->nEntries; ++i)
            if (info->entries[i].kind == 's' || info->entries[i].kind == 'S')
                free(getText(*block, info->entries[i].offset));
    free(*block);
    *block = nullptr;
}

// The item list sorts by the head's sMin, so placement has to be set before a marker enters the
// list, and a later change needs a resort. A point has sMin and sMax both at s.
void setPointPlacement(tRoadMarker *m, double s, int sRef)
{
    m->s0 = m->s1 = s;
    m->s0Ref = m->s1Ref = sRef;
    m->h.sMin = m->h.sMax = s;
}

void setRangePlacement(tRoadMarker *m, double s0, double s1, int s0Ref, int s1Ref)
{
    m->s0 = s0;
    m->s1 = s1;
    m->s0Ref = s0Ref;
    m->s1Ref = s1Ref;
    m->h.sMin = s0;
    m->h.sMax = s1;
}

// DrivMan and wind markers stand half a metre outside the border their direction or side names.
void setSideT(tRoadMarker *m, int direction)
{
    // Direction 1 gives t -0.5 at border -1, any other value 0.5 at border 1; RoadGetMarker reads
    // a wind marker's direction back from this sign.
    m->t = direction == 1 ? -0.5 : 0.5;
    m->tRef = direction == 1 ? -1 : 1;
}

unsigned flagBit(int flag)
{
    return flag ? static_cast<unsigned>(ROAD_MARKERF_FLAG) : 0u;
}

// Copies the first value of every entry of a type's layout; texts as fresh copies that replace
// the ones the destination held.
void copyEntries(const tRoadMarkerTypeInfo *info, void *dst, const void *src)
{
    for (int i = 0; i < info->nEntries; ++i) {
        const tRoadMarkerTypeEntry &e = info->entries[i];
        switch (e.kind) {
        case 's':
        case 'S': setText(dst, e.offset, getText(src, e.offset)); break;
        case 'f':
        // Both kinds are four bytes wide, so a float travels as its bit pattern.
        case 'i': writeAt(dst, e.offset, readAt<int32_t>(src, e.offset)); break;
        case 'd': setDbl(dst, e.offset, getDbl(src, e.offset)); break;
        default: break;
        }
    }
}

// Takes a user parameter block laid out by the type into the marker.
bool takeUserBlock(const tRoadMarkerTypeInfo *info, tRoadMarker *m, const void *src)
{
    // A null block is no error: it leaves the marker's parameters as they are, so a set can change
    // the placement alone.
    if (!src)
        return true;
    if (!m->params) {
        // The block has to start zeroed, so that setText finds null to free on the first copy and
        // not a stray pointer.
        m->params = roadMemCalloc(1, info->size);
        if (!m->params)
            return false;
    }
    copyEntries(info, m->params, src);
    return true;
}

void takeUserPlacement(tRoadMarker *m, const tRoadMarkerUser *p, int typeIdx)
{
    setRangePlacement(m, p->s0, p->s1, p->s0Ref, p->s1Ref);
    m->t = p->t;
    m->tRef = p->tRef;
    m->direction = p->direction;
    m->flags = ROAD_MARKERF_RANGE;
    m->typeIdx = typeIdx;
}

// User parameters given as text: the values define (or find) the type by their kinds.
int takeUserText(tRoad *road, tRoadMarker *m, const tRoadMarkerUser *p, bool setting)
{
    std::vector<UserValue> values = parseUserText(static_cast<const char *>(p->params));
    std::string format;
    for (const UserValue &v : values)
        format += v.kind;
    const char *name = p->name ? p->name : "";
    // The kinds form the format, so the text 12.5 left gives dS. An existing type of that name is
    // accepted with exactly this format and refused with another, so the texts given under one
    // name need the same sequence of kinds.
    if (RoadAddMarkerType(road, p->name, format.c_str()) < 0) {
        roadMsg(road, 0, "Adding/Setting user marker - failed to define new type '%s' with format '%s'", name,
                format.c_str());
        return -1;
    }
    const tRoadMarkerTypeInfo *info = typeByName(road, p->name);
    if (!info) {
        roadMsg(road, 0, "Adding/Setting user marker -  unknown user defined marker '%s'", name);
        return -1;
    }
    // The marker keeps its block across a set, and that block's layout would not fit another
    // type's entries.
    if (setting && info->index != m->typeIdx) {
        roadMsg(road, 0, "Setting user marker -  it is not allowed to change the marker type");
        return -1;
    }
    takeUserPlacement(m, p, info->index);
    if (values.empty())
        return 0;
    std::vector<char> block(info->size > 0 ? info->size : 1, 0);
    std::vector<const char *> texts(values.size(), nullptr);
    for (size_t k = 0; k < values.size(); ++k) {
        // Kinds d and S both take 8 bytes without padding, so value k sits at k * 8, where
        // parseFormat put it.
        int off = static_cast<int>(k) * 8;
        if (values[k].kind == 'd') {
            setDbl(block.data(), off, values[k].number);
        } else {
            // The block borrows the strings of values here; takeUserBlock makes the marker's own
            // copies before values goes away.
            texts[k] = values[k].text.c_str();
            writeAt(block.data(), off, texts[k]);
        }
    }
    return takeUserBlock(info, m, block.data()) ? 0 : -1;
}

// Fills a marker from its parameter record; add and set share the field rules.
int fillMarker(tRoad *road, tRoadMarker *m, int type, const void *params, bool setting)
{
    // Built-in types write at fixed offsets, so m->params must already be allocated to the type's
    // size, which roadAddMarker does; user types allocate theirs on the way. The object's type
    // decides which record struct params is read as.
    switch (type) {
    case ROAD_OBJ_MARKER_DRVSPEED: {
        auto *p = static_cast<const tRoadMarkerDrvSpeed *>(params);
        m->typeIdx = ROAD_MARKER_DRVSPEED;
        setRangePlacement(m, p->s0, p->s1, p->s0Ref, p->s1Ref);
        m->t = p->t;
        m->tRef = p->tRef;
        m->direction = p->direction;
        m->flags = ROAD_MARKERF_RANGE | flagBit(p->flag);
        // Replaced on a set too, so null options clear the old ones.
        replaceOwned(&m->options, p->options);
        // A kmh speed is stored divided by 3.6 with its unit beside it, so 90 is held as 25 and
        // RoadGetMarker gives 90 again.
        setDbl(m->params, 0, isKmh(p->unit) ? p->speed * (1.0 / 3.6) : p->speed);
        setText(m->params, 8, p->unit);
        return 0;
    }
    case ROAD_OBJ_MARKER_DRVSTOP:
    case ROAD_OBJ_MARKER_DRVPYLON: {
        auto *p = static_cast<const tRoadMarkerDrvPoint *>(params);
        m->typeIdx = type == ROAD_OBJ_MARKER_DRVSTOP ? ROAD_MARKER_DRVSTOP : ROAD_MARKER_DRVPYLON;
        setPointPlacement(m, p->s, p->sRef);
        m->t = p->t;
        m->tRef = p->tRef;
        m->direction = p->direction;
        m->flags = ROAD_MARKERF_POINT | flagBit(p->flag);
        // A set without options keeps the old ones.
        if (p->options || !setting)
            replaceOwned(&m->options, p->options);
        setDbl(m->params, 0, p->value);
        return 0;
    }
    case ROAD_OBJ_MARKER_DMCMD:
    case ROAD_OBJ_MARKER_DMJUMP: {
        auto *p = static_cast<const tRoadMarkerDrivMan *>(params);
        m->typeIdx = type == ROAD_OBJ_MARKER_DMCMD ? ROAD_MARKER_DMCMD : ROAD_MARKER_DMJUMP;
        setPointPlacement(m, p->s, p->sRef);
        m->direction = p->direction;
        setSideT(m, p->direction);
        m->flags = ROAD_MARKERF_POINT;
        if (p->text || !setting)
            setText(m->params, 0, p->text);
        return 0;
    }
    case ROAD_OBJ_MARKER_DMTRIGGER: {
        auto *p = static_cast<const tRoadMarkerDrivManTrigger *>(params);
        m->typeIdx = ROAD_MARKER_DMTRIGGER;
        setPointPlacement(m, p->s, p->sRef);
        m->direction = p->direction;
        setSideT(m, p->direction);
        m->flags = ROAD_MARKERF_POINT;
        // param2 sits in front of param1 in the block, and RoadGetMarker reads them in that order.
        setInt(m->params, 0, p->param2);
        setInt(m->params, 4, p->param1);
        return 0;
    }
    case ROAD_OBJ_MARKER_ENVWIND: {
        auto *p = static_cast<const tRoadMarkerEnvWind *>(params);
        m->typeIdx = ROAD_MARKER_ENVWIND;
        setRangePlacement(m, p->s0, p->s1, p->s0Ref, p->s1Ref);
        setSideT(m, p->direction);
        // The side is held by t and tRef alone, so a reversal of the line swaps it by negating t.
        m->direction = 0;
        m->flags = ROAD_MARKERF_RANGE | flagBit(p->flag);
        // Unlike a speed marker's, a wind marker's options are only replaced by given ones.
        if (p->options || !setting)
            replaceOwned(&m->options, p->options);
        setDbl(m->params, 0, isKmh(p->unit) ? p->speed * (1.0 / 3.6) : p->speed);
        setDbl(m->params, 8, p->angle * degToRad);
        setText(m->params, 16, p->unit);
        return 0;
    }
    case ROAD_OBJ_MARKER_USER: {
        auto *p = static_cast<const tRoadMarkerUser *>(params);
        // Under shared text p->params is a string to be parsed; otherwise it is a block laid out
        // as the type's format says, whose texts are copied.
        if (roadSharedText(road))
            return takeUserText(road, m, p, setting);
        const tRoadMarkerTypeInfo *info = typeByName(road, p->name);
        if (!info) {
            if (setting)
                roadMsg(road, 0, "Setting marker -  unknown user defined marker '%s'", p->name ? p->name : "");
            return setting ? -18 : -1;
        }
        if (setting && info->index != m->typeIdx) {
            roadMsg(road, 0, "Setting marker -  it is not allowed to change the marker type");
            return -18;
        }
        takeUserPlacement(m, p, info->index);
        return takeUserBlock(info, m, p->params) ? 0 : -1;
    }
    default: return -1;
    }
}

tRoadItemList *markerListOf(tRoad *road, int lineId)
{
    tRoadObj *lineObj = roadGetObjEntry(road, lineId);
    if (!lineObj || lineObj->type != ROAD_OBJ_REFLINE)
        return nullptr;
    return roadGetRefLineItemList(road, lineObj, ROAD_ITEMS_MARKER);
}

// Serves half-built markers as well: a user marker refused before its type was known still has
// null params, which freeBlock skips.
void freeMarker(tRoad *road, tRoadMarker *m)
{
    freeBlock(RoadGetMarkerTypeInfoByType(road, m->typeIdx), &m->params);
    free(m->options);
    free(m->paramText);
    free(m);
}

} // namespace

extern "C" {

// Returns the type's index or -18. Adding a known name again is allowed with the same format,
// compared character by character, so "ds" and "d s" count as different. The index is the position
// in the table and holds until roadDeleteMarkerTypes, as no type is removed singly.
int RoadAddMarkerType(tRoad *road, const char *name, const char *format)
{
    if (!road || !name || name[0] == '\0')
        return -18;
    const char *fmt = format ? format : "";
    ParsedFormat parsed;
    if (!parseFormat(fmt, &parsed))
        return -18;
    // Looked up before the table limit, so a known type is still found when no new one is taken.
    if (const tRoadMarkerTypeInfo *existing = typeByName(road, name))
        return strcmp(existing->format, fmt) == 0 ? existing->index : -18;
    // The table never grows beyond 32 slots and takes no type once it has 32.
    if (road->markerTypeCapacity >= maxTypeCapacity)
        return -18;
    if (road->nMarkerTypes >= road->markerTypeCapacity) {
        int capacity = road->markerTypeCapacity > 0 ? road->markerTypeCapacity * 2 : 8;
        auto **grown = static_cast<tRoadMarkerTypeInfo **>(
            roadMemRecalloc(road->markerTypes, road->markerTypeCapacity, capacity, sizeof(tRoadMarkerTypeInfo *)));
        if (!grown)
            return -18;
        road->markerTypes = grown;
        road->markerTypeCapacity = capacity;
    }
    auto *info = static_cast<tRoadMarkerTypeInfo *>(roadMemCalloc(1, sizeof(tRoadMarkerTypeInfo)));
    if (!info)
        return -18;
    info->name = roadStrDup(name);
    info->format = roadStrDup(fmt);
    if (!info->name || !info->format) {
        free(info->name);
        free(info->format);
        free(info);
        return -18;
    }
    info->index = road->nMarkerTypes;
    info->size = parsed.size;
    info->nEntries = parsed.nEntries;
    memcpy(info->entries, parsed.entries, sizeof(parsed.entries[0]) * parsed.nEntries);
    road->markerTypes[road->nMarkerTypes++] = info;
    return info->index;
}

int RoadGetMarkerType(const tRoad *road, const char *name)
{
    const tRoadMarkerTypeInfo *info = typeByName(road, name);
    return info ? info->index : -18;
}

const char *RoadGetMarkerName(const tRoad *road, int index)
{
    const tRoadMarkerTypeInfo *info = RoadGetMarkerTypeInfoByType(road, index);
    return info ? info->name : nullptr;
}

const tRoadMarkerTypeInfo *RoadGetMarkerTypeInfoByType(const tRoad *road, int index)
{
    if (!road || !road->markerTypes || index < 0 || index >= road->nMarkerTypes)
        return nullptr;
    return road->markerTypes[index];
}

const tRoadMarkerTypeInfo *RoadGetMarkerTypeInfoByName(const tRoad *road, const char *name)
{
    return typeByName(road, name);
}

// Has to come after the markers are gone: freeMarker needs the entries, and roadDeleteMarker
// refuses a marker whose type is no longer there.
void roadDeleteMarkerTypes(tRoad *road)
{
    if (!road || !road->markerTypes)
        return;
    for (int i = 0; i < road->nMarkerTypes; ++i) {
        if (!road->markerTypes[i])
            continue;
        free(road->markerTypes[i]->name);
        free(road->markerTypes[i]->format);
        free(road->markerTypes[i]);
    }
    free(road->markerTypes);
    road->markerTypes = nullptr;
    road->nMarkerTypes = 0;
    road->markerTypeCapacity = 0;
}

// The new record goes into the line's item list first and into the object table after that, and a
// failure undoes the steps before it. A link as parent stands for its reference line, so parentId
// names the line in either case. The id is known last, hence objId is -1 until then.
int roadAddMarker(tRoad *road, int objId, int type, const void *params, int wantedId)
{
    if (roadCheckObjId(road, "Adding marker", objId, -1) < 0)
        return -1;
    if (type < ROAD_OBJ_MARKER_DRVSPEED || type > ROAD_OBJ_MARKER_USER) {
        roadErrMsg(road, -17, "Adding marker: unknown marker type %d", type);
        return -1;
    }
    if (!roadIsMarkerType(type) || !params)
        return -1;
    tRoadObj *parent = roadGetObjEntry(road, objId);
    tRoadObj *lineObj = nullptr;
    if (parent->type == ROAD_OBJ_LINK) {
        auto *link = static_cast<tLink *>(parent->data);
        lineObj = link->refLine ? roadGetObjEntry(road, link->refLine->id) : nullptr;
    } else if (parent->type == ROAD_OBJ_REFLINE) {
        lineObj = parent;
    }
    if (!lineObj) {
        roadErrMsg(road, -17, "Adding marker: invalid parent type %d", parent->type);
        return -1;
    }
    tRoadItemList *list = roadGetRefLineItemList(road, lineObj, ROAD_ITEMS_MARKER);
    auto *m = static_cast<tRoadMarker *>(roadMemCalloc(1, sizeof(tRoadMarker)));
    if (!list || !m) {
        free(m);
        return -1;
    }
    m->h.objId = -1;
    m->h.refId = -1;
    m->h.parentId = lineObj->id;
    m->objType = type;
    if (type != ROAD_OBJ_MARKER_USER) {
        int idx = ROAD_MARKER_DRVSPEED;
        switch (type) {
        case ROAD_OBJ_MARKER_DRVSTOP: idx = ROAD_MARKER_DRVSTOP; break;
        case ROAD_OBJ_MARKER_DRVPYLON: idx = ROAD_MARKER_DRVPYLON; break;
        case ROAD_OBJ_MARKER_DMCMD: idx = ROAD_MARKER_DMCMD; break;
        case ROAD_OBJ_MARKER_DMJUMP: idx = ROAD_MARKER_DMJUMP; break;
        case ROAD_OBJ_MARKER_DMTRIGGER: idx = ROAD_MARKER_DMTRIGGER; break;
        case ROAD_OBJ_MARKER_ENVWIND: idx = ROAD_MARKER_ENVWIND; break;
        default: break;
        }
        // Built-in types are fetched by fixed index, so they have to be registered at those
        // positions before such a marker is added.
        const tRoadMarkerTypeInfo *info = RoadGetMarkerTypeInfoByType(road, idx);
        m->typeIdx = idx;
        m->params = info ? roadMemCalloc(1, info->size) : nullptr;
        if (!m->params) {
            free(m);
            return -1;
        }
    }
    // Filling comes before insertion, as the list sorts by the start that fillMarker sets.
    if (fillMarker(road, m, type, params, false) < 0 || roadItemListAddItem(list, &m->h) < 0) {
        freeMarker(road, m);
        return -1;
    }
    int id = roadAddObject(road, lineObj->id, type, m, wantedId);
    if (id < 0) {
        roadItemListRemoveItemByPtr(list, &m->h);
        freeMarker(road, m);
        return -1;
    }
    m->h.objId = id;
    roadObjIdSetUpdate(road, id, 1);
    return id;
}

int RoadAddMarker(tRoad *road, int objId, int type, const void *params)
{
    return roadAddMarker(road, objId, type, params, -1);
}

// params has to point to the record struct of the marker's own type. Placement comes back as
// stored, with the reference codes beside it and not resolved to positions on the line.
int RoadGetMarker(tRoad *road, int objId, void *params)
{
    if (roadCheckObjId(road, "Getting marker", objId, -1) < 0 || !params)
        return -1;
    int type = 0;
    tRoadMarker *m = markerOf(road, objId, &type);
    if (!m)
        return -1;
    int flag = m->flags & ROAD_MARKERF_FLAG ? 1 : 0;
    switch (type) {
    case ROAD_OBJ_MARKER_DRVSPEED: {
        auto *p = static_cast<tRoadMarkerDrvSpeed *>(params);
        char *unit = getText(m->params, 8);
        p->s0 = m->s0;
        p->s1 = m->s1;
        p->t = m->t;
        p->s0Ref = m->s0Ref;
        p->s1Ref = m->s1Ref;
        p->tRef = m->tRef;
        p->direction = m->direction;
        p->flag = flag;
        p->options = roadlib::textOut(road, m->options);
        // Undoes the scaling of fillMarker by the same unit test.
        p->speed = isKmh(unit) ? getDbl(m->params, 0) * 3.6 : getDbl(m->params, 0);
        p->unit = roadlib::textOut(road, unit);
        return 0;
    }
    case ROAD_OBJ_MARKER_DRVSTOP:
    case ROAD_OBJ_MARKER_DRVPYLON: {
        auto *p = static_cast<tRoadMarkerDrvPoint *>(params);
        p->s = m->s0;
        p->t = m->t;
        p->sRef = m->s0Ref;
        p->tRef = m->tRef;
        p->direction = m->direction;
        p->flag = flag;
        p->options = roadlib::textOut(road, m->options);
        p->value = getDbl(m->params, 0);
        return 0;
    }
    case ROAD_OBJ_MARKER_DMCMD:
    case ROAD_OBJ_MARKER_DMJUMP: {
        auto *p = static_cast<tRoadMarkerDrivMan *>(params);
        p->s = m->s0;
        p->sRef = m->s0Ref;
        p->direction = m->direction;
        p->text = roadlib::textOut(road, getText(m->params, 0));
        return 0;
    }
    case ROAD_OBJ_MARKER_DMTRIGGER: {
        auto *p = static_cast<tRoadMarkerDrivManTrigger *>(params);
        p->s = m->s0;
        p->sRef = m->s0Ref;
        p->direction = m->direction;
        p->param2 = getInt(m->params, 0);
        p->param1 = getInt(m->params, 4);
        return 0;
    }
    case ROAD_OBJ_MARKER_ENVWIND: {
        auto *p = static_cast<tRoadMarkerEnvWind *>(params);
        char *unit = getText(m->params, 16);
        p->s0 = m->s0;
        p->s1 = m->s1;
        p->s0Ref = m->s0Ref;
        p->s1Ref = m->s1Ref;
        // The stored direction is 0, so the side tells it: t -0.5 gives 1 and t 0.5 gives -1. A
        // wind marker added with direction 0 thus reads back as -1.
        p->direction = m->t < 0.0 ? 1 : -1;
        p->flag = flag;
        p->options = roadlib::textOut(road, m->options);
        p->speed = isKmh(unit) ? getDbl(m->params, 0) * 3.6 : getDbl(m->params, 0);
        p->angle = getDbl(m->params, 8) / degToRad;
        p->unit = roadlib::textOut(road, unit);
        return 0;
    }
    case ROAD_OBJ_MARKER_USER: {
        auto *p = static_cast<tRoadMarkerUser *>(params);
        const tRoadMarkerTypeInfo *info = RoadGetMarkerTypeInfoByType(road, m->typeIdx);
        if (!info)
            return -1;
        p->s0 = m->s0;
        p->s1 = m->s1;
        p->t = m->t;
        p->s0Ref = m->s0Ref;
        p->s1Ref = m->s1Ref;
        p->tRef = m->tRef;
        p->direction = m->direction;
        p->name = roadlib::textOut(road, info->name);
        p->params = nullptr;
        if (!m->params)
            return 0;
        if (roadSharedText(road)) {
            std::string text = userParamsAsText(info, m->params);
            // The marker owns this text, and the pointer handed out holds until the next get of
            // the same marker or its deletion.
            replaceOwned(&m->paramText, text.c_str());
            p->params = m->paramText;
            return 0;
        }
        // Without shared text the caller gets a block of its own with fresh copies of the texts;
        // the marker keeps no pointer to it.
        void *block = roadMemCalloc(1, info->size);
        if (!block)
            return -1;
        copyEntries(info, block, m->params);
        p->params = block;
        return 0;
    }
    default: return -1;
    }
}

// The marker keeps its type, so params must be the record of the type it was added with. After a
// failed fill the list is not resorted.
int RoadSetMarker(tRoad *road, int objId, const void *params)
{
    if (roadCheckObjId(road, "Setting marker", objId, -1) < 0 || !params)
        return -1;
    int type = 0;
    tRoadMarker *m = markerOf(road, objId, &type);
    if (!m)
        return -1;
    roadObjIdSetUpdate(road, objId, 0);
    int rv = fillMarker(road, m, type, params, true);
    // A changed start keeps the marker list in start order.
    if (rv == 0)
        roadItemListResortItems(markerListOf(road, m->h.parentId));
    return rv;
}

// A result of -1 has two meanings: without type info nothing is touched and *marker stays set,
// while without a parent line the marker is freed and *marker cleared all the same. List entry and
// combs go first, since both point at the head inside the record.
int roadDeleteMarker(tRoad *road, tRoadMarker **marker)
{
    if (!marker || !*marker)
        return -1;
    tRoadMarker *m = *marker;
    if (!RoadGetMarkerTypeInfoByType(road, m->typeIdx))
        return -1;
    tRoadObj *lineObj = roadGetObjEntry(road, m->h.parentId);
    bool hasParent = lineObj && lineObj->type == ROAD_OBJ_REFLINE;
    if (hasParent) {
        roadItemListRemoveItemByPtr(markerListOf(road, lineObj->id), &m->h);
        roadlib::dropCombs(road, static_cast<tRefLine *>(lineObj->data), ROAD_ITEMS_MARKER);
    }
    roadDeleteObject(road, m->h.objId);
    freeMarker(road, m);
    *marker = nullptr;
    return hasParent ? 0 : -1;
}

void RoadDeleteMarker(tRoad *road, int objId)
{
    if (roadCheckObjId(road, "Deleting marker", objId, -1) < 0)
        return;
    tRoadMarker *m = markerOf(road, objId, nullptr);
    if (m)
        roadDeleteMarker(road, &m);
}

void roadDeleteMarkerList(tRoad *road, tRoadItemList *list)
{
    if (!list)
        return;
    // Running from the end avoids shifting the rest of the array, and the test against count
    // covers a list that shrinks during deletion.
    for (int i = list->count - 1; i >= 0 && i < list->count; --i) {
        // The cast from head to marker relies on h being the first member.
        auto *m = reinterpret_cast<tRoadMarker *>(list->items[i]);
        // The list may be a copy that deletion does not shorten.
        if (i < list->count && list->items[i] == &m->h)
            roadItemListRemoveItemById(list, i);
        if (roadDeleteMarker(road, &m) < 0)
            break;
    }
    free(list->items);
    list->items = nullptr;
    list->count = 0;
    list->capacity = 0;
}

// Swaps the two ends and mirrors their codes. On a line of length 100, a range from 10 to 20 with
// code 0, mirrored to code 1, becomes s0 20 and s1 10 from the end, so 80 to 90 from the new
// start, which is the same ground.
int roadReverseMarkerDef(tRoad *road, tRefLine *line)
{
    if (!line || !line->items)
        return 0;
    tRoadItemList &list = line->items[ROAD_ITEMS_MARKER];
    for (int i = 0; i < list.count; ++i) {
        auto *m = reinterpret_cast<tRoadMarker *>(list.items[i]);
        // A direction of 0, as wind markers store it, stays 0.
        m->direction = -m->direction;
        // Each end keeps its own reference code, so the range stays the same on the ground
        // also when the two ends count from different ends of the line.
        int r0 = roadReverseLonRef(m->s1Ref), r1 = roadReverseLonRef(m->s0Ref);
        int old0 = m->s1Ref, old1 = m->s0Ref;
        // A negative result means a code without a mirror, which is kept as it was.
        m->s0Ref = r0 >= 0 ? r0 : old0;
        m->s1Ref = r1 >= 0 ? r1 : old1;
        // The reference line itself (100) has no mirror image.
        if (m->tRef != 100)
            m->tRef = -m->tRef;
        m->t = -m->t;
        double s0 = m->s0;
        m->s0 = m->s1;
        m->s1 = s0;
        roadObjIdSetUpdate(road, m->h.objId, 0);
    }
    return 0;
}

} // extern "C"
