// Aero.h — aerodynamics of the car and the trailers: the module record that turns wind and vehicle
// motion into the approach velocity and wind angle in the aero frame (with a gradual onset of a
// crosswind when asked), and the kinds of model class "Aero" that return force, torque and their
// point of attack: "Dummy" (none) and "Coeff6x1" (six coefficients over the wind angle).
#pragma once

#include "ModelManager.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;

typedef struct tAeroIF {
    double ApproachVel_1[3]; // air relative to the vehicle in the aero frame, m/s
    double tau_1;            // wind angle atan2(-vy, -vx), (-pi, pi]
    double PoA_1[3];         // point of attack, m (out)
    double Frc_1[3];         // N (out)
    double Trq_1[3];         // Nm (out)
    double tau_2pi;          // the wind angle in [0, 2 pi)
} tAeroIF;

typedef void *(*tAeroNewFunc)(struct tInfos *inf, const char *key);
typedef int (*tAeroCalcFunc)(void *inst, tAeroIF *IF, double dt);
typedef void (*tAeroDeleteFunc)(void *inst);
typedef void (*tAeroDeclQuantsFunc)(void *inst);

enum { Aero_CrosswindStep = 0, Aero_CrosswindLinear = 1 };

typedef struct tAero {
    int VersionId, CompatVersionId;
    tAeroNewFunc New;
    tAeroCalcFunc Calc;
    tAeroDeleteFunc Delete;
    tAeroDeclQuantsFunc DeclQuants;
    tModelOp Op5, Op6, Op7, Op8;
    void *Inst;
    double lReference;  // m, set by the owner
    double Marker_1[3]; // aero frame origin in the body frame, set by the owner
    tAeroIF IF;
    double Pos_0[3];     // aero frame origin in Fr0 (owner, every cycle)
    double WindVel_0[3]; // the wind applied
    double Vel_0[3];     // velocity of the aero frame origin (owner, every cycle)
    double Tr[3][3];     // aero frame axes to Fr0, row-major (owner, every cycle)
    int CrosswindKind;
    double Wind_in[3]; // the environment's wind at the vehicle (owner, every cycle)
    double Wind_prev[3];
    double RampOut; // lateral wind applied
    double RampAxis[3];
    double RampStartPos[3];
    double RampBase;
} tAero;

// owner: 1..3 the car, 4 the first trailer, 5 the second. 0, -1.
int Aero_New(struct tInfos *inf, tAero *aero, int owner);
int Aero_Calc(tAero *aero, double dt); // 0, -1 when the kind failed
void Aero_Reset(tAero *aero);
void Aero_Init(tAero *aero); // clears the whole record
void Aero_Delete(tAero *aero);
void Aero_Cleanup(void);
int Aero_Register_Dummy(void);
int Aero_Register_Coeff6x1(void);
// The six coefficients of a Coeff6x1 instance at the interface's wind angle, clamped into the
// table's range (written back).
void Aero_Coeff6x1_Calc(void *inst, tAeroIF *IF, double coeff[6]);

#ifdef __cplusplus
}
#endif
