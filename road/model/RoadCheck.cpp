// RoadCheck.cpp - the integrity check of a road network: every table, ring, chain, list and
// back-pointer of the records is walked and compared with what the others say about it. Builds
// with VQ_ROAD_INTEGRITY_CHECK run it after every builder finish; the road tests and fuzz targets
// use it as their oracle. It reads only, so it may run on any network at any time; what the
// builder derives (lane section extents, segment starts, combs, boxes, totals) is checked only
// while the network is valid, that is finished and unchanged since.
#include "RoadInternal.h"
#include "RoadSensorObjInternal.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <type_traits>
#include <unordered_set>

namespace {

constexpr double eps = 1e-9;
constexpr size_t maxProblems = 64; // a broken table would otherwise report every entry

// Tolerance of lengths summed along a line: the builder adds them up piece by piece.
double sumTol(double length)
{
    // The tolerance grows with the length but has a floor: a line of 5000 is compared to within
    // 0.005, one of 0.5 to within 0.000001.
    return 1e-6 * std::fmax(1.0, std::fabs(length));
}

// Declared ahead because slotTable takes a Checker. The body of slotTable stands after the struct,
// since it calls fail and needs the complete type.
struct Checker;

// rec stands in its slot of a table of that capacity.
template <class Rec> bool inSlot(Rec *const *table, int capacity, int slot, const Rec *rec)
{
    // The range is tested before the table is read, so a slot number from a damaged record cannot
    // index outside it. The record is compared by address and not read.
    return table && slot >= 0 && slot < capacity && table[slot] == rec;
}

// A table of records by slot: present where its capacity says, each record checked with its slot,
// and the count the road keeps equal to the records held.
template <class Rec, class Each>
void slotTable(Checker &c, Rec *const *table, int capacity, int count, const char *what, Each each);

// Collects what it finds instead of stopping at the first problem. A method returns early where
// going on would walk a table or chain just found broken; otherwise it reports and continues, so
// one fault may show up in several messages.
struct Checker {
    const tRoad *road;
    // Taken from the road's valid flag when the check starts. Without it, values left over from
    // before a change would be reported as errors.
    bool derived; // the builder's derived state is current
    std::vector<std::string> problems;

    // Adds one message and lets the caller go on. The format is argument 2 for the printf
    // attribute because the implicit this is argument 1.
    void fail(const char *fmt, ...) ROAD_PRINTF(2, 3)
    {
        // Past the limit messages are dropped, though the walks continue; a result of 64 problems
        // may therefore stand for more.
        if (problems.size() >= maxProblems)
            return;
        // A message that does not fit is cut by vsnprintf to 319 characters and the terminating
        // zero.
        char text[320];
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(text, sizeof(text), fmt, ap);
        va_end(ap);
        problems.emplace_back(text);
    }

    const tRoadObj *entry(int id) const { return roadGetObjEntry(road, id); }

    // The registry holds id as an object of the type with the record and, when given, the parent.
    void registered(int id, int type, const void *data, const char *what, int parentId = -2)
    {
        // The id is looked up first, as the comparisons below need an entry. Type, record and
        // parent are then tested independently, so an entry wrong in two respects gives two
        // messages.
        const tRoadObj *obj = entry(id);
        if (!obj) {
            fail("%s: object id %d is not registered", what, id);
            return;
        }
        if (obj->type != type)
            fail("%s: object %d has type %d, expected %d", what, id, obj->type, type);
        if (obj->data != data)
            fail("%s: object %d points at another record", what, id);
        // The default -2 leaves the parent untested, while -1 demands that the object has none.
        // Links, junctions and routes are passed with -1, a lane with the id of its lane section.
        if (parentId != -2 && (obj->parent ? obj->parent->id : -1) != parentId)
            fail("%s: object %d has parent %d, expected %d", what, id, obj->parent ? obj->parent->id : -1, parentId);
    }

    // Walks the registry by id and tests three relations: slot and id, parent and child in both
    // directions, and entry and record. The other methods start from the tables and chains and
    // look up the registry, so the two walks together find a missing entry as well as a stale one.
    void registry();
    void recordOf(const tRoadObj *obj);
    void list(const tRoadList &l, int type, const char *what, int ownerId);
    void junctions();
    void junction(const tJunc *junc, int idx);
    void links();
    void link(const tLink *link, int idx);
    void linkEnd(const tLink *link, const tLinkNode &node, int end);
    void laneSections(const tLink *link);
    void lanes(const tLaneSection *ls, int side);
    // Called for the line of a link and for the lines of a junction. It expects that its caller
    // has tested the registration of the line itself.
    void refLine(const tRefLine *line);
    void itemLists(const tRefLine *line);
    void comb(const tRoadCombTooth *teeth, int count, const tRefLine *line, int kind, const char *what);
    void routes();
    void route(const tRoadRoute *route, int slot);
    void paths();
    // Runs only for a valid network. It adds up the boxes and lengths of the elements and compares
    // them with the road's totals, then walks the lookup tree and looks for its boxes among those
    // of the elements.
    void boxes();
};

template <class Rec, class Each>
void slotTable(Checker &c, Rec *const *table, int capacity, int count, const char *what, Each each)
{
    // A capacity of zero with a null table is a proper empty table. A positive capacity without
    // one ends the check of this table, as there is nothing to walk.
    if (capacity < 0 || (capacity > 0 && !table)) {
        c.fail("%s: capacity %d without a table", what, capacity);
        return;
    }
    // Counted anew from the slots, so that a count kept wrong by an insertion or removal shows: 3
    // counted with 2 slots filled is reported.
    int held = 0;
    for (int i = 0; i < capacity; ++i)
        if (const Rec *rec = table[i]) {
            ++held;
            each(rec, i);
        }
    if (held != count)
        c.fail("%s: %d counted, %d held", what, count, held);
}

// ---- registry --------------------------------------------------------------------------------

void Checker::registry()
{
    if (road->objCapacity < 0 || (road->objCapacity > 0 && !road->objs)) {
        fail("registry: capacity %d without a table", road->objCapacity);
        return;
    }
    int count = 0;
    // The id is the index into the table, which is why the slot number is compared with the id the
    // object carries.
    for (int id = 0; id < road->objCapacity; ++id) {
        const tRoadObj *obj = road->objs[id];
        if (!obj)
            continue;
        ++count;
        if (obj->id != id)
            fail("registry: slot %d holds object %d", id, obj->id);
        // maxUsedObjId is an upper bound: it may lie above the ids present, but no registered id
        // may exceed it.
        if (id > road->maxUsedObjId)
            fail("registry: object %d above the highest used id %d", id, road->maxUsedObjId);
        if (!obj->data)
            fail("registry: object %d (type %d) has no record", id, obj->type);
        if (const tRoadObj *parent = obj->parent) {
            // The parent must itself be the object registered under its id. Only then is its child
            // table consulted.
            if (entry(parent->id) != parent) {
                fail("registry: parent of object %d is not registered", id);
            } else {
                // The child remembers its place in the parent's table, so one lookup is enough.
                // The slot must lie within the capacity and hold this very object.
                const int slot = obj->slotInParent;
                const bool listed =
                    parent->children && slot >= 0 && slot < parent->childCapacity && parent->children[slot] == obj;
                if (!listed)
                    fail("registry: object %d is missing from the children of its parent %d", id, parent->id);
            }
        }
        int children = 0;
        // The opposite direction: what the parent lists must name it as parent. A child moved to
        // another parent without leaving its old slot is found here.
        for (int i = 0; i < obj->childCapacity && obj->children; ++i) {
            const tRoadObj *child = obj->children[i];
            if (!child) {
                // childFreeFrom says that the slots below it are filled. With a value of 3, an
                // empty slot 1 is reported, while an empty slot 5 is allowed.
                if (i < obj->childFreeFrom)
                    fail("registry: object %d has an empty child slot %d below its first free %d", id, i,
                         obj->childFreeFrom);
                continue;
            }
            ++children;
            if (child->parent != obj)
                fail("registry: child %d of object %d names another parent", child->id, id);
            if (entry(child->id) != child)
                fail("registry: child of object %d is not registered", id);
        }
        if (children != obj->nChildren)
            fail("registry: object %d counts %d children, holds %d", id, obj->nChildren, children);
        if (obj->data)
            recordOf(obj);
    }
    // Compared after the walk, since count is the number of filled slots found and nObjs the
    // number the road keeps.
    if (count != road->nObjs)
        fail("registry: %d objects counted, %d registered", road->nObjs, count);
}

// The record's own id and table place agree with its registry entry.
void Checker::recordOf(const tRoadObj *obj)
{
    const int id = obj->id, type = obj->type;
    const tRoadObj *parent = obj->parent;
    // Compares the id stored in the record with that of the registry entry; the name given is just
    // for the message.
    auto ownId = [&](int recorded, const char *what) {
        if (recorded != id)
            fail("registry: %s object %d carries id %d", what, id, recorded);
    };
    // The record of the parent when it has that type.
    auto parentOf = [&](int parentType) { return parent && parent->type == parentType ? parent->data : nullptr; };
    // The type tells which record data points at, so each cast below rests on it. Where a record
    // has a place in a table or a parent, that place must lead back to the same address.
    switch (type) {
    case ROAD_OBJ_JUNC: {
        auto *junc = static_cast<const tJunc *>(obj->data);
        ownId(junc->id, "junction");
        if (roadlib::juncAt(road, junc->idx) != junc)
            fail("registry: junction %d is not in its table slot %d", id, junc->idx);
        return;
    }
    case ROAD_OBJ_JARM: {
        auto *arm = static_cast<const tJArm *>(obj->data);
        ownId(arm->id, "arm");
        auto *junc = static_cast<const tJunc *>(parentOf(ROAD_OBJ_JUNC));
        // parentOf gives null for a missing parent or one of another type, and both cases are
        // reported here as a missing arm slot.
        if (!junc || !inSlot(junc->arms, junc->armCapacity, arm->slot, arm))
            fail("registry: arm %d is not in the slot table of its junction", id);
        return;
    }
    case ROAD_OBJ_LINK: {
        auto *link = static_cast<const tLink *>(obj->data);
        ownId(link->id, "link");
        if (roadlib::linkAt(road, link->idx) != link)
            fail("registry: link %d is not in its table slot %d", id, link->idx);
        return;
    }
    case ROAD_OBJ_REFLINE: {
        auto *line = static_cast<const tRefLine *>(obj->data);
        ownId(line->id, "reference line");
        auto *link = static_cast<const tLink *>(parentOf(ROAD_OBJ_LINK));
        auto *junc = static_cast<const tJunc *>(parentOf(ROAD_OBJ_JUNC));
        // A line has one of two owners. Under a link, both must point at each other; under a
        // junction, the line must have no link and must stand in the slot it names. A parent of
        // any other type leaves both pointers null, which fails as well.
        bool owned = link ? line->link == link && link->refLine == line
                          : junc && !line->link && inSlot(junc->refLines, junc->refLineCapacity, line->slot, line);
        if (!owned)
            fail("registry: reference line %d is not held by its parent", id);
        return;
    }
    case ROAD_OBJ_SEGMENT: {
        auto *seg = static_cast<const tRefLineSeg *>(obj->data);
        ownId(seg->id, "segment");
        auto *line = static_cast<const tRefLine *>(parentOf(ROAD_OBJ_REFLINE));
        if (!line || !inSlot(line->segs, line->segCapacity, seg->slot, seg))
            fail("registry: segment %d is not in the slot table of its reference line", id);
        return;
    }
    case ROAD_OBJ_ZP_ELEV:
    case ROAD_OBJ_ZP_SLOPE:
    case ROAD_OBJ_ZP_CAMBER: {
        auto *zp = static_cast<const tRoadZP *>(obj->data);
        ownId(zp->id, "profile");
        auto *link = static_cast<const tLink *>(parentOf(ROAD_OBJ_LINK));
        // The profiles are embedded in the link, so the address itself is compared. The index is
        // the distance of the type from ROAD_OBJ_ZP_ELEV, which needs the three profile types to
        // be consecutive and in the order of the zp array.
        if (!link || zp != &link->zp[type - ROAD_OBJ_ZP_ELEV])
            fail("registry: profile %d is not the profile of its link", id);
        return;
    }
    case ROAD_OBJ_NODE1D:
    case ROAD_OBJ_NODE2D:
    // For list elements just the id is compared at this point. Their parent and record are tested
    // from the other side, when the list that holds them is walked.
    case ROAD_OBJ_PATHNODE: ownId(static_cast<const tRoadListElem *>(obj->data)->id, "list element"); return;
    case ROAD_OBJ_ARP: ownId(static_cast<const tARP *>(obj->data)->id, "reference point"); return;
    case ROAD_OBJ_LANESECTION: {
        auto *ls = static_cast<const tLaneSection *>(obj->data);
        ownId(ls->id, "lane section");
        auto *link = static_cast<const tLink *>(parentOf(ROAD_OBJ_LINK));
        if (!link || !inSlot(link->ls, link->lsCapacity, ls->slot, ls))
            fail("registry: lane section %d is not in the table of its link", id);
        return;
    }
    case ROAD_OBJ_LANE: {
        auto *lane = static_cast<const tLane *>(obj->data);
        ownId(lane->id, "lane");
        // The lane stores its lane section by id, so the ids are compared instead of the pointers.
        // Its index and side are tested when the lanes of the section are walked.
        if (!parent || lane->lsId != parent->id)
            fail("registry: lane %d names lane section %d, its parent is %d", id, lane->lsId, parent ? parent->id : -1);
        return;
    }
    case ROAD_OBJ_LATOFFSET: ownId(static_cast<const tLatOffset *>(obj->data)->id, "lateral offset"); return;
    case ROAD_OBJ_ROUTE: {
        auto *route = static_cast<const tRoadRoute *>(obj->data);
        ownId(route->id, "route");
        // The table slot of a route is kept in routeId, which is a different number from the
        // object id in the registry.
        if (!inSlot(road->routes, road->routeCapacity, route->routeId, route))
            fail("registry: route %d is not in its table slot %d", id, route->routeId);
        return;
    }
    case ROAD_OBJ_DRVPATH: {
        auto *drv = static_cast<const tDrvPath *>(obj->data);
        ownId(drv->id, "driving path");
        auto *route = static_cast<const tRoadRoute *>(parentOf(ROAD_OBJ_ROUTE));
        // A route has a single driving path, reached through a pointer and not through a slot
        // table.
        if (!route || route->drvPath != drv)
            fail("registry: driving path %d is not the driving path of its route", id);
        return;
    }
    case ROAD_OBJ_LANEPATH: ownId(static_cast<const tLanePath *>(obj->data)->id, "lane path"); return;
    case ROAD_OBJ_USERPATH: ownId(static_cast<const tUserPath *>(obj->data)->id, "user path"); return;
    case ROAD_OBJ_CONPATH: ownId(static_cast<const tConPath *>(obj->data)->id, "connection path"); return;
    case ROAD_OBJ_AREA: ownId(static_cast<const tRoadArea *>(obj->data)->id, "area"); return;
    default: break;
    }
    // Bumps, markers and sensor objects cover many types and are recognised by predicates instead
    // of cases. Their records are read through the common item head, so the head must be at the
    // start of each of them. A type matching none of these passes without a test.
    if (roadIsBumpType(type) || roadIsMarkerType(type) || roadIsSensorObjType(type))
        ownId(static_cast<const tRoadItemHead *>(obj->data)->objId, "placed");
}

// ---- element lists ---------------------------------------------------------------------------

// An s-sorted element list: its counts, the order of its keys, each element's end and length,
// and the registration of its elements when the list's type registers them.
void Checker::list(const tRoadList &l, int type, const char *what, int ownerId)
{
    // A wrong type is reported, but the walk goes on with the type the list itself carries, which
    // selects the rules applied below.
    if (l.type != type)
        fail("%s of object %d: list type %d, expected %d", what, ownerId, l.type, type);
    // The elements are read only if the count fits the capacity and an array exists; otherwise the
    // check of this list ends.
    if (l.count < 0 || l.count > l.capacity || (l.count > 0 && !l.elems)) {
        fail("%s of object %d: count %d, capacity %d", what, ownerId, l.count, l.capacity);
        return;
    }
    // Zero means that lists of this type do not register their elements.
    const int objType = roadlib::objectTypeOfList(l.type);
    // Route sections are appended end to end (the route check compares them), and a link whose
    // junction entries overlap, which the builder reports, gives a section of negative length.
    // Every other list inserts by s and replaces an element at an equal s.
    const bool sorted = l.type != ROAD_LIST_ROUTESECTION;
    for (int i = 0; i < l.count; ++i) {
        const tRoadListElem *e = l.elems[i];
        if (!e) {
            fail("%s of object %d: element %d is missing", what, ownerId, i);
            return;
        }
        // A NaN or infinite position would make the comparisons below meaningless, so it gets its
        // own message.
        if (!std::isfinite(e->s))
            fail("%s of object %d: element %d at s %g", what, ownerId, i, e->s);
        if (i > 0) {
            const tRoadListElem *p = l.elems[i - 1];
            // Strictly ascending: two elements at the same s are reported. The negated form also
            // catches a NaN, for which a plain less-or-equal test would be false.
            if (sorted && !(e->s > p->s))
                fail("%s of object %d: element %d at s %.9g does not follow %.9g", what, ownerId, i, e->s, p->s);
            // Compared without a tolerance: the end must be the very value at which the successor
            // starts, and the length their difference. For elements at 0, 40 and 100 the first
            // must end at 40 with length 40, the second at 100 with length 60.
            if (p->sEnd != e->s || p->len != p->sEnd - p->s)
                fail("%s of object %d: element %d ends at %.9g (length %.9g), its successor starts at %.9g", what,
                     ownerId, i - 1, p->sEnd, p->len, e->s);
        }
        // A list with a parentId other than -1 has its elements in the registry under that parent.
        // A list without one, or of a type that registers nothing, must have elements carrying id
        // -1.
        if (objType && l.parentId != -1)
            registered(e->id, objType, e, what, l.parentId);
        else if (e->id != -1)
            fail("%s of object %d: unregistered element %d carries id %d", what, ownerId, i, e->id);
    }
    if (l.count > 0 && l.type != ROAD_LIST_ROUTESECTION) {
        // The last 1D node ends where its owner's length says: a lone node is given the owner's
        // length as its end (also one that lies beyond it), and keeps it when nodes are added
        // before it.
        const tRoadListElem *last = l.elems[l.count - 1];
        bool ownersEnd = l.type == ROAD_LIST_NODE1D;
        // The last 1D node may end anywhere as long as its length agrees with that end. In the
        // other lists the last element marks a mere position, so it must end where it starts and
        // have length 0.
        if (ownersEnd ? last->len != last->sEnd - last->s : (last->sEnd != last->s || last->len != 0.0))
            fail("%s of object %d: last element ends at %.9g (length %.9g), starts at %.9g", what, ownerId, last->sEnd,
                 last->len, last->s);
    }
}

// ---- junctions -------------------------------------------------------------------------------

void Checker::junctions()
{
    slotTable(*this, road->juncs, road->juncCapacity, road->nJuncs, "junctions",
              [&](const tJunc *junc, int i) { junction(junc, i); });
}

// Tests the arms first as a slot table and then as a ring, next the links on the arms, and finally
// the reference lines with their combs. The ring test relies on the slot table having been found
// usable.
void Checker::junction(const tJunc *junc, int idx)
{
    const int id = junc->id;
    if (junc->idx != idx)
        fail("junction %d: in table slot %d, says %d", id, idx, junc->idx);
    registered(id, ROAD_OBJ_JUNC, junc, "junction", -1);
    // Besides the table itself, the number of arms is limited by ROAD_MAX_JARMS. A violation ends
    // the check of this junction, because the loops below index the arm table.
    if (junc->nArms < 0 || junc->nArms > ROAD_MAX_JARMS || junc->nArms > junc->armCapacity ||
        (junc->armCapacity > 0 && !junc->arms)) {
        fail("junction %d: %d arms, slot table of %d", id, junc->nArms, junc->armCapacity);
        return;
    }
    // Slot table: each arm in the slot it names, registered under the junction.
    slotTable(*this, junc->arms, junc->armCapacity, junc->nArms, ("junction " + std::to_string(id) + " arms").c_str(),
              [&](const tJArm *arm, int s) {
                  if (arm->slot != s)
                      fail("junction %d: arm %d in slot %d names slot %d", id, arm->id, s, arm->slot);
                  registered(arm->id, ROAD_OBJ_JARM, arm, "junction arm", id);
                  // The range is half open: 0 is accepted and 360 is not. The negation makes a NaN
                  // fail too.
                  if (!(arm->angle >= 0.0 && arm->angle < 360.0))
                      fail("junction %d: arm %d at angle %g", id, arm->id, arm->angle);
              });

    // Ring: closed after exactly nArms steps, both directions agree, every arm once and from the
    // slot table, ascending angles from the first arm to the last.
    if (junc->nArms == 0) {
        // A junction without arms must have dropped its ring and main arm pointers, or they would
        // still lead to arms that are gone.
        if (junc->firstArm || junc->lastArm || junc->mainArm1 || junc->mainArm2)
            fail("junction %d: no arms, but a ring or main arms", id);
    } else {
        std::vector<const tJArm *> ring;
        const tJArm *a = junc->firstArm;
        // Bounded by nArms, so a ring that never returns to its first arm cannot keep the loop
        // running.
        for (int k = 0; k < junc->nArms && a; ++k, a = a->next) {
            // Tested before the step to next is taken. A null next or a neighbour that does not
            // point back ends the check of this junction.
            if (!a->next || a->next->prev != a) {
                fail("junction %d: ring broken after arm %d", id, a->id);
                return;
            }
            if (!inSlot(junc->arms, junc->armCapacity, a->slot, a))
                fail("junction %d: ring arm %d is not in the slot table", id, a->id);
            // Finds a ring shorter than nArms: with four arms counted and a ring of just A and B,
            // the third step meets A again.
            for (const tJArm *seen : ring)
                if (seen == a) {
                    fail("junction %d: ring passes arm %d twice", id, a->id);
                    return;
                }
            ring.push_back(a);
        }
        // After nArms steps the walk must be back at the first arm. Being elsewhere means the ring
        // holds more arms than counted, and a smaller size means there was no first arm.
        if (static_cast<int>(ring.size()) != junc->nArms || a != junc->firstArm) {
            fail("junction %d: ring of %zu arms does not close after %d", id, ring.size(), junc->nArms);
            return;
        }
        // In a closed ring the predecessor of the first arm is the last one, so lastArm can be
        // compared without another walk.
        if (junc->lastArm != junc->firstArm->prev)
            fail("junction %d: last arm is not the first arm's predecessor", id);
        // Starts with the second arm and leaves out the step from the last arm back to the first,
        // where the angle drops. Arms at 10, 100 and 250 degrees pass; equal angles pass as well.
        for (size_t k = 1; k < ring.size(); ++k)
            if (ring[k]->angle < ring[k - 1]->angle - eps)
                fail("junction %d: ring not sorted, arm %d at %g follows arm %d at %g", id, ring[k]->id, ring[k]->angle,
                     ring[k - 1]->id, ring[k - 1]->angle);
        // Compares addresses without reading the arm passed in, so null or a pointer to a released
        // arm simply counts as not found.
        auto inRing = [&](const tJArm *arm) {
            for (const tJArm *r : ring)
                if (r == arm)
                    return true;
            return false;
        };
        // Both main arms are required as soon as the junction has an arm. With a single arm the
        // two must coincide; with more they must differ.
        if (!inRing(junc->mainArm1) || !inRing(junc->mainArm2))
            fail("junction %d: a main arm is not an arm of the ring", id);
        else if (junc->mainArm1 == junc->mainArm2 && junc->nArms > 1)
            fail("junction %d: both main arms are arm %d", id, junc->mainArm1->id);
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < junc->nSeq[side] && junc->seq[side]; ++i)
                if (junc->seq[side][i] && !inRing(junc->seq[side][i]))
                    fail("junction %d: patch sequence %d names a foreign arm", id, side);
    }

    // Arm ends: a link on an arm names this junction and the arm's slot at one of its ends.
    for (int s = 0; s < junc->armCapacity; ++s) {
        const tJArm *arm = junc->arms[s];
        if (!arm)
            continue;
        // A negative linkIdx marks an arm without a link, and linkId must then be -1. The two
        // fields describe the same link and have to change together.
        if (arm->linkIdx < 0) {
            if (arm->linkId != -1)
                fail("junction %d: arm %d without link names link %d", id, arm->id, arm->linkId);
            continue;
        }
        const tLink *link = roadlib::linkAt(road, arm->linkIdx);
        if (!link) {
            fail("junction %d: arm %d names link slot %d, which is empty", id, arm->id, arm->linkIdx);
            continue;
        }
        // linkIdx is the slot in the link table and linkId the object id. A slot reused for
        // another link would still be filled, and the id shows the difference.
        if (arm->linkId != link->id)
            fail("junction %d: arm %d names link %d, its link slot holds %d", id, arm->id, arm->linkId, link->id);
        // Slot and junction are compared together for the same end. A link may have both ends at
        // this junction, node0 on arm 0 and node1 on arm 2, and then each arm is confirmed by its
        // own end.
        bool named = (link->node0.juncIdx == idx && link->node0.armSlot == s) ||
                     (link->node1.juncIdx == idx && link->node1.armSlot == s);
        if (!named)
            fail("junction %d: arm %d holds link %d, whose ends name neither", id, arm->id, link->id);
    }

    // Tested before the lines are visited, and the return also keeps the comb check below from
    // indexing a missing line table.
    if (junc->nRefLines < 0 || junc->nRefLines > junc->refLineCapacity ||
        (junc->refLineCapacity > 0 && !junc->refLines)) {
        fail("junction %d: %d reference lines, table of %d", id, junc->nRefLines, junc->refLineCapacity);
        return;
    }
    // The temporary string built for the name lives until the end of the full call, so the pointer
    // from c_str stays usable while the lines are checked.
    slotTable(*this, junc->refLines, junc->refLineCapacity, junc->nRefLines,
              ("junction " + std::to_string(id) + " reference lines").c_str(), [&](const tRefLine *line, int k) {
                  if (line->slot != k)
                      fail("junction %d: reference line %d in slot %d names slot %d", id, line->id, k, line->slot);
                  // The link pointer tells the two owners of reference lines apart, so it has to
                  // be null on a line held by a junction.
                  if (line->link)
                      fail("junction %d: reference line %d belongs to a link", id, line->id);
                  registered(line->id, ROAD_OBJ_REFLINE, line, "junction reference line", id);
                  refLine(line);
              });

    if (derived && junc->combs) {
        // The comb array is parallel to the slots of the reference line table, including the empty
        // ones. A line table that has grown since the combs were built shows up as a difference
        // here.
        if (junc->nCombs != junc->refLineCapacity)
            fail("junction %d: %d combs for %d reference line slots", id, junc->nCombs, junc->refLineCapacity);
        for (int k = 0; k < junc->nCombs && k < junc->refLineCapacity; ++k) {
            const tJuncComb &c = junc->combs[k];
            // A null refLine stands for a slot without a comb and is passed over. Otherwise the
            // comb must name the line that stands in the same slot now.
            if (c.refLine && c.refLine != junc->refLines[k])
                fail("junction %d: comb %d belongs to another reference line", id, k);
            if (c.refLine)
                comb(c.comb, c.nBumps, c.refLine, ROAD_ITEMS_BUMP, "junction bump comb");
        }
    }
}

// ---- links -----------------------------------------------------------------------------------

void Checker::links()
{
    slotTable(*this, road->links, road->linkCapacity, road->nLinks, "links",
              [&](const tLink *l, int i) { link(l, i); });
}

// Tests one end of a link, where end is 0 for node0 and 1 for node1. It is the counterpart of the
// arm test in junction: there the arm leads to the link, here the link leads to the arm.
void Checker::linkEnd(const tLink *link, const tLinkNode &node, int end)
{
    const int id = link->id;
    const tRefLine *line = link->refLine;
    // Addresses are compared, not coordinates: the node must point into the link's present
    // reference line. If the line is replaced, both nodes have to be set anew even when the
    // geometry is the same.
    if (line && (node.point != (end ? line->end : line->start) || node.dir != (end ? line->endDir : line->startDir)))
        fail("link %d: node %d does not point at its reference line's end", id, end);
    // A negative juncIdx is an open end, for which no arm has to exist.
    if (node.juncIdx < 0)
        return;
    const tJunc *junc = roadlib::juncAt(road, node.juncIdx);
    // Resolved step by step with null as the result of any failure, so a missing junction, a
    // missing table and a bad slot give the same message.
    const tJArm *arm = junc && junc->arms && node.armSlot >= 0 && node.armSlot < junc->armCapacity
                           ? junc->arms[node.armSlot]
                           : nullptr;
    if (!arm) {
        fail("link %d: node %d names junction slot %d arm %d, which does not exist", id, end, node.juncIdx,
             node.armSlot);
        return;
    }
    // The slot index and the object id must both match, as an arm may hold a link that took over
    // the slot of an earlier one.
    if (arm->linkIdx != link->idx || arm->linkId != id)
        fail("link %d: node %d names arm %d of junction %d, which holds link %d", id, end, arm->id, junc->id,
             arm->linkId);
}

// Checks one link from its registration down to its combs. A missing reference line is reported,
// and the parts that do not depend on it are still checked.
void Checker::link(const tLink *link, int idx)
{
    const int id = link->id;
    if (link->idx != idx)
        fail("link %d: in table slot %d, says %d", id, idx, link->idx);
    registered(id, ROAD_OBJ_LINK, link, "link", -1);
    const tRefLine *line = link->refLine;
    if (!line) {
        fail("link %d: no reference line", id);
    } else {
        if (line->link != link)
            fail("link %d: its reference line %d names another link", id, line->id);
        registered(line->id, ROAD_OBJ_REFLINE, line, "link reference line", id);
        refLine(line);
    }
    linkEnd(link, link->node0, 0);
    linkEnd(link, link->node1, 1);
    // Both ends may meet the same junction, but on different arms: an arm has room for one link.
    if (link->node0.juncIdx >= 0 && link->node0.juncIdx == link->node1.juncIdx &&
        link->node0.armSlot == link->node1.armSlot)
        fail("link %d: both ends on one arm", id);

    for (int k = 0; k < 3; ++k) {
        const tRoadZP &zp = link->zp[k];
        // The kind of a profile equals its position in the zp array, which is also how its
        // registry type is derived below.
        if (zp.kind != k)
            fail("link %d: profile %d of kind %d", id, k, zp.kind);
        // An id of -1 marks a profile that is not registered. Its lists are checked in either
        // case.
        if (zp.id != -1)
            registered(zp.id, ROAD_OBJ_ZP_ELEV + k, &zp, "height profile", id);
        // A profile keeps two lists, input and nodes, and both must satisfy the rules for 1D
        // nodes.
        list(zp.input, ROAD_LIST_NODE1D, "profile nodes", id);
        list(zp.nodes, ROAD_LIST_NODE1D, "profile pieces", id);
    }
    if (const tLatOffset *off = link->latOffset) {
        registered(off->id, ROAD_OBJ_LATOFFSET, off, "link lateral offset", id);
        list(off->nodes, ROAD_LIST_NODE1D, "lateral offset nodes", off->id);
    }
    laneSections(link);

    // The combs are derived from the item lists of the reference line, so they are compared with
    // it only while the network is valid and the line exists.
    if (derived && line) {
        comb(link->bumpComb, link->nBumpComb, line, ROAD_ITEMS_BUMP, "link bump comb");
        comb(link->markerComb, link->nMarkerComb, line, ROAD_ITEMS_MARKER, "link marker comb");
    }
}

// Sections are held twice, in a slot table and in a chain. The table is tested for slots and
// count, the chain for order, neighbours and contents; since chained sections must also stand in
// the table and the counts must agree, the two are shown to hold the same sections.
void Checker::laneSections(const tLink *link)
{
    const int id = link->id;
    if (link->nLS < 0 || link->nLS > link->lsCapacity || (link->lsCapacity > 0 && !link->ls)) {
        fail("link %d: %d lane sections, table of %d", id, link->nLS, link->lsCapacity);
        return;
    }
    slotTable(*this, link->ls, link->lsCapacity, link->nLS, ("link " + std::to_string(id) + " lane sections").c_str(),
              [&](const tLaneSection *ls, int s) {
                  if (ls->slot != s)
                      fail("link %d: lane section %d in slot %d names slot %d", id, ls->id, s, ls->slot);
              });

    const double L = link->refLine ? link->refLine->length : 0.0;
    int chained = 0;
    const tLaneSection *prev = nullptr;
    for (const tLaneSection *ls = link->firstLS; ls; prev = ls, ls = ls->next) {
        // More steps than sections means a loop or a foreign section in the chain. Returning here
        // is what ends the walk in the case of a loop.
        if (++chained > link->nLS) {
            fail("link %d: lane section chain longer than its %d sections", id, link->nLS);
            return;
        }
        // prev is the section visited last, null for the first, so this also requires that the
        // first section has no predecessor.
        if (ls->prev != prev)
            fail("link %d: lane section %d has a wrong predecessor", id, ls->id);
        if (ls->linkIdx != link->idx)
            fail("link %d: lane section %d names link slot %d", id, ls->id, ls->linkIdx);
        if (!inSlot(link->ls, link->lsCapacity, ls->slot, ls))
            fail("link %d: chained lane section %d is not in the table", id, ls->id);
        registered(ls->id, ROAD_OBJ_LANESECTION, ls, "lane section", id);
        lanes(ls, 0);
        lanes(ls, 1);
        if (ls->latOffset) {
            // No parent is passed for this lateral offset, so its parent is left untested, unlike
            // the offset of the link.
            registered(ls->latOffset->id, ROAD_OBJ_LATOFFSET, ls->latOffset, "lane section lateral offset");
            list(ls->latOffset->nodes, ROAD_LIST_NODE1D, "lateral offset nodes", ls->latOffset->id);
        }
        list(ls->pieces, ROAD_LIST_LSPIECE, "lane section pieces", ls->id);
        // The tests above hold at any time. Starts and lengths are computed by the builder and are
        // compared only when they are current.
        if (!derived)
            continue;
        if (!prev && std::fabs(ls->start) > eps)
            fail("link %d: first lane section starts at %g", id, ls->start);
        // A section added where another one starts has no length and holds no point.
        if (prev && !(ls->start >= prev->start))
            fail("link %d: lane section %d at %g does not follow %g", id, ls->id, ls->start, prev->start);
        // A section reaches to the start of the next, and the last one to the end of the line.
        // With sections starting at 0 and 120 on a line of 300, the lengths must be 120 and 180
        // within the tolerance.
        double end = ls->next ? ls->next->start : L;
        if (std::fabs(ls->start + ls->length - end) > sumTol(L))
            fail("link %d: lane section %d from %g of length %g, next begins at %g", id, ls->id, ls->start, ls->length,
                 end);
    }
    // prev is now the end of the chain, or null if the chain is empty, so an empty link must have
    // a null lastLS.
    if (prev != link->lastLS)
        fail("link %d: last lane section is not the end of the chain", id);
    // A chain that is too long has returned above, so this finds one that ends too early.
    if (chained != link->nLS)
        fail("link %d: %d lane sections counted, %d chained", id, link->nLS, chained);
}

void Checker::lanes(const tLaneSection *ls, int side)
{
    // Side 0 is the left side and side 1 the right; each has its own table and count.
    const int n = side == 0 ? ls->nLeft : ls->nRight;
    tLane *const *lanes = side == 0 ? ls->left : ls->right;
    if (n < 0 || (n > 0 && !lanes)) {
        fail("lane section %d: %d lanes on side %d without a table", ls->id, n, side);
        return;
    }
    for (int i = 0; i < n; ++i) {
        const tLane *lane = lanes[i];
        if (!lane) {
            fail("lane section %d: lane %d of side %d is missing", ls->id, i, side);
            continue;
        }
        // A lane repeats its index, its side and its section's id. Inserting or removing a lane
        // shifts the lanes after it, and their index has to follow.
        if (lane->index != i || lane->side != side || lane->lsId != ls->id)
            fail("lane section %d: lane %d at index %d of side %d says index %d, side %d, section %d", ls->id, lane->id,
                 i, side, lane->index, lane->side, lane->lsId);
        registered(lane->id, ROAD_OBJ_LANE, lane, "lane", ls->id);
        list(lane->widths, ROAD_LIST_NODE1D, "lane widths", lane->id);
        // A negative lanePathId means that no path follows the lane. Otherwise the registered path
        // must name this lane, and pathTable tests the same pair starting from the path.
        if (lane->lanePathId >= 0) {
            const tRoadObj *obj = entry(lane->lanePathId);
            if (!obj || obj->type != ROAD_OBJ_LANEPATH || static_cast<const tLanePath *>(obj->data)->laneId != lane->id)
                fail("lane %d: lane path %d does not follow it", lane->id, lane->lanePathId);
        }
    }
}

// ---- reference lines: segments, pieces, item lists -----------------------------------------

void Checker::refLine(const tRefLine *line)
{
    const int id = line->id;
    list(line->nodes, ROAD_LIST_NODE2D, "reference line pieces", id);
    // Without a usable segment table the check ends here, so the item lists of this line are not
    // looked at either.
    if (line->nSegs < 0 || line->nSegs > line->segCapacity || (line->segCapacity > 0 && !line->segs)) {
        fail("reference line %d: %d segments, table of %d", id, line->nSegs, line->segCapacity);
        return;
    }
    slotTable(*this, line->segs, line->segCapacity, line->nSegs,
              ("reference line " + std::to_string(id) + " segments").c_str(), [&](const tRefLineSeg *seg, int s) {
                  if (seg->slot != s)
                      fail("reference line %d: segment %d in slot %d names slot %d", id, seg->id, s, seg->slot);
              });
    // Slots below segFreeFrom have to be filled. One message per line is enough, hence the break.
    for (int s = 0; s < line->segFreeFrom && s < line->segCapacity; ++s)
        if (!line->segs[s]) {
            fail("reference line %d: empty segment slot %d below its first free %d", id, s, line->segFreeFrom);
            break;
        }
    int chained = 0;
    const tRefLineSeg *prev = nullptr;
    for (const tRefLineSeg *seg = line->firstSeg; seg; prev = seg, seg = seg->next) {
        // Bounds the walk by the number of segments, so a chain that runs in a circle ends with a
        // message.
        if (++chained > line->nSegs) {
            fail("reference line %d: segment chain longer than its %d segments", id, line->nSegs);
            return;
        }
        if (seg->prev != prev)
            fail("reference line %d: segment %d has a wrong predecessor", id, seg->id);
        if (!inSlot(line->segs, line->segCapacity, seg->slot, seg))
            fail("reference line %d: chained segment %d is not in the table", id, seg->id);
        registered(seg->id, ROAD_OBJ_SEGMENT, seg, "segment", id);
        list(seg->points, ROAD_LIST_POINTDEF, "segment points", seg->id);
        // Each segment must start where its predecessor ends: after one from 0 of length 50 the
        // next has to start at 50. The starts are sums along the line, so a tolerance applies,
        // scaled by the line's length.
        if (derived && prev && std::fabs(prev->start + prev->len - seg->start) > sumTol(line->length))
            fail("reference line %d: segment %d starts at %.9g, its predecessor ends at %.9g", id, seg->id, seg->start,
                 prev->start + prev->len);
    }
    if (prev != line->lastSeg)
        fail("reference line %d: last segment is not the end of the chain", id);
    // Together with the limit in the loop this makes the chain exactly as long as the count says.
    if (chained != line->nSegs)
        fail("reference line %d: %d segments counted, %d chained", id, line->nSegs, chained);
    itemLists(line);
}

// Item lists: sorted by start, one slot free, every item registered on this line with a type
// of the list's kind.
void Checker::itemLists(const tRefLine *line)
{
    // A line without item lists is in order; it simply carries no items.
    if (!line->items)
        return;
    const tRoadObj *lineObj = entry(line->id);
    for (int kind = 0; kind < ROAD_N_ITEMLISTS; ++kind) {
        const tRoadItemList &l = line->items[kind];
        // The count must stay below the capacity, not just within it: a list of capacity 10 may
        // hold 9 items, and a tenth is reported.
        if (l.count < 0 || (l.count > 0 && (!l.items || l.count >= l.capacity))) {
            fail("reference line %d: item list %d holds %d of %d", line->id, kind, l.count, l.capacity);
            continue;
        }
        for (int i = 0; i < l.count; ++i) {
            const tRoadItemHead *item = l.items[i];
            if (!item) {
                fail("reference line %d: item %d of list %d is missing", line->id, i, kind);
                continue;
            }
            // Items with the same start are allowed, as several objects may begin at one place.
            // The predecessor is tested for null because a missing item does not end the loop.
            if (i > 0 && l.items[i - 1] && item->sMin < l.items[i - 1]->sMin)
                fail("reference line %d: item list %d not sorted at %d (%g after %g)", line->id, kind, i, item->sMin,
                     l.items[i - 1]->sMin);
            const tRoadObj *obj = entry(item->objId);
            // The id must lead back to this very record. Only after that is the registered type
            // used to interpret it.
            if (!obj || obj->data != item) {
                fail("reference line %d: item %d of list %d is not registered", line->id, i, kind);
                continue;
            }
            // The list an item belongs in follows from its registered type: bump types, then
            // marker types, and the rest by the sensor list kind.
            int itemKind = roadIsBumpType(obj->type)     ? ROAD_ITEMS_BUMP
                           : roadIsMarkerType(obj->type) ? ROAD_ITEMS_MARKER
                                                         : roadlib::sensorListKind(obj->type);
            if (itemKind != kind)
                fail("reference line %d: object %d of type %d in item list %d", line->id, obj->id, obj->type, kind);
            // A sensor object keeps its line by id: it stays there when its mount goes first.
            const tRoadObj *carrier = roadIsSensorObjType(obj->type)
                                          ? entry(static_cast<const tRoadSensorObj *>(obj->data)->lineId)
                                          : obj->parent;
            // A bump or marker names its line by its parent in the registry, a sensor object by
            // the line id in its record. Either way the result must be the entry of the line being
            // checked.
            if (!lineObj || carrier != lineObj)
                fail("reference line %d: item list %d holds object %d of another line", line->id, kind, obj->id);
        }
    }
}

// A comb: cells in order, each beginning where the one before ends, up to the line's end, listing
// active items of the line's list of that kind that overlap the cell.
void Checker::comb(const tRoadCombTooth *teeth, int count, const tRefLine *line, int kind, const char *what)
{
    if (count < 0 || (count > 0 && !teeth)) {
        fail("%s of line %d: %d cells", what, line->id, count);
        return;
    }
    const tRoadItemList *items = line->items ? &line->items[kind] : nullptr;
    // Looks the item up by address in the line's present list without reading it, so an entry for
    // an object already removed can be reported.
    auto listed = [&](const tRoadItemHead *item) {
        for (int i = 0; items && i < items->count; ++i)
            if (items->items[i] == item)
                return true;
        return false;
    };
    for (int k = 0; k < count; ++k) {
        const tRoadCombTooth &t = teeth[k];
        // A cell may begin before 0, where an object reaches beyond the start of its line.
        if (!(t.s0 <= t.s1 + eps) || t.s1 > line->length + sumTol(line->length))
            fail("%s of line %d: cell %d from %g to %g on a line of %g", what, line->id, k, t.s0, t.s1, line->length);
        // Neighbouring cells share the boundary value exactly, so there is no tolerance. A gap or
        // an overlap between cells would make a position belong to no cell or to two.
        if (k > 0 && teeth[k - 1].s1 != t.s0)
            fail("%s of line %d: cell %d begins at %.9g, cell %d ends at %.9g", what, line->id, k, t.s0, k - 1,
                 teeth[k - 1].s1);
        if (t.count < 0 || t.count > t.capacity || (t.count > 0 && !t.entries)) {
            fail("%s of line %d: cell %d holds %d of %d", what, line->id, k, t.count, t.capacity);
            continue;
        }
        for (int e = 0; e < t.count; ++e) {
            const tRoadItemHead *item = t.entries[e].object;
            if (!item || !listed(item)) {
                fail("%s of line %d: cell %d lists an object not on the line", what, line->id, k);
                continue;
            }
            if (!item->active)
                fail("%s of line %d: cell %d lists inactive object %d", what, line->id, k, item->objId);
            // An object has to cover the whole cell, not merely touch it, because a new cell
            // begins where an object starts or ends. An object from 10 to 30 fits a cell from 15
            // to 20; in a cell from 25 to 35 it is reported, since 30 lies before 35.
            if (item->sMin > t.s0 + eps || item->sMax < t.s1 - eps)
                fail("%s of line %d: cell %d (%g to %g) lists object %d of %g to %g", what, line->id, k, t.s0, t.s1,
                     item->objId, item->sMin, item->sMax);
        }
    }
}

// ---- routes ----------------------------------------------------------------------------------

void Checker::routes()
{
    slotTable(*this, road->routes, road->routeCapacity, road->nRoutes, "routes",
              [&](const tRoadRoute *r, int i) { route(r, i); });
}

// Sections of live links, each entered at the junction the one before leaves by, each starting
// where the one before ends; a finished route closes with an empty element at its length.
void Checker::route(const tRoadRoute *route, int slot)
{
    const int id = route->id;
    if (route->routeId != slot)
        fail("route %d: in table slot %d, says %d", id, slot, route->routeId);
    registered(id, ROAD_OBJ_ROUTE, route, "route", -1);
    list(route->sections, ROAD_LIST_ROUTESECTION, "route sections", id);
    const tRoadList &secs = route->sections;
    // Both this and the next loop repeat conditions that the list check has already reported; they
    // return silently, because the code below reads the elements without further tests.
    if (secs.count < 0 || (secs.count > 0 && !secs.elems))
        return;
    for (int i = 0; i < secs.count; ++i)
        if (!secs.elems[i])
            return;
    // Sections are stored as list elements and cast back, which requires the element head h to be
    // the first member of the section.
    auto section = [&](int i) { return reinterpret_cast<const tRoadRouteSection *>(secs.elems[i]); };
    // The closing element of a finished route is not a section on a link and is left out of n. A
    // finished route of 4 elements thus has 3 sections.
    const int n = route->finished && secs.count > 0 ? secs.count - 1 : secs.count;
    if (route->finished && secs.count == 0)
        fail("route %d: finished without sections", id);
    for (int i = 0; i < n; ++i) {
        const tRoadRouteSection *sec = section(i);
        list(sec->pathNodes, ROAD_LIST_ROUTEPATHNODE, "route path nodes", id);
        if (!sec->link || roadlib::linkAt(road, sec->link->idx) != sec->link) {
            fail("route %d: section %d is not on a link of the network", id, i);
            // The comparisons that follow read the nodes of this link, so the route is not
            // followed beyond a section without a live one.
            return;
        }
        // Here s is the length driven on the link, len that of the transit through the junction,
        // and sEnd their sum. With 200 on the link and 15 in the junction it has to be 215.
        const tRefLineNode &tn = sec->transitNode;
        if (tn.h.sEnd != tn.h.s + tn.h.len || tn.h.len < 0.0)
            fail("route %d: section %d has a link part of %g and a transit of %g ending at %g", id, i, tn.h.s, tn.h.len,
                 tn.h.sEnd);
        // A route with a driving path is excused from the comparison of neighbouring sections, and
        // the last section has no successor to compare with.
        if (route->drvPath || i + 1 >= n)
            continue;
        const tRoadRouteSection *next = section(i + 1);
        if (!next->link || roadlib::linkAt(road, next->link->idx) != next->link)
            continue; // reported as section i + 1
        // Sections follow each other through a junction. A link disconnected under a route leaves
        // it as it is until the route is built again, so only ends at junctions are compared.
        const tLinkNode &exit = sec->forward ? sec->link->node1 : sec->link->node0;
        const tLinkNode &entry = next->forward ? next->link->node0 : next->link->node1;
        if (exit.juncIdx >= 0 && entry.juncIdx >= 0) {
            if (exit.juncIdx != entry.juncIdx)
                fail("route %d: section %d leaves by junction slot %d, section %d enters at %d", id, i, exit.juncIdx,
                     i + 1, entry.juncIdx);
            else if (sec->junc && (sec->junc != roadlib::juncAt(road, exit.juncIdx) || sec->inArm != exit.armSlot ||
                                   sec->outArm != entry.armSlot))
                fail("route %d: section %d passes a junction its links do not meet at", id, i);
        }
        // A section that starts at 1000 with a transit end of 215 must be followed by one at 1215.
        // Both are running sums, so the tolerance is scaled by the route's length.
        if (std::fabs(next->h.s - (sec->h.s + tn.h.sEnd)) > sumTol(route->length))
            fail("route %d: section %d starts at %.9g, section %d ends at %.9g", id, i + 1, next->h.s, i,
                 sec->h.s + tn.h.sEnd);
    }
    // An unfinished route has no closing element and no final length to compare, so the rest does
    // not apply to it.
    if (!route->finished || secs.count == 0)
        return;
    const tRoadRouteSection *closing = section(secs.count - 1);
    if (closing->link)
        fail("route %d: finished, but its last element holds a link", id);
    if (std::fabs(closing->h.s - route->length) > sumTol(route->length))
        fail("route %d: closes at %.9g, its length is %.9g", id, closing->h.s, route->length);
    if (route->drvPath || n == 0)
        return;
    // The end of the last real section and the position of the closing element must both give the
    // route's length, one from the sums along the sections and the other as stored.
    const tRoadRouteSection *last = section(n - 1);
    if (std::fabs(last->h.s + last->transitNode.h.sEnd - route->length) > sumTol(route->length))
        fail("route %d: last section ends at %.9g, its length is %.9g", id, last->h.s + last->transitNode.h.sEnd,
             route->length);
    // A negative loopSection means the route has no loop. Otherwise the loop starts exactly where
    // that section starts and runs to the end: on a route of 1000 with loopStart 300, loopLength
    // must be 700.
    if (route->loopSection >= n)
        fail("route %d: loop section %d of %d", id, route->loopSection, n);
    else if (route->loopSection >= 0 &&
             (route->loopStart != section(route->loopSection)->h.s ||
              std::fabs(route->loopStart + route->loopLength - route->length) > sumTol(route->length)))
        fail("route %d: loop from %g of %g, loop section starts at %g, route length %g", id, route->loopStart,
             route->loopLength, section(route->loopSection)->h.s, route->length);
}

// ---- paths -----------------------------------------------------------------------------------

template <class Path>
void pathTable(Checker &c, void *const *table, int count, int capacity, int type, const char *what)
{
    // Count and capacity change places in this call: pathTable takes the count first, slotTable
    // the capacity. Both are int, so the compiler would not notice a mix-up.
    slotTable(c, table, capacity, count, what, [&](const void *rec, int s) {
        auto *path = static_cast<const Path *>(rec);
        if (path->slot != s)
            c.fail("%s: path %d in table slot %d says %d", what, path->id, s, path->slot);
        c.registered(path->id, type, path, what);
        // Resolved at compile time, so the members used below need to exist just in the path type
        // named by the condition.
        if constexpr (std::is_same_v<Path, tUserPath>)
            c.list(path->nodes, ROAD_LIST_PATHNODE, "user path nodes", path->id);
        if constexpr (std::is_same_v<Path, tLanePath>) {
            const tRoadObj *lane = roadGetObjEntry(c.road, path->laneId);
            // The way back from the path to its lane. A lane that was given another path, or is no
            // longer registered, is found here even if no lane names this path.
            if (!lane || lane->type != ROAD_OBJ_LANE || static_cast<const tLane *>(lane->data)->lanePathId != path->id)
                c.fail("%s: lane %d does not name path %d", what, path->laneId, path->id);
        }
    });
}

void Checker::paths()
{
    pathTable<tLanePath>(*this, road->lanePaths, road->nLanePaths, road->lanePathCapacity, ROAD_OBJ_LANEPATH,
                         "lane paths");
    pathTable<tUserPath>(*this, road->userPaths, road->nUserPaths, road->userPathCapacity, ROAD_OBJ_USERPATH,
                         "user paths");
    pathTable<tConPath>(*this, road->conPaths, road->nConPaths, road->conPathCapacity, ROAD_OBJ_CONPATH,
                        "connection paths");
}

// ---- what the builder finish derives ---------------------------------------------------------

void Checker::boxes()
{
    // Gathers the addresses of the boxes held by the junctions and links; the leaves of the lookup
    // tree are compared against them at the end.
    std::unordered_set<const tRoadBox *> all;
    int total = 0;
    double length = 0.0;
    for (int i = 0; i < road->juncCapacity && road->juncs; ++i)
        if (const tJunc *junc = road->juncs[i]) {
            // Adds the stored count even if the box array is missing, because the road's total is
            // compared with the counts of the elements.
            total += junc->nBoxes;
            for (int k = 0; k < junc->nBoxes && junc->boxes; ++k) {
                const tRoadBox &b = junc->boxes[k];
                // The kind is tested first, as it decides which member of the union u is in use: 1
                // for a junction, 2 for a link.
                if (b.kind != 1 || b.u.j.junc != junc)
                    fail("junction %d: box %d of kind %d names another junction", junc->id, k, b.kind);
                all.insert(&b);
            }
        }
    for (int i = 0; i < road->linkCapacity && road->links; ++i)
        if (const tLink *link = road->links[i]) {
            total += link->nBoxes;
            // Summed in the same way as in the builder finish, with a link without a reference
            // line counting as zero.
            length += link->refLine ? link->refLine->length : 0.0;
            for (int k = 0; k < link->nBoxes && link->boxes; ++k) {
                const tRoadBox &b = link->boxes[k];
                if (b.kind != 2 || b.u.l.link != link)
                    fail("link %d: box %d of kind %d names another link", link->id, k, b.kind);
                all.insert(&b);
            }
        }
    if (total != road->nBoxes)
        fail("builder: %d boxes counted, the elements hold %d", road->nBoxes, total);
    if (std::fabs(length - road->networkLength) > sumTol(length))
        fail("builder: network length %.9g, the links sum up to %.9g", road->networkLength, length);
    // Every leaf of the lookup tree points at boxes the elements hold.
    std::vector<std::pair<const tRoadLookupNode *, int>> stack;
    // An explicit stack replaces recursion, and each node is stored with its depth so that the
    // limit below can be applied.
    if (road->lookupTree)
        stack.emplace_back(road->lookupTree, 0);
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        // Ends the walk of a tree that loops back into itself, which would otherwise not finish.
        if (depth > 64) {
            fail("lookup tree: deeper than 64 levels");
            return;
        }
        if (node->kind == 1) {
            // A split node may lack children; an empty one is just not followed.
            for (const tRoadLookupNode *child : node->u.split.child)
                if (child)
                    stack.emplace_back(child, depth + 1);
        } else if (node->kind == 2) {
            // A leaf is an array of box pointers ended by null. The pointers are only looked up in
            // the set, so a box already released is reported without being read.
            for (tRoadBox *const *b = node->u.leaf; b && *b; ++b)
                if (!all.count(*b)) {
                    fail("lookup tree: a leaf points at a box no element holds");
                    return;
                }
        } else {
            fail("lookup tree: node of kind %d", node->kind);
            return;
        }
    }
}

} // namespace

std::vector<std::string> roadlib::integrityProblems(const tRoad *road)
{
    // No road gives no problems, just like a network in which nothing was found wrong.
    if (!road)
        return {};
    // The derived state counts as current exactly when the road is marked valid; this also decides
    // whether the boxes are checked below.
    Checker c{road, road->valid != 0, {}};
    c.registry();
    c.junctions();
    c.links();
    c.routes();
    c.paths();
    if (c.derived)
        c.boxes();
    // The list is a member of a local object, which a return would copy; the explicit move hands
    // it over instead.
    return std::move(c.problems);
}

// Prints the problems and aborts if there are any. The text in when completes the final message,
// as in "after the builder finish", and the file name or a substitute follows it.
void roadlib::assertIntegrity(const tRoad *road, const char *when)
{
    std::vector<std::string> problems = integrityProblems(road);
    if (problems.empty())
        return;
    for (const std::string &p : problems)
        fprintf(stderr, "road integrity: %s\n", p.c_str());
    fprintf(stderr, "road integrity: %zu violation(s) %s of '%s'\n", problems.size(), when,
            road->fileName ? road->fileName : "(road in memory)");
    // Ends the process at the place where the violation was noticed, so that a debugger or a fuzz
    // run stops with the network still in memory.
    abort();
}
