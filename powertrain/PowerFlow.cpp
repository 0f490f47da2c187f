// PowerFlow.cpp — the power-flow balance: the powertrain's own power terms after each powertrain
// step, and once per model step the totals per subsystem and of the vehicle, split into stored
// power and loss. Power delivered into an element counts positive, so the engine is negative.
#include "PTPriv.h"

#include "PowerFlowRecord.h"
#include "Vehicle.h"

#include <algorithm>
#include <cmath>

namespace pt {

int powerStep = 1;

// The input and output powers are refreshed on each call, the PowerDelta entries only while the
// power calculation is on.
void calcPowerTerms()
{
    const tPTEngine_IF &e = PowerTrain.Engine_IF;
    const tPTClutch_IF &c = PowerTrain.Clutch_IF;
    const tPTGearBox_IF &g = PowerTrain.GearBox_IF;
    powerTrain.PTEngine.PwrO = e.Trq * e.rotv;
    powerTrain.PTClutch.PwrI = c.Trq_in * c.rotv_in;
    powerTrain.PTClutch.PwrO = c.Trq_out * c.rotv_out;
    powerTrain.PTGearBox.PwrI = g.Trq_in * g.rotv_in;
    powerTrain.PTGearBox.PwrO = g.Trq_out * g.rotv_out;
    if (!PowerCalcOn)
        return;
    double *d = PowerDelta;
    d[PwrD_PT_GearBox] = powerTrain.PTGearBox.PwrI - powerTrain.PTGearBox.PwrO;
    // An engine giving 200 Nm at 300 rad/s shows up as -60000 W, as power leaving the element
    // counts negative.
    d[PwrD_PT_Engine] = -powerTrain.PTEngine.PwrO;
    d[PwrD_PT_Clutch] = powerTrain.PTClutch.PwrI - powerTrain.PTClutch.PwrO;
    // Assigned afresh here, which PowerFlow_Calc relies on: it adds the wheel bearing losses to
    // this entry. Without a new assignment in between, a second balance would count them twice.
    d[PwrD_PT_DriveLine] = d[PwrD_PT_FDiff] + d[PwrD_PT_RDiff] + d[PwrD_PT_CDiff] + d[PwrD_PT_HangOn] +
                           d[PwrD_PT_Shafts] + d[PwrD_PT_Spring_DL] + d[PwrD_PT_Inert_DL];
}

} // namespace pt

namespace {

const double *tireTotal(int wheel, bool twin)
{
    // Each tire has seven entries with its total last. Twin entries begin at wheel 2, so the total
    // for wheel 3 is at PwrD_Tire_Twin + 13.
    int base = twin ? PwrD_Tire_Twin + 7 * (wheel - 2) : PwrD_Tire_Wheel + 7 * wheel;
    return &PowerDelta[base + 6];
}

// Twin tires are known by their width in the configuration of the axle's left wheel.
bool twinTires(int leftWheel)
{
    return Vehicle.Cfg.Wheel[leftWheel].TwinWidth > 0;
}

} // namespace

extern "C" int PowerFlow_Calc(void)
{
    if (!PowerCalcOn)
        return 0;
    double *d = PowerDelta;
    const int n = std::clamp(Vehicle.Cfg.nWheels, 0, 8);
    auto wheel = [](int i) -> const tVhclWheel * { return Vehicle.Wheel[i]; };

    // The magnitude makes bearing friction a loss in both directions of rotation. This has to come
    // before the powertrain total, which includes the driveline.
    for (int i = 0; i < n; i++)
        if (wheel(i) != nullptr)
            d[PwrD_PT_DriveLine] += std::fabs(wheel(i)->Trq_WhlBearing * wheel(i)->rotv);

    double total = d[PwrD_PT_Engine] + d[PwrD_PT_ISG] + d[PwrD_PT_Clutch] + d[PwrD_PT_GearBox] + d[PwrD_PT_PlanetGear] +
                   d[PwrD_PT_DriveLine] + d[PwrD_PT_Battery_LV] + d[PwrD_PT_Battery_HV] + d[PwrD_PT_PowerSupply];
    for (int m = 0; m < 8; m++)
        total += d[PwrD_PT_Motor + m] + d[PwrD_PT_GearBoxM + m];
    d[PwrD_PT_Total] = total;

    double brake = 0, tire = 0, susp = 0, suspStored = 0;
    for (int i = 0; i < n; i++) {
        d[PwrD_Brake_Wheel + i] = wheel(i) != nullptr ? wheel(i)->Trq_B2WC * wheel(i)->rotv : 0;
        brake += d[PwrD_Brake_Wheel + i];
        tire += *tireTotal(i, false);
        const double *s = &d[PwrD_Susp_Wheel + 5 * i]; // Spring, Damper, Buffer, Stabi, Total
        susp += s[4];
        // Spring, buffer and stabilizer count as stored power. The damper is left out and so ends
        // up in the suspension loss below.
        suspStored += s[0] + s[2] + s[3];
    }
    // Only the axles starting at wheels 2 and 4 can have twin tires. With four wheels the test
    // admits the first and rejects the second.
    for (int axleLeft : {2, 4})
        if (axleLeft + 1 < n && twinTires(axleLeft))
            tire += *tireTotal(axleLeft, true) + *tireTotal(axleLeft + 1, true);
    d[PwrD_Brake_Total] = brake;
    d[PwrD_Tire_Total] = tire;
    d[PwrD_Susp_Total] = susp;
    d[PwrD_Total] =
        total + tire + susp + brake + d[PwrD_Aero_Total] + d[PwrD_Inert_Chassis] + d[PwrD_Hitch_Total] + d[PwrD_Grvt];

    double *S = PowerStore, *L = PowerLoss;
    S[PwrSL_PT] =
        d[PwrD_PT_Inert] + d[PwrD_PT_Inert_DL] + d[PwrD_PT_Spring_DL] + d[PwrD_PT_Battery_LV] + d[PwrD_PT_Battery_HV];
    S[PwrSL_Susp] = suspStored;
    S[PwrSL_Grvt] = d[PwrD_Grvt];
    S[PwrSL_Inert_Chassis] = d[PwrD_Inert_Chassis];
    // The sum depends on PwrSL_Total being the last index, behind all the single entries.
    S[PwrSL_Total] = 0;
    for (int k = 0; k < PwrSL_Total; k++)
        S[PwrSL_Total] += S[k];

    // Engine power is negative in the total, so subtracting it leaves what was consumed. With
    // engine -60000, 5000 lost and 2000 stored the total is -53000, and the loss comes out as
    // -53000 - 2000 + 60000 = 5000.
    L[PwrSL_PT] = total - S[PwrSL_PT] - d[PwrD_PT_Engine];
    L[PwrSL_Brake] = brake - S[PwrSL_Brake];
    L[PwrSL_Tire] = tire - S[PwrSL_Tire];
    L[PwrSL_Susp] = susp - S[PwrSL_Susp];
    L[PwrSL_Aero] = d[PwrD_Aero_Total] - S[PwrSL_Aero];
    L[PwrSL_Hitch] = d[PwrD_Hitch_Total] - S[PwrSL_Hitch];
    // Gravity and chassis inertia only exchange stored power, so they have no loss share.
    L[PwrSL_Grvt] = 0;
    L[PwrSL_Inert_Chassis] = 0;
    L[PwrSL_Total] = 0;
    for (int k = 0; k < PwrSL_Total; k++)
        L[PwrSL_Total] += L[k];
    return 0;
}
