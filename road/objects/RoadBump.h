/* RoadBump.h - road bumps: local height and friction changes on reference lines (beams, cones,
 * friction stripes, height meshes, lateral profiles and waves), their parameter records, the
 * stored bump and kind records that placement, combs and evaluation read, and their operations. */
#pragma once

#include "RoadTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Shape codes: bit index in the shape mask of a bump comb. */
enum {
    ROAD_BUMP_SHAPE_BEAM = 0,
    ROAD_BUMP_SHAPE_CONE = 1,
    ROAD_BUMP_SHAPE_FRICTION = 2,
    ROAD_BUMP_SHAPE_MESH = 3,
    ROAD_BUMP_SHAPE_LATPROFILE = 4,
    ROAD_BUMP_SHAPE_LATPROFILE_RSL = 5, /* beyond the left road border */
    ROAD_BUMP_SHAPE_LATPROFILE_RSR = 6, /* beyond the right road border */
    ROAD_BUMP_SHAPE_WAVE = 7
};

/* --- Parameter records: filled by callers for add and set, by get for them ------------------- */
typedef struct tRoadBumpBeam {
    double s, t;
    int sRef, tRef;
    double angle; /* degrees */
    double height;
    double width; /* sign ignored; centred on the anchor */
    double rampUp, plateau, rampDown;
    double friction; /* not above 0: the road's */
    double texU, texV;
    char *material;
    char *options;
    int xyMode;
} tRoadBumpBeam;

typedef struct tRoadBumpCone {
    double s, t;
    int sRef, tRef;
    double angle;
    double height;
    double lenBase, lenTop; /* half-axes along the heading; the larger is the base */
    double widBase, widTop; /* half-axes across */
    double friction;
    double texU, texV;
    char *material;
    char *options;
    int xyMode;
} tRoadBumpCone;

typedef struct tRoadBumpFriction {
    double s0, s1, t;
    int s0Ref, s1Ref, tRef;
    double angle;
    double friction;
    double width; /* to the left of the heading */
    double texU, texV;
    char *material;
    char *options;
    int xyMode;
} tRoadBumpFriction;

typedef struct tRoadBumpMesh {
    double s, t;
    int sRef, tRef;
    double angle;
    int nU, nV;
    double *dU;     /* nU + 1 spacings along, in grid units */
    double *dV;     /* nV + 1 spacings across */
    double **z;     /* nU rows of nV heights */
    char *fileName; /* external file whose height grid is used instead */
    double leadInU, leadOutU, leadInV, leadOutV;
    int fileUse[4]; /* bump (bit 0; bit 1: not handed out), elevation, slope, camber */
    double zScale;
    double uScale, vScale; /* metres per grid unit */
    int interpolation;
    double friction;
    double texU, texV;
    char *material;
    char *options;
    int xyMode;
} tRoadBumpMesh;

typedef struct tRoadBumpLatProfile {
    double s0, s1, t;
    int s0Ref, s1Ref, tRef;
    int side;   /* 0 towards increasing t, 1 towards decreasing t */
    int mode;   /* 0 cubic spline, 1 linear, 2 steps */
    int n;      /* segments */
    double *z;  /* n heights at the outer end of each segment */
    double *dt; /* n segment widths */
    double rampIn, rampOut;
    int rampInType, rampOutType; /* 0 cubic, 1 linear, 2 none */
    double extra;
    double texU;
    char *material;
    char *options;
} tRoadBumpLatProfile;

typedef struct tRoadBumpWave {
    double s0, s1, t;
    int s0Ref, s1Ref, tRef;
    double angle;
    double amplitude;
    double width;
    double waveLength;
    double friction;
    double rampIn, rampOut;
    double rampRight, rampLeft;
    char *options;
} tRoadBumpWave;

/* --- Kind records: what a stored bump keeps, derived from its parameter record --------------- */
typedef struct tRoadBumpBeamData {
    double angle;      /* radians */
    double sinA, cosA; /* of the laid-out heading (placement) */
    double height;
    double halfWidth;
    double l1, l2, length; /* end of the rising ramp, end of the plateau, total length */
    double k1, k2;         /* rising and falling slope */
    double friction;
    tRoadMaterial material;
    float texScaleU, texScaleV; /* 1 / texture length, 0 for none */
    int xyMode;
} tRoadBumpBeamData;

typedef struct tRoadBumpConeData {
    double angle;
    double sinA, cosA;
    double height;
    double R1, R2; /* base half-axes along and across */
    double r1, r2; /* top half-axes */
    double friction;
    tRoadMaterial material;
    float texScaleU, texScaleV; /* 1 / texture length, 0 for none */
    int xyMode;
} tRoadBumpConeData;

typedef struct tRoadBumpFrictionData {
    double angle;
    double sinA, cosA;
    double friction;
    double length;
    double width;
    tRoadMaterial material;
    float texScaleU, texScaleV; /* 1 / texture length, 0 for none */
    int xyMode;
} tRoadBumpFrictionData;

typedef struct tRoadBumpMeshData {
    double angle;
    double sinA, cosA;
    double friction;
    double zScale;
    double uFac, vFac;   /* 1 / uScale, 1 / vScale */
    tRoadMeshGrid *grid; /* own (inline mesh) or the external file's */
    int ownGrid;
    char *fileName;
    tRoadExtFile *ext;
    int fileUse[4];
    double leadInU, leadOutU, leadInV, leadOutV;
    double shiftS, shiftT; /* origin shift of a file mesh (placement) */
    int shifted;           /* the shift was taken at a placement */
    int interpolation;
    tRoadMaterial material;
    float texScaleU, texScaleV; /* 1 / texture length, 0 for none */
    int xyMode;
} tRoadBumpMeshData;

typedef struct tRoadBumpLatProfileData {
    int nPoints; /* segments + 1 */
    int side;
    int mode;
    double *Z;         /* nPoints heights, Z[0] = 0 */
    double *T;         /* nPoints cumulative widths, T[0] = 0 */
    double (*coef)[4]; /* nPoints - 1 pieces in the local coordinate */
    double fadeIn[4], fadeOut[4];
    double rampIn, rampOut;
    int rampInType, rampOutType;
    double extra;
    tRoadMaterial material;
    float texScaleU, texScaleV; /* 1 / texture length, 0 for none */
} tRoadBumpLatProfileData;

typedef struct tRoadBumpWaveData {
    double angle;
    double sinA, cosA;
    double amplitude, halfAmplitude;
    double rampIn, rampOut, rampRight, rampLeft;
    double length;
    double halfWidth;
    double waveLength;
    double friction;
    double ks, kt;                   /* wave numbers along s and t */
    double kIn, kOut, kRight, kLeft; /* pi / fade, 0 without fade */
} tRoadBumpWaveData;

/* One bump, owned by its reference line's bump list and registered in the object table. The item
 * head holds the anchor position, the s extent, the valid flag, the ids and the lane id. */
typedef struct tRoadBump {
    tRoadItemHead h;
    double s, t;         /* placed anchor */
    double tMin, tMax;   /* t extent */
    double s0, s1, tDef; /* placement fields; a point bump keeps s in both ends */
    int s0Ref, s1Ref, tRef;
    int shape;     /* ROAD_BUMP_SHAPE_* */
    int objType;   /* 200 to 205 */
    int exclusive; /* one of its shape per comb tooth (road-side lateral profiles) */
    char *options;
    union {
        tRoadBumpBeamData beam;
        tRoadBumpConeData cone;
        tRoadBumpFrictionData friction;
        tRoadBumpMeshData mesh;
        tRoadBumpLatProfileData latProfile;
        tRoadBumpWaveData wave;
    } k;
} tRoadBump;

int RoadAddBump(tRoad *road, int objId, int type, const void *params);
int roadAddBump(tRoad *road, int objId, int type, const void *params, int wantedId);
int RoadGetBump(tRoad *road, int objId, void *params);
int RoadSetBump(tRoad *road, int objId, const void *params);
int RoadDeleteBump(tRoad *road, int objId);
int roadDeleteBump(tRoad *road, tRoadBump **bump);
void roadDeleteBumpList(tRoad *road, tRoadItemList *list);
int roadReverseBumpDef(tRoad *road, tRefLine *line);

/* Placement on the reference line (anchor, s and t extent, valid flag) and the comb. */
int roadUpdateBump(tRoad *road, tRoadObj *lineObj);
int calcBumpSTRange(tRoad *road, const tRefLine *line, const double corners[4][2], tRoadBump *bump, double sGuess);
tRoadCombTooth *roadCreateBumpComb(tRoad *road, int lineId, int shapeMask, int *count);

#ifdef __cplusplus
}
#endif
