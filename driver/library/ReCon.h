// ReCon.h — the driver's mode logic (reaction control): from the host's requests, stops and the
// traffic ahead it decides the drive mode and the speed, acceleration and deceleration the
// longitudinal controller aims at. Its state is the driver record's ReCon block.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tDrvReCon {
    int    DriveMode;              /* 0 follow, 1 limit speed, 2 stop, 3 hold speed, 4 and 5 acceleration */
    double Speed;                  /* target speed of the drive mode, m/s */
    double Decel;                  /* deceleration of the drive mode, m/s^2 */
    double DistStop;               /* distance to the stop point, or gap margin behind a vehicle ahead */
} tDrvReCon;

#ifdef __cplusplus
}
#endif
