// PTGeneric.h — the generic powertrain kind: an engine with its starter-generator, a clutch, a
// gearbox, a driveline and an optional retarder, created in a fixed order and stepped several
// sub-steps per cycle with an adaptive oversampling rate. Its instance record MyPTGeneric also
// carries the table of the driveline's flexible degrees of freedom.
#pragma once

#include "DynOSRate.h"
#include "PowerTrain.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;
struct tLinMap2D;

#define PT_MAX_DOF 30

typedef struct tPTGeneric {
    tDynOSRate OSR; // "PT.OSRate" is OSR.OSRate
    int nDof;
    double *Dof_rota[PT_MAX_DOF]; // watched for oscillation
    double *Dof_rot[PT_MAX_DOF];  // kept for the driveline
    double *Dof_rotv[PT_MAX_DOF];
    double Temperature;   // K, ambient at creation
    int EngineTransverse; // "PowerTrain.Engine.Orientation" is "Trans"
    int Retarder_Active;
    int Retarder_Secondary;         // mounted behind the gearbox
    struct tLinMap2D *Retarder_Map; // torque over shaft speed and stage, owned
    double Retarder_Ratio;
    int nWheels;
    int P2;               // parallel hybrid only
    int nMotor;           // electric kinds only
    double PlanetGear[7]; // power-split kind only
} tPTGeneric;

extern tPTGeneric MyPTGeneric;

void *PT_Gen_New(struct tInfos *inf, tPowerTrain_CfgIF *cfg, const char *kindKey);
int PT_Gen_Calc(tPTGeneric *pt, tPowerTrain_IF *IF, double dt);
void PT_Gen_Delete(tPTGeneric *pt);
void PT_Gen_DeclQuants(tPTGeneric *pt);
int PT_Gen_ModelCheck(tPTGeneric *pt, struct tInfos *inf);
int PT_Gen_PreSimSetup(tPTGeneric *pt, tPowerTrain_PreSimIF *pre, tPowerTrain_IF *IF);
int PowerTrain_Register_Generic(void);

#ifdef __cplusplus
}
#endif
