// DrivManRecord.h — the public outputs of the maneuvers (pedals, steering, gear, key, lights,
// operator demand) and the start values of the test run. The maneuver module (DrivMan.h) writes
// them; vehicle control, the vehicle operator and the vehicle models read them, so the record lives
// with the vehicle shell below all of them.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tDrivMan {
    int ManNo;           // running maneuver ("DM.ManNo"); -2 outside a list; first field
    double ManDist;      // m since the maneuver started ("DM.ManDist")
    double ManStartDist; // m, the vehicle's distance at maneuver start
    double ManTime;      // s since the maneuver started ("DM.ManTime")
    double ManStartTime; // s, simulation time at maneuver start
    int SteerBy;         // 0 not set, 1 by angle, 2 by torque
    int SST;             // start-stop switch demand
    int Key;             // 0 out, 1 off, 2 acc, 3 on, 4 starter
    int UserSignal[5];
    int SelectorCtrl; // -1 reverse, 0 neutral, 1 drive, 2 manual mode, down to -9 park
    int GearNo;
    double Brake, BrakeLever, BrakePark, Clutch, Gas; // [0..1]
    struct {
        double Ang, AngVel, AngAcc; // rad, rad/s, rad/s^2
        double Trq;                 // Nm
    } Steer;
    struct {
        double RollAng, RollVel; // rad, rad/s
    } Rider;
    int ExtInpMode; // replay of measured inputs: 0 off, 1 wait, 2 replay, 3 disabled
    char DriverModelOn;
    char UserDriverOn;
    double LaneOffset;  // m
    double SpeedOffset; // m/s
    int Shifting;
    int GearNoTrgt;
    double StopTime, StopDist, SpeedLimit; // -1 none
    int MainLight, HighBeam, Indicator, FogFront, FogRear, Hazard;
    int OperatorActive;
    unsigned OperationState_trg; // 0 .. 4, 5 + n user state n; -1 keep
    struct tDrivManInit {        // start values of the test run
        int GearNo;
        int SelectorCtrl;
        double SteerAng; // rad
        double Velocity; // m/s
        double Clutch;
        int OperatorActive;
        int OperationState; // -1 keep
        double sRoad;       // m
        double LaneOffset;  // m
        double Pos[3];      // m
        double Ori[3];      // unit vector of the forward axis
    } Init;
    int Kl15Override; // set by the core: the ignition is forced to Kl15OverrideValue
    int Kl15OverrideValue;
} tDrivMan;

extern tDrivMan DrivMan;

#ifdef __cplusplus
}
#endif
