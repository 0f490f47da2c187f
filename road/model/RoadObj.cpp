// RoadObj.cpp - the object-id registry: registration with requested or free ids, the id check
// every operation runs first, update marks that walk to the elements depending on a change, and
// the change marks a drawing client reads.
#include "RoadInternal.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int maxObjects = 2147483641; // the count may not reach 2147483642
// The table size is kept in an int, so growth in ensureCapacity is clamped to this value instead
// of doubling past the int range.
constexpr int maxCapacity = 2147483642;

// Gate for roadAddObject: a type that is neither listed here nor covered by the range and marker
// tests below is refused with -1. A new object type therefore has to be made known here before
// anything of that type can be registered.
bool knownType(int type)
{
    switch (type) {
    case ROAD_OBJ_JUNC:
    case ROAD_OBJ_JARM:
    case ROAD_OBJ_LINK:
    case ROAD_OBJ_REFLINE:
    case ROAD_OBJ_SEGMENT:
    case ROAD_OBJ_ZP_ELEV:
    case ROAD_OBJ_ZP_SLOPE:
    case ROAD_OBJ_ZP_CAMBER:
    case ROAD_OBJ_NODE1D:
    case ROAD_OBJ_NODE2D:
    case ROAD_OBJ_PATHNODE:
    case ROAD_OBJ_ARP:
    case ROAD_OBJ_LANESECTION:
    case ROAD_OBJ_LANE:
    case ROAD_OBJ_LATOFFSET:
    case ROAD_OBJ_AREA:
    case ROAD_OBJ_POLYGON: return true;
    default: break;
    }
    return roadIsBumpType(type) || roadIsMarkerType(type) || roadIsSensorObjType(type) ||
           (type >= ROAD_OBJ_ROUTE && type <= ROAD_OBJ_CONPATH);
}

bool isProfileType(int type)
{
    return type >= ROAD_OBJ_ZP_ELEV && type <= ROAD_OBJ_ZP_CAMBER;
}

bool isPathType(int type)
{
    return type >= ROAD_OBJ_LANEPATH && type <= ROAD_OBJ_CONPATH;
}

bool isPlacedType(int type)
{
    return roadIsBumpType(type) || roadIsMarkerType(type) || roadIsSensorObjType(type);
}

// Accepts any int as id: a null road, an id outside the table and an empty slot all give null. The
// update walk relies on this, since the ids stored in elements may be -1 or may belong to objects
// already deleted.
tRoadObj *entryOf(const tRoad *road, int id)
{
    if (!road || !road->objs || id < 0 || id >= road->objCapacity)
        return nullptr;
    return road->objs[id];
}

void markUpdate(tRoad *road, int id)
{
    if (tRoadObj *obj = entryOf(road, id))
        obj->flags |= ROAD_OBJF_UPDATE;
}

// The new bit is only added when isNew is set, and roadObjIdSetUpdate passes isNew to the first
// step of a walk alone. Objects reached later in that walk are marked as changed, not as new.
void setBits(tRoadObj *obj, int isNew)
{
    obj->flags |= isNew ? (ROAD_OBJF_UPDATE | ROAD_OBJF_BOXES | ROAD_OBJF_NEW) : (ROAD_OBJF_UPDATE | ROAD_OBJF_BOXES);
}

// A change makes the network unsaved; it stays valid only for routes and areas, whose
// changes the builder does not need to see.
void finishWalk(tRoad *road, const tRoadObj *obj)
{
    // The unsaved mark is set before the early returns, so changes to areas and routes still count
    // as unsaved even though they leave the valid field alone.
    road->state |= ROAD_STATE_DIRTY;
    if (obj->type == ROAD_OBJ_AREA)
        return;
    const tRoadObj *o = obj;
    // Looks at the object itself and up to three ancestors. A path whose parent is a route returns
    // at depth 1 and keeps the network valid; a lane below a section and a link finds no route and
    // clears it.
    for (int depth = 0; depth < 4 && o; ++depth, o = o->parent)
        if (o->type == ROAD_OBJ_ROUTE)
            return;
    road->valid = 0;
}

// Starts a complete walk for the junction at each end. A link that begins and ends at the same
// junction walks it twice, which does no harm because the marks are only ORed in.
void walkJunctionsAtEnds(tRoad *road, const tLink *link)
{
    if (tJunc *j = roadlib::juncAt(road, link->node0.juncIdx))
        roadObjIdSetUpdate(road, j->id, 0);
    if (tJunc *j = roadlib::juncAt(road, link->node1.juncIdx))
        roadObjIdSetUpdate(road, j->id, 0);
}

// Sets the bare mark instead of starting a walk. The step for a profile continues with the
// reference line, and the step for the line calls this function, so a walk from here would recurse
// without end.
void markProfiles(tRoad *road, const tLink *link)
{
    for (const tRoadZP &zp : link->zp)
        if (zp.id != -1)
            markUpdate(road, zp.id);
}

void markLanePath(tRoad *road, const tLane *lane)
{
    if (lane->lanePathId >= 0)
        roadLanePathSetUpdate(road, lane->lanePathId);
}

// Unlike the plain mark used for profiles, this starts a walk for each lane path, so the paths
// that join it or branch off it are marked as well. Lanes without a path hold a negative id and
// are skipped.
void walkLanePaths(tRoad *road, const tLaneSection *ls)
{
    for (int i = 0; i < ls->nLeft; ++i)
        if (ls->left[i] && ls->left[i]->lanePathId >= 0)
            roadObjIdSetUpdate(road, ls->left[i]->lanePathId, 0);
    for (int i = 0; i < ls->nRight; ++i)
        if (ls->right[i] && ls->right[i]->lanePathId >= 0)
            roadObjIdSetUpdate(road, ls->right[i]->lanePathId, 0);
}

// The lane section of a link at the end that meets the given arm.
const tLaneSection *laneSectionAtArm(const tLink *link, const tJunc *junc, const tJArm *arm)
{
    // Both the junction index and the arm slot have to match, because a link may have both ends at
    // the same junction and only the slot then tells the ends apart.
    if (link->node0.juncIdx == junc->idx && link->node0.armSlot == arm->slot) {
        const tLaneSection *found = link->firstLS;
        // Keeps the last section that starts before the junction entry. With sections starting at
        // 0, 5 and 20 and an entry at 12, the one at 5 is returned. The comparison is strict: with
        // the entry exactly at 5 the section from 0 is taken, as it is the one on the junction's
        // side. If none starts before the entry, the first section stands.
        for (const tLaneSection *ls = link->firstLS; ls; ls = ls->next)
            if (ls->start < link->node0.jEntryDist)
                found = ls;
        return found;
    }
    // At the far end the search runs backwards. With sections starting at 0, 40 and 90 and an
    // entry at 80, the one at 40 is returned. Here a start equal to the entry counts, because that
    // section is the one leading on to the junction.
    for (const tLaneSection *ls = link->lastLS; ls; ls = ls->prev)
        if (ls->start <= link->node1.jEntryDist)
            return ls;
    return link->firstLS;
}

// The -1 for an object without a parent is also the stop value of the update walk, so update steps
// can return this result directly.
int parentIdOf(const tRoadObj *obj)
{
    return obj->parent ? obj->parent->id : -1;
}

// One step of the update walk; returns the id to continue with, or -1 to stop.
int updateStep(tRoad *road, tRoadObj *obj, int isNew)
{
    int type = obj->type;
    // A junction ends the walk after passing the change to its own reference lines. Those lines
    // must not carry a link that ends at this junction: the step for a line walks the junctions at
    // its link's ends and would come straight back here.
    if (type == ROAD_OBJ_JUNC) {
        auto *junc = static_cast<tJunc *>(obj->data);
        // The loop runs over the capacity, not a count, because the array may have empty slots
        // between used ones.
        for (int i = 0; junc && i < junc->refLineCapacity && junc->refLines; ++i)
            if (junc->refLines[i])
                roadObjIdSetUpdate(road, junc->refLines[i]->id, 0);
        setBits(obj, isNew);
        finishWalk(road, obj);
        return -1;
    }
    // An arm marks itself, walks the lane paths of the link section that meets it, and then hands
    // over to its junction, whose step sets the unsaved mark and clears the valid field.
    if (type == ROAD_OBJ_JARM) {
        obj->flags |= ROAD_OBJF_UPDATE | ROAD_OBJF_BOXES;
        auto *arm = static_cast<tJArm *>(obj->data);
        auto *junc = obj->parent ? static_cast<tJunc *>(obj->parent->data) : nullptr;
        if (arm && junc)
            if (const tLink *link = roadlib::linkAt(road, arm->linkIdx))
                if (const tLaneSection *ls = laneSectionAtArm(link, junc, arm))
                    walkLanePaths(road, ls);
        return parentIdOf(obj);
    }
    // A link marks itself and its profiles and leaves the rest to its reference line, whose step
    // reaches the lane sections, the junctions at both ends and the state of the road.
    if (type == ROAD_OBJ_LINK) {
        auto *link = static_cast<tLink *>(obj->data);
        if (link)
            markProfiles(road, link);
        setBits(obj, isNew);
        return link && link->refLine ? link->refLine->id : -1;
    }
    if (type == ROAD_OBJ_REFLINE) {
        auto *line = static_cast<tRefLine *>(obj->data);
        if (line && line->link) {
            // Each section gets a walk of its own, which marks its lanes, its lane paths and the
            // objects placed along the line. The junctions are walked again below so that a link
            // without sections still reaches them.
            for (tLaneSection *ls = line->link->firstLS; ls; ls = ls->next)
                roadObjIdSetUpdate(road, ls->id, 0);
            walkJunctionsAtEnds(road, line->link);
            markProfiles(road, line->link);
        }
        // The parent is only flagged and the walk stops. Returning its id would loop forever when
        // the parent is a link, because the step for a link returns the id of this line.
        if (obj->parent)
            obj->parent->flags |= ROAD_OBJF_UPDATE;
        obj->flags |= ROAD_OBJF_UPDATE;
        finishWalk(road, obj);
        return -1;
    }
    // A changed segment can move whatever is placed along the line, so these objects are marked
    // before the walk goes on to the line itself.
    if (type == ROAD_OBJ_SEGMENT) {
        obj->flags |= ROAD_OBJF_UPDATE;
        if (obj->parent && obj->parent->type == ROAD_OBJ_REFLINE)
            roadReflineSOMBSetUpdate(road, static_cast<tRefLine *>(obj->parent->data));
        return parentIdOf(obj);
    }
    // A height or slope change concerns the junctions at both ends and the objects on the line.
    // Without a link as parent, only the profile itself is marked and the walk ends.
    if (isProfileType(type)) {
        tLink *link =
            obj->parent && obj->parent->type == ROAD_OBJ_LINK ? static_cast<tLink *>(obj->parent->data) : nullptr;
        if (link) {
            walkJunctionsAtEnds(road, link);
            roadReflineSOMBSetUpdate(road, link->refLine);
        }
        obj->flags |= ROAD_OBJF_UPDATE;
        return link && link->refLine ? link->refLine->id : -1;
    }
    if (type == ROAD_OBJ_NODE1D || type == ROAD_OBJ_NODE2D || type == ROAD_OBJ_ARP) {
        obj->flags |= ROAD_OBJF_UPDATE;
        finishWalk(road, obj);
        return -1;
    }
    if (type == ROAD_OBJ_PATHNODE) {
        obj->flags |= ROAD_OBJF_UPDATE;
        return parentIdOf(obj);
    }
    if (type == ROAD_OBJ_LANESECTION) {
        auto *ls = static_cast<tLaneSection *>(obj->data);
        if (ls) {
            // Side 0 is left and side 1 is right. The lanes are flagged directly rather than
            // walked, because the step for a lane returns its section's id and would lead back
            // into this loop.
            for (int side = 0; side < 2; ++side) {
                int n = side == 0 ? ls->nLeft : ls->nRight;
                tLane **lanes = side == 0 ? ls->left : ls->right;
                for (int i = 0; i < n && lanes; ++i) {
                    if (!lanes[i])
                        continue;
                    markUpdate(road, lanes[i]->id);
                    markLanePath(road, lanes[i]);
                }
            }
        }
        obj->flags |= ROAD_OBJF_UPDATE;
        // The link entry is flagged by hand for the same reason: a walk from the link goes to the
        // reference line, which walks each of its sections, this one included.
        if (tLink *link = ls ? roadlib::linkAt(road, ls->linkIdx) : nullptr) {
            walkJunctionsAtEnds(road, link);
            roadReflineSOMBSetUpdate(road, link->refLine);
            if (tRoadObj *linkObj = entryOf(road, link->id))
                linkObj->flags |= ROAD_OBJF_UPDATE | ROAD_OBJF_BOXES;
        }
        finishWalk(road, obj);
        return -1;
    }
    // These set no mark of their own here; the work is done by the parent. For a lane below a
    // section, the section's step marks all of its lanes, so changing one lane marks its
    // neighbours too.
    if (type == ROAD_OBJ_LANE || type == ROAD_OBJ_LATOFFSET)
        return parentIdOf(obj);
    // The walk continues with the grandparent. For an object placed on a reference line that is
    // the line's parent, normally the link, so the change spreads from there. With no grandparent
    // the road state is updated here instead.
    if (isPlacedType(type)) {
        obj->flags |= ROAD_OBJF_UPDATE;
        if (obj->parent && obj->parent->parent)
            return obj->parent->parent->id;
        finishWalk(road, obj);
        return -1;
    }
    if (type == ROAD_OBJ_ROUTE) {
        obj->flags |= ROAD_OBJF_UPDATE;
        road->state |= ROAD_STATE_DIRTY;
        return -1;
    }
    // The valid field is cleared directly. finishWalk would leave it alone if it found a route
    // among the ancestors, so a driving path below a route could not invalidate the network that
    // way.
    if (type == ROAD_OBJ_DRVPATH) {
        obj->flags |= ROAD_OBJF_UPDATE;
        road->state |= ROAD_STATE_DIRTY;
        road->valid = 0;
        return -1;
    }
    if (isPathType(type)) {
        // The paths that join it or branch off it, one step only.
        for (int which = 0; which < 2; ++which)
            if (const tRoadPathList *list = roadPathGetPathList(road, obj->id, which))
                for (int i = 0; i < list->count; ++i)
                    markUpdate(road, list->entries[i].pathId);
        obj->flags |= ROAD_OBJF_UPDATE;
        finishWalk(road, obj);
        return -1;
    }
    if (type == ROAD_OBJ_AREA)
        finishWalk(road, obj);
    return -1;
}

// Room for a new object: the table grows by doubling until it exceeds every index needed.
bool ensureCapacity(tRoad *road, long long needed)
{
    // Counted in long long because doubling an int above 1073741823 would overflow. An empty table
    // starts from 1, so needing index 1 gives 2 slots; a table of 16 that needs index 20 grows to
    // 32.
    long long cap = road->objCapacity > 0 ? road->objCapacity : 1;
    while (cap <= needed && cap < maxCapacity)
        cap = cap * 2 > maxCapacity ? maxCapacity : cap * 2;
    // Only true once the size limit has been reached: the index cannot be provided and the table
    // is left as it was.
    if (cap <= needed)
        return false;
    if (cap == road->objCapacity)
        return true;
    // The added slots have to be null, since entryOf and the search for free ids read a null slot
    // as empty. The table may move when it grows, so a pointer into road->objs must not be kept
    // across this call, while the tRoadObj pointers it holds remain good.
    auto *table = static_cast<tRoadObj **>(
        roadMemRecalloc(road->objs, road->objCapacity, static_cast<int>(cap), sizeof(tRoadObj *)));
    if (!table)
        return false;
    road->objs = table;
    road->objCapacity = static_cast<int>(cap);
    return true;
}

// Stores the child in the parent's table and records the slot in the child, which lets
// roadDeleteObject remove it without a search. On failure no slot is filled; the caller still owns
// the child and sets its parent pointer only after success.
bool addChild(tRoadObj *parent, tRoadObj *child)
{
    if (!parent->children) {
        parent->children = static_cast<tRoadObj **>(roadMemCalloc(2, sizeof(tRoadObj *)));
        if (!parent->children)
            return false;
        parent->childCapacity = 2;
    } else if (parent->nChildren >= parent->childCapacity) {
        // Checked before the capacity is doubled, so that the product cannot overflow an int.
        if (parent->childCapacity > INT32_MAX / 2)
            return false;
        auto *grown = static_cast<tRoadObj **>(
            roadMemRecalloc(parent->children, parent->childCapacity, parent->childCapacity * 2, sizeof(tRoadObj *)));
        if (!grown)
            return false;
        parent->children = grown;
        parent->childCapacity *= 2;
    }
    // The first empty slot; the slots below childFreeFrom are all taken, so a line with many
    // segments and nodes fills its table in linear time.
    for (int i = parent->childFreeFrom > 0 ? parent->childFreeFrom : 0; i < parent->childCapacity; ++i) {
        // Deleting a child leaves a gap that is filled here. With slots A, empty, C and
        // childFreeFrom at 1, the new child goes to slot 1 and the next search starts at 2. Code
        // that lists children must therefore run to childCapacity and skip nulls; nChildren is the
        // number of used slots, not the highest one.
        if (!parent->children[i]) {
            parent->children[i] = child;
            child->slotInParent = i;
            parent->childFreeFrom = i + 1;
            ++parent->nChildren;
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" {

// Relies on the bump types being consecutive values. A new bump type has to lie between these two
// to be recognised by adding, reading, changing and deleting.
int roadIsBumpType(int type)
{
    return type >= ROAD_OBJ_BUMP_BEAM && type <= ROAD_OBJ_BUMP_WAVE;
}

int roadIsMarkerType(int type)
{
    switch (type) {
    case ROAD_OBJ_MARKER_DRVSPEED:
    case ROAD_OBJ_MARKER_DRVSTOP:
    case ROAD_OBJ_MARKER_DRVPYLON:
    case ROAD_OBJ_MARKER_DMCMD:
    case ROAD_OBJ_MARKER_DMJUMP:
    case ROAD_OBJ_MARKER_DMTRIGGER:
    case ROAD_OBJ_MARKER_ENVWIND:
    case ROAD_OBJ_MARKER_USER: return 1;
    default: return 0;
    }
}

// Two separate ranges: a type whose value lies between the tunnel and the tree strip belongs to
// neither.
int roadIsSensorObjType(int type)
{
    return (type >= ROAD_OBJ_MOUNT && type <= ROAD_OBJ_TUNNEL) ||
           (type >= ROAD_OBJ_TREESTRIP && type <= ROAD_OBJ_GEOMETRY);
}

// Creates the entry and returns its id, or -1 on failure. The element behind data stays the
// caller's property: roadDeleteObject frees the entry but not the element.
int roadAddObject(tRoad *road, int parentId, int type, void *data, int requestedId)
{
    if (!road || !knownType(type))
        return -1;
    if (road->nObjs >= maxObjects)
        return -1;
    // A requested id that is too large is treated like a negative one, so the object gets a free
    // id instead of being refused.
    if (requestedId > maxObjects)
        requestedId = -1;
    // Works out the highest index the table must hold, in long long so that adding 1 cannot
    // overflow. With 10 objects, a highest used id of 9 and a requested id of 40, needed becomes
    // 41, and a table of 16 slots grows to 64.
    long long highest = road->maxUsedObjId > requestedId ? road->maxUsedObjId : requestedId;
    long long needed = road->nObjs + 1;
    if (highest + 1 > needed)
        needed = highest + 1;
    if (road->firstFreeObjId > needed)
        needed = road->firstFreeObjId;
    if (!ensureCapacity(road, needed))
        return -1;

    int id = -1;
    // A requested id is taken exactly or not at all. If its slot is occupied the call fails, and
    // the existing object is neither replaced nor changed.
    if (requestedId >= 0) {
        if (road->objs[requestedId])
            return -1;
        id = requestedId;
    } else {
        // The scan for an empty slot resumes where the last one ended: the slots between the first
        // free id and there are taken, so adding stays constant time on average.
        int from = road->firstFreeObjId > 0 ? road->firstFreeObjId : 0;
        if (road->freeScanFrom > from)
            from = road->freeScanFrom;
        for (int i = from; i < road->objCapacity; ++i) {
            if (!road->objs[i]) {
                id = i;
                break;
            }
        }
        // No slot is empty from the starting point on. After growing, the first added slot has the
        // index of the old capacity, and that becomes the id.
        if (id < 0) {
            int oldCapacity = road->objCapacity;
            if (!ensureCapacity(road, oldCapacity))
                return -1;
            id = oldCapacity;
        }
    }

    // The entry starts zeroed, which gives it no flags, no tag, no parent and no children, so only
    // the fields with other values are set below.
    auto *obj = static_cast<tRoadObj *>(roadMemCalloc(1, sizeof(tRoadObj)));
    if (!obj)
        return -1;
    obj->id = id;
    obj->type = type;
    obj->data = data;
    // A parent id that is negative, out of range or unused is not an error: the object is
    // registered without a parent.
    if (parentId >= 0 && parentId < road->objCapacity && road->objs[parentId]) {
        // The child is attached before the entry goes into the table, so a failure here only has
        // to free the entry; the table, the count and the scan position are still untouched.
        if (!addChild(road->objs[parentId], obj)) {
            free(obj);
            return -1;
        }
        obj->parent = road->objs[parentId];
    }
    road->objs[id] = obj;
    ++road->nObjs;
    // Only a searched id proves that the slots before it are taken. After a requested id of 50,
    // slot 3 may still be empty, and moving the start to 51 would hide it from later searches.
    if (requestedId < 0)
        road->freeScanFrom = id + 1;
    if (road->drawCtx)
        roadDrawAddObject(road, obj);
    // This mark only ever rises: deleting the highest object does not lower it. roadCheckObjId
    // rejects ids above it.
    if (id > road->maxUsedObjId)
        road->maxUsedObjId = id;
    return id;
}

// Frees the entry, its tag and its child table, but not the element in data. An unknown id is
// ignored. Children are not deleted; they remain registered without a parent.
void roadDeleteObject(tRoad *road, int id)
{
    tRoadObj *obj = entryOf(road, id);
    if (!obj)
        return;
    if (tRoadObj *parent = obj->parent) {
        const int slot = obj->slotInParent;
        // The slot is cleared only if it really holds this object, so a wrong slot number cannot
        // remove a sibling.
        if (slot >= 0 && slot < parent->childCapacity && parent->children[slot] == obj) {
            parent->children[slot] = nullptr;
            --parent->nChildren;
            // Keeps the rule addChild depends on, that no slot below childFreeFrom is empty.
            if (slot < parent->childFreeFrom)
                parent->childFreeFrom = slot;
        }
    }
    // Children that outlive their parent must not point at a freed entry.
    for (int i = 0; i < obj->childCapacity; ++i)
        if (obj->children[i])
            obj->children[i]->parent = nullptr;
    // The drawing side is told while the entry is still in the table and its memory is still
    // allocated.
    if (road->drawCtx)
        roadDrawDelObject(road, obj);
    road->objs[id] = nullptr;
    // Makes the id available again. If the scan stood at 30 and object 12 is deleted, the next
    // search starts at 12, unless firstFreeObjId is higher.
    if (id < road->freeScanFrom)
        road->freeScanFrom = id;
    free(obj->tag);
    free(obj->children);
    free(obj);
    --road->nObjs;
    road->state |= ROAD_STATE_DIRTY;
    road->valid = 0;
}

tRoadObj *roadGetObjEntry(const tRoad *road, int id)
{
    return entryOf(road, id);
}

// Returns the element, not the entry. When nothing is found, type is left unwritten, so a caller
// must test the result before using it.
void *roadGetObject(const tRoad *road, int id, int *type)
{
    tRoadObj *obj = entryOf(road, id);
    if (!obj)
        return nullptr;
    if (type)
        *type = obj->type;
    return obj->data;
}

void *roadGetParentObject(const tRoad *road, int id, int *type)
{
    tRoadObj *obj = entryOf(road, id);
    if (!obj || !obj->parent)
        return nullptr;
    if (type)
        *type = obj->parent->type;
    return obj->parent->data;
}

// The silent test: it writes no message and does not look at the element behind the entry, which
// roadCheckObjId does.
int roadIsValidObjId(const tRoad *road, int id)
{
    if (!road || road->nObjs <= 0 || id < 0 || id >= road->objCapacity)
        return 0;
    return road->objs[id] ? 1 : 0;
}

// Returns 0 for a usable object. Its codes are -5 without a road, -7 for a bad id, -1 for a wrong
// type or missing element, -12 for links, -13 for junctions and arms, and -14 for segments. An
// expectedType of -1 accepts every type that passes the later tests.
int roadCheckObjId(tRoad *road, const char *context, int id, int expectedType)
{
    if (!road)
        return -5;
    // A null context asks for a check without messages: the code is returned as it is and
    // roadErrMsg is not called.
    auto fail = [&](int code, auto... args) { return context ? roadErrMsg(road, code, args...) : code; };
    if (id < 0 || id >= road->objCapacity || id > road->maxUsedObjId || !road->objs[id])
        return fail(-7, "%s: invalid object id '%d'", context, id);
    tRoadObj *obj = road->objs[id];
    if (expectedType != -1 && expectedType != obj->type)
        return fail(-1, "%s: invalid object type (got '%d' expected '%d')", context, obj->type, expectedType);
    // Has to come before the tests below, which cast this pointer and read through it.
    if (!obj->data)
        return fail(-1, "%s: empty object", context);

    // A filled slot is not enough for junctions, arms and links. The road's own arrays must also
    // lead back to the very same element, which catches an entry whose element has been dropped
    // from the network.
    int type = obj->type;
    if (type == ROAD_OBJ_JUNC) {
        auto *junc = static_cast<tJunc *>(obj->data);
        if (roadlib::juncAt(road, junc->idx) != junc)
            return fail(-13, "%s: junction '%d' seems not to exist", context, junc->idx);
        return 0;
    }
    if (type == ROAD_OBJ_JARM) {
        auto *arm = static_cast<tJArm *>(obj->data);
        tJunc *junc =
            obj->parent && obj->parent->type == ROAD_OBJ_JUNC ? static_cast<tJunc *>(obj->parent->data) : nullptr;
        bool ok = junc && roadlib::juncAt(road, junc->idx) == junc && junc->arms && arm->slot >= 0 &&
                  arm->slot < junc->armCapacity && junc->arms[arm->slot] == arm;
        if (!ok)
            return fail(-13, "%s: junction '%d' seems not to exist", context, junc ? junc->idx : -1);
        return 0;
    }
    if (type == ROAD_OBJ_LINK) {
        auto *link = static_cast<tLink *>(obj->data);
        if (roadlib::linkAt(road, link->idx) != link)
            return fail(-12, "%s: link '%d' seems not to exist", context, link->idx);
        return 0;
    }
    if (type == ROAD_OBJ_SEGMENT) {
        tRoadObj *parent = obj->parent;
        if (!parent || !parent->data || parent->type != ROAD_OBJ_REFLINE)
            return fail(-14, "%s: invalid parent object", context);
        auto *line = static_cast<tRefLine *>(parent->data);
        auto *seg = static_cast<tRefLineSeg *>(obj->data);
        if (!line->segs || line->nSegs <= 0 || line->segCapacity <= seg->slot)
            return fail(-14, "%s: parent object error", context);
        return 0;
    }
    // For these types there is no array to compare with here, so a registered entry with an
    // element is accepted.
    if (type == ROAD_OBJ_REFLINE || isProfileType(type) || type == ROAD_OBJ_NODE1D || type == ROAD_OBJ_NODE2D ||
        type == ROAD_OBJ_PATHNODE || type == ROAD_OBJ_ARP ||
        (type >= ROAD_OBJ_LANESECTION && type <= ROAD_OBJ_LATOFFSET) || isPlacedType(type) ||
        (type >= ROAD_OBJ_ROUTE && type <= ROAD_OBJ_CONPATH))
        return 0;
    if (type == -1)
        return fail(-1, "%s: unable to get type for object '%d'", context, id);
    return fail(-1, "%s: unknown type '%d' for object '%d'", context, type, id);
}

int roadChangeObjId(tRoad *, int, int)
{
    return -7;
}

// Ids below the given one are then handed out only on request. With 1000, the next searched id is
// 1000 or higher, and the next add grows the table beyond that index. The scan position is reset
// too, so a lower start makes earlier gaps visible again.
void roadSetFirstFreeObjectId(tRoad *road, int id)
{
    if (road) {
        road->firstFreeObjId = id;
        road->freeScanFrom = id;
    }
}

// Follows the chain of ids returned by updateStep until one is negative or has no entry. An arm,
// for example, leads to its junction and stops there. Steps call this function again for side
// branches, so a new step must never return or walk to an object whose own walk comes back to it.
int roadObjIdSetUpdate(tRoad *road, int id, int isNew)
{
    if (!road || id == -1)
        return 0;
    int current = id;
    int flagNew = isNew;
    while (tRoadObj *obj = entryOf(road, current)) {
        current = updateStep(road, obj, flagNew);
        flagNew = 0;
        if (current < 0)
            break;
    }
    return 0;
}

// Returns the flag bit itself, so test the result for nonzero and do not compare it with 1.
int roadObjectNeedsUpdate(const tRoadObj *obj)
{
    return obj ? static_cast<int>(obj->flags & ROAD_OBJF_UPDATE) : 0;
}

// Swaps the update mark for the change marks of the object's type, which roadObjectNeedsDraw reads
// and roadObjectDrawn clears. Some types pass marks on to the line or link above them.
int roadObjectUpdated(tRoad *road, tRoadObj *obj)
{
    if (!obj)
        return -1;
    obj->flags &= ~static_cast<unsigned>(ROAD_OBJF_UPDATE);
    int type = obj->type;
    // The type is tested because a reference line may have another parent, such as a junction,
    // which must not get the marks of a link.
    auto markLinkParent = [](tRoadObj *o) {
        if (o && o->type == ROAD_OBJ_LINK)
            o->flags |= 0x5f800u;
    };
    if (type == ROAD_OBJ_JUNC || type == ROAD_OBJ_JARM) {
        obj->flags |= 0x1800u;
    } else if (type == ROAD_OBJ_LINK || type == ROAD_OBJ_LATOFFSET) {
        // This value has bits 11 to 16 and 18, so it includes the 0x1800 set for junctions, the
        // 0x2000 for sections and lanes and the 0x1c000 for a line with a changed segment.
        obj->flags |= 0x5f800u;
    } else if (type == ROAD_OBJ_REFLINE) {
        obj->flags |= 0x1c010u;
        markLinkParent(obj->parent);
    } else if (type == ROAD_OBJ_SEGMENT) {
        obj->flags |= 0x4000u;
        if (obj->parent) {
            obj->parent->flags |= 0x1c000u;
            markLinkParent(obj->parent->parent);
        }
    } else if (isProfileType(type) || type == ROAD_OBJ_NODE1D || type == ROAD_OBJ_NODE2D || type == ROAD_OBJ_ARP) {
        obj->flags |= 0x400u;
    } else if (type == ROAD_OBJ_LANESECTION) {
        obj->flags |= 0x2000u;
        auto *ls = static_cast<tLaneSection *>(obj->data);
        tLink *link = ls ? roadlib::linkAt(road, ls->linkIdx) : nullptr;
        // The section stores only a link index, so the line's entry is found through the link. The
        // line gets 0x10, a bit that its own branch above sets as well.
        if (link && link->refLine)
            if (tRoadObj *lineObj = entryOf(road, link->refLine->id))
                lineObj->flags |= 0x10u;
    } else if (type == ROAD_OBJ_LANE) {
        obj->flags |= 0x2000u;
    } else if (isPlacedType(type)) {
        obj->flags |= 0xf00400u;
    } else if (type == ROAD_OBJ_ROUTE) {
        obj->flags |= 0xe000000u;
    } else if (type >= ROAD_OBJ_DRVPATH && type <= ROAD_OBJ_CONPATH) {
        obj->flags |= 0x20000000u;
    } else if (type == ROAD_OBJ_AREA) {
        obj->flags |= 0x40000000u;
    } else {
        return -1;
    }
    return 0;
}

// Returns the marks shared with the mask, not just yes or no. With flags 0x1c010 and mask 0x4010
// the result is 0x4010.
unsigned roadObjectNeedsDraw(const tRoadObj *obj, unsigned mask)
{
    return obj ? obj->flags & mask : 0;
}

// Clears only the given bits, so 0x1c010 with mask 0x4010 leaves 0x18000 for other readers. The
// update mark lives in the same word, so a mask must not include it by accident.
int roadObjectDrawn(tRoadObj *obj, unsigned mask)
{
    if (!obj)
        return -1;
    obj->flags &= ~mask;
    return 0;
}

// Marks the objects placed along the line without walking them. A walk from such an object goes up
// to the link and from there back to the sections, whose step calls this function.
void roadReflineSOMBSetUpdate(tRoad *road, tRefLine *line)
{
    if (!road || !line || !line->items)
        return;
    for (int kind = 0; kind < ROAD_N_ITEMLISTS; ++kind) {
        const tRoadItemList &list = line->items[kind];
        for (int i = 0; i < list.count; ++i)
            if (list.items[i])
                markUpdate(road, list.items[i]->objId);
    }
}

// Finds the entry that will hold a placed item, either a reference line or a mount, from the
// parent the caller named. Null means this parent cannot carry the item. If the parent was a lane
// section or a lane, attachId receives its id, so the closer tie is not lost when the line takes
// its place.
tRoadObj *roadSOMBGetParentObject(tRoad *road, int itemType, tRoadObj *parent, int *attachId)
{
    // Reset first, so that each return path leaves a defined value behind.
    if (attachId)
        *attachId = -1;
    if (!road || !parent)
        return nullptr;
    // Signs and lights hang on a mount only; naming a link or a line as their parent gives null.
    if (itemType == ROAD_OBJ_TRFSIGN || itemType == ROAD_OBJ_TRFLIGHT)
        return parent->type == ROAD_OBJ_MOUNT ? parent : nullptr;
    auto lineOfLink = [&](const tLink *link) -> tRoadObj * {
        return link && link->refLine ? entryOf(road, link->refLine->id) : nullptr;
    };
    switch (parent->type) {
    case ROAD_OBJ_LINK: return lineOfLink(static_cast<tLink *>(parent->data));
    case ROAD_OBJ_REFLINE:
    case ROAD_OBJ_MOUNT: return parent;
    // A lane section accepts only barriers and road markings, while a lane below accepts any type
    // that got past the sign and light test.
    case ROAD_OBJ_LANESECTION: {
        if (itemType != ROAD_OBJ_TRFBARRIER && itemType != ROAD_OBJ_ROADMARKING)
            return nullptr;
        auto *ls = static_cast<tLaneSection *>(parent->data);
        tRoadObj *line = ls ? lineOfLink(roadlib::linkAt(road, ls->linkIdx)) : nullptr;
        if (line && attachId)
            *attachId = parent->id;
        return line;
    }
    case ROAD_OBJ_LANE: {
        tRoadObj *lsObj = parent->parent;
        auto *ls = lsObj ? static_cast<tLaneSection *>(lsObj->data) : nullptr;
        tRoadObj *line = ls ? lineOfLink(roadlib::linkAt(road, ls->linkIdx)) : nullptr;
        if (line && attachId)
            *attachId = parent->id;
        return line;
    }
    default: return nullptr;
    }
}

// The result points into the line's own array, so the caller must not free it. Objects other than
// reference lines have no lists and give null.
tRoadItemList *roadObjectGetItemList(const tRoadObj *obj, int kind)
{
    if (!obj || obj->type != ROAD_OBJ_REFLINE || kind < 0 || kind >= ROAD_N_ITEMLISTS)
        return nullptr;
    auto *line = static_cast<tRefLine *>(obj->data);
    return line && line->items ? &line->items[kind] : nullptr;
}

} // extern "C"
