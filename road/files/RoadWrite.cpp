// RoadWrite.cpp - the road file writer: a finished network as keys of the current road format,
// either a whole road file or the road keys of a test run, in the reader's key and value order,
// with the format's number formatting; and the conversion of a test run to a road held in it.
#include "RoadFileInternal.h"
#include "PathUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

using namespace roadfile;

namespace {

constexpr double eps = 1e-9;
// The limit applies to one formatted value or one line of a text, not to a whole text key with its
// many lines.
constexpr size_t maxValueLength = 1023;

// Angle of a direction vector in degrees, in [0, 360].
double directionDeg(const double dir[2])
{
    // A zero vector has no direction, so it is written as 0 rather than left to the signs of tiny
    // components.
    if (std::fabs(dir[0]) < eps && std::fabs(dir[1]) < eps)
        return 0.0;
    double a = std::atan2(dir[1], dir[0]) * 57.29577951308232;
    if (a >= 0.0 && a <= 360.0)
        return a;
    // atan2 gives negative angles for the lower half plane: -90 becomes 360 - 90 = 270. A tiny
    // negative angle rounds to 360 itself, which is why the range includes it.
    if (a < 0.0)
        return 360.0 - std::fmod(-a, 360.0);
    return std::fmod(a, 360.0);
}

// The cast is unchecked: the caller has to know that the list holds 1D nodes and that i is within
// its count.
tNode1D *node1D(const tRoadList &list, int i)
{
    return reinterpret_cast<tNode1D *>(list.elems[i]);
}

// Missing record, missing name and empty name all give null, so a caller needs one test to leave
// the Material key out.
const char *materialText(const tRoadMaterial *m)
{
    return m && m->material && m->material[0] ? m->material : nullptr;
}

bool appendChecked(std::string &out, const std::string &piece)
{
    // A piece that does not fit is refused whole and out stays as it was: with 1020 characters
    // present, 3 more are taken and 4 are not.
    if (out.size() + piece.size() > maxValueLength)
        return false;
    out += piece;
    return true;
}

// Puts a backslash before quotes and backslashes, so that a quote within the text cannot end it:
// a"b becomes "a\"b". Null gives an empty pair of quotes.
std::string quoted(const char *text)
{
    std::string out = "\"";
    for (const char *c = text ? text : ""; *c; ++c) {
        if (*c == '"' || *c == '\\')
            out += '\\';
        out += *c;
    }
    return out + "\"";
}

/* --- general keys ----------------------------------------------------------------------------- */

void writeGeneral(Writer &w)
{
    tRoad *road = w.road;
    // With bit 4 of the features this is "KVTRoad 6.99", otherwise "KVTRoad 6.0".
    w.value(w.P, "FileIdent", "KVTRoad %i.%i", 6, (road->features & 4) ? 99 : 0);
    // Only a road file of its own names its creator; under a prefix the surrounding file keeps its
    // own entry. A creator already held by the road is passed on unchanged.
    if (w.P.empty()) {
        if (road->creator) {
            w.value(w.P, "FileCreator", "%s", road->creator);
        } else {
            time_t now = time(nullptr);
            struct tm t {};
            localtime_r(&now, &t);
            // Stamped with the day before the month, as the road files already out there are.
            std::string date = fmt("%d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mday, t.tm_mon + 1, t.tm_hour,
                                   t.tm_min, t.tm_sec);
            w.value(w.P, "FileCreator", "pavetool %s, %s", RoadLibVersion, date.c_str());
        }
    }
    bool hasCountry = road->country && road->country[0];
    bool hasFB = road->countryFB && road->countryFB[0];
    // The second name is written only behind a country; alone it would be read as the country.
    if (hasCountry && hasFB)
        w.value(w.P, "Country", "%s %s", road->country, road->countryFB);
    else if (hasCountry)
        w.value(w.P, "Country", "%s", road->country);
    w.value(w.P, "nLinks", "%i", road->nLinks);
    w.value(w.P, "nJunctions", "%i", road->nJuncs);
    w.value(w.P, "nObjects", "%i", RoadGetObjectCount(road));
    w.value(w.P, "nRoutes", "%i", road->nRoutes);
    w.value(w.P, "RoadNetworkLength", "%g", RoadGetNetworkLength(road));
    double bbMin[3], bbMax[3];
    RoadGetBoundingBox(road, bbMin, bbMax);
    // The box goes out axis by axis, minimum before maximum, while the arrays hold one corner
    // each.
    w.value(w.P, "BBox", "%g %g %g %g %g %g", bbMin[0], bbMax[0], bbMin[1], bbMax[1], bbMin[2], bbMax[2]);
    int written = 0;
    for (int i = 0; road->routes && i < road->routeCapacity; ++i) {
        const tRoadRoute *route = road->routes[i];
        if (route && route->sections.count > 0)
            w.value(w.P, fmt("Route.%d.Length", written++).c_str(), "%g", route->length);
    }
    int mode = 0;
    double xyz[3], lle[3];
    if (RoadGetGCS(road, &mode, xyz, lle) == 0)
        w.value(w.P, "GCS", "%s %g %g %g %g %g %g", RoadGCSMode2Str(mode), xyz[0], xyz[1], xyz[2], lle[0], lle[1],
                lle[2]);
    // Built-in marker types are left out. The number stays tied to the slot: the third slot after
    // the built-in ones is RMT.2 even if the second is empty.
    for (int i = ROAD_MARKER_NBUILTIN; i < road->nMarkerTypes; ++i) {
        const tRoadMarkerTypeInfo *info = road->markerTypes[i];
        // Two texts share one value, so textValue quotes a name with a space; otherwise its second
        // word would be taken for the format.
        if (info)
            w.value(w.P, fmt("RMT.%d", i - ROAD_MARKER_NBUILTIN).c_str(), "%s %s", textValue(info->name).c_str(),
                    textValue(info->format).c_str());
    }
    if (road->speedUnit && road->speedUnit[0])
        w.value(w.P, "RST.Unit", "%s", road->speedUnit);
    double speed[ROAD_N_SPEEDTYPES];
    for (int k = 0; k < ROAD_N_SPEEDTYPES; ++k)
        speed[k] = RoadGetSpeedByType(road, k);
    // The format takes exactly eight values, so ROAD_N_SPEEDTYPES must not be less than 8, and a
    // further type would need another %g here.
    w.value(w.P, "RST", "%g %g %g %g %g %g %g %g", speed[0], speed[1], speed[2], speed[3], speed[4], speed[5], speed[6],
            speed[7]);
    if (const tRoadMovieRec *m = road->movie) {
        // v[3] is not written, so seven numbers stand for eight slots; the movie line of a link
        // leaves out the same one.
        w.value(w.P, "Movie", "%g %g %g %g %g %g %g", m->v[0], m->v[1], m->v[2], m->v[4], m->v[5], m->v[6], m->v[7]);
        if (m->bgGeoFName)
            w.value(w.P, "Movie.BgGeoFName", "%s", m->bgGeoFName);
        if (m->bgGeoOptions)
            w.value(w.P, "Movie.BgGeoOptions", "%s", m->bgGeoOptions);
        if (m->terrainFName)
            w.value(w.P, "Movie.TerrainFName", "%s", m->terrainFName);
    }
    if (road->settings > 0)
        w.value(w.P, "Settings", "%i", road->settings);
    // -99 stands for a mode that was not set, and the key is then left out.
    if (road->pathMode != -99)
        w.value(w.P, "PathMode", "%i", road->pathMode);
}

/* --- network ---------------------------------------------------------------------------------- */

void writeSegment(Writer &w, const std::string &owner, int n, const tRefLineSeg *seg)
{
    std::string G = owner + fmt(".Seg.%d", n);
    w.id(G, seg->id);
    w.value(G, "Type", "%s", RoadSegType2Str(seg->kind));
    if (seg->kind == ROAD_SEG_FILE && seg->file) {
        const tSegFileData *f = seg->file;
        w.value(G, "File", "%s", f->fileName);
        // The letters are those of fmtStr and the compiler does not check them: %i needs an int
        // and %g a double, in this order. %S writes a missing mesh material as "", so the number
        // behind it keeps its place.
        w.value(G, "FileAddParam", "%i %i %i %i %i %g %g %g %g %g %g %g %g %g %g %S %i", f->interpolation,
                f->useMesh ? 1 : 0, f->useElevation, f->useSlope, f->useCamber, f->fileValue1, f->fileValue2,
                f->fileValue3, f->fileValue4, f->fileValue5, f->fileScaleXY, f->fileScale2, f->fileScale3, f->meshTexU,
                f->meshTexV, f->meshMaterial, f->reversed);
    }
    // The comparisons rely on the numeric order of the segment kinds, and each test on those
    // before it having failed. A new kind put in between would silently get the parameter count of
    // its neighbours.
    int kept = seg->kind == ROAD_SEG_STRAIGHT     ? 1
               : seg->kind <= ROAD_SEG_TURNRIGHT  ? 2
               : seg->kind <= ROAD_SEG_CLOTHRIGHT ? 3
               : seg->kind == ROAD_SEG_POLYNOM    ? 5
                                                  : 7;
    double p[7];
    for (int i = 0; i < 7; ++i)
        p[i] = i < kept ? seg->p[i] : 0.0;
    // Eight numbers are written whatever the kind, with zeros for parameters the kind does not
    // use: a straight of 50 gives "50 0 0 0 0 0 0 0".
    w.value(G, "Param", "%g %g %g %g %g %g %g %g", p[0], p[1], p[2], p[3], p[4], p[5], p[6], 0.0);
    if (seg->points.count > 0) {
        std::vector<std::string> lines;
        std::string key = owner + fmt(".Seg.%d.PointList", n);
        for (int i = 0; i < seg->points.count; ++i) {
            const auto *pt = reinterpret_cast<const tNode2DDef *>(seg->points.elems[i]);
            std::string l;
            if (w.line(&l, key, "%g %g", pt->x, pt->y))
                lines.push_back(l);
        }
        w.text(key, lines);
    }
}

void writeSegments(Writer &w, const std::string &owner, const tRefLine *line)
{
    int n = 0;
    for (const tRefLineSeg *seg = line->firstSeg; seg; seg = seg->next) {
        // A connecting segment at the very end with -99999 in p[5] is left out. The same kind
        // further up the line, or with another p[5], is written like the rest.
        if (!seg->next && seg->kind == ROAD_SEG_CONNECT && std::fabs(seg->p[5] - -99999.0) < eps)
            break;
        writeSegment(w, owner, n++, seg);
    }
}

void writeTOffset(Writer &w, const std::string &key, const tLatOffset *off)
{
    if (!off || off->nodes.count == 0)
        return;
    std::vector<std::string> lines;
    for (int i = 0; i < off->nodes.count; ++i) {
        const tNode1D *n = node1D(off->nodes, i);
        // Nodes without a position or with a negative one are left out; the tolerance keeps a
        // rounded zero such as -1e-10.
        if (n->sIn < -eps || isNoValue(n->sIn))
            continue;
        std::string l;
        // Both forms have seven columns. A given node keeps its a[2] and a[3] and gets fifteen
        // decimals for its values, while other kinds fill the last two columns with -999. %d takes
        // a double here, not an int.
        bool ok = n->kind == ROAD_NODE1D_GIVEN
                      ? w.line(&l, key, "%g %i %i %d %d %d %d", n->sIn, n->h.sRef, n->kind, n->value, n->slope, n->a[2],
                               n->a[3])
                      : w.line(&l, key, "%g %i %i %g %g -999 -999", n->sIn, n->h.sRef, n->kind, n->value, n->slope);
        if (ok)
            lines.push_back(l);
    }
    // Without a usable node neither the text nor the id is written, so no key is left with an id
    // alone.
    if (lines.empty())
        return;
    w.text(key, lines);
    w.id(key, off->id);
}

void writeLane(Writer &w, const std::string &K, const tLane *lane)
{
    // The lane line goes out whatever the widths: without it the lane and every lane outside it
    // would be lost when the file is read again.
    w.value(K, "", "%i %g %g %i %i %i %i", lane->kind, lane->widthStart, lane->widthEnd, lane->type, lane->attr1,
            lane->attr2, lane->attr3);
    int count = lane->widths.count;
    if (count == 0)
        return;
    // The first and last node may lack a position and are then cut off. A single such node gives a
    // = 1 and b = -1, so the test below ends the method before a Width key is made.
    int a = isNoValue(node1D(lane->widths, 0)->sIn) ? 1 : 0;
    int b = isNoValue(node1D(lane->widths, count - 1)->sIn) ? count - 2 : count - 1;
    if (b < a)
        return;
    std::string key = K + ".Width";
    std::vector<std::string> lines;
    for (int i = a; i <= b; ++i) {
        const tNode1D *n = node1D(lane->widths, i);
        if (isNoValue(n->sIn))
            continue;
        std::string l;
        bool ok;
        if (n->kind == ROAD_NODE1D_GIVEN)
            ok = w.line(&l, key, "%d %i %i %d %d %d %d", n->sIn, n->h.sRef, n->kind, n->value, n->slope, n->a[2],
                        n->a[3]);
        else if (n->kind == ROAD_NODE1D_CONST || n->kind == ROAD_NODE1D_CONSTNEXT || !isNoValue(n->slope))
            ok = w.line(&l, key, "%g %i %i %g %g -999 -999", n->sIn, n->h.sRef, n->kind, n->value, n->slope);
        else
            ok = w.line(&l, key, "%g %i %i %g -999 -999 -999", n->sIn, n->h.sRef, n->kind, n->value);
        if (ok)
            lines.push_back(l);
    }
    w.text(key, lines);
}

void writeLaneSections(Writer &w, const std::string &L, const tLink *link)
{
    int n = 0;
    for (const tLaneSection *ls = link->firstLS; ls; ls = ls->next, ++n) {
        std::string S = L + fmt(".LaneSection.%d", n);
        w.id(S, ls->id);
        w.value(S, "Start", "%g", ls->start);
        for (int side = 0; side < 2; ++side) {
            // Left and right lanes are numbered separately, each from 0 in the order of their
            // array, so LaneL.0 and LaneR.0 stand side by side.
            int count = side == 0 ? ls->nLeft : ls->nRight;
            tLane *const *lanes = side == 0 ? ls->left : ls->right;
            for (int i = 0; i < count && lanes; ++i) {
                const tLane *lane = lanes[i];
                std::string K = S + fmt(side == 0 ? ".LaneL.%d" : ".LaneR.%d", i);
                w.id(K, lane->id);
                writeLane(w, K, lane);
                // The objects hang on the link's reference line; the lane's id picks out its own.
                // The section passes ls->id below, and the link itself passes -1 in writeLinks.
                writeBumps(w, K, link->refLine, lane->id);
                writeSensorObjects(w, K, link->refLine, lane->id);
            }
        }
        writeTOffset(w, S + ".LateralCenterLineOffset", ls->latOffset);
        writeSensorObjects(w, S, link->refLine, ls->id);
    }
}

void writeProfiles(Writer &w, const std::string &L, const tLink *link)
{
    static const char *const names[3] = {".ElevationProfile", ".SlopeProfile", ".CamberProfile"};
    // The names stand in the order of link->zp, with elevation at index 0, the one endHeight reads
    // too.
    for (int k = 0; k < 3; ++k) {
        const tRoadZP &zp = link->zp[k];
        std::string key = L + names[k];
        // The id also of a profile without nodes: the reader adds every profile, so it keeps it.
        w.id(key, zp.id);
        if (zp.input.count == 0)
            continue;
        std::vector<std::string> lines;
        int kind = -1;
        for (int i = 0; i < zp.input.count; ++i) {
            const tNode1D *n = node1D(zp.input, i);
            if (isNoValue(n->sIn))
                continue;
            // The first node with a position decides the kind for the whole profile, as Params has
            // room for one only.
            if (kind < 0)
                kind = n->kind;
            std::string l;
            if (w.line(&l, key, "%g %g %g", n->sIn, n->value, n->slope))
                lines.push_back(l);
        }
        if (lines.empty())
            continue;
        // The nodes' own kind: with kind 0 a linear slope profile would read back as a curve.
        w.value(key, "Params", "%i %g", kind, zp.smoothing);
        w.text(key, lines);
    }
}

// Height of a link end for its node key: the computed elevation when there is one.
double endHeight(const tLink *link, bool atEnd)
{
    // These are the computed nodes, not the input nodes that writeProfiles writes. Without them
    // the height comes from the reference line, which must exist; writeLinks has checked that.
    const tRoadList &nodes = link->zp[0].nodes;
    if (nodes.count > 0)
        return node1D(nodes, atEnd ? nodes.count - 1 : 0)->value;
    return atEnd ? link->refLine->end[2] : link->refLine->start[2];
}

// Has to run before writeLinks: besides its own keys it fills w.linkArm, which the Junctions key
// of each link is made from.
void writeJunctions(Writer &w)
{
    tRoad *road = w.road;
    for (int slot = 0; road->juncs && slot < road->juncCapacity; ++slot) {
        const tJunc *junc = road->juncs[slot];
        if (!junc)
            continue;
        std::string J = w.p + fmt("Junction.%d", w.juncNo[slot]);
        w.id(J, junc->id);
        w.value(J, "Knot", "%g %g %g", junc->knot[0], junc->knot[1], junc->knot[2]);
        if (junc->speedType >= 0 && junc->speedType <= 6)
            w.value(J, "RST", "%s", RoadSpeedType2Str(junc->speedType));
        // A friction of 1 is left out here as the default, whereas writeLinks writes any positive
        // value.
        if (junc->friction > 0.0 && std::fabs(junc->friction - 1.0) > eps)
            w.value(J, "Friction", "%g", junc->friction);
        if (const char *mat = materialText(junc->material))
            w.value(J, "Material", "%s", mat);
        int pos = 0, main1 = 0, main2 = 0;
        const tJArm *arm = junc->firstArm;
        // The guard ends the walk after nArms arms even if the list runs back into itself. pos is
        // the place in the list and becomes the arm's number in the file; it may differ from
        // arm->slot.
        for (int guard = 0; arm && guard < junc->nArms; ++guard, arm = arm->next, ++pos) {
            std::string A = J + fmt(".Arm.%d", pos);
            w.id(A, arm->id);
            w.value(A, "", "%g %i %g", arm->angle, arm->extType, arm->dist);
            if (const char *mat = materialText(arm->material))
                w.value(A, "Material", "%s", mat);
            if (arm == junc->mainArm1)
                main1 = pos;
            if (arm == junc->mainArm2)
                main2 = pos;
            const tLink *link = roadlib::linkAt(road, arm->linkIdx);
            if (!link)
                continue;
            // Both ends are tested separately, as a link may start and end at the same junction;
            // the slot then tells its two arms apart. If the third arm is where a link ends,
            // linkArm[1] of that link becomes 2.
            if (link->node0.juncIdx == junc->idx && link->node0.armSlot == arm->slot)
                w.linkArm[0][arm->linkIdx] = pos;
            if (link->node1.juncIdx == junc->idx && link->node1.armSlot == arm->slot)
                w.linkArm[1][arm->linkIdx] = pos;
        }
        w.value(J, "MainArms", "%i %i", main1, main2);
        int m = 0;
        // m counts only the slots in use, so the numbers have no gaps even when the array does.
        for (int i = 0; junc->refLines && i < junc->refLineCapacity; ++i) {
            const tRefLine *line = junc->refLines[i];
            if (!line)
                continue;
            std::string R = J + fmt(".RL.%d", m++);
            w.id(R, line->id);
            // Positions are relative to the junction's knot: with the knot at (100, 50) a start at
            // (103, 50) is written as "3 0". Directions are turned from vectors into degrees.
            w.value(R, "", "%g %g %g %g %g %g %g %g", line->start[0] - junc->knot[0], line->start[1] - junc->knot[1],
                    directionDeg(line->startDir), line->startValue, line->end[0] - junc->knot[0],
                    line->end[1] - junc->knot[1], directionDeg(line->endDir), line->endValue);
            writeSegments(w, R, line);
            writeBumps(w, R, line, -1);
            writeMarker(w, R, line);
            writeSensorObjects(w, R, line, -1);
        }
    }
}

void writeLinks(Writer &w)
{
    tRoad *road = w.road;
    for (int slot = 0; road->links && slot < road->linkCapacity; ++slot) {
        const tLink *link = road->links[slot];
        if (!link || !link->refLine)
            continue;
        const tRefLine *line = link->refLine;
        std::string L = w.p + fmt("Link.%d", w.linkNo[slot]);
        w.id(L, link->id);
        // The number is that of the junction in the file, not its slot. Without a junction, -1
        // marks a fixed end and -2 a free one.
        int j0 = link->node0.juncIdx >= 0 ? w.juncNo[link->node0.juncIdx] : (link->node0.fixed ? -1 : -2);
        int j1 = link->node1.juncIdx >= 0 ? w.juncNo[link->node1.juncIdx] : (link->node1.fixed ? -1 : -2);
        w.value(L, "Junctions", "%i %i %i %i", j0, w.linkArm[0][slot], j1, w.linkArm[1][slot]);
        // A start without a junction gets its position and heading, fixed or not. The end gets
        // them only when it is fixed, since a free end follows from the segments.
        if (link->node0.juncIdx < 0 && line->nodes.count > 0) {
            const tRefLineNode *first = roadlib::pieceOf(line, 0);
            w.value(L, "Node0", "%g %g %g %g", first->x[0], first->y[0], endHeight(link, false),
                    RoadGetLinkHeading(road, link->id, 0.0));
        }
        if (link->node1.juncIdx < 0 && link->node1.fixed && line->nodes.count > 0) {
            const tRefLineNode *last = roadlib::pieceOf(line, line->nodes.count - 1);
            w.value(L, "Node1", "%g %g %g %g", last->x[0], last->y[0], endHeight(link, true),
                    RoadGetLinkHeading(road, link->id, line->length));
        }
        if (link->speedType >= 0 && link->speedType <= 6)
            w.value(L, "RST", "%s", RoadSpeedType2Str(link->speedType));
        if (const char *mat = materialText(&link->material))
            w.value(L, "Material", "%s", mat);
        if (const tRoadMovieRec *m = link->movie)
            w.value(L, "Movie", "%g %g %g %g %g %g %g", m->v[0], m->v[1], m->v[2], m->v[4], m->v[5], m->v[6], m->v[7]);
        if (link->friction > 0.0)
            w.value(L, "Friction", "%g", link->friction);
        // The reference line's id has a key of its own, because the segments stand directly below
        // the link, whose ID key is already used for the link.
        w.id(L + ".RL", line->id);
        writeSegments(w, L, line);
        writeTOffset(w, L + ".LateralCenterLineOffset", link->latOffset);
        writeLaneSections(w, L, link);
        writeProfiles(w, L, link);
        writeBumps(w, L, line, -1);
        writeMarker(w, L, line);
        writeSensorObjects(w, L, line, -1);
    }
}

/* --- paths and routes ------------------------------------------------------------------------- */

void writeConPathList(Writer &w, void *const *paths, int capacity, int owner, int *n)
{
    for (int i = 0; paths && i < capacity; ++i) {
        const auto *path = static_cast<const tConPath *>(paths[i]);
        tRoadConPath c{};
        if (!path || RoadGetConPath(w.road, path->id, &c) < 0)
            continue;
        w.raise(path->id);
        // n belongs to the caller and runs on over the lists: after two paths of the road the
        // first one of a junction is ConPath.2. It moves only when a path is written, so skipped
        // ones leave no gap.
        w.value(w.p + fmt("ConPath.%d", (*n)++), "", "%i %i %i %g %i %g %i %g %i %g %i %g %g", path->id, owner,
                c.fromId, c.fromS, c.fromMode, c.fac0, c.toId, c.toS, c.toMode, c.fac1, c.flags, c.valueA, c.valueB);
    }
}

void writePaths(Writer &w)
{
    tRoad *road = w.road;
    int n = 0;
    for (int i = 0; road->lanePaths && i < road->lanePathCapacity; ++i) {
        const auto *path = static_cast<const tLanePath *>(road->lanePaths[i]);
        int parent = path ? RoadGetParentObjectId(road, path->id, nullptr) : -1;
        if (!path || parent < 0)
            continue;
        // The id is part of the value here and does not pass through Writer::id, so the highest id
        // has to be raised by hand, also when ID keys are switched off.
        w.raise(path->id);
        w.value(w.p + fmt("LanePath.%d", n++), "", "%i %i %g %g %g %g", path->id, parent, path->wMin, path->param[0],
                path->param[1], path->param[2]);
    }
    // User paths are numbered from 0 again, as their keys have a name of their own.
    n = 0;
    for (int i = 0; road->userPaths && i < road->userPathCapacity; ++i) {
        const auto *path = static_cast<const tUserPath *>(road->userPaths[i]);
        int parent = path ? RoadGetParentObjectId(road, path->id, nullptr) : -1;
        if (!path || parent < 0)
            continue;
        w.raise(path->id);
        std::string U = w.p + fmt("UserPath.%d", n++);
        w.value(U, "", "%i %i %g %g", path->id, parent, path->param[0], path->param[1]);
        std::vector<std::string> lines;
        for (int k = 0; k < path->nodes.count; ++k) {
            int nodeId = path->nodes.elems[k]->id;
            tRoadPathNode node{};
            // A node that cannot be read costs only its own line; the path and its other nodes are
            // still written.
            if (RoadGetPathNode(road, nodeId, &node) < 0)
                continue;
            w.raise(nodeId);
            std::string l;
            if (w.line(&l, U + ".Nodes", "%i %i %g %i %g %g", nodeId, node.refId, node.s, node.sMode, node.t,
                       node.slope))
                lines.push_back(l);
        }
        w.text(U + ".Nodes", lines);
    }
    n = 0;
    writeConPathList(w, road->conPaths, road->conPathCapacity, -1, &n);
    for (int slot = 0; road->juncs && slot < road->juncCapacity; ++slot)
        if (const tJunc *junc = road->juncs[slot])
            writeConPathList(w, junc->conPaths, junc->conPathCapacity, junc->id, &n);
}

void writeRoutes(Writer &w)
{
    tRoad *road = w.road;
    if (RoadGetNumOfRoutes(road) <= 0)
        return;
    int n = 0;
    for (int i = 0; road->routes && i < road->routeCapacity; ++i) {
        const tRoadRoute *route = road->routes[i];
        if (!route || (route->sections.count == 0 && !route->drvPath))
            continue;
        std::string T = fmt("Route.%d", n++);
        w.id(T, route->id);
        if (route->name)
            w.value(T, "Name", "%s", route->name);
        // A route with a driving path is described by its path ids alone; the link list and
        // everything after it are passed over.
        if (const tDrvPath *drv = route->drvPath) {
            w.id(T + ".DrvPath", drv->id);
            std::vector<std::string> lines;
            for (int k = 0; k < drv->count; ++k)
                lines.push_back(fmt("%d", drv->elems[k].pathId));
            w.text(T + ".DrvPath", lines);
            continue;
        }
        int nLinks = 0;
        // Counts the sections up to the first without a link. The lists below stop there too, so
        // section(k)->link may be used unchecked for k < nLinks.
        while (nLinks < route->sections.count &&
               reinterpret_cast<const tRoadRouteSection *>(route->sections.elems[nLinks])->link)
            ++nLinks;
        auto section = [&](int k) { return reinterpret_cast<const tRoadRouteSection *>(route->sections.elems[k]); };
        std::vector<std::string> lines;
        // link->idx is the slot, which linkNo turns into the number in the file. The second number
        // is 0 along the link and 1 against it: "4 1" is link 4 driven backwards.
        for (int k = 0; k < nLinks; ++k)
            lines.push_back(fmt("%d %d", w.linkNo[section(k)->link->idx], section(k)->forward ? 0 : 1));
        w.text(T + ".LinkList", lines);
        for (int k = 0; k < nLinks; ++k) {
            double a = section(k)->tangentFac0, b = section(k)->tangentFac1;
            // The key is left out only if both factors are negative. Otherwise one that is not
            // positive is written as 1: a = -1 and b = 0.5 give "1 0.5".
            if (a < 0.0 && b < 0.0)
                continue;
            // The numbers are formatted beforehand with 15 significant digits and passed through
            // as one text, because the writer's own %g formats differently.
            w.value(T + fmt(".Sec.%d.SVecFac", k), "", "%s",
                    fmt("%.15g %.15g", a > 0.0 ? a : 1.0, b > 0.0 ? b : 1.0).c_str());
        }
        for (int k = 0; k < nLinks; ++k) {
            const tRoadRouteSection *sec = section(k);
            if (sec->pathNodes.count == 0)
                continue;
            std::vector<std::string> nodeLines;
            for (int j = 0; j < sec->pathNodes.count; ++j) {
                const auto *node = reinterpret_cast<const tRoadRoutePathNode *>(sec->pathNodes.elems[j]);
                if (node->userS < 0.0)
                    continue;
                // The lane's sign follows the direction of travel: lane 2 of a section driven
                // backwards is written as -2.
                nodeLines.push_back(
                    fmt("%.15g %d %.15g", node->userS, sec->forward ? node->lane : -node->lane, node->tOffset));
            }
            w.text(T + fmt(".Path.%d", k), nodeLines);
        }
    }
}

} // namespace

namespace roadfile {

// A small printf with letters of its own, without widths or precisions. %d and %D take a double
// and only %i takes an int, so an int passed for %d would be read wrongly. An unknown letter is
// copied out and takes no argument.
int fmtStr(std::string &out, const char *format, va_list ap)
{
    // Counted beforehand because an empty %s depends on it: alone it gives an empty value, but
    // among several it becomes "", so that the values behind it do not move up.
    int percents = 0;
    for (const char *c = format; *c; ++c)
        percents += *c == '%';
    for (const char *c = format; *c; ++c) {
        std::string piece;
        if (*c != '%' || !c[1]) {
            piece = *c;
        } else {
            char conv = *++c;
            switch (conv) {
            case 'g': {
                char buf[24];
                piece = RoadDbl2Str(buf, 0, va_arg(ap, double));
                break;
            }
            case 'f': {
                double v = va_arg(ap, double);
                // This prints six significant digits, not six decimals: 1234567 becomes
                // 1.23457e+06. Values within eps of zero become a plain 0, which also avoids "-0".
                piece = std::fabs(v) < eps ? std::string("0") : fmt("%.*g", 6, v);
                break;
            }
            case 'd': piece = fmt("%.*f", 15, va_arg(ap, double)); break;
            case 'D': piece = fmt("%.3f", va_arg(ap, double)); break;
            case 'i': piece = fmt("%d", va_arg(ap, int)); break;
            case 's':
            case 'S': {
                const char *text = va_arg(ap, const char *);
                bool empty = !text || !text[0];
                // "" or nothing, built as a whole: g++ 12 at -O3 warns wrongly (maybe-uninitialized)
                // on assigning either literal.
                if (empty)
                    piece = std::string(percents > 1 || conv == 'S' ? 2 : 0, '"');
                else
                    piece = conv == 'S' ? quoted(text) : std::string(text);
                break;
            }
            case '%': piece = "%"; break;
            default: piece = std::string("%") + conv; break;
            }
        }
        // Ends at the first piece that does not fit; out then holds the pieces before it, and the
        // caller has to look at the result.
        if (!appendChecked(out, piece))
            return -1;
    }
    return 0;
}

std::string textValue(const char *text)
{
    if (!text || !text[0])
        return "\"\"";
    // Quotes are needed where the reader would take the text for something else: a bare "-" stands
    // for no text, and a leading quote would start a quoted one. Blanks, semicolons and line ends
    // would split it.
    bool plain = text[0] != '"' && strcmp(text, "-") != 0;
    for (const char *c = text; *c && plain; ++c)
        plain = *c != ' ' && *c != '\t' && *c != ';' && *c != '\n' && *c != '\r';
    return plain ? std::string(text) : quoted(text);
}

// P is the prefix as an owner for key(), p the same with its dot for names put together by hand:
// "Road" gives "Road" and "Road.". Without a prefix both are empty, so no key starts with a dot.
Writer::Writer(tRoad *r, tInfos *h, const char *prefix)
    : road(r), inf(h), P(prefix ? prefix : ""), p(P.empty() ? std::string() : P + ".")
{
}

std::string Writer::key(const std::string &owner, const char *component)
{
    // The dot appears only between two parts that are not empty: "Road" and "nLinks" give
    // "Road.nLinks", and an empty component gives the owner itself.
    if (owner.empty())
        return component ? component : "";
    if (!component || !component[0])
        return owner;
    return owner + "." + component;
}

void Writer::fail(const std::string &k, const char *why)
{
    // Only remembers the failure; writing goes on with the next key, so one run logs every key
    // that failed, and RoadWriteInf turns the flag into -1 at the end.
    failed = true;
    roadErrMsg(road, -1, "writing road: %s '%.200s'", why, k.c_str());
}

void Writer::value(const std::string &owner, const char *component, const char *format, ...)
{
    std::string k = key(owner, component), out;
    va_list ap;
    va_start(ap, format);
    int rv = fmtStr(out, format, ap);
    va_end(ap);
    if (rv < 0)
        fail(k, "value too long for key");
    if (InfoSetStr(inf, k.c_str(), out.c_str()) != 0)
        fail(k, "failed to set key");
}

bool Writer::line(std::string *out, const std::string &k, const char *format, ...)
{
    // Cleared first, as fmtStr only appends; a caller may therefore use the same string again. On
    // false the line is left out, but the write as a whole counts as failed.
    out->clear();
    va_list ap;
    va_start(ap, format);
    int rv = fmtStr(*out, format, ap);
    va_end(ap);
    if (rv < 0) {
        fail(k, "line too long in key");
        return false;
    }
    return true;
}

void Writer::text(const std::string &k, const std::vector<std::string> &lines)
{
    // The pointers refer into lines, which must not change before the call below; the null at the
    // end marks where the list stops.
    std::vector<const char *> ptrs;
    for (const std::string &l : lines)
        ptrs.push_back(l.c_str());
    ptrs.push_back(nullptr);
    if (InfoSetTxt(inf, k.c_str(), ptrs.data()) != 0)
        fail(k, "failed to set key");
}

void Writer::id(const std::string &owner, int objId)
{
    // Without bit 1 of the features no ID key is written, and the id does not count towards the
    // highest one either.
    if (!(road->features & 1))
        return;
    value(owner, "ID", "%i", objId);
    raise(objId);
}

void Writer::raise(int objId)
{
    maxObjId = std::max(maxObjId, objId);
}

} // namespace roadfile

extern "C" {

int RoadWriteInf(tRoad *road, tInfos *inf, const char *prefix)
{
    if (!road || !inf)
        return -1;
    // An empty prefix is treated like none, so the keys of a whole road file are written.
    if (prefix && !prefix[0])
        prefix = nullptr;
    Writer w(road, inf, prefix);
    // Slots may be empty but numbers in the file run without gaps: slots 0, 2 and 3 in use become
    // 0, 1 and 2. Both tables are filled before anything is written, because links name junctions
    // and routes name links.
    w.juncNo.assign(road->juncCapacity > 0 ? road->juncCapacity : 0, -1);
    for (int slot = 0, n = 0; road->juncs && slot < road->juncCapacity; ++slot)
        if (road->juncs[slot])
            w.juncNo[slot] = n++;
    int links = road->linkCapacity > 0 ? road->linkCapacity : 0;
    w.linkNo.assign(links, -2);
    w.linkArm[0].assign(links, -1);
    w.linkArm[1].assign(links, -1);
    for (int slot = 0, n = 0; road->links && slot < road->linkCapacity; ++slot)
        if (road->links[slot])
            w.linkNo[slot] = n++;

    writeGeneral(w);
    // Junctions come before links, which need the arm numbers found here.
    writeJunctions(w);
    writeLinks(w);
    if (road->features & 2)
        writePaths(w);
    writeRoutes(w);
    // Written last, since every id passed to raise above may still lift the value.
    w.value(w.p + "MaxUsedObjId", "", "%i", w.maxObjId);
    return w.failed ? -1 : 0;
}

int RoadWriteFile(tRoad *road, const char *path, const char *prefix)
{
    if (!road || !path || !path[0])
        return -1;
    // The whole file is put together in memory first and goes to disk in one step; inf belongs to
    // this method and is deleted on the way out, whatever the result.
    tInfos *inf = InfoNew();
    if (!inf)
        return -1;
    int rv = RoadWriteInf(road, inf, prefix);
    // The infofile writer puts the file in place only when complete: a failed write leaves the old.
    if (InfoWrite(inf, path) != 0) {
        roadErrMsg(road, -1, "writing road: failed to write file '%.300s': %s", path, InfoStrError());
        rv = -1;
    }
    InfoDelete(inf);
    return rv;
}

// Converts the file in place and returns 0 or 1 like a program's exit code. Messages go to
// standard output, and the file is not touched until the road has been both read and written to
// keys successfully.
int RoadConvertInfoFile(const char *path)
{
    char *full = nullptr;
    if (!path || !RoadCheckPath(path, &full)) {
        printf("file '%s' not found\n", path ? path : "(null)");
        return 1;
    }
    // Copied and freed at once, so none of the returns below has to release it.
    std::string name = full;
    free(full);
    const char *why = "";
    FILE *fp = PathOpenRegular(name.c_str(), "rb", &why);
    if (!fp) {
        printf("failed to open file '%s': %s\n", name.c_str(), why);
        return 1;
    }
    // One byte more than is read, so the text stays terminated. A shorter file is refused by the
    // count, before its content is compared.
    char magic[10] = "";
    size_t got = fread(magic, 1, 9, fp);
    fclose(fp);
    if (got != 9 || strncmp(magic, "#INFOFILE", 9) != 0) {
        printf("file '%s' seems not to be a correct InfoFile\n", name.c_str());
        return 1;
    }
    tInfos *inf = InfoNew();
    if (!inf)
        return 1;
    tInfoErrMsg *errs = nullptr;
    // A negative result ends the conversion, a positive one only brings warnings, and 0 is a clean
    // read.
    int parsed = InfoRead(&errs, inf, name.c_str());
    if (parsed < 0) {
        printf("error while reading infofile '%s'", path);
        for (tInfoErrMsg *e = errs; e; e = e->Next)
            printf("fatal error at line %d: %s", e->LineNo, e->Msg ? e->Msg : "");
        InfoDelete(inf);
        return 1;
    }
    if (parsed > 0) {
        printf("warning while reading infofile '%s'", path);
        for (tInfoErrMsg *e = errs; e; e = e->Next)
            printf("line %d: %s", e->LineNo, e->Msg ? e->Msg : "");
    }
    tRoad *road = RoadNew();
    if (!road) {
        InfoDelete(inf);
        return 1;
    }
    // The road has to be read before the keys are deleted below, as it is built from them.
    int rv = RoadReadInf(road, inf);
    if (rv < 0) {
        RoadDelete(road);
        InfoDelete(inf);
        return 1;
    }
    char **keys = InfoListKeys(inf, "Road", 3);
    for (char **k = keys; k && *k; ++k) {
        // Old road keys must go first: if the old form held more entries than the new one, the
        // extra ones would stay among the new keys. The two exceptions are not written by
        // RoadWriteInf and would be lost.
        if (strcmp(*k, "Road.RouteId") != 0 && strcmp(*k, "Road.VhclStartPos") != 0)
            InfoDelKey(inf, *k);
        free(*k);
    }
    free(keys);
    rv = RoadWriteInf(road, inf, "Road");
    // Written to disk only if all keys could be set, so a road that was converted in part never
    // replaces the old file.
    if (rv == 0 && InfoWrite(inf, name.c_str()) != 0) {
        printf("failed to write file '%s': %s\n", name.c_str(), InfoStrError());
        rv = -1;
    } else if (rv != 0) {
        printf("failed to convert '%s': the road could not be written whole\n", path);
    }
    RoadDelete(road);
    InfoDelete(inf);
    return rv == 0 ? 0 : 1;
}

} // extern "C"
