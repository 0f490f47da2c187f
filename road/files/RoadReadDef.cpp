// RoadReadDef.cpp - a road defined inside a test run: the lines of "Road.Definition" in the old
// text format with the digitised-road settings beside them, movie strips as road markings, the
// closing junction of a road whose end meets its start, and the routes "Route" and
// "ReverseRoute".
#include "InfoUtils.h"
#include "RoadInternal.h"
#include "RoadRead45Scan.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// One tolerance for coordinates, heights, headings, route positions and the length of direction
// vectors.
constexpr double eps = 1e-9;

// "Road.DigOptions": words with their values (blanks and "=" between), other words ignored.
void digOptions(tRoad *road, const char *text)
{
    std::string s = text;
    size_t at = 0;
    // Each call moves the shared position at behind the token it returns, and an empty result ends
    // the loop below. "MinDist = 0.5 Verbose 1" comes out as MinDist, 0.5, Verbose, 1.
    auto token = [&]() {
        at = s.find_first_not_of(" =\t;\r\n", at);
        if (at == std::string::npos)
            return std::string();
        size_t end;
        std::string t;
        if (s[at] == '"') {
            end = s.find('"', at + 1);
            t = s.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
            at = end == std::string::npos ? s.size() : end + 1;
        } else {
            end = s.find_first_of(" =\t;\r\n", at);
            t = s.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? s.size() : end;
        }
        return t;
    };
    auto number = [](const std::string &v, double *out) {
        char *end = nullptr;
        double d = strtod(v.c_str(), &end);
        // The test for an empty text is needed: strtod stops at once on it, *end is then the
        // terminating zero, and a missing value would pass as 0.
        if (v.empty() || *end != '\0' || !std::isfinite(d))
            return false;
        *out = d;
        return true;
    };
    auto integer = [](const std::string &v, int *out) {
        char *end = nullptr;
        // Base 10, unlike getIntValue of the scanner: "010" is 10 and "0x10" is refused.
        long l = strtol(v.c_str(), &end, 10);
        if (v.empty() || *end != '\0' || l < INT32_MIN || l > INT32_MAX)
            return false;
        *out = static_cast<int>(l);
        return true;
    };
    for (std::string word = token(); !word.empty(); word = token()) {
        double d;
        int i;
        if (word == "DigIsAbsolute" || word == "digIsAbsolute") {
            road->digOptions |= 1;
        } else if (word == "MinDist" || word == "minDist") {
            // The value token is used up even when it does not convert; the setting then keeps its
            // old value. In "MinDist Verbose 1" the word Verbose is taken as the bad value and the
            // 1 is ignored as an unknown word.
            if (number(token(), &d))
                road->digPtsMinDist = d;
        } else if (word == "ZScale" || word == "zScale") {
            if (number(token(), &d))
                road->digZScale = d;
        } else if (word == "Verbose" || word == "verbose") {
            if (integer(token(), &i))
                RoadSetVerbose(road, i);
        } else if (word == "UseElev" || word == "useElev") {
            if (integer(token(), &i))
                road->useElev = i;
        } else if (word == "UseSlope" || word == "useSlope") {
            if (integer(token(), &i))
                road->useSlope = i;
        }
    }
}

// A painted line along the whole road (position code pos, lateral value t).
void movieStrip(tRoad *road, int linkId, double width, double dash, double gap, int pos, double t)
{
    tRoadRoadMarking m{};
    m.s1Ref = 1; // to the end of the road
    m.t = t;
    m.width = width;
    m.patternLen1 = gap;
    m.patternLen2 = dash;
    m.param2 = 1.0;
    m.tRef = pos;
    // Type 2 needs both a dash and a gap; with either at 0 there is no pattern to repeat.
    m.lineType = dash == 0.0 || gap == 0.0 ? 1 : 2;
    m.flag = 1;
    m.PolygonOffset = 4;
    RoadAddSensorObject(road, linkId, ROAD_OBJ_ROADMARKING, &m);
}

void movieStrips(tRoad *road, tInfos *inf, int linkId)
{
    const char *v = nullptr;
    double w, dash, gap, t;
    // All three numbers must be there and the width positive, otherwise no strip is added and no
    // error is reported.
    if (InfoGetStr(&v, inf, "Road.2Movie.MStrip") == 0 && sscanf(v, "%lf %lf %lf", &w, &dash, &gap) == 3 && w > 0.0)
        movieStrip(road, linkId, w, dash, gap, 0, 0.0);
    if (InfoGetStr(&v, inf, "Road.2Movie.SStrip") == 0 && sscanf(v, "%lf %lf %lf %lf", &w, &dash, &gap, &t) == 4 &&
        w > 0.0) {
        // The side strip is added twice, mirrored: a lateral value of 0.5 gives -0.5 at position
        // code 1 and 0.5 at position code -1.
        movieStrip(road, linkId, w, dash, gap, 1, -t);
        movieStrip(road, linkId, w, dash, gap, -1, t);
    }
}

// Heading in degrees, counter-clockwise from the x axis: (0, 1) gives 90, and (0, -1) gives -90
// from atan2 and so 270. A vector too short to have a direction gives 0.
double headingOf(const double d[2])
{
    if (std::hypot(d[0], d[1]) < eps)
        return 0.0;
    double a = std::atan2(d[1], d[0]) * 57.29577951308232;
    return a < 0.0 ? a + 360.0 : (a >= 360.0 ? a - 360.0 : a);
}

// First and last value of a profile of the link; false without two nodes.
bool profileEnds(tRoad *road, int linkId, int type, tRoadZProfile *zp)
{
    int id = RoadGetZProfileObjId(road, linkId, type);
    *zp = tRoadZProfile{};
    if (id < 0 || RoadGetZProfile(road, id, zp) < 2) {
        free(zp->nodes);
        zp->nodes = nullptr;
        return false;
    }
    return true;
}

// Closes a road whose end meets its start with a junction of two arms; true when it did.
bool closingJunction(tRoad *road, int linkId)
{
    tLink *link = static_cast<tLink *>(roadGetObject(road, linkId, nullptr));
    tRefLine *line = link ? link->refLine : nullptr;
    if (!line || line->nodes.count < 1)
        return false;
    const tRefLineNode *first = roadlib::pieceOf(line, 0);
    const tRefLineNode *last = roadlib::pieceOf(line, line->nodes.count - 1);
    // x[0], y[0] are used as the point of a node and x[1], y[1] as its direction, so the last node
    // stands for the end of the line.
    if (std::fabs(last->x[0] - first->x[0]) > eps || std::fabs(last->y[0] - first->y[0]) > eps)
        return false;
    tRoadZProfile elev{};
    // Without an elevation profile the heights of the two ends can't be compared, so no junction
    // is made.
    if (!profileEnds(road, linkId, ROAD_OBJ_ZP_ELEV, &elev))
        return false;
    double z0 = elev.nodes[0].value, z1 = elev.nodes[elev.nNodes - 1].value;
    free(elev.nodes);
    if (std::fabs(z0 - z1) > eps)
        return false;
    bool mismatch = false;
    // Slope and camber don't prevent the junction. Ends less than 0.01 apart are both set to their
    // mean, so 0.020 and 0.024 become 0.022, and the profile is written back; larger differences
    // are remembered as a mismatch. A profile without two nodes is passed over.
    for (int type : {ROAD_OBJ_ZP_SLOPE, ROAD_OBJ_ZP_CAMBER}) {
        tRoadZProfile zp{};
        if (!profileEnds(road, linkId, type, &zp))
            continue;
        tRoadNode1D &a = zp.nodes[0], &b = zp.nodes[zp.nNodes - 1];
        if (std::fabs(a.value - b.value) < 0.01) {
            a.value = b.value = 0.5 * (a.value + b.value);
            RoadSetZProfile(road, RoadGetZProfileObjId(road, linkId, type), &zp);
        } else {
            mismatch = true;
        }
        free(zp.nodes);
    }
    roadMsg(road, 0, "Added Junction to link (Start %.2f %.2f %.2f (%.2f) End  %.2f %.2f %.2f (%.2f))", line->start[0],
            line->start[1], line->start[2], z0, line->end[0], line->end[1], line->end[2], z1);
    double d1[2], d2[2];
    roadlib::pieceTangent(first, 0.0, d1);
    d2[0] = last->x[1];
    d2[1] = last->y[1];
    roadlib::normalise2(d2);
    double h1, h2;
    // For unit vectors a cosine of 0.98 is a kink of about 11.5 degrees. Below that both ends take
    // the common mean direction, which makes the headings equal. The vectors are averaged because
    // angles would fail around 0: 358 and 4 degrees must give 1, not 181.
    if (d1[0] * d2[0] + d1[1] * d2[1] > 0.98) {
        double m[2] = {d1[0] + d2[0], d1[1] + d2[1]};
        roadlib::normalise2(m);
        h1 = h2 = headingOf(m);
        line->startDir[0] = line->endDir[0] = m[0];
        line->startDir[1] = line->endDir[1] = m[1];
    } else {
        h1 = headingOf(d1);
        h2 = headingOf(d2);
        memcpy(line->startDir, d1, sizeof(d1));
        memcpy(line->endDir, d2, sizeof(d2));
    }
    // Both arms get the same distance: 0 when headings and profiles fit together, otherwise 1.
    double dist = std::fabs(h1 - h2) > eps || mismatch ? 1.0 : 0.0;
    // The junction gets the friction every road surface gets unless it is given one.
    tRoadJunc j{line->start[0], line->start[1], z0, ROAD_DEFAULT_FRICTION, 7, nullptr};
    int juncId = RoadAddJunction(road, &j);
    if (juncId < 0)
        return false;
    tRoadJArm in{0, dist, h1, 0, -1, nullptr};
    // This arm looks back along the road from its end, so the heading is turned by 180 degrees and
    // kept within the circle: 30 becomes 210, and 200 becomes 20.
    tRoadJArm out{0, dist, h2 >= 180.0 ? h2 - 180.0 : h2 + 180.0, 0, -1, nullptr};
    int arm0 = RoadAddJunctionArm(road, juncId, &in);
    int arm1 = RoadAddJunctionArm(road, juncId, &out);
    if (arm0 < 0 || arm1 < 0)
        return false;
    // The fourth argument picks the end of the link: 0 its start for the first arm, 1 its end for
    // the second.
    RoadJunctionArmConnectLink(road, arm0, linkId, 0, 0);
    RoadJunctionArmConnectLink(road, arm1, linkId, 1, 0);
    // The caller finished the road before the junction and its arms were added, so it has to be
    // finished again.
    RoadBuilderFinish(road);
    return true;
}

// A route over the single link, reversed or not: the result of adding the link.
int addRoute(tRoad *road, int linkId, const char *name, bool reversed, int *routeId)
{
    *routeId = RoadAddRoute(road);
    int rv = RoadRouteAddLink(road, *routeId, linkId, 0);
    if (rv < 0)
        return rv;
    RoadRouteObjSetName(road, *routeId, name);
    // The route is reversed before its path is laid and it is finished, so both steps work on the
    // final direction.
    if (reversed)
        RoadRouteReverse(road, *routeId);
    RoadRouteAutoPath(road, *routeId, RoadGetPathMode(road));
    RoadRouteFinish(road, *routeId);
    return rv;
}

void markClosed(tRoadRoute *route, double start, double length)
{
    route->loopSection = 0;
    route->loopStart = start;
    route->loopLength = length;
}

void verboseReport(tRoad *road, int routeId)
{
    const char *prefix = road->msgPrefix ? road->msgPrefix : "";
    RoadLogInfo("%sSmooth %.2f %.2f %.2f\n", prefix, road->digSmooth[0], road->digSmooth[1], road->digSmooth[2]);
    RoadLogInfo("%sMinDist %.2f\n", prefix, road->digPtsMinDist);
    double start = 0.0, length = 0.0;
    if (RoadRouteObjClosed(road, routeId, &start, &length) > 0)
        RoadLogInfo("%sRoute 0 is closed: start %.2f length %.2f\n", prefix, start, length);
    else
        RoadLogInfo("%sRoute 0 not closed\n", prefix);
    RoadLogInfo("%sWidth(l/r) road %.2f/%.2f margin %.2f/%.2f\n", prefix, LaneDefaultWidthL.widthStart,
                LaneDefaultWidthR.widthStart, roadlib::old45::defaultMargin(0), roadlib::old45::defaultMargin(1));
    // The list of directories ends with a null pointer; no list and an empty list are reported
    // alike.
    if (!RoadDataDirs || !RoadDataDirs[0]) {
        RoadLogInfo("%sNo Data Pools defined\n", prefix);
        return;
    }
    RoadLogInfo("%sData Pools:\n", prefix);
    for (int i = 0; RoadDataDirs[i]; ++i)
        RoadLogInfo("   %s\n", RoadDataDirs[i]);
}

} // namespace

extern "C" {

// Marks the route as a loop and returns 1, or returns 0 and leaves it unmarked. With a closing
// junction the whole route is the loop. Otherwise a point just beyond the route's end is searched
// on the route, which finds a road that runs back into its own earlier course.
int check45ClosedLoop(tRoad *road, int junctionAdded, int routeId)
{
    if (RoadGetObjectType(road, routeId) != ROAD_OBJ_ROUTE)
        return 0;
    auto *route = static_cast<tRoadRoute *>(roadGetObject(road, routeId, nullptr));
    if (!route)
        return 0;
    if (junctionAdded) {
        markClosed(route, 0.0, route->length);
        return 1;
    }
    // From here on the function must not return before the evaluator is deleted at the end.
    tRoadEval *h = RoadNewRoadEval(road, 0, ROAD_EVAL_TANGENT, nullptr);
    if (!h)
        return 0;
    int closed = 0;
    tRoadRouteEvalIn in{};
    tRoadRouteEvalResult end{}, found{};
    in.s = route->length;
    // Mode 0 evaluates the route at in.s; mode 1, used below, goes the other way and finds the
    // place on the route for a given point.
    if (RoadEvalSetRoute(h, route->routeId, 0) == 0 && RoadRouteEval(h, nullptr, 0, &in, &end) >= 0) {
        // The point just behind the route's end, searched on the route itself.
        tRoadRouteEvalIn beyond{};
        beyond.x = end.xyz[0] + 0.01 * end.tangent[0];
        beyond.y = end.xyz[1] + 0.01 * end.tangent[1];
        beyond.z = end.xyz[2] + 0.01 * end.tangent[2];
        tLink *link = roadlib::linkAt(road, 0);
        const tRefLine *line = link ? link->refLine : nullptr;
        if (line && line->nodes.count > 0 && RoadRouteEval(h, nullptr, 1, &beyond, &found) >= 0) {
            const tRefLineNode *last = roadlib::pieceOf(line, line->nodes.count - 1);
            double dir[2] = {last->x[1], last->y[1]};
            roadlib::normalise2(dir);
            double cosA = found.tangent[0] * dir[0] + found.tangent[1] * dir[1];
            double s = found.st[0];
            // The place found must run within 15 degrees of the road's last direction and lie
            // within 1 of the probe's height, which rules out crossings and bridges. A position
            // equal to the route length is merely the route's own end and proves no loop.
            if (cosA >= 0.9659258262890683 && std::fabs(found.xyz[2] - beyond.z) <= 1.0 &&
                std::fabs(s - route->length) > eps) {
                // The loop covers the part from the place found to the end: with a length of 500
                // and s = 120 it starts at 120 and is 380 long.
                markClosed(route, s, route->length - s);
                closed = 1;
            }
        }
    }
    RoadDeleteRoadEval(h);
    return closed;
}

// Runs in a fixed order: settings, lines, movie strips, finishing, closing junction, routes. The
// routes come last because the junction may still change the end directions and profiles of the
// link.
int RoadReadDefIs45Inf(tRoad *road, tInfos *inf)
{
    if (!road || !inf)
        return -1;
    // Values from an earlier read are cleared first; digOptions in particular is only added to by
    // the option words.
    road->digReverse = 0;
    road->digOptions = 0;
    road->useElev = road->useSlope = 1;
    char **lines = nullptr;
    if (InfoGetTxt(&lines, inf, "Road.Definition") != 0 || !lines || !lines[0]) {
        free(lines);
        // A key that exists but holds no text block gets its own message, apart from the one for a
        // missing key.
        if (InfoKeyKind(inf, "Road.Definition") != 0)
            return roadErrMsg(road, -1,
                              "'Road.Definition' of the test run holds no road: a text block with the "
                              "lines of the road is expected");
        return roadErrMsg(road, -1,
                          "test run holds no road: neither 'Road.FName', 'Road.FileIdent' nor "
                          "'Road.Definition' is given");
    }
    const char *v = nullptr;
    double smooth[3];
    // Read into a local array first, so that an entry with fewer than three numbers leaves
    // digSmooth unchanged.
    if (InfoGetStr(&v, inf, "Road.DigSmooth") == 0 && sscanf(v, "%lf %lf %lf", &smooth[0], &smooth[1], &smooth[2]) == 3)
        memcpy(road->digSmooth, smooth, sizeof(smooth));
    if (InfoGetStr(&v, inf, "Road.DigOptions") == 0)
        digOptions(road, v);
    // The road may already hold errors, so the count is compared before and after to see whether
    // the reader reported one itself.
    const int errorsBefore = RoadGetErrorList(road, nullptr);
    int rv = RoadReadTxt(road, lines, nullptr);
    free(lines);
    // Say which road failed where the reader itself had nothing to say.
    if (rv == -35)
        roadErrMsg(road, rv, "'Road.Definition' of the test run: no line 'FileIdent KVTRoad 4.5'");
    else if (rv != 0 && RoadGetErrorList(road, nullptr) == errorsBefore)
        roadErrMsg(road, rv, "'Road.Definition' of the test run can't be read (%d)", rv);
    // Lines that were read well but are not in the old format end here too, with 0: strips,
    // junction and routes are added to old-format roads only.
    if (rv != 0 || RoadDefIs45(road) == 0) {
        RoadSetDirty(road, 0);
        return rv;
    }
    if (RoadGetLinkCount(road) < 1)
        return roadErrMsg(road, -9, "'Road.Definition' of the test run holds no road segment");
    int linkId = RoadLinkIdGetLinkObjId(road, 0);
    movieStrips(road, inf, linkId);
    RoadSetAllUpdateFlags(road);
    rv = RoadBuilderFinish(road);
    if (rv < 0) {
        RoadSetDirty(road, 0);
        return rv;
    }
    bool junction = closingJunction(road, linkId);
    int route = -1, reverse = -1;
    // The two routes run in opposite directions. With digReverse 0 "Route" follows the link and
    // "ReverseRoute" is reversed; otherwise the roles are swapped.
    rv = addRoute(road, linkId, "Route", road->digReverse != 0, &route);
    if (rv < 0)
        return rv;
    // The loop test looks at the first link only, so it is limited to a valid road of a single
    // link.
    if (RoadGetLinkCount(road) == 1 && RoadIsValid(road))
        check45ClosedLoop(road, junction, route);
    // The result is not kept: rv stays that of "Route", and a failure here does not fail the read.
    addRoute(road, linkId, "ReverseRoute", road->digReverse == 0, &reverse);
    if (road->verbose)
        verboseReport(road, route);
    RoadSetDirty(road, 0);
    return rv;
}

} // extern "C"
