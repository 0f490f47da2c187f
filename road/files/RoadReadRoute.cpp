// RoadReadRoute.cpp - what a road file puts on top of the finished network: lane, user and
// connection path records, routes with their link lists, section factors, path nodes and driving
// paths, and areas.
#include "RoadFileInternal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace roadfile;

namespace {

int asInt(double v)
{
    return v >= -2147483648.0 && v <= 2147483647.0 ? static_cast<int>(v) : -1;
}

bool routeNameTaken(const tRoad *road, const std::string &name)
{
    for (int i = 0; road->routes && i < road->routeCapacity; ++i)
        if (road->routes[i] && road->routes[i]->name && name == road->routes[i]->name)
            return true;
    return false;
}

// Both messages that stop the reading of routes, and the warning that surfaces them.
int routeStopped(tRoad *road, const std::string &T, const char *first)
{
    roadErrMsg(road, -1, "%s", first);
    roadErrMsg(road, -21, "%serror ocurred while reading '%.200s'", RoadGetErrorMsgPrefix(road), T.c_str());
    RoadLogWarn(1, "%sreading '%.200s': %s - routes and areas not read", RoadGetErrorMsgPrefix(road), T.c_str(), first);
    return -1;
}

// The driving-path form of a route; true when the route was made this way.
bool readDrvPathRoute(tRoad *road, tInfos *inf, const std::string &T)
{
    int id = objId(road, inf, T);
    const char *name = strOf(inf, T + ".Name");
    Table paths;
    if (id < 0 || !name || !table(inf, T + ".DrvPath", 1, &paths))
        return false;
    int route = roadAddRoute(road, id);
    if (route != id) {
        roadErrMsg(road, -1, "failed to add route '%.200s' (%d)", T.c_str(), id);
        RoadLogWarn(1, "%sfailed to add route '%.200s' (%d)", RoadGetErrorMsgPrefix(road), T.c_str(), id);
        return false;
    }
    RoadRouteObjSetName(road, route, name);
    int drv = roadRouteAddDrvPath(road, route, objId(road, inf, T + ".DrvPath"));
    for (int i = 0; drv >= 0 && i < paths.rows; ++i)
        RoadAddPath2DrvPath(road, drv, asInt(paths.at(i, 0)));
    RoadRouteFinish(road, route);
    return true;
}

} // namespace

namespace roadfile {

void readPaths(tRoad *road, tInfos *inf, const std::string &prefix)
{
    double v[13];
    for (int n = 0;; ++n) {
        if (!Values(strOf(inf, prefix + fmt("LanePath.%d", n))).kinds("iidddd", v))
            break;
        tRoadLanePath rec{{v[3], v[4], v[5]}, v[2]};
        roadAddLanePath(road, asInt(v[1]), &rec, asInt(v[0]));
    }
    for (int n = 0;; ++n) {
        std::string U = prefix + fmt("UserPath.%d", n);
        if (!Values(strOf(inf, U)).kinds("iidd", v))
            break;
        tRoadUserPath rec{{v[2], v[3]}};
        int id = asInt(v[0]);
        if (roadAddUserPath(road, asInt(v[1]), &rec, id) != id)
            continue;
        Table nodes;
        if (!table(inf, U + ".Nodes", 6, &nodes))
            break;
        for (int row = 0; row < nodes.rows; ++row) {
            tRoadPathNode node{nodes.at(row, 2), nodes.at(row, 4), nodes.at(row, 5), asInt(nodes.at(row, 3)),
                               asInt(nodes.at(row, 1))};
            roadAddPathNode(road, id, &node, asInt(nodes.at(row, 0)));
        }
    }
    for (int n = 0;; ++n) {
        if (!Values(strOf(inf, prefix + fmt("ConPath.%d", n))).kinds("iiidididididd", v))
            break;
        tRoadConPath rec{};
        rec.fromS = v[3];
        rec.toS = v[7];
        rec.fac0 = v[5];
        rec.fac1 = v[9];
        rec.valueA = v[11];
        rec.valueB = v[12];
        rec.fromMode = asInt(v[4]);
        rec.toMode = asInt(v[8]);
        rec.fromId = asInt(v[2]);
        rec.toId = asInt(v[6]);
        rec.flags = asInt(v[10]);
        roadAddConPath(road, asInt(v[1]), &rec, asInt(v[0]));
    }
}

int readRoutes(tRoad *road, tInfos *inf)
{
    int count = countBelow(inf, "Route");
    for (int n = 0; n < count; ++n) {
        std::string T = fmt("Route.%d", n);
        if ((road->features & 1) && readDrvPathRoute(road, inf, T))
            continue;

        Table links;
        bool withDirections = table(inf, T + ".LinkList", 2, &links);
        if (!withDirections && !table(inf, T, 1, &links))
            return routeStopped(road, T, "no routes defined?");

        int route = RoadRouteIdGetRouteObjId(road, n);
        if (!RoadRouteIsValid(road, route)) {
            route = roadAddRoute(road, objId(road, inf, T));
            if (route < 0)
                return routeStopped(road, T, "failed to add route");
        }

        if (const char *name = strOf(inf, T + ".Name")) {
            RoadRouteObjSetName(road, route, name);
        } else {
            std::string candidate = fmt("Route_%d", n);
            for (int k = 0; routeNameTaken(road, candidate); ++k)
                candidate = fmt("Route_%d_%d", n, k);
            RoadRouteObjSetName(road, route, candidate.c_str());
        }

        for (int i = 0; i < links.rows; ++i) {
            int linkIdx = asInt(links.at(i, 0));
            int link = RoadLinkIdGetLinkObjId(road, linkIdx);
            if (link < 0) {
                roadMsg(road, 0, "failed to add link to route: link %d is not defined", linkIdx);
                RoadLogWarn(1, "%sroute '%.200s': link %d is not defined", RoadGetErrorMsgPrefix(road), T.c_str(),
                            linkIdx);
                break;
            }
            int backwards = withDirections && std::fabs(links.at(i, 1)) >= 1e-9 ? 1 : 0;
            if (RoadRouteAddLink(road, route, link, backwards) < 0) {
                roadMsg(road, 0, "failed to add link %d to route %d", link, route);
                RoadLogWarn(1, "%sroute '%.200s': failed to add link %d", RoadGetErrorMsgPrefix(road), T.c_str(),
                            linkIdx);
                break;
            }
        }
        const char *reverse = strOf(inf, T + ".Reverse");
        if (links.rows == 1 && reverse && strtol(reverse, nullptr, 10) == 1)
            RoadRouteReverse(road, route);
        auto sectionFactors = [&] {
            for (int i = 0; i < links.rows; ++i) {
                double fac[2];
                if (Values(strOf(inf, T + fmt(".Sec.%d.SVecFac", i))).numbers(fac, 2) == 2)
                    RoadRouteSectionSetSVFac(road, route, i, fac[0], fac[1]);
            }
        };
        sectionFactors();

        const char *create = strOf(inf, T + ".CreatePath");
        bool autoPath = create && strtol(create, nullptr, 10) != 0;
        for (int i = 0; !autoPath && i < links.rows; ++i) {
            Table nodes;
            std::string P = T + fmt(".Path.%d", i);
            if (!table(inf, P, 3, &nodes)) {
                if (has(inf, P))
                    continue;
                RoadLogInfo("%sroute %d - no path definition -> creating path automatically\n",
                            RoadGetErrorMsgPrefix(road), n);
                autoPath = true;
                break;
            }
            for (int row = 0; row < nodes.rows; ++row)
                if (RoadRouteAddPathNode(road, route, i, asInt(nodes.at(row, 1)), nodes.at(row, 0), nodes.at(row, 2)) <
                    0)
                    break;
        }
        if (autoPath) {
            // Making the path builds the sections anew: their factors are set again.
            RoadRouteAutoPath(road, route, RoadGetPathMode(road));
            sectionFactors();
        }
        if (RoadRouteFinish(road, route) < 0)
            RoadLogWarn(1, "%sroute '%.200s' could not be finished", RoadGetErrorMsgPrefix(road), T.c_str());
    }
    return 0;
}

void readAreas(tRoad *road, tInfos *inf)
{
    for (int k = road->nAreas;; ++k) {
        std::string A = fmt("Area.%d", k);
        Table points;
        int type = 0;
        if (InfoGetInt(&type, inf, (A + ".Type").c_str()) != 0 || !table(inf, A + ".PointList", 3, &points))
            return;
        if (road->nAreas + 1 >= road->areaCapacity) {
            int cap = road->areaCapacity > 0 ? road->areaCapacity * 2 : 2;
            auto *grown =
                static_cast<tRoadArea **>(roadMemRecalloc(road->areas, road->areaCapacity, cap, sizeof(tRoadArea *)));
            if (!grown)
                return;
            road->areas = grown;
            road->areaCapacity = cap;
        }
        auto *area = static_cast<tRoadArea *>(roadMemCalloc(1, sizeof(tRoadArea)));
        auto *pts = static_cast<double(*)[3]>(roadMemAlloc(points.rows, sizeof(double[3])));
        if (!area || !pts) {
            free(area);
            free(pts);
            return;
        }
        for (int i = 0; i < points.rows; ++i)
            for (int c = 0; c < 3; ++c)
                pts[i][c] = points.at(i, c);
        area->type = type;
        area->nPoints = points.rows;
        area->points = pts;
        area->id = roadAddObject(road, -1, ROAD_OBJ_AREA, area, -1);
        if (area->id < 0) {
            free(pts);
            free(area);
            return;
        }
        road->areas[road->nAreas++] = area;
    }
}

} // namespace roadfile
