// Clutch.cpp — the clutch slot's reset of its record inside PowerTrain.
#include "PowerTrain.h"

extern "C" void Clutch_InitDefault(void)
{
    PowerTrain.Clutch_IF = tPTClutch_IF{};
}
