// RoadSensorObjInst.cpp - expansion of guide post rows, geometry rows and tree strips into single
// placed instances for drawing and sensors. Tree strips draw from a private generator seeded
// anew on every call, so a strip always gives the same trees and nobody else's sequence moves.
#include "RoadSensorObjInternal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

using namespace roadlib;

// Slack at the end of a row, so that rounding does not lose the last station. With start 0, step
// 0.1 and end 0.3, the station 3 * 0.1 comes out a hair above 0.3 and is still kept.
constexpr double eps = 1e-9;
// More instances than this from one object are refused rather than allocated.
constexpr int maxInstances = 1 << 17;

// Growing array of instances that owns its items and their texts. Once failed is set it stays set,
// so a row stops at the first refusal. On success the array passes to the caller; otherwise
// release() must run.
struct InstList {
    tRoadSensorObjInst *items = nullptr;
    int count = 0;
    int capacity = 0;
    bool failed = false;

    // Hands out a cleared entry at the end of the list, or null once the list has failed. Growing
    // may move the array, so an entry pointer holds only until the following call.
    tRoadSensorObjInst *next()
    {
        if (failed)
            return nullptr;
        // Tested before growing, so count stops at exactly maxInstances (131072).
        // RoadGetSensorObjectList relies on that to tell a full list from failed memory.
        if (count >= maxInstances) {
            failed = true;
            return nullptr;
        }
        if (count == capacity) {
            int cap = capacity > 0 ? capacity * 2 : 10;
            auto *grown =
                static_cast<tRoadSensorObjInst *>(roadMemRecalloc(items, capacity, cap, sizeof(tRoadSensorObjInst)));
            if (!grown) {
                failed = true;
                return nullptr;
            }
            items = grown;
            capacity = cap;
        }
        tRoadSensorObjInst *e = &items[count++];
        *e = tRoadSensorObjInst{};
        return e;
    }

    void release()
    {
        // The texts belong to the entries and go first, because they are reachable only through
        // the array.
        for (int i = 0; i < count; ++i) {
            free(items[i].fileName);
            free(items[i].options);
        }
        free(items);
        items = nullptr;
        count = capacity = 0;
    }
};

// Stations from start to end in steps (a step at or below minStep gives the start only).
template <typename F> void alongRow(double start, double end, double step, double minStep, F each)
{
    // Written as a negation so that a NaN step also gives the start alone.
    if (!(step > minStep)) {
        each(start);
        return;
    }
    // One station more than the list can hold, so an overlong row runs into the refusal in next()
    // instead of being cut short unnoticed. Each station is computed from k, which keeps rounding
    // errors from adding up.
    for (long k = 0; k < maxInstances + 1L; ++k) {
        double s = start + static_cast<double>(k) * step;
        if (s > end + eps)
            break;
        if (!each(s))
            break;
    }
}

double roadHeadingDeg(const double dir[3])
{
    return std::atan2(dir[1], dir[0]) / kDeg2Rad;
}

// One post per station at the lateral reference plus the post's own offset. A station without a
// reference or a link point is left out and the row goes on; only a failed list ends it.
void guidePosts(const tLink *link, const tRoadSensorObj *obj, InstList &out)
{
    const tRoadGuidePost &g = obj->p.guidePost;
    alongRow(obj->h.sMin, obj->h.sMax, g.distance, 0.001, [&](double s) {
        double r = 0.0, xyz[3], dir[3], lat[3], n[3];
        if (!latRefT(link, g.tRef, s, &r) || !linkFrame(link, s, r + g.t, xyz, dir, lat, n))
            return true;
        tRoadSensorObjInst *e = out.next();
        if (!e)
            return false;
        memcpy(&e->x, xyz, sizeof(xyz));
        // Posts on a negative reference are turned by half a circle: a road heading of 30 degrees
        // gives 210 there and 30 otherwise.
        e->angle[2] = roadHeadingDeg(dir) + (g.tRef < 0 ? 180.0 : 0.0);
        e->size[0] = e->size[1] = e->size[2] = 1.0;
        e->objId = obj->h.objId;
        // Each entry needs its own copy, since release() frees the text entry by entry.
        e->options = g.options ? roadStrDup(g.options) : nullptr;
        return true;
    });
}

// t grows to the left, so the carriageway lies between right and left, borders included. Failing
// to find the borders counts as beside the road.
bool onCarriageway(const tLink *link, double s, double t)
{
    double left = 0.0, right = 0.0;
    return roadLinkGetLRBorderTM(link, &left, nullptr, &right, nullptr, s) == 0 && t <= left && t >= right;
}

// Places the models of a row. On the carriageway the height is the road's; beside it, or where the
// link gives no point, it is the terrain's if terrain is wanted and present. Stations for which no
// height can be found are skipped.
void geometryRow(tRoad *road, const tRefLine *line, const tRoadSensorObj *obj, bool terrain, InstList &out)
{
    const tLink *link = line->link;
    const tRoadGeometry &g = obj->p.geometry;
    bool useTerrain = terrain && road->terrain;
    alongRow(obj->h.sMin, obj->h.sMax, g.step, 0.001, [&](double s) {
        double r = 0.0;
        if (!latRefT(link, g.tRef, s, &r))
            return true;
        double t = r + g.t;
        // linkFrame writes nothing when it fails, so the upright normal set here survives and
        // alignToRoad then adds no tilt.
        double xyz[3], dir[3] = {1, 0, 0}, lat[3], n[3] = {0, 0, 1};
        bool evaluated = linkFrame(link, s, t, xyz, dir, lat, n);
        if (useTerrain && (!evaluated || !onCarriageway(link, s, t))) {
            if (!evaluated) {
                const double st[2] = {s, t};
                double d2[2];
                if (roadRefLineST2XY(road, line, st, xyz, d2, 0) < 0)
                    return true;
                dir[0] = d2[0];
                dir[1] = d2[1];
                dir[2] = 0.0;
            }
            double z = 0.0;
            if (roadGetTerrainZ(road, &z, xyz[0], xyz[1]) != 0)
                return true;
            xyz[2] = z;
        } else if (!evaluated) {
            return true;
        }
        tRoadSensorObjInst *e = out.next();
        if (!e)
            return false;
        double psi = std::atan2(dir[1], dir[0]) + g.rot[2] * kDeg2Rad;
        double roll = g.rot[0] * kDeg2Rad, pitch = g.rot[1] * kDeg2Rad;
        // Splits the road normal into its parts along and across the model's heading. On a road
        // climbing 10 percent along x, with heading 0, the normal's x part is about -0.0995, so
        // pitch drops by about 5.7 degrees and roll stays. Pitch must come first because the roll
        // step divides by its cosine.
        if (g.alignToRoad) {
            pitch += std::asin(n[0] * std::cos(psi) + n[1] * std::sin(psi));
            roll -= std::asin(-n[0] * std::sin(psi) + n[1] * std::cos(psi)) / std::cos(pitch);
        }
        e->x = xyz[0];
        e->y = xyz[1];
        e->z = xyz[2] + g.zOffset;
        e->angle[0] = roll / kDeg2Rad;
        e->angle[1] = pitch / kDeg2Rad;
        e->angle[2] = psi / kDeg2Rad;
        memcpy(e->size, g.scale, sizeof(e->size));
        e->objId = obj->h.objId;
        e->fileName = g.fileName ? roadStrDup(g.fileName) : nullptr;
        e->options = g.options ? roadStrDup(g.options) : nullptr;
        return true;
    });
}

// Plants one tree per station, scattered across the strip. The sequence of draws decides how a
// strip looks: one for the scatter if the strip is wide, then yaw and three sizes for a tree that
// is kept. Adding, dropping or reordering a draw changes the trees that follow.
void treeStrip(tRoad *road, const tLink *link, const tRoadSensorObj *obj, bool terrain, InstList &out)
{
    const tRoadTreeStrip &ts = obj->p.treeStrip;
    PrivateRand rng(1);
    constexpr double randMax = 2147483647.0;
    double step = ts.step <= 0.01 ? 100.0 : ts.step;
    bool useTerrain = terrain && road->terrain;
    bool wide = ts.stripWidth >= 1e-9;
    double F1 = 1.0 + ts.treeVar1, F2 = 1.0 + ts.treeVar2;
    // Maps a draw to the range 1/F to F, so a variation of 0.5 (F = 1.5) scales a size by 0.667 to
    // 1.5.
    auto factor = [&](double F) { return rng.next() * (F - 1.0 / F) / randMax + 1.0 / F; };
    alongRow(obj->h.sMin, obj->h.sMax, step, 0.0, [&](double s) {
        double r = 0.0;
        if (!latRefT(link, ts.tRef, s, &r))
            return true;
        double j = 0.0;
        if (wide) {
            float q = static_cast<float>(rng.next()) / 2147483648.0f;
            j = static_cast<double>(q) * ts.stripWidth;
        }
        double t = r + ts.t;
        // The strip lies to the right of reference -1, to the left of reference 1 and centred on
        // others. With width 4 and no offset, trees fall in 0 to -4, 0 to 4 and -2 to 2.
        if (ts.tRef == -1)
            j = -j;
        else if (ts.tRef != 1)
            t -= wide ? ts.stripWidth / 2 : 0.0;
        double xyz[3], dir[3], lat[3], n[3];
        if (!linkFrame(link, s, t, xyz, dir, lat, n))
            return true;
        // The scatter follows the lateral direction at the strip's base point, so only that point
        // has to lie on the link.
        double p[3] = {xyz[0] + j * lat[0], xyz[1] + j * lat[1], xyz[2] + j * lat[2]};
        if (useTerrain) {
            double z = 0.0;
            if (roadGetTerrainZ(road, &z, p[0], p[1]) != 0)
                return true;
            p[2] = z;
        } else {
            double below[3], normal[3];
            bool onRoad = false;
            // Without terrain a tree that would stand on the road is dropped. Its scatter draw is
            // already used up by then.
            if (surfaceBelow(road, p, below, normal, &onRoad) && onRoad)
                return true;
        }
        tRoadSensorObjInst *e = out.next();
        if (!e)
            return false;
        memcpy(&e->x, p, sizeof(p));
        e->angle[2] = 10.0 + 160.0 * (rng.next() / randMax);
        e->size[0] = ts.treeSize1 * factor(F1);
        e->size[1] = ts.treeSize1 * factor(F1);
        e->size[2] = ts.treeSize2 * factor(F2);
        e->objId = obj->h.objId;
        e->options = ts.options ? roadStrDup(ts.options) : nullptr;
        return true;
    });
}

} // namespace

extern "C" {

// Returns the number of instances, 0 if there is nothing to give, or -1 for a bad id or list
// argument. *list must be null on entry, so a list the caller still holds is not overwritten. If
// every station was skipped the result is 0, yet *list still receives the empty array.
int RoadGetSensorObjectList(tRoad *road, int id, int terrain, tRoadSensorObjInst **list)
{
    if (roadCheckObjId(road, "getting sensor object list", id, -1) < 0)
        return -1;
    if (!list || *list)
        return roadErrMsg(road, -1, "getting sensor object list: invalid parameter 'list'");
    tRoadSensorObj *obj = sensorOf(road, id);
    if (!obj || (obj->type != ROAD_OBJ_TREESTRIP && obj->type != ROAD_OBJ_GEOMETRY && obj->type != ROAD_OBJ_GUIDEPOST))
        return 0;
    tRoadObj *lineObj = carrierLine(road, obj);
    auto *line = lineObj ? static_cast<const tRefLine *>(lineObj->data) : nullptr;
    if (!obj->h.active || !line || !line->link)
        return 0;
    InstList out;
    out.items = static_cast<tRoadSensorObjInst *>(roadMemCalloc(10, sizeof(tRoadSensorObjInst)));
    if (!out.items)
        return 0;
    out.capacity = 10;
    if (obj->type == ROAD_OBJ_GUIDEPOST)
        guidePosts(line->link, obj, out);
    else if (obj->type == ROAD_OBJ_GEOMETRY)
        geometryRow(road, line, obj, terrain != 0, out);
    else
        treeStrip(road, line->link, obj, terrain != 0, out);
    if (out.failed) {
        if (out.count >= maxInstances)
            roadErrMsg(road, -1, "getting sensor object list: object %d gives more than %d instances", id,
                       maxInstances);
        out.release();
        return 0;
    }
    // Gives back unused capacity; if that fails the larger array is handed out as it is.
    if (out.count > 0 && out.count < out.capacity) {
        auto *shrunk =
            static_cast<tRoadSensorObjInst *>(roadMemRealloc(out.items, out.count, sizeof(tRoadSensorObjInst)));
        if (shrunk)
            out.items = shrunk;
    }
    *list = out.items;
    return out.count;
}

} // extern "C"
