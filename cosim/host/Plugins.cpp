// Plugins.cpp — plug-ins and the ADAS bridge in their least form: no plug-in is configured and no
// bridge is opened, so every point of the cycle passes straight through.
#include "Plugins.h"

extern "C" {

int  Plugins_Init(void) { return 0; }
void Plugins_Cleanup(void) {}
int  Plugins_New(void) { return 0; }
void Plugins_CalcBefore(int, double) {}
void Plugins_CalcAfter(int, double) {}

int  ADASRP_StartClient(void) { return 0; }
void ADASRP_Receive(void) {}
void ADASRP_Send(void) {}
void ADASRP_CheckReady(void) {}
void ADASRP_StopClient(void) {}

} // extern "C"
