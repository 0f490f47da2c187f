// RoadBoxes.cpp - axis-aligned boxes around the pieces of every link surface and every junction
// patch, and the quad tree over them in which the position search looks for the elements under
// a plane point.
#include "RoadInternal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Tolerance for deciding in linkBoxes that the sampling position has reached the end of the link.
constexpr double eps = 1e-9;

// A box is six doubles, the minimum corner in 0 to 2 and the maximum in 3 to 5. The inverted start
// values let the first grown point set both corners, and min above max marks a box that is still
// empty.
void emptyBox(double b[6])
{
    for (int k = 0; k < 3; ++k) {
        b[k] = 1e9;
        b[k + 3] = -1e9;
    }
}

// fmin and fmax ignore a NaN operand, so a NaN coordinate leaves the box as it was.
void growPoint(double b[6], const double p[3])
{
    for (int k = 0; k < 3; ++k) {
        b[k] = std::fmin(b[k], p[k]);
        b[k + 3] = std::fmax(b[k + 3], p[k]);
    }
}

// The added box must already be filled: an empty one, with min 1e9 and max -1e9, would stretch the
// target to the full range.
void growBox(double b[6], const double min[3], const double max[3])
{
    growPoint(b, min);
    growPoint(b, max);
}

// Returns the slot behind the last used one, doubling the table when full (8, 16, 32). The slot
// isn't counted here; the caller raises the count once it is filled. On failure the table and
// capacity stay unchanged. Growing can move the table, so pointers to earlier slots must not be
// kept across calls.
tRoadBox *nextSlot(tRoadBox *&table, int &count, int &capacity)
{
    if (count >= capacity) {
        int cap = capacity > 0 ? capacity * 2 : 8;
        auto *grown = static_cast<tRoadBox *>(roadMemRealloc(table, cap, sizeof(tRoadBox)));
        if (!grown)
            return nullptr;
        for (int i = capacity; i < cap; ++i) {
            memset(&grown[i], 0, sizeof(tRoadBox));
            // Writes six doubles starting at min, so max has to follow min directly in tRoadBox.
            emptyBox(grown[i].min);
        }
        table = grown;
        capacity = cap;
    }
    return &table[count];
}

// Keeps an existing table and its capacity for reuse and only wipes the slots, so a rebuild
// allocates again just when it needs more room.
void resetTable(tRoadBox *&table, int &capacity)
{
    if (!table) {
        table = static_cast<tRoadBox *>(roadMemCalloc(8, sizeof(tRoadBox)));
        capacity = table ? 8 : 0;
    }
    for (int i = 0; i < capacity; ++i) {
        memset(&table[i], 0, sizeof(tRoadBox));
        emptyBox(table[i].min);
    }
}

void cutTable(tRoadBox *&table, int count, int &capacity)
{
    // An object without boxes ends up with a null table, which needsBoxes takes as a reason to
    // compute it again on the next run.
    if (count == 0) {
        free(table);
        table = nullptr;
        capacity = 0;
        return;
    }
    if (count < capacity) {
        // If shrinking fails, the larger table stays in use with its old capacity, which still
        // matches.
        if (auto *cut = static_cast<tRoadBox *>(roadMemRealloc(table, count, sizeof(tRoadBox)))) {
            table = cut;
            capacity = count;
        }
    }
}

// Boxes are rebuilt when there is no table yet or the object's entry carries the boxes flag;
// otherwise the results of the previous run stand.
bool needsBoxes(tRoad *road, int id, const tRoadBox *table)
{
    tRoadObj *obj = roadGetObjEntry(road, id);
    return !table || (obj && (obj->flags & ROAD_OBJF_BOXES));
}

void clearBoxFlag(tRoad *road, int id)
{
    if (tRoadObj *obj = roadGetObjEntry(road, id))
        obj->flags &= ~static_cast<unsigned>(ROAD_OBJF_BOXES);
}

void junctionBoxes(tRoad *road, tJunc *junc)
{
    // A cube of 0.5 around the knot gives the junction a filled bounding box even when no patch
    // adds to it, as growBox needs later.
    for (int k = 0; k < 3; ++k) {
        junc->bbox[k] = junc->knot[k] - 0.25;
        junc->bbox[k + 3] = junc->knot[k] + 0.25;
    }
    junc->nBoxes = 0;
    if (junc->kind == ROAD_JUNC_RAMP || junc->kind == ROAD_JUNC_Y) {
        clearBoxFlag(road, junc->id);
        return;
    }
    resetTable(junc->boxes, junc->boxCapacity);
    bool centralUsed = false;
    tJArm *arm = junc->firstArm;
    for (int n = 0; arm && n < junc->nArms; ++n, arm = arm->next) {
        const tBPM *bpm = arm->bpm;
        // The central patch belongs to the junction, not to an arm. The first main arm without a
        // patch of its own takes it, and centralUsed keeps the other main arm from adding the same
        // box twice.
        if (!bpm && !centralUsed && (arm == junc->mainArm1 || arm == junc->mainArm2) && junc->bpm.valid >= 0) {
            bpm = &junc->bpm;
            centralUsed = true;
        }
        if (!bpm)
            continue;
        tRoadBox *box = nextSlot(junc->boxes, junc->nBoxes, junc->boxCapacity);
        if (!box)
            break;
        emptyBox(box->min);
        for (const double *g : {bpm->edgeU0, bpm->edgeU1, bpm->edgeV0, bpm->edgeV1})
            for (int i = 0; i < 4; ++i) {
                // Each edge array stores four points by coordinate: x in 0 to 3, y in 4 to 7, z in
                // 8 to 11. Point 1 is therefore g[1], g[5], g[9].
                const double p[3] = {g[i], g[4 + i], g[8 + i]};
                growPoint(box->min, p);
            }
        box->min[2] -= 0.25;
        box->max[2] += 0.25;
        box->kind = 1;
        box->u.j.armSlot = arm->slot;
        box->u.j.junc = junc;
        growBox(junc->bbox, box->min, box->max);
        ++junc->nBoxes;
    }
    cutTable(junc->boxes, junc->nBoxes, junc->boxCapacity);
    clearBoxFlag(road, junc->id);
}

// Walks the link between its two junction entry distances in steps of 2, collects the left and
// right border points, and closes a box whenever the stretch gets long or its height range gets
// large.
void linkBoxes(tRoad *road, tLink *link)
{
    const tRefLine *line = link->refLine;
    emptyBox(link->bbox);
    // Starting from the ends of the reference line keeps the link's box filled even if no border
    // point can be computed.
    growPoint(link->bbox, line->start);
    growPoint(link->bbox, line->end);
    link->nBoxes = 0;
    resetTable(link->boxes, link->boxCapacity);
    double s = link->node0.jEntryDist, end = link->node1.jEntryDist;
    double boxStart = s, covered = 0.0;
    double cur[6];
    emptyBox(cur);
    for (int guard = 0; guard < 10000000; ++guard) {
        double left = 0.0, right = 0.0;
        if (roadLinkGetLRBorderTM(link, &left, nullptr, &right, nullptr, s) == 0) {
            for (double t : {left, right}) {
                const double st[2] = {s, t};
                double xyz[3];
                if (roadLinkEvalST(link, st, xyz, nullptr, nullptr) == 0)
                    growPoint(cur, xyz);
            }
        }
        bool atEnd = std::fabs(s - end) < eps;
        double zRange = cur[5] - cur[2];
        // On flat road a box closes at 52, the first multiple of 2 above 50. Where the height
        // varies by more than 2 it may close from 12 on, which keeps boxes on slopes low.
        if (covered > 50.0 || atEnd || (zRange > 2.0 && covered > 10.0)) {
            // A stretch where no border point could be computed gets no box.
            if (cur[0] <= cur[3]) {
                tRoadBox *box = nextSlot(link->boxes, link->nBoxes, link->boxCapacity);
                if (!box)
                    break;
                memcpy(box->min, cur, 3 * sizeof(double));
                memcpy(box->max, cur + 3, 3 * sizeof(double));
                box->min[2] -= 0.25;
                box->max[2] += 0.25;
                box->kind = 2;
                box->u.l.s0 = boxStart;
                box->u.l.s1 = s;
                box->u.l.link = link;
                growBox(link->bbox, box->min, box->max);
                ++link->nBoxes;
            }
            if (atEnd || s > end)
                break;
            emptyBox(cur);
            covered = 0.0;
            boxStart = s;
            // Stepping back slightly makes the next box sample just before the border, so
            // neighbouring boxes overlap rather than leave a gap. The recorded s0 remains the
            // border itself.
            s -= 0.001;
            continue;
        }
        s = std::fmin(s + 2.0, end);
        covered += 2.0;
    }
    // Each box is at least 0.5 high, so this matters only without boxes: a level line at height 10
    // gets 9.875 to 10.125.
    if (link->bbox[5] - link->bbox[2] < 0.25) {
        double mid = 0.5 * (link->bbox[2] + link->bbox[5]);
        link->bbox[2] = mid - 0.125;
        link->bbox[5] = mid + 0.125;
    }
    // Objects standing on the line (houses, walls) reach above and below the road surface.
    if (const tRoadItemList *geo = line->items ? &line->items[ROAD_ITEMS_GEOMETRY] : nullptr) {
        for (int i = 0; i < geo->count; ++i) {
            const auto *obj = reinterpret_cast<const tRoadSensorObj *>(geo->items[i]);
            if (!obj || !obj->h.active)
                continue;
            // Only the height of the link's overall box is widened; its plan extent and the single
            // boxes stay as they are.
            link->bbox[2] = std::fmin(link->bbox[2], obj->h.pos[2] + obj->bbMin[2]);
            link->bbox[5] = std::fmax(link->bbox[5], obj->h.pos[2] + obj->bbMax[2]);
        }
    }
    cutTable(link->boxes, link->nBoxes, link->boxCapacity);
    clearBoxFlag(road, link->id);
}

// Kind 1 nodes own their children, other nodes their pointer array. The boxes themselves belong to
// the links and junctions and are not freed.
void freeTree(tRoadLookupNode *node)
{
    if (!node)
        return;
    if (node->kind == 1)
        for (tRoadLookupNode *child : node->u.split.child)
            freeTree(child);
    else
        free(node->u.leaf);
    free(node);
}

struct Region {
    double x0, y0, x1, y1;
};

// Maps a value to one of 64 equal bins. Boxes may reach beyond the region, so values outside are
// clamped to the first or last bin.
int bin(double v, double lo, double extent)
{
    if (extent <= 0.0)
        return 0;
    int b = static_cast<int>((v - lo) * 64.0 / extent);
    return b < 0 ? 0 : (b > 63 ? 63 : b);
}

// Best split line of one axis: returns the line or NAN when no line keeps more than a quarter
// of the boxes entirely on each side.
double bestSplit(const std::vector<tRoadBox *> &boxes, int axis, double lo, double hi)
{
    double extent = hi - lo;
    int n = static_cast<int>(boxes.size());
    int hMin[64] = {}, hMax[64] = {};
    for (const tRoadBox *b : boxes) {
        ++hMin[bin(b->min[axis], lo, extent)];
        ++hMax[bin(b->max[axis], lo, extent)];
    }
    // before[k] counts boxes ending below line k, after[k] those starting at or above it. With lo
    // 0 and extent 128, a box from 10 to 20 falls in bins 5 and 10: it lies above lines up to 5
    // and below lines from 11.
    int before[65] = {}, after[65] = {};
    for (int k = 1; k <= 64; ++k)
        before[k] = before[k - 1] + hMax[k - 1];
    for (int k = 63; k >= 0; --k)
        after[k] = after[k + 1] + hMin[k];
    int bestMin = -1, bestSum = -1, bestK = -1;
    double bestOff = 0.0;
    for (int k = 1; k < 64; ++k) {
        int L = before[k], R = after[k];
        int m = L < R ? L : R;
        double off = std::fabs(k * extent / 64.0 - 0.5 * extent);
        // The larger smaller side wins, then fewer boxes cut by the line, then the line nearer the
        // middle.
        bool better =
            m > bestMin || (m == bestMin && L + R > bestSum) || (m == bestMin && L + R == bestSum && off < bestOff);
        if (better) {
            bestMin = m;
            bestSum = L + R;
            bestK = k;
            bestOff = off;
        }
    }
    // The integer division makes 11 boxes need at least 3 on each side.
    if (bestK < 0 || bestMin <= n / 4 || extent < 2.0)
        return NAN;
    return lo + bestK * extent / 64.0;
}

// Builds the tree recursively; a null result stands for a region without boxes. Each split line
// leaves more than a quarter of the boxes wholly on either side, so the recursion ends: of 40
// boxes, a child gets at most 29.
tRoadLookupNode *subdivide(const Region &r, const std::vector<tRoadBox *> &boxes)
{
    if (boxes.empty())
        return nullptr;
    auto *node = static_cast<tRoadLookupNode *>(roadMemCalloc(1, sizeof(tRoadLookupNode)));
    if (!node)
        return nullptr;
    double sx = boxes.size() > 10 ? bestSplit(boxes, 0, r.x0, r.x1) : NAN;
    double sy = boxes.size() > 10 ? bestSplit(boxes, 1, r.y0, r.y1) : NAN;
    if (std::isnan(sx) && std::isnan(sy)) {
        node->kind = 2;
        // No count is stored with the leaf; the extra entry is there to end the list.
        node->u.leaf = static_cast<tRoadBox **>(roadMemCalloc(static_cast<int>(boxes.size()) + 1, sizeof(tRoadBox *)));
        if (node->u.leaf)
            memcpy(node->u.leaf, boxes.data(), boxes.size() * sizeof(tRoadBox *));
        return node;
    }
    node->kind = 1;
    // An axis without a split line gets the region's far edge. The children beyond it would have
    // no width, and present leaves them out, so a split in x alone yields children 0 and 1.
    double x = std::isnan(sx) ? r.x1 : sx, y = std::isnan(sy) ? r.y1 : sy;
    node->u.split.x = x;
    node->u.split.y = y;
    const Region children[4] = {{r.x0, r.y0, x, y}, {x, r.y0, r.x1, y}, {r.x0, y, x, r.y1}, {x, y, r.x1, r.y1}};
    const bool present[4] = {true, x < r.x1, y < r.y1, x < r.x1 && y < r.y1};
    for (int c = 0; c < 4; ++c) {
        if (!present[c])
            continue;
        const Region &cr = children[c];
        std::vector<tRoadBox *> inside;
        // A box crossing a split line goes into every child it overlaps, so a search can meet the
        // same box in more than one leaf. Merely touching an edge doesn't count.
        for (tRoadBox *b : boxes)
            if (b->min[0] < cr.x1 && b->max[0] > cr.x0 && b->min[1] < cr.y1 && b->max[1] > cr.y0)
                inside.push_back(b);
        node->u.split.child[c] = subdivide(cr, inside);
    }
    return node;
}

// Progress of the box building; false when the host cancelled.
bool boxProgress(tRoad *road, double percent)
{
    return !road->progress || roadProgress(road, 0, "Creating bounding boxes ...", percent, 77.7) != 1;
}

} // namespace

extern "C" {

// Returns 0 when done, 1 when cancelled and -1 without a road. Unchanged objects keep their boxes
// but still enter the totals. After a cancel the totals are partial, while finished objects have
// lost their flag and needn't be rebuilt next time.
int roadCreateBBList(tRoad *road)
{
    if (!road)
        return -1;
    road->nBoxes = 0;
    emptyBox(road->bbox);
    if (!boxProgress(road, 0.0))
        return 1;
    // Reports about every tenth of the junctions; the lower limit of 1 avoids a modulo by zero on
    // small roads.
    int kJ = road->nJuncs / 10 > 1 ? road->nJuncs / 10 : 1;
    int done = 0;
    for (int i = 0; i < road->juncCapacity && road->juncs; ++i) {
        tJunc *junc = road->juncs[i];
        if (!junc)
            continue;
        if (needsBoxes(road, junc->id, junc->boxes))
            junctionBoxes(road, junc);
        road->nBoxes += junc->nBoxes;
        growBox(road->bbox, junc->bbox, junc->bbox + 3);
        if (++done % kJ == 0 && !boxProgress(road, done * 20.0 / road->nJuncs))
            return 1;
    }
    int kL = road->nLinks / 10 > 1 ? road->nLinks / 10 : 1;
    done = 0;
    for (int i = 0; i < road->linkCapacity; ++i) {
        tLink *link = roadlib::linkAt(road, i);
        if (!link || !link->refLine)
            continue;
        if (needsBoxes(road, link->id, link->boxes))
            linkBoxes(road, link);
        road->nBoxes += link->nBoxes;
        growBox(road->bbox, link->bbox, link->bbox + 3);
        if (++done % kL == 0 && !boxProgress(road, 20.0 + done * 80.0 / road->nLinks))
            return 1;
    }
    return boxProgress(road, 100.0) ? 0 : 1;
}

void roadDeleteLookUpStruct(tRoad *road)
{
    if (!road)
        return;
    freeTree(road->lookupTree);
    road->lookupTree = nullptr;
}

// Run this after roadCreateBBList, whose road box becomes the root region. The leaves point into
// the box tables of links and junctions, so the tree must be built again once those tables change.
int roadCreateLockUpStruct(tRoad *road)
{
    if (!road)
        return -1;
    roadDeleteLookUpStruct(road);
    bool mode1 = roadMode1Active(road) != 0;
    std::vector<tRoadBox *> boxes;
    auto collect = [&](int id, tRoadBox *table, int count) {
        tRoadObj *obj = roadGetObjEntry(road, id);
        // In this mode only objects flagged for lookup or as new enter the tree. The new flag is
        // used up here, so a later build takes the object only if its lookup flag is set.
        if (mode1 && !(obj && (obj->flags & (ROAD_OBJF_LOOKUP | ROAD_OBJF_NEW))))
            return;
        if (obj)
            obj->flags &= ~static_cast<unsigned>(ROAD_OBJF_NEW);
        for (int i = 0; i < count; ++i)
            boxes.push_back(&table[i]);
    };
    for (int i = 0; i < road->juncCapacity && road->juncs; ++i)
        if (tJunc *junc = road->juncs[i])
            collect(junc->id, junc->boxes, junc->nBoxes);
    for (int i = 0; i < road->linkCapacity; ++i)
        if (tLink *link = roadlib::linkAt(road, i))
            collect(link->id, link->boxes, link->nBoxes);
    const Region r{road->bbox[0], road->bbox[1], road->bbox[3], road->bbox[4]};
    road->lookupTree = subdivide(r, boxes);
    return 0;
}

} // extern "C"
