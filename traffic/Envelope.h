// Envelope.h — the outline of a body as plane faces: a cuboid from its dimensions or a prism over
// a contour read from a parameter file, in the body's own frame, and its copy in the global frame
// with the corners of every face, recomputed each cycle for the sensors.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;

typedef struct tEnvelopeFace {
    int Id;
    double P[3];         // m, reference point
    double E1[3];        // along the face, which extends Len from P
    double E2[3];        // across the face, which extends HalfExt to both sides of P
    double N[3];         // outward normal, E1 x E2
    double Len;          // m
    double HalfExt;      // m
    double Corner[4][3]; // m, global copy only
} tEnvelopeFace;

typedef struct tEnvelope {
    int Kind; // 0 cuboid, 1 contour
    int nFaces;
    double Radius;        // m, encloses the body around its frame origin
    tEnvelopeFace *Faces; // owned
} tEnvelope;

enum { Envelope_MaxContourFaces = 200 };

// The six faces of a box with its origin at the rear end, mid-width and mid-height. 0, or -1.
int Envelope_GetCuboid(double length, double width, double height, tEnvelope *env, const char *name);
// The contour "<prefix>Contour" (and "<prefix>Contour.Mirror"): 0 without one (env unchanged),
// 0 with Kind 1 and its extents in length and width, -1 after an error message.
int Envelope_GetContour(double height, struct tInfos *inf, tEnvelope *env, const char *name, const char *prefix,
                        double *length, double *width);
// The faces of env in the global frame: rot row-major (body to global), pos the body origin.
void Envelope_Calc(const tEnvelope *env, tEnvelopeFace *out, const double rot[9], const double pos[3]);
void Envelope_Free(tEnvelope *env);

#ifdef __cplusplus
}
#endif
