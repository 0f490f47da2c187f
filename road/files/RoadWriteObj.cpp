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
    // Tells the destructor which union member is live. It is set only after the fetch has
    // succeeded, so a record whose fetch failed keeps 0 and none of its pointers are picked for
    // freeing by a bump type.
    int type = 0;
    // When true, the texts in the record belong to the road and must outlive it. The flag covers
    // what goes through freeTexts; the height and spacing arrays are freed either way.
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
    // Copying is forbidden because two records holding the same raw pointers would free them
    // twice.
    BumpRecord(const BumpRecord &) = delete;
    BumpRecord &operator=(const BumpRecord &) = delete;
    ~BumpRecord()
    {
        // Only the member matching the type may be touched, since the members overlap in memory
        // and another one's pointers would be garbage. A new bump type with texts or arrays needs
        // its own case here, or its copies leak.
        switch (type) {
        case ROAD_OBJ_BUMP_MESH:
            // The heights are an array of nU separately allocated columns, so the columns go
            // before the array that holds them. A null z skips the loop.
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
        // For a wave only the options text is released, so the first argument is null; free
        // accepts that.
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
    // The texture scale is tied to the material: with a null or empty name neither key appears, so
    // a scale never stands alone.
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
    // A mesh is stored either by file reference or by its grid. With a file name the use flags and
    // lead-in and lead-out lengths are written and the function ends, so the spacing and height
    // arrays are not read and may be null.
    if (m.fileName) {
        w.value(B, "File", "%s", m.fileName);
        w.value(B, "FileAddParams", "%i %i %i %i %g %g %g %g", m.fileUse[0], m.fileUse[1], m.fileUse[2], m.fileUse[3],
                m.leadInU, m.leadOutU, m.leadInV, m.leadOutV);
        return;
    }
    // Builds one text line from n numbers by formatting them singly and joining them with blanks:
    // 0.5, 1 and 2 under "%g" become "0.5 1 2". If one number can't be formatted the whole row
    // becomes empty, rather than a shorter row whose values would sit in the wrong columns.
    auto row = [&](const std::string &key, const double *v, int n, const char *conv) {
        std::string l, piece;
        for (int i = 0; i < n; ++i) {
            if (!w.line(&piece, key, conv, v[i]))
                return std::string();
            l += (i ? " " : "") + piece;
        }
        return l;
    };
    // Both spacing arrays hold one value more than the grid has heights in that direction. With nU
    // = 3 and nV = 2, DeltaU gets 4 numbers, DeltaV gets 3, and Elevation gets 2 lines of 3
    // numbers.
    w.text(B + ".DeltaU", {row(B + ".DeltaU", m.dU, m.nU + 1, "%g")});
    w.text(B + ".DeltaV", {row(B + ".DeltaV", m.dV, m.nV + 1, "%g")});
    std::vector<std::string> lines;
    std::vector<double> heights(static_cast<size_t>(m.nU));
    // Memory is ordered by u first (z[u][v]), the file by v first. The loop therefore gathers the
    // heights of one v across the u columns into a buffer, which is reused for the next line.
    for (int v = 0; v < m.nV; ++v) {
        for (int u = 0; u < m.nU; ++u)
            heights[u] = m.z[u][v];
        lines.push_back(row(B + ".Elevation", heights.data(), m.nU, "%f"));
    }
    w.text(B + ".Elevation", lines);
}

void writeBump(Writer &w, const std::string &B, const tRoadBump *bump)
{
    // The id and type come from the list entry itself and are written before the parameters are
    // fetched, so a bump whose fetch fails still leaves these two keys.
    w.id(B, bump->h.objId);
    // The type name is taken from the shape, while the switch below selects the parameter layout
    // by objType.
    w.value(B, "Type", "%s", RoadBumpType2Str(bump->shape));
    // Owns whatever the fetch hands out. Its destructor runs on every way out of this function,
    // including the early returns, so the cases below need no cleanup of their own.
    BumpRecord rec;
    if (RoadGetBump(w.road, bump->h.objId, &rec.p) < 0)
        return;
    // Both fields must be set before anything below can return, because the destructor relies on
    // them to free the right member and to spare shared texts.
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
        // Without a file name and without spacing there is no grid to write, and writeMeshGrid
        // would read through the null spacing pointer. The bump then keeps only its id and type.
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
        // The profile takes a single texture scale under its own key, sTex, so writeMaterial with
        // its pair of scales does not fit here.
        if (p.material && p.material[0]) {
            w.value(B, "Material", "%s", p.material);
            w.value(B, "Material.sTex", "%g", p.texU);
        }
        writeOptions(w, B, p.options);
        std::vector<std::string> lines;
        // One line for each point, lateral step first and height second; dt and z are parallel
        // arrays of n values. A point that can't be formatted is left out.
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
        w.value(B, "Param", "%g %i %g %i %g %i %g %g %g %g %g %g %g %g %g", p.s0, p.s0Ref, p.s1, p.s1Ref, p.t, p.tRef,
                p.friction, p.angle, p.amplitude, p.width, p.waveLength, p.rampLeft, p.rampRight, p.rampIn, p.rampOut);
        writeOptions(w, B, p.options);
        break;
    }
    default: break;
    }
}

// The values of a registered marker type, each behind a blank.
std::string userValues(Writer &w, const std::string &key, const tRoadMarkerTypeInfo *info, const void *block)
{
    // The leading blank lets the caller append the result with "%i%s" and no separator: an int 3
    // and a double 0.5 give " 3 0.5", while a null block gives an empty text and a line that ends
    // cleanly after the direction.
    std::string out, piece;
    for (int i = 0; block && i < info->nEntries; ++i) {
        const tRoadMarkerTypeEntry &e = info->entries[i];
        // The block is raw memory laid out by the registered entries, so a value is located by its
        // byte offset and copied out with memcpy, which needs no alignment and breaks no aliasing
        // rule.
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
            // The block holds a pointer to the text, not the characters, so it is the pointer that
            // is copied.
            memcpy(&text, at, sizeof(text));
            piece = textValue(text);
            break;
        }
        // An entry of another kind is passed over without a placeholder. The continue belongs to
        // the for loop, so the append after the switch is skipped too.
        default: continue;
        }
        // Stops at the first value that can't be formatted; the values gathered before it are
        // still returned.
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
    // Texts in the fetched records are copies to free only when the road does not share its texts.
    // The same rule governs BumpRecord, but here it is applied by hand through release.
    bool own = !roadSharedText(road);
    // Must be called after the last write that uses the texts. The returns after a failed fetch
    // come before it, so they free nothing.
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
        w.value(M, "Param", "%g %i %g %i %g %i %i %i %g %s", p.s0, p.s0Ref, p.s1, p.s1Ref, p.t, p.tRef, p.flag ? 1 : 0,
                p.direction, p.speed, p.unit);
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
        // The sixth value is derived from the marker's stored t, not from the fetched record: t =
        // -2.5 or t = 0 gives 1, t = 3 gives -1.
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
        // param2 goes before param1: the order in the line differs from the numbering of the
        // fields and is part of the file format.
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
    default: break;
    }
    // The built-in types have returned by now. Registered types are read straight from the marker
    // and its parameter block, without a fetched record, so nothing has to be released. If the
    // type has no registration, only the id and type are stored.
    const tRoadMarkerTypeInfo *info = RoadGetMarkerTypeInfoByType(road, m->typeIdx);
    if (!info)
        return;
    std::string values = userValues(w, M + ".Param", info, m->params);
    w.value(M, "Param", "%g %i %g %i %g %i %i%s", m->s0, m->s0Ref, m->s1, m->s1Ref, m->t, m->tRef, m->direction,
            values.c_str());
}

void writePoints(Writer &w, const std::string &key, int n, const double (*points)[2])
{
    // With no points the key is left out altogether instead of being written empty.
    if (n <= 0 || !points)
        return;
    std::vector<std::string> lines;
    for (int i = 0; i < n; ++i) {
        std::string l;
        if (w.line(&l, key, "%g %g", points[i][0], points[i][1]))
            lines.push_back(l);
    }
    w.text(key, lines);
}

// A variant name as written: "Default" is the empty placeholder.
const char *variantText(const char *name)
{
    // Null stands for "no variant" in the output, so the placeholder word doesn't end up in the
    // file as if it were a real name. Other names, and null itself, pass through unchanged.
    return name && strcmp(name, "Default") == 0 ? nullptr : name;
}

void writeMountPart(Writer &w, const std::string &O, const tRoadMountPart &part)
{
    const tRoadSensorObj *obj = part.obj;
    w.id(O, obj->h.objId);
    // 180 divided by pi. The part's angles are held in radians and written in degrees: a yaw of
    // 0.5236 is written as about 30.
    const double deg = 57.29577951308232;
    double yaw = part.yaw * deg, tilt1 = part.tilt1 * deg, tilt2 = part.tilt2 * deg;
    // The first number of the line tells the two layouts apart: 1 for a light, 0 for a sign. A
    // light ends here, without the size and options keys a sign gets.
    if (part.kind == 1) {
        const tRoadTrafficLight &l = obj->p.light;
        w.value(O, "", "%i %g %g %g %g %g %g %S %i %i %i %S %i %i %g %g %g %g %g", 1, part.z, part.y, part.x, yaw,
                tilt1, tilt2, l.name, l.side, l.orientation, l.type, l.startCond, l.initState, l.code, l.phaseTime[0],
                l.phaseTime[1], l.phaseTime[2], l.phaseTime[3], l.phaseTime[4]);
        return;
    }
    const tRoadTrafficSign &s = obj->p.sign;
    // Copies, so that blanking a supplement below leaves the object itself untouched. They are
    // shallow: the texts still belong to the object.
    tRoadTrfSignSuppl suppl[2] = {s.Suppl0, s.Suppl1};
    // nSuppl is used as a bit mask, not a count: bit k says that supplement k is present. With the
    // value 2, suppl[0] is blanked and suppl[1] kept. A blanked one is still written, with zeros,
    // so the line's layout does not depend on how many there are.
    for (int k = 0; k < 2; ++k)
        if (!(obj->e.sign.nSuppl & (1 << k)))
            suppl[k] = tRoadTrfSignSuppl{};
    auto supplType = [](const tRoadTrfSignSuppl &x) { return x.type && x.type[0] ? x.type : "-"; };
    w.value(O, "", "%i %g %g %g %g %g %g %i %i %g %s %s %S %g %g %i %s %s %S %g %g %i %s %s %S %g %g %i", 0, part.z,
            part.y, part.x, yaw, tilt1, tilt2, s.side, s.orientation, s.Detectability, s.type, variantText(s.variant),
            s.Attr, s.val0, s.val1, s.code, supplType(suppl[0]), variantText(suppl[0].variant), suppl[0].Attr,
            suppl[0].val0, suppl[0].val1, suppl[0].code, supplType(suppl[1]), variantText(suppl[1].variant),
            suppl[1].Attr, suppl[1].val0, suppl[1].val1, suppl[1].code);
    w.value(O, "Size", "%g %g", part.height, part.width);
    writeOptions(w, O, s.options);
}

void writeSensorObject(Writer &w, const std::string &K, const tRoadSensorObj *obj)
{
    const auto &p = obj->p;
    // The values are read directly from the object, not from fetched copies, so unlike for bumps
    // and markers nothing is freed here. The empty key suffix puts the main line under K itself,
    // with further keys below it.
    switch (obj->type) {
    case ROAD_OBJ_BRIDGE: {
        const tRoadBridge &b = p.bridge;
        w.value(K, "", "%g %i %g %i %g %g %g %g %g %s %S %s %s", b.s0, b.s0Ref, b.s1, b.s1Ref, b.thickness, b.margin1,
                b.margin2, b.angle0, b.angle1, RoadBridgeType2Str(b.bridgeType), b.material,
                RoadBridgePillarType2Str(b.pillarType0), RoadBridgePillarType2Str(b.pillarType1));
        return;
    }
    case ROAD_OBJ_TUNNEL: {
        const tRoadTunnel &t = p.tunnel;
        w.value(K, "", "%g %i %g %i %g %g %g %g %g %s %S", t.s0, t.s0Ref, t.s1, t.s1Ref, t.thickness, t.margin1,
                t.margin2, t.angle0, t.angle1, RoadTunnelType2Str(t.tunnelType), t.material);
        return;
    }
    case ROAD_OBJ_GUIDEPOST: {
        const tRoadGuidePost &g = p.guidePost;
        w.value(K, "", "%g %i %g %i %g %i %g", g.s0, g.s0Ref, g.s1, g.s1Ref, g.t, g.tRef, g.distance);
        writeOptions(w, K, g.options);
        return;
    }
    case ROAD_OBJ_GEOMETRY: {
        const tRoadGeometry &g = p.geometry;
        w.value(K, "", "%g %i %g %i %g %i %g %i %g %g %g %g %g %g %g %S", g.s0, g.s0Ref, g.s1, g.s1Ref, g.t, g.tRef,
                g.step, g.alignToRoad, g.rot[0], g.rot[1], g.rot[2], g.scale[0], g.scale[1], g.scale[2], g.zOffset,
                g.fileName);
        writeOptions(w, K, g.options);
        return;
    }
    case ROAD_OBJ_ROADPAINTING: {
        const tRoadRoadPainting &r = p.painting;
        w.value(K, "", "%g %i %g %i %g %g %g %S", r.s, r.sRef, r.t, r.tRef, r.length, r.width, r.yaw, r.material);
        writeOptions(w, K, r.options);
        return;
    }
    case ROAD_OBJ_SIGNPLATE: {
        const tRoadSignPlate &s = p.signPlate;
        // The plate sizes are not written in the order of their numbers: 2 and 1 come first, then
        // the yaw, then 3 and 4. Reordering them would change the meaning of the stored line.
        w.value(K, "", "%g %i %g %i %g %g %g %g %g %S", s.s, s.sRef, s.t, s.tRef, s.plateSize2, s.plateSize1, s.yaw,
                s.plateSize3, s.plateSize4, s.material);
        writeOptions(w, K, s.options);
        return;
    }
    case ROAD_OBJ_TREESTRIP: {
        const tRoadTreeStrip &t = p.treeStrip;
        // A step that is zero or negative is written as 0, so -5 is stored as 0 and 2.5 stays 2.5.
        // The tree sizes and variations go out with number 2 before number 1.
        w.value(K, "", "%g %i %g %i %g %i %g %g %g %g %g %g", t.s0, t.s0Ref, t.s1, t.s1Ref, t.t, t.tRef, t.stripWidth,
                t.step > 0.0 ? t.step : 0.0, t.treeSize2, t.treeSize1, t.treeVar2, t.treeVar1);
        writeOptions(w, K, t.options);
        return;
    }
    case ROAD_OBJ_ROADMARKING: {
        const tRoadRoadMarking &m = p.marking;
        w.value(K, "", "%g %i %g %i %g %i %g %g %i %i %i %g %g %g %i %i %S", m.s0, m.s0Ref, m.s1, m.s1Ref, m.t, m.tRef,
                m.width, m.param1, m.lineType, m.interpolation, m.ColorIdx, m.patternLen2, m.patternLen1, m.param2,
                m.flag, m.PolygonOffset, m.material);
        writePoints(w, K + ".PointList", m.nPoints, m.points);
        return;
    }
    case ROAD_OBJ_TRFBARRIER: {
        const tRoadTrafficBarrier &b = p.barrier;
        w.value(K, "", "%g %i %g %i %g %i %g %g %i %i %g %g %i %i %i %i %i", b.s0, b.s0Ref, b.s1, b.s1Ref, b.t, b.tRef,
                b.width, b.height, b.type, b.interpolation, b.segLength, b.auxValue, b.auxInt2, b.auxInt3, b.auxInt1,
                b.auxInt5, b.auxInt6);
        // The two materials are independent: either may be missing, and its texture scale is then
        // left out with it.
        if (b.GMaterial && b.GMaterial[0]) {
            w.value(K, "G.Material", "%s", b.GMaterial);
            w.value(K, "G.Material.Tex", "%g %g", b.GTexScale[0], b.GTexScale[1]);
        }
        if (b.PMaterial && b.PMaterial[0]) {
            w.value(K, "P.Material", "%s", b.PMaterial);
            w.value(K, "P.Material.Tex", "%g %g", b.PTexScale[0], b.PTexScale[1]);
        }
        writePoints(w, K + ".PointList", b.nPoints, b.points);
        return;
    }
    case ROAD_OBJ_MOUNT: {
        const tRoadMount &m = p.mount;
        const tRoadMountState &ms = obj->e.mount;
        // The part count comes from the mount's state, not from its parameters, and includes parts
        // without an object.
        w.value(K, "", "%g %i %g %i %i %i %g %g %g", m.s, m.sRef, m.t, m.tRef, ms.nParts, m.type, m.roll, m.pitch,
                m.yaw);
        // The key carries the part's own index, so a skipped part leaves a gap: with three parts
        // and no object at 1, the keys end in .0 and .2.
        for (int j = 0; j < ms.nParts; ++j)
            if (ms.parts[j].obj)
                writeMountPart(w, K + fmt(".%d", j), ms.parts[j]);
        return;
    }
    default: return;
    }
}

tRoadItemList *itemList(const tRoad *road, const tRefLine *line, int kind)
{
    // Null tells the callers that there is nothing to write; their loops test for it. The kind is
    // used as an index unchecked and must be one of the list constants.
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
    // Counts the bumps written, not the list positions, so the numbers stay gapless: if the second
    // of three bumps is filtered out, the others become Bump.0 and Bump.1.
    int n = 0;
    for (int i = 0; list && i < list->count; ++i) {
        const auto *bump = reinterpret_cast<const tRoadBump *>(list->items[i]);
        // One list holds the bumps of different attachments; a call writes only those whose refId
        // equals attach.
        if (!bump || bump->h.refId != attach)
            continue;
        // Meshes with bit 2 set in the first file flag are left out and use up no number.
        if (bump->objType == ROAD_OBJ_BUMP_MESH && (bump->k.mesh.fileUse[0] & 2))
            continue;
        writeBump(w, owner + fmt(".Bump.%d", n++), bump);
    }
}

void writeMarker(Writer &w, const std::string &owner, const tRefLine *line)
{
    const tRoadItemList *list = itemList(w.road, line, ROAD_ITEMS_MARKER);
    // Markers are numbered by list position, unlike bumps, so an empty slot leaves a gap in the
    // keys.
    for (int i = 0; list && i < list->count; ++i)
        if (const auto *m = reinterpret_cast<const tRoadMarker *>(list->items[i]))
            writeOneMarker(w, owner + fmt(".Marker.%d", i), m);
}

void writeSensorObjects(Writer &w, const std::string &owner, const tRefLine *line, int attach)
{
    // The line's id must lie within the road's object capacity: with a capacity of 100, ids 0 to
    // 99 pass and 100 writes nothing.
    if (!line || line->id < 0 || line->id >= w.road->objCapacity || !line->items)
        return;
    // Pairs an item list with its key pattern; the order here is the order in the file. A pattern
    // is used as a format string and must hold exactly one %d. A new kind also needs a case in
    // writeSensorObject, or only its id is stored.
    const struct {
        int list;
        const char *key;
    } kinds[] = {
        {ROAD_ITEMS_BRIDGE, ".RoadBridge.%d"},         {ROAD_ITEMS_TUNNEL, ".RoadTunnel.%d"},
        {ROAD_ITEMS_GUIDEPOST, ".GuidePost.%d"},       {ROAD_ITEMS_GEOMETRY, ".GeoObject.%d"},
        {ROAD_ITEMS_ROADPAINTING, ".RoadPainting.%d"}, {ROAD_ITEMS_SIGNPLATE, ".SignPlate.%d"},
        {ROAD_ITEMS_TREESTRIP, ".TreeStrip.%d"},       {ROAD_ITEMS_ROADMARKING, ".RoadMarking.%d"},
        {ROAD_ITEMS_TRFBARRIER, ".TrafficBarrier.%d"}, {ROAD_ITEMS_MOUNT, ".Mount.%d"},
    };
    for (const auto &kind : kinds) {
        const tRoadItemList &list = line->items[kind.list];
        // Numbering restarts for each kind and counts written objects only.
        int n = 0;
        for (int i = 0; i < list.count; ++i) {
            const auto *obj = reinterpret_cast<const tRoadSensorObj *>(list.items[i]);
            // Markings and barriers are chosen by their attachment, as bumps are. The other kinds
            // carry no such choice and are written only when attach is negative, so a call for a
            // particular attachment does not store them again.
            bool byAttachment = kind.list == ROAD_ITEMS_ROADMARKING || kind.list == ROAD_ITEMS_TRFBARRIER;
            if (!obj || (byAttachment ? obj->h.refId != attach : attach >= 0))
                continue;
            // A marking its placement refused (off its line for now) is the user's all the same: it
            // is stored like a barrier, not dropped.
            std::string K = owner + fmt(kind.key, n++);
            w.id(K, obj->h.objId);
            writeSensorObject(w, K, obj);
        }
    }
}

} // namespace roadfile
