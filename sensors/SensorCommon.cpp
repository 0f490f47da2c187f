// SensorCommon.cpp — sensor count limit, configuration messages, rotations, vectors and update rates.
#include "SensorCommon.h"

#include "BdyFrame.h"

#include "InfoUtils.h"
#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace sensors {

// Provides what the sensor modules share: a count limit, a byte-wise message builder, rotation
// arithmetic, number lists and an update clock. A message is strictly sequential: the constructor
// writes the header, later calls append, and publish hands over the buffer.
int checkSensorCount(const char *who, int n)
{
    if (n <= kMaxSensorsOfAKind)
        return 0;
    LogErrF(EC_Init, "%s: %d sensors given, at most %d are supported", who, n, kMaxSensorsOfAKind);
    return -1;
}

// The count is masked to one byte, so 256 sensors would be announced as 0; checkSensorCount keeps
// n below that.
ConfigMsg::ConfigMsg(int kind, int nSensors) : kind_(kind)
{
    buf_.reserve(64);
    u8((unsigned)kind >> 8);
    u8((unsigned)kind & 0xff);
    u8(0);
    u8((unsigned)nSensors & 0xff);
}

void ConfigMsg::f32(double v)
{
    // Shifting the copied bits from the top byte down gives big-endian output on either kind of
    // host: 1.0 becomes 3F 80 00 00.
    const float f = (float)v;
    uint32_t u;
    memcpy(&u, &f, 4);
    for (int shift = 24; shift >= 0; shift -= 8)
        u8((u >> shift) & 0xff);
}

void ConfigMsg::name(const char *s)
{
    for (; s != nullptr && *s != '\0'; s++)
        u8((unsigned char)*s);
    u8(0);
}

void ConfigMsg::publish(const char *who, int bound)
{
    if (bound > kMaxMsgSize)
        LogErrF(EC_Init, "%s: Maximal MsgSize is greater than allowed (%d > %d)", who, bound, kMaxMsgSize);
    SimCore_Anim_PublishMsg(kind_, buf_.data(), (int)buf_.size());
}

unsigned mountByte(int mountIdx)
{
    return mountIdx == BdyFrame_OtherMount ? 0 : (unsigned)mountIdx;
}

void rotZYX(const double r[3], double M[3][3])
{
    const double cx = std::cos(r[0]), sx = std::sin(r[0]);
    const double cy = std::cos(r[1]), sy = std::sin(r[1]);
    const double cz = std::cos(r[2]), sz = std::sin(r[2]);
    const double m[3][3] = {{cy * cz, sx * sy * cz - cx * sz, cx * sy * cz + sx * sz},
                            {cy * sz, sx * sy * sz + cx * cz, cx * sy * sz - sx * cz},
                            {-sy, sx * cy, cx * cy}};
    memcpy(M, m, sizeof m);
}

void matMul(const double A[3][3], const double B[3][3], double C[3][3])
{
    // The product is built in T so that C may be the same matrix as A or B.
    double T[3][3];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            T[i][j] = A[i][0] * B[0][j] + A[i][1] * B[1][j] + A[i][2] * B[2][j];
    memcpy(C, T, sizeof T);
}

int readNumbers(tInfos *inf, const char *key, double *out, int n)
{
    if (inf == nullptr || !iEntryExists(inf, key))
        return 0;
    int count = 0;
    double *t = InfoGetTable(inf, key, 1, &count);
    if (t == nullptr)
        return -1;
    // Entries beyond the count read stay untouched, so the caller's defaults survive a short list.
    for (int i = 0; i < count && i < n; i++)
        out[i] = t[i];
    free(t);
    return count < n ? count : n;
}

void UpdateClock::setRate(double rate)
{
    const double r = std::isfinite(rate) ? std::trunc(rate) : 1;
    if (r < 1) {
        UpdRate = 1;
        nCycle = 1000;
    } else if (r > 1000) {
        UpdRate = 1000;
        nCycle = 1;
    } else {
        UpdRate = (int)r;
        nCycle = 1000 / UpdRate;
    }
    // One short of a full period, so the first tick after the offset already updates. Rate 30
    // gives nCycle 33 and a start at 32.
    CycleCount = nCycle - 1;
    OffsetCount = 0;
}

bool UpdateClock::tick()
{
    // The offset delays only the start: with offset 2 and nCycle 33, calls 3, 36 and 69 return
    // true.
    if (OffsetCount < nCycleOffset) {
        OffsetCount++;
        return false;
    }
    if (++CycleCount < nCycle)
        return false;
    CycleCount = 0;
    return true;
}

} // namespace sensors
