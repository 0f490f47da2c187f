// AxleRecord.h — the parts of a multibody axle's model record that its equations and its kind
// share: a point fixed on a body, the bushing between two such points and the tire plunger. The
// kinds fill and evaluate them (chassis/suspension/multibody); the equations read their results.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct tLinMap;

/* A point fixed on a body: its vector from the body's centre of mass (body axes), its position and
   velocity in the axle's frame, and the body's orientation. */
typedef struct tBdyPoint {
    double xtof[3];
    double t[3], v[3];
    const double (*TrBdy2Vhcl)[3];
} tBdyPoint;

/* One translational axis of a bushing: a constant stiffness, or a characteristic (force over
   deflection) whose slope at the last deflection is kept in c. */
typedef struct tBushingSpring {
    int IsMap;
    double c;            /* N/m */
    struct tLinMap *Map; /* owned */
} tBushingSpring;

/* A bushing between a point on its first body and one on its second: what the first exerts on the
   second (the first takes the opposite). */
typedef struct tBushing {
    int RotOn;                     /* a rotational stiffness is set: the torque part is computed */
    double t[3], v[3];             /* m, m/s: body 2 against body 1, bushing axes */
    double RelPos[3], RelVel[3];   /* the same in the axle's frame */
    double r[3];                   /* rad: relative angles rx, ry, rz (Rz Rx Ry) */
    double Frc[3], Trq[3];         /* N, Nm, bushing axes */
    double FrcVhcl[3], TrqVhcl[3]; /* the same in the axle's frame */
    double SecTrqDir[3];           /* last direction of the secondary-spring torque projection */
    double SecFrcDir[3];           /* last derivative vector of the force projection */
    tBushingSpring Spring[3];      /* keys c_x, c_y, c_z */
    double k[3];                   /* N s/m */
    double Length0[3];             /* m: rest offset, bushing axes after Bushing_Trl02FrBush */
    double cT[3];                  /* Nm/rad */
    double kT[3];                  /* Nm s/rad */
    double Trq_KO[3];              /* Nm */
    double pos[3], pntaxis[3], pntplane[3];
    double TrFrBush2Bdy[3][3]; /* columns: the bushing axes in the first body's axes */
    double TrFrBush2Fr0[3][3]; /* the bushing axes in the axle's frame, at the last evaluation */
} tBushing;

/* The tire as a radial spring and damper to the ground below the wheel. */
typedef struct tPlunger {
    double tz0;                  /* m: the tire's rest offset, kept by the axle */
    double zRef, vRef;           /* m, m/s: the ground under the tire */
    double Frc2Wheel;            /* N, along +z at the plunger point */
    double NomRadius, RimRadius; /* m */
    double Stiffness;            /* N/m */
    double Damping;              /* N s/m */
    double l0;                   /* m: section height */
    double dz, dv;               /* m, m/s: the last deflection and its rate */
} tPlunger;

#ifdef __cplusplus
}
#endif
