// BodyIdleRamp.h — idle deceleration: at the end of a test run the car and the trailers bring their
// body velocities to rest along smooth, deceleration-limited ramps instead of integrating.
#pragma once

#include "BdyFrame.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;

typedef struct tGetIdleChannel {
    int Done;
    double Target; // deceleration with sign
    double Rate;
    double RateVel;
} tGetIdleChannel;

typedef struct tGetIdle {
    int Init;              // 0 until the first step set up the channels
    double BodyDecel;      // m/s^2
    double RotVelDecel;    // rad/s^2
    tGetIdleChannel Ch[9]; // v_1 x, y, z; omega_1 x, y, z; rv_zyx x, y, z
    double Limit_BodyVel;  // m/s
    double Limit_BodyAcc;  // m/s^2
    double Limit_RotVel;   // rad/s
    double Limit_RotAcc;   // rad/s^2
} tGetIdle;

void Vehicle_GetIdle_GetParam(struct tInfos *inf, tGetIdle *getIdle);
// One ramp step of the frame's velocities; 1 when all nine have reached 0.
int Vehicle_GetIdle_Calc(tBdyFrame *frame, tGetIdle *getIdle, double dt);

#ifdef __cplusplus
}
#endif
