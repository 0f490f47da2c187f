// RoadJunc.cpp - junctions and their arms: the junction table, the angle-sorted ring of up to
// eight arms with its two main arms, classification into kinds, changes with their checks,
// deletion with its cascade, and the queries (points of interest, info, search, surface height).
#include "RoadInternal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// One tolerance for angles in degrees and for lengths: angles closer than 1e-9 count as equal, and
// an arm distance below it counts as zero.
constexpr double eps = 1e-9;
constexpr double degToRad = 0.017453292519943295;

// The cast does not test the object's type, so callers first pass the id through checkJunc or
// compare its object type themselves.
tJunc *juncOf(tRoad *road, int id)
{
    return static_cast<tJunc *>(roadGetObject(road, id, nullptr));
}

tJArm *armOf(tRoad *road, int id)
{
    return static_cast<tJArm *>(roadGetObject(road, id, nullptr));
}

// The junction is reached through the parent of the arm's registry entry, so this works only while
// the arm is registered. Null when the entry or its parent is absent.
tJunc *juncOfArm(tRoad *road, const tJArm *arm)
{
    tRoadObj *obj = roadGetObjEntry(road, arm->id);
    return obj && obj->parent ? static_cast<tJunc *>(obj->parent->data) : nullptr;
}

// fmod keeps the sign of its input, so a negative remainder gets one full turn added: -90 becomes
// 270, 450 becomes 90 and 360 becomes 0. The ring order relies on angles stored in this form.
double reduceAngle(double a)
{
    double r = std::fmod(a, 360.0);
    return r < 0.0 ? r + 360.0 : r;
}

// Compares the plain difference with no wrap at a full turn: 0 and 360 count as different, so both
// angles should be reduced first.
bool sameAngle(double a, double b)
{
    return std::fabs(a - b) < eps;
}

// For a reduced angle the result is reduced too: 90 gives 270, 270 gives 90 and 180 gives 0.
double oppositeOf(double a)
{
    return a >= 180.0 ? a - 180.0 : a + 180.0;
}

// Arms of a junction in ring order from the first arm.
std::vector<tJArm *> ringOf(const tJunc *junc)
{
    std::vector<tJArm *> arms;
    tJArm *a = junc->firstArm;
    // The ring is circular and never reaches a null by itself, so nArms ends the walk. The vector
    // is a snapshot, which lets a caller relink arms while using it.
    for (int i = 0; a && i < junc->nArms; ++i, a = a->next)
        arms.push_back(a);
    return arms;
}

// Splices the arm into the circular list. The old successor must be redirected before pos->next is
// overwritten, and firstArm and lastArm are left for the caller to bring up to date.
void linkAfter(tJArm *pos, tJArm *arm)
{
    arm->prev = pos;
    arm->next = pos->next;
    pos->next->prev = arm;
    pos->next = arm;
}

// Takes the arm out of the ring and keeps firstArm and lastArm right, but does not change nArms,
// the main arms or the slot table. The arm's own links end up null, so a caller that needs its
// neighbours must read them before.
void unlinkFromRing(tJunc *junc, tJArm *arm)
{
    if (arm->next == arm) {
        junc->firstArm = junc->lastArm = nullptr;
    } else {
        if (junc->firstArm == arm)
            junc->firstArm = arm->next;
        arm->prev->next = arm->next;
        arm->next->prev = arm->prev;
        junc->lastArm = junc->firstArm->prev;
    }
    arm->prev = arm->next = nullptr;
}

// Ring insertion by angle: before the first arm of greater angle, so equal angles keep their
// order; a new smallest angle makes the arm the first one.
void insertByAngle(tJunc *junc, tJArm *arm)
{
    // A lone arm is its own neighbour on both sides, so later walks and splices need no null
    // tests.
    if (!junc->firstArm) {
        arm->prev = arm->next = arm;
        junc->firstArm = junc->lastArm = arm;
        return;
    }
    if (arm->angle < junc->firstArm->angle) {
        // The new smallest angle goes between the last arm and the first, which is the same gap as
        // the end of the ring; moving firstArm is what makes it the beginning.
        linkAfter(junc->firstArm->prev, arm);
        junc->firstArm = arm;
    } else {
        // Starts from the last arm, which stays the position when no arm has a greater angle. In a
        // ring of 0, 90, 180, a new 90 stops at 180 and lands behind the existing 90, while a new
        // 270 goes to the end.
        tJArm *pos = junc->firstArm->prev;
        tJArm *a = junc->firstArm;
        do {
            if (a->angle > arm->angle) {
                pos = a->prev;
                break;
            }
            a = a->next;
        } while (a != junc->firstArm);
        linkAfter(pos, arm);
    }
    junc->lastArm = junc->firstArm->prev;
}

// An arm whose angle changed goes to its place in the ring again. Only an arm out of order with
// its neighbours in the ring (the first arm has no predecessor, the last no successor) moves, so
// arms of equal angle keep their order when one of them is set without a turn.
void resortArm(tJunc *junc, tJArm *arm)
{
    bool early = arm != junc->firstArm && arm->angle < arm->prev->angle;
    bool late = arm != junc->lastArm && arm->angle > arm->next->angle;
    if (junc->nArms < 2 || (!early && !late))
        return;
    // The arm comes out first because insertByAngle expects the rest to be sorted. If the middle
    // arm of 0, 90, 180 turns to 200, it is late against 180 and goes in again behind it.
    unlinkFromRing(junc, arm);
    insertByAngle(junc, arm);
}

// Returns the record the caller must store in place of the old one: null or empty text frees the
// old record and gives null, other text reuses it or allocates one. It is also null when there is
// no record yet and the allocation fails.
tRoadMaterial *setMaterial(tRoadMaterial *mat, const char *text)
{
    if (!text || !text[0]) {
        if (mat) {
            roadFreeMaterial(mat);
            free(mat);
        }
        return nullptr;
    }
    if (!mat)
        mat = static_cast<tRoadMaterial *>(roadMemCalloc(1, sizeof(tRoadMaterial)));
    if (mat)
        roadSetMaterial(mat, text, 1.0, 1.0);
    return mat;
}

// In shared mode the caller gets the text held by the junction or arm, which must not be freed and
// ends with its owner. Otherwise the copy belongs to the caller.
char *materialOut(const tRoad *road, const tRoadMaterial *mat)
{
    if (!mat || !mat->material)
        return nullptr;
    return roadSharedText(road) ? mat->material : roadStrDup(mat->material);
}

// Also true for a junction without arms, as no distance speaks against it.
bool allDistZero(const tJunc *junc)
{
    for (const tJArm *a : ringOf(junc))
        if (std::fabs(a->dist) >= eps)
            return false;
    return true;
}

// Overwrites the stored distances, so a kind test that calls this changes the arms and does not
// merely read them.
void zeroDistances(tJunc *junc)
{
    for (tJArm *a : ringOf(junc))
        a->dist = 0.0;
}

// Ramp test: both main arms exactly opposite, every arm along one of them. Returns a ramp kind,
// or 0 when the junction is none.
int rampKind(const tRoad *road, tJunc *junc)
{
    const tJArm *m1 = junc->mainArm1, *m2 = junc->mainArm2;
    // Reduced angles that face each other differ by 180 whichever is larger, as with 30 and 210,
    // so the absolute difference is enough. One arm in both main roles is never a ramp.
    if (!m1 || !m2 || m1 == m2 || !sameAngle(std::fabs(m1->angle - m2->angle), 180.0))
        return 0;
    for (const tJArm *a : ringOf(junc))
        if (!sameAngle(a->angle, m1->angle) && !sameAngle(a->angle, m2->angle))
            return 0;
    if (allDistZero(junc))
        return ROAD_JUNC_RAMP;
    // With bit 2 of compat set, arm distances are given up and the junction counts as a plain
    // ramp; without it they are kept and make it a ramp with distances.
    if (road->compat & 2) {
        zeroDistances(junc);
        return ROAD_JUNC_RAMP;
    }
    return ROAD_JUNC_RAMP_DIST;
}

// A Y has exactly three arms: both main arms at one angle and the third opposite, for instance 90,
// 90 and 270. Accepting it sets all arm distances to 0; a refusal returns 0 and leaves them as
// they are.
int yKind(tJunc *junc)
{
    const tJArm *m1 = junc->mainArm1, *m2 = junc->mainArm2;
    if (junc->nArms != 3 || !m1 || !m2 || m1 == m2 || !sameAngle(m1->angle, m2->angle))
        return 0;
    for (const tJArm *a : ringOf(junc)) {
        if (a == m1 || a == m2)
            continue;
        if (!sameAngle(a->angle, oppositeOf(m1->angle)))
            return 0;
    }
    zeroDistances(junc);
    return ROAD_JUNC_Y;
}

// A negative index never matches, so asking for link -1 does not hit an arm that has no link.
bool armHoldsLink(const tJArm *arm, int linkIdx)
{
    return arm && arm->linkIdx >= 0 && arm->linkIdx == linkIdx;
}

// The link on an arm with its end at the junction: 0 when it starts there, 1 when it ends there.
tLink *linkAtArm(const tRoad *road, const tJunc *junc, const tJArm *arm, int *atEnd)
{
    tLink *link = arm ? roadlib::linkAt(road, arm->linkIdx) : nullptr;
    if (!link)
        return nullptr;
    // The arm stores just the link's index, so the end is found from the link's nodes. Junction
    // and slot must both agree, which tells the two ends apart when a link starts and ends at the
    // same junction.
    if (link->node0.juncIdx == junc->idx && link->node0.armSlot == arm->slot) {
        if (atEnd)
            *atEnd = 0;
        return link;
    }
    if (link->node1.juncIdx == junc->idx && link->node1.armSlot == arm->slot) {
        if (atEnd)
            *atEnd = 1;
        return link;
    }
    // The link does not name this arm at either end, so it is treated as not connected even though
    // the arm holds its index.
    return nullptr;
}

// Polar offset from the knot in the plane; the height is the knot's own.
void pointAt(const tJunc *junc, double dist, double angleDeg, double out[3])
{
    out[0] = junc->knot[0] + dist * std::cos(angleDeg * degToRad);
    out[1] = junc->knot[1] + dist * std::sin(angleDeg * degToRad);
    out[2] = junc->knot[2];
}

// Signed place of an arm among the consecutive arms that share a main arm's angle.
bool placeFrom(const tJArm *main, const tJArm *arm, int *place)
{
    // Counts 1, 2, ... along next and then -1, -2, ... along prev, stopping at the first arm of
    // another angle. For a main arm followed by A and B at the same angle, A gets 1 and B gets 2;
    // an arm just before the main one gets -1.
    int k = 1;
    for (const tJArm *a = main->next; a != main && sameAngle(a->angle, main->angle); a = a->next, ++k)
        if (a == arm) {
            *place = k;
            return true;
        }
    k = -1;
    for (const tJArm *a = main->prev; a != main && sameAngle(a->angle, main->angle); a = a->prev, --k)
        if (a == arm) {
            *place = k;
            return true;
        }
    return false;
}

// Gives an arm without a link a position to show. Arms of a ramp or Y that share an angle are
// fanned out so they do not fall on one point; other kinds use the arm's angle or its surface
// patch. The knot is the result when nothing better exists.
void armPositionWithoutLink(const tJunc *junc, const tJArm *arm, double pos[3])
{
    const tJArm *m1 = junc->mainArm1, *m2 = junc->mainArm2;
    pos[0] = junc->knot[0];
    pos[1] = junc->knot[1];
    pos[2] = junc->knot[2];
    if (junc->kind == ROAD_JUNC_Y) {
        if (arm == m1 || arm == m2) {
            const tJArm *other = arm == m1 ? m2 : m1;
            // The two main arms share one angle, so each is turned 10 degrees away from the other.
            // With both at 90, the earlier one in the ring is shown at 80 and the later one at
            // 100.
            pointAt(junc, 7.5, arm->angle + (arm->prev == other ? 10.0 : -10.0), pos);
        } else {
            pointAt(junc, 7.0, arm->angle, pos);
        }
        return;
    }
    if (junc->kind == ROAD_JUNC_RAMP) {
        // Each place from the main arm adds 10 degrees: beside a main arm at 0, the arms at places
        // 1 and 2 appear at 10 and 20, and the one at -1 appears at -10.
        int place = 0;
        if (arm == m1 || arm == m2)
            pointAt(junc, 7.5, arm->angle, pos);
        else if ((m1 && sameAngle(arm->angle, m1->angle) && placeFrom(m1, arm, &place)) ||
                 (m2 && sameAngle(arm->angle, m2->angle) && placeFrom(m2, arm, &place)))
            pointAt(junc, 7.0, arm->angle + 10.0 * place, pos);
        else
            pointAt(junc, 7.0, arm->angle, pos);
        return;
    }
    // With no distance of its own the arm would coincide with the knot, so it is shown 7 units out
    // along its angle.
    if (arm->extType == 0 && std::fabs(arm->dist) < eps) {
        pointAt(junc, 7.0, arm->angle, pos);
        return;
    }
    const tBPM *bpm = nullptr;
    double v = 0.0;
    // The main arms share the junction's own patch, the first at its edge v = 0 and the second at
    // v = 1. Any other arm has a patch of its own, used at v = 0. A negative valid means there is
    // no usable patch, and the position then stays at the knot.
    if ((arm == m1 || arm == m2) && junc->bpm.valid >= 0) {
        bpm = &junc->bpm;
        v = arm == m1 ? 0.0 : 1.0;
    } else if (arm->bpm && arm->bpm->valid >= 0) {
        bpm = arm->bpm;
    }
    if (bpm)
        roadCalcBPM(bpm, pos, nullptr, 0.5, v);
}

// Fills the record from the link's geometry at its junction entry, or from the arm alone when no
// link is connected. In the second case linkId stays -1 and both lane lists stay empty.
void fillArmPOI(tRoad *road, const tJunc *junc, const tJArm *arm, tRoadJArmPOI *out)
{
    memset(out, 0, sizeof(*out));
    out->linkId = -1;
    int atEnd = 0;
    const tLink *link = linkAtArm(road, junc, arm, &atEnd);
    if (!link) {
        armPositionWithoutLink(junc, arm, out->pos);
        return;
    }
    out->linkId = link->id;
    // The entry distance of either node is used directly as the s coordinate on the link, with no
    // conversion at the link's end.
    double s = atEnd ? link->node1.jEntryDist : link->node0.jEntryDist;
    double st[2] = {s, 0.0};
    roadLinkEvalST(link, st, out->pos, nullptr, nullptr);
    double lsS = 0.0;
    const tLaneSection *ls = roadLinkGetLS(link, &lsS, s);
    if (!ls)
        return;
    // Path mode -1 lists the lanes leaving the junction first.
    int firstSide = atEnd ? 1 : 0;
    // At the link's end the right lanes (side 1) are taken first, at its start the left ones; any
    // path mode other than -1 swaps the two lists.
    if (road->pathMode != -1)
        firstSide = 1 - firstSide;
    for (int list = 0; list < 2; ++list) {
        int side = list == 0 ? firstSide : 1 - firstSide;
        int n = side == 0 ? ls->nLeft : ls->nRight;
        tLane *const *lanes = side == 0 ? ls->left : ls->right;
        // The limit keeps the writes inside the record's fixed arrays when a section has more
        // lanes.
        for (int i = 0; i < n && i < ROAD_MAX_LANES; ++i) {
            double tc = 0.0;
            // A lane without a width here is left out. The index k counts stored lanes only, so
            // the list has no gaps and may be shorter than the section's lane count.
            if (roadLaneGetWT(road, lanes[i], nullptr, &tc, lsS) < 0)
                continue;
            int k = out->nLanes[list]++;
            out->laneIds[list][k] = lanes[i]->id;
            // Each lane gets the same reference point on the line, paired with its own point at
            // the lateral position tc.
            memcpy(out->refPoints[list][k], out->pos, sizeof(out->pos));
            double stLane[2] = {s, tc};
            roadLinkEvalST(link, stLane, out->lanePoints[list][k], nullptr, nullptr);
        }
    }
}

// A negative result refuses the id; context names the operation for the error message.
int checkJunc(tRoad *road, const char *context, int id)
{
    return roadCheckObjId(road, context, id, ROAD_OBJ_JUNC);
}

// A link runs from start to end, so at its start it leaves the junction along the arm, while at
// its end it runs into the junction and needs half a turn more. An arm at 90 gives the direction
// (0, 1) at a start and (0, -1) at an end.
void setArmHeading(tLink *link, bool atEnd, double angleDeg)
{
    tRefLine *line = link->refLine;
    double a = angleDeg * degToRad + (atEnd ? M_PI : 0.0);
    double *dir = atEnd ? line->endDir : line->startDir;
    dir[0] = std::cos(a);
    dir[1] = std::sin(a);
}

// Takes over the caller's values but not the record's linkIdx, as connections are not changed this
// way. The ring is not touched either, so the caller must insert or re-sort the arm afterwards.
void copyArmRecord(tJArm *arm, const tRoadJArm *p)
{
    arm->angle = reduceAngle(p->angle);
    arm->extType = p->extType;
    arm->dist = p->dist;
    arm->userValue = p->userValue;
    arm->material = setMaterial(arm->material, p->material);
}

} // namespace

// Tries the patches in ring order and answers from the first that contains the point, so where
// patches overlap the earlier arm wins. Ramps and Ys are turned down at once. On false no output
// has been written.
bool roadlib::junctionSurface(const tJunc *junc, const double xy[2], double xyz[3], double normal[3], double uv[2])
{
    if (!junc || junc->kind == ROAD_JUNC_RAMP || junc->kind == ROAD_JUNC_Y)
        return false;
    const double start[2] = {0.5, 0.5};
    double found[2];
    for (const tJArm *a : ringOf(junc)) {
        // Both main arms stand for the junction's one patch, so it is searched once, under the
        // first main arm.
        if (a == junc->mainArm2 && a != junc->mainArm1)
            continue;
        const tBPM *bpm = a == junc->mainArm1 ? &junc->bpm : a->bpm;
        // The search starts from the middle of the patch; any result other than 0 means the point
        // was not found there, and the next arm is tried.
        if (!bpm || roadBPMxy2uv(bpm, 100, start, xy, found, 1e-4) != 0)
            continue;
        roadCalcBPM(bpm, xyz, normal, found[0], found[1]);
        if (uv) {
            uv[0] = found[0];
            uv[1] = found[1];
        }
        return true;
    }
    return false;
}

extern "C" {

// Returns the new junction's id, not its table index, or -1. Everything that can fail comes before
// the junction enters the table, so a failure leaves at most a larger, otherwise unchanged table.
int roadAddJunction(tRoad *road, const tRoadJunc *p, int requestedId)
{
    if (!road)
        return -1;
    if (!p)
        return roadErrMsg(road, -5, "adding junction: invalid road handle (%p)", static_cast<void *>(road)), -1;
    if (roadUnfinished(road))
        return -1;
    // The table doubles from 2 to 4, 8 and so on. Growing may move it, so a pointer to one of its
    // slots must not be kept across an add.
    if (road->nJuncs + 1 > road->juncCapacity || !road->juncs) {
        int cap = road->juncCapacity > 0 ? road->juncCapacity * 2 : 2;
        while (cap < road->nJuncs + 1)
            cap *= 2;
        auto *table = static_cast<tJunc **>(roadMemRecalloc(road->juncs, road->juncCapacity, cap, sizeof(tJunc *)));
        if (!table)
            return roadErrMsg(road, -4, "adding junction: memory allocation failed"), -1;
        road->juncs = table;
        road->juncCapacity = cap;
    }
    // Takes the first empty slot, so an index freed by a deletion is used again: with 0, 1 and 3
    // taken the junction gets 2. The growth above guarantees that one is free.
    int idx = 0;
    while (idx < road->juncCapacity && road->juncs[idx])
        ++idx;
    auto *junc = static_cast<tJunc *>(roadMemCalloc(1, sizeof(tJunc)));
    auto *lines = static_cast<tRefLine **>(roadMemCalloc(5, sizeof(tRefLine *)));
    if (!junc || !lines) {
        free(junc);
        free(lines);
        return roadErrMsg(road, -4, "adding junction: memory allocation failed"), -1;
    }
    int id = roadAddObject(road, -1, ROAD_OBJ_JUNC, junc, requestedId);
    if (id < 0) {
        free(junc);
        free(lines);
        return roadErrMsg(road, -7, "adding junction: creating object failed"), -1;
    }
    junc->knot[0] = p->x;
    junc->knot[1] = p->y;
    junc->knot[2] = p->z;
    junc->friction = p->friction;
    junc->speedType = p->speedType;
    junc->material = setMaterial(nullptr, p->material);
    junc->idx = idx;
    junc->id = id;
    junc->kind = ROAD_JUNC_UNCLASSIFIED;
    // Marks the patch as not built; the position code uses it only from 0 upwards.
    junc->bpm.valid = -1;
    junc->refLines = lines;
    junc->refLineCapacity = 5;
    // An empty box, with lower bounds above the upper ones, so that the first point taken in sets
    // both.
    for (int k = 0; k < 3; ++k) {
        junc->bbox[k] = 1e9;
        junc->bbox[k + 3] = -1e9;
    }
    road->juncs[idx] = junc;
    ++road->nJuncs;
    roadObjIdSetUpdate(road, id, 1);
    return id;
}

int RoadAddJunction(tRoad *road, const tRoadJunc *p)
{
    return roadAddJunction(road, p, -1);
}

// Returns -13 for an id that is no junction and -1 for a null record or an unfinished network. The
// material text follows the ownership rule of materialOut.
int RoadGetJunction(tRoad *road, int juncId, tRoadJunc *out)
{
    if (checkJunc(road, "getting junction", juncId) < 0)
        return -13;
    if (roadUnfinished(road) || !out)
        return -1;
    const tJunc *junc = juncOf(road, juncId);
    out->x = junc->knot[0];
    out->y = junc->knot[1];
    out->z = junc->knot[2];
    out->friction = junc->friction;
    out->speedType = junc->speedType;
    out->material = materialOut(road, junc->material);
    return 0;
}

// Replaces all values of the junction and, if the knot moved, takes the connected link ends along.
int RoadSetJunction(tRoad *road, int juncId, const tRoadJunc *p)
{
    if (checkJunc(road, "setting junction", juncId) < 0)
        return -13;
    if (roadUnfinished(road) || !p)
        return -1;
    tJunc *junc = juncOf(road, juncId);
    const double knot[3] = {p->x, p->y, p->z};
    // A shift of up to 1e-9 in each coordinate is no move, so setting just the friction or
    // material leaves the links alone and unmarked.
    bool moved = false;
    for (int k = 0; k < 3; ++k)
        moved = moved || std::fabs(knot[k] - junc->knot[k]) > eps;
    memcpy(junc->knot, knot, sizeof(knot));
    junc->friction = p->friction;
    junc->speedType = p->speedType;
    junc->material = setMaterial(junc->material, p->material);
    if (moved) {
        // Goes by arms rather than links: a link with both ends at this junction comes up twice,
        // and each pass moves the end that belongs to that arm.
        for (tJArm *arm : ringOf(junc)) {
            int atEnd = 0;
            tLink *link = linkAtArm(road, junc, arm, &atEnd);
            if (!link || !link->refLine)
                continue;
            tRefLine *line = link->refLine;
            memcpy(atEnd ? line->end : line->start, knot, sizeof(knot));
            // If the far end hangs free and the link's first profile has no nodes, the far end
            // takes the knot's height too. Both ends are then level instead of the link sloping
            // towards the moved knot.
            const tLinkNode &other = atEnd ? link->node0 : link->node1;
            if (other.juncIdx < 0 && link->zp[0].input.count == 0)
                (atEnd ? line->start : line->end)[2] = knot[2];
            roadObjIdSetUpdate(road, link->id, 0);
        }
    }
    roadObjIdSetUpdate(road, juncId, 0);
    return 0;
}

// Adds an arm and returns its id, or -1. The reference arm and before matter only where the angle
// order leaves a choice; otherwise the arm goes in by angle and the reference is ignored without
// an error.
int roadAddJunctionArm(tRoad *road, int juncId, int refArmId, int before, const tRoadJArm *p, int requestedId)
{
    if (checkJunc(road, "adding junction arm junction", juncId) < 0)
        return -1;
    if (refArmId != -1 && roadCheckObjId(road, "adding junction arm junction", refArmId, ROAD_OBJ_JARM) < 0)
        return -1;
    if (roadUnfinished(road) || !p)
        return -1;
    tJunc *junc = juncOf(road, juncId);
    double angle = reduceAngle(p->angle);
    tJArm *ref = nullptr;
    // A chosen place is honoured for two-arm and ramp kinds when the new angle equals that of a
    // main arm, since several arms may lie side by side there. The kind is the stored one, not a
    // fresh classification.
    if (refArmId != -1 &&
        (junc->kind == ROAD_JUNC_TWOARM || junc->kind == ROAD_JUNC_RAMP_DIST || junc->kind == ROAD_JUNC_RAMP) &&
        ((junc->mainArm1 && sameAngle(angle, junc->mainArm1->angle)) ||
         (junc->mainArm2 && sameAngle(angle, junc->mainArm2->angle)))) {
        // A reference arm from another junction is dropped, and the new arm is sorted in by angle.
        ref = armOf(road, refArmId);
        if (juncOfArm(road, ref) != junc)
            ref = nullptr;
    }
    if (junc->nArms >= ROAD_MAX_JARMS)
        return roadErrMsg(road, -13, "adding junction arm - failed, maximum number of junction arms reached"), -1;
    if (!junc->arms || junc->nArms + 1 > junc->armCapacity) {
        int cap = junc->armCapacity > 0 ? junc->armCapacity * 2 : 4;
        auto *table = static_cast<tJArm **>(roadMemRecalloc(junc->arms, junc->armCapacity, cap, sizeof(tJArm *)));
        if (!table)
            return roadErrMsg(road, -4, "adding junction arm - memory allocation failed"), -1;
        junc->arms = table;
        junc->armCapacity = cap;
    }
    // The slot is the arm's fixed address, which link nodes store as armSlot. The ring position
    // can change with angles, the slot does not.
    int slot = 0;
    while (slot < junc->armCapacity && junc->arms[slot])
        ++slot;
    auto *arm = static_cast<tJArm *>(roadMemCalloc(1, sizeof(tJArm)));
    if (!arm)
        return roadErrMsg(road, -4, "adding junction arm: memory allocation failed"), -1;
    int id = roadAddObject(road, juncId, ROAD_OBJ_JARM, arm, requestedId);
    if (id < 0) {
        free(arm);
        return roadErrMsg(road, -7, "adding junction arm: creating object failed"), -1;
    }
    arm->id = id;
    copyArmRecord(arm, p);
    // A new arm starts without a link, whatever linkIdx the caller's record holds.
    arm->linkIdx = arm->linkId = -1;
    arm->slot = slot;
    if (!junc->firstArm) {
        insertByAngle(junc, arm);
        // The first arm fills both main roles, so neither is null while the junction has arms.
        junc->mainArm1 = junc->mainArm2 = arm;
    } else {
        if (ref) {
            // With before equal to 1 the arm goes ahead of the reference, with any other value
            // behind it. lastArm is worked out again because the arm may have gone behind the last
            // one.
            linkAfter(before == 1 ? ref->prev : ref, arm);
            junc->lastArm = junc->firstArm->prev;
        } else {
            insertByAngle(junc, arm);
        }
        // nArms does not count the new arm yet, so 1 means this is the second arm, which takes
        // over the second main role. Later arms leave the main arms as they are.
        if (junc->nArms == 1)
            junc->mainArm2 = arm;
    }
    junc->arms[slot] = arm;
    ++junc->nArms;
    roadObjIdSetUpdate(road, id, 1);
    return id;
}

int RoadAddJunctionArm(tRoad *road, int juncId, const tRoadJArm *p)
{
    return roadAddJunctionArm(road, juncId, -1, 0, p, -1);
}

// Lets the caller choose the place among arms of equal angle, under the conditions of
// roadAddJunctionArm.
int RoadAddJunctionArmExt(tRoad *road, int juncId, int refArmId, int before, const tRoadJArm *p)
{
    return roadAddJunctionArm(road, juncId, refArmId, before, p, -1);
}

// linkIdx is the link's table index, not its id, and is -1 while no link is connected.
int RoadGetJunctionArm(tRoad *road, int armId, tRoadJArm *out)
{
    if (roadCheckObjId(road, "getting junction arm", armId, ROAD_OBJ_JARM) < 0 || roadUnfinished(road) || !out)
        return -1;
    const tJArm *arm = armOf(road, armId);
    out->extType = arm->extType;
    out->dist = arm->dist;
    out->angle = arm->angle;
    out->userValue = arm->userValue;
    out->linkIdx = arm->linkIdx;
    out->material = materialOut(road, arm->material);
    return 0;
}

// Stored angles are reduced and not negative, so -1.0 is unmistakably the error result.
double RoadGetJunctionArmAngle(tRoad *road, int armId)
{
    if (roadCheckObjId(road, "getting junction arm angle", armId, ROAD_OBJ_JARM) < 0 || roadUnfinished(road))
        return -1.0;
    return armOf(road, armId)->angle;
}

// Changes the angle and the place in the ring, nothing more: a connected link is neither tested
// nor turned, as RoadSetJunctionArm does.
int RoadSetJunctionArmAngle(tRoad *road, int armId, double angle)
{
    if (roadCheckObjId(road, "setting junction arm angle", armId, ROAD_OBJ_JARM) < 0 || roadUnfinished(road))
        return -1;
    tJArm *arm = armOf(road, armId);
    arm->angle = reduceAngle(angle);
    if (tJunc *junc = juncOfArm(road, arm))
        resortArm(junc, arm);
    return roadObjIdSetUpdate(road, armId, 0);
}

// Runs all tests before the first write, so a return of -1 leaves the arm, its link and the ring
// as they were. An arm without a link takes the new record without tests of distance or rotation.
int RoadSetJunctionArm(tRoad *road, int armId, const tRoadJArm *p)
{
    if (roadCheckObjId(road, "setting junction arm", armId, ROAD_OBJ_JARM) < 0 || roadUnfinished(road) || !p)
        return -1;
    tJArm *arm = armOf(road, armId);
    tJunc *junc = juncOfArm(road, arm);
    double oldAngle = arm->angle, newAngle = reduceAngle(p->angle);
    int atEnd = 0;
    tLink *link = roadlib::linkAt(road, arm->linkIdx);
    // In ramps and Ys the arms lie on one axis, so while a link is connected the angle may change
    // only by multiples of 180: 90 to 270 passes, 90 to 100 is refused.
    if (link && (junc->kind == ROAD_JUNC_RAMP || junc->kind == ROAD_JUNC_Y || junc->kind == ROAD_JUNC_RAMP_DIST) &&
        std::fmod(std::fabs(oldAngle - newAngle), 180.0) >= eps) {
        roadMsg(road, 0, "setting junction arm: changing angle %f -> %f is not allowed", oldAngle, newAngle);
        return -1;
    }
    // From here on a link counts only if one of its nodes names this arm, which also tells which
    // end is affected.
    link = link ? linkAtArm(road, junc, arm, &atEnd) : nullptr;
    if (link) {
        const tRefLine *line = link->refLine;
        const tRefLineSeg *seg = line ? (atEnd ? line->lastSeg : line->firstSeg) : nullptr;
        // The length of link the junction would take up: the given distance for extType 0, the
        // length of the segment at this end for extType 2, and 0 for the rest.
        double wanted = p->extType == 0 ? p->dist : (p->extType == 2 && seg ? seg->len : 0.0);
        double maxDist = roadLinkGetMaxJEntryDist(road, link, atEnd);
        if (wanted > maxDist) {
            roadMsg(
                road, 0,
                "setting junction arm: failed - resulting distance (%.3f) greater then max. allowed distance (%.3f)",
                wanted, maxDist);
            return -1;
        }
        bool changed = std::fabs(newAngle - oldAngle) > eps;
        // Tests whether the new angle stays strictly between the ring neighbours, unwrapping the
        // gap that spans 0. With neighbours 300 and 90, a new 330 becomes -30 and 300 becomes -60,
        // so -60 < -30 < 90 holds. With two arms both neighbours are the same arm, so the test
        // always fails.
        double lo = arm->prev->angle, hi = arm->next->angle, a = newAngle;
        if (lo > hi) {
            if (a > lo && a > hi)
                a -= 360.0;
            lo -= 360.0;
        }
        bool between = lo < a && a < hi;
        bool freeEnd = seg && (seg->kind == ROAD_SEG_CONNECT || seg->kind == ROAD_SEG_POINTLIST);
        // A turn that stays between the neighbours and has a connect or point-list segment at this
        // end is accepted directly. Any other turn has to pass the two tests below.
        if (changed && !(between && freeEnd)) {
            // One file segment anywhere in the line is enough to forbid the rotation, as is a
            // point list whose p[2] is not zero.
            bool fixedShape = false;
            for (const tRefLineSeg *s = line ? line->firstSeg : nullptr; s; s = s->next)
                fixedShape = fixedShape || s->kind == ROAD_SEG_FILE ||
                             (s->kind == ROAD_SEG_POINTLIST && std::fabs(s->p[2]) >= eps);
            if (fixedShape) {
                roadMsg(road, 0, "setting junction arm: failed: connected link can not be rotated");
                return -1;
            }
            // Turning a link that starts here would pull its far end away from the junction it is
            // connected to.
            if (!atEnd && link->node1.juncIdx >= 0) {
                roadMsg(road, 0, "setting junction arm: failed: link at junction arm is connected at both ends");
                return -1;
            }
        }
        roadObjIdSetUpdate(road, link->id, 0);
        copyArmRecord(arm, p);
        // Needs the record copied first, because it takes the arm's new, reduced angle.
        if (changed)
            setArmHeading(link, atEnd != 0, arm->angle);
    } else {
        copyArmRecord(arm, p);
    }
    // Comes last: the neighbour test above needed the old ring, and the sorting needs the new
    // angle.
    resortArm(junc, arm);
    roadObjIdSetUpdate(road, armId, 0);
    return 0;
}

// Removes an arm with everything that refers to it: routes, the link connection, main roles, ring,
// slot and sequences. It sets no minimum number of arms, so deleting a whole junction can use it
// down to the last one.
void roadDeleteJunctionArm(tRoad *road, tJArm *arm)
{
    if (!arm)
        return;
    tJunc *junc = juncOfArm(road, arm);
    // Routes through the arm are found by their links' ends, so before the link lets go.
    if (junc)
        roadRouteDeleteInvalidRoutes(road, nullptr, junc, arm->slot);
    if (arm->linkIdx >= 0)
        RoadJunctionArmDisconnectLink(road, arm->id);
    // A link the disconnect left alone (no segments yet) must not keep naming the arm.
    if (tLink *link = junc ? roadlib::linkAt(road, arm->linkIdx) : nullptr)
        for (tLinkNode *n : {&link->node0, &link->node1})
            if (n->juncIdx == junc->idx && n->armSlot == arm->slot) {
                n->juncIdx = -2;
                n->armSlot = -1;
            }
    if (junc) {
        // A lost main role goes to the next arm, or to the previous one if the next already holds
        // the other role. With mains A and B in the ring A, B, C, deleting A promotes C; with just
        // A and B, B ends up with both roles. This must run before unlinkFromRing clears the arm's
        // neighbours.
        auto successorRole = [&](tJArm *other) { return arm->next != other ? arm->next : arm->prev; };
        if (junc->mainArm1 == arm)
            junc->mainArm1 = successorRole(junc->mainArm2);
        if (junc->mainArm2 == arm)
            junc->mainArm2 = successorRole(junc->mainArm1);
        unlinkFromRing(junc, arm);
        // nArms still includes this arm, so 1 means that none is left and the main arms must not
        // point at it.
        if (junc->nArms == 1)
            junc->mainArm1 = junc->mainArm2 = nullptr;
        if (junc->arms && arm->slot >= 0 && arm->slot < junc->armCapacity && junc->arms[arm->slot] == arm)
            junc->arms[arm->slot] = nullptr;
        --junc->nArms;
        // Entries are emptied rather than closed up, so the other arms keep their positions and
        // readers have to expect null in the sequences.
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < junc->nSeq[side]; ++i)
                if (junc->seq[side][i] == arm)
                    junc->seq[side][i] = nullptr;
    }
    // The registry entry goes only now, because the junction was found through it; the arm's
    // memory must outlast this, as its id and patch are still needed.
    roadDeleteObject(road, arm->id);
    roadFreeArmBPM(arm);
    if (junc)
        roadObjIdSetUpdate(road, junc->id, 0);
    if (arm->material) {
        roadFreeMaterial(arm->material);
        free(arm->material);
    }
    free(arm);
}

// Refuses below three arms, so at least two remain. The last two arms go only together with the
// junction.
void RoadDeleteJunctionArm(tRoad *road, int armId)
{
    if (roadCheckObjId(road, "deleting junction arm", armId, ROAD_OBJ_JARM) < 0)
        return;
    tJArm *arm = armOf(road, armId);
    tJunc *junc = juncOfArm(road, arm);
    if (!junc || junc->nArms < 3) {
        roadMsg(road, 0,
                "deleting junction arm failed: a junction needs at least two junction arms, please delete junction "
                "instead");
        return;
    }
    roadDeleteJunctionArm(road, arm);
}

// Frees a junction with all it owns and clears the caller's pointer, here the table slot. The
// network's count and state are left to the caller.
void roadDeleteJunction(tRoad *road, tJunc **juncPtr)
{
    if (!juncPtr || !*juncPtr)
        return;
    tJunc *junc = *juncPtr;
    for (int k = 0; k < junc->refLineCapacity && junc->refLines; ++k)
        if (junc->refLines[k])
            roadDeleteRefLine(road, junc->refLines[k]);
    free(junc->refLines);
    junc->refLines = nullptr;
    junc->nRefLines = junc->refLineCapacity = 0;
    // Each deletion moves lastArm to the arm before it, and the last one sets it to null, which
    // ends the loop. The slot table must still exist meanwhile, so it is freed afterwards.
    while (junc->lastArm)
        roadDeleteJunctionArm(road, junc->lastArm);
    free(junc->arms);
    junc->arms = nullptr;
    free(junc->bpm.planeRef);
    junc->bpm.planeRef = nullptr;
    // The paths are deleted by id while the junction is still registered, and their table goes
    // after them.
    for (int i = 0; i < junc->conPathCapacity && junc->conPaths; ++i)
        if (junc->conPaths[i])
            RoadDeleteConPath(road, static_cast<tConPath *>(junc->conPaths[i])->id);
    free(junc->conPaths);
    for (int side = 0; side < 2; ++side)
        free(junc->seq[side]);
    roadDeleteObject(road, junc->id);
    free(junc->boxes);
    for (int i = 0; i < junc->nCombs && junc->combs; ++i)
        roadDeleteItemComb(junc->combs[i].comb, junc->combs[i].nBumps);
    free(junc->combs);
    // The call still takes the junction, so it has to come before the junction's memory is freed.
    roadRouteDeleteInvalidRoutes(road, nullptr, junc, 8);
    if (junc->material) {
        roadFreeMaterial(junc->material);
        free(junc->material);
    }
    free(junc);
    *juncPtr = nullptr;
}

int RoadDeleteJunction(tRoad *road, int juncId)
{
    int rv = checkJunc(road, "deleting junction", juncId);
    if (rv < 0)
        return rv;
    tJunc *junc = juncOf(road, juncId);
    // Read beforehand, since the junction no longer exists when the slot is cleared.
    int idx = junc->idx;
    roadDeleteJunction(road, &road->juncs[idx]);
    road->juncs[idx] = nullptr;
    --road->nJuncs;
    // There is no object left to mark for update, so the network itself becomes invalid and dirty.
    // The point-of-interest queries refuse to answer until it is valid again.
    road->valid = 0;
    road->state |= ROAD_STATE_DIRTY;
    return 0;
}

int RoadJunctionSetMainArms(tRoad *road, int juncId, int armId1, int armId2)
{
    if (checkJunc(road, "setting junction main arms", juncId) < 0)
        return -13;
    tJunc *junc = juncOf(road, juncId);
    // The type is compared here instead of using roadCheckObjId, so a wrong arm id just gives null
    // and is refused with the common message below.
    tJArm *a1 = roadGetObjEntry(road, armId1) && RoadGetObjectType(road, armId1) == ROAD_OBJ_JARM ? armOf(road, armId1)
                                                                                                  : nullptr;
    tJArm *a2 = roadGetObjEntry(road, armId2) && RoadGetObjectType(road, armId2) == ROAD_OBJ_JARM ? armOf(road, armId2)
                                                                                                  : nullptr;
    // On a ramp two main arms of equal angle are refused, except with three arms: for 0, 0 and
    // 180, choosing both arms at 0 turns the ramp into a Y.
    if (junc->kind == ROAD_JUNC_RAMP && a1 && a2 && sameAngle(a1->angle, a2->angle) && junc->nArms != 3) {
        roadMsg(road, 0, "setting junction main arms: failed, invalid configuration");
        return -13;
    }
    // One arm cannot be both main arms of a junction that has others: the kinds and the surface
    // need two.
    if (!a1 || !a2 || juncOfArm(road, a1) != junc || juncOfArm(road, a2) != junc || (a1 == a2 && junc->nArms > 1)) {
        roadMsg(road, 0, "setting junction main arms: failed");
        return -13;
    }
    junc->mainArm1 = a1;
    junc->mainArm2 = a2;
    // The stored kind does not change here; the mark lets RoadJunctionGetType work it out from the
    // new main arms.
    roadObjIdSetUpdate(road, juncId, 0);
    return 0;
}

// Either output may be null; a missing main arm is reported as -1.
int RoadJunctionGetMainArms(tRoad *road, int juncId, int *armId1, int *armId2)
{
    if (checkJunc(road, "setting junction main arms", juncId) < 0)
        return -13;
    const tJunc *junc = juncOf(road, juncId);
    if (armId1)
        *armId1 = junc->mainArm1 ? junc->mainArm1->id : -1;
    if (armId2)
        *armId2 = junc->mainArm2 ? junc->mainArm2->id : -1;
    return 0;
}

// Exchanges two arms of equal angle in the ring. This is how the order of side-by-side arms is
// changed, as sorting by angle leaves it alone.
int RoadJunctionSwitchArmOrder(tRoad *road, int juncId, int armIdA, int armIdB)
{
    if (checkJunc(road, "switching arm order", juncId) < 0 ||
        roadCheckObjId(road, "switching arm order", armIdA, ROAD_OBJ_JARM) < 0 ||
        roadCheckObjId(road, "switching arm order", armIdB, ROAD_OBJ_JARM) < 0)
        return -13;
    tJunc *junc = juncOf(road, juncId);
    tJArm *a = armOf(road, armIdA), *b = armOf(road, armIdB);
    if (juncOfArm(road, a) != junc || juncOfArm(road, b) != junc)
        return -13;
    // Swapping arms of different angles would break the order by angle that insertion and
    // re-sorting depend on.
    if (!sameAngle(a->angle, b->angle)) {
        roadMsg(road, 0, "switching arm order: operation not allowed, arm angles must be equal");
        return -13;
    }
    // The swap is done in a list and the whole ring is linked again from it, so adjacent arms and
    // the first or last arm need no special handling.
    std::vector<tJArm *> ring = ringOf(junc);
    size_t ia = 0, ib = 0;
    for (size_t i = 0; i < ring.size(); ++i) {
        if (ring[i] == a)
            ia = i;
        if (ring[i] == b)
            ib = i;
    }
    std::swap(ring[ia], ring[ib]);
    size_t n = ring.size();
    // The remainder closes the circle: of three arms, arm 2 has arm 0 as next, and arm 0 has (0 +
    // 3 - 1) % 3 = 2 as previous.
    for (size_t i = 0; i < n; ++i) {
        ring[i]->next = ring[(i + 1) % n];
        ring[i]->prev = ring[(i + n - 1) % n];
    }
    junc->firstArm = ring.front();
    junc->lastArm = ring.back();
    roadObjIdSetUpdate(road, juncId, 0);
    return 0;
}

int RoadJunctionGetType(tRoad *road, int juncId)
{
    if (checkJunc(road, "getting junction type", juncId) < 0)
        return -13;
    tJunc *junc = juncOf(road, juncId);
    tRoadObj *obj = roadGetObjEntry(road, juncId);
    // The flags are compared as a whole: the kind is worked out afresh only when the update flag
    // is the single one set. The fresh kind is returned without being stored, though the test may
    // zero arm distances.
    if (obj->flags != ROAD_OBJF_UPDATE)
        return junc->kind;
    return roadlib::junctionKind(road, junc);
}

// Returns the kind ROAD_JUNC_Y or 0, and zeroes the arm distances of a Y. The bare table carries
// no size, so the caller must pass an index that lies inside it.
int isYJunction(tJunc *const *juncs, int juncIdx)
{
    if (!juncs || juncIdx < 0 || !juncs[juncIdx])
        return 0;
    return yKind(juncs[juncIdx]);
}

// Takes a table index, not an id. Arms are listed in ring order, not by slot, with linkIdx -1
// where no link is connected.
int RoadGetJuncInfo(tRoad *road, int juncIdx, tRoadJuncInfo *out)
{
    const tJunc *junc = roadlib::juncAt(road, juncIdx);
    if (!junc || roadUnfinished(road) || !out)
        return -1;
    memset(out, 0, sizeof(*out));
    out->juncIdx = junc->idx;
    out->id = junc->id;
    out->nArms = junc->nArms;
    std::vector<tJArm *> ring = ringOf(junc);
    for (size_t i = 0; i < ring.size() && i < ROAD_MAX_JARMS; ++i) {
        out->linkIdx[i] = ring[i]->linkIdx;
        out->angle[i] = ring[i]->angle;
    }
    return 0;
}

// Returns the link's id, not its table index. -1 stands both for a wrong arm id and for an arm
// without a link.
int RoadJunctionArmGetConnectedLink(tRoad *road, int armId)
{
    if (roadCheckObjId(road, "getting connected link", armId, ROAD_OBJ_JARM) < 0)
        return -1;
    return armOf(road, armId)->linkId;
}

// The arm is given by its slot in the arm table, which need not match its position in the ring.
int RoadJunctionGetConnectedLink(tRoad *road, int juncId, int slot)
{
    if (checkJunc(road, "getting connected link for junction", juncId) < 0)
        return -1;
    const tJunc *junc = juncOf(road, juncId);
    if (junc->arms && slot >= 0 && slot < junc->armCapacity && junc->arms[slot])
        return RoadJunctionArmGetConnectedLink(road, junc->arms[slot]->id);
    roadErrMsg(road, -13, "getting connected link for junction failed: invalid jArmId %d", slot);
    return -1;
}

// Needs a valid network, since the points come from built links and patches; otherwise the result
// is -13.
int RoadGetJunctionArmPOI(tRoad *road, int armId, tRoadJArmPOI *out)
{
    if (!road || !road->valid ||
        roadCheckObjId(road, "getting junction arm points of interest", armId, ROAD_OBJ_JARM) < 0)
        return -13;
    if (roadUnfinished(road) || !out)
        return -1;
    const tJArm *arm = armOf(road, armId);
    fillArmPOI(road, juncOfArm(road, arm), arm, out);
    return 0;
}

// Gives the points of all arms in ring order, each filled as RoadGetJunctionArmPOI does for one
// arm.
int RoadGetJunctionPOI(tRoad *road, int juncId, tRoadJuncPOI *out)
{
    if (!road || !road->valid || checkJunc(road, "getting junction points of interest", juncId) < 0)
        return -13;
    if (roadUnfinished(road) || !out)
        return -1;
    const tJunc *junc = juncOf(road, juncId);
    if (junc->nArms <= 0)
        return roadErrMsg(road, -13, "getting junction points of interest - no junction arms defined"), -13;
    memcpy(out->knot, junc->knot, sizeof(out->knot));
    out->nArms = junc->nArms;
    std::vector<tJArm *> ring = ringOf(junc);
    for (size_t i = 0; i < ring.size() && i < ROAD_MAX_JARMS; ++i)
        fillArmPOI(road, junc, ring[i], &out->arms[i]);
    return 0;
}

int RoadJunctionArmGeoEval(tRoad *road, int armId, const double uv[2], double xyz[3], double normal[3])
{
    if (roadCheckObjId(road, "junction arm geo eval", armId, ROAD_OBJ_JARM) < 0)
        return -13;
    const tJArm *arm = armOf(road, armId);
    const tJunc *junc = juncOfArm(road, arm);
    // The main arms are evaluated on the junction's shared patch, so both give the same point for
    // the same uv; any other arm uses its own.
    const tBPM *bpm = arm == junc->mainArm1 || arm == junc->mainArm2 ? &junc->bpm : arm->bpm;
    return roadCalcBPM(bpm, xyz, normal, uv[0], uv[1]);
}

// Returns the first match in table order, not the nearest. The test is a box, not a circle: with
// dxy = 1 a knot 0.9 away in both x and y still matches. The comparisons are strict, so a
// tolerance of 0 finds nothing.
int RoadFindJunction(tRoad *road, double x, double y, double z, double dxy, double dz)
{
    if (!road || roadUnfinished(road))
        return -1;
    for (int i = 0; i < road->juncCapacity && road->juncs; ++i) {
        const tJunc *j = road->juncs[i];
        if (j && std::fabs(j->knot[0] - x) < dxy && std::fabs(j->knot[1] - y) < dxy && std::fabs(j->knot[2] - z) < dz)
            return j->id;
    }
    return -1;
}

int RoadGetJunctionCount(const tRoad *road)
{
    return road ? road->nJuncs : -1;
}

int RoadGetBPMCount(const tRoad *road)
{
    return road ? road->nBPM : -1;
}

int RoadGetInvalidBPMCount(const tRoad *road)
{
    return road ? road->nInvalidBPM : -1;
}

// Works as an error test: 0 means the index holds a junction, 1 that it does not.
int roadJuncError(const tRoad *road, int juncIdx)
{
    return roadlib::juncAt(road, juncIdx) ? 0 : 1;
}

int roadJuncArmError(const tRoad *road, int juncIdx, int slot)
{
    const tJunc *junc = roadlib::juncAt(road, juncIdx);
    return junc && junc->arms && slot >= 0 && slot < junc->armCapacity && junc->arms[slot] ? 0 : 1;
}

// True for a link that is on neither main arm of a ramp with more than two arms. Whether the link
// is at this junction at all is not tested, so the caller must know that.
int roadIsRamp(const tRoad *road, int juncIdx, int linkIdx)
{
    const tJunc *junc = roadlib::juncAt(road, juncIdx);
    return junc && junc->kind == ROAD_JUNC_RAMP && junc->mainArm1 && junc->mainArm2 && junc->nArms > 2 &&
                   !armHoldsLink(junc->mainArm1, linkIdx) && !armHoldsLink(junc->mainArm2, linkIdx)
               ? 1
               : 0;
}

int roadIsYArm(const tRoad *road, int juncIdx, int linkIdx)
{
    const tJunc *junc = roadlib::juncAt(road, juncIdx);
    return junc && junc->kind == ROAD_JUNC_Y &&
                   (armHoldsLink(junc->mainArm1, linkIdx) || armHoldsLink(junc->mainArm2, linkIdx))
               ? 1
               : 0;
}

// True for a link on neither main arm of a Y. As in roadIsRamp, the link's presence at the
// junction is the caller's to ensure.
int roadIsYBase(const tRoad *road, int juncIdx, int linkIdx)
{
    const tJunc *junc = roadlib::juncAt(road, juncIdx);
    return junc && junc->kind == ROAD_JUNC_Y && junc->mainArm1 && junc->mainArm2 &&
                   !armHoldsLink(junc->mainArm1, linkIdx) && !armHoldsLink(junc->mainArm2, linkIdx)
               ? 1
               : 0;
}

tLink *roadGetYBase(const tRoad *road, int juncIdx, int *atEnd)
{
    const tJunc *junc = roadlib::juncAt(road, juncIdx);
    if (!junc || junc->kind != ROAD_JUNC_Y)
        return nullptr;
    for (const tJArm *a : ringOf(junc)) {
        // Skips the main arms by their links, and arms without one; the arm that remains is the
        // base. atEnd is set only when a link is returned.
        if (armHoldsLink(junc->mainArm1, a->linkIdx) || armHoldsLink(junc->mainArm2, a->linkIdx) || a->linkIdx < 0)
            continue;
        return linkAtArm(road, junc, a, atEnd);
    }
    return nullptr;
}

static tLink *yMainArmLink(const tRoad *road, int juncIdx, int *atEnd, bool left)
{
    const tJunc *junc = roadlib::juncAt(road, juncIdx);
    if (!junc || junc->kind != ROAD_JUNC_Y || !junc->mainArm1 || !junc->mainArm2)
        return nullptr;
    // The ring runs counter-clockwise, so the main arm that follows the other is the left one,
    // seen from the knot outwards. In a ring of base, m1, m2 the left arm is m2.
    bool follows = junc->mainArm1->next == junc->mainArm2;
    const tJArm *leftArm = follows ? junc->mainArm2 : junc->mainArm1;
    const tJArm *rightArm = follows ? junc->mainArm1 : junc->mainArm2;
    return linkAtArm(road, junc, left ? leftArm : rightArm, atEnd);
}

tLink *roadGetYArmL(const tRoad *road, int juncIdx, int *atEnd)
{
    return yMainArmLink(road, juncIdx, atEnd, true);
}

tLink *roadGetYArmR(const tRoad *road, int juncIdx, int *atEnd)
{
    return yMainArmLink(road, juncIdx, atEnd, false);
}

int roadGetRampR(void)
{
    return 0;
}

int roadGetRampB(void)
{
    return 0;
}

int roadGetRampA(void)
{
    return 0;
}

int roadBPMGetProperty(void)
{
    return 0;
}

int roadJuncXYGetZNUV(tRoad *road, int juncId, double xyz[3], double normal[3], double uv[2])
{
    const tJunc *junc = roadGetObjEntry(road, juncId) && RoadGetObjectType(road, juncId) == ROAD_OBJ_JUNC
                            ? juncOf(road, juncId)
                            : nullptr;
    if (!junc || !xyz)
        return -1;
    // xyz is input and output at once: its x and y are copied before the search overwrites them,
    // and the incoming z is ignored. When the point is on no patch, xyz stays unchanged.
    const double xy[2] = {xyz[0], xyz[1]};
    return roadlib::junctionSurface(junc, xy, xyz, normal, uv) ? 0 : -1;
}

// A junction without arms counts as not connected, and an id that is no junction gives 0 as well.
int roadJunctionAllArmsConnected(tRoad *road, int juncId)
{
    const tJunc *junc = roadGetObjEntry(road, juncId) && RoadGetObjectType(road, juncId) == ROAD_OBJ_JUNC
                            ? juncOf(road, juncId)
                            : nullptr;
    if (!junc || junc->nArms == 0)
        return 0;
    for (const tJArm *a : ringOf(junc))
        if (a->linkIdx < 0)
            return 0;
    return 1;
}

} // extern "C"

// Works out the kind without storing it. The ramp test comes first, so two exactly opposite arms,
// such as 0 and 180, count as a ramp kind; ROAD_JUNC_TWOARM is left for two arms that meet at
// another angle. Ramp and Y exclude each other, as their main arms are opposite in one and equal
// in the other.
int roadlib::junctionKind(const tRoad *road, tJunc *junc)
{
    int kind = rampKind(road, junc);
    if (kind == 0)
        kind = yKind(junc);
    if (kind == 0)
        kind = junc->nArms == 2 ? ROAD_JUNC_TWOARM : ROAD_JUNC_GENERAL;
    return kind;
}
