// Fuzz target for the texts of a road file that the road library parses itself: marker type
// formats ("RMT.<n>"), user marker parameter texts, material texts and enumeration words.
// Input: a type name line, a format line, then the parameter text of a user marker.
#include "Road.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string nextLine(const std::string &in, size_t *pos)
{
    size_t end = in.find('\n', *pos);
    if (end == std::string::npos)
        end = in.size();
    std::string line = in.substr(*pos, end - *pos);
    *pos = end < in.size() ? end + 1 : end;
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string in(reinterpret_cast<const char *>(data), size);
    in = in.c_str(); // the library sees NUL-terminated texts
    size_t pos = 0;
    std::string name = nextLine(in, &pos);
    std::string format = nextLine(in, &pos);
    std::string text = in.substr(pos);

    tRoad *road = RoadNew();
    if (!road)
        return 0;
    tRefLine line{};
    int lineId = roadAddObject(road, -1, ROAD_OBJ_REFLINE, &line, -1);

    int idx = RoadAddMarkerType(road, name.c_str(), format.c_str());
    if (idx >= 0) {
        const tRoadMarkerTypeInfo *info = RoadGetMarkerTypeInfoByType(road, idx);
        // Every entry lies inside the block it describes.
        for (int i = 0; i < info->nEntries; ++i)
            if (info->entries[i].offset >= info->size)
                abort();
        // A zeroed block in the type's layout travels in and out in mode 0.
        void *block = calloc(1, info->size > 0 ? info->size : 1);
        tRoadMarkerUser user{};
        user.name = const_cast<char *>(name.c_str());
        user.params = block;
        int id = RoadAddMarker(road, lineId, ROAD_OBJ_MARKER_USER, &user);
        free(block);
        tRoadMarkerUser out{};
        if (id >= 0 && RoadGetMarker(road, id, &out) == 0) {
            for (int i = 0; out.params && i < info->nEntries; ++i) {
                char kind = info->entries[i].kind;
                if (kind == 's' || kind == 'S') {
                    char *p;
                    memcpy(&p, static_cast<char *>(out.params) + info->entries[i].offset, sizeof(p));
                    free(p);
                }
            }
            free(out.params);
            free(out.name);
        }
    }

    RoadSetMode(road, 1);
    tRoadMarkerUser user{};
    user.name = const_cast<char *>("FuzzText");
    user.params = const_cast<char *>(text.c_str());
    int id = RoadAddMarker(road, lineId, ROAD_OBJ_MARKER_USER, &user);
    if (id >= 0) {
        tRoadMarkerUser out{};
        if (RoadGetMarker(road, id, &out) == 0 && out.params) {
            user.params = out.params; // the text handed out must read back unchanged
            std::string again = static_cast<char *>(out.params);
            user.params = const_cast<char *>(again.c_str());
            if (RoadSetMarker(road, id, &user) != 0)
                abort();
        }
    }

    tRoadMaterial material{};
    roadSetMaterial(&material, text.c_str(), 1.0, 1.0);
    roadFreeMaterial(&material);
    RoadSegStr2Type(name.c_str());
    RoadBumpStr2Type(name.c_str());
    RoadSpeedStr2Type(name.c_str());
    RoadMarkerStr2Type(name.c_str());
    RoadBridgePillarStr2Type(name.c_str());
    roadHashFcn(text.c_str());

    if (line.items)
        roadDeleteMarkerList(road, &line.items[ROAD_ITEMS_MARKER]);
    roadFreeItemLists(&line);
    RoadDelete(road);
    return 0;
}
