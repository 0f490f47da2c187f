// RoadBuilder.cpp - brings a changed network up to date: the builder update recomputes the
// links and junctions marked for update; the finish counts the junction patches, sums the
// network length, builds the bump and marker combs, the boxes and the lookup tree, and marks the
// network valid. Also the height of the road at a plane point.
#include "RoadInternal.h"
#include "VQMem.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr double eps = 1e-9;

// Progress of the three passes of the update; false when the host cancelled.
struct UpdateProgress {
    tRoad *road;
    int total;
    int n = 0;

    bool step(const char *what, int idx)
    {
        // The host is asked at multiples of 50 counted steps, but not at the final step even if
        // that is such a multiple. With 120 links and 30 junctions the total is 2 * 120 + 30 =
        // 270, so it is asked at 50, 100, 150, 200 and 250, the last time with 92.6 percent.
        ++n;
        if (!road->progress || n % 50 != 0 || n == total)
            return true;
        if (roadProgress(road, 0, "Building up roadnetwork geometry ...", 100.0 * n / total, 55.5) == 0)
            return true;
        roadMsg(road, 2, what, idx);
        return false;
    }
};

bool carriesChangeMarks(const tRoad *road, int id)
{
    const tRoadObj *obj = roadGetObjEntry(road, id);
    return obj && (obj->flags & 0xf00400u);
}

void countPatch(tRoad *road, const tBPM *bpm)
{
    // A negative valid means there is no patch to count. Zero counts as a patch and also as an
    // invalid one, so nInvalidBPM cannot exceed nBPM.
    if (!bpm || bpm->valid < 0)
        return;
    ++road->nBPM;
    if (bpm->valid == 0)
        ++road->nInvalidBPM;
}

void countPatches(tRoad *road)
{
    road->nBPM = road->nInvalidBPM = 0;
    for (int i = 0; i < road->juncCapacity && road->juncs; ++i) {
        const tJunc *junc = road->juncs[i];
        if (!junc || junc->kind == ROAD_JUNC_RAMP || junc->kind == ROAD_JUNC_Y)
            continue;
        countPatch(road, &junc->bpm);
        const tJArm *arm = junc->firstArm;
        // The arms form a ring, so nArms ends the walk and not a null next. Main arms are left
        // out: a junction of four arms with two distinct main arms adds at most its own patch and
        // two arm patches.
        for (int k = 0; arm && k < junc->nArms; ++k, arm = arm->next)
            if (arm != junc->mainArm1 && arm != junc->mainArm2)
                countPatch(road, arm->bpm);
    }
}

void buildLinkCombs(tRoad *road, bool mode1)
{
    for (int i = 0; i < road->linkCapacity; ++i) {
        tLink *link = roadlib::linkAt(road, i);
        // In mode 1 a link with change marks keeps the combs it has, together with their counts.
        if (!link || (mode1 && carriesChangeMarks(road, link->id)))
            continue;
        // The old comb goes first, while nBumpComb still holds its count; the call that builds the
        // new comb writes to the same field.
        roadDeleteItemComb(link->bumpComb, link->nBumpComb);
        link->bumpComb =
            link->refLine ? roadCreateBumpComb(road, link->refLine->id, 0xffff, &link->nBumpComb) : nullptr;
        // Without a comb the count must be zero, or a reader would walk a null array.
        if (!link->bumpComb)
            link->nBumpComb = 0;
        link->nBumpCombSaved = link->nBumpComb;
        roadDeleteItemComb(link->markerComb, link->nMarkerComb);
        link->markerComb = roadCreateMarkerComb(road, link->id, 0xffff, &link->nMarkerComb);
        if (!link->markerComb)
            link->nMarkerComb = 0;
        link->nMarkerCombSaved = link->nMarkerComb;
    }
}

void buildJunctionCombs(tRoad *road, bool mode1)
{
    for (int i = 0; i < road->juncCapacity && road->juncs; ++i) {
        tJunc *junc = road->juncs[i];
        if (!junc || (mode1 && carriesChangeMarks(road, junc->id)))
            continue;
        // The teeth of each comb are released before the array that holds their pointers and
        // counts.
        for (int k = 0; k < junc->nCombs && junc->combs; ++k)
            roadDeleteItemComb(junc->combs[k].comb, junc->combs[k].nBumps);
        free(junc->combs);
        junc->combs = nullptr;
        junc->nCombs = 0;
        if (junc->nRefLines <= 0 || !junc->refLines)
            continue;
        // One entry per slot of the reference line table, not per line held, so that combs[k]
        // belongs to refLines[k]. With a capacity of 8 and 3 lines the array has 8 entries.
        junc->combs = static_cast<tJuncComb *>(roadMemCalloc(junc->refLineCapacity, sizeof(tJuncComb)));
        if (!junc->combs)
            continue;
        junc->nCombs = junc->refLineCapacity;
        for (int k = 0; k < junc->refLineCapacity; ++k) {
            tRefLine *line = junc->refLines[k];
            // Entries of empty slots and of lines without bumps are left as allocated; the
            // integrity check reads a null refLine there as a slot without a comb.
            if (!line || line->nSegs <= 0 || !line->items || line->items[ROAD_ITEMS_BUMP].count == 0)
                continue;
            tJuncComb &c = junc->combs[k];
            c.refLine = line;
            c.comb = roadCreateBumpComb(road, line->id, 0xffff, &c.nBumps);
        }
    }
}

bool containsXY(const double box[6], const double xy[2])
{
    // A box holds its minimum x, y, z at 0 to 2 and its maximum at 3 to 5. Height is ignored, and
    // a point on the edge counts as inside.
    return xy[0] >= box[0] && xy[0] <= box[3] && xy[1] >= box[1] && xy[1] <= box[4];
}

double boxDistance2(const double box[6], const double xy[2])
{
    // Zero for a point inside, otherwise the squared distance to the nearest edge or corner. For a
    // box of 0 to 10 by 0 to 5 and the point (13, 9), dx is 3 and dy is 4, which gives 25.
    double dx = xy[0] < box[0] ? box[0] - xy[0] : (xy[0] > box[3] ? xy[0] - box[3] : 0.0);
    double dy = xy[1] < box[1] ? box[1] - xy[1] : (xy[1] > box[4] ? xy[1] - box[4] : 0.0);
    return dx * dx + dy * dy;
}

// The builder finish proper; the exported function adds the integrity check.
int finish(tRoad *road)
{
    VQ_NoRefusals fixed; // as the update: boxes and lookup tree derive from the elements
    // Results: -1 without a road, after a failed update or a failed lookup tree; -9 for an empty
    // network; 2 when the network is valid or a finish is running; 1 when cancelled or without
    // boxes; otherwise what the route update returns.
    if (!road)
        return -1;
    if (road->nLinks == 0 && road->nJuncs == 0) {
        // The lookup tree still points into the boxes of the elements that went, and a valid
        // network is searched through it.
        roadDeleteLookUpStruct(road);
        road->nBoxes = 0;
        road->networkLength = 0.0;
        road->valid = 1;
        roadMsg(road, 0, "road builder finish: no links and no junctions defined");
        return -9;
    }
    // Set while a finish runs, so a nested call on the same road returns here instead of starting
    // the passes again.
    if (road->state & ROAD_STATE_FINISHING) {
        roadMsg(road, 2, "\nBuilder Finish is already done\n");
        return 2;
    }
    if (road->valid)
        return 2;
    road->state |= ROAD_STATE_FINISHING | ROAD_STATE_FINISHED;
    roadMsg(road, 2, "\n-------- ROADBUILDER ------- FINISH --------------");
    double t0 = RoadGetSysTime();
    road->valid = 0;
    // The exits below go through this so that the FINISHING bit is cleared; left set, it would
    // turn away the next finish with 2. The FINISHED bit stays set.
    auto done = [road](int rv) {
        road->state &= ~static_cast<unsigned>(ROAD_STATE_FINISHING);
        return rv;
    };
    int rv = RoadBuilderUpdate(road);
    if (rv != 0)
        return done(rv);
    double t1 = RoadGetSysTime();
    // From here on the steps read what the update computed. The boxes must be built before the
    // lookup tree that points into them, and valid is set after both, because a valid network is
    // searched through the tree.
    countPatches(road);
    road->networkLength = 0.0;
    for (int i = 0; i < road->linkCapacity; ++i)
        if (const tLink *link = roadlib::linkAt(road, i))
            road->networkLength += link->refLine ? link->refLine->length : 0.0;
    bool mode1 = roadMode1Active(road) != 0;
    buildLinkCombs(road, mode1);
    buildJunctionCombs(road, mode1);
    if (roadCreateBBList(road) != 0) {
        roadErrMsg(road, -1, "road builder finish: failed to create bounding boxes");
        return done(1);
    }
    double t2 = RoadGetSysTime();
    if (roadCreateLockUpStruct(road) != 0) {
        roadErrMsg(road, -1, "road builder finish: failed to create lookup structure");
        return done(-1);
    }
    double t3 = RoadGetSysTime();
    // Set before the route update, so a nonzero result from the routes is returned while the
    // network itself stays valid.
    road->valid = 1;
    rv = road->nRoutes > 0 ? RoadRouteUpdate(road) : 0;
    roadMsg(road, 2, "Total BuilderFinish Time %.4fms BuilderUpdate Time %.4fms BB Time %.4fms LS Time %.4fms",
            (t3 - t0) * 1e3, (t1 - t0) * 1e3, (t2 - t1) * 1e3, (t3 - t2) * 1e3);
    // Limits the height range to -9990 to 9990: a lowest z of -20000 is stored as -9990. fmax
    // returns its other operand for a NaN, so a NaN ends as -9990 too.
    road->bbox[2] = std::fmin(std::fmax(road->bbox[2], -9990.0), 9990.0);
    road->bbox[5] = std::fmin(std::fmax(road->bbox[5], -9990.0), 9990.0);
    return done(rv);
}

} // namespace

extern "C" {

int roadUnfinished(const tRoad *)
{
    return 0;
}

int RoadBuilderUpdate(tRoad *road)
{
    // The update derives nodes, pieces and reference points from the elements in memory, and its
    // callers have no way back from a failure midway: its allocations are fixed ones.
    VQ_NoRefusals fixed;
    if (!road)
        return -1;
    UpdateProgress progress{road, 2 * road->nLinks + road->nJuncs};
    for (int i = 0; i < road->linkCapacity; ++i) {
        tLink *link = roadlib::linkAt(road, i);
        if (!link)
            continue;
        // Links are updated in two phases with the junctions between them: phase 0 here, phase 1
        // in the third pass. An early return leaves builderUpdateCount as it was, so the counter
        // tells of completed updates.
        if (roadUpdateLink(road, link, 0) < 0)
            return -1;
        if (!progress.step("builder update - cancelled while updating link %d", i))
            return 1;
    }
    for (int i = 0; i < road->juncCapacity && road->juncs; ++i) {
        tJunc *junc = road->juncs[i];
        if (!junc)
            continue;
        if (roadUpdateJunction(road, junc) < 0)
            return -1;
        if (!progress.step("builder update - cancelled while updating junction %d", i))
            return 1;
    }
    for (int i = 0; i < road->linkCapacity; ++i) {
        tLink *link = roadlib::linkAt(road, i);
        if (!link)
            continue;
        roadUpdateLink(road, link, 1);
        // The slot is read again after the call, and the link's id is used only if the slot still
        // holds the same record.
        if (roadlib::linkAt(road, i) == link)
            roadObjectUpdated(road, roadGetObjEntry(road, link->id));
        if (!progress.step("builder update - cancelled while updating rest of link  %d", i))
            return 1;
    }
    if (roadRelease(road, 7, 2))
        roadUpdatePaths(road);
    ++road->builderUpdateCount;
    return 0;
}

int RoadBuilderFinish(tRoad *road)
{
    int rv = finish(road);
#ifdef VQ_ROAD_INTEGRITY_CHECK
    if (road)
        roadlib::assertIntegrity(road, "after the builder finish");
#endif
    return rv;
}

void RoadSetAllUpdateFlags(tRoad *road)
{
    if (!road || !road->objs)
        return;
    for (int i = 0; i < road->objCapacity; ++i)
        if (tRoadObj *obj = road->objs[i])
            obj->flags |= ROAD_OBJF_UPDATE | ROAD_OBJF_BOXES;
    // Without this the next finish would return 2 at its test of valid, and the marks set above
    // would not be worked off.
    road->valid = 0;
}

double RoadGetNetworkLength(const tRoad *road)
{
    return road ? road->networkLength : 0.0;
}

void RoadGetBoundingBox(const tRoad *road, double min[3], double max[3])
{
    // A box whose minimum x lies above its maximum x counts as empty too. The caller then gets
    // -100 to 100 in x and y and -1 to 1 in z.
    bool empty = !road || (road->nLinks == 0 && road->nJuncs == 0) || road->bbox[0] > road->bbox[3];
    for (int k = 0; k < 3; ++k) {
        double extent = k < 2 ? 100.0 : 1.0;
        min[k] = empty ? -extent : road->bbox[k];
        max[k] = empty ? extent : road->bbox[k + 3];
    }
}

int RoadGetBBCount(const tRoad *road)
{
    return road ? road->nBoxes : 0;
}

double RoadGetZForXY(tRoad *road, const double xy[2])
{
    // Sources are tried in a fixed order: the end of a reference line or a junction knot at the
    // point, the terrain, a link chosen by its box, and last the nearest junction knot.
    if (!road || !xy || (road->nLinks == 0 && road->nJuncs == 0))
        return 0.0;
    for (int i = 0; i < road->linkCapacity; ++i) {
        const tLink *link = roadlib::linkAt(road, i);
        if (!link || !link->refLine)
            continue;
        for (const double *p : {link->refLine->start, link->refLine->end})
            if (std::fabs(p[0] - xy[0]) < eps && std::fabs(p[1] - xy[1]) < eps)
                return p[2];
    }
    for (int i = 0; i < road->juncCapacity && road->juncs; ++i) {
        const tJunc *j = road->juncs[i];
        if (j && std::fabs(j->knot[0] - xy[0]) < eps && std::fabs(j->knot[1] - xy[1]) < eps)
            return j->knot[2];
    }
    double z = 0.0;
    if (road->terrain && roadGetTerrainZ(road, &z, xy[0], xy[1]) == 0)
        return z;
    const tLink *taken = nullptr;
    double best = 1e9;
    for (int i = 0; i < road->linkCapacity && !taken; ++i) {
        const tLink *link = roadlib::linkAt(road, i);
        if (!link || !link->refLine)
            continue;
        if (containsXY(link->bbox, xy)) {
            taken = link;
            break;
        }
        double d = boxDistance2(link->bbox, xy);
        if (d < best) {
            best = d;
            taken = nullptr;
        }
    }
    if (!taken) {
        double nearest = 1e300;
        for (int i = 0; i < road->linkCapacity; ++i) {
            const tLink *link = roadlib::linkAt(road, i);
            if (!link || !link->refLine)
                continue;
            double d = boxDistance2(link->bbox, xy);
            // The strict comparison keeps the link of the lower slot when two boxes are equally
            // far away.
            if (d < nearest) {
                nearest = d;
                taken = link;
            }
        }
    }
    if (taken) {
        const tRefLine *line = taken->refLine;
        double st[2] = {0.0, 0.0};
        const tRoadList &elev = taken->zp[0].nodes;
        if (roadRefLineXY2ST(line, xy, st, nullptr, 1.5 * std::sqrt(best)) == 0 && elev.count > 0 &&
            roadCalcNode1DList(&elev, &z, nullptr, st[0]) >= 0)
            return z;
        // Reached when the point cannot be placed on the line, or its elevation profile is empty
        // or gives no value. The nearer end of the line then supplies the height, the start on a
        // tie.
        double d0 = std::hypot(xy[0] - line->start[0], xy[1] - line->start[1]);
        double d1 = std::hypot(xy[0] - line->end[0], xy[1] - line->end[1]);
        return d0 <= d1 ? line->start[2] : line->end[2];
    }
    // No link with a reference line was found, so the knot with the smallest squared distance
    // decides.
    double nearest = 1e300;
    for (int i = 0; i < road->juncCapacity && road->juncs; ++i) {
        const tJunc *j = road->juncs[i];
        if (!j)
            continue;
        double d = (j->knot[0] - xy[0]) * (j->knot[0] - xy[0]) + (j->knot[1] - xy[1]) * (j->knot[1] - xy[1]);
        if (d < nearest) {
            nearest = d;
            z = j->knot[2];
        }
    }
    return z;
}

int roadUpdateObject(tRoad *road, int id)
{
    tRoadObj *obj = roadGetObjEntry(road, id);
    // Only reference lines can be updated by id here; an unknown id, another type or an entry
    // without a record gives -1.
    if (!obj || obj->type != ROAD_OBJ_REFLINE || !obj->data)
        return -1;
    return roadUpdateRefLine(road, static_cast<tRefLine *>(obj->data));
}

} // extern "C"
