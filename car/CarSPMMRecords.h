// CarSPMMRecords.h — the results of the suspension-parameter rig: the recorded rig states (the
// state after the set-up and the rest state every test starts from) and the result record of the
// running test, all in SI units (m, rad, N, Nm). Exported for user code and plug-ins.
#ifndef VQ_CAR_CARSPMMRECORDS_H
#define VQ_CAR_CARSPMMRECORDS_H

#ifdef __cplusplus
extern "C" {
#endif

/* A recorded rig state: 56 doubles. Wheels FL, FR, RL, RR. */
typedef struct tSPMMState {
    double tz, rx, ry; /* body vertical position, roll, pitch */
    double SteerAng;   /* "VC.Steer.Ang" */
    struct {
        double q0;
        double tz, ry; /* carrier translation z and rotation y by kinematics and compliance */
        double wc[3];  /* wheel centre, Fr0 */
        double cp[3];  /* contact point, Fr0 */
        double Fz;     /* vertical tire force */
    } W[4];
    double Eng[5];   /* engine translation x, y, z and rotation x, y; 0 without engine */
    double Ref[3];   /* mean x, y of the wheel centres and the reference height 0 */
    double Track[2]; /* front, rear: left minus right contact y */
    double WBase[2]; /* left, right: front minus rear contact x */
} tSPMMState;

typedef struct tSPMMWheel {
    double wbz;           /* carrier translation z minus its initial value */
    double wc[3], wcd[3]; /* wheel centre against the rig reference and against its initial value */
    double tc;
    double f[3], m[3];    /* contact force and torque in the contact frame */
    double cp[3], cpd[3]; /* contact point against the rig reference and its initial value */
    double cam, steerangle, steer, ry, spin;
    double vsal, vsaa; /* virtual swing arm */
    double krc[3];     /* kinematic roll centre of the wheel against the rig reference */
    double lat[2];     /* lateral compliance test: contact x, 0 */
    double rch;        /* roll force centre height */
    double antidive_angle, antisquat_angle;
    double cas, trail, scrubradius, kpangle, kpoffset; /* front wheels only */
    double kpgrd[3];                                   /* ground point of the steering axis against the rig reference */
} tSPMMWheel;

typedef struct tSPMMAxle {
    double sroll, mx, steerangdiff, steerangle;
    double krc[3]; /* kinematic roll centre of the axle against the rig reference */
    double frc[3]; /* force roll centre */
    double TrackAbs, track;
    double WBaseAbs, wbase; /* front block: left wheelbase; rear block: right */
} tSPMMAxle;

typedef struct tSPMMResults {
    tSPMMWheel W[4];
    tSPMMAxle A[2];
    int nStep;
    double time;
    double tbounce, troll, tpitch, srwtc, tmx;
    double swa, swt, steeracker, steerratio;
    double ctf[3], ctm[3];
} tSPMMResults;

extern tSPMMResults SPMM;
extern tSPMMState SPMM_init, SPMM_staruh;

#ifdef __cplusplus
}
#endif

#endif
