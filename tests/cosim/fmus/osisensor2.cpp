/* osisensor2.cpp — an OSMP sensor-model FMU (FMI 2.0) built as real sensor models are: its own
   OSI messages (package "osi", generated from the published field table) linked with the same
   protobuf library as the program, so that it registers "osi.*" in the process's descriptor pool.
   Each step it parses the sensor data of its input buffer, finds the ego vehicle and counts the
   vehicles ahead of it (in front, within 10 m laterally); the nearest one's position and
   dimensions, the lanes and lights seen and the interface version are its outputs. */
#include "FMI.h"
#include "fmu_test_common.h"

#include "osi_fields.pb.h"

#include <cmath>
#include <cstdint>
#include <new>

namespace {

enum { InLo, InHi, InSize, Received, Ahead, Lanes, Lights, Version, Broken, NInt };
enum { AheadX, AheadY, AheadLength, AheadWidth, AheadHeight, EgoX, NReal };
constexpr fmi2ValueReference kRealBase = 20;

struct Sensor {
    fmi2CallbackFunctions cb;
    int ints[NInt] = {};
    double reals[NReal] = {};
    osi::SensorData data;
};

Sensor *S(fmi2Component c)
{
    return static_cast<Sensor *>(c);
}

void evaluate(Sensor *s)
{
    const uint64_t addr = ((uint64_t)(uint32_t)s->ints[InHi] << 32) | (uint32_t)s->ints[InLo];
    const int size = s->ints[InSize];
    if (addr == 0 || size <= 0)
        return;
    if (!s->data.ParseFromArray(reinterpret_cast<const void *>((uintptr_t)addr), size)) {
        s->ints[Broken]++;
        return;
    }
    s->ints[Received]++;
    const osi::GroundTruth &gt = s->data.ground_truth().global_ground_truth();
    s->ints[Version] = (int)(gt.version().major() * 10000 + gt.version().minor() * 100 + gt.version().patch());
    s->ints[Lanes] = gt.lane_size();
    s->ints[Lights] = gt.traffic_light_size();
    const osi::Vehicle *ego = nullptr;
    for (const osi::Vehicle &v : gt.vehicle())
        if (v.ego_vehicle())
            ego = &v;
    s->ints[Ahead] = 0;
    if (ego == nullptr)
        return;
    const osi::Vector3d &e = ego->base().position();
    const double yaw = ego->base().orientation().yaw();
    s->reals[EgoX] = e.x();
    double nearest = 1e300;
    for (const osi::Vehicle &v : gt.vehicle()) {
        if (&v == ego)
            continue;
        const osi::Vector3d &p = v.base().position();
        const double dx = std::cos(yaw) * (p.x() - e.x()) + std::sin(yaw) * (p.y() - e.y());
        const double dy = -std::sin(yaw) * (p.x() - e.x()) + std::cos(yaw) * (p.y() - e.y());
        if (dx <= 0 || std::fabs(dy) > 10)
            continue;
        s->ints[Ahead]++;
        if (dx < nearest) {
            nearest = dx;
            const osi::Dimension3d &d = v.base().dimension();
            s->reals[AheadX] = p.x();
            s->reals[AheadY] = p.y();
            s->reals[AheadLength] = d.length();
            s->reals[AheadWidth] = d.width();
            s->reals[AheadHeight] = d.height();
        }
    }
}

} // namespace

extern "C" {

FMU_EXPORT const char *fmi2GetVersion(void)
{
    return "2.0";
}
FMU_EXPORT fmi2Component fmi2Instantiate(fmi2String, fmi2Type, fmi2String, fmi2String, const fmi2CallbackFunctions *cb,
                                         fmi2Boolean, fmi2Boolean)
{
    Sensor *s = new (std::nothrow) Sensor;
    if (s != nullptr)
        s->cb = *cb;
    return s;
}
FMU2_PLAIN_CALLS
FMU_EXPORT void fmi2FreeInstance(fmi2Component c)
{
    delete S(c);
}
FMU_EXPORT fmi2Status fmi2DoStep(fmi2Component c, fmi2Real, fmi2Real, fmi2Boolean)
{
    evaluate(S(c));
    return fmi2OK;
}
FMU_EXPORT fmi2Status fmi2SetReal(fmi2Component, const fmi2ValueReference[], size_t, const fmi2Real[])
{
    return fmi2Error;
}
FMU_EXPORT fmi2Status fmi2GetReal(fmi2Component c, const fmi2ValueReference vr[], size_t n, fmi2Real v[])
{
    for (size_t i = 0; i < n; i++) {
        if (vr[i] < kRealBase || vr[i] >= kRealBase + NReal)
            return fmi2Error;
        v[i] = S(c)->reals[vr[i] - kRealBase];
    }
    return fmi2OK;
}
FMU_EXPORT fmi2Status fmi2SetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t n, const fmi2Integer v[])
{
    for (size_t i = 0; i < n; i++) {
        if (vr[i] > InSize)
            return fmi2Error;
        S(c)->ints[vr[i]] = v[i];
    }
    return fmi2OK;
}
FMU_EXPORT fmi2Status fmi2GetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t n, fmi2Integer v[])
{
    for (size_t i = 0; i < n; i++) {
        if (vr[i] >= NInt)
            return fmi2Error;
        v[i] = S(c)->ints[vr[i]];
    }
    return fmi2OK;
}
FMU2_NO_VALUES(Boolean)
FMU2_NO_VALUES(String)

} // extern "C"
