// CarCharacteristics.cpp — the car's characteristics in the design file "ModelCheck.txt": masses,
// inertias, wheelbase, track widths, axle loads and reduced masses, suspension and tire figures,
// in the design configuration and again in equilibrium. The layout is read by people and kept
// exactly.
#include "StartCond.h"
#include "StartCondPriv.h"

#include "../car/CarPriv.h"
#include "Log.h"
#include "ModelCheck.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "Susp.h"
#include "SysUtils.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <string>

using namespace vq::carmodel;

namespace {

// The index is the wheel number: even is left, odd is right, and wheels 4 and 5 are the second
// rear axle while 6 and 7 are the second front one. The order is therefore not front to back;
// massesTable reorders for that.
const char *const PosStr[9] = {"FL", "FR", "RL", "RR", "RL2", "RR2", "FL2", "FR2", nullptr};

// Formatted output in which a value that rounds to zero reads as zero, not "-0.000": a reader
// of the report (and a comparison of two reports) sees no sign where there is no value.
__attribute__((format(printf, 2, 3))) void put(FILE *fp, const char *fmt, ...)
{
    // One call yields at most 1023 characters; longer text is cut, so a long block has to be split
    // over several calls.
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    const int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    // A negative result is a formatting error, and the buffer then holds nothing fit to write.
    if (n < 0)
        return;
    // vsnprintf returns the length the full text would have had, which can exceed the buffer, so
    // it is clamped to what was stored without the terminator.
    const int len = n < (int)sizeof buf ? n : (int)sizeof buf - 1;
    // Looks for "-0." at the start of the text or after a blank, so a hyphen inside a word or a
    // date is left alone.
    for (int i = 0; i + 2 < len; i++) {
        if (buf[i] != '-' || buf[i + 1] != '0' || buf[i + 2] != '.' || (i > 0 && buf[i - 1] != ' '))
            continue;
        int j = i + 3;
        while (j < len && buf[j] == '0')
            j++;
        // The sign goes only if at least one zero follows the point and no other digit comes after
        // the zeros: "-0.000" becomes " 0.000", while "-0.001" stops at the 1 and keeps its sign.
        // A blank replaces the sign instead of removing it, so the columns stay aligned.
        if (j > i + 3 && (j == len || buf[j] < '0' || buf[j] > '9'))
            buf[i] = ' ';
    }
    fwrite(buf, 1, len, fp);
}

// Writes directly with fputc, since a line of one repeated character has no value whose sign would
// need put().
void rule(FILE *fp, int n, char c)
{
    for (int i = 0; i < n; i++)
        fputc(c, fp);
    fputc('\n', fp);
}

// There is no range check here; callers keep i below wheelCount().
tSuspMod *mod(int i)
{
    return car.pSuspMod[i];
}

// out may be the same array as a or b, because each component is read before it is overwritten.
// axlePoints relies on this when it averages a second axle into F or R.
void mean2(const double a[3], const double b[3], double out[3])
{
    for (int k = 0; k < 3; k++)
        out[k] = 0.5 * (a[k] + b[k]);
}

double dist(const double a[3], const double b[3])
{
    double s = 0;
    for (int k = 0; k < 3; k++)
        s += (a[k] - b[k]) * (a[k] - b[k]);
    return std::sqrt(s);
}

// The Fr1 x axis in Fr0.
void fr1X(double e[3])
{
    // The columns of Tr2Fr0 are the Fr1 axes expressed in Fr0, so the x axis is column 0, read
    // down the rows.
    for (int k = 0; k < 3; k++)
        e[k] = car.Fr1.Tr2Fr0[k][0];
}

// Mean front and rear axle points of per-wheel points (contact points or wheel centres), with the
// second rear and second front axles where the car has them.
void axlePoints(const double *const p[8], double F[3], double R[3])
{
    // Wheels 0 to 3 are read without a check, so p needs valid pointers there even for a car with
    // fewer wheels; contactPoints and wheelCentres provide zero points for that.
    mean2(p[0], p[1], F);
    mean2(p[2], p[3], R);
    // Vehicle_nAxle counts the axles beyond the first two: 1 adds the second rear axle, 2 adds the
    // second front axle as well. The wheel count is tested too, so that zero points of absent
    // wheels never enter the mean.
    if (Vehicle_nAxle >= 1 && wheelCount() >= 6) {
        double R2[3];
        mean2(p[4], p[5], R2);
        // The rear point becomes the middle of both rear axles: at x = -2.5 and x = -3.5 it lies
        // at -3.0.
        mean2(R, R2, R);
    }
    if (Vehicle_nAxle >= 2 && wheelCount() >= 8) {
        double F2[3];
        mean2(p[6], p[7], F2);
        mean2(F, F2, F);
    }
}

// The front-to-rear axle vector is projected on the Fr1 x axis, so the result does not depend on
// the car's heading in Fr0, and a sideways offset between the axles does not count. Fewer than
// four wheels give 0, which callers must test before dividing.
double wheelbaseOf(const double *const p[8])
{
    if (wheelCount() < 4)
        return 0;
    double F[3], R[3], e[3], d[3];
    axlePoints(p, F, R);
    fr1X(e);
    for (int k = 0; k < 3; k++)
        d[k] = F[k] - R[k];
    return dot(d, e);
}

// Fills all eight entries with pointers into the live suspension data, not copies, so the values
// are those of the configuration at the time of reading.
void contactPoints(const double *p[8])
{
    // Static because p still points to it after the function has returned.
    static const double zero[3] = {0, 0, 0};
    for (int i = 0; i < 8; i++)
        p[i] = i < wheelCount() ? mod(i)->TireCP.P.t_0 : zero;
}

// The counterpart of contactPoints for wheel centres, also in Fr0, so axleGeometry can run the
// same calculation on either set.
void wheelCentres(const double *p[8])
{
    static const double zero[3] = {0, 0, 0};
    for (int i = 0; i < 8; i++)
        p[i] = i < wheelCount() ? mod(i)->t_0 : zero;
}

// The factor 0.001 turns N/m into the N/mm of the report: 200000 N/m reads as 200. A wheel without
// a tire, or a tire without instance data, gives 0. The cast needs the instance data to begin with
// a tTireHead.
double tireRate(const tTire *t)
{
    const auto *head = t != nullptr ? static_cast<const tTireHead *>(t->Inst) : nullptr;
    return head != nullptr ? 0.001 * head->Radial_Stiffness : 0;
}

// A point in Fr1 from Fr0.
void toFr1(const double p0[3], double p1[3])
{
    // The origin has to be subtracted before the rotation, because t_0 is given in Fr0. The
    // inverse of a rotation is its transpose, so no matrix needs inverting.
    double d[3];
    for (int k = 0; k < 3; k++)
        d[k] = p0[k] - car.Fr1.t_0[k];
    mulMtV(car.Fr1.Tr2Fr0, d, p1);
}

// FrD has the axes of Fr1 and differs only by the offset RefPointInputSystem, so p1 must be in
// Fr1. A zero p1 prints the offset itself, which is how geometryList shows RefPointDesign.
void lineFrD(FILE *fp, const char *label, const double p1[3])
{
    const double *r = car.RefPointInputSystem;
    put(fp, "%-20s:       %10.3f m    %10.3f m    %10.3f m  FrD\n", label, p1[0] + r[0], p1[1] + r[1], p1[2] + r[2]);
}

// The label stays empty because this line continues the one above it for the same point.
void lineFr1(FILE *fp, const double p1[3])
{
    put(fp, "%-20s:       %10.3f m    %10.3f m    %10.3f m  Fr1\n", "", p1[0], p1[1], p1[2]);
}

// Nothing is transformed here: the caller must pass a position that is already in Fr0.
void lineFr0(FILE *fp, const double p0[3])
{
    put(fp, "%-20s:       %10.3f m    %10.3f m    %10.3f m  Fr0\n", "", p0[0], p0[1], p0[2]);
}

void pointFrDFr1(FILE *fp, const char *label, const double p1[3])
{
    lineFrD(fp, label, p1);
    lineFr1(fp, p1);
}

// A missing key reads as an empty string, which callers use as the sign to try their next source.
const char *testRunStr(const char *key)
{
    return iGetStrOpt(SimCore.TestRun, key, "");
}

// A tire named in the test run takes precedence over the one in the vehicle data. The placeholder
// text in the test run counts as no name, so it does not hide the vehicle's entry.
std::string tireName(int i)
{
    char key[16];
    snprintf(key, sizeof key, "Tire.%d", i);
    std::string name = testRunStr(key);
    if (name.empty() || name == "-- unknown --")
        name = iGetStrOpt(SimCore.VehicleInf, key, "-- unknown --");
    return name;
}

// Runs on contact points or on wheel centres. Both passes print wheelbase, track widths and axle
// loads; only the wheel centre pass goes on to the reduced masses.
void axleGeometry(FILE *fp, bool wheelCentre)
{
    const double *p[8];
    if (wheelCentre)
        wheelCentres(p);
    else
        contactPoints(p);
    const char *twLabel = wheelCentre ? "TrackWidth (WC)" : "TrackWidth (P)";
    const char *wbLabel = wheelCentre ? "WheelBase (WC)" : "WheelBase (P)";
    double F[3], R[3], e[3], dF[3], dR[3];
    axlePoints(p, F, R);
    fr1X(e);
    // The distances are taken from the centre of mass of ConBody1 in Fr0, the frame of the axle
    // points as well.
    const double *C = car.ConSensor.Pos_0;
    for (int k = 0; k < 3; k++) {
        dF[k] = F[k] - C[k];
        dR[k] = R[k] - C[k];
    }
    const double WB = wheelbaseOf(p);
    // Both distances are signed along the Fr1 x axis: with the centre of mass between the axles
    // d_F is positive and d_R negative, and d_F - d_R equals WB.
    double d_F = dot(dF, e), d_R = dot(dR, e);
    // A zero wheelbase must not reach the divisions. The other branch prints the same rows with
    // zeros, so the layout stays the same below the warning.
    if (WB != 0) {
        put(fp, "\n%-20s:       %10.3f m         (respective to ConBdy1)\n", wbLabel, WB);
        put(fp, "%-20s     F: %10.3f m   F/WB: %+g\n", "", d_F, d_F / WB);
        put(fp, "%-20s     R: %10.3f m   R/WB: %+g\n", "", d_R, d_R / WB);
    } else {
        put(fp, "\nWARNING: No road contact in Design Configuration due to\n"
                "         high wheel carrier z-position or too small tire radius\n");
        put(fp, "\n%-20s:       %10.3f m         (respective to ConBdy1)\n", wbLabel, 0.0);
        put(fp, "%-20s     F: %10.3f m   F/WB: %+g\n", "", 0.0, 0.0);
        put(fp, "%-20s     R: %10.3f m   R/WB: %+g\n", "", 0.0, 0.0);
        // Clearing the distances makes the reduced masses further down come out as 0 too.
        d_F = d_R = 0;
    }
    double vF[3], vR[3];
    for (int k = 0; k < 3; k++) {
        vF[k] = p[0][k] - p[1][k];
        vR[k] = p[2][k] - p[3][k];
        // With two axles at one end, the right-to-left vectors of both are averaged first and the
        // length is taken afterwards, so the report shows one track width per end.
        if (Vehicle_nAxle >= 2 && wheelCount() >= 8)
            vF[k] = 0.5 * (vF[k] + p[6][k] - p[7][k]);
        if (Vehicle_nAxle >= 1 && wheelCount() >= 6)
            vR[k] = 0.5 * (vR[k] + p[4][k] - p[5][k]);
    }
    put(fp, "%-20s:    F: %10.3f m\n", twLabel, std::sqrt(dot(vF, vF)));
    put(fp, "%-20s:    R: %10.3f m\n", "", std::sqrt(dot(vR, vR)));

    const double W = car.ConBody1.weight;
    // The lever rule on the sprung weight. The weight is negative, as the sign change in
    // Log_BasicParameters_Gen shows, and so is d_R, which makes the loads positive: with W =
    // -12000 N, d_F = 1.2, d_R = -1.8 and WB = 3, the front carries 7200 N and the rear 4800 N.
    const double A_F = WB != 0 ? d_R / WB * W : 0, A_R = WB != 0 ? -(d_F / WB) * W : 0;
    put(fp, "\n%-20s:    F: %10.3f N     RW: %10.3f N  (per susp)\n", "AxleFz", A_F / 2, A_R / 2);
    put(fp, "%-20s     F: %10.3f N     RA: %10.3f N  (per axle)\n", "", A_F, A_R);
    put(fp, "%-20s:    F: %10.3f kg     R: %10.3f kg\n", "AxleMass", A_F / Gravity, A_R / Gravity);
    if (!wheelCentre)
        return;
    // Reduced masses: an axle distance of 0 (centre of mass over an axle, or no wheelbase) has
    // no reduced mass to divide into, so it gives 0 as a zero wheelbase does.
    const double m = car.ConBody1.mass, i2 = m != 0 ? car.ConBody1.I[1][1] / m : 0;
    // The body is replaced by three point masses, at the front axle, the rear axle and the centre
    // of mass, with the same mass and pitch inertia. With m = 1500 kg, inertia 2400 kgm^2,
    // distances 1.2 and 1.8 and WB = 3, i2 is 1.6 and the masses are about 666.7, 444.4 and 388.9
    // kg.
    const double aF = std::fabs(d_F), aR = std::fabs(d_R);
    const double m_F = aF * WB != 0 ? m * i2 / (aF * WB) : 0;
    const double m_R = WB * aR != 0 ? m * i2 / (WB * aR) : 0;
    const double m_C = aR * d_F != 0 ? m * (1 - i2 / (aR * d_F)) : 0;
    // The totals printed after this row let a reader check the split: the three masses add up to
    // the body's mass, and the axle masses times their squared distances give back its pitch
    // inertia, 960 + 1440 = 2400 in the example above.
    put(fp, "\n%-20s:    F: %10.3f kg     R: %10.3f kg     C: %10.3f kg\n", "Red.Masses", m_F, m_R, m_C);
    put(fp, "%-20s:    m: %10.3f kg     I: %10.3f kg*m^2 (respective to ConBdy1)\n", "     total", m_C + m_F + m_R,
        d_R * m_R * d_R + m_F * d_F * d_F);
}

void bodyEntry(FILE *fp, const char *name, const tBdy &b)
{
    put(fp, "%-15s %3s :    %8g kg  %10.3f m    %10.3f m    %10.3f m  Fr1\n", name, "CoM", b.mass, b.pos[0], b.pos[1],
        b.pos[2]);
    put(fp, "%19s :                 %10.3f      %10.3f      %10.3f\n", "I", b.I[0][0], b.I[0][1], b.I[0][2]);
    put(fp, "%-20s                  %10.3f      %10.3f      %10.3f\n", "", b.I[1][0], b.I[1][1], b.I[1][2]);
    put(fp, "%-20s                  %10.3f      %10.3f      %10.3f\n", "", b.I[2][0], b.I[2][1], b.I[2][2]);
}

// slot must point to at least four bodies. The indent in ind shows in the name column which body
// the loads belong to.
void loadGroupEntries(FILE *fp, const char *pre, const char *ind, const tBdy &trim, const tBdy &load, const tBdy *slot)
{
    char name[40];
    snprintf(name, sizeof name, "%s%s.TrimLoad", ind, pre);
    bodyEntry(fp, name, trim);
    snprintf(name, sizeof name, "%s%s.Load", ind, pre);
    bodyEntry(fp, name, load);
    // All four slots are listed here even with zero mass, whereas geometryList leaves the empty
    // ones out.
    for (int k = 0; k < 4; k++) {
        snprintf(name, sizeof name, "%s %s.Load%d", ind, pre, k);
        bodyEntry(fp, name, slot[k]);
    }
}

void massesTable(FILE *fp)
{
    put(fp, "\n\n\n### Masses (kg) and Inertias (kgm^2), Fr1 (design configuration)\n\n");
    bodyEntry(fp, "GenBdy1", car.GenBody1);
    bodyEntry(fp, "ConBdy1", car.ConBody1);
    for (const auto &[pre, part] : {std::pair{"A", &car.A}, std::pair{"B", &car.B}}) {
        const std::string p = pre;
        bodyEntry(fp, (" " + p + ".ConBdy1").c_str(), part->ConBody1);
        bodyEntry(fp, ("  " + p + ".Bdy1").c_str(), part->Bdy1);
        loadGroupEntries(fp, pre, "  ", part->TrimLoad, part->Load, part->LoadSlot);
    }
    // The cab, platform and engine blocks appear only for bodies in use, so the length of the
    // table depends on the car.
    if (car.Cab.InUse) {
        bodyEntry(fp, "   Cab.Bdy", car.Cab.BdyRead);
        loadGroupEntries(fp, "Cab", "   ", car.Cab.TrimLoad, car.Cab.Load, car.Cab.LoadSlot);
    }
    if (car.Plf.InUse) {
        bodyEntry(fp, "   Plf.Bdy", car.Plf.BdyRead);
        loadGroupEntries(fp, "Plf", "   ", car.Plf.TrimLoad, car.Plf.Load, car.Plf.LoadSlot);
    }
    if (car.Eng.InUse)
        bodyEntry(fp, "   Eng.Bdy", car.Eng.BdyRead);
    // Lists the axles from front to back: front, second front, rear, second rear. Wheels 6 and 7
    // come early, so an absent wheel has to be skipped; ending the loop there would lose the rear
    // wheels of a four-wheel car.
    const int order[8] = {0, 1, 6, 7, 2, 3, 4, 5};
    for (int i : order) {
        if (i >= wheelCount())
            continue;
        const std::string name = std::string(" C") + PosStr[i] + "+Wheel";
        bodyEntry(fp, name.c_str(), mod(i)->WCBdy);
    }
}

void geometryList(FILE *fp)
{
    put(fp, "\n\n### Geometry in Design Configuration\n\n");
    put(fp, "%-20s:            %-10s      %-10s      %s\n", "", "x", "y", "z");
    const double zero[3] = {0, 0, 0};
    lineFrD(fp, "RefPointDesign", zero);
    pointFrDFr1(fp, "VhclPoI", car.PoI.pos);
    fputc('\n', fp);
    const struct {
        const char *label;
        const double *pos;
    } bodies[] = {
        {"GenBdy1 CoM", car.GenBody1.pos},    {"ConBdy1A CoM", car.A.ConBody1.pos},
        {"ConBdy1B CoM", car.B.ConBody1.pos}, {"JointFr1Fr1B", car.Flex.JointFr1Fr1B},
        {"Bdy1A CoM", car.A.Bdy1.pos},        {"Bdy1B CoM", car.B.Bdy1.pos},
        {"BdyCab CoM", car.Cab.BdyRead.pos},  {"BdyPlf CoM", car.Plf.BdyRead.pos},
    };
    // These rows are printed whether or not the cab and platform are in use, so this part of the
    // list has the same rows for any car.
    for (const auto &b : bodies) {
        pointFrDFr1(fp, b.label, b.pos);
        fputc('\n', fp);
    }
    const struct {
        const char *label;
        const tBdy *b;
    } loads[] = {
        {"TrimLoadA CoM", &car.A.TrimLoad},
        {"TrimLoadB CoM", &car.B.TrimLoad},
        {"TrimLoadCab CoM", &car.Cab.TrimLoad},
        {"TrimLoadPlf CoM", &car.Plf.TrimLoad},
        {"LoadA CoM", &car.A.Load},
        {"LoadB CoM", &car.B.Load},
        {"LoadCab CoM", &car.Cab.Load},
        {"LoadPlf CoM", &car.Plf.Load},
    };
    for (const auto &l : loads) {
        // Zero mass means there is no load, so its position has no meaning. The row stays, with a
        // note in place of coordinates.
        if (l.b->mass == 0) {
            put(fp, "%-20s:    -- not defined --\n\n", l.label);
            continue;
        }
        pointFrDFr1(fp, l.label, l.b->pos);
        fputc('\n', fp);
    }
    const struct {
        const char *name;
        const tBdy *slot;
    } groups[] = {{"LoadA", car.A.LoadSlot},
                  {"LoadB", car.B.LoadSlot},
                  {"LoadCab", car.Cab.LoadSlot},
                  {"LoadPlf", car.Plf.LoadSlot}};
    for (const auto &g : groups)
        for (int k = 0; k < 4; k++) {
            // An empty slot is dropped without a note, unlike the summed loads above.
            if (g.slot[k].mass == 0)
                continue;
            char label[40];
            snprintf(label, sizeof label, "   %s%d  CoM", g.name, k);
            pointFrDFr1(fp, label, g.slot[k].pos);
            fputc('\n', fp);
        }
    for (int i = 0; i < wheelCount(); i++) {
        double wc[3];
        // The wheel centre is held in Fr0, while pointFrDFr1 expects Fr1, hence the conversion
        // first.
        toFr1(mod(i)->t_0, wc);
        pointFrDFr1(fp, (std::string(" WC ") + PosStr[i]).c_str(), wc);
        fputc('\n', fp);
    }
    fputc('\n', fp);
    put(fp, "%-20s:       %10.3f m    %10.3f m    %10.3f m  Fr1\n", "Hitch", car.Hitch.pos[0], car.Hitch.pos[1],
        car.Hitch.pos[2]);
    put(fp, "%-20s        %10.3f m    %10.3f m    %10.3f m  Fr0\n", "", car.Hitch.Pos_0[0], car.Hitch.Pos_0[1],
        car.Hitch.Pos_0[2]);
    axleGeometry(fp, false);
    axleGeometry(fp, true);
}

void parameterSets(FILE *fp)
{
    char date[64];
    // The time of writing goes into the report, so two reports on the same car can differ in this
    // line.
    GetLocalDateStr(date, sizeof date, "%Y-%m-%d  %H:%M:%S", nullptr);
    put(fp, "\n%-18s:  %s\n", "Creation Date", date);
    put(fp, "\nParameter Sets\n\n");
    std::string vehicle = testRunStr("Vehicle");
    // The key "Vehicle" is tried first, then "Car", and the placeholder is used only if both are
    // missing or empty.
    if (vehicle.empty())
        vehicle = testRunStr("Car");
    if (vehicle.empty())
        vehicle = "-- unknown --";
    put(fp, "%-18s:  %s\n", "Vehicle", vehicle.c_str());
    tInfos *v = SimCore.VehicleInf;
    // Without a file name for the kinematics the row refers to the vehicle parameter set instead
    // of staying blank.
    auto susp = [&](const char *label, const char *key) {
        put(fp, "%-18s:  %s\n", label, iGetStrOpt(v, key, "(vehicle parameter set)"));
    };
    susp("Susp Front", "SuspF.Kin.0.FName");
    if (Vehicle_nAxle >= 2)
        susp("Susp Front2", "SuspF2.Kin.0.FName");
    susp("Susp Rear", "SuspR.Kin.0.FName");
    if (Vehicle_nAxle >= 1)
        susp("Susp Rear2", "SuspR2.Kin.0.FName");
    auto tire = [&](const char *label, int i) { put(fp, "%-18s:  %s\n", label, tireName(i).c_str()); };
    tire("Tire front left", 0);
    tire("Tire front right", 1);
    // The second front tires are named before the rear ones although their wheel numbers are
    // higher, following the order of the suspension rows.
    if (Vehicle_nAxle >= 2) {
        tire("Tire front2 left", 6);
        tire("Tire front2 right", 7);
    }
    tire("Tire rear left", 2);
    tire("Tire rear right", 3);
    if (Vehicle_nAxle >= 1) {
        tire("Tire rear2 left", 4);
        tire("Tire rear2 right", 5);
    }
}

void title(FILE *fp, const char *text)
{
    rule(fp, 77, '#');
    put(fp, "%s\n", text);
    rule(fp, 77, '#');
}

// The carrier table rows of one frame: tx, ty, tz per wheel.
void carrierRows(FILE *fp, const char *label, const char *frame, void (*value)(int wheel, double out[3]))
{
    const char *const rows[3] = {"tx", "ty", "tz"};
    double v[8][3];
    // A wheel delivers its three components at once but the table prints one component per row
    // across the wheels, so the values are collected first. The array holds eight wheels, which
    // wheelCount() must not exceed.
    for (int i = 0; i < wheelCount(); i++)
        value(i, v[i]);
    for (int r = 0; r < 3; r++) {
        put(fp, "%-15s %3s :  ", r == 0 ? label : "", rows[r]);
        for (int i = 0; i < wheelCount(); i++)
            put(fp, "  %12.7f m", v[i][r]);
        put(fp, "  %s\n", frame);
    }
    fputc('\n', fp);
}

// The value comes from a plain function pointer, so callers can pass only lambdas without
// captures; these reach the car through its globals.
void wheelRow(FILE *fp, const char *label, const char *unit, double (*value)(int wheel))
{
    put(fp, "%-20s:    ", label);
    for (int i = 0; i < wheelCount(); i++)
        put(fp, "%12.7f %-2s ", value(i), unit);
    fputc('\n', fp);
}

// The values must be in radians and are printed twice, in degrees and in arc minutes. The second
// factor is 180 * 60 / pi: 0.01 rad gives about 0.573 deg and 34.377 min.
void angleRows(FILE *fp, const char *name, double (*value)(int wheel))
{
    put(fp, "%-20s:    ", name);
    for (int i = 0; i < wheelCount(); i++)
        put(fp, "%12.7f deg ", value(i) * RadToDeg);
    put(fp, "\n%-20s:    ", "");
    for (int i = 0; i < wheelCount(); i++)
        put(fp, "%12.7f min ", value(i) * 3437.7467706);
    put(fp, "\n\n");
}

void forceRows(FILE *fp, const char *label, const char *frame, bool road)
{
    const char *const rows[3] = {"Fx", "Fy", "Fz"};
    for (int r = 0; r < 3; r++) {
        if (r == 0)
            put(fp, "%-15s %3s :  ", label, rows[r]);
        else
            put(fp, "%19s :  ", rows[r]);
        for (int i = 0; i < wheelCount(); i++) {
            const tSuspMod *m = mod(i);
            put(fp, "%12.4f N   ", road ? m->TireCP.Tire.Frc_W[r] : m->TireCP.Tire.FrcC[r]);
            // A twin tire adds a column right after its wheel's own, so a heading above these rows
            // must add its columns by the same hasTwin test.
            if (hasTwin(i))
                put(fp, "%12.4f N   ", road ? m->TwinTireCP.Tire.Frc_W[r] : m->TwinTireCP.Tire.FrcC[r]);
        }
        // The frame name closes the first row and a bare line end the second; the third row is
        // ended by the blank lines written after the loop.
        if (r == 0)
            put(fp, "%s\n", frame);
        else if (r == 1)
            fputc('\n', fp);
    }
    put(fp, "\n\n");
}

} // namespace

extern "C" {

void Log_BasicParameters_Gen(FILE *fp)
{
    fputc('\n', fp);
    rule(fp, 78, '_');
    put(fp, "\nBASIC PARAMETERS         UNIT          TOTAL\n");
    rule(fp, 78, '_');
    fputc('\n', fp);
    // Labels and values are matched by position, so the six texts must stay in the order of the
    // array v below.
    const struct {
        const tBdy *b;
        const char *l[6];
    } blocks[2] = {
        {&car.GenBody1,
         {"Total mass               kg         ", "Total weight             N          ",
          "Total roll inertia       kgm^2      ", "Total pitch inertia      kgm^2      ",
          "Total yaw inertia        kgm^2      ", "Total CoG height         m          "}},
        {&car.ConBody1,
         {"Sprung mass              kg         ", "Sprung weight            N          ",
          "Sprung roll inertia      kgm^2      ", "Sprung pitch inertia     kgm^2      ",
          "Sprung yaw inertia       kgm^2      ", "Sprung CoG height        m          "}},
    };
    for (const auto &blk : blocks) {
        const tBdy &b = *blk.b;
        // The weight is stored with a negative sign and turned positive for the reader. The height
        // is the z position in Fr1, so it counts from the Fr1 origin and not from the road.
        const double v[6] = {b.mass, -b.weight, b.I[0][0], b.I[1][1], b.I[2][2], b.pos[2]};
        for (int k = 0; k < 6; k++)
            put(fp, "%s%10.3f\n", blk.l[k], v[k]);
        fputc('\n', fp);
    }
    double unsprung = 0;
    for (int i = 0; i < wheelCount(); i++)
        unsprung += mod(i)->WCBdy.mass;
    put(fp, "Unsprung mass (total)    kg         %10.3f\n\n", unsprung);
    const double *p[8];
    contactPoints(p);
    // This wheelbase is measured between the contact points; the one between wheel centres appears
    // only in geometryList.
    const double WB = wheelbaseOf(p);
    put(fp, "Wheelbase                m          %10.3f\n", WB);
    if (WB == 0)
        put(fp, "\nWARNING: Wheelbase zero due to missing road contact\n"
                "        (too high wheel carrier z-position or too small tire radius)");
}

// Reads the current state of the wheels. Both callers run Susp_KnC_CalcSteerAxis on the front axle
// beforehand, and a new caller should keep that order for the caster and kingpin rows.
void Log_BasicParameters_Susp(FILE *fp)
{
    fputc('\n', fp);
    rule(fp, 78, '_');
    put(fp, "\nBASIC PARAMETERS         UNIT      AVERAGE/TOTAL       LEFT         RIGHT\n");
    const char *const axleNames[4] = {"Front", "Rear", "Second Rear", "Second Front"};
    // Axle a owns wheels 2a (left) and 2a + 1 (right), which is why the names follow the wheel
    // numbering, with the second rear axle before the second front one.
    for (int a = 0; a < wheelCount() / 2 && a < 4; a++) {
        tSuspMod *L = mod(2 * a), *R = mod(2 * a + 1);
        rule(fp, 78, '_');
        put(fp, "\n%s axle:\n\n", axleNames[a]);
        put(fp, "Track width              m          %10.3f\n", dist(L->TireCP.P.t_0, R->TireCP.P.t_0));
        const double toeL = Car.Carrier[2 * a].Toe, toeR = Car.Carrier[2 * a + 1].Toe;
        const double camL = Car.Whl[2 * a].Camber, camR = Car.Whl[2 * a + 1].Camber;
        // The average keeps the signs, so opposite angles cancel: 0.2 and -0.2 deg average to 0.
        put(fp, "Toe Angle                deg        %10.3f     %10.3f    %10.3f\n", 0.5 * (toeL + toeR) * RadToDeg,
            toeL * RadToDeg, toeR * RadToDeg);
        put(fp, "Camber Angle             deg        %10.3f     %10.3f    %10.3f\n\n", 0.5 * (camL + camR) * RadToDeg,
            camL * RadToDeg, camR * RadToDeg);
        // Caster and kingpin rows are given for the first front axle only, the one whose steering
        // axis the callers compute.
        if (a == 0) {
            auto row = [&](const char *label, double l, double r, double scale) {
                put(fp, "%s%10.3f     %10.3f    %10.3f\n", label, 0.5 * (l + r) * scale, l * scale, r * scale);
            };
            row("Caster Angle             deg        ", L->CastorAng, R->CastorAng, RadToDeg);
            row("Caster Offset            mm         ", L->CastorOffset, R->CastorOffset, 1000);
            row("Kingpin Angle            deg        ", L->KingpinAng, R->KingpinAng, RadToDeg);
            row("Kingpin Offset           mm         ", L->KingpinOffset, R->KingpinOffset, 1000);
            fputc('\n', fp);
        }
        const int twin = (a == 1 && car.AxleR_TwinTiresOn) || (a == 2 && car.AxleR2_TwinTiresOn);
        double fz[2], rl[2], rate[2];
        for (int s = 0; s < 2; s++) {
            const tSuspMod *m = s == 0 ? L : R;
            fz[s] = m->TireCP.Tire.Frc_W[2];
            rl[s] = m->TireCP.rLoaded;
            // Twin tires share the wheel's load, so their forces add up while their loaded radii
            // are averaged: 9000 N and 11000 N give 20000 N, 0.50 m and 0.49 m give 0.495 m. The
            // rate remains that of the single tire in pTire.
            if (twin) {
                fz[s] += m->TwinTireCP.Tire.Frc_W[2];
                rl[s] = 0.5 * (rl[s] + m->TwinTireCP.rLoaded);
            }
            rate[s] = tireRate(car.pTire[2 * a + s]);
        }
        // The first column is a sum for the force but a mean for the radius and the rate below.
        put(fp, "Normal force             N          %10.3f     %10.3f    %10.3f\n", fz[0] + fz[1], fz[0], fz[1]);
        put(fp, "Loaded tire radius       m          %10.3f     %10.3f    %10.3f\n", 0.5 * (rl[0] + rl[1]), rl[0],
            rl[1]);
        put(fp, "Tire rate                N/mm       %10.3f     %10.3f    %10.3f\n", 0.5 * (rate[0] + rate[1]), rate[0],
            rate[1]);
    }
    rule(fp, 78, '_');
    fputc('\n', fp);
}

} // extern "C"

// Must be called while the car is still in its design configuration, since the functions below
// read the current state. The file belongs to the caller and stays open.
void car_MC_DesignCharacteristics(FILE *fp)
{
    title(fp, "# Vehicle Characteristics in Design Configuration");
    parameterSets(fp);
    // Has to come before Log_BasicParameters_Susp, which prints the caster and kingpin values. It
    // works on the front axle, so it needs the first two wheels.
    if (wheelCount() >= 2)
        Susp_KnC_CalcSteerAxis(&car.AxleF, car.Fr1.Tr2Fr0);
    Log_BasicParameters_Gen(fp);
    Log_BasicParameters_Susp(fp);
    geometryList(fp);
    massesTable(fp);
    put(fp, "\n\n");
    rule(fp, 79, '-');
    put(fp, "\n\n");
    ModelCheck_IncrProgress(1);
}

extern "C" {

// Returns 1 if the report was not requested, -1 if there is no design file and 0 once the section
// is written. Apart from the mean and table helpers it shares with the design report, it adds
// forces, angles and Fr0 positions.
int DoMC_VehicleCharacteristics_AfterPre(tInfos *mc)
{
    if (iGetLong(mc, "VehicleChar_AfterPre.DoIt") != 1)
        return 1;
    // The section goes into the same file as the design report and leaves it open for whoever
    // manages it.
    FILE *fp = ModelCheck_GetDesignFile();
    if (fp == nullptr) {
        LogErrF(EC_Init, "ModelCheck not initialized");
        return -1;
    }
    put(fp, "\n\n\n");
    title(fp, "# Vehicle Characteristics in Equilibrium Configuration");
    // The steering axis is computed again because the car has moved from the design configuration,
    // and the values from that report would no longer fit.
    if (wheelCount() >= 2)
        Susp_KnC_CalcSteerAxis(&car.AxleF, car.Fr1.Tr2Fr0);
    Log_BasicParameters_Gen(fp);
    Log_BasicParameters_Susp(fp);
    fputc('\n', fp);
    const char *const legend[10][2] = {
        {"Fr0", "frame absolut"},
        {"Fr1", "frame 1, vehicle frame"},
        {"FrW", "road tangential frame in tire contact point"},
        {"FrD", "design or input coordinate system"},
        {"Start-Off", "in starting configuration, time=0"},
        {"GenBdy1", "generalized body (total mass)"},
        {"ConBdy1", "connected body (sprung mass)"},
        {"CoM", "center of mass, CoG"},
        {"PoA", "point of attack"},
        {"Mnt", "mount point (of suspension)"},
    };
    for (const auto &l : legend)
        put(fp, "%-20s:    %s\n", l[0], l[1]);
    put(fp, "\n\n\n");
    put(fp, "### Geometry (equilibrium or start-off configuration)\n\n");
    put(fp, "%-20s:            %-10s      %-10s      %s\n", "", "x", "y", "z");
    pointFrDFr1(fp, "VhclPoI", car.PoI.pos);
    lineFr0(fp, car.PoI.Pos_0);
    fputc('\n', fp);
    put(fp, "%-20s:       %10.3f m    %10.3f m    %10.3f m  Fr0\n", "Fr1 Origin", car.Fr1.t_0[0], car.Fr1.t_0[1],
        car.Fr1.t_0[2]);
    // r_zyx is indexed by axis, not by the order of rotation in its name: 0 is roll about x, 1
    // pitch about y and 2 yaw about z.
    put(fp, "%-20s:       %10.3f deg  Fr0.X\n", "Fr1 Roll", car.Fr1.r_zyx[0] * RadToDeg);
    put(fp, "%-20s:       %10.3f deg  Fr0.Y\n", "Fr1 Pitch", car.Fr1.r_zyx[1] * RadToDeg);
    put(fp, "%-20s:       %10.3f deg  Fr0.Z\n", "Fr1 Yaw", car.Fr1.r_zyx[2] * RadToDeg);
    put(fp, "\n\n");
    pointFrDFr1(fp, "GenBdy1", car.GenBody1.pos);
    lineFr0(fp, car.GenSensor.Pos_0);
    fputc('\n', fp);
    pointFrDFr1(fp, "ConBdy1", car.ConBody1.pos);
    lineFr0(fp, car.ConSensor.Pos_0);
    fputc('\n', fp);

    put(fp, "%-20s:    ", "");
    for (int i = 0; i < wheelCount(); i++)
        put(fp, "  %-12s  ", Vehicle_TireNo_Str(i));
    fputc('\n', fp);
    // The same wheel centres follow in three frames: Fr1 shifted by the reference point, Fr1
    // itself, and Fr0 as stored.
    carrierRows(fp, "carrier WC", "FrD", [](int i, double out[3]) {
        toFr1(mod(i)->t_0, out);
        for (int k = 0; k < 3; k++)
            out[k] += car.RefPointInputSystem[k];
    });
    carrierRows(fp, "carrier WC", "Fr1", [](int i, double out[3]) { toFr1(mod(i)->t_0, out); });
    carrierRows(fp, "carrier WC", "Fr0", [](int i, double out[3]) { copy3(out, mod(i)->t_0); });
    // The mount position is read from the kinematics result without a change of frame. Adding k
    // works only as long as the x, y and z entries follow one another from SuspKin_tx on.
    carrierRows(fp, "carrier Mnt", "Fr1", [](int i, double out[3]) {
        for (int k = 0; k < 3; k++)
            out[k] = mod(i)->Tot[SuspKin_tx + k];
    });

    fputc('\n', fp);
    wheelRow(fp, "compression q0", "m", [](int i) { return mod(i)->q0; });
    wheelRow(fp, "coordinate q1", "m", [](int i) { return mod(i)->q1; });
    wheelRow(fp, "spring coord", "m", [](int i) { return mod(i)->Tot[SuspKin_lSpring]; });
    wheelRow(fp, "spring free length", "m", [](int i) { return mod(i)->Spring.Pos; });
    wheelRow(fp, "damper coord", "m", [](int i) { return mod(i)->Tot[SuspKin_lDamp]; });
    wheelRow(fp, "buffer coord", "m", [](int i) { return mod(i)->Tot[SuspKin_lBuf]; });
    wheelRow(fp, "stabi coord", "-", [](int i) { return mod(i)->Tot[SuspKin_lStabi]; });

    fputc('\n', fp);
    angleRows(fp, "camber", [](int i) { return Car.Whl[i].Camber; });
    angleRows(fp, "toe", [](int i) { return Car.Carrier[i].Toe; });
    angleRows(fp, "spin", [](int i) { return Car.Carrier[i].ry; });

    // This heading is built with the twin columns that forceRows prints, and it serves both force
    // tables below.
    put(fp, "\n%-20s:    ", "");
    for (int i = 0; i < wheelCount(); i++) {
        put(fp, "  %-12s  ", Vehicle_TireNo_Str(i));
        if (hasTwin(i))
            put(fp, "  Twin%-8s  ", Vehicle_TireNo_Str(i));
    }
    fputc('\n', fp);
    forceRows(fp, "wheel center", "Fr1", false);
    forceRows(fp, "wheel road", "FrW", true);
    rule(fp, 79, '-');
    put(fp, "\n\n");
    ModelCheck_IncrProgress(1);
    return 0;
}

} // extern "C"
