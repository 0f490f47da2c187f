// Fuzz target for the numerics readers: the first byte picks the reader (binary 1D map, 2D map,
// 1D or 2D spline in either precision, or a mapping file), the rest is the file. Whatever is read
// is also evaluated and written again, since read maps go straight into per-cycle evaluation.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Numerics.h"

namespace {

// Results of the six stream readers go to a use function, which borrows the object, evaluates it
// at the points below and writes it to a discarded stream; the caller then deletes it. Mapping
// files instead go through mappingFile, which tries several readers on each group it picks. The
// points run from -1e30 to 1e30, so far extrapolation is exercised as well as ordinary arguments.
const double kProbe[] = {-1e30, -3, -0.5, 0, 0.25, 1, 2.5, 7, 1e30};

FILE *openBytes(const uint8_t *data, size_t size)
{
    // An empty buffer yields null here, which the entry point takes as nothing to read.
    if (size == 0)
        return nullptr;
    // The cast only satisfies fmemopen's signature; mode "rb" never writes to the input.
    return fmemopen(const_cast<uint8_t *>(data), size, "rb");
}

FILE *sink()
{
    // The result may be null, so callers test it and then skip the writing step.
    return std::fopen("/dev/null", "wb");
}

void useLinMap(tLinMap *lm)
{
    // The size comes from the map that was read. A negative count would convert to a huge size_t
    // and make the vector constructor throw.
    std::vector<double> out(size_t(lm->nVec));
    for (double x : kProbe) {
        LMEval(lm, x);
        LMVEval(lm, out.data(), x);
        LMEvalDerive(lm, x);
        LMEvalInv(lm, x);
    }
    // The resized map is a separate object released here; lm is still needed for the write below.
    tLinMap *res = LMResizeAequi(lm, 7);
    LMDelete(res);
    if (FILE *fp = sink()) {
        LMWrite(fp, lm);
        std::fclose(fp);
    }
}

void useLinMap2D(tLinMap2D *lm)
{
    std::vector<double> out(size_t(lm->nVec));
    for (double a : kProbe)
        for (double b : kProbe) {
            LM2DEval(lm, a, b);
            LMV2DEval(lm, out.data(), a, b);
        }
    if (FILE *fp = sink()) {
        LM2DWrite(fp, lm);
        std::fclose(fp);
    }
}

// Works for all four spline types because each evaluator, even in single precision, writes its
// results as doubles.
template <class Sp, class Eval, class Write> void useSpline(Sp *sp, Eval eval, Write write)
{
    std::vector<double> out(size_t(sp->nComp));
    for (double x : kProbe)
        eval(sp, out.data(), x);
    if (FILE *fp = sink()) {
        write(fp, sp);
        std::fclose(fp);
    }
}

// Every mapping group of an infofile (keys ending in "MappingType") through every map reader, and
// what was read written to a second handle and read from there again.
void mappingFile(const uint8_t *data, size_t size)
{
    tInfos *inf = InfoNew();
    if (InfoReadMem(nullptr, inf, reinterpret_cast<const char *>(data), size) == 0) {
        char **keys = InfoListKeys(inf, "", 3);
        tInfos *out = InfoNew();
        int groups = 0;
        // Tests k for a null list and *k for its end. Only matching keys count towards the limit
        // of eight, which bounds the work per input.
        for (char **k = keys; k && *k && groups < 8; ++k) {
            const std::string key(*k);
            const std::string tail = "MappingType";
            // The length test must come first: for a shorter key the subtraction would wrap and
            // compare would throw. "Tire.MappingType" has 16 characters and the tail 11, so
            // comparison starts at 5 and the prefix becomes "Tire.".
            if (key.size() < tail.size() || key.compare(key.size() - tail.size(), tail.size(), tail) != 0)
                continue;
            ++groups;
            const std::string prefix = key.substr(0, key.size() - tail.size());
            // The same prefix is offered to every reader in turn, whatever type the group names;
            // null means this reader got no map.
            if (tLinMap *lm = LMInfoGet(inf, prefix.c_str())) {
                useLinMap(lm);
                LMInfoSet(out, lm, "L");
                LMDelete(LMInfoGet(out, "L"));
                LMDelete(lm);
            }
            if (tLinMap2D *lm = LM2DInfoGet(inf, prefix.c_str())) {
                useLinMap2D(lm);
                LM2DInfoSet(out, lm, "M");
                LM2DDelete(LM2DInfoGet(out, "M"));
                LM2DDelete(lm);
            }
            if (tMData *md = MDataInfoGet_f(inf, prefix.c_str())) {
                MDataInfoSet_f(out, md, "D");
                MDataDelete_f(MDataInfoGet_f(out, "D"));
                MDataDelete_f(md);
            }
            MDataDelete_d(MDataInfoGet_d(inf, prefix.c_str()));
        }
        InfoFreeTxt(keys);
        InfoDelete(out);
    }
    InfoDelete(inf);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // Values 0 to 5 pick a stream reader and 6 the mapping file; a first byte of 20 gives 6.
    const int which = data[0] % 7;
    if (which == 6) {
        mappingFile(data + 1, size - 1);
        return 0;
    }
    FILE *fp = openBytes(data + 1, size - 1);
    if (!fp)
        return 0;
    switch (which) {
    case 0:
        if (tLinMap *lm = LMRead(fp)) {
            useLinMap(lm);
            LMDelete(lm);
        }
        break;
    case 1:
        if (tLinMap2D *lm = LM2DRead(fp)) {
            useLinMap2D(lm);
            LM2DDelete(lm);
        }
        break;
    case 2:
        if (tSpline *sp = SpRead_d(fp)) {
            useSpline(
                sp,
                [](tSpline *s, double *o, double x) {
                    // Both calls fill the same buffer, since the results are not examined.
                    SpVEval_d(s, o, x);
                    SpVEvalDerive_d(s, o, x);
                },
                SpWrite_d);
            SpDelete_d(sp);
        }
        break;
    case 3:
        if (tSpline_f *sp = SpRead_f(fp)) {
            useSpline(
                sp,
                [](tSpline_f *s, double *o, double x) {
                    SpVEval_f(s, o, x);
                    SpVEvalDerive_f(s, o, x);
                },
                SpWrite_f);
            SpDelete_f(sp);
        }
        break;
    case 4:
        if (tSpline2D *sp = Sp2DRead_d(fp)) {
            useSpline(
                sp,
                [](tSpline2D *s, double *o, double x) {
                    // The helper passes a single coordinate, so the second one is derived from it
                    // or fixed at 0.5.
                    SpV2DEval_d(s, o, x, -x);
                    SpV2DEvalPx1_d(s, o, x, 0.5);
                    SpV2DEvalPx2_d(s, o, 0.5, x);
                },
                Sp2DWrite_d);
            Sp2DDelete_d(sp);
        }
        break;
    // Reached only for 5, as 6 has already returned.
    default:
        if (tSpline2D_f *sp = Sp2DRead_f(fp)) {
            useSpline(
                sp, [](tSpline2D_f *s, double *o, double x) { SpV2DEval_f(s, o, x, x); }, Sp2DWrite_f);
            Sp2DDelete_f(sp);
        }
        break;
    }
    std::fclose(fp);
    return 0;
}
