// RoadZProfile.cpp - elevation, slope and camber profiles of links: their input nodes, the
// update into cubic pieces over the whole link with automatic end values, and the merge of the
// curves of external geometry files into them.
#include "RoadInternal.h"
#include "VQMem.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Serves both as tolerance for positions along the link and for recognising ROAD_NOVALUE.
constexpr double eps = 1e-9;

// The cast holds only for lists set up as ROAD_LIST_NODE1D, and the index is not checked.
tNode1D *nodeAt(const tRoadList *list, int i)
{
    return reinterpret_cast<tNode1D *>(list->elems[i]);
}

// Relies on the profile types being consecutive numbers, as does roadAddZProfile when it derives
// the kind by subtraction.
bool isProfileType(int type)
{
    return type >= ROAD_OBJ_ZP_ELEV && type <= ROAD_OBJ_ZP_CAMBER;
}

// Null stands for a missing object as well as for one whose parent is not a link, so callers need
// a single test.
tLink *linkOfProfile(const tRoadObj *obj)
{
    if (!obj || !obj->parent || obj->parent->type != ROAD_OBJ_LINK)
        return nullptr;
    return static_cast<tLink *>(obj->parent->data);
}

// Without a reference line the length is 0. Nodes can therefore be entered before the geometry
// exists; roadUpdateZProfile sorts them again with the real length.
double lineLength(const tLink *link)
{
    return link->refLine ? link->refLine->length : 0.0;
}

// Replaces the input nodes by those of a public record; relative elevations are raised by h0.
// False (the old nodes kept, an error recorded) when a node could not be added.
bool replaceRecordNodes(tRoad *road, tRoadZP *zp, const tRoadZProfile *p, double h0, double length)
{
    // The nodes are collected in a separate list so that a failure halfway leaves zp->input
    // complete.
    tRoadList fresh;
    roadListInit(&fresh, ROAD_LIST_NODE1D, zp->id, 0);
    for (int i = 0; i < p->nNodes; ++i) {
        const tRoadNode1D &in = p->nodes[i];
        tNode1D node;
        memset(&node, 0, sizeof(node));
        node.h.id = -1;
        node.h.sRef = in.sRef;
        node.sIn = in.s;
        node.value = h0 + in.value;
        node.slope = in.slope;
        // a[] keeps the record's numbers as given, while value carries the raised height: with h0
        // 100 and an input of 2, value is 102 and a[0] is 2.
        node.a[0] = in.value;
        node.a[1] = in.slope;
        node.a[2] = in.c2;
        node.a[3] = in.c3;
        node.kind = in.kind;
        if (roadListAddElement(road, &fresh, &node, -1, roadlib::nodeKey(in.s, in.sRef, length)) < 0) {
            roadListDeleteElementList(road, &fresh);
            return false;
        }
    }
    // The struct copy hands the elements over to zp->input, so fresh must not be deleted after it.
    // The old elements have to be released first, as their list is overwritten.
    roadListDeleteElementList(road, &zp->input);
    zp->input = fresh;
    return true;
}

// Height to add to relative input. It is non-zero at most for elevations: slopes, cambers and
// absolute profiles get 0.
double startHeight(const tLink *link, const tRoadZP *zp, int absolute)
{
    return zp->kind == 0 && absolute == 0 && link->refLine ? link->refLine->start[2] : 0.0;
}

const tJunc *juncAtNode(const tRoad *road, const tLinkNode &node)
{
    return node.juncIdx >= 0 ? roadlib::juncAt(road, node.juncIdx) : nullptr;
}

// Rebuilds the piece of node i as the Hermite cubic between its value and slope and those of
// node i + 1.
void hermiteToNext(tRoadList *list, int i)
{
    // The last node has no successor to aim at, so its piece stays as it is.
    if (i < 0 || i + 1 >= list->count)
        return;
    tNode1D *a = nodeAt(list, i), *b = nodeAt(list, i + 1);
    double L = a->h.len;
    if (L <= 0.0)
        return;
    double c[4];
    // The cubic is first built over 0 to 1, so slopes are multiplied by the length: 0.02 over 50
    // becomes 1. The scaling then turns the coefficients back to run over s. Node i + 1 is only
    // read.
    roadGet1DCPCoeff(c, a->a[0], b->a[0], a->a[1] * L, b->a[1] * L);
    RoadScalePolynom(3, c, a->a, L, 1.0);
}

} // namespace

extern "C" {

// The lists are set up even when registering fails, so roadDeleteZP finds valid lists. zp->id then
// holds the negative result, which marks the profile as not registered.
int roadInitZP(tRoad *road, tRoadZP *zp, int parentId, int kind, int type, int wantedId)
{
    zp->kind = kind;
    zp->absolute = 1;
    zp->smoothing = 0.0;
    int id = roadAddObject(road, parentId, type, zp, wantedId);
    zp->id = id;
    roadListInit(&zp->input, ROAD_LIST_NODE1D, id, 0);
    roadListInit(&zp->nodes, ROAD_LIST_NODE1D, -1, 0);
    return id;
}

// Creates the link's profile of this type on first use and reuses it later, so wantedId matters
// only the first time. A null record, or one with null nodes, leaves existing nodes and settings
// alone. Returns the profile id, or -1.
int roadAddZProfile(tRoad *road, int linkId, int type, const tRoadZProfile *p, int wantedId)
{
    if (roadCheckObjId(road, "adding z profile", linkId, ROAD_OBJ_LINK) < 0)
        return -1;
    if (!isProfileType(type)) {
        roadErrMsg(road, -16, "adding z profile: invalid profile type '%d'", type);
        return -1;
    }
    auto *link = static_cast<tLink *>(roadGetObject(road, linkId, nullptr));
    int kind = type - ROAD_OBJ_ZP_ELEV;
    tRoadZP *zp = &link->zp[kind];
    if (zp->id < 0 && roadInitZP(road, zp, linkId, kind, type, wantedId) < 0)
        return -1;
    if (p && p->nodes) {
        // startHeight gets the record's absolute flag because zp still holds the old one. The
        // profile takes over the new flag and smoothing only after its nodes are replaced, so a
        // failure keeps the old settings with the old nodes.
        if (!replaceRecordNodes(road, zp, p, startHeight(link, zp, p->absolute), lineLength(link)))
            return -1;
        zp->absolute = p->absolute;
        zp->smoothing = p->smoothing;
    }
    roadObjIdSetUpdate(road, zp->id, 1);
    return zp->id;
}

int RoadAddZProfile(tRoad *road, int linkId, int type, const tRoadZProfile *p)
{
    return roadAddZProfile(road, linkId, type, p, -1);
}

// Adds one input node and returns its id, or -1. sRef must be 0 or 1.
int roadAddZPNode(tRoad *road, int profileId, const tRoadNode1D *in)
{
    if (roadCheckObjId(road, "adding node to z profile", profileId, -1) < 0 || !in)
        return -1;
    tRoadObj *obj = roadGetObjEntry(road, profileId);
    tLink *link = linkOfProfile(obj);
    if (!link || !isProfileType(obj->type) || (in->sRef != 0 && in->sRef != 1))
        return -1;
    auto *zp = static_cast<tRoadZP *>(obj->data);
    tNode1D node;
    memset(&node, 0, sizeof(node));
    node.h.id = -1;
    node.h.sRef = in->sRef;
    node.sIn = in->s;
    // Here the flag stored in the profile decides between relative and absolute, so the new node
    // is read the same way as the profile's settings say.
    node.value = startHeight(link, zp, zp->absolute) + in->value;
    node.slope = in->slope;
    node.a[0] = in->value;
    node.a[1] = in->slope;
    node.a[2] = in->c2;
    node.a[3] = in->c3;
    node.kind = in->kind;
    int idx = roadListAddElement(road, &zp->input, &node, -1, roadlib::nodeKey(in->s, in->sRef, lineLength(link)));
    if (idx < 0)
        return -1;
    roadObjIdSetUpdate(road, profileId, 0);
    // The id is read from the list's element, since the local node still holds -1.
    return nodeAt(&zp->input, idx)->h.id;
}

// Returns the number of nodes or a negative code. The array in out->nodes is allocated here and
// belongs to the caller.
int RoadGetZProfile(tRoad *road, int id, tRoadZProfile *out)
{
    if (roadCheckObjId(road, "getting z profile", id, -1) < 0 || !out)
        return -16;
    tRoadObj *obj = roadGetObjEntry(road, id);
    if (!linkOfProfile(obj))
        return roadErrMsg(road, -16, "getting z profile: invalid or unknown parent object");
    if (!isProfileType(obj->type))
        return roadErrMsg(road, -16, "getting z profile: invalid object type '%d'", obj->type);
    auto *zp = static_cast<tRoadZP *>(obj->data);
    out->nNodes = 0;
    out->nodes = nullptr;
    out->absolute = zp->absolute;
    out->smoothing = zp->smoothing;
    if (zp->input.count == 0)
        return 0;
    out->nodes = static_cast<tRoadNode1D *>(roadMemCalloc(zp->input.count, sizeof(tRoadNode1D)));
    if (!out->nodes)
        return -4;
    for (int i = 0; i < zp->input.count; ++i) {
        const tNode1D *n = nodeAt(&zp->input, i);
        // Nodes without an input position are left out, so the array may be longer than nNodes
        // says.
        if (std::fabs(n->sIn - ROAD_NOVALUE) < eps)
            continue;
        tRoadNode1D &o = out->nodes[out->nNodes++];
        o.s = n->sIn;
        o.value = n->value;
        o.slope = n->slope;
        // The higher coefficients are reported as not given, even if the input record had some.
        o.c2 = o.c3 = ROAD_NOVALUE;
        o.sRef = n->h.sRef;
        o.kind = n->kind;
    }
    return out->nNodes;
}

int RoadSetZProfile(tRoad *road, int id, const tRoadZProfile *p)
{
    if (roadCheckObjId(road, "setting z profile", id, -1) < 0 || !p)
        return -16;
    tRoadObj *obj = roadGetObjEntry(road, id);
    tLink *link = linkOfProfile(obj);
    if (!link)
        return roadErrMsg(road, -16, "setting z profile: invalid or unknown parent object");
    if (!isProfileType(obj->type))
        return roadErrMsg(road, -16, "setting z profile: invalid profile type '%d'", obj->type);
    auto *zp = static_cast<tRoadZP *>(obj->data);
    // Unlike in roadAddZProfile, null nodes here mean an empty profile: the input is cleared.
    if (!p->nodes)
        roadListDeleteElementList(road, &zp->input);
    else if (!replaceRecordNodes(road, zp, p, startHeight(link, zp, p->absolute), lineLength(link)))
        return -4;
    zp->absolute = p->absolute;
    zp->smoothing = p->smoothing;
    roadObjIdSetUpdate(road, id, 0);
    return 0;
}

int RoadDeleteZProfile(tRoad *road, int id)
{
    int rv = roadCheckObjId(road, "deleting z profile", id, -1);
    if (rv < 0)
        return rv;
    tRoadObj *obj = roadGetObjEntry(road, id);
    if (!isProfileType(obj->type))
        return roadErrMsg(road, -16, "deleting z profile: invalid profile type '%d'", obj->type);
    // Only the nodes go. The object and its id stay, so the profile can be filled again, and the
    // update request below makes the link drop the old curve.
    roadDeleteZP(road, static_cast<tRoadZP *>(obj->data));
    roadObjIdSetUpdate(road, id, 0);
    return 0;
}

// Empties both lists but leaves id, kind and settings in place.
void roadDeleteZP(tRoad *road, tRoadZP *zp)
{
    if (!zp)
        return;
    roadListDeleteElementList(road, &zp->nodes);
    roadListDeleteElementList(road, &zp->input);
}

// Rebuilds the computed nodes of one kind from the input: copy, automatic end values, then the
// curves of file segments and, for elevations, mesh bumps. The order matters, since each merge
// works on the curve left by the step before.
int roadUpdateZProfile(tRoad *road, tLink *link, int kind)
{
    VQ_NoRefusals fixed; // part of the update (see RoadBuilderUpdate), also called on its own
    if (!road || !link || kind < 0 || kind > 2)
        return 0;
    tRoadZP *zp = &link->zp[kind];
    tRoadObj *obj = zp->id >= 0 ? roadGetObjEntry(road, zp->id) : nullptr;
    if (!roadObjectNeedsUpdate(obj))
        return 0;
    tRefLine *line = link->refLine;
    double L = lineLength(link);
    // Nodes given from the end find their place once the link has its length.
    roadResortNode1DList(road, &zp->input, L);
    // Starts from an empty list with fresh copies. The merges below change only these, so the
    // input survives and repeated updates do not pile up merged curves.
    roadListDeleteElementList(road, &zp->nodes);
    for (int i = 0; i < zp->input.count; ++i) {
        tNode1D copy = *nodeAt(&zp->input, i);
        copy.h.id = -1;
        roadListAddElement(road, &zp->nodes, &copy, -1, copy.h.s);
    }
    const tRoadList &in = zp->input;
    double y0 = 0.0, y1 = 0.0;
    // Slopes and cambers simply hold their first and last input values out to the link ends, or 0
    // without nodes.
    if (kind != 0) {
        if (in.count > 0) {
            y0 = nodeAt(&in, 0)->value;
            y1 = nodeAt(&in, in.count - 1)->value;
        }
    } else {
        // A junction's height overrules the input nodes at either end. With no nodes and a
        // junction of height 12 only at the end, y0 takes 12 as well and the link is flat; without
        // junctions the line's start height is the last resort.
        const tJunc *j0 = juncAtNode(road, link->node0), *j1 = juncAtNode(road, link->node1);
        if (j0)
            y0 = j0->knot[2];
        else if (in.count == 0)
            y0 = j1 ? j1->knot[2] : (line ? line->start[2] : 0.0);
        else
            y0 = nodeAt(&in, 0)->value;
        if (j1)
            y1 = j1->knot[2];
        else if (line && line->endFixed)
            y1 = line->end[2];
        else
            y1 = in.count > 0 ? nodeAt(&in, in.count - 1)->value : y0;
    }
    tRoadList &nodes = zp->nodes;
    if (nodes.count > 0) {
        tNode1D *last = nodeAt(&nodes, nodes.count - 1);
        // A node almost at the end is moved onto it, so that no tiny piece remains. With L 100, a
        // node at 99.9995 moves to 100, and a previous piece starting at 60 gets length 40.
        if (std::fabs(last->h.s - L) < 0.001) {
            last->h.s = last->h.sEnd = L;
            // The piece before must reach the moved node, or the profile jumps at the end.
            if (nodes.count > 1) {
                tNode1D *prev = nodeAt(&nodes, nodes.count - 2);
                prev->h.sEnd = L;
                prev->h.len = L - prev->h.s;
            }
        }
    }
    roadUpdateNode1DList(road, &nodes, 0, zp->smoothing, 0.0, y0, L, y1);
    // Asks for elevation input, not computed nodes: the merge uses it to decide whether the
    // heights behind a merged curve may move.
    bool hasElevNodes = link->zp[0].input.count > 0;
    for (tRefLineSeg *seg = line ? line->firstSeg : nullptr; seg && nodes.count > 0; seg = seg->next) {
        const tSegFileData *fd = seg->file;
        if (seg->kind != ROAD_SEG_FILE || !fd || !fd->ext)
            continue;
        int use = kind == 0 ? fd->useElevation : (kind == 1 ? fd->useSlope : fd->useCamber);
        if (!use)
            continue;
        const tRoadExtFile *ext = fd->ext;
        double lastS = ext->nPoints > 0 && ext->s ? ext->s[ext->nPoints - 1] : 0.0;
        tRoadMergeParam P;
        P.smoothing = kind == 0 ? seg->p[2] : (kind == 1 ? seg->p[3] : 0.0);
        P.valueFactor = kind == 0 ? seg->p[5] : 1.0;
        P.sFacA = fd->fileScaleXY;
        P.sOffset = 0.0;
        P.rangeStart = P.rangeEnd = -1.0;
        // Stretches the file's own length to that of the segment: 210 over a file length of 200
        // gives 1.05. The guard avoids dividing by zero for a file with a single position 0.
        P.sFacB = lastS > 0.0 ? seg->len / lastS : 1.0;
        P.mode = static_cast<int>(kind == 0 ? seg->p[4] : (kind == 1 ? seg->p[6] : seg->p[7]));
        P.reversed = fd->reversed;
        P.useEndSlopes = 1;
        mergeExtFile(road, kind, ext, &nodes, hasElevNodes, seg->start, L, &P);
    }
    // Mesh bumps whose file also supplies the elevation merge it from the grid's origin on.
    const tRoadItemList *bumps = kind == 0 && line && line->items ? &line->items[ROAD_ITEMS_BUMP] : nullptr;
    for (int i = 0; bumps && i < bumps->count && nodes.count > 0; ++i) {
        auto *b = reinterpret_cast<const tRoadBump *>(bumps->items[i]);
        const tRoadBumpMeshData &m = b->k.mesh;
        if (b->objType != ROAD_OBJ_BUMP_MESH || !m.ext || !m.fileUse[1])
            continue;
        const tRoadExtFile *ext = m.ext;
        tRoadMergeParam P;
        P.smoothing = 0.0;
        P.valueFactor = m.zScale;
        P.sFacA = 1.0 / m.uFac;
        P.sOffset = 0.0;
        P.rangeStart = 0.0;
        P.rangeEnd = ext->nPoints > 0 && ext->s ? ext->s[ext->nPoints - 1] : 0.0;
        P.sFacB = 1.0;
        P.mode = 0;
        P.reversed = 0;
        P.useEndSlopes = 0;
        // The start may lie before the link when shiftS exceeds the bump's position; mergeExtFile
        // limits it to the link's range.
        mergeExtFile(road, 0, ext, &nodes, hasElevNodes, b->s - m.shiftS, L, &P);
    }
    // The end heights are taken after the merges: a reversed link starts from them again.
    if (kind == 0 && line && nodes.count > 0) {
        line->start[2] = nodeAt(&nodes, 0)->a[0];
        line->end[2] = nodeAt(&nodes, nodes.count - 1)->a[0];
    }
    roadObjectUpdated(road, obj);
    return 0;
}

// Changes the computed nodes, not the input, so the next rebuild by roadUpdateZProfile discards
// the adjustment. Nothing happens with fewer than two nodes or without a length.
int roadAlignElevationProfile(tRoad *, tLink *link, int atEnd, double dz)
{
    if (!link)
        return 0;
    tRoadList &nodes = link->zp[0].nodes;
    int n = nodes.count;
    double L = lineLength(link);
    if (n < 2 || L <= 0.0)
        return 0;
    double x = dz / L;
    if (atEnd) {
        double prev = 0.0;
        for (int i = 0; i + 1 < n; ++i) {
            tNode1D *node = nodeAt(&nodes, i);
            node->a[0] += x * (node->h.s - prev);
            prev = node->h.s;
        }
    } else {
        for (int i = n - 1; i >= 1; --i) {
            tNode1D *node = nodeAt(&nodes, i);
            double next = i + 1 < n ? nodeAt(&nodes, i + 1)->h.s : L;
            node->a[0] += x * (next - node->h.s);
        }
    }
    return 0;
}

// Builds the file's table as a curve of its own in temp, cuts out the wanted range, removes the
// target nodes it covers and inserts copies in their place. Returns 0 in every case, also when
// there is nothing to merge.
int mergeExtFile(tRoad *road, int kind, const tRoadExtFile *file, tRoadList *target, int hasElevNodes, double s0,
                 double length, const tRoadMergeParam *P)
{
    if (!file || !target || !P || file->nPoints < 1 || !file->s)
        return 0;
    const tRoadExtFData *table = kind == 0 ? file->elev : (kind == 1 ? file->slope : file->camber);
    if (!table || table->count < 1)
        return 0;
    int m = table->count;
    double f = P->valueFactor;
    // Only slopes change sign in a reversed file; heights and cambers are just mirrored in
    // position.
    if (kind == 1 && P->reversed)
        f = -f;
    double lastFileS = file->s[file->nPoints - 1];
    tRoadList temp;
    roadListInit(&temp, ROAD_LIST_NODE1D, -1, 0);
    for (int i = 0; i < m; ++i) {
        // A reversed file is read from its last entry with mirrored positions, so nodes still come
        // in driving order: with a file length of 200, a point at 150 lands at 50.
        int entry = P->reversed ? m - 1 - i : i;
        const tRoadExtFDataItem &item = table->items[entry];
        // Entries that refer to no existing point are dropped, so temp may hold fewer nodes than
        // the table or none.
        if (item.point < 0 || item.point >= file->nPoints)
            continue;
        double fileS = P->reversed ? lastFileS - file->s[item.point] : file->s[item.point];
        tNode1D node;
        memset(&node, 0, sizeof(node));
        node.h.id = -1;
        node.sIn = fileS * P->sFacA * P->sFacB;
        node.value = f * item.value;
        node.slope = ROAD_NOVALUE;
        node.kind = table->linear ? ROAD_NODE1D_LINEAR : ROAD_NODE1D_CUBIC;
        // Looks at the table entry, not the loop index, so slope0 stays with entry 0 even when
        // that comes last. Running backwards flips the sign of a given slope; one not given stays
        // ROAD_NOVALUE.
        if (entry == 0 || entry == m - 1) {
            double given = entry == 0 ? table->slope0 : table->slope1;
            if (!P->useEndSlopes)
                node.slope = 0.0;
            else if (std::fabs(given - ROAD_NOVALUE) >= eps)
                node.slope = P->reversed ? -given : given;
        }
        roadListAddElement(road, &temp, &node, -1, node.sIn);
    }
    // Each return from here on goes through this, or the nodes of temp would leak.
    auto finish = [&]() {
        roadListDeleteElementList(road, &temp);
        return 0;
    };
    if (temp.count < 1)
        return finish();
    double firstS = nodeAt(&temp, 0)->sIn, S1 = nodeAt(&temp, temp.count - 1)->sIn;
    roadUpdateNode1DList(road, &temp, 0, P->smoothing, firstS, f * table->items[0].value, S1,
                         f * table->items[m - 1].value);
    double a, b;
    if (!P->reversed) {
        a = P->rangeStart >= 0.0 ? P->rangeStart : 0.0;
        b = P->rangeEnd >= 0.0 ? P->rangeEnd : S1;
    } else {
        // The range is given in the file's direction and mirrored here: with S1 100, a range of 20
        // to 50 becomes 50 to 80.
        a = P->rangeStart < 0.0 ? 0.0 : S1 - P->rangeEnd;
        b = P->rangeEnd < 0.0 ? S1 : S1 - P->rangeStart;
    }
    double B0 = a < 0.0 ? 0.0 : std::fmin(firstS, a);
    double B1 = b < 0.0 ? 0.0 : std::fmin(S1, b);
    if (std::fabs(B0 - B1) <= eps)
        return finish();
    double va = 0.0, vb = 0.0;
    // va and vb are the curve's values at the two cuts. A negative index, or both cuts in one
    // piece, ends the merge with the target unchanged.
    int ia = roadCalcNode1DList(&temp, &va, nullptr, B0);
    int ib = roadCalcNode1DList(&temp, &vb, nullptr, B1);
    if (ia < 0 || ib < 0 || ia == ib)
        return finish();
    int lastCopy = ib;
    // A node lying on the cut within the tolerance belongs to the range, though the look-up may
    // have named the piece before it.
    if (ib + 1 < temp.count && std::fabs(B1 - nodeAt(&temp, ib + 1)->h.s) <= eps)
        lastCopy = ib + 1;

    auto clampL = [&](double v) { return v < 0.0 ? 0.0 : (v > length ? length : v); };
    // Positions on the link, held within it: a start at 90 with a range of 30 on a link of 100
    // gives 90 to 100. A curve wholly outside collapses to one point and is dropped.
    double M = clampL(s0 + P->sOffset), N = clampL(s0 + P->sOffset + (B1 - B0));
    if (std::fabs(M - N) <= eps)
        return finish();
    // The target's values at both joints must be read now, because the nodes that define them are
    // deleted next.
    double uM = 0.0, uN = 0.0;
    int R = roadCalcNode1DList(target, &uM, nullptr, M);
    int Y;
    if (std::fabs(N - length) <= eps && target->count > 0) {
        Y = target->count - 1;
        uN = nodeAt(target, Y)->a[0];
    } else {
        Y = roadCalcNode1DList(target, &uN, nullptr, N);
    }
    if (R < 0 || Y < 0)
        return finish();
    // Node R stays when M lies behind the link start, since its piece leads up to the joint; at
    // the start it is replaced too. With nodes at 0, 40 and 80, M 50 and N 90, only the node at 80
    // goes.
    int P0 = std::fabs(M) < eps ? R : R + 1;
    if (P0 <= Y)
        roadListDeleteElements(road, target, P0, Y);
    double offset = 0.0;
    // Mode 0 hangs the curve onto the height found at M and uses only its differences: with uM
    // 100, va 5 and vb 8 the joint nodes get 100 and 103, and the offset is 95. Other modes insert
    // the file's values unshifted.
    if (P->mode == 0) {
        for (int k = 0; k < 2; ++k) {
            tNode1D node;
            memset(&node, 0, sizeof(node));
            node.h.id = -1;
            node.kind = ROAD_NODE1D_CUBIC;
            node.value = node.a[0] = k == 0 ? uM : vb - va + uM;
            node.sIn = k == 0 ? M : N;
            roadListAddElement(road, target, &node, -1, node.sIn);
        }
        offset = uM - va;
    }
    int first = ia;
    // If the cut falls inside a piece, the node that starts the piece lies before the range and is
    // skipped.
    if (B0 - nodeAt(&temp, ia)->h.s > eps)
        first = ia + 1;
    double lastAddedS = M;
    for (int i = first; i <= lastCopy && i < temp.count; ++i) {
        tNode1D copy = *nodeAt(&temp, i);
        copy.h.id = -1;
        // Raising the constant term moves the piece as a whole; its slope and curvature terms stay
        // valid.
        copy.a[0] += offset;
        lastAddedS = M + copy.sIn;
        roadListAddElement(road, target, &copy, -1, lastAddedS);
    }
    // The insertions have moved the indices, so the last node is found again by position. Of two
    // nodes at the same place, such as the joint node of mode 0 and a copy, the later one counts.
    int lastAdded = roadGetListId(target, -1, nullptr, lastAddedS);
    if (lastAdded >= 0 && lastAdded + 1 < target->count &&
        std::fabs(nodeAt(target, lastAdded + 1)->h.s - lastAddedS) <= eps)
        ++lastAdded;
    // Without elevation input the rest of the profile follows the merged curve: if the height at N
    // was 100 and is now 103, later nodes rise by 3. With input nodes their heights stand, and the
    // piece behind the curve bridges the difference.
    if (lastAdded >= 0 && kind == 0 && !hasElevNodes) {
        double shift = nodeAt(target, lastAdded)->a[0] - uN;
        for (int i = lastAdded + 1; i < target->count; ++i)
            nodeAt(target, i)->a[0] += shift;
    }
    // The piece before the joint still aims at a deleted node, so it is rebuilt to meet the first
    // merged one. At the link start there is no such piece.
    if (std::fabs(M) >= eps && P0 > 0)
        hermiteToNext(target, P0 - 1);
    // Likewise the last merged piece is bent to reach the next remaining node, unless the curve
    // runs to the link's end.
    if (std::fabs(N - length) > eps && lastAdded >= 0 && lastAdded + 1 < target->count)
        hermiteToNext(target, lastAdded);
    return finish();
}

} // extern "C"
