// Korvelo.h — the thermo-mechanical tire library Korvelo: forces, torques, slips, radii and tread
// temperatures of one tire per step from a single-rib contact and a heat balance of the tread.
// The front interface the Korvelo tire kind calls, and the reader of the tire parameter file.
// Handles are small integers owned by the library; negative results are error codes whose text
// korvelo_errstr() gives. Not thread-safe: one caller (the simulation thread) at a time.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct tTireIF;

// Tire slots of the library; a handle is the index of its slot.
enum { KORVELO_MAX_TIRES = 64, KORVELO_N_SCALES = 11, KORVELO_MAX_COEFFS = 1000 };

// The tire parameter file as read by ReadTireParam.
typedef struct TireParam {
    int SolverMode;
    int CalcOpt;
    int CalcFrame;
    int Side;               // 0 left, 1 right
    double InfPress;        // bar
    double StandStill_vMax; // m/s
    double StandStill_cLong;
    double StandStill_cSide;
    double Init_TempCore; // degC
    double Init_TempSurf; // degC
    double Init_Time;     // s
    double Scale[KORVELO_N_SCALES];
    int nCoeffs;
    double *Coeffs; // nCoeffs values, owned
} TireParam;

// Opens a tire on the parameter file; side 0 left, 1 right. A handle >= 0, or a negative code.
int korvelo_init(const char *path, int side);
// One step; out receives Fx, Fy [N], Mx, My, Mz [Nm], core, average core and surface temperature
// [degC], loaded and rolling radius [m], slip angle [rad], longitudinal slip. 0, or a negative code
// (out untouched).
int korvelo_use(int handle, const struct tTireIF *tireIF, double *out, int reserved1, int reserved2, int reserved3,
                double dt, double omega, double infPress, double Fz, double inclination, double muRoad,
                double tempTrack, double tempAmb, double time, double turnAngle);
void korvelo_end(int handle);
const char *korvelo_errstr(void);
// New tread temperatures [degC]; the thermal profile restarts from them. 0 or a negative code.
int korvelo_reinit(int handle, int mode, double tempCore, double tempSurf);
void korvelo_version(char *buffer); // "3.1.1"; buffer of at least 16 bytes

// A snapshot of a tire: two arrays of doubles the library allocates and korvelo_save_free
// releases, with their lengths. Each begins with a header of 7 values: 1263946831 (the letters
// "KVLO"), the form version 1, the part (1 the tire's state, 2 its thermal profiles), the array's
// length, the tire's thermal layer count n and solver mode, and a 32-bit fingerprint of its model
// coefficients. The state part then holds 54 values (tread temperatures [K], rubber thickness,
// the last slips, forces and load, carcass and relaxation stiffnesses, standstill filters, time and
// turn angle of the last step, and the parking torque's twist, 31 bristle deflections and
// standstill states); the thermal part the 20 kept times and 20 profiles of n temperatures [K],
// newest first (nothing for a tire without the thermal model). 0, or a negative code.
int korvelo_save(int handle, double **state, int *nState, double **thermal, int *nThermal);
void korvelo_save_free(double *state, double *thermal);
// Restores a tire from a snapshot of a tire of the same data set, solver mode and layer count; the
// next step goes on from it bit for bit as from the saved tire. A cut, foreign or non-finite
// snapshot is refused (-10, the cause in korvelo_errstr) and leaves the tire as it was.
int korvelo_load(int handle, const double *state, int nState, const double *thermal, int nThermal);

TireParam *ReadTireParam(const char *path);
void DeleteTireParam(TireParam *param);
void PrintTireParams(const TireParam *param, const char *title);

#ifdef __cplusplus
}
#endif
