// RoadSensorObjGeo.cpp - road geometry the sensor objects need while the road evaluation is not
// built: the lookup-tree leaf of a point, the road surface below a point, a link's frame at
// (s, t) and lateral reference positions; and the private random generator of tree strips.
#include "RoadSensorObjInternal.h"
#include "Vec3.h"

#include <cmath>

namespace {

constexpr double eps = 1e-9;
// A point this far beside a link's box still finds the link's surface (barriers, tree rows).
constexpr double offRoadReach = 5.0;

bool inBox(const tRoadBox *b, const double xy[2], double margin)
{
    return xy[0] >= b->min[0] - margin && xy[0] <= b->max[0] + margin && xy[1] >= b->min[1] - margin &&
           xy[1] <= b->max[1] + margin;
}

} // namespace

namespace roadlib {

tRoadBox *const *lookupLeaf(const tRoad *road, double x, double y)
{
    if (!road || !road->lookupTree)
        return nullptr;
    if (x < road->bbox[0] || x > road->bbox[3] || y < road->bbox[1] || y > road->bbox[4])
        return nullptr;
    const tRoadLookupNode *node = road->lookupTree;
    for (int depth = 0; node && depth < 64; ++depth) {
        if (node->kind == 2)
            return node->u.leaf;
        int c = (x >= node->u.split.x ? 1 : 0) + (y >= node->u.split.y ? 2 : 0);
        node = node->u.split.child[c];
    }
    return nullptr;
}

bool surfaceBelow(tRoad *road, const double xyz[3], double out[3], double normal[3], bool *onRoad)
{
    tRoadBox *const *leaf = lookupLeaf(road, xyz[0], xyz[1]);
    if (!leaf)
        return false;
    bool found = false, foundOnRoad = false;
    double best = 0.0;
    auto take = [&](const double p[3], const double n[3], bool on) {
        double dz = std::fabs(p[2] - xyz[2]);
        // A point on the road beats one beside it; among equals the nearest height wins.
        if (found && (foundOnRoad && !on))
            return;
        if (found && foundOnRoad == on && dz >= best)
            return;
        for (int k = 0; k < 3; ++k) {
            out[k] = p[k];
            normal[k] = n[k];
        }
        best = dz;
        found = true;
        foundOnRoad = on;
    };
    for (int i = 0; leaf[i]; ++i) {
        const tRoadBox *box = leaf[i];
        if (!inBox(box, xyz, box->kind == 2 ? offRoadReach : 0.0))
            continue;
        double p[3], n[3];
        if (box->kind == 1) {
            if (junctionSurface(box->u.j.junc, xyz, p, n, nullptr))
                take(p, n, true);
            continue;
        }
        const tLink *link = box->u.l.link;
        if (!link || !link->refLine)
            continue;
        double hint = 0.5 * (box->u.l.s0 + box->u.l.s1), st[2];
        bool on = inBox(box, xyz, 0.0) && roadRefLineXY2ST(link->refLine, xyz, st, &hint, 0.0) == 0;
        if (!on && roadRefLineXY2ST(link->refLine, xyz, st, &hint, -1.0) < 0)
            continue;
        if (!on && (st[0] < box->u.l.s0 - eps || st[0] > box->u.l.s1 + eps))
            continue;
        double dir[2];
        if (roadLinkEvalST(link, st, p, dir, n) == 0)
            take(p, n, on);
    }
    if (onRoad)
        *onRoad = foundOnRoad;
    return found;
}

bool linkFrame(const tLink *link, double s, double t, double xyz[3], double dir[3], double lateral[3], double normal[3])
{
    tLinkPoint lp;
    if (!link || roadLinkGetProperty(nullptr, link, &lp, s, t) < 0)
        return false;
    for (int k = 0; k < 3; ++k) {
        xyz[k] = lp.xyz[k];
        dir[k] = lp.tangent[k];
        normal[k] = lp.normal[k];
    }
    vq::vec3::cross(normal, dir, lateral);
    unitOrScaled(lateral, 3);
    return true;
}

bool latRefT(const tLink *link, int code, double s, double *t)
{
    double v = 0.0;
    if (!link || roadLinkGetLatRefWT(link, code, nullptr, &v, nullptr, s) < 0)
        return false;
    *t = v;
    return true;
}

void PrivateRand::reseed(unsigned seed)
{
    // The state of glibc's TYPE_3 generator: a linear congruential start, then 310 draws
    // discarded, so the sequence equals rand() after srand(seed).
    int32_t word = seed == 0 ? 1 : static_cast<int32_t>(seed);
    int32_t r[34];
    r[0] = word;
    for (int i = 1; i < 31; ++i) {
        int32_t hi = word / 127773, lo = word % 127773;
        word = 16807 * lo - 2836 * hi;
        if (word < 0)
            word += 2147483647;
        r[i] = word;
    }
    for (int i = 31; i < 34; ++i)
        r[i] = r[i - 31];
    for (int i = 0; i < 34; ++i)
        r_[i] = r[i];
    front_ = 0;
    for (int i = 34; i < 344; ++i)
        next();
}

int PrivateRand::next()
{
    // r[i] = r[i-31] + r[i-3]; the ring holds the last 34 values, front_ the oldest (i-34).
    int iMinus31 = (front_ + 3) % 34, iMinus3 = (front_ + 31) % 34;
    uint32_t v = static_cast<uint32_t>(r_[iMinus31]) + static_cast<uint32_t>(r_[iMinus3]);
    r_[front_] = static_cast<int32_t>(v);
    front_ = (front_ + 1) % 34;
    return static_cast<int>(v >> 1);
}

} // namespace roadlib
