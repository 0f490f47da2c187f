// Trailer.h — trailers and trailer brakes as the core and the vehicle frame see them: the brake
// demand records written each model step when trailers exist, and the module life cycle.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;

typedef struct tTrBrake {
    double Trq_WB;        // total wheel brake torque, Nm
    double Trq_PB;        // total park brake torque, Nm
    double Pedal;         // [0..1] brake pedal demand (third double)
    double Park;          // [0..1] park brake demand (fourth double)
} tTrBrake;

extern tTrBrake TrBrake;
extern tTrBrake TrBrake2;

int  Trailer_Init(void);
int  Trailer_DeclQuants(void);
int  Trailer_New(void);
int  Trailer_SoftNew(void);
int  Trailer_Calc(double dt);
int  Trailer_StaticCond_Calc(void);
int  CarAndTrailer_StaticCond_Calc(void);
void Trailer_ModelCheck_BeforePre(struct tInfos *inf);
void Trailer_ModelCheck_AfterPre(struct tInfos *inf);
void Trailer_SoftDelete(void);
void Trailer_Delete(void);
void Trailer_Cleanup(void);

int  TrBrake_Init(void);
int  TrBrake_DeclQuants(void);
int  TrBrake_New(void);
int  TrBrake_Calc(double dt);
void TrBrake_Delete(void);
void TrBrake_Cleanup(void);

#ifdef __cplusplus
}
#endif
