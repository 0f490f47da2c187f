// RoadTrfSign.cpp - traffic sign and traffic light queries: sign type ids, the sign evaluation
// handle with its x- and y-sorted sign lists, the signs inside a clockwise field of view nearest
// first, and the lists of all signs and lights of the network or along a route.
#include "RoadPathInternal.h"
#include "RoadSensorObjInternal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace roadlib;

// Answers two kinds of question about signs and lights: which signs lie in a polygon around an
// observer, and which signs or lights stand on the network or along a route. For the first, a
// handle is built once with pointers to the active signs that pass its type filter, and each query
// narrows that index to a range, tests the polygon and keeps the nearest hits. For the second, the
// request becomes a list of link passages, the item lists of those links are walked in that order,
// and the records are copied into one block owned by the caller. The handle refers to the road's
// own objects, so the road must outlive it.
const tRoadItemList *lineList(const tLink *link, int kind)
{
    if (!link || !link->refLine || !link->refLine->items)
        return nullptr;
    return &link->refLine->items[kind];
}

// The list entries are cast without a check, so the list must be of a kind whose entries are
// sensor objects, here signs or lights.
tRoadSensorObj *itemAt(const tRoadItemList *list, int i)
{
    return reinterpret_cast<tRoadSensorObj *>(list->items[i]);
}

// Only the main board, index 0, is compared; a supplementary plate never lets a sign through. With
// a filter set, a sign whose main board has no type entry is left out, while without a filter it
// is accepted.
bool passesFilter(const tRoadTrfSignEval *eval, const tRoadSensorObj *sign)
{
    if (eval->nTypes <= 0 || !eval->TypeIds)
        return true;
    const tRoadTrfSignType *type = sign->e.sign.board[0].typeEntry;
    if (!type)
        return false;
    for (int i = 0; i < eval->nTypes; ++i)
        if (eval->TypeIds[i] == type->typeId)
            return true;
    return false;
}

// A fixed text field filled from a text, cut to its room.
template <size_t N> void copyField(char (&dst)[N], const char *src)
{
    if (!src) {
        dst[0] = '\0';
        return;
    }
    // One byte is kept back for the terminator: a 32-byte Type field takes at most 31 characters,
    // and longer text is cut there.
    size_t n = strnlen(src, N - 1);
    memcpy(dst, src, n);
    dst[n] = '\0';
}

// The texts and values come from the sign's parameters, the id from the board's type entry. A
// board without an entry gets -1, so that it differs from the zero of a block that was never
// filled.
void fillBlock(tRoadTrfSignBlock &b, const char *type, const char *attr, const tRoadSignBoard &board, double v0,
               double v1)
{
    copyField(b.Type, type);
    copyField(b.Attr, attr);
    b.TypeId = board.typeEntry ? board.typeEntry->typeId : -1;
    b.val0 = static_cast<float>(v0);
    b.val1 = static_cast<float>(v1);
}

// The list record of a sign; fields a query does not fill stay zero.
void fillSign(tRoadTrfSignInfo &info, const tRoadSensorObj *sign)
{
    memset(&info, 0, sizeof(info));
    const tRoadTrafficSign &s = sign->p.sign;
    const tRoadSignState &st = sign->e.sign;
    info.ObjId = sign->h.objId;
    memcpy(info.Pos, sign->h.pos, sizeof(info.Pos));
    memcpy(info.Normal, st.normal, sizeof(info.Normal));
    // Height above the mount's base point, not above the road: a sign at z 12.5 on a mount at z
    // 10.0 gives 2.5. Without a mount it is 0.
    info.zMount = st.mount ? sign->h.pos[2] - st.mount->h.pos[2] : 0.0;
    info.Detectability = static_cast<float>(s.Detectability);
    fillBlock(info.Main, s.type, s.Attr, st.board[0], s.val0, s.val1);
    // The cast keeps the low eight bits as a signed number, so a stored 200 is reported as -56.
    info.Main.code = static_cast<int8_t>(s.code);
    // nSuppl is used as a bit mask, not as a count: 1 fills Suppl0, 2 fills only Suppl1, 3 fills
    // both. The plates use boards 1 and 2, as the main sign has board 0.
    if (st.nSuppl & 1)
        fillBlock(info.Suppl0, s.Suppl0.type, s.Suppl0.Attr, st.board[1], s.Suppl0.val0, s.Suppl0.val1);
    if (st.nSuppl & 2)
        fillBlock(info.Suppl1, s.Suppl1.type, s.Suppl1.Attr, st.board[2], s.Suppl1.val0, s.Suppl1.val1);
}

// Inside the clockwise polygon: to the right of every edge, within the truncation to whole
// square metres.
bool insidePolygon(const tRoadTrfSignArea *area, int n, double x, double y)
{
    for (int k = 0; k < n; ++k) {
        const double *a = area->Pnt[k], *b = area->Pnt[k + 1 < n ? k + 1 : 0];
        // Cross product of the edge with the vector to the point, positive on the right. For the
        // edge (0,0) to (0,10), the point (1,5) gives 10 and is inside; (-0.05,5) gives -0.5,
        // truncated to zero and still accepted; (-0.2,5) gives -2 and is rejected.
        double c = (b[1] - a[1]) * (x - a[0]) - (b[0] - a[0]) * (y - a[1]);
        if (std::trunc(c) < 0.0)
            return false;
    }
    return true;
}

// Keeps the list sorted by squared distance with at most ROAD_TRFSIGN_LIST_MAX entries. Once it is
// full, a sign no nearer than the last entry is dropped before any record is built.
void insertNearest(tRoadTrfSignList *list, const tRoadSensorObj *sign, const double pos[3])
{
    double d[3] = {sign->h.pos[0] - pos[0], sign->h.pos[1] - pos[1], sign->h.pos[2] - pos[2]};
    double d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    int n = list->nSign;
    if (n == ROAD_TRFSIGN_LIST_MAX && d2 >= list->Sign[n - 1].Dist2)
        return;
    int at = 0;
    // The <= places a sign behind those at the same distance, so ties keep the order in which they
    // were found.
    while (at < n && list->Sign[at].Dist2 <= d2)
        ++at;
    if (at >= ROAD_TRFSIGN_LIST_MAX)
        return;
    // In a full list only the entries up to the last but one move, and the last is overwritten.
    // With 40 entries and at 10, 29 records move from 10..38 to 11..39.
    int moved = (n < ROAD_TRFSIGN_LIST_MAX ? n : ROAD_TRFSIGN_LIST_MAX - 1) - at;
    if (moved > 0)
        memmove(&list->Sign[at + 1], &list->Sign[at], static_cast<size_t>(moved) * sizeof(tRoadTrfSignInfo));
    tRoadTrfSignInfo &info = list->Sign[at];
    fillSign(info, sign);
    // The distances must be set after fillSign, which clears the whole record first.
    info.Dist2 = d2;
    memcpy(info.DistVec, d, sizeof(d));
    if (n < ROAD_TRFSIGN_LIST_MAX)
        ++list->nSign;
}

// Route passages (link, direction, route s where it begins) or every link of the network.
struct Passage {
    const tLink *link;
    bool forward;
    double sP;
    bool onRoute;
};

// Turns the request into passages: a negative index gives every link once, forward and without
// route data, otherwise the sections of that route in driving order. The errors differ: -5 without
// a road, -1 for an unfinished road, -21 for an unknown route.
int passagesOf(tRoad *road, int routeIndex, std::vector<Passage> &out)
{
    if (!road)
        return -5;
    if (roadUnfinished(road))
        return -1;
    if (routeIndex < 0) {
        for (int i = 0; i < road->linkCapacity; ++i)
            if (const tLink *link = linkAt(road, i))
                out.push_back({link, true, 0.0, false});
        return 0;
    }
    if (!road->routes || routeIndex >= road->routeCapacity || !road->routes[routeIndex])
        return -21;
    // A finished route ends with a closing element that holds no link.
    const tRoadRoute *route = road->routes[routeIndex];
    for (int i = 0; i < route->sections.count; ++i) {
        auto *sec = reinterpret_cast<const tRoadRouteSection *>(route->sections.elems[i]);
        if (sec->link)
            out.push_back({sec->link, sec->forward != 0, sec->h.s, true});
    }
    return 0;
}

// The objects of one kind along the passages, in passage order, each with its route s.
template <typename F> void alongPassages(const std::vector<Passage> &passages, int kind, F each)
{
    for (const Passage &p : passages) {
        const tRoadItemList *list = lineList(p.link, kind);
        if (!list)
            continue;
        // The link's own part of its line lies between its junction entries.
        double s0 = linkStartS(p.link), s1 = linkEndS(p.link);
        for (int k = 0; k < list->count; ++k) {
            // A link driven against its direction is walked from the end of its item list, so
            // objects come out in the reverse of their stored order.
            const tRoadSensorObj *obj = itemAt(list, p.forward ? k : list->count - 1 - k);
            if (!obj->h.active)
                continue;
            double s = obj->h.sMin;
            // Route s grows with s on a forward passage and falls with it on a backward one. With
            // sP 100, s0 20, s1 70 and an object at s 30, forward gives 110 and backward 140.
            double sRoute = p.forward ? p.sP + s - s0 : p.sP + s1 - s;
            each(obj, p, sRoute);
        }
    }
}

} // namespace

extern "C" {

int RoadGetTrfSignTypeId(tRoad *road, const char *name)
{
    const tRoadTrfSignType *e = roadTrfSignTypeGet(road, name, 0);
    return e ? e->typeId : -1;
}

// Adds to XYList without emptying it, so it expects a fresh handle such as RoadGetTrfSignEval
// passes. It covers the whole network, whatever route the handle holds.
int roadCreateXYList(tRoadTrfSignEval *eval)
{
    if (!eval || !eval->Road || eval->Road->nLinks <= 0)
        return -1;
    tRoad *road = eval->Road;
    for (int i = 0; i < road->linkCapacity; ++i) {
        const tRoadItemList *list = lineList(linkAt(road, i), ROAD_ITEMS_TRFSIGN);
        for (int k = 0; list && k < list->count; ++k) {
            tRoadSensorObj *sign = itemAt(list, k);
            if (sign->h.active && passesFilter(eval, sign) &&
                roadXYItemListAddItem(&eval->XYList, sign->h.pos, sign) < 0)
                return -1;
        }
    }
    return 0;
}

// The type ids are copied, so the caller's array may go away afterwards. A negative routeIndex
// means no route; an index without a route gives no handle.
tRoadTrfSignEval *RoadGetTrfSignEval(tRoad *road, int routeIndex, int nTypes, const int *typeIds)
{
    if (!road || routeIndex >= road->routeCapacity)
        return nullptr;
    if (routeIndex >= 0 && (!road->routes || !road->routes[routeIndex]))
        return nullptr;
    auto *eval = static_cast<tRoadTrfSignEval *>(roadMemCalloc(1, sizeof(tRoadTrfSignEval)));
    if (!eval)
        return nullptr;
    eval->Road = road;
    eval->Route = routeIndex >= 0 ? road->routes[routeIndex] : nullptr;
    if (nTypes > 0 && typeIds) {
        eval->TypeIds = static_cast<int *>(roadMemAlloc(nTypes, sizeof(int)));
        if (!eval->TypeIds) {
            RoadDeleteTrfSignEval(eval);
            return nullptr;
        }
        memcpy(eval->TypeIds, typeIds, static_cast<size_t>(nTypes) * sizeof(int));
        eval->nTypes = nTypes;
    }
    // The result is not looked at: a road without links still yields a handle, whose empty list
    // makes RoadGetTrfSigns return 0.
    roadCreateXYList(eval);
    return eval;
}

// Also takes a handle that is only partly built, as the calloc in RoadGetTrfSignEval leaves the
// members not yet set at zero.
void RoadDeleteTrfSignEval(tRoadTrfSignEval *eval)
{
    if (!eval)
        return;
    roadXYItemListFree(&eval->XYList);
    free(eval->TypeIds);
    free(eval);
}

int RoadGetTrfSigns(tRoadTrfSignEval *eval, const tRoadTrfSignArea *area, tRoadTrfSignList *list)
{
    if (!list)
        return 0;
    list->nSign = 0;
    if (!eval || !area || eval->XYList.count <= 0)
        return 0;
    int n = area->nPnt;
    if (n <= 0 || n > ROAD_TRFSIGN_AREA_MAXPNT)
        return 0;
    // Bounding box of the polygon; its two corners are looked up in both sort orders to get index
    // ranges.
    double lo[2] = {area->Pnt[0][0], area->Pnt[0][1]}, hi[2] = {lo[0], lo[1]};
    for (int k = 1; k < n; ++k)
        for (int a = 0; a < 2; ++a) {
            lo[a] = std::fmin(lo[a], area->Pnt[k][a]);
            hi[a] = std::fmax(hi[a], area->Pnt[k][a]);
        }
    const tRoadXYItemList &xy = eval->XYList;
    int x0 = roadGetXYItemListId(&xy, lo, 0), x1 = roadGetXYItemListId(&xy, hi, 0);
    int y0 = roadGetXYItemListId(&xy, lo, 1), y1 = roadGetXYItemListId(&xy, hi, 1);
    if (x0 < 0 || x1 < 0 || y0 < 0 || y1 < 0)
        return 0;
    // The shorter range means fewer signs to visit: 12 positions by x against 30 by y walks the x
    // order.
    bool byX = x1 - x0 < y1 - y0;
    int from = byX ? x0 : y0, to = byX ? x1 : y1;
    void *const *arr = byX ? xy.byX : xy.byY;
    for (int i = from; i <= to; ++i) {
        auto *sign = static_cast<const tRoadSensorObj *>(arr[i]);
        double x = sign->h.pos[0], y = sign->h.pos[1];
        // Walking the y order needs the x test as well. The box test only spares work, since
        // insidePolygon decides.
        if (y < lo[1] || y > hi[1] || (!byX && (x < lo[0] || x > hi[0])))
            continue;
        if (insidePolygon(area, n, x, y))
            insertNearest(list, sign, area->Pos);
    }
    return list->nSign;
}

int RoadGetAllTrfSigns(tRoad *road, int routeIndex, tRoadTrfSignInfo **list)
{
    if (list)
        *list = nullptr;
    std::vector<Passage> passages;
    int rv = passagesOf(road, routeIndex, passages);
    // The passages are worked out even for a null list, so an error about the road or route takes
    // precedence over the -1 for the missing output pointer.
    if (rv < 0 || !list)
        return rv < 0 ? rv : -1;
    std::vector<tRoadTrfSignInfo> out;
    alongPassages(passages, ROAD_ITEMS_TRFSIGN, [&](const tRoadSensorObj *sign, const Passage &p, double sRoute) {
        tRoadTrfSignInfo info;
        fillSign(info, sign);
        // Outside a route Dir and sRoute keep the zeros from fillSign, so Dir 0 means "against the
        // link" only for a route query.
        if (p.onRoute) {
            info.Dir = p.forward ? 1 : 0;
            info.sRoute = sRoute;
        }
        out.push_back(info);
    });
    if (out.empty())
        return 0;
    *list = static_cast<tRoadTrfSignInfo *>(roadMemAlloc(static_cast<int>(out.size()), sizeof(tRoadTrfSignInfo)));
    if (!*list)
        return -1;
    memcpy(*list, out.data(), out.size() * sizeof(tRoadTrfSignInfo));
    return static_cast<int>(out.size());
}

int RoadGetAllTrfLights(tRoad *road, int routeIndex, tRoadTrfLightInfo **list)
{
    if (list)
        *list = nullptr;
    std::vector<Passage> passages;
    int rv = passagesOf(road, routeIndex, passages);
    if (rv < 0 || !list)
        return rv < 0 ? rv : -1;
    std::vector<tRoadTrfLightInfo> out;
    bool failed = false;
    alongPassages(passages, ROAD_ITEMS_TRFLIGHT, [&](const tRoadSensorObj *light, const Passage &p, double sRoute) {
        const tRoadTrafficLight &l = light->p.light;
        tRoadTrfLightInfo info;
        memset(&info, 0, sizeof(info));
        info.Name = roadStrDup(l.name ? l.name : "");
        info.StartCond = roadStrDup(l.startCond ? l.startCond : "");
        // A failed string copy does not stop the walk. It is remembered, so that the strings
        // gathered so far are freed in one place below.
        failed = failed || !info.Name || !info.StartCond;
        info.ObjId = light->h.objId;
        info.Type = l.type;
        // An orientation of 1 stays 1 on a forward passage and becomes -1 on a backward one. The
        // stop point follows this sign: a light at route s 150 gets 148 for 1 and 152 for -1.
        info.Orient = l.orientation * (p.forward ? 1 : -1);
        info.code = l.code;
        info.InitState = l.initState;
        // The stop point lies 2 m before a light facing the driving direction.
        if (p.onRoute)
            info.sRoute = sRoute - 2.0 * info.Orient;
        memcpy(info.Pos, light->h.pos, sizeof(info.Pos));
        memcpy(info.PhaseTime, l.phaseTime, sizeof(info.PhaseTime));
        out.push_back(info);
    });
    if (!out.empty() && !failed)
        *list = static_cast<tRoadTrfLightInfo *>(roadMemAlloc(static_cast<int>(out.size()), sizeof(tRoadTrfLightInfo)));
    // Reached both when a string copy failed, as *list then stayed null, and when the array could
    // not be allocated. A name that was not copied is null, which free accepts.
    if (!out.empty() && !*list) {
        for (tRoadTrfLightInfo &info : out) {
            free(info.Name);
            free(info.StartCond);
        }
        return -1;
    }
    // The copy hands the string pointers over to the caller's records, so they must not be freed
    // here any more.
    if (!out.empty())
        memcpy(*list, out.data(), out.size() * sizeof(tRoadTrfLightInfo));
    return static_cast<int>(out.size());
}

int RoadGetAllLinkTrfLights(tRoad *road, int linkIndex, tRoadTrfLightPos **out)
{
    if (!road)
        return -5;
    if (out)
        *out = nullptr;
    const tLink *link = linkAt(road, linkIndex);
    if (!link || roadUnfinished(road) || !out)
        return -1;
    const tRoadItemList *list = lineList(link, ROAD_ITEMS_TRFLIGHT);
    if (!list || list->count <= 0)
        return 0;
    *out = static_cast<tRoadTrfLightPos *>(roadMemCalloc(list->count, sizeof(tRoadTrfLightPos)));
    if (!*out)
        return -1;
    // One record per list entry, inactive lights included, so that record k belongs to item k of
    // the link's list.
    for (int k = 0; k < list->count; ++k) {
        const tRoadSensorObj *light = itemAt(list, k);
        memcpy((*out)[k].Pos, light->h.pos, sizeof((*out)[k].Pos));
        memcpy((*out)[k].Normal, light->e.light.normal, sizeof((*out)[k].Normal));
    }
    return list->count;
}

} // extern "C"
