// RoadRefLineUpdate.cpp - turns a reference line's segment chain into its cubic pieces: straights
// exactly, arcs and clothoids by sampling, point lists and external files by spline fitting, and
// connect placeholders by one piece towards the fixed end pose. Also reversal of a line, lateral
// bounds from the link borders, insertion at an s position, conversion of file segments and the
// sampling of an (s, t) spline into a global one.
#include "RoadInternal.h"
#include "VQMem.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Limit below which coordinates, directions and lengths count as equal or zero.
constexpr double eps = 1e-9;
// Points no further apart than this count as one point, both when point lists are thinned and when
// a gap to the end pose is judged closed.
constexpr double minGap = 1.4142135623730953e-05;
constexpr double degToRad = 0.017453292519943295;
constexpr double radToDeg = 57.29577951308232;
constexpr double piecesPerRad = 5.72957795131; // about one piece per 10 degrees

using Pt = double[2];

// The value -99999 in p[5] marks the connect segment that roadUpdateRefLine appends by itself.
// Other connect segments lack the mark and are not removed automatically.
bool isEndConnect(const tRefLineSeg *seg)
{
    return seg && seg->kind == ROAD_SEG_CONNECT && std::fabs(seg->p[5] - -99999.0) < eps;
}

double headingRad(const double v[2])
{
    return v[0] == 0.0 && v[1] == 0.0 ? 0.0 : std::atan2(v[1], v[0]);
}

using roadlib::normalise2;
using roadlib::rotate2;

// Needs at least one node in the list; resetNodes provides it before any segment is drawn.
tRefLineNode *lastNode(const tRefLine *line)
{
    return roadlib::pieceOf(line, line->nodes.count - 1);
}

// The normal is the direction turned a quarter to the left, and it is constant because the higher
// coefficients are zero. For direction (1, 0) it is (0, 1).
void setNormalFromDir(tRefLineNode *node, const double d[2])
{
    node->nx[0] = -d[1];
    node->ny[0] = d[0];
    node->nx[1] = node->nx[2] = node->ny[1] = node->ny[2] = 0.0;
}

// A node that ends a piece list: its point and direction with zero higher coefficients.
int addEndNode(tRoad *road, tRoadList *nodes, const double p[2], const double d[2], double tMin, double tMax, double s)
{
    tRefLineNode node;
    memset(&node, 0, sizeof(node));
    node.h.id = -1;
    node.x[0] = p[0];
    node.y[0] = p[1];
    node.x[1] = d[0];
    node.y[1] = d[1];
    setNormalFromDir(&node, d);
    node.tMin = tMin;
    node.tMax = tMax;
    return roadListAddElement(road, nodes, &node, -1, s);
}

// Draws one segment after another onto the end of the node list. The last node acts as the pen:
// each method starts at its point and direction, turns that node into the start of a new piece and
// leaves a new last node behind. Segments must therefore be drawn in chain order.
struct Updater {
    tRoad *road;
    tRefLine *line;
    // Lateral bounds handed to new nodes. roadUpdateRefLine sets them to 2 and -2 for a line
    // without a link, and to 1e9 and -1e9 for one with a link.
    double pair[2];

    tRefLineNode *N() const { return lastNode(line); }

    bool straight(const tRefLineSeg *seg)
    {
        tRefLineNode *n = N();
        double c1[2] = {n->x[1], n->y[1]};
        double len = std::hypot(c1[0], c1[1]);
        // Without a usable direction the straight has no course, and the division by len below
        // would fail.
        if (len < eps)
            return false;
        tRefLineNode node = *n;
        node.h.id = -1;
        // The new node lies p[0] further along the unit direction, and its key grows by the same
        // amount. From (0, 0) with direction (0.6, 0.8) and length 10 it lands at (6, 8).
        node.x[0] = n->x[0] + seg->p[0] / len * c1[0];
        node.y[0] = n->y[0] + seg->p[0] / len * c1[1];
        node.x[2] = node.x[3] = node.y[2] = node.y[3] = 0.0;
        node.tMin = pair[0];
        node.tMax = -pair[1];
        return roadListAddElement(road, &line->nodes, &node, -1, n->h.s + seg->p[0]) >= 0;
    }

    // Points are relative to the last node and s holds their distances from it. The point count is
    // taken from s, so pts must hold exactly two values per entry of s. The tangents are copied
    // because the fitting call takes writable arrays.
    bool fitPoints(std::vector<double> &pts, std::vector<double> &s, const double start[2], const double end[2])
    {
        double d0[2] = {start[0], start[1]}, d1[2] = {end[0], end[1]};
        int n = static_cast<int>(s.size());
        return roadGetNode2DListCoefficients(road, reinterpret_cast<const Pt *>(pts.data()), s.data(), 2, 2, nullptr,
                                             0.0, n, line->nodes.count - 1, pair, d0, d1, &line->nodes) == 0;
    }

    // Samples the circle about its centre and fits cubics through the samples. p[0] is the radius
    // and p[1] the angle in degrees. The first sample stays at (0, 0), which is the last node.
    bool arc(const tRefLineSeg *seg)
    {
        int sigma = seg->kind == ROAD_SEG_TURNLEFT ? 1 : -1;
        double R = seg->p[0], theta = seg->p[1] * degToRad;
        // A 45 degree turn gives int(4.5) + 1 = 5 pieces of 9 degrees. Very small angles still get
        // two pieces.
        int n = static_cast<int>(theta * piecesPerRad) + 1;
        if (n < 2)
            n = 2;
        double dphi = sigma * theta / n;
        tRefLineNode *node = N();
        double m[2] = {node->nx[0], node->ny[0]};
        normalise2(m);
        // Vector from the last node to the centre: to the left for a left turn, to the right
        // otherwise. A sample is this vector minus its rotated copy. Heading (1, 0), radius 10 and
        // 45 degrees left give v = (0, 10) and an end point of about (7.07, 2.93).
        double v[2] = {sigma * R * m[0], sigma * R * m[1]};
        std::vector<double> pts(2 * (n + 1)), s(n + 1);
        s[0] = 0.0;
        for (int i = 1; i <= n; ++i) {
            double vr[2] = {v[0], v[1]};
            // The last sample uses the full angle rather than n * dphi, so that rounding cannot
            // shift the end of the arc.
            rotate2(vr, i == n ? sigma * theta : i * dphi);
            pts[2 * i] = v[0] - vr[0];
            pts[2 * i + 1] = v[1] - vr[1];
            s[i] = s[i - 1] + std::fabs(R * dphi);
        }
        double ve[2] = {v[0], v[1]};
        rotate2(ve, sigma * theta);
        // The end tangent is perpendicular to the rotated radius, with the sign of the turn. In
        // the 45 degree example it points along (0.707, 0.707).
        double endTan[2] = {sigma * ve[1], -sigma * ve[0]};
        normalise2(endTan);
        const double startTan[2] = {node->x[1], node->y[1]};
        return fitPoints(pts, s, startTan, endTan);
    }

    // Samples a piece of a spiral between the spiral lengths L1 and L2 at equal steps of angle.
    // The samples are moved so that the piece starts at (0, 0), turned so that it starts along the
    // x axis, and then mapped onto the direction of the last node.
    bool clothoid(const tRefLineSeg *seg)
    {
        int sigma = seg->kind == ROAD_SEG_CLOTHLEFT ? 1 : -1;
        double R1 = seg->p[0], R2 = seg->p[1], theta = std::fabs(seg->p[2] * degToRad);
        double A = seg->p[3], L1 = seg->p[4], L2 = seg->p[5];
        int n = static_cast<int>(theta * piecesPerRad);
        if (n < 2)
            n = 2;
        tRefLineNode *node = N();
        const double t[2] = {node->x[1], node->y[1]};
        double endTan[2] = {t[0], t[1]};
        rotate2(endTan, sigma * theta);
        normalise2(endTan);
        // Angle of the spiral at L1. When the radius grows along the segment, the spiral is run
        // from its tight end outwards, so the angle counts down and the sign flips.
        double phi0 = sigma * L1 / (2.0 * R1);
        if (R1 < R2)
            phi0 = -phi0;
        double X1 = roadClothX(L1, A), Y1 = roadClothY(L1, A);
        std::vector<double> pts(2 * (n + 1)), s(n + 1);
        double prevL = L1;
        for (int i = 1; i <= n; ++i) {
            // With A = 100, R1 = 50, R2 = 100, L1 = 200 and theta = 1.5 to the left, phi0 is -2.
            // The last step gives |1.5 - 2| = 0.5, so Li = sqrt(1) * 100 = 100, which is L2 = 100
            // * 100 / 100.
            double phi = std::fabs(i * (theta / n) * sigma + phi0);
            double Li = std::sqrt(2.0 * phi) * A;
            double uw[2] = {roadClothX(Li, A) - X1, sigma * roadClothY(Li, A) - sigma * Y1};
            // On an opening spiral the samples run back towards its origin, so the x offset is
            // mirrored to make the segment run forward.
            if (R1 < R2)
                uw[0] = -uw[0];
            rotate2(uw, -phi0);
            // Maps the local offset (along, left) into the plane with t as the x axis. The result
            // stays relative to the last node, as fitPoints expects.
            pts[2 * i] = t[0] * uw[0] - t[1] * uw[1];
            pts[2 * i + 1] = t[1] * uw[0] + t[0] * uw[1];
            s[i] = s[i - 1] + std::fabs(Li - prevL);
            prevL = Li;
        }
        // The exact length replaces the sum of the steps, so that rounding does not carry over
        // into the start of the next segment.
        s[n] = std::fabs(L2 - L1);
        return fitPoints(pts, s, t, endTan);
    }

    // Brings the points into coordinates relative to the last node, drops near duplicates and
    // hands the rest to the spline fit. An empty list fails, and that stops the update of the
    // whole line.
    bool pointList(tRefLineSeg *seg)
    {
        int nRaw = seg->points.count;
        if (nRaw < 1)
            return false;
        std::vector<double> raw(2 * nRaw);
        for (int i = 0; i < nRaw; ++i) {
            auto *def = reinterpret_cast<tNode2DDef *>(seg->points.elems[i]);
            // Points that are registered as objects are marked as done here, since this is where
            // their coordinates enter the geometry.
            if (def->h.id >= 0)
                roadObjectUpdated(road, roadGetObjEntry(road, def->h.id));
            raw[2 * i] = def->x;
            raw[2 * i + 1] = def->y;
        }
        tRefLineNode *node = N();
        double startTan[2] = {node->x[1], node->y[1]};
        normalise2(startTan);
        double endTan[2] = {seg->p[0], seg->p[1]};
        // If the list ends on the line's fixed end point, the required end direction replaces the
        // one stored in the segment, so that the line arrives with the right heading. The test
        // uses the raw coordinates.
        if (line->endFixed && std::fabs(raw[2 * nRaw - 2] - line->end[0]) < eps &&
            std::fabs(raw[2 * nRaw - 1] - line->end[1]) < eps) {
            endTan[0] = line->endDir[0];
            endTan[1] = line->endDir[1];
        }
        normalise2(endTan);
        double smoothing;
        bool absolute;
        pointListMode(seg, &smoothing, &absolute);
        // The list starts with the last node itself, so the curve joins the previous segment even
        // if the first given point lies elsewhere.
        std::vector<double> out = {0.0, 0.0};
        double alpha = headingRad(startTan), beta = 0.0;
        // With three or more relative points the first chord is turned onto the current heading.
        // For heading 90 degrees and points (0, 0), (1, 1), (2, 1) the chord is at 45 degrees, so
        // the list turns by 45 and the second point lands at about (0, 1.41). Shorter lists are
        // turned by the heading alone.
        if (!absolute && nRaw > 2) {
            double chord[2] = {raw[2] - raw[0], raw[3] - raw[1]};
            beta = headingRad(chord);
        }
        for (int i = 0; i < nRaw; ++i) {
            double q[2];
            if (absolute) {
                q[0] = raw[2 * i] - node->x[0];
                q[1] = raw[2 * i + 1] - node->y[0];
            } else {
                q[0] = raw[2 * i];
                q[1] = raw[2 * i + 1];
                rotate2(q, alpha - beta);
            }
            size_t k = out.size();
            // A point too close to the one before replaces it instead of being added. This avoids
            // intervals of almost no length and keeps the very last point, where the segment must
            // end.
            if (std::hypot(q[0] - out[k - 2], q[1] - out[k - 1]) <= minGap) {
                out[k - 2] = q[0];
                out[k - 1] = q[1];
            } else {
                out.push_back(q[0]);
                out.push_back(q[1]);
            }
        }
        return appendPoints(out, startTan, smoothing, endTan) >= 0;
    }

    // p[3] holds either a mode (2 or 7) or the smoothing amount itself, and the place of the
    // absolute flag depends on it. In the two modes p[5] = 0 means absolute; otherwise a nonzero
    // p[2] does. makePointListAbsolute writes these same flags, so the two must be changed
    // together.
    static void pointListMode(const tRefLineSeg *seg, double *smoothing, bool *absolute)
    {
        if (seg->p[3] == 2.0) {
            *smoothing = 0.0;
            *absolute = seg->p[5] == 0.0;
        } else if (seg->p[3] == 7.0) {
            *smoothing = 0.2;
            *absolute = seg->p[5] == 0.0;
        } else {
            *smoothing = seg->p[3];
            *absolute = seg->p[2] != 0.0;
        }
    }

    int appendPoints(std::vector<double> &pts, double startTan[2], double smoothing, double endTan[2])
    {
        int count = static_cast<int>(pts.size() / 2);
        // addPoints2RL may reallocate the array to add a point, which a vector's storage would not
        // allow. The copy therefore comes from the C heap, and arr is passed by address so that
        // the later free gets the current pointer.
        auto *arr = static_cast<Pt *>(roadMemCalloc(count, sizeof(Pt)));
        if (!arr)
            return -1;
        memcpy(arr, pts.data(), pts.size() * sizeof(double));
        int rv = addPoints2RL(road, &line->nodes, &arr, &count, pair, startTan, smoothing, endTan);
        free(arr);
        return rv;
    }

    // Returns false so that callers can report and leave in one statement. Without an argument the
    // text is printed through "%s" and not read as a format.
    bool failFile(const char *fmt, const char *arg = nullptr)
    {
        if (arg)
            roadErrMsg(road, -14, fmt, arg);
        else
            roadErrMsg(road, -14, "%s", fmt);
        return false;
    }

    // The mesh bump of a File segment whose file has a height grid: made, changed or dropped with
    // the segment; reversed files lay it out from the segment's end, turned round.
    bool meshBump(const tRefLineSeg *seg, tSegFileData *fd)
    {
        tRoadBump *bump = nullptr;
        // The stored id is used only if it still belongs to a mesh bump, because the bump may have
        // been deleted in the meantime.
        if (fd->meshBumpId >= 0 && RoadGetObjectType(road, fd->meshBumpId) == ROAD_OBJ_BUMP_MESH)
            bump = static_cast<tRoadBump *>(roadGetObject(road, fd->meshBumpId, nullptr));
        // If the grid is switched off or the file has none, a bump made earlier is removed and its
        // id forgotten. That counts as success.
        if (!fd->useMesh || !fd->ext->mesh) {
            if (bump)
                RoadDeleteBump(road, fd->meshBumpId);
            fd->meshBumpId = -1;
            return true;
        }
        tRoadBumpMesh m{};
        // For a reversed file N() must already be the end of this segment, so meshBump has to run
        // after the segment's points were appended.
        m.s = fd->reversed ? N()->h.s : seg->start;
        m.angle = fd->reversed ? 180.0 : 0.0;
        m.t = fd->fileValue5;
        m.tRef = 100;
        m.fileName = fd->fileName;
        m.material = fd->meshMaterial;
        m.texU = fd->meshTexU;
        m.texV = fd->meshTexV;
        m.leadInU = fd->fileValue1;
        m.leadOutU = fd->fileValue2;
        m.leadInV = fd->fileValue3;
        m.leadOutV = fd->fileValue4;
        m.uScale = fd->fileScaleXY;
        m.vScale = fd->fileScale2;
        m.zScale = fd->fileScale3;
        m.interpolation = fd->interpolation;
        m.fileUse[0] = 3; // the grid forms the bump; made by the segment, not stored
        // An existing bump is written again only if its data differs, which spares a needless
        // change on each update.
        if (bump)
            return roadlib::sameMeshBump(road, bump, m) || RoadSetBump(road, fd->meshBumpId, &m) == 0;
        int id = RoadAddBump(road, line->id, ROAD_OBJ_BUMP_MESH, &m);
        if (id < 0)
            return false;
        fd->meshBumpId = id;
        roadMsg(road, 2, "adding segment: creating mesh %d", id);
        return true;
    }

    // Loads the external file if needed, places its points relative to the last node, fits them
    // and then adjusts what depends on the file: the link's profiles, the mesh bump and, for an
    // absolute first segment, the start of the line.
    bool file(tRefLineSeg *seg)
    {
        tRoadObj *lineObj = roadGetObjEntry(road, line->id);
        if (!line->link || !lineObj || !lineObj->parent)
            return failFile("adding segment: invalid parent object");
        tSegFileData *fd = seg->file;
        if (!fd || !fd->fileName || fd->fileName[0] == '\0')
            return failFile("adding segment: invalid file name");
        // The file is looked up once; later updates reuse the stored pointer and index.
        if (!fd->ext) {
            int idx = roadAddExtFile(road, fd->fileName, 0);
            if (idx < 0)
                return failFile("adding segment: failed to read external file '%s'", fd->fileName);
            if (idx >= road->nExtFiles || !road->extFiles[idx])
                return failFile("adding segment: unknown external file error");
            fd->extIdx = idx;
            fd->ext = road->extFiles[idx];
        }
        const tRoadExtFile *ext = fd->ext;
        int n = ext->nPoints;
        if (n < 2)
            return failFile("adding segment: not enough xy-nodes defined in external file");
        fd->fileKind = ext->kind;
        tRefLineNode *node = N();
        bool absolute = seg->p[0] != 0.0;
        // Reads the points from the far end when the file is reversed, so the code below need not
        // know the direction.
        auto pointAt = [&](int i) { return fd->reversed ? ext->points[n - 1 - i] : ext->points[i]; };
        double alpha = 0.0, beta = 0.0;
        if (!absolute) {
            double c1[2] = {node->x[1], node->y[1]};
            alpha = headingRad(c1);
            double chord[2] = {pointAt(1)[0] - pointAt(0)[0], pointAt(1)[1] - pointAt(0)[1]};
            beta = headingRad(chord);
        }
        std::vector<double> pts(2 * n);
        for (int i = 0; i < n; ++i) {
            double q[2];
            if (absolute) {
                q[0] = pointAt(i)[0] - node->x[0];
                q[1] = pointAt(i)[1] - node->y[0];
            } else {
                // Relative placement takes offsets from the file's first point, scales them and
                // turns the first chord onto the current heading. With scale 2, points (5, 5) and
                // (8, 9) give the offset (6, 8) before the turn. Absolute points are not scaled.
                q[0] = (pointAt(i)[0] - pointAt(0)[0]) * fd->fileScaleXY;
                q[1] = (pointAt(i)[1] - pointAt(0)[1]) * fd->fileScaleXY;
                rotate2(q, alpha - beta);
            }
            pts[2 * i] = q[0];
            pts[2 * i + 1] = q[1];
        }
        fd->profileFlags = (ext->elev ? 4 : 0) | (ext->slope ? 8 : 0) | (ext->camber ? 16 : 0) | (ext->mesh ? 32 : 0);
        auto sameEnds = [](const tRoadExtFData *d) {
            return !d || d->count < 1 || std::fabs(d->items[0].value - d->items[d->count - 1].value) < eps;
        };
        // A file is closed when its first and last points match and its first and last elevations
        // do too. A file without elevation passes the second test, while a spiral ramp whose ends
        // lie at different heights does not.
        bool closed =
            std::fabs(pts[0] - pts[2 * n - 2]) < eps && std::fabs(pts[1] - pts[2 * n - 1]) < eps && sameEnds(ext->elev);
        double startTan[2], endTan[2];
        if (!closed) {
            // An absolute file sets its own course, so its first chord gives the start tangent. A
            // relative one continues in the direction of the last node.
            if (absolute) {
                startTan[0] = pts[2] - pts[0];
                startTan[1] = pts[3] - pts[1];
            } else {
                startTan[0] = node->x[1];
                startTan[1] = node->y[1];
            }
            endTan[0] = pts[2 * n - 2] - pts[2 * n - 4];
            endTan[1] = pts[2 * n - 1] - pts[2 * n - 3];
            normalise2(startTan);
            normalise2(endTan);
        } else {
            // At the seam of a loop both tangents are the chord from the last point but one to the
            // second point, so the curve passes the seam without a kink.
            startTan[0] = endTan[0] = pts[2] - pts[2 * n - 4];
            startTan[1] = endTan[1] = pts[3] - pts[2 * n - 3];
            // The last value of each profile is set equal to the first so that the profile closes
            // as well. This writes into the loaded file's data, not into a copy.
            for (tRoadExtFData *d : {ext->elev, ext->slope, ext->camber})
                if (d && d->count > 0)
                    d->items[d->count - 1].value = d->items[0].value;
        }
        if (appendPoints(pts, startTan, seg->p[1], endTan) < 0)
            return failFile("adding segment: failed to add external xy-nodes");
        tLink *link = line->link;
        if (ext->elev && link->zp[0].id >= 0)
            roadObjIdSetUpdate(road, link->zp[0].id, 0);
        if (ext->slope && link->zp[1].id >= 0)
            roadObjIdSetUpdate(road, link->zp[1].id, 0);
        if (ext->camber && link->zp[2].id >= 0)
            roadObjIdSetUpdate(road, link->zp[2].id, 0);
        if (!meshBump(seg, fd))
            return failFile("adding segment: failed to add mesh bump");
        // An absolute file that opens the line moves the line's start, so the start pose is read
        // back from the first node. This is possible only after the fit has filled that node.
        if (seg == line->firstSeg && absolute) {
            tRefLineNode *first = roadlib::pieceOf(line, 0);
            line->start[0] = first->x[0];
            line->start[1] = first->y[0];
            if (ext->elev && ext->elev->count > 0)
                line->start[2] = ext->elev->items[0].value;
            line->startDir[0] = first->x[1];
            line->startDir[1] = first->y[1];
            normalise2(line->startDir);
        }
        return true;
    }

    // 1: a piece was added or nothing was needed; 0: passed over; -1 the loop ends (the end
    // connect segment was dropped).
    int connect(tRefLineSeg *seg, bool *connectSeen)
    {
        // Without a fixed end there is nothing to reach, and only the first connect segment of a
        // chain can take up the gap.
        if (!line->endFixed || *connectSeen)
            return 0;
        *connectSeen = true;
        tRefLineNode *node = N();
        double c0[2] = {node->x[0], node->y[0]};
        double P[2] = {c0[0], c0[1]};
        double D[2] = {node->x[1], node->y[1]};
        normalise2(D);
        // Follows the segments after this one, starting at the current pose, to learn where and in
        // which direction they would end. The walk stops at a further connect segment.
        for (tRefLineSeg *next = seg->next; next && next->kind != ROAD_SEG_CONNECT; next = next->next)
            getSegNode(road, next, 0, P, D);
        // The following segments must be turned by this angle to finish in the end direction. From
        // (0, 0) heading (1, 0), with a straight of 10 to follow and the end at (50, 20) heading
        // (0, 1), the turn is 90 degrees. Then rel becomes (0, 10), and the target T is (50, 10)
        // with direction (0, 1).
        double turn = headingRad(line->endDir) - headingRad(D);
        double rel[2] = {P[0] - c0[0], P[1] - c0[1]};
        rotate2(rel, turn);
        double T[2] = {line->end[0] - rel[0], line->end[1] - rel[1]};
        double Dt[2] = {D[0], D[1]};
        rotate2(Dt, turn);
        normalise2(Dt);
        double delta[2] = {T[0] - c0[0], T[1] - c0[1]};
        double d = std::hypot(delta[0], delta[1]);
        // The gap is already closed. Returning 1 without a new piece lets the caller set the
        // segment's length to zero.
        if (d <= minGap)
            return 1;
        double cosA = d > 0.0 ? (node->x[1] * delta[0] + node->y[1] * delta[1]) / d : 0.0;
        // On a link, a gap shorter than 10 is bridged only if the target lies within about 45.6
        // degrees of the current heading (cosine 0.7), as a short piece would otherwise have to
        // bend sharply. Longer gaps and lines without a link are not restricted.
        if (!line->link || d >= 10.0 || cosA >= 0.7) {
            roadlib::fillNormal(node);
            double d0[2] = {node->x[1], node->y[1]}, d1[2] = {Dt[0], Dt[1]};
            double sN = node->h.s;
            // The coefficients are written into the current last node, which becomes the start of
            // the piece. The returned length gives the key of the end node.
            double L = roadGetNode2DCoefficients(c0, T, d0, d1, 1, node);
            return addEndNode(road, &line->nodes, T, Dt, pair[0], pair[1], sN + L) >= 0 ? 1 : -2;
        }
        roadMsg(road, 2,
                "updating reference line (%d) - failed to create connect segment (dist %.6f (%.6f) "
                "ang %.6f)",
                line->id, d, minGap, std::acos(std::fmax(-1.0, std::fmin(1.0, cosA))) * radToDeg);
        // Only the automatic segment is dropped, and only if another segment comes before it. The
        // result -1 tells the caller that seg is gone and must not be read again, not even for its
        // next pointer.
        if (isEndConnect(seg) && seg->prev) {
            seg->len = 0.0;
            roadDeleteSegment(road, seg->id);
            return -1;
        }
        return 0;
    }
};

// Start node of a piece list: the line's start pose, no lateral bounds.
int resetNodes(tRoad *road, tRefLine *line)
{
    roadListDeleteElementList(road, &line->nodes);
    if (line->nodes.capacity < 1)
        line->nodes.capacity = 32;
    tRefLineNode node;
    memset(&node, 0, sizeof(node));
    node.h.id = -1;
    node.x[0] = line->start[0];
    node.y[0] = line->start[1];
    node.x[1] = line->startDir[0];
    node.y[1] = line->startDir[1];
    setNormalFromDir(&node, line->startDir);
    return roadListAddElement(road, &line->nodes, &node, -1, 0.0);
}

// Returns the junction arm that a link end is attached to, or null if there is no junction or the
// slot is out of range. Callers then keep the direction they have.
tJArm *armOf(const tRoad *road, const tLinkNode &node)
{
    tJunc *junc = roadlib::juncAt(road, node.juncIdx);
    if (!junc || !junc->arms || node.armSlot < 0 || node.armSlot >= junc->armCapacity)
        return nullptr;
    return junc->arms[node.armSlot];
}

// Node of the line whose key is s (the node where a segment begins).
tRefLineNode *nodeAtKey(const tRefLine *line, double s)
{
    // Returns the first node whose key lies within 1e-6 of s. The segment starts must come from
    // the same update as the nodes, or no node is found.
    for (int i = 0; i < line->nodes.count; ++i) {
        tRefLineNode *node = roadlib::pieceOf(line, i);
        if (std::fabs(node->h.s - s) < 1e-6)
            return node;
    }
    return nullptr;
}

// A relative point list turned into absolute points from its last drawn geometry, so that it
// keeps its course when the line is reversed and it is drawn from the other end.
void makePointListAbsolute(tRoad *road, tRefLine *line, tRefLineSeg *seg)
{
    double smoothing;
    bool absolute;
    Updater::pointListMode(seg, &smoothing, &absolute);
    if (absolute)
        return;
    // Without the start node the placement cannot be worked out, so the list stays relative.
    tRefLineNode *start = nodeAtKey(line, seg->start);
    if (!start)
        return;
    double c1[2] = {start->x[1], start->y[1]};
    double alpha = headingRad(c1), beta = 0.0;
    int n = seg->points.count;
    if (n > 2) {
        auto *p0 = reinterpret_cast<tNode2DDef *>(seg->points.elems[0]);
        auto *p1 = reinterpret_cast<tNode2DDef *>(seg->points.elems[1]);
        double chord[2] = {p1->x - p0->x, p1->y - p0->y};
        beta = headingRad(chord);
    }
    for (int i = 0; i < n; ++i) {
        auto *def = reinterpret_cast<tNode2DDef *>(seg->points.elems[i]);
        double q[2] = {def->x, def->y};
        // Applies the same turn as Updater::pointList and then adds the start point. If the two
        // differed, the list would jump when drawn again.
        rotate2(q, alpha - beta);
        def->x = start->x[0] + q[0];
        def->y = start->y[0] + q[1];
    }
    // Sets the flag that pointListMode reads for this p[3]. Otherwise the converted points would
    // be turned and shifted again as relative ones.
    if (seg->p[3] == 2.0 || seg->p[3] == 7.0)
        seg->p[5] = 0.0;
    else
        seg->p[2] = 1.0;
    (void)road;
}

} // namespace

extern "C" {

// Appends a curve through points given relative to the last node, which becomes the start of its
// first piece. The array must come from the C heap: it may be reallocated and the count raised
// from 4 to 5, so the caller has to free the pointer left in *points.
int addPoints2RL(tRoad *road, tRoadList *nodes, double (**points)[2], int *count, const double pair[2], double dir0[2],
                 double smoothing, double dir1[2])
{
    if (!points || !*points || !count || *count < 2 || !nodes || nodes->count < 1)
        return -1;
    bool midpoint = false;
    // The weighted fit below needs more than four points, so a fifth is put halfway between the
    // second and third. Between (2, 0) and (4, 2) it is (3, 1). The later points move up first,
    // from the back, so that none is overwritten.
    if (*count == 4 && smoothing > 0.0) {
        auto *grown = static_cast<Pt *>(roadMemRealloc(*points, 5, sizeof(Pt)));
        if (!grown)
            return -1;
        grown[4][0] = grown[3][0];
        grown[4][1] = grown[3][1];
        grown[3][0] = grown[2][0];
        grown[3][1] = grown[2][1];
        grown[2][0] = 0.5 * (grown[1][0] + grown[3][0]);
        grown[2][1] = 0.5 * (grown[1][1] + grown[3][1]);
        *points = grown;
        *count = 5;
        midpoint = true;
    }
    Pt *pts = *points;
    int n = *count;
    int base = nodes->count - 1;
    auto *N = reinterpret_cast<tRefLineNode *>(nodes->elems[base]);
    // Two points need no spline: a single cubic between the two poses is enough. Both points are
    // shifted by the last node's position because the coefficients are absolute.
    if (n == 2) {
        double start[2] = {N->x[0] + pts[0][0], N->y[0] + pts[0][1]};
        double end[2] = {N->x[0] + pts[1][0], N->y[0] + pts[1][1]};
        double sN = N->h.s;
        double L = roadGetNode2DCoefficients(start, end, dir0, dir1, 1, N);
        return addEndNode(road, nodes, end, dir1, 1e9, -1e9, sN + L) >= 0 ? 0 : -1;
    }
    if (smoothing <= 0.0 || n <= 4)
        return roadGetNode2DListCoefficients(road, pts, nullptr, 2, 5, nullptr, 0.0, n, base, pair, dir0, dir1, nodes);
    double *weights = roadGetWeightFactor(n, smoothing);
    if (!weights)
        return -1;
    // The inserted midpoint gets its own tiny weight so that it does not count like a given point.
    if (midpoint)
        weights[2] = 1e-12;
    int rv = roadGetNode2DListCoefficients(road, pts, nullptr, 7, 5, weights, 0.0, n, base, pair, dir0, dir1, nodes);
    free(weights);
    return rv;
}

// Rebuilds the whole line from its start pose: it refreshes the fixed ends, draws each segment in
// turn and then settles the end. The node list is thrown away, so node pointers taken before the
// call must not be used afterwards. A line that needs no update returns 0 at once.
int roadUpdateRefLine(tRoad *road, tRefLine *line)
{
    VQ_NoRefusals fixed; // part of the update (see RoadBuilderUpdate), also called on its own
    if (!road || !line)
        return -1;
    tRoadObj *lineObj = roadGetObjEntry(road, line->id);
    if (!roadObjectNeedsUpdate(lineObj))
        return 0;
    if (!line->segs || line->nSegs <= 0 || !line->firstSeg)
        return -1;
    Updater up{road, line, {2.0, -2.0}};
    if (tLink *link = line->link) {
        // An end is fixed if its link node is fixed or if it is attached to a junction.
        line->startFixed = link->node0.fixed || link->node0.juncIdx >= 0;
        line->endFixed = link->node1.fixed || link->node1.juncIdx >= 0;
        if (const tJArm *arm = armOf(road, link->node0)) {
            line->startDir[0] = std::cos(arm->angle * degToRad);
            line->startDir[1] = std::sin(arm->angle * degToRad);
        }
        if (const tJArm *arm = armOf(road, link->node1)) {
            // An arm's angle points away from the junction. A line that starts there leaves along
            // it, while a line that ends there travels against it, hence the half turn. For angle
            // 0 the start direction is (1, 0) and the end direction (-1, 0).
            line->endDir[0] = std::cos(arm->angle * degToRad + M_PI);
            line->endDir[1] = std::sin(arm->angle * degToRad + M_PI);
        }
        // Placeholder bounds; roadUpdateRefLineT later replaces them with values taken from the
        // link's borders.
        up.pair[0] = 1e9;
        up.pair[1] = -1e9;
    }
    // The automatic connect segment serves no purpose once the end is free, nor when it is the
    // only segment left. It has to go before the nodes are rebuilt.
    if ((!line->endFixed || line->nSegs == 1) && isEndConnect(line->lastSeg)) {
        if (line->nSegs == 1) {
            RoadDeleteSegment(road, line->lastSeg->id);
            return 0;
        }
        // Only the automatic piece goes; the line keeps the segments of its link.
        roadDeleteSegment(road, line->lastSeg->id);
    }
    if (resetNodes(road, line) < 0)
        return -1;

    bool connectSeen = false;
    for (tRefLineSeg *seg = line->firstSeg; seg; seg = seg->next) {
        // A segment begins at the key of the node drawn last, so the segments join without gaps in
        // s. Methods such as meshBump rely on this value while they draw.
        seg->start = lastNode(line)->h.s;
        roadObjectUpdated(road, roadGetObjEntry(road, seg->id));
        bool ok = true;
        bool setLength = true;
        switch (seg->kind) {
        case ROAD_SEG_STRAIGHT: ok = up.straight(seg); break;
        case ROAD_SEG_TURNLEFT:
        case ROAD_SEG_TURNRIGHT: ok = up.arc(seg); break;
        case ROAD_SEG_CLOTHLEFT:
        case ROAD_SEG_CLOTHRIGHT: ok = up.clothoid(seg); break;
        case ROAD_SEG_POLYNOM: break;
        case ROAD_SEG_POINTLIST: ok = up.pointList(seg); break;
        case ROAD_SEG_FILE: ok = up.file(seg); break;
        case ROAD_SEG_CONNECT: {
            int rv = up.connect(seg, &connectSeen);
            // The segment was deleted inside connect, so the loop must stop before it reads
            // seg->next.
            if (rv == -1)
                goto endOfSegments;
            ok = rv >= 0;
            // A connect segment that was passed over keeps its length; only one that was drawn, or
            // had no gap to fill, is measured.
            setLength = rv == 1;
            break;
        }
        default:
            roadErrMsg(road, -14, "adding segment: unknown segment type '%d'", seg->kind);
            ok = false;
            break;
        }
        if (!ok) {
            // The segment stays: its data is the user's, and a later update may succeed (an
            // external file that comes back); the line stays marked for update.
            roadErrMsg(road, -71, "adding segment - failed to add segment '%s' to reference line",
                       RoadSegType2Str(seg->kind));
            return -71;
        }
        if (setLength)
            seg->len = lastNode(line)->h.s - seg->start;
    }
endOfSegments:
    tRefLineNode *last = lastNode(line);
    line->length = last->h.s;
    // The entry distance at the far end is reset to the full length. Until it is set to a smaller
    // value, no part of the line counts as lying in the junction there.
    if (line->link)
        line->link->node1.jEntryDist = line->length;
    // A free end follows the geometry: its position and direction are read from the last node.
    if (!line->endFixed) {
        line->end[0] = last->x[0];
        line->end[1] = last->y[0];
        line->endDir[0] = last->x[1];
        line->endDir[1] = last->y[1];
        normalise2(line->endDir);
    } else if (!isEndConnect(line->lastSeg)) {
        double delta[2] = {line->end[0] - last->x[0], line->end[1] - last->y[0]};
        double d = std::hypot(delta[0], delta[1]);
        double cosA = d > 0.0 ? (delta[0] * last->x[1] + delta[1] * last->y[1]) / d : 0.0;
        // A fixed end was missed. The gap is judged by the same limits as in Updater::connect, so
        // a segment is not added only to be refused there.
        if (d >= eps && (!line->link || d >= 10.0 || cosA >= 0.7) && d > minGap) {
            roadMsg(road, 0, "added connect segment to end of refline %d (dist %f, angle %f)", line->id, d,
                    std::acos(std::fmax(-1.0, std::fmin(1.0, cosA))) * radToDeg);
            tRoadSegment rec;
            memset(&rec, 0, sizeof(rec));
            rec.kind = ROAD_SEG_CONNECT;
            rec.param[5] = -99999.0;
            // The new segment is not drawn in this pass. The function returns before the line is
            // marked as updated, which leaves it to the next update to draw the segment.
            RoadAddSegment(road, line->id, &rec, -1);
            return 0;
        }
    } else {
        // The piece the end connect segment drew starts at the node where that segment begins.
        const tRefLineNode *from = nodeAtKey(line, line->lastSeg->start);
        // The automatic segment has no gap left to bridge, so it is removed. Here too the return
        // comes before the line is marked as updated.
        if (from && std::hypot(line->end[0] - from->x[0], line->end[1] - from->y[0]) <= minGap) {
            roadDeleteSegment(road, line->lastSeg->id);
            return 0;
        }
    }
    roadObjectUpdated(road, lineObj);
    return 0;
}

// Sets the lateral bounds of each piece from the link's borders, if the line is flagged for it.
// Nodes must already be built, as the borders are taken at their s values.
int roadUpdateRefLineT(tRoad *road, tRefLine *line)
{
    tRoadObj *obj = line ? roadGetObjEntry(road, line->id) : nullptr;
    if (!obj || !(obj->flags & ROAD_OBJF_TBOUNDS))
        return 0;
    // The flag is cleared before the work starts, so a failure below is not tried again until the
    // flag is set anew.
    obj->flags &= ~static_cast<unsigned>(ROAD_OBJF_TBOUNDS);
    if (!line->link)
        return -1;
    int n = line->nodes.count;
    std::vector<double> left(n), right(n);
    for (int i = 0; i < n; ++i)
        if (roadLinkGetLRBorderTM(line->link, &left[i], nullptr, &right[i], nullptr, roadlib::pieceOf(line, i)->h.s) <
            0)
            return -1;
    for (int i = 0; i + 1 < n; ++i) {
        tRefLineNode *node = roadlib::pieceOf(line, i);
        // A piece reaches from one node to the next, so it takes the wider border of the two. Left
        // borders of 3.5 and 4 give tMax 4, and right borders of -3 and -3.5 give tMin -3.5.
        node->tMin = std::fmin(right[i], right[i + 1]);
        node->tMax = std::fmax(left[i], left[i + 1]);
    }
    // The last node starts no piece and has no following node, so it takes over the bounds of the
    // piece before it.
    if (n >= 2) {
        roadlib::pieceOf(line, n - 1)->tMin = roadlib::pieceOf(line, n - 2)->tMin;
        roadlib::pieceOf(line, n - 1)->tMax = roadlib::pieceOf(line, n - 2)->tMax;
    }
    return 0;
}

int roadReverseRefline(tRoad *road, tRefLine *line)
{
    if (!road || !line)
        return -1;
    // Relative point lists are fixed to absolute points while the old geometry still exists.
    for (tRefLineSeg *seg = line->firstSeg; seg; seg = seg->next)
        if (seg->kind == ROAD_SEG_POINTLIST)
            makePointListAbsolute(road, line, seg);
    // The old start node of each point list is copied while the segment starts still match the
    // nodes. After the reversal it is the place where the segment ends.
    std::vector<std::pair<tRefLineSeg *, tRefLineNode>> pointLists;
    for (tRefLineSeg *seg = line->firstSeg; seg; seg = seg->next)
        if (seg->kind == ROAD_SEG_POINTLIST)
            if (const tRefLineNode *node = nodeAtKey(line, seg->start))
                pointLists.push_back({seg, *node});

    roadInterchangeInt(&line->startFixed, &line->endFixed);
    // The ends change places and travel runs the other way, so both directions are swapped and
    // negated. Start (1, 0) and end (0, 1) become start (0, -1) and end (-1, 0).
    double newStartDir[2] = {-line->endDir[0], -line->endDir[1]};
    double newEndDir[2] = {-line->startDir[0], -line->startDir[1]};
    memcpy(line->startDir, newStartDir, sizeof(newStartDir));
    memcpy(line->endDir, newEndDir, sizeof(newEndDir));
    for (int k = 0; k < 3; ++k)
        roadInterchangeDbl(&line->start[k], &line->end[k]);
    roadInterchangeDbl(&line->startValue, &line->endValue);
    // Swapping prev and next in each segment reverses the chain. The old next pointer is saved
    // first, because after the swap seg->next leads backwards.
    for (tRefLineSeg *seg = line->firstSeg; seg;) {
        tRefLineSeg *next = seg->next;
        std::swap(seg->prev, seg->next);
        seg = next;
    }
    std::swap(line->firstSeg, line->lastSeg);
    for (tRefLineSeg *seg = line->firstSeg; seg; seg = seg->next) {
        switch (seg->kind) {
        case ROAD_SEG_TURNLEFT:
        case ROAD_SEG_TURNRIGHT:
            // A left turn driven backwards is a right turn with the same radius and angle.
            seg->kind = seg->kind == ROAD_SEG_TURNLEFT ? ROAD_SEG_TURNRIGHT : ROAD_SEG_TURNLEFT;
            break;
        case ROAD_SEG_CLOTHLEFT:
        case ROAD_SEG_CLOTHRIGHT:
            seg->kind = seg->kind == ROAD_SEG_CLOTHLEFT ? ROAD_SEG_CLOTHRIGHT : ROAD_SEG_CLOTHLEFT;
            // Besides the change of side, a reversed spiral starts with its old end radius and end
            // length, so both pairs are swapped.
            roadInterchangeDbl(&seg->p[0], &seg->p[1]);
            roadInterchangeDbl(&seg->p[4], &seg->p[5]);
            break;
        case ROAD_SEG_POINTLIST:
            for (auto &entry : pointLists) {
                if (entry.first != seg)
                    continue;
                // The list now ends where it used to start, so its end tangent is the old start
                // direction negated.
                double d[2] = {entry.second.x[1], entry.second.y[1]};
                normalise2(d);
                seg->p[0] = -d[0];
                seg->p[1] = -d[1];
                const double about[2] = {entry.second.x[0], entry.second.y[0]};
                roadReverseNode2DDefList(road, &seg->points, about);
            }
            break;
        case ROAD_SEG_FILE:
            if (seg->file)
                seg->file->reversed = !seg->file->reversed;
            break;
        default: break;
        }
    }
    roadObjIdSetUpdate(road, line->id, 0);
    return roadUpdateRefLine(road, line);
}

// Puts a new segment at s0 and removes the stretch it covers, by cutting, splitting or deleting
// the segments there. Until roadAddObject has accepted it, rec belongs to this function, so each
// earlier failure must go through dropRec.
int roadInsert45CRGSegment(tRoad *road, int linkId, double s0, tRoadSegment seg)
{
    if (roadLinkError(road, linkId))
        return -12;
    tLink *link = road->links[linkId];
    tRefLine *line = link->refLine;
    if (!line)
        return -12;
    if (!line->firstSeg)
        return -14;
    char prefix[128];
    snprintf(prefix, sizeof(prefix), "adding segment of type '%s' to reference line %d:", RoadSegType2Str(seg.kind),
             line->id);
    int lineId = line->id;
    if (seg.kind < 0 || seg.kind > ROAD_SEG_CONNECT || !roadlib::validateSegment(road, &seg, prefix, true))
        return -14;
    auto *rec = static_cast<tRefLineSeg *>(roadMemCalloc(1, sizeof(tRefLineSeg)));
    if (!rec)
        return -4;
    roadListInit(&rec->points, ROAD_LIST_POINTDEF, -1, 0);
    rec->id = -1;
    // Frees the strings inside the file data before the data itself, then the points and the
    // record. It must not be called once rec is registered with the road.
    auto dropRec = [&]() {
        if (rec->file) {
            free(rec->file->fileName);
            free(rec->file->meshMaterial);
            free(rec->file);
        }
        roadListDeleteElementList(road, &rec->points);
        free(rec);
    };
    if (cpRoadSeg2Seg(road, &seg, rec) < 0) {
        dropRec();
        return -4;
    }
    rec->start = s0;
    // The length is needed now to work out which segments are covered, before any update has drawn
    // the segment.
    rec->len = getSegLength(road, rec);
    if (rec->len <= 0.0) {
        dropRec();
        return -14;
    }
    // Finds the first segment that ends beyond s0. With segments 0 to 50 and 50 to 80, s0 = 50
    // picks the second. An s0 at or past the end finds none and is refused.
    tRefLineSeg *cover = line->firstSeg;
    while (cover && cover->start + cover->len <= s0)
        cover = cover->next;
    if (!cover || (rec->kind == ROAD_SEG_FILE && cover->kind == ROAD_SEG_FILE)) {
        dropRec();
        return -14;
    }
    double E = s0 + rec->len;
    double coverEnd = cover->start + cover->len;
    tRefLineSeg *insertBefore = nullptr; // null: append
    std::vector<int> toDelete;
    if (E < coverEnd || cover == line->lastSeg) {
        // At the start of the line only the front of the first segment is cut, and the new one
        // goes before it. With a cover of 50 and a new length of 20, a cut of 20 leaves 30.
        if (std::fabs(s0) <= eps) {
            if (cutSegmentAtFront(cover, E - cover->start) < 0) {
                dropRec();
                return -14;
            }
            insertBefore = cover;
        } else if (E < coverEnd) {
            // Only segments without data of their own can be split into two.
            if (cover->kind > ROAD_SEG_CLOTHRIGHT) {
                dropRec();
                return -14;
            }
            auto *copy = static_cast<tRefLineSeg *>(roadMemCalloc(1, sizeof(tRefLineSeg)));
            // Room in the segment table is checked before the copy is registered, so that a full
            // table leaves the chain unchanged.
            if (!copy || !roadlib::segTableRoom(line)) {
                free(copy);
                dropRec();
                return -14;
            }
            *copy = *cover;
            // The structure copy also took over the file pointer and the point list. Both are
            // reset so that the two segments do not share, and later free, the same data.
            copy->file = nullptr;
            roadListInit(&copy->points, ROAD_LIST_POINTDEF, -1, 0);
            copy->id = roadAddObject(road, lineId, ROAD_OBJ_SEGMENT, copy, -1);
            if (copy->id < 0) {
                free(copy);
                dropRec();
                return -14;
            }
            roadlib::segTableTake(line, copy);
            copy->prev = cover;
            copy->next = cover->next;
            if (cover->next)
                cover->next->prev = copy;
            else
                line->lastSeg = copy;
            cover->next = copy;
            // Splits the covering segment around the gap. For a cover from 0 to 100, s0 = 30 and
            // length 20, the cover loses 70 at its end and keeps 0 to 30, while the copy loses 50
            // at its front and keeps 50 to 100.
            cutSegmentAtEnd(cover, coverEnd - s0);
            cutSegmentAtFront(copy, E - copy->start);
            insertBefore = copy;
        } else {
            // The new segment reaches the end of the line or beyond. Only the tail of the last
            // segment is cut, insertBefore stays null and the new one is appended, which can
            // lengthen the line.
            if (cutSegmentAtEnd(cover, coverEnd - s0) < 0) {
                dropRec();
                return -14;
            }
        }
    } else {
        tRefLineSeg *last = line->lastSeg;
        if (cutSegmentAtEnd(cover, coverEnd - s0) < 0 || cutSegmentAtFront(last, E - last->start) < 0) {
            dropRec();
            return -14;
        }
        // The ids are collected first and deleted later, since deleting while walking would break
        // the next pointers. Neither cover nor last is among them, so insertBefore stays valid.
        for (tRefLineSeg *mid = cover->next; mid && mid != last; mid = mid->next)
            toDelete.push_back(mid->id);
        insertBefore = last;
    }
    for (int id : toDelete)
        roadDeleteSegment(road, id);

    if (!roadlib::segTableRoom(line)) {
        dropRec();
        return -14;
    }
    rec->id = roadAddObject(road, lineId, ROAD_OBJ_SEGMENT, rec, -1);
    if (rec->id < 0) {
        dropRec();
        return -14;
    }
    roadlib::segTableTake(line, rec);
    // Hooks the segment into the chain from both sides; the first and last pointers of the line
    // must follow when it lands at either end.
    if (insertBefore) {
        rec->next = insertBefore;
        rec->prev = insertBefore->prev;
        if (insertBefore->prev)
            insertBefore->prev->next = rec;
        else
            line->firstSeg = rec;
        insertBefore->prev = rec;
    } else {
        rec->prev = line->lastSeg;
        rec->next = nullptr;
        line->lastSeg->next = rec;
        line->lastSeg = rec;
    }
    // A covering segment cut down to nothing goes.
    for (tRefLineSeg *s = line->firstSeg; s;) {
        tRefLineSeg *next = s->next;
        // Point lists, files and connect segments are kept even at zero length, and so is the
        // segment just inserted.
        if (s != rec && s->kind <= ROAD_SEG_CLOTHRIGHT && s->len <= eps)
            roadDeleteSegment(road, s->id);
        s = next;
    }
    roadObjIdSetUpdate(road, lineId, 0);
    RoadBuilderUpdate(road);
    return 0;
}

// Changes a File segment into a point list in place, so its id and its position in the chain stay
// the same. All checks that can refuse the segment come before the first change, so a refused
// segment is left as it was.
int RoadConvertFileSegment(tRoad *road, int segId)
{
    if (roadCheckObjId(road, "converting file segment", segId, ROAD_OBJ_SEGMENT) < 0)
        return -14;
    if (roadUnfinished(road))
        return -1;
    tRoadObj *obj = roadGetObjEntry(road, segId);
    if (!obj->parent || obj->parent->type != ROAD_OBJ_REFLINE)
        return roadErrMsg(road, -14, "converting file segment: invalid parent object"), -14;
    auto *line = static_cast<tRefLine *>(obj->parent->data);
    auto *seg = static_cast<tRefLineSeg *>(obj->data);
    if (seg->kind != ROAD_SEG_FILE)
        return roadErrMsg(road, -14, "converting file segment: given segment is not of type 'File'"), -14;
    tSegFileData *fd = seg->file;
    if (!fd || !fd->fileName || fd->fileName[0] == '\0')
        return roadErrMsg(road, -14, "converting file segment: invalid file name"), -14;
    const tRoadExtFile *ext = fd->extIdx >= 0 && fd->extIdx < road->nExtFiles ? road->extFiles[fd->extIdx] : nullptr;
    if (!ext)
        return roadErrMsg(road, -14, "converting file segment: unknown external file error"), -14;
    if (ext->kind != ROAD_EXTF_XY && ext->kind != ROAD_EXTF_LATLONG && ext->kind != ROAD_EXTF_KML)
        return roadErrMsg(road, -14, "converting file segment: file '%s' format not supported", fd->fileName), -14;
    tLink *link = line->link;
    if (!link)
        return -1;
    int n = ext->nPoints;
    roadListDeleteElementList(road, &seg->points);
    seg->points.parentId = -1;
    for (int i = 0; i < n; ++i) {
        tNode2DDef def;
        memset(&def, 0, sizeof(def));
        def.h.id = -1;
        def.x = ext->points[i][0];
        def.y = ext->points[i][1];
        // The index serves as the key, which keeps the points in file order.
        roadListAddElement(road, &seg->points, &def, -1, static_cast<double>(i));
    }
    tRoadExtFData *elev = ext->elev;
    bool elevAgrees = true;
    if (elev && elev->count > 0) {
        // Elevations that agree within the tolerance are made exactly equal, so that the profile
        // built from them below closes as well. If they differ, the file counts as open.
        elevAgrees = std::fabs(elev->items[0].value - elev->items[elev->count - 1].value) < eps;
        if (elevAgrees)
            elev->items[elev->count - 1].value = elev->items[0].value;
    }
    bool closed = n >= 2 && std::fabs(ext->points[0][0] - ext->points[n - 1][0]) < eps &&
                  std::fabs(ext->points[0][1] - ext->points[n - 1][1]) < eps && elevAgrees;
    double dir[2] = {0.0, 0.0};
    // A loop takes the chord across its seam as its tangent, from the last point but one to the
    // second. An open file takes its last chord: points ending in (8, 0), (10, 0) give (1, 0)
    // after normalising.
    if (n >= 3 && closed) {
        dir[0] = ext->points[1][0] - ext->points[n - 2][0];
        dir[1] = ext->points[1][1] - ext->points[n - 2][1];
    } else if (n >= 2) {
        dir[0] = ext->points[n - 1][0] - ext->points[n - 2][0];
        dir[1] = ext->points[n - 1][1] - ext->points[n - 2][1];
    }
    normalise2(dir);
    if (seg == line->firstSeg && closed) {
        line->startDir[0] = dir[0];
        line->startDir[1] = dir[1];
    }
    // The profiles are moved to the link only if this is the line's sole segment, because the s
    // values computed here count from the file's first point.
    if (line->nSegs == 1 && n >= 2) {
        double *s = roadGetSParametrizationForXY(n, ext->points, dir, dir, seg->p[1]);
        if (s) {
            auto addProfile = [&](const tRoadExtFData *d, int type, int absolute) {
                if (!d || d->count <= 0)
                    return;
                std::vector<tRoadNode1D> nodes(d->count);
                for (int i = 0; i < d->count; ++i) {
                    // Profile items name a point by its index, which is translated to the s of
                    // that point. An index out of range falls back to s = 0.
                    int pt = d->items[i].point;
                    nodes[i] = tRoadNode1D{pt >= 0 && pt < n ? s[pt] : 0.0,
                                           d->items[i].value,
                                           ROAD_NOVALUE,
                                           ROAD_NOVALUE,
                                           ROAD_NOVALUE,
                                           0,
                                           ROAD_NODE1D_CUBIC};
                }
                tRoadZProfile zp{d->count, nodes.data(), absolute, 0.0};
                RoadAddZProfile(road, link->id, type, &zp);
            };
            addProfile(elev, ROAD_OBJ_ZP_ELEV, seg->p[4] != 0.0);
            addProfile(ext->slope, ROAD_OBJ_ZP_SLOPE, 1);
            addProfile(ext->camber, ROAD_OBJ_ZP_CAMBER, 1);
            free(s);
        }
    }
    // The old flags are saved because the parameters are cleared next, and a point list keeps them
    // in other places: the end tangent in p[0] and p[1], the absolute flag in p[2] and the
    // smoothing in p[3].
    double oldAbs = seg->p[0], oldSmooth = seg->p[1];
    free(fd->fileName);
    free(fd->meshMaterial);
    free(fd);
    seg->file = nullptr;
    memset(seg->p, 0, sizeof(seg->p));
    seg->kind = ROAD_SEG_POINTLIST;
    seg->p[0] = dir[0];
    seg->p[1] = dir[1];
    seg->p[2] = oldAbs != 0.0 ? 1.0 : 0.0;
    seg->p[3] = oldSmooth;
    // The line is only marked here; its pieces change when it is next updated.
    roadObjIdSetUpdate(road, line->id, 0);
    return 0;
}

// Converts the File segments of all links. A segment that is refused does not stop the loop, and
// walking the chain stays valid because conversion changes segments in place.
int RoadConvertAllSegFile2SegPointList(tRoad *road)
{
    if (!road)
        return -1;
    for (int i = 0; i < road->linkCapacity; ++i) {
        tLink *link = roadlib::linkAt(road, i);
        if (!link || !link->refLine)
            continue;
        for (tRefLineSeg *seg = link->refLine->firstSeg; seg; seg = seg->next)
            if (seg->kind == ROAD_SEG_FILE)
                RoadConvertFileSegment(road, seg->id);
    }
    return 0;
}

// Samples a spline whose coordinates are (s, t) on the line, maps each sample to the plane and
// builds a new spline through the results. Fewer than two spline points, a step that is not
// positive or a sample off the line gives null.
tRoadSpline2D *roadReflineSpline2GlobalSpline(const tRefLine *line, const tRoadSpline2D *spline, double step,
                                              double offset)
{
    if (!line || !spline || spline->n < 2 || step <= 0.0)
        return nullptr;
    std::vector<double> samples;
    samples.reserve(static_cast<size_t>(spline->n) * 10);
    for (int i = 0; i + 1 < spline->n; ++i) {
        double from = spline->s[i], delta = spline->s[i + 1] - from;
        // Short intervals get five samples, so that a bend within them is not lost; longer ones
        // get about one per step. With step 1, an interval of 3 gives 5 samples and one of 12.5
        // gives 12.
        int k = 5.0 * step > delta ? 5 : static_cast<int>(delta / step);
        if (k < 1)
            k = 1;
        bool lastInterval = i + 2 == spline->n;
        // The end of an interval is left to the next one, so inner points do not appear twice.
        // Only the last interval adds its own end point.
        for (int j = 0; j < k + (lastInterval ? 1 : 0); ++j) {
            double e = from + j * delta / k;
            double st[2], d[2];
            if (Spline2DCalc(spline, st, d, e) < 0)
                return nullptr;
            normalise2(d);
            // The offset is applied in (s, t) coordinates, to the left of the spline's own
            // direction, and before the mapping. The direction must have unit length for it to be
            // a true distance.
            double moved[2] = {st[0] - d[1] * offset, st[1] + d[0] * offset};
            double xy[2], dir[2];
            if (roadRefLineST2XY(nullptr, line, moved, xy, dir, 0) < 0)
                return nullptr;
            samples.push_back(xy[0]);
            samples.push_back(xy[1]);
        }
    }
    return Spline2DNew(static_cast<int>(samples.size() / 2), reinterpret_cast<const Pt *>(samples.data()), 0, 1,
                       nullptr, nullptr, nullptr);
}

} // extern "C"
