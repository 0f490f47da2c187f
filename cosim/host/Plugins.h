// Plugins.h — generic plug-ins attached before and after the direct-variable-access write points
// of the cycle, and the UDP bridge to an external ADAS platform.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

int  Plugins_Init(void);
void Plugins_Cleanup(void);
int  Plugins_New(void);                          // negative: failure
void Plugins_CalcBefore(int point, double dt);
void Plugins_CalcAfter(int point, double dt);

int  ADASRP_StartClient(void);                   // nonzero: failure
void ADASRP_Receive(void);
void ADASRP_Send(void);
void ADASRP_CheckReady(void);
void ADASRP_StopClient(void);

#ifdef __cplusplus
}
#endif
