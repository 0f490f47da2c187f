// KVTDriver.cpp — identification of the driver model library; the driver model itself is built
// later.
#include "KVTDriver.h"

const char KVTDrv_LibVersion[] = "6.7.0";
int KVTDrv_Thread_Prio = 0;
