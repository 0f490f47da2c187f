// SteerRatio.cpp — steering ratios that vary with the steering-wheel angle: a table of ratios
// ("Variable") or of rack travel ("Mapping") turned into the characteristic maps the steering kinds
// evaluate every cycle (rack travel, local ratio and the inverse), and the same for a pitman arm.
#include "SteeringPriv.h"

#include "ParamGet.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

namespace {

using steer::kDeg;
using steer::kRad2Deg;
using FloatTable = std::unique_ptr<float, decltype(&std::free)>;

constexpr int kAequiPoints = 2000;
constexpr int kHalf = 2000;               // points on each side of angle 0
constexpr float kAngleLimit = 17.453292f; // rad, the table reaches at least 1000 degrees each way
constexpr float kAngleBeyond = 17.453293f;

FloatTable readTable(tInfos *inf, const char *key, int &rows)
{
    rows = 0;
    return FloatTable(iGetTableFltOpt2(inf, key, nullptr, 2, &rows), &std::free);
}

int missingMapsCode(const tLinMap *a, const tLinMap *b, const tLinMap *c)
{
    return (a == nullptr ? 1 : 0) | (b == nullptr ? 2 : 0) | (c == nullptr ? 4 : 0);
}

// The ratio map integrated from angle 0 outwards into rack travel, its inverse and its slope.
int createLMRackTrvl(int sign, const tLinMap *ratioMap, tLinMap **angle2Q, tLinMap **angle2Ratio, tLinMap **q2Angle,
                     float angleMin, float angleMax)
{
    constexpr int n = 2 * kHalf + 1;
    std::vector<float> angle(n), q(n);
    angle[kHalf] = 0;
    q[kHalf] = 0;
    const float hPos = angleMax / kHalf;
    for (int i = 1; i <= kHalf; i++) {
        angle[kHalf + i] = (float)i * hPos;
        q[kHalf + i] = q[kHalf + i - 1] + (float)LMEval(ratioMap, angle[kHalf + i]) * hPos * (float)sign;
    }
    const float hNeg = angleMin / kHalf;
    for (int i = 1; i <= kHalf; i++) {
        angle[kHalf - i] = (float)i * hNeg;
        q[kHalf - i] = q[kHalf - i + 1] + (float)LMEval(ratioMap, angle[kHalf - i]) * hNeg * (float)sign;
    }
    // A symmetric range gives an equidistant axis, found by arithmetic instead of a search.
    const int aequi = angleMin == -angleMax ? 1 : 0;
    *angle2Q = LMInit(angle.data(), q.data(), n, aequi);
    if (*angle2Q == nullptr)
        return -1;
    if (q[1] - q[0] > 0) {
        *q2Angle = LMInit(q.data(), angle.data(), n, 0);
    } else {
        std::vector<float> qr(q.rbegin(), q.rend()), ar(angle.rbegin(), angle.rend());
        *q2Angle = LMInit(qr.data(), ar.data(), n, 0);
    }
    if (*q2Angle == nullptr)
        return -2;
    std::vector<float> slope(n);
    for (int i = 0; i < n; i++)
        slope[i] = (float)LMEvalDerive(*angle2Q, angle[i]);
    *angle2Ratio = LMInit(angle.data(), slope.data(), n, aequi);
    return *angle2Ratio == nullptr ? -3 : 0;
}

// A rack travel that stays put or turns back over the steering-wheel angle has a zero slope
// somewhere, which makes the ratio infinite: the first angle (rad) where the table or its
// interpolation does so, or NaN when the slope keeps one sign throughout.
// The slope map is scaled by the sign, the table is not.
double flatRackTravelAt(const float *angle, const float *q, int rows, const tLinMap *slope, double sign)
{
    const double dir = double(q[rows - 1]) - q[0];
    if (dir == 0)
        return angle[0];
    for (int i = 1; i < rows; i++)
        if (!((double(q[i]) - q[i - 1]) * dir > 0))
            return angle[i - 1];
    const double slopeSign = dir * sign * (angle[rows - 1] >= angle[0] ? 1 : -1);
    for (int i = 0; i < slope->nRows; i++)
        if (!(slope->Coeff[i].Val * slopeSign > 0))
            return LMXGetVal(slope, i);
    return NAN;
}

} // namespace

namespace steer {

int rackTravelMaps(tInfos *inf, const char *key, const char *prefix, tLinMap **angle2Q, tLinMap **angle2Ratio,
                   tLinMap **q2Angle, double posSign, int *mode, int &nErrors)
{
    *angle2Q = *angle2Ratio = *q2Angle = nullptr;
    int rows = 0;
    FloatTable table = readTable(inf, key, rows);
    if (table == nullptr)
        return -1;
    float *angle = table.get(), *value = table.get() + rows;

    const char *kind = iGetStrOpt(inf, "Steering.Ratio.Kind", "Variable");
    bool mapping = false;
    if (strcmp(kind, "Mapping") == 0) {
        mapping = true;
    } else if (strcmp(kind, "Variable") != 0) {
        LogErrF(EC_Init, "%s: the kind '%s' not supported", prefix, kind);
        nErrors++;
    }
    *mode = mapping ? 2 : 1;
    for (int i = 0; i < rows; i++)
        angle[i] = (float)(angle[i] * kDeg);

    if (mapping) {
        int nOut = kAequiPoints;
        LM_CreateAequiMaps(angle, value, rows, &nOut, 0, angle2Q, posSign, -1, nullptr, angle2Ratio);
        nOut = kAequiPoints;
        LM_CreateAequiMaps(value, angle, rows, &nOut, 0, q2Angle, posSign, -1, nullptr, nullptr);
        const int code = missingMapsCode(*angle2Q, *angle2Ratio, *q2Angle);
        if (code != 0) {
            LogErrF(EC_Init, "Can't create steer ratio characteristic (%d)", code);
            return -1;
        }
        const double flatAt = flatRackTravelAt(angle, value, rows, *angle2Ratio, posSign);
        if (!std::isnan(flatAt)) {
            LogErrF(EC_Init, "%s: Zero steering ratio (flat or turning rack travel), angle=%8.3fdeg, key '%s'", prefix,
                    flatAt * kRad2Deg, key);
            return -1;
        }
        return 0;
    }

    bool hasZero = false;
    for (int i = 0; i < rows; i++) {
        if (value[i] == 0) {
            LogErrF(EC_Init, "%s: Wrong steering ratio, angle=%8.3fdeg, key '%s'", prefix, angle[i] * kRad2Deg, key);
            nErrors++;
            value[i] = 1;
        } else {
            value[i] = 1 / value[i];
        }
        if (i > 0 && angle[i] < angle[i - 1]) {
            LogErrF(EC_Init, "%s: Steering angle not increasing, angle=%8.3fdeg, key '%s'", prefix, angle[i] * kRad2Deg,
                    key);
            nErrors++;
        }
        hasZero = hasZero || angle[i] == 0;
    }
    std::vector<float> xs, ys;
    if (rows == 0 || !(angle[0] < -kAngleLimit)) {
        xs.push_back(-kAngleBeyond);
        ys.push_back(rows > 0 ? value[0] : 0);
    }
    xs.insert(xs.end(), angle, angle + rows);
    ys.insert(ys.end(), value, value + rows);
    if (rows == 0 || !(angle[rows - 1] > kAngleLimit)) {
        xs.push_back(kAngleBeyond);
        ys.push_back(rows > 0 ? value[rows - 1] : 0);
    }
    if (!hasZero) {
        LogErrF(EC_Init, "%s: Missing steer angle=0.0, key '%s'", prefix, key);
        nErrors++;
    }
    // Falling angles were reported; the map takes the rows in order of their angles.
    std::vector<size_t> order(xs.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return xs[a] < xs[b]; });
    std::vector<float> sx(xs.size()), sy(xs.size());
    for (size_t i = 0; i < order.size(); i++) {
        sx[i] = xs[order[i]];
        sy[i] = ys[order[i]];
    }
    tLinMap *ratioMap = LMInit(sx.data(), sy.data(), (int)sx.size(), 0);
    const int rc = ratioMap != nullptr
                       ? createLMRackTrvl((int)posSign, ratioMap, angle2Q, angle2Ratio, q2Angle, sx.front(), sx.back())
                       : -1;
    LMDelete(ratioMap);
    if (rc < 0) {
        LogErrF(EC_Init, "Can't create steer ratio characteristic");
        return -1;
    }
    return 0;
}

void Ratio::free()
{
    LMDelete(Angle2Q);
    LMDelete(Angle2Ratio);
    LMDelete(Q2Angle);
    Angle2Q = Angle2Ratio = Q2Angle = nullptr;
}

} // namespace steer

extern "C" {

int GetLMRackTrvlFromInf(tInfos *Inf, const char *Key, const char *MsgPrefix, tLinMap **Angle2Q, tLinMap **Angle2Ratio,
                         tLinMap **Q2Angle, double PosSign, int *Mode)
{
    int nErrors = 0;
    const int rc = steer::rackTravelMaps(Inf, Key, MsgPrefix, Angle2Q, Angle2Ratio, Q2Angle, PosSign, Mode, nErrors);
    return rc < 0 || nErrors > 0 ? -1 : 0;
}

int GetLMPitArmTrvlFromInf(tInfos *Inf, const char *Key, const char *MsgPrefix, tLinMap **Angle2Pit,
                           tLinMap **Angle2PitSlope, tLinMap **Pit2Angle, double Scale, int *Mode)
{
    *Angle2Pit = *Angle2PitSlope = *Pit2Angle = nullptr;
    int rows = 0;
    FloatTable table = readTable(Inf, Key, rows);
    if (table == nullptr)
        return -1;
    float *angle = table.get(), *pit = table.get() + rows;

    const char *kind = iGetStrOpt(Inf, "Steering.PitArm2Steer.Kind", "Variable");
    int errors = 0;
    if (strcmp(kind, "Variable") == 0) {
        *Mode = 1;
    } else if (strcmp(kind, "Mapping") == 0) {
        *Mode = 2;
    } else {
        LogErrF(EC_Init, "%s: the kind '%s' not supported", MsgPrefix, kind);
        errors++;
        if (*Mode != 1 && *Mode != 2)
            return 0;
    }
    for (int i = 0; i < rows; i++) {
        if (*Mode == 1) {
            // The output angle of a row is the wheel angle divided by the row's ratio.
            if (pit[i] == 0) {
                LogErrF(EC_Init, "%s: Wrong steering ratio, angle=%8.3fdeg, key '%s'", MsgPrefix, angle[i], Key);
                return -1;
            }
            angle[i] = (float)(angle[i] * kDeg);
            pit[i] = angle[i] / pit[i];
        } else {
            angle[i] = (float)(angle[i] * kDeg);
            pit[i] = (float)(pit[i] * kDeg);
        }
    }
    int nOut = kAequiPoints;
    LM_CreateAequiMaps(angle, pit, rows, &nOut, 0, Angle2Pit, Scale, -1, nullptr, Angle2PitSlope);
    nOut = kAequiPoints;
    LM_CreateAequiMaps(pit, angle, rows, &nOut, 0, Pit2Angle, Scale, -1, nullptr, nullptr);
    const int code = missingMapsCode(*Angle2Pit, *Angle2PitSlope, *Pit2Angle);
    if (code != 0) {
        LogErrF(EC_Init, "Can't create steer ratio characteristic (%d)", code);
        return -1;
    }
    return errors > 0 ? -1 : 0;
}

} // extern "C"
