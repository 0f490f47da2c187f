// TireShell.h — the tire shell between the vehicle models and the tire kinds of model class
// "Tire": the shell record of one tire, its creation from a tire parameter file (with the "Dummy"
// tire when the file is missing or unreadable), the calc modes from the vehicle simulation phase,
// the contact-point modifiers of class "TireCPMod", the road handle of every tire, and the road
// contact of the kinds without their own.
#pragma once

#include <stdint.h>

#include "ModelManager.h"
#include "TireIF.h"

struct tRoadGeoEvalResult;
struct tSuspMod;
struct tRoad;

#ifdef __cplusplus
extern "C" {
#endif

// The shell record of one tire, owned by the vehicle model that creates it.
typedef struct tTire {
    int VersionId, CompatVersionId;
    tTireNewFunc New;
    tTireCalcFunc Calc;
    tTireDeleteFunc Delete;
    tTireDeclQuantsFunc DeclQuants;
    tModelOp Op5, Op6, Op7, Op8; // Op8: the kind's parameters-changed check
    intptr_t OwnRoadContact;     // nonzero: the kind evaluates the road itself
    void *Inst;                  // begins with a tTireHead
    tInfos *Param;               // the tire file's parameters (or the dummy tire's)
    tTireIF IF;
    int OwnsParam; // 1: Param is freed with the tire (not handed to a parameter-file id)
} tTire;

// Contact point handed to a contact-point modifier and taken back from it.
typedef struct tTireCPModIF {
    double CP_0[3];     // road point, m
    double CP_Vel_0[3]; // its velocity, m/s
    double Nev_0[3];    // road normal
    double Fric;
    int onRoad;
} tTireCPModIF;

typedef void *(*tTireCPModNewFunc)(tInfos *inf, int tireNo, int side, int twin, const tModelDescr *descr);
typedef int (*tTireCPModCalcFunc)(void *inst, tTireCPModIF *IF, double dt);
typedef void (*tTireCPModDeleteFunc)(void *inst);
typedef void (*tTireCPModDeclQuantsFunc)(void *inst);

typedef struct tTireCPMod {
    tTireCPModNewFunc New;
    tTireCPModCalcFunc Calc;
    tTireCPModDeleteFunc Delete;
    tTireCPModDeclQuantsFunc DeclQuants;
    void *Inst;
} tTireCPMod;

// 0; -1 the dummy tire was used; -2 unknown kind; -3 the kind made no instance.
int Tire_New(tTire *tire, const char *fileName, int tireNo, int side, int twin);
void Tire_Delete(tTire *tire);
void Tire_SetDummy(tInfos *param);
int Tire_SoftNew_Head(tTireHead *head); // the road handle; 0, -1 (logged)
void Tire_SoftDelete_Head(tTireHead *head);
int Tire_SimPhase2CalcMode(int simPhase);

// Road contact of a kind without its own: the contact point (on the road in the calc modes of the
// simulation, else, and always while the rig mode or the suspension-parameter rig is on, on flat
// ground at z = 0), contact frame, slip velocities, inclination and the
// radial load; the tire has no contact while the road normal lies along the spin axis.
void Tire_Calc_CP(tTireHead *head, tTireIF *IF, double dt);
// The tire's force and torque in the contact frame onto the wheel carrier (FrcC, TrqC in C).
void Tire_Calc_Frc2WC(tTireHead *head, tTireIF *IF, double dt);

// A wheel's tire in a vehicle model: the carrier's motion into the interface (Pre); contact, the
// kind's step, the transfer and the copy into the wheel's tire record, or the twin's (Post). The
// road is the environment's; every tire evaluates it through its own handle.
void Tire_CalcPre(struct tSuspMod *mod, tTire *tire, struct tRoad *road, double dt);
void Tire_CalcPost(struct tSuspMod *mod, tTire *tire, struct tRoad *road, double dt);
// Tire_CalcPost of n tires (tire[i] on mod[i]), kinds that step several tires at once given theirs in one call.
void Tire_CalcPostN(struct tSuspMod *const *mod, tTire *const *tire, int n, double dt);
void Tire_Calc(struct tSuspMod *mod, tTire *tire, struct tRoad *road, double dt);
void Tire_Calc_No(int wheelNo, int twin, double dt);
// At program end: the car's tires (and twins) deleted and their slots cleared.
void Tire_Cleanup(void);

tTireCPMod *CPMod_New(tInfos *param, int tireNo, int side, int twin);
// Hands the road evaluation's point (with its normal, friction and on-road flag) and the road
// point's velocity to the modifier and takes back what it made of them; the kind's result.
int CPMod_Calc(tTireCPMod *mod, struct tRoadGeoEvalResult *road, double roadPointVel[3], double dt);
void CPMod_Delete(tTireCPMod *mod);

#ifdef __cplusplus
}
#endif
