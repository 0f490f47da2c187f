// RoadAutoComplete.cpp - completes a network built from a sparse description, step by step as a
// mask selects: joins matching free link ends into junctions, gives junction ends the knot's
// height, straightens arm angles, adds edge strips and merge lanes, centres lane layouts, adapts
// offsets at ramp and Y junctions, adds bridges where roads cross at different heights, and adds
// road markings along lanes and through junctions.
#include "RoadInternal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Angles, widths and offsets that differ by less than this count as equal. The merge and ramp
// steps rely on it to tell whether two arms share one direction.
constexpr double eps = 1e-9;
constexpr double pi = 3.14159265358979323846;

// Brings an angle into 0 to 360 degrees: -30 becomes 330 and 400 becomes 40. Both bounds can come
// back, since 360 is returned unchanged and -360 also gives 360, so callers that compare angles
// must treat 0 and 360 as the same direction.
double normDeg(double a)
{
    if (a > 360.0)
        return std::fmod(a, 360.0);
    if (a < 0.0)
        return 360.0 - std::fmod(-a, 360.0);
    return a;
}

// Heading in degrees from the x axis. A vector with both parts below eps has no direction and
// gives 0.
double headingOf(double dx, double dy)
{
    if (std::fabs(dx) < eps && std::fabs(dy) < eps)
        return 0.0;
    return normDeg(std::atan2(dy, dx) * 180.0 / pi);
}

// Cuts toward zero after three decimals. Arms that should line up are given one such value and its
// exact opposite, so later equality tests on their angles hold.
double truncMilli(double a)
{
    return std::trunc(a * 1000.0) / 1000.0;
}

double lengthOf(const tLink *link)
{
    return link && link->refLine ? link->refLine->length : 0.0;
}

// Ids of a link's lane sections: they stay valid while lanes are added to the sections.
std::vector<int> sectionIds(const tLink *link)
{
    std::vector<int> ids;
    for (const tLaneSection *ls = link->firstLS; ls; ls = ls->next)
        ids.push_back(ls->id);
    return ids;
}

// Side 0 is the left of the link and any other value the right; lane indices on a side grow
// outward from the centre.
int laneCount(const tLaneSection *ls, int side)
{
    return side == 0 ? ls->nLeft : ls->nRight;
}

// Returns null for an index outside the side, so callers may ask for the lane at n - 1 on an empty
// side, or for the one beyond the outermost, without checking first.
tLane *laneAt(const tLaneSection *ls, int side, int i)
{
    return i >= 0 && i < laneCount(ls, side) ? (side == 0 ? ls->left : ls->right)[i] : nullptr;
}

// Compares the slot as well as the junction, because a link can have both ends at the same
// junction and only the slot tells those ends apart.
bool atArm(const tLinkNode &node, const tJunc *junc, const tJArm *arm)
{
    return node.juncIdx == junc->idx && node.armSlot == arm->slot;
}

// Looks up the arm a link end is attached to. The junction is written to junc even when no arm is
// found, and it can then be null, so callers test the returned arm before they use it.
tJArm *armOfNode(const tRoad *road, const tLinkNode &node, tJunc **junc)
{
    tJunc *j = roadlib::juncAt(road, node.juncIdx);
    if (junc)
        *junc = j;
    if (!j || !j->arms || node.armSlot < 0 || node.armSlot >= j->armCapacity)
        return nullptr;
    return j->arms[node.armSlot];
}

// ------------------------------------------------------------------------------------------------
// Step 0x100: joining matching free link ends

struct Candidate {
    tRoadJArm arm;
    int linkId;
    int end;
};

// Gathers the free ends lying at the same place as the given one, sorts them by heading, and
// builds a junction with one arm for each. It either connects them all or removes the junction
// again.
void joinFreeEnd(tRoad *road, tLink *link, int end)
{
    const tLinkNode &given = end == 0 ? link->node0 : link->node1;
    std::vector<Candidate> cands;
    auto candidateOf = [](const tLink *l, int e) {
        const tLinkNode &n = e == 0 ? l->node0 : l->node1;
        // The direction is reversed at end 1, so the arm angle points away from the junction into
        // the link whichever end touches it.
        double h = e == 0 ? headingOf(n.dir[0], n.dir[1]) : headingOf(-n.dir[0], -n.dir[1]);
        Candidate c{};
        c.arm.extType = 0;
        c.arm.dist = 10.0;
        c.arm.angle = h;
        c.arm.linkIdx = l->idx;
        c.linkId = l->id;
        c.end = e;
        return c;
    };
    // The given end goes in first and the scan below skips it. The other end of the same link may
    // still match, which lets a closed loop join onto itself.
    cands.push_back(candidateOf(link, end));
    for (int i = 0; i < road->linkCapacity && cands.size() < ROAD_MAX_JARMS; ++i) {
        const tLink *other = roadlib::linkAt(road, i);
        if (!other || !other->refLine)
            continue;
        for (int e = 0; e < 2 && cands.size() < ROAD_MAX_JARMS; ++e) {
            const tLinkNode &n = e == 0 ? other->node0 : other->node1;
            if (n.juncIdx >= 0 || (other == link && e == end))
                continue;
            // Ends match within 0.25 in x and y, but heights may differ by up to 50. The junction
            // takes one end's height, and the height step can then bring the profiles to it.
            if (std::fabs(n.point[0] - given.point[0]) < 0.25 && std::fabs(n.point[1] - given.point[1]) < 0.25 &&
                std::fabs(n.point[2] - given.point[2]) < 50.0)
                cands.push_back(candidateOf(other, e));
        }
    }
    // The given end alone makes no junction and stays free.
    if (cands.size() < 2)
        return;
    // Insertion sort by rising angle. Arms are added in this order, so their order around the
    // junction follows their headings.
    for (size_t i = 1; i < cands.size(); ++i)
        for (size_t j = i; j > 0 && cands[j].arm.angle < cands[j - 1].arm.angle; --j)
            std::swap(cands[j], cands[j - 1]);
    // With two ends both become main arms. With more, the pair nearest to a straight line is
    // chosen: for headings 10, 100 and 185, the opposite of 10 is 190, which misses 100 by 90 and
    // 185 by 5, so the first and third win.
    int main1 = 0, main2 = 1;
    bool found = cands.size() == 2;
    if (cands.size() > 2) {
        double best = 180.0;
        for (size_t i = 0; i < cands.size(); ++i) {
            double h = cands[i].arm.angle;
            double opp = h < 180.0 ? h + 180.0 : h - 180.0;
            for (size_t j = i + 1; j < cands.size(); ++j) {
                // No wrap at 360 is needed: the list is sorted, so the second heading is never
                // below the first and the plain difference is the real one wherever it is under
                // 180.
                double d = std::fabs(opp - cands[j].arm.angle);
                if (d < best) {
                    // The stored best is cut to whole degrees, so a later pair must be below that
                    // whole number to win. After 3.7 the limit is 3, and a pair at 3.2 does not
                    // replace the first.
                    best = std::trunc(d);
                    main1 = static_cast<int>(i);
                    main2 = static_cast<int>(j);
                    found = true;
                }
            }
        }
    }
    // After sorting, index 0 is the end with the smallest heading, not necessarily the given one.
    // Its point becomes the knot and its link supplies the speed type.
    const tLink *first = roadlib::linkAt(road, cands[0].arm.linkIdx);
    const tLinkNode &fn = cands[0].end == 0 ? first->node0 : first->node1;
    // A junction with a surface needs a friction drivers can use; 0 would mean ice.
    tRoadJunc j{fn.point[0], fn.point[1], fn.point[2], ROAD_DEFAULT_FRICTION, first->speedType, nullptr};
    int juncId = RoadAddJunction(road, &j);
    if (juncId < 0)
        return;
    std::vector<int> armIds;
    for (const Candidate &c : cands)
        armIds.push_back(RoadAddJunctionArm(road, juncId, &c.arm));
    // When no pair qualified, for example with all headings equal, both ids are passed as 0.
    RoadJunctionSetMainArms(road, juncId, found ? armIds[main1] : 0, found ? armIds[main2] : 0);
    for (size_t k = 0; k < cands.size(); ++k) {
        // The arm is addressed by its position k, which matches because the arms were added in the
        // order of cands. If one connection fails, the whole junction is deleted so that no
        // half-joined one remains.
        if (RoadJunctionConnectLink(road, juncId, static_cast<int>(k), cands[k].linkId, cands[k].end, 1) < 0) {
            RoadDeleteJunction(road, juncId);
            return;
        }
    }
}

void stepJoin(tRoad *road)
{
    for (int i = 0; i < road->linkCapacity; ++i) {
        for (int end = 0; end < 2; ++end) {
            // The link is looked up again for each end and the end's junction is tested afresh,
            // since joining end 0 may already have attached end 1 of a closed loop.
            tLink *link = roadlib::linkAt(road, i);
            if (!link || !link->refLine)
                break;
            if ((end == 0 ? link->node0 : link->node1).juncIdx < 0)
                joinFreeEnd(road, link, end);
        }
    }
}

// ------------------------------------------------------------------------------------------------
// Step 0x200: junction ends take the knot's height

void stepHeights(tRoad *road)
{
    for (int i = 0; i < road->juncCapacity && road->juncs; ++i) {
        tJunc *junc = road->juncs[i];
        if (!junc)
            continue;
        tJArm *arm = junc->firstArm;
        // Arms form a ring, as other steps go on from the last one through next, so the arm count
        // and not a null pointer ends the walk.
        for (int k = 0; arm && k < junc->nArms; ++k, arm = arm->next) {
            tLink *link = roadlib::linkAt(road, arm->linkIdx);
            if (!link || link->zp[0].input.count == 0)
                continue;
            tRoadList &in = link->zp[0].input;
            double L = lengthOf(link);
            // The value and the constant term a[0] change together so that both hold the new
            // height. The slope is reset to ROAD_NOVALUE because it belonged to the old height.
            auto setKnot = [&](tNode1D *n) {
                n->value = junc->knot[2];
                n->a[0] = junc->knot[2];
                n->slope = ROAD_NOVALUE;
                roadObjIdSetUpdate(road, link->zp[0].id, 0);
            };
            auto *firstNode = reinterpret_cast<tNode1D *>(in.elems[0]);
            auto *lastNode = reinterpret_cast<tNode1D *>(in.elems[in.count - 1]);
            // Only a node within 3.0 of the attached end is taken as the end height. A profile
            // whose first node sits at 5.0 is left as it is.
            if (atArm(link->node0, junc, arm) && firstNode->h.s < 3.0)
                setKnot(firstNode);
            if (atArm(link->node1, junc, arm) && lastNode->h.s > L - 3.0)
                setKnot(lastNode);
        }
    }
}

// ------------------------------------------------------------------------------------------------
// Step 0x008: straightening arm angles

void turnArm(tRoad *road, tJArm *arm, double angle)
{
    RoadSetJunctionArmAngle(road, arm->id, angle);
    if (tLink *link = roadlib::linkAt(road, arm->linkIdx))
        roadObjIdSetUpdate(road, link->id, 0);
}

// Turns the arms onto one straight line if the main arms are within 30 degrees of opposite and the
// others lie within 30 degrees of that line. Returns false with nothing changed as soon as one arm
// does not fit, as at a right-angled crossing.
bool straightThrough(tRoad *road, tJunc *junc, const std::vector<tJArm *> &ring)
{
    double a1 = junc->mainArm1->angle, a2 = junc->mainArm2->angle;
    if (a1 < 0.0)
        a1 += 360.0;
    if (a2 < 0.0)
        a2 += 360.0;
    double d = std::fabs(a1 - a2);
    if (std::fabs(d - 180.0) >= 30.0)
        return false;
    // The two main arms share the deviation equally. For 10 and 200 the difference is 190, so h is
    // 5 and up is true: f becomes 15 and fo 195. For 10 and 180 h is also 5 but up is false,
    // giving 5 and 185.
    double h = std::fabs(d - 180.0) * 0.5;
    bool up = (a1 <= a2 && a2 - a1 >= 180.0) || (a1 > a2 && a1 - a2 < 180.0);
    double f = truncMilli(normDeg(up ? a1 + h : a1 - h));
    double fo = f <= 180.0 ? f + 180.0 : f - 180.0;
    std::vector<double> target;
    for (const tJArm *arm : ring) {
        double g = arm->angle <= 0.0 ? arm->angle + 360.0 : arm->angle;
        double go = g <= 180.0 ? g + 180.0 : g - 180.0;
        // The second comparison uses the opposite angles to get past the jump at 360. With f = 5
        // and g = 350 the direct difference is 345, but the opposites 185 and 170 differ by 15, so
        // the arm is matched to f.
        if (std::fabs(g - f) < 30.0 || std::fabs(go - fo) < 30.0)
            target.push_back(f);
        else if (std::fabs(g - fo) < 30.0 || std::fabs(go - f) < 30.0)
            target.push_back(fo);
        else
            return false;
    }
    // Targets are applied only after each arm has found one. Arms already at their target are left
    // alone, which avoids flagging their links for nothing.
    for (size_t k = 0; k < ring.size(); ++k)
        if (std::fabs(ring[k]->angle - target[k]) > eps)
            turnArm(road, ring[k], target[k]);
    return true;
}

// Shorter way round between two angles that both lie in 0 to 360: 350 and 10 are 20 apart.
double angleGap(double a, double b)
{
    double d = std::fabs(a - b);
    return d > 180.0 ? 360.0 - d : d;
}

// Fallback for three arms that form a narrow fork, whichever of them are the main arms. It looks
// for an arm whose opposite direction has both others within 25 degrees and makes those two share
// that direction exactly.
void nearlyY(tRoad *road, tJunc *junc)
{
    if (junc->nArms != 3 || !junc->arms || junc->armCapacity < 3)
        return;
    tJArm *arms[3] = {junc->arms[0], junc->arms[1], junc->arms[2]};
    if (!arms[0] || !arms[1] || !arms[2])
        return;
    for (int k = 0; k < 3; ++k) {
        double o = normDeg(arms[k]->angle + 180.0);
        double g1 = normDeg(arms[(k + 1) % 3]->angle), g2 = normDeg(arms[(k + 2) % 3]->angle);
        // With arms at 20, 190 and 215, the opposite of the first is 200 and the gaps are 10 and
        // 15. The two branches are set to 200 and the stem to 20, both from the same truncated
        // value.
        if (angleGap(g1, o) < 25.0 && angleGap(g2, o) < 25.0) {
            double t = truncMilli(o);
            turnArm(road, arms[(k + 1) % 3], t);
            turnArm(road, arms[(k + 2) % 3], t);
            turnArm(road, arms[k], t > 180.0 ? t - 180.0 : t + 180.0);
            return;
        }
    }
}

// Ramp and Y junctions are skipped, as are junctions lacking a main arm. Arms that end up on the
// same side get identical angles, which the ramp code tests for with eps, so this step has to come
// before the merge and offset steps.
void stepArmAngles(tRoad *road)
{
    for (int i = 0; i < road->juncCapacity && road->juncs; ++i) {
        tJunc *junc = road->juncs[i];
        if (!junc || junc->kind == ROAD_JUNC_RAMP || junc->kind == ROAD_JUNC_Y || !junc->mainArm1 || !junc->mainArm2)
            continue;
        std::vector<tJArm *> ring;
        tJArm *arm = junc->firstArm;
        for (int k = 0; arm && k < junc->nArms; ++k, arm = arm->next)
            ring.push_back(arm);
        if (!straightThrough(road, junc, ring))
            nearlyY(road, junc);
    }
}

// ------------------------------------------------------------------------------------------------
// Step 0x004: narrow strips at the outer lane edges

void stepBorderLanes(tRoad *road)
{
    double w = 0.0;
    for (int i = 0; i < road->linkCapacity; ++i) {
        tLink *link = roadlib::linkAt(road, i);
        if (!link)
            continue;
        int st = link->speedType;
        if (st == 0)
            w = 0.1;
        else if (st == 1)
            w = 0.25;
        else if (st == 2)
            w = 0.5;
        else if (st >= 3 && st <= 8)
            w = 0.2;
        for (int lsId : sectionIds(link)) {
            auto *ls = static_cast<tLaneSection *>(roadGetObject(road, lsId, nullptr));
            if (!ls)
                continue;
            // The strip goes outside the outermost lane, or just inside a roadside lane if one
            // closes the side. A side without lanes gets one too, and a side that already has a
            // strip there is skipped, so running the step again adds nothing.
            for (int side = 0; side < 2; ++side) {
                int n = laneCount(ls, side);
                tLane *outer = laneAt(ls, side, n - 1);
                tRoadLane p{w, w, 0, ROAD_LANE_BORDER, 0, 0, 0, 0, nullptr};
                if (outer && outer->type == ROAD_LANE_ROADSIDE) {
                    tLane *inner = laneAt(ls, side, n - 2);
                    // The roadside lane's id gives the insert position, which keeps that lane
                    // outermost; -1 in the other branch appends at the outside.
                    if (!inner || inner->type != ROAD_LANE_BORDER)
                        RoadAddLane(road, lsId, side, &p, outer->id);
                } else if (!outer || outer->type != ROAD_LANE_BORDER) {
                    RoadAddLane(road, lsId, side, &p, -1);
                }
            }
            roadObjIdSetUpdate(road, lsId, 0);
        }
        RoadBuilderUpdate(road);
    }
}

// ------------------------------------------------------------------------------------------------
// Step 0x020: lanes where a ramp merges into a main road

double junctionWidth(const tLane *lane, bool linkEnds)
{
    return linkEnds ? lane->widthEnd : lane->widthStart;
}

tLaneSection *sectionAtJunction(const tLink *link, bool ends)
{
    return ends ? link->lastLS : link->firstLS;
}

// Returned from the centre outward, so back() is the outermost driving lane. The pointers last
// only as long as the section's lanes are not changed.
std::vector<tLane *> drivingLanes(const tLaneSection *ls, int side)
{
    std::vector<tLane *> out;
    for (int i = 0; i < laneCount(ls, side); ++i)
        if (laneAt(ls, side, i)->type == ROAD_LANE_DRIVING)
            out.push_back(laneAt(ls, side, i));
    return out;
}

tLane *outermostOfType(const tLaneSection *ls, int side, int type)
{
    for (int i = laneCount(ls, side) - 1; i >= 0; --i)
        if (laneAt(ls, side, i)->type == type)
            return laneAt(ls, side, i);
    return nullptr;
}

// The nodes array in the result belongs to the caller, who has to free it, including when only the
// other fields are of interest.
tRoadLane laneParams(tRoad *road, const tLane *lane)
{
    tRoadLane p{};
    RoadGetLane(road, lane->id, &p, nullptr);
    return p;
}

// A copy of a lane that outlives the lane itself. The width nodes live in the vector, while
// p.nodes stays null until addSaved points it there.
struct SavedLane {
    tRoadLane p;
    std::vector<tRoadNode1D> nodes;
};

std::vector<SavedLane> saveSide(tRoad *road, const tLaneSection *ls, int side)
{
    std::vector<SavedLane> out;
    for (int i = 0; i < laneCount(ls, side); ++i) {
        SavedLane s;
        s.p = laneParams(road, laneAt(ls, side, i));
        if (s.p.nodes)
            s.nodes.assign(s.p.nodes, s.p.nodes + s.p.nNodes);
        free(s.p.nodes);
        s.p.nodes = nullptr;
        out.push_back(s);
    }
    return out;
}

// Appends the lane at the outside of the side, so saved lanes must be added from the inside
// outward to regain their order. The node pointer is borrowed from the vector for the duration of
// the call.
void addSaved(tRoad *road, int lsId, int side, const SavedLane &s)
{
    tRoadLane p = s.p;
    p.nNodes = static_cast<int>(s.nodes.size());
    p.nodes = p.nNodes ? const_cast<tRoadNode1D *>(s.nodes.data()) : nullptr;
    RoadAddLane(road, lsId, side, &p, -1);
}

// Splits the junction section of a link at distance d from the junction; the part beyond the
// split keeps the section's lanes. Returns the id of the part next to the junction (its lanes
// deleted), or -1.
int splitNearJunction(tRoad *road, tLink *link, bool ends, double d, std::vector<SavedLane> saved[2])
{
    tLaneSection *js = sectionAtJunction(link, ends);
    int jsId = js->id;
    // Both sides are copied before the split, because the lanes of at least one of the two parts
    // are deleted below.
    for (int side = 0; side < 2; ++side)
        saved[side] = saveSide(road, js, side);
    double L = lengthOf(link);
    // A new section begins at the given position. On a link of length 200 with d = 30, a junction
    // at the end puts the split at 170 and the new section is the near part; a junction at the
    // start puts it at 30 and the new section is the far part.
    tRoadLaneSection p{ends ? L - d : d};
    int newId = RoadAddLaneSection(road, link->id, &p);
    if (newId < 0)
        return -1;
    int nearId = ends ? newId : jsId, farId = ends ? jsId : newId;
    // When the link starts at the junction, the far part is the new section, so it is emptied and
    // filled with the saved lanes. In the other case the far part is the old section and still has
    // them.
    if (!ends) {
        RoadDeleteAllLSLanes(road, farId);
        for (int side = 0; side < 2; ++side)
            for (const SavedLane &s : saved[side])
                addSaved(road, farId, side, s);
    }
    RoadDeleteAllLSLanes(road, nearId);
    return nearId;
}

// Widens the road beyond a ramp junction when more lanes arrive than continue. It adds the surplus
// lanes to the outgoing link, closes the gap left by the edge strips between ramp and main road
// with a taper lane, and then matches lane widths at the junction. Runs after edge strips exist,
// since their widths and positions guide it.
void mergeLanes(tRoad *road, tLink *ramp, int node)
{
    const tLinkNode &rn = node == 0 ? ramp->node0 : ramp->node1;
    tJunc *junc = nullptr;
    tJArm *A = armOfNode(road, rn, &junc);
    if (!A || !A->prev || !A->next)
        return;
    tJArm *P = A->prev, *X = A->next;
    tLink *pl = roadlib::linkAt(road, P->linkIdx), *xl = roadlib::linkAt(road, X->linkIdx);
    if (!pl || !xl)
        return;
    // The neighbour with the same angle as the ramp runs alongside it and is the incoming road;
    // the neighbour on the other side is the outgoing one. The exact match depends on arms having
    // been given identical angles.
    bool alongP = std::fabs(A->angle - P->angle) < eps;
    tLink *in = alongP ? pl : xl, *out = alongP ? xl : pl;
    tJArm *inArm = alongP ? P : X, *outArm = alongP ? X : P;
    bool inMain = (junc->mainArm1 && junc->mainArm1->linkIdx == in->idx) ||
                  (junc->mainArm2 && junc->mainArm2->linkIdx == in->idx);
    if (!inMain)
        return;
    bool rampEnds = node == 1;
    bool outEnds = atArm(out->node1, junc, outArm);
    bool inEnds = atArm(in->node1, junc, inArm);
    // Sides depend on whether each link starts or ends here. mergeSide is the ramp's side away
    // from the incoming road, recvSide the side of the outgoing road where the ramp joins, and
    // cmpSide the incoming road's side facing the ramp. A ramp that ends here next to its previous
    // arm has mergeSide 1, the right.
    int mergeSide = (rampEnds && alongP) || (!rampEnds && !alongP) ? 1 : 0;
    int recvSide = (outEnds && !alongP) || (!outEnds && alongP) ? 1 : 0;
    int cmpSide = (inEnds && alongP) || (!inEnds && !alongP) ? 1 : 0;
    tLaneSection *rls = sectionAtJunction(ramp, rampEnds);
    tLaneSection *ils = sectionAtJunction(in, inEnds);
    tLaneSection *ols = sectionAtJunction(out, outEnds);
    if (!rls || !ils || !ols)
        return;
    int i = static_cast<int>(drivingLanes(rls, 0).size() + drivingLanes(rls, 1).size());
    std::vector<tLane *> inDriving = drivingLanes(ils, cmpSide);
    std::vector<tLane *> outDriving = drivingLanes(ols, recvSide);
    int j = static_cast<int>(inDriving.size()), k = static_cast<int>(outDriving.size());
    // Lanes arriving minus lanes continuing. One ramp lane and two incoming lanes against two
    // outgoing lanes leave n = 1 to add; with three outgoing lanes n is 0 and nothing is done.
    int n = i + j - k;
    if (n < 1 || i < 1 || j < 1 || k < 1)
        return;
    int v = outDriving.back()->index;
    std::vector<double> widths;
    // New lanes take their widths from the ramp's lanes on the merge side, innermost first. If
    // that side has fewer than n, n shrinks to the number found.
    for (tLane *lane : drivingLanes(rls, mergeSide))
        if (static_cast<int>(widths.size()) < n)
            widths.push_back(junctionWidth(lane, rampEnds));
    n = static_cast<int>(widths.size());
    double t = 0.0;
    if (n < 1 || roadLinkGetBorderT(ramp, mergeSide, &t, nullptr, rampEnds ? lengthOf(ramp) : 0.0) < 0 ||
        roadLinkGetBorderT(out, recvSide, &t, nullptr, outEnds ? lengthOf(out) : 0.0) < 0)
        return;
    const tLane *in4 = outermostOfType(ils, cmpSide, ROAD_LANE_BORDER);
    const tLane *away4 = outermostOfType(rls, 1 - mergeSide, ROAD_LANE_BORDER);
    // x is the combined width of the two edge strips lying between the ramp and the incoming road.
    // It is read before any lane is changed and is the gap the taper lane fills.
    double x = (in4 ? junctionWidth(in4, inEnds) : 0.0) + (away4 ? junctionWidth(away4, rampEnds) : 0.0);
    // The ramp's strip on its merge side is given the width of the outgoing road's strip at the
    // junction, or 0 if there is none, so that the outer edges meet. Its width nodes are dropped
    // so the two plain widths apply.
    if (tLane *merge4 = outermostOfType(rls, mergeSide, ROAD_LANE_BORDER)) {
        const tLane *out4 = outermostOfType(ols, recvSide, ROAD_LANE_BORDER);
        tRoadLane p = laneParams(road, merge4);
        free(p.nodes);
        p.nodes = nullptr;
        p.nNodes = 0;
        (rampEnds ? p.widthEnd : p.widthStart) = out4 ? junctionWidth(out4, outEnds) : 0.0;
        RoadSetLane(road, merge4->id, &p);
    }
    // F is the length of the taper and G the length over which the new lanes run out. With x = 0.5
    // and one lane of 3.5, F is 5.5 and G is 5.5 + 26.25 = 31.75.
    double F = 11.0 * x, G = F;
    for (double b : widths)
        G += 7.5 * b;
    int outId = out->id;
    auto outLink = [&]() { return static_cast<tLink *>(roadGetObject(road, outId, nullptr)); };
    // Distance from the junction to the far edge of a section, whichever end of the link the
    // junction is at.
    auto farEndDist = [&](const tLaneSection *ls) {
        return outEnds ? lengthOf(out) - ls->start : ls->start + ls->length;
    };
    // The new lanes need more room than the junction's section offers. The walk away from the
    // junction looks for a section whose far edge is within 5.0 of G; without one, the lanes run
    // out inside the junction's own section.
    if (G >= ols->length) {
        tLaneSection *T = ols;
        for (tLaneSection *ls = ols; ls; ls = outEnds ? ls->prev : ls->next)
            if (std::fabs(farEndDist(ls) - G) <= 5.0) {
                T = ls;
                break;
            }
        // New lanes go in front of the first lane outside the driving lanes, normally the edge
        // strip. Without such a lane none are added here.
        if (laneAt(T, recvSide, v + 1)) {
            int tId = T->id;
            for (size_t K = 0; K < widths.size(); ++K) {
                auto *Tls = static_cast<tLaneSection *>(roadGetObject(road, tId, nullptr));
                tLane *pos = laneAt(Tls, recvSide, v + 1 + static_cast<int>(K));
                if (!pos)
                    break;
                tRoadLane p = laneParams(road, pos);
                free(p.nodes);
                p.nodes = nullptr;
                p.nNodes = 0;
                p.type = ROAD_LANE_DRIVING;
                // The width is 0 at the edge far from the junction and full at the near edge;
                // which of the two is the start depends on the link's direction.
                p.widthStart = outEnds ? 0.0 : widths[K];
                p.widthEnd = outEnds ? widths[K] : 0.0;
                RoadAddLane(road, tId, recvSide, &p, pos->id);
                // Sections between T and the junction get the lane at full width, so it continues
                // without a break up to the junction.
                for (tLaneSection *ls = outEnds ? Tls->next : Tls->prev; ls; ls = outEnds ? ls->next : ls->prev) {
                    tLane *at = laneAt(ls, recvSide, v + 1 + static_cast<int>(K));
                    tRoadLane q = p;
                    q.widthStart = q.widthEnd = widths[K];
                    RoadAddLane(road, ls->id, recvSide, &q, at ? at->id : -1);
                }
            }
        }
    } else if (outEnds || out->nLS > 1) {
        std::vector<SavedLane> saved[2];
        int nearId = splitNearJunction(road, out, outEnds, G, saved);
        if (nearId >= 0) {
            // The near part was emptied by the split and is rebuilt from the inside outward, with
            // the new lanes slipped in just before index v + 1.
            for (int side = 0; side < 2; ++side) {
                for (size_t li = 0; li < saved[side].size(); ++li) {
                    if (side == recvSide && static_cast<int>(li) == v + 1) {
                        for (double b : widths) {
                            tRoadLane p = saved[side][li].p;
                            p.type = ROAD_LANE_DRIVING;
                            p.nNodes = 0;
                            p.nodes = nullptr;
                            p.widthStart = outEnds ? 0.0 : b;
                            p.widthEnd = outEnds ? b : 0.0;
                            RoadAddLane(road, nearId, side, &p, -1);
                        }
                    }
                    SavedLane s = saved[side][li];
                    // The near part keeps the lane widths found at the junction as constants. The
                    // old width nodes are dropped because their positions referred to the
                    // undivided section.
                    double wj = outEnds ? s.p.widthEnd : s.p.widthStart;
                    s.p.widthStart = s.p.widthEnd = wj;
                    s.nodes.clear();
                    addSaved(road, nearId, side, s);
                }
            }
        }
    }
    RoadBuilderUpdate(road);
    // The link is fetched again by id after the update rather than through the earlier pointer,
    // and the work ends if it no longer exists.
    out = outLink();
    if (!out)
        return;
    bool taper = false;
    if (std::fabs(x) >= eps) {
        ols = sectionAtJunction(out, outEnds);
        // The taper lane belongs between the lanes of the incoming road and those of the ramp.
        // With v = 1, n = 1 and i = 1 the index is 2: lanes 0 and 1 continue the road, and the
        // added lane moves out to 3.
        int idx = n + v + 1 - i;
        // The taper would fill the whole section, so no split is made and the lane simply grows
        // from 0 at the far edge to x at the junction.
        if (F >= ols->length - eps && laneAt(ols, recvSide, idx)) {
            tLane *pos = laneAt(ols, recvSide, idx);
            tRoadLane p = laneParams(road, pos);
            free(p.nodes);
            p.nodes = nullptr;
            p.nNodes = 0;
            p.type = ROAD_LANE_TAPER;
            p.widthStart = outEnds ? 0.0 : x;
            p.widthEnd = outEnds ? x : 0.0;
            taper = RoadAddLane(road, ols->id, recvSide, &p, pos->id) >= 0;
        } else if (F < ols->length - eps) {
            std::vector<SavedLane> saved[2];
            int nearId = splitNearJunction(road, out, outEnds, F, saved);
            if (nearId >= 0) {
                for (int side = 0; side < 2; ++side)
                    for (size_t li = 0; li < saved[side].size(); ++li) {
                        if (side == recvSide && static_cast<int>(li) == idx) {
                            // One width node at the junction end carries the width x with a slope
                            // of 0.1 toward it. The sign flips when the link starts at the
                            // junction, since the lane then narrows along the link.
                            tRoadNode1D node{0.0, x, outEnds ? 0.1 : -0.1, ROAD_NOVALUE, ROAD_NOVALUE, outEnds ? 1 : 0,
                                             0};
                            tRoadLane p = saved[side][li].p;
                            p.widthStart = p.widthEnd = 0.0;
                            p.kind = 0;
                            p.type = ROAD_LANE_TAPER;
                            p.nNodes = 1;
                            p.nodes = &node;
                            taper = RoadAddLane(road, nearId, side, &p, -1) >= 0 || taper;
                        }
                        SavedLane s = saved[side][li];
                        double wj = outEnds ? s.p.widthEnd : s.p.widthStart;
                        s.p.widthStart = s.p.widthEnd = wj;
                        s.nodes.clear();
                        addSaved(road, nearId, side, s);
                    }
            }
            if (ramp->latOffset && ramp->latOffset->nodes.count > 0) {
                tRoadList &offs = ramp->latOffset->nodes;
                auto *nd = reinterpret_cast<tNode1D *>(offs.elems[rampEnds ? offs.count - 1 : 0]);
                bool minus = (!rampEnds && mergeSide == 1) || (rampEnds && mergeSide == 0);
                // The ramp's lateral offset gets the same slope at the junction as the taper, with
                // a sign set by the side and the direction, so that the ramp runs parallel to the
                // taper's edge.
                nd->slope = minus ? -0.1 : 0.1;
                roadObjIdSetUpdate(road, ramp->latOffset->id, 0);
            }
        }
        RoadBuilderUpdate(road);
        out = outLink();
        if (!out)
            return;
    }
    ols = sectionAtJunction(out, outEnds);
    ils = sectionAtJunction(in, inEnds);
    // Driving lanes of both roads are paired from the centre outward, skipping other types, and
    // the outgoing lane's width at the junction is set to that of its partner. The far width
    // stays, so the lane adapts along its length.
    std::vector<tLane *> inLanes = drivingLanes(ils, cmpSide);
    int last = taper ? v : v - 1;
    size_t pair = 0;
    for (int li = 0; li <= last && pair < inLanes.size(); ++li) {
        tLane *lane = laneAt(ols, recvSide, li);
        if (!lane || lane->type != ROAD_LANE_DRIVING)
            continue;
        double want = junctionWidth(inLanes[pair++], inEnds);
        if (std::fabs(junctionWidth(lane, outEnds) - want) <= eps)
            continue;
        tRoadLane p = laneParams(road, lane);
        (outEnds ? p.widthEnd : p.widthStart) = want;
        RoadSetLane(road, lane->id, &p);
        // The nodes are freed only after RoadSetLane, because p still refers to them during that
        // call.
        free(p.nodes);
    }
}

void stepMergeLanes(tRoad *road)
{
    for (int i = 0; i < road->linkCapacity; ++i) {
        for (int node = 0; node < 2; ++node) {
            // The link is looked up again for the second end, because merging at the first end
            // adds lanes and runs an update.
            tLink *link = roadlib::linkAt(road, i);
            if (!link)
                break;
            const tLinkNode &n = node == 0 ? link->node0 : link->node1;
            if (n.juncIdx >= 0 && roadIsRamp(road, n.juncIdx, link->idx))
                mergeLanes(road, link, node);
        }
    }
    RoadBuilderUpdate(road);
}

// ------------------------------------------------------------------------------------------------
// Step 0x002: lane layouts centred on the reference line

void clearOffsetNodes(tRoad *road, tLink *link)
{
    if (link->latOffset) {
        roadListDeleteElementList(road, &link->latOffset->nodes);
        roadListInit(&link->latOffset->nodes, ROAD_LIST_NODE1D, link->latOffset->id, 0);
        roadObjIdSetUpdate(road, link->latOffset->id, 0);
    } else {
        RoadAddLateralOffset(road, link->id, nullptr);
    }
}

void setOffsetNodes(tRoad *road, tLink *link, const std::vector<tRoadNode1D> &nodes)
{
    if (!link->latOffset && RoadAddLateralOffset(road, link->id, nullptr) < 0)
        return;
    for (const tRoadNode1D &n : nodes)
        RoadAddNode1D(road, link->latOffset->id, &n);
}

// Needs at least one node; hasOffsetNodes must have been checked.
double offsetValue(const tLink *link, bool first)
{
    const tRoadList &l = link->latOffset->nodes;
    return reinterpret_cast<const tNode1D *>(l.elems[first ? 0 : l.count - 1])->value;
}

bool hasOffsetNodes(const tLink *link)
{
    return link && link->latOffset && link->latOffset->nodes.count > 0;
}

// Shifts each link so that its driving lanes lie evenly about the reference line, then reconciles
// the shifts where main roads meet at ramp junctions. Offsets a link had before are discarded,
// even if it needs no shift.
void stepCentre(tRoad *road)
{
    for (int i = 0; i < road->linkCapacity; ++i) {
        tLink *link = roadlib::linkAt(road, i);
        if (!link)
            continue;
        clearOffsetNodes(road, link);
        // The smallest lane count of each side over the sections decides, so lanes added near a
        // junction do not move the whole road. The large start values are replaced as soon as one
        // section is seen.
        int nL = 1 << 30, nR = 1 << 30;
        double wL = 0.0, wR = 0.0;
        for (const tLaneSection *ls = link->firstLS; ls; ls = ls->next) {
            for (int side = 0; side < 2; ++side) {
                int count = 0;
                // The count is the position of the outermost driving lane plus one, so a lane of
                // another type lying between driving lanes is counted too.
                for (int k = 0; k < laneCount(ls, side); ++k)
                    if (laneAt(ls, side, k)->type == ROAD_LANE_DRIVING)
                        count = k + 1;
                int &best = side == 0 ? nL : nR;
                if (count < best) {
                    best = count;
                    (side == 0 ? wL : wR) = count > 0 ? laneAt(ls, side, 0)->widthStart : 0.0;
                }
            }
        }
        if (!link->firstLS)
            continue;
        // Half the surplus lanes times the width of the innermost lane on the wider side. With two
        // left lanes and one right lane of 3.5, the value is -3.5 * 1 / 2 = -1.75: lanes reaching
        // from -3.5 to 7 then reach from -5.25 to 5.25.
        double value = 0.0;
        if (nR < nL)
            value = -wL * (nL - nR) / 2.0;
        else if (nL < nR)
            value = wR * (nR - nL) / 2.0;
        // Two nodes with the same value, one at the start and one counted from the end, keep the
        // offset constant over the length.
        if (nL != nR)
            setOffsetNodes(road, link,
                           {{0.0, value, 0.0, ROAD_NOVALUE, ROAD_NOVALUE, 0, 0},
                            {0.0, value, 0.0, ROAD_NOVALUE, ROAD_NOVALUE, 1, 0}});
    }
    RoadBuilderUpdate(road);
    // At a ramp junction the two main arms must agree on an offset, and the smaller amount wins.
    // Links are handled in turn with an update after each, so the second of a pair compares with
    // the value the first already took.
    for (int i = 0; i < road->linkCapacity; ++i) {
        tLink *link = roadlib::linkAt(road, i);
        if (!hasOffsetNodes(link))
            continue;
        for (int end = 0; end < 2; ++end) {
            const tLinkNode &n = end == 0 ? link->node0 : link->node1;
            tJunc *junc = nullptr;
            tJArm *arm = armOfNode(road, n, &junc);
            if (!arm || junc->kind != ROAD_JUNC_RAMP || (arm != junc->mainArm1 && arm != junc->mainArm2))
                continue;
            tJArm *otherArm = arm == junc->mainArm1 ? junc->mainArm2 : junc->mainArm1;
            tLink *other = otherArm ? roadlib::linkAt(road, otherArm->linkIdx) : nullptr;
            double cand = 0.0;
            if (hasOffsetNodes(other)) {
                bool otherStarts = atArm(other->node0, junc, otherArm);
                // If both links start or both end at the junction they run in opposite directions,
                // and left and right swap, so the sign is reversed. An offset of -1.0 on the other
                // link counts as 1.0 here and replaces a value of 1.75.
                if (end == 0)
                    cand = otherStarts ? -offsetValue(other, true) : offsetValue(other, false);
                else
                    cand = otherStarts ? offsetValue(other, true) : -offsetValue(other, false);
            }
            tRoadList &l = link->latOffset->nodes;
            auto *node = reinterpret_cast<tNode1D *>(l.elems[end == 0 ? 0 : l.count - 1]);
            if (std::fabs(cand) < std::fabs(node->value)) {
                node->value = cand;
                node->a[0] = cand;
            }
        }
        roadObjIdSetUpdate(road, link->id, 0);
        RoadBuilderUpdate(road);
    }
}

// ------------------------------------------------------------------------------------------------
// Step 0x010: lateral offsets at ramp and Y junctions

double acCalcRampOffset(tRoad *road, const tLink *link, int end, double value)
{
    const tLinkNode &n = end == 0 ? link->node0 : link->node1;
    tJunc *junc = nullptr;
    tJArm *arm = armOfNode(road, n, &junc);
    if (!arm)
        return value;
    bool usePrev = std::fabs(arm->angle - arm->prev->angle) < eps;
    tJArm *otherArm = usePrev ? arm->prev : arm->next;
    const tLink *other = roadlib::linkAt(road, otherArm->linkIdx);
    if (!other)
        return 0.0;
    int E = end, S = atArm(other->node0, junc, otherArm) ? 1 : 0;
    // Picks the two borders that face each other, from the partner's place in the ring and the
    // direction of each link.
    int colThis = usePrev ? 1 - E : E, colOther = usePrev ? 1 - S : S;
    double tThis = 0.0, tOther = 0.0;
    if (roadLinkGetBorderT(link, colThis, &tThis, nullptr, E ? lengthOf(link) : 0.0) < 0 ||
        roadLinkGetBorderT(other, colOther, &tOther, nullptr, S ? 0.0 : lengthOf(other)) < 0)
        return value;
    // With both links ending here, a road border at -7.25, a ramp border at 2.0 and a value of 0,
    // the ramp moves by -7.25 - 2.0 = -9.25, which puts its border on the road's. The sign of
    // tOther flips when the links run in opposite directions.
    return (S != E ? tOther : -tOther) - tThis + value;
}

// Shifts an arm of a Y junction so that its border toward the other main arm lies on the reference
// line: a border at 3.5 turns a value of 0 into -3.5. The two arms then lie side by side instead
// of overlapping.
double acCalcYArmOffset(tRoad *road, const tLink *link, int end, double value)
{
    const tLinkNode &n = end == 0 ? link->node0 : link->node1;
    tJunc *junc = nullptr;
    tJArm *arm = armOfNode(road, n, &junc);
    if (!arm || !junc->mainArm1 || !junc->mainArm2)
        return value;
    int a = arm->slot;
    int b = (arm == junc->mainArm1 ? junc->mainArm2 : junc->mainArm1)->slot;
    // Tells whether the other arm is the next one in the ring of three slots; together with the
    // link's direction this decides which border faces it.
    bool cyclic = (a == 0 && b == 1) || (a == 1 && b == 2) || (a == 2 && b == 0);
    int column = cyclic ? (end == 1 ? 1 : 0) : (end == 1 ? 0 : 1);
    double t = 0.0;
    if (roadLinkGetBorderT(link, column, &t, nullptr, end ? lengthOf(link) : 0.0) < 0)
        t = 0.0;
    return value - t;
}

// Rebuilds the offset of links that touch a ramp or Y junction. The two ends are fitted to the
// junction, while nodes in between hold the former offset so that the shift stays near the ends.
void stepRampOffsets(tRoad *road)
{
    for (int i = 0; i < road->linkCapacity; ++i) {
        tLink *link = roadlib::linkAt(road, i);
        if (!link)
            continue;
        enum { None, Ramp, YArm, YBase } kind[2] = {None, None};
        for (int end = 0; end < 2; ++end) {
            const tLinkNode &n = end == 0 ? link->node0 : link->node1;
            if (n.juncIdx < 0)
                continue;
            if (roadIsRamp(road, n.juncIdx, link->idx))
                kind[end] = Ramp;
            else if (roadIsYArm(road, n.juncIdx, link->idx))
                kind[end] = YArm;
            else if (roadIsYBase(road, n.juncIdx, link->idx))
                kind[end] = YBase;
        }
        if (kind[0] == None && kind[1] == None)
            continue;
        double L = lengthOf(link);
        auto off = [&](double s) {
            double v = 0.0;
            roadLinkGetLateralOffset(link, &v, s);
            return v;
        };
        auto node = [](double s, int ref, double v) {
            return tRoadNode1D{s, v, ROAD_NOVALUE, ROAD_NOVALUE, ROAD_NOVALUE, ref, 0};
        };
        // The former offsets, including those of the middle nodes, must be read before
        // clearOffsetNodes removes them.
        tRoadNode1D n0 = node(0.0, 0, off(0.0)), n3 = node(0.0, 1, off(L));
        std::vector<tRoadNode1D> middle;
        auto zero = [](double v) { return std::fabs(v) < eps; };
        // Above 241 there is a holding node 120 from each end: a length of 300 gives nodes at 120
        // and 180. Shorter links get one node or none, placed at the middle when both ends are
        // zero or both are not, and otherwise 120 from the end that is not zero. These tests use
        // the values before any ramp shift.
        if (L > 241.0) {
            middle.push_back(node(120.0, 0, off(120.0)));
            middle.push_back(node(120.0, 1, off(L - 120.0)));
        } else if (L > 65.0 && zero(n0.value) == zero(n3.value)) {
            middle.push_back(node(L / 2.0, 0, off(L / 2.0)));
        } else if (L > 130.0) {
            if (zero(n0.value))
                middle.push_back(node(120.0, 1, off(L - 120.0)));
            else if (zero(n3.value))
                middle.push_back(node(120.0, 0, off(120.0)));
        }
        for (tRoadNode1D &n : middle)
            n.slope = ROAD_NOVALUE;
        clearOffsetNodes(road, link);
        tRoadNode1D *ends[2] = {&n0, &n3};
        for (int end = 0; end < 2; ++end) {
            if (kind[end] == Ramp)
                ends[end]->value = acCalcRampOffset(road, link, end, ends[end]->value);
            else if (kind[end] == YArm)
                ends[end]->value = acCalcYArmOffset(road, link, end, ends[end]->value);
        }
        // If both ends come out as zero the link stays without offset nodes, and the middle nodes
        // are dropped as well.
        if (zero(n0.value) && zero(n3.value))
            continue;
        std::vector<tRoadNode1D> all{n0};
        all.insert(all.end(), middle.begin(), middle.end());
        all.push_back(n3);
        setOffsetNodes(road, link, all);
        roadObjIdSetUpdate(road, link->id, 0);
        // The update runs for each link so that border queries for the following ones already
        // include this shift.
        RoadBuilderUpdate(road);
    }
}

// ------------------------------------------------------------------------------------------------
// Step 0x040: bridges

struct Polyline {
    std::vector<double> x, y, s;
    int pieces() const { return static_cast<int>(x.size()); }
};

Polyline polylineOf(const tLink *link)
{
    Polyline p;
    const tRoadList &nodes = link->refLine->nodes;
    for (int i = 0; i < nodes.count; ++i) {
        const tRefLineNode *n = roadlib::pieceOf(link->refLine, i);
        p.x.push_back(n->x[0]);
        p.y.push_back(n->y[0]);
        p.s.push_back(n->h.s);
    }
    return p;
}

// Cheap test made before the exact intersection. Corners may come in either order, and boxes that
// merely touch count as overlapping.
bool boxesTouch(double ax0, double ay0, double ax1, double ay1, double bx0, double by0, double bx1, double by1)
{
    return std::min(ax0, ax1) <= std::max(bx0, bx1) && std::max(ax0, ax1) >= std::min(bx0, bx1) &&
           std::min(ay0, ay1) <= std::max(by0, by1) && std::max(ay0, ay1) >= std::min(by0, by1);
}

// Puts a bridge on the higher of two crossing links, long enough to span the lower one. The
// crossing is given by a direction and a position s for each link. Nothing is added if heights
// cannot be found or the lines are parallel.
void acAddBridge(tRoad *road, tLink *a, tLink *b, const double dA[2], const double dB[2], double sA, double sB)
{
    double zA = 0.0, zB = 0.0;
    if (roadLinkCalcZ(a, &zA, nullptr, nullptr, sA, 0.0) < 0 || roadLinkCalcZ(b, &zB, nullptr, nullptr, sB, 0.0) < 0)
        return;
    // Height differences below 0.5 are taken as a crossing on one level.
    if (std::fabs(zA - zB) < 0.5)
        return;
    bool upperA = zA > zB;
    tLink *U = upperA ? a : b, *D = upperA ? b : a;
    const double *dU = upperA ? dA : dB, *dD = upperA ? dB : dA;
    double sU = upperA ? sA : sB, sD = upperA ? sB : sA;
    double dz = upperA ? zA - zB : zB - zA;
    double cross = dD[0] * dU[1] - dD[1] * dU[0];
    if (cross == 0.0)
        return;
    // q is one over the sine of the angle from the lower to the upper road, and negative if the
    // upper one crosses from left to right. Multiplying a border distance by it gives the distance
    // along the upper road.
    double q = std::hypot(dU[0], dU[1]) * std::hypot(dD[0], dD[1]) / cross;
    if (std::fabs(q) < 1e-9)
        return;
    double left = 0.0, right = 0.0;
    if (roadLinkGetLRBorderT(D, &left, nullptr, &right, nullptr, sD) < 0)
        return;
    // For a right-angled crossing q is 1. With borders at 5 and -5 and a height difference of 6,
    // the spans are 5 and -5, so the bridge runs from sU - 12 to sU + 12. A negative q swaps the
    // borders so that s0 stays below s1, and each span is at least 1.
    double b1 = q > 0.0 ? left : right, b2 = q > 0.0 ? right : left;
    double span1 = std::max(1.0, -q * b2), span2 = std::min(-1.0, -q * b1);
    tRoadBridge br{};
    br.s0 = sU - span1 - dz - 1.0;
    br.s1 = sU - span2 + dz + 1.0;
    // Road-side profiles along the bridge widen it on their side to the profile's width.
    br.margin1 = br.margin2 = 0.25;
    const tRoadItemList *bumps = U->refLine && U->refLine->items ? &U->refLine->items[ROAD_ITEMS_BUMP] : nullptr;
    for (int i = 0; bumps && i < bumps->count; ++i) {
        auto *lp = reinterpret_cast<const tRoadBump *>(bumps->items[i]);
        // Only lateral profiles that overlap the bridge's range matter.
        if (lp->objType != ROAD_OBJ_BUMP_LATPROFILE || lp->h.sMax < br.s0 || lp->h.sMin > br.s1)
            continue;
        const tRoadBumpLatProfileData &k = lp->k.latProfile;
        double width = k.nPoints > 0 ? std::fabs(k.T[k.nPoints - 1] - k.T[0]) : 0.0;
        if (lp->shape == ROAD_BUMP_SHAPE_LATPROFILE_RSL)
            br.margin1 = std::max(br.margin1, width);
        else if (lp->shape == ROAD_BUMP_SHAPE_LATPROFILE_RSR)
            br.margin2 = std::max(br.margin2, width);
    }
    br.thickness = dz;
    // The crossing angle in degrees: q = 1 gives 90, and q = 2, a crossing at 30 degrees, gives
    // 150.
    br.angle0 = br.angle1 = (pi - std::asin(1.0 / q)) * 180.0 / pi;
    br.bridgeType = RoadBridgeStr2Type("Standard");
    br.pillarType0 = br.pillarType1 = RoadBridgePillarStr2Type("Standard");
    br.material = const_cast<char *>("Textures/Concrete_1.jpg");
    if (RoadAddSensorObject(road, U->id, ROAD_OBJ_BRIDGE, &br) >= 0)
        roadUpdateSensorObj(road, roadGetObjEntry(road, U->refLine->id));
}

// Tests each chord of one line against those of the other and adds a bridge per crossing. With
// self set, both arguments are the same line.
void crossPolylines(tRoad *road, tLink *r, const Polyline &pr, tLink *p, const Polyline &pp, bool self)
{
    int nr = pr.pieces(), np = pp.pieces();
    for (int j = 0; j + 1 < nr; ++j) {
        if (self && j > nr - 4)
            break;
        const double P[2] = {pr.x[j], pr.y[j]};
        const double d[2] = {pr.x[j + 1] - pr.x[j], pr.y[j + 1] - pr.y[j]};
        // Within one line the search starts two chords ahead, because neighbouring chords share a
        // point and would always meet there.
        for (int l = self ? j + 2 : 0; l + 1 < np; ++l) {
            const double Q[2] = {pp.x[l], pp.y[l]};
            const double e[2] = {pp.x[l + 1] - pp.x[l], pp.y[l + 1] - pp.y[l]};
            if (!boxesTouch(P[0], P[1], P[0] + d[0], P[1] + d[1], Q[0], Q[1], Q[0] + e[0], Q[1] + e[1]))
                continue;
            double mo[2];
            // The intersection returns a fraction along each chord, which is turned into a
            // position on the link: 0.25 between s = 20 and s = 30 gives 22.5.
            if (roadCheckVectorIntersection(P, d, Q, e, mo))
                acAddBridge(road, r, p, d, e, pr.s[j] + mo[0] * (pr.s[j + 1] - pr.s[j]),
                            pp.s[l] + mo[1] * (pp.s[l + 1] - pp.s[l]));
        }
    }
}

void stepBridges(tRoad *road)
{
    for (int i = 0; i < road->linkCapacity; ++i) {
        tLink *r = roadlib::linkAt(road, i);
        if (!r || !r->refLine)
            continue;
        Polyline pr = polylineOf(r);
        // A line needs at least three chords, so four points, before two that are not neighbours
        // can cross.
        if (pr.pieces() > 3)
            crossPolylines(road, r, pr, r, pr, true);
        if (pr.pieces() <= 1)
            continue;
        // Starting at i + 1 takes each pair of links once, so a crossing is not bridged twice. The
        // box test uses only the x and y entries.
        for (int k = i + 1; k < road->linkCapacity; ++k) {
            tLink *p = roadlib::linkAt(road, k);
            if (!p || !p->refLine ||
                !boxesTouch(r->bbox[0], r->bbox[1], r->bbox[3], r->bbox[4], p->bbox[0], p->bbox[1], p->bbox[3],
                            p->bbox[4]))
                continue;
            Polyline pp = polylineOf(p);
            if (pp.pieces() > 1)
                crossPolylines(road, r, pr, p, pp, false);
        }
    }
}

// ------------------------------------------------------------------------------------------------
// Step 0x080: road markings

struct MarkingStyle {
    bool any;
    double brokenWidth, solidWidth;
    bool solid;
    double dash, gap;
};

MarkingStyle styleOf(int speedType)
{
    switch (speedType) {
    case 0: return {true, 0.12, 0.12, false, 2.0, 4.0};
    case 2: return {true, 0.15, 0.3, true, 3.0, 6.0};
    case 4: return {true, 0.15, 0.15, true, 2.0, 4.0};
    case 3:
    case 5:
    case 6: return {false, 0, 0, false, 0, 0};
    default: return {true, 0.12, 0.12, true, 2.0, 4.0};
    }
}

// A marking covering the whole length: both positions are 0, one counted from the start and the
// other from the end. Callers pass line type 2 with the dashed width and 1 with the solid width.
tRoadRoadMarking markingRecord(double width, double dash, double gap, int tRef, int lineType)
{
    tRoadRoadMarking m{};
    m.s0Ref = 0;
    m.s1Ref = 1;
    m.width = width;
    m.patternLen2 = dash;
    m.patternLen1 = gap;
    m.param2 = 1.0;
    m.flag = 1;
    m.MatXY[0] = m.MatXY[1] = 1.0;
    m.tRef = tRef;
    m.lineType = lineType;
    return m;
}

bool lineHasMarking(const tRefLine *line)
{
    return line && line->items && line->items[ROAD_ITEMS_ROADMARKING].count > 0;
}

// Draws the centre line of each section and the lines between neighbouring lanes on both sides.
// Sections and lanes are looked up by id as objects are added along the way.
void laneMarkings(tRoad *road, tLink *link)
{
    MarkingStyle st = styleOf(link->speedType);
    if (!st.any)
        return;
    for (int lsId : sectionIds(link)) {
        auto *ls = static_cast<tLaneSection *>(roadGetObject(road, lsId, nullptr));
        if (!ls)
            continue;
        tLane *l0 = laneAt(ls, 0, 0), *r0 = laneAt(ls, 1, 0);
        // The centre line needs a lane on both sides. It is broken between two driving lanes, and
        // solid if only one is a driving lane and the other is not roadside.
        if (l0 && r0) {
            bool dl = l0->type == ROAD_LANE_DRIVING, dr = r0->type == ROAD_LANE_DRIVING;
            auto plain = [](const tLane *l) { return l->type != ROAD_LANE_DRIVING && l->type != ROAD_LANE_ROADSIDE; };
            if (dl && dr) {
                tRoadRoadMarking m = markingRecord(st.brokenWidth, st.dash, st.gap, 0, 2);
                RoadAddSensorObject(road, lsId, ROAD_OBJ_ROADMARKING, &m);
            } else if (st.solid && ((dl && plain(r0)) || (dr && plain(l0)))) {
                tRoadRoadMarking m = markingRecord(st.solidWidth, st.dash, st.gap, 0, 1);
                RoadAddSensorObject(road, lsId, ROAD_OBJ_ROADMARKING, &m);
            }
        }
        for (int side = 0; side < 2; ++side) {
            int tRef = side == 0 ? 1 : -1;
            std::vector<int> laneIds;
            for (int k = 0; k < laneCount(ls, side); ++k)
                laneIds.push_back(laneAt(ls, side, k)->id);
            // The line between lanes a and b is attached to a. For driving, driving, border,
            // roadside this gives a broken line on the first lane and a solid one on the second,
            // then stops at the border, so the edge gets a single line.
            for (size_t k = 0; k + 1 < laneIds.size(); ++k) {
                auto *a = static_cast<tLane *>(roadGetObject(road, laneIds[k], nullptr));
                auto *b = static_cast<tLane *>(roadGetObject(road, laneIds[k + 1], nullptr));
                if (!a || !b || b->type == ROAD_LANE_ROADSIDE)
                    break;
                bool edgeLike = a->type == ROAD_LANE_BORDER || a->type == ROAD_LANE_TAPER ||
                                b->type == ROAD_LANE_BORDER || b->type == ROAD_LANE_TAPER;
                if (a->type == ROAD_LANE_DRIVING && b->type == ROAD_LANE_DRIVING) {
                    tRoadRoadMarking m = markingRecord(st.brokenWidth, st.dash, st.gap, tRef, 2);
                    RoadAddSensorObject(road, a->id, ROAD_OBJ_ROADMARKING, &m);
                } else if (edgeLike && st.solid) {
                    tRoadRoadMarking m = markingRecord(st.solidWidth, st.dash, st.gap, tRef, 1);
                    RoadAddSensorObject(road, a->id, ROAD_OBJ_ROADMARKING, &m);
                    if (b->type == ROAD_LANE_BORDER)
                        break;
                }
            }
        }
    }
}

// Draws a marking through a junction on a reference line made for it, from p0 to p1. Points are
// relative to the knot; d0 heads into the junction and d1 out of it. Returns a negative value on
// failure.
int acAddSimpleRoadMarking(tRoad *road, int juncId, const double p0[2], const double d0[2], const double p1[2],
                           const double d1[2], double offset, double width, double dash, double gap, int lineType)
{
    tRoadRefLine rl{};
    rl.startX = p0[0];
    rl.startY = p0[1];
    rl.endX = p1[0];
    rl.endY = p1[1];
    rl.startHeading = headingOf(d0[0], d0[1]);
    rl.endHeading = headingOf(d1[0], d1[1]);
    int lineId = RoadAddRefLine(road, juncId, &rl);
    if (lineId < 0)
        return -1;
    tRoadSegment seg{};
    seg.kind = ROAD_SEG_CONNECT;
    if (RoadAddSegment(road, lineId, &seg, -1) < 0) {
        // Without its segment the new line would be empty, so it is removed again.
        RoadDeleteRefLine(road, lineId);
        return -1;
    }
    auto *line = static_cast<tRefLine *>(roadGetObject(road, lineId, nullptr));
    // The line must be calculated before its length is read below.
    roadUpdateRefLine(road, line);
    double o = 0.0;
    if (lineType == 2) {
        double period = dash + gap;
        // Centres the dashes by leaving the same inset at both ends. For length 21, dash 2 and gap
        // 4, the remainder of 19 by 6 is 1, half is 0.5, and adding 3 gives 3.5. The 14 left
        // between the insets hold two periods of 6 and a closing dash of 2.
        o = std::remainder(line->length - dash, period) / 2.0;
        if (o < period / 2.0)
            o += period / 2.0;
    }
    tRoadRoadMarking m = markingRecord(width, dash, gap, 0, lineType);
    m.s0 = m.s1 = o;
    m.t = offset;
    m.tRef = 100;
    return RoadAddSensorObject(road, lineId, ROAD_OBJ_ROADMARKING, &m);
}

// Removes markings from junction lines that carry exactly one, and then the line if nothing else
// is attached to it. Lines with several markings are kept.
void acJuncDeleteRoadMarking(tRoad *road, tJunc *junc)
{
    for (int k = 0; k < junc->refLineCapacity && junc->refLines; ++k) {
        tRefLine *line = junc->refLines[k];
        if (!line || !line->items || line->items[ROAD_ITEMS_ROADMARKING].count != 1)
            continue;
        auto *m = reinterpret_cast<tRoadSensorObj *>(line->items[ROAD_ITEMS_ROADMARKING].items[0]);
        // The last marking of a junction line takes the line with it (result 1).
        if (m->p.marking.interpolation == 0 && RoadDeleteSensorObject(road, m->h.objId) == 1)
            continue;
        bool empty = true;
        for (int kind = 0; kind < ROAD_N_ITEMLISTS; ++kind)
            empty = empty && line->items[kind].count == 0;
        if (empty)
            RoadDeleteRefLine(road, line->id);
    }
}

// A link end point on the reference line at the junction entry, direction into the junction.
bool linkEndPose(const tRoad *road, const tJunc *junc, const tJArm *arm, double p[2], double dIn[2])
{
    const tLink *link = roadlib::linkAt(road, arm->linkIdx);
    if (!link)
        return false;
    bool starts = atArm(link->node0, junc, arm);
    double s = starts ? link->node0.jEntryDist : link->node1.jEntryDist;
    const double st[2] = {s, 0.0};
    double xyz[3], dir[2];
    if (roadLinkEvalST(link, st, xyz, dir, nullptr) < 0)
        return false;
    // Points inside a junction are stored relative to its knot, so the knot is subtracted.
    p[0] = xyz[0] - junc->knot[0];
    p[1] = xyz[1] - junc->knot[1];
    dIn[0] = starts ? -dir[0] : dir[0];
    dIn[1] = starts ? -dir[1] : dir[1];
    return true;
}

// Finds the middle of the edge strip on one side at position s, looking past a roadside lane.
// Returns false if there is no strip. The direction follows the link on the right side and runs
// against it on the left.
bool acGetBorderNodes(const tLink *link, int side, double s, double p[2], double d[2])
{
    double lsS = 0.0, u = 0.0;
    tLaneSection *ls = nullptr;
    tLSPiece *piece = nullptr;
    if (roadLinkGetLSAndSub(link, &lsS, &u, &ls, &piece, s) < 0)
        return false;
    int n = laneCount(ls, side);
    int idx = n - 1;
    tLane *outer = laneAt(ls, side, idx);
    if (outer && outer->type == ROAD_LANE_ROADSIDE)
        outer = laneAt(ls, side, --idx);
    // The pieces may predate lanes added since; only lanes they hold can be read.
    if (!outer || outer->type != ROAD_LANE_BORDER || idx >= (side == 0 ? piece->nLeft : piece->nRight))
        return false;
    const tLSPieceLane &e = side == 0 ? piece->left[idx] : piece->right[idx];
    double w = roadlib::horner(e.w, u), t = roadlib::horner(e.t, u);
    // Half the width is taken off toward the centre: a left strip with t = 4.0 and w = 0.5 gives
    // 3.75, and a right one at -4.0 gives -3.75.
    const double st[2] = {s, side == 0 ? t - 0.5 * w : t + 0.5 * w};
    double xyz[3];
    if (roadLinkEvalST(link, st, xyz, d, nullptr) < 0)
        return false;
    p[0] = xyz[0];
    p[1] = xyz[1];
    if (side == 0) {
        d[0] = -d[0];
        d[1] = -d[1];
    }
    return true;
}

// Gives the edge point where a line round the junction starts (first) or ends. The side follows
// from the link's direction, so that first yields the edge toward the next arm with a direction
// into the junction, and otherwise the edge toward the previous arm with a direction out of it.
bool armBorderNode(const tRoad *road, const tJunc *junc, const tJArm *arm, bool first, double p[2], double d[2])
{
    const tLink *link = roadlib::linkAt(road, arm->linkIdx);
    if (!link)
        return false;
    bool starts = atArm(link->node0, junc, arm);
    int side = starts == first ? 0 : 1;
    double s = starts ? link->node0.jEntryDist : link->node1.jEntryDist;
    if (!acGetBorderNodes(link, side, s, p, d))
        return false;
    p[0] -= junc->knot[0];
    p[1] -= junc->knot[1];
    return true;
}

void acJuncCreateRoadMarking(tRoad *road, tJunc *junc)
{
    int juncId = junc->id;
    tJArm *m1 = junc->mainArm1, *m2 = junc->mainArm2;
    if (m1 && m2 && m1 != m2) {
        double p0[2], d0[2], p1[2], d1[2];
        if (linkEndPose(road, junc, m1, p0, d0) && linkEndPose(road, junc, m2, p1, d1)) {
            // linkEndPose gives a direction into the junction, but the line has to leave it at its
            // far end, so the second direction is reversed.
            const double out[2] = {-d1[0], -d1[1]};
            acAddSimpleRoadMarking(road, juncId, p0, d0, p1, out, 0.0, 0.12, 2.0, 4.0, 2);
        }
    }
    // Speed type 0 gets only the centre line between the main arms.
    if (junc->speedType == 0)
        return;
    // The arms are collected first, so adding lines to the junction cannot disturb the walk.
    std::vector<tJArm *> ring;
    tJArm *arm = junc->firstArm;
    for (int k = 0; arm && k < junc->nArms; ++k, arm = arm->next)
        ring.push_back(arm);
    // A solid edge line runs round the corner between each arm and the next, provided both have an
    // edge strip.
    for (tJArm *a : ring) {
        tJArm *b = a->next;
        double p0[2], d0[2], p1[2], d1[2];
        if (armBorderNode(road, junc, a, true, p0, d0) && armBorderNode(road, junc, b, false, p1, d1))
            acAddSimpleRoadMarking(road, juncId, p0, d0, p1, d1, 0.0, 0.12, 2.0, 2.0, 1);
    }
    for (tJArm *main : {m1, m2}) {
        // A broken line continues the main road's edge across the mouths of side arms. If the
        // other main arm follows directly, no side arm lies between them and the solid line above
        // already covers that edge. In the ring m1, side arm, m2 the broken line is drawn from m1
        // to m2 and not from m2 to m1.
        if (!main || !m1 || !m2 || m1 == m2 || main->next == (main == m1 ? m2 : m1))
            continue;
        tJArm *other = main == m1 ? m2 : m1;
        double p0[2], d0[2], p1[2], d1[2];
        if (armBorderNode(road, junc, main, true, p0, d0) && armBorderNode(road, junc, other, false, p1, d1))
            acAddSimpleRoadMarking(road, juncId, p0, d0, p1, d1, -0.06, 0.24, 1.0, 1.0, 2);
    }
}

// Old markings are removed first, so a repeated call replaces them instead of doubling them. Ramps
// and speed type 3 end up without new ones.
void junctionMarkings(tRoad *road, tJunc *junc)
{
    acJuncDeleteRoadMarking(road, junc);
    if (junc->speedType != 3 && junc->kind != ROAD_JUNC_RAMP)
        acJuncCreateRoadMarking(road, junc);
}

void stepMarkings(tRoad *road)
{
    for (int i = 0; i < road->linkCapacity; ++i) {
        tLink *link = roadlib::linkAt(road, i);
        // Links whose reference line already carries a marking are skipped, which keeps existing
        // markings and prevents a second set; junctions below are redone each time.
        if (link && link->firstLS && !lineHasMarking(link->refLine))
            laneMarkings(road, link);
    }
    for (int i = 0; i < road->juncCapacity && road->juncs; ++i)
        if (tJunc *junc = road->juncs[i])
            junctionMarkings(road, junc);
}

} // namespace

extern "C" {

// Runs the steps the mask selects on a freshly calculated road; bit 0x001 selects them all, and a
// mask of 0 or below does nothing.
void RoadBuilderAutoCompletion(tRoad *road, int mask)
{
    if (!road || mask <= 0)
        return;
    road->valid = 0;
    // Flagging the links and junctions makes RoadBuilderFinish recalculate them, so the steps
    // start from current geometry.
    for (int i = 0; i < road->linkCapacity; ++i)
        if (tLink *link = roadlib::linkAt(road, i))
            roadObjIdSetUpdate(road, link->id, 0);
    for (int i = 0; i < road->juncCapacity && road->juncs; ++i)
        if (tJunc *junc = road->juncs[i])
            roadObjIdSetUpdate(road, junc->id, 0);
    RoadBuilderFinish(road);
    road->valid = 0;
    bool all = mask & 0x001;
    // The table order is the running order, not the order of the bits. Joins come first because
    // later steps need junctions, edge strips precede the merge lanes placed inside them, centring
    // precedes the ramp offsets that build on it, and markings come last, once the lanes are
    // final. Mask 0x014 thus runs edge strips and then ramp offsets.
    struct {
        int bit;
        void (*run)(tRoad *);
    } steps[] = {{0x100, stepJoin},        {0x200, stepHeights},    {0x008, stepArmAngles},
                 {0x004, stepBorderLanes}, {0x020, stepMergeLanes}, {0x002, stepCentre},
                 {0x010, stepRampOffsets}, {0x040, stepBridges},    {0x080, stepMarkings}};
    for (const auto &step : steps) {
        if (!all && !(mask & step.bit))
            continue;
        step.run(road);
        // The update after each step lets the next one read the changed lanes, borders and
        // heights.
        RoadBuilderUpdate(road);
    }
    road->valid = 0;
    RoadBuilderFinish(road);
}

// Redoes the markings of a single junction and finishes the road. A negative result of the id
// check is passed on, and an unsupported object type gives a message and 0.
int RoadObjectAutoRoadMarking(tRoad *road, int id)
{
    int rv = roadCheckObjId(road, "auto road marking", id, -1);
    if (rv < 0)
        return rv;
    int type = RoadGetObjectType(road, id);
    if (type == ROAD_OBJ_JUNC) {
        junctionMarkings(road, static_cast<tJunc *>(roadGetObject(road, id, nullptr)));
    } else if (type != ROAD_OBJ_LANE) {
        roadMsg(road, 2, "auto road marking: failed - object type '%d' not supported", type);
        return 0;
    }
    return RoadBuilderFinish(road);
}

} // extern "C"
