// CarSPMM.h — the suspension-parameter rig of the model checks: the car stands with each tire on a
// plate, the rig drives the body's height, roll and pitch and pushes the contact patches.
#ifndef VQ_CAR_CARSPMM_H
#define VQ_CAR_CARSPMM_H

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;

// What a test prescribes at the contact patches, in each tire's contact frame; a component whose
// flag is 0 is left as the tire computed it. Wheels FL, FR, RL, RR.
typedef struct tSPMMDemand {
    int FxOn, FyOn, MxOn, MyOn, MzOn;
    struct {
        double Fx, Fy, Mx, My, Mz;
    } W[4];
} tSPMMDemand;

// One rig step of 0.001 s with the demand.
void Vehicle_SPMM_Calc(const tSPMMDemand *demand);

// The rig's model check: 0 not asked ("SPMM.DoIt" not 1) or done, -1 refused or failed, 1 stopped
// because the simulation state changed.
int Calc_ModelCheck_SPMM(struct tInfos *inf);

#ifdef __cplusplus
}
#endif

#endif
