// RoadLegacyConvert.cpp - conversion of networks of 5.x road files and of the old text format: 5.x
// measured positions along a link by chords between the reference line's nodes, corrected for
// curvature; this module re-expresses profiles, offsets, lane sections, objects and route path
// nodes in the lengths of the current reference lines. Also the old-to-new name mapping lists.
#include "RoadLegacyConvert.h"
#include "RoadInternal.h"
#include "RoadRouteInternal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace {

// Absolute tolerance used for lengths as well as for ratios and squared terms, so it does not
// scale with the size of a link.
constexpr double eps = 1e-9;
using Pt = std::array<double, 2>;

// Node positions of one link in 5.x and in current lengths (element i of both belongs to node i),
// with the junction entry distances (start s and distance from the end) in both.
struct Lengths {
    // T5 and T6 read the last element, so both lists must hold at least one entry before they are
    // called; buildLengths sees to that when it returns true.
    std::vector<double> s5, s6;
    // Element 0 counts from the start of the link, element 1 back from its end, so the stretch
    // between the junction entries is T - range[1] - range[0].
    double range5[2] = {0.0, 0.0};
    double range6[2] = {0.0, 0.0};
    double T5() const { return s5.back(); }
    double T6() const { return s6.back(); }
};

// Interval i of a list with s[i] <= x <= s[i + 1]; -1 outside.
int locate(const std::vector<double> &s, double x)
{
    // A link with a single node has no interval and gives -1 for whatever x is asked.
    if (s.size() < 2 || x < s.front() - eps || x > s.back() + eps)
        return -1;
    // upper_bound finds the first element beyond x, so the one before it starts the interval. With
    // s = {0, 10, 25}, x = 10 gives 1; x = 25 gives 2 at first, which the clamp takes back to 1,
    // the last interval. Of equal positions the last one counts.
    int i = static_cast<int>(std::upper_bound(s.begin(), s.end(), x) - s.begin()) - 1;
    return std::clamp(i, 0, static_cast<int>(s.size()) - 2);
}

// A position of list a in list b; an interval without length maps to its start (no division by 0).
bool mapPos(const std::vector<double> &a, const std::vector<double> &b, double x, double *out)
{
    int i = locate(a, x);
    if (i < 0)
        return false;
    // Linear within the interval: with a = {0, 10, 25}, b = {0, 12, 30} and x = 20, i is 1 and la
    // 15, so the result is 10 / 15 * 18 + 12 = 24.
    double la = a[i + 1] - a[i];
    *out = la > eps ? (x - a[i]) / la * (b[i + 1] - b[i]) + b[i] : b[i];
    return true;
}

// A profile or lane-section position: negative 0, clamped to the 5.x length, small ones 0.
bool mapProfileS(const Lengths &l, double x, double *out)
{
    // The mark for "not given" is tested before the sign and the clamp, either of which could
    // otherwise turn it into a real position.
    if (std::fabs(x - ROAD_NOVALUE) < eps) {
        *out = x;
        return true;
    }
    if (x < 0.0) {
        *out = 0.0;
        return true;
    }
    // A position behind the old end is taken as the old end and so lands on the current end, T6.
    x = std::fmin(x, l.T5());
    if (x < eps) {
        *out = 0.0;
        return true;
    }
    return mapPos(l.s5, l.s6, x, out);
}

double dot(const Pt &a, const Pt &b)
{
    return a[0] * b[0] + a[1] * b[1];
}

Pt sum(const Pt &a, const Pt &b)
{
    return {a[0] + b[0], a[1] + b[1]};
}

// Ratio of arc to chord over the angle between u and w.
double chordFactor(const Pt &u, const Pt &w)
{
    double uw = dot(u, w);
    // The squared cosine of the angle. A vector without length makes this 0 / 0, and the NaN runs
    // through to the result, where segmentLengths5 tests for it and keeps the plain chord.
    double q = uw * uw / (dot(u, u) * dot(w, w));
    // For parallel or opposite vectors the sine below goes to 0, and rounding can push q just
    // above 1; returning here avoids both 0 / 0 and the root of a negative number.
    if (std::fabs(q - 1.0) <= eps)
        return 1.0;
    double r = std::sqrt(1.0 - q);
    double a = std::asin(r);
    // The arcsine of the positive root covers 0 to 90 degrees only, so a negative product means
    // the obtuse angle. For 60 degrees the ratio is 1.0472 / 0.8660 = 1.209, for 120 degrees
    // 2.0944 / 0.8660 = 2.418.
    if (uw < 0.0)
        a = M_PI - a;
    return a / r;
}

// 5.x positions of a segment's further points, appended to out (base: the last position).
void segmentLengths5(const std::vector<Pt> &pts, std::vector<double> &out)
{
    // The first point of the segment is the node that already closes the list, so its position is
    // the base and no entry is added for it.
    double base = out.back();
    size_t n = pts.size();
    auto dist = [](const Pt &a, const Pt &b) { return std::hypot(b[0] - a[0], b[1] - a[1]); };
    if (n < 2)
        return;
    // Two points show no curvature, so the chord itself is the length.
    if (n == 2) {
        out.push_back(base + dist(pts[0], pts[1]));
        return;
    }
    std::vector<Pt> q{pts[0]};
    // Points that nearly coincide with their predecessor in pts are dropped, because a chord
    // without length has no direction. Each dropped point also means one entry less in out, which
    // buildLengths notices when it compares the counts.
    for (size_t i = 1; i < n; ++i)
        if (dist(pts[i], pts[i - 1]) > 1.4142135623730953e-05)
            q.push_back(pts[i]);
    size_t m = q.size();
    if (m < 2)
        return;
    if (m == 2) {
        out.push_back(base + dist(q[0], q[1]));
        return;
    }
    std::vector<Pt> d(m - 1);
    // From here on m is at least 3, so there are two or more chords and d[1] and d[m - 3] below
    // exist.
    std::vector<double> L(m - 1);
    for (size_t i = 0; i + 1 < m; ++i) {
        d[i] = {q[i + 1][0] - q[i][0], q[i + 1][1] - q[i][1]};
        L[i] = std::sqrt(dot(d[i], d[i]));
    }
    // A segment that ends where it began is a closed loop: its first chord then has the last one
    // as predecessor and the other way round, as the else branch sets it.
    bool open = std::fabs(q[0][0] - q[m - 1][0]) > eps || std::fabs(q[0][1] - q[m - 1][1]) > eps;
    Pt before, after;
    if (open) {
        // Each the reflection of the neighbouring chord.
        auto reflect = [&](const Pt &c, const Pt &o, double len) {
            // Mirrors o at the direction of c, which continues the turn evenly past the end of the
            // line. With c = (1, 0) and o = (1, 1), k is 2 and the result (1, -1): a chord coming
            // in at -45 degrees before one at 0 and one at +45. len must be the length of c.
            double k = 2.0 * dot(c, o) / (len * len);
            return Pt{k * c[0] - o[0], k * c[1] - o[1]};
        };
        before = reflect(d[0], d[1], L[0]);
        after = reflect(d[m - 2], d[m - 3], L[m - 2]);
    } else {
        before = d[m - 2];
        after = d[0];
    }
    double cum = 0.0;
    for (size_t i = 0; i + 1 < m; ++i) {
        // a, b and c are the chords before, at and after this interval; the made-up or wrapped
        // ones stand in at the two ends.
        const Pt &a = i == 0 ? before : d[i - 1];
        const Pt &b = d[i];
        const Pt &c = i + 2 == m ? after : d[i + 1];
        // The sum of two neighbouring chords approximates the line's direction at their shared
        // point, and the angle between a chord and that direction is half the turn of the arc over
        // it. The factor is the mean of one taken from a and one from b. For unit chords turning
        // by 90 degrees each, both angles are 45 degrees and f is 0.7854 / 0.7071 = 1.111, the
        // quarter arc over a chord of 1.
        double f = 0.5 * (chordFactor(a, sum(a, b)) + chordFactor(b, sum(b, c)));
        Pt bc = sum(b, c);
        double len = L[i];
        // The chord stays uncorrected when there is no usable factor, when the next chord folds
        // straight back (b + c is about 0), or when the chords are very short: 0.001 followed by
        // 0.001 gives 4e-6 * 1e-6, far below eps.
        if (!std::isnan(f) && dot(bc, bc) * dot(b, b) >= eps)
            len *= f;
        cum += len;
        out.push_back(base + cum);
    }
}

// A point list's points where the line lays them: relative points turned and moved onto the
// segment's start node as the update does it.
std::vector<Pt> placedPoints(const tRefLineSeg *seg, const tRefLineNode *start)
{
    // Both the place of the flag and its sense depend on p[3]: with 2 or 7 there, a zero in p[5]
    // means absolute points; with another value, a nonzero p[2] does.
    bool absolute = seg->p[3] == 2.0 || seg->p[3] == 7.0 ? seg->p[5] == 0.0 : seg->p[2] != 0.0;
    int n = seg->points.count;
    auto raw = [&](int k) {
        const auto *p = reinterpret_cast<const tNode2DDef *>(seg->points.elems[k]);
        return Pt{p->x, p->y};
    };
    std::vector<Pt> out;
    double turn = 0.0;
    if (!absolute) {
        // A vector without length gets heading 0, whatever the signs of its zeros.
        auto heading = [](double x, double y) { return x == 0.0 && y == 0.0 ? 0.0 : std::atan2(y, x); };
        turn = heading(start->x[1], start->y[1]);
        // With three or more points the first chord is turned onto the direction of the start
        // node: a node heading of 90 degrees and a first chord at 30 give a turn of 60. Two points
        // are turned by the node's heading alone.
        if (n > 2)
            turn -= heading(raw(1)[0] - raw(0)[0], raw(1)[1] - raw(0)[1]);
    }
    for (int k = 0; k < n; ++k) {
        Pt q = raw(k);
        if (!absolute) {
            double c = std::cos(turn), s = std::sin(turn);
            // Rotation first, then the shift: the origin of the relative points, not their first
            // point, comes to lie on the start node.
            q = Pt{start->x[0] + q[0] * c - q[1] * s, start->y[0] + q[0] * s + q[1] * c};
        }
        out.push_back(q);
    }
    return out;
}

// The points of a segment, one per node: the nodes, or for a point list its own points. A first
// point on the start node is that node (the update merges points closer than the line's point
// gap); otherwise the points begin at the second node.
std::vector<Pt> segmentPoints(const tRefLine *line, const tRefLineSeg *seg)
{
    std::vector<Pt> nodes;
    const tRefLineNode *start = nullptr;
    for (int i = 0; i < line->nodes.count; ++i) {
        const tRefLineNode *n = roadlib::pieceOf(line, i);
        // Both ends count, with a small tolerance, so a node between two segments belongs to both.
        // segmentLengths5 relies on this: the first point of a segment is the last one of the
        // segment before.
        if (n->h.s >= seg->start - 1e-6 && n->h.s <= seg->start + seg->len + 1e-6) {
            if (!start)
                start = n;
            nodes.push_back({n->x[0], n->y[0]});
        }
    }
    if (seg->kind != ROAD_SEG_POINTLIST || seg->points.count == 0 || nodes.empty())
        return nodes;
    // The same threshold as in segmentLengths5; the two must stay equal, or points kept here would
    // be dropped there and the node count would no longer fit.
    constexpr double pointGap = 1.4142135623730953e-05;
    auto dist = [](const Pt &a, const Pt &b) { return std::hypot(b[0] - a[0], b[1] - a[1]); };
    std::vector<Pt> kept{nodes[0]};
    for (const Pt &p : placedPoints(seg, start)) {
        // A point within the gap replaces the one before instead of adding to the list, so of
        // several merged points the last one's coordinates count.
        if (dist(kept.back(), p) <= pointGap)
            kept.back() = p;
        else
            kept.push_back(p);
    }
    // The result keeps one point per node whatever the length of the point list: surplus points
    // are ignored, and nodes without a point keep their own position.
    for (size_t j = 0; j < nodes.size() && j < kept.size(); ++j)
        nodes[j] = kept[j];
    return nodes;
}

// Fills l for one link, false when it has no nodes or the old positions cannot be paired with
// them. l must be freshly made, as s6 is appended to, and the link's nodes must be up to date.
bool buildLengths(const tLink *link, Lengths &l)
{
    const tRefLine *line = link->refLine;
    if (!line || line->nodes.count < 1)
        return false;
    // The 0 belongs to the first node; the segments then add an entry per further node. Two
    // segments with 3 and 2 nodes, one of them shared, make 1 + 2 + 1 = 4 entries for 4 nodes.
    l.s5 = {0.0};
    for (const tRefLineSeg *seg = line->firstSeg; seg; seg = seg->next)
        segmentLengths5(segmentPoints(line, seg), l.s5);
    // mapPos pairs the lists by index, so with unequal counts a position would be interpolated
    // between the wrong nodes.
    if (static_cast<int>(l.s5.size()) != line->nodes.count)
        return false;
    for (int i = 0; i < line->nodes.count; ++i)
        l.s6.push_back(roadlib::pieceOf(line, i)->h.s);
    double T6 = l.T6();
    l.range6[0] = link->node0.jEntryDist;
    // The entry distance at the end node is a position from the link's start, here turned into a
    // distance from the end: T6 = 110 and an entry at 102 give 8.
    l.range6[1] = T6 - link->node1.jEntryDist;
    auto small = [](double v) { return std::fabs(v) < eps ? 0.0 : v; };
    double start5 = 0.0, end5 = 0.0;
    // The entry distances are known in current lengths, so they are mapped the other way, from s6
    // to s5. If the start cannot be located, both old distances stay 0.
    if (mapPos(l.s6, l.s5, small(link->node0.jEntryDist), &start5)) {
        l.range5[0] = small(start5);
        if (mapPos(l.s6, l.s5, link->node1.jEntryDist, &end5))
            l.range5[1] = small(l.T5() - end5);
    }
    return true;
}

// A position with its longitudinal reference code in 5.x lengths to current lengths: 0, or -1
// for an unknown code or a position that cannot be located.
int getLinkSDef(int code, const Lengths &l, double *out, double x)
{
    // x comes by value and out is written only on success, so a caller may pass the address of the
    // very field it converts, and an unconverted field keeps its number.
    double T5 = l.T5(), T6 = l.T6();
    double p;
    // First the position becomes a plain distance from the link's start: code 0 is that already, 1
    // counts back from the end, 2 on from the junction entry at the start, and 3 back from the
    // entry at the end.
    switch (code) {
    case 0: p = x; break;
    case 1: p = T5 - x; break;
    case 2: p = x + l.range5[0]; break;
    case 3: p = T5 - l.range5[1] - x; break;
    default: return -1;
    }
    // q stays 0 for positions before or at the start, and those behind the old end are located at
    // that end, so mapPos is asked only for positions on the link.
    double q = 0.0;
    if (p >= 0.0 && std::fabs(std::fmin(p, T5)) >= eps && !mapPos(l.s5, l.s6, std::fmin(p, T5), &q))
        return -1;
    // Back to the same reference code, so the caller changes the number and leaves the code. With
    // T5 = 100, T6 = 110, an even stretch and code 1, x = 20 gives p = 80, q = 88 and a result of
    // 22.
    switch (code) {
    case 0: *out = q; break;
    case 1: *out = T6 - q; break;
    case 2: *out = q - l.range6[0]; break;
    default: *out = T6 - l.range6[1] - q; break;
    }
    return 0;
}

// Placement fields of an object on a reference line: its positions with their codes and, for
// objects placed over a range, the lateral reference code that follows the two codes.
struct Place {
    // These point into the object itself, so writing through them changes it. Null means that the
    // object has no such field: no second position, or no lateral reference to bring up to date.
    double *s0 = nullptr, *s1 = nullptr;
    int *ref0 = nullptr, *ref1 = nullptr;
    int *tRef = nullptr;
    bool linkOnly = false; // converted only when it belongs to the link itself
};

template <typename R> Place rangePlace(R &r, bool linkOnly)
{
    return Place{&r.s0, &r.s1, &r.s0Ref, &r.s1Ref, &r.tRef, linkOnly};
}

// Finds the placement fields of an item from the number of the list it is in, which also decides
// the type it is cast to; a wrong kind would read the wrong member. False, with p untouched, for
// kinds without a position of their own.
bool placeOf(int kind, tRoadItemHead *item, Place &p)
{
    if (kind == ROAD_ITEMS_BUMP) {
        auto *b = reinterpret_cast<tRoadBump *>(item);
        p = Place{&b->s0, &b->s1, &b->s0Ref, &b->s1Ref, &b->tRef, true};
        return true;
    }
    if (kind == ROAD_ITEMS_MARKER) {
        auto *m = reinterpret_cast<tRoadMarker *>(item);
        p = rangePlace(*m, false);
        return true;
    }
    auto *o = reinterpret_cast<tRoadSensorObj *>(item);
    tRoadSensorObjRecord &r = o->p;
    switch (kind) {
    case ROAD_ITEMS_MOUNT: p = Place{&r.mount.s, nullptr, &r.mount.sRef, nullptr, nullptr, true}; return true;
    case ROAD_ITEMS_TRFBARRIER: p = rangePlace(r.barrier, true); return true;
    case ROAD_ITEMS_ROADMARKING: p = rangePlace(r.marking, true); return true;
    case ROAD_ITEMS_GEOMETRY: p = rangePlace(r.geometry, true); return true;
    case ROAD_ITEMS_ROADPAINTING:
        p = Place{&r.painting.s, nullptr, &r.painting.sRef, nullptr, nullptr, true};
        return true;
    case ROAD_ITEMS_SIGNPLATE:
        p = Place{&r.signPlate.s, nullptr, &r.signPlate.sRef, nullptr, nullptr, true};
        return true;
    case ROAD_ITEMS_GUIDEPOST: p = rangePlace(r.guidePost, false); return true;
    case ROAD_ITEMS_TREESTRIP: p = rangePlace(r.treeStrip, false); return true;
    // The field after the codes of bridges and tunnels is no lateral reference.
    case ROAD_ITEMS_BRIDGE:
        p = Place{&r.bridge.s0, &r.bridge.s1, &r.bridge.s0Ref, &r.bridge.s1Ref, nullptr, false};
        return true;
    case ROAD_ITEMS_TUNNEL:
        p = Place{&r.tunnel.s0, &r.tunnel.s1, &r.tunnel.s0Ref, &r.tunnel.s1Ref, nullptr, false};
        return true;
    default: return false; // signs and lights stand on their mounts
    }
}

// Converts one road in a single run: link by link first, then the route nodes, which need the
// lengths of links already converted. It must run once per road, since a second pass would take
// converted positions for old ones.
class Converter {
public:
    explicit Converter(tRoad *road) : road_(road) {}

    void run();

private:
    // With convert false the positions stay, and just the lateral reference and the update mark
    // are handled.
    void markLinkObjects(tLink *link, bool convert, const Lengths &l);
    void convertLink(tLink *link, const Lengths &l);
    void convertProfiles(tLink *link, const Lengths &l);
    void convertOffset(int offsetId, const Lengths *l, double r);
    void convertSections(tLink *link, const Lengths &l);
    void convertRoutes();

    tRoad *road_;
    // Kept until the end because the old lengths cannot be had from the changed link again;
    // convertRoutes passes over links without an entry.
    std::map<int, Lengths> lengths_; // by link index
};

// Handles the objects placed in link lengths. Those of kinds marked linkOnly that follow a section
// or lane (refId 0 or more) are left to convertSections, which scales them with their section.
void Converter::markLinkObjects(tLink *link, bool convert, const Lengths &l)
{
    tRefLine *line = link->refLine;
    if (!line || !line->items)
        return;
    for (int kind = 0; kind < ROAD_N_ITEMLISTS; ++kind) {
        tRoadItemList &list = line->items[kind];
        for (int i = 0; i < list.count; ++i) {
            Place p;
            tRoadItemHead *item = list.items[i];
            if (!item || !placeOf(kind, item, p) || (p.linkOnly && item->refId >= 0))
                continue;
            if (convert) {
                // True also when there is nothing to convert: no such position, or one that is not
                // given. False only when getLinkSDef refuses the code or the position.
                auto convertS = [&](double *s, const int *ref) {
                    double v = s ? *s : 0.0;
                    return !s || std::fabs(v - ROAD_NOVALUE) < eps || getLinkSDef(*ref, l, s, v) == 0;
                };
                // An object with a refused position skips the two steps below and is not marked.
                if (!convertS(p.s0, p.ref0) || !convertS(p.s1, p.ref1))
                    continue;
            }
            // The lateral code is changed on links with unchanged lengths too, which is why run
            // calls this method for them as well.
            if (p.tRef && *p.tRef == 0)
                *p.tRef = 100;
            roadObjIdSetUpdate(road_, item->objId, 0);
        }
    }
}

// Works on a copy of each profile: read, mapped, set back. Node positions outside the old link end
// up at its current start or end.
void Converter::convertProfiles(tLink *link, const Lengths &l)
{
    for (int type : {ROAD_OBJ_ZP_ELEV, ROAD_OBJ_ZP_SLOPE, ROAD_OBJ_ZP_CAMBER}) {
        int id = RoadGetZProfileObjId(road_, link->id, type);
        if (id < 0)
            continue;
        tRoadZProfile zp{};
        if (RoadGetZProfile(road_, id, &zp) > 0) {
            for (int i = 0; i < zp.nNodes; ++i) {
                double s;
                if (mapProfileS(l, zp.nodes[i].s, &s))
                    zp.nodes[i].s = s;
            }
            RoadSetZProfile(road_, id, &zp);
        }
        // zp starts zeroed, so this also holds when no profile was read and nodes is still null.
        free(zp.nodes);
    }
}

// Positions of a lateral offset through the link's lengths (l) or multiplied by r.
void Converter::convertOffset(int offsetId, const Lengths *l, double r)
{
    // A negative id means there is no offset.
    if (offsetId < 0)
        return;
    tRoadLatOffset off{};
    if (RoadGetLateralOffset(road_, offsetId, &off) == 0 && off.nNodes > 0) {
        for (int i = 0; i < off.nNodes; ++i) {
            tRoadNode1D &n = off.nodes[i];
            if (std::fabs(n.s - ROAD_NOVALUE) < eps)
                continue;
            // getLinkSDef writes to a separate variable, and the node takes the result over only
            // if the conversion worked.
            double s = n.s;
            // Without lengths the offset belongs to a lane section and stretches with it: r = 1.1
            // takes 20 to 22. With lengths, each node is converted by its own reference code.
            if (!l)
                n.s *= r;
            else if (getLinkSDef(n.sRef, *l, &s, n.s) == 0)
                n.s = s;
        }
        RoadSetLateralOffset(road_, offsetId, &off);
    }
    free(off.nodes);
}

void Converter::convertSections(tLink *link, const Lengths &l)
{
    std::vector<tLaneSection *> sections;
    for (tLaneSection *ls = link->firstLS; ls; ls = ls->next)
        sections.push_back(ls);
    size_t n = sections.size();
    // The starts are collected and mapped before the first section is changed, because the stretch
    // of section k needs the old and the new start of section k + 1.
    std::vector<double> oldStart(n), newStart(n);
    for (size_t k = 0; k < n; ++k) {
        oldStart[k] = sections[k]->start;
        newStart[k] = oldStart[k];
        // The first section keeps its start, and so does one whose start cannot be mapped.
        if (k > 0 && !mapProfileS(l, oldStart[k], &newStart[k]))
            newStart[k] = oldStart[k];
    }
    for (size_t k = 0; k < n; ++k) {
        tLaneSection *ls = sections[k];
        // The last section runs to the end of the link. With a link going from 100 to 110 and a
        // second section whose start moves from 40 to 43, r is 43 / 40 = 1.075 for the first and
        // 67 / 60 = 1.117 for the second.
        double newLen = k + 1 < n ? newStart[k + 1] - newStart[k] : l.T6() - newStart[k];
        double oldLen = k + 1 < n ? oldStart[k + 1] - oldStart[k] : l.T5() - oldStart[k];
        // A section without length keeps its positions (no division by zero).
        double r = std::fabs(oldLen) > eps ? newLen / oldLen : 1.0;
        if (k > 0)
            RoadSetLaneSection(road_, ls->id, &newStart[k]);
        for (int side = 0; side < 2; ++side) {
            int count = side == 0 ? ls->nLeft : ls->nRight;
            tLane **lanes = side == 0 ? ls->left : ls->right;
            for (int i = 0; i < count; ++i) {
                tRoadLane lane{};
                if (RoadGetLane(road_, lanes[i]->id, &lane, nullptr) != 0)
                    continue;
                bool afterGiven = false;
                for (int j = 0; j < lane.nNodes; ++j) {
                    tRoadNode1D &w = lane.nodes[j];
                    bool given = w.kind == ROAD_NODE1D_GIVEN;
                    // Neither a given node nor the one right behind it is scaled. In a row of
                    // free, given, free, free, the first and the last are multiplied by r and the
                    // two between keep their s.
                    if (!given && !afterGiven && std::fabs(w.s - ROAD_NOVALUE) >= eps)
                        w.s *= r;
                    afterGiven = given;
                }
                RoadSetLane(road_, lanes[i]->id, &lane);
                free(lane.nodes);
            }
        }
        if (ls->latOffset)
            convertOffset(ls->latOffset->id, nullptr, r);
        // Objects that follow this section or one of its lanes.
        tRefLine *line = link->refLine;
        if (!line || !line->items)
            continue;
        // True for the id of this section or of a lane on either side of it, so an object is
        // scaled by the section it follows.
        auto belongs = [&](int refId) {
            if (refId == ls->id)
                return true;
            for (int side = 0; side < 2; ++side) {
                int count = side == 0 ? ls->nLeft : ls->nRight;
                tLane **lanes = side == 0 ? ls->left : ls->right;
                for (int i = 0; i < count; ++i)
                    if (lanes[i]->id == refId)
                        return true;
            }
            return false;
        };
        for (int kind = 0; kind < ROAD_N_ITEMLISTS; ++kind) {
            tRoadItemList &list = line->items[kind];
            for (int i = 0; i < list.count; ++i) {
                Place p;
                tRoadItemHead *item = list.items[i];
                // Objects with a negative refId belong to the link and were handled by
                // markLinkObjects before this method runs.
                if (!item || item->refId < 0 || !belongs(item->refId) || !placeOf(kind, item, p))
                    continue;
                *p.s0 *= r;
                if (p.s1)
                    *p.s1 *= r;
                roadObjIdSetUpdate(road_, item->objId, 0);
            }
        }
    }
}

// The steps share one l, measured before the first of them changes anything. It must not be built
// anew between them, or later steps would work with lengths that no longer match the old
// positions.
void Converter::convertLink(tLink *link, const Lengths &l)
{
    convertProfiles(link, l);
    if (link->latOffset)
        convertOffset(link->latOffset->id, &l, 1.0);
    markLinkObjects(link, true, l);
    convertSections(link, l);
}

void Converter::convertRoutes()
{
    for (int r = 0; r < road_->routeCapacity && road_->routes; ++r) {
        tRoadRoute *route = road_->routes[r];
        // A finished route's closing element is no section: a route of one link keeps its nodes.
        int n = route ? roadlib::linkSections(route) : 0;
        if (n < 2)
            continue;
        // The last counted section is left as it is: with n = 3, sections 0 and 1 are converted.
        for (int k = 0; k + 1 < n; ++k) {
            auto *sec = reinterpret_cast<tRoadRouteSection *>(route->sections.elems[k]);
            auto it = sec->link ? lengths_.find(sec->link->idx) : lengths_.end();
            if (it == lengths_.end())
                continue;
            const Lengths &l = it->second;
            // Path nodes are measured between the junction entries, not over the whole link. T6 =
            // 110 with range6 = {5, 8} leaves 97.
            double now = (l.T6() - l.range6[1]) - l.range6[0];
            double old = (l.T5() - l.range5[1]) - l.range5[0];
            for (int j = 0; j < sec->pathNodes.count; ++j) {
                auto *node = reinterpret_cast<tRoadRoutePathNode *>(sec->pathNodes.elems[j]);
                double &s = node->userS;
                if (s < 0.0)
                    continue;
                // Within the old stretch a node moves in proportion; behind it, it keeps its
                // distance from the end. With old = 80 and now = 88, 40 becomes 44 and 85 becomes
                // 93; at 80 both ways give 88, so there is no jump. If old is 0, nodes not beyond
                // it stay.
                if (s > old + eps)
                    s += now - old;
                else if (std::fabs(old) > eps)
                    s *= now / old;
                // The list element's own position has to follow userS, as the sorting below would
                // otherwise work on the old order.
                node->h.s = s;
            }
            // The nodes finishing made stay where they were: the list is sorted again, with the
            // ends and lengths of its elements.
            roadListResortElements(road_, &sec->pathNodes);
        }
    }
}

void Converter::run()
{
    roadMsg(road_, 0, "Updating File: from version %d.%d to version %d.%d", road_->fileVersion[0],
            road_->fileVersion[1], 6, 0);
    bool failed = false;
    for (int idx = 0; idx < road_->linkCapacity && road_->links && !failed; ++idx) {
        if (!road_->links[idx])
            continue;
        // Brings the node positions up to date before they are measured, after the changes made
        // for earlier links. The link is fetched, and tested again, only after this call.
        RoadBuilderUpdate(road_);
        tLink *link = road_->links[idx];
        if (!link)
            continue;
        Lengths l;
        // One link that cannot be paired ends the whole conversion: links before it stay
        // converted, while routes and the finishing calls are left out.
        if (!buildLengths(link, l)) {
            roadMsg(road_, 0, "failed to convert positions to 6.0\n");
            roadMsg(road_, 0, "Updating File: failed at link %d", idx);
            failed = true;
            break;
        }
        const tRefLine *line = link->refLine;
        // Decided by the numeric order of the segment kinds, so a kind added at or below
        // ROAD_SEG_TURNRIGHT would count as not curved and its link would keep its positions.
        bool curved = false;
        for (const tRefLineSeg *seg = line->firstSeg; seg && !curved; seg = seg->next)
            curved = seg->kind > ROAD_SEG_TURNRIGHT;
        if (curved && std::fabs(l.T6() - l.T5()) > eps)
            convertLink(link, l);
        else
            markLinkObjects(link, false, l);
        // Moves l away, so it has to come after its last use. Links that were merely marked are
        // entered too, for the routes that cross them.
        lengths_.emplace(idx, std::move(l));
    }
    if (failed)
        return;
    if (road_->fileVersion[0] > 4)
        convertRoutes();
    // The road is finished before its routes, which are then finished one by one on the converted
    // network.
    RoadBuilderFinish(road_);
    for (int r = 0; r < road_->routeCapacity && road_->routes; ++r)
        if (road_->routes[r])
            RoadRouteFinish(road_, road_->routes[r]->id);
}

// Paired by index with DefaultTrafficSignNamesNew, so an entry added or removed here needs the
// same change there. The null ends the list for copyNames, which has no other way to know its
// length.
const char *const DefaultTrafficSignNamesOld[] = {"Barrier_2S",
                                                  "BeaconL_2S",
                                                  "BeaconR_2S",
                                                  "Crossing",
                                                  "Bicycles",
                                                  "DirectionBoardL_50x150",
                                                  "DirectionBoardR_50x150",
                                                  "EnvironmentZone1",
                                                  "EnvironmentZone_2S",
                                                  "LivingStreetStart",
                                                  "LivingStreet",
                                                  "SpeedMinimum",
                                                  "SpeedMinimumEnd",
                                                  "NarrowB",
                                                  "NarrowL",
                                                  "NarrowR",
                                                  "OvertakeProhibitedCC",
                                                  "OvertakeProhibitedEndCC",
                                                  "OvertakeProhibitedTC",
                                                  "OvertakeProhibitedEndTC",
                                                  "PassOnEitherSide",
                                                  "KeepL",
                                                  "KeepR",
                                                  "PedXing",
                                                  "PedXing_2S",
                                                  "RoundAbout",
                                                  "SpeedLimitZoneStart",
                                                  "SpeedLimitZone",
                                                  "GradeUp",
                                                  "GradeDown",
                                                  "ProccedStraight",
                                                  "TrfLight",
                                                  "TrfQueues",
                                                  "UrbanAreaStart",
                                                  "UrbanArea",
                                                  "PedXingCaution",
                                                  "MassLimit",
                                                  "MotorCycle",
                                                  nullptr};
const char *const DefaultTrafficSignNamesNew[] = {"Barrier2S",
                                                  "BeaconL2S",
                                                  "BeaconR2S",
                                                  "Crossroads",
                                                  "CyclistsCrossing",
                                                  "DirectionBoardWideL",
                                                  "DirectionBoardWideR",
                                                  "EnvironmentZone+",
                                                  "EnvironmentZone2S",
                                                  "LivingStreet",
                                                  "LivingStreet2S",
                                                  "MinimumSpeed",
                                                  "MinimumSpeedEnd",
                                                  "NarrowRoad",
                                                  "NarrowRoadL",
                                                  "NarrowRoadR",
                                                  "NoOvertaking",
                                                  "NoOvertakingEnd",
                                                  "NoOvertakingTrucks",
                                                  "NoOvertakingTrucksEnd",
                                                  "PassLOrR",
                                                  "PassL",
                                                  "PassR",
                                                  "PedestrianCrossing",
                                                  "PedestrianCrossing2S",
                                                  "Roundabout",
                                                  "SpeedLimitZone",
                                                  "SpeedLimitZone2S",
                                                  "SteepAscent",
                                                  "SteepDescent",
                                                  "Straight",
                                                  "TrafficLight",
                                                  "TrafficQueues",
                                                  "UrbanArea",
                                                  "UrbanArea2S",
                                                  "WarningPedestrianCrossing",
                                                  "WeightLimit+",
                                                  "Motorcycle",
                                                  nullptr};

// Sign type names renamed since the first 6.0 files.
const char *const laterRenamesOld[] = {"KVTLogo_2S",       "MotorCycle",       "GiveWay_supp",
                                       "EnvironmentZone2", "EnvironmentZone3", nullptr};
// Each entry belongs to the one at the same index in laterRenamesOld; a shift would give signs the
// wrong name.
const char *const laterRenamesNew[] = {"KVTLogo2S",         "Motorcycle",        "GiveWay+",
                                       "EnvironmentZone+1", "EnvironmentZone+2", nullptr};

// Each present name of the sign: the first old name equal to it gives a copy of its new name in
// its place (once per name). made[] holds the copies this sequence made, which a later
// replacement frees again.
void replaceTrfSignName(tRoadTrafficSign *sign, const char *const *oldNames, const char *const *newNames, char *made[3])
{
    // The three names are replaced independently, each with its own slot in made.
    char **names[3] = {&sign->type, &sign->Suppl0.type, &sign->Suppl1.type};
    for (int k = 0; k < 3; ++k) {
        char *&name = *names[k];
        if (!name)
            continue;
        for (int i = 0; oldNames[i] && newNames[i]; ++i) {
            if (strcmp(name, oldNames[i]) != 0)
                continue;
            char *copy = roadStrDup(newNames[i]);
            if (copy) {
                // Only a copy made in this sequence is freed; a name the sign came with is left
                // alone, as its owner is the caller. The last copy stays in the sign. If the copy
                // fails, the old name stays.
                if (made[k] == name)
                    free(name);
                name = made[k] = copy;
            }
            // Ends the search after one replacement, because some new names are old ones as well:
            // "UrbanAreaStart" becomes "UrbanArea" and must not go on to "UrbanArea2S", the new
            // name of the old "UrbanArea".
            break;
        }
    }
}

// A copy of a null-terminated name list for freeNames to release, or null when memory runs out; a
// partly made copy is undone first.
char **copyNames(const char *const *names)
{
    int n = 0;
    while (names[n])
        ++n;
    // One entry more than there are names: it stays null and ends the copy.
    auto **copy = static_cast<char **>(roadMemCalloc(n + 1, sizeof(char *)));
    if (!copy)
        return nullptr;
    for (int i = 0; i < n; ++i) {
        copy[i] = roadStrDup(names[i]);
        if (!copy[i]) {
            for (int k = 0; k < i; ++k)
                free(copy[k]);
            free(copy);
            return nullptr;
        }
    }
    return copy;
}

// Takes null as well, which RoadAddMappingList uses when one of its two copies failed.
void freeNames(char **names)
{
    for (int i = 0; names && names[i]; ++i)
        free(names[i]);
    free(names);
}

} // namespace

extern "C" {

int roadTrfSignCombat(tRoad *road, tRoadTrafficSign *sign)
{
    if (!road || !sign)
        return 0;
    // The built-in names come in only while the road has no mapping list of whatever kind, so a
    // list added beforehand replaces them. If adding fails, the loop below finds no list and the
    // names stay.
    if (road->nMappingLists == 0)
        RoadAddMappingList(road, ROAD_OBJ_TRFSIGN, DefaultTrafficSignNamesOld, DefaultTrafficSignNamesNew);
    // Shared by the lists, which are applied in order: a later list sees the names an earlier one
    // put in, and a copy it replaces is freed.
    char *made[3] = {nullptr, nullptr, nullptr};
    for (int i = 0; i < road->nMappingLists; ++i) {
        const tRoadMappingList *list = road->mappingLists[i];
        if (list && list->kind == ROAD_OBJ_TRFSIGN)
            replaceTrfSignName(sign, list->oldNames, list->newNames, made);
    }
    return 0;
}

// Applies the fixed list of later renames; the road and its mapping lists play no part.
int roadTrfSignCombat2(tRoad *, tRoadTrafficSign *sign)
{
    if (!sign)
        return 0;
    char *made[3] = {nullptr, nullptr, nullptr};
    replaceTrfSignName(sign, laterRenamesOld, laterRenamesNew, made);
    return 0;
}

void road50Combat(tRoad *road)
{
    if (!road)
        return;
    Converter(road).run();
}

// Stores copies of both name lists, so the caller may release its own afterwards. Returns 0, -1
// for a missing argument, or -4 when memory runs out, in which case no list is added.
int RoadAddMappingList(tRoad *road, int kind, const char *const *oldNames, const char *const *newNames)
{
    if (!road || !oldNames || !newNames)
        return -1;
    auto *list = static_cast<tRoadMappingList *>(roadMemCalloc(1, sizeof(tRoadMappingList)));
    auto **table = static_cast<tRoadMappingList **>(
        roadMemRealloc(road->mappingLists, road->nMappingLists + 1, sizeof(tRoadMappingList *)));
    // Stored even if the list itself could not be had, as the old block may be gone after a
    // successful reallocation. The count is unchanged, so the extra slot is not looked at.
    if (table)
        road->mappingLists = table;
    if (!list || !table) {
        free(list);
        return -4;
    }
    list->kind = kind;
    list->oldNames = copyNames(oldNames);
    list->newNames = copyNames(newNames);
    if (!list->oldNames || !list->newNames) {
        freeNames(list->oldNames);
        freeNames(list->newNames);
        free(list);
        return -4;
    }
    // The count goes up last, so a half-made list is never visible to the loop in
    // roadTrfSignCombat.
    road->mappingLists[road->nMappingLists++] = list;
    return 0;
}

} // extern "C"
