// DLGenAxle.cpp — the configurable driveline kind "GenAxle": each axle is driven on its own,
// through its differential by one drive source, by one drive source per wheel (wheel motors), by
// one drive source per half shaft without differential, or not at all; up to four drive sources.
#include "DLGenPriv.h"

#include "ParamGet.h"

#include <cstdio>
#include <string>

namespace {

// Turns the two axle entries of the vehicle parameters into a mode, source numbers and, where the
// mode needs one, an axle element, then computes the step from them. Creation runs through
// beginNew, readAxle for front and rear, and endNew, which tries the calculation itself to find an
// oversampling rate, so modes and sources must be complete by then. A step takes the brake, tire
// and bearing torques first, applies the drive torques per axle, then integrates the wheels and
// hands out support torques and ratios. The state lives in the shared MyDLGeneric.
enum { AxleNone = 0, AxleDiff = 1, AxleWheel = 2, AxleShaft = 3 };
constexpr int kMaxSource = 3;
const char *const kMsgName = "DriveLine GenAxle";

// The drive sources of the axles: each at most once, within 0..3.
struct Sources {
    bool used[kMaxSource + 1] = {};

    // Checks only and leaves the mark in used to the caller. The range test comes first because s
    // then indexes used.
    bool take(int s)
    {
        if (s < 0 || s > kMaxSource) {
            LogErrF(EC_Init, "%s: drive source %d must be between 0 and %d", kMsgName, s, kMaxSource);
            return false;
        }
        if (used[s]) {
            LogErrF(EC_Init, "%s: drive source %d is used twice", kMsgName, s);
            return false;
        }
        return true;
    }

    // A left and a right source; positions FL/FR or RL/RR.
    bool takePair(int l, int r, int axle, tPTDriveLine_CfgIF *cfg)
    {
        // Needed because take does not mark: with "Wheel 1 1" both take calls below would still
        // find source 1 free.
        if (l == r) {
            LogErrF(EC_Init, "%s: drive source %d placed on both wheels", kMsgName, l);
            return false;
        }
        for (int s : {l, r}) {
            if (s < 0 || s > kMaxSource) {
                LogErrF(EC_Init, "%s: drive source %d must be between 0 and %d", kMsgName, s, kMaxSource);
                return false;
            }
        }
        if (!take(l) || !take(r))
            return false;
        used[l] = used[r] = true;
        cfg->ds[l].Pos = axle == 0 ? PTDSPos_FL : PTDSPos_RL;
        cfg->ds[r].Pos = axle == 0 ? PTDSPos_FR : PTDSPos_RR;
        // No differential lies between these sources and the wheels, so source 0 reports a mean
        // ratio of 1. If no axle takes source 0, iDiff_mean keeps the value the caller put there.
        if (l == 0 || r == 0)
            cfg->iDiff_mean = 1.0;
        return true;
    }
};

// Reads one axle's mode; false on a drive-source check failure (New then fails at once).
// elementOk turns false when the axle element could not be read.
bool readAxle(tInfos *inf, tDLGeneric &g, int axle, tPTDriveLine_CfgIF *cfg, Sources &src, bool &elementOk)
{
    const std::string key = std::string("PowerTrain.DL.") + (axle == 0 ? "F" : "R") + "Axle.DrvSrc";
    const std::string prefix = dl::key(axle == 0 ? "FDiff" : "RDiff");
    const int pos = axle == 0 ? CplPos_FDiff : CplPos_RDiff;
    const char *value = iGetStrOpt(inf, key.c_str(), "no");
    if (value == nullptr)
        value = "no";
    tDLAxle &element = *g.AxleRef[axle];
    int d = 0, l = 0, r = 0;
    // A form counts only when its keyword and its numbers are all found. "Wheel 2 3" on the rear
    // axle fails here, matches the second form and gives l = 2 at RL and r = 3 at RR.
    if (sscanf(value, "Diff %d", &d) == 1) {
        g.AxleMode[axle] = AxleDiff;
        g.AxleDiffSrc[axle] = d;
        // An element that cannot be read clears elementOk but does not stop the reading, so the
        // source check and the other axle still get to report their errors.
        if (DriveAxle_New(inf, &element, prefix.c_str(), pos, g.FlexShaft, 1) < 0)
            elementOk = false;
        // Has to follow DriveAxle_New, which resets the element. The registration keeps addresses
        // inside it, so the element must stay where it is afterwards.
        if (g.FlexShaft && !dl::addDofs(element))
            elementOk = false;
        if (!src.take(d))
            return false;
        src.used[d] = true;
        cfg->ds[d].Pos = axle == 0 ? PTDSPos_Front : PTDSPos_Rear;
        // Uses the ratio that DriveAxle_New has just read, so it cannot move ahead of that call.
        if (d == 0)
            cfg->iDiff_mean = element.Diff.i;
        return true;
    }
    if (sscanf(value, "Wheel %d %d", &l, &r) == 2) {
        g.AxleMode[axle] = AxleWheel;
        g.AxleSrcL[axle] = l;
        g.AxleSrcR[axle] = r;
        return src.takePair(l, r, axle, cfg);
    }
    if (sscanf(value, "Shaft %d %d", &l, &r) == 2) {
        g.AxleMode[axle] = AxleShaft;
        if (DriveAxle_New(inf, &element, prefix.c_str(), CplPos_None, g.FlexShaft, 0) < 0)
            elementOk = false;
        if (g.FlexShaft && !dl::addDofs(element))
            elementOk = false;
        g.AxleSrcL[axle] = l;
        g.AxleSrcR[axle] = r;
        return src.takePair(l, r, axle, cfg);
    }
    // The default "no" matches none of the three forms and ends here: the axle has no source, and
    // its wheels are stepped by freeWheel with no added inertia.
    g.AxleMode[axle] = AxleNone;
    return true;
}

} // namespace

extern "C" {

void *DriveLine_GenAxle_New(tInfos *inf, tPTDriveLine_CfgIF *cfg, const char *kindKey)
{
    if (!dl::beginNew(inf, cfg, kindKey, {"GenAxle"}, true))
        return dl::endNew(inf, false, nullptr);
    tDLGeneric &g = MyDLGeneric;
    // The references are set after beginNew, which replaces the whole of MyDLGeneric, and before
    // readAxle, which follows them.
    g.AxleRef[0] = &g.FDiff;
    g.AxleRef[1] = &g.RDiff;
    Sources src;
    bool elementOk = true;
    for (int axle = 0; axle < 2; axle++)
        if (!readAxle(inf, g, axle, cfg, src, elementOk))
            return dl::endNew(inf, false, nullptr);
    return dl::endNew(inf, elementOk, DriveLine_GenAxle_Calc);
}

int DriveLine_GenAxle_Calc(tDLGeneric *g, tPTDriveLine_IF *IF, double dt)
{
    double E[8];
    // Comes first because the axle steps below need E and the effective wheel inertias it sets.
    // Its brake limit therefore still sees the drive torque of the step before.
    DL_Wheels_UpdateTrq(IF, g, E, dt);
    // Inertia that a wheel motor adds to its wheel. It stays 0 for the wheels of the other modes.
    double J[8] = {};
    g->Trq_Supp2Bdy1_ry = g->Trq_Supp2Bdy1B_ry = 0;
    dl::setPower(PwrD_PT_Shafts, 0);
    dl::setPower(PwrD_PT_Spring_DL, 0);
    dl::setPower(PwrD_PT_Inert_DL, 0);

    for (int axle = 0; axle < 2; axle++) {
        const int w0 = 2 * axle;
        tDLAxle *element = g->AxleRef[axle];
        // The front axle supports itself on body 1, the rear axle on body 1B. Both sums were
        // cleared above, as the axle steps add to them.
        double &supp = axle == 0 ? g->Trq_Supp2Bdy1_ry : g->Trq_Supp2Bdy1B_ry;
        const int l = g->AxleSrcL[axle], r = g->AxleSrcR[axle];
        switch (g->AxleMode[axle]) {
        case AxleDiff: {
            const int d = g->AxleDiffSrc[axle];
            tDLAxleIO io = dl::axleIO(IF->DriveIn[d].Trq_in, IF->DriveIn[d].Inert_in);
            DriveAxleWrap_Calc(element, &io, IF, g->Wheel, w0, E, dt, dl::force);
            IF->DriveOut[d].rot_in = io.rot_in;
            IF->DriveOut[d].rotv_in = io.rotv_in;
            supp += io.Trq_Supp;
            dl::addAxlePower(io);
            dl::setPower(axle == 0 ? PwrD_PT_FDiff : PwrD_PT_RDiff, io.PwrLoss);
            continue; // the axle step's wheel accelerations stand
        }
        case AxleWheel:
            dl::wheelMotor(IF, l, w0, J);
            dl::wheelMotor(IF, r, w0 + 1, J);
            break;
        case AxleShaft: {
            // The differential's input side gets zero torque and inertia; each half shaft takes
            // those of its own source instead, and the speeds go back to the sources the same way
            // below.
            tDLAxleIO io = dl::axleIO(0, 0, IF->DriveIn[l].Trq_in, IF->DriveIn[r].Trq_in, IF->DriveIn[l].Inert_in,
                                      IF->DriveIn[r].Inert_in);
            DriveAxleWrap_Calc(element, &io, IF, g->Wheel, w0, E, dt, dl::force);
            IF->DriveOut[l].rot_in = io.rot_ShL;
            IF->DriveOut[l].rotv_in = io.rotv_ShL;
            IF->DriveOut[r].rot_in = io.rot_ShR;
            IF->DriveOut[r].rotv_in = io.rotv_ShR;
            supp += io.Trq_Supp;
            dl::addAxlePower(io);
            break;
        }
        default: break;
        }
        dl::freeWheel(*g, *IF, E, w0, J[w0]);
        dl::freeWheel(*g, *IF, E, w0 + 1, J[w0 + 1]);
    }

    // During the search for an oversampling rate the wheels are not integrated, so the trial steps
    // leave their speed and angle alone.
    if (!dl::force)
        Integrate_Wheel(g, IF, dt);
    TrqSupp_Calc(g, IF, dt);

    // Tells each source its ratio to the wheels it drives: the differential's for both wheels of
    // the axle, or 1 for the single wheel of a paired source.
    for (int axle = 0; axle < 2; axle++) {
        const int w0 = 2 * axle;
        if (g->AxleMode[axle] == AxleDiff) {
            const double ratio = dl::wheelRatio(g->AxleRef[axle]->Diff);
            IF->DriveOut[g->AxleDiffSrc[axle]].i_D2W[w0] = IF->DriveOut[g->AxleDiffSrc[axle]].i_D2W[w0 + 1] = ratio;
        } else if (g->AxleMode[axle] == AxleWheel || g->AxleMode[axle] == AxleShaft) {
            IF->DriveOut[g->AxleSrcL[axle]].i_D2W[w0] = 1.0;
            IF->DriveOut[g->AxleSrcR[axle]].i_D2W[w0 + 1] = 1.0;
        }
    }
    if (dl::powerTerms()) {
        double p = 0;
        // Motor inertia turns with the wheel and counts with it: Ieff 1.2, J 0.1, 10 rad/s^2 and
        // 50 rad/s give 1.3 * 10 * 50 = 650 W.
        for (int w = 0; w < 4; w++)
            p += (g->Wheel[w].Ieff + J[w]) * g->Wheel[w].rota * IF->WheelOut[w].rotv;
        dl::addPower(PwrD_PT_Inert_DL, p);
    }
    return 0;
}

void DriveLine_GenAxle_DeclQuants(tDLGeneric *g)
{
    if (g == nullptr)
        return;
    // Quantities exist just for axles in differential mode; in the other modes the Diff part is
    // not calculated.
    if (g->AxleMode[0] == AxleDiff)
        Diff_DeclQuants("PT.Gen.DL.FDiff.", &g->FDiff.Diff);
    if (g->AxleMode[1] == AxleDiff)
        Diff_DeclQuants("PT.Gen.DL.RDiff.", &g->RDiff.Diff);
    DriveLine_Gen_AddQuants(g);
}

int DriveLine_GenAxle_ModelCheck(tDLGeneric *g, tInfos *)
{
    FILE *fp = dl::designFile();
    if (fp == nullptr)
        return -1;
    fprintf(fp, "\n");
    dl::wheelLines(fp, *g);
    fprintf(fp, "\n");
    return 0;
}

int DriveLine_GenAxle_PreSimSetup(tDLGeneric *g, void *pre, tPTDriveLine_IF *IF)
{
    // The caller passes an array of wheel speeds in wheel order. With flexible shafts the entries
    // of both wheels of a driven axle are read.
    const double *w = static_cast<const double *>(pre);
    dl::presetWheels(*g, w, IF);
    // Half shafts start at the speed of their wheels, so the first step finds no speed difference
    // that would load them.
    if (g->FlexShaft)
        for (int axle = 0; axle < 2; axle++)
            if (g->AxleMode[axle] == AxleDiff || g->AxleMode[axle] == AxleShaft)
                dl::presetHalfShafts(*g->AxleRef[axle], w, 2 * axle);
    return 0;
}

int DriveLine_Register_GenAxle(void)
{
    // The name given here has to be the one DriveLine_GenAxle_New passes to beginNew, or creation
    // would refuse the kind.
    return dl::registerGenKind<DriveLine_GenAxle_New, DriveLine_GenAxle_Calc, DriveLine_GenAxle_DeclQuants,
                               DriveLine_GenAxle_ModelCheck, DriveLine_GenAxle_PreSimSetup>("GenAxle");
}

} // extern "C"
