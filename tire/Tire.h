// Tire.h — the tire library's public interface: the kind contract (TireIF.h), the registration of
// the built-in tire kinds of model class "Tire", and the operations of the kinds Dummy, RTTire,
// MF52, MF61 (with the tire property file reader they share), KVTTIRE, Korvelo and
// TASS_MF.
#pragma once

#include <stdio.h>

#include "TireIF.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---- registration (each 0, or the registry's negative code) -----------------------------------
int Tire_Register_Dummy(void);
int Tire_Register_RTTire(void);
int Tire_Register_MagicFormula_52(void);
int Tire_Register_MagicFormula_61(void);
int Tire_Register_KVTTire(void);
int Tire_Register_Korvelo(void);
// "TASS_MF", and the refused names "TNO_MF61" and "TNO_MF62".
int Tire_Register_TASS_MF(void);

// The form of a kind's Calc that steps several instances in one call, or null for a kind without one.
tTireCalcNFunc Tire_CalcNOf(tTireCalcFunc calc);
// The same with the outputs each instance's own Calc gives, to the bit, or null.
tTireCalcNFunc Tire_CalcNAloneOf(tTireCalcFunc calc);

// ---- Dummy: no grip, header values fixed ------------------------------------------------------
void *Dummy_New(tInfos *inf, const char *dir, int tireNo, int side, int twin);
int Dummy_Calc(void *inst, tTireIF *IF, double dt);
void Dummy_Delete(void *inst);

// ---- RTTire: precomputed force maps from a binary characteristic file -------------------------
void *Tire_RT_New(tInfos *inf, const char *dir, int tireNo, int side, int twin);
int Tire_RT_Calc(void *inst, tTireIF *IF, double dt);
void Tire_RT_Delete(void *inst);
int Tire_RT_ParamsChanged(void *inst);
// Reads the characteristic file into an RTTire instance; 0 or -1 (logged, naming the file).
int Tire_RT_BinReadParam(void *inst, const char *path);

// ---- MF52 and MF61: Magic Formula 5.2 and 6.1 -------------------------------------------------
void *MagicFormula_New_52(tInfos *inf, const char *dir, int tireNo, int side, int twin);
void *MagicFormula_New_61(tInfos *inf, const char *dir, int tireNo, int side, int twin);
void *MagicFormula_New(tInfos *inf, const char *dir, int tireNo, int side, int twin, int version, int lowestVersion,
                       const char *kindName, const char *identTail, int fitType);
int MagicFormula_Calc(void *inst, tTireIF *IF, double dt);
// Four tires at a time side by side (tires whose coefficients differ in kind or USE_MODE one by one).
int MagicFormula_CalcN(void *const *inst, tTireIF *const *IF, int n, double dt);
// The same, each tire's outputs to the bits MagicFormula_Calc gives it (a little dearer).
int MagicFormula_CalcNAlone(void *const *inst, tTireIF *const *IF, int n, double dt);
void MagicFormula_Delete(void *inst);
void MagicFormula_DeclQuants(void *inst);
int MagicFormula_ParamsChanged(void *inst);

// Magic Formula data for user code, in this member order.
typedef struct tMagicFormulaParams_VQ {
    double UnloadedRadius;             // R0, m
    double RimRadius;                  // m
    double RimWidth;                   // m
    char Text1[128];                   // left empty
    char Text2[128];                   // left empty
    double OverallDiameter;            // 2 R0
    double AspectRatio;                // (R0 - rim radius) / width, width 0 taken as 1000
    double Width;                      // m
    double EffRollRadius;              // m, of the last step
    double MuScale;                    // mean of LMUX and LMUY
    double VerticalStiffness;          // N/m
    double VerticalDamping;            // N s/m
    double SlipMin, SlipMax;           // KPUMIN, KPUMAX
    double SlipAngleMin, SlipAngleMax; // ALPMIN, ALPMAX, rad
    double InclinMin, InclinMax;       // CAMMIN, CAMMAX, rad
    double FzMin, FzMax;               // N
    double LSGKP;
    double LSGAL;
} tMagicFormulaParams_VQ;
void Tire_MagicFormula_GetParams_VQ(void *inst, tMagicFormulaParams_VQ *params);

// ---- KVTTIRE: a tire of the KVTTire library, which finds its own road contact ---------------
struct tITTire;
struct tITTireParams;
void *Tire_KVT_New(tInfos *inf, const char *dir, int tireNo, int side, int twin);
int Tire_KVT_Calc(void *inst, tTireIF *IF, double dt);
void Tire_KVT_Delete(void *inst);
// The library's parameters with the sizes in SI units and missing ones filled in.
void Tire_KVT_GetParams_VQ(struct tITTire *tire, struct tITTireParams *params);
// The message function handed to the library: its errors into the log.
int tireErrorHandler(int level, const char *format, ...);

// ---- Korvelo: a tire of the thermo-mechanical library Korvelo, with tread temperatures ----------
void *Tire_Korvelo_New(tInfos *inf, const char *dir, int tireNo, int side, int twin);
int Tire_Korvelo_Calc(void *inst, tTireIF *IF, double dt);
void Tire_Korvelo_Delete(void *inst);
void Tire_Korvelo_DeclQuants(void *inst);

// ---- TASS_MF: a tire of the outside MF-Tyre/MF-Swift library, which finds its own road contact --
void *Tire_TASS_MF_New(tInfos *inf, const char *dir, int tireNo, int side, int twin);
int Tire_TASS_MF_Calc(void *inst, tTireIF *IF, double dt);
void Tire_TASS_MF_Delete(void *inst);
void Tire_TASS_MF_DeclQuants(void *inst);
// The quantities on an instance, or on the static dummy for a null instance.
void Tire_TASS_MF_DeclQuants_dyn(void *inst, const char *prefix);
int Tire_TASS_MF_ParamsChanged(void *inst);
// Sizes the instance's arrays as its counts say, zero-filled.
void Tire_TASS_MF_Realloc(void *inst);

// ---- tire property files (Adams format, file type tir) ----------------------------------------
// Reads the file into keys of the handle; keys already present keep their values. 0 or -1.
int Tire_MagicFormula_Adams2Inf(tInfos *inf, const char *path);
int read_ndf_file(tInfos *inf, FILE *fp, const char *path);
void extract_name(char *out, int capacity, const char *text, int terminator);
char *make_key(const char *section, const char *subsection, const char *name); // free() it
void store_txt(tInfos *inf, const char *section, const char *subsection, const char *name, char **lines);

#ifdef __cplusplus
}
#endif
