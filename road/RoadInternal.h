// RoadInternal.h - small helpers shared by the modules of the road library; not part of its
// interface (C++ only, included by the library's sources).
#pragma once

#include "Road.h"

#include <cmath>

namespace roadlib {

// Link or junction record in a table slot, or null for an index outside the table.
inline tLink *linkAt(const tRoad *road, int idx)
{
    if (!road || !road->links || idx < 0 || idx >= road->linkCapacity)
        return nullptr;
    return road->links[idx];
}

inline tJunc *juncAt(const tRoad *road, int idx)
{
    if (!road || !road->juncs || idx < 0 || idx >= road->juncCapacity)
        return nullptr;
    return road->juncs[idx];
}

// Value of the cubic piece c0 + c1 u + c2 u^2 + c3 u^3.
inline double horner(const double c[4], double u)
{
    return ((c[3] * u + c[2]) * u + c[1]) * u + c[0];
}

// Unit vector in place; a vector too short to divide by is scaled by its length instead, which
// leaves it practically zero.
inline void unitOrScaled(double *v, int dim)
{
    double len = 0.0;
    for (int k = 0; k < dim; ++k)
        len += v[k] * v[k];
    len = std::sqrt(len);
    for (int k = 0; k < dim; ++k)
        v[k] = len >= 1e-9 ? v[k] / len : v[k] * len;
}

// The 1D node list of a profile, lane (widths) or lateral offset; null for other objects.
inline tRoadList *nodeListOfParent(const tRoadObj *parent)
{
    if (!parent || !parent->data)
        return nullptr;
    if (parent->type >= ROAD_OBJ_ZP_ELEV && parent->type <= ROAD_OBJ_ZP_CAMBER)
        return &static_cast<tRoadZP *>(parent->data)->input;
    if (parent->type == ROAD_OBJ_LANE)
        return &static_cast<tLane *>(parent->data)->widths;
    if (parent->type == ROAD_OBJ_LATOFFSET)
        return &static_cast<tLatOffset *>(parent->data)->nodes;
    return nullptr;
}

} // namespace roadlib
