// StartCond.h — the car's start: its start conditions ("VhclStartCond." keys), the static
// equilibrium computed from them, snapshots of a run's end state in the same form, and the car's
// model checks with their characteristics report. Car.h declares the functions the vehicle frame
// calls; this header adds what the module offers besides.
#pragma once

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;

// Start-condition kinds (tCarStartCond.Kind).
enum { StartCond_Default = 0, StartCond_SubstModel = 1, StartCond_Value = 2, StartCond_KinCfg = 3 };

// Up to n numbers of a value text into v, separated by white space; a '#' ends the text; any
// other character uses up its slot unchanged. 0, or -1 where a number was expected but none read.
int collect_values(const char *text, double *v, int n);

// The snapshot record: spare, Fr1 position, angles, velocity, Fr1B angles, Cab, Plf, Eng (position
// and two angles each), 8 suspensions (q0, q1, q2, spring force, length, unloaded length), 8 tires
// and 8 twin tires (Frc_W x, y, z, radius, rim speed).
enum {
    VhclCfg_Susp = 26,
    VhclCfg_Tire = VhclCfg_Susp + 8 * 6,
    VhclCfg_Twin = VhclCfg_Tire + 8 * 5,
    VhclCfg_Size = VhclCfg_Twin + 8 * 5
};
extern double VhclCfg[VhclCfg_Size];

// The two basic-parameter blocks of the characteristics report.
void Log_BasicParameters_Gen(FILE *fp);
void Log_BasicParameters_Susp(FILE *fp);
// The characteristics in equilibrium: 1 switched off, 0 written, -1 without a design file.
int DoMC_VehicleCharacteristics_AfterPre(struct tInfos *mc);

#ifdef __cplusplus
}
#endif
