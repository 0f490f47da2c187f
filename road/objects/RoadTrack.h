/* RoadTrack.h - line tracks: the course of road markings and barriers near a moving position as
 * chains of 3D points kept in rolling buffers, the per-cycle query that cuts out what a field of
 * view or an s-window sees, the single-object track functions and the lane limiter that turns
 * the tracks into polynomial line models in a sensor frame. */
#pragma once

#include "RoadTypes.h"
#include "RoadTrajectory.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ROAD_TRACK_MAX 25         /* tracks a handle keeps and a query returns */
#define ROAD_TRACK_JUNCREF_MAX 25 /* object-carrying reference lines looked at in a junction */
#define ROAD_TRACK_BUFPTS 404     /* points in a track's ring buffer */
#define ROAD_TRACK_OUTPTS 200     /* points of one returned track */
#define ROAD_TRACK_MAXPNT 10      /* field-of-view polygon vertices */

/* One reference line with a window on it. */
typedef struct tRoadTrackRef {
    double s;
    double sMin, sMax;
    int NodeIdx;   /* piece of the line where the position was found, -1 none */
    int Dir;       /* +1 towards larger s, -1 smaller, 0 not known */
    tRoadObj *Ref; /* the reference line's object; null: not in use */
} tRoadTrackRef;

typedef struct tRoadTrackPoint {
    double xyz[3]; /* Fr0 */
    double s, t;
    double u; /* spline parameter */
    int idx;  /* point-list index */
} tRoadTrackPoint;

typedef struct tRoadTrackCut {
    double xyz[3];
    int flag;
} tRoadTrackCut;

typedef struct tRoadTrackSlot {
    tRoadTrackPoint Pt[ROAD_TRACK_BUFPTS];
    tRoadTrackCut Entry, Exit;
    tRoadTrackRef RefRec;
    double sFirst, sLast; /* sFirst < 0: buffer not started */
    double uLen;
    int Side; /* -1 on Cur's line, 0 start side or junction, 1 end side */
    int PtLast;
    int PtDir;
    int First, Last;
    int Wrapped;
    int ObjId;
    int ObjIdx;
    int Kind; /* 1 marking, 2 barrier */
    int AttrInt;
    int LineType;
    float Width;
    float Param;
} tRoadTrackSlot;

typedef struct tRoadTrackEval {
    tRoadTrackRef Cur;
    tRoadTrackRef StartArm[ROAD_MAX_JARMS];
    tRoadTrackRef EndArm[ROAD_MAX_JARMS];
    tRoadTrackRef StartJuncRef[ROAD_TRACK_JUNCREF_MAX];
    tRoadTrackRef EndJuncRef[ROAD_TRACK_JUNCREF_MAX];
    double Step;
    double Range;
    tRoadTrackSlot Track[ROAD_TRACK_MAX];
    int Active[ROAD_TRACK_MAX];
    int nActive;
    tRoad *Road;
    int Kinds;                         /* bit 0 markings, bit 1 barriers */
    struct tRoadTracks *LimiterTracks; /* the lane limiter's track list, made by its first call */
} tRoadTrackEval;

/* Query input: a clockwise polygon (3 to 10 vertices), or with nPt 1 the pair
 * (offset back, offset ahead) along s in Pt[0]; Pos is the position the handle follows. */
typedef struct tRoadTrackIn {
    double Pt[ROAD_TRACK_MAXPNT][2];
    int nPt;
    double Pos[3];
} tRoadTrackIn;

typedef struct tRoadTrack {
    double Pt[ROAD_TRACK_OUTPTS][3];
    int nPt;
    int ObjId;
    float Width;
    float Param;  /* a marking's param1, a barrier's height */
    int LineType; /* 12 for barriers */
    int AttrInt;  /* a marking's ColorIdx, a barrier's auxInt4 */
    int Reserved;
} tRoadTrack;

/* A query writes nTracks and, of each of those tracks, its fields and its first nPt points;
 * the rest keeps what it held. */
typedef struct tRoadTracks {
    tRoadTrack Track[ROAD_TRACK_MAX];
    int nTracks;
} tRoadTracks;

/* Request and result of RoadEvalTrack. */
typedef struct tRoadTrackEvalReq {
    double s;
    double value; /* height hint */
    int objId;
    int trjIdx;
    int mode; /* 0 along the trajectory, 1 relative to the reference line */
} tRoadTrackEvalReq;

typedef struct tRoadTrackEvalRes {
    double xyz[3];
    double normal[3];
    double tangent[3];
    double lateral[3];
    double curvature;
} tRoadTrackEvalRes;

tRoadTrackEval *RoadNewTrackEval(tRoad *road, int reserved, int kinds, double step, double range);
void RoadDeleteTrackEval(tRoadTrackEval *eval);
int RoadGetTracks(tRoadTrackEval *eval, const tRoadTrackIn *in, tRoadTracks *out);
double roadEvalRM_T(tRoad *road, const tLink *link, int laneId, int latRef, double s, double offset);
int RoadGetTrackList(tRoad *road, int id, int relative, double *length, int *count, tRoadTrajectory **list);
int RoadEvalTrack(tRoad *road, const tRoadTrackEvalReq *req, tRoadTrackEvalRes *res);

/* ---------------------------------------------------------------------------------------------
 * Lane limiter
 * ------------------------------------------------------------------------------------------- */
typedef struct tRoadLaneLimiterIn {
    double Pt[ROAD_TRACK_MAXPNT][2];
    int nPt;
    double SlopeMax;
    double Pos[3];
    double Origin[3];
    double Rot[3][3]; /* sensor frame to Fr0, row by row */
} tRoadLaneLimiterIn;

typedef struct tRoadLaneLimiter {
    double c[5];
    double Piece1[4];
    double Piece2[4];
    double xStart, xSplit, xEnd;
    int nPieces;
} tRoadLaneLimiter;

typedef struct tRoadLaneLimiters {
    tRoadLaneLimiter Limiter[ROAD_TRACK_MAX];
    int nLimiters;
} tRoadLaneLimiters;

int RoadGetLaneLimiter(tRoadTrackEval *eval, const tRoadLaneLimiterIn *in, tRoadLaneLimiters *out);

#ifdef __cplusplus
}
#endif
