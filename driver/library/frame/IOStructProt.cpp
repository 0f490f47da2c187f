// IOStructProt.cpp — the parameter protocol: every setting and every piece of knowledge of a filled
// parameter record written into the driver log, in the units a user reads (km/h, deg, rpm, kW,
// percent), so that a run can be reproduced and its knowledge inspected.
#include "IOStruct.h"

#include "KVTDriverLog.h"

#include <algorithm>

namespace {

// The record holds SI values and these factors are applied only while printing, so the record
// itself stays unchanged. 10 m/s is written as 36 km/h, 1 rad as 57.2958 deg and 100 rad/s as
// 954.93 rpm. The scaling makes no exception for the no-value mark: a speed of -9999 appears as
// -35996.4 km/h.
constexpr double kKmh = 3.6;
constexpr double kDeg = 57.29577951;
constexpr double kRpm = 9.549296586;

// Any non-zero flag counts as yes, so a value of 2 or -1 reads the same as 1. Settings whose exact
// number matters are printed with %d instead.
const char *yesNo(int value)
{
    return value != 0 ? "yes" : "no";
}

// Counts of a record from anywhere are kept to the tables' capacities here.
int rows(int n, int capacity)
{
    // A count of 40 for a 32-gear table gives 32, and a count of -9999 gives 0, so the loops over
    // it do not run. The capacity has to be zero or more, because std::clamp needs its lower bound
    // not to exceed its upper one.
    return std::clamp(n, 0, capacity);
}

// A table row: its label (code 1), one item per value (code 2), its end text (code 10).
template <class Value>
void row(const char *label, const char *itemFormat, int n, const Value *values, double scale, const char *end)
{
    // Label and end text go through "%s", so a percent sign in them is printed as it stands; the
    // slip rows rely on this for their unit. itemFormat is used as the format itself and must hold
    // exactly one floating-point conversion, since the value times the double scale is a double
    // for float and double tables alike.
    KVTDrv_ThrowEx(1, "%s", label);
    // There is no bound check here: the caller passes an n that already went through rows() or is
    // a fixed array size. With n at 0 the row still appears, as label and end text without values.
    for (int i = 0; i < n; i++)
        KVTDrv_ThrowEx(2, itemFormat, values[i] * scale);
    KVTDrv_ThrowEx(10, "%s", end);
}

void empty()
{
    KVTDrv_ThrowEx(10, "%s", "");
}

// Writes the banner and the settings that apply to the whole run. The integers are printed raw,
// not as yes or no, so that a mode or class number can be read back exactly.
void controlAndCourse(const tKVTDrvParam *p)
{
    empty();
    KVTDrv_ThrowEx(10, "*** KVTDriver - Parameters ********************************************");
    empty();
    KVTDrv_ThrowEx(10, "* Control information");
    KVTDrv_ThrowEx(10, "  Operating mode:                     %d", p->OperatingMode);
    KVTDrv_ThrowEx(10, "  Checking Interface Data:            %d", p->CheckIFData);
    KVTDrv_ThrowEx(10, "  Accepted time steps known:          %d", p->AccTStep);
    KVTDrv_ThrowEx(10, "  Storing sdc and sdv:                %d", p->OutSdcv);
    // This value, the rider roll type and the contra-course flag live in the Lat part but are
    // written here, so they show up even when lateral() reports the lateral controller as disabled
    // and leaves out its values.
    KVTDrv_ThrowEx(10, "  Calculation of steering torque:     %d", p->Lat.SteerByTorque);
    KVTDrv_ThrowEx(10, "  Vehicle Class (0=Car,1=Truck,2=MC)  %d", p->VehicleClass);
    KVTDrv_ThrowEx(10, "  Rider Roll Typ on Motorcycle:       %d", p->Lat.RiderRollType);
    KVTDrv_ThrowEx(10, "  Allow drive against course:         %d", p->Lat.TolDriveContraCourse);
    KVTDrv_ThrowEx(10, "  Beginning of driver activities:     %g s", p->tStartActivity);
    empty();
    KVTDrv_ThrowEx(10, "* Course selection");
    KVTDrv_ThrowEx(10, "  Identify End of Course:             %d", p->IdentifyEndofCourse);
    KVTDrv_ThrowEx(10, "  Lap Driving:                        %d", p->LapDriving);
    KVTDrv_ThrowEx(10, "  Corner cutting coefficient:         %g", p->CornerCutCoef);
    KVTDrv_ThrowEx(10, "  Apex shifting coefficient:          %g", p->ApexShiftCoef);
    KVTDrv_ThrowEx(10, "  Corner roundness coefficient:       %g", p->CornerRoundCoef);
    KVTDrv_ThrowEx(10, "  Course shape coefficient:           %g", p->CourseShapeCoef);
    KVTDrv_ThrowEx(10, "  Pylon shift forward coefficient:    %g", p->PylonShiftFdCoef);
    KVTDrv_ThrowEx(10, "  Pylon shift back coefficient:       %g", p->PylonShiftBkCoef);
    KVTDrv_ThrowEx(10, "  Only for KVT-ROAD: LaneLineCoef     %g", p->LaneLineCoef);
    empty();
}

void lateral(const tKVTDrvParam *p)
{
    const tKVTDrvParamLat &l = p->Lat;
    KVTDrv_ThrowEx(10, "* Lateral dynamics");
    // The switch has the opposite sense to Long.Active: here non-zero turns the part off. The
    // stored lateral values are then left out of the log, although the record may still hold them.
    if (l.Disabled != 0) {
        KVTDrv_ThrowEx(10, "  disabled, no controlling, only minimum calculations.");
    } else {
        KVTDrv_ThrowEx(10, "  Tolerated deviation:                %g m", l.DevMax);
        KVTDrv_ThrowEx(10, "  Reaction time:                      %g s", l.tReact);
        KVTDrv_ThrowEx(10, "  Reaction deviation:                 %g m", l.DevProReact);
        KVTDrv_ThrowEx(10, "  Dwell at steering amplitude         %g s", l.tDwell);
        // The amplitude is held in radians; 1.5 is written as 85.9437 deg.
        KVTDrv_ThrowEx(10, "  Steering ampl. for hand over hand   %g deg", l.StAHandOverHand * kDeg);
        KVTDrv_ThrowEx(10, "  Duration for hand over hand         %g s", l.tHandOverHand);
        KVTDrv_ThrowEx(10, "  Accuracy coefficient                %g", l.AccuracyCoef);
        KVTDrv_ThrowEx(10, "  Sensitivitiy on steering request    %g", l.StTrqRequestSensitivity);
        KVTDrv_ThrowEx(10, "  Compensation coef. steering request %g", l.StTrqRequestCompCoef);
    }
    empty();
}

// Called from longitudinal() alone, and only when that part is active. It ends without a blank
// line on both paths, because the caller adds the spacing after it.
void shifting(const tKVTDrvParam *p)
{
    const tKVTDrvParamDecShift &d = p->DecShift;
    KVTDrv_ThrowEx(10, "* Declutching, shifting");
    // Gearbox kinds 0 and 3 have no shifting data to show. perGear() makes the same distinction,
    // so a new kind has to be sorted the same way in both places.
    if (p->GearBoxKind == 0 || p->GearBoxKind == 3) {
        KVTDrv_ThrowEx(10, "  inactive, no data used; clutch, gear not changed.");
        return;
    }
    KVTDrv_ThrowEx(10, "  BrakePark active:                   %s", yesNo(d.UseBrakePark));
    // The stored count is printed as it is, while the tables below are cut to their capacity: with
    // 40 gears the log says 40 but each table has 32 values.
    KVTDrv_ThrowEx(10, "  Number of forward gears:            %d", d.nFGears);
    KVTDrv_ThrowEx(10, "  Duration of shifting:               %g", d.tSwitchGear);
    KVTDrv_ThrowEx(10, "  Asymmetry Coefficient shifting:     %g", d.tSwitchGear_asCoef);
    KVTDrv_ThrowEx(10, "  Min. stop time for neutral gear:    %g s", d.tSSNeutralGear);
    KVTDrv_ThrowEx(10, "  Idle engine speed:                  %g rpm", d.nEngineIdle * kRpm);
    // In these shift tables element 0 belongs to gear 1, so the rows start at the beginning of the
    // array. The learned per-gear arrays are indexed by the gear itself and are passed with + 1;
    // mixing up the two layouts would shift every column by one gear.
    const int n = rows(d.nFGears, KVTDRV_NGEARS);
    row("  Minimal engine speed:            ", "   %g ", n, d.nEngineMin, kRpm, "rpm");
    row("  Maximal engine speed:            ", "   %g ", n, d.nEngineMax, kRpm, "rpm");
    row("  Upshift at constant car velocity:", "   %g ", n, d.nEngineUpShift, kRpm, "rpm");
    row("  Downshifting for acceleration:   ", "   %g ", n, d.nEngineDownShift, kRpm, "rpm");
}

void longitudinal(const tKVTDrvParam *p)
{
    const tKVTDrvParamLong &l = p->Long;
    KVTDrv_ThrowEx(10, "* Longitudinal dynamics");
    // Leaving here also skips the powertrain kind, the gearbox kind and the whole shifting
    // section, as they are written further down in this function. The blank line before the return
    // keeps the next section separated.
    if (l.Active == 0) {
        KVTDrv_ThrowEx(10, "  inactive, no data used; gas, brake, clutch, gear not changed.");
        empty();
        return;
    }
    // One count serves all three g-g rows, so column i of the speed row belongs to column i of
    // both exponent rows.
    const int n = rows(l.nGGExp, KVTDRV_NGGEXP);
    KVTDrv_ThrowEx(10, "  Exponent of g-g--diagramm: ");
    row("  G-G - Diagram: Speed dependency  ", "   %g ", n, l.GGExp.v, kKmh, "km/h");
    row("  G-G - Diagram: Exp. for accel.   ", "   %g ", n, l.GGExp.Acc, 1.0, " ");
    row("  G-G - Diagram: Exp. for braking  ", "   %g ", n, l.GGExp.Brake, 1.0, " ");
    KVTDrv_ThrowEx(10, "  Traction Control active:            %s", yesNo(l.TractionControl));
    KVTDrv_ThrowEx(10, "  Driving with max. speed:            %s", yesNo(l.DrivMaxSpeed));
    KVTDrv_ThrowEx(10, "  Speed profile out of the road:      %d", l.SpeedFromRoad);
    KVTDrv_ThrowEx(10, "  Lateral Inclination out of the road: %d", l.LatInclFromRoad);
    KVTDrv_ThrowEx(10, "  Cruising speed:                     %g km/h", l.CruisingSpeed * kKmh);
    KVTDrv_ThrowEx(10, "  Duration of changing accel.-brake:  %g s", l.dtAccBrake);
    KVTDrv_ThrowEx(10, "  Kind of Duration Usage              %i", l.dtAccBrakeKind);
    // The plus flag makes the sign visible on both limits, which helps to tell acceleration from
    // deceleration: 3.5 is written as +3.5 and -9 as -9.
    KVTDrv_ThrowEx(10, "  Maximal longitudinal acceleration:  %+g m/ss", l.axMax);
    KVTDrv_ThrowEx(10, "  Maximal longitudinal deceleration:  %+g m/ss", l.axMin);
    KVTDrv_ThrowEx(10, "  Maximal lateral      acceleration:  %+g m/ss", l.ayMax);
    // DevMax is a speed in this part and a distance in metres in the Lat part, hence the
    // conversion here only. A tolerance of 0.5 m/s is written as 1.8 km/h.
    KVTDrv_ThrowEx(10, "  Tolerated speed deviation:          %g km/h", l.DevMax * kKmh);
    KVTDrv_ThrowEx(10, "  Reaction time:                      %g s", l.tReact);
    KVTDrv_ThrowEx(10, "  Smooth coefficient                  %g", l.SmoothCoef);
    KVTDrv_ThrowEx(10, "  Smooth throttle limit               %g", l.SmoothThrottleLimit);
    KVTDrv_ThrowEx(10, "  Accuracy coefficient                %g", l.AccuracyCoef);
    KVTDrv_ThrowEx(10, "  Road 3D reduction coefficient       %g", l.Road3DRedCoef);
    KVTDrv_ThrowEx(10, "  Rally driver activated              %d", l.Rally_Active);
    KVTDrv_ThrowEx(10, "  Rally: Brake Slip coefficient       %g", l.Rally_BrakeSlipCoef);
    KVTDrv_ThrowEx(10, "  Rally: Side Slip coefficient        %g", l.Rally_SideSlipCoef);
    KVTDrv_ThrowEx(10, "  Drive Cycle: coefficient            %g", l.DriveCycle_Coef);
    KVTDrv_ThrowEx(10, "  Drive Cycle: tolerance              %g km/h", l.DriveCycle_Tol * kKmh);
    KVTDrv_ThrowEx(10, "  Drag Torque Braking activated       %d", l.DragTorqueBraking);
    empty();
    KVTDrv_ThrowEx(10, "  Powertrain kind:                    %d", p->PowertrainKind);
    KVTDrv_ThrowEx(10, "  Gearbox kind:                       %d", p->GearBoxKind);
    empty();
    shifting(p);
    empty();
    empty();
}

// Writes the learning switches and, after them, the basic vehicle data, which come from the
// separate Vehicle part of the record. The learned results themselves follow later in
// vehicleCharacteristics() and perGear().
void learning(const tKVTDrvParam *p)
{
    const tKVTDrvParamLearn &l = p->Learn;
    KVTDrv_ThrowEx(10, "* Learning");
    KVTDrv_ThrowEx(10, "  Remember:                           %s", yesNo(l.Remember));
    // The precision limits the output to the 128 characters of the array, so an identification
    // that fills it without a terminating zero is not read past its end. sizeof gives the array
    // size because the member is an array and not a pointer; the cast is needed since the
    // precision argument must be an int.
    KVTDrv_ThrowEx(10, "  Knowledge identification:           \"%.*s\"", (int)sizeof l.KnowlIdent, l.KnowlIdent);
    KVTDrv_ThrowEx(10, "  Learn controller dynamics:          %s", yesNo(l.ControllerDyn));
    KVTDrv_ThrowEx(10, "  Learn vehicle limits (OL):          %s", yesNo(l.VehicleLimits));
    // NoLaDy is a negative switch, so the test is inverted: 0 means that lateral dynamics are
    // learned and prints yes.
    KVTDrv_ThrowEx(10, "  Learn lateral dynamics:             %s", yesNo(l.NoLaDy == 0));
    KVTDrv_ThrowEx(10, "  Learn maximal speed:                %s", yesNo(l.MaxSpeed));
    KVTDrv_ThrowEx(10, "  Learn result identification:        \"%.*s\"", (int)sizeof l.ResultIdent, l.ResultIdent);
    KVTDrv_ThrowEx(10, "  Kind of storing in knowledge file:  %d", l.KnowlFlag);
    KVTDrv_ThrowEx(10, "  Add. man. for driving close to X:   %d", l.MinimizeYFlag);
    KVTDrv_ThrowEx(10, "  worse side of asymmetric cars:      %d", l.WeakSide);
    empty();

    const tKVTDrvParamVehicle &v = p->Vehicle;
    KVTDrv_ThrowEx(10, "* Basic knowledge about the vehicle");
    KVTDrv_ThrowEx(10, "  Distance CoG - front axle:          %g m", v.LenFront);
    KVTDrv_ThrowEx(10, "  Distance CoG - rear axle:           %g m", v.LenRear);
    KVTDrv_ThrowEx(10, "  Width of the vehicle:               %g m", v.Width);
    KVTDrv_ThrowEx(10, "  Total vehicle mass:                 %g kg", v.Mass);
    KVTDrv_ThrowEx(10, "  Yaw moment of inertia:              %g Nmss", v.Izz);
    empty();
}

// Writes the knowledge part in three blocks: general limits and actuator data, lateral dynamics,
// then longitudinal dynamics with the gear ratios. The values are gathered from the Vehicle, Lat
// and Long knowledge, so a block does not match one struct; differential ratio and wheel radius,
// for instance, come from Vehicle but stand in the longitudinal block.
void knowledgeSetup(const tKVTDrvParam *p)
{
    const tKVTDrvKnowlVehicle &v = p->Knowl.Vehicle;
    const tKVTDrvKnowlLat &la = p->Knowl.Lat;
    const tKVTDrvKnowlLong &lo = p->Knowl.Long;
    KVTDrv_ThrowEx(10, "* Knowledge");
    empty();
    KVTDrv_ThrowEx(10, "  Setup");
    empty();
    KVTDrv_ThrowEx(10, "  Max. longitudinal jerk:             %g m/sss", v.xJerkMax);
    KVTDrv_ThrowEx(10, "  Max. lateral jerk:                  %g m/sss", v.yJerkMax);
    KVTDrv_ThrowEx(10, "  Max. yaw jerk:                      %g deg/sss", v.psiJerkMax * kDeg);
    KVTDrv_ThrowEx(10, "  T for acc. filter:                  %g s", v.t_TPacc);
    KVTDrv_ThrowEx(10, "  Absolute max. vehicle speed:        %g km/h", v.LimitSpeed * kKmh);
    empty();
    KVTDrv_ThrowEx(10, "  Max. side slip angle                %g deg", la.LimitSideSlip * kDeg);
    empty();
    KVTDrv_ThrowEx(10, "  Max. steering wheel angle           %g deg", la.StWhlAngleMax * kDeg);
    KVTDrv_ThrowEx(10, "  Max. steering wheel velocity        %g deg/s", la.StWhlAngleVelMax * kDeg);
    KVTDrv_ThrowEx(10, "  Max. steering wheel acceleration    %g deg/ss", la.StWhlAngleAccMax * kDeg);
    KVTDrv_ThrowEx(10, "  Max. steering torque                %g Nm", la.StWhlTorqueMax);
    KVTDrv_ThrowEx(10, "  Max. steering torque velocity       %g Nm/s", la.StWhlTorqueVelMax);
    KVTDrv_ThrowEx(10, "  Min. duration of acc.-dec.          %g s", lo.tActionMin);
    KVTDrv_ThrowEx(10, "  Time until starting                 %g s", lo.tStart);
    KVTDrv_ThrowEx(10, "  Compensation of idle engine dyn.    %g s", lo.tPreStart);
    // Despite its name the offset is held in rad/s like the other engine speeds: 20 is written as
    // 190.986 rpm.
    KVTDrv_ThrowEx(10, "  Engine speed offset for starting    %g rpm", lo.StartRpmOffset * kRpm);
    KVTDrv_ThrowEx(10, "  Shift. proc.: delay of throttle     %g ", lo.dtSwitchGear);
    KVTDrv_ThrowEx(10, "  Max. accelerator position           %g ", lo.AccPosMax);
    KVTDrv_ThrowEx(10, "  Max. force on the brake pedal       %g N", lo.BrakePedalFMax);
    KVTDrv_ThrowEx(10, "  Max. force on the brake lever       %g N", lo.BrakeLeverFMax);
    KVTDrv_ThrowEx(10, "  Max. pos. throttle velocity         %g ", lo.ThrottleVelPush);
    KVTDrv_ThrowEx(10, "  Max. neg. throttle velocity         %g ", lo.ThrottleVelRelease);
    KVTDrv_ThrowEx(10, "  Max. pos. brake velocity            %g ", lo.BrakeVelPush);
    KVTDrv_ThrowEx(10, "  Max. neg. brake velocity            %g ", lo.BrakeVelRelease);
    KVTDrv_ThrowEx(10, "  Max. actuator acceleration          %g ", lo.ActuatorAccMax);
    KVTDrv_ThrowEx(10, "  Amplifiying throttle                %g ", lo.ThrottleAmp);
    KVTDrv_ThrowEx(10, "  Amplifiying brake                   %g ", lo.BrakeAmp);
    KVTDrv_ThrowEx(10, "  Amplifiying clutch                  %g ", lo.ClutchAmp);

    empty();
    KVTDrv_ThrowEx(10, "  lateral dynamics");
    empty();
    KVTDrv_ThrowEx(10, "  Preview time lateral dynamics       %g s", la.tPreview);
    KVTDrv_ThrowEx(10, "  Vehicle yaw response time           %g s", la.tYawPro);
    KVTDrv_ThrowEx(10, "  Compensation of Steer Dyn.:         %g s", la.tPreDyn);
    KVTDrv_ThrowEx(10, "  Reinforcement fac. stw-torque:      %g", la.StWhlTorqueAmplify);
    KVTDrv_ThrowEx(10, "  Reinf. fac. StWhlTorqueAmplifyC     %g", la.StWhlTorqueAmplifyC);
    KVTDrv_ThrowEx(10, "  Reinf. fac. StWhlTorqueAmplifyV     %g", la.StWhlTorqueAmplifyV);
    KVTDrv_ThrowEx(10, "  Reinf. fac. RiderRollAmplify        %g", la.RiderRollAmplify);

    empty();
    KVTDrv_ThrowEx(10, "  longitudinal dynamics");
    empty();
    KVTDrv_ThrowEx(10, "  Preview time long. acceleration:    %g s", lo.tPreviewAcc);
    KVTDrv_ThrowEx(10, "  Preview time long. deceleration:    %g s", lo.tPreviewBra);
    KVTDrv_ThrowEx(10, "  Compensation of Engine Dyn.:        %g s", lo.tPreEngDyn);
    KVTDrv_ThrowEx(10, "  Compensation of Brake Dyn.:         %g s", lo.tPreBraDyn);
    KVTDrv_ThrowEx(10, "  Dead time of Engine Dyn.:           %g s", lo.tPreEngDead);
    KVTDrv_ThrowEx(10, "  Dead time of Brake Dyn.:            %g s", lo.tPreBraDead);
    KVTDrv_ThrowEx(10, "  Differential ratio:                 %g", v.iDiff);
    KVTDrv_ThrowEx(10, "  Average wheel rolling radius:       %g m", v.rWheel);
    KVTDrv_ThrowEx(10, "  Ratio of forward gears:             gear no / ratio");
    // The ratio array has one element more than the gear capacity, so gear 32 is still a valid
    // index.
    const int nF = rows(v.nFGear, KVTDRV_NGEARS);
    // Element g holds gear g, so the loop starts at 1 and element 0 is not printed.
    for (int g = 1; g <= nF; g++) {
        // Both branches print the same stored ratio. Only the marking differs: with Remember off
        // the value is labelled as a default instead of something learned.
        if (p->Learn.Remember != 0)
            KVTDrv_ThrowEx(10, "                                      %d          %g", g, v.iFGear[g]);
        else
            KVTDrv_ThrowEx(10, "    (default value)                   %d          %g", g, v.iFGear[g]);
    }
    // A missing or negative gear count leaves the loop without output; this line then keeps the
    // ratio heading from standing alone.
    if (nF == 0)
        KVTDrv_ThrowEx(10, "                                      no values");
    empty();
}

void vehicleCharacteristics(const tKVTDrvParam *p)
{
    const tKVTDrvParamLearn &l = p->Learn;
    KVTDrv_ThrowEx(10, "* vehicle characteristics");
    KVTDrv_ThrowEx(10, "  Knowl.Learn.JerkYRed                %g ", l.JerkYRed);
    KVTDrv_ThrowEx(10, "  Knowl.Learn.PT_Kind                 %d", l.PT_Kind);
    // The four wheels stand in the order FL, FR, RL, RR. Slip is stored as a ratio and scaled to
    // percent: 0.12 is written as 12.000.
    row("  Knowl.Learn.PT_SlipMax              ", "%7.3f ", 4, l.PT_SlipMax, 100.0, " %");
    KVTDrv_ThrowEx(10, "  Knowl.Learn.PT_h_COG                %g m", l.PT_h_COG);
    KVTDrv_ThrowEx(10, "  Knowl.Learn.nIdle                   %g rpm", l.nEngineIdle * kRpm);
    KVTDrv_ThrowEx(10, "  Knowl.Learn.nEngMax                 %g rpm", l.nEngineMax * kRpm);
    KVTDrv_ThrowEx(10, "  Knowl.Learn.vIdle                   %g km/h", l.vIdle * kKmh);
    KVTDrv_ThrowEx(10, "  Knowl.Learn.vMax                    %g km/h", l.vMax * kKmh);
    KVTDrv_ThrowEx(10, "  data of 2. and 3. gear:             %d    %d", l.G2GearNo, l.G3GearNo);
    KVTDrv_ThrowEx(10, "  K.Learn.vG2nEng025                  %g km/h", l.vG2nEng025 * kKmh);
    KVTDrv_ThrowEx(10, "  K.Learn.vG2nEng075                  %g km/h", l.vG2nEng075 * kKmh);
    KVTDrv_ThrowEx(10, "  K.Learn.axBra_vG2nEng05             %g m/ss", l.axBra_vG2nEng05);
    KVTDrv_ThrowEx(10, "  K.Learn.axAccG2                     %g m/ss", l.axAccG2);
    KVTDrv_ThrowEx(10, "  K.Learn.axDragG1                    %g m/ss", l.axDragG1);
    // Adding 1 skips the unused element 0, so the first column is gear 1. With at most 32 values
    // the last one read is element 32, which the array of 33 still holds.
    row("  K.Learn.vnEng05                 ", "   %7.2f ", rows(l.nGears, KVTDRV_NGEARS), l.vnEng05 + 1, kKmh, "km/h");
    KVTDrv_ThrowEx(10, "  K.Learn.tYawPro_YawAcc              %g deg/ss", l.tYawPro_YawAcc * kDeg);
    KVTDrv_ThrowEx(10, "  K.Learn.tyawpro_StWhlA              %g deg", l.tYawPro_StWhlA * kDeg);
}

// Writes the learned values as a table with one column per gear, or per step when there is no
// shifting gearbox. The engine rows appear only in the gear form.
void perGear(const tKVTDrvParam *p)
{
    const tKVTDrvParamLearn &l = p->Learn;
    // One format for all rows keeps the columns under each other: three blanks, the number
    // right-aligned in seven places, one blank, which makes 11 characters.
    const char *item = "   %7.2f ";
    // This is the reverse of the test in shifting(), so the gear table appears for just those
    // kinds that are handled there as having gears.
    if (p->GearBoxKind != 0 && p->GearBoxKind != 3) {
        // The number of columns comes from the forward gears of the vehicle knowledge, not from
        // Learn.nGears, which the step table below and the vnEng05 row use.
        const int n = rows(p->Knowl.Vehicle.nFGear, KVTDRV_NGEARS);
        KVTDrv_ThrowEx(10, "  ");
        KVTDrv_ThrowEx(1, "  data for each gear:         ");
        // Ten blanks and a one-digit gear number are as wide as one item of the rows below, so
        // headings and values advance together.
        for (int g = 1; g <= n; g++)
            KVTDrv_ThrowEx(2, "          %d", g);
        KVTDrv_ThrowEx(10, "%s", "");
        row("  Knowl.Learn.axAccMax            ", item, n, l.axAccMax + 1, 1.0, "m/ss");
        row("  Knowl.Learn.ayMax               ", item, n, l.ayMax + 1, 1.0, "m/ss");
        row("  Knowl.Learn.StWhlA_ayMax        ", item, n, l.StWhlA_ayMax + 1, kDeg, "deg");
        KVTDrv_ThrowEx(10, "  ");
        row("  Knowl.Learn.MEngMax (net)       ", item, n, l.MEngMax + 1, 1.0, "Nm");
        row("  Knowl.Learn.N_MEngMax           ", item, n, l.N_MEngMax + 1, kRpm, "rpm");
        KVTDrv_ThrowEx(10, "  ");
        // Power is stored in watts; 110000 is written as 110.00 kW.
        row("  Knowl.Learn.PEngMax (net)       ", item, n, l.PEngMax + 1, 0.001, "kW");
        row("  Knowl.Learn.N_PEngMax           ", item, n, l.N_PEngMax + 1, kRpm, "rpm");
        KVTDrv_ThrowEx(10, "  ");
        KVTDrv_ThrowEx(10, "  sportive driver (poweroptimized) ");
        KVTDrv_ThrowEx(10, "  Knowl.Learn.NoLearnNEng_S             %d", l.NoLearnNEng_S);
        row("  Knowl.Learn.NEngMax (S)         ", item, n, l.NEngMax_S + 1, kRpm, "rpm");
        row("  Knowl.Learn.NEngMin (S)         ", item, n, l.NEngMin_S + 1, kRpm, "rpm");
        KVTDrv_ThrowEx(10, "  ");
        KVTDrv_ThrowEx(10, "  normal driver (typical values)");
        row("  Knowl.Learn.NEngMax (N)         ", item, n, l.NEngMax_N + 1, kRpm, "rpm");
        row("  Knowl.Learn.NEngMin (N)         ", item, n, l.NEngMin_N + 1, kRpm, "rpm");
    } else {
        // Without gears the columns are the nGears learned steps. They are stored from element 1
        // on, as gears are, hence the same + 1 in the rows.
        const int n = rows(l.nGears, KVTDRV_NGEARS);
        KVTDrv_ThrowEx(10, "  ");
        KVTDrv_ThrowEx(10, "  data of each step:");
        KVTDrv_ThrowEx(1, "  Step                            ");
        for (int g = 1; g <= n; g++)
            KVTDrv_ThrowEx(2, "    %d   ", g);
        KVTDrv_ThrowEx(10, "%s", "");
        row("  Knowl.Learn.ayMax               ", item, n, l.ayMax + 1, 1.0, "m/ss");
        row("  Knowl.Learn.StWhlA_ayMax        ", item, n, l.StWhlA_ayMax + 1, kDeg, "deg");
    }
    empty();
}

void racingAndLimits(const tKVTDrvParam *p)
{
    const tKVTDrvKnowlLong &lo = p->Knowl.Long;
    const auto &aero = p->Knowl.Vehicle.Aero;
    KVTDrv_ThrowEx(10, "* Racing Driver");
    empty();
    KVTDrv_ThrowEx(10, "  Rate of learning max. speed         %g ", p->Learn.RaceLearnRate);
    empty();
    KVTDrv_ThrowEx(10, "  Maximum combined slip of all tyres:");
    // The slip table holds floats, unlike the per-gear arrays, and row() takes either type. Column
    // i of the speed row gives the speed for which both slip values of that column apply.
    const int nSlip = rows(lo.nSlipMax, KVTDRV_NSLIPMAX);
    row("  Maximum slip: Speed dependency  ", "   %7.2f ", nSlip, lo.SlipMax.v, kKmh, "km/h");
    // Longitudinal slip is a ratio shown in percent, lateral slip an angle shown in degrees. A
    // stored 0.1 therefore reads 10.00 in this row and 5.73 in the next.
    row("  Maximum longitudinal slip      ", "   %7.2f ", nSlip, lo.SlipMax.Long, 100.0, "% ");
    row("  Maximum lateral slip           ", "   %7.2f ", nSlip, lo.SlipMax.Side, kDeg, "deg");
    empty();
    // The factors are only listed here. The table below shows the stored limits without
    // multiplying them in.
    KVTDrv_ThrowEx(10, "  Map factors: ax: Acc|Bra | ay    %9g %9g %9g", aero.Factor_axAccel, aero.Factor_axDecel,
                   aero.Factor_ay);
    empty();

    KVTDrv_ThrowEx(10, "  Maximal vehicle dynamics: ");
    KVTDrv_ThrowEx(10, "    speed [km/h]");
    KVTDrv_ThrowEx(10, "       |     acceleration [m/ss]");
    KVTDrv_ThrowEx(10, "       |        |    deceleration [m/ss]");
    KVTDrv_ThrowEx(10, "       |        |        |    lateral acceleration [m/ss]");
    KVTDrv_ThrowEx(10, "  -----+--------+--------+--------+----------------------");
    const int n = rows(aero.n, KVTDRV_NAERO);
    // The limits are shown only when there are rows and Remember is on. This is stricter than for
    // the gear ratios, which are printed as defaults when Remember is off.
    if (n > 0 && p->Learn.Remember != 0) {
        // Each pass writes one complete line, so code 10 suffices and no row has to be opened
        // first. The speed alone is converted: 20 m/s is written as 72.00.
        for (int r = 0; r < n; r++)
            KVTDrv_ThrowEx(10, "  %8.2f %8.2f %8.2f %8.2f", aero.v[r] * kKmh, aero.axAccel[r], aero.axDecel[r],
                           aero.ay[r]);
    } else {
        KVTDrv_ThrowEx(10, "                                      no values");
    }
}

// Junctions are optional, traffic is not: the traffic values are written for every record, even
// when no junction is handled.
void junctionsAndTraffic(const tKVTDrvParam *p)
{
    const tKVTDrvParamJunction &j = p->Junction;
    // A count of zero or less drops the whole block, including its closing line of asterisks.
    if (j.No > 0) {
        const int n = rows(j.No, KVTDRV_NJUNCTION);
        empty();
        KVTDrv_ThrowEx(10, "* Junctions");
        empty();
        // The stored count is printed here, but the columns end at the table capacity: with 60
        // junctions the log says 60 and lists the first 50.
        KVTDrv_ThrowEx(10, "  Number of handled junctions \t%d ", j.No);
        KVTDrv_ThrowEx(10, "  Driving in lap mode \t\t%d ", j.LapDriving);
        KVTDrv_ThrowEx(1, "  Direction of changing  ");
        for (int i = 0; i < n; i++)
            KVTDrv_ThrowEx(2, "   %7d ", j.Dir[i]);
        KVTDrv_ThrowEx(10, "%s", "");
        // The distances are rounded to whole metres, so 123.6 is written as 124. Entry and exit
        // share the column order of the direction row, and one column describes one junction.
        row("  Rough road distance of junction entry  ", "   %7.0f ", n, j.s_in, 1.0, "");
        row("  Rough road distance of junction exit  ", "   %7.0f ", n, j.s_out, 1.0, "");
        empty();
        KVTDrv_ThrowEx(10, "************************************************************************");
    }
    const tKVTDrvParamTraffic &t = p->Traffic;
    empty();
    KVTDrv_ThrowEx(10, "  Traffic: ");
    KVTDrv_ThrowEx(10, "  min time difference to target vehicle  %g ", t.TimeGapMin);
    KVTDrv_ThrowEx(10, "  max time difference to target vehicle  %g ", t.TimeGapMax);
    KVTDrv_ThrowEx(10, "  min distance (at stand still)          %g ", t.DistMin);
    KVTDrv_ThrowEx(10, "  max distance (at high speed)           %g ", t.DistMax);
    KVTDrv_ThrowEx(10, "  Coefficient for smoothened drive style %g ", t.EcoCoef);
    KVTDrv_ThrowEx(10, "  Rate of overtaking                     %g ", t.Overtake_Rate);
    KVTDrv_ThrowEx(10, "  Speed difference for overtaking        %g [km/h]", t.Overtake_dSpeedMin * kKmh);
    empty();
}

} // namespace

extern "C" {

// Writes the whole protocol by calling the section functions one after the other. They only read
// the record and pass nothing to each other, so their order decides nothing but the layout of the
// log. It needs no driver handle, and what it prints is the record as given, not the state of a
// driver.
void KVTDrv_LogParam(const tKVTDrvParam *p)
{
    // The section functions use the pointer without a check of their own, so this is the one place
    // that catches a null record; nothing is logged in that case.
    if (p == nullptr)
        return;
    controlAndCourse(p);
    lateral(p);
    longitudinal(p);
    learning(p);
    knowledgeSetup(p);
    vehicleCharacteristics(p);
    perGear(p);
    racingAndLimits(p);
    junctionsAndTraffic(p);
}

} // extern "C"
