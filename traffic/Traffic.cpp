// Traffic.cpp — traffic objects and traffic lights in their least form: a run has no traffic yet.
#include "Traffic.h"

tTraffic Traffic;

extern "C" {

int Traffic_Init(void)
{
    Traffic = tTraffic{};
    return 0;
}

int Traffic_New(tInfos *, tRoad *)
{
    Traffic.nObjs = 0;
    return 0;
}

int Traffic_Calc(double)
{
    return 0;
}

void Traffic_Delete(void)
{
    Traffic.nObjs = 0;
}

void Traffic_Cleanup(void)
{
}

int TrfLight_Init(void)
{
    return 0;
}

int TrfLight_DeclQuants(void)
{
    return 0;
}

int TrfLight_New(void)
{
    return 0;
}

int TrfLight_Calc(double)
{
    return 0;
}

void TrfLight_Delete(void)
{
}

void TrfLight_Cleanup(void)
{
}

} // extern "C"
