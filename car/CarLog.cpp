// CarLog.cpp — the car's two dumps into the session log: the dynamic state of one step (tires,
// suspension force elements, body frames, mounted bodies, suspension coordinates, powertrain,
// steering and driver) and the comment block of a test-run start (files, geometry, loads, axle
// loads, masses and inertias). People and comparison tools read both, so their texts are fixed.
#include "CarPriv.h"

#include "Brake.h"
#include "DrivManRecord.h"
#include "Log.h"
#include "ParamGet.h"
#include "PowerTrain.h"
#include "SimCore.h"
#include "Steering.h"

#include <cstdarg>
#include <cstdio>
#include <string>

using namespace vq::carmodel;

namespace {

// Turns rad/s into revolutions per minute, 60 / (2 * pi). A shaft turning at 100 rad/s is printed
// as about 954.93 rpm.
constexpr double RpmPerRadS = 9.549296586;

// Text gathered first and handed to the log line by line.
class Text {
public:
    // Appends formatted text without adding a line end, so a line may be built from several calls
    // and the caller supplies the "\n". The attribute counts the hidden this pointer as argument
    // 1, which is why the format is number 2 and the values start at 3.
    void add(const char *fmt, ...) __attribute__((format(printf, 2, 3)))
    {
        // One call can add at most 511 characters; vsnprintf cuts off the rest, including a
        // closing "\n". Long lines have to be put together from several calls, as row() does with
        // one call per wheel.
        char buf[512];
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(buf, sizeof buf, fmt, ap);
        va_end(ap);
        text_ += buf;
    }
    // A row: the label, then one value per wheel in the format.
    template <typename F> void row(const char *label, const char *fmt, int from, int to, F value, bool end = true)
    {
        // The label is appended as plain text, so a percent sign in it is not read as a format and
        // the buffer limit of add() does not apply to it.
        text_ += label;
        // The range is half open: from 2 to 4 prints wheels 2 and 3, and nothing is printed when
        // from is not below to. The value must come back as a floating-point number, because the
        // formats used with it are all of the %f kind and the compiler can't check them here.
        for (int i = from; i < to; i++)
            add(fmt, value(i));
        // With end set to false the line stays open, and the next label has to bring its own "\n".
        if (end)
            text_ += "\n";
    }
    // Hands over one line per Log call, each with its "\n". For "ab\ncd" the first pass finds the
    // break at 2 and logs "ab\n", the second finds none and logs "cd" without a line end.
    void flush()
    {
        size_t start = 0;
        while (start < text_.size()) {
            size_t nl = text_.find('\n', start);
            nl = nl == std::string::npos ? text_.size() : nl + 1;
            // The text goes through "%s" and never as the format itself, since the slip rows
            // contain real percent signs.
            Log("%s", text_.substr(start, nl - start).c_str());
            start = nl;
        }
        // Emptying the buffer lets the same object gather a further block, which Car_Comments
        // relies on.
        text_.clear();
    }

private:
    // Holds finished lines as well as the one still being built. There is no destructor that
    // writes it out, so text not followed by flush() is lost.
    std::string text_;
};

// The index is not checked and the pointer is followed at once, so i has to be a wheel that has a
// suspension module; the callers here stay below wheelCount(). The reference is to the live model
// state, not a copy.
tSuspMod &mod(int i)
{
    return *car.pSuspMod[i];
}

void wheelRows(Text &t)
{
    // Twin tires are read for wheels 2 to 5 at most. With 4 wheels the twin rows cover 2 and 3,
    // with 6 or 8 wheels they cover 2 to 5. The first column of a twin row is therefore wheel 2,
    // not wheel 0.
    const int nW = wheelCount(), twinEnd = nW < 6 ? nW : 6;
    const char *const xyz[3] = {"x", "y", "z"};
    t.row("Slip            ", "%12.4f %%  ", 0, nW, [](int i) { return 100 * car.pTire[i]->IF.Slp; });
    t.row("SlipTwin        ", "%12.4f %%  ", 2, twinEnd, [](int i) { return 100 * car.pTwinTire[i]->IF.Slp; });
    t.row("SideSlipAng     ", "%12.4f deg  ", 0, nW, [](int i) { return car.pTire[i]->IF.Alpha * RadToDeg; });
    t.row("SideSlipAngTwin ", "%12.4f deg  ", 2, twinEnd, [](int i) { return car.pTwinTire[i]->IF.Alpha * RadToDeg; });
    // Three rows of a vector; the head (nine characters) only on the first.
    auto vecRows = [&](const char *head, const char *frame, double *(*vec)(int)) {
        for (int k = 0; k < 3; k++) {
            // Nine characters of head or blanks, the three of the frame name, a dot, the axis and
            // ": " make 16, the label width of the other rows. A head of another length would
            // shift the columns.
            const std::string label = (k == 0 ? std::string(head) : std::string(9, ' ')) + frame + "." + xyz[k] + ": ";
            t.row(label.c_str(), "%12.4f N  ", 0, nW, [&](int i) { return vec(i)[k]; });
        }
    };
    vecRows("TFrc     ", "FrW", [](int i) { return mod(i).TireCP.Tire.Frc_W; });
    // These rows run over all wheels, unlike the two twin rows above, because they read the
    // suspension module of each wheel and do not touch pTwinTire.
    vecRows("TwinTFrc ", "FrW", [](int i) { return mod(i).TwinTireCP.Tire.Frc_W; });
    vecRows("Frc2C    ", "Fr2", [](int i) { return mod(i).Frc2C_2; });
    vecRows("Frc2C    ", "Fr1", [](int i) { return mod(i).Frc2C_1; });
    for (int k = 0; k < 3; k++) {
        char label[32];
        snprintf(label, sizeof label, "GenInert%d       ", k);
        t.row(label, "%12.4f kg  ", 0, nW, [k](int i) { return mod(i).GenInert[k]; });
    }
    for (int k = 0; k < 3; k++) {
        char label[32];
        snprintf(label, sizeof label, "GenFrc%d         ", k);
        t.row(label, "%12.4f N  ", 0, nW, [k](int i) { return mod(i).GenFrc[k]; });
    }
    t.row("AxleFrc     Fz: ", "%12.4f N  ", 0, nW, [](int i) { return mod(i).AxleFrc; });
    // Derivatives of a kinematic quantity by q0, q1, q2.
    auto derivRows = [&](const char *const labels[3], int kin) {
        t.row(labels[0], "%12.4f  ", 0, nW, [kin](int i) { return mod(i).dqComp[kin]; });
        t.row(labels[1], "%12.4f  ", 0, nW, [kin](int i) { return mod(i).dqCompOpp[kin]; });
        t.row(labels[2], "%12.4f  ", 0, nW, [kin](int i) { return mod(i).dqSteer[kin]; });
    };
    const char *const dKin[3] = {"dKin_tz/dq0     ", "dKin_tz/dq1     ", "dKin_tz/dq2     "};
    const char *const dq[3] = {"           dq0: ", "           dq1: ", "           dq2: "};
    derivRows(dKin, SuspKin_tz);
    // The force element is chosen by a pointer to member, so spring and damper share the same
    // three rows: total, internal and external force.
    auto forceRows = [&](const char *first, tSuspFrcEl tSuspMod::*el) {
        t.row(first, "%12.4f N  ", 0, nW, [el](int i) { return (mod(i).*el).Frc_tot; });
        t.row("           int: ", "%12.4f N  ", 0, nW, [el](int i) { return (mod(i).*el).Frc; });
        t.row("           ext: ", "%12.4f N  ", 0, nW, [el](int i) { return (mod(i).*el).Frc_ext; });
    };
    forceRows("Spring     tot: ", &tSuspMod::Spring);
    t.row("             l: ", "%12.4f m  ", 0, nW, [](int i) { return mod(i).Tot[SuspKin_lSpring]; });
    derivRows(dq, SuspKin_lSpring);
    forceRows("Damp       tot: ", &tSuspMod::Damp);
    t.row("             v: ", "%12.4f m/s  ", 0, nW, [](int i) { return mod(i).TotV[SuspKin_lDamp]; });
    derivRows(dq, SuspKin_lDamp);
    // Buffer and stabilizer get only their total force, then the length and its derivatives. Each
    // entry ties an element to its own kinematic index; a mismatched pair would compile and print
    // the length of another element.
    const struct {
        const char *label;
        tSuspFrcEl tSuspMod::*el;
        int kin;
    } single[2] = {{"Buf           : ", &tSuspMod::Buffer, SuspKin_lBuf},
                   {"Stabi         : ", &tSuspMod::Stabi, SuspKin_lStabi}};
    for (const auto &s : single) {
        t.row(s.label, "%12.4f N  ", 0, nW, [&](int i) { return (mod(i).*s.el).Frc_tot; });
        t.row("             l: ", "%12.4f m  ", 0, nW, [&](int i) { return mod(i).Tot[s.kin]; });
        derivRows(dq, s.kin);
    }
    t.row("Trq_B2C       : ", "%12.4f Nm  ", 0, nW, [](int i) { return mod(i).Trq_B2C; });
}

// Writes one degree of freedom as position, velocity and acceleration. The pointers lead to single
// values and only element 0 is read, so callers pass the address of the component they want, such
// as &F.t_0[k].
void motionLines(Text &t, const char *label, const char *indent, const double *p, const double *v, const double *a,
                 bool angle)
{
    // Angles are kept in radians and become degrees only for printing; the same factor serves the
    // rate and the acceleration.
    const double f = angle ? RadToDeg : 1;
    if (angle)
        t.add("%s%s%12.4f deg %12.4f deg/s  %12.4f deg/s^2\n", indent, label, p[0] * f, v[0] * f, a[0] * f);
    else
        t.add("%s%s%12.4f m   %12.4f m/s    %12.4f m/s^2\n", indent, label, p[0], v[0], a[0]);
}

void mountedBodies(Text &t)
{
    for (int i = 0; i < 3; i++) {
        const tEMB &e = *car.pEMB[i];
        if (!e.InUse)
            continue;
        // A body of kind 2 is carried by a joint, with three forces and two torques taken from
        // GenEl. For other kinds the value of Kind is used as the number of mounts to print.
        if (e.Kind == 2) {
            t.add("%s Joint Frc: x=%12.4f y=%12.4f z=%12.4f N  Trq: x=%12.4f y=%12.4f Nm\n", EMB_Str(i), e.GenEl[0].F,
                  e.GenEl[1].F, e.GenEl[2].F, e.GenEl[3].F, e.GenEl[4].F);
        } else {
            t.add("%s FreeFrc: \n", EMB_Str(i));
            // With Kind 4 this prints Frc_0 to Frc_3 on a single line, which the add after the
            // loop closes. The second condition keeps the index inside the Mount array when Kind
            // is larger.
            for (int j = 0; j < e.Kind && j < EMB_nMounts; j++)
                t.add("Frc_%d x=%12.4f y=%12.4f z=%12.4f N  ", j, e.Mount[j].El[0].F, e.Mount[j].El[1].F,
                      e.Mount[j].El[2].F);
            t.add("\n");
        }
    }
}

void frames(Text &t)
{
    const tBdyFrame &F = car.Fr1;
    const char *const tl[3] = {"tx: ", "ty: ", "tz: "}, *const rl[3] = {"rx: ", "ry: ", "rz: "};
    // Only the first row carries the frame name; the others get blanks of the same width so that
    // the columns stay aligned.
    for (int k = 0; k < 3; k++)
        motionLines(t, tl[k], k == 0 ? "Fr1      " : "         ", &F.t_0[k], &F.v_0[k], &F.a_0[k], false);
    for (int k = 0; k < 3; k++)
        motionLines(t, rl[k], "         ", &F.r_zyx[k], &F.rv_zyx[k], &F.ra_zyx[k], true);
    // The rotations of Fr1B against Fr1 are part of the dump only with vehicle model 1, the same
    // condition under which Car_Print shows the torque Trq_B2A.
    if (VehicleModelId == 1) {
        const auto &f = car.Flex;
        motionLines(t, "rx: ", "Fr1B     ", &f.rx, &f.rvx, &f.rax, true);
        motionLines(t, "ry: ", "         ", &f.ry, &f.rvy, &f.ray, true);
    }
    // Mounted bodies not in use are left out entirely, so the number of lines in a dump depends on
    // the vehicle. For those in use there are three translations but only the rotations about x
    // and y.
    for (int i = 0; i < 3; i++) {
        const tEMB &e = *car.pEMB[i];
        if (!e.InUse)
            continue;
        char first[16];
        snprintf(first, sizeof first, "Fr%s      ", EMB_Str(i));
        for (int k = 0; k < 3; k++)
            motionLines(t, tl[k], k == 0 ? first : "          ", &e.t[k], &e.v[k], &e.a[k], false);
        motionLines(t, "rx: ", "          ", &e.rx, &e.rvx, &e.rax, true);
        motionLines(t, "ry: ", "          ", &e.ry, &e.rvy, &e.ray, true);
    }
}

void suspension(Text &t)
{
    const char *const ql[3] = {"q0: ", "q1: ", "q2: "}, *const tl[3] = {"tx: ", "ty: ", "tz: "},
                      *const rl[3] = {"rx: ", "ry: ", "rz: "};
    for (int i = 0; i < wheelCount(); i++) {
        const tSuspMod &m = mod(i);
        // One row per coordinate, holding value, first and second time derivative, so that one
        // loop can print three separately named members.
        const double q[3][3] = {{m.q0, m.q0p, m.q0pp}, {m.q1, m.q1p, m.q1pp}, {m.q2, m.q2p, m.q2pp}};
        for (int k = 0; k < 3; k++) {
            if (k == 0)
                t.add("Susp%s", Vehicle_TireNo_Str(i));
            else
                t.add("%6s", "");
            t.add("   %s%12.4f m   %12.4f m/s    %12.4f m/s^2\n", ql[k], q[k][0], q[k][1], q[k][2]);
        }
        // Adding k to SuspKin_tx, and to SuspKin_rx below, relies on the x, y and z indices
        // following one another. Reordering those constants would print wrong components under
        // these labels.
        for (int k = 0; k < 3; k++)
            t.add("         %s%12.4f m   %12.4f m/s\n", tl[k], m.Tot[SuspKin_tx + k], m.TotV[SuspKin_tx + k]);
        for (int k = 0; k < 3; k++)
            t.add("         %s%12.4f deg %12.4f deg/s\n", rl[k], m.Tot[SuspKin_rx + k] * RadToDeg,
                  m.TotV[SuspKin_rx + k] * RadToDeg);
    }
}

void powertrain(Text &t)
{
    const tPowerTrain &pt = PowerTrain;
    const tPTEngine_IF &e = pt.Engine_IF;
    const tPTClutch_IF &c = pt.Clutch_IF;
    const tPTGearBox_IF &g = pt.GearBox_IF;
    // The engine speed is the only one given in rpm; clutch, gearbox and wheel speeds below are in
    // deg/s.
    t.add("PT Engine  : %12.4f deg %12.4f rpm   %12.4f Nm\n", e.rot * RadToDeg, e.rotv * RpmPerRadS, e.Trq);
    t.add("PT Clutch i: %12.4f deg %12.4f deg/s %12.4f Nm\n", c.rot_in * RadToDeg, c.rotv_in * RadToDeg, c.Trq_in);
    t.add("          o: %12.4f deg %12.4f deg/s %12.4f Nm\n", c.rot_out * RadToDeg, c.rotv_out * RadToDeg, c.Trq_out);
    t.add("PT GearBoxi: %12.4f deg %12.4f deg/s %12.4f Nm\n", g.rot_in * RadToDeg, g.rotv_in * RadToDeg, g.Trq_in);
    t.add("        out: %12.4f deg %12.4f deg/s %12.4f Nm\n", g.rot_out * RadToDeg, g.rotv_out * RadToDeg, g.Trq_out);
    t.add("PT Gear    : %8d    %12.8f\n", g.GearNo, g.i);
    const int nW = wheelCount();
    t.row("PT         rot: ", "%12.4f deg  ", 0, nW,
          [](int i) { return PowerTrain.DriveLine_IF.WheelOut[i].rot * RadToDeg; });
    t.row("          rotv: ", "%12.4f deg/s  ", 0, nW,
          [](int i) { return PowerTrain.DriveLine_IF.WheelOut[i].rotv * RadToDeg; });
}

// Reads a text entry of the test run for the comment block and never returns null, so the result
// can go straight to a "%s". Without a loaded test run, or if the lookup gives null, the fixed
// text "- unknown -" stands in.
const char *testRunStr(const char *key)
{
    const char *v = SimCore.TestRun != nullptr ? iGetStrOpt(SimCore.TestRun, key, "- unknown -") : nullptr;
    return v != nullptr ? v : "- unknown -";
}

// The frame is only a text at the end of the line and nothing is transformed; the caller must name
// the frame in which p is really given.
void position(Text &t, const char *label, const double p[3], const char *frame)
{
    t.add("%s%12g m%12g m%12g m %s\n", label, p[0], p[1], p[2], frame);
}

// The format comes from the caller and must hold exactly one %s followed by three floating-point
// fields. The compiler can't check this, as the format is not a literal here.
void loadLine(Text &t, const char *fmt, const char *prefix, const double p[3])
{
    t.add(fmt, prefix, p[0], p[1], p[2]);
}

void geometry(Text &t)
{
    t.add("--- Geometry:\n");
    position(t, "RefPo.Inp.System:    ", car.RefPointInputSystem, "FrD");
    position(t, "JointFr1Fr1B:        ", car.Flex.JointFr1Fr1B, "Fr1");
    position(t, "GenBody1:            ", car.GenBody1.pos, "Fr1");
    position(t, "ConBody1:            ", car.ConBody1.pos, "Fr1");
    position(t, "ConBody1Frozen:      ", car.ConBody1Frozen.pos, "Fr1");
    const struct {
        const char *prefix, *frame;
        const tCarBodyPart *p;
    } parts[2] = {{"A.", "Fr1A", &car.A}, {"B.", "Fr1B", &car.B}};
    for (const auto &pt : parts) {
        // The rows pair each label format with its body, so both parts print the same six lines in
        // the same order. The prefix fills the %s: "A." gives "A.GenBody1:" and so on, with
        // padding to a common width.
        const struct {
            const char *fmt;
            const tBdy *b;
        } rows[6] = {{"%sGenBody1:          ", &pt.p->GenBody1},       {"%sConBody1:          ", &pt.p->ConBody1},
                     {"%sConBody1Frozen:    ", &pt.p->ConBody1Frozen}, {"%sBdy1:              ", &pt.p->Bdy1},
                     {"%sTrimLoad:          ", &pt.p->TrimLoad},       {"%sLoad:              ", &pt.p->Load}};
        for (const auto &r : rows) {
            char label[40];
            snprintf(label, sizeof label, r.fmt, pt.prefix);
            position(t, label, r.b->pos, pt.frame);
        }
    }
    for (int i = 0; i < 3; i++) {
        const tEMB &e = *car.pEMB[i];
        if (!e.InUse)
            continue;
        char label[40];
        snprintf(label, sizeof label, "JointFr1Fr%s:        ", EMB_Str(i));
        position(t, label, e.Joint, "Fr1");
        snprintf(label, sizeof label, "%s.Bdy1:             ", EMB_Str(i));
        position(t, label, e.Bdy.pos, "FrM");
        snprintf(label, sizeof label, "%s.TrimLoad:         ", EMB_Str(i));
        position(t, label, e.TrimLoad_Fr.pos, "FrM");
        snprintf(label, sizeof label, "%s.Load:             ", EMB_Str(i));
        position(t, label, e.Load_Fr.pos, "FrM");
    }
    // Wheel positions are taken from t_0 in Fr0, so they depend on the state at the time of the
    // call, whereas the lines above refer to vehicle frames.
    for (int i = 0; i < wheelCount(); i++) {
        char label[40];
        snprintf(label, sizeof label, "C%s+Wheel:           ", Vehicle_TireNo_Str(i));
        position(t, label, mod(i).t_0, "Fr0");
    }
}

void loads(Text &t)
{
    const char *const prefixes[4] = {"A.", "B.", "Cab.", "Plf."};
    const tBdy *sums[4] = {&car.A.Load, &car.B.Load, &car.Cab.Load, &car.Plf.Load};
    const tBdy *slots[4] = {car.A.LoadSlot, car.B.LoadSlot, car.Cab.LoadSlot, car.Plf.LoadSlot};
    // Whether a load exists is decided by its mass, not its position. Cab and platform count only
    // when they are in use, and their test reads Load_Fr while the printed position comes from
    // Load.
    const bool any = car.A.Load.mass != 0 || car.B.Load.mass != 0 || (car.Cab.InUse && car.Cab.Load_Fr.mass != 0) ||
                     (car.Plf.InUse && car.Plf.Load_Fr.mass != 0);
    if (any) {
        // Once any load is present, all four parts print their sum line, even those with zero
        // mass. Single slots appear only if they have a mass, numbered by their slot, so the
        // numbers may have gaps.
        for (int p = 0; p < 4; p++) {
            loadLine(t, "%sLoad:             %10g m    %10g m    %10g m  Fr1\n", prefixes[p], sums[p]->pos);
            for (int n = 0; n < 4; n++)
                if (slots[p][n].mass != 0)
                    t.add("  %sLoad%d:          %10g m    %10g m    %10g m  Fr1\n", prefixes[p], n, slots[p][n].pos[0],
                          slots[p][n].pos[1], slots[p][n].pos[2]);
        }
    } else {
        t.add("Load:             not defined\n");
    }
    const tBdy *trims[4] = {&car.A.TrimLoad, &car.B.TrimLoad, &car.Cab.TrimLoad, &car.Plf.TrimLoad};
    // As with the loads, one nonzero trim mass is enough to print all four lines; otherwise a
    // single line says there are none.
    if (trims[0]->mass != 0 || trims[1]->mass != 0 || trims[2]->mass != 0 || trims[3]->mass != 0) {
        for (int p = 0; p < 4; p++)
            loadLine(t, "%sTrimLoad:         %10g m    %10g m    %10g m  Fr1\n", prefixes[p], trims[p]->pos);
    } else {
        t.add("TrimLoad:         not defined\n");
    }
}

void axleLoads(Text &t)
{
    // F and R are the distances from the centre of gravity to the front and rear axle and D is
    // their sum. The divisor w falls back to 1 when D is zero, which keeps the divisions below
    // finite.
    const double F = car.xFront_Gen, R = car.xRear_Gen, D = F + R, w = D != 0 ? D : 1;
    t.add("WheelBase:        %10g m\n", car.WheelBase);
    t.add("               F: %10g m\n", F);
    t.add("               R: %10g m\n", R);
    t.add("TrackWidth:    F: %10g m\n", car.AxleF.TrackWidth);
    // The second front axle is printed only when Vehicle_nAxle is 2, the second rear one from 1
    // upward, so a value of 2 prints both.
    if (Vehicle_nAxle == 2)
        t.add("              F2: %10g m\n", car.AxleF2.TrackWidth);
    t.add("               R: %10g m\n", car.AxleR.TrackWidth);
    if (Vehicle_nAxle >= 1)
        t.add("              R2: %10g m\n", car.AxleR2.TrackWidth);
    t.add("Length:        F: %10g m   F/(F+R): %g\n", F, F / w);
    t.add("               R: %10g m   \n", R);
    t.add("             F+R: %10g m   \n", D);
    // The sign of the weight is turned, so a weight stored as negative gives positive axle loads.
    const double G = -car.GenBody1.weight, m = car.GenBody1.mass;
    // Lever rule: each axle carries the share given by the distance to the other one. With F =
    // 1.2, R = 1.8 and G = 15000, the front gets 0.6 * 15000 = 9000 N and the rear 6000 N; the
    // wheel values printed below are half of that.
    const double FA = (1 - F / w) * G, RA = (1 - R / w) * G;
    t.add("AxleFz   :    FW: %10g N     RW: %10g N      (total %g N)\n", FA / 2, RA / 2, (FA + RA) / 2);
    t.add("              FA: %10g N     RA: %10g N      (total %g N)\n", FA, RA, FA + RA);
    t.add("AxleMass :     F: %10g kg     R: %10g kg     (total %g kg)\n", FA / Gravity, RA / Gravity,
          FA / Gravity + RA / Gravity);
    const double Iyy = car.GenBody1.I[1][1];
    // Replaces the body by three point masses at front axle, rear axle and centre that keep mass,
    // centre of gravity and pitch inertia. With Iyy = 2160, F = 1.2, R = 1.8 and m = 1500 they are
    // 600, 400 and 500 kg. The centre mass turns negative when Iyy exceeds m * F * R. A zero
    // distance gives 0 instead of a division by zero.
    const double mF = F != 0 ? Iyy / (w * F) : 0, mR = R != 0 ? Iyy / (w * R) : 0,
                 mC = F * R != 0 ? m - Iyy / (F * R) : 0;
    t.add("Red.Masses :   F: %10g kg     R: %10g kg     C: %10g kg    (total %g kg)\n", mF, mR, mC, mF + mR + mC);
    t.add("\n");
}

} // namespace

extern "C" {

// Gathers the complete state of the current step and logs it in one go at the end. A message
// replaces the usual first line, so time and cycle number appear only when message is null.
void Car_Print(const char *message)
{
    Text t;
    if (message != nullptr)
        t.add("*** %s\n", message);
    else
        t.add("*** t = %g s, n = %d\n", SimCore.Time, (int)SimCore.CycleNo);
    wheelRows(t);
    const tAeroIF &aero = car.Aero.IF;
    const char *const axes[3] = {"Aero    x_1: ", "        y_1: ", "        z_1: "};
    for (int k = 0; k < 3; k++)
        t.add("%s%12.4f N   %12.4f Nm\n", axes[k], aero.Frc_1[k], aero.Trq_1[k]);
    const int nW = wheelCount();
    t.row(
        "PT DL2W       : ", "%12.4f Nm  ", 0, nW, [](int i) { return PowerTrain.DriveLine_IF.WheelOut[i].Trq_Drive; },
        false);
    // The row before was left open, so this label starts with the "\n" that closes it. The chain
    // runs to the Trq_ext row, which ends its own line; changing only one side would join two rows
    // or add an empty line.
    t.row(
        "\nBrake  Trq_tot: ", "%12.4f Nm  ", 0, nW, [](int i) { return Brake.Trq_tot[i]; }, false);
    t.row(
        "\n        Trq_WB: ", "%12.4f Nm  ", 0, nW, [](int i) { return Brake.Trq_WB[i]; }, false);
    t.row(
        "\n        Trq_PB: ", "%12.4f Nm  ", 0, nW, [](int i) { return Brake.Trq_PB[i]; }, false);
    t.row("\n       Trq_ext: ", "%12.4f Nm  ", 0, nW, [](int i) { return Brake.Trq_ext[i]; });
    if (VehicleModelId == 1)
        t.add("A/B Trq_B2A: %12.4f Nm  %12.4f Nm FrB\n", car.Flex.Trq_B2A[0], car.Flex.Trq_B2A[1]);
    mountedBodies(t);
    frames(t);
    const tBdySensor &con = car.A.ConSensor;
    for (int k = 0; k < 3; k++)
        t.add("%s%12.4f m   %12.4f m/s    %12.4f m/s^2\n", k == 0 ? "ConBdy1B x_0: " : "              ", con.Pos_0[k],
              con.Vel_0[k], con.Acc_0[k]);
    // Both points are printed from Pos_0, while Car_Comments also shows their pos in Fr1.
    const double *h = car.Hitch.Pos_0, *p = car.PoI.Pos_0;
    t.add("Hitch pos_0: %12.4f m   %12.4f m      %12.4f m\n", h[0], h[1], h[2]);
    t.add("PoI pos_0:   %12.4f m   %12.4f m      %12.4f m\n", p[0], p[1], p[2]);
    suspension(t);
    powertrain(t);
    t.add("Steering   : %12.4f deg %12.4f deg/s  %12.4f deg/s^2\n", Steering.WhlAng * RadToDeg,
          Steering.WhlAngVel * RadToDeg, Steering.WhlAngAcc * RadToDeg);
    t.add("DM   Ctrls : Key=%d SST=%d Selector=%2d\n", (int)DrivMan.Key, DrivMan.SST, DrivMan.SelectorCtrl);
    t.add("DM    GBCG : %5.3f %5.3f %5.3f %2d\n", DrivMan.Gas, DrivMan.Brake, DrivMan.Clutch, DrivMan.GearNo);
    t.add("\n");
    // Nothing of the dump reaches the log before this call.
    t.flush();
}

// Writes the block in two ways: text gathered in t, and body data logged directly by Bdy_Log. The
// flushes between them keep the order right. A null comment leaves out its line, and the result is
// always 0.
int Car_Comments(const char *comment)
{
    Text t;
    t.add("--- Comments --------------------------------------------------- Start ---\n");
    t.add("Vehicle          :  %s\n", testRunStr("Vehicle"));
    t.add("Tire front left  :  %s\n", testRunStr("Tire.0"));
    t.add("Tire front right :  %s\n", testRunStr("Tire.1"));
    // The file entries are numbered by wheel index, not by place on the vehicle: the second front
    // axle has 6 and 7 and is listed between 0, 1 and 2, 3.
    if (Vehicle_nAxle == 2) {
        t.add("Tire front2  left  :  %s\n", testRunStr("Tire.6"));
        t.add("Tire front2  right :  %s\n", testRunStr("Tire.7"));
    }
    t.add("Tire rear  left  :  %s\n", testRunStr("Tire.2"));
    t.add("Tire rear  right :  %s\n", testRunStr("Tire.3"));
    if (Vehicle_nAxle >= 1) {
        t.add("Tire rear2  left  :  %s\n", testRunStr("Tire.4"));
        t.add("Tire rear2  right :  %s\n", testRunStr("Tire.5"));
    }
    t.add("\n");
    if (comment != nullptr)
        t.add("Comment: %s\n", comment);
    geometry(t);
    loads(t);
    axleLoads(t);
    const double *hp = car.Hitch.pos, *h0 = car.Hitch.Pos_0, *pp = car.PoI.pos, *p0 = car.PoI.Pos_0;
    t.add("Hitch:            %10g m    %10g m    %10g m  Fr1\n", hp[0], hp[1], hp[2]);
    t.add("                  %10g m    %10g m    %10g m  Fr0\n", h0[0], h0[1], h0[2]);
    t.add("PoI:              %10g m    %10g m    %10g m  Fr1\n", pp[0], pp[1], pp[2]);
    t.add("                  %10g m    %10g m    %10g m  Fr0\n", p0[0], p0[1], p0[2]);
    t.add("\n");
    t.add("--- Masses (kg) and Inertias (kgm^2/s): Fr0\n");
    // Bdy_Log does not write into t, so the heading has to be in the log before the first body.
    // Without this flush it would come after all the masses.
    t.flush();
    Bdy_Log(&car.GenBody1, "GenBdy1");
    Bdy_Log(&car.ConBody1, " ConBdy1");
    Bdy_Log(&car.ConBody1Frozen, " ConBdy1Frozen");
    // The blanks in front of the names are part of the printed text and indent each body under the
    // one it belongs to. The joined names are temporaries that live only until the call returns.
    for (const auto &[prefix, p] : {std::pair{"A.", &car.A}, std::pair{"B.", &car.B}}) {
        const std::string s = prefix;
        Bdy_Log(&p->GenBody1, ("  " + s + "GenBdy1").c_str());
        Bdy_Log(&p->ConBody1, ("   " + s + "ConBdy1").c_str());
        Bdy_Log(&p->ConBody1Frozen, ("    " + s + "ConBdy1Frozen").c_str());
        Bdy_Log(&p->Bdy1, ("     " + s + "Bdy1").c_str());
        Bdy_Log(&p->TrimLoad, ("     " + s + "TrimLoad").c_str());
        Bdy_Log(&p->Load, ("    " + s + "Load").c_str());
        for (int n = 0; n < 4; n++)
            if (p->LoadSlot[n].mass != 0)
                Bdy_Log(&p->LoadSlot[n], ("     " + s + "Load" + std::to_string(n)).c_str());
    }
    // Only the first two mounted bodies are logged with loads and slots, although the geometry
    // part goes through three. The engine follows separately, with its BdyRead alone.
    for (int i = 0; i < 2; i++) {
        const tEMB &e = *car.pEMB[i];
        if (!e.InUse)
            continue;
        const std::string s = EMB_Str(i);
        Bdy_Log(&e.BdyRead, ("   " + s + ".Bdy").c_str());
        Bdy_Log(&e.TrimLoad, ("   " + s + ".TrimLoad").c_str());
        Bdy_Log(&e.Load, ("   " + s + ".Load").c_str());
        for (int n = 0; n < 4; n++)
            if (e.LoadSlot[n].mass != 0)
                Bdy_Log(&e.LoadSlot[n], ("    " + s + ".Load" + std::to_string(n)).c_str());
    }
    if (car.Eng.InUse)
        Bdy_Log(&car.Eng.BdyRead, "   Eng.Bdy");
    // Lists the wheels from front to rear, in the same order as the tire files above. With 8
    // wheels the second front axle, 6 and 7, comes right after 0 and 1; with 4 wheels the check in
    // the loop leaves 0, 1, 2, 3.
    const int order[8] = {0, 1, 6, 7, 2, 3, 4, 5};
    for (int w : order) {
        if (w >= wheelCount())
            continue;
        const std::string name = std::string(" C") + Vehicle_TireNo_Str(w) + "+Wheel";
        Bdy_Log(&mod(w).WCBdy, name.c_str());
    }
    t.add("--- Comments --------------------------------------------------- End -----\n\n");
    t.add("\n");
    // This heading stands after the end mark of the comment block, so whatever is logged next
    // after this function appears beneath it.
    t.add("--- PowerTrain:\n");
    t.flush();
    return 0;
}

} // extern "C"
