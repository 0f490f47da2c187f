// PowerFlowRecord.h — the power-flow records: every model writes the power it converts, the
// powertrain's balance sums them up. They live with the vehicle shell, below every model that
// writes them.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Power-flow bookkeeping ("SimParam.PowerCalcOn", default 1): every model writes the power it
// converts into PowerDelta (W, delivered into the element positive); the balance splits the totals
// into stored power and loss.
extern int PowerCalcOn;
enum {
    PwrD_PT_Engine = 0,
    PwrD_PT_ISG = 1,
    PwrD_PT_Motor = 2, // motors 0..7: 2..9
    PwrD_PT_Clutch = 10,
    PwrD_PT_GearBox = 11,
    PwrD_PT_GearBoxM = 12, // motor gearboxes: 12..19
    PwrD_PT_PlanetGear = 20,
    PwrD_PT_FDiff,
    PwrD_PT_RDiff,
    PwrD_PT_CDiff,
    PwrD_PT_HangOn,
    PwrD_PT_Shafts,
    PwrD_PT_DriveLine,
    PwrD_PT_Inert,
    PwrD_PT_Inert_DL,
    PwrD_PT_Spring_DL,
    PwrD_PT_Battery_LV = 34,
    PwrD_PT_Battery_HV = 35,
    PwrD_PT_PowerSupply = 36,
    PwrD_PT_Total = 37,
    PwrD_Brake_Wheel = 38, // per wheel number: 38..45
    PwrD_Brake_Total = 46,
    PwrD_Tire_Wheel = 47, // 7 per wheel number: LongSlip, LatSlip, VertDefl,
                          // CambDefl, RollResist, ToeSlip, Total
    PwrD_Tire_Twin = 103, // the same 7 for the twin tires of wheels 2..5
    PwrD_Tire_Total = 131,
    PwrD_Susp_Wheel = 132, // 5 per wheel number: Spring, Damper, Buffer, Stabi, Total
    PwrD_Susp_Total = 172,
    PwrD_Aero_Drag = 173,
    PwrD_Aero_Side,
    PwrD_Aero_Lift,
    PwrD_Aero_Pitch,
    PwrD_Aero_Roll,
    PwrD_Aero_Yaw,
    PwrD_Aero_Total,
    PwrD_Hitch_Frc_x = 180,
    PwrD_Hitch_Frc_y,
    PwrD_Hitch_Frc_z,
    PwrD_Hitch_Trq_x,
    PwrD_Hitch_Trq_y,
    PwrD_Hitch_Trq_z,
    PwrD_Hitch_Total,
    PwrD_Inert_Chassis = 187,
    PwrD_Grvt = 188,
    PwrD_Total = 189,
    PwrD_Count = 190
};
enum {
    PwrSL_PT = 0,
    PwrSL_Brake,
    PwrSL_Tire,
    PwrSL_Susp,
    PwrSL_Aero,
    PwrSL_Hitch,
    PwrSL_Grvt,
    PwrSL_Inert_Chassis,
    PwrSL_Total,
    PwrSL_Count
};
extern double PowerDelta[PwrD_Count];
extern double PowerStore[PwrSL_Count];
extern double PowerLoss[PwrSL_Count];

#ifdef __cplusplus
}
#endif
