// Fuzz target for bump parameter sets as the road files hand them over: every kind with values,
// reference codes, mesh grids and lateral profiles taken from the input, added to a link, set with
// a second set, read back, placed by the builder, combed, mirrored by a link reversal and deleted.
// The network must pass the integrity check after the adding and at the end.
#include "RoadInternal.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Reads values from the input; past its end everything reads as zero.
struct Bytes {
    const uint8_t *data;
    size_t size;
    size_t pos = 0;

    // The position stops at the end of the data, so a draw never reads beyond the buffer and a
    // caller can tell from pos that the input is used up.
    uint8_t byte() { return pos < size ? data[pos++] : 0; }
    // Both ends are inclusive and one byte is spent: small(-2, 40) maps byte 45 to -2 + 45 % 43 =
    // 0. Once the input is used up the result is lo, not zero.
    int small(int lo, int hi) { return lo + byte() % (hi - lo + 1); }
    double value()
    {
        // Mostly plain numbers in road ranges, sometimes raw bits (infinities, NaN, huge values).
        uint8_t kind = byte();
        // Plain numbers run from -16 to just under 48; with both bytes 64 the result is 0 + 0.25.
        // With the input used up, kind is 0 and this branch gives -64 * 0.25 = -16.
        if (kind < 200)
            return (static_cast<int>(byte()) - 64) * 0.25 + byte() / 256.0;
        // Built as an integer: a byte copy into the double made g++ 12 at -O3 warn wrongly
        // (stringop-overflow) where the value is stored into a record.
        uint64_t bits = 0;
        // The first byte drawn becomes the lowest eight bits, whatever the byte order of the host.
        for (int k = 0; k < 8; k++)
            bits |= static_cast<uint64_t>(byte()) << (8 * k);
        return std::bit_cast<double>(bits);
    }
    // One draw in about 25 gives the code 100 and costs one byte, for example byte 24: -12 + 24 =
    // 12. Otherwise a second byte picks a code from -3 to 3.
    int refCode() { return small(-12, 12) == 12 ? 100 : small(-3, 3); }
};

// Arrays of a parameter record, kept alive while the record is used.
struct Lists {
    std::vector<double> a, b;
    // Owns the grid heights; rowPtrs points into these rows, so they must not be resized once the
    // pointers are taken.
    std::vector<std::vector<double>> rows;
    std::vector<double *> rowPtrs;
};

// The filled record only borrows its arrays from lists and its texts from literals. It must
// therefore not outlive lists and must never be passed to releaseGot, which frees those members.
void fillRecord(Bytes &in, int type, void *out, Lists &lists)
{
    switch (type) {
    case ROAD_OBJ_BUMP_BEAM: {
        // Braced initialisers are evaluated from left to right, so the draws reach the members in
        // the order written here.
        auto *p = static_cast<tRoadBumpBeam *>(out);
        *p = tRoadBumpBeam{in.value() * 8, in.value(), in.small(0, 4), in.refCode(),  in.value() * 40, in.value(),
                           in.value(),     in.value(), in.value(),     in.value(),    in.value(),      in.value(),
                           in.value(),     nullptr,    nullptr,        in.small(0, 1)};
        break;
    }
    case ROAD_OBJ_BUMP_CONE: {
        auto *p = static_cast<tRoadBumpCone *>(out);
        *p = tRoadBumpCone{in.value() * 8, in.value(), in.small(0, 4), in.refCode(),  in.value() * 40, in.value(),
                           in.value(),     in.value(), in.value(),     in.value(),    in.value(),      in.value(),
                           in.value(),     nullptr,    nullptr,        in.small(0, 1)};
        break;
    }
    case ROAD_OBJ_BUMP_FRICTION: {
        auto *p = static_cast<tRoadBumpFriction *>(out);
        *p = tRoadBumpFriction{in.value() * 8, in.value() * 8, in.value(),      in.small(0, 4),
                               in.small(0, 4), in.refCode(),   in.value() * 40, in.value(),
                               in.value(),     in.value(),     in.value(),      const_cast<char *>("1 0 0"),
                               nullptr,        in.small(0, 1)};
        break;
    }
    case ROAD_OBJ_BUMP_MESH: {
        auto *p = static_cast<tRoadBumpMesh *>(out);
        // The caller's union is uninitialised, so this sets the members not assigned below, such
        // as material and options, to null.
        memset(p, 0, sizeof(*p));
        p->s = in.value() * 8;
        p->t = in.value();
        p->sRef = in.small(0, 4);
        p->tRef = in.refCode();
        p->angle = in.value() * 40;
        // Zero and negative counts reach the road code as drawn; only the array sizes below are
        // clamped.
        p->nU = in.small(-2, 40);
        p->nV = in.small(-2, 40);
        int nu = p->nU > 0 ? p->nU : 0, nv = p->nV > 0 ? p->nV : 0;
        // The extra element keeps the array pointer non-null when the count is zero or negative.
        lists.a.resize(nu + 1);
        lists.b.resize(nv + 1);
        for (double &d : lists.a)
            d = in.byte() % 4 == 0 ? 0.001 : in.value();
        for (double &d : lists.b)
            d = in.byte() % 4 == 0 ? 0.001 : in.value();
        // A row has at least one element, so its pointer is non-null even when nV is not positive.
        lists.rows.assign(nu, std::vector<double>(nv > 0 ? nv : 1));
        for (auto &r : lists.rows)
            for (double &z : r)
                z = in.value();
        for (auto &r : lists.rows)
            lists.rowPtrs.push_back(r.data());
        p->dU = lists.a.data();
        p->dV = lists.b.data();
        p->z = lists.rowPtrs.data();
        // A used-up input also lands here, since 0 % 8 is 0.
        if (in.byte() % 8 == 0) {
            p->fileName = const_cast<char *>("no-such-grid.crg");
            p->fileUse[0] = in.small(0, 3);
        }
        p->leadInU = in.value();
        p->zScale = in.value();
        p->uScale = in.value();
        p->vScale = in.value();
        p->interpolation = in.small(0, 4);
        p->xyMode = in.small(0, 1);
        break;
    }
    case ROAD_OBJ_BUMP_LATPROFILE: {
        auto *p = static_cast<tRoadBumpLatProfile *>(out);
        memset(p, 0, sizeof(*p));
        p->s0 = in.value() * 8;
        p->s1 = in.value() * 8;
        p->t = in.value();
        p->s0Ref = in.small(0, 4);
        p->s1Ref = in.small(0, 4);
        p->tRef = in.refCode();
        p->side = in.small(0, 1);
        p->mode = in.small(-1, 3);
        p->n = in.small(-2, 40);
        int n = p->n > 0 ? p->n : 0;
        lists.a.resize(n + 1);
        lists.b.resize(n + 1);
        // About one width in eight is negated, so the sign pattern varies within a profile.
        for (int i = 0; i < n; ++i) {
            lists.a[i] = in.value();
            lists.b[i] = in.byte() % 8 == 0 ? -in.value() : in.value();
        }
        p->z = lists.a.data();
        p->dt = lists.b.data();
        p->rampIn = in.value();
        p->rampOut = in.value();
        p->rampInType = in.small(-1, 3);
        p->rampOutType = in.small(-1, 3);
        break;
    }
    default: {
        auto *p = static_cast<tRoadBumpWave *>(out);
        *p = tRoadBumpWave{in.value() * 8,  in.value() * 8, in.value(), in.small(0, 4), in.small(0, 4), in.refCode(),
                           in.value() * 40, in.value(),     in.value(), in.value(),     in.value(),     in.value(),
                           in.value(),      in.value(),     in.value(), nullptr};
        break;
    }
    }
}

// Frees what RoadGetBump allocated inside the record, not the record itself, which is the caller's
// local. Members left null are harmless to free.
void releaseGot(int type, void *rec)
{
    switch (type) {
    case ROAD_OBJ_BUMP_BEAM: {
        auto *p = static_cast<tRoadBumpBeam *>(rec);
        free(p->material);
        free(p->options);
        break;
    }
    case ROAD_OBJ_BUMP_CONE: {
        auto *p = static_cast<tRoadBumpCone *>(rec);
        free(p->material);
        free(p->options);
        break;
    }
    case ROAD_OBJ_BUMP_FRICTION: {
        auto *p = static_cast<tRoadBumpFriction *>(rec);
        free(p->material);
        free(p->options);
        break;
    }
    case ROAD_OBJ_BUMP_MESH: {
        auto *p = static_cast<tRoadBumpMesh *>(rec);
        // The rows go first because their pointers are read from z; a negative nU frees no row.
        for (int i = 0; p->z && i < p->nU; ++i)
            free(p->z[i]);
        free(p->z);
        free(p->dU);
        free(p->dV);
        free(p->fileName);
        free(p->material);
        free(p->options);
        break;
    }
    case ROAD_OBJ_BUMP_LATPROFILE: {
        auto *p = static_cast<tRoadBumpLatProfile *>(rec);
        free(p->z);
        free(p->dt);
        free(p->material);
        free(p->options);
        break;
    }
    default: free(static_cast<tRoadBumpWave *>(rec)->options); break;
    }
}

// One buffer with the size and alignment for whichever kind is drawn, so the same three locals
// serve all types.
union AnyBump {
    tRoadBumpBeam beam;
    tRoadBumpCone cone;
    tRoadBumpFriction friction;
    tRoadBumpMesh mesh;
    tRoadBumpLatProfile latProfile;
    tRoadBumpWave wave;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Bytes in{data, size};
    tRoad *road = RoadNew();
    if (!road)
        return 0;
    tRoadLink link{};
    link.junction0 = -1;
    link.arm0 = link.arm1 = -1;
    link.junction1 = -2;
    link.friction = 1.0;
    int linkId = RoadAddLink(road, &link);
    tRoadSegment seg{};
    seg.kind = in.small(0, 1) ? 1 : 0; // a straight line or a left arc
    seg.param[0] = seg.kind ? 50.0 : 60.0;
    seg.param[1] = 60.0;
    RoadAddSegment(road, linkId, &seg, -1);
    RoadBuilderFinish(road);

    int nBumps = in.small(1, 4);
    std::vector<int> ids;
    // Stops once the input is used up, as further bumps would all be built from the same default
    // draws. An input of two bytes spends them on the segment and the count and adds no bump.
    for (int i = 0; i < nBumps && in.pos < size; ++i) {
        int type = ROAD_OBJ_BUMP_BEAM + in.small(0, 5);
        // These arrays die at the end of each pass while the road lives on, so a road that kept
        // their pointers would read freed memory in the later steps.
        Lists first, second;
        AnyBump rec, again, got;
        fillRecord(in, type, &rec, first);
        int id = RoadAddBump(road, linkId, type, &rec);
        if (id < 0)
            continue;
        ids.push_back(id);
        fillRecord(in, type, &again, second);
        // The second set has the same type as the first, since the id already belongs to a bump of
        // that kind.
        RoadSetBump(road, id, &again);
        // Zeroed so that a pointer the getter does not fill is null when releaseGot frees it.
        memset(&got, 0, sizeof(got));
        if (RoadGetBump(road, id, &got) == 0)
            releaseGot(type, &got);
    }
    RoadBuilderFinish(road);
    roadlib::assertIntegrity(road, "after adding and setting bumps");
    int lineId = RoadGetLinkRefLineObjId(road, linkId);
    int count = 0;
    tRoadCombTooth *comb = roadCreateBumpComb(road, lineId, in.small(0, 255), &count);
    int k = -1;
    // The lookup must come before the comb is deleted, and both need the count that the creation
    // returned.
    roadGetCombId(comb, count, in.value() * 10, &k);
    roadDeleteItemComb(comb, count);
    RoadLinkReverse(road, linkId);
    // The byte is drawn only when a bump was accepted; an odd one deletes the first.
    if (!ids.empty() && in.byte() % 2)
        RoadDeleteBump(road, ids.front());
    // The builder runs again so that the second check sees the network after the reversal and the
    // deletion.
    RoadBuilderFinish(road);
    roadlib::assertIntegrity(road, "after reversing the link and deleting a bump");
    RoadDelete(road);
    return 0;
}
