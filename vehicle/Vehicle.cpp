// Vehicle.cpp — the global vehicle record; the vehicle models that fill it are built later.
#include "Vehicle.h"

tVehicle Vehicle;
int Vehicle_nTrailer = 0;
