// CarPrint.cpp — the car's current state as a table in the log, for the start's traces: body
// coordinates and accelerations, and per wheel coordinates, spring, damper, buffer and stabilizer
// forces, tire forces, slips and rim speeds.
#include "StartCond.h"

#include "../car/CarPriv.h"
#include "Log.h"

using namespace vq::carmodel;

extern "C" {

void Car_Print(const char *title)
{
    const tBdyFrame &F = car.Fr1;
    Log("*** %s\n", title != nullptr ? title : "");
    Log("Body  t=[%+10.5f %+10.5f %+10.5f]  r=[%+9.5f %+9.5f %+9.5f]  v=[%+9.4f %+9.4f %+9.4f]\n", F.t_0[0], F.t_0[1],
        F.t_0[2], F.r_zyx[0], F.r_zyx[1], F.r_zyx[2], F.v_0[0], F.v_0[1], F.v_0[2]);
    Log("      a=[%+10.5f %+10.5f %+10.5f] ra=[%+9.5f %+9.5f %+9.5f]\n", F.a_0[0], F.a_0[1], F.a_0[2], F.ra_zyx[0],
        F.ra_zyx[1], F.ra_zyx[2]);
    Log("Whl        q0       q0pp     Spring   Damper   Buffer    Stabi       Fx        Fy        Fz      slip     rotv\n");
    for (int i = 0; i < wheelCount(); i++) {
        const tSuspMod *m = car.pSuspMod[i];
        const tTireIF &IF = car.pTire[i]->IF;
        Log("%-4s %+9.5f %+9.4f %8.1f %8.1f %8.1f %8.1f %9.2f %9.2f %9.2f %+8.5f %8.3f\n", Vehicle_TireNo_Str(i), m->q0,
            m->q0pp, m->Spring.Frc, m->Damp.Frc, m->Buffer.Frc, m->Stabi.Frc, IF.Frc_W[0], IF.Frc_W[1], IF.Frc_W[2],
            IF.Slp, IF.Rim_rotv);
    }
}

} // extern "C"
