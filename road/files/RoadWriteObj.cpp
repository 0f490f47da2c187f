// RoadWriteObj.cpp - the writer's part for objects placed on reference lines: bumps with their
// materials, height grids and profiles, markers of the built-in and registered types, and the
// scenery and sensor objects.
#include "RoadFileInternal.h"

#include <cstdlib>
#include <cstring>

using namespace roadfile;

namespace {

// A bump's parameter record with its own copies of texts and arrays, freed when it goes.
struct BumpRecord {
    int type = 0;
    bool shared = false;
    union {
        tRoadBumpBeam beam;
        tRoadBumpCone cone;
        tRoadBumpFriction friction;
        tRoadBumpMesh mesh;
        tRoadBumpLatProfile lat;
        tRoadBumpWave wave;
    } p{};
    BumpRecord() = default;
    BumpRecord(const BumpRecord &) = delete;
    BumpRecord &operator=(const BumpRecord &) = delete;
    ~BumpRecord()
    {
        switch (type) {
        case ROAD_OBJ_BUMP_MESH:
            for (int i = 0; p.mesh.z && i < p.mesh.nU; ++i)
                free(p.mesh.z[i]);
            free(p.mesh.z);
            free(p.mesh.dU);
            free(p.mesh.dV);
            free(p.mesh.fileName);
            freeTexts(p.mesh.material, p.mesh.options);
            break;
        case ROAD_OBJ_BUMP_LATPROFILE:
            free(p.lat.z);
            free(p.lat.dt);
            freeTexts(p.lat.material, p.lat.options);
            break;
        case ROAD_OBJ_BUMP_BEAM: freeTexts(p.beam.material, p.beam.options); break;
        case ROAD_OBJ_BUMP_CONE: freeTexts(p.cone.material, p.cone.options); break;
        case ROAD_OBJ_BUMP_FRICTION: freeTexts(p.friction.material, p.friction.options); break;
        case ROAD_OBJ_BUMP_WAVE: freeTexts(nullptr, p.wave.options); break;
        default: break;
        }
    }
    void freeTexts(char *a, char *b) const
    {
        if (shared)
            return;
        free(a);
        free(b);
    }
};

void writeMaterial(Writer &w, const std::string &B, const char *material, double texU, double texV)
{
    if (!material || !material[0])
        return;
    w.value(B, "Material", "%s", material);
    w.value(B, "Material.Tex", "%g %g", texU, texV);
}

void writeOptions(Writer &w, const std::string &B, const char *options)
{
    if (options && options[0])
        w.value(B, "Options", "%s", options);
}

void writeMeshGrid(Writer &w, const std::string &B, const tRoadBumpMesh &m)
{
    if (m.fileName) {
        w.value(B, "File", "%s", m.fileName);
        w.value(B, "FileAddParams", "%i %i %i %i %g %g %g %g", m.fileUse[0], m.fileUse[1], m.fileUse[2],
                m.fileUse[3], m.leadInU, m.leadOutU, m.leadInV, m.leadOutV);
        return;
    }
    auto row = [&](const std::string &key, const double *v, int n, const char *conv) {
        std::string l, piece;
        for (int i = 0; i < n; ++i) {
            if (!w.line(&piece, key, conv, v[i]))
                return std::string();
            l += (i ? " " : "") + piece;
        }
        return l;
    };
    w.text(B + ".DeltaU", {row(B + ".DeltaU", m.dU, m.nU + 1, "%g")});
    w.text(B + ".DeltaV", {row(B + ".DeltaV", m.dV, m.nV + 1, "%g")});
    std::vector<std::string> lines;
    std::vector<double> heights(static_cast<size_t>(m.nU));
    for (int v = 0; v < m.nV; ++v) {
        for (int u = 0; u < m.nU; ++u)
            heights[u] = m.z[u][v];
        lines.push_back(row(B + ".Elevation", heights.data(), m.nU, "%f"));
    }
    w.text(B + ".Elevation", lines);
}

void writeBump(Writer &w, const std::string &B, const tRoadBump *bump)
{
    w.id(B, bump->h.objId);
    w.value(B, "Type", "%s", RoadBumpType2Str(bump->shape));
    BumpRecord rec;
    if (RoadGetBump(w.road, bump->h.objId, &rec.p) < 0)
        return;
    rec.type = bump->objType;
    rec.shared = roadSharedText(w.road) != 0;
    switch (bump->objType) {
    case ROAD_OBJ_BUMP_BEAM: {
        const tRoadBumpBeam &p = rec.p.beam;
        w.value(B, "Param", "%g %i %g %i %i %g %g %g %g %g %g %g", p.s, p.sRef, p.t, p.tRef, p.xyMode, p.friction,
                p.angle, p.height, p.rampUp, p.plateau, p.rampDown, p.width);
        writeMaterial(w, B, p.material, p.texU, p.texV);
        writeOptions(w, B, p.options);
        break;
    }
    case ROAD_OBJ_BUMP_CONE: {
        const tRoadBumpCone &p = rec.p.cone;
        w.value(B, "Param", "%g %i %g %i %i %g %g %g %g %g %g %g", p.s, p.sRef, p.t, p.tRef, p.xyMode, p.friction,
                p.angle, p.height, p.lenBase, p.widBase, p.lenTop, p.widTop);
        writeMaterial(w, B, p.material, p.texU, p.texV);
        writeOptions(w, B, p.options);
        break;
    }
    case ROAD_OBJ_BUMP_FRICTION: {
        const tRoadBumpFriction &p = rec.p.friction;
        w.value(B, "Param", "%g %i %g %i %g %i %i %g %g %g", p.s0, p.s0Ref, p.s1, p.s1Ref, p.t, p.tRef, p.xyMode,
                p.friction, p.angle, p.width);
        writeMaterial(w, B, p.material, p.texU, p.texV);
        writeOptions(w, B, p.options);
        break;
    }
    case ROAD_OBJ_BUMP_MESH: {
        const tRoadBumpMesh &p = rec.p.mesh;
        if (!p.fileName && !p.dU)
            return;
        w.value(B, "Param", "%g %i %g %i %i %g %g %i %i %g %g %g %i", p.s, p.sRef, p.t, p.tRef, p.xyMode, p.friction,
                p.angle, p.nU, p.nV, p.zScale, p.uScale, p.vScale, p.interpolation);
        writeMaterial(w, B, p.material, p.texU, p.texV);
        writeOptions(w, B, p.options);
        writeMeshGrid(w, B, p);
        break;
    }
    case ROAD_OBJ_BUMP_LATPROFILE: {
        const tRoadBumpLatProfile &p = rec.p.lat;
        w.value(B, "Param", "%g %i %g %i %g %i %i %g %i %g %i %g", p.s0, p.s0Ref, p.s1, p.s1Ref, p.t, p.tRef, p.side,
                p.rampIn, p.rampInType, p.rampOut, p.rampOutType, p.extra);
        if (p.material && p.material[0]) {
            w.value(B, "Material", "%s", p.material);
            w.value(B, "Material.sTex", "%g", p.texU);
        }
        writeOptions(w, B, p.options);
        std::vector<std::string> lines;
        for (int i = 0; i < p.n; ++i) {
            std::string l;
            if (w.line(&l, B + ".Profile", "%g %g", p.dt[i], p.z[i]))
                lines.push_back(l);
        }
        w.text(B + ".Profile", lines);
        break;
    }
    case ROAD_OBJ_BUMP_WAVE: {
        const tRoadBumpWave &p = rec.p.wave;
        w.value(B, "Param", "%g %i %g %i %g %i %g %g %g %g %g %g %g %g %g", p.s0, p.s0Ref, p.s1, p.s1Ref, p.t,
                p.tRef, p.friction, p.angle, p.amplitude, p.width, p.waveLength, p.rampLeft, p.rampRight, p.rampIn,
                p.rampOut);
        writeOptions(w, B, p.options);
        break;
    }
    default:
        break;
    }
}

// The values of a registered marker type, each behind a blank.
std::string userValues(Writer &w, const std::string &key, const tRoadMarkerTypeInfo *info, const void *block)
{
    std::string out, piece;
    for (int i = 0; block && i < info->nEntries; ++i) {
        const tRoadMarkerTypeEntry &e = info->entries[i];
        const char *at = static_cast<const char *>(block) + e.offset;
        bool ok = true;
        switch (e.kind) {
        case 'f': {
            float f;
            memcpy(&f, at, sizeof(f));
            ok = w.line(&piece, key, "%f", static_cast<double>(f));
            break;
        }
        case 'd': {
            double d;
            memcpy(&d, at, sizeof(d));
            ok = w.line(&piece, key, "%g", d);
            break;
        }
        case 'i': {
            int n;
            memcpy(&n, at, sizeof(n));
            ok = w.line(&piece, key, "%i", n);
            break;
        }
        case 's':
        case 'S': {
            const char *text;
            memcpy(&text, at, sizeof(text));
            piece = textValue(text);
            break;
        }
        default:
            continue;
        }
        if (!ok)
            break;
        out += " " + piece;
    }
    return out;
}

void writeOneMarker(Writer &w, const std::string &M, const tRoadMarker *m)
{
    tRoad *road = w.road;
    w.id(M, m->h.objId);
    w.value(M, "Type", "%s", RoadGetMarkerName(road, m->typeIdx));
    bool own = !roadSharedText(road);
    auto release = [&](char *a, char *b) {
        if (own) {
            free(a);
            free(b);
        }
    };
    int id = m->h.objId;
    switch (m->typeIdx) {
    case ROAD_MARKER_DRVSPEED: {
        tRoadMarkerDrvSpeed p{};
        if (RoadGetMarker(road, id, &p) < 0)
            return;
        // The speed as the marker module keeps it in its unit (only km/h is converted there), so
        // that it reads back unchanged.
        w.value(M, "Param", "%g %i %g %i %g %i %i %i %g %s", p.s0, p.s0Ref, p.s1, p.s1Ref, p.t, p.tRef,
                p.flag ? 1 : 0, p.direction, p.speed, p.unit);
        writeOptions(w, M, p.options);
        release(p.unit, p.options);
        return;
    }
    case ROAD_MARKER_DRVSTOP:
    case ROAD_MARKER_DRVPYLON: {
        tRoadMarkerDrvPoint p{};
        if (RoadGetMarker(road, id, &p) < 0)
            return;
        w.value(M, "Param", "%g %i %g %i %i %i %g", p.s, p.sRef, p.t, p.tRef, p.flag ? 1 : 0, p.direction, p.value);
        writeOptions(w, M, p.options);
        release(nullptr, p.options);
        return;
    }
    case ROAD_MARKER_ENVWIND: {
        tRoadMarkerEnvWind p{};
        if (RoadGetMarker(road, id, &p) < 0)
            return;
        w.value(M, "Param", "%g %i %g %i %i %i %g %g %s", p.s0, p.s0Ref, p.s1, p.s1Ref, p.flag ? 1 : 0,
                m->t <= 0.0 ? 1 : -1, p.speed, p.angle, p.unit);
        writeOptions(w, M, p.options);
        release(p.unit, p.options);
        return;
    }
    case ROAD_MARKER_DMTRIGGER: {
        tRoadMarkerDrivManTrigger p{};
        if (RoadGetMarker(road, id, &p) < 0)
            return;
        w.value(M, "Param", "%g %i %i  %i %i", p.s, p.sRef, p.direction, p.param2, p.param1);
        return;
    }
    case ROAD_MARKER_DMCMD:
    case ROAD_MARKER_DMJUMP: {
        tRoadMarkerDrivMan p{};
        if (RoadGetMarker(road, id, &p) < 0)
            return;
        w.value(M, "Param", "%g %i %i %S", p.s, p.sRef, p.direction, p.text);
        release(p.text, nullptr);
        return;
    }
    default:
        break;
    }
    const tRoadMarkerTypeInfo *info = RoadGetMarkerTypeInfoByType(road, m->typeIdx);
    if (!info)
        return;
    std::string values = userValues(w, M + ".Param", info, m->params);
    w.value(M, "Param", "%g %i %g %i %g %i %i%s", m->s0, m->s0Ref, m->s1, m->s1Ref, m->t, m->tRef, m->direction,
            values.c_str());
}

tRoadItemList *itemList(const tRoad *road, const tRefLine *line, int kind)
{
    if (!line || !line->items)
        return nullptr;
    (void)road;
    return &line->items[kind];
}

} // namespace

namespace roadfile {

void writeBumps(Writer &w, const std::string &owner, const tRefLine *line, int attach)
{
    const tRoadItemList *list = itemList(w.road, line, ROAD_ITEMS_BUMP);
    int n = 0;
    for (int i = 0; list && i < list->count; ++i) {
        const auto *bump = reinterpret_cast<const tRoadBump *>(list->items[i]);
        if (!bump || bump->h.refId != attach)
            continue;
        if (bump->objType == ROAD_OBJ_BUMP_MESH && (bump->k.mesh.fileUse[0] & 2))
            continue;
        writeBump(w, owner + fmt(".Bump.%d", n++), bump);
    }
}

void writeMarker(Writer &w, const std::string &owner, const tRefLine *line)
{
    const tRoadItemList *list = itemList(w.road, line, ROAD_ITEMS_MARKER);
    for (int i = 0; list && i < list->count; ++i)
        if (const auto *m = reinterpret_cast<const tRoadMarker *>(list->items[i]))
            writeOneMarker(w, owner + fmt(".Marker.%d", i), m);
}

void writeSensorObjects(Writer &, const std::string &, const tRefLine *, int)
{
}

} // namespace roadfile
