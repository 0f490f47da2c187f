// KVTTireData.h — what a KVTTire tire file becomes: the model parameters, the tire data of a pool
// entry (characteristics as grid splines or fitted thin-plate splines), the line, keyword, column
// and unit primitives all readers of the column-oriented file format share, the grid tire file
// reader, and the writers that produce a grid tire file from fitted data.
#pragma once

#include <stdio.h>

#include "KVTTireSpline.h"

#ifdef __cplusplus
extern "C" {
#endif

// Section keywords of a tire or measurement file ("**<keyword>").
enum tITKeyword {
    ITKey_Unknown = 0,
    ITKey_Header = 1,
    ITKey_Comments = 2,
    ITKey_Constants = 3,
    ITKey_MeasurChannels = 4,
    ITKey_Channels = 5,
    ITKey_MeasurData = 6,
    ITKey_Data = 7,
    ITKey_ModelDefinition = 8,
    ITKey_ModelParameters = 9,
    ITKey_ModelParameters2D = 10,
    ITKey_ModelCoefficients = 11,
    ITKey_ModelChannels = 12,
    ITKey_ModelOutputs = 13,
    ITKey_ModelEnd = 14,
    ITKey_End = 15
};

// Characteristics, in the order of the tire data's arrays.
enum tITChar { ITChar_Fx = 0, ITChar_Fy = 1, ITChar_Mz = 2, ITChar_Mx = 3, ITChar_N = 4 };

enum { IT_LineSize = 1024 }; // a line holds at most 1023 characters

// Model parameters: one value per key of the tire file (SI units), defaults for keys not given.
typedef struct tITModel {
    double OVALLDIA, KROLRAD, NOMWIDTH, ASPRATIO;
    double CURVTRSF, ZETRTO;
    double CTSCOSFY, CTSCALFY, CTSCARFY, CTSCOSMZ, CTSCALMZ, CTSCARMZ;
    int ITCTSCYN; // curvature transfer correction on
    double ITFYVMY, ITFXAVMY, ITFXDVMY, ITMZVMY;
    double ITVS, ITVD;
    double ITRLLO, ITRLLA, ITSSCLO, ITSSCLA;
    double ITRORETL, ITTIROMY, ITLFYTZ;
    double ITLDCL, ITLDCS, ITLDCTZ, ITLDCTX; // load weights of the fits of Fx, Fy, Mz, Mx
    double ITSPCL, ITSPCS, ITSPCTZ, ITSPCTX; // slip weights
    double ITIACL, ITIACS, ITIACTZ, ITIACTX; // third-input weights
    char *ITFITFIL;
    double ITSRHO;
    double NOMDIAME, RIMDIAM, RIMWIDTH, INFLPRES, INTYTEMP, AMBITEMP;
    char *IDENTITY, *PARTNUM;
    // Tire cross-section: n points (y_i >= 0, z_i < 0) with their gradient angles, the semi-axes
    // of the elliptic form (0 when the points were given), and KROLRAD / (OVALLDIA/2).
    int nCrs;
    double *CrsY, *CrsZ, *CrsG;
    double CrsA, CrsB;
    double CrsRatio;
    double CrsYc, CrsZc; // scratch: the contact's point on the contour
} tITModel;

typedef struct tITComList { // own copies of lines
    int n, capacity;
    char **Line;
    int *LineNo; // of each line in its file, 0 where not known
} tITComList;

typedef struct tITChanList { // channel lines
    int n, capacity;
    char **Name; // up to 10 characters
    double *UnitFac, *Fac, *BO, *CO;
} tITChanList;

typedef struct tITDataTable { // words, row by row
    int rows, columns, capacity;
    char **Word;
} tITDataTable;

// Tire data of a pool entry.
typedef struct tITTireData {
    tITModel *Model;
    int AddParam;                                  // > 0: the third input is the caller's additional parameter
    int nPoints[ITChar_N];                         // 0: characteristic absent
    int nInputs[ITChar_N];                         // 2 or 3
    double InMin[ITChar_N][3], InMax[ITChar_N][3]; // wheel load, slip, third input
    int Kind;                                      // 1 fitted measured data, 2 grid coefficients
    tTpSpline *Tps[ITChar_N];
    tFSpline *Grid[ITChar_N];
    // Lateral friction table, built by the first TireCreate of the file.
    int FricValid;
    // Set by TireCreate for grid coefficients: whether the lateral force's and the aligning
    // torque's grids share one cell search, and whether the camber torque's grid has exactly the
    // lateral force's nodes (0 in LatShareKnown: decided at each lookup).
    int LatShareKnown, LatPairShared, LatMxShared;
    double FricFz[10], FricMuPos[10], FricMuNeg[10], FricSlopePos[10], FricSlopeNeg[10];
    // Pure-slip peaks for the combined slip's friction ellipse, built with the friction table: at
    // the loads 0 and FricFz the largest |Fx| on the braking and the driving side and the largest
    // |Fy| on the negative and the positive side of the slip angle.
    int PeakValid;
    double PeakFz[11], PeakFxNeg[11], PeakFxPos[11], PeakFyNeg[11], PeakFyPos[11];
    // The friction table's loads and sides whose limit lies well below the largest lateral force
    // of the characteristic over its slip angles (a fit of noisy data stops the table's search at
    // a wiggle), and of those the one lowest against its force.
    int FricShort;
    double FricShortFz, FricShortLimit, FricShortForce;
    tITComList *Com[4]; // header, constants, model parameters, 2D parameters
} tITTireData;

// ---- text primitives -----------------------------------------------------------------------------
int GetLine(char *buffer, int size, FILE *fp);
int GetKeyword(const char *text);
int GetWord(char *out, const char *text, int n);
int GetNextWord(char *out, const char *text, int n);
double unit2si(const char *unit);
double GetValue(const char *unit, const char *value, const char *factor);

// ---- tables --------------------------------------------------------------------------------------
tITComList *InitCom(void);
int StoreCom(tITComList *list, const char *line);
void PrintCom(const tITComList *list);
void FPrintCom(FILE *fp, const tITComList *list);
void FreeCom(tITComList *list);

tITChanList *InitChan(void);
int StoreChan(const char *line, tITChanList *table);
void PrintChan(const tITChanList *table);
void FPrintChan(FILE *fp, const tITChanList *table);
void FreeChan(tITChanList *table);

tITDataTable *InitData(void);
int StoreData(const char *line, int length, tITDataTable *table);
void PrintData(const tITDataTable *table);
void FreeData(tITDataTable *table);

// ---- model ---------------------------------------------------------------------------------------
tITModel *InitModel(const char *path);
void CalcModel(const tITComList *lines, tITModel *model);
void CalcModel2D(const tITComList *lines, tITModel *model);
void PrintModel(FILE *fp, const tITModel *model);
void FreeModel(tITModel *model);

// ---- files ---------------------------------------------------------------------------------------
tITTireData *ITReadGridFSTire(const char *path);
tITTireData *ITInitTire(const char *path);
void ITEndTire(tITTireData *data);
const char *getmodelref(void);
void checkmodelref(const char *line);
void ITStoreGridTire(FILE *fp, const tITTireData *data);

#ifdef __cplusplus
}
#endif
