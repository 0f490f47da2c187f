// The integrity check of a road network: a sound network built through the library passes, and
// each kind of damage done to its records by hand is found and named.
#include "RoadRouteNet.h"

#include <functional>
#include <utility>

namespace {

tRoadBumpBeam beamAt(double s)
{
    // Value-initialising zeroes the fields that are not set below.
    tRoadBumpBeam b{};
    b.s = s;
    b.height = 0.1;
    b.width = 3.0;
    b.rampUp = b.plateau = b.rampDown = 0.5;
    return b;
}

// A T junction with three arm links, lanes from the defaults, two bumps on one link and a route
// through the junction, finished.
struct SoundNet {
    // Members initialise in declaration order: road needs h, and star needs road. Keep this order.
    RoadHolder h;
    tRoad *road = h.get();
    StarNet star = buildStar(road, {0.0, 90.0, 180.0}, 10.0, 60.0);
    int route = -1;

    // The bumps go in before RoadBuilderFinish, and the route is built on the finished road.
    // EXPECT is used because a constructor cannot contain ASSERT, so a failed build does not stop
    // here; the test's own ASSERTs catch it.
    SoundNet()
    {
        tRoadBumpBeam a = beamAt(20.0), b = beamAt(30.0);
        RoadAddBump(road, star.links[0], ROAD_OBJ_BUMP_BEAM, &a);
        RoadAddBump(road, star.links[0], ROAD_OBJ_BUMP_BEAM, &b);
        EXPECT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
        route = buildRoute(road, {{star.links[0], 1}, {star.links[2], 0}});
    }
    tJunc *junc() { return juncRec(road, star.junc); }
    tLink *link(int i) { return linkRec(road, star.links[i]); }
};

// Puts each problem on its own line, so one substring search covers the whole report; no problems
// give an empty string.
std::string joined(const std::vector<std::string> &problems)
{
    std::string all;
    for (const std::string &p : problems)
        all += p + "\n";
    return all;
}

} // namespace

TEST(RoadIntegrity, DamageToEveryKindOfRecordIsFound)
{
    SoundNet net;
    // The undamaged net must report nothing, or a later match could come from a problem that was
    // there before the damage.
    ASSERT_EQ(roadlib::integrityProblems(net.road), std::vector<std::string>{});
    tRoad *road = net.road;
    tJunc *junc = net.junc();
    tLink *link = net.link(0);
    tRefLine *line = link->refLine;
    tRoadRoute *route = routeRec(road, net.route);
    ASSERT_TRUE(route && route->finished);
    // The cases below swap two bumps and two nodes and write bumpComb[1], so each of these needs
    // at least two entries.
    ASSERT_EQ(line->items[ROAD_ITEMS_BUMP].count, 2);
    ASSERT_GT(link->nBumpComb, 1);
    ASSERT_GE(line->nodes.count, 2);

    // Each case damages one record and repairs it afterwards.
    struct Case {
        const char *expected; // part of the problem the check must report
        std::function<void()> damage, repair;
    };
    // The arm at 90 degrees, between those at 0 and 180.
    tJArm *middle = junc->firstArm->next;
    // These point into the road's own arrays, so swapping entries through them reorders the lists
    // the check reads.
    tRoadListElem **piece = line->nodes.elems;
    tRoadItemHead **bumps = line->items[ROAD_ITEMS_BUMP].items;
    tRoadRouteSection *second = sectionRec(route, 1);
    tLaneSection *ls = link->firstLS;
    // Damage is small enough to undo exactly. Setting the middle angle to 200 makes the ring read
    // 0, 200, 180; raising nLinks makes the count 4 against 3 held links. When firstArm is moved
    // to middle, middle->prev still leads back to the old first arm.
    const Case cases[] = {
        {"ring not sorted", [&] { middle->angle = 200.0; }, [&] { middle->angle = 90.0; }},
        {"ring broken", [&] { middle->next->prev = junc->firstArm; }, [&] { middle->next->prev = middle; }},
        {"first arm's predecessor", [&] { junc->firstArm = middle; }, [&] { junc->firstArm = middle->prev; }},
        {"names slot", [&] { std::swap(junc->arms[0]->slot, junc->arms[1]->slot); },
         [&] { std::swap(junc->arms[0]->slot, junc->arms[1]->slot); }},
        {"main arm", [&] { junc->mainArm2 = junc->mainArm1; }, [&] { junc->mainArm2 = junc->arms[1]; }},
        {"whose ends name neither", [&] { link->node0.armSlot = 1; }, [&] { link->node0.armSlot = 0; }},
        {"names link", [&] { junc->arms[0]->linkId = net.star.links[1]; },
         [&] { junc->arms[0]->linkId = net.star.links[0]; }},
        {"carries id", [&] { ++ls->id; }, [&] { --ls->id; }},
        {"children", [&] { --roadGetObjEntry(road, link->id)->nChildren; },
         [&] { ++roadGetObjEntry(road, link->id)->nChildren; }},
        {"does not follow", [&] { std::swap(piece[0], piece[1]); }, [&] { std::swap(piece[0], piece[1]); }},
        {"links: 4 counted, 3 held", [&] { ++road->nLinks; }, [&] { --road->nLinks; }},
        {"objects counted", [&] { ++road->nObjs; }, [&] { --road->nObjs; }},
        {"at index 0 of side 0 says index 1", [&] { ls->left[0]->index = 1; }, [&] { ls->left[0]->index = 0; }},
        {"starts at", [&] { second->h.s += 1.0; }, [&] { second->h.s -= 1.0; }},
        {"item list 0 not sorted", [&] { std::swap(bumps[0], bumps[1]); }, [&] { std::swap(bumps[0], bumps[1]); }},
        {"comb", [&] { link->bumpComb[1].s0 += 0.5; }, [&] { link->bumpComb[1].s0 -= 0.5; }},
        {"boxes counted", [&] { ++road->nBoxes; }, [&] { --road->nBoxes; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        c.damage();
        std::string found = joined(roadlib::integrityProblems(road));
        // Repair comes before the expectations, so a failed case does not leave its damage to the
        // next one.
        c.repair();
        EXPECT_NE(found.find(c.expected), std::string::npos) << found;
        // Shows that the repair was complete and the next case starts from a sound net.
        EXPECT_EQ(roadlib::integrityProblems(road), std::vector<std::string>{});
    }
}
