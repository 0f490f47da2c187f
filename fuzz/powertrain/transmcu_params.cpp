// Fuzz target: a vehicle file whose clutch, gearbox and transmission control unit keys go through
// their slots: the automatic units' shift tables ("Linear" and "Linear2D" blocks), lock-up tables,
// clutch controls, the dual-clutch unit's limits and the CVT unit's speed envelope. The clutch and
// gearbox are created first, as the powertrain does, so the unit sees their configuration; the unit
// and the gearbox are then stepped through launches, shifts and selector changes, and deleted.
// Input: an infofile text.
#include "DataDict.h"
#include "powertrain_setup.h"
#include "quiet_log.h"
#include "PowerTrain.h"
#include "SimCore.h"
#include "Vehicle.h"

#include <cstdint>
#include <string>

namespace {

void setUpOnce()
{
    powertrainSetUpOnce();
    Vehicle.Cfg.Engine_rotv_max = 680;
}

void stepAll()
{
    tPTControl_IF &c = PowerTrain.PTControl_IF;
    c.ClutchOut.Pos = c.ClutchOut.rotv_out_trg = c.ClutchOut.Trq_out_trg = PT_NOTSET;
    c.GearBoxOut.GearNoTrg = c.GearBoxOut.GearNoTrg_dis = (int)PT_NOTSET;
    c.GearBoxOut.Clutch.Pos = c.GearBoxOut.Clutch_dis.Pos = c.GearBoxOut.i_trg = PT_NOTSET;
    const int selectors[] = {1, 1, 2, -1, 0, -9, 1, 5};
    const double speeds[] = {0, 80, 300, 700, -50, 150, 400, 20};
    for (int k = 0; k < 40; k++) {
        c.Ignition = k != 30;
        c.SelectorCtrl = selectors[k % 8];
        c.Gas = (k % 5) * 0.25;
        c.GearBoxOut.GearNoTrg = k % 7 == 3 ? k % 5 - 1 : (int)PT_NOTSET;
        c.GearBoxOut.Clutch.Pos = k % 11 == 4 ? 0.5 : PT_NOTSET;
        PowerTrain.Engine_IF.Trq = 150 - 10.0 * k;
        PowerTrain.Clutch_IF.Trq_out = 100;
        PowerTrain.Clutch_IF.Inert_out = 0.15;
        PowerTrain.Clutch_IF.rotv_in = speeds[k % 8];
        PowerTrain.GearBox_IF.rotv_out = speeds[(k + 3) % 8] / 4;
        Vehicle.v = speeds[(k + 5) % 8] / 20;
        SimCore.Time += 0.001;
        SimCore.CycleNo++;
        TransmCU_Calc(0.001);
        GearBox_Calc(0.001);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setUpOnce();
    quietLog();
    std::string text(reinterpret_cast<const char *>(data), size);
    tInfos *inf = InfoNew();
    if (InfoReadMem(nullptr, inf, text.c_str(), text.size()) != 0) {
        InfoDelete(inf);
        return 0;
    }
    Clutch_InitDefault();
    GearBox_InitDefault();
    powerTrain.PTEngine.CfgIF.rotv_idle = 80;
    powerTrain.PTEngine.CfgIF.rotv_max = 680;
    if (GearBox_New(inf) == 0 && Clutch_New(inf) == 0 && TransmCU_New(inf) == 0) {
        const int gears[9] = {1};
        typedef int (*tPreSim)(void *, const int *, tPTTransmCU_IF *);
        if (auto f = reinterpret_cast<tPreSim>(powerTrain.PTTransmCU.Kind.Op[PTOp_PreSimSetup]))
            f(powerTrain.PTTransmCU.Inst, gears, &PowerTrain.TransmCU_IF);
        stepAll();
    }
    TransmCU_Delete();
    Clutch_Delete();
    GearBox_Delete();
    InfoDelete(inf);
    return 0;
}
