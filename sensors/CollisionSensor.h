// CollisionSensor.h — whether the ego vehicle touches a traffic object, and which: the body as a
// box or an extruded contour fixed to Fr1, and optionally each wheel as a cylinder, against the
// traffic objects' envelopes every cycle; contact events are counted per body and wheel.
#pragma once

#include "Envelope.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tCollisionSensorContact {
    int Count; // contact events since the start of the run
    int ObjId; // object touched in this cycle, -1 none
} tCollisionSensorContact;

typedef struct tCollisionSensorWheel {
    int Count;
    int ObjId;
    double Radius;    // m
    double HalfWidth; // m, half the tire width and its lateral offset
} tCollisionSensorWheel;

typedef struct tCollisionSensor {
    int Active; // forced to 0 in a run without traffic objects
    int WithWheels;
    int AboveBelowOn; // top and bottom faces of a box outline take part
    tCollisionSensorContact Fr1;
    double Width, Height, Length; // m, the outline
    double xOff;                  // m, x of its rear end in Fr1
    double zOff;                  // m, z of its bottom in Fr1
    double zCenter;               // m, zOff + Height / 2
    tEnvelope Outline;            // in its own frame: rear end, mid-width, half height
    tEnvelopeFace *OutlineFr0;    // one per face of Outline (owned)
    tCollisionSensorWheel Wheel[8];
} tCollisionSensor;

extern tCollisionSensor CollisionSensor;

#ifdef __cplusplus
}
#endif
