// OSIStatic.cpp — the static road objects of the OSI ground truth, built once per test run: the
// traffic signs and lights along the route with their sizes, poses and lanes, and every road
// painting of the network with its place on the road.
#include "OSIPriv.h"

#include "Env.h"
#include "InfoUtils.h"
#include "Log.h"
#include "ParamGet.h"
#include "Road.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double kDeg = 0.017453292;

struct NameCode {
    const char *name;
    int code;
};

// Frees the texts and points a road getter copied out of a sensor-object record.
void freeRecord(tRoad *road, int type, tRoadSensorObjRecord &r)
{
    // Shared texts still belong to the road, so the record is only cleared. Otherwise the strings
    // are copies to be freed here, and type has to name the kind that was read, since it decides
    // which members are freed.
    if (roadSharedText(road)) {
        r = tRoadSensorObjRecord{};
        return;
    }
    switch (type) {
    case ROAD_OBJ_TRFSIGN:
        for (char *p :
             {r.sign.type, r.sign.Attr, r.sign.variant, r.sign.options, r.sign.Suppl0.type, r.sign.Suppl0.Attr,
              r.sign.Suppl0.variant, r.sign.Suppl1.type, r.sign.Suppl1.Attr, r.sign.Suppl1.variant})
            free(p);
        break;
    case ROAD_OBJ_TRFLIGHT:
        free(r.light.name);
        free(r.light.startCond);
        break;
    case ROAD_OBJ_ROADPAINTING:
        free(r.painting.material);
        free(r.painting.options);
        break;
    default: break;
    }
    r = tRoadSensorObjRecord{};
}

// The four corners of a flat object of Length by Width around its centre.
template <class T> void rectangle(T &o)
{
    // The array belongs to the object record until freeStaticObjects releases it. If the
    // allocation fails, nPoints keeps the zero that the builders start from, which matches the
    // null Polygon.
    o.Polygon = static_cast<tIF_Point2d *>(calloc(4, sizeof(tIF_Point2d)));
    if (o.Polygon == nullptr)
        return;
    const double L = o.Length / 2, W = o.Width / 2;
    o.nPoints = 4;
    // Counter-clockwise in the object's own frame: Length 4 and Width 2 give (2, 1), (-2, 1), (-2,
    // -1), (2, -1).
    o.Polygon[0] = {L, W};
    o.Polygon[1] = {-L, W};
    o.Polygon[2] = {-L, -W};
    o.Polygon[3] = {L, -W};
}

// The route-local s of a route position on route link k: along or against its own direction.
double linkLocalS(const tRoadRouteLinkInfo &l, double s)
{
    // On a link covering route s 100 to 300, s = 150 becomes 50 when the link is driven forward,
    // and 150 when driven against its direction, as the distance then counts from the far end.
    return l.forward == 1 ? s - l.sStart : l.sEnd - s;
}

// Both ends count, so a position exactly on the joint of two links lies on both. The loops over
// the route do not stop at the first hit, which lets the later link win there.
bool onLink(const tRoadRouteLinkInfo &l, double s)
{
    return l.sStart <= s && s <= l.sEnd;
}

// Roll, pitch and yaw of a sign or light from its mount's angles, its own heading on the mount
// (degrees), its facing flag and the road direction where it stands.
void orient(tRoad *road, int objId, double sRoute, double heading, int facing, double &roll, double &pitch, double &yaw)
{
    // Roll stays zero because only one direction vector is turned below, and that yields just yaw
    // and pitch. On the early returns pitch and yaw keep the zeros of the freshly allocated
    // record.
    roll = 0;
    tRoadMount mount{};
    const int mountId = RoadGetParentObjectId(road, objId, nullptr);
    if (mountId < 0 || RoadGetSensorObject(road, mountId, &mount) != 0) {
        PrintError("Error in RoadGetSensorObject!");
        return;
    }
    const tRoadRouteLinkInfo *link = nullptr;
    for (int k = 0; k < nRLinks; k++)
        if (onLink(rLink[k], sRoute))
            link = &rLink[k];
    if (link == nullptr)
        return;
    tRoadLinkGeoEvalPos pos{};
    pos.id = link->linkId;
    pos.stMode = 1;
    pos.st[0] = linkLocalS(*link, sRoute);
    tRoadLinkGeoEvalResult res{};
    if (RoadLinkGeoEval(RE_XYZ, nullptr, &pos, &res) != 0)
        PrintError("Error in RoadLinkGeoEvalEval");
    const double psi = std::atan2(res.tangent[1], res.tangent[0]);
    const double a1 = mount.roll * kDeg, a2 = mount.pitch * kDeg, a3 = mount.yaw * kDeg, c = heading * kDeg;
    // d = Rz(a3) Ry(a2) Rx(a1) (cos c, sin c, 0)
    double d[3] = {std::cos(c), std::sin(c), 0};
    // The mount's roll, pitch and yaw are applied one after the other, each to the previous
    // result. Rotations do not commute, so the order must stay. With heading 0 the vector lies on
    // the roll axis and roll has no effect.
    const double x1[3] = {d[0], std::cos(a1) * d[1] - std::sin(a1) * d[2], std::sin(a1) * d[1] + std::cos(a1) * d[2]};
    const double y1[3] = {std::cos(a2) * x1[0] + std::sin(a2) * x1[2], x1[1],
                          -std::sin(a2) * x1[0] + std::cos(a2) * x1[2]};
    d[0] = std::cos(a3) * y1[0] - std::sin(a3) * y1[1];
    d[1] = std::sin(a3) * y1[0] + std::cos(a3) * y1[1];
    d[2] = y1[2];
    // Reversing the whole vector turns the tilt round as well as the heading: a mount pitched by
    // 10 degrees gives, at heading 0, a pitch of 10 degrees, but -10 degrees when facing is 1.
    if (facing == 1)
        for (double &v : d)
            v = -v;
    // Rounding can push the component slightly past 1 in size, where asin would return NaN, hence
    // the clamp. The turn by psi is about the vertical axis, so it changes the yaw but not the
    // pitch.
    pitch = std::asin(std::fmax(-1.0, std::fmin(1.0, -d[2])));
    yaw = std::atan2(std::sin(psi) * d[0] + std::cos(psi) * d[1], std::cos(psi) * d[0] - std::sin(psi) * d[1]);
}

// The lanes of the side of the road the object faces, at its route position.
void assignLanes(tRoad *road, double sRoute, int facing, int32_t &nLane, int32_t lanes[IF_MaxLanes])
{
    // Each matching link with a lane section overwrites nLane, so the last one decides at a joint.
    // If no link matches, the outputs keep the zeros from the builder's calloc.
    for (int k = 0; k < nRLinks; k++) {
        const tRoadRouteLinkInfo &l = rLink[k];
        if (!onLink(l, sRoute))
            continue;
        // The section lookup wants s from the start of the link, so the junction entry distance is
        // added: 12 plus a local s of 50 asks for 62.
        const double s = RoadGetLinkJEntryDist(road, l.linkObjId, 0) + linkLocalS(l, sRoute);
        const int ls = RoadGetLaneSectionObjId(road, l.linkObjId, s);
        if (ls < 0) {
            PrintError("Error in RoadGetLaneSectionObjId");
            continue;
        }
        int *ids = nullptr;
        // Side 0 is used when the facing flag equals PathMode, side 1 otherwise. PathMode must
        // therefore be set before signs and lights are built.
        const int n = RoadGetLaneObjIds(road, ls, facing == initData.PathMode ? 0 : 1, &ids);
        if (n < 0)
            PrintError("Error in RoadGetLaneObjIds");
        // The record holds 11 lanes; a failed query counts as none.
        nLane = n < 0 ? 0 : n > IF_MaxLanes ? IF_MaxLanes : n;
        for (int j = 0; j < nLane; j++)
            lanes[j] = ids[j];
        free(ids);
    }
}

// Maps a sign's kind to its type code, with 1 for a null or unknown kind. outValue is written only
// for speed signs, so others keep the caller's -1: SpeedLimitZone with 30 gives type 6 and value
// 30, with 50 it gives type 1 and leaves -1.
int signType(const char *kind, double value, double &outValue)
{
    static const NameCode exact[] = {
        {"UrbanArea", 4},
        {"UrbanArea2S", 4},
        {"UrbanAreaKa", 4},
        {"UrbanAreaM", 4},
        {"UrbanAreaEnd", 5},
        {"LivingStreet", 9},
        {"LivingStreet2S", 9},
        {"LivingStreetEnd", 10},
        {"EnvironmentZone", 11},
        {"EnvironmentZone2S", 11},
        {"EnvironmentZoneEnd", 12},
        {"NoOvertaking", 13},
        {"NoOvertakingEnd", 14},
        {"NoOvertakingTrucks", 15},
        {"NoOvertakingTrucksEnd", 16},
        {"EndOfLimitations", 17},
        {"PriorityRoad", 18},
        {"RightOfWay", 20},
        {"GiveWay", 25},
        {"Stop", 26},
        {"Caution", 27},
        {"RoadWorks", 28},
        {"Roundabout", 29},
        {"TrafficLight", 30},
        {"PedestrianCrossing", 31},
        {"PedestrianCrossing2S", 31},
        {"NoEntry", 33},
        {"NoTraffic", 34},
        {"BeaconL", 47},
        {"BeaconL2S", 47},
        {"BeaconR", 47},
        {"BeaconR2S", 47},
    };
    if (kind == nullptr)
        return 1;
    auto is = [kind](const char *name) { return strcmp(kind, name) == 0; };
    if (is("SpeedLimit") || is("SpeedLimitEnd") || is("MinimumSpeed")) {
        outValue = value;
        return is("SpeedLimit") ? 2 : is("SpeedLimitEnd") ? 3 : 8;
    }
    // Only the zone of 30 has a type of its own; other zones are signs of no known type.
    if (is("SpeedLimitZone") || is("SpeedLimitZone2S") || is("SpeedLimitZoneEnd")) {
        if (value != 30)
            return 1;
        outValue = 30;
        return is("SpeedLimitZoneEnd") ? 7 : 6;
    }
    for (const auto &e : exact)
        if (is(e.name))
            return e.code;
    return 1;
}

// Fills one of a sign's two supplementary slots. Without a sign it returns before writing, which
// leaves type 0 and the values -1 from buildTrafficSigns. Type 1 marks a text that is present but
// not in the table.
void supplementary(const tRoadTrfSignSuppl &s, int32_t &type, double value[2])
{
    static const NameCode table[] = {
        {"ForNext", 3},
        {"After", 4},
        {"TimeLimit", 5},
        {"WeightLimit+", 6},
        {"WhenWet", 7},
        {"Truck", 15},
        {"TruckWithDrawbarTrailer", 15},
        {"TruckWithSemiTrailer", 15},
        {"CarWithTrailer", 18},
        {"Car", 24},
        {"StopAfter", 25},
    };
    // "-" is the road's word for no sign.
    if (s.type == nullptr || s.type[0] == '\0' || strcmp(s.type, "-") == 0)
        return;
    type = 1;
    for (const auto &e : table)
        if (strcmp(s.type, e.name) == 0)
            type = e.code;
    // Only these types carry values, and some are rescaled: a TimeLimit of 7 to 19 becomes 420 and
    // 1140, a WeightLimit+ of 7.5 becomes 750. Other types leave both values at -1.
    if (type == 3 || type == 4) {
        value[0] = s.val0;
    } else if (type == 5) {
        value[0] = s.val0 * 60;
        value[1] = s.val1 * 60;
    } else if (type == 6) {
        value[0] = s.val0 * 100;
    }
}

// Width and height of a sign of this kind and size from its description file; false when no
// file of the road's countries can be read.
bool readSignFile(tRoad *road, const char *kind, tInfos *inf)
{
    // The road hands out copies of its texts unless it shares them.
    char *codes[] = {RoadGetCountry(road), RoadGetCountryFB(road)};
    std::vector<std::string> countries;
    // The codes are copied and the road's texts freed before the search starts, so the returns
    // further down have nothing of the road's left to release.
    for (char *&c : codes) {
        if (c != nullptr)
            countries.emplace_back(c);
        if (!roadSharedText(road))
            free(c);
    }
    std::string path;
    for (const std::string &code : countries) {
        const char *country = code.c_str();
        if (country == nullptr || country[0] == '\0')
            continue;
        path = std::string("TrafficSigns/") + country + "/" + kind + ".trfsign";
        // The path comes from road data: names that reach outside the sign directory are refused.
        if (!osiout::isSafePathPart(country) || !osiout::isSafePathPart(kind)) {
            LogWarnF(EC_Init, "Can't read TrfSign Infofile %s: the name must not hold '/', '\\' or '..'", path.c_str());
            return false;
        }
        char *found = InfoLocateFile(path.c_str(), 0);
        if (found == nullptr)
            continue;
        tInfoErrMsg *errs = nullptr;
        // Zero means the file was read. A positive result is a syntax error and ends the search,
        // while a negative one lets the loop try the next country code.
        const int rc = iRead(&errs, inf, found);
        if (rc > 0) {
            LogWarnF(EC_Init, "Syntax error in %s file '%s'", "Trf Sign Infofile", found);
            LogPErrors(errs);
        }
        free(found);
        if (rc == 0)
            return true;
        if (rc > 0)
            return false;
    }
    LogWarnF(EC_Init, "Can't read TrfSign Infofile %s", path.c_str());
    return false;
}

// Width and Height stay zero when the kind is null, no file can be read or the table holds fewer
// than two values. The polygon built from them then has no width.
void signSize(tRoad *road, const tRoadTrafficSign &s, tIF_TrfSign &out)
{
    if (s.type == nullptr)
        return;
    tInfos *inf = InfoNew();
    if (readSignFile(road, s.type, inf)) {
        const std::string key = std::string("Size.") + (s.variant != nullptr ? s.variant : "");
        int rows = 0;
        // The table is asked for as one column first and as two only if that fails. With two
        // columns and three rows the array holds six values, so the width is tab[0] and the height
        // tab[3].
        double *tab = iGetTable2(inf, key.c_str(), 1, &rows);
        int cols = 1;
        if (tab == nullptr) {
            tab = iGetTable2(inf, key.c_str(), 2, &rows);
            cols = 2;
        }
        const int values = tab != nullptr ? rows * cols : 0;
        if (values >= 2) {
            // Column by column: with one column the rows are the values, with two the first row.
            out.Width = tab[0];
            out.Height = cols == 1 ? tab[1] : tab[rows];
        }
        free(tab);
    }
    InfoDelete(inf);
}

struct LightKind {
    int a, b;
    double width, height;
};

// The road's light type is the row index, so the row order is fixed. A type outside 0 to 15 gets
// codes 1 and 1 and no size; buildTrafficLights then sets Length to 0 as well, and all four
// corners fall on the centre.
LightKind lightKind(int kind)
{
    static const LightKind table[16] = {
        {2, 2, 0.266, 0.798}, {2, 3, 0.266, 0.798}, {2, 4, 0.266, 0.798}, {2, 7, 0.266, 0.798},
        {2, 6, 0.266, 0.798}, {2, 9, 0.266, 0.798}, {2, 2, 0.15, 0.45},   {2, 2, 0.266, 0.532},
        {2, 2, 0.266, 0.532}, {2, 4, 0.266, 0.532}, {2, 7, 0.266, 0.532}, {2, 4, 0.15, 0.732},
        {2, 7, 0.15, 0.732},  {2, 2, 0.384, 0.45},  {3, 1, 0.384, 0.384}, {3, 1, 0.266, 0.532},
    };
    return kind >= 0 && kind < 16 ? table[kind] : LightKind{1, 1, 0, 0};
}

// Searches for each part anywhere in the name, so text before or after it does not matter, and the
// first hit wins. A table value of -1 leaves the caller's value alone: LaneArrow_Left returns 6
// only, Zone50_Text1 returns 3 and sets 50.
int paintingType(const char *name, double &value)
{
    static const struct {
        const char *part;
        int type;
        double value;
    } table[] = {
        {"LaneArrow_Left", 6, -1},         {"LaneArrow_Right", 5, -1},
        {"LaneArrow_StraightLeft", 1, -1}, {"LaneArrow_StraightRight", 1, -1},
        {"Zone30_Text1", 3, 30},           {"Zone30_Sign1", 3, 30},
        {"Zone30_Sign2", 3, 30},           {"Zone50_Text1", 3, 50},
    };
    for (const auto &e : table)
        if (name != nullptr && strstr(name, e.part) != nullptr) {
            if (e.value >= 0)
                value = e.value;
            return e.type;
        }
    return 1;
}

// Centre t and width of lane `index` of one side of a lane section at link s; false when the
// section has no such lane or the road cannot say.
bool laneTW(tRoad *road, int ls, int side, int index, double linkS, double &t, double &w)
{
    int *ids = nullptr;
    const int n = RoadGetLaneObjIds(road, ls, side, &ids);
    // A failed query gives a negative n, which fails this test too, so ids is read only when it
    // holds the wanted lane.
    bool ok = n > index && index >= 0;
    if (ok && RoadGetLaneTW(road, ids[index], &t, &w, RoadLinkS2LaneS(road, ids[index], 0, linkS)) < 0) {
        PrintError("Error in RoadGetLaneTW");
        ok = false;
    }
    free(ids);
    return ok;
}

// Where a painting lies: its link s and t from its references, then the road point there.
void placePainting(tRoad *road, int id, const tRoadRoadPainting &p, tIF_RoadPainting &out)
{
    // A painting belongs to a reference line and the line to a link, so the link is found in two
    // steps. If either is missing, the position stays zero and no polygon is made.
    const int line = RoadGetParentObjectId(road, id, nullptr);
    const int link = line >= 0 ? RoadGetParentObjectId(road, line, nullptr) : -1;
    if (line < 0 || link < 0) {
        PrintError("Error in RoadGetParentObjectId");
        return;
    }
    const double len = RoadGetLinkLength(road, link);
    // sRef picks the origin: 0 the link's start, 1 its end, 2 the junction entry at the start,
    // anything else the entry at the end. Both end cases count backwards: length 200, entry
    // distance 15 and p.s = 10 give 175 in the last one.
    double s = p.sRef == 0   ? p.s
               : p.sRef == 1 ? len - p.s
               : p.sRef == 2 ? RoadGetLinkJEntryDist(road, link, 0) + p.s
                             : len - RoadGetLinkJEntryDist(road, link, 1) - p.s;
    double t = p.t;
    // Here the offset counts from the left (1) or right (-1) edge of the road at this s. If the
    // widths cannot be evaluated, the painting is put at t = 0.
    if (p.tRef == 1 || p.tRef == -1) {
        tRoadLinkGeoEvalPos pos{};
        pos.id = RoadLinkObjIdGetLinkId(road, link);
        pos.stMode = 1;
        pos.st[0] = s;
        tRoadLinkGeoEvalResult res{};
        if (RoadLinkGeoEval(RE_PATH, nullptr, &pos, &res) != 0)
            t = 0;
        else
            t = p.tRef == 1 ? t + res.widthLeft : t - res.widthRight;
    } else if (p.tRef != 100) {
        // A tRef of 100 skips this block and takes p.t as it is. From 2 up the origin is the
        // centre of lane tRef - 1 on side 0, from -2 down that of lane -tRef - 1 on side 1, so 2
        // and -2 both mean index 1. Without such a lane p.t stays unshifted.
        const int ls = RoadGetLaneSectionObjId(road, link, s);
        double tc = 0, w = 0;
        if (ls < 0) {
            PrintError("Error in RoadGetLaneSectionObjId");
        } else if (p.tRef >= 2) {
            if (laneTW(road, ls, 0, p.tRef - 1, s, tc, w))
                t += tc;
        } else if (p.tRef <= -2) {
            if (laneTW(road, ls, 1, -p.tRef - 1, s, tc, w))
                t += tc;
        } else if (laneTW(road, ls, 1, 0, s, tc, w)) {
            // This is tRef 0, measured from the inner edge of the first lane on side 1: a centre
            // at -1.75 and a width of 3.5 give an origin of 0. If that lane is not available, the
            // inner edge of the first lane on side 0 serves instead.
            t += tc + w / 2;
        } else if (laneTW(road, ls, 0, 0, s, tc, w)) {
            t += tc - w / 2;
        } else {
            t = 0;
        }
    }
    tRoadLinkGeoEvalPos pos{};
    pos.id = line;
    pos.stMode = 1;
    pos.st[0] = s;
    pos.st[1] = t;
    tRoadLinkGeoEvalResult res{};
    if (RoadRefLineGeoEval(RE_PATH, nullptr, &pos, &res) != 0) {
        PrintError("Error in RoadrefLineGeoEval for RoadPainting!");
        return;
    }
    memcpy(out.Pos, res.xyz, sizeof out.Pos);
    out.Length = p.length;
    out.Width = p.width;
    out.Height = 0;
    // The painting's own yaw turns it within the road surface, from the tangent towards the
    // lateral direction, so it follows the slope: at yaw 0 a tangent with z = 0.1 gives a pitch of
    // about -0.1 rad.
    const double phi = p.yaw * kDeg;
    double d[3];
    for (int k = 0; k < 3; k++)
        d[k] = std::cos(phi) * res.tangent[k] + std::sin(phi) * res.lateral[k];
    out.Roll = 0;
    out.Pitch = std::asin(std::fmax(-1.0, std::fmin(1.0, -d[2])));
    out.Yaw = std::atan2(d[1], d[0]);
    rectangle(out);
}

} // namespace

namespace osiout {

// False for null and for a name with a slash, a backslash or two dots in a row anywhere, so "a..b"
// is refused while a single dot passes.
bool isSafePathPart(const char *name)
{
    return name != nullptr && strchr(name, '/') == nullptr && strchr(name, '\\') == nullptr &&
           strstr(name, "..") == nullptr;
}

// Reads the signs on the route Env.RouteId and fills one record for each. TrfSigns is overwritten
// without being freed, so freeStaticObjects has to run before a second build.
void buildTrafficSigns(tRoad *road)
{
    tRoadTrfSignInfo *list = nullptr;
    const int n = RoadGetAllTrfSigns(road, Env.RouteId, &list);
    if (n < 0)
        PrintError("Error in RoadGetAllTrfSigns");
    initData.TrfSigns = n > 0 ? static_cast<tIF_TrfSign *>(calloc((size_t)n, sizeof(tIF_TrfSign))) : nullptr;
    initData.nTrfSign = initData.TrfSigns != nullptr ? n : 0;
    for (int k = 0; k < initData.nTrfSign; k++) {
        tIF_TrfSign &out = initData.TrfSigns[k];
        tRoadSensorObjRecord rec{};
        // A sign that cannot be read keeps its slot, zeroed by calloc, so the records stay in step
        // with the list.
        if (RoadGetSensorObject(road, list[k].ObjId, &rec) != 0) {
            PrintError("Error in RoadGetSensorObject");
            continue;
        }
        const tRoadTrafficSign &s = rec.sign;
        out.Id = list[k].ObjId;
        // -1 stands for no value. It must be set before signType and supplementary run, because
        // they write values only for some kinds.
        out.Value = -1;
        for (auto &pair : out.SupplValue)
            pair[0] = pair[1] = -1;
        out.Length = 1e-9;
        // Has to come before rectangle, which computes the corners from Width and Length.
        signSize(road, s, out);
        memcpy(out.Pos, list[k].Pos, sizeof out.Pos);
        orient(road, out.Id, list[k].sRoute, s.yaw, s.orientation, out.Roll, out.Pitch, out.Yaw);
        rectangle(out);
        out.Type = signType(s.type, s.val0, out.Value);
        supplementary(s.Suppl0, out.SupplType[0], out.SupplValue[0]);
        supplementary(s.Suppl1, out.SupplType[1], out.SupplValue[1]);
        assignLanes(road, list[k].sRoute, s.orientation, out.nLane, out.Lane);
        freeRecord(road, ROAD_OBJ_TRFSIGN, rec);
    }
    free(list);
}

void buildTrafficLights(tRoad *road)
{
    tRoadTrfLightInfo *list = nullptr;
    const int n = RoadGetAllTrfLights(road, Env.RouteId, &list);
    if (n < 0)
        PrintError("Error in RoadGetAllTrfLights");
    initData.TrfLights = n > 0 ? static_cast<tIF_TrfLight *>(calloc((size_t)n, sizeof(tIF_TrfLight))) : nullptr;
    initData.nTrfLight = initData.TrfLights != nullptr ? n : 0;
    for (int k = 0; k < initData.nTrfLight; k++) {
        tIF_TrfLight &out = initData.TrfLights[k];
        tRoadSensorObjRecord rec{};
        if (RoadGetSensorObject(road, list[k].ObjId, &rec) == 0) {
            const LightKind kind = lightKind(list[k].Type);
            out.Id = list[k].ObjId;
            out.LightCodeA = kind.a;
            out.LightCodeB = kind.b;
            out.Width = kind.width;
            out.Height = kind.height;
            out.Length = kind.width > 0 ? 0.3 : 0;
            memcpy(out.Pos, list[k].Pos, sizeof out.Pos);
            orient(road, out.Id, list[k].sRoute, rec.light.yaw, rec.light.orientation, out.Roll, out.Pitch, out.Yaw);
            rectangle(out);
            assignLanes(road, list[k].sRoute, rec.light.orientation, out.nLane, out.Lane);
            freeRecord(road, ROAD_OBJ_TRFLIGHT, rec);
        }
    }
    // Runs to n and not to nTrfLight, so the list's texts are freed even if the record array could
    // not be allocated.
    for (int k = 0; k < n && list != nullptr; k++) {
        free(list[k].Name);
        free(list[k].StartCond);
    }
    free(list);
}

// Paintings are not tied to the route: every object id up to the highest used is checked, and the
// array grows as they turn up. Capacity starts at 0, so RoadPaintings and nRoadPainting must be
// empty on entry.
void buildRoadPaintings(tRoad *road)
{
    int capacity = 0;
    const int maxId = RoadGetMaxUsedObjectId(road);
    for (int id = 0; road != nullptr && id <= maxId; id++) {
        if (RoadGetObjectType(road, id) != ROAD_OBJ_ROADPAINTING)
            continue;
        tRoadSensorObjRecord rec{};
        if (RoadGetSensorObject(road, id, &rec) != 0) {
            PrintError("Error in RoadGetSensorObject");
            continue;
        }
        // Room is added for 50 records at a time, so 120 paintings take three steps to 150. If
        // realloc fails, the old block is still valid and the paintings gathered so far are kept.
        if (initData.nRoadPainting >= capacity) {
            auto *grown = static_cast<tIF_RoadPainting *>(
                realloc(initData.RoadPaintings, sizeof(tIF_RoadPainting) * (size_t)(capacity + 50)));
            if (grown == nullptr) {
                freeRecord(road, ROAD_OBJ_ROADPAINTING, rec);
                break;
            }
            initData.RoadPaintings = grown;
            capacity += 50;
        }
        // The reference holds only until the next growth, which may move the array. The record is
        // cleared next because realloc does not initialise the added memory.
        tIF_RoadPainting &out = initData.RoadPaintings[initData.nRoadPainting++];
        out = tIF_RoadPainting{};
        out.Value = -1;
        out.Id = id;
        placePainting(road, id, rec.painting, out);
        out.Type = paintingType(rec.painting.material, out.Value);
        tRoadLaneEvalPos at{};
        // The lane is looked up from the point that placePainting has just stored, so this step
        // must follow it.
        memcpy(at.xyz, out.Pos, sizeof at.xyz);
        tRoadLaneEvalResult lane{};
        if (RoadLaneEval(RE, nullptr, &at, &lane) == 0)
            out.Lane = lane.laneObjId;
        freeRecord(road, ROAD_OBJ_ROADPAINTING, rec);
    }
}

void freeStaticObjects(void)
{
    // The polygons are reachable only through the arrays, so they are freed before them.
    for (int k = 0; initData.TrfSigns != nullptr && k < initData.nTrfSign; k++)
        free(initData.TrfSigns[k].Polygon);
    for (int k = 0; initData.TrfLights != nullptr && k < initData.nTrfLight; k++)
        free(initData.TrfLights[k].Polygon);
    for (int k = 0; initData.RoadPaintings != nullptr && k < initData.nRoadPainting; k++)
        free(initData.RoadPaintings[k].Polygon);
    free(initData.TrfSigns);
    free(initData.TrfLights);
    free(initData.RoadPaintings);
    // None of the builders sets PathMode, so it is carried over the reset. Everything else returns
    // to its initial state, so a second call finds nothing to free and the builders can run again.
    const int pathMode = initData.PathMode;
    initData = tIF_InitData{};
    initData.PathMode = pathMode;
}

} // namespace osiout
