// SensorArray.h — the record array of one sensor kind as the least forms keep it: zeroed records,
// grown by doubling from a capacity of 5, the public pointer kept on the array, and the search of a
// sensor by the name of its mount point.
#pragma once

#include "BdySensor.h"

#include <cstring>
#include <vector>

namespace sensors {

template <class Rec> struct SensorArray {
    std::vector<Rec> recs = std::vector<Rec>(5);

    // Room for n zeroed records; the public pointer follows the storage.
    Rec *reset(int n)
    {
        size_t cap = recs.size();
        while (cap < (size_t)n)
            cap *= 2;
        recs.assign(cap, Rec{});
        return recs.data();
    }
    // The index of the first of the count records whose mount point has the name, -1 when none.
    int find(const char *name, int count) const
    {
        for (int i = 0; name != nullptr && i < count && i < (int)recs.size(); i++)
            if (strcmp(recs[(size_t)i].bs.Name, name) == 0)
                return i;
        return -1;
    }
};

// The name of sensor i under the prefix (".name"), cut to the mount point's 15 characters.
void readSensorName(struct tInfos *inf, const char *prefix, int i, tBdySensor &bs);

} // namespace sensors
