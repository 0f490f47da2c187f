// Car.cpp — the built-in car model in its least form: it accepts every vehicle and leaves the
// vehicle record at rest; the body, its equations and its components come with their modules.
#include "Car.h"

#include "InfoUtils.h"

extern "C" {

int Car_Init(void)
{
    return 0;
}

int Car_DeclQuants(void)
{
    return 0;
}

void Car_Param_SetDummy(tInfos *vehicleInf)
{
    if (vehicleInf != nullptr)
        InfoSetStr(vehicleInf, "FileIdent", "Velmotra-Car 1");
}

int Car_New(tInfos *)
{
    return 0;
}

int Car_SoftNew(tInfos *)
{
    return 0;
}

int Car_Calc(double)
{
    return 0;
}

int Car_StaticCond_Calc(void)
{
    return 0;
}

void Car_Snapshot_Take(void)
{
}

int Car_Snapshot_Export2Inf(void)
{
    return 0;
}

void Car_ModelCheck_BeforePre(tInfos *)
{
}

void Car_ModelCheck_AfterPre(tInfos *)
{
}

void Car_SoftDelete(void)
{
}

void Car_Delete(void)
{
}

void Car_Cleanup(void)
{
}

} // extern "C"
