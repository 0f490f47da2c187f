// DManReplay.cpp — the maneuver list's side of replayed inputs: which maneuvers let the replay run,
// the start maneuvers that bring the vehicle from rest into the recording's start state (speed,
// steering, gear) before the test run's own maneuvers, and the replayed channels that take over the
// driver's outputs every cycle.
#include "DrivManPriv.h"

#include "Brake.h"
#include "Driver.h"
#include "ExtInp.h"
#include "InfoUtils.h"
#include "LinMap.h"
#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "Vehicle.h"

#include <algorithm>
#include <utility>
#include <cmath>

using namespace dman;

namespace {

constexpr double kStartSpeed = 2.7777777777777777; // m/s (10 km/h): below it the vehicle stands
constexpr double kStartSteer = 0.034906584;        // rad (2 deg): below it no steering in

// One generated maneuver read from its keys, as the test run's maneuvers are read.
int startManeuver(tInfos *keys, tDManeuver &m, int number)
{
    int rc = DMan_New(keys, &m, number, "");
    m.ExtInpMode = 2; // the replay waits for the test run's own maneuvers
    return rc;
}

// "VelControl" holding the recorded start speed: its keys in the maneuver's parameter set.
void speedKeys(tInfos *keys, double v, int gear, double gasMax, bool endWhenReached)
{
    const double tol = v > 1 ? 0.18 : 0.18 * v;
    const int flag = endWhenReached ? 1 : 0;
    InfoSetStrF(keys, "LongDyn", "VelControl %g %g %g %d %d %d", 3.6 * v, tol, 1.0, flag, flag, 0);
    if (gear >= 0)
        InfoSetStrF(keys, "Gear", "%d 1e38 0.0", gear);
    InfoSetDbl(keys, "Ctrl.LongDyn.LimitHigh", gasMax);
    InfoSetDbl(keys, "Ctrl.LongDyn.LimitLow", -0.2);
}

// The replay modes of the list: a file replayed by no maneuver of its own is replayed by all.
// True when the start maneuvers are to be made.
bool replayModes()
{
    bool own = false;
    for (int k = 0; k < drivMan.nMan; k++)
        own = own || drivMan.Man[k].ExtInpMode > 0;
    drivMan.OwnExtInpMode = own;
    const bool firstOwn = drivMan.nMan > 0 && drivMan.Man[0].ExtInpMode > 0;
    if (ExtInp_File_Enabled && !own)
        for (int k = 0; k < drivMan.nMan; k++)
            drivMan.Man[k].ExtInpMode = 3;
    return firstOwn || (ExtInp_File_Enabled && !own);
}

} // namespace

extern "C" int drivMan_CheckFor_StartMan(tDManeuver buffer[2])
{
    double v = 0, steer = 0, brakePark = 0, gasMax = 1;
    int gear = 0;
    ExtInp_File_GetStartValues(&v, &steer, &brakePark, &gasMax, &gear);
    const bool moving = std::fabs(v) >= kStartSpeed;
    // A recording that starts reversing, straight and in gear 1 or -1, starts from rest without a
    // start maneuver: no speed maneuver leads it in backwards.
    if (v < kStartSpeed && std::fabs(steer) < kStartSteer && std::abs(gear) <= 1)
        return 0;
    int n = 0;
    if (std::fabs(steer) > kStartSteer) {
        double rate = iGetDblOpt(SimCore.SimParam, "DrivMan.Start.ExtInp_SteerVel", 50) * kDeg;
        double ts = std::fabs(steer) / std::max(0.0017453292, rate);
        tInfos *keys = InfoNew();
        InfoSetDbl(keys, "TimeLimit", ts);
        InfoSetStrF(keys, "LatDyn", "Step %g %g %g abs 0.0", steer * 57.29577951, 0.0, ts);
        if (moving) {
            speedKeys(keys, v, gear, gasMax, false);
        } else { // standing, clutch pressed, the gear engaged
            InfoSetStr(keys, "LongDyn", "Manual");
            InfoSetStr(keys, "Gas", "0 0 0 abs");
            InfoSetStr(keys, "Clutch", "1 0 0 abs");
            InfoSetStr(keys, "Brake", "0 0 0 abs");
            InfoSetStr(keys, "BrakePark", "0 0 0 abs");
            InfoSetStrF(keys, "Gear", "%d 0 0 abs", gear);
        }
        startManeuver(keys, buffer[n++], -1);
        InfoDelete(keys);
        if (!moving)
            return n;
    }
    if (moving) {
        tInfos *keys = InfoNew();
        InfoSetDbl(keys, "TimeLimit", v / 0.1);
        speedKeys(keys, v, gear, gasMax, true);
        InfoSetStr(keys, "LatDyn", "Driver 0");
        startManeuver(keys, buffer[n], n > 0 ? -2 : -1);
        n++;
        InfoDelete(keys);
    }
    return n;
}

namespace dman {

int replayNew()
{
    if (drivMan.StartManCreated || !replayModes())
        return 0;
    drivMan.StartManCreated = 1;
    tDManeuver buffer[2]{};
    const int n = drivMan_CheckFor_StartMan(buffer);
    if (n <= 0)
        return 0;
    if (n == 2 && buffer[0].Number > buffer[1].Number) // in ascending number order: -2, -1
        std::swap(buffer[0], buffer[1]);
    for (int k = drivMan.nMan - 1; k >= 0; k--)
        drivMan.Man[k + n] = drivMan.Man[k];
    for (int k = 0; k < n; k++)
        drivMan.Man[k] = buffer[k];
    drivMan.nMan += n;
    drivMan.JumpOffset = n;
    return 0;
}

void replayShifting()
{
    if (gearBoxKind() != 1 || !ExtInp_File_Enabled)
        return;
    const bool gear = ExtInp_File_ChannelExist(ExtInpCh_GearNo) != 0;
    const bool clutch = ExtInp_File_ChannelExist(ExtInpCh_Clutch) != 0;
    for (int k = 0; k < drivMan.nMan; k++) {
        tDManeuver &m = drivMan.Man[k];
        const bool byDriverModel = m.LongKind >= 1 && m.LongKind <= 6;
        if (byDriverModel && gear && !clutch && m.ExtInpMode != 4) {
            // The replayed gear is the driver model's gear request: only a driver that shifts follows it.
            m.ShiftByDriver = 1;
        } else if (m.LongKind == 4 && !m.ShiftByDriver && !gear && !clutch && DrivMan.DriverModelOn) {
            LogWarnF(EC_Init,
                     "Man %d: 'VelExtInput' on a manual gearbox with shiftManual 0 and neither 'GearNo' nor "
                     "'Clutch' replayed: nobody shifts or works the clutch, they stay as the maneuver finds "
                     "them (the run starts in gear %d with the clutch %s); shiftManual 1 lets the driver "
                     "model shift",
                     m.Number, DrivMan.Init.GearNo, DrivMan.Init.Clutch > 0.5 ? "pressed" : "released");
        }
    }
}

void replayApply(double dt, double prevAng, double prevAngVel)
{
    const tExtInp_IF &in = ExtInp_IF;
    tDrivMan &d = DrivMan;
    const double invDt = dt < 1e-4 ? 10000 : 1 / dt;
    if (in.StWhlAngle.Active) {
        d.SteerBy = 1;
        d.Steer.Ang = in.StWhlAngle.Value;
        d.Steer.AngVel = (d.Steer.Ang - prevAng) * invDt;
        d.Steer.AngAcc = (d.Steer.AngVel - prevAngVel) * invDt;
    }
    if (in.StWhlTrq.Active) {
        d.SteerBy = 2;
        d.Steer.Trq = in.StWhlTrq.Value;
    }
    driverReplayedSteering(d.ExtInpMode, in.StWhlAngle.Active || in.StWhlTrq.Active);
    if (in.Gas.Active)
        d.Gas = in.Gas.Value;
    if (in.BrakeLever.Active)
        d.BrakeLever = in.BrakeLever.Value;
    if (in.BrakePark.Active)
        d.BrakePark = in.BrakePark.Value;
    if (in.Brake.Active)
        d.Brake = in.Brake.Value;
    else if (ExtInp_File_BrakePedalFromPres && Brake_HydSys_Ped2pMC != nullptr && in.pMC.Active)
        d.Brake = LMEvalInv(Brake_HydSys_Ped2pMC, in.pMC.Value);
    const int gb = gearBoxKind();
    if (in.Clutch.Active && gb == 1)
        d.Clutch = in.Clutch.Value;
    if (in.SelectorCtrl.Active && gb != 1)
        d.SelectorCtrl = clampToInt(in.SelectorCtrl.Value);
    if (in.GearNo.Active) {
        if (gb == 2) {
            d.SelectorCtrl = 2;
            d.GearNo = clampToInt(in.GearNo.Value);
        } else if (gb == 1 && in.Clutch.Active) {
            d.GearNo = clampToInt(in.GearNo.Value);
            driver.SetGearNo = 0;
        } else if (gb == 1) {
            driver.SetGearNo = clampToInt(in.GearNo.Value); // without the clutch the driver model shifts
        }
    }
    if (ExtInp_File_RefCh == ExtInpCh_Dist) {
        auto channel = [](const tExtInpCh &c) { return c.Active ? c.Value : -1.0; };
        drivMan.vTrgt = channel(in.Velocity);
        drivMan.vTrgt_LimitLo = channel(in.Velocity_LimitLo);
        drivMan.vTrgt_LimitHi = channel(in.Velocity_LimitHi);
    }
}

} // namespace dman
