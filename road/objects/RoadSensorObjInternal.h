// RoadSensorObjInternal.h - helpers shared by the sensor-object modules (records, mounts, update,
// access, instances, trajectories, sign queries, line tracks); not part of the interface.
#pragma once

#include "RoadInternal.h"

#include <cstdint>

namespace roadlib {

constexpr double kDeg2Rad = 0.017453292519943295;
constexpr double kPi = 3.14159265358979323846;

// Item list of a sensor-object kind on its reference line; -1 for other kinds.
int sensorListKind(int type);

// The stored sensor object behind an id (type out may be null); null for other objects.
tRoadSensorObj *sensorOf(const tRoad *road, int id, int *type = nullptr);

// The reference-line object that carries an object (its parent, or its mount's parent).
tRoadObj *carrierLine(const tRoad *road, const tRoadSensorObj *obj);

// Start and end definition of an object's placement along its line.
tRoadPlacement placementOf(const tRoadSensorObj *obj);

// (s, t) of both ends of an object's definition (roadObjectGetST on its carrying line): start
// and end modes 0 and 1 clamp to the line, -1 checks; false on failure.
bool objectST(tRoad *road, const tRoadSensorObj *obj, int startMode, int endMode, double st0[2], double st1[2]);

// Takes a parameter record over into a stored object (texts and points copied). isNew: the
// object is being added. On refusal the object is left as it was. 0, or -1.
int convertSensorRecord(tRoad *road, tRoadSensorObj *obj, const void *params, bool isNew);

// Writes an object's definition into a caller record of its kind; texts are fresh copies unless
// shared. -1 when the kind hands out no record.
int readSensorRecord(tRoad *road, const tRoadSensorObj *obj, void *params, bool shared);

// Frees the texts and points a parameter record of a kind holds (records from readSensorRecord).
void freeSensorRecord(int type, void *params);

// Deletes an object; allowLineDelete: a junction line left without objects goes with it.
int deleteSensorObj(tRoad *road, tRoadSensorObj *obj, bool allowLineDelete);

// Frees the evaluated curves of a barrier or marking (spline, polyline, points, trajectories);
// clearLineCurves leaves the trajectories.
void freeLineState(tRoadSensorObj *obj);
void clearLineCurves(tRoadLineState &ls);

// Builds (or rebuilds) a barrier's or marking's trajectory list; result as
// roadCreateSensorObjTrajectory.
int buildTrajectories(tRoad *road, tRoadSensorObj *obj, double step);

// Offset rule of a marking or barrier at s with the given offset in place of its own; false when
// its lateral reference cannot be found.
bool trackOffsetT(tRoad *road, const tRoadObj *lineObj, const tRoadSensorObj *obj, double s, double offset, double *t);

// Lateral reference position (code of the link's lateral references) at s; false when none.
bool latRefT(const tLink *link, int code, double s, double *t);

// Link point at (s, t): position, unit road direction, unit lateral direction (left) and road
// normal. false outside the link.
bool linkFrame(const tLink *link, double s, double t, double xyz[3], double dir[3], double lateral[3],
               double normal[3]);

// The road below a point (z of xyz is a hint): road point, normal, and whether the point lies on
// a link's carriageway or a junction patch. false when no road lies below.
bool surfaceBelow(tRoad *road, const double xyz[3], double out[3], double normal[3], bool *onRoad);

// Leaf of the road's lookup tree that holds x, y; null outside the road.
tRoadBox *const *lookupLeaf(const tRoad *road, double x, double y);

inline double normaliseYawDeg(double yaw, int mountType)
{
    double a = std::fmod(yaw, 360.0);
    if (a > 180.0)
        a -= 360.0;
    else if (a < -180.0)
        a += 360.0;
    if (mountType >= 6 && mountType <= 9)
        a = a < -45.0 ? -45.0 : (a > 45.0 ? 45.0 : a);
    return a;
}

// Heading of a plane vector in degrees within [0, 360); 0 when both parts are below 1e-9.
inline double heading360(double x, double y)
{
    if (std::fabs(x) < 1e-9 && std::fabs(y) < 1e-9)
        return 0.0;
    double a = std::atan2(y, x) / kDeg2Rad;
    if (a < 0.0)
        a += 360.0;
    return a >= 360.0 ? a - 360.0 : a;
}

// The process-wide rand() of the C library as glibc computes it (additive feedback generator of
// degree 31), but private: seeding it leaves every other user's sequence alone.
class PrivateRand {
public:
    explicit PrivateRand(unsigned seed) { reseed(seed); }
    void reseed(unsigned seed);
    int next(); // 0 .. 2^31 - 1

private:
    int32_t r_[34];
    int front_ = 0;
};

} // namespace roadlib
