// DriveLine.cpp — the driveline slot: creation of the driveline kind and its count of drive
// sources, the per-sub-step hand-over of wheel loads and gearbox torque into the driveline and of
// wheel speeds, drive torques and support torques back to the powertrain, the driveline's
// quantities, and the configuration reader for kinds that take it from keys.
#include "DTPriv.h"

#include "DataDict.h"
#include "InfoParam.h"
#include "ParamGet.h"
#include "Vehicle.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

const pt::SlotSpec kSpec = {"PowerTrain.DL", nullptr, ModelClass_PTDriveLine, InfoParam_PTDriveLine};
// Equals the length of ds, DriveIn and DriveOut in the driveline records, so it must not be raised
// without enlarging those arrays.
constexpr int kMaxDriveSources = 8;

int wheelCount()
{
    // Limits the vehicle's count to the eight wheels the records hold, so loops over it stay
    // within the arrays even for a negative or larger setting.
    return std::clamp(Vehicle.Cfg.nWheels, 0, 8);
}

void *callNew(tModelOp newOp, tInfos *inf, const char *kindKey)
{
    // The generic operation is cast back to the driveline's own signature, which has no key
    // suffix. The kind fills the configuration record inside the slot, the same one DriveLine_New
    // publishes afterwards.
    return reinterpret_cast<tPTDriveLine_NewFunc>(newOp)(inf, &powerTrain.PTDriveLine.CfgIF, kindKey);
}

} // namespace

extern "C" {

void DriveLine_InitDefault(void)
{
    // This also clears the CfgIF pointer, which stays null until DriveLine_New sets it again.
    PowerTrain.DriveLine_IF = tPTDriveLine_IF{};
    for (double &t : PowerTrain.Trq_ext)
        t = 0;
}

int DriveLine_New(tInfos *vehicleInf)
{
    auto &slot = powerTrain.PTDriveLine;
    // On failure the interface record is left as it was; only the slot is emptied.
    if (pt::createComponent(kSpec, vehicleInf, slot.Kind, slot.Inst, callNew) < 0)
        return -1;
    PowerTrain.DriveLine_IF.CfgIF = &slot.CfgIF;
    // Kinds that never write the mean ratio per step still report the one they were built with.
    PowerTrain.DriveLine_IF.iDiff_mean = slot.CfgIF.iDiff_mean;
    // The count is the highest used index plus one, so gaps are included: positions at 0 and 2
    // with none at 1 give 3. If no source has a position, the count the kind left in the record
    // stays.
    for (int d = kMaxDriveSources - 1; d >= 0; d--) {
        if (slot.CfgIF.ds[d].Pos != PTDSPos_NoPosition) {
            slot.CfgIF.nDriveSrc = d + 1;
            break;
        }
    }
    return 0;
}

void DriveLine_Calc(double dt)
{
    // The order matters: the step needs the current brake and tyre torques, and the wheel states
    // can only be copied once the step has produced them.
    DriveLine_TakeWheelLoads();
    DriveLine_Step(dt);
    DriveLine_GiveWheelStates();
}

void DriveLine_TakeWheelLoads(void)
{
    tPTDriveLine_IF &IF = PowerTrain.DriveLine_IF;
    const tPowerTrain_IF &ptIF = PowerTrain.PowerTrain_IF;
    const int n = wheelCount();
    for (int w = 0; w < n; w++) {
        IF.WheelIn[w].Trq_Brake = ptIF.WheelIn[w].Trq_Brake;
        IF.WheelIn[w].Trq_T2W = ptIF.WheelIn[w].Trq_T2W;
        IF.WheelIn[w].Trq_WhlBearing = ptIF.WheelIn[w].Trq_WhlBearing;
    }
}

void DriveLine_Step(double dt)
{
    tPTDriveLine_IF &IF = PowerTrain.DriveLine_IF;
    tPowerTrain_IF &ptIF = PowerTrain.PowerTrain_IF;
    tPTGearBox_IF &gb = PowerTrain.GearBox_IF;
    const auto &slot = powerTrain.PTDriveLine;
    // Source 0 is the gearbox output. Its inertia and torque are assigned afresh in every step,
    // unlike those of the other sources.
    IF.DriveIn[0].Inert_in = gb.Inert_out + PowerTrain.Inert_ExtOut;
    // Sums everything acting on the gearbox output shaft: 200 Nm from the gearbox, 10 Nm external,
    // -50 Nm from the retarder and 5 Nm from Trq_ext[0] give 165 Nm.
    IF.DriveIn[0].Trq_in =
        gb.Trq_out + PowerTrain.Trq_Ext2GB_Out + PowerTrain.Retarder.Trq_R2GB_Out + PowerTrain.Trq_ext[0];
    // Sources past the kind's count are neither read nor declared: their torques stay 0.
    const int nSrc = std::min(slot.CfgIF.nDriveSrc, kMaxDriveSources);
    // Starts at 1 because Trq_ext[0] is already in the sum above. The torque is added to what
    // other components put there in this sub-step, so without DriveTrq_Reset beforehand it would
    // pile up from step to step.
    for (int d = 1; d < nSrc; d++)
        IF.DriveIn[d].Trq_in += PowerTrain.Trq_ext[d];
    pt::calcSlot(slot.Kind, slot.Inst, &IF, dt);
    // The driveline determines the motion of the gearbox output shaft; its angle and speed go back
    // into the gearbox record so that both describe the same shaft.
    gb.rot_out = IF.DriveOut[0].rot_in;
    gb.rotv_out = IF.DriveOut[0].rotv_in;
    ptIF.DL_iDiff_mean = IF.iDiff_mean;
    // The two body torques are replaced, but Trq_Supp2BdyEng is added to what the powertrain
    // record already holds. Running the step twice without clearing that sum would count the
    // driveline's share twice.
    ptIF.Trq_Supp2Bdy1 = IF.Trq_Supp2Bdy1;
    ptIF.Trq_Supp2Bdy1B = IF.Trq_Supp2Bdy1B;
    ptIF.Trq_Supp2BdyEng.rx += IF.Trq_Supp2BdyEng.rx;
    ptIF.Trq_Supp2BdyEng.ry += IF.Trq_Supp2BdyEng.ry;
}

void DriveLine_GiveWheelStates(void)
{
    const tPTDriveLine_IF &IF = PowerTrain.DriveLine_IF;
    tPowerTrain_IF &ptIF = PowerTrain.PowerTrain_IF;
    const int n = wheelCount();
    // Only wheels within the vehicle's count are copied; entries beyond it keep their old values.
    for (int w = 0; w < n; w++) {
        auto &o = ptIF.WheelOut[w];
        const auto &i = IF.WheelOut[w];
        o.rot = i.rot;
        o.rotv = i.rotv;
        o.Trq_B2W = i.Trq_B2W;
        o.Trq_Drive = i.Trq_Drive;
        o.Trq_Supp2WC = i.Trq_Supp2WC;
    }
}

int DriveLine_Delete(void)
{
    // The instance goes first and the record is cleared afterwards, so no results of the deleted
    // kind remain visible.
    pt::deleteSlot(powerTrain.PTDriveLine.Kind, powerTrain.PTDriveLine.Inst);
    DriveLine_InitDefault();
    return 0;
}

void DriveLine_DeclQuants(void)
{
    tPTDriveLine_IF &IF = PowerTrain.DriveLine_IF;
    // The count comes from the kind's configuration and is clamped because it indexes arrays of
    // eight.
    const int nSrc = std::clamp(powerTrain.PTDriveLine.CfgIF.nDriveSrc, 0, kMaxDriveSources);
    tDDefPrefix *p = DDefaultCreate("PT.DL.");
    for (int d = 0; d < nSrc; d++) {
        char sub[32];
        snprintf(sub, sizeof sub, "DriveSrc.%d.", d);
        // The index becomes part of the name, so the second source's torque is defined as
        // "DriveSrc.1.Trq_in" below the common prefix.
        std::string pre = sub;
        DDefMeaning("torque the drive source gives the driveline");
        DDefDouble4(p, (pre + "Trq_in").c_str(), "Nm", &IF.DriveIn[d].Trq_in, DVA_None);
        DDefMeaning("rotation angle of the driveline's input from the drive source");
        DDefDouble4(p, (pre + "rot_in").c_str(), "rad", &IF.DriveOut[d].rot_in, DVA_None);
        DDefMeaning("speed of the driveline's input from the drive source");
        DDefDouble4(p, (pre + "rotv_in").c_str(), "rad/s", &IF.DriveOut[d].rotv_in, DVA_None);
        DDefMeaning("torque added at the driveline's input from outside");
        // Declared with DVA_VC, unlike its neighbours. DriveLine_Step only reads this value, so
        // what is written from outside enters the torque sum instead of being overwritten there.
        DDefDouble4(p, (pre + "Trq_ext").c_str(), "Nm", &PowerTrain.Trq_ext[d], DVA_VC);
        for (int w = 0; w < wheelCount(); w++) {
            DDefMeaning("ratio from the drive source's input to the wheel");
            DDefDouble4(p, (pre + "i_D2W" + Vehicle_TireNo_Str(w)).c_str(), "", &IF.DriveOut[d].i_D2W[w], DVA_None);
        }
    }
    DDefaultDelete(p);
}

// The source count itself is not stored in cfg; DriveLine_New later derives it from the positions
// set here.
int DriveLine_GetCfgOutIF(tInfos *inf, tPTDriveLine_CfgIF *cfg, const char *kindName)
{
    pt::KindParams p(inf, "PowerTrain.DL.");
    std::string who = std::string("PowerTrain.DL ") + (kindName != nullptr ? kindName : "");
    cfg->iDiff_mean = p.dblOpt("iDiff_mean", 3);
    // The count only says how many positions are read: below 0 none is; the record holds 8.
    long n = p.longOpt("nDriveSource", 1);
    if (n < 0) {
        LogWarnF(EC_Init, "%s: %s = %ld is below 0: no drive source position is read", who.c_str(),
                 p.key("nDriveSource").c_str(), n);
        n = 0;
    } else if (n > kMaxDriveSources) {
        // Too large a count is an error, whereas a negative one is only a warning. Reading still
        // goes on with 8, so that bad position keys are reported in the same run without leaving
        // the ds array.
        p.error("%s: %s = %ld is out of range (0 .. %d)", who.c_str(), p.key("nDriveSource").c_str(), n,
                kMaxDriveSources);
        n = kMaxDriveSources;
    }
    // The position numbers jump from 3 to 8, so names are matched through this table rather than
    // by index.
    static const struct {
        const char *name;
        int pos;
    } positions[] = {{"NoPosition", PTDSPos_NoPosition},
                     {"Center", PTDSPos_Center},
                     {"Front", PTDSPos_Front},
                     {"Rear", PTDSPos_Rear},
                     {"FL", PTDSPos_FL},
                     {"FR", PTDSPos_FR},
                     {"RL", PTDSPos_RL},
                     {"RR", PTDSPos_RR}};
    for (int d = 0; d < n; d++) {
        // The first key has no number: the names run DriveSourcePos, DriveSourcePos1,
        // DriveSourcePos2 and so on.
        std::string name = "DriveSourcePos" + (d == 0 ? std::string() : std::to_string(d));
        const char *value = p.str(name.c_str());
        // The reader has already counted the missing text as an error; going on lets the remaining
        // keys be checked too.
        if (value == nullptr)
            continue;
        // The match is exact and case-sensitive, so "front" is rejected.
        const auto *hit = std::find_if(std::begin(positions), std::end(positions),
                                       [value](const auto &e) { return std::string(value) == e.name; });
        if (hit != std::end(positions))
            cfg->ds[d].Pos = hit->pos;
        else
            p.error("%s: %s = %s is not a valid Drive Source Position. Following kinds are supported: NoPosition, "
                    "Center, Front, Rear, FL, FR, RL, RR",
                    who.c_str(), p.key(name.c_str()).c_str(), value);
    }
    // An error does not undo positions already stored, so cfg may be partly filled when -1 is
    // returned.
    return p.ok() ? 0 : -1;
}

void DriveTrq_Reset(void)
{
    // Covers all eight sources, not just those in use. Source 0 would not need it, as
    // DriveLine_Step assigns its torque anew.
    for (auto &d : PowerTrain.DriveLine_IF.DriveIn)
        d.Trq_in = 0;
}

} // extern "C"
