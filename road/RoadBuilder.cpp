// RoadBuilder.cpp - brings a changed network up to date: the builder update recomputes the
// links marked for update, the finish also builds the marker combs and marks the network valid.
// Junction surfaces, bounding boxes and the lookup tree join with the junction records.
#include "RoadInternal.h"

#include <cstdlib>

namespace {

// One pass over all links; stops at the first failing link when stopOnError.
int updateLinks(tRoad *road, int pass, bool stopOnError)
{
    for (int i = 0; i < road->linkCapacity; ++i) {
        tLink *link = roadlib::linkAt(road, i);
        if (!link)
            continue;
        int rv = roadUpdateLink(road, link, pass);
        if (rv < 0 && stopOnError)
            return -1;
        if (pass == 1 && roadlib::linkAt(road, i) == link)
            roadObjectUpdated(road, roadGetObjEntry(road, link->id));
    }
    return 0;
}

} // namespace

extern "C" {

int roadUnfinished(const tRoad *)
{
    return 0;
}

int RoadBuilderUpdate(tRoad *road)
{
    if (!road)
        return -1;
    if (updateLinks(road, 0, true) < 0)
        return -1;
    updateLinks(road, 1, false);
    ++road->builderUpdateCount;
    return 0;
}

int RoadBuilderFinish(tRoad *road)
{
    if (!road)
        return -1;
    if (road->nLinks == 0 && road->nJuncs == 0) {
        road->valid = 1;
        roadMsg(road, 0, "road builder finish: no links and no junctions defined");
        return -9;
    }
    if (road->state & ROAD_STATE_FINISHING) {
        roadMsg(road, 2, "\nBuilder Finish is already done\n");
        return 2;
    }
    if (road->valid)
        return 2;
    road->state |= ROAD_STATE_FINISHING | ROAD_STATE_FINISHED;
    road->valid = 0;
    int rv = RoadBuilderUpdate(road);
    if (rv != 0) {
        road->state &= ~static_cast<unsigned>(ROAD_STATE_FINISHING);
        return rv;
    }
    road->networkLength = 0.0;
    for (int i = 0; i < road->linkCapacity; ++i) {
        tLink *link = roadlib::linkAt(road, i);
        if (!link)
            continue;
        if (link->refLine)
            road->networkLength += link->refLine->length;
        roadDeleteItemComb(link->markerComb, link->nMarkerComb);
        link->markerComb = roadCreateMarkerComb(road, link->id, 0xffff, &link->nMarkerComb);
        link->nMarkerCombSaved = link->nMarkerComb;
    }
    road->valid = 1;
    road->state &= ~static_cast<unsigned>(ROAD_STATE_FINISHING);
    return 0;
}

void RoadSetAllUpdateFlags(tRoad *road)
{
    if (!road || !road->objs)
        return;
    for (int i = 0; i < road->objCapacity; ++i)
        if (tRoadObj *obj = road->objs[i])
            obj->flags |= ROAD_OBJF_UPDATE | ROAD_OBJF_BOXES;
    road->valid = 0;
}

double RoadGetNetworkLength(const tRoad *road)
{
    return road ? road->networkLength : 0.0;
}

int roadUpdateObject(tRoad *road, int id)
{
    tRoadObj *obj = roadGetObjEntry(road, id);
    if (!obj || obj->type != ROAD_OBJ_REFLINE || !obj->data)
        return -1;
    return roadUpdateRefLine(road, static_cast<tRefLine *>(obj->data));
}

// Routes are built by the route module; until it exists no route can pass a changed element.
int roadRouteDeleteInvalidRoutes(tRoad *, tLink *, tJunc *, int)
{
    return 0;
}

} // extern "C"
