// Trajectories of markings and barriers: pieces from polylines and samples, evaluation at and
// beyond the ends, the lateral offset rule on lanes, and the single-object track functions.
#include "RoadSensorTestNet.h"

#include <cmath>

namespace {

// Gives the tests direct sight of the trajectories the library keeps with a sensor object. The
// list stays with that object, so the tests read it and don't free it.
struct TrackNet : SensorNet {
    const tRoadTrajectoryList *list(int id) { return sensorObj(road, id)->e.line.trj; }
};

} // namespace

// The points are relative to the marking's start at s 10: (0,0) to (3,4) is 5 m long with
// direction (0.6, 0.8), and (3,4) to (6,4) adds 3 m along the road.
TEST(RoadTrajectory, PolylineSegmentsBecomeStraightTrajectories)
{
    TrackNet net;
    double pts[3][2] = {{0.0, 0.0}, {3.0, 4.0}, {6.0, 4.0}};
    tRoadRoadMarking m = markingRecord(10.0, 0.0, 0.0);
    m.nPoints = 3;
    m.points = pts;
    int id = net.add(ROAD_OBJ_ROADMARKING, &m);
    ASSERT_EQ(RoadBuilderFinish(net.road), 0);
    // A polyline answers 0 here, whereas the sampled marking of the next test answers 1; both
    // count as success, and only a negative result is a refusal.
    ASSERT_EQ(roadCreateSensorObjTrajectory(net.road, id, 0.5), 0);
    const tRoadTrajectoryList *list = net.list(id);
    ASSERT_EQ(list->count, 2);
    EXPECT_NEAR(list->length, 5.0 + 3.0, 1e-12);
    const tRoadTrajectory &first = list->trj[0];
    ASSERT_EQ(first.nPieces, 2);
    // The last piece is a closing knot of no length. It holds just the end point, 10 + 3 = 13 and
    // 4, so a straight segment has two pieces.
    EXPECT_DOUBLE_EQ(first.pieces[1].du, 0.0);
    EXPECT_NEAR(first.pieces[1].x[0], 13.0, 1e-12);
    EXPECT_NEAR(first.pieces[1].y[0], 4.0, 1e-12);
    // Curvature starts at 1 so that the check for 0 proves the call has written it.
    double xy[2], tangent[2], curvature = 1.0;
    // u is the distance along the segment: u 2.5 lies at x 10 + 1.5 and y 2.0.
    for (double u : {0.0, 2.5, 5.0}) {
        ASSERT_EQ(roadEvalTrajectory(net.road, &first, xy, tangent, &curvature, u), 0) << u;
        EXPECT_NEAR(xy[0], 10.0 + 0.6 * u, 1e-12);
        EXPECT_NEAR(xy[1], 0.8 * u, 1e-12);
        EXPECT_NEAR(tangent[0], 0.6, 1e-12);
        EXPECT_NEAR(tangent[1], 0.8, 1e-12);
        EXPECT_NEAR(curvature, 0.0, 1e-12);
    }
    // The range has no tolerance: a micrometre beyond either end is refused, and tangent and
    // curvature may be left out with null.
    EXPECT_EQ(roadEvalTrajectory(net.road, &first, xy, nullptr, nullptr, -1e-6), -1);
    EXPECT_EQ(roadEvalTrajectory(net.road, &first, xy, nullptr, nullptr, 5.0 + 1e-6), -1);
    int n = 0;
    double *lengths = nullptr;
    // The sum comes back as the result, the single lengths in an array that the caller must free.
    EXPECT_NEAR(roadTrajectoryListLen(list, 0, &n, &lengths), 8.0, 1e-12);
    ASSERT_EQ(n, 2);
    EXPECT_NEAR(lengths[1], 3.0, 1e-12);
    free(lengths);
    // A barrier cannot be a polyline; a sign has no trajectories.
    EXPECT_EQ(roadCreateSensorObjTrajectory(net.road, net.lineId, 0.5), -1);
}

// The knot count is the length divided by the 0.5 m step, but not below five: 3 m gives 6 and 10 m
// gives 20, while 1 m would give 2 and is raised to 5.
TEST(RoadTrajectory, OffsetMarkingsAreSampledAtLeastFiveTimes)
{
    TrackNet net;
    struct Case {
        double length;
        int knots;
    };
    const Case cases[] = {{3.0, 6}, {1.0, 5}, {10.0, 20}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        tRoadRoadMarking m = markingRecord(20.0, 20.0 + c.length, -1.0);
        int id = net.add(ROAD_OBJ_ROADMARKING, &m);
        ASSERT_EQ(RoadBuilderFinish(net.road), 0);
        ASSERT_EQ(roadCreateSensorObjTrajectory(net.road, id, 0.5), 1);
        const tRoadTrajectoryList *list = net.list(id);
        ASSERT_EQ(list->count, 1);
        EXPECT_EQ(list->trj[0].nPieces, c.knots);
        EXPECT_NEAR(list->trj[0].length, c.length, 1e-6);
        // The height starts at 5 so that the later check for 0 shows it was really set from the
        // road.
        double xyz[3] = {0, 0, 5.0}, normal[3], tangent[3], lateral[3], kappa;
        ASSERT_EQ(roadGeoEvalTrajectory(net.road, &list->trj[0], xyz, normal, tangent, lateral, 0.0, &kappa), 0);
        EXPECT_NEAR(xyz[0], 20.0, 1e-6);
        EXPECT_NEAR(xyz[1], -1.0, 1e-6);
        EXPECT_NEAR(xyz[2], 0.0, 1e-9);
        EXPECT_NEAR(lateral[1], 1.0, 1e-9);
        EXPECT_NEAR(normal[2], 1.0, 1e-9);
    }
    tRoadTrajectory empty{};
    // Without a spline the conversion fails and leaves the trajectory with no pieces.
    EXPECT_EQ(cpSpline2Trj(nullptr, &empty), -1);
    EXPECT_EQ(empty.nPieces, 0);
}

// tRef picks the line of the lane that t is added to: -1 its right edge, 0 its centre, 1 its left
// edge. The right lane spans -3.5 to 0, so tRef -1 with t 0.1 gives -3.4; the left lane spans 0 to
// 3.5, so tRef 1 gives 3.6. The offset counts to the left on both sides of the road.
TEST(RoadTrajectory, LaneMarkingsFollowTheLaneEdges)
{
    TrackNet net;
    const tLaneSection *ls = linkRec(net.road, net.linkId)->firstLS;
    struct Case {
        int side; // 0 left lane, 1 right lane
        int tRef;
        double t;
    };
    // Lanes of 3.5 m: the left lane's centre at 1.75, the right one's at -1.75.
    const Case cases[] = {{1, -1, -3.5 + 0.1}, {1, 1, 0.1}, {1, 0, -1.75 + 0.1}, {0, -1, 0.1}, {0, 1, 3.5 + 0.1}};
    for (const Case &c : cases) {
        // Gives each case its own number in a failure message, such as 9 for the right lane with
        // tRef -1 and 11 for the same lane with tRef 1.
        SCOPED_TRACE(c.side * 10 + c.tRef);
        const tLane *lane = c.side == 0 ? ls->left[0] : ls->right[0];
        tRoadRoadMarking m = markingRecord(0.0, 0.0, 0.1);
        // With s1Ref 1 an s1 of 0 stands for the link's far end, so the marking covers s 50, where
        // it is evaluated.
        m.s1Ref = 1;
        m.tRef = c.tRef;
        int id = net.add(ROAD_OBJ_ROADMARKING, &m, lane->id);
        ASSERT_GE(id, 0);
        // The same offset is reached in two ways, through the marking's own record and from lane,
        // tRef and t given directly, and both must agree.
        EXPECT_NEAR(roadGetTrackT(net.road, nullptr, id, nullptr, 50.0), c.t, 1e-9);
        EXPECT_NEAR(roadEvalRM_T(net.road, linkRec(net.road, net.linkId), lane->id, c.tRef, 50.0, 0.1), c.t, 1e-9);
    }
    // Without a lane the reference code decides the edge.
    tRoadRoadMarking border = markingRecord(0.0, 50.0, 0.2);
    // The right lane's outer edge at -3.5 is taken, so t 0.2 leads to -3.3.
    border.tRef = -1;
    int id = net.add(ROAD_OBJ_ROADMARKING, &border);
    EXPECT_NEAR(roadGetTrackT(net.road, nullptr, id, nullptr, 10.0), -3.5 + 0.2, 1e-9);
}

TEST(RoadTrajectory, SingleObjectTrackFunctions)
{
    TrackNet net;
    tRoadRoadMarking m = markingRecord(10.0, 40.0, 1.0);
    int markId = net.add(ROAD_OBJ_ROADMARKING, &m);
    double pts[3][2] = {{0.0, 0.0}, {5.0, 0.5}, {10.0, 0.0}};
    tRoadTrafficBarrier b = barrierRecord(50.0, 0.0, -5.0);
    b.interpolation = 2;
    b.nPoints = 3;
    b.points = pts;
    int barrierId = net.add(ROAD_OBJ_TRFBARRIER, &b);
    tRoadMount post = postRecord(20.0, -5.0, 100);
    int postId = net.add(ROAD_OBJ_MOUNT, &post);
    ASSERT_EQ(RoadBuilderFinish(net.road), 0);

    double length = 0.0;
    int count = 0;
    tRoadTrajectory *list = nullptr;
    // The argument 1 asks for the length along the reference line, which for this marking is 40 -
    // 10 = 30.
    ASSERT_EQ(RoadGetTrackList(net.road, markId, 1, &length, &count, &list), 0);
    EXPECT_EQ(count, 1);
    EXPECT_NEAR(length, 30.0, 1e-9); // s extent
    // Measured along the barrier itself, the bulge of 0.5 m makes it longer than the 10 m between
    // its end points.
    ASSERT_EQ(RoadGetTrackList(net.road, barrierId, 0, &length, &count, &list), 0);
    EXPECT_GT(length, 10.0);
    // A barrier with its own points is no offset track, so it has no length in terms of s and the
    // request fails.
    EXPECT_EQ(RoadGetTrackList(net.road, barrierId, 1, &length, &count, &list), -1);
    EXPECT_TRUE(anyError(net.road, "respect to reference line only valid for tracks of type LK_Offset"));
    EXPECT_EQ(RoadGetTrackList(net.road, postId, 0, &length, &count, &list), -1);
    // anyError searches for an exact substring, so this text must match the library's message
    // letter for letter.
    EXPECT_TRUE(anyError(net.road, "getting track length: inavalid object type 'Mount'"));
    // An id that names no object has its own code, apart from the -1 for an object of the wrong
    // kind.
    EXPECT_EQ(RoadGetTrackList(net.road, 99999, 0, &length, &count, &list), -7);

    // The 5 m count from the marking's start at s 10, which puts the point at x 15.
    tRoadTrackEvalReq req{5.0, 0.0, markId, 0, 0};
    tRoadTrackEvalRes res{};
    ASSERT_EQ(RoadEvalTrack(net.road, &req, &res), 0);
    EXPECT_NEAR(res.xyz[0], 15.0, 1e-6);
    EXPECT_NEAR(res.xyz[1], 1.0, 1e-6);
    // Mode 1 finds the same point and the surface normal but reports 0 in tangent[0], although the
    // marking runs along x.
    req.mode = 1;
    ASSERT_EQ(RoadEvalTrack(net.road, &req, &res), 0);
    EXPECT_NEAR(res.xyz[0], 15.0, 1e-9);
    EXPECT_NEAR(res.normal[2], 1.0, 1e-9);
    EXPECT_EQ(res.tangent[0], 0.0);
    // This marking has a single trajectory, so index 3 is out of range.
    req.trjIdx = 3;
    EXPECT_EQ(RoadEvalTrack(net.road, &req, &res), -1);
    EXPECT_TRUE(anyError(net.road, "evaluate track: invalid value '3' for paramter 'id'"));
}
