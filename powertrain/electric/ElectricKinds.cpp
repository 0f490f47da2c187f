// ElectricKinds.cpp — registration of the built-in electric kinds of the powertrain.
#include "Battery.h"
#include "PowerTrain.h"

extern "C" void PowerTrain_Register_ElectricComponents(void)
{
    Motor_Register_Starter();
    Motor_Register_Mapping();
    MotorCU_Register_Basic();
    Battery_Register_Chen();
    PowerSupply_Register_LV();
    PowerSupply_Register_LV_HV1();
    PowerSupply_Register_LV_HV1_HV2();
    BatteryCU_Register_LV();
    BatteryCU_Register_LV_HV1();
}
