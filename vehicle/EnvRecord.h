// EnvRecord.h — the environment of the test run as the models read it every cycle: its road, the
// start on it, the ambient conditions and the wind at the vehicle and its trailers. The environment
// module (Env.h) writes it; the record lives with the vehicle shell, below every model that reads it.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct tRoad;

typedef struct tEnvironment {
    struct tRoad *Road;            // the road of the test run, none outside a run
    int RouteId;                   // route the vehicle drives on, -1: it starts on a link
    int RouteClosed;               // 1: the route is a loop
    double RouteLength;            // m
    double StartS, StartT;         // start on the route, m
    int LinkId;                    // start link when no route is used, -1 otherwise
    double StartLinkS, StartLinkT; // start on the link, m
    double StartAngle;             // rad, heading relative to the road
    int StartTimeOfDay;            // s since midnight
    int StartYearDay;              // 1 for 1 January
    int StartYear, StartMonth, StartDay;
    double DeltaUTC; // hours
    double DST;
    int GNavActive;
    int YearDay;              // current day of the year ("Env.YearDay")
    double Time;              // current time of day, hours ("Env.Time")
    double Temperature;       // K
    double AirDensity;        // kg/m^3
    double AirPressure;       // bar
    double AirHumidity;       // fraction (0.6 = 60 %)
    double SolarRadiation;    // W/m^2
    double RainRate;          // mm/h
    double VisRangeInFog;     // m
    double WindVel_tot[3];    // total wind at the vehicle, m/s, frame 0
    double WindVel_ext[3];    // external wind added for every body, m/s (0 at each start)
    double TrailerWind[2][3]; // total wind at trailer 1 and 2, m/s
} tEnvironment;

extern tEnvironment Env;

// One id space for the scene: the road's objects keep their ids, the vehicle, trailers and
// traffic objects are numbered above them. The environment module sets it at the start of a run;
// the traffic numbers its objects from it.
typedef struct tObjIdOffset {
    int Road; // 0
    int Vhcl;
    int Trailer; // first trailer
    int Traffic; // first traffic object
} tObjIdOffset;

extern tObjIdOffset ObjId_Offset;

#ifdef __cplusplus
}
#endif
