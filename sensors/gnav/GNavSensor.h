// GNavSensor.h — the GNSS receiver on the vehicle: the GPS satellites computed from the broadcast
// ephemerides of a RINEX 2 navigation file, their visibility above the elevation mask and past the
// traffic objects, pseudoranges and range rates with optional error processes, and the receiver's
// position, clock error and dilutions of precision solved from them. The satellite side (time,
// file, orbit, errors, pseudorange) is GNavSat.cpp and GNavRinex.cpp, the receiver GNavSensor.cpp.
#pragma once

#include "BdySensor.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { GNav_nSat = 32, GNav_nChannel = 16, GNav_PathLen = 1024 };

typedef struct tWGS84 {
    double c;       // m/s, speed of light
    double OMEGA_E; // rad/s, earth rotation rate
    double a, b;    // m, semi-major and semi-minor axis
    double e2, ep2; // first and second eccentricity squared
    double MU;      // m^3/s^2, gravitational constant
} tWGS84;

extern tWGS84 WGS84;

// Latitude and longitude in rad, height in m.
typedef struct tGNavLLH {
    double Lat, Long, H;
} tGNavLLH;

// One satellite as the receiver sees it.
typedef struct tGNavSat {
    int isVisible;                          // elevation above the mask
    int DirectView;                         // and not hidden by a traffic object
    double PseudoRange;                     // m
    double RangeRate;                       // m/s
    double PosECEF[3];                      // m
    double VelECEF[3];                      // m/s
    double elev, azim;                      // deg
    double LOS[3];                          // unit line of sight: north, east, up
    double geometricRange;                  // m
    double TransmitTime;                    // s, GPS seconds of week at which the signal left
    double RelClockCorr;                    // s, relativistic clock correction
    double SatelliteClockOffset;            // s
    double ephError, ionoError, tropoError; // m
} tGNavSat;

typedef struct tGNavChannel {
    int PRN; // 0: free
    double PseudoRange, RangeRate, elev, azim, geometricRange, TransmitTime, RelClockCorr, SatelliteClockOffset;
    double ephError, ionoError, tropoError;
} tGNavChannel;

typedef struct tGNavSensor {
    int Active;
    int DirectView;                                // test the satellites' direct view against the traffic objects
    int Year, LeapSecs, yday, GPSWeek, secsOfWeek; // the start of the run
    double UpdRate;                                // Hz
    double ElevationMask;                          // deg
    char RinexPath[GNav_PathLen];
    tBdySensor Mount;
    tGNavSat Sat[GNav_nSat]; // index PRN - 1
    int SatNoOverElevMask, SatNoDirectView;
    double ECEF[3], ECEF_fromPsr[3], ECEF_Delta[3], ECEFVel[3];
    tGNavLLH LLH, LLH_fromPsr, LLH_Delta;
    double Time_GPSWeek, Time_secsOfWeek, Time_yday; // the receiver's running GPS time
    double ClockError;                               // m
    double ClockDrift;                               // m/s
    double ClockError_fromPsr, ClockError_Delta;     // m
    double PDOP, TDOP, GDOP;
    tGNavChannel Channel[GNav_nChannel]; // channel k + 1
} tGNavSensor;

// The broadcast ephemeris of one satellite: seconds of week, rad, rates per second.
typedef struct tGNavEphemeris {
    int PRN; // 0: no ephemeris
    int toc_GPSWeek, toc_secsOfWeek;
    double clock_a0, clock_a1, clock_a2;
    double IODE, IODC, SVHealth, SVAccuracy;
    double toe_GPSWeek, toe_secsOfWeek;
    double TGD, FitInterval;
    double delta_n, M_0, e, sqrtA, omega_0, omega, omegaDot, i_0, iDot, C_uc, C_us, C_rc, C_rs, C_ic, C_is;
} tGNavEphemeris;

typedef struct tGNavSatPriv {
    double ephErrorState, ionoErrorState, tropoErrorState; // m, the error processes
    tGNavEphemeris Eph;
} tGNavSatPriv;

typedef struct tgnavSensor {
    int ShowDDict;
    int UpdCount, nCycUpd, OffsetCount, nCycleOffset;
    int ReceiverClockError, CommonMode, IonoModel, TropoModel, ReceiverNoise;
    double EphError_std, EphError_corrTime; // m, s
    double IonoError_std, IonoError_corrTime;
    double TropoError_std, TropoError_corrTime;
    double ClockError_std, ClockError_corrTime;
    double Noise_stdPsr, Noise_stdRr;                                  // m, m/s
    double Alpha1, Alpha2, Alpha3, Alpha4, Beta1, Beta2, Beta3, Beta4; // Klobuchar
    double ClockErrorState;                                            // m
    tGNavSatPriv Sat[GNav_nSat + 1];                                   // by PRN; 0 unused
} tgnavSensor;

extern tGNavSensor GNavSensor;
extern tgnavSensor gnavSensor;

typedef struct tGpsTime {
    int GPSWeek, secsOfWeek, yday;
} tGpsTime;

// Calendar time to GPS week, seconds of week and day of the year; the week.
double convertToGpsTime(int year, int month, int day, int hour, int minute, int second, tGpsTime *out);
// The leap seconds of the sensor's RINEX file (its 7th line) added to its start; 0, 1 when the
// start moved into the next week, -1 when the file cannot be opened.
int getLeapSecsfromRinex(tGNavSensor *sensor);
// The file's Klobuchar coefficients and, per satellite, its latest ephemeris not after the given
// time; 0 or -1 after the message.
int readEphemRinex(const char *path, int week, int secsOfWeek, tgnavSensor *priv);
void calcSatPosVelEcef(tGNavSat *state, const tGNavEphemeris *eph, double t);
void transformSatPosVeloEcef(int prn, tGNavSensor *sensor, double tau);
void Tne_from_llh(const double latLon[2], double T[3][3]);
void calcSatVisibility(int prn, tGNavSensor *sensor);
double getGaussMarkov(double rate, double sigma, double tau, double previous);
void calcGpsSatObsPsrRr(int prn, tGNavSensor *sensor, tgnavSensor *priv);
void calcSat(int prn, tGNavSensor *sensor, tgnavSensor *priv, double t);

#ifdef __cplusplus
}
#endif
