// VehicleFMU.h — the FMU adapters of the chassis classes the vehicle shell drives: aerodynamics,
// the external suspension forces and their four parts, the tire and its contact-point modifier.
// The car model registers them once at program start.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

void Aero_Register_FMU(void);
void SuspExtFrcs_Register_FMU(void);
void SuspEF_Spring_Register_FMU(void);
void SuspEF_Damper_Register_FMU(void);
void SuspEF_Buffer_Register_FMU(void);
void SuspEF_Stabi_Register_FMU(void);
void TireCPI_Register_FMU(void);
void TireCPMod_Register_FMU(void);

#ifdef __cplusplus
}
#endif
