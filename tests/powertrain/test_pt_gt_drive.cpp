// test_pt_gt_drive.cpp — the coupling to the outside 1D-simulation product through the real
// program: the example's Compact with its powertrain in the test stand-in of the co-simulation link
// and real-time library (tests/powertrain/fakes/gt_fake.c, loaded as the program loads the real
// ones) and the model file of tests/data/gt; which model files each mode accepts, and a model with
// too few inputs.
#include "app_process.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace fs = std::filesystem;

namespace {

fs::path dataDir()
{
    return fs::path(VQ_TEST_DATA_DIR) / "gt";
}

// A copy of the example with the car "Car" of the GT keys (the model file named `model`, its text
// edited by the caller), the test run, and the library and mode in the simulation parameters.
fs::path project(const std::string &tag, bool rt, const std::string &model = "Car.dat",
                 const std::function<std::string(std::string)> &edit = {})
{
    const fs::path p = apptest::copyExample(tag);
    std::istringstream in(apptest::slurpFile(fs::path(VQ_EXAMPLES_DIR) / "QuickStart/Data/Vehicle/Compact"));
    std::string car, line;
    bool skip = false;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] != '\t')
            skip = line.rfind("PowerTrain.", 0) == 0;
        if (!skip)
            car += line + "\n";
    }
    std::string keys = apptest::slurpFile(dataDir() / "CarKeys");
    keys.replace(keys.find("Data/GT/Car.dat"), 15, "Data/GT/" + model);
    apptest::writeFile(p / "Data/Vehicle/Car", car + keys);
    const std::string dat = apptest::slurpFile(dataDir() / "Car.dat");
    apptest::writeFile(p / "Data/GT" / model, edit ? edit(dat) : dat);
    fs::copy_file(dataDir() / "Drive", p / "Data/TestRun/Drive");
    const fs::path sp = p / "Data/Config/SimParameters";
    apptest::writeFile(sp, apptest::slurpFile(sp) + "GT.Lib = " + VQ_FAKE_GT + "\nGT.RT.active = " + (rt ? "1" : "0") +
                               "\nGT.Debug = 1\n");
    return p;
}

const char *const kQuants[] = {"Time",
                               "Vhcl.v",
                               "Vhcl.OperationState",
                               "PT.WFL.rotv",
                               "PT.WFL.Trq_Drive",
                               "PT.WFL.Trq_B2W",
                               "PT.WFR.Trq_B2W",
                               "PT.GearBox.GearNo",
                               "GT.Input.101.Vhcl.PoI.ax_1",
                               "Vhcl.PoI.ax_1",
                               "GT.Input.102.Nothing_Here",
                               "GT.Output.101.Echo_Out"};

class GTDrive : public testing::Test {
protected:
    void SetUp() override
    {
        if (!run_.started())
            run_.run(project("gt", false), "Drive", 120000, kQuants);
        ASSERT_TRUE(run_.ok(kQuants, 1500));
    }
    static const std::vector<double> &col(const char *q) { return run_.columns.at(q); }
    static inline apptest::ProgramRun run_;
};

} // namespace

// The model's outputs land in their targets (output 13 in the front right wheel's brake torque, 14
// in the front left's); its free input 101, named "Vhcl.PoI.ax 1", follows the quantity of that
// name with "_" for the blank, and the model echoes it on its output 101; a free input without a
// quantity keeps its value. The model is started with the default parameter text, and in the end
// phase the link makes its final step and closes.
TEST_F(GTDrive, OutputsInputsAndTheLinksStartAndEnd)
{
    const size_t last = col("Time").size() - 1;
    for (size_t k : {size_t(10), last}) {
        EXPECT_EQ(col("PT.WFR.Trq_B2W")[k], 50);
        EXPECT_EQ(col("PT.WFL.Trq_B2W")[k], 60);
        EXPECT_EQ(col("PT.WFL.Trq_Drive")[k], 150);
        EXPECT_EQ(col("PT.GearBox.GearNo")[k], 1);
        EXPECT_EQ(col("Vhcl.OperationState")[k], 4);
        EXPECT_NEAR(col("GT.Input.101.Vhcl.PoI.ax_1")[k], col("Vhcl.PoI.ax_1")[k], 0.01);
        EXPECT_EQ(col("GT.Output.101.Echo_Out")[k], col("GT.Input.101.Vhcl.PoI.ax_1")[k]);
        EXPECT_EQ(col("GT.Input.102.Nothing_Here")[k], 0);
    }
    EXPECT_GT(col("Vhcl.PoI.ax_1")[last], 0.5);
    const std::string &out = run_.output;
    EXPECT_NE(out.find("fake GT: startup 'Car.dat' GT-SUITE case -1 client 1 parameters 'ign;ign' (1) duration -1 "
                       "options ' -m:off'"),
              std::string::npos)
        << out;
    const size_t end = out.find("SIM_END\tDrive"), final = out.find("fake GT: final step 0.001"),
                 closed = out.find("fake GT: shut down 7");
    ASSERT_NE(final, std::string::npos) << out;
    ASSERT_NE(closed, std::string::npos) << out;
    EXPECT_LT(final, closed);
    EXPECT_NE(end, std::string::npos);
}

// The link takes ".gtm" files, the real-time library only ".dat" ones; a model with fewer inputs
// than the fixed assignment needs is refused.
TEST(GTProgram, ModelFilesPerModeAndTooFewInputs)
{
    const struct {
        const char *tag;
        bool rt;
        const char *model;
        std::function<std::string(std::string)> edit;
        const char *message; // null: the run succeeds
    } cases[] = {
        {"gt_link_gtm", false, "Car.gtm", {}, nullptr},
        {"gt_rt_gtm",
         true,
         "Car.gtm",
         {},
         "ERROR\t\tGT_SUITE: 'GT.ModelName'=Data/GT/Car.gtm  can't use .gtm file for RT application, .dat file "
         "needed."},
        {"gt_rt_dat", true, "Car.dat", {}, nullptr},
        {"gt_inputs", false, "Car.dat",
         [](std::string dat) { return dat.replace(dat.find("inputs 102"), 10, "inputs 20"); },
         "ERROR\t\tGT_SUITE: The GT-SUITE model has 20 inputs and 101 outputs; 23 to 100000 inputs and 98 to 100000 "
         "outputs are needed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag);
        const fs::path p = project(c.tag, c.rt, c.model, c.edit);
        apptest::AppProcess app(p, {"Drive"});
        const int rc = app.wait(120000);
        const std::string log = app.output() + apptest::sessionLog(p);
        if (c.message == nullptr) {
            EXPECT_EQ(rc, 0) << log;
            EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
            EXPECT_NE(log.find(c.rt ? "fake GT: RT startup GTsuiteRT 'Data/GT/Car.dat' parameters 'ign;ign'"
                                    : "fake GT: startup 'Car.gtm'"),
                      std::string::npos)
                << log;
        } else {
            EXPECT_EQ(rc, 1) << log;
            EXPECT_NE(log.find(c.message), std::string::npos) << log;
        }
    }
}
