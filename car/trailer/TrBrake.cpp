// TrBrake.cpp — the trailer brakes in their least form: no brake kind exists yet, so the brake
// records only hold the demands and the trailers brake no wheel.
#include "Trailer.h"

tTrBrake TrBrake;
tTrBrake TrBrake2;

extern "C" {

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
