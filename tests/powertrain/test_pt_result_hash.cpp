// test_pt_result_hash.cpp — the battery-electric car and the parallel hybrid P2 of the benchmarks
// driven through a pedal, brake and key programme, every powertrain quantity hashed bit by bit
// each cycle: a change meant to leave the results alone (a faster step) must keep the hashes.
// A hash that moves after a change of the powertrain's behaviour is recorded anew here, with the
// reason in the commit.
#include "hybrid_test_util.h"

#include "PowerFlowRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

using hybridtest::carText;
using hybridtest::replaced;

class ResultHash : public hybridtest::HybridTest {
protected:
    // The powertrain's quantities as the dictionary holds them, declared after the creation.
    void collect()
    {
        quants.clear();
        for (int k = 0; k < DDict.nEntries; k++) {
            tDDictEntry *e = DDict.Entries[k];
            if (std::string_view(e->Name).rfind("PT.", 0) == 0 && !DDictEntryIsFaked(e))
                quants.push_back(e);
        }
    }
    void mix(double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        for (int b = 0; b < 8; b++) {
            hash ^= (bits >> (8 * b)) & 0xff;
            hash *= 0x100000001b3ull;
        }
    }
    // One cycle: each wheel loaded by a rolling and air resistance of its own speed, the car's
    // speed from the wheels, then every quantity, the power terms and the wheel outputs into the hash.
    void cycle()
    {
        double rotv = 0;
        for (int i = 0; i < 4; i++) {
            const double w = PowerTrain.PowerTrain_IF.WheelOut[i].rotv;
            Vehicle.Wheel[i]->Trq_T2W = -(std::tanh(w) * 20 + 0.02 * w * std::fabs(w));
            rotv += w / 4;
        }
        Vehicle.v = rotv * 0.3;
        ASSERT_EQ(PowerTrain_Calc(0.001), 0);
        tick(0.001);
        for (const tDDictEntry *e : quants)
            mix(e->GetFunc(e->Var));
        for (double v : PowerDelta)
            mix(v);
        for (int i = 0; i < 4; i++) {
            const auto &o = PowerTrain.PowerTrain_IF.WheelOut[i];
            for (double v : {o.rot, o.rotv, o.Trq_B2W, o.Trq_Drive, o.Trq_Supp2WC, o.Trq_BrakeReg, o.Trq_BrakeReg_max})
                mix(v);
        }
    }
    // Started by the key with the brake held, then twenty seconds of pedal, braking, rolling and a
    // full-pedal pull; the hash of every cycle's values.
    uint64_t drive(const std::string &text)
    {
        load(text);
        EXPECT_EQ(PowerTrain_New(inf), 0) << problems();
        PowerTrain_DeclQuants();
        collect();
        EXPECT_GT(quants.size(), 100u);
        hash = 0xcbf29ce484222325ull;
        PowerCalcOn = 1;
        std::fill(std::begin(PowerDelta), std::end(PowerDelta), 0.0); // no terms of an earlier drive
        VehicleControl = tVehicleControl{};
        VehicleControl.Brake = 1;
        for (int key : {1, 3, 4})
            for (int k = 0; k < 3000 && PowerTrain.PowerTrain_IF.OperationState < key; k++) {
                VehicleControl.Key = key;
                cycle();
            }
        EXPECT_EQ(PowerTrain.PowerTrain_IF.OperationState, OperState_Drive);
        VehicleControl.Key = 3;
        VehicleControl.SelectorCtrl = 1;
        VehicleControl.GearNo = 1;
        for (int k = 0; k < 20000; k++) {
            const double t = k * 0.001;
            VehicleControl.Brake = t > 9 && t < 11 ? 0.4 : 0;
            VehicleControl.Gas = t < 6 ? 0.3 + 0.2 * std::sin(t) : t < 9 ? 0 : t < 14 ? 0.15 : 1;
            cycle();
        }
        PowerTrain_Delete();
        return hash;
    }
    std::vector<tDDictEntry *> quants;
    uint64_t hash = 0;
};

TEST_F(ResultHash, BatteryElectricOnTheFrontAndAllWheels)
{
    const std::string bevKeys = carText("BEVKeys") + "PowerTrain.Control.StartEngineWithSST = 0\n";
    EXPECT_EQ(drive(replaced(bevKeys, "PowerTrain.DL.Kind = Gen4WD", "PowerTrain.DL.Kind = GenFront")),
              0x6b1fba3af4d38709ull);
    EXPECT_EQ(drive(bevKeys), 0x5d7037b2acab1ac2ull);
}

TEST_F(ResultHash, ParallelHybridP2)
{
    EXPECT_EQ(drive(carText("ParallelKeys") + "PowerTrain.Control.StartEngineWithSST = 0\n"), 0x1a607901b2cfc083ull);
}

// The other kinds sharing their sub-steps: two motors, serial, power split and axle split.
TEST_F(ResultHash, TwoMotorsSerialPowerSplitAndAxleSplit)
{
    const struct {
        const char *keys;
        uint64_t hash;
    } cases[] = {{"BEV2Keys", 0x93d9872da9f4bb48ull},
                 {"SerialKeys", 0x39653fed80fc23cdull},
                 {"PowerSplitKeys", 0x681cd33b3a7e0d6aull},
                 {"AxleSplitKeys", 0x140238a5ad631fa6ull}};
    for (const auto &c : cases)
        EXPECT_EQ(drive(carText(c.keys) + "PowerTrain.Control.StartEngineWithSST = 0\n"), c.hash) << c.keys;
}

} // namespace
