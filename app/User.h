// User.h — the hook functions through which user code compiled into the program takes part in
// every phase of the program and of a test run, and the user layer's exported records. The
// program ships default versions (User.cpp, and User_Register in UserRegister.cpp); a user replaces
// those files.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tUser {
    int64_t Data; // for the user's own use
} tUser;

extern tUser User;
extern double UserOut[10];                 // quantities "UserOut_00" to "UserOut_09"
extern int UserCalcCalledByAppTestRunCalc; // 1 while the model step calls User_Calc

int User_Init_First(void);
void User_PrintUsage(const char *program);
char **User_ScanCmdLine(int argc, char **argv); // null: wrong command line
int User_Init(void);                            // negative: start-up fails
int User_Register(void);
int User_DeclQuants(void);
int User_Param_Add(void);
int User_Param_Get(void);                     // negative: reading failed
int User_TestRun_Start_atBegin(void);         // negative: start fails
int User_TestRun_Start_atEnd(void);           // negative: start fails
int User_TestRun_Start_Plugins_atEnd(void);   // after the plug-ins: the OSI output's set-up
int User_TestRun_Start_StaticCond_Calc(void); // negative: start fails
int User_TestRun_Start_Finalize(void);        // negative: the run goes to End
int User_TestRun_RampUp(double dt);           // nonzero: ramp-up finished
void User_In(unsigned cycleNo);
int User_DrivMan_Calc(double dt); // negative: model step fails
int User_Traffic_Calc(double dt);
int User_VehicleControl_Calc(double dt);
int User_Brake_Calc(double dt);
int User_Calc(double dt);
int User_Check_IsIdle(int isIdle); // nonzero: the vehicle counts as idle
void User_Out(unsigned cycleNo);
int User_ZafMsg_Eval(int channel, char *msg, int len, int client); // >= 0: taken
void User_ZafMsg_Send(unsigned long long count, double time);
int User_TestRun_End_First(void);
int User_TestRun_End(void);
int User_ShutDown(int forced); // 1: agreed
int User_End(void);
void User_Cleanup(void);

#ifdef __cplusplus
}
#endif
