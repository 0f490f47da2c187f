// ExtInp.h — replay of measured external inputs from files during the state Simulate.
#pragma once

#include "ExtInpRecord.h"

#ifdef __cplusplus
extern "C" {
#endif

int  ExtInp_Init(void);
void ExtInp_Cleanup(void);
int  ExtInp_File_New(void);                                  // negative: failure
void ExtInp_File_Calc2(int mode, double time, double sRoad);
void ExtInp_File_Delete(void);

#ifdef __cplusplus
}
#endif
