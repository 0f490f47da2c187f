// Plugins.h — generic plug-ins attached before and after the direct-variable-access write points
// of the cycle.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

int Plugins_Init(void);
void Plugins_Cleanup(void);
int Plugins_New(void); // negative: failure
void Plugins_CalcBefore(int point, double dt);
void Plugins_CalcAfter(int point, double dt);

#ifdef __cplusplus
}
#endif
