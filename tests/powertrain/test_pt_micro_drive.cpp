// test_pt_micro_drive.cpp — a micro hybrid through the real program: the example's Compact with
// the micro-hybrid control, a low-voltage battery and its control unit. Standing in neutral with the
// brake held, the engine stops once the stop has been observed for 1 s; released, the engine is
// cranked by the starter-generator 0.2 s later and runs again. The example's own car, unchanged,
// is started by its starter before the run.
#include "app_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace fs = std::filesystem;

namespace {

const char *const kQuantities[] = {"Time",
                                   "VC.Brake",
                                   "PT.Control.StrategyMode",
                                   "PT.Engine.rotv",
                                   "PT.MotorISG.Trq",
                                   "PT.MotorISG.PwrElec",
                                   "PT.BCU.SOC_LV",
                                   "PT.PwrSupply.LV.Voltage"};

constexpr int kEngineOff = 0, kEngineDrive = 8, kEngineStart = 9, kEngineStop = 11;

class MicroDrive : public testing::Test {
protected:
    static void run()
    {
        const fs::path project = apptest::copyExample("micro");
        const fs::path data = fs::path(VQ_TEST_DATA_DIR) / "microhybrid";
        apptest::writeFile(project / "Data/Vehicle/CompactMicro", apptest::slurpFile(project / "Data/Vehicle/Compact") +
                                                                      apptest::slurpFile(data / "MicroKeys"));
        fs::copy_file(data / "MicroStop", project / "Data/TestRun/MicroStop");
        run_.run(project, "MicroStop", 120000, kQuantities);
    }

    void SetUp() override
    {
        if (!run_.started())
            run();
        ASSERT_TRUE(run_.ok(kQuantities, 4000));
    }

    static const std::vector<double> &col(const char *q) { return run_.columns.at(q); }
    // The first sample from `from` on where the strategy mode is `mode`, or the end.
    static size_t firstMode(int mode, size_t from = 0)
    {
        const std::vector<double> &m = col("PT.Control.StrategyMode");
        for (size_t k = from; k < m.size(); k++)
            if ((int)m[k] == mode)
                return k;
        return m.size();
    }

    static inline apptest::ProgramRun run_;
};

} // namespace

TEST_F(MicroDrive, StopsAtAStandstillAndStartsWhenTheBrakeIsReleased)
{
    const std::vector<double> &t = col("Time"), &brake = col("VC.Brake"), &engine = col("PT.Engine.rotv");
    const size_t n = t.size();
    // Driving (mode 8) with the brake held from the start: the stop begins after the observation time.
    const size_t drive = firstMode(kEngineDrive);
    const size_t stop = firstMode(kEngineStop, drive);
    ASSERT_LT(stop, n);
    EXPECT_NEAR(t[stop] - t[drive], 1.0, 0.0025);
    // The starter-generator brakes the engine down to below 10 rpm; then the engine is off.
    const size_t off = firstMode(kEngineOff, stop);
    ASSERT_LT(off, n);
    EXPECT_LT(engine[off], 10 * 0.104719755 + 0.5);
    for (size_t k = stop; k < off; k++)
        EXPECT_LE(col("PT.MotorISG.Trq")[k], 0) << t[k];
    // Released: 0.2 s later the starter cranks it, and the engine drives again at idle.
    size_t release = off;
    while (release < n && brake[release] >= 0.05)
        release++;
    ASSERT_LT(release, n);
    const size_t crank = firstMode(kEngineStart, off);
    ASSERT_LT(crank, n);
    EXPECT_NEAR(t[crank] - t[release], 0.2, 0.0025);
    const size_t again = firstMode(kEngineDrive, crank);
    ASSERT_LT(again, n);
    EXPECT_GT(
        *std::max_element(col("PT.MotorISG.Trq").begin() + (long)crank, col("PT.MotorISG.Trq").begin() + (long)again),
        50);
    EXPECT_GT(engine.back(), 600 * 0.104719755);
    // The starter-generator drew its cranking power from the low-voltage battery.
    EXPECT_GT(*std::max_element(col("PT.MotorISG.PwrElec").begin() + (long)crank,
                                col("PT.MotorISG.PwrElec").begin() + (long)again),
              500);
    EXPECT_LT(col("PT.PwrSupply.LV.Voltage")[again], col("PT.PwrSupply.LV.Voltage")[crank - 1]);
    EXPECT_NEAR(col("PT.BCU.SOC_LV").back(), 70, 0.5);
}

namespace {

const char *const kCrankQuantities[] = {
    "Time", "PT.Engine.rotv", "PT.MCU.ISG.Load", "PT.MotorISG.Trq", "PT.MotorISG.PwrElec", "Vhcl.OperationState"};

class StarterCrank : public testing::Test {
protected:
    void SetUp() override
    {
        if (!run_.started()) {
            const fs::path project = apptest::copyExample("crank");
            fs::copy_file(fs::path(VQ_TEST_DATA_DIR) / "microhybrid/StarterCrank",
                          project / "Data/TestRun/StarterCrank");
            run_.run(project, "StarterCrank", 120000, kCrankQuantities);
        }
        ASSERT_TRUE(run_.ok(kCrankQuantities, 2000));
    }
    static const std::vector<double> &col(const char *q) { return run_.columns.at(q); }
    static inline apptest::ProgramRun run_;
};

} // namespace

// The Compact's starter (4 kW, 50 Nm through a ratio of 4) cranks the engine from rest: 200 Nm at
// standstill, its full power above the corner speed of 80 rad/s at the starter (20 rad/s at the
// engine), drawn loss-free; once the engine runs it stops, and the engine idles at 800 rpm.
TEST_F(StarterCrank, TheStarterCranksTheEngineToIdle)
{
    const std::vector<double> &t = col("Time"), &w = col("PT.Engine.rotv"), &load = col("PT.MCU.ISG.Load"),
                              &trq = col("PT.MotorISG.Trq"), &pwr = col("PT.MotorISG.PwrElec");
    const size_t n = t.size();
    size_t first = 0;
    while (first < n && load[first] < 1)
        first++;
    ASSERT_LT(first, n);
    EXPECT_LT(w[first], 5);
    EXPECT_NEAR(trq[first], 200, 1);
    size_t end = first, powered = 0;
    for (; end < n && load[end] >= 1; end++) {
        SCOPED_TRACE(t[end]);
        EXPECT_NEAR(pwr[end], trq[end] * w[end], 1e-3 * 4000 + 1);
        if (w[end] > 25 && w[end] < 0.9 * 7000 * 0.104719755 / 4) {
            EXPECT_NEAR(pwr[end], 4000, 40);
            powered++;
        }
    }
    EXPECT_GT(powered, 50u);
    ASSERT_LT(end, n);
    EXPECT_LT(t[end] - t[first], 0.5);
    EXPECT_NEAR(w.back(), 800 * 0.104719755, 0.5);
    EXPECT_EQ(col("Vhcl.OperationState").back(), 4);
    for (size_t k = end; k < n; k++)
        ASSERT_EQ(trq[k], 0) << t[k];
}
