// SuspFMU.h — the FMU adapter of the axle kinematics-and-compliance class SuspKnC; the car model
// registers it at program start when the environment variable SUSPKNCFMU is set.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

void SuspKnC_Register_FMU(void);

#ifdef __cplusplus
}
#endif
