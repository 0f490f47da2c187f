// Trailer.cpp — trailers and trailer brakes in their least form: no trailer model exists yet, so
// every run is without trailer and the brake records only hold the demands.
#include "Trailer.h"

tTrBrake TrBrake;
tTrBrake TrBrake2;

extern "C" {

int Trailer_Init(void) { return 0; }
int Trailer_DeclQuants(void) { return 0; }
int Trailer_New(void) { return 0; }
int Trailer_SoftNew(void) { return 0; }
int Trailer_Calc(double) { return 0; }
int Trailer_StaticCond_Calc(void) { return 0; }
int CarAndTrailer_StaticCond_Calc(void) { return 0; }
void Trailer_ModelCheck_BeforePre(tInfos *) {}
void Trailer_ModelCheck_AfterPre(tInfos *) {}
void Trailer_SoftDelete(void) {}
void Trailer_Delete(void) {}
void Trailer_Cleanup(void) {}

int TrBrake_Init(void)
{
    TrBrake = tTrBrake{};
    TrBrake2 = tTrBrake{};
    return 0;
}
int TrBrake_DeclQuants(void) { return 0; }
int TrBrake_New(void) { return 0; }
int TrBrake_Calc(double) { return 0; }
void TrBrake_Delete(void) {}
void TrBrake_Cleanup(void) {}

} // extern "C"
