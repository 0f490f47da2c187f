// DistanceSensor.cpp — a sensor model as an FMU (FMI 2.0 co-simulation) after the OSI sensor-model
// packaging (OSMP 0.3.0): in each step it reads the serialised osi::SensorData that the program
// hands to its input buffer and gives the gap to the nearest vehicle ahead in the ego's lane.
//
// The buffer comes as three Integer inputs: the low and the high 32 bits of its address and its
// size. It belongs to the program and stays valid until the next step, so the model parses it in
// the step and keeps nothing of it. The OSI messages are the model's own (osi_subset.proto,
// package "osi"), linked with the protobuf library that the program uses too.
#include "FMI.h"

#include "osi_subset.pb.h"

#include <google/protobuf/arena.h>

#include <cmath>
#include <cstdint>
#include <new>

#define FMU_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Value references, as in modelDescription.xml.
enum { InLo, InHi, InSize, Range, Distance, Time, TargetId, Lanes, Vehicles, Received, Broken, NVars };

struct Model {
    double real[NVars] = {}; // Range, Distance, Time
    int integer[NVars] = {}; // the buffer's variables and the counts
    // A message is parsed into an arena, emptied at the next step: its thousands of points cost one
    // block of memory, not an allocation each.
    google::protobuf::Arena arena{arenaOptions()};

    static google::protobuf::ArenaOptions arenaOptions()
    {
        google::protobuf::ArenaOptions o;
        o.start_block_size = 256 * 1024;
        o.max_block_size = 1024 * 1024;
        return o;
    }
};

bool isReal(fmi2ValueReference vr)
{
    return vr == Range || vr == Distance || vr == Time;
}

// The vehicle's first lane: the lane under the centre of its bounding box (0: none known).
uint64_t laneOf(const osi::Vehicle &v)
{
    return v.assigned_lane_size() > 0 ? v.assigned_lane(0).value() : 0;
}

void read(Model &m)
{
    const uint64_t address = (uint64_t)(uint32_t)m.integer[InHi] << 32 | (uint32_t)m.integer[InLo];
    const int size = m.integer[InSize];
    m.arena.Reset();
    osi::SensorData *data = google::protobuf::Arena::CreateMessage<osi::SensorData>(&m.arena);
    if (address == 0 || size <= 0 || !data->ParseFromArray(reinterpret_cast<const void *>((uintptr_t)address), size)) {
        m.integer[Broken]++;
        return;
    }
    m.integer[Received]++;
    const osi::GroundTruth &gt = data->ground_truth().global_ground_truth();
    m.real[Time] = (double)gt.timestamp().seconds() + gt.timestamp().nanos() * 1e-9;
    m.integer[Lanes] = gt.lane_size();
    m.integer[Vehicles] = gt.vehicle_size() > 0 ? gt.vehicle_size() - 1 : 0;
    m.real[Distance] = -1;
    m.integer[TargetId] = 0;

    const osi::Vehicle *ego = nullptr;
    for (const osi::Vehicle &v : gt.vehicle())
        if (v.ego_vehicle())
            ego = &v;
    if (ego == nullptr || laneOf(*ego) == 0)
        return;
    // Positions are the centres of the bounding boxes, in the road's frame; ahead is along the
    // ego's heading.
    const osi::Vector3d &e = ego->base().position();
    const double yaw = ego->base().orientation().yaw();
    for (const osi::Vehicle &v : gt.vehicle()) {
        if (&v == ego || laneOf(v) != laneOf(*ego))
            continue;
        const osi::Vector3d &p = v.base().position();
        const double dx = p.x() - e.x(), dy = p.y() - e.y();
        if (std::cos(yaw) * dx + std::sin(yaw) * dy <= 0)
            continue;
        const double gap = std::hypot(dx, dy) - (ego->base().dimension().length() + v.base().dimension().length()) / 2;
        if (gap <= m.real[Range] && (m.real[Distance] < 0 || gap < m.real[Distance])) {
            m.real[Distance] = std::fmax(gap, 0.0);
            m.integer[TargetId] = (int)v.id().value();
        }
    }
}

Model *model(fmi2Component c)
{
    return static_cast<Model *>(c);
}

} // namespace

FMU_EXPORT const char *fmi2GetVersion(void)
{
    return "2.0";
}

FMU_EXPORT fmi2Component fmi2Instantiate(fmi2String, fmi2Type type, fmi2String, fmi2String,
                                         const fmi2CallbackFunctions *, fmi2Boolean, fmi2Boolean)
{
    if (type != fmi2CoSimulation)
        return nullptr;
    Model *m = new (std::nothrow) Model;
    if (m != nullptr) {
        m->real[Range] = 150;
        m->real[Distance] = -1;
    }
    return m;
}

FMU_EXPORT void fmi2FreeInstance(fmi2Component c)
{
    delete model(c);
}

FMU_EXPORT fmi2Status fmi2SetupExperiment(fmi2Component, fmi2Boolean, fmi2Real, fmi2Real, fmi2Boolean, fmi2Real)
{
    return fmi2OK;
}

FMU_EXPORT fmi2Status fmi2EnterInitializationMode(fmi2Component)
{
    return fmi2OK;
}

FMU_EXPORT fmi2Status fmi2ExitInitializationMode(fmi2Component)
{
    return fmi2OK;
}

FMU_EXPORT fmi2Status fmi2Terminate(fmi2Component)
{
    return fmi2OK;
}

FMU_EXPORT fmi2Status fmi2DoStep(fmi2Component c, fmi2Real, fmi2Real, fmi2Boolean)
{
    read(*model(c));
    return fmi2OK;
}

FMU_EXPORT fmi2Status fmi2CancelStep(fmi2Component)
{
    return fmi2Error;
}

FMU_EXPORT fmi2Status fmi2GetReal(fmi2Component c, const fmi2ValueReference vr[], size_t n, fmi2Real value[])
{
    for (size_t i = 0; i < n; i++) {
        if (!isReal(vr[i]))
            return fmi2Error;
        value[i] = model(c)->real[vr[i]];
    }
    return fmi2OK;
}

FMU_EXPORT fmi2Status fmi2SetReal(fmi2Component c, const fmi2ValueReference vr[], size_t n, const fmi2Real value[])
{
    for (size_t i = 0; i < n; i++) {
        if (vr[i] != Range)
            return fmi2Error;
        model(c)->real[Range] = value[i];
    }
    return fmi2OK;
}

FMU_EXPORT fmi2Status fmi2GetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t n, fmi2Integer value[])
{
    for (size_t i = 0; i < n; i++) {
        if (vr[i] >= NVars || isReal(vr[i]))
            return fmi2Error;
        value[i] = model(c)->integer[vr[i]];
    }
    return fmi2OK;
}

FMU_EXPORT fmi2Status fmi2SetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t n,
                                     const fmi2Integer value[])
{
    for (size_t i = 0; i < n; i++) {
        if (vr[i] > InSize)
            return fmi2Error;
        model(c)->integer[vr[i]] = value[i];
    }
    return fmi2OK;
}

// No Boolean or String variables.
FMU_EXPORT fmi2Status fmi2GetBoolean(fmi2Component, const fmi2ValueReference[], size_t n, fmi2Boolean[])
{
    return n == 0 ? fmi2OK : fmi2Error;
}

FMU_EXPORT fmi2Status fmi2SetBoolean(fmi2Component, const fmi2ValueReference[], size_t n, const fmi2Boolean[])
{
    return n == 0 ? fmi2OK : fmi2Error;
}

FMU_EXPORT fmi2Status fmi2GetString(fmi2Component, const fmi2ValueReference[], size_t n, fmi2String[])
{
    return n == 0 ? fmi2OK : fmi2Error;
}

FMU_EXPORT fmi2Status fmi2SetString(fmi2Component, const fmi2ValueReference[], size_t n, const fmi2String[])
{
    return n == 0 ? fmi2OK : fmi2Error;
}
