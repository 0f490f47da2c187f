// GenLongCtrl.h — the longitudinal vehicle-control kinds: "GenLongCtrl", emergency braking with a
// forward collision warning, and "AccelCtrl", which makes the vehicle follow a desired
// acceleration (from the built-in adaptive cruise control, from user code, or written from outside).
// Both turn the desired acceleration into gas and brake with one saturated PI law.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;

typedef void (*tDesrAccelFunc)(void);

typedef struct tAccelCtrl {
    char ACC_IsActive; // "AccelCtrl.ACC.IsActive"
    int RefObjSensorIdx;
    double DesiredSpd;    // m/s
    double DesiredDist;   // m
    double DesiredTGap;   // s
    double ACC_DesiredAx; // m/s^2, the ACC function's result
    struct {
        double kd, kv;
    } DistCtrl;
    struct {
        double kv;
    } SpdCtrl;
    double AxMin, AxMax;   // m/s^2
    double DistMin;        // m
    double Time2Collision; // s
    double BrakeThreshold;
    double DesiredAx; // m/s^2 the PI law follows; 0: no control
    double p_gain, i_gain;
    tDesrAccelFunc DesrAccelFunc; // none for "DVA"
} tAccelCtrl;

extern tAccelCtrl AccelCtrl;

void VC_Register_GenLongCtrl(void);
void *GenLongCtrl_New(struct tInfos *inf, const char *kindKey); // null after a logged error
int GenLongCtrl_Calc(void *instance, double dt);                // 0
void GenLongCtrl_Delete(void *instance);
void GenLongCtrl_DeclQuants(void *instance);

void VC_Register_AccelCtrl(void);
void *AccelCtrl_New(struct tInfos *inf, const char *kindKey); // &AccelCtrl, null on failure
int AccelCtrl_Calc(void *instance, double dt);                // 0
void AccelCtrl_DeclQuants(void *instance);
// The user's desired-acceleration function, chosen by "AccelCtrl.DesrAccelFunc = User".
void Set_UserDesrAccelFunc(tDesrAccelFunc func);
void DesrAccelFunc_ACC(void);

#ifdef __cplusplus
}
#endif
