// CarRecord.cpp — storage of the car model's global records. They live with the vehicle shell, below
// the suspension framework and the car model that both work on them.
#include "CarRecord.h"

#include "Car.h"

tCar Car;
tcar car;

int Vehicle_nAxle = 0;
unsigned VehicleModelId = 0;
tVhclHooks VH;
int PowerCalcOn = 1;
double PowerDelta[PwrD_Count];
double PowerStore[PwrSL_Count];
double PowerLoss[PwrSL_Count];
