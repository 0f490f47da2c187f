// OSISensorData.cpp — one serialised OSI sensor-data message per cycle for sensor-model FMUs: the
// ego vehicle, the traffic objects in range, the lanes around the ego, the signs, lights and road
// paintings in range and the environment, handed out in a buffer of exactly the message's size.
#include "OSIPriv.h"

#include "CarRecord.h"
#include "DrivManRecord.h"
#include "EnvRecord.h"
#include "Road.h"
#include "SimCore.h"
#include "Traffic.h"
#include "Vehicle.h"
#include "VehicleControlRecord.h"

#include "vqosi_sensordata.pb.h"

#include <google/protobuf/io/coded_stream.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Kept between calls and cleared each time: the message's parts are reused, not allocated anew.
// The sensor data's own fields, its global ground truth but for the lanes and the environment,
// and the environment: serialise() frames them around the lanes.
vqosi::SensorData sensorData;
vqosi::GroundTruth truth;
vqosi::EnvironmentalConditions environment;
std::vector<const osiout::WireBytes *> laneParts; // the serialised lanes of this call, kept by addLanes

void serialise(void **buffer, int *size);

void set3(vqosi::Vector3d *v, const double p[3])
{
    v->set_x(p[0]);
    v->set_y(p[1]);
    v->set_z(p[2]);
}

void setDimension(vqosi::Dimension3d *d, double length, double width, double height)
{
    d->set_length(length);
    d->set_width(width);
    d->set_height(height);
}

void setOrientation(vqosi::Orientation3d *o, double roll, double pitch, double yaw)
{
    o->set_pitch(pitch);
    o->set_roll(roll);
    o->set_yaw(yaw);
}

template <class Polygon> void setPolygon(Polygon *list, const tIF_Point2d *p, int n)
{
    for (int k = 0; k < n && p != nullptr; k++) {
        vqosi::Vector2d *v = list->Add();
        v->set_x(p[k].x);
        v->set_y(p[k].y);
    }
}

// The lane found at a point, kept per vehicle and point between calls: the lanes under a vehicle
// that stands still are not looked up again (the road does not change during a run). Each vehicle
// looks its lanes up with a road handle of its own, which stays where the vehicle is: one handle
// for all would jump between them and search the road afresh at each jump.
struct LanePoint {
    double p[3];
    int rc = -1, id = 0;
    bool known = false;
};
struct VehicleLanes {
    LanePoint points[5]; // the position, then four wheels or polygon points
    tRoadEval *road = nullptr;
};
std::vector<VehicleLanes> vehicleLanes; // the ego, then the traffic records in their order

// The lanes under a vehicle: the one at its position first, then those under further points.
class LaneIds {
public:
    LaneIds(vqosi::Vehicle *v, int maxAppended, VehicleLanes &memo) : v_(v), maxAppended_(maxAppended), memo_(memo) {}

    void first(const double pos[3])
    {
        int id = 0;
        if (eval(pos, id) == 0)
            append(id);
        else {
            PrintError("Error in LaneEval!");
            append(0);
        }
    }

    void further(const double p[3])
    {
        int id = 0;
        if (eval(p, id) != 0 || appended_ >= maxAppended_)
            return;
        for (int k = 0; k < nKnown_; k++)
            if (known_[k] == id)
                return;
        append(id);
        appended_++;
    }

private:
    int eval(const double p[3], int &id)
    {
        LanePoint *m = next_ < 5 ? &memo_.points[next_++] : nullptr;
        if (m != nullptr && m->known && memcmp(m->p, p, sizeof m->p) == 0) {
            id = m->id;
            return m->rc;
        }
        if (memo_.road == nullptr && RE != nullptr && Env.Road != nullptr) {
            memo_.road = RoadNewRoadEval(Env.Road, 0, 514, "ModuleName");
            if (memo_.road != nullptr)
                RoadEvalSetRoute(memo_.road, Env.RouteId, 0);
        }
        tRoadEval *h = memo_.road != nullptr ? memo_.road : RE;
        tRoadLaneEvalPos pos{};
        memcpy(pos.xyz, p, sizeof pos.xyz);
        tRoadLaneEvalResult res{};
        const int rc = h != nullptr ? RoadLaneEval(h, nullptr, &pos, &res) : -1;
        id = rc == 0 ? res.laneObjId : 0;
        if (m != nullptr) {
            memcpy(m->p, p, sizeof m->p);
            m->rc = rc;
            m->id = id;
            m->known = h != nullptr;
        }
        return rc;
    }

    void append(int id)
    {
        v_->add_assigned_lane()->set_value((uint64_t)(int64_t)id);
        if (nKnown_ < 4)
            known_[nKnown_++] = id;
    }

    vqosi::Vehicle *v_;
    int maxAppended_;
    VehicleLanes &memo_;
    int next_ = 0;
    int appended_ = 0;
    int known_[4] = {};
    int nKnown_ = 0;
};

vqosi::Vehicle::LightState::GenericLightState onOff(bool on)
{
    return on ? vqosi::Vehicle::LightState::GENERIC_LIGHT_STATE_ON
              : vqosi::Vehicle::LightState::GENERIC_LIGHT_STATE_OFF;
}

void addEgo(vqosi::GroundTruth *gt, const double pos[3], const double vel[3], const double acc[3])
{
    const tIF_Vhcl &e = ego_vhcl;
    vqosi::Vehicle *v = gt->add_vehicle();
    v->mutable_id()->set_value((uint64_t)(int64_t)e.Id);
    vqosi::BaseMoving *b = v->mutable_base();
    setDimension(b->mutable_dimension(), e.Length, e.Width, e.Height);
    set3(b->mutable_position(), pos);
    setOrientation(b->mutable_orientation(), Vehicle.Roll, Vehicle.Pitch, Vehicle.Yaw);
    set3(b->mutable_velocity(), vel);
    set3(b->mutable_acceleration(), acc);
    setOrientation(b->mutable_orientation_rate(), Vehicle.RollVel, Vehicle.PitchVel, Vehicle.YawRate);
    setPolygon(b->mutable_base_polygon(), e.Polygon, e.nPoints);
    v->set_type(vqosi::Vehicle::TYPE_CAR);

    using LS = vqosi::Vehicle::LightState;
    LS *l = v->mutable_light_state();
    l->set_brake_light_state(VehicleControl.Lights.Brake != 0 ? LS::BRAKE_LIGHT_STATE_NORMAL
                                                              : LS::BRAKE_LIGHT_STATE_OFF);
    l->set_front_fog_light(onOff(DrivMan.FogFront != 0));
    l->set_rear_fog_light(onOff(DrivMan.FogRear != 0));
    l->set_head_light(onOff(DrivMan.MainLight > 0));
    l->set_high_beam(onOff(DrivMan.HighBeam > 0));
    LS::IndicatorState ind = DrivMan.Indicator == 1    ? LS::INDICATOR_STATE_LEFT
                             : DrivMan.Indicator == -1 ? LS::INDICATOR_STATE_RIGHT
                                                       : LS::INDICATOR_STATE_OFF;
    if (DrivMan.Hazard != 0)
        ind = LS::INDICATOR_STATE_WARNING;
    l->set_indicator_state(ind);
    l->set_license_plate_illumination_rear(LS::GENERIC_LIGHT_STATE_OFF);
    l->set_reversing_light(onOff(VehicleControl.Lights.Reverse != 0));

    v->set_ego_vehicle(true);
    set3(v->mutable_bbcenter_to_rear(), e.BBCenter2Rear);
    LaneIds lanes(v, 4, vehicleLanes[0]);
    lanes.first(pos);
    for (int w = 0; w < 4; w++)
        lanes.further(Car.Whl[w].C_t_0);
    v->set_has_trailer(e.HasTrailer == 1);
    if (e.HasTrailer == 1)
        v->mutable_trailer_id()->set_value(1);
    v->mutable_driver()->set_value(1);
    set3(v->mutable_bbcenter_to_front(), e.BBCenter2Front);
}

int vehicleType(int cls)
{
    return cls >= 1 && cls <= 6 ? cls : 1;
}

int movingType(int cls)
{
    return cls == 7 ? 2 : cls == 8 ? 3 : 1;
}

int stationaryType(int cls)
{
    return cls == 10 ? 3 : cls == 11 ? 4 : cls == 12 ? 5 : cls == 13 ? 6 : 1;
}

void addTraffic(vqosi::GroundTruth *gt, const tIF_Vhcl &r, const double egoPos[3], VehicleLanes &lanesMemo)
{
    const tTrafficObj *o = Traffic_GetByObjId(r.Id);
    if (o == nullptr || !IsInRange(egoPos, o->t))
        return;
    // The reference point is the rear end, mid-width: the box centre lies half a length ahead.
    const double *R = o->Mat;
    const double h = r.Length / 2;
    const double d[3] = {R[0] * h, R[3] * h, R[6] * h};
    const double *w = o->omega_0;
    const double wd[3] = {w[1] * d[2] - w[2] * d[1], w[2] * d[0] - w[0] * d[2], w[0] * d[1] - w[1] * d[0]};
    const double wwd[3] = {w[1] * wd[2] - w[2] * wd[1], w[2] * wd[0] - w[0] * wd[2], w[0] * wd[1] - w[1] * wd[0]};
    double pos[3], vel[3], acc[3];
    for (int k = 0; k < 3; k++) {
        pos[k] = o->t[k] + d[k];
        vel[k] = o->v_0[k] + wd[k];
        acc[k] = o->a_0[k] + wwd[k];
    }
    const double *rot = o->r; // rx, ry, rz

    if (o->Kind == 1 || o->Kind == 2) {
        vqosi::StationaryObject *s = gt->add_stationary_object();
        s->mutable_id()->set_value((uint64_t)(int64_t)r.Id);
        vqosi::BaseStationary *b = s->mutable_base();
        setDimension(b->mutable_dimension(), r.Length, r.Width, r.Height);
        setOrientation(b->mutable_orientation(), rot[0], rot[1], rot[2]);
        set3(b->mutable_position(), pos);
        setPolygon(b->mutable_base_polygon(), r.Polygon, r.nPoints);
        s->set_type(static_cast<vqosi::StationaryObject::Type>(stationaryType(r.Class)));
        return;
    }
    if (o->MotionKind == TrfMotion_Pedestrian || o->MotionKind == TrfMotion_Ball) {
        vqosi::MovingObject *m = gt->add_moving_object();
        m->mutable_id()->set_value((uint64_t)(int64_t)r.Id);
        vqosi::BaseMoving *b = m->mutable_base();
        setDimension(b->mutable_dimension(), r.Length, r.Width, r.Height);
        setOrientation(b->mutable_orientation(), rot[0], rot[1], rot[2]);
        set3(b->mutable_position(), pos);
        setOrientation(b->mutable_orientation_rate(), o->rxv, o->ryv, o->rzv);
        set3(b->mutable_velocity(), vel);
        set3(b->mutable_acceleration(), acc);
        setPolygon(b->mutable_base_polygon(), r.Polygon, r.nPoints);
        m->set_type(static_cast<vqosi::MovingObject::Type>(movingType(r.Class)));
        return;
    }
    vqosi::Vehicle *v = gt->add_vehicle();
    v->mutable_id()->set_value((uint64_t)(int64_t)r.Id);
    vqosi::BaseMoving *b = v->mutable_base();
    setDimension(b->mutable_dimension(), r.Length, r.Width, r.Height);
    set3(b->mutable_position(), pos);
    set3(v->mutable_bbcenter_to_rear(), r.BBCenter2Rear);
    set3(v->mutable_bbcenter_to_front(), r.BBCenter2Front);
    setOrientation(b->mutable_orientation(), rot[0], rot[1], rot[2]);
    setOrientation(b->mutable_orientation_rate(), o->rxv, o->ryv, o->rzv);
    set3(b->mutable_velocity(), vel);
    set3(b->mutable_acceleration(), acc);
    setPolygon(b->mutable_base_polygon(), r.Polygon, r.nPoints);
    using LS = vqosi::Vehicle::LightState;
    LS *l = v->mutable_light_state();
    l->set_brake_light_state(LS::BRAKE_LIGHT_STATE_OTHER);
    l->set_front_fog_light(LS::GENERIC_LIGHT_STATE_OTHER);
    l->set_rear_fog_light(LS::GENERIC_LIGHT_STATE_OTHER);
    l->set_head_light(LS::GENERIC_LIGHT_STATE_OTHER);
    l->set_high_beam(LS::GENERIC_LIGHT_STATE_OTHER);
    l->set_indicator_state(LS::INDICATOR_STATE_OTHER);
    l->set_license_plate_illumination_rear(LS::GENERIC_LIGHT_STATE_OTHER);
    l->set_reversing_light(LS::GENERIC_LIGHT_STATE_OTHER);
    v->set_type(static_cast<vqosi::Vehicle::Type>(vehicleType(r.Class)));
    v->set_ego_vehicle(false);
    v->set_has_trailer(false);
    LaneIds lanes(v, 4, lanesMemo);
    lanes.first(pos);
    for (int k = 0; k < r.nPoints && r.Polygon != nullptr; k++) {
        const double px = r.Polygon[k].x, py = r.Polygon[k].y;
        const double p[3] = {pos[0] + R[0] * px + R[1] * py, pos[1] + R[3] * px + R[4] * py,
                             pos[2] + R[6] * px + R[7] * py};
        lanes.further(p);
    }
}

vqosi::EnvironmentalConditions::Precipitation precipitation(double r)
{
    using E = vqosi::EnvironmentalConditions;
    if (std::isnan(r))
        return E::PRECIPITATION_OTHER;
    return r < 0.1   ? E::PRECIPITATION_NONE
           : r < 0.5 ? E::PRECIPITATION_VERY_LIGHT
           : r < 1.9 ? E::PRECIPITATION_LIGHT
           : r < 8.1 ? E::PRECIPITATION_MODERATE
           : r < 34  ? E::PRECIPITATION_HEAVY
           : r < 134 ? E::PRECIPITATION_VERY_HEAVY
                     : E::PRECIPITATION_EXTREME;
}

vqosi::EnvironmentalConditions::Fog fog(double v)
{
    using E = vqosi::EnvironmentalConditions;
    if (std::isnan(v) || v < 0)
        return E::FOG_OTHER;
    return v >= 40000   ? E::FOG_EXCELLENT_VISIBILITY
           : v >= 10000 ? E::FOG_GOOD_VISIBILITY
           : v >= 4000  ? E::FOG_MODERATE_VISIBILITY
           : v >= 2000  ? E::FOG_POOR_VISIBILITY
           : v >= 1000  ? E::FOG_MIST
           : v >= 200   ? E::FOG_LIGHT
           : v >= 50    ? E::FOG_THICK
                        : E::FOG_DENSE;
}

// The cycle's time in whole nanoseconds. The core's time is a sum of steps and lies a hair beside
// the cycle's own (49.99999999997 s at 50 s after 1 ms steps): rounded, not cut, it is the cycle's.
int64_t cycleNanos(double time)
{
    const double ns = std::round(time * 1e9);
    return std::isfinite(ns) && std::fabs(ns) < 9e18 ? (int64_t)ns : 0;
}

void addEnvironment(vqosi::EnvironmentalConditions *e)
{
    e->set_atmospheric_pressure(Env.AirPressure * 100000);
    e->set_temperature(Env.Temperature);
    const double t = std::floor(Env.StartTimeOfDay + (double)cycleNanos(SimCore.Time) / 1e9);
    e->mutable_time_of_day()->set_seconds_from_midnight(t > 0 && t < 4294967295.0 ? (uint32_t)t : 0);
    e->set_precipitation(precipitation(Env.RainRate));
    e->set_fog(fog(Env.VisRangeInFog));
}

void setTimestamp(vqosi::Timestamp *ts, double time)
{
    const int64_t n = cycleNanos(time);
    int64_t sec = n / 1000000000, nanos = n % 1000000000;
    if (nanos < 0) { // before 0: the seconds below, the nanoseconds after them
        sec--;
        nanos += 1000000000;
    }
    ts->set_seconds(sec);
    ts->set_nanos((int32_t)nanos);
}

// The base of a sign, light or painting.
template <class T> void setStatic(vqosi::BaseStationary *b, const T &r)
{
    setDimension(b->mutable_dimension(), r.Length, r.Width, r.Height);
    set3(b->mutable_position(), r.Pos);
    b->mutable_orientation()->set_roll(r.Roll);
    b->mutable_orientation()->set_pitch(r.Pitch);
    b->mutable_orientation()->set_yaw(r.Yaw);
    setPolygon(b->mutable_base_polygon(), r.Polygon, r.nPoints);
}

// The light phase of the controller on OSI's colour and mode.
void setPhase(vqosi::TrafficLight::LightState *l, unsigned state)
{
    static const int colour[5] = {2, 6, 5, 3, 4};
    l->set_color(static_cast<vqosi::TrafficLight::LightState::Color>(state < 5 ? colour[state] : 2));
    l->set_mode(state >= 1 && state <= 4 ? vqosi::TrafficLight::LightState::MODE_CONSTANT
                                         : vqosi::TrafficLight::LightState::MODE_OFF);
}

} // namespace

namespace osiout {

void addSignsLightsMarkings(vqosi::GroundTruth *gt, const double egoPos[3])
{
    for (int k = 0; k < initData.nTrfSign && initData.TrfSigns != nullptr; k++) {
        const tIF_TrfSign &r = initData.TrfSigns[k];
        if (!IsInRange(egoPos, r.Pos))
            continue;
        vqosi::TrafficSign *s = gt->add_traffic_sign();
        s->mutable_id()->set_value((uint64_t)(int64_t)r.Id);
        setStatic(s->mutable_base(), r);
        s->set_type(static_cast<vqosi::TrafficSign::Type>(r.Type));
        s->set_value(r.Value);
        s->set_variability(vqosi::TrafficSign::VARIABILITY_FIXED);
        for (int j = 0; j < 2; j++) {
            if (r.SupplType[j] == 0)
                continue;
            vqosi::SupplementarySign *sup = s->add_supplementary_sign();
            sup->set_type(static_cast<vqosi::SupplementarySign::Type>(r.SupplType[j]));
            if (r.SupplValue[j][0] != -1)
                sup->set_value_1(r.SupplValue[j][0]);
            if (r.SupplValue[j][1] != -1)
                sup->set_value_2(r.SupplValue[j][1]);
        }
        for (int j = 0; j < r.nLane && j < IF_MaxLanes; j++)
            s->add_assigned_lane()->set_value((uint64_t)(int64_t)r.Lane[j]);
    }
    for (int k = 0; k < initData.nTrfLight && initData.TrfLights != nullptr; k++) {
        const tIF_TrfLight &r = initData.TrfLights[k];
        if (!IsInRange(egoPos, r.Pos))
            continue;
        vqosi::TrafficLight *l = gt->add_traffic_light();
        l->mutable_id()->set_value((uint64_t)(int64_t)r.Id);
        setStatic(l->mutable_base(), r);
        l->set_type(static_cast<vqosi::TrafficLight::Type>(r.LightCodeA));
        l->set_shape(static_cast<vqosi::TrafficLight::Shape>(r.LightCodeB));
        for (int j = 0; j < TrfLight.nLights && TrfLight.Objs != nullptr; j++)
            if (TrfLight.Objs[j].ObjId == r.Id) {
                setPhase(l->mutable_light_state(), TrfLight.Objs[j].State);
                break;
            }
        l->set_green_arrow(vqosi::TrafficLight::GREEN_ARROW_NOT_PRESENT);
        for (int j = 0; j < r.nLane && j < IF_MaxLanes; j++)
            l->add_assigned_lane()->set_value((uint64_t)(int64_t)r.Lane[j]);
    }
    for (int k = 0; k < initData.nRoadPainting && initData.RoadPaintings != nullptr; k++) {
        const tIF_RoadPainting &r = initData.RoadPaintings[k];
        if (!IsInRange(egoPos, r.Pos))
            continue;
        vqosi::RoadMarking *m = gt->add_road_marking();
        m->mutable_id()->set_value((uint64_t)(int64_t)r.Id);
        setStatic(m->mutable_base(), r);
        m->set_type(static_cast<vqosi::RoadMarking::Type>(r.Type));
        m->set_color(vqosi::RoadMarking::COLOR_WHITE);
        if (r.Value != -1)
            m->set_value(r.Value);
        m->add_assigned_lane()->set_value((uint64_t)(int64_t)r.Lane);
    }
}

void clearVehicleLanes(void)
{
    for (VehicleLanes &v : vehicleLanes)
        if (v.road != nullptr)
            RoadDeleteRoadEval(v.road);
    vehicleLanes.clear();
}

} // namespace osiout

namespace {

using google::protobuf::io::CodedOutputStream;

uint8_t *writeHead(uint8_t *p, int field, size_t length)
{
    *p++ = (uint8_t)(field << 3 | 2);
    return CodedOutputStream::WriteVarint32ToArray((uint32_t)length, p);
}

size_t headSize(size_t length)
{
    return 1 + (size_t)CodedOutputStream::VarintSize32((uint32_t)length);
}

// The sensor data's bytes, in field order: its own fields (1, 2), then its ground truth (3)
// holding the global ground truth (1): the fields built this call (1 to 8), the lanes (9),
// serialised when they were built, possibly in an earlier call, and the environment (11). The
// lanes are the bulk of the message and mostly unchanged from cycle to cycle: they are copied,
// not serialised again.
void serialise(void **buffer, int *size)
{
    const size_t own = sensorData.ByteSizeLong();
    const size_t base = truth.ByteSizeLong();
    const size_t env = environment.ByteSizeLong();
    size_t global = base + headSize(env) + env;
    for (const osiout::WireBytes *part : laneParts)
        global += part->size();
    const size_t groundTruth = headSize(global) + global;
    const size_t n = own + headSize(groundTruth) + groundTruth;
    if (global > (size_t)INT32_MAX / 2 || n > (size_t)INT32_MAX)
        return;
    auto *out = static_cast<uint8_t *>(malloc(n));
    if (out == nullptr)
        return;
    uint8_t *p = sensorData.SerializeWithCachedSizesToArray(out);
    p = writeHead(p, 3, groundTruth);
    p = writeHead(p, 1, global);
    p = truth.SerializeWithCachedSizesToArray(p);
    for (const osiout::WireBytes *part : laneParts) {
        memcpy(p, part->data(), part->size());
        p += part->size();
    }
    p = writeHead(p, 11, env);
    p = environment.SerializeWithCachedSizesToArray(p);
    if ((size_t)(p - out) != n) {
        free(out);
        return;
    }
    *buffer = out;
    *size = (int)n;
}

} // namespace

extern "C" {

void CreateSensorData(void **buffer, int *size)
{
    if (buffer == nullptr || size == nullptr)
        return;
    *buffer = nullptr;
    *size = 0;
    sensorData.Clear();
    truth.Clear();
    environment.Clear();
    vqosi::GroundTruth *gt = &truth;
    // The layout written is that of OSI 2.2.0; readers check the version against their own.
    vqosi::InterfaceVersion *version = gt->mutable_version();
    version->set_major(2);
    version->set_minor(2);
    version->set_patch(0);
    setTimestamp(gt->mutable_timestamp(), SimCore.Time);

    // The lanes each vehicle stands on are kept per record; the traffic's count is that of the run.
    const size_t nVehicles = 1 + (size_t)(initData.nTrfObj > 0 ? initData.nTrfObj : 0);
    if (vehicleLanes.size() < nVehicles)
        vehicleLanes.resize(nVehicles);
    double pos[3], vel[3], acc[3];
    osiout::egoPosition(pos, vel, acc);
    addEgo(gt, pos, vel, acc);
    laneParts.clear();
    // After a failed set-up the other records are incomplete: the ego alone goes out.
    if (osiout::initFailure == nullptr) {
        for (int i = 0; i < initData.nTrfObj && trf_obj != nullptr; i++)
            addTraffic(gt, trf_obj[i], pos, vehicleLanes[1 + (size_t)i]);
        osiout::addLanes(laneParts);
        osiout::addSignsLightsMarkings(gt, pos);
    }
    addEnvironment(&environment);

    setTimestamp(sensorData.mutable_timestamp(), SimCore.Time);
    sensorData.mutable_id()->set_value((uint64_t)(int64_t)ego_vhcl.Id);
    serialise(buffer, size);
}

void ReleaseSensorData(void *buffer)
{
    free(buffer);
}

} // extern "C"
