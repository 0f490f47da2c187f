// sensors_e2e_roads.h — the roads of the sensors' end-to-end runs: a kilometre of straight road
// with one lane each way, its centre line and both borders marked (each marking with its own
// width), five stop signs on posts to the right, and one pylon.
#pragma once

namespace sensortest {

constexpr const char *kMarkedRoad = "#INFOFILE1.1 - Do not remove this line!\nFileIdent = KVTRoad 6.0\n"
                                    "Link.0.Node0 = 0 0 0 0\nLink.0.Seg.0.Type = Straight\nLink.0.Seg.0.Param = 1000\n"
                                    "Link.0.LaneSection.0.Start = 0\n"
                                    "Link.0.LaneSection.0.LaneL.0 = 0 3.5 3.5 0 0 0 0\n"
                                    "Link.0.LaneSection.0.LaneR.0 = 0 3.5 3.5 0 0 0 0\n"
                                    "Link.0.RoadMarking.0 = 0 0 0 1 0 100 0.12 0 1 0 0 0 0 1 0 0 white\n"
                                    "Link.0.RoadMarking.1 = 0 0 0 1 3.5 100 0.15 0 1 0 0 0 0 1 0 0 white\n"
                                    "Link.0.RoadMarking.2 = 0 0 0 1 -3.5 100 0.2 0 1 0 0 0 0 1 0 0 white\n"
                                    "Link.0.Marker.0.Type = Pylon\nLink.0.Marker.0.Param = 60 0 -0.8 0 0 0 0.3\n"
                                    "Route.0.Name = Straight\nRoute.0.LinkList:\n\t0 0\n";

// Five stop signs on posts 5 m right of the reference line, every 5 m from s = 30.
inline std::string signs()
{
    std::string k;
    for (int i = 0; i < 5; i++) {
        const std::string m = "Link.0.Mount." + std::to_string(i);
        k += m + " = " + std::to_string(30 + 5 * i) + " 0 -5 0 1 1 0 0 0\n";
        k += m + ".0 = 0 2 0 0 0 0 0 -1 1 1 Stop \"\" \"\" 0 0 0 - \"\" \"\" 0 0 0 - \"\" \"\" 0 0 0\n";
        k += m + ".0.Size = 0.6 0.6\n";
    }
    return k;
}

} // namespace sensortest
