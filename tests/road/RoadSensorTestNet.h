// RoadSensorTestNet.h - helpers of the sensor-object tests: records of each kind with the fields
// a road file would give, access to stored objects and their lists, and messages by text.
#pragma once

#include "RoadTestNet.h"

#include <string>
#include <vector>

inline tRoadSensorObj *sensorObj(tRoad *road, int id)
{
    int type = -1;
    void *data = roadGetObject(road, id, &type);
    return roadIsSensorObjType(type) ? static_cast<tRoadSensorObj *>(data) : nullptr;
}

inline int lineIdOf(tRoad *road, int linkId)
{
    return RoadGetLinkRefLineObjId(road, linkId);
}

inline tRoadMount postRecord(double s, double t, int tRef, int type = 1)
{
    tRoadMount m{};
    m.s = s;
    m.t = t;
    m.tRef = tRef;
    m.type = type;
    return m;
}

inline tRoadTrafficSign signRecord(const char *type, double z, int side = -1)
{
    tRoadTrafficSign s{};
    s.type = const_cast<char *>(type);
    s.orientation = 1;
    s.side = side;
    s.mountZ = z;
    s.width = 0.6;
    s.height = 0.6;
    s.Detectability = 1.0;
    return s;
}

inline tRoadTrafficLight lightRecord(const char *name, int side = -1)
{
    tRoadTrafficLight l{};
    l.name = const_cast<char *>(name);
    l.type = 1;
    l.side = side;
    l.orientation = 1;
    l.mountZ = 3.0;
    l.phaseTime[0] = 10.0;
    return l;
}

// An offset marking over [s0, s1] of the line (both from the start), t from the reference line.
inline tRoadRoadMarking markingRecord(double s0, double s1, double t, int lineType = 1)
{
    tRoadRoadMarking m{};
    m.s0 = s0;
    m.s1 = s1;
    m.t = t;
    m.tRef = 100;
    m.width = 0.12;
    m.param1 = 0.5;
    m.param2 = 1.0;
    m.lineType = lineType;
    m.ColorIdx = 3;
    return m;
}

inline tRoadTrafficBarrier barrierRecord(double s0, double s1, double t, int type = 1)
{
    tRoadTrafficBarrier b{};
    b.s0 = s0;
    b.s1 = s1;
    b.t = t;
    b.tRef = 100;
    b.type = type;
    b.auxValue = 1.0;
    b.auxInt4 = 7;
    return b;
}

// A straight link of the given length from (x, y) heading along x, with lanes, built and
// finished; its line id.
inline int straightLaned(tRoad *road, double length, double x = 0.0, double y = 0.0)
{
    int linkId = addLink(road, x, y, 0, 0);
    tRoadSegment seg = straightSeg(length);
    RoadAddSegment(road, linkId, &seg, -1);
    EXPECT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    return linkId;
}

// A road holding one straight link with lanes, built; objects go on its line unless a parent
// is named.
struct SensorNet {
    RoadHolder holder;
    tRoad *road = holder.get();
    int linkId;
    int lineId;

    explicit SensorNet(double length = 100.0) : linkId(straightLaned(road, length)), lineId(lineIdOf(road, linkId)) {}
    int add(int type, const void *rec, int parent = -1)
    {
        return RoadAddSensorObject(road, parent >= 0 ? parent : lineId, type, rec);
    }
};

inline int messageCount(const tRoad *road, int kind, const std::string &part)
{
    char **list = nullptr;
    int n = RoadGetMsgList(road, kind, &list);
    int found = 0;
    for (int i = 0; i < n; ++i)
        found += std::string(list[i]).find(part) != std::string::npos ? 1 : 0;
    return found;
}
