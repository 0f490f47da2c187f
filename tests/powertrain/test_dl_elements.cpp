// Tests of the generic driveline's elements and frame as parameter files describe them: the
// checks of differentials, the center differential and the hang-on element, the couplings (open,
// from a file of their own, each kind's law), the kinds' common checks, the degree-of-freedom
// table's bound, the wheel states at the end of a run and the model-check lines.
#include "dl_test_util.h"

#include <string>

using dltest::axleKeys;
using dltest::DLTest;
using dltest::Keys;
using dltest::operator+;

namespace {

// Both axles with ratio 4. The cases append their keys to this base, so that only the element
// under test differs from a valid driveline.
const Keys kAxles = axleKeys("FDiff", 4) + axleKeys("RDiff", 4);
// One center gear and an even split, without a coupling, so that a case can add the coupling it
// needs.
const Keys kCenter = {{"PowerTrain.DL.CDiff.i_in2cent", "1"}, {"PowerTrain.DL.CDiff.TrqRatio_front", "0.5"}};
const Keys kHangOn = {
    {"PowerTrain.DL.HangOn.i", "1"}, {"PowerTrain.DL.HangOn.I_in", "0.01"}, {"PowerTrain.DL.HangOn.I_out", "0.01"}};

// Adds nothing to the fixture; it gives the tests of this file a suite name of their own.
class Elements : public DLTest {};

// Walks a table of parameter sets, each with at most one flaw, and checks that creation stops with
// the message for that flaw.
TEST_F(Elements, ParameterChecksOfTheElements)
{
    // The message needs to be only a part of the log. Some rows sit on or next to a limit: a front
    // ratio of exactly 1.0 is refused because the range is open, and a single zero in the second
    // center gear rejects the whole list. An empty mounting, in contrast, counts as not given and
    // creates without an error.
    struct Case {
        const char *label, *kind;
        Keys keys;
        const char *message; // null: created without an error
    } cases[] = {
        {"no ratio",
         "GenFront",
         {{"PowerTrain.DL.FDiff.I_in", "0.01"}, {"PowerTrain.DL.FDiff.I_out", "0.01"}},
         "DL Generic: No entry 'PowerTrain.DL.FDiff.i'"},
        {"negative ratio", "GenFront", axleKeys("FDiff", -2),
         "DL Generic: Negative or zero differential transmission ratio 'PowerTrain.DL.FDiff.i'"},
        {"no output inertia",
         "GenFront",
         {{"PowerTrain.DL.FDiff.i", "4"}, {"PowerTrain.DL.FDiff.I_in", "0.01"}},
         "No entry 'PowerTrain.DL.FDiff.I_out'"},
        {"efficiency 1.2", "GenFront", axleKeys("FDiff", 4, 1.2), "Differential efficiency has to be between 0...1"},
        {"unknown mount", "GenFront",
         axleKeys("FDiff", 4) +
             Keys{{"PowerTrain.DL.FDiff.Cpl.Kind", "Locked"}, {"PowerTrain.DL.FDiff.Cpl.Mounting", "sideways"}},
         "DL Generic: Unknown coupling mount 'sideways' for PowerTrain.DL.FDiff.Cpl.Mounting"},
        {"unknown coupling", "GenFront", axleKeys("FDiff", 4) + Keys{{"PowerTrain.DL.FDiff.Cpl.Kind", "Nope"}},
         "DL Generic: Unknown coupling kind 'Nope'"},
        {"five center gears", "Gen4WD",
         kAxles +
             Keys{{"PowerTrain.DL.CDiff.i_in2cent", "1\n2\n3\n4\n5"}, {"PowerTrain.DL.CDiff.TrqRatio_front", "0.5"}},
         "Too many points for table 'PowerTrain.DL.CDiff.i_in2cent'"},
        {"center ratio 0", "Gen4WD",
         kAxles + Keys{{"PowerTrain.DL.CDiff.i_in2cent", "1\n0"}, {"PowerTrain.DL.CDiff.TrqRatio_front", "0.5"}},
         "DL Generic Center Differential: Transmission ratio has to be positive"},
        {"front ratio 1.0", "Gen4WD",
         kAxles + Keys{{"PowerTrain.DL.CDiff.i_in2cent", "1"}, {"PowerTrain.DL.CDiff.TrqRatio_front", "1.0"}},
         "DL Generic: Center Differential TrqRatio_front out of range 0.0<..<1.0"},
        {"center efficiency 1.5", "Gen4WD", kAxles + kCenter + Keys{{"PowerTrain.DL.CDiff.Eta", "1.5"}},
         "DL Generic Center Differential efficiency has to be between 0...1"},
        {"center mounting", "Gen4WD",
         kAxles + kCenter +
             Keys{{"PowerTrain.DL.CDiff.Cpl.Kind", "Locked"}, {"PowerTrain.DL.CDiff.Cpl.Mounting", "up"}},
         "DL Generic Center Differential: Unknown coupling mounting 'up'"},
        {"hang-on ratio 0", "Gen2p2Front",
         kAxles + Keys{{"PowerTrain.DL.HangOn.i", "0"},
                       {"PowerTrain.DL.HangOn.I_in", "1"},
                       {"PowerTrain.DL.HangOn.I_out", "1"}},
         "DL Generic: Negative or zero hang on transmission ratio"},
        {"TrqVec on the hang-on", "Gen2p2Front", kAxles + kHangOn + Keys{{"PowerTrain.DL.HangOn.Cpl.Kind", "TrqVec"}},
         "PT Coupling: Unknown coupling position 32, coupling 'PowerTrain.DL.HangOn.Cpl'"},
        {"unknown hang-on coupling", "Gen2p2Front", kAxles + kHangOn + Keys{{"PowerTrain.DL.HangOn.Cpl.Kind", "Nope"}},
         "PowerTrain: No HangOn coupling selected"},
        {"Visco without characteristic", "GenFront",
         axleKeys("FDiff", 4) + Keys{{"PowerTrain.DL.FDiff.Cpl.Kind", "Visco"}},
         "PT Coupling: No differential torque lock characteristic ('PowerTrain.DL.FDiff.Cpl.Trq_drotv')"},
        {"torque bias below 1", "GenFront",
         axleKeys("FDiff", 4) + Keys{{"PowerTrain.DL.FDiff.Cpl.Kind", "TrqSensing"},
                                     {"PowerTrain.DL.FDiff.Cpl.TrqBias_Driven", "0.5"},
                                     {"PowerTrain.DL.FDiff.Cpl.TrqBias_Dragged", "2"}},
         "Diff Lock TrqSensing: TrqBias_Driven has to be >= 1.0, key 'PowerTrain.DL.FDiff.Cpl.TrqBias_Driven'"},
        {"torque vectoring beyond 1", "GenFront",
         axleKeys("FDiff", 4) +
             Keys{{"PowerTrain.DL.FDiff.Cpl.Kind", "TrqVec"}, {"PowerTrain.DL.FDiff.Cpl.TrqRatio_left", "1.5"}},
         "TorqueRatio has to be >=0 or <=1.0"},
        {"empty mount", "GenFront", axleKeys("FDiff", 4) + Keys{{"PowerTrain.DL.FDiff.Cpl.Mounting", ""}}, nullptr},
        {"a whole Gen4WD", "Gen4WD", kAxles + kCenter, nullptr},
    };
    for (const Case &c : cases) {
        // Names the row in a failure report, since all rows share the same assertions.
        SCOPED_TRACE(c.label);
        int rc = create(c.kind, c.keys);
        // A valid row must also leave the log without problems. This holds only if the messages of
        // the refused rows before it are gone by then.
        if (c.message == nullptr) {
            EXPECT_EQ(rc, 0) << problems();
            EXPECT_TRUE(capture->problems().empty()) << problems();
        } else {
            EXPECT_EQ(rc, -1);
            EXPECT_TRUE(capture->has(c.message)) << problems();
            // A refused driveline must leave no instance behind, or later code would take it for a
            // usable one.
            EXPECT_EQ(powerTrain.PTDriveLine.Inst, nullptr);
        }
    }
}

// Creates one driveline with some keys left out and others given, and reads the results straight
// from the model's data; then it repeats this for the center mountings.
TEST_F(Elements, ElementsTakeTheirDefaultsAndTheirMounting)
{
    ASSERT_EQ(create("Gen2p2Front", kAxles + kHangOn +
                                        Keys{{"PowerTrain.DL.HangOn.rotv_open", "-5"},
                                             {"PowerTrain.DL.FDiff.I_Cage", "0.32"},
                                             {"PowerTrain.DL.FDiff.Cpl.Kind", "Locked"},
                                             {"PowerTrain.DL.FDiff.Cpl.Mounting", "in2left"},
                                             {"PowerTrain.DL.RDiff.Cpl.Kind", "Locked"},
                                             {"PowerTrain.DL.RDiff.Cpl.k", "25"}}),
              0)
        << problems();
    // Refers to the one global driveline. The create() calls further down build into the same
    // data, so these checks have to come first.
    const tDLGeneric &g = MyDLGeneric;
    // The negative opening speed of -5 is raised to 0.
    EXPECT_EQ(g.HangOn.rotv_open, 0.0);
    EXPECT_EQ(g.HangOn.Cpl.Kind.Op[PTOp_Calc], nullptr); // no coupling: it transmits nothing
    // The cage turns with the output side, so its inertia reaches the input divided by the squared
    // ratio: 0.32 / 4² = 0.02, which with I_in makes 0.03.
    EXPECT_NEAR(g.FDiff.Diff.I_in_eff, 0.01 + 0.32 / 16, 1e-12);
    // A coupling between input and one output shaft counts half. The rear differential below names
    // no mounting and gets the factor 1.
    EXPECT_EQ(g.FDiff.Diff.MountFac, 0.5);
    EXPECT_EQ(g.FDiff.Diff.Stick, 1); // a lockable coupling starts locked
    // The front coupling has no k key and shows the default of 10; the rear one shows that a given
    // 25 replaces it.
    EXPECT_EQ(g.FDiff.Diff.Cpl_k, 10.0);
    EXPECT_EQ(g.RDiff.Diff.Cpl_k, 25.0);
    EXPECT_EQ(g.RDiff.Diff.MountFac, 1.0);

    // Center mountings and their factors from the split 0.25 : 0.75.
    struct Case {
        const char *mounting;
        double factor;
    } cases[] = {{"front2rear", 1}, {"in2front", 0.75}, {"in2rear", 0.25}};
    // Between input and one axle, the factor is the torque share of the other axle: in2front gets
    // the rear's 1 - 0.25 = 0.75, in2rear the front's 0.25. The uneven split is what makes a
    // mix-up of the two visible.
    for (const Case &c : cases) {
        ASSERT_EQ(create("Gen4WD", kAxles + Keys{{"PowerTrain.DL.CDiff.i_in2cent", "1"},
                                                 {"PowerTrain.DL.CDiff.TrqRatio_front", "0.25"},
                                                 {"PowerTrain.DL.CDiff.Cpl.Kind", "Locked"},
                                                 {"PowerTrain.DL.CDiff.Cpl.Mounting", c.mounting}}),
                  0)
            << problems();
        EXPECT_NEAR(MyDLGeneric.CDiff.MountFac, c.factor, 1e-12) << c.mounting;
    }
    // Without a coupling the center declares no gear quantity, however many gears it has.
    ASSERT_EQ(create("Gen4WD", kAxles + Keys{{"PowerTrain.DL.CDiff.i_in2cent", "1\n2"},
                                             {"PowerTrain.DL.CDiff.TrqRatio_front", "0.5"}}),
              0);
    EXPECT_FALSE(declared("PT.Gen.DL.CDiff.GearNo"));
    // Shows that the center's quantities were declared at all; without it the check above would
    // also pass if nothing had been declared.
    EXPECT_TRUE(declared("PT.Gen.DL.CDiff.Trq_Input"));
}

// Checks each coupling law at a chosen input torque and slip, without moving a vehicle, and then
// the reading of a coupling type from its key.
TEST_F(Elements, CouplingLawsAndTheSignOfAPassiveCoupling)
{
    // A differential with a given input torque and slip, its coupling created from keys.
    auto couplingTorque = [this](const Keys &cpl, double trqIn, double slip) {
        tDLDiff d{};
        EXPECT_EQ(create("GenFront", axleKeys("FDiff", 4) + cpl), 0) << problems();
        // Works on a copy of the created differential, which keeps ratio, mounting and coupling
        // from the keys while torque and slip are set freely. It is used at once, before the next
        // create() replaces the coupling behind it.
        d = MyDLGeneric.FDiff.Diff;
        d.Trq_Input = trqIn;
        d.drotvAB = slip;
        Coupling_CalcTrq(&d, 0.001);
        return d.Trq_Cpl2B;
    };
    // At a slip of 5 the line from 0 to 100 over 10 rad/s gives 50, doubled by the amplification
    // to 100. The table covers positive slip only; the negative side mirrors it.
    const Keys visco = {{"PowerTrain.DL.FDiff.Cpl.Kind", "Visco"},
                        {"PowerTrain.DL.FDiff.Cpl.Trq_Amplify", "2"},
                        {"PowerTrain.DL.FDiff.Cpl.Trq_drotv", "0 0\n10 100"}};
    EXPECT_NEAR(couplingTorque(visco, 0, 5), 100, 1e-4); // amplified characteristic
    EXPECT_NEAR(couplingTorque(visco, 0, -5), -100, 1e-4);
    // A torque bias b corresponds to a lock ratio of (b - 1) / (b + 1): 3 gives 0.5 when driven, 2
    // gives 1/3 when dragged. The cage torque is the input torque times the ratio, 100 * 4 = 400,
    // so the results are 200 and -133.3.
    const Keys sensing = {{"PowerTrain.DL.FDiff.Cpl.Kind", "TrqSensing"},
                          {"PowerTrain.DL.FDiff.Cpl.TrqBias_Driven", "3"},
                          {"PowerTrain.DL.FDiff.Cpl.TrqBias_Dragged", "2"}};
    EXPECT_NEAR(couplingTorque(sensing, 100, 1), 0.5 * 400, 1e-9);    // lock ratio 0.5 of the cage torque
    EXPECT_NEAR(couplingTorque(sensing, -100, -1), -400.0 / 3, 1e-9); // dragged: 1/3, against the slip
    EXPECT_NEAR(couplingTorque(sensing, 100, -1), -0.5 * 400, 1e-9);  // turned against a negative slip
    // The left share of 0.7 comes out at -8 Nm although the slip is positive. A passive coupling
    // would have been turned to the sign of the slip.
    const Keys vector = {{"PowerTrain.DL.FDiff.Cpl.Kind", "TrqVec"}, {"PowerTrain.DL.FDiff.Cpl.TrqRatio_left", "0.7"}};
    EXPECT_NEAR(couplingTorque(vector, 100, 1), 0.05 * 2 * 400 * (0.5 - 0.7), 1e-9); // active: no sign rule
    // Without a torque key the Locked kind offers 100000 Nm, of which the mounting on one output
    // shaft lets half count.
    const Keys mounted = {{"PowerTrain.DL.FDiff.Cpl.Kind", "Locked"}, {"PowerTrain.DL.FDiff.Cpl.Mounting", "in2left"}};
    EXPECT_NEAR(couplingTorque(mounted, 0, 1), 0.5 * 100000, 1e-6);

    // The configuration reader of the co-simulation adapter.
    tPTGenCoupling_CfgIF cfg{};
    key("PowerTrain.DL.Cpl.CplType", "FullyActive");
    EXPECT_EQ(Coupling_GetCfgOutIF(inf, &cfg, "FMU", "PowerTrain.DL.Cpl"), 0);
    EXPECT_EQ(cfg.CplType, CplType_FullyActive);
    // An invalid type is reported and refused, and the type read before stays in the
    // configuration.
    key("PowerTrain.DL.Cpl.CplType", "Sticky");
    EXPECT_EQ(Coupling_GetCfgOutIF(inf, &cfg, "FMU", "PowerTrain.DL.Cpl"), -1);
    EXPECT_TRUE(capture->has("PowerTrain.DL.Cpl FMU: PowerTrain.DL.Cpl.CplType = Sticky is not a valid coupling type"))
        << problems();
    EXPECT_EQ(cfg.CplType, CplType_FullyActive);
}

// Drives the stick-slip decision directly on hand-filled elements, so no driveline is created.
// Trq_Cpl2B goes in as the capacity and comes out as the transmitted torque, which is why the test
// sets it again before a call that depends on it.
TEST_F(Elements, LockedDifferentialBreaksFreeAboveItsCapacityAndRelocksAtZeroSlip)
{
    tDLDiff d{};
    d.Cpl.CfgIF.CplType = CplType_Lockable;
    d.Cpl_k = 10;
    d.Stick = 1;
    d.Trq_Cpl2B = 500; // capacity as the coupling kind gave it
    d.drotvAB = 0.1;
    // Holding takes 0.1 * 10 - 200 = -199 Nm, less than the capacity of 500, so the coupling stays
    // locked and passes exactly that torque.
    Coupling_CalcStickSlip(&d, 200);
    EXPECT_EQ(d.Stick, 1);
    EXPECT_NEAR(d.Trq_Cpl2B, 0.1 * 10 - 200, 1e-12);
    d.Trq_Cpl2B = 500;
    // Now 0.1 * 10 + 600 = 601 Nm would be needed. This exceeds 500, so the coupling slips and
    // passes its capacity.
    Coupling_CalcStickSlip(&d, -600);
    EXPECT_EQ(d.Stick, 0);
    EXPECT_EQ(d.Trq_Cpl2B, 500.0);
    // Engages only when the slip changes its sign strictly and the capacity is not 0.
    d.drotvAB_last = 0.2;
    // From 0.2 to 0 is not yet a change of sign, so the coupling goes on slipping.
    d.drotvAB = 0;
    Coupling_CalcStickSlip(&d, 10);
    EXPECT_EQ(d.Stick, 0);
    d.drotvAB = -0.1;
    // The sign has changed now, but a coupling without capacity must not lock.
    d.Trq_Cpl2B = 0;
    Coupling_CalcStickSlip(&d, 10);
    EXPECT_EQ(d.Stick, 0);
    // Same slip with capacity restored: it locks. The previous slip is still the 0.2 set above, as
    // the function leaves keeping it to its caller.
    d.Trq_Cpl2B = 500;
    Coupling_CalcStickSlip(&d, 10);
    EXPECT_EQ(d.Stick, 1);
    EXPECT_NEAR(d.Trq_Cpl2B, -0.1 * 10 - 10, 1e-12);
    // The hang-on element engages when the slip reaches 0 from below.
    tDLHangOn h{};
    // Here the step from -0.5 to exactly 0 is enough, unlike at the differential. The torque is
    // then 0 * 10 - 5 = -5.
    h.Trq_Cpl2B = 50;
    h.Cpl_k = 10;
    h.drotv_last = -0.5;
    h.drotv = 0;
    HangOn_CalcStickSlip(&h, 5);
    EXPECT_EQ(h.Stick, 1);
    EXPECT_EQ(h.Trq_Cpl2B, -5.0);
}

// With FName instead of Kind, the coupling's kind comes from the FileIdent line of the named file,
// while the keys inside keep their full names.
TEST_F(Elements, CouplingFromAFileOfItsOwn)
{
    miscFile("Sensing", "FileIdent = Velmotra-PTGenCoupling-TrqSensing 1\n"
                        "PowerTrain.DL.RDiff.Cpl.TrqBias_Driven = 3\nPowerTrain.DL.RDiff.Cpl.TrqBias_Dragged = 3\n");
    // An empty file has no FileIdent, so there is nothing to choose a kind by and creation must
    // fail.
    miscFile("Nothing", "");

    ASSERT_EQ(create("GenRear", axleKeys("RDiff", 4) + Keys{{"PowerTrain.DL.RDiff.Cpl.FName", "Sensing"}}), 0)
        << problems();
    // The type shows that the kind named in the file was found, the position that the coupling
    // still knows which differential it belongs to.
    EXPECT_EQ(MyDLGeneric.RDiff.Diff.Cpl.CfgIF.CplType, CplType_Lockable);
    EXPECT_EQ(MyDLGeneric.RDiff.Diff.Cpl.CfgIF.CplPos, CplPos_RDiff);
    EXPECT_EQ(create("GenRear", axleKeys("RDiff", 4) + Keys{{"PowerTrain.DL.RDiff.Cpl.FName", "Nothing"}}), -1);
    EXPECT_TRUE(capture->has("PTGenCoupling: Missing FileIdent")) << problems();
}

TEST_F(Elements, KindsRefuseOtherKindKeysAndMoreThanTwoAxles)
{
    // The constructors are called directly, past the choice of kind in create(), so the wheel
    // count and the keys have to be provided by hand.
    tPTDriveLine_CfgIF cfg{};
    cfg.nWheels = 4;
    for (const auto &[k, v] : axleKeys("RDiff", 4))
        key(k, v);
    key("PowerTrain.DL.Kind", "GenRear");
    // The front kind returns null when the kind key names another one, even though the call
    // reached it.
    EXPECT_EQ(DriveLine_GenFront_New(inf, &cfg, "PowerTrain.DL.Kind"), nullptr);
    EXPECT_TRUE(capture->has("Wrong syntax in DriveLine kind information", LogKind_Err));
    EXPECT_NE(DriveLine_GenRear_New(inf, &cfg, "PowerTrain.DL.Kind"), nullptr) << problems();
    // Besides its own name, the rear kind answers to Gen4x2.
    key("PowerTrain.DL.Kind", "Gen4x2");
    EXPECT_NE(DriveLine_GenRear_New(inf, &cfg, "PowerTrain.DL.Kind"), nullptr) << problems();

    Vehicle.Cfg.nWheels = 6;
    EXPECT_EQ(create("GenFront", axleKeys("FDiff", 4)), -1);
    EXPECT_TRUE(capture->has("DriveLine 'GenFront' supports only 2-Axle-Vehicle", LogKind_Err)) << problems();
    EXPECT_EQ(create("GenAxle", {}), -1);
    EXPECT_TRUE(capture->has("DriveLine GenAxle supports only 2-Axle-Vehicle", LogKind_Err)) << problems();
    // Back to two axles, so that the Dummy check does not depend on the six wheels set for the
    // refusals.
    Vehicle.Cfg.nWheels = 4;

    // The Dummy driveline moves nothing.
    ASSERT_EQ(create("Dummy", {}), 0) << problems();
    // A gearbox torque that would turn a real driveline; after 100 cycles input shaft and wheel
    // must still stand.
    PowerTrain.GearBox_IF.Trq_out = 100;
    cycle(100);
    EXPECT_EQ(dlIF().DriveOut[0].rotv_in, 0.0);
    EXPECT_EQ(wheelSpeed(0), 0.0);
}

TEST_F(Elements, DegreeOfFreedomTableIsBounded)
{
    // One entry more than the table takes, so that the refused call also has valid addresses to
    // pass.
    double rot[31], rotv[31], rota[31];
    tPTGeneric &arch = MyPTGeneric;
    // The table is global and may hold entries of an earlier driveline; the count must start at 0
    // for the bound to be met exactly.
    arch.nDof = 0;
    for (int k = 0; k < PT_MAX_DOF; k++)
        ASSERT_EQ(DriveLine_AddDof(&arch, &rot[k], &rotv[k], &rota[k]), 0);
    // The call beyond the bound must fail without raising the count, since code walking the table
    // relies on the count staying within it.
    EXPECT_EQ(DriveLine_AddDof(&arch, &rot[30], &rotv[30], &rota[30]), -1);
    EXPECT_EQ(arch.nDof, PT_MAX_DOF);
    // The table holds addresses in the order of the calls, so the thirtieth sits at index 29.
    EXPECT_EQ(arch.Dof_rota[29], &rota[29]);
    EXPECT_TRUE(capture->has("DriveLine: More than 30 degrees of freedom", LogKind_Err)) << problems();
}

// Follows two rules for the wheels: the inertia they are given at low vehicle speed, and what
// happens to speed, angle and brake torque in the states around the simulation.
TEST_F(Elements, WheelsAtTheEndOfARunAndAtStandstill)
{
    ASSERT_EQ(create("GenFront", axleKeys("FDiff", 4)), 0) << problems();
    // At standstill in Simulate the wheels move with ten times their inertia.
    cycle(0);
    EXPECT_EQ(MyDLGeneric.Wheel[2].Ieff, 10.0);
    // The wheel's own inertia is 1, so the factor reads off directly: 10 at standstill, 2 at 0.5
    // m/s and 1 at 5 m/s.
    Vehicle.v = 0.5;
    cycle(0);
    EXPECT_EQ(MyDLGeneric.Wheel[2].Ieff, 2.0);
    // Backwards it is the speed's size that counts: reversing at 0.5 m/s as forwards, and fast
    // reversing with the wheels' own inertia.
    Vehicle.v = -0.5;
    cycle(0);
    EXPECT_EQ(MyDLGeneric.Wheel[2].Ieff, 2.0);
    Vehicle.v = -5;
    cycle(0);
    EXPECT_EQ(MyDLGeneric.Wheel[2].Ieff, 1.0);
    // Outside the simulating states the wheels keep their speeds; in EndIdleSet they stop but
    // keep their angles, and no brake torque acts in the idle states.
    for (int w = 0; w < 4; w++) {
        PowerTrain.DriveLine_IF.WheelOut[w].rotv = 5;
        PowerTrain.DriveLine_IF.WheelOut[w].rot = 1;
        PowerTrain.PowerTrain_IF.WheelIn[w].Trq_Brake = 500;
    }
    // The brake torque is applied in this state although the wheel speed is held, which the check
    // for a nonzero torque shows.
    SimCore.State = SCState_StartSim;
    DriveLine_Calc(0.0002);
    EXPECT_EQ(wheelSpeed(1), 5.0);
    EXPECT_NE(dlIF().WheelOut[1].Trq_B2W, 0.0);
    SimCore.State = SCState_EndIdleSet;
    // The angle is set again so that the check below does not depend on what the StartSim call did
    // to it.
    PowerTrain.DriveLine_IF.WheelOut[1].rot = 1;
    DriveLine_Calc(0.0002);
    EXPECT_EQ(wheelSpeed(1), 0.0);
    EXPECT_EQ(dlIF().WheelOut[1].rot, 1.0);
    EXPECT_EQ(dlIF().WheelOut[1].Trq_B2W, 0.0);
}

TEST_F(Elements, WheelTorqueLossesGrowWithSpeedAndActAgainstIt)
{
    // The quantity group has to be selected before creation, because the quantities are declared
    // there.
    addQuants("TrqLoss");
    ASSERT_EQ(create("GenFront", axleKeys("FDiff", 4) + Keys{{"PowerTrain.DL.Trq_Loss.WFL.Active", "1"},
                                                             {"PowerTrain.DL.Trq_Loss.WFL.OmegaLim", "2"},
                                                             {"PowerTrain.DL.Trq_Loss.WFL.Coeff_A", "10"},
                                                             {"PowerTrain.DL.Trq_Loss.WFL.Coeff_B", "0.5"},
                                                             {"PowerTrain.DL.Trq_Loss.WFL.Coeff_C", "0.01"}}),
              0)
        << problems();
    // Below the limit of 2 rad/s only coefficient A counts, scaled by the speed: 10 * 1 / 2 = 5.
    // Beyond it the full polynomial applies, at 20 rad/s 10 + 0.5 * 20 + 0.01 * 400 = 24. The
    // scaling avoids a jump at standstill, where the loss must be 0.
    struct Case {
        double rotv, trq;
    } cases[] = {{0, 0}, {1, 5}, {-1, -5}, {20, 10 + 10 + 4}, {-20, -24}};
    for (const Case &c : cases) {
        // The speed is set anew for each row, as the calculation also moves the wheels and would
        // otherwise carry a changed speed into the next one.
        PowerTrain.DriveLine_IF.WheelOut[0].rotv = c.rotv;
        DriveLine_Calc(0.0002);
        EXPECT_NEAR(quant("PT.Gen.DL.TrqLoss_WFL"), c.trq, 1e-6) << c.rotv;
    }
    EXPECT_EQ(MyDLGeneric.TrqLoss[1].Trq, 0.0);   // not active
    EXPECT_FALSE(declared("PT.Gen.DL.WFL.rota")); // the "DriveLine-Gen" group is not selected
}

TEST_F(Elements, ModelCheckLines)
{
    openDesignFile();
    // The expected text lists the rear differential too, although the kind is GenFront; this is
    // why both axles' keys are given together with the TrqExt2DiffOn switch.
    ASSERT_EQ(create("GenFront", kAxles + Keys{{"PowerTrain.DL.TrqExt2DiffOn", "1"}}), 0) << problems();
    const auto &ops = powerTrain.PTDriveLine.Kind;
    // The operation table stores functions under a general pointer type, so the pointer must be
    // cast back to its true type before the call.
    auto check = reinterpret_cast<tPTDriveLine_ModelCheckFunc>(ops.Op[PTOp_ModelCheck]);
    EXPECT_EQ(check(powerTrain.PTDriveLine.Inst, inf), 0);
    // The number in brackets is the squared ratio, 4² = 16, the factor by which inertias are
    // carried across the differential. The text is compared whole, so column widths and empty
    // lines count as well.
    EXPECT_EQ(designText(), "\n### DriveLine.Kind = GenFront\n\n"
                            "DriveLine.FDiff.I_in =     0.0100000\n"
                            "DriveLine.FDiff.I_out =    0.0100000\n"
                            "DriveLine.FDiff.i_i2o =    4.0000000 (16.0000000)\n"
                            "DriveLine.RDiff.I_in =     0.0100000\n"
                            "DriveLine.RDiff.I_out =    0.0100000\n"
                            "DriveLine.RDiff.i_i2o =    4.0000000 (16.0000000)\n"
                            "\n"
                            "Wheel.FL.I =               1.0000000\n"
                            "Wheel.FR.I =               1.0000000\n"
                            "Wheel.RL.I =               1.0000000\n"
                            "Wheel.RR.I =               1.0000000\n"
                            "\n");
    EXPECT_EQ(check(powerTrain.PTDriveLine.Inst, inf), -1); // no design file outside a check
}

} // namespace
