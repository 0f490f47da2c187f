// ADASRP.cpp — the ADAS bridge in its least form: no bridge is opened, so every call passes
// straight through.
#include "ADASRP.h"

extern "C" {

int  ADASRP_StartClient(void) { return 0; }
void ADASRP_Receive(void) {}
void ADASRP_Send(void) {}
void ADASRP_CheckReady(void) {}
void ADASRP_StopClient(void) {}

} // extern "C"
