// User.cpp — the default user layer: every User_ hook the core calls, mostly empty, plus the
// command-line options of the user layer, the OSI sensor-data wiring and the default idle check.
// A user replaces this file with one that keeps the same functions.
#include "App.h"

#include "DataDict.h"
#include "FMU.h"
#include "Log.h"
#include "OSI.h"
#include "UserTraffic.h"
#include "Vehicle.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

tUser User;
double UserOut[10];
int UserCalcCalledByAppTestRunCalc = 0;

extern "C" {

int User_Init_First(void)
{
    memset(&User, 0, sizeof User);
    memset(UserOut, 0, sizeof UserOut);
    return 0;
}

void User_PrintUsage(const char *program)
{
    LogUsage("\n");
    LogUsage("Usage: %s [options] [testrun]\n", program != nullptr ? program : "");
    LogUsage("Options:\n");
    LogUsage(" -io <name>       select the I/O configuration <name>\n");
    LogUsage(" -h, -help        print this text\n");
}

char **User_ScanCmdLine(int argc, char **argv)
{
    IO_SelectDefault("none");
    int i = 1;
    for (; i < argc && argv[i] != nullptr; i++) {
        const char *a = argv[i];
        if (a[0] != '-')
            break;
        // "-io" without a name is no option this hook knows.
        if (strcmp(a, "-io") == 0 && i + 1 < argc && argv[i + 1] != nullptr) {
            if (IO_Select(argv[++i]) != 0)
                return nullptr;
        } else if (strcmp(a, "-h") == 0 || strcmp(a, "-help") == 0 || strcmp(a, "--help") == 0) {
            User_PrintUsage(argv[0]);
            SimCore_PrintUsage(argv[0]);
        } else {
            LogErrF(EC_General, "Unknown option '%s'", a);
            return nullptr;
        }
    }
    // The walk ends at the test run's name; the core took its own options wherever they stood, and
    // one of ours left behind the name is not read, which the user is told.
    std::string behind;
    for (int k = i + 1; k < argc && argv[k] != nullptr; k++)
        if (argv[k][0] == '-')
            behind += std::string(behind.empty() ? "'" : ", '") + argv[k] + "'";
    if (!behind.empty())
        LogWarnF(EC_General, "Options after the test run's name '%s' are not read: %.200s (options go before it)",
                 argv[i], behind.c_str());
    if (IO_CountSelected() > 1) {
        LogErrF(EC_Init, "Selection of more than one I/O configuration not allowed");
        return nullptr;
    }
    return argv + (i < argc ? i : argc);
}

int User_Init(void)
{
    FMU_Register_OSMP_Input(CreateSensorData, ReleaseSensorData, "VQ_SensorData");
    return 0;
}

int User_DeclQuants(void)
{
    char name[24];
    for (int i = 0; i < 10; i++) {
        snprintf(name, sizeof name, "UserOut_%02d", i);
        DDefMeaning("free output for user code and direct variable access");
        DDefDouble(nullptr, name, "", &UserOut[i], DVA_IO_In);
    }
    return 0;
}

int User_Param_Add(void)
{
    return 0;
}

int User_Param_Get(void)
{
    return SimCore.SimParam == nullptr ? -4 : 0;
}

int User_TestRun_Start_atBegin(void)
{
    if (UserTraffic_New(SimCore.TestRun) < 0)
        return -1;
    memset(UserOut, 0, sizeof UserOut);
    return 0;
}

int User_TestRun_Start_atEnd(void)
{
    UserTraffic_CheckRefs();
    return 0;
}

int User_TestRun_Start_Plugins_atEnd(void)
{
    // Only a run whose sensor-model FMU takes the sensor data needs the OSI set-up: its messages
    // (the "OSI" inertial sensor, the traffic's class keys) would end every other run. The FMUs
    // are wired when the plug-ins are made, so this follows them.
    if (FMU_OSMP_InputConnected("VQ_SensorData"))
        Init_OSI();
    return 0;
}

int User_TestRun_Start_StaticCond_Calc(void)
{
    return 0;
}

int User_TestRun_Start_Finalize(void)
{
    return 0;
}

int User_TestRun_RampUp(double)
{
    return 1;
}

void User_In(unsigned) {}

int User_DrivMan_Calc(double)
{
    return 0;
}

int User_Traffic_Calc(double)
{
    return UserTraffic_Calc();
}

int User_VehicleControl_Calc(double)
{
    return 0;
}

int User_Brake_Calc(double)
{
    return 0;
}

int User_Calc(double)
{
    return 0;
}

// Idle: standing (0.5 km/h at most, rolling back passes), wheels not turning, steering wheel
// within one degree of centre.
int User_Check_IsIdle(int isIdle)
{
    const double vIdle = 0.1388888888888889; // 0.5 km/h
    const double angIdle = 0.017453292;      // 1 degree
    if (Vehicle.v > vIdle)
        return 0;
    for (const tVhclWheel *w : {&Vehicle.FL, &Vehicle.FR, &Vehicle.RL, &Vehicle.RR})
        if (std::fabs(w->vBelt) > vIdle)
            return 0;
    if (Vehicle.Steer.Ang < -angIdle || Vehicle.Steer.Ang > angIdle)
        return 0;
    return isIdle;
}

void User_Out(unsigned) {}

int User_ZafMsg_Eval(int channel, char *, int, int)
{
    return channel == 6 ? 1 : -1; // calibration protocols are not the core's business
}

void User_ZafMsg_Send(unsigned long long, double) {}

int User_TestRun_End_First(void)
{
    return 0;
}

int User_TestRun_End(void)
{
    Delete_OSI();
    return 0;
}

int User_ShutDown(int)
{
    return 1;
}

int User_End(void)
{
    UserTraffic_Delete();
    return 0;
}

void User_Cleanup(void) {}

} // extern "C"
