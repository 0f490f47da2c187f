// RoadReadObj.cpp - bumps and markers of a road file: the parameter line of each kind taken value
// by value into the kind's record, the further keys of materials, profiles and height meshes, and
// user markers with registered or derived parameter layouts.
#include "RoadFileInternal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace roadfile;

namespace {

constexpr int maxMeshSide = 1 << 20;

// Material and texture lengths of beams, cones, friction stripes and meshes.
void material(tInfos *inf, const std::string &B, Texts &texts, char **name, double *texU, double *texV)
{
    *name = texts.copy(strOf(inf, B + ".Material"));
    double tex[2] = {0.0, 0.0};
    if (Values(strOf(inf, B + ".Material.Tex")).numbers(tex, 2) != 2)
        tex[0] = tex[1] = 0.0;
    *texU = tex[0];
    *texV = tex[1];
}

// The height grid of a mesh given in the file; false when a table is missing or mis-sized.
bool meshGrid(tInfos *inf, const std::string &B, tRoadBumpMesh *m, std::vector<double> &dU, std::vector<double> &dV,
              std::vector<double> &z, std::vector<double *> &rows)
{
    if (m->nU < 1 || m->nV < 1 || m->nU > maxMeshSide || m->nV > maxMeshSide)
        return false;
    Table u, v, e;
    if (!table(inf, B + ".DeltaU", m->nU + 1, &u) || u.rows != 1 || !table(inf, B + ".DeltaV", m->nV + 1, &v) ||
        v.rows != 1 || !table(inf, B + ".Elevation", m->nU, &e) || e.rows != m->nV)
        return false;
    dU = u.v;
    dV = v.v;
    z.resize(static_cast<size_t>(m->nU) * m->nV);
    rows.resize(static_cast<size_t>(m->nU));
    for (int i = 0; i < m->nU; ++i) {
        rows[i] = &z[static_cast<size_t>(i) * m->nV];
        for (int j = 0; j < m->nV; ++j)
            rows[i][j] = e.at(j, i);
    }
    m->dU = dU.data();
    m->dV = dV.data();
    m->z = rows.data();
    return true;
}

// One bump of kind type; false when its values cannot be read (a refusal by the adding function is
// logged where it happens).
bool readBump(tRoad *road, tInfos *inf, const std::string &B, int type, int parentId)
{
    const char *param = strOf(inf, B + ".Param");
    if (!param)
        return false;
    Values v(param);
    double d[16] = {};
    Texts texts;
    const char *options = strOf(inf, B + ".Options");
    int id = objId(road, inf, B);
    switch (type) {
    case ROAD_OBJ_BUMP_BEAM:
    case ROAD_OBJ_BUMP_CONE: {
        if (!v.kinds("didiiddddddd", d))
            return false;
        char *mat = nullptr;
        double texU = 0.0, texV = 0.0;
        material(inf, B, texts, &mat, &texU, &texV);
        if (type == ROAD_OBJ_BUMP_BEAM) {
            tRoadBumpBeam p{d[0],   d[2],  I(d[1]), I(d[3]), d[6],
                            d[7],   d[11], d[8],    d[9],    d[10],
                            d[5],   texU,  texV,    mat,     texts.copy(options),
                            I(d[4])};
            added(road, B, [&] { return roadAddBump(road, parentId, type, &p, id); });
            return true;
        }
        tRoadBumpCone p{d[0],   d[2], I(d[1]), I(d[3]), d[6],
                        d[7],   d[8], d[10],   d[9],    d[11],
                        d[5],   texU, texV,    mat,     texts.copy(options),
                        I(d[4])};
        added(road, B, [&] { return roadAddBump(road, parentId, type, &p, id); });
        return true;
    }
    case ROAD_OBJ_BUMP_FRICTION: {
        if (!v.kinds("dididiiddd", d))
            return false;
        char *mat = nullptr;
        double texU = 0.0, texV = 0.0;
        material(inf, B, texts, &mat, &texU, &texV);
        tRoadBumpFriction p{
            d[0],   d[2], d[4], I(d[1]), I(d[3]), I(d[5]), d[8], d[7], d[9], texU, texV, mat, texts.copy(options),
            I(d[6])};
        added(road, B, [&] { return roadAddBump(road, parentId, type, &p, id); });
        return true;
    }
    case ROAD_OBJ_BUMP_MESH: {
        if (!v.kinds("didiiddii", d))
            return false;
        tRoadBumpMesh p{};
        p.s = d[0];
        p.t = d[2];
        p.sRef = I(d[1]);
        p.tRef = I(d[3]);
        p.xyMode = I(d[4]);
        p.friction = d[5];
        p.angle = d[6];
        p.nU = I(d[7]);
        p.nV = I(d[8]);
        double scales[3];
        if (v.numbers(scales, 3) == 3) {
            p.zScale = scales[0];
            p.uScale = scales[1];
            p.vScale = scales[2];
        }
        p.interpolation = 1;
        if (is5x(road)) {
            int transition = 1;
            if (InfoGetInt(&transition, inf, (B + ".TransitionType").c_str()) == 0)
                p.interpolation = transition;
        } else {
            int transition = 1;
            if (v.integer(&transition))
                p.interpolation = transition;
        }
        material(inf, B, texts, &p.material, &p.texU, &p.texV);
        p.options = texts.copy(options);
        std::vector<double> dU, dV, z;
        std::vector<double *> rows;
        if (const char *file = strOf(inf, B + ".File")) {
            p.fileName = texts.copy(file);
            Values add(strOf(inf, B + ".FileAddParams"));
            for (int &use : p.fileUse)
                if (!add.integer(&use))
                    break;
            double leads[4] = {};
            add.numbers(leads, 4);
            p.leadInU = leads[0];
            p.leadOutU = leads[1];
            p.leadInV = leads[2];
            p.leadOutV = leads[3];
        } else if (!meshGrid(inf, B, &p, dU, dV, z, rows)) {
            return false;
        }
        added(road, B, [&] { return roadAddBump(road, parentId, type, &p, id); });
        return true;
    }
    case ROAD_OBJ_BUMP_LATPROFILE: {
        if (!v.kinds("dididiididid", d))
            return false;
        Table profile;
        if (!table(inf, B + ".Profile", 2, &profile))
            return false;
        int tRef = I(d[5]);
        if (is5x(road) && tRef != 1 && tRef != -1)
            tRef = tRef >= 0 ? 1 : -1;
        double texScale = 1.0;
        Values(strOf(inf, B + ".Material.sTex")).dbl(&texScale);
        std::vector<double> dt(profile.rows), z(profile.rows);
        for (int i = 0; i < profile.rows; ++i) {
            dt[i] = profile.at(i, 0);
            z[i] = profile.at(i, 1);
        }
        tRoadBumpLatProfile p{d[0],
                              d[2],
                              d[4],
                              I(d[1]),
                              I(d[3]),
                              tRef,
                              I(d[6]),
                              1,
                              profile.rows,
                              z.data(),
                              dt.data(),
                              d[7],
                              d[9],
                              I(d[8]),
                              I(d[10]),
                              d[11],
                              texScale,
                              texts.copy(strOf(inf, B + ".Material")),
                              texts.copy(options)};
        added(road, B, [&] { return roadAddBump(road, parentId, type, &p, id); });
        return true;
    }
    case ROAD_OBJ_BUMP_WAVE: {
        if (!v.kinds("didididdddddddd", d))
            return false;
        tRoadBumpWave p{d[0], d[2],  d[4], I(d[1]), I(d[3]), I(d[5]), d[7],  d[8],
                        d[9], d[10], d[6], d[13],   d[14],   d[12],   d[11], texts.copy(options)};
        added(road, B, [&] { return roadAddBump(road, parentId, type, &p, id); });
        return true;
    }
    default: return false;
    }
}

struct MarkerKind {
    const char *name;
    int code;
};

const MarkerKind markerKinds[] = {
    {"DrvSpeed", ROAD_OBJ_MARKER_DRVSPEED},
    {"DrvStop", ROAD_OBJ_MARKER_DRVSTOP},
    {"DrvPylon", ROAD_OBJ_MARKER_DRVPYLON},
    {"Pylon", ROAD_OBJ_MARKER_DRVPYLON},
    {"EnvWind", ROAD_OBJ_MARKER_ENVWIND},
    {"Wind", ROAD_OBJ_MARKER_ENVWIND},
    {"DrivManCmd", ROAD_OBJ_MARKER_DMCMD},
    {"DrivManJump", ROAD_OBJ_MARKER_DMJUMP},
    {"DrivManTrigger", ROAD_OBJ_MARKER_DMTRIGGER},
    {"Trigger", ROAD_OBJ_MARKER_DMTRIGGER},
    {"Bridge", ROAD_OBJ_BRIDGE},
    {"Tunnel", ROAD_OBJ_TUNNEL},
};

// A required string that may not be "-": 0 and the text (none for an empty quoted one), or -1.
int requiredString(Values &v, Texts &texts, char **out)
{
    char *text = nullptr;
    if (v.str(&text) != 0)
        return -1;
    *out = texts.keep(text);
    return 0;
}

// Whether the text at the cursor is a whole-token number (a user value of kind 'd').
bool numberAhead(const Values &v)
{
    const char *p = v.cursor;
    while (*p == ' ' || *p == '\t' || *p == ';' || *p == '=')
        ++p;
    if (!*p || *p == '"')
        return false;
    const char *end = p;
    while (*end && *end != ' ' && *end != '\t' && *end != ';' && *end != '\n' && *end != '\r')
        ++end;
    std::string token(p, end);
    char *stop = nullptr;
    double d = strtod(token.c_str(), &stop);
    return stop == token.c_str() + token.size() && std::isfinite(d);
}

// The format of a user marker type derived from its values: 'd' for numbers, 's' for the rest,
// at most 31 values and then the whole rest of the line as one more text.
std::string deriveFormat(const char *rest)
{
    Values v(rest);
    std::string format;
    while (v.cursor) {
        while (*v.cursor == ' ' || *v.cursor == '\t' || *v.cursor == ';')
            ++v.cursor;
        if (!*v.cursor)
            break;
        if (format.size() == ROAD_MARKER_MAXENTRIES - 1) {
            format += 's';
            break;
        }
        if (numberAhead(v)) {
            double d;
            v.dbl(&d);
            format += 'd';
        } else {
            char *text = nullptr;
            if (v.str(&text) < 0)
                break;
            free(text);
            format += 's';
        }
    }
    return format;
}

// The parameter block of a user marker by its type's layout; false when a value cannot be read.
bool userBlock(Values &v, const tRoadMarkerTypeInfo *info, Texts &texts, std::vector<char> &block)
{
    block.assign(info->size > 0 ? static_cast<size_t>(info->size) : 1, 0);
    for (int i = 0; i < info->nEntries; ++i) {
        const tRoadMarkerTypeEntry &e = info->entries[i];
        char *at = block.data() + e.offset;
        bool last = i == info->nEntries - 1;
        switch (e.kind) {
        case 'i': {
            int n = 0;
            if (!v.integer(&n))
                return false;
            memcpy(at, &n, sizeof(n));
            break;
        }
        case 'f':
        case 'd': {
            double d = 0.0;
            if (!v.dbl(&d))
                return false;
            if (e.kind == 'f') {
                float f = static_cast<float>(d);
                memcpy(at, &f, sizeof(f));
            } else {
                memcpy(at, &d, sizeof(d));
            }
            break;
        }
        case 's':
        case 'S': {
            char *text = nullptr;
            // The 32nd value of a derived layout holds the rest of the line.
            if (last && info->nEntries == ROAD_MARKER_MAXENTRIES && v.cursor) {
                while (*v.cursor == ' ' || *v.cursor == '\t' || *v.cursor == ';')
                    ++v.cursor;
                text = roadStrDup(v.cursor);
                v.cursor += strlen(v.cursor);
            } else if (v.str(&text) < 0) {
                return false;
            }
            if (!text)
                text = roadStrDup("");
            texts.keep(text);
            memcpy(at, &text, sizeof(text));
            break;
        }
        default: break;
        }
    }
    return true;
}

// One marker of the given code; false when its parameters cannot be read.
bool readOneMarker(tRoad *road, tInfos *inf, const std::string &M, int code, const char *typeName, int parentId)
{
    Values v(strOf(inf, M + ".Param"));
    double d[12] = {};
    Texts texts;
    char *options = texts.copy(strOf(inf, M + ".Options"));
    int id = objId(road, inf, M);
    auto add = [&](const void *rec) {
        added(road, M, [&] { return roadAddMarker(road, parentId, code, rec, id); });
        return true;
    };
    switch (code) {
    case ROAD_OBJ_MARKER_DRVSPEED: {
        tRoadMarkerDrvSpeed p{};
        if (!v.kinds("dididiiid", d) || requiredString(v, texts, &p.unit) != 0)
            return false;
        p = tRoadMarkerDrvSpeed{d[0], d[2], d[4], I(d[1]), I(d[3]), I(d[5]), I(d[6]), I(d[7]), d[8], p.unit, options};
        return add(&p);
    }
    case ROAD_OBJ_MARKER_DRVSTOP:
    case ROAD_OBJ_MARKER_DRVPYLON: {
        if (!v.kinds("didiiid", d))
            return false;
        tRoadMarkerDrvPoint p{d[0], d[2], I(d[1]), I(d[3]), I(d[4]), I(d[5]), d[6], options};
        return add(&p);
    }
    case ROAD_OBJ_MARKER_ENVWIND: {
        tRoadMarkerEnvWind p{};
        if (!v.kinds("didiiidd", d) || requiredString(v, texts, &p.unit) != 0)
            return false;
        p = tRoadMarkerEnvWind{d[0], d[2], I(d[1]), I(d[3]), I(d[4]), I(d[5]), d[6], d[7], p.unit, options};
        return add(&p);
    }
    case ROAD_OBJ_MARKER_DMCMD:
    case ROAD_OBJ_MARKER_DMJUMP: {
        tRoadMarkerDrivMan p{};
        if (!v.kinds("dii", d) || requiredString(v, texts, &p.text) != 0)
            return false;
        if (!p.text)
            p.text = texts.copy("");
        p = tRoadMarkerDrivMan{d[0], I(d[1]), I(d[2]), p.text};
        return add(&p);
    }
    case ROAD_OBJ_MARKER_DMTRIGGER: {
        if (!v.kinds("diiii", d))
            return false;
        tRoadMarkerDrivManTrigger p{d[0], I(d[1]), I(d[2]), I(d[4]), I(d[3])};
        return add(&p);
    }
    default: break;
    }

    // User marker: the seven common values, then those of its type.
    if (!v.kinds("dididii", d))
        return false;
    tRoadMarkerUser p{d[0], d[2], d[4], I(d[1]), I(d[3]), I(d[5]), I(d[6]), const_cast<char *>(typeName), nullptr};
    const tRoadMarkerTypeInfo *info = RoadGetMarkerTypeInfoByName(road, typeName);
    if (!info) {
        std::string format = deriveFormat(v.cursor);
        if (RoadAddMarkerType(road, typeName, format.c_str()) < 0) {
            logNote(road, "reading '%.200s': marker type '%.100s' with format '%.40s' refused", M.c_str(), typeName,
                    format.c_str());
            return true;
        }
        info = RoadGetMarkerTypeInfoByName(road, typeName);
        if (!info)
            return true;
    }
    std::vector<char> block;
    if (!userBlock(v, info, texts, block))
        return true;
    p.params = block.data();
    // In shared-text mode a user marker's parameters are taken as text; the block is not one.
    unsigned shared = road->state & ROAD_STATE_SHARED;
    road->state &= ~shared;
    added(road, M, [&] { return roadAddMarker(road, parentId, code, &p, id); });
    road->state |= shared;
    return true;
}

} // namespace

extern "C" {

int readBumps(tRoad *road, tInfos *inf, const char *parentKey, int parentId)
{
    for (int k = 0;; ++k) {
        std::string B = std::string(parentKey) + fmt(".Bump.%d", k);
        const char *typeName = strOf(inf, B + ".Type");
        if (!typeName)
            return 0;
        int type = RoadBumpStr2Type(typeName);
        if (type < 0)
            logNote(road, "reading '%.200s.Type': unknown bump type '%.100s' - ignored", B.c_str(), typeName);
        else if (!readBump(road, inf, B, type, parentId))
            logNote(road, "reading '%.200s.Param': invalid parameters - ignored", B.c_str());
    }
}

int readMarker(tRoad *road, tInfos *inf, const char *parentKey, int parentId)
{
    for (int k = 0;; ++k) {
        std::string M = std::string(parentKey) + fmt(".Marker.%d", k);
        const char *typeName = strOf(inf, M + ".Type");
        if (!typeName)
            return 0;
        int code = ROAD_OBJ_MARKER_USER;
        for (const MarkerKind &kind : markerKinds)
            if (strcmp(typeName, kind.name) == 0) {
                code = kind.code;
                break;
            }
        std::string param = M + ".Param";
        if (code == ROAD_OBJ_BRIDGE || code == ROAD_OBJ_TUNNEL) {
            if (has(inf, param)) {
                if (code == ROAD_OBJ_BRIDGE)
                    readBridge(road, inf, param.c_str(), parentId);
                else
                    readTunnel(road, inf, param.c_str(), parentId);
            }
            continue;
        }
        if (!strOf(inf, param))
            continue;
        if (!readOneMarker(road, inf, M, code, typeName, parentId))
            warnNote(road, "reading '%.200s': invalid parameters - ignored", param.c_str());
    }
}

} // extern "C"
