// SharedRecords.cpp — storage of the records that modules above the vehicle shell write and the
// models below them read: the maneuvers' outputs, vehicle control, the replayed external inputs
// and the environment. Stored here so that every reader links downward; their owners still fill
// and reset them.
#include "DrivManRecord.h"
#include "EnvRecord.h"
#include "ExtInpRecord.h"
#include "Vehicle.h"
#include "VehicleControlRecord.h"

tDrivMan DrivMan;
tVehicleControl VehicleControl;
tExtInp_IF ExtInp_IF;
tEnvironment Env;
tObjIdOffset ObjId_Offset;
