// PTGTSuite.h — the powertrain kind "GT_SUITE": the whole powertrain handed to a model of the
// outside 1D-simulation product (GTLib.h), through its co-simulation link or, with "GT.RT.active",
// its real-time library, loaded at run time; one instance per test run. Inputs and outputs from
// number 101 on are free channels the model names, quantities "GT.Input.<n>.<name>" and
// "GT.Output.<n>.<name>".
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;
struct tPowerTrain_CfgIF;
struct tPowerTrain_IF;

int PowerTrain_Register_GT(void);
void *GTPowerTrain_New(struct tInfos *inf, struct tPowerTrain_CfgIF *cfg, const char *kindKey);
int GTPowerTrain_Calc(void *inst, struct tPowerTrain_IF *IF, double dt); // 0, -1 when the model's step failed
void GTPowerTrain_Delete(void *inst);
void GTPowerTrain_DeclQuants(void *inst);

#ifdef __cplusplus
}
#endif
