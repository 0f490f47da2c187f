// Sensors.cpp — the ultrasonic raw-signal messages in their least form: accepted and not used.
#include "Sensors.h"

extern "C" {

int USonicRSI_ZafMsg_Eval(const char *, int, int)
{
    return 0;
}

} // extern "C"
