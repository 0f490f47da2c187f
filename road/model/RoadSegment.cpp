// RoadSegment.cpp - segments of reference lines: validation of each kind (straights, arcs,
// clothoids, point lists, external files, connect placeholders), adding into the chain, copying
// the public record in and out, and deletion.
#include "RoadInternal.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Tolerance shared by the tests for the end-connect mark, equal radii, a zero direction vector,
// tiny file values and empty connect pieces.
constexpr double eps = 1e-9;
// Up to this bound R*R in the clothoid formulas stays finite. validateSegment replaces a larger
// radius by 1e150, whose square, 1e300, still fits in a double.
constexpr double radiusBound = 1.3407807929942596e154; // square root of the largest double
constexpr double pi = 3.14159265358979323846;

// Tells the automatic end connect piece from an ordinary connect segment by the mark in p[5].
// Accepts null, so the lastSeg of an empty line can be passed directly.
bool isEndConnect(const tRefLineSeg *seg)
{
    return seg && seg->kind == ROAD_SEG_CONNECT && std::fabs(seg->p[5] - -99999.0) < eps;
}

// Goes from the segment's object entry to its parent's data. The result is null when the id is
// unknown or the parent is not a reference line.
tRefLine *lineOfSegment(const tRoad *road, int segId)
{
    tRoadObj *obj = roadGetObjEntry(road, segId);
    if (!obj || !obj->parent || obj->parent->type != ROAD_OBJ_REFLINE)
        return nullptr;
    return static_cast<tRefLine *>(obj->parent->data);
}

// The attribute lets the compiler check the arguments against the format, as it does for printf.
// Text beyond 255 characters is cut off.
std::string formatPrefix(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string formatPrefix(const char *fmt, ...)
{
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    return buf;
}

} // namespace

constexpr double maxTurnAngle = 3600.0; // degrees, ten full circles

// Messages of a refused segment are recorded with -14.
bool roadlib::validateSegment(tRoad *road, tRoadSegment *seg, const char *P, bool linkLine)
{
    // p points into the caller's record, so corrections and derived values written here stay
    // there. roadAddSegment and RoadSetSegment rely on this, as they copy the record into the line
    // after this check.
    double *p = seg->param;
    switch (seg->kind) {
    case ROAD_SEG_STRAIGHT:
        if (p[0] <= 0.0) {
            roadErrMsg(road, -14, "%s invalid length '%g'", P, p[0]);
            return false;
        }
        return true;
    case ROAD_SEG_TURNLEFT:
    case ROAD_SEG_TURNRIGHT: {
        // A bad radius is remembered instead of returned at once, so that one call reports a bad
        // radius and a bad angle together.
        bool bad = false;
        if (p[0] <= 0.0) {
            roadErrMsg(road, -14, "%s invalid radius '%g'", P, p[0]);
            bad = true;
        }
        // Written as a negated comparison so that a NaN angle is refused too; p[1] <= 0.0 would
        // let it through.
        if (!(p[1] > 0.0)) {
            roadErrMsg(road, -14, "%s invalid angle '%g'", P, p[1]);
            return false;
        }
        // A turn is laid out in pieces of a few degrees each: its angle is bounded like a size.
        if (p[1] > maxTurnAngle) {
            roadErrMsg(road, -14, "%s invalid angle '%g', valid range ]0..%g]", P, p[1], maxTurnAngle);
            return false;
        }
        return !bad;
    }
    case ROAD_SEG_CLOTHLEFT:
    case ROAD_SEG_CLOTHRIGHT: {
        // As with turns, radius faults are collected first so that the angle and the equal-radii
        // check can still add their messages.
        bool badRadius = false;
        if (p[0] <= 0.0) {
            roadErrMsg(road, -14, "%s invalid start radius '%.16g', valid range [0..%.16g]", P, p[0], radiusBound);
            badRadius = true;
        }
        if (p[1] <= 0.0) {
            roadErrMsg(road, -14, "%s invalid end radius '%.16g', valid range [0..%.16g]", P, p[1], radiusBound);
            badRadius = true;
        }
        // A radius that is too large gives a warning and a replacement, not a refusal. When both
        // radii exceed the bound, both become 1e150 and the segment is then refused for having
        // equal radii.
        if (p[0] > radiusBound) {
            roadMsg(road, 0, "%s invalid start radius '%.16g', changed to %.16g", P, p[0], 1e150);
            p[0] = 1e150;
        }
        if (p[1] > radiusBound) {
            roadMsg(road, 0, "%s invalid end radius '%.16g', changed to %.16g", P, p[1], 1e150);
            p[1] = 1e150;
        }
        double R1 = p[0], R2 = p[1];
        // Equal radii are reported here as well, because this branch returns before the check
        // below is reached.
        if (p[2] <= 0.0) {
            roadErrMsg(road, -14, "%s invalid angle '%g'", P, p[2]);
            if (std::fabs(R1 - R2) <= eps)
                roadErrMsg(road, -14, "%s same start and end radius is not allowed", P);
            return false;
        }
        // Equal radii would make the divisor of k below zero, and a curve of constant radius is an
        // arc, not a clothoid.
        if (std::fabs(R1 - R2) <= eps) {
            roadErrMsg(road, -14, "%s same start and end radius is not allowed", P);
            return false;
        }
        if (badRadius)
            return false;
        // Uses the clothoid law A*A = R*L, where the turned angle is the difference of L/(2R) at
        // both ends. For radii 200 and 100 and 30 degrees, k = 1.0472/30000 = 3.49e-5, A = 118.2,
        // L1 = 69.8 and L2 = 139.6. L1 and L2 are distances from the point of zero curvature, so
        // the piece itself is 69.8 long.
        double k = 2.0 * std::fabs(p[2] * pi / 180.0) / std::fabs(R1 * R1 - R2 * R2);
        double A = std::sqrt(k) * R1 * R2;
        double L1 = k * R1 * R2 * R2, L2 = k * R1 * R1 * R2;
        // L/A equals A/R, so the longer distance belongs to the smaller radius and this is the
        // same limit as R/A >= 1/7 in the message. It keeps the total turn below 24.5 radians,
        // about 1404 degrees.
        if (std::fmax(L1, L2) / A > 7.0) {
            roadErrMsg(road, -14, "%s invalid clothoide definition R/A=%g must be greater then %g", P,
                       std::fmin(R1, R2) / A, 1.0 / 7.0);
            return false;
        }
        // The derived values go into param[3] to param[5], from where cpRoadSeg2Seg takes them
        // along with the radii and the angle.
        p[3] = A;
        p[4] = L1;
        p[5] = L2;
        return true;
    }
    case ROAD_SEG_POINTLIST: {
        // A zero end direction does not return yet, so a missing point count is reported in the
        // same call.
        bool zeroDir = std::fabs(p[0]) < eps && std::fabs(p[1]) < eps;
        if (zeroDir)
            roadErrMsg(road, -14, "%s invalid end direction vector %g %g", P, p[0], p[1]);
        if (seg->pointCount <= 0) {
            roadErrMsg(road, -14, "%s invalid number of points", P);
            return false;
        }
        return !zeroDir;
    }
    case ROAD_SEG_FILE: {
        bool bad = false;
        if (!linkLine) {
            roadErrMsg(road, -14, "%s file segments can only be used to build up link reference lines", P);
            bad = true;
        }
        if (!seg->fileName || seg->fileName[0] == '\0') {
            roadErrMsg(road, -14, "%s no file defined", P);
            return false;
        }
        if (seg->interpolation < 0 || seg->interpolation > 3) {
            roadErrMsg(road, -14, "%s invalid interpolation type '%d'", P, seg->interpolation);
            bad = true;
        }
        // Runs even when an earlier check has failed, so a file that cannot be added is reported
        // together with the other faults.
        int idx = roadAddExtFile(road, seg->fileName, 0);
        if (idx < 0) {
            roadErrMsg(road, -14, "%s failed to read external file '%s' (%d)", P, seg->fileName, idx);
            return false;
        }
        if (bad)
            return false;
        // A scale left at zero means no scaling. For the first two a negative value is replaced by
        // 1 as well, while a negative fileScale3 is kept.
        if (seg->fileScaleXY <= 0.0)
            seg->fileScaleXY = 1.0;
        if (seg->fileScale2 <= 0.0)
            seg->fileScale2 = 1.0;
        if (seg->fileScale3 == 0.0)
            seg->fileScale3 = 1.0;
        // Negative and tiny values become exactly 0. fileValue5 is not part of this and keeps
        // whatever the caller gave.
        for (double *v : {&seg->fileValue1, &seg->fileValue2, &seg->fileValue3, &seg->fileValue4})
            if (*v <= eps)
                *v = 0.0;
        return true;
    }
    // Kinds without a case, among them polynomials and connect placeholders, pass unchecked.
    default: return true;
    }
}

namespace {

// before must be a segment of this line. lastSeg needs no change, because something always follows
// the inserted segment.
void linkBefore(tRefLine *line, tRefLineSeg *seg, tRefLineSeg *before)
{
    seg->next = before;
    seg->prev = before->prev;
    if (before->prev)
        before->prev->next = seg;
    else
        line->firstSeg = seg;
    before->prev = seg;
}

// On an empty line the segment becomes both first and last.
void append(tRefLine *line, tRefLineSeg *seg)
{
    seg->prev = line->lastSeg;
    seg->next = nullptr;
    if (line->lastSeg)
        line->lastSeg->next = seg;
    else
        line->firstSeg = seg;
    line->lastSeg = seg;
}

// Repairs the neighbours or, at either end, the line's own pointers. The segment is not freed, and
// its table slot and the segment count are left to roadDeleteSegment.
void unchain(tRefLine *line, tRefLineSeg *seg)
{
    if (seg->prev)
        seg->prev->next = seg->next;
    else
        line->firstSeg = seg->next;
    if (seg->next)
        seg->next->prev = seg->prev;
    else
        line->lastSeg = seg->prev;
    seg->prev = seg->next = nullptr;
}

// The mesh bump a File segment made goes with the segment's file.
void dropMeshBump(tRoad *road, tSegFileData *fd)
{
    // The type is checked first because the stored id may no longer name a mesh bump. Afterwards
    // -1 marks that there is none, so a second call does nothing.
    if (fd && fd->meshBumpId >= 0 && RoadGetObjectType(road, fd->meshBumpId) == ROAD_OBJ_BUMP_MESH)
        RoadDeleteBump(road, fd->meshBumpId);
    if (fd)
        fd->meshBumpId = -1;
}

// Takes the address of the owner's pointer so that it can be reset to null. The mesh bump is not
// removed here; dropMeshBump has to run first, while its id can still be read.
void freeFileData(tSegFileData **fd)
{
    if (!*fd)
        return;
    free((*fd)->fileName);
    free((*fd)->meshMaterial);
    free(*fd);
    *fd = nullptr;
}

// These are messages of kind 2, which roadMsg discards before formatting, so they take no room in
// the message lists.
void notesOfFileSeg(tRoad *road, const tRefLineSeg *seg)
{
    static const char *labels[8] = {"(isAbs)", "(smoothXY)", "(smoothZ)", "(smoothQ)", "", "(zScale)", "", ""};
    roadMsg(road, 2, "set file seg: ");
    for (int i = 0; i < 8; ++i)
        roadMsg(road, 2, "  p[%d] %g %s", i, seg->p[i], labels[i]);
    const tSegFileData *fd = seg->file;
    if (!fd)
        return;
    roadMsg(road, 2, "fname %s", fd->fileName ? fd->fileName : "");
    roadMsg(road, 2, "use elev %d", fd->useElevation);
    roadMsg(road, 2, "use slope %d", fd->useSlope);
    roadMsg(road, 2, "use camber %d", fd->useCamber);
}

} // namespace

extern "C" {

// Fills a line's own record from the public one, for new segments and changed ones alike. The
// parameters are cleared first and only those the kind uses are copied, so nothing of a former
// kind stays behind. A return of -4 can leave seg partly filled.
int cpRoadSeg2Seg(tRoad *road, const tRoadSegment *src, tRefLineSeg *seg)
{
    if (!src || !seg)
        return -1;
    memset(seg->p, 0, sizeof(seg->p));
    if (src->kind < 0 || src->kind > ROAD_SEG_CONNECT)
        return -1;
    seg->p[0] = src->param[0];
    switch (src->kind) {
    case ROAD_SEG_TURNLEFT:
    case ROAD_SEG_TURNRIGHT: seg->p[1] = src->param[1]; break;
    case ROAD_SEG_CLOTHLEFT:
    case ROAD_SEG_CLOTHRIGHT:
        for (int i = 1; i <= 5; ++i)
            seg->p[i] = src->param[i];
        break;
    case ROAD_SEG_POLYNOM:
        for (int i = 1; i <= 3; ++i)
            seg->p[i] = src->param[i];
        break;
    case ROAD_SEG_POINTLIST:
    case ROAD_SEG_FILE: memcpy(seg->p, src->param, sizeof(seg->p)); break;
    case ROAD_SEG_CONNECT:
        // The mark of the automatic end connect segment must survive the copy.
        seg->p[5] = src->param[5];
        break;
    default: break;
    }
    seg->kind = src->kind;

    // A negative count is treated as no points. Surplus points are removed from the back, so the
    // indexes of the remaining ones do not shift.
    int n = src->pointCount > 0 ? src->pointCount : 0;
    while (seg->points.count > n)
        roadListDeleteElement(road, &seg->points, seg->points.count - 1);
    // The caller's separate array takes precedence; the points stored inside the record are used
    // when it is null.
    const double(*pts)[2] = src->points ? src->points : src->inlinePoints;
    for (int i = 0; i < n; ++i) {
        tNode2DDef def;
        memset(&def, 0, sizeof(def));
        def.h.id = -1;
        def.x = pts[i][0];
        def.y = pts[i][1];
        if (roadListAddElement(road, &seg->points, &def, -1, static_cast<double>(i)) < 0)
            return -4;
    }

    if (src->kind == ROAD_SEG_FILE && src->fileName) {
        tSegFileData *fd = seg->file;
        if (!fd) {
            fd = static_cast<tSegFileData *>(roadMemCalloc(1, sizeof(tSegFileData)));
            if (!fd)
                return -4;
            // After the zeroed allocation both ids would read 0, which counts as a valid id, so
            // they are set to -1 for none.
            fd->meshBumpId = -1;
            fd->extIdx = -1;
            seg->file = fd;
        }
        // An unchanged name keeps the loaded file and its mesh bump. The comparison also protects
        // a caller that passes back the shared name from RoadGetSegment, since that string is then
        // not freed before it is copied.
        if (!fd->fileName || strcmp(fd->fileName, src->fileName) != 0) {
            free(fd->fileName);
            fd->fileName = nullptr;
            // The mesh bump of the old file goes; the new file is loaded by the next update.
            dropMeshBump(road, fd);
            fd->ext = nullptr;
            fd->extIdx = -1;
            fd->fileName = roadStrDup(src->fileName);
        }
        fd->interpolation = src->interpolation;
        if (src->meshMaterial) {
            // Copied before the old string is freed, because src->meshMaterial may be that very
            // string, handed out by RoadGetSegment in shared mode. A null material keeps the old
            // one and its texture sizes.
            char *copy = roadStrDup(src->meshMaterial);
            free(fd->meshMaterial);
            fd->meshMaterial = copy;
            fd->meshTexU = src->meshTexU;
            fd->meshTexV = src->meshTexV;
        }
        fd->fileValue1 = src->fileValue1;
        fd->fileValue2 = src->fileValue2;
        fd->fileValue3 = src->fileValue3;
        fd->fileValue4 = src->fileValue4;
        fd->fileValue5 = src->fileValue5;
        fd->fileScaleXY = src->fileScaleXY;
        fd->fileScale2 = src->fileScale2;
        fd->fileScale3 = src->fileScale3;
        fd->useMesh = src->useMesh;
        fd->useElevation = src->useElevation;
        fd->useSlope = src->useSlope;
        fd->useCamber = src->useCamber;
        fd->reversed = src->reversed;
    } else if (src->kind != ROAD_SEG_FILE) {
        // A segment that is no longer a File segment gives up its file data. The bump goes first,
        // as its id is stored in the data freed next.
        dropMeshBump(road, seg->file);
        freeFileData(&seg->file);
    }
    return 0;
}

// Checks everything, settles the position relative to an automatic end connect piece, then creates
// the object and chains it. Returns the segment's id or -1; where an existing end connect piece
// serves the request, its id is returned and nothing is added.
int roadAddSegment(tRoad *road, int lineId, tRoadSegment *seg, int beforeId, int wantedId)
{
    if (roadCheckObjId(road, "adding segment", lineId, ROAD_OBJ_REFLINE) < 0 || roadUnfinished(road))
        return -1;
    if (!seg || seg->kind < 0 || seg->kind > ROAD_SEG_CONNECT)
        return -1;
    auto *line = static_cast<tRefLine *>(roadGetObject(road, lineId, nullptr));
    std::string prefix =
        formatPrefix("adding segment of type '%s' to reference line %d:", RoadSegType2Str(seg->kind), lineId);
    if (!roadlib::validateSegment(road, seg, prefix.c_str(), line->link != nullptr))
        return -1;

    if (line->nSegs >= ROAD_MAX_SEGMENTS) {
        roadErrMsg(road, -14, "adding segment to reference line %d: more than %d segments on one line", lineId,
                   ROAD_MAX_SEGMENTS);
        return -1;
    }
    tRefLineSeg *last = line->lastSeg;
    bool newIsEndConnect = seg->kind == ROAD_SEG_CONNECT && std::fabs(seg->param[5] - -99999.0) < eps;
    // An automatic end connect piece has to stay last, so the cases below decide whether it is
    // reused, removed or has the new segment placed in front of it.
    if (line->nSegs > 1 && isEndConnect(last)) {
        if (newIsEndConnect) {
            roadMsg(road, 2, "   connect seg already defined");
            roadObjIdSetUpdate(road, lineId, 1);
            return last->id;
        }
        // A connect segment added at the end takes over the automatic piece instead of standing
        // beside it.
        if (seg->kind == ROAD_SEG_CONNECT && beforeId == -1) {
            last->p[0] = 0.0;
            roadObjIdSetUpdate(road, lineId, 1);
            return last->id;
        }
        if (seg->kind == ROAD_SEG_CONNECT) {
            roadMsg(road, 2, "delete termination seg %d of refline %d", last->id, lineId);
            // Compared while last still exists, since the deletion below frees it. A request to
            // insert before the removed piece turns into an append.
            if (beforeId == last->id)
                beforeId = -1;
            // Only the automatic piece goes; the link's own segments stay.
            roadDeleteSegment(road, last->id);
        } else if (beforeId == -1) {
            // For example, with straight 10 followed by end connect 11, an arc added without a
            // position goes before 11, giving 10, arc, 11.
            beforeId = last->id;
        }
    }
    tRefLineSeg *before = nullptr;
    if (beforeId != -1) {
        // Looked up only now, because the cases above may have changed beforeId. The segment must
        // belong to this same line, or the chains of two lines would be mixed.
        tRoadObj *bObj = roadGetObjEntry(road, beforeId);
        if (!bObj || bObj->type != ROAD_OBJ_SEGMENT || bObj->parent != roadGetObjEntry(road, lineId))
            return roadErrMsg(road, -14, "adding segment (%d): invalid segment '%d' to insert before", lineId,
                              beforeId),
                   -1;
        before = static_cast<tRefLineSeg *>(bObj->data);
    }

    auto *rec = static_cast<tRefLineSeg *>(roadMemCalloc(1, sizeof(tRefLineSeg)));
    if (!rec) {
        roadErrMsg(road, -4, "adding segment (%d): memory allocation failed", lineId);
        return -1;
    }
    // Room in the table is secured before the object exists, so a failure here has nothing to undo
    // but rec.
    if (!roadlib::segTableRoom(line)) {
        free(rec);
        roadErrMsg(road, -4, "adding segment (%d): memory allocation failed", lineId);
        return -1;
    }
    // Works on the caller's record, so signs are dropped there too. The comparison relies on the
    // order of the segment kind constants.
    if (seg->kind <= ROAD_SEG_CLOTHRIGHT)
        for (double &v : seg->param)
            v = std::fabs(v);
    int id = roadAddObject(road, lineId, ROAD_OBJ_SEGMENT, rec, wantedId);
    if (id < 0) {
        free(rec);
        roadErrMsg(road, -7, "adding segment (%d): creating object failed", lineId);
        return -1;
    }
    rec->id = id;
    // The list must be set up before cpRoadSeg2Seg, which reads its count and adds to it. A parent
    // of -1 stands for points that are not objects of their own.
    roadListInit(&rec->points, ROAD_LIST_POINTDEF, seg->kind == ROAD_SEG_POINTLIST ? id : -1, 0);
    // At this point rec is in neither the chain nor the table, so undoing the addition does not
    // touch the line.
    if (cpRoadSeg2Seg(road, seg, rec) < 0) {
        freeFileData(&rec->file);
        roadListDeleteElementList(road, &rec->points);
        roadDeleteObject(road, id);
        free(rec);
        roadErrMsg(road, -4, "adding segment (%d): memory allocation failed", lineId);
        return -1;
    }
    roadlib::segTableTake(line, rec);

    bool becameFirst = false;
    if (newIsEndConnect || !line->firstSeg) {
        becameFirst = !line->firstSeg;
        append(line, rec);
    } else if (before) {
        // Compared before linkBefore, which moves firstSeg to the new segment.
        becameFirst = before == line->firstSeg;
        linkBefore(line, rec, before);
    } else {
        append(line, rec);
    }

    tLink *link = line->link;
    // A link without lane sections gets one at position 0 along with its segment. While a road is
    // being read this is skipped.
    if (link && link->nLS <= 0 && !(road->state & ROAD_STATE_READING)) {
        tRoadLaneSection lsRec = {0.0};
        if (RoadAddLaneSection(road, link->id, &lsRec) < 0) {
            roadErrMsg(road, -14, "adding segment (%d): failed to add lanesection", lineId);
            return -1;
        }
    }
    // A segment placed ahead of the former first one affects the line's start node. The adjustment
    // is skipped when the link's start sits on a junction arm, that is when juncIdx and armSlot
    // are both 0 or more.
    if (line->nSegs > 1 && becameFirst && (!link || link->node0.juncIdx < 0 || link->node0.armSlot < 0))
        adjustRefLineNode0(road, line, 1);
    roadObjIdSetUpdate(road, id, 1);
    return id;
}

// Accepts the id of a link or of a reference line; for a link the segment goes to its reference
// line. The new object gets no requested id.
int RoadAddSegment(tRoad *road, int id, tRoadSegment *seg, int beforeId)
{
    if (roadCheckObjId(road, "adding segment", id, -1) < 0)
        return -1;
    int type = -1;
    void *data = roadGetObject(road, id, &type);
    int lineId = id;
    if (type == ROAD_OBJ_LINK) {
        auto *link = static_cast<tLink *>(data);
        if (!link->refLine)
            return -1;
        lineId = link->refLine->id;
    } else if (type != ROAD_OBJ_REFLINE) {
        roadErrMsg(road, -14, "adding segment (%d): invalid object type", id);
        return -1;
    }
    return roadAddSegment(road, lineId, seg, beforeId, -1);
}

int RoadSetSegment(tRoad *road, int id, tRoadSegment *seg)
{
    int rv = roadCheckObjId(road, "setting segment", id, ROAD_OBJ_SEGMENT);
    if (rv < 0)
        return rv;
    if (!seg || seg->kind < 0 || seg->kind > ROAD_SEG_CONNECT)
        return -14;
    tRefLine *line = lineOfSegment(road, id);
    auto *rec = static_cast<tRefLineSeg *>(roadGetObject(road, id, nullptr));
    std::string prefix = formatPrefix("setting segment %d of type '%s':", id, RoadSegType2Str(seg->kind));
    // Validation comes before any change, so a refused record leaves the stored segment as it was.
    if (!roadlib::validateSegment(road, seg, prefix.c_str(), line && line->link))
        return -14;
    // A point list's points are objects under the segment; others are plain definitions.
    if (rec->points.parentId != (seg->kind == ROAD_SEG_POINTLIST ? id : -1)) {
        // The old points are removed while the list still has the parent they were made under;
        // cpRoadSeg2Seg then fills the list again from seg.
        roadListDeleteElementList(road, &rec->points);
        rec->points.parentId = seg->kind == ROAD_SEG_POINTLIST ? id : -1;
    }
    // roadErrMsg passes the code back, so the result is -4, or -8 when the error list is already
    // full; it is negative either way.
    if (cpRoadSeg2Seg(road, seg, rec) < 0)
        return roadErrMsg(road, -4, "setting segment %d: memory allocation failed", id);
    if (rec->kind == ROAD_SEG_FILE)
        notesOfFileSeg(road, rec);
    if (line && line->link)
        roadRouteDeleteInvalidRoutes(road, line->link, nullptr, 8);
    roadObjIdSetUpdate(road, id, 0);
    return 0;
}

int RoadGetSegment(tRoad *road, int id, tRoadSegment *out)
{
    int rv = roadCheckObjId(road, "getting segment", id, ROAD_OBJ_SEGMENT);
    if (rv < 0)
        return rv;
    if (roadUnfinished(road) || !out)
        return -1;
    auto *rec = static_cast<tRefLineSeg *>(roadGetObject(road, id, nullptr));
    // Pointers left in out by an earlier call are overwritten, not freed.
    memset(out, 0, sizeof(*out));
    out->kind = rec->kind;
    memcpy(out->param, rec->p, sizeof(out->param));
    if (rec->kind == ROAD_SEG_FILE && rec->file) {
        const tSegFileData *fd = rec->file;
        // In shared mode the strings are the segment's own and must not be freed or kept beyond
        // its life; otherwise the caller receives copies. The point array below is a new
        // allocation in both modes.
        bool shared = roadSharedText(road) != 0;
        out->fileName = shared ? fd->fileName : roadStrDup(fd->fileName);
        out->meshMaterial = shared ? fd->meshMaterial : roadStrDup(fd->meshMaterial);
        out->meshTexU = fd->meshTexU;
        out->meshTexV = fd->meshTexV;
        out->fileValue1 = fd->fileValue1;
        out->fileValue2 = fd->fileValue2;
        out->fileValue3 = fd->fileValue3;
        out->fileValue4 = fd->fileValue4;
        out->fileValue5 = fd->fileValue5;
        out->fileScaleXY = fd->fileScaleXY;
        out->fileScale2 = fd->fileScale2;
        out->fileScale3 = fd->fileScale3;
        out->useMesh = fd->useMesh;
        out->useElevation = fd->useElevation;
        out->useSlope = fd->useSlope;
        out->useCamber = fd->useCamber;
        out->interpolation = fd->interpolation;
        out->reversed = fd->reversed;
        out->fileKindOut = fd->fileKind;
        out->profileFlagsOut = fd->profileFlags;
    }
    int n = rec->points.count;
    if (n > 0) {
        auto *pts = static_cast<double(*)[2]>(roadMemCalloc(n, sizeof(double[2])));
        if (!pts)
            return -4;
        for (int i = 0; i < n; ++i) {
            auto *def = reinterpret_cast<tNode2DDef *>(rec->points.elems[i]);
            pts[i][0] = def->x;
            pts[i][1] = def->y;
        }
        out->points = pts;
        out->pointCount = n;
    }
    return 0;
}

// Removes just this segment, even when the line is left empty by it. The rule that a link goes
// with its last real segment is kept by RoadDeleteSegment, not here.
int roadDeleteSegment(tRoad *road, int id)
{
    int rv = roadCheckObjId(road, "deleting segment", id, ROAD_OBJ_SEGMENT);
    if (rv < 0)
        return rv;
    tRefLine *line = lineOfSegment(road, id);
    auto *seg = static_cast<tRefLineSeg *>(roadGetObject(road, id, nullptr));
    // Disconnecting a link from a junction arm comes with the junction records.
    if (line->nSegs == 1 && line->firstSeg == seg) {
        line->firstSeg = line->lastSeg = nullptr;
    } else if (seg == line->lastSeg) {
        unchain(line, seg);
    } else if (seg == line->firstSeg) {
        // The start node is adjusted while seg is still first in the chain, so this must come
        // before unchain.
        adjustRefLineNode0(road, line, 0);
        unchain(line, seg);
    } else {
        unchain(line, seg);
    }
    roadlib::segTableRelease(line, seg);
    --line->nSegs;
    // Must precede roadFreeSegment, as it reads the bump id from the segment's file data.
    dropMeshBump(road, seg->file);
    roadFreeSegment(road, seg);
    roadObjIdSetUpdate(road, line->id, 0);
    if (line->link)
        roadRouteDeleteInvalidRoutes(road, line->link, nullptr, 8);
    return 0;
}

void RoadDeleteSegment(tRoad *road, int id)
{
    if (roadCheckObjId(road, "deleting segment", id, ROAD_OBJ_SEGMENT) < 0)
        return;
    tRefLine *line = lineOfSegment(road, id);
    auto *seg = static_cast<tRefLineSeg *>(roadGetObject(road, id, nullptr));
    // The line loses its last real segment when only this one, or this one beside an empty
    // connect placeholder, is left; deleting the empty placeholder itself keeps the line.
    bool emptyConnect = seg->kind == ROAD_SEG_CONNECT && seg->len < eps;
    bool lastReal = line->nSegs == 1;
    // With a straight and an empty connect left, deleting the straight removes the whole link,
    // while deleting the connect removes just that piece.
    if (line->nSegs == 2 && !emptyConnect) {
        tRefLineSeg *other = line->firstSeg == seg ? line->lastSeg : line->firstSeg;
        lastReal = other && other->kind == ROAD_SEG_CONNECT && other->len < eps;
    }
    // A reference line without a link is not deleted with its last segment; it goes on to the
    // plain deletion below and stays as an empty line.
    if (lastReal && line->link) {
        RoadDeleteLink(road, line->link->id);
        return;
    }
    // A link end that a connect segment led onto its junction arm is let go with that segment.
    // (The update's own removal of an end connect piece no longer needed keeps the end attached.)
    tLink *link = line->link;
    // A point list with a non-zero p[7] counts as a connecting piece too.
    bool connecting = isEndConnect(seg) || (seg->kind == ROAD_SEG_POINTLIST && std::fabs(seg->p[7]) >= eps);
    if (link && connecting) {
        // The last segment stands for the link's end node and the first for its start node. One in
        // the middle gives null, so no arm is disconnected.
        const tLinkNode *node = seg == line->lastSeg ? &link->node1 : seg == line->firstSeg ? &link->node0 : nullptr;
        tJunc *junc = node ? roadlib::juncAt(road, node->juncIdx) : nullptr;
        if (junc && node->armSlot >= 0 && node->armSlot < junc->armCapacity && junc->arms[node->armSlot]) {
            RoadJunctionArmDisconnectLink(road, junc->arms[node->armSlot]->id);
            // Disconnecting may already have removed this segment, so the id is looked up again
            // before the deletion below.
            if (roadGetObjEntry(road, id) == nullptr)
                return;
        }
    }
    roadDeleteSegment(road, id);
}

} // extern "C"
