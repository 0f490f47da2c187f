// ExtInpRecord.h — the measured external inputs as the replay hands them on: one entry per channel.
// The replay (ExtInp.h) writes it; the brakes read the replayed pressures, so the record lives with
// the vehicle shell below them.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// One replayed channel: active while the replay drives it, and its value in the file's units
// after offset and factor.
typedef struct tExtInpCh {
    int Active;
    double Value;
} tExtInpCh;

// The replayed inputs, one entry per channel in the order of the channel table (channel 0, the
// time, has no entry).
typedef struct tExtInp_IF {
    tExtInpCh StWhlAngle, StWhlTrq, Gas, Brake, BrakeLever, BrakePark, Clutch, GearNo, SelectorCtrl;
    tExtInpCh pMC; // master-cylinder pressure, bar
    tExtInpCh pMCPedal, pMCLever;
    tExtInpCh Velocity, Velocity_LimitLo, Velocity_LimitHi;
    tExtInpCh User[30];
    tExtInpCh pBrake[8]; // wheel brake pressure, bar: FL, FR, RL, RR, RL2, RR2, FL2, FR2
    tExtInpCh ShiftUpDown, TEngine, Dist, sRoute;
} tExtInp_IF;

extern tExtInp_IF ExtInp_IF;

#ifdef __cplusplus
}
#endif
