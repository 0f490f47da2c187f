// KVTTireMeas.h — tires from measurements: the measurement files of a tire file read into a
// longitudinal and a lateral point set (lateral points brought into the C axes, the curvature
// transfer correction of drum measurements), support points added, and one thin-plate spline
// fitted per characteristic when the tire file is read. Every failure is reported and returned;
// none ends the program.
#pragma once

#include <stdio.h>

#include "KVTTireData.h"

#ifdef __cplusplus
extern "C" {
#endif

// Columns of a point set, for the minimum and maximum arrays.
enum tTireDataColumn { TD_Slip = 0, TD_Inclangl = 1, TD_Load = 2, TD_Force = 3, TD_Ztorque = 4, TD_Xtorque = 5 };

// One point set: st_XForce (load, longitudinal slip, third, Fx) or st_YForce (load, slip angle,
// third, Fy, Mz, Mx). Each column has its own count: it grows only with blocks carrying it.
typedef struct tTireData {
    int AxisCode;  // force channel axes: 0 not given, 1 C, 2 H, 3 W
    int nRows;     // points appended over all blocks
    int ThirdKind; // -1 none seen, 0 inclination angle, 1 additional parameter
    int nSlip, nInclangl, nLoad, nForce, nZtorque, nXtorque;
    double Min[6], Max[6];
    double *slip, *inclangl, *load, *force, *Ztorque, *Xtorque;
    int capacity; // elements allocated per column
} tTireData;

// The rows of one data block of a measurement file.
typedef struct tMeasurData {
    int columns; // channels of the block, -1 before it starts
    int perLine; // values per physical line, 0: a row on one line
    int rows;
    int capacity;
    double *Value; // row-major
} tMeasurData;

tTireData *InitTireData(void);
void FreeTireData(tTireData *set);
tMeasurData *InitMeasurData(void);
void FreeMeasurData(tMeasurData *data);
void PrintMeasurData(const tMeasurData *data);

// Reads the measurement files of one row of the file table; 0, or -1 (reported) when a file cannot
// be opened or read.
int messin(tITModel *model, int convert, int row, const tITDataTable *files, tTireData *st_XForce,
           tTireData *st_YForce);
int MessFileIn(tITModel *model, FILE *fp, int convert, tTireData *st_XForce, tTireData *st_YForce);
int StoreMeasurData(FILE *fp, const char *line, int length, tMeasurData *rows, const tITChanList *channels);
int ExtractTireData(const tITChanList *channels, const tMeasurData *rows, tTireData *st_XForce, tTireData *st_YForce);
void TireData2C(const tITModel *model, tTireData *set);
void TireData2H(tTireData *set);
void TireData2W(tTireData *set);
void CurvTrsfCorr(const tITModel *model, tTireData *set);
void PrintTireData(const tTireData *st_XForce, const tTireData *st_YForce);

void AddTireData(tTireData *set);

// The tire data of a measured-data tire file, or null (reported).
tITTireData *GetMeas(const char *path, const char *name, int convert);
void EndMeas(tITTireData *data);
tTpSpline *messapprox(int number, const tITModel *model, const tTireData *set);
double check_spline(const double *points, const double *values, tTpSpline *spline);

#ifdef __cplusplus
}
#endif
