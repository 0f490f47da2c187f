// KVTTireFile.cpp — the grid tire file: read into tire data (model parameters, cross-section and
// the coefficient blocks of the characteristics, every count checked before use and a block cut
// short refused), handed to the measured-data reader when it holds measurements, its splines built,
// and written back from tire data.
#include "KVTTirePriv.h"
#include "KVTTireUtil.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace vq::kvttire;

namespace {

const char *const kCharName[ITChar_N] = {"longitudinal force", "lateral force", "aligning torque", "camber torque"};

struct Reader {
    Reader(FILE *f, const char *p) : fp(f), path(p) {}
    FILE *fp;
    const char *path;
    char line[IT_LineSize] = "";
    int len = 0;
    bool next()
    {
        len = GetLine(line, sizeof line, fp);
        return len > 0;
    }
};

bool isKeywordLine(const char *line)
{
    while (*line == ' ')
        line++;
    return line[0] == '*' && line[1] == '*';
}

// The numbers of a line from a column on (counted from 1); false when fewer than n are finite.
bool numbersFrom(const Reader &r, int column, int n, double *out)
{
    if (r.len < column)
        return false;
    const char *p = r.line + column - 1;
    for (int k = 0; k < n; k++)
        if (!finiteNumber(p, &out[k], &p))
            return false;
    return true;
}

bool blockLine(Reader &r, const char *what)
{
    if (r.next())
        return true;
    KVT_MSG(KVTMsg_Fatal, "Read input file:\n     The coefficient block ends before its %s line (%s)\n", what, r.path);
    return false;
}

// Values of one grid, in node order, from value lines: numbers are taken from the left while the
// reading position is less than the line length minus 5.
bool readValues(Reader &r, tFSpline *g, const char *charName)
{
    int filled = 0;
    bool first = true;
    while (filled < g->nNodes) {
        if (!r.next()) {
            KVT_MSG(KVTMsg_Fatal, "Read input file:\n     The %s grid ends after %d of its %d values (%s)\n", charName,
                    filled, g->nNodes, r.path);
            return false;
        }
        if (first && ti_strncasecmp(r.line, "f_values", 8) == 0) {
            first = false;
            continue;
        }
        first = false;
        if (r.len <= 5)
            continue;
        const char *p = r.line;
        while (p - r.line < r.len - 5 && filled < g->nNodes) {
            double v;
            if (!finiteNumber(p, &v, &p) || std::fabs(v) > FLT_MAX) {
                KVT_MSG(KVTMsg_Fatal, "Read input file:\n     No number in the %s grid: '%.40s' (%s)\n", charName, p,
                        r.path);
                return false;
            }
            g->Coef[(size_t)filled * g->nCoef] = (float)v;
            filled++;
        }
    }
    return true;
}

// One coefficient block: its characteristics by the first two letters of the channel before it.
bool readBlock(Reader &r, const char *channel, tITTireData *data)
{
    if (channel == nullptr || channel[0] == '\0') {
        KVT_MSG(KVTMsg_Fatal, "Read input file: No channel defined in MODELDEFINITION");
        return false;
    }
    int chars[3], nChars = 0;
    if (ti_strncasecmp(channel, "FX", 2) == 0) {
        chars[nChars++] = ITChar_Fx;
    } else if (ti_strncasecmp(channel, "FY", 2) == 0 || ti_strncasecmp(channel, "MZ", 2) == 0) {
        chars[nChars++] = ITChar_Fy;
        chars[nChars++] = ITChar_Mz;
    } else if (ti_strncasecmp(channel, "MX", 2) == 0) {
        chars[nChars++] = ITChar_Fy;
        chars[nChars++] = ITChar_Mz;
        chars[nChars++] = ITChar_Mx;
    } else {
        KVT_MSG(KVTMsg_Fatal, "Read input file:\n     Unknown channel '%s' before a coefficient block (%s)\n", channel,
                r.path);
        return false;
    }

    double flag = 0;
    if (r.len >= 13) {
        char field[16];
        GetWord(field, r.line + 12, 10);
        if (!finiteNumber(field, &flag, nullptr))
            flag = 0;
    }
    data->AddParam = (int)std::fmax((double)INT_MIN, std::fmin((double)INT_MAX, std::trunc(flag)));

    double v[3];
    if (!blockLine(r, "rho") || !blockLine(r, "ndim"))
        return false;
    if (!numbersFrom(r, 9, 1, v) || (v[0] != 2 && v[0] != 3)) {
        KVT_MSG(KVTMsg_Fatal, "Read input file:\n     ndim of the %s block must be 2 or 3: '%s' (%s)\n", channel,
                r.line, r.path);
        return false;
    }
    const int ndim = (int)v[0];
    if (!blockLine(r, "n_val"))
        return false;
    int sizes[3];
    long nodes = 1;
    bool ok = numbersFrom(r, 9, ndim, v);
    for (int k = 0; ok && k < ndim; k++) {
        ok = v[k] == std::trunc(v[k]) && v[k] >= kMinGridAxis && v[k] <= kMaxGridAxis;
        sizes[k] = ok ? (int)v[k] : 0;
        nodes *= ok ? sizes[k] : 1;
    }
    if (!ok || nodes > kMaxGridNodes) {
        KVT_MSG(KVTMsg_Fatal,
                "Read input file:\n     n_val of the %s block must be %d whole numbers of %d to %d, at most %d nodes: "
                "'%s' (%s)\n",
                channel, ndim, kMinGridAxis, kMaxGridAxis, kMaxGridNodes, r.line, r.path);
        return false;
    }
    double lo[3], hi[3];
    if (!blockLine(r, "x_val_min") || !numbersFrom(r, 29, ndim, lo) || !blockLine(r, "x_val_max") ||
        !numbersFrom(r, 29, ndim, hi)) {
        KVT_MSG(KVTMsg_Fatal, "Read input file:\n     x_val_min and x_val_max of the %s block need %d numbers (%s)\n",
                channel, ndim, r.path);
        return false;
    }
    for (int k = 0; k < ndim; k++) {
        if (!(lo[k] < hi[k])) {
            KVT_MSG(KVTMsg_Fatal,
                    "Read input file:\n     Input %d of the %s block: x_val_min %g not below x_val_max %g (%s)\n",
                    k + 1, channel, lo[k], hi[k], r.path);
            return false;
        }
        // Loads in N and slips in rad: spacings or ends far beyond these make no characteristic,
        // only coefficients that overflow.
        if (!(std::fabs(lo[k]) <= kMaxGridCoordinate && std::fabs(hi[k]) <= kMaxGridCoordinate &&
              (hi[k] - lo[k]) / (sizes[k] - 1) >= kMinGridSpacing)) {
            KVT_MSG(KVTMsg_Fatal,
                    "Read input file:\n     Input %d of the %s block: %g to %g in %d nodes is outside the range of "
                    "a characteristic (%s)\n",
                    k + 1, channel, lo[k], hi[k], sizes[k], r.path);
            return false;
        }
    }

    for (int c = 0; c < nChars; c++) {
        const int k = chars[c];
        EndFSpline(data->Grid[k]);
        data->Grid[k] = InitFSpline(ndim, sizes);
        if (data->Grid[k] == nullptr)
            return false;
        for (int j = 0; j < ndim; j++) {
            for (int i = 0; i < sizes[j]; i++)
                data->Grid[k]->Grid[j][i] = lo[j] + (hi[j] - lo[j]) * i / (sizes[j] - 1);
            data->InMin[k][j] = lo[j];
            data->InMax[k][j] = hi[j];
        }
        for (int j = ndim; j < 3; j++)
            data->InMin[k][j] = data->InMax[k][j] = 0;
        data->nInputs[k] = ndim;
        data->nPoints[k] = (int)nodes;
    }
    for (int c = 0; c < nChars; c++)
        if (!readValues(r, data->Grid[chars[c]], kCharName[chars[c]]))
            return false;
    return true;
}

void printGrid(FILE *fp, const tFSpline *g)
{
    std::fprintf(fp, "f_values\n\n");
    int onLine = 0;
    for (int i = 0; i < g->nNodes; i++) {
        std::fprintf(fp, "%e ", (double)g->Coef[(size_t)i * g->nCoef]);
        if (++onLine == 5) {
            std::fprintf(fp, "\n");
            onLine = 0;
        }
    }
    if (onLine > 0)
        std::fprintf(fp, "\n");
    std::fprintf(fp, "\n");
}

void printBlockHead(FILE *fp, const tITTireData *data, const tFSpline *g)
{
    std::fprintf(fp, "\n**MODELCOEFFICIENTS\n\n");
    std::fprintf(fp, "iaddparam  = %d\n", data->AddParam);
    std::fprintf(fp, "rho   = %10.3e\n", rho_input);
    std::fprintf(fp, "ndim  = %d\n", g->d);
    std::fprintf(fp, "n_val =");
    for (int k = 0; k < g->d; k++)
        std::fprintf(fp, "   %d", g->Size[k]);
    std::fprintf(fp, "\n\nx_val_min    [1 ... ndim] = ");
    for (int k = 0; k < g->d; k++)
        std::fprintf(fp, "%e ", g->Grid[k][0]);
    std::fprintf(fp, "\nx_val_max    [1 ... ndim] = ");
    for (int k = 0; k < g->d; k++)
        std::fprintf(fp, "%e ", g->Grid[k][g->Size[k] - 1]);
    std::fprintf(fp, "\n\n");
}

} // namespace

extern "C" {

const char *getmodelref(void)
{
    // MODELREF in columns 1-8, the model from 11, the version from 51, the writer's mark at 61-63.
    static const char line[] = "MODELREF  KVT-TIRE                                4.3       KVT";
    return line;
}

void checkmodelref(const char *line)
{
    char name[16] = "", version[16] = "";
    if (std::strlen(line) > 50) {
        GetWord(name, line + 10, 10);
        GetWord(version, line + 50, 10);
    }
    if (std::strcmp(name, "KVT-TIRE") != 0)
        KVT_MSG(KVTMsg_Fatal,
                "Read input file:\n     Wrong tiremodel identified in MODELREF\n     (used model = KVT-TIRE, read "
                "model = %s)",
                name);
    if (std::strcmp(version, "4.3") != 0)
        KVT_MSG(
            KVTMsg_Error,
            "Read input file:\n     Wrong version identified in MODELREF\n     (used version = %s, read version = %s)",
            "4.3", version);
}

tITTireData *ITReadGridFSTire(const char *path)
{
    auto *data = static_cast<tITTireData *>(std::calloc(1, sizeof(tITTireData)));
    if (data == nullptr)
        return nullptr;
    data->Kind = 2;
    data->Model = InitModel(path);
    // The smoothing of a fit belongs to the file being read, never to the one read before.
    rho_input = 0;
    tITComList *params = InitCom(), *crs = InitCom();
    tITChanList *chan = InitChan();
    const char *reason = "out of memory";
    FILE *fp = data->Model != nullptr && params && crs && chan ? openText(path, &reason) : nullptr;
    if (fp == nullptr) {
        KVT_MSG(KVTMsg_Fatal, "Could not open file %s: %s", path, reason);
        FreeCom(params);
        FreeCom(crs);
        FreeChan(chan);
        ITEndTire(data);
        return nullptr;
    }
    const ReadingFile reading(path);
    Reader r(fp, path);
    int section = ITKey_Unknown;
    bool ok = true, measured = false;
    while (ok && r.next()) {
        if (isKeywordLine(r.line)) {
            section = GetKeyword(r.line);
            if (section == ITKey_End)
                break;
            if (section == ITKey_Channels || section == ITKey_MeasurData || section == ITKey_Data) {
                measured = true;
                break;
            }
            continue;
        }
        switch (section) {
        case ITKey_ModelDefinition: {
            FreeChan(chan);
            chan = InitChan();
            ok = chan != nullptr && StoreChan(r.line, chan) == 0;
            if (ok && std::strcmp(chan->Name[0], "MODELREF") == 0)
                checkmodelref(r.line);
            break;
        }
        case ITKey_ModelParameters: ok = StoreCom(params, r.line) == 0; break;
        case ITKey_ModelParameters2D: ok = StoreCom(crs, r.line) == 0; break;
        case ITKey_ModelCoefficients: ok = readBlock(r, chan->n > 0 ? chan->Name[chan->n - 1] : nullptr, data); break;
        default: break;
        }
    }
    std::fclose(fp);
    if (ok && !measured) {
        CalcModel(params, data->Model);
        CalcModel2D(crs, data->Model);
    }
    FreeCom(params);
    FreeCom(crs);
    FreeChan(chan);
    if (!ok || measured) {
        ITEndTire(data);
        if (!measured)
            return nullptr;
        tITTireData *meas = GetMeas(path, " ", 1);
        if (meas != nullptr)
            meas->Kind = 1;
        return meas;
    }
    return data;
}

tITTireData *ITInitTire(const char *path)
{
    tITTireData *data = ITReadGridFSTire(path);
    if (data == nullptr) {
        KVT_MSG(KVTMsg_Fatal, "Read input file:\n     No tiredata initialized.\n");
        return nullptr;
    }
    if (data->Kind == 1)
        return data;
    static const char *const missing[3] = {"Read input file:\n     No longitudinal force found.\n",
                                           "Read input file:\n     No lateral force found.\n",
                                           "Read input file:\n     No aligning torque found.\n"};
    for (int k = 0; k < 3; k++)
        if (data->Grid[k] == nullptr) {
            KVT_MSG(KVTMsg_Fatal, "%s", missing[k]);
            ITEndTire(data);
            return nullptr;
        }
    static const char *const failed[ITChar_N] = {
        "Generating of longitudinal force spline failed (%d)\n", "Generating of lateral force spline failed (%d)\n",
        "Generating of aligning torque spline failed (%d)\n", "Generating of camber torque spline failed (%d)\n"};
    for (int k = 0; k < ITChar_N; k++) {
        if (data->Grid[k] == nullptr)
            continue;
        const int rc = GenTp2FSpline(data->Grid[k]);
        if (rc != 0)
            KVT_MSG(KVTMsg_Fatal, failed[k], rc);
        if (rc == 2) {
            // Coefficients beyond single precision would turn every force into infinity.
            ITEndTire(data);
            return nullptr;
        }
    }
    return data;
}

void ITEndTire(tITTireData *data)
{
    if (data == nullptr)
        return;
    for (int k = 0; k < ITChar_N; k++) {
        EndFSpline(data->Grid[k]);
        data->Grid[k] = nullptr;
    }
    EndMeas(data);
    FreeModel(data->Model);
    std::free(data);
}

void ITStoreGridTire(FILE *fp, const tITTireData *data)
{
    if (fp == nullptr || data == nullptr)
        return;
    const tFSpline *fx = data->Grid[ITChar_Fx], *fy = data->Grid[ITChar_Fy], *mz = data->Grid[ITChar_Mz];
    const tFSpline *mx = data->nPoints[ITChar_Mx] > 0 ? data->Grid[ITChar_Mx] : nullptr;
    if (fx != nullptr) {
        std::fprintf(fp, "\n**MODELDEFINITION\n\n%s\n", getmodelref());
        std::fprintf(fp, "FXC       Longitudinal Force            N\n");
        printBlockHead(fp, data, fx);
        printGrid(fp, fx);
    }
    if (fy != nullptr) {
        std::fprintf(fp, "\n**MODELDEFINITION\n\n%s\n", getmodelref());
        std::fprintf(fp, "FYC       Lateral Force                 N\n");
        std::fprintf(fp, "MZC       Aligning Torque               N\n");
        if (mx != nullptr)
            std::fprintf(fp, "MXC       Camber Torque                 N\n");
        printBlockHead(fp, data, fy);
        printGrid(fp, fy);
        if (mz != nullptr)
            printGrid(fp, mz);
        if (mx != nullptr)
            printGrid(fp, mx);
    }
}

} // extern "C"
