// Random routes over random networks (run under the sanitizers): junctions with random arms
// joined by links, stubs and free links, random lanes and lane sections; routes walked through
// the network with stray links, tangent factors, path nodes or automatic paths, reversal and
// removal, and links deleted under them; then random edits of such networks (arms turned, set,
// added, deleted, switched and made main arms, links disconnected, reversed and deleted, lane
// sections, bumps, junctions deleted). Nothing may crash, every finished route's length is the sum
// of its contiguous sections, and the network passes the integrity check after every step.
#include "RoadRouteNet.h"

#include <random>

namespace {

// Builds a road network from a seeded generator, drives routes or edits over it and checks the
// result with gtest expectations. RandomNet carries the generator, the road and a cached list of
// link ids, and every random choice draws from that one generator, so a seed fixes the whole
// sequence. The build method must run first, and collectLinks must run again after links appear or
// vanish, because the cache holds ids that deletion makes stale. One test grows, finishes and
// alters routes and then deletes links under them, passing finished routes to checkFinished. The
// other applies randomEdit repeatedly and finishes the builder between some of the edits.
struct RandomNet {
    std::mt19937 rng;
    tRoad *road;
    std::vector<int> juncs;
    std::vector<int> links;

    // Gives 0 to n - 1 inclusive. Callers must make sure n is at least 1: with n = 0 the range
    // would be 0 to -1, which the standard distribution does not allow.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    double uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); }
    bool chance(double p) { return uniform(0.0, 1.0) < p; }

    void build()
    {
        if (chance(0.5))
            roadUseNewFeat(road);
        int n = 3 + pick(6);
        for (int i = 0; i < n; ++i) {
            // Knots sit on a grid three wide with 250 between cells. Jitter of up to 40 each way
            // still leaves neighbours in a row at least 170 apart in x.
            const double knot[3] = {(i % 3) * 250.0 + uniform(-40, 40), (i / 3) * 250.0 + uniform(-40, 40), 0.0};
            std::vector<double> angles;
            int arms = 2 + pick(3);
            double a = uniform(0, 360);
            // Arms go round from a random start in roughly equal steps. With four arms a step is
            // 75 to 105 degrees, so the three steps take at most 315 and leave at least 45 between
            // the last arm and the first.
            for (int k = 0; k < arms; ++k) {
                angles.push_back(std::fmod(a, 360.0));
                a += 360.0 / arms + uniform(-15, 15);
            }
            const double dists[] = {0.0, 5.0, 10.0};
            juncs.push_back(addJunction(road, knot, angles, dists[pick(3)]));
        }
        // Join free arms of two junctions that roughly face each other, put stubs on some of the
        // others.
        for (int tries = 0; tries < 6 * n; ++tries) {
            // The same junction may be drawn twice, and an arm may already carry a link. Such
            // tries are simply used up, so the number of joins varies from seed to seed.
            int a = juncs[pick(n)], b = juncs[pick(n)];
            int sa = pick(juncRec(road, a)->nArms), sb = pick(juncRec(road, b)->nArms);
            const tJArm *armA = armRec(road, a, sa), *armB = armRec(road, b, sb);
            if (a == b || armA->linkIdx >= 0 || armB->linkIdx >= 0)
                continue;
            const double *ka = juncRec(road, a)->knot, *kb = juncRec(road, b)->knot;
            // Bearing from a to b in degrees. Arm a has to point along it and arm b back against
            // it, hence the 180 added for b.
            double ab = std::atan2(kb[1] - ka[1], kb[0] - ka[0]) * 180.0 / M_PI;
            // The remainder folds a difference into -180 to 180 before the absolute value, so
            // angles on both sides of zero compare properly: 350 against 10 gives 340, folded to
            // -20, thus 20 degrees apart.
            auto off = [](double x, double y) { return std::fabs(std::remainder(x - y, 360.0)); };
            if (off(armA->angle, ab) < 70.0 && off(armB->angle, ab + 180.0) < 70.0)
                RoadConnect(road, a, sa, b, sb);
        }
        for (int j : juncs)
            for (int s = 0; s < juncRec(road, j)->nArms; ++s)
                if (armRec(road, j, s)->linkIdx < 0 && chance(0.6))
                    addArmLink(road, j, s, uniform(20, 120));
        for (int k = pick(3); k > 0; --k) {
            int link = addLink(road, uniform(-500, 1000), uniform(-500, 1000), 0, uniform(0, 360));
            tRoadSegment seg = straightSeg(uniform(10, 200));
            RoadAddSegment(road, link, &seg, -1);
        }
        // The links made above are known only to the road so far; the loop below needs their ids.
        collectLinks();
        for (int link : links) {
            tLink *rec = linkRec(road, link);
            if (chance(0.3)) {
                tRoadLane lane{uniform(2.0, 4.0), uniform(1.0, 4.0), 0, pick(3) == 0 ? 2 : 0, 0, 0, 0, 0, nullptr};
                RoadAddLane(road, rec->firstLS->id, pick(2), &lane, -1);
            }
            // The length test keeps the drawn position at least 1 from either end and the range
            // from 1 to length - 1 the right way round.
            if (chance(0.3) && rec->refLine && rec->refLine->length > 10.0) {
                tRoadLaneSection ls{uniform(1.0, rec->refLine->length - 1.0)};
                RoadAddLaneSection(road, link, &ls);
            }
        }
        if (chance(0.2))
            RoadSetDefIs45(road, 1);
    }

    void collectLinks()
    {
        // Rebuilds the list from the road's slots instead of patching it. Slots can be empty, so
        // ids are gathered only from occupied ones.
        links.clear();
        for (int i = 0; i < road->linkCapacity; ++i)
            if (tLink *link = linkInSlot(i))
                links.push_back(link->id);
    }

    tLink *linkInSlot(int i) const { return road->links && i < road->linkCapacity ? road->links[i] : nullptr; }

    // A link at the junction a route leaves by, or now and then any link.
    int nextLink(const tRoadRoute *route)
    {
        // A finished route ends in a closing element that has no link, so the last section with a
        // link lies one further back: with a count of 3 that is index 1 when finished and index 2
        // when not.
        int n = route->sections.count - (route->finished ? 1 : 0);
        if (n <= 0 || chance(0.1))
            return links[pick(static_cast<int>(links.size()))];
        const tRoadRouteSection *last = sectionRec(route, n - 1);
        // A section driven forward leaves its link at node1, one driven backward at node0. A
        // negative index means no junction there, and the choice falls back to any link.
        int juncIdx = last->forward ? last->link->node1.juncIdx : last->link->node0.juncIdx;
        const tJunc *junc = juncIdx >= 0 && juncIdx < road->juncCapacity ? road->juncs[juncIdx] : nullptr;
        if (!junc)
            return links[pick(static_cast<int>(links.size()))];
        // The link just driven is not filtered out, so a route may be asked to turn back on
        // itself.
        std::vector<int> there;
        for (int s = 0; s < junc->armCapacity; ++s)
            if (junc->arms[s] && junc->arms[s]->linkId >= 0)
                there.push_back(junc->arms[s]->linkId);
        return there.empty() ? links[pick(static_cast<int>(links.size()))]
                             : there[pick(static_cast<int>(there.size()))];
    }
};

// Sections contiguous and summing to the length; the loop inside the route.
void checkFinished(const tRoadRoute *route)
{
    // A failed ASSERT leaves only this function; the calling test carries on.
    ASSERT_EQ(route->finished, 1);
    int n = route->sections.count - 1;
    ASSERT_GE(n, 0);
    const tRoadRouteSection *closing = sectionRec(route, n);
    EXPECT_EQ(closing->link, nullptr);
    EXPECT_NEAR(closing->h.s, route->length, 1e-9);
    // A route made of a driving path takes its length from that path and has no link sections to
    // add up.
    if (route->drvPath)
        return;
    double sum = 0.0;
    // Each section must start where the ones before it end, and sEnd covers its link part plus the
    // transit behind it. Two 40 m links with a 20 m transit give starts of 0 and 60, then 60 + 40
    // = 100 for the length.
    for (int i = 0; i < n; ++i) {
        const tRoadRouteSection *sec = sectionRec(route, i);
        EXPECT_NEAR(sec->h.s, sum, 1e-6) << "section " << i;
        EXPECT_GE(sec->transitNode.h.len, 0.0);
        EXPECT_NEAR(sec->transitNode.h.sEnd, sec->transitNode.h.s + sec->transitNode.h.len, 1e-9);
        sum += sec->transitNode.h.sEnd;
        // Path nodes must ascend strictly; two nodes at the same s would fail here.
        for (int k = 1; k < sec->pathNodes.count; ++k)
            EXPECT_GT(nodeRec(sec, k)->h.s, nodeRec(sec, k - 1)->h.s);
    }
    EXPECT_NEAR(route->length, sum, 1e-6);
    // A negative loopSection means the route does not close. Otherwise the loop runs from the
    // start of that section to the very end of the route.
    if (route->loopSection >= 0) {
        EXPECT_LT(route->loopSection, n);
        EXPECT_NEAR(route->loopStart, sectionRec(route, route->loopSection)->h.s, 1e-9);
        EXPECT_NEAR(route->loopStart + route->loopLength, route->length, 1e-6);
    }
}

void checkAllRoutes(tRoad *road)
{
    for (int i = 0; road->routes && i < road->routeCapacity; ++i)
        if (const tRoadRoute *route = road->routes[i])
            if (route->finished)
                checkFinished(route);
}

TEST(RoadRouteRandom, RoutesOverRandomNetworks)
{
    for (unsigned seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE(seed);
        RoadHolder h;
        // The braces fill the members in declaration order, so reordering the fields of RandomNet
        // breaks this line.
        RandomNet net{std::mt19937(seed), h.road, {}, {}};
        net.build();
        // A network the builder rejects is no failure, the seed is just skipped. The empty check
        // also protects nextLink, which picks from the link list without testing it.
        if (RoadBuilderFinish(h.road) != 0 || net.links.empty())
            continue;
        net.collectLinks();
        std::vector<int> routes;
        for (int r = 0; r < 6; ++r) {
            int id = RoadAddRoute(h.road);
            ASSERT_GE(id, 0);
            routes.push_back(id);
            tRoadRoute *route = routeRec(h.road, id);
            for (int k = 1 + net.pick(10); k > 0; --k)
                RoadRouteAddLink(h.road, id, net.nextLink(route), net.pick(2));
            int n = route->sections.count;
            // Return values are ignored because refused calls are part of the exercise: factors
            // reach below zero, and the path nodes further down get arbitrary lanes and positions.
            // The test on n keeps pick from being called with 0 when no link was accepted.
            for (int k = net.pick(3); k > 0 && n > 0; --k)
                RoadRouteSectionSetSVFac(h.road, id, net.pick(n), net.uniform(-1, 3), net.uniform(-1, 3));
            if (net.chance(0.5)) {
                RoadRouteAutoPath(h.road, id, net.pick(3) - 1);
            } else {
                for (int k = net.pick(6); k > 0 && n > 0; --k)
                    RoadRouteAddPathNode(h.road, id, net.pick(n), net.pick(9) - 4, net.uniform(0, 80),
                                         net.uniform(-2, 2));
            }
            if (!RoadRouteIsValid(h.road, id))
                continue;
            if (RoadRouteFinish(h.road, id) != 0)
                continue;
            checkFinished(route);
            // These calls act on a finished route in turn, each on whatever the one before left
            // behind. Some leave it unfinished, so the check afterwards asks for that again.
            if (net.chance(0.3))
                RoadRouteReverse(h.road, id);
            if (net.chance(0.2))
                RoadRouteRemoveLastLink(h.road, id);
            if (net.chance(0.3))
                RoadRouteAddLink(h.road, id, net.nextLink(route), net.pick(2));
            if (net.chance(0.3))
                RoadRouteAutoPath(h.road, id, net.pick(3) - 1);
            // Validity is tested first, so the finished flag is read only while the network still
            // knows the route.
            if (RoadRouteIsValid(h.road, id) && route->finished)
                checkFinished(route);
            expectIntact(h.road, "building route " + std::to_string(r));
        }
        // Links go under the routes; building again finishes what is left.
        for (int k = net.pick(3); k > 0 && !net.links.empty(); --k) {
            RoadDeleteLink(h.road, net.links[net.pick(static_cast<int>(net.links.size()))]);
            // Without collecting again, the next round could pick the id just deleted.
            net.collectLinks();
            expectIntact(h.road, "deleting a link");
        }
        RoadBuilderFinish(h.road);
        checkAllRoutes(h.road);
    }
}

// An arm of a random junction of the network, or null.
tJArm *randomArm(RandomNet &net, tJunc **juncOut)
{
    std::vector<tJunc *> juncs;
    for (int i = 0; i < net.road->juncCapacity; ++i)
        if (tJunc *j = net.road->juncs[i]; j && j->nArms > 0)
            juncs.push_back(j);
    // On this path juncOut stays untouched, so the caller has to set its pointer to null
    // beforehand. Arm and junction are then either both set or both null.
    if (juncs.empty())
        return nullptr;
    tJunc *junc = juncs[net.pick(static_cast<int>(juncs.size()))];
    std::vector<tJArm *> arms;
    for (int s = 0; s < junc->armCapacity; ++s)
        if (junc->arms[s])
            arms.push_back(junc->arms[s]);
    *juncOut = junc;
    return arms[net.pick(static_cast<int>(arms.size()))];
}

// One random change of the network; its name for the failure messages.
std::string randomEdit(RandomNet &net)
{
    tRoad *road = net.road;
    tJunc *junc = nullptr;
    tJArm *arm = randomArm(net, &junc);
    // Earlier edits may have removed or added links, so the list is renewed before a link is drawn
    // from it.
    net.collectLinks();
    int link = net.links.empty() ? -1 : net.links[net.pick(static_cast<int>(net.links.size()))];
    // The name is returned even when a guard turned the edit into nothing, so a failure message
    // tells which edit was drawn, not that it took effect.
    switch (net.pick(13)) {
    case 0:
        // The range goes a quarter turn beyond the full circle on both sides, so angles outside 0
        // to 360 are passed in too.
        if (arm)
            RoadSetJunctionArmAngle(road, arm->id, net.uniform(-90, 450));
        return "turning an arm";
    case 1:
        if (arm) {
            // The new angle is the old one turned by -90, 0 or 90 degrees.
            tRoadJArm p{net.pick(3), net.uniform(0, 12), arm->angle + net.pick(3) * 90.0 - 90.0, 0, -1, nullptr};
            RoadSetJunctionArm(road, arm->id, &p);
        }
        return "setting an arm";
    case 2:
        if (junc) {
            tRoadJArm p{0, net.uniform(0, 10), net.uniform(0, 360), 0, -1, nullptr};
            RoadAddJunctionArm(road, junc->id, &p);
        }
        return "adding an arm";
    case 3:
        if (arm)
            RoadDeleteJunctionArm(road, arm->id);
        return "deleting an arm";
    case 4:
        if (arm && arm->linkIdx >= 0)
            RoadJunctionArmDisconnectLink(road, arm->id);
        return "disconnecting a link";
    case 5:
        if (link >= 0)
            RoadLinkReverse(road, link);
        return "reversing a link";
    case 6:
        if (link >= 0)
            RoadDeleteLink(road, link);
        return "deleting a link";
    case 7:
        if (link >= 0 && linkRec(road, link)->refLine->length > 4.0) {
            tRoadLaneSection ls{net.uniform(1.0, linkRec(road, link)->refLine->length - 1.0)};
            RoadAddLaneSection(road, link, &ls);
        }
        return "adding a lane section";
    case 8:
        // Needs more than one lane section, so this edit does not take a link's last one.
        if (const tLink *rec = link >= 0 ? linkRec(road, link) : nullptr; rec && rec->nLS > 1)
            RoadDeleteLaneSection(road, (net.chance(0.5) ? rec->lastLS : rec->firstLS)->id);
        return "deleting a lane section";
    case 9:
        if (link >= 0) {
            tRoadBumpBeam b{};
            // Positions may lie up to 2 before the start of the link.
            b.s = net.uniform(-2, linkRec(road, link)->refLine->length);
            b.angle = net.uniform(-60, 60);
            b.height = 0.1;
            b.width = net.uniform(1, 6);
            b.rampUp = b.plateau = b.rampDown = net.uniform(0.2, 3);
            RoadAddBump(road, link, ROAD_OBJ_BUMP_BEAM, &b);
        }
        return "adding a bump";
    case 10:
        if (arm && junc->nArms > 1) {
            // Relies on next being non-null for whichever arm was drawn once the junction has more
            // than one.
            tJArm *other = arm->next;
            if (net.chance(0.5))
                RoadJunctionSetMainArms(road, junc->id, arm->id, other->id);
            else
                RoadJunctionSwitchArmOrder(road, junc->id, arm->id, other->id);
        }
        return "choosing main arms or switching arms";
    case 11:
        // Links can be appended to a route only while the network is prepared, so after an edit
        // that clears the valid flag this case does nothing until the builder finishes again.
        if (link >= 0 && road->valid) {
            int id = RoadAddRoute(road);
            for (int k = 1 + net.pick(5); k > 0; --k)
                RoadRouteAddLink(road, id, net.nextLink(routeRec(road, id)), net.pick(2));
            RoadRouteFinish(road, id);
        }
        return "adding a route";
    default:
        // The extra chance makes this rare: 0.3 of one case in 13 is about one step in 43, so most
        // networks outlast many edits.
        if (junc && net.chance(0.3))
            RoadDeleteJunction(road, junc->id);
        return "deleting a junction";
    }
}

TEST(RoadRouteRandom, EditsKeepTheNetworkIntact)
{
    for (unsigned seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(seed);
        RoadHolder h;
        // Seeds 1001 to 1300 stay apart from the 1 to 200 of the route test, so the two tests do
        // not start from the same networks.
        RandomNet net{std::mt19937(seed + 1000), h.road, {}, {}};
        net.build();
        RoadBuilderFinish(h.road);
        // Stops at the first failure, since later edits of a broken network would only bury the
        // message that names the edit at fault.
        for (int step = 0; step < 40 && !HasFailure(); ++step) {
            std::string what = randomEdit(net);
            expectIntact(h.road, what);
            // In the other steps the next edit meets a network that has not been finished since
            // the last one, so changes pile up.
            if (net.chance(0.4)) {
                RoadBuilderFinish(h.road);
                expectIntact(h.road, "the builder finish after " + what);
            }
        }
        RoadBuilderFinish(h.road);
        if (HasFailure())
            break;
    }
}

} // namespace
