// OSI.cpp — the OSI output's entry points. The ground truth and sensor data are not built yet:
// the set-up prepares nothing and the producer hands out no data.
#include "OSI.h"

#include <cstdlib>

extern "C" {

int Init_OSI(void)
{
    return 0;
}

int Delete_OSI(void)
{
    return 0;
}

void CreateSensorData(void **buffer, int *size)
{
    if (buffer != nullptr)
        *buffer = nullptr;
    if (size != nullptr)
        *size = 0;
}

void ReleaseSensorData(void *buffer)
{
    free(buffer);
}

} // extern "C"
