// A parameter file that uses every feature is read, changed through the setters and written back:
// untouched lines stay byte for byte, included lines appear inline and references stay in the file
// but resolve on reading. Also the rewrite of a 1.0 file in 1.1 form.
#include "test_info_util.h"

#include <gtest/gtest.h>

using namespace infotest;

namespace {

TEST(InfoRoundTrip, EveryFeatureReadChangedAndWrittenBack)
{
    Handle h;
    tInfoErrMsg *e = nullptr;
    ASSERT_EQ(InfoRead(&e, h, fixture("vehicle.info").c_str()), 0) << (e ? e->Msg : "");
    InfoSetValue("CarName", "Roadster");

    // reading: references, sections, includes, text keys, tables, matrices, binary values
    EXPECT_EQ(str(h, "Vehicle.Name"), "Roadster");
    EXPECT_EQ(str(h, "Vehicle.Wheelbase"), "2.7");
    EXPECT_EQ(str(h, "Vehicle.Track.Front"), "1.55");
    EXPECT_EQ(str(h, "Rim.Diameter"), "16");
    EXPECT_EQ(str(h, "Tire.Pressure"), "2.4 bar");
    EXPECT_EQ(txt(h, "Description"), (std::vector<std::string>{"Small test car", "with \"every\" feature"}));
    int rows = 0;
    double *torque = InfoGetTable(h, "Engine.Torque.Table", 2, &rows);
    ASSERT_NE(torque, nullptr);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(torque[4], 240.0);
    free(torque);
    tInfoMat *inertia = InfoGetMat(h, "Inertia", InfoMat_double, 0);
    ASSERT_NE(inertia, nullptr);
    EXPECT_EQ(static_cast<double *>(inertia->Re)[8], 3.0);
    InfoFreeMat(inertia);
    void *state = nullptr;
    int size = 0;
    ASSERT_EQ(InfoGetBin(&state, &size, h, "State"), 0);
    ASSERT_EQ(size, 300);
    EXPECT_EQ(static_cast<unsigned char *>(state)[7], 7);
    EXPECT_EQ(static_cast<unsigned char *>(state)[8], 0);
    free(state);

    // changing through the setters
    InfoSetDbl(h, "Vehicle.Mass", 1400);
    InfoSetTxtV(h, "Engine.Torque.Table", "1000 150", "3000 260", "6000 210", nullptr);
    InfoSetStr(h, "Aero.Cw", "0.29");
    InfoSetStr(h, "Driver.Name", "$(Driver=Test driver)");
    EXPECT_EQ(str(h, "Driver.Name"), "Test driver");

    std::string out = written(h);
    EXPECT_EQ(out, slurp(fixture("vehicle_changed.info")));

    // what was written reads back to the same values, references still resolving
    Handle back;
    readText(back, out);
    EXPECT_EQ(str(back, "Vehicle.Name"), "Roadster");
    EXPECT_EQ(str(back, "Vehicle.Mass"), "1400");
    EXPECT_EQ(str(back, "Rim.Diameter"), "16");
    InfoUnsetAllValues();
    EXPECT_EQ(str(back, "Vehicle.Name"), "$CarName");
}

TEST(InfoRoundTrip, UnchangedFileIsReproduced)
{
    Handle h;
    ASSERT_EQ(InfoRead(nullptr, h, fixture("vehicle_changed.info").c_str()), 0);
    EXPECT_EQ(written(h), slurp(fixture("vehicle_changed.info")));
}

TEST(InfoRoundTrip, Version10FileIsRewrittenIn11Form)
{
    Handle h, back;
    ASSERT_EQ(InfoRead(nullptr, h, fixture("old_format.info").c_str()), 0);
    EXPECT_EQ(InfoGetFormatVersion(h), 1000);
    std::string out = written(h);
    EXPECT_EQ(out, slurp(fixture("old_format_11.info")));
    readText(back, out);
    for (const char *key : {"Vehicle.Mass", "Vehicle.Name", "Path", "Aero.Cw"})
        EXPECT_EQ(str(back, key), str(h, key)) << key;
    EXPECT_EQ(txt(back, "Engine.Table"), txt(h, "Engine.Table"));
    EXPECT_EQ(str(back, "Path"), "data\\tires \\front.tir");
}

} // namespace
