// OSI.cpp — the OSI output's set-up at every test-run start: its parameters, the road evaluation
// handles on the route, bridges and tunnels along it, the ego and the traffic objects as plain
// records; their release at the test-run end; and the small helpers of the OSI and OSMP side.
#include "OSIPriv.h"

#include "Env.h"
#include "InertialSensor.h"
#include "Log.h"
#include "ParamGet.h"
#include "Road.h"
#include "SimCore.h"
#include "Traffic.h"
#include "Vehicle.h"

#include <google/protobuf/stubs/common.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <algorithm>

static_assert(GOOGLE_PROTOBUF_VERSION >= 3003000, "the OSI output needs Protocol Buffers 3.3.0 or newer");

extern "C" {
double radius = 300.0;
double height = 20.0;
double s_dist = 7.5;
tRoadEval *RE = nullptr, *RE_XYZ = nullptr, *RE_PATH = nullptr;
double route_length = 0.0;
tRoadRouteLinkInfo *rLink = nullptr;
int nRLinks = 0;
tIF_RouteFrame *rFrames = nullptr;
int cFrame = 0;
tBdySensor *bdySensor = nullptr;
tIF_Vhcl ego_vhcl;
tIF_Vhcl *trf_obj = nullptr;
tIF_InitData initData;
}

namespace osiout {
const char *initFailure = nullptr;
}

namespace {

int frameCapacity = 0;

// Lane points closer than this would make the sensor data grow past use (a point every centimetre
// over 600 m of window: 15 MB a message) and its making take longer than the cycle.
constexpr double kLeastSampleDist = 0.5; // m

const char *fileOf(tInfos *inf)
{
    const char *name = inf != nullptr ? InfoGetFilename(inf) : nullptr;
    return name != nullptr ? name : "(vehicle parameters)";
}

// A range of the sensor view as it is read; one that is not positive leaves no object in the view,
// which a warning naming the key and the file tells.
double rangeKey(tInfos *vhcl, const char *key, double def)
{
    const double v = iGetDblOpt(vhcl, key, def);
    if (!(v > 0))
        LogWarnF(EC_Init, "%s = %g in file '%s' is not a positive number of metres: no object is in the OSI view", key,
                 v, fileOf(vhcl));
    return v;
}

double sampleDistKey(tInfos *vhcl)
{
    const char *key = "OSI_Param.SampleDist";
    const double v = iGetDblOpt(vhcl, key, 7.5);
    // Zero or less would sample a lane section endlessly.
    if (!(std::isfinite(v) && v > 0)) {
        LogWarnF(EC_Init, "%s = %g in file '%s' must be a positive number; 7.5 m is used", key, v, fileOf(vhcl));
        return 7.5;
    }
    if (v < kLeastSampleDist) {
        LogWarnF(EC_Init, "%s = %g in file '%s' is below the least distance of the lane points, %g m, which is used",
                 key, v, fileOf(vhcl), kLeastSampleDist);
        return kLeastSampleDist;
    }
    return v;
}

// An early end of the set-up: printed like every road failure, and logged once so that the user
// learns why the sensor data carry the ego alone.
int failInit(const char *step)
{
    std::string msg = std::string("Error in ") + step;
    PrintError(msg.c_str());
    osiout::initFailure = step;
    LogWarnF(EC_Init, "OSI: set-up failed in %s; the sensor data carry the ego vehicle only", step);
    return -1;
}

tIF_Point2d *newPolygon(int n)
{
    return n > 0 ? static_cast<tIF_Point2d *>(calloc((size_t)n, sizeof(tIF_Point2d))) : nullptr;
}

void rectangle(tIF_Vhcl &v)
{
    v.Polygon = newPolygon(4);
    if (v.Polygon == nullptr)
        return;
    const double L = v.Length / 2, W = v.Width / 2;
    v.nPoints = 4;
    v.Polygon[0] = {L, W};
    v.Polygon[1] = {-L, W};
    v.Polygon[2] = {-L, -W};
    v.Polygon[3] = {L, -W};
}

bool appendFrame(double sBegin, double sEnd, int kind)
{
    if (cFrame >= frameCapacity) {
        auto *grown =
            static_cast<tIF_RouteFrame *>(realloc(rFrames, sizeof(tIF_RouteFrame) * (size_t)(frameCapacity + 10)));
        if (grown == nullptr)
            return false;
        rFrames = grown;
        frameCapacity += 10;
    }
    rFrames[cFrame++] = {sBegin, sEnd, kind};
    return true;
}

// Bridges and tunnels on the reference lines of the route's links, in route s. 0, or the step
// that failed.
const char *collectRouteFrames(tRoad *road)
{
    std::vector<int> edgeObjects;
    const int maxId = RoadGetMaxUsedObjectId(road);
    for (int id = 0; id <= maxId; id++) {
        const int type = RoadGetObjectType(road, id);
        if (type == ROAD_OBJ_BRIDGE || type == ROAD_OBJ_TUNNEL)
            edgeObjects.push_back(id);
    }
    for (int k = 0; k < nRLinks; k++) {
        const tRoadRouteLinkInfo &l = rLink[k];
        int *ids = nullptr;
        const int lineId = RoadLinkIdGetRefLineObjId(road, l.linkId);
        const int nLine = RoadGetAllChildObjIds(road, lineId, &ids);
        if (nLine < 1) {
            free(ids);
            return "RoadGetAllChildObjIds";
        }
        // The road lists the parts of a line, not the bridges and tunnels it carries: those are
        // found by their parent.
        std::vector<int> children(ids, ids + nLine);
        free(ids);
        for (int id : edgeObjects)
            if (RoadGetParentObjectId(road, id, nullptr) == lineId &&
                std::find(children.begin(), children.end(), id) == children.end())
                children.push_back(id);
        const int n = (int)children.size();
        ids = children.data();
        for (int c = 0; c < n; c++) {
            const int type = RoadGetObjectType(road, ids[c]);
            if (type != ROAD_OBJ_BRIDGE && type != ROAD_OBJ_TUNNEL)
                continue;
            tRoadSensorObjRecord rec{};
            if (RoadGetObject(road, ids[c], type, &rec) != 0)
                return "RoadGetObject";
            // Bridges and tunnels both begin with their start and end s on the reference line.
            const double s0 = type == ROAD_OBJ_BRIDGE ? rec.bridge.s0 : rec.tunnel.s0;
            const double s1 = type == ROAD_OBJ_BRIDGE ? rec.bridge.s1 : rec.tunnel.s1;
            const bool ok = l.forward == 1 ? appendFrame(l.sStart + s0, l.sStart + s1, type == ROAD_OBJ_TUNNEL)
                                           : appendFrame(l.sEnd - s1, l.sEnd - s0, type == ROAD_OBJ_TUNNEL);
            if (!ok)
                return "RoadGetObject";
        }
    }
    return nullptr;
}

// The ego's dimensions from the vehicle's outer skin (rear lower and front upper corner, vehicle
// frame), which the car derives from its wheels when its key is not six numbers (said in a
// warning naming the key, its value and the file): along x and y the skin's extent, along z from
// the road (z 0, where the wheels stand) to the roof, as the traffic objects' boxes; false, with an
// error, when a corner is not a finite point or the box has no extent.
bool egoDimensions()
{
    const double *skin = Vehicle.Cfg.OuterSkin;
    ego_vhcl.Id = 0;
    tInfos *vhcl = SimCore.VehicleInf;
    const char *key = "Vehicle.OuterSkin";
    const char *text = vhcl != nullptr ? iGetStrOpt(vhcl, key, nullptr) : nullptr;
    if (text != nullptr) {
        int n = 0;
        double *t = InfoGetTable(vhcl, key, 1, &n); // none where a value is no finite number
        const bool read = t != nullptr;
        free(t);
        if (!read || n != 6)
            LogWarnF(EC_Init,
                     "%s = %s in file '%s' is not six numbers, the rear lower and the front upper corner (x y z "
                     "each): the OSI output's box of the ego is the one the car derives from its wheels",
                     key, text, fileOf(vhcl));
    }
    for (int k = 0; k < 6; k++)
        if (!std::isfinite(skin[k])) {
            LogErrF(EC_Init,
                    "Vehicle.OuterSkin in file '%s' holds a value that is not a finite number: the OSI "
                    "output has no bounding box of the ego",
                    fileOf(SimCore.VehicleInf));
            return false;
        }
    ego_vhcl.Length = skin[3] - skin[0];
    ego_vhcl.Width = skin[1] - skin[4];
    ego_vhcl.Height = skin[5];
    if (!(ego_vhcl.Length > 0 && ego_vhcl.Width > 0 && ego_vhcl.Height > 0 && skin[5] > skin[2])) {
        LogErrF(EC_Init,
                "%s = %g %g %g %g %g %g in file '%s' spans no box (length %g, width %g, height %g m; the rear lower "
                "corner first, left of and below the front upper one): the OSI output has no bounding box of the ego",
                key, skin[0], skin[1], skin[2], skin[3], skin[4], skin[5], fileOf(vhcl), ego_vhcl.Length,
                ego_vhcl.Width, ego_vhcl.Height);
        return false;
    }
    return true;
}

// The vehicle file's key prefix of the inertial sensor named "OSI" ("Sensor.Inertial.<k>"); empty
// when the file names none.
std::string osiSensorPrefix(tInfos *vhcl)
{
    const int n = vhcl != nullptr ? iGetIntOpt(vhcl, "Sensor.Inertial.N", 0) : 0;
    for (int k = 0; k < n; k++) {
        const std::string pre = "Sensor.Inertial." + std::to_string(k);
        const char *name = iGetStrOpt(vhcl, (pre + ".name").c_str(), "");
        if (name != nullptr && strcmp(name, "OSI") == 0)
            return pre;
    }
    return "";
}

// The ego's class, polygon and axle vectors, measured from the "OSI" inertial sensor, which the
// user is asked to mount in the middle of the bounding box on the car's centre line, where the
// base polygon's sides are measured from (not judged without a finite box).
void egoBlock(bool boxKnown)
{
    const int idx = InertialSensor_FindIndexForName("OSI");
    bdySensor = idx >= 0 ? InertialSensor_GetByIndex(idx) : nullptr;
    const double *skin = Vehicle.Cfg.OuterSkin;
    if (bdySensor == nullptr) {
        LogErrF(EC_General, "Inertial Sensor for OSI not found. Create an Inertial Sensor with the name OSI "
                            "positioned in the middle of the vehicle bounding box.");
    } else if (boxKnown) {
        const double *p = bdySensor->pos;
        const double mid[3] = {(skin[0] + skin[3]) / 2, 0, ego_vhcl.Height / 2};
        if (p[0] != mid[0] || p[1] != mid[1] || p[2] != mid[2]) {
            const std::string pre = osiSensorPrefix(SimCore.VehicleInf);
            LogErrF(EC_General,
                    "The Inertial Sensor OSI is not positioned in the middle of the bounding box. Edit the position "
                    "of the sensor. ('%s.pos' puts it at %g %g %g, the middle of the box of 'Vehicle.OuterSkin' "
                    "from the road up, on the centre line y = 0, is %g %g %g, file '%s')",
                    pre.empty() ? "Sensor.Inertial.<n>" : pre.c_str(), p[0], p[1], p[2], mid[0], mid[1], mid[2],
                    fileOf(SimCore.VehicleInf));
        }
    }
    double s[3];
    osiout::egoSensorMount(s);
    ego_vhcl.Class = 2;
    ego_vhcl.Polygon = newPolygon(4);
    if (ego_vhcl.Polygon != nullptr) {
        const double L = ego_vhcl.Length / 2, yL = skin[1], yR = skin[4];
        ego_vhcl.nPoints = 4;
        ego_vhcl.Polygon[0] = {-L, yL};
        ego_vhcl.Polygon[1] = {-L, yR};
        ego_vhcl.Polygon[2] = {L, yR};
        ego_vhcl.Polygon[3] = {L, yL};
    }
    const tVhclCfgWheel *w = Vehicle.Cfg.Wheel; // FL, FR, RL, RR
    ego_vhcl.BBCenter2Front[0] = w[0].pos[0] - s[0];
    ego_vhcl.BBCenter2Front[1] = (w[0].pos[1] + w[1].pos[1]) / 2 - s[1];
    ego_vhcl.BBCenter2Front[2] = w[0].pos[2] - s[2];
    ego_vhcl.BBCenter2Rear[0] = w[2].pos[0] - s[0];
    ego_vhcl.BBCenter2Rear[1] = (w[2].pos[1] + w[3].pos[1]) / 2 - s[1];
    ego_vhcl.BBCenter2Rear[2] = w[2].pos[2] - s[2];
}

int classOf(tInfos *tr, int i)
{
    static const struct {
        const char *name;
        int code;
    } table[] = {
        {"Car", 2},     {"Van", 2},    {"Truck", 3},  {"Truck_Semi", 3}, {"Motorcycle", 4}, {"Bicycle", 5},
        {"Caravan", 6}, {"People", 7}, {"Animal", 8}, {"Bus", 1},        {"Coach", 1},
    };
    const std::string pre = "Traffic." + std::to_string(i) + ".";
    const char *cls = iGetStr(tr, (pre + "ObjectClass").c_str());
    if (cls != nullptr)
        for (const auto &e : table)
            if (strcmp(cls, e.name) == 0)
                return e.code;
    const char *geo = iGetStr(tr, (pre + "Movie.Geometry").c_str());
    if (geo != nullptr && strstr(geo, "Buildings") != nullptr)
        return 10;
    if (geo != nullptr && strstr(geo, "GuidePost") != nullptr)
        return 12;
    return 1;
}

// The base polygon of a traffic object: its 2D contour again (closed, or a half to be mirrored),
// else its rectangle.
void trafficPolygon(tInfos *tr, int i, const tTrafficObj *o, tIF_Vhcl &v)
{
    int n = 0;
    double *tab = nullptr;
    if (o->Envelope.Kind == 1)
        tab = iGetTableOpt2(tr, ("Traffic." + std::to_string(i) + ".Basics.Contour").c_str(), nullptr, 2, &n);
    if (tab == nullptr || n < 1) {
        free(tab);
        rectangle(v);
        return;
    }
    const double *x = tab, *y = tab + n; // column by column
    const double half = v.Length / 2;
    const bool closed = x[0] == 0 && y[0] == 0 && x[n - 1] == 0 && y[n - 1] == 0;
    const int count = closed ? n - 1 : 2 * n - 2;
    v.Polygon = newPolygon(count);
    if (v.Polygon != nullptr) {
        int k = 0;
        for (int r = n - 1; r >= 1; r--)
            v.Polygon[k++] = {x[r] - half, y[r]};
        if (!closed)
            for (int r = 0; r <= n - 2; r++)
                v.Polygon[k++] = {x[r] - half, -y[r]};
        v.nPoints = k;
    }
    free(tab);
}

void buildTraffic(tInfos *tr)
{
    const int n = Traffic.nObjs > 0 ? Traffic.nObjs : 0;
    trf_obj = n > 0 ? static_cast<tIF_Vhcl *>(calloc((size_t)n, sizeof(tIF_Vhcl))) : nullptr;
    if (trf_obj == nullptr)
        return;
    int maxId = 0;
    bool idZero = false;
    for (int i = 0; i < n; i++) {
        tIF_Vhcl &v = trf_obj[i];
        const tTrafficObj *o = Traffic_GetByTrfId(i);
        if (o == nullptr)
            continue;
        v.Id = o->ObjId;
        v.Length = o->Length;
        v.Width = o->Width;
        // From the road to the top: the box takes in what stands below the body (the wheels), as
        // the axle height of a four-wheeled object below reckons with.
        v.Height = o->Height + o->zOff;
        v.HasTrailer = 0;
        v.Class = classOf(tr, i);
        trafficPolygon(tr, i, o, v);
        if (o->MotionKind == TrfMotion_4Wheel) {
            double overhang[2] = {0, 0};
            int rows = 0;
            double *tab = iGetTable2(tr, ("Traffic." + std::to_string(i) + ".Motion.Overhang").c_str(), 2, &rows);
            if (tab != nullptr && rows > 0) {
                overhang[0] = tab[0];
                overhang[1] = tab[rows];
            }
            free(tab);
            const double zA = o->zOff - (o->Height + o->zOff) / 2 + 0.1;
            v.BBCenter2Front[0] = v.Length / 2 - overhang[0];
            v.BBCenter2Front[2] = zA;
            v.BBCenter2Rear[0] = overhang[1] - v.Length / 2;
            v.BBCenter2Rear[2] = zA;
        }
        idZero = idZero || v.Id == 0;
        if (v.Id > maxId)
            maxId = v.Id;
    }
    initData.nTrfObj = n;
    if (idZero)
        ego_vhcl.Id = maxId + 1;
}

void freeVhcl(tIF_Vhcl &v)
{
    free(v.Polygon);
    v.Polygon = nullptr;
    v.nPoints = 0;
}

} // namespace

namespace osiout {

void egoSensorMount(double mount[3])
{
    for (int k = 0; k < 3; k++)
        mount[k] = bdySensor != nullptr ? bdySensor->pos[k] : 0.0;
}

void egoPosition(double pos[3], double vel[3], double acc[3])
{
    const bool s = bdySensor != nullptr;
    for (int k = 0; k < 3; k++) {
        pos[k] = s ? bdySensor->Pos_0[k] : Vehicle.Fr1.t_0[k];
        vel[k] = s ? bdySensor->Vel_0[k] : Vehicle.Fr1.v_0[k];
        acc[k] = s ? bdySensor->Acc_0[k] : Vehicle.Fr1.a_0[k];
    }
}

} // namespace osiout

extern "C" {

int PrintError(const char *msg)
{
    fprintf(stdout, "%s\n", msg != nullptr ? msg : "");
    fflush(stdout);
    return -1;
}

int IsInRange(const double a[3], const double b[3])
{
    const double dx = a[0] - b[0], dy = a[1] - b[1];
    // A negative radius holds nothing: its square alone would take it for a positive one.
    return radius >= 0 && dx * dx + dy * dy <= radius * radius && std::fabs(a[2] - b[2]) <= height ? 1 : 0;
}

int roadErrorExit(tRoad *road)
{
    tRoadErrEntry *list = nullptr;
    const int n = RoadGetErrorList(road, &list);
    for (int i = n - 1; i >= 0 && list != nullptr; i--)
        fprintf(stderr, "%s\n", list[i].text != nullptr ? list[i].text : "");
    RoadClearErrorList(road);
    RoadDelete(road);
    return 0;
}

char *find_suffix(const char *text, const char *suffix)
{
    if (text == nullptr || suffix == nullptr)
        return nullptr;
    const size_t n = strlen(text), m = strlen(suffix);
    if (n < m || strcmp(text + n - m, suffix) != 0)
        return nullptr;
    return const_cast<char *>(text + n - m);
}

int Init_OSI(void)
{
    GOOGLE_PROTOBUF_VERIFY_VERSION;
    Delete_OSI();
    osiout::initFailure = nullptr;

    tInfos *vhcl = SimCore.VehicleInf;
    radius = rangeKey(vhcl, "OSI_Param.Radius", 300);
    height = rangeKey(vhcl, "OSI_Param.Height", 20);
    s_dist = sampleDistKey(vhcl);

    tRoad *road = Env.Road;
    struct {
        tRoadEval **h;
        int mask;
        int path;
    } handles[] = {{&RE, 514, 0}, {&RE_XYZ, 6, 0}, {&RE_PATH, 263, 1}};
    for (auto &h : handles) {
        *h.h = road != nullptr ? RoadNewRoadEval(road, 0, h.mask, "ModuleName") : nullptr;
        if (*h.h == nullptr)
            LogErrF(EC_Init, "ModuleName: failed to get road handle");
        else
            RoadEvalSetRoute(*h.h, Env.RouteId, h.path);
    }

    // The ego's dimensions and trailer come first: they do not depend on the road.
    const bool boxKnown = egoDimensions();
    ego_vhcl.HasTrailer = SimCore.TestRun != nullptr && iEntryHasValue(SimCore.TestRun, "Trailer") ? 1 : 0;

    route_length = road != nullptr ? RoadRouteGetLength(road, Env.RouteId) : -1;
    if (!(route_length > 0))
        return failInit("RoadRouteGetLength");
    // The road's list call answers with the number of link entries.
    const int entries = RoadRouteGetLinkList(road, Env.RouteId, &rLink);
    nRLinks = entries > 0 ? entries : 0;
    if (nRLinks < 1)
        return failInit("RoadRouteGetLinkList");
    if (const char *step = collectRouteFrames(road))
        return failInit(step);

    initData.PathMode = RoadGetPathMode(road) == 1 ? 1 : -1;
    // Also in a start made inline in the state Start (a command-line run): its sensors exist by
    // now, and the ego is to be where a front end's run has it, at the sensor.
    egoBlock(boxKnown);
    buildTraffic(SimCore.TestRun);
    osiout::buildTrafficSigns(road);
    osiout::buildTrafficLights(road);
    osiout::buildRoadPaintings(road);
    return 0;
}

int Delete_OSI(void)
{
    for (tRoadEval **h : {&RE, &RE_XYZ, &RE_PATH}) {
        if (*h != nullptr)
            RoadDeleteRoadEval(*h);
        *h = nullptr;
    }
    freeVhcl(ego_vhcl);
    for (int i = 0; trf_obj != nullptr && i < initData.nTrfObj; i++)
        freeVhcl(trf_obj[i]);
    free(trf_obj);
    trf_obj = nullptr;
    initData.nTrfObj = 0;
    osiout::freeStaticObjects();
    osiout::clearLaneCache();
    osiout::clearVehicleLanes();
    free(rFrames);
    rFrames = nullptr;
    cFrame = frameCapacity = 0;
    free(rLink);
    rLink = nullptr;
    nRLinks = 0;
    bdySensor = nullptr;
    ego_vhcl = tIF_Vhcl{};
    return 0;
}

} // extern "C"
