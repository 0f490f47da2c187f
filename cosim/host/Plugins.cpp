// Plugins.cpp — plug-ins in their least form: no plug-in is configured, so every point of the cycle
// passes straight through.
#include "Plugins.h"

extern "C" {

int  Plugins_Init(void) { return 0; }
void Plugins_Cleanup(void) {}
int  Plugins_New(void) { return 0; }
void Plugins_CalcBefore(int, double) {}
void Plugins_CalcAfter(int, double) {}

} // extern "C"
