// DManKinds.cpp — the lateral and longitudinal tasks of a maneuver: reading "LatDyn" and "LongDyn"
// with their defaults, and the open-loop kinds that need no driver model: the steering step, the
// sine, and the pedal and gear profiles of "Manual". The driver-model kinds are read and kept for
// the driver interface.
#include "DrivManPriv.h"

#include "ExtInp.h"
#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "Vehicle.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace dman;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The first word found at a number's place that is no finite number, until the reader of the key
// reports it (maneuvers are read on the start thread).
thread_local std::string noNumber;
// Set by wordDbl and wordInt through noteNoNumber and cleared by reportNoNumber, so a bad word
// survives from the read of a key to its report.
thread_local bool haveNoNumber = false;

// Keeps the first bad word only. Later ones are dropped until reportNoNumber clears the flag, so
// one key gives one message that names its first bad word.
void noteNoNumber(const std::string &word)
{
    if (!haveNoNumber)
        noNumber = word;
    haveNoNumber = true;
}

// Step values from words[first..]: A, t0, dt, "abs"/"offset", smooth.
void stepRead(tDManStep &s, const std::vector<std::string> &w, size_t first, double scale)
{
    // Start from a cleared step, since the words may be fewer than the fields and nothing of an
    // earlier read may remain.
    s = tDManStep{};
    s.Active = 1;
    s.A = wordDbl(w, first, 0) * scale;
    s.t0 = wordDbl(w, first + 1, 0);
    // A negative duration counts as 0, which keeps t1 from lying before t0.
    s.dt = std::max(0.0, wordDbl(w, first + 2, 0));
    // Only the exact word "offset" makes the value relative; a missing word or another one leaves
    // it absolute.
    s.Offset = first + 3 < w.size() && w[first + 3] == "offset";
    s.Smooth = wordInt(w, first + 4, 0) != 0;
    s.t1 = s.t0 + s.dt;
    // The inverse of the duration serves as the slope factor of a linear step. A smooth step takes
    // half of it as the frequency of a cosine: with dt = 2 s, f is 0.5 and then 0.25, and
    // 2*pi*0.25*2 = pi is the half period that stepEval runs through.
    s.f = s.dt < SimCore.DeltaT ? 1e10 : 1.0 / s.dt;
    if (s.Smooth)
        s.f *= 0.5;
}

// Fixes the step against the output found when the maneuver starts, so it has to run before
// stepEval. From 0.1 with A = 0.3, an absolute step has delta 0.2 and ends at 0.3; an offset step
// has delta 0.3 and ends at 0.4.
void stepStart(tDManStep &s, double current)
{
    s.s0 = current;
    s.delta = s.Offset ? s.A : s.A - current;
    s.slope = s.delta * s.f;
}

// Value, rate and acceleration of a step at maneuver time t.
void stepEval(const tDManStep &s, double t, double out[3])
{
    // Both phases at rest, before t0 and from t1 on, set the value alone and rely on these zeros.
    out[1] = out[2] = 0;
    if (t < s.t0) {
        out[0] = s.s0;
    } else if (t < s.t1) {
        // The half cosine has zero rate at both ends, so the signal leaves s0 and reaches s0 +
        // delta without a jump in rate. The linear form has a constant rate and jumps in it at t0
        // and t1.
        if (s.Smooth) {
            double w = 2 * kPi * s.f, x = w * (t - s.t0);
            out[0] = s.s0 + s.delta * (1 - cos(x)) / 2;
            out[1] = s.delta / 2 * w * sin(x);
            out[2] = s.delta / 2 * w * w * cos(x);
        } else {
            out[0] = s.s0 + (t - s.t0) * s.slope;
            out[1] = s.slope;
        }
    } else {
        out[0] = s.s0 + s.delta;
    }
}

// Takes the last output, not the measured value, so that an offset or a step continues from what
// the previous maneuver commanded. SteerBy 2 means torque, anything else angle.
double steerOutput(const tDManeuver *m)
{
    return m->SteerBy == 2 ? DrivMan.Steer.Trq : DrivMan.Steer.Ang;
}

// An open-loop steering signal goes to the angle or the torque; the other takes the measured value.
void steerWrite(const tDManeuver *m, const double v[3])
{
    if (m->SteerBy == 2) {
        DrivMan.Steer.Trq = v[0];
        DrivMan.Steer.Ang = Vehicle.Steer.Ang;
    } else {
        DrivMan.Steer.Ang = v[0];
        DrivMan.Steer.AngVel = v[1];
        DrivMan.Steer.AngAcc = v[2];
        DrivMan.Steer.Trq = Vehicle.Steer.Trq;
    }
}

// Words after the kind: amplitude, "freq" or another word for a period, its value, start time,
// number of periods, "offset" or absolute, smooth, phase in degrees, end flag. Smooth is on by
// default. A return of -1 leaves LatKind to the caller unset.
int sinusRead(tDManeuver *m, const std::vector<std::string> &w)
{
    tDManSinus &s = m->Sinus;
    s = tDManSinus{};
    // An angle amplitude is given in degrees and kept in radians; a torque is taken as it stands.
    double scale = m->SteerBy == 2 ? 1.0 : kDeg;
    s.A = wordDbl(w, 1, 0) * scale;
    bool freq = w.size() > 2 && w[2] == "freq";
    double tf = wordDbl(w, 3, 0);
    s.t0 = wordDbl(w, 4, 0);
    s.n = wordDbl(w, 5, 0);
    s.Offset = w.size() > 6 && w[6] == "offset";
    s.Smooth = wordInt(w, 7, 1) != 0;
    s.Phase = wordDbl(w, 8, 0) * kDeg;
    s.End = wordInt(w, 9, 0) != 0;
    if (freq && tf < 0) {
        LogErrF(EC_Init, "DrivMan %d: Frequency has to be >= 0.0", m->Number);
        return -1;
    }
    // A missing value reads as 0 and is therefore refused here for a period, while the test above
    // lets a frequency of 0 pass.
    if (!freq && tf <= 0) {
        LogErrF(EC_Init, "DrivMan %d: Period time must be > 0.0", m->Number);
        return -1;
    }
    // From here on only the period is used: a frequency of 0.5 becomes T = 2 s.
    s.T = freq ? 1.0 / tf : tf;
    if (s.Phase != 0 && s.Smooth)
        LogErrF(EC_Init, "DM%d Sinus: PhaseOffset and Smooth not possible in combination\n", m->Number);
    return 0;
}

// Lays out the phases that DMan_Lat_Sinus_Calc tests in this order: hold until t0, build-up until
// tBuildUp, sine until tMain, fade until tFade, then EndValue. Neighbouring limits may be equal,
// which makes the phase between them empty.
void sinusStart(tDManeuver *m)
{
    tDManSinus &s = m->Sinus;
    s.s0 = steerOutput(m);
    s.Base = s.Offset ? s.s0 : 0.0;
    // The value where the sine stands after n periods is held from then on: n = 1 returns to Base,
    // n = 1.25 stays at Base + A.
    s.EndValue = s.A * sin(2 * kPi * s.n) + s.Base;
    s.tFade = s.t0 + s.n * s.T;
    // Without smoothing, the build-up and the fade are empty and the sine fills all the time from
    // t0 to tFade.
    if (!s.Smooth) {
        s.tBuildUp = s.t0;
        s.tMain = s.tFade;
        return;
    }
    // The build-up replaces the first quarter period and ends at the peak, where the plain sine
    // takes over with the same value and zero rate. With less than a quarter period there is no
    // peak to reach.
    s.tBuildUp = s.n >= 0.25 ? s.t0 + s.T / 4 : s.t0;
    // Such a short signal is one single half cosine from Base to EndValue. Ah is half the way,
    // because the factor 1 - cos(x) in the fade runs from 0 to 2.
    if (s.n < 0.25) {
        s.tMain = s.t0;
        s.Af0 = s.Base;
        s.Ah = s.A * sin(2 * kPi * s.n) / 2;
        return;
    }
    double k = floor(4 * s.n);
    // At an odd quarter the sine is at a peak with zero rate, so the fade can begin there
    // smoothly. For n = 1, k is 4 and q is 3: the sine ends at t0 + 0.75 T at Base - A, and the
    // fade covers the last quarter with Ah = A / 2, back to Base. For n = 1.3, k is 5 and so is q.
    double q = fmod(k, 2) == 1 ? k : k - 1; // the last odd quarter
    s.tMain = s.t0 + s.T * q / 4;
    s.Af0 = s.A * sin(2 * kPi * q / 4) + s.Base;
    s.Ah = (s.A * sin(2 * kPi * s.n) - s.A * sin(2 * kPi * q / 4)) / 2;
}

// "SinusSweep A0 A1 unit f0 f1 t0 n abs|offset shape end".
int sweepRead(tDManeuver *m, const std::vector<std::string> &w)
{
    // Reads into a cleared sweep and derives its duration and slopes once, so that the step
    // function only has to evaluate them. On -1 the derived values are not set.
    tDManSweep &s = m->Sweep;
    s = tDManSweep{};
    double scale = m->SteerBy == 2 ? 1.0 : kDeg;
    s.A0 = wordDbl(w, 1, 0);
    // A missing second amplitude, like a missing second frequency below, repeats the first, which
    // gives a constant course.
    s.A1 = wordDbl(w, 2, s.A0);
    bool freq = w.size() > 3 && w[3] == "freq";
    s.f0 = wordDbl(w, 4, 0);
    s.f1 = wordDbl(w, 5, s.f0);
    s.t0 = wordDbl(w, 6, 0);
    s.n = wordDbl(w, 7, 0);
    s.Offset = w.size() > 8 && w[8] == "offset";
    s.End = wordInt(w, 10, 0) != 0;
    if (w.size() > 9 && w[9] != "lin") {
        if (w[9] == "exp")
            s.Mode = 1;
        else if (w[9] == "cos")
            s.Mode = 2;
        else
            LogErrF(EC_Init, "DrivMan %d: Sinus Mode %s doesn't exist.", m->Number, w[9].c_str());
    }
    if (freq && (s.f0 < 0 || s.f1 < 0)) {
        LogErrF(EC_Init, "DrivMan %d: Frequency has to be >= 0.0", m->Number);
        s.f0 = s.f1 = 1;
        return -1;
    }
    if (!freq && (s.f0 <= 0 || s.f1 <= 0)) {
        LogErrF(EC_Init, "DrivMan %d: Period times has to be > 0.0", m->Number);
        s.f0 = s.f1 = 1;
        return -1;
    }
    // The formulas below all work with frequencies; a period of 2 s becomes 0.5.
    if (!freq) {
        s.f0 = 1 / s.f0;
        s.f1 = 1 / s.f1;
    }
    // Equal frequencies would make the exponential duration 0 / 0. The linear mode gives the same
    // signal for them, so it takes over without a message.
    if (s.Mode == 1 && s.f0 == s.f1) {
        s.Mode = 0;
    } else if (s.Mode == 1 && (s.f0 == 0 || s.f1 == 0)) {
        // An exponential course can neither start from 0 nor reach it, as the logarithm of the
        // ratio would not be finite. Both being 0 is already caught by the case before.
        LogWarnF(EC_Init, "DrivMan %d: Frequency 0.0 changed to 1e-6 because of exponential mode.", m->Number);
        s.f0 = std::max(s.f0, 1e-6);
        s.f1 = std::max(s.f1, 1e-6);
    }
    s.A0 *= scale;
    s.A1 *= scale;
    s.w0 = 2 * kPi * s.f0;
    s.w1 = 2 * kPi * s.f1;
    // The duration in which the phase completes n periods. Linear and cosine courses have the mean
    // frequency (f0 + f1) / 2: from 1 to 3 with n = 4 gives 8 / 4 = 2 s. The exponential course
    // has the mean (f1 - f0) / ln(f1 / f0): from 1 to 2 with n = 1 gives 0.693 s.
    s.P = s.Mode == 1 ? s.n * log(s.f1 / s.f0) / (s.f1 - s.f0) : 2 * s.n / (s.f0 + s.f1);
    s.te = s.t0 + s.P;
    // With n = 0 the duration is 0. The replacement keeps the slopes finite; the window from t0 to
    // te is then empty, so they are not used.
    s.InvP = s.P > 0 ? 1 / s.P : 10000;
    s.dA = (s.A1 - s.A0) * s.InvP;
    s.h = (s.w1 - s.w0) * s.InvP;
    return 0;
}

// Pedal and gear profiles of "Manual".
// false after reporting a word that is no number.
bool profileRead(tInfos *inf, int manNo, const std::string &prefix, const char *name, tDManProfile &p)
{
    // The words are value, start time, duration and "offset". A missing key leaves the profile
    // inactive and counts as success, and longStep then does not touch that output.
    p = tDManProfile{};
    std::vector<std::string> w = splitWords(iGetStrOpt(inf, (prefix + name).c_str(), ""));
    if (w.empty())
        return true;
    p.Active = 1;
    p.Value = wordDbl(w, 0, 0);
    p.t0 = wordDbl(w, 1, 0);
    p.t1 = p.t0 + wordDbl(w, 2, 0);
    p.Offset = w.size() > 3 && w[3] == "offset";
    // Reported here and not by the caller, because each profile has a key of its own and the
    // message has to name the right one.
    return !reportNoNumber(inf, manNo, prefix + name);
}

double ramp(const tDManProfile &p, double t)
{
    // This test comes first so that a duration of 0 never reaches the division below: with t1
    // equal to t0, each time is either past t1 or before t0.
    if (t >= p.t1)
        return p.Target;
    if (t >= p.t0)
        return p.Start + (p.Target - p.Start) * (t - p.t0) / (p.t1 - p.t0);
    return p.Start;
}

// Takes the present pedal position as the start of the ramp; an offset is added to it. The result
// is not limited here.
void pedalStart(tDManProfile &p, double current)
{
    p.Start = current;
    p.Target = p.Value + (p.Offset ? current : 0.0);
}

// Picks how gearStep works. Mode 1 sets gear numbers of kind 1 gearboxes, mode 2 puts the selector
// to 2 and sets a forward gear, mode 3 moves the selector alone.
void gearStart(tDManProfile &g)
{
    int gb = gearBoxKind();
    if (!g.Active) {
        // Without a gear profile, a selector left at 2 goes back to 1 and the gear number to 0, so
        // the gear chosen before this maneuver does not stay commanded.
        if (gb == 2 && DrivMan.SelectorCtrl == 2) {
            DrivMan.SelectorCtrl = 1;
            DrivMan.GearNo = 0;
        }
        return;
    }
    g.Target = g.Value;
    if (gb == 1) {
        g.Mode = 1;
        g.Start = DrivMan.GearNo;
        if (g.Offset)
            g.Target += g.Start;
        // Limits the target to the gears the vehicle has, after the offset is added: from gear 4
        // an offset of 3 gives 7, which becomes 5 with five forward gears.
        g.Target = std::min<double>(std::max<double>(g.Target, -drivMan.nBGears), drivMan.nFGears);
        return;
    }
    g.Mode = 3;
    if (gb == 2) {
        // Position 2 is counted as 1 here, so a maneuver that follows a mode 2 one starts from 1.
        g.Start = DrivMan.SelectorCtrl < -9 ? -9 : std::min(DrivMan.SelectorCtrl, 1);
        if (g.Offset)
            g.Target += g.Start;
        // A target above 1 from position 1 means a forward gear, not a selector position. The ramp
        // then starts from the gear the vehicle is in, and its target is at least 2: an offset of
        // 2 gives 1 + 2 = gear 3.
        if (g.Start == 1 && g.Target > 1) {
            g.Mode = 2;
            g.Start = Vehicle.GearNo;
            g.Target = g.Target < 2 ? 2 : std::min<double>(g.Target, drivMan.nFGears);
            return;
        }
    } else {
        g.Start = std::max(-9, std::min(DrivMan.SelectorCtrl, 1));
        if (g.Offset)
            g.Target += g.Start;
    }
    // What remains is a selector position, limited to -9 to 1.
    g.Target = std::min(std::max(g.Target, -9.0), 1.0);
}

void gearStep(const tDManProfile &g, double t)
{
    if (g.Mode == 1) {
        // True from t0 until just before t1, thus never for a duration of 0.
        DrivMan.Shifting = t >= g.t0 && t < g.t1;
        if (t >= g.t1) {
            DrivMan.GearNo = (int)g.Target;
        } else if (t >= g.t0) {
            double x = (t - g.t0) / (g.t1 - g.t0);
            // The first quarter of the shift holds the old gear, the middle half is neutral, and
            // the last quarter climbs towards the target, cut to whole numbers: with target 4, x =
            // 0.9 gives 4 * 0.15 * 4 = 2.4, so 2. The full target is set at t1.
            DrivMan.GearNo = x < 0.25 ? (int)g.Start : x < 0.75 ? 0 : (int)(4 * (x - 0.75) * g.Target);
        } else {
            DrivMan.GearNo = (int)g.Start;
        }
    } else if (g.Mode == 2) {
        // The selector changes at t0, and the gear number is written only from then on.
        DrivMan.SelectorCtrl = t >= g.t0 ? 2 : 1;
        if (t >= g.t0)
            DrivMan.GearNo = (int)ramp(g, t);
    } else {
        // The cut is towards 0: halfway from 1 to -9 the position is -4.
        DrivMan.SelectorCtrl = (int)ramp(g, t);
    }
}

// PreEnd of the reduced drivers: the band is 1 % of the target. An acceleration target (which
// may be negative or 0) gets the magnitude of it, at least 0.01 m/s^2, so that the test can fire.
void preEndRead(tDManPreEnd &p, int on, double target, bool acceleration)
{
    // Clears Running and tStart too, so that no earlier stay in the band counts.
    p = tDManPreEnd{};
    p.On = on != 0;
    p.KeepTime = 5;
    // A target speed of 20 m/s gets a band of 0.2; an acceleration of -2 gets 0.02, and one of 0.5
    // gets 0.01 instead of 0.005.
    p.Eps = acceleration ? std::max(0.01, std::fabs(0.01 * target)) : 0.01 * target;
}

// "VelExtInput": the replay's speed profile for the reduced longitudinal driver.
void velExtRead(tInfos *inf, tDManeuver *m, const std::string &text, int gb)
{
    m->LongKind = 4;
    m->ExtInpMode = 3;
    int a = 0, b = 0, c = 0, n = 0;
    // The kind word has 11 characters and one separator follows it. The size test keeps the start
    // of the scan within the text or on its terminator.
    if (text.size() > 11)
        n = sscanf(text.c_str() + 12, "%d %d %d", &a, &b, &c);
    m->VelExt.Restart = n >= 1 ? a : 0;
    // The second number is the shift flag for gearbox kind 1, the third for kind 2, which needs
    // all three. "VelExtInput 1 0 1" restarts the profile and gives the driver the shifting only
    // with kind 2.
    m->ShiftByDriver = gb == 1 ? (n >= 2 ? b : 0) : gb == 2 && n == 3 ? c : 0;
    m->VelExt.tSwitchGear = iGetDblOpt(inf, "Driver.DecShift.tSwitchGear", 0.01);
    shiftLimits(inf, 418.87902, m->VelExt.nShift);
    // The replayed speed is fetched through this function, which also notices when the profile has
    // run out.
    m->VelExt.VelFunc = DMan_Driver_VelCalc;
}

// The words a kind of the key (LatDyn, LongDyn) reads, its own word included: words behind them
// would be dropped without a word ("Step 0 1 2 3 ..." read as a step of its first five).
bool tooManyWords(tInfos *inf, const tDManeuver *m, const std::string &prefix, const char *name,
                  const std::vector<std::string> &w, size_t reads, const char *kind)
{
    // Fewer words are fine, as the readers fall back to defaults for them.
    if (w.size() <= reads)
        return false;
    // The first surplus word is w[reads], as the kind word has index 0. It is cut to 40 characters
    // to keep the line readable.
    LogErrF(EC_Init, "Man %d: key '%s%s' holds %zu words, of which '%s' reads %zu: '%.40s' and after, file '%s'",
            m->Number, prefix.c_str(), name, w.size(), kind, reads, w[reads].c_str(), iGetFilename(inf));
    return true;
}

// A kind of the key and the words it reads; word: the kind word stands alone ("Step 1"), else it
// begins the text ("Driver0").
struct KindWords {
    const char *kind;
    size_t reads;
    bool word;
};

// tooManyWords for the first of kinds that the text is of; false for none.
template <size_t N>
bool kindTooManyWords(tInfos *inf, const tDManeuver *m, const std::string &prefix, const char *name,
                      const std::string &text, const std::vector<std::string> &w, const KindWords (&kinds)[N])
{
    for (const KindWords &k : kinds)
        if (k.word ? startsWithWord(text, k.kind) : startsWith(text, k.kind))
            return tooManyWords(inf, m, prefix, name, w, k.reads, k.kind);
    return false;
}

// Returns 0 for a kind that was read. With -1, known tells a kind whose values failed (true) from
// a text that gives no usable kind here (false).
int longRead(tInfos *inf, tDManeuver *m, const std::string &prefix, const std::string &text, bool &known)
{
    int gb = gearBoxKind();
    std::vector<std::string> w = splitWords(text);
    known = true;
    if (startsWith(text, "Driver") || startsWith(text, "UserDriver")) {
        m->LongKind = 1;
        // The -1 stays when no speed word follows, which marks that the maneuver sets no driving
        // speed of its own.
        m->DriveSpeed = -1;
        size_t first = 0;
        if (startsWith(text, "User")) {
            m->UserDriver = 1;
            DrivMan.UserDriverOn = 1;
        }
        // Skips the "User" in front, so both kinds are scanned with the same pattern.
        const char *from = strstr(text.c_str(), "Driver");
        int a, b;
        // Two numbers right after the kind are the shift flags, the first for gearbox kind 1, the
        // second for kind 2. In "Driver 1 0 50" the speed is therefore word 3; in "Driver 50" only
        // one number is found and the speed is word 1.
        if (sscanf(from, "Driver %d %d", &a, &b) == 2) {
            m->ShiftByDriver = gb == 1 ? a : gb == 2 ? b : 0;
            first = 3;
        } else {
            m->ShiftByDriver = gb == 1;
            first = 1;
        }
        if (w.size() > first)
            m->DriveSpeed = wordDbl(w, first, 0) * kKmh;
        return 0;
    }
    // An empty text is a speed target too: 20 m/s, no PreEnd, and the shortest time. A speed that
    // is given is in km/h and not below 0, while an acceleration keeps its sign.
    if (text.empty() || startsWith(text, "VelTarget") || startsWith(text, "AccTarget")) {
        bool vel = !startsWith(text, "AccTarget");
        m->LongKind = vel ? 2 : 3;
        m->LongValue = vel ? (w.size() > 1 ? std::max(0.0, wordDbl(w, 1, 0) * kKmh) : 20.0) : wordDbl(w, 1, 0);
        // The lower bound keeps the time above 0 even when the word is missing or negative.
        m->LongTime = std::max(0.001, wordDbl(w, 2, 0));
        preEndRead(m->LongPreEnd, wordInt(w, 3, 0), m->LongValue, !vel);
        m->ShiftByDriver = gb == 1;
        return 0;
    }
    if (startsWith(text, "VelExtInput")) {
        if (!ExtInp_File_ChannelExist(ExtInpCh_Velocity)) {
            LogErrF(EC_Init, "Man %d: Velocity profile not configured", m->Number);
        } else if (ExtInp_File_RefCh != ExtInpCh_Time) {
            LogErrF(EC_Init, "Man %d: Velocity profile only supported with time as reference channel", m->Number);
        } else {
            velExtRead(inf, m, text, gb);
            return 0;
        }
        // The kind word was recognised, but without a usable speed channel over time it is treated
        // like an unknown kind.
        known = false;
        return -1;
    }
    if (startsWith(text, "Stop")) {
        m->LongKind = 5;
        // A missing deceleration reads as 0 and becomes 0.01, so the kept value is never 0.
        m->StopDecel = wordDbl(w, 1, 0);
        if (m->StopDecel == 0)
            m->StopDecel = 0.01;
        m->StopDist = wordDbl(w, 2, 0);
        m->ShiftByDriver = gb == 1;
        return 0;
    }
    if (startsWith(text, "Backward")) {
        m->LongKind = 6;
        m->BackAcc = wordDbl(w, 1, 0);
        m->BackSpeed = wordDbl(w, 2, 0) * kKmh;
        m->ShiftByDriver = gb == 1;
        return 0;
    }
    if (startsWithWord(text, "Manual")) {
        m->LongKind = 7;
        bool ok = profileRead(inf, m->Number, prefix, "Gas", m->Gas);
        // The read stands before "&& ok" so that it runs even after a failure; each key with a bad
        // word then gets its own message.
        ok = profileRead(inf, m->Number, prefix, "Brake", m->Brake) && ok;
        if (isMotorcycle())
            ok = profileRead(inf, m->Number, prefix, "BrakeLever", m->BrakeLever) && ok;
        ok = profileRead(inf, m->Number, prefix, "BrakePark", m->BrakePark) && ok;
        ok = profileRead(inf, m->Number, prefix, "Clutch", m->Clutch) && ok;
        ok = profileRead(inf, m->Number, prefix, "Gear", m->Gear) && ok;
        return ok ? 0 : -1;
    }
    // Needs a blank or control character behind the word, so "VelControl" alone or a longer word
    // is not this kind. The cast keeps bytes above 127 from comparing as negative.
    if (startsWith(text, "VelControl") && text.size() > 10 && (unsigned char)text[10] <= ' ') {
        m->LongKind = 8;
        velCtrlRead(inf, m, prefix, text);
        return 0;
    }
    known = false;
    return -1;
}

} // namespace

namespace dman {

// Splits at blanks and tabs only. Runs of them, also at the ends, give no empty words, and an
// empty text gives an empty list.
std::vector<std::string> splitWords(std::string_view s)
{
    std::vector<std::string> w;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            i++;
        size_t b = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t')
            i++;
        if (i > b)
            w.emplace_back(s.substr(b, i - b));
    }
    return w;
}

// Accepts a word that begins with a number, so "3abc" gives 3. On failure v is left untouched.
// Infinite and NaN results pass here; wordDbl rejects them.
bool toDouble(const std::string &w, double &v)
{
    char *end = nullptr;
    errno = 0;
    double x = strtod(w.c_str(), &end);
    if (end == w.c_str())
        return false;
    v = x;
    return true;
}

// A missing word gives the default silently. A word that is no finite number gives the default as
// well but is noted, so the caller of a reading function has to ask reportNoNumber afterwards.
double wordDbl(const std::vector<std::string> &w, size_t i, double def)
{
    double v;
    if (i >= w.size())
        return def;
    if (toDouble(w[i], v) && std::isfinite(v))
        return v;
    noteNoNumber(w[i]);
    return def;
}

int wordInt(const std::vector<std::string> &w, size_t i, int def)
{
    int v;
    if (i >= w.size())
        return def;
    if (toInt(w[i], v))
        return v;
    noteNoNumber(w[i]);
    return def;
}

// Returns true when a bad word was pending, which the callers turn into a failed read.
bool reportNoNumber(tInfos *inf, int manNo, const std::string &key)
{
    if (!haveNoNumber)
        return false;
    // Cleared before the message so that the word is not reported again under the next key.
    haveNoNumber = false;
    // Key and reason first: a word of a hundred million digits would push them out of the line.
    const bool cut = noNumber.size() > 64;
    LogErrF(EC_Init, "Man %d: key '%s' holds a word that is not a number: '%.64s'%s, file '%s'", manNo, key.c_str(),
            noNumber.c_str(), cut ? ("... (" + std::to_string(noNumber.size()) + " characters)").c_str() : "",
            iGetFilename(inf));
    return true;
}

// Reads the leading decimal digits, so "1.7" gives 1. On failure v is left untouched.
bool toInt(const std::string &w, int &v)
{
    char *end = nullptr;
    long x = strtol(w.c_str(), &end, 10);
    if (end == w.c_str())
        return false;
    // Limited while still a long, which can be wider than int, so that the cast cannot change the
    // value.
    v = (int)std::max<long>(std::min<long>(x, 1L << 30), -(1L << 30));
    return true;
}

// Fills rows 1 to 42 by gear with the upper limit in column 0 and the lower one in column 1; row 0
// stays 0. Without inf or without the key, all gears get the defaults.
void shiftLimits(tInfos *inf, double upDefault, double table[43][2])
{
    int rows = 0;
    double *limits = inf != nullptr ? iGetTableOpt2(inf, "Driver.DecShift.nEngine.Limits", nullptr, 2, &rows) : nullptr;
    table[0][0] = table[0][1] = 0;
    for (int g = 1; g <= 42; g++) {
        double down = 157.0796325, up = upDefault;
        if (limits != nullptr && rows > 0) {
            // The table is stored column after column, lower limits first, and its last row serves
            // all higher gears. With 3 rows, gear 5 uses r = 2, so limits[2] and limits[5].
            int r = std::min(g, rows) - 1;
            down = limits[r] * kRpm;
            up = limits[rows + r] * kRpm;
        }
        table[g][0] = up;
        table[g][1] = down;
    }
    // The table belongs to this function after the read; free accepts the null pointer of the
    // default case.
    free(limits);
}

bool isMotorcycle()
{
    return SimCore.VhclClass == VhclClass_MCycle;
}

// Kind 1 is operated with clutch and gear number. Kind 2 has a selector whose position 2 takes a
// gear number as well, and the other kinds are operated by the selector alone.
int gearBoxKind()
{
    return Vehicle.Cfg.GBKind;
}

// Sets LatKind and the values of that kind; latStart and latStep later choose by LatKind. A false
// known marks a text that is none of the kinds, while -1 with known true marks one whose words
// were refused.
int latDynRead(tInfos *inf, tDManeuver *m, const std::string &prefix, const std::string &text, bool &known)
{
    std::vector<std::string> w = splitWords(text);
    known = true;
    static const KindWords kinds[] = {{"Driver", 2, false},     {"AccTarget", 4, false}, {"Step", 6, true},
                                      {"SinusSweep", 11, true}, {"Sinus", 10, true},     {"SteerControl", 3, true}};
    if (kindTooManyWords(inf, m, prefix, "LatDyn", text, w, kinds))
        return -1;
    if (startsWith(text, "Driver")) {
        m->LatKind = 1; // the steering needs the driver model; the lane offset is the list's own
        m->LaneOffset = wordDbl(w, 1, 0);
        return 0;
    }
    if (startsWith(text, "AccTarget")) {
        m->LatKind = 2; // the reduced lateral driver steers
        m->LatAcc = wordDbl(w, 1, 0);
        m->LatTime = std::max(0.001, wordDbl(w, 2, 0));
        preEndRead(m->LatPreEnd, wordInt(w, 3, 0), m->LatAcc, true);
        return 0;
    }
    if (startsWithWord(text, "Step")) {
        m->LatKind = 3;
        stepRead(m->Step, w, 1, m->SteerBy == 2 ? 1.0 : kDeg);
        // Reported before the Rider key is read, since a word still pending would otherwise be
        // blamed on that key.
        if (reportNoNumber(inf, m->Number, prefix + "LatDyn"))
            return -1;
        std::vector<std::string> r = splitWords(iGetStrOpt(inf, (prefix + "Rider").c_str(), ""));
        // The first word of the Rider key is skipped like the kind word of the step, and its
        // amplitude is always an angle.
        if (!r.empty())
            stepRead(m->RiderStep, r, 1, kDeg);
        return reportNoNumber(inf, m->Number, prefix + "Rider") ? -1 : 0;
    }
    if (startsWithWord(text, "SinusSweep")) {
        if (sweepRead(m, w) < 0)
            return -1;
        // Set only after a successful read, so a refused sweep does not become the active kind.
        m->LatKind = 5;
        return 0;
    }
    if (startsWithWord(text, "Sinus")) {
        if (sinusRead(m, w) < 0)
            return -1;
        m->LatKind = 4;
        return 0;
    }
    if (startsWithWord(text, "SteerControl")) {
        int rc = cctrlRead(m, w);
        // Only a positive result activates the kind; 0 leaves LatKind as it was and still counts
        // as read.
        if (rc > 0)
            m->LatKind = 6;
        return rc < 0 ? -1 : 0;
    }
    known = false;
    return -1;
}

int longDynRead(tInfos *inf, tDManeuver *m, const std::string &prefix, const std::string &text, bool &known)
{
    known = true;
    const std::vector<std::string> w = splitWords(text);
    if (startsWith(text, "Driver") || startsWith(text, "UserDriver")) {
        // Its two shift flags come as a pair; the speed follows them, or the kind word alone.
        int a, b;
        // Must agree with the scan in longRead, which decides by the same pattern where the speed
        // stands: four words with the flags, two without.
        const bool flags = sscanf(strstr(text.c_str(), "Driver"), "Driver %d %d", &a, &b) == 2;
        if (tooManyWords(inf, m, prefix, "LongDyn", w, flags ? 4 : 2,
                         startsWith(text, "User") ? "UserDriver" : "Driver"))
            return -1;
        return longRead(inf, m, prefix, text, known);
    }
    // VelControl takes a word behind its six numbers that changes nothing.
    static const KindWords kinds[] = {{"VelTarget", 4, false}, {"AccTarget", 4, false}, {"VelExtInput", 4, false},
                                      {"Stop", 3, false},      {"Backward", 3, false},  {"Manual", 1, true},
                                      {"VelControl", 8, true}};
    if (kindTooManyWords(inf, m, prefix, "LongDyn", text, w, kinds))
        return -1;
    return longRead(inf, m, prefix, text, known);
}

// Captures the present steering output as start or base value, so it has to run before the first
// latStep of the maneuver and before anything new is written. Kinds 1 and 2 are started by
// driverStart.
void latStart(tDManeuver *m)
{
    if (m->LatKind == 3) {
        stepStart(m->Step, steerOutput(m));
        if (m->RiderStep.Active)
            stepStart(m->RiderStep, DrivMan.Rider.RollAng);
    } else if (m->LatKind == 4) {
        sinusStart(m);
    } else if (m->LatKind == 5) {
        m->Sweep.Base = m->Sweep.Offset ? steerOutput(m) : 0.0;
    } else if (m->LatKind == 6) {
        cctrlStart(m, steerOutput(m));
    }
}

void latStep(tDManeuver *m, double dt, bool operatorClear, bool inDrive)
{
    // Placed before the return below, so the time within the band goes on counting while the
    // operator works.
    if (m->LatKind == 2 && DrivMan.DriverModelOn) // after the reduced driver's step
        preEndStep(m, m->LatPreEnd, Vehicle.PoI_a_1[1], m->LatAcc, dt);
    // While the operator works, the open-loop kinds write nothing and the steering outputs stay
    // untouched.
    if (!operatorClear)
        return;
    if (m->LatKind == 3) {
        double v[3];
        stepEval(m->Step, m->ManTime, v);
        steerWrite(m, v);
        if (m->RiderStep.Active) {
            // Reuses v, whose steering values have already been written above.
            stepEval(m->RiderStep, m->ManTime, v);
            DrivMan.Rider.RollAng = v[0];
            DrivMan.Rider.RollVel = v[1];
        }
    } else if (m->LatKind == 4) {
        DMan_Lat_Sinus_Calc(m, dt);
    } else if (m->LatKind == 5) {
        DMan_Lat_SinusSweep_Calc(m, dt);
    } else if (m->LatKind == 6 && inDrive) {
        DMan_Lat_CCtrl_Calc(m, dt);
    }
}

// Ends the maneuver once the measured value has stayed within Eps of the target for KeepTime. With
// 5 s, entering the band at 10 s ends it at 15 s; leaving it at 13 s makes the count start anew on
// the next entry.
bool preEndStep(tDManeuver *m, tDManPreEnd &p, double measured, double target, double dt)
{
    if (!p.On)
        return false;
    // Written as a negated "less than" so that a measured NaN counts as outside the band.
    if (!(std::fabs(measured - target) < p.Eps)) {
        p.Running = 0;
        return false;
    }
    if (!p.Running) {
        p.Running = 1;
        p.tStart = m->ManTime;
    }
    if (m->ManTime - p.tStart < p.KeepTime)
        return false;
    // A limit one step in the past is already exceeded at the current maneuver time.
    m->TimeLimit = m->ManTime - dt;
    return true;
}

// Takes the present outputs as ramp starts, before longStep overwrites them. The inactive profiles
// are prepared as well, which has no effect because longStep skips them.
void longStart(tDManeuver *m)
{
    if (m->LongKind == 7) {
        pedalStart(m->Gas, DrivMan.Gas);
        pedalStart(m->Brake, DrivMan.Brake);
        pedalStart(m->BrakeLever, DrivMan.BrakeLever);
        pedalStart(m->BrakePark, DrivMan.BrakePark);
        // Only gearbox kind 1 has a clutch to operate, so for other kinds a clutch profile is
        // switched off although it was read.
        if (gearBoxKind() != 1)
            m->Clutch.Active = 0;
        pedalStart(m->Clutch, DrivMan.Clutch);
        gearStart(m->Gear);
    } else if (m->LongKind == 8) {
        DMan_Long_VelCtrl_CalcStart(m);
    }
}

void longStep(tDManeuver *m, double dt, bool operatorClear, bool inDrive)
{
    if (m->LongKind == 7 && operatorClear) {
        double t = m->ManTime;
        // Pairs each profile with a reference to its output, so the loop writes straight into
        // DrivMan.
        struct {
            const tDManProfile &p;
            double &out;
        } pedals[] = {{m->Gas, DrivMan.Gas},
                      {m->Brake, DrivMan.Brake},
                      {m->BrakeLever, DrivMan.BrakeLever},
                      {m->BrakePark, DrivMan.BrakePark},
                      {m->Clutch, DrivMan.Clutch}};
        // A pedal without a profile keeps the value it had when the maneuver began.
        for (auto &p : pedals)
            if (p.p.Active)
                p.out = ramp(p.p, t);
        if (m->Gear.Active)
            gearStep(m->Gear, t);
    } else if (m->LongKind == 8 && operatorClear && inDrive) {
        velCtrlStep(m, dt);
    }
}

void summaryLog(const tDManeuver *m, int k)
{
    // Shows a limit that is not set as -1.
    auto lim = [](double v) { return v == kNoLimit ? -1.0 : v; };
    Log("Man %2d: No=%d Time=%g Dist=%g Activity=%s/%s ExtInp=%d\n", k, m->Number, lim(m->TimeLimit), lim(m->DistLimit),
        m->LatKind != 0 ? "lat" : "-", m->LongKind != 0 ? "long" : "-", m->ExtInpMode);
    const char *unit = m->SteerBy == 2 ? "trq" : "angle";
    if (m->LatKind == 1) {
        Log(".    Lat:  Driver %s\n", unit);
    } else if (m->LatKind == 2) {
        Log(".    Lat:  DriverAcc %s, a=%+.2f t=%.2f %s tKeep=%g eps=%g\n", unit, m->LatAcc, m->LatTime,
            m->LatPreEnd.On ? "PreEnd" : "", m->LatPreEnd.KeepTime, m->LatPreEnd.Eps);
    } else if (m->LatKind == 3) {
        const tDManStep &s = m->Step;
        Log(isMotorcycle() ? ".    Lat:  Rider%-7s A=%+.2f t0=%.3fs t1=%.3fs %s %d\n"
                           : ".    Lat:  Step %-7s A=%+.2f t0=%.3fs t1=%.3fs %s %d\n",
            unit, s.A, s.t0, s.t1, s.Offset ? "offset" : "abs", s.Smooth);
    } else if (m->LatKind == 4) {
        const tDManSinus &s = m->Sinus;
        Log(".    Lat:  Sinus %s A=%+.2f T=%.3fs n=%.2f t0=%.3fs %s\n", unit, s.A, s.T, s.n, s.t0,
            s.Offset ? "offset" : "abs");
    } else if (m->LatKind == 5) {
        const tDManSweep &s = m->Sweep;
        // The sweep is kept as frequencies and shown as periods; a frequency of 0 is shown as 0 to
        // avoid the division.
        Log(".    Lat:  SinusSweep %s A=%+.2f->%+.2f T=%.3fs->%+.3fs t0=%.3fs tBuildUp=%.2f %s\n", unit, s.A0, s.A1,
            s.f0 > 0 ? 1 / s.f0 : 0.0, s.f1 > 0 ? 1 / s.f1 : 0.0, s.t0, 0.0, s.Offset ? "offset" : "abs");
    } else if (m->LatKind == 6) {
        Log(".    Lat:  CCtrl %s %s\n", unit, "route");
    }
    switch (m->LongKind) {
    case 1: Log(".    Long: Driver\n"); break;
    case 2:
    case 3:
        Log(m->LongKind == 2 ? ".    Long: DriverVel, vel=%+.2fm/s t=%.2f %s%stKeep=%g eps=%g\n"
                             : ".    Long: DriverAcc, a=%+.2fm/s^2 t=%.2f %s%stKeep=%g eps=%g\n",
            m->LongValue, m->LongTime, m->LongPreEnd.On ? "PreEnd " : "", m->ShiftByDriver ? "GearBox " : "",
            m->LongPreEnd.KeepTime, m->LongPreEnd.Eps);
        break;
    case 4:
        Log(".    Long: DriverVelFcn %s%s\n", m->ShiftByDriver ? " GearBox " : "",
            m->VelExt.Restart ? " Restart " : "");
        break;
    case 5: Log(".     Long: Stop\n"); break;
    case 6: Log(".     Long: Backward\n"); break;
    case 7: {
        Log(".    Long: Manual\n");
        const struct {
            const char *name;
            const tDManProfile &p;
        } profiles[] = {
            {"Gas", m->Gas},       {"Brake", m->Brake}, {"BrakeLever", m->BrakeLever}, {"BrakePark", m->BrakePark},
            {"Clutch", m->Clutch}, {"Gear", m->Gear}};
        for (const auto &p : profiles)
            if (p.p.Active)
                Log(".      %-12s val=%.3f t0=%.2f dt=%.2f %s\n", p.name, p.p.Value, p.p.t0, p.p.t1 - p.p.t0,
                    p.p.Offset ? "offset" : "abs");
        break;
    }
    case 8: {
        const tDManVelCtrl &v = m->VelCtrl;
        // Target is converted to km/h, and the sign is added only here because the direction is
        // kept apart in Backward.
        Log(".    Long: VelCtrl %.2fkm/h tol=%.2fkm/h sens=%g %s %s %s\n", v.Target * 3.6 * (v.Backward ? -1 : 1),
            v.Tolerance * 3.6, v.Sensitivity, v.End ? "end" : "", v.AutoShift ? "autoshift" : "", "");
        break;
    }
    default: break;
    }
    for (int i = 0; i < m->nCmds; i++)
        Log(".    Cmd %2d: [%7.3fs; %7.3fm] '%s'\n", i, m->Cmds[i].tTrigger, m->Cmds[i].sTrigger,
            m->Cmds[i].Arg != nullptr ? m->Cmds[i].Arg : "<expression>");
}

} // namespace dman

extern "C" int DMan_Lat_Sinus_Calc(tDManeuver *m, double dt)
{
    const tDManSinus &s = m->Sinus;
    // The phase is chosen half a step ahead, so a limit that the summed time misses by rounding
    // still takes effect on the nearest step. The values themselves are computed from tau.
    double tau = m->ManTime, test = tau + dt / 2, v[3] = {s.s0, 0, 0};
    // Stays 0 in the holds before and after the signal.
    drivMan.SinusFreq = 0;
    if (test < s.t0) {
        // before the start: the start value
    } else if (test < s.tBuildUp) {
        // Half a cosine over a quarter period: at tau - t0 = T / 4, x is 2*pi * (2 / T) * (T / 4)
        // = pi, and the value is Base + A, the peak at which the sine continues.
        double e = 2 / s.T, x = 2 * kPi * e * (tau - s.t0);
        v[0] = s.Base + s.A / 2 * (1 - cos(x));
        v[1] = s.A / 2 * 2 * kPi * e * sin(x);
        v[2] = s.A / 2 * pow(2 * kPi * e, 2) * cos(x);
        drivMan.SinusFreq = e;
    } else if (test < s.tMain) {
        double w = 2 * kPi / s.T, phi = w * (tau - s.t0) + s.Phase;
        v[0] = s.A * sin(phi) + s.Base;
        v[1] = s.A * w * cos(phi);
        v[2] = -s.A * w * w * sin(phi);
        drivMan.SinusFreq = 1 / s.T;
    } else if (test < s.tFade) {
        // Half a cosine over the whole fade: x goes from 0 to pi and the value from Af0 to Af0 + 2
        // * Ah, which is EndValue.
        double e = 1 / (2 * (s.tFade - s.tMain)), x = 2 * kPi * e * (tau - s.tMain);
        v[0] = s.Af0 + s.Ah * (1 - cos(x));
        v[1] = s.Ah * 2 * kPi * e * sin(x);
        v[2] = s.Ah * pow(2 * kPi * e, 2) * cos(x);
        drivMan.SinusFreq = e;
    } else {
        v[0] = s.EndValue;
    }
    steerWrite(m, v);
    // Looks one step further than the phase test: if the next step would be past the fade, the
    // maneuver ends now. The test of tMain covers a fade of any length.
    if (s.End && tau + 1.5 * dt >= s.tMain && tau + 1.5 * dt >= s.tFade)
        m->TimeLimit = tau - dt;
    return 0;
}

extern "C" int DMan_Lat_SinusSweep_Calc(tDManeuver *m, double dt)
{
    const tDManSweep &s = m->Sweep;
    // Outside the window from t0 to te the output is Base. With a whole n the phase ends at a
    // multiple of 2*pi, so the sine returns to Base by itself at te.
    double v[3] = {s.Base, 0, 0};
    drivMan.SinusFreq = 0;
    const double test = m->ManTime + dt / 2;
    if (s.t0 <= test && test < s.te) {
        const double tau = m->ManTime - s.t0, a = s.A0 + s.dA * tau;
        double w, psi, wd;
        // Each mode gives the angular frequency w, its integral psi and its derivative wd. The
        // phase has to be the integral: w * tau would run too fast once the frequency changes.
        if (s.Mode == 2) {
            // The frequency follows half a cosine from w0 to w1, so its own rate is 0 at both ends
            // of the sweep.
            const double half = (s.w1 - s.w0) / 2, r = kPi * s.InvP;
            w = s.w0 + half * (1 - cos(r * tau));
            psi = s.w0 * tau + half * (r > 0 ? tau - sin(r * tau) / r : 0.0);
            wd = half * r * sin(r * tau);
        } else if (s.Mode == 1) {
            // lnk cannot be 0 in the division below, since sweepRead turns equal frequencies into
            // the linear mode. After P seconds kt is w1 / w0, so w arrives at w1.
            const double lnk = log(s.w1 / s.w0) * s.InvP, kt = exp(lnk * tau);
            w = s.w0 * kt;
            psi = s.w0 * (kt - 1) / lnk;
            wd = w * lnk;
        } else {
            w = s.w0 + s.h * tau;
            psi = s.w0 * tau + s.h * tau * tau / 2;
            wd = s.h;
        }
        const double sp = sin(psi), cp = cos(psi);
        v[0] = s.Base + a * sp;
        // Amplitude and phase both change with time, hence the extra terms with dA here and in the
        // acceleration; with a constant amplitude they vanish.
        v[1] = a * w * cp + s.dA * sp;
        v[2] = a * wd * cp - a * w * w * sp + 2 * s.dA * w * cp;
        drivMan.SinusFreq = w / (2 * kPi);
    }
    steerWrite(m, v);
    // As for the sine, the maneuver ends on the last step whose successor would fall behind te.
    if (s.End && m->ManTime + 1.5 * dt >= s.te)
        m->TimeLimit = m->ManTime - dt;
    return 0;
}
