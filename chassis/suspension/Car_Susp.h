// Car_Susp.h — the car's suspension layer: creates the wheel modules and axles of the car (two to
// four axles) in a fixed order, runs their steps where the car model's cycle calls them, couples the
// external suspension forces, moves the bogie of a tandem rear axle and deletes it all again.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;

void Car_Susp_Init(void);
int Car_Susp_NewPre(struct tInfos *inf);  /* 0; -1 modules, -2 spring or stabilizer, -4 KnC */
int Car_Susp_NewPost(struct tInfos *inf); /* 0; -1 force elements, -3 external forces, -2 bogie */
int Car_Susp_KnC_Calc(double dt);         /* 0, -1 */
int Car_SuspExtFrcs_CalcPre(void);        /* 1 no external model, 0 */
int Car_SuspExtFrcs_CalcPost(double dt);  /* 1 no external model, 0, -1 */
int Car_Susp_FrcEl_Calc(double dt);       /* 0, -1 */
int Car_Susp_GenFrcs_Calc(double dt);     /* 0 */
double Car_WheelInertia_Get(int wheel);   /* kg m^2 */
/* After the start's equilibrium: a wheel that rests beyond the wheel travel its kinematics span (the
   multibody axles) is refused, naming the spring's keys and the unloaded length that would hold the
   car at the design position (-1); bump or rebound stops that carry load at rest on the other
   wheels are one warning, naming each stop's keys with its wheels and the vehicle's file. 0
   otherwise. */
int Car_Susp_CheckRest(void);
void Car_Susp_Delete(void);

#ifdef __cplusplus
}
#endif
