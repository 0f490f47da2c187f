// DynOSRate.cpp — adaptive oversampling rate: counts sign changes with growing magnitude of each
// watched value; two in a row raise the rate (and its floor), calm cycles lower it again.
#include "DynOSRate.h"

#include "InfoUtils.h"
#include "Log.h"
#include "ParamGet.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool oscillating(const tDynOSRate *o)
{
    for (int i = 0; i < o->nValues; i++)
        if (o->OscCount[i] >= 2)
            return true;
    return false;
}

// A rate key of the file: at most DynOSRate_MaxRate substeps per cycle, else an error and the bound
// (a rate of 10^9 would hold the start in its search for good).
int boundedRate(tInfos *inf, const std::string &key, int def)
{
    const int v = iGetIntOpt(inf, key.c_str(), def);
    if (v <= DynOSRate_MaxRate)
        return v;
    const char *file = InfoGetFilename(inf);
    LogErrF(EC_Init, "'%s' = %d must be at most %d substeps per cycle, file '%s'", key.c_str(), v, DynOSRate_MaxRate,
            file != nullptr ? file : "");
    return DynOSRate_MaxRate;
}

} // namespace

extern "C" {

void DynOSRate_New(tInfos *inf, const char *prefix, tDynOSRate *o, int activeDefault, int nValues, int rateDefault)
{
    memset(o, 0, sizeof *o);
    const std::string p = std::string(prefix != nullptr ? prefix : "") + "DynOSRate.";
    o->Active = iGetIntOpt(inf, (p + "Active").c_str(), activeDefault);
    if (!o->Active) {
        o->OSRate = rateDefault;
        return;
    }
    o->OSRate = boundedRate(inf, p + "OSRateInit", rateDefault);
    o->OSRateMin = std::max(3, boundedRate(inf, p + "OSRateMin", 3));
    o->OSRateMax = boundedRate(inf, p + "OSRateMax", 100);
    o->StabCountReq = iGetIntOpt(inf, (p + "StabCountReq").c_str(), 5);
    o->nValues = std::max(0, nValues);
    if (o->nValues > 0) {
        o->OscCount = static_cast<int *>(calloc((size_t)o->nValues, sizeof(int)));
        o->Prev = static_cast<double *>(calloc((size_t)o->nValues, sizeof(double)));
        if (o->OscCount == nullptr || o->Prev == nullptr)
            DynOSRate_Delete(o);
    }
}

void DynOSRate_Reset(tDynOSRate *o)
{
    if (o->nValues > 0) {
        memset(o->OscCount, 0, sizeof(int) * (size_t)o->nValues);
        memset(o->Prev, 0, sizeof(double) * (size_t)o->nValues);
    }
    o->StabCount = 0;
}

void DynOSRate_Delete(tDynOSRate *o)
{
    free(o->OscCount);
    free(o->Prev);
    o->OscCount = nullptr;
    o->Prev = nullptr;
    o->nValues = 0;
}

int DynOSRate_DetectOsc(tDynOSRate *o, const double *values)
{
    if (!o->Active || o->nValues <= 0 || values == nullptr)
        return 0;
    for (int i = 0; i < o->nValues; i++) {
        const double p = o->Prev[i], x = values[i];
        if (p != 0 && x / p < -1 && std::fabs(x) > 1)
            o->OscCount[i]++;
        else
            o->OscCount[i] = 0;
        o->Prev[i] = x;
    }
    return oscillating(o) ? 1 : 0;
}

int DynOSRate_AdaptOSRate(tDynOSRate *o)
{
    if (!o->Active)
        return 0;
    if (o->nValues > 0 && oscillating(o)) {
        o->OSRateMin = std::min(o->OSRateMax, o->OSRate + 1);
        o->OSRate = std::min(o->OSRateMax, o->OSRate + 2);
        DynOSRate_Reset(o);
    } else {
        o->StabCount++;
    }
    if (o->StabCount > o->StabCountReq) {
        o->OSRate = std::max(o->OSRateMin, o->OSRate - 1);
        DynOSRate_Reset(o);
    }
    return 0;
}

} // extern "C"
