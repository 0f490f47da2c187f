// SDCTest.cpp — the test courses of the learning procedure: a curve entered and left through
// transitions of linearly changing curvature, and a straight, both placed at the vehicle's
// position and direction of travel when their job was started. They replace the road points; the
// course job that follows turns them into the course splines.
#include "SDC.h"

#include "GetRoadPriv.h"
#include "KVTDriverLog.h"
#include "KVTDrvPriv.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using drvroad::freeArray;
using drvroad::resizeArray;

// The road points replaced by n new ones: x, y placed from the local course (X, Y) at the job's
// start position and the heading psi, the corridor 0. The old points stay when memory runs out.
bool placeCourse(tKVTDrv *drv, const std::vector<float> &s, const std::vector<float> &X, const std::vector<float> &Y,
                 double psi, const char *operation)
{
    tKVTDrvRoad &r = drv->Road;
    const int n = (int)s.size(), old = r.nCourse;
    float *ns = nullptr, *nx = nullptr, *ny = nullptr, *wl = nullptr, *wr = nullptr, *w = nullptr;
    int *flags = nullptr;
    bool ok = resizeArray(ns, 0, n) && resizeArray(nx, 0, n) && resizeArray(ny, 0, n) && resizeArray(wl, 0, n) &&
              resizeArray(wr, 0, n) && resizeArray(w, 0, n) && resizeArray(flags, 0, n);
    if (!ok) {
        for (float **a : {&ns, &nx, &ny, &wl, &wr, &w})
            freeArray(*a, n);
        freeArray(flags, n);
        KVTDrv_ThrowEx(401, "Not enough memory for the test course (n=%d).", n);
        KVTDrv_ReportEnd(drv, 401, operation);
        return false;
    }
    const double x0 = drv->Th.x, y0 = drv->Th.y, c = std::cos(psi), sn = std::sin(psi);
    for (int i = 0; i < n; i++) {
        ns[i] = s[i];
        nx[i] = i == 0 ? (float)x0 : (float)(x0 + X[i] * c - Y[i] * sn);
        ny[i] = i == 0 ? (float)y0 : (float)(y0 + X[i] * sn + Y[i] * c);
        wl[i] = wr[i] = 0.0f;
        w[i] = i < old && r.w != nullptr ? r.w[i] : 0.0f;
        flags[i] = i < old && r.PointFlags != nullptr ? r.PointFlags[i] : 0;
    }
    for (float **a : {&r.s, &r.x, &r.y, &r.WidthLeft, &r.WidthRight, &r.w})
        freeArray(*a, old);
    freeArray(r.PointFlags, old);
    r.s = ns, r.x = nx, r.y = ny, r.WidthLeft = wl, r.WidthRight = wr, r.w = w, r.PointFlags = flags;
    r.nCourse = n;
    return true;
}

} // namespace

extern "C" {

void KVTDrv_GENSDC_Curve(tKVTDrv *drv)
{
    // The course is built for the speed along the course; a reversing or undefined one gives the
    // straight of a standing vehicle.
    const double v = std::isfinite(drv->Th.v) ? std::min(std::fabs(drv->Th.v), 50000.0) : 0.0;
    const int gear = std::clamp(drv->LearnProc.Gear, 0, KVTDRV_NGEARS);
    const double R = v * v / std::max(1.0, 0.5 * drv->Learn.ayMax[gear]);
    const int f = (int)(2.0 * v);
    const int n = f + 200;
    const double side = drv->Learn.WeakSide < 0 ? -1.0 : 1.0;
    std::vector<float> s(n), X(n), Y(n);
    s[0] = (float)drv->Th.s;
    for (int i = 1; i < 50; i++) {
        X[i] = (float)(10.0 * i);
        s[i] = s[i - 1] + 10.0f;
    }
    double theta = 0.0;
    for (int l = 50; l < f + 150; l++) {
        theta = std::atan2((double)Y[l - 1] - Y[l - 2], (double)X[l - 1] - X[l - 2]);
        double o = 1.0;
        if (l < 100)
            o = 1.0 / (double)((float)(l - 49) * 0.02f);
        else if (l >= f + 100)
            o = 1.0 / (double)((float)(f + 150 - l) * 0.02f);
        const double r = R * o;
        double a = 5.0, b = 0.0;
        // A standing vehicle gives no radius: the course runs straight then.
        if (r >= 1e-3) {
            const double alpha = (double)(float)(5.0 / r);
            a = r * std::sin(alpha);
            b = side * 2.0 * r * (1.0 - std::cos(alpha));
        }
        X[l] = (float)(X[l - 1] + a * std::cos(theta) - b * std::sin(theta));
        Y[l] = (float)(Y[l - 1] + a * std::sin(theta) + b * std::cos(theta));
        s[l] = (float)(s[l - 1] + std::hypot((double)X[l] - X[l - 1], (double)Y[l] - Y[l - 1]));
    }
    theta = std::atan2((double)Y[f + 149] - Y[f + 148], (double)X[f + 149] - X[f + 148]);
    drv->LearnProc.sCheck = s[f + 149] + 250.0;
    for (int l = f + 150; l < n; l++) {
        X[l] = (float)(X[l - 1] + 10.0 * std::cos(theta));
        Y[l] = (float)(Y[l - 1] + 10.0 * std::sin(theta));
        s[l] = (float)(s[l - 1] + std::hypot((double)X[l] - X[l - 1], (double)Y[l] - Y[l - 1]));
    }
    placeCourse(drv, s, X, Y, drv->Th.phi, "KVTDrv_GENSDC_Curve");
}

void KVTDrv_GENSDC_Straight(tKVTDrv *drv)
{
    constexpr int n = 250;
    std::vector<float> s(n), X(n), Y(n);
    s[0] = (float)drv->Th.s;
    for (int i = 1; i < n; i++) {
        X[i] = (float)(10.0 * i);
        s[i] = s[i - 1] + 10.0f;
    }
    drv->LearnProc.sCheck = s[n - 1] - 250.0;
    const double side = drv->Learn.WeakSide < 0 ? -1.0 : 1.0;
    placeCourse(drv, s, X, Y, drv->Th.phi + side * 0.017453292, "KVTDrv_GENSDC_Straight");
}

} // extern "C"
