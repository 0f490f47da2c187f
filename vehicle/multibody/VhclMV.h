// VhclMV.h — the body variants of the car's equations of motion, each reached through four entry
// points: kinematics, dynamics (A * qpp = B formed, solved and stored), the rotation of Fr1 from
// its angles alone, and the print of the last linear system. Every variant is a table for the
// multibody evaluator; the car model picks one per vehicle. A variant's _MV_New builds and checks
// its table once and gives 0, or -1 after logging what is wrong with it.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

int Vhcl_Car_MV_New(void);
void Vhcl_Car_MV_Kin_Calc(void);
void Vhcl_Car_MV_Dyn_Calc(void);
void Vhcl_Car_MV_Fr1_Tr2Fr0_Calc(void);
void Vhcl_Car_Log_AnB(const char *title);

int Vhcl_CarEng_MV_New(void);
void Vhcl_CarEng_MV_Kin_Calc(void);
void Vhcl_CarEng_MV_Dyn_Calc(void);
void Vhcl_CarEng_MV_Fr1_Tr2Fr0_Calc(void);
void Vhcl_CarEng_Log_AnB(const char *title);

int Vhcl_CarCab_MV_New(void);
void Vhcl_CarCab_MV_Kin_Calc(void);
void Vhcl_CarCab_MV_Dyn_Calc(void);
void Vhcl_CarCab_MV_Fr1_Tr2Fr0_Calc(void);
void Vhcl_CarCab_Log_AnB(const char *title);

int Vhcl_CarFlex_MV_New(void);
void Vhcl_CarFlex_MV_Kin_Calc(void);
void Vhcl_CarFlex_MV_Dyn_Calc(void);
void Vhcl_CarFlex_MV_Fr1_Tr2Fr0_Calc(void);
void Vhcl_CarFlex_Log_AnB(const char *title);

int Vhcl_CarFlexEng_MV_New(void);
void Vhcl_CarFlexEng_MV_Kin_Calc(void);
void Vhcl_CarFlexEng_MV_Dyn_Calc(void);
void Vhcl_CarFlexEng_MV_Fr1_Tr2Fr0_Calc(void);
void Vhcl_CarFlexEng_Log_AnB(const char *title);

int Vhcl_CarFlexCab_MV_New(void);
void Vhcl_CarFlexCab_MV_Kin_Calc(void);
void Vhcl_CarFlexCab_MV_Dyn_Calc(void);
void Vhcl_CarFlexCab_MV_Fr1_Tr2Fr0_Calc(void);
void Vhcl_CarFlexCab_Log_AnB(const char *title);

/* The three- and four-axle bodies, rigid and flexible, with cab and platform rows always. */
int Vhcl_Car3Axle_MV_New(void);
void Vhcl_Car3Axle_MV_Kin_Calc(void);
void Vhcl_Car3Axle_MV_Dyn_Calc(void);
void Vhcl_Car3Axle_MV_Fr1_Tr2Fr0_Calc(void);
void Vhcl_Car3Axle_Log_AnB(const char *title);

int Vhcl_Car3AxleFlex_MV_New(void);
void Vhcl_Car3AxleFlex_MV_Kin_Calc(void);
void Vhcl_Car3AxleFlex_MV_Dyn_Calc(void);
void Vhcl_Car3AxleFlex_MV_Fr1_Tr2Fr0_Calc(void);
void Vhcl_Car3AxleFlex_Log_AnB(const char *title);

int Vhcl_Car4Axle_MV_New(void);
void Vhcl_Car4Axle_MV_Kin_Calc(void);
void Vhcl_Car4Axle_MV_Dyn_Calc(void);
void Vhcl_Car4Axle_MV_Fr1_Tr2Fr0_Calc(void);
void Vhcl_Car4Axle_Log_AnB(const char *title);

int Vhcl_Car4AxleFlex_MV_New(void);
void Vhcl_Car4AxleFlex_MV_Kin_Calc(void);
void Vhcl_Car4AxleFlex_MV_Dyn_Calc(void);
void Vhcl_Car4AxleFlex_MV_Fr1_Tr2Fr0_Calc(void);
void Vhcl_Car4AxleFlex_Log_AnB(const char *title);

/* The suspension-parameter rig's reduced equations: the body moves as the rig drives it, the
   coordinates are the four wheel travels (CarSPMM) and the mounted engine's five (CarEngSPMM). */
void Vhcl_CarSPMM_MV_Kin_Calc(void);
void Vhcl_CarSPMM_MV_Dyn_Calc(void);
void Vhcl_CarSPMM_MV_Fr1_Tr2Fr0_Calc(void);
void Vhcl_CarSPMM_Log_AnB(const char *title);

void Vhcl_CarEngSPMM_MV_Kin_Calc(void);
void Vhcl_CarEngSPMM_MV_Dyn_Calc(void);
void Vhcl_CarEngSPMM_MV_Fr1_Tr2Fr0_Calc(void);
void Vhcl_CarEngSPMM_Log_AnB(const char *title);

#ifdef __cplusplus
}
#endif
