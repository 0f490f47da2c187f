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
    void u16(unsigned v) { u8((v >> 8) & 0xff), u8(v & 0xff); }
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

// The byte a configuration message gives the mount of a frame's index (0 for another's mount).
unsigned mountByte(int mountIdx);

// The configuration of sensors with a range and an aperture cone: per sensor the range, the full
// apertures, the mounting position and rotation, the mount and whether outside input moves it;
// then the names.
template <class Rec, class RecAlloc, class Priv>
void publishConeConfig(const char *who, int kind, int n, const std::vector<Rec, RecAlloc> &records,
                       const std::vector<Priv> &privs)
{
    ConfigMsg msg(kind, n);
    for (int i = 0; i < n; i++) {
        const Rec &s = records[(size_t)i];
        for (double v :
             {s.range, 2 * s.alpha, 2 * s.theta, s.bs.pos[0], s.bs.pos[1], s.bs.pos[2], s.rot[0], s.rot[1], s.rot[2]})
            msg.f32(v);
        msg.u8(mountByte(s.bs.Frame != nullptr ? s.bs.Frame->MountIdx : 0));
        msg.u8(privs[(size_t)i].ExtMotion);
        msg.zeros(2);
    }
    for (int i = 0; i < n; i++)
        msg.name(records[(size_t)i].bs.Name);
    msg.publish(who, n < 2 ? 44 + 20 * n : 4 + 60 * n);
}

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
