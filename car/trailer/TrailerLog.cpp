// TrailerLog.cpp — a trailer's three listings in the session log: the comments of its creation
// (geometry, loads, axle loads, masses and inertias), the state of one step, and the linear system
// A * qpp = B of its body equations. People and comparison tools read them: their texts are fixed.
#include "TrailerPriv.h"

#include "Log.h"
#include "SimCore.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

using namespace vq::trailermodel;

namespace {

// Text gathered first and handed to the log line by line.
class Text {
public:
    void add(const char *fmt, ...) __attribute__((format(printf, 2, 3)))
    {
        char buf[512];
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(buf, sizeof buf, fmt, ap);
        va_end(ap);
        text_ += buf;
    }
    // A row: the label, then one value per wheel in the format.
    template <typename F> void row(const char *label, const char *fmt, int n, F value)
    {
        text_ += label;
        for (int i = 0; i < n; i++)
            add(fmt, value(i));
        text_ += "\n";
    }
    void flush()
    {
        size_t start = 0;
        while (start < text_.size()) {
            size_t nl = text_.find('\n', start);
            nl = nl == std::string::npos ? text_.size() : nl + 1;
            Log("%s", text_.substr(start, nl - start).c_str());
            start = nl;
        }
        text_.clear();
    }

private:
    std::string text_;
};

// Mean design x of two wheel carriers, Fr1 (a drawbar trailer's front carriers are placed from
// its turntable's joint, so their body positions are taken).
double meanX(const tTrailerModel &tr, int a, int b)
{
    return 0.5 * (tr.pSuspMod[a]->WCBdy.pos[0] + tr.pSuspMod[b]->WCBdy.pos[0]);
}

void bodyLine(Text &t, const char *label, const tBdy &b, const char *frame)
{
    t.add("%s%10g m    %10g m    %10g m  %s\n", label, b.pos[0], b.pos[1], b.pos[2], frame);
}

// The tire output record (main or twin) of a wheel.
const tSuspTireCP &cpOf(const tTrailerModel &tr, int i, bool twin)
{
    return twin ? tr.pSuspMod[i]->TwinTireCP : tr.pSuspMod[i]->TireCP;
}

} // namespace

extern "C" {

int Trailer_Comments(tTrailerModel *tr, const char *comment)
{
    Text t;
    const int nW = wheelCount(*tr);
    t.add("--- Trailer_Comments ---------------------------------------------------- Start ---\n");
    if (comment != nullptr)
        t.add("Comment: %s\n", comment);
    t.add("--- Geometry:\n");
    const double *ref = tr->RefPointInputSystem;
    t.add("RefPo.Inp.System: %10g m    %10g m    %10g m\n", ref[0], ref[1], ref[2]);
    bodyLine(t, "GenBody1:         ", tr->GenBdy1, "Fr0");
    bodyLine(t, "ConBody1:         ", tr->ConBdy1, "Fr0");
    bodyLine(t, "Bdy1:             ", tr->Body, "Fr0");
    for (int i = 0; i < nW; i++) {
        const double *c = tr->pSuspMod[i]->t_0;
        t.add("C%s+Wheel:        %10g m    %10g m    %10g m  Fr0\n", Trailer_TireNo_Str(i), c[0], c[1], c[2]);
    }
    if (tr->TrailerLoad.mass != 0) {
        bodyLine(t, "Load:             ", tr->TrailerLoad, "Fr1");
        for (int k = 0; k < 3; k++) {
            const tBdy &l = tr->Load[k];
            t.add("  Load%d:          %10g m    %10g m    %10g m  Fr1\n", k, l.pos[0], l.pos[1], l.pos[2]);
        }
    } else {
        t.add("Load:             not defined\n");
    }
    if (tr->TrimLoad.mass != 0)
        bodyLine(t, "TrimLoad:         ", tr->TrimLoad, "Fr1");
    else
        t.add("TrimLoad:         not defined\n");

    const double LF = tr->xFront_Gen, LR = tr->xRear_Gen;
    const double S = LF + LR != 0 ? LF + LR : 1;
    const double bx = tr->Body.pos[0];
    const double front = nW >= 2 ? std::fabs(meanX(*tr, 0, 1) - bx) : 0;
    const double rear = nW >= 4 ? std::fabs(meanX(*tr, 2, 3) - bx) : 0;
    t.add("WheelBase:        %10g m\n", tr->WheelBase);
    t.add("               F: %10g m\n", front);
    t.add("               R: %10g m\n", rear);
    t.add("TrackWidth:    F: %10g m\n", tr->AxleF.TrackWidth);
    t.add("               M: %10g m\n", tr->AxleM.TrackWidth);
    t.add("               R: %10g m\n", tr->AxleR.TrackWidth);
    t.add("Length:        F: %10g m   F/(F+R): %g\n", LF, LF / S);
    t.add("               R: %10g m   \n", LR);
    t.add("             F+R: %10g m   \n", LF + LR);
    const double W = tr->Body.weight;
    const double FA = (1 - LF / S) * -W, RA = LR != 0 ? (1 - LR / S) * -W : 0;
    t.add("AxleFz   :    FW: %10g N     RW: %10g N    per wheel\n", FA / 2, RA / 2);
    t.add("              FA: %10g N     RA: %10g N    per axle\n", FA, RA);
    t.add("AxleMass :     F: %10g kg     R: %10g kg\n", FA / Gravity, RA / Gravity);
    const double Iyy = tr->Body.I[1][1], m = tr->Body.mass;
    const double redF = S * LF != 0 ? Iyy / (S * LF) : 0;
    const double redR = S * LR != 0 ? Iyy / (S * LR) : 0;
    const double redC = LF * LR != 0 ? m - Iyy / (LF * LR) : 0;
    t.add("Red.Masses :   F: %10g kg     R: %10g kg     C: %10g kg\n", redF, redR, redC);
    t.add("\n");
    const double *h = tr->Hitch.pos, *h0 = tr->Hitch.t_0, *h2 = tr->Hitch2.pos, *h20 = tr->Hitch2.t_0;
    t.add("Hitch:            %10g m    %10g m    %10g m  Fr1\n", h[0], h[1], h[2]);
    t.add("                  %10g m    %10g m    %10g m  Fr0\n", h0[0], h0[1], h0[2]);
    t.add("Hitch2:           %10g m    %10g m    %10g m  Fr1\n", h2[0], h2[1], h2[2]);
    t.add("                  %10g m    %10g m    %10g m  Fr0\n", h20[0], h20[1], h20[2]);
    t.add("\n");
    t.add("--- Masses (kg) and Inertias (kgm^2/s): Fr0\n");
    t.flush();
    Bdy_Log(&tr->GenBdy1, "GenBdy1");
    Bdy_Log(&tr->ConBdy1, " ConBdy1");
    Bdy_Log(&tr->Body, "  Bdy1");
    Bdy_Log(&tr->TrimLoad, "  TrimLoad");
    Bdy_Log(&tr->TrailerLoad, "  Load");
    for (int k = 0; k < 3; k++) {
        const std::string name = "   Load" + std::to_string(k);
        Bdy_Log(&tr->Load[k], name.c_str());
    }
    if (tr->VehicleModel >= TrailerModel_Drawbar2Axle) {
        Bdy_Log(&tr->Pvt.Bdy, "  Pvt");
        Bdy_Log(&tr->Drw.Bdy, "  Drw");
    }
    for (int i = 0; i < nW; i++) {
        const std::string name = std::string("C") + Trailer_TireNo_Str(i) + "+Wheel";
        Bdy_Log(&tr->pSuspMod[i]->WCBdy, name.c_str());
    }
    Log("--- TrailerCheck --------------------------------------------------- End -----\n");
    Log("\n");
    return 0;
}

void Trailer_Print(tTrailerModel *tr, const char *comment)
{
    Text t;
    if (comment != nullptr && *comment != '\0')
        t.add("*** Trailer: %s\n", comment);
    else
        t.add("*** Trailer: t = %g s, n = %d\n", SimCore.Time, (int)SimCore.CycleNo);
    const int n = wheelCount(*tr);
    auto tire = [tr](int i, bool twin) -> const tTireIF * {
        const tTire *p = tireOf(*tr, i, twin);
        return p != nullptr ? &p->IF : nullptr;
    };
    t.row("Slip            ", "%12.4f %%  ", n,
          [&](int i) { return tire(i, false) ? 100 * tire(i, false)->Slp : 0.0; });
    t.row("SlipTwin        ", "%12.4f %%  ", n, [&](int i) { return tire(i, true) ? 100 * tire(i, true)->Slp : 0.0; });
    t.row("SideSlipAng     ", "%12.4f deg  ", n,
          [&](int i) { return tire(i, false) ? RadToDeg * tire(i, false)->Alpha : 0.0; });
    t.row("SideSlipAngTwin ", "%12.4f deg  ", n,
          [&](int i) { return tire(i, true) ? RadToDeg * tire(i, true)->Alpha : 0.0; });
    const char *axes[3] = {"Fx: ", "Fy: ", "Fz: "};
    for (bool twin : {false, true}) {
        for (int k = 0; k < 3; k++) {
            const std::string label =
                std::string(k == 0 ? (twin ? "WheelCTwin   " : "WheelC       ") : "             ") + axes[k];
            t.row(label.c_str(), "%12.4f N  ", n, [&](int i) { return cpOf(*tr, i, twin).Tire.Frc_W[k]; });
        }
    }
    for (bool twin : {false, true}) {
        for (int k = 0; k < 3; k++) {
            const std::string label =
                std::string(k == 0 ? (twin ? "TwinWheelRo   " : "WheelRo      ") : "             ") + axes[k];
            t.row(label.c_str(), "%12.4f N  ", n, [&](int i) { return cpOf(*tr, i, twin).Tire.FrcC[k]; });
        }
    }
    t.row("AxleFrz  Fz: ", "%12.4f N  ", n, [&](int i) { return tr->pSuspMod[i]->AxleFrc; });
    t.row("Spring     : ", "%12.4f N  ", n, [&](int i) { return tr->pSuspMod[i]->Spring.Frc; });
    t.row("       l   : ", "%12.4f m  ", n, [&](int i) { return tr->pSuspMod[i]->Tot[SuspKin_lSpring]; });
    t.row("Damp       : ", "%12.4f N  ", n, [&](int i) { return tr->pSuspMod[i]->Damp.Frc; });
    t.row("       v   : ", "%12.4f m/s  ", n, [&](int i) { return tr->pSuspMod[i]->TotV[SuspKin_lDamp]; });
    t.row("Stabi      : ", "%12.4f N  ", n, [&](int i) { return tr->pSuspMod[i]->Stabi.Frc_tot; });
    t.row("       tz  : ", "%12.4f m  ", n, [&](int i) { return tr->pSuspMod[i]->Tot[SuspKin_lStabi]; });
    const tBdyFrame &F = tr->Fr1;
    const char *tn[3] = {"tx", "ty", "tz"}, *rn[3] = {"rx", "ry", "rz"};
    for (int k = 0; k < 3; k++)
        t.add("Fr1      %s: %12.4f m   %12.4f m/s    %12.4f m/s^2\n", tn[k], F.t_0[k], F.v_0[k], F.a_0[k]);
    for (int k = 0; k < 3; k++)
        t.add("Fr1      %s: %12.4f deg  %12.4f deg/s  %12.4f deg/s^2\n", rn[k], F.r_zyx[k] * RadToDeg,
              F.rv_zyx[k] * RadToDeg, F.ra_zyx[k] * RadToDeg);
    if (tr->VehicleModel >= TrailerModel_Drawbar2Axle) {
        t.add("Pvt      rz: %12.4f deg  %12.4f deg/s  %12.4f deg/s^2\n", tr->Pvt.rz * RadToDeg, tr->Pvt.rzv * RadToDeg,
              tr->Pvt.rza * RadToDeg);
        t.add("Dwr      ry: %12.4f deg  %12.4f deg/s  %12.4f deg/s^2\n", tr->Drw.ry * RadToDeg, tr->Drw.ryv * RadToDeg,
              tr->Drw.rya * RadToDeg);
    }
    const tBdySensor &c = tr->ConSensor;
    t.add("ConBdy1 x_0: %12.4f m   %12.4f m/s    %12.4f m/s^2\n", c.Pos_0[0], c.Vel_0[0], c.Acc_0[0]);
    for (int k = 1; k < 3; k++)
        t.add("             %12.4f m   %12.4f m/s    %12.4f m/s^2\n", c.Pos_0[k], c.Vel_0[k], c.Acc_0[k]);
    for (int i = 0; i < n; i++) {
        const tSuspMod *m = tr->pSuspMod[i];
        t.add("C%s      q0: %12.4f     %12.4f 1/s    %12.4f 1/s^2\n", Trailer_TireNo_Str(i), m->q0, m->q0p, m->q0pp);
        for (int k = 0; k < 3; k++)
            t.add("         %s: %12.4f m   %12.4f m/s\n", tn[k], m->Tot[SuspKin_tx + k], m->TotV[SuspKin_tx + k]);
        for (int k = 0; k < 3; k++)
            t.add("         %s: %12.4f deg %12.4f deg/s\n", rn[k], m->Tot[SuspKin_rx + k] * RadToDeg,
                  m->TotV[SuspKin_rx + k] * RadToDeg);
    }
    for (int i = 0; i < n; i++) {
        const tTrailerWheelRot &r = tr->WhlRot[i];
        t.add("W%s      ry: %12.4f deg %12.4f deg/s  %12.4f deg/s^2\n", Trailer_TireNo_Str(i), r.rot * RadToDeg,
              r.rotv * RadToDeg, r.rota * RadToDeg);
    }
    const double *vh = tr->VhclHitch.t_0, *th = tr->Hitch.t_0, *d = tr->Hitch.dt_0;
    const double *vv = tr->VhclHitch.v_0, *tv = tr->Hitch.v_0, *dv = tr->Hitch.dv_0;
    const double *f = tr->Hitch.Frc2Tr_0, *q = tr->Hitch.Trq2Tr_0;
    t.add("\n");
    t.add("Hitch pos_0:  %12.4f m   %12.4f m    %12.4f m    Vhcl side\n", vh[0], vh[1], vh[2]);
    t.add("      pos_0:  %12.4f m   %12.4f m    %12.4f m\n", th[0], th[1], th[2]);
    t.add("       dt_0:  %12.4f m   %12.4f m    %12.4f m\n", d[0], d[1], d[2]);
    t.add("      vel_0:  %12.4f m/s %12.4f m/s  %12.4f m/s  Vhcl side\n", vv[0], vv[1], vv[2]);
    t.add("      vel_0:  %12.4f m/s %12.4f m/s  %12.4f m/s\n", tv[0], tv[1], tv[2]);
    t.add("       dv_0:  %12.4f m/s %12.4f m/s  %12.4f m/s\n", dv[0], dv[1], dv[2]);
    t.add("      Frc_0:  %12.4f N   %12.4f N    %12.4f N\n", f[0], f[1], f[2]);
    t.add("      Trq_0:  %12.4f Nm  %12.4f Nm   %12.4f Nm\n", q[0], q[1], q[2]);
    t.add("\n");
    t.flush();
}

void Trailer_Print_AnB(tTrailerModel *tr, const char *)
{
    const int nW = wheelCount(*tr);
    const bool drawbar = tr->VehicleModel >= TrailerModel_Drawbar2Axle;
    const int n = nW + (drawbar ? 8 : 6);
    if (n > Trailer_nCoordMax)
        return;
    // The accelerations of every row, in the order of the equations.
    double qpp[Trailer_nCoordMax] = {};
    for (int k = 0; k < 3; k++) {
        qpp[k] = tr->Fr1.a_0[k];
        qpp[3 + k] = tr->Fr1.ra_zyx[k];
    }
    int row = 6;
    if (drawbar) {
        qpp[row++] = tr->Pvt.rza;
        qpp[row++] = tr->Drw.rya;
    }
    for (int i = 0; i < nW; i++)
        qpp[row++] = tr->pSuspMod[i]->q0pp;
    Text t;
    t.add("Trailer: A * qpp = B:\n");
    for (int i = 0; i < n; i++) {
        t.add("%2d: ", i);
        for (int j = 0; j < n; j++)
            t.add("  %11g", j <= i ? tr->A[i * Trailer_nCoordMax + j] : 0.0);
        t.add("  %11g  =  %11g\n", qpp[i], tr->B[i]);
    }
    t.flush();
}

} // extern "C"
