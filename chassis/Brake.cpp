// Brake.cpp — the brake in its least form: it keeps the demands the core hands over and produces
// no torque yet; brake kinds and hydraulic systems come with their module.
#include "Brake.h"

#include "DataDict.h"

tBrake Brake;

extern "C" {

int Brake_Init(void)
{
    Brake = tBrake{};
    return 0;
}

int Brake_DeclQuants(void)
{
    tDDefPrefix *p = DDefaultCreate("Brake.");
    DDefDouble(p, "Pedal", "", &Brake.Pedal, DVA_None);
    DDefDouble(p, "Park", "", &Brake.Park, DVA_None);
    DDefaultDelete(p);
    return 0;
}

int Brake_New(tInfos *)
{
    return 0;
}

int Brake_Calc(double)
{
    return 0;
}

int Brake_CalcPost(double)
{
    return 0;
}

void Brake_ModelCheck_BeforePre(tInfos *)
{
}

void Brake_Delete(void)
{
}

void Brake_Cleanup(void)
{
}

} // extern "C"
