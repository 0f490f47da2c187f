// What a vehicle file is, by its "FileIdent": the data source it names, and whether it is the
// file a vehicle class expects (with the messages that name the mismatch).
#include "Vehicle.h"
#include "VhclModel.h"

#include "InfoUtils.h"
#include "common/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Owns an info handle holding at most the one key. A null value leaves the key out altogether,
// which is a different case from an empty string.
struct Ident {
    std::unique_ptr<tInfos, void (*)(tInfos *)> inf{InfoNew(), [](tInfos *i) { InfoDelete(i); }};
    explicit Ident(const char *value)
    {
        if (value != nullptr)
            InfoSetStr(inf.get(), "FileIdent", value);
    }
};

TEST(VehicleIdent, DataSource)
{
    // The class word has to match in full, so "Cars" gives 0. After a further dash, VQ4SL or
    // nothing at all gives 3 and any other word 2, even one that merely starts with VQ4SL.
    const std::pair<const char *, int> cases[] = {
        {nullptr, 0},
        {"", 0},
        {"Velmotra-Car 6", 1},
        {"Velmotra-Car", 1},
        {"Velmotra-Car\t6", 1},
        {"Velmotra-Truck 6", 1},
        {"Velmotra-Motorcycle 1", 1},
        {"Velmotra-Car-VQ4SL 6", 3},
        {"Velmotra-Car-", 3},
        {"Velmotra-Truck-Other 6", 2},
        {"Velmotra-Car-VQ4SLx 6", 2},
        {"Velmotra-Cars 6", 0},
        {"Velmotra-TestRun 6", 0},
        {"Other-Car 6", 0},
    };
    for (const auto &[value, source] : cases) {
        Ident id(value);
        EXPECT_EQ(source, Vehicle_DetermineSource(id.inf.get())) << (value ? value : "(none)");
    }
}

TEST(VehicleIdent, CheckAgainstTheClass)
{
    struct Case {
        const char *value;
        int vhclClass;
        const char *name;
        int result, version;
        const char *message; // the logged error, or null
    };
    // The table stores c_str() pointers into the two idents, so these strings must outlive it.
    const std::string longWord(130, 'C');
    const std::string longIdent = "Velmotra-" + longWord + " 6";
    const std::string hugeIdent = "Velmotra-" + std::string(5000, 'T') + " 6";
    // Results: 0 accepted, 1 no ident, -2 wrong format or class, -3 right class but wrong version.
    // An empty name makes the message use the class name. The number in the last row does not fit
    // a 32 bit int and counts as a format error, not as a version.
    const Case cases[] = {
        {"Velmotra-Car 6", 1, "", 0, 6, nullptr},
        {nullptr, 1, "", 1, 0, nullptr},
        {"Velmotra-Car 1", 1, "", -3, 1, "Car: Unsupported file version (got 1, expected 6)"},
        {"Velmotra-Car", 1, "Vehicle", -2, 0,
         "Vehicle: Unsupported file format ('Velmotra-Car', expected 'Velmotra-Car 6')"},
        {"Velmotra-Truck 6", 1, "", -2, 0,
         "Car: Unsupported file format ('Velmotra-Truck 6', expected 'Velmotra-Car 6')"},
        {"Velmotra-Car 6", 3, "", 0, 6, nullptr}, // a truck takes a car's file
        {"Velmotra-Trailer 6", 5, "Trailer2", 0, 6, nullptr},
        {"Velmotra-TestRun 6", 1, "", -2, 0,
         "Car: Unsupported file format ('Velmotra-TestRun 6', expected 'Velmotra-Car 6')"},
        {longIdent.c_str(), 1, "", -2, 0, nullptr}, // a class word too long to be one
        {hugeIdent.c_str(), 3, "", -2, 0, nullptr}, // scanned with a bound, not overrun
        {"Velmotra-Car 99999999999", 1, "", -2, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? std::string(c.value).substr(0, 40) : "(none)");
        // A new capture for each case, so the list compared below holds the errors of this case
        // alone.
        vqtest::LogCapture capture;
        Ident id(c.value);
        // Starts at a value no case expects, which shows that the version is written on failure
        // too.
        int version = -1;
        EXPECT_EQ(c.result, Vhcl_CheckFileIdent(id.inf.get(), c.vhclClass, c.name, &version));
        EXPECT_EQ(c.version, version);
        if (c.message != nullptr) {
            EXPECT_EQ(capture.problems(), std::vector<std::string>{std::string("E1 ") + c.message});
        } else if (c.result >= 0) {
            // Rows with a negative result but no message get no check of their log.
            EXPECT_TRUE(capture.problems().empty());
        }
    }
}

} // namespace
