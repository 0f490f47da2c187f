// RoadRouteAutoPath.cpp - the automatic lateral path of a route: a driving lane on the side on
// which traffic keeps, held for a while after a main junction and moved toward the lane the next
// link needs before the next one, laid down as path nodes along every link.
#include "RoadRouteInternal.h"

#include <cmath>
#include <utility>
#include <vector>

namespace {

constexpr double eps = 1e-9;

using roadlib::sectionAt;

struct AutoPath {
    tRoad *road;
    int id;
    int mode;

    // Lane of a lane section by its number in route terms; null when there is none.
    static const tLane *laneAt(const tLaneSection *ls, const tRoadRouteSection *sec, int lane)
    {
        int l = sec->forward ? lane : -lane;
        if (l >= 2 && l - 2 < ls->nLeft)
            return ls->left[l - 2];
        if (l <= -2 && -l - 2 < ls->nRight)
            return ls->right[-l - 2];
        return nullptr;
    }

    static bool isDriving(const tLaneSection *ls, const tRoadRouteSection *sec, int lane)
    {
        const tLane *l = laneAt(ls, sec, lane);
        return l && l->type == ROAD_LANE_DRIVING;
    }

    // The lane one step further from the road's inside in route terms (2, 3, ... on the left,
    // -2, -3, ... on the right; from 2 the right side follows in mode -1).
    int outward(int lane) const
    {
        if (mode == -1)
            return lane == 2 ? -2 : lane - 1;
        return lane == -2 ? 2 : lane + 1;
    }

    bool innerOf(int lane, int chosen) const { return mode == -1 ? lane > chosen : lane < chosen; }

    bool isRamp(int juncIdx, const tLink *link) const
    {
        return juncIdx >= 0 && link && roadIsRamp(road, juncIdx, link->idx);
    }

    bool kindTen(int juncIdx) const
    {
        const tJunc *junc = roadlib::juncAt(road, juncIdx);
        return junc && junc->kind == ROAD_JUNC_RAMP;
    }

    // Lane choice for lane section ls of section C, with the previous section B, the next D, the
    // target lane T, the current lane c (updated) and the start lane (out).
    int choose(const tLaneSection *ls, const tRoadRouteSection *C, const tRoadRouteSection *B,
               const tRoadRouteSection *D, const int *T, int *c, int *startLane) const
    {
        bool useRight = (mode == 1 && !C->forward) || (mode == -1 && C->forward);
        int n = useRight ? ls->nRight : ls->nLeft;
        tLane *const *lanes = useRight ? ls->right : ls->left;
        int chosen = 0;
        for (int i = n - 1; i >= 0 && lanes; --i)
            if (lanes[i] && lanes[i]->type == ROAD_LANE_DRIVING) {
                chosen = useRight ? -(2 + i) : 2 + i;
                break;
            }
        if (chosen == 0)
            chosen = useRight ? 2 : -2;
        if (!C->forward)
            chosen = -chosen;

        int start = chosen;
        if (c && innerOf(*c, chosen)) {
            start = *c;
            for (int k = 0; k < 24 && start != chosen && !isDriving(ls, C, start); ++k)
                start = outward(start);
            if (!isDriving(ls, C, start))
                start = chosen;
        }
        const tLink *link = C->link;
        bool first = ls == (C->forward ? link->firstLS : link->lastLS);
        bool last = ls == (C->forward ? link->lastLS : link->firstLS);
        int bJunc = B ? roadlib::exitJunction(B) : -1;
        int cJunc = roadlib::exitJunction(C);
        if ((first && B && isRamp(bJunc, B->link)) || (last && D && isRamp(cJunc, D->link)))
            start = chosen;

        double lineLen = link->refLine ? link->refLine->length : 0.0;
        double K = std::fmin(0.45 * lineLen, 250.0);
        double E = C->forward ? ls->start + ls->length : lineLen - ls->start;
        if (c && B && kindTen(bJunc) && !isRamp(bJunc, link) && !isRamp(bJunc, B->link) && E < K &&
            isDriving(ls, C, *c))
            chosen = *c;
        if (D && T && kindTen(cJunc) && !isRamp(cJunc, D->link) && (!B || !isRamp(bJunc, B->link) || E >= K))
            chosen = mode == -1 ? std::max(chosen, *T) : std::min(chosen, *T);
        if (c)
            *c = chosen;
        if (startLane)
            *startLane = start;
        return chosen;
    }

    static const tLaneSection *entryLS(const tRoadRouteSection *sec)
    {
        return sec->forward ? sec->link->firstLS : sec->link->lastLS;
    }

    // Section s of the lane-section pieces' starts in route direction.
    static std::vector<double> pieceStarts(const tRoadRouteSection *sec, const tLaneSection *ls)
    {
        std::vector<double> out;
        int count = ls->pieces.count;
        for (int k = 0; k + 1 < count; ++k) {
            int idx = sec->forward ? k : count - 1 - k;
            double linkS = ls->start + ls->pieces.elems[idx]->s;
            out.push_back(sec->forward ? linkS - roadlib::linkStartS(sec->link) : roadlib::linkEndS(sec->link) - linkS);
        }
        return out;
    }

    void addNode(int sectionIdx, int lane, double s) const { RoadRouteAddPathNode(road, id, sectionIdx, lane, s, 0.0); }

    // Nodes of one lane section: its candidates with spacing points between them.
    void placeNodes(int sectionIdx, const tRoadRouteSection *sec, const tLaneSection *ls, int chosen, int startLane,
                    double w, double shift) const
    {
        const tLink *link = sec->link;
        double len = roadlib::linkPartLength(sec);
        std::vector<double> cands;
        if (ls == entryLS(sec))
            cands.push_back(0.0);
        for (double x : pieceStarts(sec, ls))
            if (x > eps)
                cands.push_back(x + shift);
        if (ls == (sec->forward ? link->lastLS : link->firstLS))
            cands.push_back(len - shift);

        double last = -1.0;
        bool placed = false;
        auto put = [&](double s, bool spacing) {
            addNode(sectionIdx, placed || spacing ? chosen : startLane, s);
            placed = true;
            last = s;
        };
        for (size_t i = 0; i < cands.size();) {
            double x = cands[i];
            if (placed && x <= last + eps)
                return;
            if (placed && x - last >= w) {
                double p = last + w;
                if (p >= len) {
                    put(len - shift, true);
                    return;
                }
                put(p, true);
                continue;
            }
            // Nothing is placed in the junction transit: the link part ends the placing.
            if (x >= len - shift - eps) {
                put(len - shift, false);
                return;
            }
            put(x, false);
            ++i;
        }
    }

    // Lane sections that shift the lanes sideways get nodes twice as dense.
    static double spacing(const tRoadRouteSection *sec, const tLaneSection *ls, double base)
    {
        if (ls->latOffset && ls->latOffset->nodes.count >= 1)
            return base / 2.0;
        const tLatOffset *off = sec->link->latOffset;
        if (off && off->nodes.count > 0) {
            bool flatPair = off->nodes.count == 2 && reinterpret_cast<const tNode1D *>(off->nodes.elems[0])->value ==
                                                         reinterpret_cast<const tNode1D *>(off->nodes.elems[1])->value;
            if (!flatPair)
                return base / 2.0;
        }
        return base;
    }

    void generate(const tRoadRoute *route) const
    {
        bool old = RoadDefIs45(road) == 1;
        double pad = old ? 0.0 : 0.02, shift = old ? 0.0 : 0.01;
        int n = route->sections.count;
        int current = 0;
        for (int i = 0; i < n; ++i) {
            const tRoadRouteSection *sec = sectionAt(route, i);
            const tRoadRouteSection *prev = i > 0 ? sectionAt(route, i - 1) : nullptr;
            const tRoadRouteSection *next = i + 1 < n ? sectionAt(route, i + 1) : nullptr;
            if (!sec->link->firstLS)
                continue;
            if (i == 0)
                current = choose(entryLS(sec), sec, nullptr, nullptr, nullptr, nullptr, nullptr);
            int target = 0;
            if (next && next->link->firstLS)
                target = choose(entryLS(next), next, sec, nullptr, nullptr, nullptr, nullptr);
            double len = roadlib::linkPartLength(sec);
            for (const tLaneSection *ls = entryLS(sec); ls; ls = sec->forward ? ls->next : ls->prev) {
                int startLane = 0;
                int chosen = choose(ls, sec, prev, next, next ? &target : nullptr, &current, &startLane);
                placeNodes(i, sec, ls, chosen, startLane, spacing(sec, ls, len + pad), shift);
            }
        }
    }
};

} // namespace

extern "C" {

int RoadRouteAutoPath(tRoad *road, int id, int mode)
{
    tRoadRoute *route = roadlib::routeOf(road, id);
    if (!route)
        return -21;
    route->pathMode = mode;
    if (!road->valid)
        return -6;
    bool wasFinished = roadlib::undoFinish(road, route);
    int n = route->sections.count;
    if (n > 0) {
        std::vector<std::pair<int, int>> links;
        for (int i = 0; i < n; ++i)
            links.emplace_back(sectionAt(route, i)->link->id, !sectionAt(route, i)->forward);
        int oneForward = sectionAt(route, 0)->forward;
        roadlib::clearSections(road, route);
        for (const auto &[linkId, reverse] : links) {
            if (RoadRouteAddLink(road, id, linkId, reverse) != 0) {
                // The route cannot be rebuilt over the network as it is now.
                RoadDeleteRoute(road, id);
                return -21;
            }
        }
        if (n == 1)
            sectionAt(route, 0)->forward = oneForward;
    }
    if (mode != 0 && route->sections.count > 0)
        AutoPath{road, id, mode}.generate(route);
    if (wasFinished)
        RoadRouteFinish(road, id);
    return 0;
}

} // extern "C"
