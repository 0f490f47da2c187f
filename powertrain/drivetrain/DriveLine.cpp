// DriveLine.cpp — the driveline slot's reset of its record and outside torques inside PowerTrain.
#include "PowerTrain.h"

extern "C" void DriveLine_InitDefault(void)
{
    PowerTrain.DriveLine_IF = tPTDriveLine_IF{};
    for (double &t : PowerTrain.Trq_ext)
        t = 0;
}
