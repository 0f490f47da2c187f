// KVTTireRoad.cpp — the road contact of a tire: the road below the wheel (flat ground, or the road
// function with the caller's handle; off the road the wheel rolls on at its last contact height),
// the W and C axis systems, the contact point in the wheel centre plane, and the shift of the
// contact point along the tire's cross-section on an inclined wheel.
#include "KVTTirePriv.h"

#include "RoadEval.h"

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace vq::kvttire;

namespace vq::kvttire {

// The W frame's axes into the columns of MatW2G and the inclination.
void wFrame(double sx, double sy, const double WC_Mat[9], double MatW2G[9], double *inclAngle)
{
    double xr[3] = {1, 0, sx}, yv[3] = {0, 1, sy}, zr[3];
    unit3(xr);
    unit3(yv);
    cross3(xr, yv, zr);
    unit3(zr);
    double y[3], yW[3], xW[3];
    column(WC_Mat, 1, y);
    const double yz = dot3(y, zr);
    for (int i = 0; i < 3; i++)
        yW[i] = y[i] - yz * zr[i];
    unit3(yW);
    cross3(yW, zr, xW);
    setColumn(MatW2G, 0, xW);
    setColumn(MatW2G, 1, yW);
    setColumn(MatW2G, 2, zr);
    *inclAngle = std::asin(maxOf(-1.0, minOf(1.0, yz)));
}

int roadFrames(tITTire *t, const double WC_Mat[9], double MatW2G[9], double MatG2C[9], double MatW2C[9])
{
    tITTireState *st = t->State;
    const tITModel *m = st->Data->Model;
    double zC0[3], P0[3];
    column(WC_Mat, 2, zC0);
    for (int i = 0; i < 3; i++)
        P0[i] = t->WC_Pos[i] - t->RRoll * zC0[i];

    double surface[3] = {0, 0, 0}, n[3] = {0, 0, 1};
    switch (st->RoadKind) {
    case ITRoad_Func: {
        tRoadGeoEvalResult res{};
        if (st->RoadFunc(t->RoadHandle, nullptr, P0, &res) == 0) {
            t->OnRoad = res.onRoad;
            if (t->Mode != 0)
                t->Mu = res.friction;
            // A normal that does not point up gives no road plane: taken as level.
            if (res.normal[2] > 1e-6)
                std::memcpy(n, res.normal, sizeof n);
            std::memcpy(surface, res.xyz, sizeof surface);
        } else {
            // Off the road the wheel rolls on, on level ground at its last contact height.
            t->OnRoad = 0;
            if (t->Mode != 0)
                t->Mu = 1;
            surface[0] = P0[0];
            surface[1] = P0[1];
            surface[2] = t->CP_Pos[2];
        }
        break;
    }
    case ITRoad_Descr: {
        double s[3] = {0, 0, 0}, nn[3] = {0, 0, 1}, mu = 1;
        char name[IT_LineSize] = "";
        if (t->Mode == 2 && t->RoadName != nullptr)
            std::snprintf(name, sizeof name, "%s", t->RoadName);
        if (st->RoadDescrFunc != nullptr)
            st->RoadDescrFunc(t->Time, P0, t->Mode, t->TireNo, t->Mode == 2 ? name : t->RoadName, s, nn, &mu);
        KVT_MSG(KVTMsg_Fatal, "TydexRoad not yet supported (%s,%d)\n", "getroad", 361);
        return -1;
    }
    default:
        t->OnRoad = 1;
        if (t->Mode != 0)
            t->Mu = 1;
        break;
    }
    std::memcpy(t->RoadNormal, n, sizeof n);
    // Over a normal of height exactly 1 (the level road's) the divisions would change nothing.
    double sx = -n[0], sy = -n[1];
    if (n[2] != 1) {
        sx /= n[2];
        sy /= n[2];
    }
    wFrame(sx, sy, WC_Mat, MatW2G, &t->InclAngle);

    double xC[3], yC[3], zC[3];
    column(MatW2G, 0, xC);
    column(WC_Mat, 1, yC);
    cross3(xC, yC, zC);
    setRow(MatG2C, 0, xC);
    setRow(MatG2C, 1, yC);
    setRow(MatG2C, 2, zC);
    matMul(MatG2C, MatW2G, MatW2C);

    // The contact point: in the road plane, in the wheel centre plane, below the centre along z_C.
    double zW[3], u[3], w[3], d[3], q[3];
    column(MatW2G, 2, zW);
    cross3(yC, zW, u);
    unit3(u);
    cross3(zW, u, w);
    for (int i = 0; i < 3; i++)
        d[i] = surface[i] - t->WC_Pos[i];
    const double yw = dot3(yC, w);
    const double tt = yw != 0 ? -dot3(yC, d) / yw : 0;
    const double ud = dot3(u, d);
    for (int i = 0; i < 3; i++)
        q[i] = d[i] - ud * u[i] + tt * w[i];

    if (m->nCrs > 0 && t->Time > 0) {
        // Where the contour's gradient equals the inclination, on the side the wheel leans to.
        const int nc = m->nCrs;
        const double a = std::fabs(t->InclAngle);
        int i = 0;
        while (i < nc && !(a < m->CrsG[i]))
            i++;
        const int s = i - 1 < 0 ? 0 : i - 1;
        double yc = m->CrsY[s], zc = m->CrsZ[s];
        if (s < nc - 1) {
            const double f = (a - m->CrsG[s]) / (m->CrsG[s + 1] - m->CrsG[s]);
            yc = m->CrsY[s] + (m->CrsY[s + 1] - m->CrsY[s]) * f;
            zc = m->CrsZ[s] + (m->CrsZ[s + 1] - m->CrsZ[s]) * f;
        }
        if (t->InclAngle > 0)
            yc = -yc;
        const double o[3] = {0, yc - m->CrsY[0], zc - m->CrsZ[0]};
        double o0[3], p[3];
        matTVec(MatG2C, o, o0);
        for (int k = 0; k < 3; k++)
            p[k] = t->WC_Pos[k] + q[k] + o0[k];
        const double nz = dot3(zW, zC);
        if (nz != 0) {
            double sp[3];
            for (int k = 0; k < 3; k++)
                sp[k] = surface[k] - p[k];
            const double lambda = dot3(sp, zW) / nz;
            for (int k = 0; k < 3; k++)
                p[k] += lambda * zC[k];
        }
        for (int k = 0; k < 3; k++)
            q[k] = p[k] - t->WC_Pos[k];
        t->R0 = std::fabs(zc);
        t->RRoll = std::fabs(zc) * m->CrsRatio;
    }
    for (int i = 0; i < 3; i++)
        t->CP_Pos[i] = t->WC_Pos[i] + q[i];
    matVec(MatG2C, q, t->CP_Vec);
    t->RLoaded = -t->CP_Vec[2];
    return 0;
}

} // namespace vq::kvttire

extern "C" {

void tigetWframe(double sx, double sy, const double WC_Mat[9], double MatG2W[9], double MatW2G[9], double *inclAngle)
{
    wFrame(sx, sy, WC_Mat, MatW2G, inclAngle);
    transpose(MatW2G, MatG2W);
}

int tigetroad(tITTire *t, const double WC_Mat[9], double MatG2W[9], double MatW2G[9], double MatC2G[9],
              double MatG2C[9], double MatW2C[9], double MatC2W[9])
{
    const int rc = roadFrames(t, WC_Mat, MatW2G, MatG2C, MatW2C);
    if (rc < 0)
        return rc;
    transpose(MatW2G, MatG2W);
    transpose(MatG2C, MatC2G);
    transpose(MatW2C, MatC2W);
    return 0;
}

} // extern "C"
