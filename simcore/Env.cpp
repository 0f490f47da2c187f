// Env.cpp — the environment in its least form: a run gets an empty road handle and standard
// ambient conditions; the road files, start position, weather and wind come with the full model.
#include "Env.h"

#include "DataDict.h"
#include "Road.h"

tEnvironment Env;

namespace {

void standardAir()
{
    Env.Temperature = 293.15;
    Env.AirDensity = 1.205;
    Env.AirPressure = 1.013;
}

} // namespace

extern "C" {

int Env_Init(void)
{
    Env = tEnvironment{};
    Env.RouteId = -1;
    standardAir();
    return 0;
}

int Env_DeclQuants(void)
{
    tDDefPrefix *p = DDefaultCreate("Env.");
    DDefDouble(p, "Temperature", "K", &Env.Temperature, DVA_IO_In);
    DDefDouble(p, "AirDensity", "kg/m^3", &Env.AirDensity, DVA_IO_In);
    DDefDouble(p, "AirPressure", "bar", &Env.AirPressure, DVA_IO_In);
    DDefaultDelete(p);
    return 0;
}

int Env_New(void)
{
    Env_Delete();
    Env.Road = RoadNew();
    standardAir();
    return Env.Road != nullptr ? 0 : -1;
}

int Env_Calc(double)
{
    return 0;
}

void Env_Delete(void)
{
    if (Env.Road != nullptr)
        RoadDelete(Env.Road);
    Env.Road = nullptr;
}

void Env_Cleanup(void)
{
    Env_Delete();
}

int GetStartPos(const char *, double pos[3], double ex[3], double ey[3], double ez[3], double sOffset,
                double tOffset)
{
    // No road geometry yet: a flat road along +x from the origin, so a rig-like run can start.
    const double start[3] = {sOffset, tOffset, 0.0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    double *outs[] = {pos, ex, ey, ez};
    const double *values[] = {start, x, y, z};
    for (int k = 0; k < 4; k++)
        if (outs[k] != nullptr)
            for (int i = 0; i < 3; i++)
                outs[k][i] = values[k][i];
    return 0;
}

double CorrectStartPos_Route(const char *, double, double)
{
    return 0.0;   // the vehicle starts on no route yet
}

} // extern "C"
