// DynOSRate.h — adaptive oversampling rate of stiff sub-models: raised at once when a watched
// value oscillates, lowered by one step after a number of calm cycles.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;

typedef struct tDynOSRate {
    int Active;
    int OSRate;
    int OSRateMin; // at least 3; raised together with the rate after an oscillation
    int OSRateMax;
    int StabCount;    // calm cycles counted
    int StabCountReq; // calm cycles before lowering
    int nValues;      // watched values
    int *OscCount;    // per watched value
    double *Prev;     // per watched value
} tDynOSRate;

// The most substeps per cycle a rate may reach: 1000 of a 1 ms cycle run at 1 MHz.
enum { DynOSRate_MaxRate = 1000 };

// Keys "<prefix>DynOSRate.Active", ".OSRateInit", ".OSRateMin", ".OSRateMax", ".StabCountReq". A
// rate key beyond DynOSRate_MaxRate is refused (an error naming the key and the file) and taken
// as DynOSRate_MaxRate.
void DynOSRate_New(struct tInfos *inf, const char *prefix, tDynOSRate *osr, int activeDefault, int nValues,
                   int rateDefault);
void DynOSRate_Reset(tDynOSRate *osr);
void DynOSRate_Delete(tDynOSRate *osr);
int DynOSRate_DetectOsc(tDynOSRate *osr, const double *values); // 1 some value oscillates
int DynOSRate_AdaptOSRate(tDynOSRate *osr);                     // 0

#ifdef __cplusplus
}
#endif
