// OSIPriv.h — the OSI output's inside: the mapping of road lanes, markings and barriers onto OSI
// codes, the steps of the set-up and of the per-cycle assembly that live in separate files.
#pragma once

#include "OSI.h"

#include "vqosi_groundtruth.pb.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

struct tRoadRoadMarking;
struct tRoadTrafficBarrier;

// The boundaries of one lane of a lane section; entry 0 its left side, entry 1 its right side.
struct tIF_Lane {
    int32_t Id;
    double DblOffset[2];                          // m, 0.75 line widths where the side's marking is a double line
    int32_t LineType[2];                          // as seen from this lane: 1 solid, 2 broken, 3 dotted
    double LineWidth[2];                          // m
    int32_t Color[2];                             // 1 other, 3 white, 4 yellow, 5 red, 6 blue, 7 green
    int32_t Barrier[2];                           // 1: a traffic barrier bounds the side
    double BarrierA[2], BarrierB[2], BarrierC[2]; // m: its offset, width and height
};

int SetLaneType(vqosi::Lane *lane, int roadLaneType);
int SetRMarkingType(vqosi::LaneBoundary *boundary, int lineType);
int SetRMarkingColor(tIF_Lane *lane, int side, const char *colourText);
int SetRMarking(tIF_Lane *lanes, int nLanes, int i, int sideSel, int dirSel, tRoadRoadMarking marking);
int SetTBarrier(tIF_Lane *lanes, int i, int sideSel, tRoadTrafficBarrier barrier);

namespace osiout {

// The step of the set-up that ended it early, null when it ran through; while set, the sensor data
// carry the ego alone (what was built before the failure is incomplete).
extern const char *initFailure;

// The origin the ego's OSI pose comes from: the "OSI" inertial sensor, or the vehicle frame.
void egoPosition(double pos[3], double vel[3], double acc[3]);
// The sensor's mounting position in the vehicle frame; zeros without the sensor.
void egoSensorMount(double mount[3]);

// Signs, lights and paintings of the set-up.
void buildTrafficSigns(struct tRoad *road);
void buildTrafficLights(struct tRoad *road);
void buildRoadPaintings(struct tRoad *road);
void freeStaticObjects(void);
// Sign file paths are built from road texts: a name that could leave its directory is refused.
bool isSafePathPart(const char *name);

// Serialised bytes that grow without being cleared first: every byte is written before it is read,
// and a message's lanes are written anew whenever the ego moves.
class WireBytes {
public:
    const uint8_t *data() const { return buf_.get(); }
    size_t size() const { return size_; }
    void clear() { size_ = 0; }
    // n more bytes at the end, to be written; their address.
    uint8_t *grow(size_t n)
    {
        if (size_ + n > cap_) {
            const size_t cap = std::max(2 * cap_, size_ + n);
            std::unique_ptr<uint8_t[]> bigger(new uint8_t[cap]);
            if (size_ > 0)
                memcpy(bigger.get(), buf_.get(), size_);
            buf_ = std::move(bigger);
            cap_ = cap;
        }
        size_ += n;
        return buf_.get() + size_ - n;
    }

private:
    std::unique_ptr<uint8_t[]> buf_;
    size_t size_ = 0, cap_ = 0;
};

// The three parts the per-cycle assembly adds after the traffic. The lanes come serialised, as
// entries of the ground truth's lane field, in pieces kept until the next call.
void addLanes(std::vector<const WireBytes *> &out);
void clearLaneCache(void); // the lane sections, markings and barriers kept during the run
void addSignsLightsMarkings(vqosi::GroundTruth *gt, const double egoPos[3]);
void clearVehicleLanes(void); // the lanes under the vehicles and their road handles

} // namespace osiout
