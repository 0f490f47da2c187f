// Brake.h — the vehicle's brake as the core and the vehicle frame see it: the demand record the
// core fills each model step from the vehicle control, and the module life cycle.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;

typedef struct tBrake {
    double Trq_WB;        // total wheel brake torque, Nm
    double Trq_PB;        // total park brake torque, Nm
    double Pedal;         // [0..1] brake pedal demand (third double)
    double Park;          // [0..1] park brake demand (fourth double)
} tBrake;

extern tBrake Brake;

int  Brake_Init(void);
int  Brake_DeclQuants(void);
int  Brake_New(struct tInfos *vehicleInf);   // negative: failure
int  Brake_Calc(double dt);                  // negative: failure
int  Brake_CalcPost(double dt);
void Brake_ModelCheck_BeforePre(struct tInfos *inf);
void Brake_Delete(void);
void Brake_Cleanup(void);

#ifdef __cplusplus
}
#endif
