// straight_road.h — a kilometre of straight road along x from the origin with one lane each way
// and the route "Straight" over it, for end-to-end runs that keep curvature out of their checks.
#pragma once

namespace vhcltest {

constexpr const char *kStraightRoad = "#INFOFILE1.1 - Do not remove this line!\nFileIdent = KVTRoad 6.0\n"
                                      "Link.0.Node0 = 0 0 0 0\nLink.0.Seg.0.Type = Straight\n"
                                      "Link.0.Seg.0.Param = 1000\nLink.0.LaneSection.0.Start = 0\n"
                                      "Link.0.LaneSection.0.LaneL.0 = 0 3.5 3.5 0 0 0 0\n"
                                      "Link.0.LaneSection.0.LaneR.0 = 0 3.5 3.5 0 0 0 0\n"
                                      "Route.0.Name = Straight\nRoute.0.LinkList:\n\t0 0\n";

} // namespace vhcltest
