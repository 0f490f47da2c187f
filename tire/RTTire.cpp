// RTTire.cpp — the kind "RTTire": tire forces from maps over vertical load and slip, precomputed
// and stored in a binary characteristic file, evaluated at the combined slip and scaled by the road
// friction, with camber, turn-slip, offset and rolling-resistance terms and first-order relaxation.
#include "Tire.h"
#include "TirePriv.h"

#include "BinIO.h"
#include "LinMap2D.h"
#include "Log.h"
#include "MathUtils.h"
#include "ParamGet.h"
#include "PathUtils.h"
#include "Spline2D.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vq::tire;

// Computes tire forces by looking up stored force maps instead of evaluating a formula.
// Tire_RT_New checks the tire kind, reads the keys, loads the maps through Tire_RT_BinReadParam
// and, for linear maps, recentres them; the order counts, since the recentring needs both the load
// limit of the head and the maps. Tire_RT_Calc then turns slip into one combined magnitude and
// direction, looks up longitudinal, lateral and aligning values, and writes the lagged results to
// the interface. The lag states, the turn slip and its torque live in the instance and carry over
// from step to step. Lookups run in the frame of the side the data were made for, and sgnMirror
// converts between it and the mounted side.
constexpr uint32_t kMagic = 0x88223303u;
constexpr size_t kHeadSize = 180;
constexpr int kFileVersion = 2;
constexpr int kKindVersion = 3;
constexpr int kMapLinear = 1, kMapSpline = 2;
// Example: 2 N per degree of inclination becomes 2 * 57.2958 = 114.59 N per radian.
constexpr double kDeg = 57.29577951; // parameter values per degree -> per radian
// Smallest map block of each kind (the block's header); a file too short for this many bytes per
// present map is refused before any block is read.
constexpr long kMinLinearBlock = 64, kMinSplineBlock = 88;

// The order is that of the presence bytes and of the map blocks in the file, so it must not
// change. The first map may be absent; the other four are required.
enum Slot { SlotFirst, SlotLat, SlotDrive, SlotBrake, SlotAlign, SlotCount };

const char *const kMissing[SlotCount] = {
    nullptr,
    "Missing lateral parameters (file '%s')",
    "Missing longitudinal accelerating parameters (file '%s')",
    "Missing longitudinal braking parameters (file '%s')",
    "Missing aligning torque parameters (file '%s')",
};

// Allocated zeroed with calloc and released with free, so members must stay plain data without
// constructors. The zeroed map pointers also let a half-built instance go through deleteInstance.
struct RTTire {
    tTireHead head; // must stay first: the shell reads it through the instance
    char *path;     // characteristic file as opened
    long modTime;
    int mirror;
    int mapKind;
    // Owned by the instance. The real type behind each pointer follows from mapKind, so the two
    // must change together.
    void *map[SlotCount];
    double muRoad;
    double inclin2Alpha, inclin2TrqX;
    // Held in the data side's frame: Tire_RT_New flips both signs for a mirrored tire, and
    // Tire_RT_Calc flips them back on output.
    double camberFy, camberMz; // per rad
    int turnSlipOn;
    double turnAlpha2Mz;
    tPseudoTanH turnSat;
    // turnTrq is the torque of the previous step until Tire_RT_Calc replaces it; the stand-still
    // damping of turnSlip relies on that old value.
    double turnTrq, turnSlip;
    double rrPress, rrA, rrB, rrC, rrAlpha, rrBeta;
    double vBelt_kmh;
    double longStiff, sideStiff, alignStiff;
    // Nonzero only after zeroCrossingCorrection moved the maps. Tire_RT_Calc adds the force and
    // torque offsets back, so the correction moves the lookup point without losing the offset
    // itself.
    double alphaOffset, fyOffset, mzOffset;
    double vMaxStandStill;
    double lenFx, lenFy, lenMz;
    // Outputs of the first-order lags. stFy already has the sign of the mounted side, while stMz
    // is still in the data side's frame.
    double stFx, stFy, stMz;
};

// The kind must be the one the map was read with, since it alone selects the matching delete
// function.
void freeMap(int kind, void *m)
{
    if (kind == kMapSpline)
        Sp2DDelete_f(static_cast<tSpline2D_f *>(m));
    else
        LM2DDelete(static_cast<tLinMap2D *>(m));
}

void deleteInstance(RTTire *t)
{
    if (t == nullptr)
        return;
    std::free(t->path);
    TireTool_Delete(t->head.Tool);
    for (void *&m : t->map) {
        freeMap(t->mapKind, m);
        m = nullptr;
    }
    std::free(t);
}

// A null array counts as finite, because optional parts of a map may be absent.
bool allFinite(const float *v, size_t n)
{
    for (size_t k = 0; v != nullptr && k < n; ++k)
        if (!std::isfinite(v[k]))
            return false;
    return true;
}

// A map whose axes or values hold NaN or infinity would turn every tire force into NaN.
bool mapIsFinite(int kind, const void *m)
{
    if (kind == kMapLinear) {
        const auto *lm = static_cast<const tLinMap2D *>(m);
        const float bounds[] = {lm->x1Min, lm->x1Max, lm->x2Min, lm->x2Max};
        // Widened before multiplying, so that the product of the two dimensions is not formed in
        // int.
        const size_t layer = size_t(lm->nx1) * size_t(lm->nx2);
        return allFinite(bounds, 4) && allFinite(lm->x1, size_t(lm->nx1)) && allFinite(lm->x2, size_t(lm->nx2)) &&
               allFinite(lm->z, layer) && allFinite(lm->Layers, layer * size_t(std::max(lm->nVec, 1)));
    }
    const auto *sp = static_cast<const tSpline2D_f *>(m);
    if (!std::isfinite(sp->x1Min) || !std::isfinite(sp->x1Max) || !std::isfinite(sp->x2Min) ||
        !std::isfinite(sp->x2Max))
        return false;
    // The coefficients of all cells are scanned as one run of floats from the first cell on; this
    // holds only while a cell is exactly 16 floats without padding.
    static_assert(sizeof(tSp2DCell_f) == 16 * sizeof(float));
    return allFinite(sp->x1Tab, size_t(sp->nPiece1) + 1) && allFinite(sp->x2Tab, size_t(sp->nPiece2) + 1) &&
           allFinite(sp->coeff != nullptr ? &sp->coeff[0].C[0][0] : nullptr, size_t(sp->nCell) * 16);
}

struct InstanceDeleter {
    void operator()(RTTire *t) const { deleteInstance(t); }
};

inline double evalMap(const RTTire *t, int slot, double fz, double slip)
{
    if (t->mapKind == kMapLinear)
        return LM2DEval(static_cast<const tLinMap2D *>(t->map[slot]), fz, slip);
    return Sp2DEval_f(static_cast<const tSpline2D_f *>(t->map[slot]), fz, slip);
}

// Combined slip magnitude s and the cosine and sine of its direction p = asin(sin|angle| / s),
// p mirrored to pi - p for negative slip.
struct Combined {
    double s, cosp, sinp;
};
inline Combined combine(double angle, double slp)
{
    const double sa = std::sin(std::fabs(angle)), sl = slp * std::cos(std::fabs(angle));
    // The lower bound avoids dividing by zero: without any slip, sinp becomes 0 and cosp 1. The
    // upper bound keeps s valid for the asin calls in Tire_RT_Calc. Example: angle 0 and slip -0.1
    // give s = 0.1, sinp = 0, cosp = -1.
    const double s = std::clamp(std::sqrt(sa * sa + sl * sl), 1e-8, 1.0);
    const double sinp = std::clamp(sa / s, -1.0, 1.0);
    const double cosp = std::sqrt(1 - sinp * sinp);
    return {s, slp < 0 ? -cosp : cosp, sinp};
}

// Cubic approximation up to |x| = 1, beyond that the identity atan(x) = ±pi/2 - atan(1/x). Both
// branches give about 0.7854 at x = 1, so the result has no visible jump there.
inline double atanApprox(double x)
{
    if (std::fabs(x) <= 1)
        return x - x * x * x / 4.66;
    const double r = 1 / x;
    return std::copysign(1.5707963267948966, x) - (r - r * r * r / 4.66);
}

// Rebuilds a linear map with its slip axis shifted by -shift and shift added to every value.
tLinMap2D *shiftedMap(const tLinMap2D *lm, double axisShift, double valueShift)
{
    const int n1 = LM2DX1GetDim(lm), n2 = LM2DX2GetDim(lm);
    std::vector<float> x1(static_cast<size_t>(n1)), x2(static_cast<size_t>(n2)), z(x1.size() * x2.size());
    for (int i = 0; i < n1; ++i)
        x1[size_t(i)] = LM2DX1GetVal(lm, i);
    // A point at slip 0.02 lands at 0 for axisShift 0.02. The load axis stays as it is.
    for (int j = 0; j < n2; ++j)
        x2[size_t(j)] = float(LM2DX2GetVal(lm, j) - axisShift);
    const float *src = lm->z != nullptr ? lm->z : lm->Layers;
    for (size_t k = 0; k < z.size(); ++k)
        z[k] = float(src[k] + valueShift);
    // The inverse spacings tell whether an axis was evenly spaced; passing that on keeps the kind
    // of axis. The caller owns the new map, and the source stays untouched.
    return LM2DInit(x1.data(), n1, x2.data(), n2, z.data(), lm->x1InvDx != 0, lm->x2InvDx != 0);
}

// Finds the slip angle where the lateral forces at a light and a heavy load cross, and moves the
// lateral and aligning maps so that the crossing lies at zero slip angle.
void zeroCrossingCorrection(RTTire *t)
{
    // Works on linear maps only, as the casts below require; the load limit must already be in the
    // head.
    const double F = t->head.FLoadMax;
    // A lateral force of at most 5 at zero slip and 55 % of the load limit counts as centred, and
    // the offsets stay zero.
    if (std::fabs(evalMap(t, SlotLat, 0.55 * F, 0)) <= 5)
        return;
    // The search starts at -3 degrees and moves only upwards.
    double a = -0.052359876;
    for (int i = 0; i < 1002; ++i) {
        const double d = evalMap(t, SlotLat, 0.3 * F, a) - evalMap(t, SlotLat, 0.8 * F, a);
        const double before = a;
        // The step grows with the force difference, up to half a degree. Example: a difference of
        // 1000 gives 0.1 degree, or 0.001745 rad; from 5000 on it is 0.5 degree. Small differences
        // give small steps, so the search slows down near the crossing.
        a += 1e-4 * std::fabs(d) < 0.5 ? 1e-4 * std::fabs(d) * 0.017453292 : 0.008726646;
        if (std::fabs(d) <= 1) {
            t->alphaOffset = a;
            t->mzOffset = evalMap(t, SlotAlign, 0.3 * F, a);
            t->fyOffset = -evalMap(t, SlotLat, 0.3 * F, before);
            break;
        }
    }
    // Also the way out when no crossing was found within the 1002 steps: the maps stay as read.
    if (t->alphaOffset == 0 && t->fyOffset == 0 && t->mzOffset == 0)
        return;
    // Both new maps are built before either old one is deleted, so that a failure can still fall
    // back to the old pair. With a crossing force of 200, fyOffset is -200 and the shifted map
    // reads about 0 there.
    tLinMap2D *lat = shiftedMap(static_cast<tLinMap2D *>(t->map[SlotLat]), t->alphaOffset, t->fyOffset);
    tLinMap2D *align = shiftedMap(static_cast<tLinMap2D *>(t->map[SlotAlign]), t->alphaOffset, -t->mzOffset);
    if (lat == nullptr || align == nullptr) {
        // Out of memory: keep the maps as read and drop the correction as a whole.
        LM2DDelete(lat);
        LM2DDelete(align);
        t->alphaOffset = t->fyOffset = t->mzOffset = 0;
        return;
    }
    LM2DDelete(static_cast<tLinMap2D *>(t->map[SlotLat]));
    LM2DDelete(static_cast<tLinMap2D *>(t->map[SlotAlign]));
    t->map[SlotLat] = lat;
    t->map[SlotAlign] = align;
}

struct FileCloser {
    void operator()(FILE *fp) const { std::fclose(fp); }
};

} // namespace

extern "C" {

// Loads the maps of a characteristic file into the instance and returns 0, or -1 after logging the
// reason. Header errors leave the present maps alone; a failure after the maps are released leaves
// the instance with an incomplete set, which its owner still has to delete.
int Tire_RT_BinReadParam(void *inst, const char *path)
{
    using namespace vq::num;
    auto *t = static_cast<RTTire *>(inst);
    if (t == nullptr || path == nullptr)
        return -1;
    const char *why = "";
    std::unique_ptr<FILE, FileCloser> fp(PathOpenRegular(path, "rb", &why));
    if (!fp) {
        LogErrF(EC_Init, "Can't open RTTire BinFile ('%s'): %s", path, why);
        return -1;
    }
    unsigned char head[kHeadSize];
    if (!readBytes(fp.get(), head, kHeadSize)) {
        LogErrF(EC_Init, "Can't read RTTire bh ('%s')", path);
        return -1;
    }
    int32_t word;
    std::memcpy(&word, head, 4);
    const int order = detectOrder(word, int32_t(kMagic));
    // The 12 bytes compared include the terminating zero, so a longer name with the same beginning
    // is refused.
    if (order < 0 || std::memcmp(head + 4, "KVT-TIRE/RT", 12) != 0) {
        LogErrF(EC_Init, "Not a RTTire file ('%s')", path);
        return -1;
    }
    HeaderReader h(head, kHeadSize, order == 1);
    const int version = h.get<int32_t>(84);
    if (version != kFileVersion) {
        LogErrF(EC_Init, "Wrong RTTire version: %d instead of %d ('%s')", version, kFileVersion, path);
        return -1;
    }
    const int kind = h.get<int32_t>(168);
    if (kind != kMapLinear && kind != kMapSpline) {
        LogErrF(EC_Init, "Unsupported RTTire map kind %d ('%s')", kind, path);
        return -1;
    }
    // Old maps must go while mapKind still names their kind; setting the new kind first would send
    // them to the wrong delete function.
    for (void *&m : t->map) {
        freeMap(t->mapKind, m);
        m = nullptr;
    }
    t->mapKind = kind;

    // The header's count of present maps must fit the bytes the file holds after it.
    int present = 0;
    for (int s = 0; s < SlotCount; ++s)
        present += head[172 + s] == 1;
    std::fseek(fp.get(), 0, SEEK_END);
    const long size = std::ftell(fp.get());
    const long minBlock = kind == kMapLinear ? kMinLinearBlock : kMinSplineBlock;
    // Example: five linear maps need at least 180 + 5 * 64 = 500 bytes. A negative size means
    // ftell failed.
    if (size < 0 || size - long(kHeadSize) < present * minBlock) {
        LogErrF(EC_Init, "RTTire file too short for its %d maps ('%s')", present, path);
        return -1;
    }
    std::fseek(fp.get(), long(kHeadSize), SEEK_SET);

    // Blocks follow each other without an index: after a bad block the rest cannot be found.
    for (int s = 0; s < SlotCount; ++s) {
        if (head[172 + s] != 1)
            continue;
        t->map[s] =
            kind == kMapLinear ? static_cast<void *>(LM2DRead(fp.get())) : static_cast<void *>(Sp2DRead_f(fp.get()));
        // The slots after the failed one stay null, so the check below reports them as missing
        // too.
        if (t->map[s] == nullptr)
            break;
        if (!mapIsFinite(kind, t->map[s])) {
            static const char *const names[SlotCount] = {"first", "lateral", "longitudinal accelerating",
                                                         "longitudinal braking", "aligning torque"};
            LogErrF(EC_Init, "RTTire %s map holds values that are no numbers (NaN or infinite) (file '%s')", names[s],
                    path);
            // The rejected map stays in its slot and is released with the instance or by the next
            // read.
            return -1;
        }
    }
    int rc = 0;
    // Goes through all required slots before returning, so one attempt logs every missing map.
    for (int s = SlotLat; s < SlotCount; ++s)
        if (t->map[s] == nullptr) {
            LogErrF(EC_Init, kMissing[s], path);
            rc = -1;
        }
    return rc;
}

void *Tire_RT_New(tInfos *inf, const char *dir, int tireNo, int side, int twin)
{
    const std::string label = "Tire " + std::to_string(tireNo) + " RTTire";
    const char *fname = infoFileName(inf);
    const char *ident = iGetStrOpt(inf, "FileIdent", "");
    std::string kind;
    int version;
    if (parseTireFileIdent(ident, kind, version) < 1) {
        LogErrF(EC_Init, "%s: Wrong syntax in tire kind information (FileIdent=%s, file '%s')", label.c_str(), ident,
                fname);
        return nullptr;
    }
    if (kind != "RTTire") {
        LogErrF(EC_Init, "%s: Tire with wrong Kind (got '%s', expected '%s %d', file '%s')", label.c_str(), ident,
                "RTTire", kKindVersion, fname);
        return nullptr;
    }
    if (version != kKindVersion) {
        LogErrF(EC_Init, "%s: Tire model '%s' with wrong version (got %d, expected %d, file '%s')", label.c_str(),
                "RTTire", version, kKindVersion, fname);
        return nullptr;
    }

    // From here on each early return releases the partly filled instance through deleteInstance.
    std::unique_ptr<RTTire, InstanceDeleter> t(static_cast<RTTire *>(std::calloc(1, sizeof(RTTire))));
    if (!t)
        return nullptr;
    Tire_Head_Init(&t->head);
    t->head.TireNo = tireNo;
    t->head.Side = side;
    t->head.Twin = twin;
    if (Tire_New_Head(&t->head, inf, tireNo, side, twin) < 0)
        return nullptr;

    KeyReader keys(inf, label);
    const int errorsBefore = keys.errors();
    t->muRoad = keys.req("muRoad");
    // Tested only when reading the key raised no error, so a missing key is not reported a second
    // time as zero.
    if (keys.errors() == errorsBefore)
        keys.notZero("muRoad", t->muRoad); // the friction ratio divides by it
    // The kind comes from Tire_New_Head, so these keys can only be read after it.
    if (t->head.RollResistKind == TireRollResist_TrqLoadVel) {
        t->rrPress = keys.opt("RollResist.TrqLoadVel.Press", 220);
        t->rrA = keys.opt("RollResist.TrqLoadVel.a", 0.1);
        t->rrB = keys.opt("RollResist.TrqLoadVel.b", 2e-4);
        t->rrC = keys.opt("RollResist.TrqLoadVel.c", 4e-7);
        t->rrAlpha = keys.opt("RollResist.TrqLoadVel.alpha", -0.5);
        t->rrBeta = keys.opt("RollResist.TrqLoadVel.beta", 1.04);
    }
    t->inclin2Alpha = keys.opt("InclinAngle2Alpha", 0);
    t->camberFy = keys.opt("InclinAngle2OffsetFy", 0) * kDeg;
    t->camberMz = keys.opt("InclinAngle2OffsetMz", 0) * kDeg;
    const double mzMax = keys.opt("TurnSlip.MzMax", 0), cMz = keys.opt("TurnSlip.cMz", 0);
    t->turnAlpha2Mz = keys.opt("TurnSlip.Alpha2Mz", 0);
    // Both values must be nonzero, since Tire_RT_Calc divides by the limit and the gain of the
    // saturation.
    t->turnSlipOn = mzMax != 0 && cMz != 0;
    if (t->turnSlipOn)
        Init_PseudoTanH(&t->turnSat, cMz, mzMax);
    // The lower bound of 0.008 keeps the relaxation lengths positive; lenMz is also a divisor in
    // the turn slip.
    t->lenFx = std::max(keys.opt("LongFrc.Length", 0.05), 0.008);
    t->lenFy = std::max(keys.opt("SideFrc.Length", 0.1), 0.008);
    t->lenMz = std::max(keys.opt("AlignTrq.Length", 0.05), 0.008);
    t->vMaxStandStill = keys.opt("StandStill.vMax", 0.25);
    t->longStiff = keys.opt("LongFrc.Stiffness", 1);
    t->sideStiff = keys.opt("SideFrc.Stiffness", 1);
    t->alignStiff = keys.opt("AlignTrq.Stiffness", 1);
    t->inclin2TrqX = keys.opt("InclinAngle2Trq_x", 0);

    const char *dataSide = keys.str("Side", "");
    warnUnknownDataSide(keys, dataSide);
    t->mirror = mirrorForSide(dataSide, side);
    if (t->mirror) {
        // Tire_RT_Calc multiplies the whole lateral force and aligning torque by -1 for a mirrored
        // tire. Flipping the camber terms here cancels that, so they act with the sign given in
        // the tire file.
        t->camberFy = -t->camberFy;
        t->camberMz = -t->camberMz;
    }

    const char *binName = iGetStr(inf, "BinFName");
    if (binName == nullptr)
        return nullptr;
    t->path = locateTireDataFile(dir, binName);
    if (t->path == nullptr)
        return nullptr;
    // Taken before the file is read, so a change made during the reading still shows up in
    // Tire_RT_ParamsChanged.
    t->modTime = PathModTime(t->path);
    if (Tire_RT_BinReadParam(t.get(), t->path) < 0)
        return nullptr;

    t->head.Tool = TireTool_New(inf);
    if (t->head.Tool == nullptr)
        return nullptr;

    if (t->mapKind == kMapLinear)
        zeroCrossingCorrection(t.get());

    // Key errors are collected and end the creation only here, so that one attempt reports as many
    // problems as possible.
    if (keys.errors() > 0) {
        LogErrF(EC_Init, "%s: Initialization failed, file '%s'", label.c_str(), fname);
        return nullptr;
    }
    return t.release();
}

int Tire_RT_Calc(void *inst, tTireIF *IF, double dt)
{
    auto *t = static_cast<RTTire *>(inst);
    const int mode = IF->CalcMode;
    if (mode == TireCalcPrepModel || mode == TireCalcPrepOrient)
        return 0;
    const bool steady = mode == TireCalcSteadyState;
    // Without a positive time step the lags are bypassed; at stand-still their time constant can
    // vanish, and dt = 0 would then give 0 / 0.
    const bool reset = steady || mode == TireCalcInit || dt <= 0;
    const double sgnMirror = t->mirror ? -1 : 1;

    IF->rBelt_eff = t->head.KinRollRadius;
    // Must be set before the kinematics call, whose slip depends on the belt speed.
    IF->vBelt = t->head.KinRollRadius * IF->Rim_rotv;
    const double v = IF->muRoad / t->muRoad;
    // Friction scaling: slip is stretched by w and force shrunk by v, which keeps the initial
    // slope and scales the peak. Example: road 0.5 with data for 1.0 gives v = 0.5 and w = 2, so
    // slip 0.05 is looked up at 0.10 and the force halved. On a road without friction w stays
    // finite and v = 0 removes the map forces.
    const double w = v != 0 ? 1 / v : 1e8;
    TireTool_Kin_Calc(t->head.Tool, IF, dt);

    const double fz = IF->Frc_W[2];
    const double vx = IF->P_v0_W[0];
    const bool spline = t->mapKind == kMapSpline;

    // Longitudinal
    const double a1 = t->inclin2Alpha * IF->InclinAngle + IF->Alpha;
    Combined c = combine(a1, IF->Slp);
    const double K = w * c.s;
    double F0;
    // Slip with the sign of the travel speed is driving, otherwise braking. The brake map is read
    // at negative slip; for vx > 0 its minus sign cancels the negative cosp, so pure braking
    // returns the map's own value.
    if ((vx >= 0) == (IF->Slp >= 0))
        F0 = v * evalMap(t, SlotDrive, fz, K);
    else
        F0 = -v * evalMap(t, SlotBrake, fz, -K);
    const double fx = c.cosp * t->longStiff * F0;

    // Lateral
    double a2 = a1;
    if (t->alphaOffset != 0) {
        // The maps were moved by alphaOffset, so the angle has to follow. The longitudinal force
        // above is already done and keeps the unshifted combination.
        a2 = a1 - sgnMirror * t->alphaOffset;
        c = combine(a2, IF->Slp);
    }
    // The asin turns the magnitude back into an angle, the slip axis of this map: for pure side
    // slip of 0.05 rad, s = sin(0.05) and Ky is 0.05 again at equal friction.
    const double Ky = sgnMirror * w * std::asin(c.s);
    // sinp carries no sign, so the side of the map that is read decides the direction of the
    // force.
    const bool latPositive = (spline ? IF->Alpha : a2) >= 0;
    F0 = v * evalMap(t, SlotLat, fz, latPositive ? Ky : -Ky);
    const double fy = sgnMirror * (t->camberFy * IF->InclinAngle - t->sideStiff * c.sinp * F0 + t->fyOffset);

    // Aligning
    double a3 = a2, Kz = Ky;
    if (t->inclin2Alpha != 0) {
        // a2 holds the camber share with a plus sign; taking it off twice reverses it for the
        // aligning torque. Example: factor 0.1, inclination 0.02 and Alpha 0.05 give 0.052 for the
        // side force and 0.048 here.
        a3 = a2 - 2 * t->inclin2Alpha * IF->InclinAngle;
        c = combine(a3, IF->Slp);
        Kz = sgnMirror * w * std::asin(c.s);
    }
    const bool alignPositive = (spline ? IF->Alpha : a3) >= 0;
    const double M0 = v * evalMap(t, SlotAlign, fz, alignPositive ? Kz : -Kz);
    double mz = M0 * c.sinp * t->alignStiff + t->camberMz * IF->InclinAngle + t->mzOffset;

    // Turn slip: the turn-slip torque builds up over the relaxation length, damped at stand-still
    if (t->turnSlipOn) {
        const double avx = std::fabs(vx), vMax = t->vMaxStandStill;
        double phi = t->turnSlip;
        if (steady) {
            phi = IF->Rim_turnv / std::max(avx, 1.0);
        } else if (mode == TireCalcInit) {
            phi = 0;
        } else if (dt > 0) {
            // The rate is zero at phi = Rim_turnv / |vx|, so the turn slip settles there: 0.1
            // rad/s at 5 m/s gives 0.02 per metre.
            const double r = (IF->Rim_turnv - avx * phi) / t->lenMz;
            // Damping weight: 1 at rest, 0.5 at half of vMaxStandStill, 0 from there on upwards to
            // the limit speed and beyond. The comparison also keeps a zero limit from becoming a
            // divisor.
            double u = avx < vMax ? (std::cos(M_PI * avx / vMax) + 1) / 2 : 0;
            // Damping applies only while the turn slip builds up; unwinding runs at the full rate.
            if ((r >= 0) != (phi >= 0))
                u = 0;
            const double q = std::fabs(t->turnTrq / t->turnSat.Limit);
            // At rest the growth stops as the last torque reaches the saturation limit (u = 1, q =
            // 1), so turning on the spot does not wind up phi without bound.
            phi += r * dt * (1 - u * q * q);
        }
        t->turnSlip = phi;
        IF->TurnSlp = phi;
        const double phiM = sgnMirror * phi;
        Calc_PseudoTanH(&t->turnSat, phiM);
        const double A = atanApprox(a3 * t->turnAlpha2Mz);
        // The torque falls with the slip angle: for a3 * turnAlpha2Mz = 1, A is 0.785 and the
        // factor 0.72.
        t->turnTrq = -(1 - A * A / 2.2) * t->turnSat.Out;
        const double range = 2 * t->turnSat.Limit / t->turnSat.Gain;
        // The aligning torque from the map fades linearly with turn slip and is zero from range
        // on. Example: limit 100 and gain 1000 give a range of 0.2, so a turn slip of 0.05 leaves
        // 75 %.
        mz *= std::max(0.0, (range - std::fabs(phiM)) / range);
    }

    // Relaxation
    if (reset) {
        t->stFx = fx;
        t->stFy = fy;
        t->stMz = mz;
    } else {
        // Length times T is the time constant; below 10 m/s the speed is held at 10, so it stays
        // bounded. Example: length 0.05 at 20 m/s without stand-still weight gives 2.5 ms, and a 1
        // ms step takes in 1 / 3.5 = 29 % of the change.
        const double T =
            (std::fabs(vx) > 10 ? 1 / std::fabs(vx) : 0.1) * (1 - standStillWeight(t->head.Tool, std::fabs(vx)));
        t->stFx = m_FlushTiny(t->stFx + (fx - t->stFx) * dt / (t->lenFx * T + dt));
        t->stFy = m_FlushTiny(t->stFy + (fy - t->stFy) * dt / (t->lenFy * T + dt));
        t->stMz = m_FlushTiny(t->stMz + (mz - t->stMz) * dt / (t->lenMz * T + dt));
    }
    IF->Frc_W[0] = t->stFx;
    IF->Frc_W[1] = t->stFy;
    // The turn-slip torque is added after the lag because it already builds up through its own
    // state.
    IF->Trq_W[2] = sgnMirror * (t->stMz + (t->turnSlipOn ? t->turnTrq : 0));
    IF->Trq_W[0] = std::sin(IF->InclinAngle) * t->inclin2TrqX * fz;

    // Rolling resistance by the header's kind
    const double sg = IF->vBelt < 0 ? -1 : 1;
    const double f = t->head.RollResistFactor;
    t->vBelt_kmh = 3.6 * std::fabs(IF->vBelt);
    switch (t->head.RollResistKind) {
    case TireRollResist_TrqLoad: IF->Trq_W[1] = -sg * fz * f * IF->rLoaded; break;
    case TireRollResist_TrqVelocity: IF->Trq_W[1] = -sg * IF->Rim_rotv * f * IF->rLoaded; break;
    case TireRollResist_TrqLoadVel: {
        const double V = t->vBelt_kmh;
        IF->Trq_W[1] = -sg *
                       std::fabs((t->rrA + t->rrB * V + t->rrC * V * V) * std::pow(t->rrPress, t->rrAlpha) *
                                 std::pow(std::max(fz, 0.0), t->rrBeta)) *
                       IF->rLoaded;
        break;
    }
    case TireRollResist_FLoad:
        IF->Frc_W[0] -= sg * fz * f;
        IF->Trq_W[1] = 0;
        break;
    case TireRollResist_FVelocity:
        IF->Frc_W[0] -= sg * IF->Rim_rotv * f;
        IF->Trq_W[1] = 0;
        break;
    default: IF->Trq_W[1] = 0; break;
    }
    // Comes last, as it works on the interface with the finished forces and torques.
    TireTool_Forces_Calc(t->head.Tool, IF, dt);
    return 0;
}

void Tire_RT_Delete(void *inst)
{
    deleteInstance(static_cast<RTTire *>(inst));
}

int Tire_RT_ParamsChanged(void *inst)
{
    auto *t = static_cast<RTTire *>(inst);
    // Without an instance or a path the answer is "changed", unlike the Magic Formula kinds, which
    // answer 0 there.
    if (t == nullptr || t->path == nullptr)
        return 1;
    return PathModTime(t->path) != t->modTime;
}

int Tire_Register_RTTire(void)
{
    // Current and lowest version are the same, and this kind passes null where others pass their
    // function for declaring quantities.
    return registerTireKind("RTTire", kKindVersion, kKindVersion, Tire_RT_New, Tire_RT_Calc, Tire_RT_Delete, nullptr,
                            Tire_RT_ParamsChanged);
}

} // extern "C"
