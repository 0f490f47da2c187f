// TrailerData.cpp — the creation of one trailer from its data set: file identification, body
// variant and its equations, tires, bodies and loads, suspensions, geometry, the hitch with its
// stiffness from the masses and its kind's parameters (the trapezoid linkage tables), outer
// dimensions, aerodynamics, the listings, the animation description, the towed length and the
// quantities.
#include "TrailerPriv.h"

#include "InfoUtils.h"
#include "Log.h"
#include "ParamGet.h"
#include "PathUtils.h"
#include "SimCore.h"
#include "Susp.h"
#include "TrailerMV.h"
#include "Vehicle.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

using namespace vq::trailermodel;

namespace {

// strcmp and std::string cannot take a null pointer, so a missing string counts as an empty one.
const char *orEmpty(const char *s)
{
    return s != nullptr ? s : "";
}

// Three numbers of an optional key; its default when missing (a malformed value is logged).
void vec3Opt(tInfos *inf, const char *key, const double def[3], double out[3])
{
    double *t = iGetFixedTableOpt2(inf, key, nullptr, 3, 1);
    copy3(out, t != nullptr ? t : def);
    free(t);
}

// Three numbers of a required key; false after logging.
bool vec3Req(tInfos *inf, const char *key, double out[3])
{
    // On failure the output keeps its old content, so the caller has to give up.
    double *t = iGetFixedTable2(inf, key, 3, 1);
    if (t == nullptr)
        return false;
    copy3(out, t);
    free(t);
    return true;
}

// Turns a position into one measured from ref. It subtracts on each call, so a position must be
// shifted just once for each origin.
void shift(double pos[3], const double ref[3])
{
    for (int k = 0; k < 3; k++)
        pos[k] -= ref[k];
}

// One body variant: the name that 'VehicleModel' selects, the axle count, the builder of its
// equations and the functions entered in the trailer's record. The index in kVariants becomes
// tr.VehicleModel, which isDrawbar() compares with TrailerModel_Drawbar2Axle, so the table's order
// must follow the TrailerModel_ numbers, with the drawbar variants last.
struct Variant {
    const char *name;
    int axles;
    int (*build)(tTrailerModel *);
    tTrailerMVFunc kin, dyn, fr1;
};

// The body variants by number.
const Variant kVariants[5] = {{"Semi_1Axle", 1, Trailer_Semi1Axle_MV_New, Trailer_Semi1Axle_MV_Kin_Calc,
                               Trailer_Semi1Axle_MV_Dyn_Calc, Trailer_Semi1Axle_MV_Fr1_Tr2Fr0_Calc},
                              {"Semi_2Axle", 2, Trailer_Semi2Axle_MV_New, Trailer_Semi2Axle_MV_Kin_Calc,
                               Trailer_Semi2Axle_MV_Dyn_Calc, Trailer_Semi2Axle_MV_Fr1_Tr2Fr0_Calc},
                              {"Semi_3Axle", 3, Trailer_Semi3Axle_MV_New, Trailer_Semi3Axle_MV_Kin_Calc,
                               Trailer_Semi3Axle_MV_Dyn_Calc, Trailer_Semi3Axle_MV_Fr1_Tr2Fr0_Calc},
                              {"Drawbar_2Axle", 2, Trailer_Drawbar2Axle_MV_New, Trailer_Drawbar2Axle_MV_Kin_Calc,
                               Trailer_Drawbar2Axle_MV_Dyn_Calc, Trailer_Drawbar2Axle_MV_Fr1_Tr2Fr0_Calc},
                              {"Drawbar_3Axle", 3, Trailer_Drawbar3Axle_MV_New, Trailer_Drawbar3Axle_MV_Kin_Calc,
                               Trailer_Drawbar3Axle_MV_Dyn_Calc, Trailer_Drawbar3Axle_MV_Fr1_Tr2Fr0_Calc}};

bool isDrawbar(const tTrailerModel &tr)
{
    return tr.VehicleModel >= TrailerModel_Drawbar2Axle;
}

double distance(const double a[3], const double b[3])
{
    const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return std::sqrt(dot(d, d));
}

// The virtual hitch point of the trapezoid linkage (two bars between a base of width b2 and a
// coupler of width b1 at distance ab) for articulation angles of 0 .. 89 degrees; reached: the
// entries the linkage has a real position for (the angles 0 .. reached - 1). False when it has none.
bool trapezTables(double b1, double b2, double ab, double x[Trailer_nTrapez], double y[Trailer_nTrapez], int &reached)
{
    reached = 0;
    // The bar length l and the bar angle beta of the straight position. With b1 0.4, b2 1 and ab
    // 0.4, l is sqrt(0.16 + 0.09) = 0.5 and beta is atan(0.6 / 0.8), about 36.9 degrees.
    const double l = std::sqrt(ab * ab + 0.25 * (b2 - b1) * (b2 - b1));
    double beta = std::atan((b2 - b1) / (2 * ab));
    int j = 0;
    // The loop steps the angle of one bar, not the articulation angle, which results from it as
    // gamma. It ends when the table is full, when beta reaches pi or when the linkage cannot
    // close. A beta that is not a number skips the loop, and the function returns false.
    while (beta < M_PI && j < Trailer_nTrapez) {
        const double s = std::sin(beta), c = std::cos(beta);
        const double u = -l * c, v = b1 + l * s, w = u * u + v * v;
        const double x0 = (b2 * b2 - u * u - v * v - l * l) / (2 * l);
        const double disc = w - x0 * x0;
        // The tests for a break are written negated so that a value that is not a number, as from
        // a zero length, ends the loop as well.
        if (!(disc >= 0))
            break;
        const double yy = std::sqrt(disc), r = (yy * v + u * x0) / w;
        const double g = (u + r * l) / b2;
        if (!(std::fabs(g) <= 1))
            break;
        const double gamma = std::asin(g) * RadToDeg;
        // Entry j is taken at the first bar angle whose articulation gamma has reached j degrees;
        // the step of 1e-4 rad keeps the overshoot small. Each pass fills at most one entry.
        if (j - gamma < 1e-5) {
            const double e = (yy * u - x0 * v) / w;
            if (!(std::fabs(e) <= 1))
                break;
            const double q = r * b1 / std::sin(beta - std::asin(e));
            if (!std::isfinite(q))
                break;
            // The hitch point is where the lines of the two bars meet. In the straight position of
            // the example above q is 0.333, so x is 0.8 * 0.333 = 0.267 and y is 0.6 * 0.333 - 0.2
            // = 0: the point lies on the centre line, beyond the coupler.
            x[j] = c * q;
            y[j] = s * q - 0.5 * b1;
            j++;
        }
        beta += 1e-4;
    }
    reached = j;
    // Where the linkage goes no further its hitch point stays (a table of zeros there would move
    // it onto 'Hitch.pos' in one degree).
    for (; j > 0 && j < Trailer_nTrapez; j++) {
        x[j] = x[j - 1];
        y[j] = y[j - 1];
    }
    return reached > 0;
}

// Per-direction overrides of a rate: "<key>_x", "_y", "_z"; a negative value is refused.
void perDirection(tInfos *inf, const char *key, double v[3], const char *refusal)
{
    static const char *const suffix[3] = {"_x", "_y", "_z"};
    for (int d = 0; d < 3; d++) {
        const std::string k = std::string(key) + suffix[d];
        // The default is the value already in v, so the key without a suffix sets all directions
        // and a suffixed key replaces one. A refused value leaves that direction as it was.
        const double value = iGetDblOpt(inf, k.c_str(), v[d]);
        if (value < 0)
            LogErrF(EC_Init, "%s", refusal);
        else
            v[d] = value;
    }
}

bool readHitchKind(tInfos *inf, tTrailerModel &tr)
{
    // A missing or empty kind means a ball hitch. A drawbar trailer therefore gets the warning
    // below, and the fifth wheel, also when its data set names no kind at all.
    const char *kind = orEmpty(iGetStrOpt(inf, "Hitch.Kind", ""));
    static const struct {
        const char *name;
        int kind;
    } kinds[] = {{"", TrHitch_Ball},
                 {"Ball", TrHitch_Ball},
                 {"Trapez", TrHitch_Trapez},
                 {"BallFric", TrHitch_BallFric},
                 {"BallDamp", TrHitch_BallDamp},
                 {"FifthWheel", TrHitch_FifthWheel}};
    for (const auto &k : kinds)
        if (strcmp(kind, k.name) == 0) {
            tr.Hitch.Kind = k.kind;
            if (isDrawbar(tr) && k.kind != TrHitch_FifthWheel) {
                LogWarnF(EC_Init, "Drawbar-Trailer supports only the hitch model 'FifthWheel'");
                tr.Hitch.Kind = TrHitch_FifthWheel;
            }
            return true;
        }
    LogErrF(EC_Init, "Trailer: Unknown hitch kind '%s'\n", kind);
    return false;
}

// Spring and damping rates from the masses of both bodies and the keys; false when refused.
bool readHitchRates(tInfos *inf, tTrailerModel &tr)
{
    // The default of 60 points gives f = 1 / 0.06 = 16.7; 0 points make f infinite, which the
    // check for finite rates below catches unless the keys replace the rates.
    const double nT = iGetDblOpt(inf, "Hitch.nTPoints", 60);
    const double f = 1 / (nT * 0.001); // its square sets the rates: the sign of nT does not matter
    tr.Hitch.Freq = f;
    // The hitch joins this trailer to the body in front. For index 1 that mass is
    // Trailer.TotalMass, so trailer 1 has to be created first; ConBdy1 must have been filled by
    // bodies().
    const double mv = tr.Index == 0 ? Vehicle.Cfg.BodyMass : Trailer.TotalMass;
    const double mt = tr.ConBdy1.mass;
    // The rate grows with the reduced mass of the two bodies and with f squared. Two bodies of
    // 1500 kg have a reduced mass of 750 kg, which with 60 points gives about 2.62e6 N/m, and with
    // a c_k of 20 a damping of about 1.31e5 Ns/m. Two zero masses give 0 instead of a division by
    // zero.
    double c = mt + mv != 0 ? 12.566370614359172 * mt * mv / (mt + mv) * f * f : 0;
    const bool drawbar = isDrawbar(tr);
    const double ck = iGetDblOpt(inf, "Hitch.c_k", drawbar ? 100 : 20);
    // The ratio divides the stiffness, so it must be positive even where 'Hitch.k' is given; the
    // negated test also refuses a value that is not a number.
    if (!(ck > 0)) {
        LogErrF(EC_Init, "Damping of trailer hitch must be greater than zero");
        return false;
    }
    double k = c / ck;
    // The default damping was taken from the computed stiffness, so giving 'Hitch.c' alone does
    // not change k.
    c = iGetDblOpt(inf, "Hitch.c", c);
    k = iGetDblOpt(inf, "Hitch.k", k);
    for (int d = 0; d < 3; d++) {
        tr.Hitch.c[d] = c;
        tr.Hitch.k[d] = k;
    }
    // A drawbar trailer's hitch is a thousand times softer in z than in x and y. This comes before
    // the keys for single directions, so a given 'Hitch.c_z' or 'Hitch.k_z' is used unscaled.
    if (drawbar) {
        tr.Hitch.c[2] *= 0.001;
        tr.Hitch.k[2] *= 0.001;
    }
    perDirection(inf, "Hitch.c", tr.Hitch.c, "Spring value of trailer hitch must be greater than zero");
    perDirection(inf, "Hitch.k", tr.Hitch.k, "Damper value of trailer hitch must be greater than zero");
    // Without points the default rates are infinite: a hitch that keeps one of them has none.
    for (int d = 0; d < 3; d++)
        if (!std::isfinite(tr.Hitch.c[d]) || !std::isfinite(tr.Hitch.k[d])) {
            LogErrF(EC_Init,
                    "Trailer: 'Hitch.nTPoints' = %g gives the hitch no finite default rates; give 'Hitch.c' and "
                    "'Hitch.k', file '%s'",
                    nT, iGetFilename(inf));
            return false;
        }
    if (SimCore.LogVerbose != 0) {
        Log("TrailerMassBody:  \t%8.2f kg\n", tr.ConBdy1.mass);
        Log("TrailerMassTotal: \t%8.2f kg\n", tr.GenBdy1.mass);
        Log("Hitch:\n");
        Log("Spring [N/m]: %8.2f\t%8.2f\t%8.2f\n", tr.Hitch.c[0], tr.Hitch.c[1], tr.Hitch.c[2]);
        Log("Damper [Ns/m]: %8.2f\t%8.2f\t%8.2f\n", tr.Hitch.k[0], tr.Hitch.k[1], tr.Hitch.k[2]);
    }
    return true;
}

bool readHitchKindParams(tInfos *inf, tTrailerModel &tr)
{
    auto &h = tr.Hitch;
    switch (h.Kind) {
    case TrHitch_Trapez: {
        h.Trapez_b1 = iGetDbl(inf, "Hitch.Trapez.b1");
        h.Trapez_b2 = iGetDbl(inf, "Hitch.Trapez.b2");
        h.Trapez_ab = iGetDbl(inf, "Hitch.Trapez.ab");
        int reached = 0;
        if (!trapezTables(h.Trapez_b1, h.Trapez_b2, h.Trapez_ab, h.TrapezX, h.TrapezY, reached)) {
            LogErrF(EC_Init,
                    "Trailer: the trapezoid hitch (b1 %g, b2 %g, ab %g) has no linkage position for "
                    "articulation angles of 0 deg and more ('Hitch.Trapez.b1', 'b2', 'ab', file '%s')",
                    h.Trapez_b1, h.Trapez_b2, h.Trapez_ab, iGetFilename(inf));
            return false;
        }
        // With 45 entries reached, the last real position is that of 44 degrees, and the table
        // repeats it from 45 degrees on.
        if (reached < Trailer_nTrapez)
            LogWarnF(EC_Init,
                     "Trailer: the trapezoid hitch (b1 %g, b2 %g, ab %g) reaches %d deg of articulation; beyond, "
                     "its hitch point stays where it is at %d deg ('Hitch.Trapez.b1', 'b2', 'ab', file '%s')",
                     h.Trapez_b1, h.Trapez_b2, h.Trapez_ab, reached - 1, reached - 1, iGetFilename(inf));
        return true;
    }
    case TrHitch_BallFric: {
        // The friction's third parameter is a tenth of the yaw inertia of body, trim loads and
        // test run loads, times the adjust factor: 3000 kg m2 and a factor of 1 give 300. The
        // loads must have been read by then.
        const double s = 0.1 * (tr.Body.I[2][2] + tr.TrimLoad.I[2][2] + tr.TrailerLoad.I[2][2]);
        const double adjust = iGetDbl(inf, "Hitch.Fric.Adjust");
        const double myH = iGetDbl(inf, "Hitch.Fric.myH"), myG = iGetDbl(inf, "Hitch.Fric.myG");
        h.Fric_FNorm = iGetDbl(inf, "Hitch.Fric.FNorm");
        h.Fric = FricNew(myH, myG, s * adjust);
        if (h.Fric == nullptr) {
            LogErrF(EC_Init, "Trailer: no memory for the hitch friction");
            return false;
        }
        return true;
    }
    case TrHitch_BallDamp: h.Damp_k = iGetDbl(inf, "Hitch.Damp.k"); return true;
    case TrHitch_FifthWheel: {
        const struct {
            const char *key, *refusal;
            double *v;
        } rates[2] = {{"Hitch.FifthWheel.c", "Spring value of trailer hitch must be greater than zero", h.FW_c},
                      {"Hitch.FifthWheel.k", "Damper value of trailer hitch must be greater than zero", h.FW_k}};
        // For both rates the plain key sets all three axes and the suffixed keys then replace
        // single ones. A negative plain value is logged and counts as 0.
        for (const auto &r : rates) {
            double v = iGetDblOpt(inf, r.key, 0);
            if (v < 0) {
                LogErrF(EC_Init, "%s", r.refusal);
                v = 0;
            }
            r.v[0] = r.v[1] = r.v[2] = v;
            perDirection(inf, r.key, r.v, r.refusal);
        }
        const double zero[3] = {0, 0, 0};
        vec3Opt(inf, "Hitch.FifthWheel.RotPlay", zero, h.FW_Play);
        // Play is a size, so its sign is dropped; it is given in degrees and kept in radians: -2
        // becomes 0.035.
        for (double &p : h.FW_Play)
            p = std::fabs(p) * DegToRad;
        if (SimCore.LogVerbose != 0) {
            Log("HitchFifthWheel:\n");
            Log("Spring [Nm/rad]: %8.4f\t%8.4f\t%8.4f\n", h.FW_c[0], h.FW_c[1], h.FW_c[2]);
            Log("Damper [Nms/rad]: %8.4f\t%8.4f\t%8.4f\n", h.FW_k[0], h.FW_k[1], h.FW_k[2]);
            Log("Play [deg]: %8.4f\t%8.4f\t%8.4f\n", h.FW_Play[0] * RadToDeg, h.FW_Play[1] * RadToDeg,
                h.FW_Play[2] * RadToDeg);
        }
        return true;
    }
    // A plain ball hitch has no parameters beyond the rates.
    default: return true;
    }
}

// Loads of the test run ("TrailerLoad.<k>") and the trim loads of the data set.
void readLoads(tInfos *inf, tTrailer &pub, tTrailerModel &tr)
{
    tInfos *testRun = SimCore.TestRun;
    // The three slots are independent: one that gives 1 is skipped and the next still read, while
    // a failing one ends the loop. These positions are used as given, whereas the trim loads below
    // are shifted by the reference point.
    for (int k = 0; k < 3 && testRun != nullptr; k++) {
        const std::string key = "TrailerLoad." + std::to_string(k);
        tBdy b;
        Bdy_Clear(&b);
        const int rc = iGetBdyOpt(testRun, key.c_str(), &b);
        if (rc < 0) {
            LogErrF(EC_Init, "%s failed", key.c_str());
            break;
        }
        if (rc == 1)
            continue;
        Bdy_ExaminInert(&b, 1e-10);
        tr.Load[k] = b;
        Bdy_Add(&tr.TrailerLoad, &b);
    }
    // The public loads and LoadMem both start from what was just read, so they agree at the start;
    // slots without a load pass on their cleared values.
    for (int k = 0; k < 3; k++) {
        pub.Load[k].mass = tr.Load[k].mass;
        copy3(pub.Load[k].t, tr.Load[k].pos);
        tr.LoadMem[k].mass = pub.Load[k].mass;
        copy3(tr.LoadMem[k].t, pub.Load[k].t);
    }
    // Trim loads must be numbered without a gap, as the first number without a mass ends the
    // search: after TrimLoad.0 and TrimLoad.1 a TrimLoad.3 is not read. A faulty one is logged and
    // the search goes on, so that further faults are reported too.
    for (int n = 0;; n++) {
        const std::string key = "TrimLoad." + std::to_string(n);
        if (!iEntryExists(inf, (key + ".mass").c_str()))
            break;
        tBdy b;
        if (iGetBdy(inf, key.c_str(), &b) < 0) {
            LogErrF(EC_Init, "TrimLoad '%s' failed", key.c_str());
            continue;
        }
        shift(b.pos, tr.RefPointInputSystem);
        Bdy_ExaminInert(&b, 1e-10);
        Bdy_Add(&tr.TrimLoad, &b);
    }
}

// A drawbar trailer's turntable and drawbar: their bodies as read (Fr1) and from their joints, the
// joints (the drawbar's from the turntable's) and their restoring rates. False after logging.
bool readJoints(tInfos *inf, tTrailerModel &tr)
{
    const double zero[3] = {0, 0, 0};
    auto &P = tr.Pvt;
    auto &D = tr.Drw;
    if (iGetBdy(inf, "Pvt.Bdy", &P.Bdy) < 0 || iGetBdy(inf, "Drw.Bdy", &D.Bdy) < 0)
        return false;
    shift(P.Bdy.pos, tr.RefPointInputSystem);
    shift(D.Bdy.pos, tr.RefPointInputSystem);
    vec3Opt(inf, "Pvt.Joint.pos", zero, P.JointPos);
    shift(P.JointPos, tr.RefPointInputSystem);
    vec3Opt(inf, "Drw.Joint.pos", zero, D.JointPos);
    shift(D.JointPos, tr.RefPointInputSystem);
    // From here on the drawbar's joint is measured from the turntable's, which must itself have
    // been shifted before.
    shift(D.JointPos, P.JointPos);
    Bdy_Copy(&P.BdyRel, &P.Bdy);
    shift(P.BdyRel.pos, P.JointPos);
    Bdy_Copy(&D.BdyRel, &D.Bdy);
    // Two shifts, because the drawbar's joint is no longer measured from the trailer's origin.
    // With the turntable joint at x 5, the drawbar joint at 6 and the drawbar's body at 7,
    // D.JointPos is 1 and the body ends up at 7 - 5 - 1 = 1 from its own joint.
    shift(D.BdyRel.pos, P.JointPos);
    shift(D.BdyRel.pos, D.JointPos);
    P.c = iGetDblOpt(inf, "Pvt.Joint.c", 0);
    P.k = iGetDblOpt(inf, "Pvt.Joint.k", 0);
    D.c = iGetDblOpt(inf, "Drw.Joint.c", 0);
    D.k = iGetDblOpt(inf, "Drw.Joint.k", 0);
    return true;
}

bool newTires(tInfos *inf, tTrailerModel &tr)
{
    bool ok = true;
    // The loop goes on after a fault so that one run reports the missing entries of all wheels.
    for (int i = 0; i < wheelCount(tr); i++) {
        const std::string key = "Tire." + std::to_string(i);
        const std::string name = orEmpty(iGetStrOpt(inf, key.c_str(), ""));
        if (name.empty()) {
            LogErrF(EC_Init, "Trailer: No key '%s' or empty entry", key.c_str());
            ok = false;
            continue;
        }
        const std::string path = PathJoin(4, orEmpty(SimCore.AppDir), orEmpty(SimCore.DataDir), "Tire", name.c_str());
        const int side = i % 2 == 0 ? 1 : -1;
        if (Tire_New(&tr.Tire[i], path.c_str(), tireNo(tr, i), side, 0) != 0)
            ok = false;
        // A twin tire comes from the same data file as its partner and lives Trailer_nWheelMax
        // slots further on; the last argument tells the two apart.
        if (trailer_HasTwinTires(&tr, i) &&
            Tire_New(&tr.Tire[i + Trailer_nWheelMax], path.c_str(), tireNo(tr, i), side, 1) != 0)
            ok = false;
    }
    return ok;
}

// Track widths, the wheel modules' design positions and the bodies' copies for the equations.
void geometry(tInfos *inf, tTrailerModel &tr)
{
    double def[3];
    for (int k = 0; k < 3; k++)
        def[k] = tr.Body.pos[k] + tr.RefPointInputSystem[k];
    vec3Opt(inf, "Virtual.Frc.pos", def, tr.VirtualFrcPos);
    shift(tr.VirtualFrcPos, tr.RefPointInputSystem);
    double sum = 0;
    for (int a = 0; a < tr.nAxle; a++) {
        tSuspAxle *x = tr.pAxle[a];
        x->TrackWidth = distance(x->ModLeft.WCBdy.pos, x->ModRight.WCBdy.pos);
        // A zero track width gets an inverse of 1, so nothing divides by zero.
        x->TrackWidthInv = x->TrackWidth != 0 ? 1 / x->TrackWidth : 1;
        sum += x->TrackWidth;
    }
    // The trailer's track width is the mean over its axles: 2.0 and 2.1 give 2.05.
    tr.TrackWidth = tr.nAxle > 0 ? sum / tr.nAxle : 0;
    for (int i = 0; i < wheelCount(tr); i++) {
        double *p = tr.pSuspMod[i]->DesignPos;
        copy3(p, tr.pSuspMod[i]->WCBdy.pos);
        if (isDrawbar(tr) && i < 2) // the front axle turns with the turntable, from its joint
            shift(p, tr.Pvt.JointPos);
    }
    copy3(tr.Body_pos_1, tr.Body.pos);
    copy3(tr.TrimLoad_pos_1, tr.TrimLoad.pos);
}

// The cycle moves the body on its dampers explicitly: where their rate on the wheels' travel takes
// more than twice the sprung mass's momentum within a cycle, the body's velocity turns over every
// cycle (a rattle at half the cycle's rate) or runs away.
bool sprungMassCarried(tInfos *inf, const tTrailerModel &tr)
{
    const double h = SimCore.DeltaT;
    double rate = 0;
    // The least mass follows from the wheel modules' dampers and the cycle time. ConBdy1 must be
    // complete, so bodies() runs first; a mass equal to the limit is refused too.
    const double sprung = tr.ConBdy1.mass, least = SuspMod_LeastSprungMass(tr.pSuspMod, wheelCount(tr), h, &rate);
    if (sprung > least)
        return true;
    char need[300];
    // The message names a limit for 'Body.mass', not for the whole sprung mass, so the other
    // sprung parts are taken off. With a limit of 500 kg and 400 kg sprung, 300 of them the
    // body's, the body must be heavier than 500 - 100 = 400 kg.
    snprintf(need, sizeof need,
             "must be more than %.3g kg: on the dampers' %.4g N s/m on the wheels' travel a sprung mass of %.3g kg "
             "turns its motion over every cycle of %g s",
             least - (sprung - tr.Body.mass), rate, sprung, h);
    iLogBadValue(inf, "Body.mass", nullptr, need);
    return false;
}

void bodies(tTrailer &pub, tTrailerModel &tr, const char *mountFrame)
{
    // Three sums build on one another, so their order matters: the sprung body with trim loads,
    // turntable and drawbar; ConBdy1 with the test run's loads added; GenBdy1 with the wheel
    // carriers added. A body of 1000 kg, 100 kg of trim, 400 kg of load and four carriers of 50 kg
    // give 1100, 1500 and 1700 kg.
    Bdy_Copy(&tr.SprungBdy, &tr.Body);
    Bdy_Add(&tr.SprungBdy, &tr.TrimLoad);
    if (isDrawbar(tr)) {
        Bdy_Add(&tr.SprungBdy, &tr.Pvt.Bdy);
        Bdy_Add(&tr.SprungBdy, &tr.Drw.Bdy);
    }
    Bdy_Copy(&tr.ConBdy1, &tr.SprungBdy);
    Bdy_Add(&tr.ConBdy1, &tr.TrailerLoad);
    Bdy_Copy(&tr.GenBdy1, &tr.ConBdy1);
    for (int i = 0; i < wheelCount(tr); i++)
        Bdy_Add(&tr.GenBdy1, &tr.pSuspMod[i]->WCBdy);
    const double zero[3] = {0, 0, 0};
    BdySensor_Init(&tr.ConSensor, tr.ConBdy1.pos, zero, "", mountFrame);
    BdySensor_SelectSignals(&tr.ConSensor, 259);
    BdySensor_Init(&tr.GenSensor, tr.GenBdy1.pos, zero, "", mountFrame);
    BdySensor_SelectSignals(&tr.GenSensor, 259);
    // The total includes loads and wheel carriers. readHitchRates() takes it as the front mass for
    // trailer 2.
    pub.TotalMass = tr.GenBdy1.mass;
    bodiesInvalidate(tr);
    const tSuspMod *const *m = tr.pSuspMod;
    // The mean of the left and the right distance between wheels 0 and 2 and wheels 1 and 3. With
    // a single axle it is 0 and the third and fourth modules are not read.
    tr.WheelBase = tr.nAxle > 1
                       ? 0.5 * (distance(m[0]->WCBdy.pos, m[2]->WCBdy.pos) + distance(m[1]->WCBdy.pos, m[3]->WCBdy.pos))
                       : 0;
    const double gx = tr.GenBdy1.pos[0];
    // Distances along x from the overall mass centre, without sign.
    tr.xFront_Gen = std::fabs(0.5 * (m[0]->WCBdy.pos[0] + m[1]->WCBdy.pos[0]) - gx);
    tr.xRear_Gen = tr.nAxle > 1 ? std::fabs(0.5 * (m[2]->WCBdy.pos[0] + m[3]->WCBdy.pos[0]) - gx) : 0;
}

// The hitch's x in Fr1 (a drawbar trailer's hitch point lies beyond both joints).
double hitchX(const tTrailerModel &tr)
{
    // Valid only once Hitch.pos has been shifted to its joint. With the turntable joint at 5, the
    // drawbar joint 1 further and the hitch 2 beyond that, the result is 8.
    return tr.Hitch.pos[0] + (isDrawbar(tr) ? tr.Pvt.JointPos[0] + tr.Drw.JointPos[0] : 0.0);
}

void outerDimensions(tInfos *inf, tTrailerModel &tr)
{
    // Defaults for a data set that gives no dimensions. The length takes the body to be centred
    // between the ends and stops 1 short: a hitch at x 8 and a body at x 3 give 2 * 5 - 1 = 9.
    // Lower bounds keep length and height positive.
    double L = std::fmax(0.7, 2 * (hitchX(tr) - tr.Body.pos[0]) - 1);
    const double W = tr.TrackWidth + 0.2;
    double H = 2 * tr.Body.pos[2];
    if (H < 0.5)
        H = 0.5;
    const double def[3] = {L, W, H};
    vec3Opt(inf, "BasicDim.Length", def, tr.OuterDim);
}

// Contact geometry of every wheel slot before the first tire step: the contact point one radius
// below the wheel centre, the road normal up.
void contactGeometry(tTrailerModel &tr)
{
    // The trailer's x axis crossed with the wheel's y axis points up, so the contact point lies at
    // -r along it. On a level trailer with straight wheels that is (0, 0, -r) from the wheel
    // centre. Slots without a tire take a radius of 0.3.
    const double a[3] = {tr.Fr1.Tr2Fr0[0][0], tr.Fr1.Tr2Fr0[1][0], tr.Fr1.Tr2Fr0[2][0]};
    for (int i = 0; i < Trailer_nWheelMax; i++) {
        tSuspMod *m = tr.pSuspMod[i];
        const tTireHead *h = headOf(tr, i);
        const double r = h != nullptr ? h->KinRollRadius : 0.3;
        const double b[3] = {m->Tr2Fr0[0][1], m->Tr2Fr0[1][1], m->Tr2Fr0[2][1]};
        double axb[3];
        cross(a, b, axb);
        for (tSuspTireCP *cp : {&m->TireCP, &m->TwinTireCP}) {
            cp->Z_W_0[0] = cp->Z_W_0[1] = 0;
            cp->Z_W_0[2] = 1;
            cp->rLoaded = r;
            for (int k = 0; k < 3; k++)
                cp->CP_0[k] = -r * axb[k];
            // Without a twin tire the loop stops after the first contact record and leaves the
            // twin's untouched.
            if (!trailer_HasTwinTires(&tr, i))
                break;
        }
    }
}

bool newAero(tInfos *inf, tTrailerModel &tr)
{
    const double zero[3] = {0, 0, 0};
    vec3Opt(inf, "Aero.Marker.pos", zero, tr.AeroMarker_pos);
    shift(tr.AeroMarker_pos, tr.RefPointInputSystem);
    int n = 0;
    double *skin = iEntryExists(inf, "Vehicle.OuterSkin") ? InfoGetTable(inf, "Vehicle.OuterSkin", 1, &n) : nullptr;
    // The reference length runs from the marker to the rear of the given outer skin; without six
    // valid numbers it is 2 for each axle, so 4 for two axles.
    tr.Aero.lReference = skin != nullptr && n == 6 ? tr.AeroMarker_pos[0] - skin[0] : 2.0 * tr.nAxle;
    free(skin);
    copy3(tr.Aero.Marker_1, tr.AeroMarker_pos);
    return Aero_New(inf, &tr.Aero, tr.Index == 0 ? 4 : 5) == 0;
}

// What the trailer adds to the length of the train behind the car's hitch.
void towedLength(const tTrailer &pub, const tTrailerModel &tr)
{
    // Each trailer adds the stretch from its own hitch to the next one; the last adds the way to
    // its rear wheels and at least 0.5 of overhang. A hitch at x 8, a rear wheel at 1 and an
    // overhang of 2 add 9.
    const bool lastOfTwo = tr.Index == 0 && trailerCount() == 2;
    const double ref = lastOfTwo ? tr.Hitch2.pos[0] : tr.pSuspMod[tr.nAxle > 1 ? 2 : 0]->DesignPos[0];
    Vehicle.Cfg.TrailerLength += hitchX(tr) - ref;
    if (!lastOfTwo)
        Vehicle.Cfg.TrailerLength += std::fmax(pub.RearOverhang, 0.5);
}

int createTrailer(tInfos *inf, tTrailer &pub, tTrailerModel &tr, int index)
{
    // Failures show in two ways, as errors logged within this scope and as a rise of the parameter
    // reader's error count. A stage can thus read on past a fault, report several at once and give
    // up at the next check.
    const LogErrorScope scope;
    const int paramErrors0 = GetInfoErrorCount();
    const char *mountFrame = index == 0 ? "Trailer_Fr1A" : "Trailer2_Fr1A";

    int version = 0;
    const int ident = Vhcl_CheckFileIdent(inf, index == 0 ? VhclClass_Trailer : VhclClass_Trailer2,
                                          index == 0 ? "Trailer" : "Trailer2", &version);
    if (ident == 1) // also an empty file: which one, and the key that named it
        LogErrF(EC_Init,
                "Old trailer data set, please convert with Dizezer-EVA: file '%s' of the test run's '%s' has "
                "no 'FileIdent'",
                iGetFilename(inf), index == 0 ? "Trailer" : "Trailer2");
    // Checked before the records are cleared, so a file of the wrong kind has changed nothing in
    // them yet.
    if (ident != 0)
        return -1;

    // The old body equations must be released before the record is cleared, since the clearing
    // would wipe what refers to them. Index and arrays are set afterwards for the same reason.
    Trailer_MV_Delete(&tr);
    memset(&tr, 0, sizeof tr);
    memset(&pub, 0, sizeof pub);
    tr.Index = index;
    Trailer_ArraysInit(&tr);
    // A new trailer is coupled: the record was cleared, and a factor of 0 would uncouple it.
    pub.CouplingFactor = 1.0;
    trailer_SimPhase_Set(&pub, SP_Init);

    tr.AxleF_TwinTiresOn = iGetIntOpt(inf, "AxleF.TwinTiresOn", 0);
    tr.AxleR_TwinTiresOn = iGetIntOpt(inf, "AxleR.TwinTiresOn", 0);
    tr.AxleM_TwinTiresOn = iGetIntOpt(inf, "AxleM.TwinTiresOn", 0);
    if (strcmp(orEmpty(iGetStrOpt(inf, "Aero.Kind", "")), "KVTCar") == 0)
        InfoSetStr(inf, "Aero.Kind", "Coeff6x1");
    tr.TrqT2W_withEffRollRadius = iGetIntOpt(SimCore.SimParam, "Vehicle.Tire.TrqT2W_withEffRollRadius", 1);
    // Keys and defaults are matched by position, and Ctrl_Init() receives the values in this same
    // order.
    const char *pidKeys[7] = {"k", "p", "i", "d", "Tol", "LimitLow", "LimitHigh"};
    const double pidDef[7] = {1, 50, 0, 0, 0, -1000, 1000};
    double pid[7];
    for (int k = 0; k < 7; k++)
        pid[k] = iGetDblOpt(inf, (std::string("PowerTrain.GetIdle.") + pidKeys[k]).c_str(), pidDef[k]);
    Ctrl_Init(&tr.IdleCtrl, CtrlKind_PID, 7, pid);

    const char *model = orEmpty(iGetStrOpt(inf, "VehicleModel", "Semi_2Axle"));
    int variant = -1;
    for (int v = 0; v < 5; v++)
        if (strcmp(model, kVariants[v].name) == 0)
            variant = v;
    if (variant < 0) {
        LogErrF(EC_Init, "Unknown trailer model '%s'", model);
        tr.nAxle = 1;
        return -1;
    }
    const Variant &V = kVariants[variant];
    tr.VehicleModel = variant;
    tr.nAxle = V.axles;
    tr.nWheel = 2 * V.axles;
    if (V.build(&tr) != 0)
        return -1;
    tr.MV_Kin_Calc = V.kin;
    tr.MV_Dyn_Calc = V.dyn;
    tr.MV_Fr1_Tr2Fr0_Calc = V.fr1;

    if (BdyFrame_Register(mountFrame, &tr.Fr1) == nullptr)
        return -1;
    setIdentity(tr.Fr1.Tr2Fr0); // registering clears the frame
    // Gravity also has to be set after the registration, which would clear it.
    tr.Fr1.g_1[2] = -Gravity;

    newTires(inf, tr);
    if (scope.failed() || GetInfoErrorCount() != paramErrors0)
        return -1;

    const int paramErrors9 = GetInfoErrorCount();
    const double zero[3] = {0, 0, 0};
    vec3Opt(inf, "RefPointInputSystem", zero, tr.RefPointInputSystem);
    if (iGetBdy(inf, "Body", &tr.Body) < 0)
        return -1;
    // Only the integrator would notice a body without a finite positive mass, cycles later.
    if (!(tr.Body.mass > 0 && std::isfinite(tr.Body.mass))) {
        LogErrF(EC_Init, "Trailer: 'Body.mass' must be finite and greater than 0 (%g), file '%s'", tr.Body.mass,
                iGetFilename(inf));
        return -1;
    }
    // From here on the body's position is measured from the reference point, like the trim loads
    // and joints read below.
    shift(tr.Body.pos, tr.RefPointInputSystem);
    Bdy_Clear(&tr.TrimLoad);
    Bdy_Clear(&tr.TrailerLoad);
    for (tBdy &l : tr.Load)
        Bdy_Clear(&l);
    readLoads(inf, pub, tr);
    if (isDrawbar(tr) && !readJoints(inf, tr))
        return -1;
    for (int i = 0; i < wheelCount(tr); i++)
        SuspMod_Misc_New(inf, tr.pSuspMod[i], &tr.Tire[i], &tr.Tire[i + Trailer_nWheelMax],
                         trailer_HasTwinTires(&tr, i), tr.RefPointInputSystem);
    if (tr.nAxle == 3) {
        const double xm = tr.AxleM.ModLeft.WCBdy.pos[0];
        // Only the left wheel carriers are compared, and x grows towards the front. A middle axle
        // level with one of the others is accepted; an error logged here ends the creation at the
        // check below.
        if (xm > tr.AxleF.ModLeft.WCBdy.pos[0] || xm < tr.AxleR.ModLeft.WCBdy.pos[0])
            LogErrF(EC_Init, "The position of middle Wheel-Carrier must be between Front and Rear Wheel-Carrier");
    }
    if (GetInfoErrorCount() != paramErrors9 || scope.failed())
        return -1;
    geometry(inf, tr);

    const int paramErrors16 = GetInfoErrorCount();
    if (Trailer_Susp_New(inf, &tr) < 0 || GetInfoErrorCount() != paramErrors16)
        return -1;
    // The masses summed here are needed by the check that follows and by the hitch rates, so both
    // must come later.
    bodies(pub, tr, mountFrame);
    if (!sprungMassCarried(inf, tr))
        return -1;
    tr.Hitch.ArtAngle_max = iGetDblOpt(inf, "ArticulationAngle_max", 70) * DegToRad;
    if (!readHitchKind(inf, tr))
        return -1;
    if (!vec3Req(inf, "Hitch.pos", tr.Hitch.pos))
        return -1;
    shift(tr.Hitch.pos, tr.RefPointInputSystem);
    if (isDrawbar(tr)) { // on the drawbar, from its joint
        shift(tr.Hitch.pos, tr.Pvt.JointPos);
        shift(tr.Hitch.pos, tr.Drw.JointPos);
        // Measured from the drawbar's joint, any height other than exactly 0 is dropped with a
        // warning. FrcPos is copied afterwards and so gets the corrected point.
        if (tr.Hitch.pos[2] != 0) {
            LogWarnF(EC_Init, "Drawbar-Trailer: Hitch-Position z is outside drawbar");
            tr.Hitch.pos[2] = 0;
        }
    }
    copy3(tr.Hitch.FrcPos, tr.Hitch.pos);
    vec3Opt(inf, "Hitch2.pos", zero, tr.Hitch2.pos);
    shift(tr.Hitch2.pos, tr.RefPointInputSystem);
    copy3(tr.Hitch2.FrcPos, tr.Hitch2.pos);
    if (!readHitchRates(inf, tr) || !readHitchKindParams(inf, tr))
        return -1;
    outerDimensions(inf, tr);

    // The loop runs over the twin slots as well; slots without an instance are passed over.
    for (tTire &t : tr.Tire)
        if (t.Inst != nullptr && Tire_SoftNew_Head(static_cast<tTireHead *>(t.Inst)) < 0)
            return -1;
    Vehicle_GetIdle_GetParam(SimCore.SimParam, &tr.Idle);
    // The kinematics run once before the contact geometry, which builds on the frames of trailer
    // and wheels.
    tr.MV_Kin_Calc(&tr);
    contactGeometry(tr);
    if (!newAero(inf, tr))
        return -1;
    if (AppStartInfo.CarTrace) {
        Trailer_Comments(&tr, "Model parameters loaded");
        Trailer_Print(&tr, "Model parameters loaded");
    }
    // This call sets the rear overhang that towedLength() adds. The length is a running sum over
    // the trailers, so it is added after the last step that can fail, and a failed creation leaves
    // it alone.
    Trailer_CreateAnimMsg(inf, &pub, &tr);
    towedLength(pub, tr);
    trailer_DeclQuants(&pub, &tr, quantPrefix(tr));
    return 0;
}

} // namespace

extern "C" {

int trailer_New(tInfos *inf, tTrailer *pub, tTrailerModel *tr, int index)
{
    // Bad arguments return before anything is touched, without the deletion below.
    if (inf == nullptr || pub == nullptr || tr == nullptr || index < 0 || index > 1)
        return -1;
    if (createTrailer(inf, *pub, *tr, index) == 0)
        return 0;
    // createTrailer() can return from any stage without tidying up, because the deletion is done
    // here for all of them.
    trailer_Delete(pub, tr);
    return -1;
}

} // extern "C"
