// ADASRP.h — the UDP bridge to an external ADAS platform: started with the test run, receiving
// and sending once a cycle, stopped at its end.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

int  ADASRP_StartClient(void);                   // nonzero: failure
void ADASRP_Receive(void);
void ADASRP_Send(void);
void ADASRP_CheckReady(void);
void ADASRP_StopClient(void);

#ifdef __cplusplus
}
#endif
