// BdySensor.cpp — body sensors: the kinematics of a point mounted on a body frame, and the reading
// of its mounting (position, angles, mount frame with the reference point of that frame's input
// data) from a parameter file.
#include "BdySensor.h"
#include "BdyFramePriv.h"

#include "InfoUtils.h"
#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "Vec3.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using vq::vec3::cross;
using vq::vec3::mulMV;

constexpr size_t kMaxName = 15;
constexpr size_t kMaxFrameName = 39;
constexpr double kDeg2Rad = 0.017453292;

// v := M^T v with M = Rz(rz) Ry(ry) Rx(rx).
void intoSensorAxes(const double rot[3], double v[3])
{
    const double cx = std::cos(rot[0]), sx = std::sin(rot[0]);
    const double cy = std::cos(rot[1]), sy = std::sin(rot[1]);
    const double cz = std::cos(rot[2]), sz = std::sin(rot[2]);
    const double M[3][3] = {{cy * cz, sx * sy * cz - cx * sz, cx * sy * cz + sx * sz},
                            {cy * sz, sx * sy * sz + cx * cz, cx * sy * sz - sx * cz},
                            {-sy, sx * cy, cx * cy}};
    vq::vec3::mulMtV(M, v, v);
}

// Whether any mounting angle is other than zero, as rot[i] != 0 (a NaN counts, -0 does not), from
// the bits: the body sensors run six times a cycle, and three float compares cost more.
bool rotated(const double rot[3])
{
    uint64_t b[3];
    std::memcpy(b, rot, sizeof b);
    return ((b[0] | b[1] | b[2]) << 1) != 0;
}

// The numbers of a key: their count, 0 for a missing key, -1 for a value that is not numbers.
int numbers(tInfos *inf, const std::string &key, double out[3])
{
    if (!iEntryExists(inf, key.c_str()))
        return 0;
    int n = 0;
    double *t = InfoGetTable(inf, key.c_str(), 1, &n);
    if (t == nullptr)
        return -1;
    for (int i = 0; i < n && i < 3; i++)
        out[i] = t[i];
    free(t);
    return n;
}

// Three numbers, or the default when the key is missing; false for anything else. With `fewer`,
// one or two numbers are taken too and the angles not given stay 0.
bool optionalVector(tInfos *inf, const std::string &key, double out[3], bool fewer = false)
{
    double v[3] = {0, 0, 0};
    int n = numbers(inf, key, v);
    if (n != 0 && n != 3 && !(fewer && n > 0 && n < 3))
        return false;
    memcpy(out, v, sizeof v);
    return true;
}

const char *modelPrefix(tInfos *inf)
{
    if (SimCore.nTrailer > 0 && inf == SimCore.TrailerInf)
        return "Trailer_";
    if (SimCore.nTrailer > 1 && inf == SimCore.Trailer2Inf)
        return "Trailer2_";
    return "Vehicle_";
}

struct Mount {
    std::string frame;
    std::string refKey;
};

bool active(tInfos *inf, const char *key)
{
    return iGetIntOpt(inf, key, 0) != 0;
}

Mount resolveMount(tInfos *inf, std::string value)
{
    const std::string prefix = modelPrefix(inf);
    size_t fr = value.find("_Fr");
    if (value.compare(0, prefix.size(), prefix) == 0 && fr != std::string::npos)
        value = value.substr(fr + 1);
    if (value == "FrCab" && !active(inf, "Cab.Active"))
        value = "Fr1A";
    if (value == "FrPlf" && !active(inf, "Plf.Active"))
        value = "Fr1B";
    if (value == "FrEng" && !active(inf, "Eng.Active"))
        value = "Fr1A";
    if (value == "Fr1A" || value == "Fr1")
        return {prefix + "Fr1A", "RefPointInputSystem"};
    if (value == "Fr1B")
        return {prefix + "Fr1B", "RefPointInputSystem"};
    if (value == "FrCab")
        return {prefix + "FrCab", "Cab.Joint.pos"};
    if (value == "FrPlf")
        return {prefix + "FrPlf", "Plf.Joint.pos"};
    if (value == "FrEng")
        return {prefix + "FrEng", "Eng.Joint.pos"};
    static const char *const wheels[] = {"FL", "FR", "RL", "RR", "RL2", "RR2", "FL2", "FR2", "ML", "MR"};
    for (const char *w : wheels) {
        if (value == std::string("Fr2") + w) {
            std::string lower = w;
            for (char &c : lower)
                c = (char)tolower((unsigned char)c);
            return {prefix + value, "WheelCarrier." + lower + ".pos"};
        }
    }
    return {value, "RefPointInputSystem"};
}

// The key that broke a sensor's reading and what it must be; no key: the frame or the sensor's own
// initialisation.
struct BadKey {
    std::string key;
    const char *must = "";
};
const char *const kThree = "must be three finite numbers (x y z)";
const char *const kUpToThree = "must be up to three finite numbers (x y z)";
static_assert(kMaxName == 15, "the name's limit as the message says it");

int readSensor(tInfos *inf, const char *prefix, tBdySensor *sensor, const char *defMount, bool named, BadKey &bad)
{
    const std::string pre = prefix != nullptr ? prefix : "";
    std::string name;
    if (named) {
        const std::string key = pre + ".name";
        const int errors = GetInfoErrorCount();
        const char *v = iGetStr(inf, key.c_str());
        if (v == nullptr || GetInfoErrorCount() != errors) {
            bad = {key, "must name the sensor"};
            return -1;
        }
        name = v;
        if (name.size() > kMaxName) {
            // The line tools look for, then the wrapper's with the file.
            LogErrF(EC_Init, "Sensor name '%s' too long. Only %d characters are allowed.", key.c_str(), (int)kMaxName);
            bad = {key, "is too long: a sensor's name has at most 15 characters"};
            return -1;
        }
    }
    double pos[3], rot[3], ref[3];
    if (numbers(inf, pre + ".pos", pos) != 3) {
        bad = {pre + ".pos", kThree};
        return -1;
    }
    if (!optionalVector(inf, pre + ".rot", rot, true)) {
        bad = {pre + ".rot", kUpToThree};
        return -1;
    }
    for (double &r : rot)
        r *= kDeg2Rad;
    const char *mounting = iGetStrOpt(inf, (pre + ".Mounting").c_str(), defMount != nullptr ? defMount : "Fr1A");
    Mount m = resolveMount(inf, mounting != nullptr ? mounting : "");
    if (m.frame.size() > kMaxFrameName) {
        bad = {pre + ".Mounting", "names a frame whose name is too long"};
        return -1;
    }
    if (!optionalVector(inf, m.refKey, ref)) {
        bad = {m.refKey, kThree};
        return -1;
    }
    // A position that is no number would carry its NaN into every quantity of the sensor.
    for (int i = 0; i < 3; i++) {
        pos[i] -= ref[i];
        if (!std::isfinite(pos[i]) || !std::isfinite(rot[i])) {
            bad = std::isfinite(rot[i]) ? BadKey{pre + ".pos", kThree} : BadKey{pre + ".rot", kUpToThree};
            return -1;
        }
    }
    return BdySensor_Init(sensor, pos, rot, name.c_str(), m.frame.c_str());
}

int readOrClear(tInfos *inf, const char *prefix, tBdySensor *sensor, const char *defMount, bool named)
{
    if (sensor == nullptr)
        return -1;
    BadKey bad;
    if (inf == nullptr || readSensor(inf, prefix, sensor, defMount, named, bad) != 0) {
        const char *file = iGetFilename(inf);
        if (bad.key.empty()) {
            LogErrF(EC_Init, "Can't get parameters for body sensor '%s' (file '%s')", prefix != nullptr ? prefix : "",
                    file);
        } else {
            const char *text = iGetStrOpt(inf, bad.key.c_str(), nullptr);
            if (text == nullptr)
                text = "(no value)";
            LogErrF(EC_Init, "Can't get parameters for body sensor '%s': '%s' = %s %s, file '%s'",
                    prefix != nullptr ? prefix : "", bad.key.c_str(), text, bad.must, file);
        }
        BdySensor_Clear(sensor);
        return -1;
    }
    return 0;
}

} // namespace

extern "C" {

void BdySensor_Clear(tBdySensor *sensor)
{
    if (sensor != nullptr)
        memset(sensor, 0, sizeof *sensor);
}

int BdySensor_ClearVel(tBdySensor *s)
{
    if (s == nullptr)
        return 0;
    for (double *v : {s->Vel_B, s->Vel_0, s->Acc_B, s->Acc_0, s->Omega_B, s->Omega_0, s->Alpha_B, s->Alpha_0})
        v[0] = v[1] = v[2] = 0;
    return 0;
}

int BdySensor_Init(tBdySensor *sensor, const double pos[3], const double rot[3], const char *name,
                   const char *frameName)
{
    if (sensor == nullptr)
        return -1;
    tBdyFrame *frame = BdyFrame_Lookup(frameName != nullptr ? frameName : "", 1, 1);
    if (frame == nullptr)
        return -1;
    frame->Used = 1;
    BdySensor_Clear(sensor);
    for (int i = 0; i < 3; i++) {
        sensor->pos[i] = sensor->pos_Fr[i] = pos != nullptr ? pos[i] : 0;
        sensor->rot[i] = rot != nullptr ? rot[i] : 0;
    }
    sensor->Frame = frame;
    if (name != nullptr && strlen(name) > kMaxName) {
        LogErrF(EC_Init, "Body sensor initialization failed. Sensor name is too long");
        return -1;
    }
    if (name != nullptr)
        strcpy(sensor->Name, name);
    return 0;
}

int BdySensor_SelectSignals(tBdySensor *sensor, uint64_t selection)
{
    if (sensor == nullptr)
        return 0;
    if ((selection & (BdySensor_Global | BdySensor_Local)) == 0)
        selection += BdySensor_Global | BdySensor_Local;
    sensor->Signals = selection;
    if (selection & BdySensor_Local) {
        sensor->Acc_B[0] = sensor->Acc_B[1] = 0;
        sensor->Acc_B[2] = vq::bdyframe::kGravity;
    }
    return 0;
}

int BdySensor_CalcSpX(tBdySensor *s)
{
    tBdyFrame *f = s != nullptr ? s->Frame : nullptr;
    if (f == nullptr)
        return 0;
    vq::bdyframe::update(f);
    // The sums are formed in locals and stored at the end: the sensor's fields and the frame's are
    // all doubles, so a store between two reads would make the frame's fields be read again.
    const uint64_t signals = s->Signals;
    const double p[3] = {s->pos_Fr[0], s->pos_Fr[1], s->pos_Fr[2]};
    if (signals & BdySensor_Global) {
        double r[3], w[3], k[3], pos[3], vel[3], acc[3];
        mulMV(f->Tr2Fr0, p, r);
        cross(f->omega_0, r, w);
        mulMV(f->AccTrf_0, r, k);
        for (int i = 0; i < 3; i++) {
            pos[i] = f->t_0[i] + r[i];
            vel[i] = f->v_0[i] + w[i];
            acc[i] = f->a_0[i] + k[i];
        }
        const double om[3] = {f->omega_0[0], f->omega_0[1], f->omega_0[2]};
        const double al[3] = {f->alpha_0[0], f->alpha_0[1], f->alpha_0[2]};
        memcpy(s->r_0, r, sizeof r);
        memcpy(s->Pos_0, pos, sizeof pos);
        memcpy(s->Vel_0, vel, sizeof vel);
        memcpy(s->Acc_0, acc, sizeof acc);
        memcpy(s->Omega_0, om, sizeof om);
        memcpy(s->Alpha_0, al, sizeof al);
    }
    if (!(signals & BdySensor_Local))
        return 0;
    double w[3], k[3], vel[3], acc[3];
    cross(f->omega_1, p, w);
    mulMV(f->AccTrf_1, p, k);
    const bool gravity = !(signals & BdySensor_NoGravity);
    for (int i = 0; i < 3; i++) {
        vel[i] = f->v_1[i] + w[i];
        acc[i] = f->a_1[i] + k[i] - (gravity ? f->g_1[i] : 0);
    }
    const double om[3] = {f->omega_1[0], f->omega_1[1], f->omega_1[2]};
    const double al[3] = {f->alpha_1[0], f->alpha_1[1], f->alpha_1[2]};
    memcpy(s->Vel_B, vel, sizeof vel);
    memcpy(s->Acc_B, acc, sizeof acc);
    memcpy(s->Omega_B, om, sizeof om);
    memcpy(s->Alpha_B, al, sizeof al);
    if (rotated(s->rot))
        for (double *v : {s->Vel_B, s->Acc_B, s->Omega_B, s->Alpha_B})
            intoSensorAxes(s->rot, v);
    return 0;
}

int BdySensor_Calc(tBdySensor *sensor)
{
    if (SimCore.State < SCState_StartLastCycle || SimCore.State > SCState_EndIdleSet)
        return 1;
    return BdySensor_CalcSpX(sensor);
}

int iGetBdySensor(tInfos *inf, const char *prefix, tBdySensor *sensor)
{
    return readOrClear(inf, prefix, sensor, "Fr1A", false);
}

int iGetNamedBdySensor(tInfos *inf, const char *prefix, tBdySensor *sensor)
{
    return readOrClear(inf, prefix, sensor, "Fr1A", true);
}

int iGetBdySensorDefMount(tInfos *inf, const char *prefix, tBdySensor *sensor, const char *defMount)
{
    return readOrClear(inf, prefix, sensor, defMount, false);
}

} // extern "C"
