// RoadNode1D.cpp - 1D node lists (profiles, lane widths, lateral offsets): evaluation of their
// cubic pieces, building the pieces from node values, kinds and slopes (runs of missing slopes
// are fitted by a spline), re-sorting and reversal; the public 1D node operations; the place of
// path nodes on their link from the object their s is given on.
#include "RoadInternal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr double eps = 1e-9;

// Does no range check. It also serves path node lists, so the members read through it must lie at
// the same offsets in both structs.
tNode1D *nodeAt(const tRoadList *list, int i)
{
    return reinterpret_cast<tNode1D *>(list->elems[i]);
}

bool given(double v)
{
    return std::fabs(v - ROAD_NOVALUE) >= eps;
}

// Such a node was added to close a list at its start or end; its place is derived from its index
// when the list is re-sorted or reversed.
bool isAuto(const tNode1D *n)
{
    return !given(n->sIn);
}

// Computes the coefficients of the pieces from node values, kinds and slopes. The list must be
// sorted with current lengths. Nodes are handled in ascending order, since a missing start slope
// may be taken from the piece before.
struct UpdateCtx {
    tRoadList *list;
    int n;         // last node evaluated
    bool allCubic; // path node lists: the kind place holds a reference id
    double smoothing;

    int kindOf(int i) const { return allCubic ? ROAD_NODE1D_CUBIC : nodeAt(list, i)->kind; }
    double value(int i) const { return nodeAt(list, i)->value; }
    double len(int i) const { return nodeAt(list, i)->h.len; }
    bool hasSlope(int i) const { return given(nodeAt(list, i)->slope); }

    // Slope with which the piece after node i+1 starts (the end slope of piece i).
    double endSlope(int i) const
    {
        // The full count is used rather than n, so a node behind the evaluated range still shapes
        // the slope at its border.
        int count = list->count;
        if (i >= count - 1)
            return 0.0;
        if (hasSlope(i + 1))
            return nodeAt(list, i + 1)->slope;
        if (i + 2 >= count)
            return 0.0;
        int kindNext = kindOf(i + 1);
        // The slope is the chord across both pieces: values 0, 2 and 6 with lengths 10 and 10 give
        // (6 - 0) / 20 = 0.3 at the middle node.
        if (kindNext == ROAD_NODE1D_CUBIC)
            return (value(i + 2) - value(i)) / (len(i) + len(i + 1));
        // Meets the following straight piece without a kink; with the same values that is (6 - 2)
        // / 10 = 0.4.
        if (kindNext == ROAD_NODE1D_LINEAR)
            return (value(i + 2) - value(i + 1)) / len(i + 1);
        return 0.0;
    }

    // Start slope of a cubic piece at node i whose own slope is missing.
    double startSlope(int i) const
    {
        tNode1D *node = nodeAt(list, i);
        if (given(node->slope))
            return node->slope;
        if (i == 0)
            return 0.0;
        tNode1D *prev = nodeAt(list, i - 1);
        double lp = prev->h.len;
        switch (kindOf(i - 1)) {
        case ROAD_NODE1D_LINEAR: return (node->value - prev->value) / lp;
        // Asks for the same value with which the previous cubic ends, so the two pieces join with
        // equal slope.
        case ROAD_NODE1D_CUBIC: return endSlope(i - 1);
        // With a[1] = 1, a[2] = 0.1, a[3] = 0.01 and a length of 10 this gives (0.3 + 0.2) * 10 +
        // 1 = 6.
        case ROAD_NODE1D_GIVEN:
            // The given piece's derivative at its end, per metre like every slope here.
            return (3.0 * prev->a[3] * lp + 2.0 * prev->a[2]) * lp + prev->a[1];
        default: return 0.0;
        }
    }

    // Slope that a spline run takes at one of its end nodes.
    double runEndSlope(int i) const
    {
        tNode1D *node = nodeAt(list, i);
        if (given(node->slope))
            return node->slope;
        // Lets the spline run smoothly into a straight piece that follows it. The last evaluated
        // node starts no such piece, hence the limit.
        if (kindOf(i) == ROAD_NODE1D_LINEAR && i < n)
            return (value(i + 1) - node->value) / node->h.len;
        return 0.0;
    }

    // Sets the coefficients in metres from the node, as the evaluation expects them.
    void piece(int i) const
    {
        tNode1D *node = nodeAt(list, i);
        double v = node->value;
        double vNext = i < n ? value(i + 1) : v;
        double L = node->h.len;
        switch (kindOf(i)) {
        case ROAD_NODE1D_LINEAR:
            node->a[0] = v;
            // The last node of a list has length 0, so its slope must not be formed by division.
            node->a[1] = i < n ? (vNext - v) / L : 0.0;
            node->a[2] = node->a[3] = 0.0;
            return;
        case ROAD_NODE1D_CONST:
            node->a[0] = v;
            node->a[1] = node->a[2] = node->a[3] = 0.0;
            return;
        // The value of the following node holds over the whole piece, which makes this the mirror
        // image of the constant kind.
        case ROAD_NODE1D_CONSTNEXT:
            node->a[0] = vNext;
            node->a[1] = node->a[2] = node->a[3] = 0.0;
            return;
        case ROAD_NODE1D_CUBIC: break;
        // A given piece brings its own coefficients, and nothing is computed for it here.
        default: return;
        }
        double m = startSlope(i);
        // Without a following piece the curve leaves the last node as a straight line with its
        // start slope.
        if (i == n) {
            node->a[0] = v;
            node->a[1] = m;
            node->a[2] = node->a[3] = 0.0;
            return;
        }
        double e = endSlope(i);
        // The cubic is set up over a parameter from 0 to 1, so slopes per metre are multiplied by
        // L: 0.3 over 10 m becomes 3. The scaling afterwards turns the coefficients back to
        // metres.
        roadGet1DCPCoeff(node->a, v, vNext, m * L, e * L);
        RoadScalePolynom(3, node->a, node->a, L, 1.0);
    }

    // Fits one spline through the nodes first..last and takes its pieces.
    void fitRun(int first, int last) const
    {
        int count = last - first + 1;
        std::vector<double> x(count), y(count);
        for (int k = 0; k < count; ++k) {
            // Positions count from the first node of the run, so the spline starts at 0.
            x[k] = nodeAt(list, first + k)->h.s - nodeAt(list, first)->h.s;
            y[k] = value(first + k);
        }
        double m0 = runEndSlope(first), m1 = runEndSlope(last);
        tRoadSpline *spline = nullptr;
        // Below five nodes the smoothing is ignored and the spline is built without weights.
        if (std::fabs(smoothing) < eps || count < 5) {
            spline = SplineNew(count, x.data(), y.data(), 2, nullptr, m0, m1);
        } else {
            double *w = roadGetWeightFactor(count, smoothing);
            if (w)
                spline = SplineNew(count, x.data(), y.data(), 7, w, m0, m1);
            free(w);
        }
        // If no spline could be made, the earlier nodes of the run keep the single cubics that
        // piece() has already given them.
        if (!spline)
            return;
        for (int k = 0; k < count; ++k)
            SplineGetCoeffByIdx(spline, k, nodeAt(list, first + k)->a);
        SplineDelete(&spline);
    }

    void run() const
    {
        int runStart = -1;
        for (int i = 0; i <= n; ++i) {
            // A run collects neighbouring cubic nodes without a slope. It starts one node earlier
            // if that node is cubic too, and includes the node that ends it, so given slopes at
            // both ends can bound the spline.
            bool cubicNoSlope = kindOf(i) == ROAD_NODE1D_CUBIC && !hasSlope(i);
            if (runStart < 0 && cubicNoSlope)
                runStart = i > 0 && kindOf(i - 1) == ROAD_NODE1D_CUBIC ? i - 1 : i;
            if (runStart >= 0 && (!cubicNoSlope || i == n)) {
                // Two nodes are left to the local cubic. With slopes given at nodes 0 and 3 only,
                // the run starts at 0 when i = 1 and closes at i = 3 with four nodes.
                if (i - runStart + 1 >= 3)
                    fitRun(runStart, i);
                runStart = -1;
            }
            // Comes after the fit on purpose: the closing node gets the piece of its own kind,
            // while the nodes before it keep the spline's.
            piece(i);
        }
    }
};

// The missing sIn marks the node as automatic and the missing slope leaves its slope to be
// derived. If s is already occupied, the list refuses the node and nothing changes.
void addAutoNode(tRoad *road, tRoadList *list, double s, double value, int kind)
{
    tNode1D node;
    memset(&node, 0, sizeof(node));
    node.h.id = -1;
    node.sIn = ROAD_NOVALUE;
    node.value = value;
    node.slope = ROAD_NOVALUE;
    node.kind = kind;
    roadListAddElement(road, list, &node, -1, s);
}

void runUpdate(tRoadList *list, int n, bool allCubic, double smoothing)
{
    UpdateCtx ctx{list, n, allCubic, smoothing};
    ctx.run();
}

// Re-adds records into a fresh array of the list's capacity; refused ones go with their objects.
void readdNodes(tRoad *road, tRoadList *list, std::vector<tNode1D> &nodes)
{
    // The nodes are copies taken beforehand with their new positions. Detaching the array first
    // makes the insertions build a new one in sorted order.
    tRoadListElem **old = list->elems;
    int n = list->count;
    list->elems = nullptr;
    list->count = 0;
    for (tNode1D &node : nodes)
        if (roadListAddElement(road, list, &node, node.h.id, node.h.s) < 0)
            roadDeleteObject(road, node.h.id);
    // The old records are freed only now, since registry entries pointed at them until the copies
    // took over. Their objects are not deleted, because the ids live on in the copies.
    for (int i = 0; i < n; ++i)
        free(old[i]);
    free(old);
}

int parentTypeOf(const tRoad *road, const tRoadList *list)
{
    int type = -1;
    if (!roadGetObject(road, list->parentId, &type))
        return -1;
    return type;
}

} // namespace

extern "C" {

// Evaluates the curve at s and returns the node index, or -1 without touching the outputs or the
// hint. Passing the same hint again shortens the next search. value and deriv may each be null.
int roadCalcNode1DListHint(const tRoadList *list, int *hint, double *value, double *deriv, double s)
{
    if (!list || list->type != ROAD_LIST_NODE1D)
        return -1;
    int idx = roadGetListId(list, hint ? *hint : -1, nullptr, s);
    if (idx < 0)
        return -1;
    if (hint)
        *hint = idx;
    const tNode1D *node = nodeAt(list, idx);
    // The polynomial runs from its node: with the node at 10, a = {2, 0.5, 0.1, 0} and s = 14, d
    // is 4, the value 5.6 and the derivative 1.3.
    double d = s - node->h.s;
    const double *a = node->a;
    if (value)
        *value = ((a[3] * d + a[2]) * d + a[1]) * d + a[0];
    if (deriv)
        *deriv = (3.0 * a[3] * d + 2.0 * a[2]) * d + a[1];
    return idx;
}

int roadCalcNode1DList(const tRoadList *list, double *value, double *deriv, double s)
{
    return roadCalcNode1DListHint(list, nullptr, value, deriv, s);
}

// Closes the list at s0 and s1 with automatic nodes where none lies there, then computes the
// pieces. A negative s0 or s1 leaves that end open. An empty list with 0 and 100 gets two nodes
// with the values y0 and y1.
void roadUpdateNode1DList(tRoad *road, tRoadList *list, int kind, double smoothing, double s0, double y0, double s1,
                          double y1)
{
    if (!list)
        return;
    if (s0 >= 0 && (list->count == 0 || std::fabs(nodeAt(list, 0)->h.s - s0) > eps))
        addAutoNode(road, list, s0, y0, kind);
    if (s1 >= 0 && (list->count <= 1 || std::fabs(nodeAt(list, list->count - 1)->h.s - s1) > eps))
        addAutoNode(road, list, s1, y1, kind);
    if (list->count == 0)
        return;
    int n = list->count - 1;
    // Nodes behind s1 are not evaluated and keep their coefficients: for nodes at 0, 50, 100 and
    // 120 with s1 = 100, n becomes 2.
    if (s1 > 0) {
        while (n > 0 && nodeAt(list, n)->h.s > s1 + eps)
            --n;
    }
    runUpdate(list, n, false, smoothing);
}

int roadUpdatePathNodeList(tRoad *, tRoadList *list, double smoothing)
{
    if (!list || list->count == 0)
        return 0;
    runUpdate(list, list->count - 1, true, smoothing);
    return 0;
}

// Derives each position from the input distance and its reference: 0 and 2 count from the start, 1
// and 3 back from the end. With length 100, a distance of 30 from the end lies at 70.
int roadResortNode1DList(tRoad *road, tRoadList *list, double length)
{
    if (!list || list->count == 0)
        return 0;
    // A single node is changed in place and reaches to the full length; inserting it again would
    // close it with length 0.
    if (list->count == 1) {
        tNode1D *node = nodeAt(list, 0);
        int ref = node->h.sRef;
        if (isAuto(node)) {
            node->h.s = 0.0;
        } else if (ref == 0 || ref == 2) {
            node->h.s = node->sIn;
        } else if (ref == 1 || ref == 3) {
            node->h.s = length - node->sIn;
        } else {
            return 0;
        }
        node->h.sEnd = length;
        node->h.len = node->h.sEnd - node->h.s;
        return 0;
    }
    std::vector<tNode1D> nodes;
    for (int i = 0; i < list->count; ++i) {
        tNode1D node = *nodeAt(list, i);
        int ref = node.h.sRef;
        if (isAuto(&node)) {
            // An automatic node has no distance to convert, so its index decides: the first goes
            // to the start, a later one to the end.
            node.h.s = i == 0 ? 0.0 : length;
        } else if (ref == 0 || ref == 2) {
            node.h.s = node.sIn;
        } else if (ref == 1 || ref == 3) {
            node.h.s = length - node.sIn;
        } else {
            roadDeleteObject(road, node.h.id);
            continue;
        }
        nodes.push_back(node);
    }
    readdNodes(road, list, nodes);
    return 0;
}

// Turns the list round, so a node at s moves to length - s. Fewer than two nodes are left as they
// are. Only given pieces are valid afterwards; the others need a new update.
int roadReverseNode1DList(tRoad *road, tRoadList *list, double length)
{
    if (!list || list->count < 2)
        return 0;
    int parentType = parentTypeOf(road, list);
    bool profile = parentType >= ROAD_OBJ_ZP_ELEV && parentType <= ROAD_OBJ_ZP_CAMBER;
    bool negate = parentType == ROAD_OBJ_ZP_SLOPE || parentType == ROAD_OBJ_LATOFFSET;
    int count = list->count;
    std::vector<tNode1D> nodes;
    for (int i = count - 1; i >= 0; --i) {
        const tNode1D *old = nodeAt(list, i);
        // Seen backwards, the piece that follows a node is the one that used to end at it. Of
        // nodes A, B and C, the new first node C takes the kind of B, B that of A, and A, now
        // last, that of C.
        const tNode1D *pieceBefore = nodeAt(list, i > 0 ? i - 1 : count - 1);
        tNode1D node;
        memset(&node, 0, sizeof(node));
        node.h.id = old->h.id;
        if (isAuto(old)) {
            node.sIn = ROAD_NOVALUE;
            // The automatic node that closed the list now opens it, and the first one moves to the
            // end.
            node.h.s = i > 0 ? 0.0 : length;
            node.h.sRef = old->h.sRef;
        } else if (profile) {
            // Profile nodes are counted from the start afterwards, from where they lie now.
            node.sIn = length - old->h.s;
            node.h.s = node.sIn;
            node.h.sRef = 0;
        } else if (old->h.sRef == 0) {
            // The distance stays and only the end it counts from changes: 30 from the start of a
            // length of 100 becomes 30 from the end, at 70.
            node.sIn = old->sIn;
            node.h.sRef = 1;
            node.h.s = length - old->sIn;
        } else {
            node.sIn = old->sIn;
            node.h.sRef = 0;
            node.h.s = old->sIn;
        }
        int kind = pieceBefore->kind;
        // A piece holding the value of its first node holds that of its second when run through
        // backwards, so the two constant kinds swap.
        if (kind == ROAD_NODE1D_CONST)
            kind = ROAD_NODE1D_CONSTNEXT;
        else if (kind == ROAD_NODE1D_CONSTNEXT)
            kind = ROAD_NODE1D_CONST;
        node.kind = kind;
        node.value = negate ? -old->value : old->value;
        node.slope = given(old->slope) ? -old->slope : ROAD_NOVALUE;
        memcpy(node.a, old->a, sizeof(node.a));
        if (kind == ROAD_NODE1D_GIVEN) {
            double L = i > 0 ? pieceBefore->h.len : 0.0;
            RoadMirrorPolynom(3, pieceBefore->a, node.a, L);
            // A reversed slope or offset changes sign: its given piece does too.
            if (negate)
                for (double &c : node.a)
                    c = -c;
        }
        nodes.push_back(node);
    }
    readdNodes(road, list, nodes);
    return 0;
}

// Uses the stored coefficients, so the pieces must be up to date. For an empty list min and max
// stay untouched although the result is 0.
int roadGetNode1DExtrema(tRoad *, const tRoadList *list, double *min, double *max)
{
    if (!list || !min || !max)
        return 0;
    for (int i = 0; i < list->count; ++i) {
        const tNode1D *node = nodeAt(list, i);
        double lo = 0.0, hi = 0.0;
        RoadGetCubicPolynomExtrema(node->a, &lo, &hi, node->h.len);
        if (i == 0 || lo < *min)
            *min = lo;
        if (i == 0 || hi > *max)
            *max = hi;
    }
    return 0;
}

int RoadGetNode1D(tRoad *road, int id, tRoadNode1D *out)
{
    if (roadCheckObjId(road, "getting node", id, ROAD_OBJ_NODE1D) < 0 || !out)
        return -1;
    auto *node = static_cast<tNode1D *>(roadGetObject(road, id, nullptr));
    // Reports the distance as entered, not the computed position, so an automatic node shows
    // ROAD_NOVALUE here.
    out->s = node->sIn;
    out->value = node->value;
    out->slope = node->slope;
    out->sRef = node->h.sRef;
    out->kind = node->kind;
    bool givenPiece = node->kind == ROAD_NODE1D_GIVEN;
    out->c2 = givenPiece ? node->a[2] : ROAD_NOVALUE;
    out->c3 = givenPiece ? node->a[3] : ROAD_NOVALUE;
    return 0;
}

int RoadSetNode1D(tRoad *road, int id, const tRoadNode1D *in)
{
    if (roadCheckObjId(road, "setting node", id, ROAD_OBJ_NODE1D) < 0 || !in)
        return -1;
    tRoadObj *obj = roadGetObjEntry(road, id);
    auto *node = static_cast<tNode1D *>(obj->data);
    // Only the input is stored; the position h.s and the order of the list stay as they are until
    // the list is re-sorted.
    node->sIn = in->s;
    node->kind = in->kind;
    node->value = in->value;
    node->slope = in->slope;
    node->h.sRef = in->sRef;
    // The coefficients matter for a given piece; for the other kinds the next update overwrites
    // them.
    node->a[0] = in->value;
    node->a[1] = in->slope;
    node->a[2] = in->c2;
    node->a[3] = in->c3;
    if (obj->parent)
        roadObjIdSetUpdate(road, obj->parent->id, 0);
    roadObjIdSetUpdate(road, id, 0);
    return 0;
}

int RoadDeleteNode1D(tRoad *road, int id)
{
    if (roadCheckObjId(road, "setting node", id, ROAD_OBJ_NODE1D) < 0)
        return -1;
    tRoadObj *obj = roadGetObjEntry(road, id);
    tRoadObj *parent = obj->parent;
    tRoadList *list = roadlib::nodeListOfParent(parent);
    if (!list)
        return -1;
    // The owner's id is read before the deletion, which removes the node's registry entry along
    // with its record.
    int parentId = parent->id;
    roadListDeleteElementByPtr(road, list, obj->data);
    roadObjIdSetUpdate(road, parentId, 0);
    return 0;
}

// Reverses the point order, using the index of each point as its s. An end point that differs from
// the old first point is appended: P0, P1, P2 with Q become P2, P1, P0, Q at 0 to 3.
int roadReverseNode2DDefList(tRoad *road, tRoadList *list, const double endPoint[2])
{
    if (!list || list->count < 2)
        return 0;
    int count = list->count;
    auto *first = reinterpret_cast<tNode2DDef *>(list->elems[0]);
    bool extra = endPoint && (std::fabs(endPoint[0] - first->x) > eps || std::fabs(endPoint[1] - first->y) > eps);
    std::vector<tNode2DDef> points;
    for (int i = count - 1; i >= 0; --i)
        points.push_back(*reinterpret_cast<tNode2DDef *>(list->elems[i]));
    if (extra) {
        tNode2DDef end;
        memset(&end, 0, sizeof(end));
        // Without an id, the added point is registered as a new object if the list has an owner.
        end.h.id = -1;
        end.x = endPoint[0];
        end.y = endPoint[1];
        points.push_back(end);
    }
    tRoadListElem **old = list->elems;
    list->elems = nullptr;
    list->count = 0;
    if (list->capacity < static_cast<int>(points.size()))
        list->capacity = static_cast<int>(points.size());
    for (size_t k = 0; k < points.size(); ++k)
        if (roadListAddElement(road, list, &points[k], points[k].h.id, static_cast<double>(k)) < 0)
            roadDeleteObject(road, points[k].h.id);
    for (int i = 0; i < count; ++i)
        free(old[i]);
    free(old);
    return 0;
}

// Converts the node's input distance and lateral offset into s and t on the reference line. st is
// written only on success; an unknown reference or an unsuitable mode gives -1.
int roadPathNodeGetST(tRoad *road, const tPathNode *node, double st[2])
{
    if (!node || !st)
        return -1;
    int type = -1;
    void *ref = roadGetObject(road, node->refId, &type);
    if (!ref)
        return -1;
    int mode = node->h.sRef;
    double v = node->sIn, t = node->tIn;
    if (type == ROAD_OBJ_REFLINE) {
        double L = static_cast<const tRefLine *>(ref)->length;
        if (mode != 0 && mode != 1)
            return -1;
        st[0] = mode == 0 ? v : L - v;
        st[1] = t;
        return 0;
    }
    if (type == ROAD_OBJ_LINK) {
        const auto *link = static_cast<const tLink *>(ref);
        if (!link->refLine)
            return -1;
        switch (mode) {
        case 0: st[0] = v; break;
        case 1: st[0] = link->refLine->length - v; break;
        // Modes 2 and 3 count from the junction entries, whose distances run along the reference
        // line: an entry at 12 and v = 5 give 17 at the start, one at 188 gives 183 at the end.
        case 2: st[0] = link->node0.jEntryDist + v; break;
        case 3: st[0] = link->node1.jEntryDist - v; break;
        default: return -1;
        }
        st[1] = t;
        return 0;
    }
    if (type == ROAD_OBJ_LANE) {
        const auto *lane = static_cast<const tLane *>(ref);
        const auto *ls = static_cast<const tLaneSection *>(roadGetObject(road, lane->lsId, nullptr));
        if (!ls || (mode != 0 && mode != 1))
            return -1;
        // A lane counts within its own section: start 200, length 50 and v = 10 from the end give
        // ds = 40 and s = 240. The lane's lateral place at ds is added to t.
        double ds = mode == 0 ? v : ls->length - v;
        double laneT = 0.0;
        if (roadLaneGetWT(road, lane, nullptr, &laneT, ds) < 0)
            return -1;
        st[0] = ls->start + ds;
        st[1] = laneT + t;
        return 0;
    }
    return -1;
}

int roadResortPathNodeList(tRoad *road, tRoadList *list)
{
    if (!list)
        return 0;
    // Runs backwards because deleting a node shifts the ones behind it, which have been handled by
    // then.
    for (int i = list->count - 1; i >= 0; --i) {
        auto *node = reinterpret_cast<tPathNode *>(list->elems[i]);
        double st[2];
        if (roadPathNodeGetST(road, node, st) < 0) {
            roadListDeleteElement(road, list, i);
            continue;
        }
        // The input members stay unchanged, so the conversion can be repeated. The new positions
        // may break the order, which is why the list is re-sorted after the loop.
        node->h.s = st[0];
        node->t = st[1];
    }
    roadListResortElements(road, list);
    return 0;
}

} // extern "C"
