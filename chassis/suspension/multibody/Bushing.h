// Bushing.h — what every multibody axle kind joins its bodies and tires with: the bushing (its
// parameters, frame, force and torque, secondary-spring projections, quantities and log), the tire
// plunger, the storing of kinematics and compliance results into map data while the maps are
// made, and the share of a link's mass that falls on the bodies it connects.
#pragma once

#include "AxleRecord.h"
#include "Bdy.h"
#include "CarRecord.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;
struct tMData;
struct tDDefPrefix;

/* Keys under "<body>.Bush<name>.": 0, or -1 after the message. */
int Bushing_New(struct tInfos *inf, const char *body, const char *name, tBushing *b);
void Bushing_Delete(tBushing *b);
/* Length0 := TrFrBush2Bdy^T Length0: the rest offset given in the first body's axes into the bushing's. */
void Bushing_Trl02FrBush(tBushing *b);
/* Relative motion of the second point against the first, force and torque (dt 0: no rotational damping). */
void Bushing_Calc(tBushing *b, const tBdyPoint *p1, const tBdyPoint *p2, double dt);
/* Generalised force along one coordinate: recomputed from the given state when recompute is set,
   else from the last Bushing_Calc. */
double Bushing_Calc_TrqSecSpring(tBushing *b, int recompute, const double angles[3], const double dAngles[3]);
double Bushing_Calc_FrcSecSpring(tBushing *b, int recompute, const double trans[3], const double dTrans[3]);
void Bushing_DeclQuants(struct tDDefPrefix *prefix, const char *name, tBushing *b);
void Bushing_Log(const char *name, const tBushing *b);

/* "NomRadius", "RimRadius" (or "AspectRatio" and "NomWidth"), "Radial.Stiffness": 0, or -1. */
int Plunger_GetTireParam(tPlunger *p, struct tInfos *tireInf);
double Plunger_Calc(tPlunger *p, const tBdyPoint *point);

/* Values 0..9: the ten kinematic outputs of the record; 0..5: tx..rz minus those of ref. */
void Save_KinVec2MData(struct tMData *md, int i, int j, const tSuspKnCIF *knc);
void Save_ComVec2MData(struct tMData *md, int i, int j, const tSuspKnCIF *knc, const tSuspKnCIF *ref);

double Calc_MassDistribFacForAngle(double a);
/* target += body with mass, inertia and weight scaled by f (centre of mass kept). */
void Bdy_AddRed(tBdy *target, const tBdy *body, double f);

#ifdef __cplusplus
}

namespace vq::bushing {
// A point of an axle ("key" its key): within kFarthest of the vehicle's origin; false after the
// message naming the key, the point and the file.
constexpr double kFarthest = 1000; // m
bool pointNearCar(const char *key, const double p[3], const char *file);
} // namespace vq::bushing
#endif
