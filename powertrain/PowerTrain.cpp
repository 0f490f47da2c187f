// PowerTrain.cpp — the powertrain frame in its first form: no components yet, but the step runs
// the powertrain control, which applies the direct-variable-access writes of point "PTC", so
// quantities declared with that write point behave as in a full powertrain.
#include "PowerTrain.h"

#include "DataDict.h"

extern "C" {

void PowerTrain_Init(void) {}
int PowerTrain_DeclQuants(void) { return 0; }
int PowerTrain_New(tInfos *) { return 0; }
int PowerTrain_Reduced_New(tInfos *) { return 0; }
int PowerTrain_ModelCheck_BeforePre(tInfos *) { return 0; }

int PTControl_Calc(double)
{
    DVA_HandleWriteAccess(DVA_PTC);
    return 0;
}

int PowerTrain_Calc(double dt) { return PTControl_Calc(dt); }
int PowerTrain_CalcPost(double) { return 0; }
int PowerFlow_Calc(void) { return 0; }
void PowerTrain_Delete(void) {}
void PowerTrain_Cleanup(void) {}

} // extern "C"
