// KorveloFront.cpp — the library's front: opening, stepping and closing a tire by handle, the
// error text of the last call, the per-handle list of solver modes and scale factors, and the
// middle layer that runs every call of the model core inside an error frame and converts the
// temperatures between degrees Celsius and kelvin.
#include "KorveloPriv.h"

#include "TireIF.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace vq::korvelo;

namespace {

// ---- error text --------------------------------------------------------------------------------
char ErrStr[1024];

// WriteErrStr only appends, so an entry point that reports errors calls this first; otherwise the
// lines of earlier calls would pile up in front of its own.
void ClearErrStr()
{
    ErrStr[0] = '\0';
}

} // namespace

// Appends one line; what does not fit is cut, the buffer never overruns.
void vq::korvelo::WriteErrStr(const char *format, ...)
{
    // vsnprintf cuts an overlong message at 2047 characters and still terminates it, so strlen
    // below is well defined.
    char scratch[2048];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(scratch, sizeof scratch, format, ap);
    va_end(ap);
    const size_t used = std::strlen(ErrStr);
    // With 1022 characters used, room is 0 and a bare line feed still fits; with 1023 nothing can
    // be added and the message is dropped.
    if (used + 2 > sizeof ErrStr)
        return;
    const size_t room = sizeof ErrStr - used - 2; // for the line feed and the terminator
    size_t len = std::strlen(scratch);
    if (len > room)
        len = room;
    std::memcpy(ErrStr + used, scratch, len);
    ErrStr[used + len] = '\n';
    ErrStr[used + len + 1] = '\0';
}

namespace {

// ---- solver mode and scale factors per handle ----------------------------------------------------
struct TyreId {
    int solverMode = 0;
    double scales[KORVELO_N_SCALES] = {};
};
// Indexed by handle. Entries are not removed when a tire is closed; the next korvelo_init that
// gets the same handle overwrites them.
std::vector<TyreId> TyreIdList(10);

// The handle must not be negative, since the cast would turn it into a huge index; korvelo_init
// records after its check for handle < 0. The list doubles until the handle fits: for handle 25 it
// grows from 10 to 20 to 40.
void TyreIdList_Record(int handle, int mode, const double *scales)
{
    while (static_cast<size_t>(handle) >= TyreIdList.size())
        TyreIdList.resize(TyreIdList.size() * 2);
    TyreIdList[handle].solverMode = mode;
    std::memcpy(TyreIdList[handle].scales, scales, sizeof TyreIdList[handle].scales);
}

// An out-of-range handle leaves mode and scales as the caller preset them; korvelo_use relies on
// this and lets kvlo_use report the bad handle.
void TyreIdList_GetParam(int handle, int &mode, double *scales)
{
    if (handle < 0 || static_cast<size_t>(handle) >= TyreIdList.size())
        return;
    mode = TyreIdList[handle].solverMode;
    std::memcpy(scales, TyreIdList[handle].scales, sizeof TyreIdList[handle].scales);
}

int korvelo_errno[KORVELO_MAX_TIRES];

// The range check lets callers pass the handle on unchecked, even after ErrHandle; the code of a
// handle outside the array is simply not stored.
void setErrno(int handle, int code)
{
    if (handle >= 0 && handle < KORVELO_MAX_TIRES)
        korvelo_errno[handle] = code;
}

// There are two message tables because a code can mean different things by phase: ErrParams is a
// bad parameter set here, but a non-finite result in useMessage.
const char *initMessage(int code)
{
    switch (code) {
    case ErrParams:
        return "Wrong tire parameters. Maybe you are using a tire parameters array of a previous release of Korvelo";
    case ErrVersion: return "Wrong version of the tire parameters";
    case ErrAlloc: return "Failure to dynamically allocate memory";
    case ErrAllocCount: return "Maximal number of dynamic allocations exceeded.";
    case ErrSolverMode: return "Solver mode not allowed: use 1, 2, 4, 11, 12, 13 or 14";
    case ErrFrame: return "Unknown reference frame";
    case ErrNoSlot: return "No more tires available";
    case ErrReadFile: return "Reading tire infofile failed";
    default: return "Initialisation failed";
    }
}

const char *useMessage(int code)
{
    switch (code) {
    case ErrHandle: return "Uninitialized tire";
    case ErrParams: return "NaN or +Inf/-Inf result";
    case ErrBackwardTime: return "Backward time evolution in the thermal solver";
    case ErrMuLaw: return "Unknown mu law";
    case ErrSavedState: return "Loading the saved tire state failed";
    default: return "Calculation failed";
    }
}

// Fresh step record of the inputs; temperatures in kelvin.
void initTyreState(const tTireIF *tireIF, TyreState &s, double Fz, double inclination, double pressure, double tempCore,
                   double tempCoreAvg, double tempSurf, double tempTrack, double tempAmb, double time, double dt,
                   double omega, double turnAngle)
{
    // Must come before the assignments. Every field not set below, such as the stand-still values,
    // starts at zero.
    std::memset(&s, 0, sizeof s);
    s.Fz = Fz;
    s.gamma = inclination;
    // Pressure has a floor of 0.5, so 0.2 becomes 0.5. As fmax returns its other argument when one
    // is NaN, a NaN pressure also becomes 0.5.
    s.pInfl = std::fmax(0.5, pressure);
    s.TCore = tempCore;
    s.TCoreAvg = tempCoreAvg;
    s.TSurf = tempSurf;
    s.TTrack = tempTrack;
    s.TAmb = tempAmb;
    s.time = std::fmax(0.0, time);
    s.dt = dt;
    s.omega = omega;
    // kvlo_init has no interface record and passes null; the velocities then stay zero from the
    // memset.
    if (tireIF != nullptr) {
        s.vx = tireIF->P_v0_W[0];
        s.vy = tireIF->P_v0_W[1];
    }
    // The angle is limited to a quarter turn either way and then changes sign: 0.3 gives -0.3, and
    // 2.0 is cut to about 1.571 and gives -1.571.
    s.turn = -std::fmin(kPi / 2, std::fmax(-kPi / 2, turnAngle));
}

// Call it after initTyreState, whose memset would wipe these values.
void initStandStill(const double values[3], int mirror, TyreState &s)
{
    s.vMaxStand = values[0];
    s.cLongStand = values[1];
    s.cSideStand = values[2];
    s.mirror = mirror;
    s.filtLat = s.filtLong = 0;
    s.alpha = s.kappa = 0;
    s.vWheel = 0.1;
}

// Returns the new handle, or the error code when the core threw. The two share one int, so callers
// tell them apart by sign. The temperatures come in degrees Celsius.
int kvlo_init(int solverMode, int calcFrame, int calcOpt, const double *coeffs, int count, const double *scales,
              double initTime, double initTempCore, double initTempSurf, int scaleCount, const double standStill[3],
              int mirror)
{
    int handle = -1;
    const int rc = protectedCall([&] {
        TyreParams params;
        initTyreParams(coeffs, count, scales, scaleCount, params);
        TyreState s;
        // No step has run yet, so load, speeds and step length are zero, and 0.51 lies just above
        // the pressure floor. Core and average core start equal. The zeros for track and ambient
        // are taken as kelvin, without conversion.
        initTyreState(nullptr, s, 0, 0, 0.51, initTempCore + kT0, initTempCore + kT0, initTempSurf + kT0, 0, 0,
                      initTime, 0, 0, 0);
        initStandStill(standStill, mirror, s);
        handle = RAZUZ_init(solverMode, calcFrame, calcOpt, coeffs, count, s, params);
    });
    if (rc != 0)
        return rc;
    // Clears any code still stored under this handle number.
    setErrno(handle, 0);
    return handle;
}

// Runs one step. The tire's temperatures are carried from step to step in its slot; the rest of
// the inputs come from the caller. On an error out13 is left untouched, as it is filled last.
int kvlo_use(int handle, int solverMode, const double *scales, int scaleCount, const tTireIF *tireIF, double out13[13],
             double dt, double omega, double infPress, double Fz, double inclination, double tempTrack, double tempAmb,
             double time, double turnAngle)
{
    const int rc = protectedCall([&] {
        Slot *slot = slotOf(handle);
        // Must precede initTyreState, which reads the slot's temperatures. These are in kelvin
        // already, so kT0 is added just to the track and ambient values.
        if (slot == nullptr)
            exception_throw(ErrHandle);
        TyreState s;
        initTyreState(tireIF, s, Fz, inclination, infPress, slot->TCore, slot->TCoreAvg, slot->TSurf, tempTrack + kT0,
                      tempAmb + kT0, time, dt, omega, turnAngle);
        RAZUZ_use(handle, solverMode, scales, scaleCount, s);
        // Order matters to korvelo_use: five force and moment values, then core at 5, surface at 6
        // and average core at 7, back in degrees Celsius, then radii, slips and vWheel.
        const double r[13] = {
            Fx(s),     Fy(s),   Mx(s),   My(s),   Mz(s),   s.TCore - kT0, s.TSurf - kT0, s.TCoreAvg - kT0,
            s.rLoaded, s.rRoll, s.alpha, s.kappa, s.vWheel};
        // One NaN or infinity rejects the whole set, so the caller never gets a partly valid
        // result.
        for (double v : r)
            if (!std::isfinite(v))
                exception_throw(ErrParams);
        std::memcpy(out13, r, sizeof r);
    });
    setErrno(handle, rc);
    return rc;
}

bool startsWith(const char *line, const char *word)
{
    return std::strncmp(line, word, std::strlen(word)) == 0;
}

// "Key = value" from the first column, blanks around "=" optional; the text after the blanks.
const char *keyValue(const char *line, const char *key)
{
    const size_t n = std::strlen(key);
    if (std::strncmp(line, key, n) != 0)
        return nullptr;
    const char *p = line + n;
    while (*p == ' ' || *p == '\t')
        ++p;
    // Only blanks may stand between key and "=", so a longer key that begins with this one does
    // not match: "InfPressure = 2" is not taken for "InfPress".
    if (*p != '=')
        return nullptr;
    ++p;
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

// Takes the number at the start and ignores what follows, so "2.1 bar" gives 2.1. Without a
// number, out keeps its old value, which preserves the defaults of ReadTireParam.
bool readDouble(const char *text, double &out)
{
    char *end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text)
        return false;
    out = v;
    return true;
}

bool readInt(const char *text, int &out)
{
    char *end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text)
        return false;
    // long may be wider than int, so the value is limited before the cast. strtol saturates on
    // overflow, so an endless row of digits also ends at 1000000.
    out = v > 1000000 ? 1000000 : v < -1000000 ? -1000000 : static_cast<int>(v);
    return true;
}

// Writes the value straight into the field the key names. Returns false for an unknown key or an
// unreadable value; the field then keeps its default.
bool readKeyLine(TireParam &t, const char *line)
{
    struct IntKey {
        const char *key;
        int *field;
    };
    const IntKey ints[] = {{"SolverMode", &t.SolverMode}, {"CalcOpt", &t.CalcOpt}, {"CalcFrame", &t.CalcFrame}};
    for (const IntKey &k : ints)
        if (const char *v = keyValue(line, k.key); v != nullptr && readInt(v, *k.field))
            return true;
    if (const char *v = keyValue(line, "Side"); v != nullptr && *v != '\0' && *v != '\n' && *v != '\r') {
        // "right" is right, any other word left (the tire kind tells the user of a word that is neither)
        const size_t len = std::strcspn(v, " \t\r\n");
        // The length test demands the whole word, and case counts: "right" gives 1, while "Right"
        // and "rightmost" give 0.
        t.Side = len == 5 && std::strncmp(v, "right", 5) == 0 ? 1 : 0;
        return true;
    }
    struct DblKey {
        const char *key;
        double *field;
    };
    const DblKey dbls[] = {
        {"InfPress", &t.InfPress},
        {"StandStill.vMax", &t.StandStill_vMax},
        {"StandStill.cLong", &t.StandStill_cLong},
        {"StandStill.cSide", &t.StandStill_cSide},
        {"Init.Time", &t.Init_Time},
        {"Init.TempCore", &t.Init_TempCore},
        {"Init.TempSurf", &t.Init_TempSurf},
        {"Scale.LongSlipStiff", &t.Scale[ScaleLongSlipStiff]},
        {"Scale.LatSlipStiff", &t.Scale[ScaleLatSlipStiff]},
        {"Scale.BeltCompl", &t.Scale[ScaleBeltCompl]},
        {"Scale.TorsStiff", &t.Scale[ScaleTorsStiff]},
        {"Scale.GlobalFric", &t.Scale[ScaleGlobalFric]},
        {"Scale.TreadDepth", &t.Scale[ScaleTreadDepth]},
        {"Scale.LongStiff", &t.Scale[ScaleLongStiff]},
        {"Scale.LatStiff", &t.Scale[ScaleLatStiff]},
        {"Scale.VertStiff", &t.Scale[ScaleVertStiff]},
        {"Scale.RR", &t.Scale[ScaleRR]},
        {"Scale.LmuP", &t.Scale[ScaleLmuP]},
    };
    for (const DblKey &k : dbls)
        if (const char *v = keyValue(line, k.key); v != nullptr && readDouble(v, *k.field))
            return true;
    return false;
}

// PrintTireParams pairs label i with Scale[i], so this order must follow the Scale indexes; a new
// scale factor needs its label at the same position.
const char *kScaleLabels[KORVELO_N_SCALES] = {
    "Longitudinal Slip Stiffness", "Cornering Stiffness", "Belt Compliance",        "Torsional Stiffness",
    "Global Friction Level",       "Tread Depth",         "Longitudinal Stiffness", "Lateral Stiffness",
    "Vertical Stiffness",          "Rolling Resistance",  "Parking Friction Level"};

} // namespace

extern "C" {

// Reads the text file into a new block that the caller releases with DeleteTireParam; null means
// failure. It appends to the error text without clearing it, so korvelo_init can add its own line
// after the detailed reason.
TireParam *ReadTireParam(const char *path)
{
    if (path == nullptr)
        return nullptr;
    FILE *fp = std::fopen(path, "r");
    if (fp == nullptr)
        return nullptr;
    // The zeroed block gives Side 0, Init_Time 0 and a null Coeffs, so DeleteTireParam works at
    // any later point of failure.
    auto *t = static_cast<TireParam *>(std::calloc(1, sizeof(TireParam)));
    if (t == nullptr) {
        std::fclose(fp);
        return nullptr;
    }
    t->SolverMode = 2;
    t->CalcOpt = 2;
    t->CalcFrame = 1;
    t->InfPress = 2.0;
    t->StandStill_vMax = 0.25;
    t->StandStill_cLong = 0.01;
    t->StandStill_cSide = 0.2;
    t->Init_TempCore = 20.0;
    t->Init_TempSurf = 20.0;
    for (double &s : t->Scale)
        s = 1.0;

    std::vector<double> coeffs;
    bool ok = true, inTable = false, more = true;
    // Holds 256 characters of text plus line feed and terminator.
    char line[258];
    while (ok && more) {
        more = std::fgets(line, sizeof line, fp) != nullptr;
        if (!more)
            break;
        const size_t len = std::strlen(line);
        if (len > 0 && line[len - 1] != '\n' && !std::feof(fp)) {
            // Longer than a line may be: the rest is not read as lines of its own.
            int c;
            while ((c = std::fgetc(fp)) != EOF && c != '\n') {
            }
        }
        if (inTable) {
            // Inside the table a leading tab marks a coefficient. The first line without one, even
            // a blank line, ends the table and is then handled below as an ordinary line.
            if (line[0] == '\t') {
                double v;
                if (!readDouble(line + 1, v)) {
                    WriteErrStr("Model coefficient %zu is not a number", coeffs.size());
                    ok = false;
                } else if (coeffs.size() >= KORVELO_MAX_COEFFS) {
                    WriteErrStr("Number of coefficients exceeds the limit");
                    ok = false;
                } else {
                    coeffs.push_back(v);
                }
                continue;
            }
            inTable = false;
        }
        if (line[0] == '\n' || line[0] == '#' || line[0] == '\0')
            continue;
        // A colon anywhere makes the line a block heading, so a key line that contains one is not
        // read as a key. Headings other than the two below are skipped.
        if (std::strchr(line, ':') == nullptr) {
            if (std::strchr(line, '=') != nullptr)
                readKeyLine(*t, line);
        } else if (startsWith(line, "ModelCoeff")) {
            // The list is not emptied here, so a second such block adds its coefficients to those
            // of the first.
            inTable = true;
        } else if (startsWith(line, "Data")) {
            WriteErrStr("Encoded model data (block 'Data') is not supported");
            ok = false;
        }
    }
    // fgets returns null both at the end of the file and on a read error; the difference must be
    // asked for before fclose.
    const bool readError = std::ferror(fp) != 0;
    std::fclose(fp);
    if (readError)
        ok = false;
    // A file without coefficients still gives a result, with Coeffs null and nCoeffs 0.
    if (ok && !coeffs.empty()) {
        // Plain malloc, not T_malloc: no error frame is open here to catch a throw, and
        // DeleteTireParam releases the block with free.
        t->Coeffs = static_cast<double *>(std::malloc(coeffs.size() * sizeof(double)));
        if (t->Coeffs == nullptr)
            ok = false;
        else {
            std::memcpy(t->Coeffs, coeffs.data(), coeffs.size() * sizeof(double));
            t->nCoeffs = static_cast<int>(coeffs.size());
        }
    }
    if (!ok) {
        DeleteTireParam(t);
        return nullptr;
    }
    return t;
}

void DeleteTireParam(TireParam *param)
{
    if (param == nullptr)
        return;
    std::free(param->Coeffs);
    std::free(param);
}

void PrintTireParams(const TireParam *t, const char *title)
{
    if (t == nullptr)
        return;
    std::printf("\nTire Parameters %s\n", title != nullptr ? title : "");
    std::printf("SolverMode:                %d\n", t->SolverMode);
    std::printf("CalcOpt:                   %d\n", t->CalcOpt);
    std::printf("CalcFrame:                 %d\n", t->CalcFrame);
    std::printf("Side:                      %d\n", t->Side);
    std::printf("Inflation Pressure:        %4.2f\n", t->InfPress);
    std::printf("StandStill.vMax:          %4.2f\n", t->StandStill_vMax);
    std::printf("StandStill.cLong:         %4.2f\n", t->StandStill_cLong);
    std::printf("StandStill.cSide:         %4.2f\n", t->StandStill_cSide);
    std::printf("Initial Core Temp.:        %4.2f\n", t->Init_TempCore);
    std::printf("Initial Surface Temp.:     %4.2f\n", t->Init_TempSurf);
    std::printf("Initial Time:              %4.2f\n", t->Init_Time);
    for (int i = 0; i < KORVELO_N_SCALES; i++)
        std::printf("  %-30s  %4.2f\n", kScaleLabels[i], t->Scale[i]);
    std::printf("Model Coefficients:\n");
    for (int i = 0; i < t->nCoeffs; i++)
        std::printf("  %g\n", t->Coeffs[i]);
}

int korvelo_init(const char *path, int side)
{
    ClearErrStr();
    TireParam *t = ReadTireParam(path);
    if (t == nullptr) {
        WriteErrStr("%s", initMessage(ErrReadFile));
        return ErrReadFile;
    }
    const double standStill[3] = {t->StandStill_vMax, t->StandStill_cLong, t->StandStill_cSide};
    // 1 when the requested side differs from the side in the file: a file with "Side = left" (0)
    // opened for side 1 is mirrored.
    const int mirror = side != t->Side;
    const int handle = kvlo_init(t->SolverMode, t->CalcFrame, t->CalcOpt, t->Coeffs, t->nCoeffs, t->Scale, t->Init_Time,
                                 t->Init_TempCore, t->Init_TempSurf, KORVELO_N_SCALES, standStill, mirror);
    // Too few coefficients get a line with both counts, as the general text for ErrParams would
    // not show the cause.
    if (handle == ErrParams && t->nCoeffs < kNCoeffs)
        WriteErrStr("%s: %d model coefficients found, the model needs %d", initMessage(handle), t->nCoeffs, kNCoeffs);
    else if (handle < 0)
        WriteErrStr("%s", initMessage(handle));
    else
        TyreIdList_Record(handle, t->SolverMode, t->Scale);
    // Released after the messages and the record have used it. The core was handed t->Coeffs, so
    // it must not hold on to that pointer.
    DeleteTireParam(t);
    return handle;
}

// The three unnamed integers are ignored. out needs room for 12 values and stays untouched on an
// error; when it is null, the step still runs.
int korvelo_use(int handle, const tTireIF *tireIF, double *out, int, int, int, double dt, double omega, double infPress,
                double Fz, double inclination, double muRoad, double tempTrack, double tempAmb, double time,
                double turnAngle)
{
    ClearErrStr();
    int mode = 0;
    double scales[KORVELO_N_SCALES] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    TyreIdList_GetParam(handle, mode, scales);
    // Applied to the local copy, so the factor does not build up over the steps: a recorded 1.1
    // with muRoad 0.9 gives 0.99 each time.
    scales[ScaleGlobalFric] *= muRoad;
    double r[13];
    const int rc = kvlo_use(handle, mode, scales, KORVELO_N_SCALES, tireIF, r, dt, omega, infPress, Fz, inclination,
                            tempTrack, tempAmb, time, turnAngle);
    if (rc < 0) {
        WriteErrStr("%s", useMessage(rc));
        return rc;
    }
    if (out != nullptr) {
        // The thirteenth value, vWheel, is not handed out. The next two lines then swap positions
        // 6 and 7.
        std::memcpy(out, r, 12 * sizeof(double));
        out[6] = r[7]; // the middle layer gives the surface temperature before the average core one
        out[7] = r[6];
    }
    return 0;
}

// An unknown handle is ignored. Neither the error text nor the stored code is touched, so the
// message of an earlier call can still be read after closing.
void korvelo_end(int handle)
{
    if (slotOf(handle) == nullptr)
        return;
    protectedCall([&] { RAZUZ_end(handle); });
}

// Points to the one buffer shared by all tires, so copy the text if it is needed beyond the next
// call. It may hold several lines, each ending in a line feed.
const char *korvelo_errstr(void)
{
    return ErrStr;
}

// Temperatures are in degrees Celsius. The solver mode and scale factors recorded by korvelo_init
// stay as they are and apply to the next korvelo_use.
int korvelo_reinit(int handle, int mode, double tempCore, double tempSurf)
{
    ClearErrStr();
    const int rc = protectedCall([&] {
        if (slotOf(handle) == nullptr)
            exception_throw(ErrHandle);
        RAZUZ_reinit(handle, mode, tempCore + kT0, tempSurf + kT0);
    });
    setErrno(handle, rc);
    if (rc < 0)
        WriteErrStr("%s", useMessage(rc));
    return rc;
}

int korvelo_save(int handle, double **state, int *nState, double **thermal, int *nThermal)
{
    ClearErrStr();
    // Checked before the core is called; this error sets the text and the return value but not the
    // stored code of the handle.
    if (state == nullptr || nState == nullptr || thermal == nullptr || nThermal == nullptr) {
        WriteErrStr("No place given for the saved tire state");
        return ErrSavedState;
    }
    const int rc = kvlo_save(handle, state, nState, thermal, nThermal);
    setErrno(handle, rc);
    // useMessage has no text for ErrAlloc and would report just "Calculation failed", so that code
    // is looked up in the other table.
    if (rc < 0)
        WriteErrStr("%s", rc == ErrAlloc ? initMessage(rc) : useMessage(rc));
    return rc;
}

void korvelo_save_free(double *state, double *thermal)
{
    kvlo_save_free(state, thermal);
}

int korvelo_load(int handle, const double *state, int nState, const double *thermal, int nThermal)
{
    ClearErrStr();
    const int rc = kvlo_load(handle, state, nState, thermal, nThermal);
    setErrno(handle, rc);
    if (rc < 0)
        WriteErrStr("%s", useMessage(rc));
    return rc;
}

// No size is passed, so the caller must provide room for all that RAZUZ_version writes.
void korvelo_version(char *buffer)
{
    if (buffer != nullptr)
        RAZUZ_version(buffer);
}

} // extern "C"
