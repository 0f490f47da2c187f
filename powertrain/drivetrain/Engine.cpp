// Engine.cpp — the engine slot's reset of its records inside PowerTrain.
#include "PowerTrain.h"

extern "C" void Engine_InitDefault(void)
{
    PowerTrain.Engine_IF = tPTEngine_IF{};
    PowerTrain.Trq_Ext2E = 0;
    PowerTrain.FuelFlow_ext = 0;
    PowerTrain.FuelLevel = 0;
}
