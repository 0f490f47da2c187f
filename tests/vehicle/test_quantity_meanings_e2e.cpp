// Every quantity of the multibody axle kinds and of the trailers has a meaning: the example runs
// (tests/example's quantity reference) declare none of them, so cars and trains of tests/data that do
// are started here with "-dump-dict", and each name the dictionary file lists under DDict needs its
// line under DDict.Meaning.
#include "app_process.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const fs::path kData = VQ_TEST_DATA_DIR;

// The lines of a text key of an infofile ("Key:" followed by tab-indented lines).
std::vector<std::string> textKey(const std::string &file, const std::string &key)
{
    std::vector<std::string> lines;
    std::istringstream in(file);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (inside && !line.empty() && line[0] == '\t')
            lines.push_back(line.substr(1));
        else if (inside)
            break;
        else
            inside = line == key + ":";
    }
    return lines;
}

// A key's line "Key = ..." of a data set replaced.
std::string withKey(std::string text, const std::string &key, const std::string &value)
{
    const size_t at = text.find("\n" + key + " = ");
    EXPECT_NE(at, std::string::npos) << key;
    if (at != std::string::npos)
        text.replace(at + 1, text.find('\n', at + 1) - at - 1, key + " = " + value);
    return text;
}

struct Case {
    const char *name;
    const char *front, *rear;     // multibody axle files of tests/data/chassis on the four-link car
    const char *frontL0, *rearL0; // the springs' unloaded lengths that hold the car on them (null: the car's)
    const char *trailer, *trailer2;
};

} // namespace

TEST(QuantityMeanings, EveryAxleKindAndTrailerQuantityHasAMeaning)
{
    const Case cases[] = {
        {"McPherson FourLink", "McPherson", "FourLink", nullptr, nullptr, nullptr, nullptr},
        {"McPhersonExtend FourLinkExtend", "McPhersonExtend", "FourLinkExtend", nullptr, nullptr, nullptr, nullptr},
        {"DoubleWishbone TwistBeam", "DoubleWishbone", "TwistBeam", "0.5265", "0.277", nullptr, nullptr},
        {"DoubleWishboneExtend TwistBeamExtend", "DoubleWishboneExtend", "TwistBeamExtend", "0.525", "0.277", nullptr,
         nullptr},
        {"semitrailer and drawbar trailer", "McPherson", "FourLink", nullptr, nullptr, "Semi2Axle", "Drawbar2Axle"},
    };
    const fs::path project = apptest::copyExample("meanings");
    for (const char *axle : {"McPherson", "McPhersonExtend", "DoubleWishbone", "DoubleWishboneExtend", "FourLink",
                             "FourLinkExtend", "TwistBeam", "TwistBeamExtend"})
        apptest::writeFile(project / "Data/Chassis" / axle, apptest::slurpFile(kData / "chassis/Data/Chassis" / axle));
    for (const char *t : {"Semi2Axle", "Drawbar2Axle"})
        apptest::writeFile(project / "Data/Trailer" / t, apptest::slurpFile(kData / "vehicle/trailer" / t));
    const std::string car = apptest::slurpFile(kData / "vehicle/FourLinkCar");
    size_t declared = 0;
    std::set<std::string> names;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string vehicle = withKey(withKey(car, "SuspF.Kin.0.FName", c.front), "SuspR.Kin.0.FName", c.rear);
        // The start refuses a spring that cannot carry the car on the axle.
        if (c.frontL0 != nullptr)
            vehicle = withKey(vehicle, "SuspF.Spring.l0", c.frontL0);
        if (c.rearL0 != nullptr)
            vehicle = withKey(vehicle, "SuspR.Spring.l0", c.rearL0);
        apptest::writeFile(project / "Data/Vehicle/Car", vehicle);
        // On the example's circuit: a trailer is placed on a route.
        std::string keys = "Vehicle = Car\nRoad.FName = Circuit.rd6\nRoad.VhclRoute = Circuit\n"
                           "Road.VhclStartPos = 20 -1.75 0\nDrivMan.nDMan = 1\nDrivMan.0.LongDyn = Manual\n"
                           "DrivMan.0.LatDyn = Step 0\n";
        if (c.trailer)
            keys += std::string("Trailer = ") + c.trailer + "\n";
        if (c.trailer2)
            keys += std::string("Trailer2 = ") + c.trailer2 + "\n";
        apptest::addTestRun(project, "Run", keys);
        const fs::path dict = project / "Run.dict";
        fs::remove(dict);
        apptest::AppProcess app(project, {"-dump-dict", dict.string(), "Run"});
        ASSERT_EQ(app.wait(120000), 0) << app.output() << apptest::sessionLog(project);
        const std::string file = apptest::slurpFile(dict);
        std::map<std::string, std::string> meaning;
        for (const std::string &l : textKey(file, "DDict.Meaning")) {
            const size_t tab = l.find('\t'), tab2 = l.find('\t', tab + 1);
            if (tab2 != std::string::npos)
                meaning[l.substr(0, tab)] = l.substr(tab2 + 1);
        }
        std::string lacking;
        for (const std::string &l : textKey(file, "DDict")) {
            const std::string name = l.substr(0, l.find(' '));
            declared++;
            names.insert(name);
            if (meaning[name].empty())
                lacking += "  " + name + "\n";
        }
        EXPECT_TRUE(lacking.empty()) << "quantities without a meaning (DDefMeaning before the declaration):\n"
                                     << lacking;
    }
    // The starts declared what the cases are for: a quantity of each kind's own (the extended kinds
    // publish under their base kind's name) and of both trailers.
    for (const char *q :
         {"McPherson.SuspF.WCL.tx", "McPherson.SuspF.Subfrm.tx", "FourLink.SuspR.WishLowL.r_zxy.x",
          "FourLink.SuspR.Subfrm.tx", "DoubleWishbone.SuspF.StrRack.t_y", "DoubleWishbone.SuspF.StrBox.tx",
          "TwistBeam.SuspR.TrlArmL.Trq2TorsBeam.x", "TwistBeam.SuspR.TrlArmL.tx", "Tr.Fr1.tx", "Tr2.Fr1.tx"})
        EXPECT_TRUE(names.count(q)) << q;
    EXPECT_GT(declared, 9000u);
}

// The tire's load on the wheel carrier is published in the carrier's axes, about the wheel centre
// (a steady corner shows FrcC.y = Fy cos(incl) + Fz sin(incl) of the contact forces): the meanings
// of the car's, the twin tires' and the trailer's say so, not "in the contact frame".
TEST(QuantityMeanings, TireLoadsOnTheCarrierNameTheCarriersFrame)
{
    const fs::path project = apptest::copyExample("carrierframe");
    apptest::writeFile(project / "Data/Vehicle/CompactTwin",
                       apptest::slurpFile(project / "Data/Vehicle/Compact") + "\nAxleR.TwinTiresOn = 1\n");
    const fs::path simParam = project / "Data/Config/SimParameters";
    apptest::writeFile(simParam, apptest::slurpFile(simParam) + "\nDataDict.AddQuants = TrSuspMod\n");
    apptest::addTestRun(project, "Run",
                        "Vehicle = CompactTwin\nTrailer = LightTrailer\nRoad.FName = Circuit.rd6\n"
                        "Road.VhclRoute = Circuit\nRoad.VhclStartPos = 20 -1.75 0\nDrivMan.nDMan = 1\n"
                        "DrivMan.0.LongDyn = Manual\nDrivMan.0.LatDyn = Step 0\n");
    const fs::path dict = project / "Run.dict";
    apptest::AppProcess app(project, {"-dump-dict", dict.string(), "Run"});
    ASSERT_EQ(app.wait(120000), 0) << app.output() << apptest::sessionLog(project);
    std::map<std::string, std::string> meaning;
    for (const std::string &l : textKey(apptest::slurpFile(dict), "DDict.Meaning")) {
        const size_t tab = l.find('\t'), tab2 = l.find('\t', tab + 1);
        if (tab2 != std::string::npos)
            meaning[l.substr(0, tab)] = l.substr(tab2 + 1);
    }
    for (const char *q : {"Car.CFL.Tire.FrcC.x", "Car.CRR.Twin.Tire.FrcC.y", "Tr.CFL.Tire.FrcC.z",
                          "Car.CFL.Tire.TrqC.x", "Car.CRR.Twin.Tire.TrqC.y", "Tr.CFR.Tire.TrqC.z"}) {
        SCOPED_TRACE(q);
        const std::string &m = meaning[q];
        EXPECT_NE(m.find("on the wheel carrier"), std::string::npos) << m;
        EXPECT_NE(m.find("Fr2"), std::string::npos) << m;
        EXPECT_EQ(m.find("contact"), std::string::npos) << m;
    }
    EXPECT_NE(meaning["Car.CFL.Tire.TrqC.x"].find("about the wheel centre"), std::string::npos);
}
