// Envelope.cpp — outlines of bodies as plane faces: the six faces of a box, the side faces of a
// prism over a contour (mirrored about the body's x axis or closed by itself), and their transform
// into the global frame with the corners the sensors test against.
#include "Envelope.h"

#include "Log.h"
#include "ParamGet.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Describes a body as plane faces in its own frame and turns them into global faces with corners.
// Envelope_GetCuboid or Envelope_GetContour fills env->Faces through allocFaces; Envelope_Calc
// then reads them, without changing them, and writes to an output array of the caller that needs
// room for nFaces entries. Kind picks the path: for 0 the first four faces are sides and the last
// two top and bottom, for 1 each face is a side. The order of the faces is part of the contract,
// because neighbouring sides share their corners. Envelope_Free releases the array.
void set3(double v[3], double x, double y, double z)
{
    v[0] = x;
    v[1] = y;
    v[2] = z;
}

void rotate(const double m[9], const double in[3], double out[3])
{
    for (int r = 0; r < 3; r++)
        out[r] = m[3 * r] * in[0] + m[3 * r + 1] * in[1] + m[3 * r + 2] * in[2];
}

// The old array is freed first, so env->Faces must be null or come from the heap. If the
// allocation fails, Faces is null and nFaces 0, which Envelope_Calc takes as nothing to do.
int allocFaces(tEnvelope *env, int n)
{
    free(env->Faces);
    env->Faces = static_cast<tEnvelopeFace *>(calloc((size_t)n, sizeof(tEnvelopeFace)));
    env->nFaces = env->Faces != nullptr ? n : 0;
    return env->Faces != nullptr ? 0 : -1;
}

} // namespace

extern "C" {

// Kind is not written here, so the box path of Envelope_Calc relies on env coming in with Kind 0.
int Envelope_GetCuboid(double L, double W, double H, tEnvelope *env, const char *name)
{
    if (allocFaces(env, 6) < 0) {
        LogErrF(EC_Init, "%s: failed to allocate memory for cuboid envelope", name);
        return -1;
    }
    struct Row {
        double P[3], E1[3], E2[3], N[3], Len, HalfExt;
    };
    // The first four rows walk round the footprint, each ending where the next begins: with L = 4
    // and W = 2 the points are (0,-1), (0,1), (4,1), (4,-1). Then come top and bottom. cuboidCalc
    // and copyTopBottom address the faces by these positions, so reordering rows breaks them.
    const Row rows[6] = {
        {{0, -W / 2, 0}, {0, 1, 0}, {0, 0, -1}, {-1, 0, 0}, W, H / 2},
        {{0, W / 2, 0}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}, L, H / 2},
        {{L, W / 2, 0}, {0, -1, 0}, {0, 0, -1}, {1, 0, 0}, W, H / 2},
        {{L, -W / 2, 0}, {-1, 0, 0}, {0, 0, -1}, {0, -1, 0}, L, H / 2},
        {{0, 0, H / 2}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, L, W / 2},
        {{0, 0, -H / 2}, {1, 0, 0}, {0, -1, 0}, {0, 0, -1}, L, W / 2},
    };
    for (int k = 0; k < 6; k++) {
        tEnvelopeFace &f = env->Faces[k];
        memcpy(f.P, rows[k].P, sizeof f.P);
        memcpy(f.E1, rows[k].E1, sizeof f.E1);
        memcpy(f.E2, rows[k].E2, sizeof f.E2);
        memcpy(f.N, rows[k].N, sizeof f.N);
        f.Len = rows[k].Len;
        f.HalfExt = rows[k].HalfExt;
    }
    return 0;
}

// length and width are written only on success. An error after allocFaces leaves the new faces in
// env, still to be released with Envelope_Free.
int Envelope_GetContour(double height, tInfos *inf, tEnvelope *env, const char *name, const char *prefix,
                        double *length, double *width)
{
    const std::string pre = prefix != nullptr ? prefix : "";
    const int mirror = iGetBoolOpt(inf, (pre + "Contour.Mirror").c_str(), 1);
    int n = 0;
    double *tab = iGetTableOpt2(inf, (pre + "Contour").c_str(), nullptr, 2, &n);
    if (tab == nullptr || n <= 0) {
        free(tab);
        return 0;
    }
    // Passes name as the first format argument, so each message has to start with its %s. It also
    // frees the table, which every error exit from here on needs.
    auto fail = [&](const char *fmt, auto... args) {
        LogErrF(EC_Init, fmt, name, args...);
        free(tab);
        return -1;
    };
    // The table comes column by column.
    auto X = [&](int i) { return tab[i]; };
    auto Y = [&](int i) { return tab[n + i]; };
    // A single point outlines nothing: there would be no face and no extent.
    if (n < 2)
        return fail("%s: contour needs at least two points");
    if (X(0) != 0 || Y(0) != 0)
        return fail("%s: First contour point must be x=0/y=0");
    int nFaces;
    if (mirror) {
        if (Y(n - 1) != 0)
            return fail("%s: Last contour point must be y=0 if mirroring is active");
        for (int i = 0; i < n; i++)
            if (Y(i) < 0)
                return fail("%s: y position of contour points must be positive if mirroring is active");
        // The first and last points lie on the axis and are not doubled: n + (n - 2) corners, and
        // as many faces. Four points give 6.
        nFaces = 2 * n - 2;
    } else {
        if (X(n - 1) != 0 || Y(n - 1) != 0)
            return fail("%s: Last contour point must be x=0/y=0 if mirroring is disactive");
        // The last point repeats the first, so it closes the outline without starting a face of
        // its own.
        nFaces = n - 1;
    }
    if (nFaces > Envelope_MaxContourFaces)
        return fail("%s: Maximum number of possible contour points (=%d) exceeded", (int)Envelope_MaxContourFaces);
    if (allocFaces(env, nFaces) < 0)
        return fail("%s: failed to allocate memory for contour envelope");
    int k = 0;
    // Without mirroring, k < nFaces drops the repeated closing point.
    for (int i = 0; i < n && k < nFaces; i++, k++)
        set3(env->Faces[k].P, X(i), Y(i), 0);
    // Goes back along the other side, leaving out both points on the axis. (0,0), (0,1), (4,1),
    // (4,0) are followed by (4,-1) and (0,-1).
    for (int i = n - 2; mirror && i >= 1; i--, k++)
        set3(env->Faces[k].P, X(i), -Y(i), 0);
    for (k = 0; k < nFaces; k++) {
        tEnvelopeFace &f = env->Faces[k];
        const tEnvelopeFace &next = env->Faces[(k + 1) % nFaces];
        const double d[2] = {next.P[0] - f.P[0], next.P[1] - f.P[1]};
        f.Len = std::hypot(d[0], d[1]);
        // Has to come before the divisions by Len. The modulo makes the check cover the last face
        // back to the first as well.
        if (f.Len == 0)
            return fail("%s: identical outline points detected");
        set3(f.E1, d[0] / f.Len, d[1] / f.Len, 0);
        set3(f.E2, 0, 0, -1);
        // This is E1 x E2 for an E2 pointing down, the left of the walking direction. It points
        // outward when the outline runs clockwise seen from above, as a mirrored one with its
        // positive y side first does.
        set3(f.N, -f.E1[1], f.E1[0], 0);
        f.HalfExt = height / 2;
    }
    for (k = 0; k < nFaces; k++) {
        const tEnvelopeFace &f = env->Faces[k], &next = env->Faces[(k + 1) % nFaces];
        // E1 are unit vectors, so the sum is the cosine of the turn; -0.99 is about 172 degrees,
        // an outline folding back on itself. A mirrored contour of just two points ends here, as
        // its two faces run in opposite directions. The loop is separate because it needs E1 of
        // the next face.
        if (f.E1[0] * next.E1[0] + f.E1[1] * next.E1[1] <= -0.99)
            return fail("%s: areas %d and %d lie on each other", k, (k + 1) % nFaces);
    }
    double xMin = env->Faces[0].P[0], xMax = xMin, yMin = env->Faces[0].P[1], yMax = yMin;
    for (k = 1; k < nFaces; k++) {
        xMin = std::fmin(xMin, env->Faces[k].P[0]);
        xMax = std::fmax(xMax, env->Faces[k].P[0]);
        yMin = std::fmin(yMin, env->Faces[k].P[1]);
        yMax = std::fmax(yMax, env->Faces[k].P[1]);
    }
    *length = xMax - xMin;
    *width = yMax - yMin;
    // Set only once all checks have passed; from then on Envelope_Calc gives the body side faces
    // only.
    env->Kind = 1;
    free(tab);
    return 0;
}

namespace {

// Top and bottom faces take their corners from the side faces.
void copyTopBottom(tEnvelopeFace *out)
{
    // Faces 0 and 2 together hold all eight corners, so they suffice. The numbering is that of the
    // sides: 0 and 1 lie on the E2 side, 2 and 3 opposite, with 1 and 2 at P and 0 and 3 at the
    // far end of E1. The side corners must already be there.
    memcpy(out[4].Corner[0], out[2].Corner[2], sizeof(double[3]));
    memcpy(out[4].Corner[1], out[0].Corner[3], sizeof(double[3]));
    memcpy(out[4].Corner[2], out[0].Corner[2], sizeof(double[3]));
    memcpy(out[4].Corner[3], out[2].Corner[3], sizeof(double[3]));
    memcpy(out[5].Corner[0], out[2].Corner[0], sizeof(double[3]));
    memcpy(out[5].Corner[1], out[0].Corner[1], sizeof(double[3]));
    memcpy(out[5].Corner[2], out[0].Corner[0], sizeof(double[3]));
    memcpy(out[5].Corner[3], out[2].Corner[1], sizeof(double[3]));
}

// Inlined: as a call it cost as much as the rest of the box.
inline __attribute__((always_inline)) void put(tEnvelopeFace &f, const double P[3], const double E1[3], double s1,
                                               const double E2[3], double s2, const double N[3], double sn)
{
    // s1, s2 and sn are 1 or -1 and flip an axis, so six faces can be made from three column
    // vectors.
    for (int i = 0; i < 3; i++) {
        f.P[i] = P[i];
        f.E1[i] = s1 * E1[i];
        f.E2[i] = s2 * E2[i];
        f.N[i] = sn * N[i];
    }
}

// The box of Envelope_GetCuboid: its face vectors are the body axes, so the rotation is a choice of
// columns. The arithmetic is that of the general case, term by term, so the results are the same.
void cuboidCalc(const tEnvelope *env, tEnvelopeFace *out, const double m[9], const double pos[3])
{
    // Face 1 runs along the length and face 0 along the width, hence the fixed indices.
    const double L = env->Faces[1].Len, hw = env->Faces[0].Len / 2, hh = env->Faces[0].HalfExt;
    const double X[3] = {m[0], m[3], m[6]}, Y[3] = {m[1], m[4], m[7]}, Z[3] = {m[2], m[5], m[8]};
    double P[6][3];
    for (int i = 0; i < 3; i++) {
        P[0][i] = -hw * Y[i] + pos[i];
        P[1][i] = hw * Y[i] + pos[i];
        // The brackets keep the order of additions of rotate followed by the shift; grouping them
        // otherwise could change the last bits.
        P[2][i] = (L * X[i] + hw * Y[i]) + pos[i];
        P[3][i] = (L * X[i] + -hw * Y[i]) + pos[i];
        P[4][i] = hh * Z[i] + pos[i];
        P[5][i] = -hh * Z[i] + pos[i];
    }
    put(out[0], P[0], Y, 1, Z, -1, X, -1);
    put(out[1], P[1], X, 1, Z, -1, Y, 1);
    put(out[2], P[2], Y, -1, Z, -1, X, 1);
    put(out[3], P[3], X, -1, Z, -1, Y, -1);
    put(out[4], P[4], X, 1, Y, 1, Z, 1);
    put(out[5], P[5], X, 1, Y, -1, Z, -1);
    for (int k = 0; k < 4; k++) {
        const double *p = P[k], *q = P[(k + 1) % 4];
        for (int i = 0; i < 3; i++) {
            // v is E2 times HalfExt and points to the body's underside, so corners 0 and 1 are the
            // lower ones.
            const double v = -Z[i] * hh;
            out[k].Corner[1][i] = p[i] + v;
            out[k].Corner[2][i] = p[i] - v;
            out[k].Corner[0][i] = q[i] + v;
            out[k].Corner[3][i] = q[i] - v;
        }
    }
}

} // namespace

// Writes P, E1, E2, N and Corner; Id, Len and HalfExt in out stay as the caller left them.
void Envelope_Calc(const tEnvelope *env, tEnvelopeFace *out, const double rot[9], const double pos[3])
{
    const int n = env->nFaces;
    if (n <= 0)
        return;
    if (env->Kind == 0 && n == 6) {
        cuboidCalc(env, out, rot, pos);
        copyTopBottom(out);
        return;
    }
    for (int k = 0; k < n; k++) {
        const tEnvelopeFace &f = env->Faces[k];
        tEnvelopeFace &o = out[k];
        rotate(rot, f.E1, o.E1);
        rotate(rot, f.E2, o.E2);
        rotate(rot, f.N, o.N);
        rotate(rot, f.P, o.P);
        for (int i = 0; i < 3; i++)
            o.P[i] += pos[i];
    }
    // One offset serves all sides, since they share the same E2 and HalfExt in both kinds of
    // envelope.
    double v[3];
    for (int i = 0; i < 3; i++)
        v[i] = out[0].E2[i] * env->Faces[0].HalfExt;
    const int nSide = env->Kind == 0 ? (n < 4 ? n : 4) : n;
    for (int k = 0; k < nSide; k++)
        for (int i = 0; i < 3; i++) {
            out[k].Corner[1][i] = out[k].P[i] + v[i];
            out[k].Corner[2][i] = out[k].P[i] - v[i];
        }
    // Needs a pass of its own: corners 0 and 3 are those of the next side, which the first pass
    // must have written.
    for (int k = 0; k < nSide; k++) {
        const tEnvelopeFace &next = out[(k + 1) % nSide];
        memcpy(out[k].Corner[0], next.Corner[1], sizeof out[k].Corner[0]);
        memcpy(out[k].Corner[3], next.Corner[2], sizeof out[k].Corner[3]);
    }
    if (env->Kind == 0 && n >= 6)
        copyTopBottom(out);
}

// Releases the faces but not env itself. The cleared pointer makes a repeated call free nothing;
// Kind and Radius keep their values.
void Envelope_Free(tEnvelope *env)
{
    if (env == nullptr)
        return;
    free(env->Faces);
    env->Faces = nullptr;
    env->nFaces = 0;
}

} // extern "C"
