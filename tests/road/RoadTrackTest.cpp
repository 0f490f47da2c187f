// Line tracks: a handle following a moving position, the tracks it returns cut at a clockwise
// field of view or an s-window, the kinds it takes, its bounds, and the lane limiter built on it.
#include "RoadSensorTestNet.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct TrackHolder {
    tRoadTrackEval *eval;
    explicit TrackHolder(tRoadTrackEval *e) : eval(e) {}
    ~TrackHolder() { RoadDeleteTrackEval(eval); }
};

// A clockwise rectangle x0..x1, y0..y1 and the position the handle follows.
tRoadTrackIn fieldOfView(double x0, double y0, double x1, double y1, double px, double py)
{
    tRoadTrackIn in{};
    const double cw[4][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
    memcpy(in.Pt, cw, sizeof(cw));
    in.nPt = 4;
    in.Pos[0] = px;
    in.Pos[1] = py;
    return in;
}

// Markings and barriers along a straight link.
struct StraightNet : SensorNet {
    int centre, hidden, rail, noRail;

    explicit StraightNet(double length = 300.0) : SensorNet(length)
    {
        tRoadRoadMarking m = markingRecord(0.0, 0.0, 0.0, 2);
        m.s1Ref = 1;
        centre = add(ROAD_OBJ_ROADMARKING, &m);
        m.param2 = 0.0; // not a line track
        m.t = 1.0;
        hidden = add(ROAD_OBJ_ROADMARKING, &m);
        tRoadTrafficBarrier b = barrierRecord(0.0, 0.0, -6.0);
        b.s1Ref = 1;
        rail = add(ROAD_OBJ_TRFBARRIER, &b);
        b.auxValue = 0.0;
        b.t = -7.0;
        noRail = add(ROAD_OBJ_TRFBARRIER, &b);
        EXPECT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    }
};

std::string lastWarning;
void keepWarning(int, const char *fmt, ...)
{
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    lastWarning = buf;
}

} // namespace

TEST(RoadTrack, KindsArgumentsAndObjectsThatAreNoTracks)
{
    StraightNet net;
    auto out = std::make_unique<tRoadTracks>();
    tRoadTrackIn in = fieldOfView(20.0, -10.0, 60.0, 10.0, 10.0, 0.0);
    struct Case {
        int kinds;
        int tracks;
    };
    for (const Case &c : {Case{0, 2}, Case{1, 1}, Case{2, 1}, Case{3, 2}}) {
        SCOPED_TRACE(c.kinds);
        TrackHolder h(RoadNewTrackEval(net.road, -1, c.kinds, 2.0, 60.0));
        ASSERT_EQ(RoadGetTracks(h.eval, &in, out.get()), 0);
        ASSERT_EQ(out->nTracks, c.tracks);
        const tRoadTrack &t = out->Track[c.tracks - 1];
        if (c.kinds == 2) {
            EXPECT_EQ(t.ObjId, net.rail);
            EXPECT_EQ(t.LineType, 12);
            EXPECT_FLOAT_EQ(t.Param, 0.75f); // the guard rail's default height
            EXPECT_EQ(t.AttrInt, 7);
        } else if (c.kinds == 1) {
            EXPECT_EQ(t.ObjId, net.centre);
            EXPECT_EQ(t.LineType, 2);
            EXPECT_FLOAT_EQ(t.Param, 0.5f);
            EXPECT_EQ(t.AttrInt, 3);
            EXPECT_FLOAT_EQ(t.Width, 0.12f);
        }
    }
    TrackHolder h(RoadNewTrackEval(net.road, -1, 0, 2.0, 60.0));
    for (int n : {0, 2, 11}) {
        tRoadTrackIn bad = in;
        bad.nPt = n;
        EXPECT_EQ(RoadGetTracks(h.eval, &bad, out.get()), -1) << n;
    }
    EXPECT_EQ(RoadGetTracks(h.eval, &in, nullptr), -1);
    tRoadTrackIn away = fieldOfView(500.0, 500.0, 520.0, 520.0, 510.0, 510.0);
    EXPECT_EQ(RoadGetTracks(h.eval, &away, out.get()), 0);
    EXPECT_EQ(out->nTracks, 0);
    EXPECT_EQ(RoadNewTrackEval(nullptr, -1, 0, 2.0, 60.0), nullptr);
}

TEST(RoadTrack, AMovingFieldOfViewCutsTheTracksAtItsBorder)
{
    StraightNet net;
    TrackHolder h(RoadNewTrackEval(net.road, -1, 0, 2.0, 60.0));
    auto out = std::make_unique<tRoadTracks>();
    for (double x = 5.0; x <= 250.0; x += 0.7) {
        SCOPED_TRACE(x);
        tRoadTrackIn in = fieldOfView(x + 5.0, -8.0, x + 45.0, 8.0, x, 0.0);
        ASSERT_EQ(RoadGetTracks(h.eval, &in, out.get()), 0);
        ASSERT_EQ(out->nTracks, 2);
        for (int k = 0; k < 2; ++k) {
            const tRoadTrack &t = out->Track[k];
            double y = t.ObjId == net.centre ? 0.0 : -6.0;
            ASSERT_GE(t.nPt, 2);
            ASSERT_LE(t.nPt, ROAD_TRACK_OUTPTS);
            // Entered and left on the polygon's border, every point between on the line.
            EXPECT_NEAR(t.Pt[0][0], x + 5.0, 1e-6);
            EXPECT_NEAR(t.Pt[t.nPt - 1][0], x + 45.0, 1e-6);
            for (int i = 0; i < t.nPt; ++i) {
                EXPECT_NEAR(t.Pt[i][1], y, 1e-6);
                if (i > 0) {
                    EXPECT_GE(t.Pt[i][0], t.Pt[i - 1][0]); // a point on the border repeats
                    EXPECT_LE(t.Pt[i][0] - t.Pt[i - 1][0], 2.0 + 1e-9);
                }
            }
        }
    }
    EXPECT_EQ(h.eval->Cur.Dir, 1);
    // Standing still keeps the direction and the buffers.
    tRoadTrackIn still = fieldOfView(255.0, -8.0, 295.0, 8.0, 250.0, 0.0);
    ASSERT_EQ(RoadGetTracks(h.eval, &still, out.get()), 0);
    int first = h.eval->Track[h.eval->Active[0]].First, last = h.eval->Track[h.eval->Active[0]].Last;
    ASSERT_EQ(RoadGetTracks(h.eval, &still, out.get()), 0);
    EXPECT_EQ(h.eval->Cur.Dir, 1);
    EXPECT_EQ(h.eval->Track[h.eval->Active[0]].First, first);
    EXPECT_EQ(h.eval->Track[h.eval->Active[0]].Last, last);
    // Driving back turns the direction.
    tRoadTrackIn back = fieldOfView(200.0, -8.0, 240.0, 8.0, 240.0, 0.0);
    ASSERT_EQ(RoadGetTracks(h.eval, &back, out.get()), 0);
    EXPECT_EQ(h.eval->Cur.Dir, -1);
    EXPECT_NEAR(out->Track[0].Pt[0][0], 200.0, 1e-6);
}

TEST(RoadTrack, AJumpFarBackFindsTheTracksAtOnce)
{
    StraightNet net(600.0);
    TrackHolder h(RoadNewTrackEval(net.road, -1, 0, 0.5, 60.0));
    auto out = std::make_unique<tRoadTracks>();
    // 530 m back is more than a full buffer of 0.5 m steps: the buffers must not crawl back.
    for (double x : {549.0, 550.0, 20.0, 20.5}) {
        tRoadTrackIn in = fieldOfView(x + 5.0, -8.0, x + 45.0, 8.0, x, 0.0);
        ASSERT_EQ(RoadGetTracks(h.eval, &in, out.get()), 0);
        ASSERT_EQ(out->nTracks, 2) << x;
        EXPECT_NEAR(out->Track[0].Pt[0][0], x + 5.0, 1e-6);
        EXPECT_NEAR(out->Track[0].Pt[out->Track[0].nPt - 1][0], std::fmin(x + 45.0, 600.0), 1e-6);
    }
}

TEST(RoadTrack, PointListsGiveTheirOwnPointsAndLongTracksAreCut)
{
    RoadHolder holder;
    tRoad *road = holder.get();
    int linkId = straightLaned(road, 300.0);
    double pts[2][2] = {{0.0, 0.0}, {100.0, 0.0}};
    tRoadRoadMarking m = markingRecord(50.0, 0.0, 2.0);
    m.nPoints = 2;
    m.points = pts;
    int polyId = RoadAddSensorObject(road, lineIdOf(road, linkId), ROAD_OBJ_ROADMARKING, &m);
    ASSERT_EQ(RoadBuilderFinish(road), 0);
    auto out = std::make_unique<tRoadTracks>();
    // A small field of view on the single segment: exactly its two crossing points.
    TrackHolder h(RoadNewTrackEval(road, -1, 1, 2.0, 60.0));
    tRoadTrackIn small = fieldOfView(90.0, 1.0, 92.0, 3.0, 88.0, 0.0);
    ASSERT_EQ(RoadGetTracks(h.eval, &small, out.get()), 0);
    ASSERT_EQ(out->nTracks, 1);
    EXPECT_EQ(out->Track[0].ObjId, polyId);
    ASSERT_EQ(out->Track[0].nPt, 2);
    EXPECT_NEAR(out->Track[0].Pt[0][0], 90.0, 1e-9);
    EXPECT_NEAR(out->Track[0].Pt[1][0], 92.0, 1e-9);
    EXPECT_NEAR(out->Track[0].Pt[1][1], 2.0, 1e-9);
    const tRoadTrackSlot &slot = h.eval->Track[h.eval->Active[0]];
    EXPECT_EQ(slot.Last - slot.First, 1); // the two points of the list, not one every step

    // A dense track inside a wide field of view is cut after 200 points.
    tRoadRoadMarking line = markingRecord(0.0, 300.0, -1.0);
    RoadAddSensorObject(road, lineIdOf(road, linkId), ROAD_OBJ_ROADMARKING, &line);
    ASSERT_EQ(RoadBuilderFinish(road), 0);
    TrackHolder dense(RoadNewTrackEval(road, -1, 1, 0.1, 20.0));
    // Found exactly at the guess the direction is not known yet: the buffers wait for a move.
    tRoadTrackIn wide = fieldOfView(0.0, -10.0, 300.0, 10.0, 150.0, 0.0);
    ASSERT_EQ(RoadGetTracks(dense.eval, &wide, out.get()), 0);
    EXPECT_EQ(dense.eval->Cur.Dir, 0);
    EXPECT_EQ(out->nTracks, 0);
    wide.Pos[0] = 151.0;
    ASSERT_EQ(RoadGetTracks(dense.eval, &wide, out.get()), 0);
    ASSERT_EQ(out->nTracks, 2);
    EXPECT_EQ(out->Track[0].nPt, ROAD_TRACK_OUTPTS);

    // A list still holding that longer answer gets exactly what a fresh list gets.
    tRoadTrackIn narrow = fieldOfView(150.0, -10.0, 152.0, 10.0, 151.0, 0.0);
    auto fresh = std::make_unique<tRoadTracks>();
    ASSERT_EQ(RoadGetTracks(dense.eval, &narrow, fresh.get()), 0);
    ASSERT_EQ(RoadGetTracks(dense.eval, &narrow, out.get()), 0);
    ASSERT_EQ(out->nTracks, fresh->nTracks);
    ASSERT_GT(fresh->nTracks, 0);
    EXPECT_LT(fresh->Track[0].nPt, 50);
    for (int i = 0; i < fresh->nTracks; i++) {
        const tRoadTrack &a = out->Track[i], &b = fresh->Track[i];
        ASSERT_EQ(a.nPt, b.nPt) << i;
        EXPECT_EQ(a.ObjId, b.ObjId);
        EXPECT_EQ(memcmp(a.Pt, b.Pt, sizeof(a.Pt[0]) * (size_t)a.nPt), 0) << i;
    }
}

TEST(RoadTrack, RangeBeyondTwoHundredStepsIsWarnedAbout)
{
    RoadHolder holder;
    tRoad *road = holder.get();
    auto saved = RoadLogWarn;
    RoadLogWarn = keepWarning;
    lastWarning.clear();
    TrackHolder fine(RoadNewTrackEval(road, -1, 0, 1.0, 200.0));
    EXPECT_EQ(lastWarning, "");
    TrackHolder wide(RoadNewTrackEval(road, -1, 0, 1.0, 201.0));
    RoadLogWarn = saved;
    EXPECT_NE(wide.eval, nullptr);
    EXPECT_EQ(lastWarning, "Road: line sensor range (201.0) exceeds max range (200.0)");
    EXPECT_EQ(wide.eval->Kinds, 3);
}

namespace {

// A T junction at the origin: P leaves along +x, Q along -x, R along +y; each with a centre
// marking.
struct JunctionNet {
    RoadHolder holder;
    tRoad *road = holder.get();
    int links[3];
    int marks[3];

    JunctionNet()
    {
        const double knot[3] = {0, 0, 0};
        int juncId = addJunction(road, knot, {0.0, 180.0, 90.0}, 10.0);
        for (int slot = 0; slot < 3; ++slot)
            links[slot] = addArmLink(road, juncId, slot, 100.0);
        EXPECT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
        for (int slot = 0; slot < 3; ++slot) {
            tRoadRoadMarking m = markingRecord(0.0, 100.0, 0.0);
            marks[slot] = RoadAddSensorObject(road, lineIdOf(road, links[slot]), ROAD_OBJ_ROADMARKING, &m);
        }
        EXPECT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    }
};

bool hasTrack(const tRoadTracks &out, int objId)
{
    for (int k = 0; k < out.nTracks; ++k)
        if (out.Track[k].ObjId == objId)
            return true;
    return false;
}

} // namespace

TEST(RoadTrack, TheWindowReachesBeyondTheJunctionOnlyNearIt)
{
    JunctionNet net;
    TrackHolder h(RoadNewTrackEval(net.road, -1, 1, 1.0, 60.0));
    auto out = std::make_unique<tRoadTracks>();
    // Driving along Q towards the junction (Q's s falls, s = -x), window 10 m back and 30 m ahead.
    tRoadTrackIn in{};
    in.nPt = 1;
    in.Pt[0][0] = -10.0;
    in.Pt[0][1] = 30.0;
    bool heldBack = false, reached = false;
    for (double x = -100.0; x <= -15.0; x += 1.0) {
        in.Pos[0] = x;
        ASSERT_EQ(RoadGetTracks(h.eval, &in, out.get()), 0);
        ASSERT_TRUE(hasTrack(*out, net.marks[1])) << x;
        const tRoadTrackRef &cur = h.eval->Cur;
        if (cur.Dir != -1 || cur.sMin > 1e-9)
            continue;
        // The start side is set up; its links count once the window ahead reaches them.
        bool near = cur.s - 30.0 <= 0.0;
        EXPECT_EQ(hasTrack(*out, net.marks[0]), near) << x;
        heldBack = heldBack || !near;
        reached = reached || near;
    }
    EXPECT_TRUE(heldBack);
    EXPECT_TRUE(reached);
    // The track on Q itself lies inside the window around the position: Q runs from the
    // junction's knot along -x, so s 15 is at x -15 and the window is s 0 .. 25.
    for (int k = 0; k < out->nTracks; ++k) {
        if (out->Track[k].ObjId != net.marks[1])
            continue;
        EXPECT_NEAR(out->Track[k].Pt[0][0], 0.0, 1e-6); // in order of increasing s
        EXPECT_NEAR(out->Track[k].Pt[out->Track[k].nPt - 1][0], -25.0, 1e-6);
    }
}

TEST(RoadTrack, PolygonTracksCrossIntoTheNextLink)
{
    JunctionNet net;
    TrackHolder h(RoadNewTrackEval(net.road, -1, 0, 2.0, 60.0));
    auto out = std::make_unique<tRoadTracks>();
    for (double x = -80.0; x <= -15.0; x += 0.5) {
        tRoadTrackIn in = fieldOfView(x - 10.0, -8.0, x + 50.0, 8.0, x, 0.0);
        ASSERT_EQ(RoadGetTracks(h.eval, &in, out.get()), 0);
        ASSERT_LE(out->nTracks, ROAD_TRACK_MAX);
        // P's marking is seen once the field of view reaches beyond the junction.
        if (x + 50.0 > 15.0 && h.eval->Cur.sMin <= 1e-9) {
            EXPECT_TRUE(hasTrack(*out, net.marks[0])) << x;
        }
        if (x + 50.0 < -1.0) {
            EXPECT_FALSE(hasTrack(*out, net.marks[0])) << x;
        }
    }
}

TEST(RoadTrack, LaneLimiterFitsLinesInTheSensorFrame)
{
    RoadHolder holder;
    tRoad *road = holder.get();
    int linkId = straightLaned(road, 100.0);
    int lineId = lineIdOf(road, linkId);
    // y = a x^4 + b x^2 sampled along the road: inflection points at x^2 = -b / (6 a).
    auto curve = [&](double a, double b, double x0, double t) {
        double pts[40][2];
        int n = 0;
        for (double x = x0; x <= 20.0 + 1e-9 && n < 40; x += 1.0, ++n) {
            pts[n][0] = x - x0;
            pts[n][1] = a * x * x * x * x + b * x * x;
        }
        tRoadRoadMarking m = markingRecord(10.0 + x0, 0.0, t);
        m.nPoints = n;
        m.points = pts;
        return RoadAddSensorObject(road, lineId, ROAD_OBJ_ROADMARKING, &m);
    };
    int straight = curve(0.0, 0.0, 2.0, -3.0);
    int bent = curve(1e-5, -6e-4, 2.0, 0.0);
    int early = curve(1e-5, -6e-6, 0.1, 3.0);
    ASSERT_EQ(RoadBuilderFinish(road), 0);
    TrackHolder h(RoadNewTrackEval(road, -1, 1, 1.0, 40.0));
    tRoadLaneLimiterIn in{};
    const double cw[4][2] = {{9.0, -6.0}, {9.0, 6.0}, {35.0, 6.0}, {35.0, -6.0}};
    memcpy(in.Pt, cw, sizeof(cw));
    in.nPt = 4;
    in.SlopeMax = 10.0;
    in.Pos[0] = in.Origin[0] = 10.0;
    for (int k = 0; k < 3; ++k)
        in.Rot[k][k] = 1.0;
    auto out = std::make_unique<tRoadLaneLimiters>();
    ASSERT_EQ(RoadGetLaneLimiter(h.eval, &in, out.get()), 0);
    ASSERT_EQ(out->nLimiters, 3);
    int found = 0;
    for (int k = 0; k < 3; ++k) {
        const tRoadLaneLimiter &L = out->Limiter[k];
        if (std::fabs(L.c[0] + 3.0) < 1e-6) { // the straight one
            ++found;
            EXPECT_EQ(L.nPieces, 1);
            EXPECT_NEAR(L.c[2], 0.0, 1e-9);
            EXPECT_NEAR(L.Piece1[3], 0.0, 1e-9);
            EXPECT_NEAR(L.xStart, 2.0, 1e-6);
            EXPECT_NEAR(L.xEnd, 20.0, 1e-6);
        } else if (L.xStart > 1.0) { // inflection at sqrt(10)
            ++found;
            ASSERT_EQ(L.nPieces, 2);
            EXPECT_NEAR(L.xSplit, std::sqrt(10.0), 1e-4);
            EXPECT_NEAR(L.xEnd, 20.0, 1e-6);
            double x = L.xStart, y = ((L.Piece1[3] * x + L.Piece1[2]) * x + L.Piece1[1]) * x + L.Piece1[0];
            EXPECT_NEAR(y, 1e-5 * 16.0 - 6e-4 * 4.0, 1e-6);
            x = L.xEnd;
            y = ((L.Piece2[3] * x + L.Piece2[2]) * x + L.Piece2[1]) * x + L.Piece2[0];
            EXPECT_NEAR(y, 1e-5 * 160000.0 - 6e-4 * 400.0, 1e-6);
        } else { // inflection at 0.32: one cubic
            ++found;
            EXPECT_EQ(L.nPieces, 1);
            EXPECT_DOUBLE_EQ(L.xSplit, L.xEnd);
        }
    }
    EXPECT_EQ(found, 3);
    (void)straight;
    (void)bent;
    (void)early;

    // Looking backwards: the tracks start at their end nearer to the sensor.
    in.Pos[0] = in.Origin[0] = 40.0;
    in.Rot[0][0] = in.Rot[1][1] = -1.0;
    ASSERT_EQ(RoadGetLaneLimiter(h.eval, &in, out.get()), 0);
    ASSERT_EQ(out->nLimiters, 3);
    bool seen = false;
    for (int k = 0; k < 3; ++k) {
        const tRoadLaneLimiter &L = out->Limiter[k];
        if (std::fabs(L.c[0] - 3.0) > 1e-6)
            continue;
        seen = true;
        EXPECT_NEAR(L.xStart, 40.0 - 30.0, 1e-6);
        EXPECT_NEAR(L.xEnd, 40.0 - 12.0, 1e-6);
    }
    EXPECT_TRUE(seen);
}
