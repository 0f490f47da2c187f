// SensorCommon.h — what the environment sensors share inside this folder: the limit on sensors of
// one kind, the configuration messages that animation clients draw from (big-endian numbers), the
// mounting rotation and the reading of vectors and update rates from the vehicle file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct tInfos;

namespace sensors {

// A configuration message counts its sensors in one byte.
constexpr int kMaxSensorsOfAKind = 255;
constexpr int kMaxMsgSize = 16384;
constexpr double kDeg2Rad = 0.017453292;

// -1 after logging when n sensors of the kind `who` cannot be announced, else 0.
int checkSensorCount(const char *who, int n);

// A configuration message: the kind (2 bytes), a zero byte and the sensor count, then records.
class ConfigMsg {
public:
    ConfigMsg(int kind, int nSensors);
    void u8(unsigned v) { buf_.push_back((uint8_t)v); }
    void zeros(int n) { buf_.insert(buf_.end(), (size_t)n, 0); }
    void f32(double v);
    void name(const char *s);
    // Logs the bound above the allowed size (the message goes out all the same), then publishes.
    void publish(const char *who, int bound);
    const std::vector<uint8_t> &bytes() const { return buf_; }

private:
    int kind_;
    std::vector<uint8_t> buf_;
};

// M = Rz(rz) Ry(ry) Rx(rx), row-major.
void rotZYX(const double r[3], double M[3][3]);
void matMul(const double A[3][3], const double B[3][3], double C[3][3]);

// n numbers of a key into out; the count read, 0 when the key is missing, -1 for a bad value.
int readNumbers(tInfos *inf, const char *key, double *out, int n);

// The update scheme of a sensor with a rate: one update every nCycle cycles.
struct UpdateClock {
    int UpdRate = 30;
    int nCycle = 33;
    int CycleCount = 32;
    int nCycleOffset = 0;
    int OffsetCount = 0;
    void setRate(double rate);
    // True in a cycle with an update.
    bool tick();
};

} // namespace sensors
