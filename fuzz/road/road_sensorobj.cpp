// Fuzz target for sensor-object parameter records as road readers hand them over: every kind,
// its numbers, texts and point lists taken from the input, added under the parents a file may
// name, then built, read back, expanded, mirrored, queried for signs, lights and line tracks,
// and deleted; the network must pass the integrity check after the adding and at the end. Input: a sequence of records, each a kind byte, a parent byte and the kind's
// fields in record order (doubles and ints little-endian, texts NUL-terminated, a point count
// byte followed by that many (ds, dt) pairs as far as the input holds them; see Reader).
#include "Road.h"
#include "RoadSensorObjInternal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Reader {
    Reader(const uint8_t *d, size_t n) : data(d), size(n) {}
    const uint8_t *data;
    size_t size;
    size_t pos = 0;
    std::vector<std::unique_ptr<std::string>> texts;
    std::vector<std::unique_ptr<std::vector<double>>> lists;

    bool more() const { return pos < size; }
    uint8_t byte() { return pos < size ? data[pos++] : 0; }
    int i32()
    {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k)
            v |= static_cast<uint32_t>(byte()) << (8 * k);
        return static_cast<int>(v);
    }
    // Small values (a signed byte and 256ths) most of the time, raw bit patterns (NaN, huge)
    // after the byte 0x80.
    double dbl()
    {
        uint8_t tag = byte();
        if (tag != 0x80)
            return static_cast<int8_t>(tag) + byte() / 256.0;
        uint64_t v = 0;
        for (int k = 0; k < 8; ++k)
            v |= static_cast<uint64_t>(byte()) << (8 * k);
        double d;
        memcpy(&d, &v, sizeof(d));
        return d;
    }
    char *text()
    {
        if (byte() == 0)
            return nullptr;
        auto s = std::make_unique<std::string>();
        while (more() && data[pos] != 0 && s->size() < 300)
            s->push_back(static_cast<char>(data[pos++]));
        byte();
        texts.push_back(std::move(s));
        return texts.back()->data();
    }
    double (*points(int *n))[2]
    {
        int count = byte();
        auto v = std::make_unique<std::vector<double>>();
        for (int i = 0; i < 2 * count && more(); ++i)
            v->push_back(dbl());
        *n = static_cast<int>(v->size() / 2);
        if (count > 0 && byte() == 0xEE)
            *n = count; // a count beyond the points given: must be refused, never read
        lists.push_back(std::move(v));
        return *n > 0 && !lists.back()->empty() ? reinterpret_cast<double(*)[2]>(lists.back()->data()) : nullptr;
    }
};

const int kinds[] = {ROAD_OBJ_MOUNT,
                     ROAD_OBJ_TRFSIGN,
                     ROAD_OBJ_TRFLIGHT,
                     ROAD_OBJ_TRFBARRIER,
                     ROAD_OBJ_ROADMARKING,
                     ROAD_OBJ_ROADPAINTING,
                     ROAD_OBJ_GUIDEPOST,
                     ROAD_OBJ_BRIDGE,
                     ROAD_OBJ_TUNNEL,
                     ROAD_OBJ_TREESTRIP,
                     ROAD_OBJ_SIGNPLATE,
                     ROAD_OBJ_GEOMETRY,
                     650,
                     599};

using AnyRecord = tRoadSensorObjRecord;

void suppl(Reader &r, tRoadTrfSignSuppl &s)
{
    s.type = r.text();
    s.Attr = r.text();
    s.variant = r.text();
    s.code = r.i32();
    s.val0 = r.dbl();
    s.val1 = r.dbl();
}

void fill(Reader &r, int kind, AnyRecord &a)
{
    memset(&a, 0, sizeof(a));
    switch (kind) {
    case ROAD_OBJ_MOUNT: {
        tRoadMount &m = a.mount;
        m.s = r.dbl(), m.t = r.dbl(), m.roll = r.dbl(), m.pitch = r.dbl(), m.yaw = r.dbl();
        m.sRef = r.byte() % 5, m.tRef = static_cast<int8_t>(r.byte()), m.type = r.byte() % 12;
        break;
    }
    case ROAD_OBJ_TRFSIGN: {
        tRoadTrafficSign &s = a.sign;
        s.type = r.text(), s.Attr = r.text(), s.variant = r.text(), s.code = r.i32();
        s.val0 = r.dbl(), s.val1 = r.dbl();
        suppl(r, s.Suppl0);
        suppl(r, s.Suppl1);
        s.orientation = static_cast<int8_t>(r.byte()), s.side = static_cast<int8_t>(r.byte());
        s.Detectability = r.dbl(), s.mountZ = r.dbl(), s.mountY = r.dbl(), s.mountX = r.dbl();
        s.yaw = r.dbl(), s.tilt1 = r.dbl(), s.tilt2 = r.dbl(), s.width = r.dbl(), s.height = r.dbl();
        s.options = r.text();
        break;
    }
    case ROAD_OBJ_TRFLIGHT: {
        tRoadTrafficLight &l = a.light;
        l.name = r.text(), l.type = r.byte(), l.side = static_cast<int8_t>(r.byte());
        l.orientation = static_cast<int8_t>(r.byte()), l.code = r.i32(), l.initState = r.byte() % 5;
        for (double &p : l.phaseTime)
            p = r.dbl();
        l.mountZ = r.dbl(), l.mountY = r.dbl(), l.mountX = r.dbl(), l.yaw = r.dbl();
        l.startCond = r.text();
        break;
    }
    case ROAD_OBJ_TRFBARRIER: {
        tRoadTrafficBarrier &b = a.barrier;
        b.s0 = r.dbl(), b.s1 = r.dbl(), b.t = r.dbl(), b.width = r.dbl(), b.height = r.dbl();
        b.segLength = r.dbl(), b.auxValue = r.dbl();
        b.s0Ref = r.byte() % 5, b.s1Ref = r.byte() % 5, b.tRef = static_cast<int8_t>(r.byte());
        b.type = r.byte() % 9, b.interpolation = r.byte() % 4, b.auxInt4 = r.i32();
        b.GMaterial = r.text(), b.PMaterial = r.text();
        b.points = r.points(&b.nPoints);
        break;
    }
    case ROAD_OBJ_ROADMARKING: {
        tRoadRoadMarking &m = a.marking;
        m.s0 = r.dbl(), m.s1 = r.dbl(), m.t = r.dbl(), m.width = r.dbl(), m.param1 = r.dbl();
        m.patternLen1 = r.dbl(), m.patternLen2 = r.dbl(), m.param2 = r.dbl();
        m.s0Ref = r.byte() % 5, m.s1Ref = r.byte() % 5, m.tRef = static_cast<int8_t>(r.byte());
        m.lineType = r.byte() % 14, m.interpolation = r.byte() % 4, m.ColorIdx = r.byte();
        m.material = r.text();
        m.points = r.points(&m.nPoints);
        break;
    }
    case ROAD_OBJ_ROADPAINTING:
    case ROAD_OBJ_SIGNPLATE: {
        tRoadRoadPainting &p = a.painting;
        p.s = r.dbl(), p.t = r.dbl(), p.yaw = r.dbl(), p.length = r.dbl(), p.width = r.dbl();
        int sRef = r.byte() % 5, tRef = static_cast<int8_t>(r.byte());
        char *material = r.text(), *options = r.text();
        if (kind == ROAD_OBJ_SIGNPLATE) {
            tRoadSignPlate &q = a.signPlate;
            q = tRoadSignPlate{p.s, p.t, p.yaw, p.length, p.width, 0, 0, sRef, tRef, material, options};
        } else {
            p.sRef = sRef, p.tRef = tRef, p.material = material, p.options = options;
        }
        break;
    }
    case ROAD_OBJ_GUIDEPOST:
    case ROAD_OBJ_TREESTRIP: {
        tRoadTreeStrip &t = a.treeStrip;
        t.s0 = r.dbl(), t.s1 = r.dbl(), t.t = r.dbl(), t.step = r.dbl(), t.stripWidth = r.dbl();
        t.treeSize1 = r.dbl(), t.treeSize2 = r.dbl(), t.treeVar1 = r.dbl(), t.treeVar2 = r.dbl();
        t.s0Ref = r.byte() % 5, t.s1Ref = r.byte() % 5, t.tRef = static_cast<int8_t>(r.byte());
        t.options = r.text();
        if (kind == ROAD_OBJ_GUIDEPOST)
            a.guidePost = tRoadGuidePost{t.s0, t.s1, t.t, t.step, t.s0Ref, t.s1Ref, t.tRef, t.options};
        break;
    }
    case ROAD_OBJ_BRIDGE:
    case ROAD_OBJ_TUNNEL: {
        tRoadBridge &b = a.bridge;
        b.s0 = r.dbl(), b.s1 = r.dbl(), b.margin1 = r.dbl(), b.margin2 = r.dbl(), b.thickness = r.dbl();
        b.angle0 = r.dbl(), b.angle1 = r.dbl(), b.s0Ref = r.byte() % 5, b.s1Ref = r.byte() % 5;
        b.bridgeType = r.byte() % 2, b.material = r.text();
        if (kind == ROAD_OBJ_TUNNEL)
            a.tunnel = tRoadTunnel{b.s0, b.s1,      b.s0Ref,   b.s1Ref,     b.angle0,  b.angle1,
                                   0,    b.margin1, b.margin2, b.thickness, b.material};
        break;
    }
    case ROAD_OBJ_GEOMETRY: {
        tRoadGeometry &g = a.geometry;
        g.s0 = r.dbl(), g.s1 = r.dbl(), g.t = r.dbl(), g.step = r.dbl(), g.zOffset = r.dbl();
        for (int k = 0; k < 3; ++k) {
            g.scale[k] = r.dbl();
            g.rot[k] = r.dbl();
        }
        g.s0Ref = r.byte() % 5, g.s1Ref = r.byte() % 5, g.tRef = static_cast<int8_t>(r.byte());
        g.alignToRoad = r.byte() & 1, g.fileName = r.text(), g.options = r.text();
        break;
    }
    default: break;
    }
}

void freeInstances(tRoadSensorObjInst *list, int n)
{
    for (int i = 0; i < n; ++i) {
        free(list[i].fileName);
        free(list[i].options);
    }
    free(list);
}

void check(bool ok)
{
    if (!ok)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tRoad *road = RoadNew();
    if (!road)
        return 0;
    tRoadLink lp{};
    lp.junction0 = -1;
    lp.junction1 = -2;
    lp.friction = 1.0;
    int linkId = RoadAddLink(road, &lp);
    tRoadSegment seg{};
    seg.param[0] = 120.0;
    RoadAddSegment(road, linkId, &seg, -1);
    RoadBuilderFinish(road);
    int lineId = RoadGetLinkRefLineObjId(road, linkId);
    const tLaneSection *ls = static_cast<tLink *>(roadGetObject(road, linkId, nullptr))->firstLS;
    int parents[4] = {lineId, linkId, ls ? ls->id : lineId, ls && ls->nRight > 0 ? ls->right[0]->id : lineId};

    Reader r(data, size);
    std::vector<int> ids;
    int lastMount = -1;
    for (int n = 0; r.more() && n < 64; ++n) {
        int kind = kinds[r.byte() % (sizeof(kinds) / sizeof(kinds[0]))];
        uint8_t sel = r.byte();
        int parent = sel < 200 ? parents[sel % 4] : (sel < 250 ? lastMount : static_cast<int>(r.byte()));
        AnyRecord rec;
        fill(r, kind, rec);
        int id = RoadAddSensorObject(road, parent, kind, &rec);
        if (id < 0)
            continue;
        ids.push_back(id);
        if (kind == ROAD_OBJ_MOUNT)
            lastMount = id;
    }
    RoadBuilderFinish(road);
    roadlib::assertIntegrity(road, "after adding the objects");
    for (int id : ids) {
        int type = RoadGetObjectType(road, id);
        if (type < 0)
            continue;
        AnyRecord out;
        memset(&out, 0, sizeof(out));
        if (RoadGetSensorObject(road, id, &out) == 0)
            roadlib::freeSensorRecord(type, &out);
        tRoadSensorObjInst *inst = nullptr;
        int n = RoadGetSensorObjectList(road, id, 0, &inst);
        freeInstances(inst, n > 0 ? n : 0);
        double length = 0.0;
        int count = 0;
        tRoadTrajectory *trj = nullptr;
        RoadGetTrackList(road, id, 0, &length, &count, &trj);
    }
    tRoadTrfSignEval *eval = RoadGetTrfSignEval(road, -1, 0, nullptr);
    tRoadTrfSignArea area{};
    const double cw[4][2] = {{-10.0, -20.0}, {-10.0, 20.0}, {130.0, 20.0}, {130.0, -20.0}};
    memcpy(area.Pnt, cw, sizeof(cw));
    area.nPnt = 4;
    auto signs = std::make_unique<tRoadTrfSignList>();
    check(RoadGetTrfSigns(eval, &area, signs.get()) <= ROAD_TRFSIGN_LIST_MAX);
    RoadDeleteTrfSignEval(eval);
    tRoadTrfLightInfo *lights = nullptr;
    int nLights = RoadGetAllTrfLights(road, -1, &lights);
    for (int k = 0; k < nLights; ++k) {
        free(lights[k].Name);
        free(lights[k].StartCond);
    }
    free(lights);

    tRoadTrackEval *tracks = RoadNewTrackEval(road, -1, 0, 1.0, 60.0);
    auto out = std::make_unique<tRoadTracks>();
    for (double x = 0.0; x <= 120.0; x += 15.0) {
        tRoadTrackIn in{};
        const double fov[4][2] = {{x, -10.0}, {x, 10.0}, {x + 40.0, 10.0}, {x + 40.0, -10.0}};
        memcpy(in.Pt, fov, sizeof(fov));
        in.nPt = x < 60.0 ? 4 : 1;
        if (in.nPt == 1) {
            in.Pt[0][0] = -10.0;
            in.Pt[0][1] = 30.0;
        }
        in.Pos[0] = x;
        check(RoadGetTracks(tracks, &in, out.get()) == 0);
        check(out->nTracks <= ROAD_TRACK_MAX);
        for (int k = 0; k < out->nTracks; ++k)
            check(out->Track[k].nPt >= 0 && out->Track[k].nPt <= ROAD_TRACK_OUTPTS);
    }
    RoadDeleteTrackEval(tracks);

    RoadLinkReverse(road, linkId);
    RoadLinkReverse(road, linkId);
    for (size_t k = 0; k < ids.size(); k += 2)
        if (RoadGetObjectType(road, ids[k]) >= 0)
            RoadDeleteSensorObject(road, ids[k]);
    RoadBuilderFinish(road);
    roadlib::assertIntegrity(road, "after reversing the link and deleting objects");
    RoadDelete(road);
    return 0;
}
