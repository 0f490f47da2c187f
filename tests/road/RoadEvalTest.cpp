// Evaluation handles and the geometric and lane evaluation: the search continues from the last
// place through links and junctions with one global search at the start, the checks and messages,
// the adaptive link tolerance, output masks, decks of a bridge chosen by height, evaluation on a
// given link or reference line, the handle-free lookup and the lanes around a point.
#include "RoadRouteNet.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Messages written through the road library's error hook while it lives.
struct ErrCapture {
    static std::vector<std::string> &lines()
    {
        static std::vector<std::string> l;
        return l;
    }
    static void hook(int, const char *fmt, ...)
    {
        char buf[1024];
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(buf, sizeof(buf), fmt, ap);
        va_end(ap);
        lines().push_back(buf);
    }
    void (*saved)(int, const char *, ...) = RoadLogErr;
    ErrCapture()
    {
        lines().clear();
        RoadLogErr = hook;
    }
    ~ErrCapture() { RoadLogErr = saved; }
};

struct Handle {
    tRoadEval *h;
    Handle(tRoad *road, int bumps, int mask, const char *name = "test") : h(RoadNewRoadEval(road, bumps, mask, name)) {}
    ~Handle() { RoadDeleteRoadEval(h); }
    unsigned evals() const
    {
        unsigned st[2];
        RoadEvalGetStat(h, st);
        return st[0];
    }
    unsigned searches() const
    {
        unsigned st[2];
        RoadEvalGetStat(h, st);
        return st[1];
    }
};

// A link along +x from (x0, 0) of the given length with its default lanes; elevation profile
// nodes (s, z) when given.
int straightLink(tRoad *road, double x0, double y0, double heading, double length,
                 const std::vector<std::pair<double, double>> &elev = {})
{
    int id = addLink(road, x0, y0, 0, heading);
    tRoadSegment seg = straightSeg(length);
    RoadAddSegment(road, id, &seg, -1);
    if (!elev.empty()) {
        std::vector<tRoadNode1D> nodes;
        for (auto [s, z] : elev)
            nodes.push_back({s, z, ROAD_NOVALUE, 0, 0, 0, ROAD_NODE1D_LINEAR});
        tRoadZProfile zp{static_cast<int>(nodes.size()), nodes.data(), 1, 0.0};
        RoadAddZProfile(road, id, ROAD_OBJ_ZP_ELEV, &zp);
    }
    return id;
}

} // namespace

TEST(RoadEval, OneGlobalSearchThenContinuationThroughAJunction)
{
    RoadHolder hold;
    tRoad *road = hold.get();
    StarNet star = buildStar(road, {180.0, 0.0, 90.0, 270.0});
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    const tJunc *junc = juncRec(road, star.junc);
    ASSERT_TRUE(junc->mainArm1 && junc->mainArm2);
    Handle p(road, 1, 0x3ff);
    tRoadGeoEvalExtResult r;
    int lastLink = -1, prevArm = -2;
    for (double x = 40.0; x > -40.0; x -= 0.5) {
        const double xyz[3] = {x, 0.5, 0.0};
        ASSERT_EQ(RoadGeoEvalExt(p.h, "Probe", xyz, &r), 0) << x;
        EXPECT_NEAR(r.xyz[2], 0.0, 1e-9);
        EXPECT_EQ(r.onRoad, 1);
        if (std::fabs(x) < 9.0) {
            // Inside: the junction's id, the last link the probe was on, no s and t.
            EXPECT_EQ(r.inJunction, 1) << x;
            EXPECT_EQ(r.juncId, junc->idx);
            EXPECT_EQ(r.linkId, lastLink);
            EXPECT_EQ(r.st[0], 0.0);
            const tJArm *main = p.h->v < 0.5 ? junc->mainArm1 : junc->mainArm2;
            EXPECT_EQ(p.h->arm, main->slot) << x;
            prevArm = p.h->arm;
        } else if (std::fabs(x) > 11.0) {
            EXPECT_EQ(r.inJunction, 0) << x;
            EXPECT_NEAR(r.st[0], std::fabs(x), 1e-6);
            EXPECT_NEAR(std::fabs(r.st[1]), 0.5, 1e-6);
            lastLink = r.linkId;
        }
    }
    EXPECT_NE(prevArm, -2);
    EXPECT_EQ(p.evals(), 160u);
    EXPECT_EQ(p.searches(), 1u); // the first point only
    EXPECT_EQ(lastLink, linkRec(road, star.links[0])->idx);

    // Beyond the open end of a link nothing is found, and only the search says so.
    const tLink *west = linkRec(road, star.links[0]);
    double end[2], dir[2];
    const double st[2] = {west->refLine->length, 0.0};
    ASSERT_EQ(roadRefLineST2XY(road, west->refLine, st, end, dir, 0), 0);
    const double beyond[3] = {end[0] + dir[0], end[1] + dir[1], 0.0};
    EXPECT_EQ(RoadGeoEvalExt(p.h, nullptr, beyond, &r), ROAD_EVAL_ERR_NOTFOUND);
    EXPECT_EQ(p.searches(), 2u);
}

TEST(RoadEval, ChecksAndMessages)
{
    ErrCapture cap;
    RoadHolder hold;
    tRoad *road = hold.get();
    int linkId = straightLink(road, 0, 0, 0, 100.0);
    Handle p(road, 1, 0);
    tRoadGeoEvalResult r;
    const double xyz[3] = {50, 0, 0};
    EXPECT_EQ(RoadGeoEval(nullptr, "P", xyz, &r), ROAD_EVAL_ERR_NOHANDLE);
    EXPECT_EQ(RoadGeoEval(p.h, "P", xyz, &r), ROAD_EVAL_ERR_UNFINISHED); // not built yet
    ASSERT_EQ(RoadBuilderFinish(road), 0);
    tRoadEval *noRoad = RoadNewRoadEval(nullptr, 0, 0, nullptr);
    EXPECT_EQ(RoadGeoEval(noRoad, "P", xyz, &r), ROAD_EVAL_ERR_NOROAD);
    RoadDeleteRoadEval(noRoad);
    RoadDeleteRoadEval(nullptr);

    // A point outside the road's box fails without visiting anything; the message only with a
    // prefix, with one blank after a prefix that is not empty.
    const double far[3] = {500, 500, 0};
    EXPECT_EQ(RoadGeoEval(p.h, nullptr, far, &r), ROAD_EVAL_ERR_NOTFOUND);
    EXPECT_EQ(RoadGeoEval(p.h, "", far, &r), ROAD_EVAL_ERR_NOTFOUND);
    EXPECT_EQ(RoadGeoEval(p.h, "Tire FL:", far, &r), ROAD_EVAL_ERR_NOTFOUND);
    ASSERT_EQ(ErrCapture::lines().size(), 2u);
    EXPECT_EQ(ErrCapture::lines()[0], "xyz (500.00 500.00 0.00) not found on Road");
    EXPECT_EQ(ErrCapture::lines()[1], "Tire FL: xyz (500.00 500.00 0.00) not found on Road");

    unsigned stat[2];
    EXPECT_EQ(RoadEvalGetStat(p.h, nullptr), -1);
    EXPECT_EQ(RoadEvalGetStat(nullptr, stat), -1);
    EXPECT_EQ(RoadGeoEval(p.h, nullptr, xyz, &r), 0);
    ASSERT_EQ(RoadEvalGetStat(p.h, stat), 0);
    EXPECT_EQ(stat[0], 4u);
    EXPECT_EQ(stat[1], 4u);

    // Link and reference-line ids are checked before anything is counted.
    tRoadLinkGeoEvalPos pos{linkRec(road, linkId)->idx + 1, 1, {10, 0}, {0, 0, 0}};
    tRoadLinkGeoEvalResult lr;
    EXPECT_EQ(RoadLinkGeoEval(p.h, "P", &pos, &lr), ROAD_EVAL_ERR_LINKID);
    pos.id = -1;
    EXPECT_EQ(RoadLinkGeoEval(p.h, "P", &pos, &lr), ROAD_EVAL_ERR_LINKID);
    EXPECT_EQ(RoadRefLineGeoEval(p.h, "P", &pos, &lr), ROAD_EVAL_ERR_REFLINEID);
    pos.id = linkId; // an object, but no reference line
    EXPECT_EQ(RoadRefLineGeoEval(p.h, "P", &pos, &lr), ROAD_EVAL_ERR_REFLINEID);
    EXPECT_EQ(p.evals(), 4u);

    // Lane evaluation wants a bound route even though it does not use it.
    tRoadLaneEvalPos lp{{50, 0, 0}, {1, 0}};
    tRoadLaneEvalResult ler;
    EXPECT_EQ(RoadLaneEval(p.h, "P", &lp, &ler), ROAD_EVAL_ERR_NOROUTE);

    RoadResetRoadEval(p.h, nullptr);
    EXPECT_EQ(p.evals(), 0u);
    EXPECT_EQ(p.searches(), 0u);
    EXPECT_EQ(p.h->route, nullptr);
    EXPECT_EQ(RoadGeoEval(p.h, nullptr, xyz, &r), 0);
    EXPECT_EQ(p.searches(), 1u); // the reset handle starts from nowhere
}

TEST(RoadEval, LinkToleranceFollowsTheSumOfTheSteps)
{
    RoadHolder hold;
    tRoad *road = hold.get();
    straightLink(road, -50, 0, 0, 100.0);
    ASSERT_EQ(RoadBuilderFinish(road), 0);
    Handle p(road, 0, 0);
    tRoadGeoEvalResult r;
    struct Step {
        double x0, y0, x1, y1, eps;
    };
    for (const Step &c : {Step{10, 0, 11, -1, 1e-7}, Step{10, 0, 20, 0, 1e-5}, Step{10, 0, 10, 1e-6, 5e-7},
                          Step{10, 0, 10, 1e-9, 1e-7}, Step{10, 0, 10.00001, 0, 5e-6}}) {
        const double a[3] = {c.x0, c.y0, 0}, b[3] = {c.x1, c.y1, 0};
        ASSERT_EQ(RoadGeoEval(p.h, nullptr, a, &r), 0);
        ASSERT_EQ(RoadGeoEval(p.h, nullptr, b, &r), 0);
        EXPECT_NEAR(road->linkEPS, c.eps, 1e-15) << c.x1 << " " << c.y1;
    }
}

// A handle that continues along a link keeps the lane-section piece of its last point while it
// holds the point; across piece boundaries, both ways, it must read what a fresh handle reads.
TEST(RoadEval, AContinuingHandleFollowsTheLanePiecesOfItsSection)
{
    RoadHolder hold;
    tRoad *road = hold.get();
    const int linkId = straightLink(road, 0, 0, 0, 120.0);
    ASSERT_EQ(RoadBuilderUpdate(road), 0) << lastError(road);
    const tLaneSection *ls = linkRec(road, linkId)->firstLS;
    ASSERT_EQ(ls, linkRec(road, linkId)->lastLS);
    // A second left lane beside the default 3.5 m one: 3 m wide, widening to 4 m by s 40,
    // narrowing to 3.5 m by s 80, then constant.
    tRoadNode1D nodes[] = {{40.0, 4.0, ROAD_NOVALUE, 0, 0, 0, ROAD_NODE1D_LINEAR},
                           {80.0, 3.5, ROAD_NOVALUE, 0, 0, 0, ROAD_NODE1D_CONST}};
    tRoadLane lane{3.0, 3.5, ROAD_NODE1D_LINEAR, 0, 0, 0, 0, 2, nodes};
    ASSERT_GE(RoadAddLane(road, ls->id, 0, &lane, -1), 0) << lastError(road);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    ls = linkRec(road, linkId)->firstLS;
    ASSERT_EQ(ls, linkRec(road, linkId)->lastLS);
    ASSERT_GE(ls->pieces.count, 4); // three pieces and the end

    Handle walker(road, 0, 0x3ff);
    int pieceChanges = 0;
    const tLSPiece *lastPiece = nullptr;
    auto probe = [&](double x) {
        const double xyz[3] = {x, 1.0, 0.0};
        tRoadGeoEvalResult r;
        ASSERT_EQ(RoadGeoEval(walker.h, nullptr, xyz, &r), 0) << x;
        Handle fresh(road, 0, 0x3ff);
        ASSERT_EQ(RoadGeoEval(fresh.h, nullptr, xyz, &r), 0) << x;
        const tRoadEval &w = *walker.h, &f = *fresh.h;
        EXPECT_EQ(w.sub, f.sub) << x;
        EXPECT_NEAR(w.subS, f.subS, 1e-9) << x;
        EXPECT_NEAR(w.lsS, w.s, 1e-12) << x;
        EXPECT_NEAR(w.subS, w.s - w.sub->h.s, 1e-12) << x;
        EXPECT_NEAR(w.tLeft, f.tLeft, 1e-9) << x;
        EXPECT_NEAR(w.dtLeft, f.dtLeft, 1e-9) << x;
        EXPECT_NEAR(w.tLeftM, f.tLeftM, 1e-9) << x;
        EXPECT_EQ(w.onRoad, f.onRoad) << x;
        pieceChanges += lastPiece && w.sub != lastPiece;
        lastPiece = w.sub;
    };
    for (double x = 1.0; x < 119.0; x += 0.7)
        probe(x);
    for (double x = 118.5; x > 1.0; x -= 0.9)
        probe(x);
    EXPECT_GE(pieceChanges, 4);
    EXPECT_EQ(walker.searches(), 1u);
    // Where the lane is 4 m wide and where it has narrowed again.
    probe(40.0);
    EXPECT_NEAR(walker.h->tLeft, 3.5 + 4.0, 1e-9);
    probe(100.0);
    EXPECT_NEAR(walker.h->tLeft, 3.5 + 3.5, 1e-9);
}

// Along a line of several pieces a handle goes on into the next piece in its direction of travel,
// and after turning back into the previous one, without a search. (On the last piece, moving
// forward, the walk ends at the line's end and a step back is left to the search.)
TEST(RoadEval, AHandleWalksIntoTheNeighbouringPieceEitherWay)
{
    RoadHolder hold;
    tRoad *road = hold.get();
    const int linkId = addLink(road, 0, 0, 0, 0);
    for (int k = 0; k < 4; ++k) {
        tRoadSegment seg = straightSeg(30.0);
        ASSERT_GE(RoadAddSegment(road, linkId, &seg, -1), 0) << lastError(road);
    }
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    const tRefLine *line = lineOf(road, linkId);
    ASSERT_GE(line->nodes.count - 1, 4);
    Handle p(road, 0, 0x3ff);
    tRoadGeoEvalExtResult r;
    std::vector<int> pieces;
    auto probe = [&](double x) {
        const double xyz[3] = {x, -1.0, 0.0};
        ASSERT_EQ(RoadGeoEvalExt(p.h, nullptr, xyz, &r), 0) << x;
        EXPECT_NEAR(r.st[0], x, 1e-6) << x;
        EXPECT_NEAR(r.st[1], -1.0, 1e-6) << x;
        const tRefLineNode *node = reinterpret_cast<const tRefLineNode *>(line->nodes.elems[p.h->node]);
        EXPECT_LE(node->h.s, r.st[0] + 1e-9) << x;
        EXPECT_GE(node->h.s + node->h.len, r.st[0] - 1e-9) << x;
        if (pieces.empty() || pieces.back() != p.h->node)
            pieces.push_back(p.h->node);
    };
    // Forward into the third piece, then back to the first.
    for (double x = 2.0; x < 80.0; x += 1.5)
        probe(x);
    for (double x = 80.0; x > 1.0; x -= 1.5)
        probe(x);
    EXPECT_EQ(p.searches(), 1u);
    EXPECT_EQ(pieces, (std::vector<int>{0, 1, 2, 1, 0}));
}

TEST(RoadEval, OutputMaskSelectsTheResults)
{
    RoadHolder hold;
    tRoad *road = hold.get();
    int linkId = straightLink(road, 0, 0, 0, 100.0, {{0, 0}, {100, 10}});
    ASSERT_EQ(RoadBuilderFinish(road), 0);
    const double xyz[3] = {40, 1, 0};

    Handle none(road, 1, 0);
    tRoadGeoEvalResult r;
    ASSERT_EQ(RoadGeoEval(none.h, nullptr, xyz, &r), 0);
    EXPECT_NEAR(r.xyz[2], 4.0, 1e-9);
    EXPECT_EQ(r.normal[2], 0.0);
    EXPECT_EQ(r.onRoad, 1);
    EXPECT_EQ(r.friction, 1.0);
    tRoadGeoEvalExtResult e;
    ASSERT_EQ(RoadGeoEvalExt(none.h, nullptr, xyz, &e), 0);
    EXPECT_NEAR(e.st[0], 40.0, 1e-9);
    EXPECT_EQ(e.normal[2], 0.0);
    EXPECT_EQ(e.forward[0], 0.0);
    EXPECT_EQ(e.linkId, 0);
    EXPECT_EQ(e.juncId, 0);

    // A rise of 0.1 along x: the normal leans back, forward climbs, lateral stays level.
    Handle all(road, 1, 0x3ff);
    const double k = 1.0 / std::sqrt(1.01);
    ASSERT_EQ(RoadGeoEvalExt(all.h, nullptr, xyz, &e), 0);
    const double n[3] = {-0.1 * k, 0, k}, f[3] = {k, 0, 0.1 * k}, l[3] = {0, 1, 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(e.normal[i], n[i], 1e-9) << i;
        EXPECT_NEAR(e.forward[i], f[i], 1e-9) << i;
        EXPECT_NEAR(e.lateral[i], l[i], 1e-9) << i;
    }
    EXPECT_EQ(e.linkId, linkRec(road, linkId)->idx);
    EXPECT_EQ(e.juncId, -1);

    // On the link at (s, t): frame, slopes and widths from the lane section; s and t only at xyz.
    tRoadLinkGeoEvalPos pos{linkRec(road, linkId)->idx, 1, {40, 1}, {0, 0, 0}};
    tRoadLinkGeoEvalResult lr;
    ASSERT_EQ(RoadLinkGeoEval(all.h, nullptr, &pos, &lr), 0);
    EXPECT_NEAR(lr.xyz[0], 40, 1e-9);
    EXPECT_NEAR(lr.xyz[1], 1, 1e-9);
    EXPECT_NEAR(lr.xyz[2], 4, 1e-9);
    EXPECT_EQ(lr.st[0], 0.0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(lr.tangent[i], f[i], 1e-9);
        EXPECT_NEAR(lr.lateral[i], l[i], 1e-9);
    }
    EXPECT_NEAR(lr.slope, 0.1, 1e-9);
    EXPECT_NEAR(lr.camber, 0.0, 1e-9);
    EXPECT_NEAR(lr.widthLeft, 3.5, 1e-9);
    EXPECT_NEAR(lr.widthRight, 3.5, 1e-9);
    EXPECT_EQ(lr.curveXY, 0.0);
    EXPECT_EQ(lr.onRoad, 1);
    pos.stMode = 0;
    pos.xyz[0] = 60;
    pos.xyz[1] = -2;
    ASSERT_EQ(RoadLinkGeoEval(all.h, nullptr, &pos, &lr), 0);
    EXPECT_NEAR(lr.st[0], 60, 1e-9);
    EXPECT_NEAR(lr.st[1], -2, 1e-9);
    EXPECT_NEAR(lr.normal[2], k, 1e-9);
}

TEST(RoadEval, ABridgeDeckIsChosenByTheQueryHeight)
{
    RoadHolder hold;
    tRoad *road = hold.get();
    straightLink(road, -50, 0, 0, 100.0);
    straightLink(road, 0, -50, 90, 100.0, {{0, 6}, {100, 6}});
    ASSERT_EQ(RoadBuilderFinish(road), 0);
    struct Case {
        double queryZ, z;
    };
    for (const Case &c : {Case{5.5, 6.0}, Case{0.5, 0.0}, Case{-3.0, 0.0}, Case{20.0, 6.0}}) {
        Handle p(road, 1, 0);
        tRoadGeoEvalResult r;
        const double xyz[3] = {1.0, 1.0, c.queryZ};
        ASSERT_EQ(RoadGeoEval(p.h, nullptr, xyz, &r), 0);
        EXPECT_NEAR(r.xyz[2], c.z, 1e-9) << c.queryZ;
    }
}

TEST(RoadEval, EvaluationOnAGivenLinkOrReferenceLine)
{
    ErrCapture cap;
    RoadHolder hold;
    tRoad *road = hold.get();
    StarNet star = buildStar(road, {180.0, 0.0, 90.0, 270.0});
    ASSERT_EQ(RoadBuilderFinish(road), 0);
    const tLink *east = linkRec(road, star.links[1]);
    Handle p(road, 1, 0x3f);
    tRoadLinkGeoEvalPos pos{east->idx, 1, {30, 1}, {0, 0, 0}};
    tRoadLinkGeoEvalResult r;
    ASSERT_EQ(RoadLinkGeoEval(p.h, "P", &pos, &r), 0);
    EXPECT_NEAR(r.xyz[0], 30, 1e-9);
    EXPECT_NEAR(r.xyz[1], 1, 1e-9);
    EXPECT_EQ(p.searches(), 0u);

    // Before the link proper, inside the junction: the point's height comes from the search.
    pos.st[0] = 5.0;
    ASSERT_EQ(RoadLinkGeoEval(p.h, "P", &pos, &r), 0);
    EXPECT_NEAR(r.xyz[0], 5, 1e-9);
    EXPECT_NEAR(r.xyz[2], 0, 1e-9);
    EXPECT_EQ(r.st[0], 0.0);
    EXPECT_EQ(p.searches(), 1u);

    // At x, y on another link: not on the requested one.
    pos.stMode = 0;
    pos.xyz[0] = 0.5;
    pos.xyz[1] = 30;
    EXPECT_EQ(RoadLinkGeoEval(p.h, "P", &pos, &r), ROAD_EVAL_ERR_NOTFOUND);
    ASSERT_FALSE(ErrCapture::lines().empty());
    EXPECT_EQ(ErrCapture::lines().back(), "P xy (0.500000 30.000000) not found on link " + std::to_string(east->idx));
    pos.st[0] = 70.0; // beyond the line
    pos.stMode = 1;
    EXPECT_EQ(RoadLinkGeoEval(p.h, "P", &pos, &r), ROAD_EVAL_ERR_NOTFOUND);
    EXPECT_EQ(ErrCapture::lines().back().rfind("P st 70.00 1.00 (xy", 0), 0u);

    // By the reference line's object id: at (s, t) one evaluation, as on the link; at x, y, z the
    // call counts and so does the geometric evaluation it runs.
    tRoadLinkGeoEvalPos lp{east->refLine->id, 1, {20, -1}, {0, 0, 0}};
    unsigned before = p.evals();
    ASSERT_EQ(RoadRefLineGeoEval(p.h, nullptr, &lp, &r), 0);
    EXPECT_NEAR(r.xyz[0], 20, 1e-9);
    EXPECT_NEAR(r.xyz[1], -1, 1e-9);
    EXPECT_EQ(p.evals(), before + 1);
    lp.stMode = 0;
    lp.xyz[0] = 25;
    lp.xyz[1] = 2;
    ASSERT_EQ(RoadRefLineGeoEval(p.h, nullptr, &lp, &r), 0);
    EXPECT_NEAR(r.st[0], 25, 1e-9);
    EXPECT_NEAR(r.st[1], 2, 1e-9);
    EXPECT_EQ(p.evals(), before + 3);
    lp.id = -1;
    EXPECT_EQ(RoadRefLineGeoEval(p.h, nullptr, &lp, &r), ROAD_EVAL_ERR_REFLINEID);
    EXPECT_EQ(p.evals(), before + 3);
}

TEST(RoadEval, GlobalLookupWithoutHandle)
{
    RoadHolder hold;
    tRoad *road = hold.get();
    StarNet star = buildStar(road, {180.0, 0.0, 90.0, 270.0});
    tRoadGlobalEvalResult r;
    const double inJunc[3] = {1, 1, 0}, onLink[3] = {0.5, 30, 0}, off[3] = {30, 30, 0};
    EXPECT_EQ(RoadGlobalEval(road, inJunc, &r), ROAD_EVAL_ERR_UNFINISHED);
    ASSERT_EQ(RoadBuilderFinish(road), 0);
    EXPECT_EQ(RoadGlobalEval(nullptr, inJunc, &r), ROAD_EVAL_ERR_NOROAD);
    ASSERT_EQ(RoadGlobalEval(road, inJunc, &r), 0);
    EXPECT_EQ(r.inJunction, 1);
    EXPECT_EQ(r.id, juncRec(road, star.junc)->idx);
    EXPECT_NEAR(r.normal[2], 1.0, 1e-9);
    ASSERT_EQ(RoadGlobalEval(road, onLink, &r), 0);
    EXPECT_EQ(r.inJunction, 0);
    EXPECT_EQ(r.id, linkRec(road, star.links[2])->idx);
    EXPECT_EQ(RoadGlobalEval(road, off, &r), ROAD_EVAL_ERR_NOTFOUND);
}

TEST(RoadLaneEval, LanesAroundThePointInBothDirections)
{
    RoadHolder hold;
    tRoad *road = hold.get();
    StarNet star = buildStar(road, {180.0, 0.0, 90.0, 270.0});
    ASSERT_EQ(RoadBuilderFinish(road), 0);
    const int eastId = star.links[1];
    tLink *east = linkRec(road, eastId);
    ASSERT_GE(roadEnsureOuterLaneIsRoadSide(road, east->firstLS->id, 0), 0);
    ASSERT_EQ(RoadBuilderFinish(road), 0);
    int route = buildRoute(road, {{eastId, 0}});
    Handle p(road, 1, 0);
    ASSERT_EQ(RoadEvalSetRoute(p.h, RoadRouteObjIdGetRouteId(road, route), 0), 0);
    const tLaneSection *ls = east->firstLS;
    ASSERT_EQ(ls->nLeft, 2);
    ASSERT_EQ(ls->nRight, 1);

    struct Case {
        double t, dirX;
        int nLeft, nRight, laneIdx, rightSide, laneObjId;
        double distLeft, distRight;
    };
    const int l0 = ls->left[0]->id, l1 = ls->left[1]->id, r0 = ls->right[0]->id;
    const Case cases[] = {
        {1.0, 1, 2, 1, 0, 0, l0, 2.5, 4.5},
        {4.4, 1, 2, 1, 1, 0, l1, 0.9, 7.9}, // beyond the carriageway, in the roadside lane
        {-1.0, 1, 2, 1, 0, 1, r0, 4.5, 2.5},
        {1.0, -1, 1, 2, 0, 1, l0, 4.5, 2.5}, // against the line: its right lanes are on the left
        {0.0, 1, 2, 1, 0, 1, r0, 3.5, 3.5},  // on the line: the first right lane, both ways
        {0.0, -1, 1, 2, 0, 1, r0, 3.5, 3.5},
    };
    for (const Case &c : cases) {
        tRoadLaneEvalPos pos{{30, c.t, 0}, {c.dirX, 0.1}};
        tRoadLaneEvalResult r;
        ASSERT_EQ(RoadLaneEval(p.h, nullptr, &pos, &r), 0);
        const std::string what = std::to_string(c.t) + " " + std::to_string(c.dirX);
        EXPECT_EQ(r.nLeft, c.nLeft) << what;
        EXPECT_EQ(r.nRight, c.nRight) << what;
        EXPECT_EQ(r.laneIdx, c.laneIdx) << what;
        EXPECT_EQ(r.rightSide, c.rightSide) << what;
        EXPECT_EQ(r.laneObjId, c.laneObjId) << what;
        EXPECT_NEAR(r.distLeft, c.distLeft, 1e-9) << what;
        EXPECT_NEAR(r.distRight, c.distRight, 1e-9) << what;
        EXPECT_EQ(r.lsObjId, ls->id);
        EXPECT_NEAR(r.dsToEnd + r.dsFromStart, ls->length, 1e-9);
        EXPECT_NEAR(r.dsFromStart, c.dirX > 0 ? 30.0 - ls->start : ls->start + ls->length - 30.0, 1e-9);
        if (c.dirX > 0) {
            EXPECT_NEAR(r.left[1].width, 1.0, 1e-9);
            EXPECT_NEAR(r.left[1].tCentre, 4.0, 1e-9);
            EXPECT_EQ(r.left[1].type, ROAD_LANE_ROADSIDE);
        } else {
            EXPECT_NEAR(r.left[0].tCentre, 1.75, 1e-9); // measured to the left of travel
            EXPECT_NEAR(r.right[1].tCentre, -4.0, 1e-9);
        }
    }
    // In the junction: nothing, and no failure.
    tRoadLaneEvalPos inJ{{1, 1, 0}, {1, 0}};
    tRoadLaneEvalResult r;
    r.nLeft = 99;
    ASSERT_EQ(RoadLaneEval(p.h, nullptr, &inJ, &r), 0);
    EXPECT_EQ(r.nLeft, 0);
    EXPECT_EQ(r.laneObjId, 0);
}
