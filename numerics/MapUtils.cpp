// MapUtils.cpp — segment search, number arrays as text lines, and the gridding of scattered
// measurement tables (engine, motor and efficiency maps) into equidistant map data containers.
#include "MapUtils.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "LinMap.h"
#include "LocateImpl.h"
#include "MapDataImpl.h"
#include "NumLog.h"

using namespace vq::num;

namespace {

// Collects the numbers of one output line in a string and stores a strdup copy each time the line
// is complete. If a copy fails, all earlier lines are released and null is returned, so a non-null
// result holds every number.
template <class Real> char **valueArray2Txt(const Real *values, int n, int perLine)
{
    if (n <= 0 || !values)
        return nullptr;
    if (perLine <= 0)
        perLine = 5;
    // Rounds up so that a part-filled last line gets its own entry: n = 7 with perLine = 3 gives
    // (7 + 2) / 3 = 3 lines.
    const int nLines = (n + perLine - 1) / perLine;
    // The array comes zeroed with one entry to spare, and that entry ends the list for the caller.
    char **lines = static_cast<char **>(std::calloc(size_t(nLines) + 1, sizeof(char *)));
    if (!lines)
        return nullptr;
    std::string line;
    char num[64];
    for (int i = 0, l = 0; i < n; ++i) {
        std::snprintf(num, sizeof num, "%g", double(values[i]));
        if (i % perLine != 0)
            line += '\t';
        line += num;
        // With n = 7 and perLine = 3, lines close at i = 2, i = 5 and, through the second test, i
        // = 6.
        if (i % perLine == perLine - 1 || i == n - 1) {
            lines[l] = strdup(line.c_str());
            if (!lines[l]) {
                for (int f = 0; f < l; ++f)
                    std::free(lines[f]);
                std::free(lines);
                return nullptr;
            }
            ++l;
            line.clear();
        }
    }
    return lines;
}

// One measured curve of the scattered table: the points at one first-argument value.
struct Curve {
    // Scaled value from the curve's first line; later lines that join the curve leave it
    // unchanged.
    double x1;
    // Parallel arrays, already scaled, in the order of the text lines.
    std::vector<float> x2, z;
};

constexpr int kMaxCurvePoints = 1000;
constexpr int kMaxCurves = 1000;

// True for a blank line and for one whose first character after white space is '#'; a '#' behind
// the numbers does not count.
bool skippedLine(const char *line)
{
    for (const char *c = line; *c; ++c) {
        if (*c == ' ' || (*c >= '\t' && *c <= '\r'))
            continue;
        return *c == '#';
    }
    return true;
}

// 1D map over a curve; null when its argument values do not increase strictly.
tLinMap *curveMap(const std::vector<float> &x, const std::vector<float> &z)
{
    // The negated test refuses a NaN as well; a single point passes.
    for (size_t i = 1; i < x.size(); ++i)
        if (!(x[i] - x[i - 1] > 0))
            return nullptr;
    return LMInit(x.data(), z.data(), int(x.size()), 0);
}

} // namespace

extern "C" {

int Mlocate_f(const float *values, int count, float x)
{
    return locateSegment(values, count, x);
}
int Mlocate_d(const double *values, int count, double x)
{
    return locateSegment(values, count, x);
}

char **ValueArray2Txt_f(const float *values, int n, int perLine)
{
    return valueArray2Txt(values, n, perLine);
}
char **ValueArray2Txt_d(const double *values, int n, int perLine)
{
    return valueArray2Txt(values, n, perLine);
}

// Groups the lines into curves of nearly equal x1, resamples each curve over x2, then resamples
// across the curves over x1. The scales are applied while reading, so tol is compared with scaled
// x1 values.
tMData *GetAquiMap2D_f(char **lines, const char *mapName, const char *x1Name, const char *x2Name,
                       const char * /*zName*/, double x1Scale, double x2Scale, double zScale, double tol)
{
    mapName = mapName ? mapName : "";
    x1Name = x1Name ? x1Name : "";
    x2Name = x2Name ? x2Name : "";
    std::vector<Curve> curves;
    double prevX1 = 0;
    for (int ln = 0; lines && lines[ln]; ++ln) {
        if (skippedLine(lines[ln]))
            continue;
        double x1, x2, z;
        if (std::sscanf(lines[ln], " %lf %lf %lf", &x1, &x2, &z) != 3) {
            numLogInitError("%s: expected three values at line %d", mapName, ln);
            return nullptr;
        }
        x1 *= x1Scale;
        if (prevX1 - x1 > tol) {
            numLogInitError("%s: first argument '%s' must increase", mapName, x1Name);
            return nullptr;
        }
        // The comparison is with the previous line, not with the curve's first value. With tol =
        // 0.5 the values 10, 10.2 and 11 give two curves, at 10 and at 11.
        if (curves.empty() || !(x1 - prevX1 < tol)) {
            if (int(curves.size()) >= kMaxCurves) {
                numLogInitError("%s: too many different values for the %s (max is %d)", mapName, x1Name, kMaxCurves);
                return nullptr;
            }
            curves.push_back(Curve{x1, {}, {}});
        }
        Curve &c = curves.back();
        if (int(c.x2.size()) >= kMaxCurvePoints) {
            numLogInitError("%s: too many different values for the %s (max is %d)", mapName, x2Name, kMaxCurvePoints);
            return nullptr;
        }
        c.x2.push_back(float(x2 * x2Scale));
        c.z.push_back(float(z * zScale));
        prevX1 = x1;
    }
    // A table without data lines is no error: the caller gets a container of zero dimensions
    // instead of null.
    if (curves.empty())
        return MDataNew_f(0, 0, 1);

    double x1Lo = 1e10, x1Hi = -1e10, x2Lo = 1e10, x2Hi = -1e10;
    size_t maxPoints = 0;
    for (const Curve &c : curves) {
        x1Lo = std::min(x1Lo, c.x1);
        x1Hi = std::max(x1Hi, c.x1);
        for (float v : c.x2) {
            x2Lo = std::min(x2Lo, double(v));
            x2Hi = std::max(x2Hi, double(v));
        }
        maxPoints = std::max(maxPoints, c.x2.size());
    }
    const int nCurves = int(curves.size());
    // Ten grid points per point of the longest curve, at most 1000: 12 points give 120, 150 give
    // 1000. At least one point exists here, so both counts are 10 or more and the step divisors
    // cannot be zero.
    const int n2 = int(std::min<size_t>(10 * maxPoints, 1000));
    const int n1 = std::min(10 * nCurves, 1000);
    const double step2 = (x2Hi - x2Lo) / (n2 - 1), step1 = (x1Hi - x1Lo) / (n1 - 1);

    // First pass: every curve sampled on the common x2 grid.
    std::vector<float> grid2(static_cast<size_t>(n2)), samples(static_cast<size_t>(nCurves) * n2);
    for (int k = 0; k < n2; ++k)
        grid2[k] = float(k * step2 + x2Lo);
    for (int c = 0; c < nCurves; ++c) {
        tLinMap *lm = curveMap(curves[c].x2, curves[c].z);
        if (!lm) {
            numLogInitError("%s: problem in generating aequidistant %s curves", mapName, x2Name);
            return nullptr;
        }
        // The grid spans the x2 range of all curves together, so a shorter curve is also evaluated
        // outside its own range.
        for (int k = 0; k < n2; ++k)
            samples[size_t(c) * n2 + k] = float(LMEval(lm, grid2[k]));
        LMDelete(lm);
    }

    // Second pass: every column over the curves' first-argument values sampled on the x1 grid.
    tMData *md = MDataNew_f(n1, n2, 1);
    if (!md)
        return nullptr;
    for (int i = 0; i < n1; ++i)
        md->x1[i] = float(i * step1 + x1Lo);
    for (int k = 0; k < n2; ++k)
        md->x2[k] = grid2[k];
    // The limits are read back from the stored float grid, so they equal its end values exactly.
    md->x1Min = md->x1[0];
    md->x1Max = md->x1[n1 - 1];
    md->x2Min = md->x2[0];
    md->x2Max = md->x2[n2 - 1];
    std::vector<float> colX(static_cast<size_t>(nCurves)), colZ(static_cast<size_t>(nCurves));
    for (int c = 0; c < nCurves; ++c)
        colX[c] = float(curves[c].x1);
    for (int k = 0; k < n2; ++k) {
        for (int c = 0; c < nCurves; ++c)
            colZ[c] = samples[size_t(c) * n2 + k];
        tLinMap *lm = curveMap(colX, colZ);
        // Values of neighbouring curves must still differ after rounding to float, or no column
        // map can be built; the partly filled container is then released.
        if (!lm) {
            numLogInitError("%s: problem in generating aequidistant %s curves", mapName, x1Name);
            MDataDelete_f(md);
            return nullptr;
        }
        for (int i = 0; i < n1; ++i)
            md->z[mdataIndex(md, i, k, 0)] = float(LMEval(lm, md->x1[i]));
        LMDelete(lm);
    }
    return md;
}

} // extern "C"
