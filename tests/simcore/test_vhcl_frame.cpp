// The vehicle frame: an external vehicle model (a class-43 kind registered here) runs a
// command-line test run through the frame, creating and stepping Dummy tires through the tire
// slots, and every "Vhcl." quantity reaches the result file; the frame's failure mask for a
// vehicle source that cannot start; and its answer to the TNO tire library whether the rig runs.
#include "core_run_util.h"

#include "DataDict.h"
#include "SimCorePriv.h"
#include "TireTNOMF61.h"
#include "Vehicle.h"
#include "Vhcl.h"
#include "VhclModel.h"

#include <cstring>
#include <set>

namespace {

using namespace coretest;

// ---- the external model: a point mass on four Dummy tires --------------------------------------
struct PointMass {
    // Zero-initialised, so each slot starts empty. VhclModel_Tire_New gets the address of its
    // entry, and the step then fetches the handles through VhclModel_Tire_GetHandle instead of
    // reading this array.
    tTire tires[4]{};
    int calls = 0;
};
// Kept outside PointMass because the instance is already gone when the test looks at the count.
int modelsDeleted = 0;

void *pointMassNew(tInfos *inf)
{
    auto *m = new PointMass;
    for (int i = 0; i < 4; i++) {
        // Even slots get side 1 and odd ones -1, so the four slots alternate 1, -1, 1, -1. The
        // check runs only on a tire that was created, since || stops at the first failure.
        if (VhclModel_Tire_New(&m->tires[i], inf, i, i % 2 == 0 ? 1 : -1, 0) != 0 || VhclModel_Tire_Check(i, 0) != 0) {
            // Clears all four slots, not just those up to i, so the delete is also called for
            // slots that were never filled. The caller gets only a null pointer, so m has to be
            // freed here too.
            for (int k = 0; k < 4; k++)
                VhclModel_Tire_Delete(k);
            delete m;
            return nullptr;
        }
    }
    return m;
}

int pointMassCalc(void *inst, double dt)
{
    auto *m = static_cast<PointMass *>(inst);
    m->calls++;
    // Speed is a closed form of time, not an integral, so the test can recompute it from the
    // stored Time column: at 0.2 s it is 10.4.
    Vehicle.v = 10 + 2 * SimCore.Time;
    Vehicle.Distance += Vehicle.v * dt;
    Vehicle.Fr1.t_0[0] = Vehicle.Distance;
    for (int i = 0; i < 4; i++) {
        tTire *t = VhclModel_Tire_GetHandle(i);
        // The cast relies on the tire instance beginning with its tTireHead. The radius must not
        // be zero, because it divides the speed below.
        const double r = static_cast<const tTireHead *>(t->Inst)->KinRollRadius;
        t->IF.P_v0_W[0] = Vehicle.v;
        t->IF.Rim_rotv = Vehicle.v / r;
        // A different load per slot shows which slot a stored quantity came from: 2500, 2600, 2700
        // and 2800 for slots 0 to 3.
        t->IF.Frc_W[2] = 2500 + 100 * i;
        t->IF.Slp = 0.3; // what a tire with grip would not leave; the Dummy clears it
        // The tire reads its inputs from t->IF and leaves its results there, so the fields above
        // must be set before this call and the wheel record filled after it.
        if (VhclModel_Tire_Calc_No(i, dt) != 0)
            return -1;
        tVhclWheel *w = Vehicle.Wheel[i];
        w->rotv = t->IF.Rim_rotv;
        w->Fz = t->IF.Frc_W[2];
        w->Fx = t->IF.Frc_W[0];
        w->LongSlip = t->IF.Slp;
        // Multiplies back by the radius that gave Rim_rotv, so the belt speed comes out as
        // Vehicle.v again.
        w->vBelt = t->IF.Rim_rotv * r;
    }
    return 0;
}

void pointMassDelete(void *inst)
{
    modelsDeleted++;
    // The tires go before the model, whose tires array they were created through.
    for (int i = 0; i < 4; i++)
        VhclModel_Tire_Delete(i);
    delete static_cast<PointMass *>(inst);
}

void registerPointMass()
{
    tModelDescr d{};
    d.VersionId = d.CompatVersionId = 1;
    // The casts to the common tModelOp hide the real signatures from the compiler. A changed
    // parameter list in one of the three functions would still build, so keep them in step with
    // what the frame calls for this class.
    d.Std.New = reinterpret_cast<tModelOp>(pointMassNew);
    d.Std.Calc = reinterpret_cast<tModelOp>(pointMassCalc);
    d.Std.Delete = reinterpret_cast<tModelOp>(pointMassDelete);
    // A failed ASSERT leaves only this function; the test that passed it to startUp carries on.
    ASSERT_EQ(Model_Register(ModelClass_Vehicle, "PointMass", &d), 0);
}

class VhclFrameRun : public CoreRun {
protected:
    // Only writes files and leaves startUp to each test, so a test can pass its own arguments or
    // replace a file first, as the refused-model test does.
    void SetUp() override
    {
        CoreRun::SetUp();
        apptest::writeFile(project / "Data/Tire/Plain",
                           "#INFOFILE1.1 - Do not remove this line!\nFileIdent = Velmotra-Tire-Dummy 1\n");
        // The kind in FileIdent must equal the name given to Model_Register, and the number after
        // it is the version.
        apptest::writeFile(project / "Data/Vehicle/Ext",
                           "#INFOFILE1.1 - Do not remove this line!\nFileIdent = Velmotra-Car-PointMass 1\n"
                           "Tire.0 = Plain\nTire.1 = Plain\nTire.2 = Plain\nTire.3 = Plain\n" +
                               kDriveData);
        testRun("Ext", "Vehicle = Ext\nDrivMan.nDMan = 1\nDrivMan.0.TimeLimit = 0.2\n" + kStill);
        simParams("DStore.OutQuants = Time Vhcl.*\n");
    }
};

// The library finds the road itself: while the suspension-parameter rig runs it must answer a level road.
TEST_F(VhclFrameRun, TellsTheTNOLibraryWhetherTheRigRuns)
{
    startUp();
    // An ASSERT, because the pointer is called right below. Both values are then tried to show
    // that the answer follows the flag at each call.
    ASSERT_NE(Tire_TNO_MF61_SPMMActive, nullptr);
    Vehicle.SPMMActive = 1;
    EXPECT_EQ(Tire_TNO_MF61_SPMMActive(), 1);
    Vehicle.SPMMActive = 0;
    EXPECT_EQ(Tire_TNO_MF61_SPMMActive(), 0);
}

TEST_F(VhclFrameRun, ExternalModelRunsACommandLineRunIntoTheResultFile)
{
    startUp({"-store", "Ext"}, registerPointMass);
    cycleUntil([] { return false; }, 30); // until the loop ends with the run
    ASSERT_NE(sessionLog().find("SIM_END\tExt"), std::string::npos) << sessionLog();
    EXPECT_EQ(Vehicle.Source, VhclSource_External);
    EXPECT_EQ(BrakeDisabled, 1);
    EXPECT_EQ(PowerTrainDisabled, 1);
    ASSERT_NE(VhclModelData, nullptr);
    // The instance outlives the run and stays readable until Vhcl_Delete further down.
    EXPECT_GT(static_cast<PointMass *>(VhclModelData)->calls, 150);
    const std::string log = sessionLog();
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;

    std::vector<fs::path> ergs;
    for (const auto &e : fs::recursive_directory_iterator(project / "SimOutput"))
        if (e.path().extension() == ".erg")
            ergs.push_back(e.path());
    ASSERT_EQ(ergs.size(), 1u) << log;
    const std::string info = apptest::slurpFile(ergs[0].string() + ".info");
    // every declared vehicle quantity is in the file
    int nVhcl = 0;
    for (int i = 0; i < DDict.nEntries; i++) {
        const std::string name = DDict.Entries[i]->Name;
        // rfind from position 0 can match only at the start, so this is a prefix test.
        if (name.rfind("Vhcl.", 0) != 0)
            continue;
        nVhcl++;
        // The closing line break makes the name match whole; without it a longer name beginning
        // the same way would satisfy the search.
        EXPECT_NE(info.find("Name = " + name + "\n"), std::string::npos) << name;
    }
    // Keeps the loop from passing with few or no vehicle quantities declared.
    EXPECT_GT(nVhcl, 100);
    const std::vector<double> time = apptest::ergColumn(ergs[0], "Time");
    const std::vector<double> v = apptest::ergColumn(ergs[0], "Vhcl.v");
    const std::vector<double> fz = apptest::ergColumn(ergs[0], "Vhcl.RR.Fz");
    const std::vector<double> slip = apptest::ergColumn(ergs[0], "Vhcl.FL.LongSlip");
    const std::vector<double> vBelt = apptest::ergColumn(ergs[0], "Vhcl.RL.vBelt");
    ASSERT_GE(time.size(), 5u); // the default storage rate
    ASSERT_EQ(v.size(), time.size());
    ASSERT_EQ(vBelt.size(), time.size());
    const size_t k = time.size() - 1;
    EXPECT_NEAR(v[k], 10 + 2 * time[k], 1e-4);
    // Slot 3 is the rear right wheel: 2500 + 100 * 3.
    EXPECT_EQ(fz[k], 2800);
    EXPECT_EQ(slip[k], 0);             // the Dummy tire stepped
    EXPECT_NEAR(vBelt[k], v[k], 1e-4); // through the Dummy tire's rolling radius

    // Reset here so that the count covers this one delete.
    modelsDeleted = 0;
    Vhcl_Delete(0);
    EXPECT_EQ(modelsDeleted, 1);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(VhclModel_Tire_GetHandle(i), nullptr);
}

TEST_F(VhclFrameRun, RefusedModelFailsTheStartWithItsBit)
{
    // Replaces the file from SetUp. PointMass is still registered, so the start fails on the
    // unknown name and not for want of an external kind.
    apptest::writeFile(project / "Data/Vehicle/Ext",
                       "#INFOFILE1.1 - Do not remove this line!\nFileIdent = Velmotra-Car-Unknown 1\n" + kDriveData);
    startUp({"Ext"}, registerPointMass);
    cycleUntil([] { return false; }, 30);
    const std::string log = sessionLog();
    EXPECT_NE(log.find("Car: Unknown vehicle kind 'Unknown', version 1"), std::string::npos) << log;
    EXPECT_EQ(SimCore_SingleRun_ExitCode(), 1);
}

TEST_F(VhclFrameRun, SourceThatCannotStartStillCreatesTheRest)
{
    startUp();
    SimCore.VhclLoad = 1;
    Vehicle.SourceCfg = VhclSource_VQ4SL;
    tInfos *vinf = InfoNew();
    // Kept so the pointer can be put back before vinf is deleted; otherwise SimCore.VehicleInf
    // would point to freed memory.
    tInfos *previous = SimCore.VehicleInf;
    SimCore.VehicleInf = vinf;
    const int errors = Log_nError;
    EXPECT_EQ(Vhcl_New(), -2);
    EXPECT_EQ(Log_nError, errors + 1);
    EXPECT_NE(sessionLog().find("Vehicle dataset: Unsupported vehicle kind"), std::string::npos);
    // Both flags are set although the source itself failed, which shows that Vhcl_New went on past
    // the failure.
    EXPECT_EQ(BrakeDisabled, 1);
    EXPECT_EQ(PowerTrainDisabled, 1);
    SimCore.VehicleInf = previous;
    InfoDelete(vinf);
    Vehicle.SourceCfg = VhclSource_Car;
    Vhcl_Delete(0);
}

// Every built-in kind is registered, with its versions, in the fixed order that each class's list
// of the configuration export shows newest first.
TEST_F(CoreRun, BuiltInKindsAreRegisteredInTheirOrder)
{
    startUp();
    tInfos *inf = InfoNew();
    ASSERT_EQ(Model_ExportConfig(inf), 0);
    // Turns a class's list into one line of names, adding the version range only where it differs
    // from v1. A line "MF52", tab, "v3 (compat. v2)" becomes "MF52v3 (compat. v2)". A missing key
    // gives "(no key)", so it can't pass for a class with an empty list.
    auto kinds = [inf](const std::string &cls) {
        char **lines = nullptr;
        std::string all;
        if (InfoGetTxt(&lines, inf, (cls + ".Models").c_str()) != 0)
            return std::string("(no key)");
        for (char **l = lines; *l != nullptr; l++) {
            std::string name = *l;
            name = name.substr(0, name.find_first_of(" \t"));
            const char *range = std::strstr(*l, "\tv");
            all += (all.empty() ? "" : " ") + name;
            if (range != nullptr && std::string(range) != "\tv1 (compat. v1)")
                all += range + 1;
        }
        free(lines);
        return all;
    };
    // The order inside each string counts, since the whole text is compared. An empty string
    // stands for a class whose key exists but lists no kinds.
    const std::pair<const char *, const char *> expected[] = {
        {"Environment", "Generic"},
        {"PTEngine", "Tolvane DVA Mapping Linear Dummy"},
        {"PTMotor", "Mapping Starter"},
        {"PTTransmCU", "DCT CVT Auto_AMT Auto_Conv Automatic"},
        {"PTClutch", "Closed Open DMF DVA Converter Manual Dummy"},
        {"PTGearBox", "NoGearBox DCT CVT Auto_AMT Auto_Conv Automatic DVA Manual Dummy"},
        {"PTDriveLine", "GenAxle Gen4WD Gen4x4 Gen2p2Rear Gen2p2Front GenRear Gen4x2 GenFront Dummy"},
        {"PowerTrain", "AVL_CRUISE GT_SUITE OpenXWD HEV_PowerSplit BEV HEV_Serial HEV_AxleSplit HEV_Parallel Generic "
                       "Dummy"},
        {"PTControl", "PowerSplit Serial Serial_Auto_AMT BEV BEV_Auto_AMT AxleSplit AxleSplit_Auto_AMT Parallel_P2 "
                      "Parallel_P2_Auto_Conv Parallel_P1 Parallel_P1_Auto_Conv Micro Generic"},
        {"PTGenCoupling", "TrqVec DVA_Locked TrqSensing Locked Visco"},
        {"PTBatteryCU", "LV_HV1 LV_HV1_HV2 LV"},
        {"PTPowerSupply", "LV_HV1_HV2 LV_HV1 LV"},
        {"Steering", "Pfeffer GenTorque GenAngle Classic Dummy"},
        {"Tire", "KVTTIRE Korvelo TASS_MF TNO_MF62 TNO_MF61 MF61 MF52v3 (compat. v2) RTTirev3 (compat. v3) Dummy"},
        {"Aero", "Coeff6x1 KVTCar Dummy"},
        {"SuspExtFrcs", "SuspComponent Dummy"},
        {"VehicleControl", "GenLongCtrl GenLatCtrl AccelCtrl"},
        {"VhclOperator", "KVTOperator"},
        {"PTCruiseIF", "VQ-DVA KVT_IF_Velmotra"},
        {"Brake", "OverrunFric Overrun Hyd Dummy NoBrake"},
        {"HydBrakeSystem", "TrPresDistrib HydESPv4 (compat. v3) PresDistrib"},
        {"HydBrakeControl", "HydHIL HydBasic"},
        {"SuspKnC", "DoubleWishboneExtend DoubleWishbone TwistBeamExtend TwistBeam FourLinkExtend FourLink "
                    "McPhersonExtend McPherson"},
        {"SuspKnC_Kin", "SemiTrailingArm Crank Sleeve MapNLv4 (compat. v4) Linear3D Linear2D Linear Dummy"},
        {"PTDriveLineXWD", ""},
        {"Vehicle", ""},
        {"Generic", ""},
    };
    for (const auto &[cls, names] : expected)
        EXPECT_EQ(kinds(cls), names) << cls;
    InfoDelete(inf);
    // The example engine kinds are registered as user kinds.
    int builtIn = -1;
    // builtIn starts at -1, so a lookup that left it unwritten would fail the check for 0.
    ASSERT_NE(Model_Lookup2(ModelClass_PTEngine, "Tolvane", &builtIn), nullptr);
    EXPECT_EQ(builtIn, 0);
    ASSERT_NE(Model_Lookup2(ModelClass_PTEngine, "Mapping", &builtIn), nullptr);
    EXPECT_EQ(builtIn, 1);
}

} // namespace
