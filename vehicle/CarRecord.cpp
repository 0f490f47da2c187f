// CarRecord.cpp — storage of the car model's global records and of the power-flow records. They
// live with the vehicle shell, below the suspension framework, the powertrain and the car model
// that work on them.
#include "CarRecord.h"

#include "PowerFlowRecord.h"

tCar Car;
tcar car;

int Vehicle_nAxle = 0;
unsigned VehicleModelId = 0;
tVhclHooks VH;
int PowerCalcOn = 1;
double PowerDelta[PwrD_Count];
double PowerStore[PwrSL_Count];
double PowerLoss[PwrSL_Count];
