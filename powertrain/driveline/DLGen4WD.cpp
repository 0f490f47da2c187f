// DLGen4WD.cpp — the all-wheel-drive kinds: "Gen2p2Front" and "Gen2p2Rear" (drive source 0 on the
// primary differential, a hang-on coupling geared from the primary input drives the secondary axle
// on demand) and "Gen4WD"/"Gen4x4" (a center differential with up to four gears between front and
// rear differential, whose coupling may lock or vector the torque). With flexible shafts each axle
// also has a flexible drive shaft.
#include "DLGenPriv.h"

#include <cmath>

namespace {

// Front and rear axle elements with their drive shafts, as all three kinds build them.
bool buildAxles(tInfos *inf, tDLGeneric &g)
{
    bool ok = DriveAxle_New(inf, &g.FDiff, dl::key("FDiff").c_str(), CplPos_FDiff, g.FlexShaft, 1) == 0;
    if (g.FlexShaft) {
        Shaft_New(inf, &g.FDriveShaft, dl::key("FDiff", "DriveShaft").c_str());
        ok = dl::addDofs(g.FDiff) && dl::addDof(g.FDriveShaft) && ok;
    }
    ok = DriveAxle_New(inf, &g.RDiff, dl::key("RDiff").c_str(), CplPos_RDiff, g.FlexShaft, 1) == 0 && ok;
    if (g.FlexShaft) {
        Shaft_New(inf, &g.RDriveShaft, dl::key("RDiff", "DriveShaft").c_str());
        ok = dl::addDofs(g.RDiff) && dl::addDof(g.RDriveShaft) && ok;
    }
    return ok;
}

double meanRatio4WD(const tDLGeneric &g)
{
    const tDLDiff &C = g.CDiff;
    const double q = C.i_front2rear;
    return C.i / (q + 1) * (g.RDiff.Diff.i + q * g.FDiff.Diff.i);
}

// Inertia of an axle reduced to its differential input, with the extra input inertia I.
double axleInertia(const tDLGeneric &g, const tDLDiff &d, int w0, double I)
{
    return I + d.I_in_eff + (g.Wheel[w0].Ieff + g.Wheel[w0 + 1].Ieff + d.I_outA + d.I_outB) / d.i2;
}

// One axle driven through its input: rigid, with the torque and inertia; flexible, through its
// drive shaft. Returns the drive shaft's or the differential's input angle and speed.
void driveAxle(tDLGeneric &g, tDLAxle &axle, tDLShaft &shaft, tDLAxleIO &io, tPTDriveLine_IF *IF, const double *E,
               int w0, double trq, double inert, double dt, double &rot, double &rotv)
{
    if (g.FlexShaft) {
        DriveShaft_Calc(&shaft, dl::force, dt, trq, inert, axle.Diff.rot_in, axle.Diff.rotv_in);
        io = dl::axleIO(shaft.Trq, 0);
    } else {
        io = dl::axleIO(trq, inert);
    }
    DriveAxleWrap_Calc(&axle, &io, IF, g.Wheel, w0, E, dt, dl::force);
    rot = g.FlexShaft ? shaft.rot : io.rot_in;
    rotv = g.FlexShaft ? shaft.rotv : io.rotv_in;
}

// Power terms of the two axles and their drive shafts (assigned).
void axlePower(const tDLGeneric &g, const tPTDriveLine_IF &IF, const tDLAxleIO &f, const tDLAxleIO &r, double IFront,
               double IRear)
{
    if (!PowerCalcOn)
        return;
    const tDLShaft &fs = g.FDriveShaft, &rs = g.RDriveShaft;
    dl::setPower(PwrD_PT_FDiff, f.PwrLoss);
    dl::setPower(PwrD_PT_RDiff, r.PwrLoss);
    dl::setPower(PwrD_PT_Shafts, f.PwrShaft + r.PwrShaft + fs.Trq * fs.domega + rs.Trq * rs.domega);
    dl::setPower(PwrD_PT_Spring_DL, f.PwrSpring + r.PwrSpring + fs.domega * fs.Trq_c + rs.domega * rs.Trq_c);
    dl::setPower(PwrD_PT_Inert_DL, f.PwrInert + r.PwrInert + IFront * fs.rota * fs.rotv + IRear * rs.rota * rs.rotv +
                                       dl::wheelInertPower(g, IF));
}

// ---- Gen2p2 --------------------------------------------------------------------------------------

void *gen2p2New(tInfos *inf, tPTDriveLine_CfgIF *cfg, const char *kindKey, bool primaryFront)
{
    const char *name = primaryFront ? "Gen2p2Front" : "Gen2p2Rear";
    if (!dl::beginNew(inf, cfg, kindKey, {name}))
        return dl::endNew(inf, false, nullptr);
    tDLGeneric &g = MyDLGeneric;
    bool ok = buildAxles(inf, g);
    ok = iGetHangOn(inf, &g.HangOn, CplPos_HangOn, dl::key("HangOn").c_str()) == 0 && ok;
    const tDLDiff &P = primaryFront ? g.FDiff.Diff : g.RDiff.Diff;
    const tDLDiff &S = primaryFront ? g.RDiff.Diff : g.FDiff.Diff;
    cfg->ds[0].Pos = PTDSPos_Center;
    cfg->iDiff_mean = (g.HangOn.i * S.i + P.i) / 2;
    return dl::endNew(inf, ok, primaryFront ? DriveLine_Gen2p2Front_Calc : DriveLine_Gen2p2Rear_Calc);
}

int gen2p2Calc(tDLGeneric *g, tPTDriveLine_IF *IF, double dt, bool primaryFront)
{
    tDLAxle &PA = primaryFront ? g->FDiff : g->RDiff;
    tDLAxle &SA = primaryFront ? g->RDiff : g->FDiff;
    tDLShaft &PS = primaryFront ? g->FDriveShaft : g->RDriveShaft;
    tDLShaft &SS = primaryFront ? g->RDriveShaft : g->FDriveShaft;
    const tDLDiff &P = PA.Diff, &S = SA.Diff;
    const int pw = primaryFront ? 0 : 2, sw = primaryFront ? 2 : 0;
    tDLHangOn &H = g->HangOn;
    tDLCoupling &C = H.Cpl;
    const bool flex = g->FlexShaft != 0;
    const auto &src = IF->DriveIn[0];

    double E[8];
    DL_Wheels_UpdateTrq(IF, g, E, dt);

    // Slip of the coupling: its input side (the primary input over the hang-on ratio) minus the
    // secondary input; above rotv_open a faster secondary side holds the coupling open.
    H.drotv_last = H.drotv;
    const double wS = flex ? SS.rotv : S.rotv_in;
    H.drotv = H.rotv - wS;
    C.IF.Trq_Ext2Cage = 0;
    if (H.drotv < 0 && wS > H.rotv_open) {
        H.open = 1;
        C.IF.drotv_A2B = 0;
    } else {
        H.open = 0;
        C.IF.drotv_A2B = H.drotv;
    }
    H.Trq_Cpl2B_flt = H.Trq_Cpl2B;
    if (C.Kind.Op[PTOp_Calc] != nullptr) {
        pt::op<tPTGenCoupling_CalcFunc>(C.Kind, PTOp_Calc)(C.Inst, &C.IF, dt);
        H.Trq_Cpl2B = C.IF.Trq_A2B;
    }
    if (C.CfgIF.CplType != CplType_FullyActive)
        H.Trq_Cpl2B = H.drotv < 0 ? -std::fabs(H.Trq_Cpl2B) : std::fabs(H.Trq_Cpl2B);

    const double IP = H.I_in / H.i2 + src.Inert_in, IS = H.I_out;
    const bool lockable = C.CfgIF.CplType == CplType_Lockable;
    double TH;
    if (!flex) {
        if (lockable) {
            const double ES = E[sw] + E[sw + 1], EP = E[pw] + E[pw + 1];
            const double ISin = IS + axleInertia(*g, S, sw, 0);
            const double alpha =
                (src.Trq_in + EP / P.i + ES / (S.i * H.i)) / (IP + axleInertia(*g, P, pw, 0) + ISin / H.i2);
            HangOn_CalcStickSlip(&H, ES / S.i - ISin * alpha / H.i);
            TH = H.Trq_Cpl2B;
        } else {
            TH = H.Trq_Cpl2B_flt + 0.1 * (H.Trq_Cpl2B - H.Trq_Cpl2B_flt);
            H.Trq_Cpl2B = H.Trq_Cpl2B_flt = TH;
        }
    } else {
        if (lockable)
            HangOn_CalcStickSlip(&H, SS.Trq - PS.Trq * H.i);
        TH = H.Trq_Cpl2B;
    }

    // Axle steps, front first.
    tDLAxleIO ioP, ioS;
    double rotP, rotvP, rotS, rotvS;
    auto primary = [&]() { driveAxle(*g, PA, PS, ioP, IF, E, pw, src.Trq_in - TH / H.i, IP, dt, rotP, rotvP); };
    auto secondary = [&]() { driveAxle(*g, SA, SS, ioS, IF, E, sw, TH, IS, dt, rotS, rotvS); };
    if (primaryFront) {
        primary();
        secondary();
    } else {
        secondary();
        primary();
    }
    const tDLAxleIO &ioF = primaryFront ? ioP : ioS, &ioR = primaryFront ? ioS : ioP;
    g->Trq_Supp2Bdy1_ry = ioF.Trq_Supp;
    g->Trq_Supp2Bdy1B_ry = ioR.Trq_Supp;

    IF->DriveOut[0].rot_in = rotP;
    IF->DriveOut[0].rotv_in = rotvP;
    H.rotv = rotvP / H.i;
    if (!dl::force)
        Integrate_Wheel(g, IF, dt);
    TrqSupp_Calc(g, IF, dt);

    H.PwrI = H.rotv * H.Trq_Cpl2B;
    H.PwrO = H.Trq_Cpl2B * rotvS;
    IF->DriveOut[0].i_D2W[pw] = IF->DriveOut[0].i_D2W[pw + 1] = dl::wheelRatio(P);

    axlePower(*g, *IF, ioF, ioR, primaryFront ? IP : IS, primaryFront ? IS : IP);
    dl::setPower(PwrD_PT_HangOn, H.PwrI - H.PwrO);
    return 0;
}

void gen2p2DeclQuants(tDLGeneric *g)
{
    if (g == nullptr)
        return;
    Diff_DeclQuants("PT.Gen.DL.FDiff.", &g->FDiff.Diff);
    Diff_DeclQuants("PT.Gen.DL.RDiff.", &g->RDiff.Diff);
    HangOn_DeclQuants("PT.Gen.DL.HangOn.", &g->HangOn);
    DriveLine_Gen_AddQuants(g);
}

template <class Extra> int fourWheelModelCheck(const tDLGeneric &g, const char *kind, Extra extra)
{
    return dl::modelCheck(g, kind, [&](FILE *fp) {
        dl::diffLines(fp, "FDiff", g.FDiff.Diff);
        dl::diffLines(fp, "RDiff", g.RDiff.Diff);
        extra(fp);
    });
}

int gen2p2ModelCheck(const tDLGeneric &g, const char *kind)
{
    return fourWheelModelCheck(g, kind, [&g](FILE *fp) {
        const tDLHangOn &h = g.HangOn;
        fprintf(fp, "DriveLine.HangOn.I_in =   %10.7f\n", h.I_in);
        fprintf(fp, "DriveLine.HangOn.I_out =  %10.7f\n", h.I_out);
        fprintf(fp, "DriveLine.HangOn.i_i2o =  %10.7f (%10.7f)\n", h.i, h.i2);
    });
}

int fourWheelPreSim(tDLGeneric *g, void *pre, tPTDriveLine_IF *IF)
{
    const double *w = static_cast<const double *>(pre);
    dl::presetWheels(*g, w, IF);
    if (g->FlexShaft) {
        dl::presetHalfShafts(g->FDiff, w, 0);
        dl::presetHalfShafts(g->RDiff, w, 2);
        dl::presetDriveShaft(g->FDriveShaft, g->FDiff, w, 0);
        dl::presetDriveShaft(g->RDriveShaft, g->RDiff, w, 2);
    }
    return 0;
}

} // namespace

extern "C" {

void *DriveLine_Gen2p2Front_New(tInfos *inf, tPTDriveLine_CfgIF *cfg, const char *kindKey)
{
    return gen2p2New(inf, cfg, kindKey, true);
}

int DriveLine_Gen2p2Front_Calc(tDLGeneric *g, tPTDriveLine_IF *IF, double dt)
{
    return gen2p2Calc(g, IF, dt, true);
}

void DriveLine_Gen2p2Front_DeclQuants(tDLGeneric *g)
{
    gen2p2DeclQuants(g);
}

int DriveLine_Gen2p2Front_ModelCheck(tDLGeneric *g, tInfos *)
{
    return gen2p2ModelCheck(*g, "Gen2p2Front");
}

int DriveLine_Gen2p2Front_PreSimSetup(tDLGeneric *g, void *pre, tPTDriveLine_IF *IF)
{
    return fourWheelPreSim(g, pre, IF);
}

void *DriveLine_Gen2p2Rear_New(tInfos *inf, tPTDriveLine_CfgIF *cfg, const char *kindKey)
{
    return gen2p2New(inf, cfg, kindKey, false);
}

int DriveLine_Gen2p2Rear_Calc(tDLGeneric *g, tPTDriveLine_IF *IF, double dt)
{
    return gen2p2Calc(g, IF, dt, false);
}

void DriveLine_Gen2p2Rear_DeclQuants(tDLGeneric *g)
{
    gen2p2DeclQuants(g);
}

int DriveLine_Gen2p2Rear_ModelCheck(tDLGeneric *g, tInfos *)
{
    return gen2p2ModelCheck(*g, "Gen2p2Rear");
}

int DriveLine_Gen2p2Rear_PreSimSetup(tDLGeneric *g, void *pre, tPTDriveLine_IF *IF)
{
    return fourWheelPreSim(g, pre, IF);
}

// ---- Gen4WD --------------------------------------------------------------------------------------

void *DriveLine_Gen4WD_New(tInfos *inf, tPTDriveLine_CfgIF *cfg, const char *kindKey)
{
    if (!dl::beginNew(inf, cfg, kindKey, {"Gen4WD", "Gen4x4"}))
        return dl::endNew(inf, false, nullptr);
    tDLGeneric &g = MyDLGeneric;
    bool ok = buildAxles(inf, g);
    ok = iGetDiff(inf, &g.CDiff, CplPos_CDiff, dl::key("CDiff").c_str()) == 0 && ok;
    cfg->ds[0].Pos = PTDSPos_Center;
    cfg->iDiff_mean = meanRatio4WD(g);
    return dl::endNew(inf, ok, DriveLine_Gen4WD_Calc);
}

int DriveLine_Gen4WD_Calc(tDLGeneric *g, tPTDriveLine_IF *IF, double dt)
{
    tDLDiff &C = g->CDiff;
    const tDLDiff &F = g->FDiff.Diff, &R = g->RDiff.Diff;
    const bool flex = g->FlexShaft != 0;
    const auto &src = IF->DriveIn[0];
    CDiff_UpdateGear(&C); // a written "GearNo" takes effect here
    const double q = C.i_front2rear;
    IF->iDiff_mean = meanRatio4WD(*g);

    double E[8];
    DL_Wheels_UpdateTrq(IF, g, E, dt);
    const double dw = flex ? g->FDriveShaft.rotv - g->RDriveShaft.rotv : F.rotv_in - R.rotv_in;
    double TF, TR, IFront, IRear;
    CDiff_GetOutput(&C, &TF, &TR, &IFront, &IRear, src.Trq_in, src.Inert_in, dw);
    Coupling_CalcTrq(&C, dt);
    const bool lockable = C.Cpl.CfgIF.CplType == CplType_Lockable;
    if (!flex) {
        if (lockable) {
            const double EF = (E[0] + E[1]) / F.i, ER = (E[2] + E[3]) / R.i;
            const double IFtot = axleInertia(*g, F, 0, IFront), IRtot = axleInertia(*g, R, 2, IRear);
            const double alpha = (TF + TR + EF + ER) / (IFtot + IRtot);
            Coupling_CalcStickSlip(&C, 2 * (IFtot * alpha - TF - EF));
        } else {
            C.Trq_Input = C.Trq_Input_last = C.Trq_Input_last + 0.1 * (C.Trq_Input - C.Trq_Input_last);
        }
    } else if (lockable) {
        Coupling_CalcStickSlip(&C, g->FDriveShaft.Trq - g->RDriveShaft.Trq);
    }
    TF -= C.Trq_Cpl2B / 2;
    TR += C.Trq_Cpl2B / 2;

    tDLAxleIO ioF, ioR;
    double rotF, rotvF, rotR, rotvR;
    driveAxle(*g, g->FDiff, g->FDriveShaft, ioF, IF, E, 0, TF, IFront, dt, rotF, rotvF);
    g->Trq_Supp2Bdy1_ry = ioF.Trq_Supp;
    driveAxle(*g, g->RDiff, g->RDriveShaft, ioR, IF, E, 2, TR, IRear, dt, rotR, rotvR);
    g->Trq_Supp2Bdy1B_ry = ioR.Trq_Supp;

    C.rot_in = C.i / (q + 1) * (q * rotF + rotR);
    C.rotv_in = C.i / (q + 1) * (q * rotvF + rotvR);
    IF->DriveOut[0].rot_in = C.rot_in;
    IF->DriveOut[0].rotv_in = C.rotv_in;
    if (!dl::force)
        Integrate_Wheel(g, IF, dt);
    TrqSupp_Calc(g, IF, dt);

    C.PwrI = C.Trq_Input * C.rotv_in;
    C.PwrO = TF * rotvF + TR * rotvR;
    const double etaC = Diff_Eta(&C);
    auto &ratio = IF->DriveOut[0].i_D2W;
    ratio[0] = ratio[1] = etaC * C.i_cent2front * Diff_Eta(&F) * F.i * 0.5;
    ratio[2] = ratio[3] = etaC * C.i_cent2rear * Diff_Eta(&R) * R.i * 0.5;

    axlePower(*g, *IF, ioF, ioR, IFront, IRear);
    dl::setPower(PwrD_PT_CDiff, C.PwrI - C.PwrO);
    return 0;
}

void DriveLine_Gen4WD_DeclQuants(tDLGeneric *g)
{
    if (g == nullptr)
        return;
    Diff_DeclQuants("PT.Gen.DL.FDiff.", &g->FDiff.Diff);
    Diff_DeclQuants("PT.Gen.DL.RDiff.", &g->RDiff.Diff);
    Diff_DeclQuants("PT.Gen.DL.CDiff.", &g->CDiff);
    DriveLine_Gen_AddQuants(g);
}

int DriveLine_Gen4WD_ModelCheck(tDLGeneric *g, tInfos *)
{
    return fourWheelModelCheck(*g, "Gen4WD", [g](FILE *fp) {
        const tDLDiff &c = g->CDiff;
        fprintf(fp, "DriveLine.CDiff.I_in =    %10.7f\n", c.I_in_eff);
        fprintf(fp, "DriveLine.CDiff.I_fout =  %10.7f\n", c.I_outA);
        fprintf(fp, "DriveLine.CDiff.I_rout =  %10.7f\n", c.I_outB);
        fprintf(fp, "DriveLine.CDiff.i_i2o =   %10.7f (%10.7f)\n", c.i, c.i2);
        fprintf(fp, "DriveLine.CDiff.i_cent2front = %10.7f\n", c.i_cent2front);
        fprintf(fp, "DriveLine.CDiff.i_cent2rear =  %10.7f\n", c.i_cent2rear);
        fprintf(fp, "DriveLine.CDiff.i_front2rear = %10.7f\n", c.i_front2rear);
    });
}

int DriveLine_Gen4WD_PreSimSetup(tDLGeneric *g, void *pre, tPTDriveLine_IF *IF)
{
    return fourWheelPreSim(g, pre, IF);
}

int DriveLine_Register_Gen2p2Front(void)
{
    return dl::registerGenKind<DriveLine_Gen2p2Front_New, DriveLine_Gen2p2Front_Calc, DriveLine_Gen2p2Front_DeclQuants,
                               DriveLine_Gen2p2Front_ModelCheck, DriveLine_Gen2p2Front_PreSimSetup>("Gen2p2Front");
}

int DriveLine_Register_Gen2p2Rear(void)
{
    return dl::registerGenKind<DriveLine_Gen2p2Rear_New, DriveLine_Gen2p2Rear_Calc, DriveLine_Gen2p2Rear_DeclQuants,
                               DriveLine_Gen2p2Rear_ModelCheck, DriveLine_Gen2p2Rear_PreSimSetup>("Gen2p2Rear");
}

int DriveLine_Register_Gen4WD(void)
{
    int a = dl::registerGenKind<DriveLine_Gen4WD_New, DriveLine_Gen4WD_Calc, DriveLine_Gen4WD_DeclQuants,
                                DriveLine_Gen4WD_ModelCheck, DriveLine_Gen4WD_PreSimSetup>("Gen4x4");
    int b = dl::registerGenKind<DriveLine_Gen4WD_New, DriveLine_Gen4WD_Calc, DriveLine_Gen4WD_DeclQuants,
                                DriveLine_Gen4WD_ModelCheck, DriveLine_Gen4WD_PreSimSetup>("Gen4WD");
    return a < 0 ? a : b;
}

} // extern "C"
