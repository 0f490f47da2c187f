// GearBox.cpp — the gearbox slot's reset of its record and outside terms inside PowerTrain.
#include "PowerTrain.h"

extern "C" void GearBox_InitDefault(void)
{
    PowerTrain.GearBox_IF = tPTGearBox_IF{};
    PowerTrain.Trq_Ext2GB_In = PowerTrain.Trq_Ext2GB_Out = 0;
    PowerTrain.Inert_ExtIn = PowerTrain.Inert_ExtOut = 0;
    PowerTrain.i_Ext = 0;
    PowerTrain.GearBox_IF.i = 1;
}
