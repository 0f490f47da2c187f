// Bdy.h — rigid bodies: the mass, inertia and centre of mass of every body the vehicle models
// describe (body, wheels, carriers, engine, loads), read from parameter sets under a key prefix,
// added up and moved; and the z-y-x angles of a frame given by its axes.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;

typedef struct tBdy {
    double mass;    // kg
    double I[3][3]; // about the centre of mass, kg m^2, kept symmetric
    double pos[3];  // centre of mass in the owner's frame, m
    double weight;  // mass * -9.806, N
} tBdy;

typedef struct tFrc {
    double Frc[3]; // N
    double Trq[3]; // Nm
} tFrc;

int Bdy_Clear(tBdy *b);
void Bdy_Copy(tBdy *dst, const tBdy *src);
// The readers refuse, naming key, value and file, a negative mass and a negative moment of
// inertia (Ixx, Iyy, Izz); the products of inertia may have either sign.
// "<P>.mass" (required), "<P>.I" (3 or 6 values); no position. 0, or -1 with a cleared body.
int iGetBdyWoP(struct tInfos *inf, const char *prefix, tBdy *b);
// "<P>.mass" (a second value of 0 switches the mass off), "<P>.pos", "<P>.I": 1 mass 0, 0, -1.
int iGetBdy(struct tInfos *inf, const char *prefix, tBdy *b);
// All keys optional: 1 no mass, 0 with position, 2 without position, -1 bad inertia.
int iGetBdyOpt(struct tInfos *inf, const char *prefix, tBdy *b);
void Bdy_ExaminInert(tBdy *b, double eps);
void Bdy_Log(const tBdy *b, const char *name);
void Bdy_AddWoI(tBdy *dst, const tBdy *src);
void Bdy_Add(tBdy *dst, const tBdy *src);
void Bdy_CoMShift(tBdy *b, const double d[3]);
void Frc_Clear(tFrc *f);
void Frame2FreiZYX(const double ex[3], const double ey[3], double *rx, double *ry, double *rz);
int Vhcl_Bdy_AddFromTirePrm(struct tInfos *inf, const char *prefix, tBdy *body);

#ifdef __cplusplus
}
#endif
