// susp_cycle.h — the car record as the car model's reset leaves it, and a cycle bench of the car's
// suspension: the wheel carriers moved by a rigid body at rest, as the body equations would move
// them, around the suspension steps in the order of the car model's cycle. Shared by the tests and
// the benchmark.
#pragma once

#include "Car_Susp.h"
#include "CarRecord.h"
#include "PowerFlowRecord.h"
#include "Susp.h"
#include "Vehicle.h"

#include <cstring>
#include <initializer_list>

namespace susptest {

// What the car model's reset leaves in the car record before the suspension is made.
inline void resetCar(int nWheels)
{
    memset(&car, 0, sizeof car);
    memset(&Car, 0, sizeof Car);
    Vehicle.Cfg.nWheels = nWheels;
    Vehicle_nAxle = nWheels == 8 ? 2 : nWheels == 6 ? 1 : 0;
    VehicleModelId = 0;
    tTire *tires[8] = {&car.TireFL,  &car.TireFR,  &car.TireRL,  &car.TireRR,
                       &car.TireRL2, &car.TireRR2, &car.TireFL2, &car.TireFR2};
    tTire *twins[8] = {nullptr,          nullptr,          &car.TwinTireRL, &car.TwinTireRR,
                       &car.TwinTireRL2, &car.TwinTireRR2, nullptr,         nullptr};
    for (int i = 0; i < 8; i++) {
        car.pTire[i] = tires[i];
        car.pTwinTire[i] = twins[i];
    }
    for (tBdyFrame *f : {&car.Fr1, &car.Fr1B}) {
        for (int r = 0; r < 3; r++)
            f->Tr2Fr0[r][r] = 1;
        f->g_1[2] = -9.806;
    }
    for (int r = 0; r < 3; r++)
        car.FrX.Tr2Fr0[r][r] = 1;
    car.FrX.ez[2] = 1;
    Car_Susp_Init();
}

// Moves the wheel carriers as the body equations would, from a body at rest in Fr0 with the
// identity orientation: carrier origin at its design position plus the joint's translation,
// velocity and angular velocity from the coordinate rates.
inline void bodyKinematics(int nWheels)
{
    for (int i = 0; i < nWheels; i++) {
        tSuspMod *m = car.pSuspMod[i];
        const double(*B)[3] = m->Bdy->Tr2Fr0;
        for (int r = 0; r < 3; r++) {
            m->t_0[r] = m->Bdy->t_0[r];
            m->v_0[r] = m->omega_0[r] = 0;
            for (int c = 0; c < 3; c++) {
                m->t_0[r] += B[r][c] * (m->DesignPos[c] + m->Jnt.t[c]);
                m->v_0[r] += B[r][c] * m->Jnt.TrnDir[c] * m->q0p;
                m->omega_0[r] += B[r][c] * m->Jnt.RotDir[c] * m->q0p;
                m->Tr2Fr0[r][c] = 0;
                for (int k = 0; k < 3; k++)
                    m->Tr2Fr0[r][c] += B[r][k] * m->Jnt.R[k][c];
            }
        }
    }
}

// One cycle of the car's suspension around the body kinematics, as the car model runs it.
inline int cycle(double dt)
{
    const int nW = Vehicle.Cfg.nWheels;
    int rc = Car_Susp_KnC_Calc(dt);
    bodyKinematics(nW);
    for (int i = 0; i < nW; i++)
        SuspMod_Signals_Kin_Calc(car.pSuspMod[i]);
    Car_SuspExtFrcs_CalcPre();
    Car_SuspExtFrcs_CalcPost(dt);
    if (Car_Susp_FrcEl_Calc(dt) < 0)
        rc = -1;
    Car_Susp_GenFrcs_Calc(dt);
    return rc;
}

} // namespace susptest
