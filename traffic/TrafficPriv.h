// TrafficPriv.h — the traffic module's own records: the private part of every object, its motion
// with the maneuvers, the ball, the route information gathered at the start, the motion input
// file, and the steps that move an object (quintic profiles, path motion, placement on the road,
// steering and body motion). Only the traffic folder and its tests include it.
#pragma once

#include "Traffic.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;
struct tRoad;
struct tRoadEval;
struct tLinMap;
struct tUDF;
struct tRoadRouteEvalExtResult;
struct tRoadLaneEvalResult;

// ---- quintic motion profiles -------------------------------------------------------------------
typedef struct tTrafficPol {
    double c5, c4, c3, c2, c1, c0;
} tTrafficPol;

// x(0) = 0, x'(0) = vStart, x''(0) = aStart, x(T) = D, x'(T) = vEnd, x''(T) = 0; c0 untouched.
// T not above 0 gives the constant motion x = vStart * tau (no profile can cover D in no time).
void Get_PolVel(tTrafficPol *pol, double vStart, double vEnd, double aStart, double T, double D);
void Get_PolDis(tTrafficPol *pol, double vStart, double vEnd, double aStart, double T, double xStart, double xEnd);
double Calc_PolVel(const tTrafficPol *pol, double tau);
double Calc_PolDis(const tTrafficPol *pol, double tau);

// ---- path motion in road coordinates -----------------------------------------------------------
typedef struct tPathSTElm {
    double Chord, ArcLen;
    double ChordStart, ArcStart;
    double SPol[6], TPol[6];    // c0 .. c5 of s(u), t(u), u in [0, Chord]
    double StartTime, Duration; // s
    double vStart, vEnd;        // m/s
    double Si, Ti, Sj, Tj;
    double UPol[8]; // c0 .. c7 of u(d), d the arc length from the segment start
    tTrafficPol DistPol;
    int Standstill;
} tPathSTElm;

typedef struct tPathST {
    int RampUp;      // 1 absolute, 0 relative to the object at the maneuver start
    double RampTime; // s
    int nElm;
    tPathSTElm *Elm; // owned
    tPathSTElm RampElm;
    double P0[2], P1[2];
    double vP0, vP1;
    double Psi0, Psi1, Kappa0, Kappa1;
    double TotalTime; // s
} tPathST;

// The object's route for the path motion: its id, length and closed flag, and its evaluation handle.
typedef struct tPathSTRoute {
    int RouteId;
    double Length;
    int Closed;
    struct tRoadEval *RoadEval;
} tPathSTRoute;

int Traffic_PathST_New(struct tInfos *inf, const tPathSTRoute *route, tPathST *path, const char *prefix);
void Traffic_PathST_Delete(tPathST *path);
// The point (s, t) at maneuver time x of a maneuver lasting limitVal.
int Traffic_PathST_Calc(const tPathST *path, double limitVal, double *s, double *t, double x);
int Traffic_PathST_ConfigRampUpPol(tPathST *path, double limitVal, const tPathSTRoute *route, const double pos[2],
                                   double v, double a, double psi);
int Traffic_PathST_Modify4Relativ(tPathST *path, double limitVal, const tPathSTRoute *route, const double pos[2],
                                  double v, double a, double psi);
// Geometry of one segment from (sA, tA) heading psiA with curvature kappaA to B; 0.
int traffic_PathST_GetPolST(tPathSTElm *e, const double A[2], double psiA, double kappaA, const double B[2],
                            double psiB, double kappaB);
double GetFac_sRoad2Dist(const tPathSTRoute *route, double s, double t);

// ---- maneuvers ----------------------------------------------------------------------------------
// Limit, longitudinal, lateral and superposition kinds share one numbering.
enum {
    TrfLim_t = 1,
    TrfLim_t_abs,
    TrfLim_s,
    TrfLim_s_abs,
    TrfLong_None = 0,
    TrfLong_auto = 5,
    TrfLong_a,
    TrfLong_aUser,
    TrfLong_v,
    TrfLong_vUser,
    TrfLong_vIFF,
    TrfLong_s,
    TrfLong_s_abs,
    TrfLong_s_abs_User,
    TrfLong_s_abs_IFF,
    TrfLong_s_abs_PathST,
    TrfLat_None = 0,
    TrfLat_LaneChange = 16,
    TrfLat_RouteChange,
    TrfLat_y,
    TrfLat_y_abs,
    TrfLat_y_abs_User,
    TrfLat_y_abs_IFF,
    TrfLat_PathST,
    TrfSup_off = 23,
    TrfSup_sinus
};

typedef struct tTrafficSinusPhase {
    double End, w, Offs, Ampl;
} tTrafficSinusPhase;

typedef struct tTrafficSinus {
    double yPrev;
    double Amp, Period, Omega;
    tTrafficSinusPhase Ph[3];
} tTrafficSinus;

typedef struct tTrafficMan {
    int LimitKind; // TrfLim_...
    double LimitVal;
    struct tUDF *EndCond;
    int LongKind;
    double v, a;
    double sEndVel, sVal;
    tPathST PathST;
    int LatKind;
    double yEndVel, y;
    int Visib;
    int RoadEvalST;
    int LongSupKind, LatSupKind;
    tTrafficSinus LongSup, LatSup;
    int LongStarted, LatStarted, LongSupStarted, LatSupStarted, Ended;
    double vRampAcc, vRampStart, axAuto;
    tTrafficPol LongPol, LatPol;
    int IFF_RearAxle;
    double vIFF_t0, vIFF_PT2_t1, vIFF_PT2_t2, vIFF_d;
    int vIFF_Opt1, vIFF_Opt2;
    double sIFF_t0, sIFF_PT2_t1, sIFF_PT2_t2, sIFF_s, sIFF_s_d, sIFF_Yaw_v, sIFF_Yaw_d;
    int sIFF_Opt1, sIFF_Opt2, sIFF_Yaw;
    double yIFF_t0, yIFF_PT2_t1, yIFF_PT2_t2, yIFF_y, yIFF_yPrev, yIFF_d;
    int yIFF_Opt1, yIFF_Opt2;
    double yAmp, yOmega, yUserPrev;
    int LC_Count, LC_Opt, LC_ByName, LC_Right, LC_Lane;
    int RC_RouteId, RC_UsePath;
    double PathST_tPrev, PathST_sRef, PathST_tRef;
} tTrafficMan;

// User hooks of the maneuver kinds "vUser", "aUser", "s_abs_User" and "y_abs_User".
typedef double (*tTrfObjLongFunc)(int id, double dt);
typedef double (*tTrfObjLongPosFunc)(int id, double dt, double last);
void Set_TrfObjLongVelFunc(tTrfObjLongFunc f);
void Set_TrfObjLongAccFunc(tTrfObjLongFunc f);
void Set_TrfObjLongPosFunc(tTrfObjLongPosFunc f);
void Set_TrfObjLatPosFunc(tTrfObjLongFunc f);

// ---- balls --------------------------------------------------------------------------------------
typedef struct tTrafficBall {
    double zLow;   // m
    double Radius; // m
    double InvMass, InvInertia;
    double c_n, d_n, e_n;
    double mu, mu_d;
    double pmax;     // m
    double AeroCoef; // kg/m
    double d_roll;   // N m s
    double Pos[3], Ang[3], Vel[3], Omega[3];
    double VelNew[3], AngRate[3], Acc[3], AngAcc[3];
    double Frc[3], Trq[3];
} tTrafficBall;

// ---- motion record ------------------------------------------------------------------------------
typedef struct tTrafficMotion {
    int StandStill;
    int Freeze; // "FreezePos" or "FreezeVel" at the end of the list
    int Visib;  // of the running maneuver
    int nMan;
    int ManIdx, ManPrevIdx, ManNo;
    int TreatAtEnd;
    int ListEnded;    // a written maneuver number ended the list: its end holds the speed from then on
    tTrafficMan *Man; // owned
    int Started;
    double tManStart, DistManStart, sRoadManStart, tRoadManStart, vManStart;
    struct tUDF *StartCond;
    int IFFCh[11]; // time, Vel, sRoad, tRoad, YawAng, FM_tx .. FM_rz; -1 none
    int sAbsWrap;
    double tMan, sMan, sAbsMan;
    double sRouteCtrl_P, sRouteCtrl_I, sRouteCtrl_D, sRouteCtrl_PT2_s1, sRouteCtrl_PT2_s2;
    double sCtrl_fac, sCtrl_fac_I, sCtrl_x_diff, sCtrl_fac_vst, sCtrl_fac_vst_d, sCtrl_v_trg, sCtrl_s_trg;
    double sCtrl_sRoadLast, sCtrl_DistLast;
    double tPrev[3], v_0Prev[3], rPrev[3], rRaw[3], rTurns[3];
    double UpdPrev[24], UpdCur[24], UpdDelta[24];
    // Sine and cosine of the interpolated angles and of their step per cycle, carried on from
    // cycle to cycle between two updates instead of evaluated anew.
    int IpValid;
    double IpAng[3], IpCos[3], IpSin[3], IpStep[3], IpStepCos[3], IpStepSin[3];
    double vLong, aLong, vLongSup, vLat, aLat, vLatSup;
    double Radius, Curvature, ay;
    int PilotOn;
    double Mass;
    double Ixx, Iyy, Izz, InvIxx, InvIyy, InvIzz;
    double lf, lr, Cf, Cr;
    double RMin;
    double SteerAngMax, SteerVelMax, VelLimStr2ST, SteerCtrl_p, SteerCtrl_d, SteerCtrl_i;
    double STCoef1, STCoef2, STCoef3, Wheelbase;
    double SteerAng, SteerAng_I, SteerAng_PC, SteerAng_CAng, SteerVel;
    double YawRate, YawAng, BetaAng, CourseAng;
    double C_roll, D_roll, C_pitch, D_pitch;
    double RollVel, Roll_X, PitchVel, Pitch_X;
    struct tRoadEval *MarkerEval; // owned
    double lenFr12Mar_forw, lenFr12Mar_backw;
    double Marker_sRoad, Marker_tRoad, Marker_yDiff, Marker_yDiffRaw, Marker_yDiff_off, Marker_Dist;
    double Marker_Pos[3];
    double Marker_CourseAng, Marker_CourseRaw, Marker_CourseTurns;
    double Pilot_PT2_s1, Pilot_PT2_s2, Pilot_Rate, Pilot_Rate_d;
    int ST_RefRA, ST_UseYaw, ST_Init;
    double PathST_sRoad_trg_CoM, PathST_sRoad_trg_RA, PathST_tRoad_trg_RA, PathST_YawAng_trg, PathST_LongVel_RA;
    double ST_TrgPos[3], ST_TrgDist, ST_TrgDir[3], ST_TrgLat[3], ST_RAPos[3], ST_BetaFilt;
    int Smooth_xuv_Active;
    double Smooth_xuv_InvS;
    double CoM_t_0[3], CoM_t_prev[3], CoM_ds, CoM_sRoad, CoM_tRoad, CoM_v_0[3], CoM_v;
    double Path_ex[3], Path_ey[3], Path_ez[3];
    double Body_ex[3], Body_ey[3], Body_ez[3];
    double RoadFric;
    int Smooth_tRoad_Active, Smooth_RotAng_Active;
    double Smooth_tRoad_rzCtrl_p, Smooth_tRoad_rzCtrl_i, Smooth_tRoad_rzCtrl_d;
    double Smooth_tRoad_PT2_t1, Smooth_tRoad_PT2_t2;
    double Course_rz_corr, Course_rz_corr_I, Course_rz_corr_PC, Course_rz_corr_PCd;
    double Smooth_RotAng_s_filter;
    double Course_tRoad_corr, Course_vLong, Course_vLat;
    tTrafficBall *Ball; // owned, balls only
} tTrafficMotion;

// ---- private object record ----------------------------------------------------------------------
typedef struct tTrafficBound {
    int nPnt;
    double Length, HalfWidth;
    double Ref[3], ex[3], ey[3];
    double Pnt[6][3];
} tTrafficBound;

// Where the points of one object's (or vehicle unit's) outline lie on one route, kept between
// cycles for the autonomous drivers on that route; the marks are cleared when the object moves.
typedef struct tTrafficOPRPnt {
    int Evaluated;
    double s, t; // m
} tTrafficOPRPnt;

typedef struct tTrafficOPR {
    tTrafficOPRPnt Pnt[6];
    struct tRoadEval *RoadEval; // owned, bound to the route
    int nGSCalls;
} tTrafficOPR;

// Where an obstacle's outline lies at the cycle's start, side by side for all objects, so that a
// driver passes over the far ones without touching their records.
typedef struct tTrafficNear {
    double Ref[3]; // m, the outline's reference point
    double Radius; // m, the enclosing radius of the envelope
    int Active;    // shown (State not 0) and an obstacle (DetectMask bit 1)
} tTrafficNear;

// The ego vehicle (element 0) and its trailers as obstacles for the autonomous drivers.
typedef struct tTrafficUnit {
    double LenRef;                       // m, front axle back to the rear end of the combination (ego only)
    double Radius;                       // m
    double Width, Length, Height, xRear; // m
    tTrafficBound Bound;
    tTrafficOPR *OPR; // one per route (owned), while autonomous traffic is active
} tTrafficUnit;

// ---- autonomous driver --------------------------------------------------------------------------
struct tRoadSpeedEval;

enum { AutoDrv_nCurvCache = 201, AutoDrv_MaxSlots = 10 };

typedef struct tAutoDrv {
    // parameters
    double AxMax, AyMax, AxMin_CC, AxMin_ACC, p, Cautious, SafeStopDist, PreviewDist, DesrTGap, TauD;
    double TauV1, TauV2, vRef12;
    int ModeMask;
    double CPV_p, CPV_sBuildUp, CPV_AxMin, CPV_vMin;
    int VelLim4ObjClass;
    double LVD_AxMaxPar, LVD_vMax, LVD_Pmax, LVD_tBuildUp, LVD_PT2_t1, LVD_PT2_t2;
    double LVD_InvMass, LVD_Weight, LVD_Adhesion, LVD_DragCoef;
    struct tRoadSpeedEval *SpeedEval; // owned
    // outputs and state
    double AxTgt, DesrSpd;
    int TrgId; // traffic index, Traffic.nObjs for the ego vehicle, -1 none
    double dDist, dVel;
    int CollisionWithId;
    double VelSign_vTrg, dDist2TL;
    double CPV_vTrg, CPV_vTrgPrev, CPV_sPrev, AxCurve;
    double CurvCache_s[AutoDrv_nCurvCache], CurvCache_R[AutoDrv_nCurvCache];
    double CurvCache_sStart;
    int CurvCache_Valid;
    int PathOL_State, PathOL_Idx, PathOL_TrgId;
    double PathOL_sO, PathOL_sO2, PathOL_s2Ref, PathOL_dz, PathOL_vTrgRef;
    double LVD_AxMin, LVD_AxMax, Lag_Ax, Lag_dAx;
    double sFront, sRear, FrontPnt[3];
} tAutoDrv;

// An object that may reach a merge point with the driver (a traffic index, or Traffic.nObjs for the
// ego vehicle): its speed, its distances to the merge point and to the zone start on its own route,
// and those of its front and its rear.
typedef struct tPathOLCand {
    int Id;
    double v;
    double dO, dO2;
    double f1, f2, r1, r2;
} tPathOLCand;

// Farthest from the merge point first, by the exact distances (no two candidates compare equal
// unless they are as far).
int compare_PathOL_TrgObj_DES(const void *a, const void *b);

struct tTrafficObj;
struct tTrafficObjPriv;

int AutoDrv_New(struct tInfos *inf, int objectNo, tAutoDrv *drv, const char *prefix, int routeId, double mass);
void AutoDrv_Reset(tAutoDrv *drv, int routeId);
void AutoDrv_Delete(tAutoDrv *drv);
// Quantities below "<prefix>AutoDrv." and "<prefix>LVD."; with dummy set they point at a static record.
void AutoDrv_DeclQuants(tAutoDrv *drv, const char *prefix, int dummy);
double AutoDrv_CalcAx(tTrafficObj *obj, struct tTrafficObjPriv *priv);

typedef struct tTrafficObjPriv {
    int ObjClass;
    double zCoM;         // m
    double RoadFrame[9]; // columns: road direction, lateral, normal
    double t2Route;      // m
    int nCycUpd, CycCount, nCycleOffset, OffsetCount;
    double dtUpdFac;
    double tObj, tLastUpd, dtUpd, InvDtUpd;
    int RouteId, UsePath;
    int nGSCalls;
    struct tRoadEval *RoadEval; // owned
    double Fr12CoM, CoM2Front, CoM2Rear;
    tTrafficMotion *Motion; // owned; null for static objects
    tAutoDrv *AutoDrv;      // owned; only for objects with an "auto" maneuver
    tTrafficBound Bound;
    tTrafficOPR *OPR; // one per route (owned), obstacles of the autonomous drivers only
} tTrafficObjPriv;

// ---- route information --------------------------------------------------------------------------
typedef struct tTrafficRouteLink {
    int LinkId, Dir, Category;
    double sStart, sEnd;
} tTrafficRouteLink;

enum { PathOL_MaxOther = 20 };

typedef struct tPathOLOther {
    int RouteId;
    double sOther;
} tPathOLOther;

typedef struct tPathOLElm {
    double sBegin, sRef;
    double Friction;
    double vLimit; // m/s, -1 none
    double Slope;
    int Priority;
    int nOther;
    tPathOLOther Other[PathOL_MaxOther];
} tPathOLElm;

typedef struct tTrafficRouteInfo {
    int RouteId;
    int Closed;
    int TwiceOnLink;
    double Length;
    struct tLinMap *CurvMap_Route, *CurvMap_Path;
    int nLinks;
    tTrafficRouteLink *Links;
    int nJuncs;
    int *JuncIds;
    int nPathOL, PathOLCap;
    tPathOLElm *PathOL;
} tTrafficRouteInfo;

// ---- the module record --------------------------------------------------------------------------
typedef struct ttraffic {
    int Country; // -1 none, 0 DEU, 1 FRA, 2 GBR, 3 JPN, 4 USA
    int GCSActive;
    int StatObjOldQuants;
    int CalcGlobalSearchCalls;
    int UnderSampling;
    int Capacity;
    int nRoutes;
    double HalfDeltaT;
    tTrafficObj *Objs;
    tTrafficObjPriv *ObjsPriv;
    tTrafficRouteInfo *Routes;
    tTrafficUnit Unit[3]; // ego vehicle, first and second trailer
    tTrafficNear *Near;   // one per object (owned), while autonomous traffic is active
    struct tRoad *Road;   // of the running test run
} ttraffic;

extern ttraffic traffic;
extern int AutoDrvActive; // an object of the run drives autonomously

// The ego vehicle's and its trailers' boxes for the autonomous drivers, from the vehicle record.
void Traffic_UnitGeometry(void);

int Traffic_GetRouteInfo(struct tRoad *road);
void Traffic_DeleteRouteInfo(void);
int CheckIfRouteOnLink(int routeId, int linkId);
const tTrafficRouteLink *GetRouteLinkInfo(int routeId, int linkId);
int CheckIfRoutesOnLinkInSameDir(int routeA, int routeB, int linkId);
int CheckIfRouteOnJunc(int routeId, int juncId);
struct tRoadEval *GetHandleForAutoDrv(struct tRoad *road, int routeIndex, int onPath, int outputMask, const char *name);
int compare_PathOL_sRef_ASC(const void *a, const void *b);

// ---- motion input file --------------------------------------------------------------------------
enum { TrafficIFF_NameLen = 64, TrafficIFF_LineMax = 20000 };

typedef struct tTrafficIFFCh {
    char Name[TrafficIFF_NameLen];
    double Offset, Factor;
    double *Values; // nRows (owned)
} tTrafficIFFCh;

typedef struct ttraffic_IFF {
    int nRows;
    int nCh;
    int Capacity;
    double tEnd;
    tTrafficIFFCh *Ch;
} ttraffic_IFF;

extern ttraffic_IFF traffic_IFF;

int Traffic_IFF_New(struct tInfos *inf);
int Traffic_IFF_ChEval(double t, int ch, double *out);
void Traffic_IFF_Delete(void);

// ---- balls --------------------------------------------------------------------------------------
int Traffic_Ball_New(struct tInfos *inf, int index, tTrafficBall *ball);
void Traffic_Ball_UpdateState(tTrafficObj *obj, tTrafficObjPriv *priv, tTrafficBall *ball);
int Traffic_Ball_Calc(tTrafficObj *obj, tTrafficObjPriv *priv, double dt); // -1: the ball is lost
// The ball object's cycle: start condition, ball step, road position, rates; a lost ball is hidden.
int trafficObj_Calc_Ball(tTrafficObj *obj, tTrafficObjPriv *priv, double dt);
// Published rates from the last pose step, and the outputs in the order of the update snapshots.
void Traffic_ObjDerivatives(tTrafficObj *obj, tTrafficObjPriv *priv);
void Traffic_ObjSnapshot(const tTrafficObj *obj, double out[24]);

// ---- placement, steering and body motion --------------------------------------------------------
int trafficObj_GetPosOnRoad_CoM_XYZ(tTrafficObj *obj, tTrafficObjPriv *priv);
int trafficObj_GetPosOnRoad_CoM_ST(tTrafficObj *obj, tTrafficObjPriv *priv);
int trafficObj_CalcPosWithFreeMotion(tTrafficObj *obj, tTrafficObjPriv *priv);
int trafficObj_GetInfFromRE(tTrafficObj *obj, tTrafficObjPriv *priv, const struct tRoadRouteEvalExtResult *re);
int GetRE_nGSCalls(const struct tRoadEval *h);

typedef struct tTrafficMarker {
    double A[3];   // the object's look-ahead point
    double B[3];   // where it should be
    double Lambda; // m, look-ahead distance used
} tTrafficMarker;

// ---- objects: parameters, start placement, cycle, quantities -----------------------------------
int Traffic_ReadObjFirst(struct tInfos *inf, int i);
int TrafficObj_GetParamPost(struct tInfos *inf, struct tRoad *road, int i);
int TrafficObj_GetPosOnRoad_Start(struct tInfos *inf, tTrafficObj *obj, tTrafficObjPriv *priv);
int TrafficObj_Calc(double dt, int index);
void TrafficObj_DeclQuants(int i, int keepStatic, int toDummy);
void Traffic_DeclQuants(void);
// The global-search counters of the ego's and the trailers' route records, or a dummy for them.
void Traffic_DeclUnitQuants(int toDummy);
int Traffic_CreateAnimMsg(void);
void Traffic_CalcBound(tTrafficBound *b, double x0, double length, double width, const double p[3], const double M[9]);
// The geographic position of the object's reference point, while the geographic output is on.
void Traffic_ObjGCS(tTrafficObj *obj);
// Angles (roll, pitch, yaw) of a row-major rotation matrix.
void Traffic_MatAngles(const double M[9], double r[3]);

int trafficObj_Calc_DSTSteerAng(double v, tTrafficObjPriv *priv, const tTrafficMarker *marker);
void trafficObj_Calc_BodyMotion(tTrafficObj *obj, tTrafficObjPriv *priv);
// Rz(rz) Ry(ry) Rx(rx), row-major; the second form from the angles' cosines and sines.
void Traffic_RotMat(double mat[9], double rx, double ry, double rz);
void Traffic_RotMatCS(double mat[9], const double c[3], const double s[3]);

#ifdef __cplusplus
}
#endif
