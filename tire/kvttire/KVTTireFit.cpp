// KVTTireFit.cpp — a measured-data tire file into tire data: its own sections and its table of
// measurement files read, the measurements collected and supported, and one thin-plate spline
// fitted per characteristic with a fixed chain of smoothing parameters. A file that cannot be read
// or fitted is reported and gives no tire data; it never ends the program.
#include "KVTTirePriv.h"
#include "KVTTireUtil.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace vq::kvttire;

namespace {

// The highest point count a fit accepts, shared by the whole process; it is changed through
// setMaxFitPoints and takes effect with the next fit.
int fitPointLimit = kDefaultMaxFitPoints;

// Both tables are indexed by the characteristic number 1 to 4. Slot 0 is an empty filler, so a
// number needs no shift here, unlike the Tps index, which is number - 1.
const char *const kTitle[5] = {"",
                               "# Longitudinal force:", "# Lateral force:", "# Aligning torque:", "# Camber torque:"};
const char *const kName[5] = {"", "longitudinal force", "lateral force", "aligning torque", "camber torque"};

// Skips leading blanks, but not tabs, and then wants two asterisks: "  **X" is a keyword line,
// "*X" is data. Reading line[1] stays within the string, because an asterisk in line[0] is
// followed at least by the terminator.
bool isKeywordLine(const char *line)
{
    while (*line == ' ')
        line++;
    return line[0] == '*' && line[1] == '*';
}

// Picks the measured column for a characteristic and its length. Numbers 1 and 2 both give the
// force column, since the two forces live in separate sets: the caller has to pass the
// longitudinal set for 1 and the lateral set for 2 to 4. An unknown number gives null and a count
// of 0.
const double *outputOf(const tTireData *s, int number, int *count)
{
    switch (number) {
    case 1:
    case 2: *count = s->nForce; return s->force;
    case 3: *count = s->nZtorque; return s->Ztorque;
    case 4: *count = s->nXtorque; return s->Xtorque;
    default: *count = 0; return nullptr;
    }
}

// Generation with one smoothing parameter; true when it succeeded.
bool generate(tTpSpline *s, const double *points, const double *values, const double *weights, const double *scales,
              double rho)
{
    return GenTpSpline(points, values, weights, scales, s, rho) == 0;
}

// The fit of one characteristic; failed is set when it has points but cannot be fitted.
tTpSpline *fit(int number, const tITModel *m, const tTireData *set, bool *failed)
{
    *failed = false;
    int n = 0;
    // The number is tested before it is used as an index below, because messapprox passes on
    // whatever its caller gave. No points is not a failure: null comes back with failed still
    // false, and GetMeas then leaves that characteristic out.
    const double *out = number >= 1 && number <= 4 ? outputOf(set, number, &n) : nullptr;
    if (out == nullptr || n < 1)
        return nullptr;
    KVT_MSG(KVTMsg_Info, "%s", kTitle[number]);
    // The loop below reads load[i] and slip[i] for every i below n, so both columns must be
    // exactly as long as the output column.
    if (set->nLoad != n || set->nSlip != n) {
        KVT_MSG(KVTMsg_Fatal, "Fit of the %s: the wheel load and the slip must be measured with every point\n",
                kName[number]);
        *failed = true;
        return nullptr;
    }
    // The limit itself is still allowed: with a limit of 500, 500 points are fitted and 501 are
    // refused. In GetMeas the fit runs after AddTireData, so the count is the one that call leaves
    // behind.
    if (n > fitPointLimit) {
        KVT_MSG(KVTMsg_Fatal, "Fit of the %s: %d points, at most %d can be fitted\n", kName[number], n, fitPointLimit);
        *failed = true;
        return nullptr;
    }
    // One normalising scale per input and characteristic, with a filler at index 0 so that number
    // indexes them directly. All come from the model, which therefore has to be evaluated before
    // the fit.
    const double scaleLoad[5] = {0, m->ITLDCL, m->ITLDCS, m->ITLDCTZ, m->ITLDCTX};
    const double scaleSlip[5] = {0, m->ITSPCL, m->ITSPCS, m->ITSPCTZ, m->ITSPCTX};
    const double scaleThird[5] = {0, m->ITIACL, m->ITIACS, m->ITIACTZ, m->ITIACTX};
    // A third input that never varies carries nothing to fit (and could not be normalised).
    const bool third = set->nInclangl == n && set->Max[TD_Inclangl] > set->Min[TD_Inclangl];
    // With two inputs the points array has just 2 * n values, and the loop below must not write a
    // third column.
    const int d = third ? 3 : 2;
    double scales[3] = {scaleLoad[number], scaleSlip[number], scaleThird[number]};
    tTpSpline *s = InitTpSpline(d, n, third ? 3 : 2);
    double *points = static_cast<double *>(std::malloc((size_t)d * n * sizeof(double)));
    double *weights = static_cast<double *>(std::malloc((size_t)n * sizeof(double)));
    // The three allocations are tested together, so whichever of them succeeded is released here.
    if (s == nullptr || points == nullptr || weights == nullptr) {
        EndTpSpline(s);
        std::free(points);
        std::free(weights);
        *failed = true;
        return nullptr;
    }
    // The points are stored input by input, not point by point. With n = 4, point 1 has its load
    // in points[1], its slip in points[5] and its third input in points[9]. check_spline reads the
    // same layout back. Every measurement gets the same weight.
    for (int i = 0; i < n; i++) {
        points[i] = set->load[i];
        points[(size_t)n + i] = set->slip[i];
        if (third)
            points[2 * (size_t)n + i] = set->inclangl[i];
        weights[i] = 1;
    }
    bool ok;
    // A smoothing parameter given by the user is tried once, with no fallback to another value.
    if (rho_input != 0) {
        KVT_MSG(KVTMsg_Info, ".... Approximation of the measurement with rho=%f ...", rho_input);
        ok = generate(s, points, out, weights, scales, rho_input);
    } else {
        KVT_MSG(KVTMsg_Info, "Interpolation of the measurement ...");
        ok = generate(s, points, out, weights, scales, 0);
        // Generation can succeed and still miss the points. An interpolation has to reproduce
        // them, so a largest deviation above 1e-5 leads to a smoothed fit with 1e-2, while 3e-6,
        // for example, is accepted.
        if (ok && check_spline(points, out, s) > 1e-5) {
            KVT_MSG(KVTMsg_Info, ".... Interpolation failed, therefore");
            KVT_MSG(KVTMsg_Info, "      approximation of the measurement (rho=1.e-2) ...");
            ok = generate(s, points, out, weights, scales, 1e-2);
        } else if (ok) {
            // An accepted interpolation returns here, since check_spline has already run on it;
            // the smoothed fits go on to the check further down.
            KVT_MSG(KVTMsg_Info, "Fitting process finished.\n");
            std::free(points);
            std::free(weights);
            return s;
        }
        // Reached when the interpolation could not be generated, or when the 1e-2 fit that
        // followed a poor one failed. The smoothing then starts small and grows from 1e-6 to 1e-4,
        // so the fit stays as close to the measurement as generation permits.
        if (!ok) {
            KVT_MSG(KVTMsg_Info, ".... Interpolation failed, therefore");
            KVT_MSG(KVTMsg_Info, "      approximation of the measurement (rho=1.e-6) ...");
            ok = generate(s, points, out, weights, scales, 1e-6);
            if (!ok) {
                KVT_MSG(KVTMsg_Info, ".... Approximation with rho=1.e-6 failed, therefore");
                KVT_MSG(KVTMsg_Info, "      next approximation of the measurement (rho=1.e-4) ...");
                ok = generate(s, points, out, weights, scales, 1e-4);
            }
        }
    }
    if (!ok) {
        KVT_MSG(KVTMsg_Fatal, "Approximation with rho=1.e-4 failed -> Exit\n");
        EndTpSpline(s);
        std::free(points);
        std::free(weights);
        *failed = true;
        return nullptr;
    }
    // The result is ignored on purpose here: the call reports the deviations, and a smoothed
    // spline is expected to miss the points.
    check_spline(points, out, s);
    KVT_MSG(KVTMsg_Info, "Fitting process finished.\n");
    std::free(points);
    std::free(weights);
    return s;
}

// The columns the fits use hold a value for every point of their set, or none: a channel missing
// in some blocks of a set leaves its column short. A short load or slip column would leave a
// characteristic without the inputs its evaluation feeds it; a short third input is no input of
// the fits, which then run over load and slip alone.
bool consistent(const tTireData *s, const char *setName)
{
    const struct {
        int count;
        const char *name;
    } cols[] = {{s->nSlip, "slip"},
                {s->nLoad, "wheel load"},
                {s->nZtorque, "aligning torque"},
                {s->nXtorque, "overturning torque"}};
    // A count of 0 passes, as the channel is then absent altogether. With 200 force points, a slip
    // count of 0 or 200 is accepted and 150 is refused. A set without force points may not hold
    // values in these columns either.
    for (const auto &c : cols)
        if (c.count != 0 && c.count != s->nForce) {
            KVT_MSG(KVTMsg_Fatal, "The %s of the %s measurements is given in some blocks only (%d of %d points)\n",
                    c.name, setName, c.count, s->nForce);
            return false;
        }
    // This is only a warning because fit makes the same length comparison and drops to two inputs.
    if (s->nInclangl != 0 && s->nInclangl != s->nForce)
        KVT_MSG(KVTMsg_Warning,
                "The third input of the %s measurements is given in some blocks only (%d of %d points): the fits do "
                "not use it\n",
                setName, s->nInclangl, s->nForce);
    return true;
}

// Owns everything GetMeas builds while reading, so each early return there releases it. A member
// handed over to the tire data must be set to null here, or it would be freed twice. Copying a
// Reading would cause the same double release.
struct Reading {
    tITComList *com[4] = {};
    tITChanList *chan = nullptr;
    tITDataTable *files = nullptr;
    tITModel *model = nullptr;
    tTireData *X = nullptr, *Y = nullptr;
    ~Reading()
    {
        for (tITComList *c : com)
            FreeCom(c);
        FreeChan(chan);
        FreeData(files);
        FreeModel(model);
        FreeTireData(X);
        FreeTireData(Y);
    }
};

// The tire file as its own, only measurement file.
bool selfAsMeasurement(tITDataTable *t, const char *path)
{
    // The table gets its own copy of the path, as the original belongs to the caller. The result
    // is a table of one row and one column.
    char *copy = static_cast<char *>(std::malloc(std::strlen(path) + 1));
    if (copy == nullptr)
        return false;
    std::strcpy(copy, path);
    t->columns = 1;
    t->rows = 1;
    t->Word[0] = copy;
    return true;
}

} // namespace

namespace vq::kvttire {

int maxFitPoints()
{
    return fitPointLimit;
}

void setMaxFitPoints(int n)
{
    // Zero or a negative number restores the default limit.
    fitPointLimit = n > 0 ? n : kDefaultMaxFitPoints;
}

} // namespace vq::kvttire

extern "C" {

// Evaluates the spline at each of its N points and returns the largest absolute deviation from the
// measured values, or -1 when there are no points. The arrays must have the layout and length the
// spline was generated with.
double check_spline(const double *points, const double *values, tTpSpline *s)
{
    KVT_MSG(KVTMsg_Info, "Checking of the fitting ...");
    double worst = -1;
    bool head = false;
    const int N = s->N, d = s->d;
    double x[TpSpline_MaxDim];
    for (int i = 0; i < N; i++) {
        for (int k = 0; k < d; k++)
            x[k] = points[(size_t)k * N + i];
        const double calc = GetTpSpline(x, s);
        const double dev = std::fabs(calc - values[i]);
        worst = std::fmax(worst, dev);
        // The listing is just for a message handler and for deviations above 1; the largest
        // deviation is already updated at this point, so skipping a row does not change the
        // result.
        if (TireErrorHandler == nullptr || !(dev > 1))
            continue;
        // The table head is printed with the first listed row, so a good fit prints no empty
        // table.
        if (!head) {
            head = true;
            KVT_MSG(KVTMsg_InfoCont, "Difference > 1 N\n");
            KVT_MSG(KVTMsg_InfoCont, "  i |");
            for (int k = 0; k < d; k++)
                KVT_MSG(KVTMsg_InfoCont, "     X_%1d    ", k);
            KVT_MSG(KVTMsg_InfoCont, "  meas. point ");
            KVT_MSG(KVTMsg_InfoCont, "  calc. point ");
            KVT_MSG(KVTMsg_InfoCont, "\n");
            KVT_MSG(KVTMsg_InfoCont, "----+");
            for (int k = 0; k < d + 2; k++)
                KVT_MSG(KVTMsg_InfoCont, "-------------");
            KVT_MSG(KVTMsg_InfoCont, "\n");
        }
        KVT_MSG(KVTMsg_InfoCont, "%3d  ", i);
        for (int k = 0; k < d; k++)
            KVT_MSG(KVTMsg_InfoCont, "  %10g", x[k]);
        KVT_MSG(KVTMsg_InfoCont, "  %10g", values[i]);
        KVT_MSG(KVTMsg_InfoCont, "  %10g", calc);
        KVT_MSG(KVTMsg_InfoCont, "  %10g ", dev);
        KVT_MSG(KVTMsg_InfoCont, "\n");
    }
    KVT_MSG(KVTMsg_Info, "Maximal difference between measured and calculated points = %e", worst);
    return worst;
}

tTpSpline *messapprox(int number, const tITModel *model, const tTireData *set)
{
    bool failed = false;
    // The failed flag is dropped, so null can mean a missing argument, no points or a failed fit.
    return model != nullptr && set != nullptr ? fit(number, model, set, &failed) : nullptr;
}

void EndMeas(tITTireData *data)
{
    if (data == nullptr)
        return;
    // The pointers are cleared after release, so a second call does not release the same objects
    // again. The model and the data record itself are left to the caller.
    for (int k = 0; k < ITChar_N; k++) {
        EndTpSpline(data->Tps[k]);
        data->Tps[k] = nullptr;
    }
    for (int k = 0; k < 4; k++) {
        FreeCom(data->Com[k]);
        data->Com[k] = nullptr;
    }
}

tITTireData *GetMeas(const char *path, const char *name, int convert)
{
    (void)name; // the first column of the file table is named by the file itself
    const char *reason = "";
    FILE *fp = openText(path, &reason);
    if (fp == nullptr) {
        KVT_MSG(KVTMsg_Fatal, "Could not open file %s: %s\n", path != nullptr ? path : "", reason);
        return nullptr;
    }
    kvttire_print_titel();
    const ReadingFile reading(path);
    Reading r;
    for (tITComList *&c : r.com)
        c = InitCom();
    r.chan = InitChan();
    r.files = InitData();
    r.model = InitModel(path);
    // A file without a smoothing key is interpolated, whatever the file read before asked for.
    rho_input = 0;
    // The allocations are tested in one place: if one is missing, the loop is skipped, the file is
    // closed and the Reading destructor releases the rest.
    bool ok = r.com[0] && r.com[1] && r.com[2] && r.com[3] && r.chan && r.files && r.model;
    char line[IT_LineSize];
    int len, section = ITKey_Unknown;
    while (ok && (len = GetLine(line, sizeof line, fp)) > 0) {
        // A keyword line only switches the section; the lines after it go to that section's store.
        // Lines before the first keyword or under an unhandled one are ignored, and the end
        // keyword stops the reading.
        if (isKeywordLine(line)) {
            section = GetKeyword(line);
            if (section == ITKey_End)
                break;
            continue;
        }
        switch (section) {
        case ITKey_Header: ok = StoreCom(r.com[0], line) == 0; break;
        case ITKey_Constants: ok = StoreCom(r.com[1], line) == 0; break;
        case ITKey_ModelParameters: ok = StoreCom(r.com[2], line) == 0; break;
        case ITKey_ModelParameters2D: ok = StoreCom(r.com[3], line) == 0; break;
        case ITKey_Channels: ok = StoreChan(line, r.chan) == 0; break;
        case ITKey_Data:
            // The channels named before the first row are the table's columns.
            if (r.files->rows == 0)
                r.files->columns = r.chan->n;
            if (r.files->columns > 0)
                ok = StoreData(line, len, r.files) == 0;
            break;
        // The first line after this keyword enters the tire file as its own measurement file,
        // unless a file table already has rows.
        case ITKey_MeasurData:
            if (r.files->rows == 0)
                ok = selfAsMeasurement(r.files, path);
            section = ITKey_Unknown; // the rest of the section is read as measurements
            break;
        default: break;
        }
    }
    std::fclose(fp);
    if (!ok)
        return nullptr;
    // The comment blocks were only collected during reading; they are evaluated into the model
    // here, before messin and the fits use it.
    CalcModel(r.com[1], r.model);
    CalcModel(r.com[2], r.model);
    CalcModel2D(r.com[3], r.model);

    r.X = InitTireData();
    r.Y = InitTireData();
    if (r.X == nullptr || r.Y == nullptr)
        return nullptr;
    for (int row = 0; row < r.files->rows; row++)
        if (messin(r.model, convert, row, r.files, r.X, r.Y) != 0)
            return nullptr;
    KVT_MSG(KVTMsg_Info, "Longitudinal force (measured points): %d\nLateral force (measured points):      %d\n",
            r.X->nForce, r.Y->nForce);
    // One of the two forces is enough; the other characteristic then simply gets no spline.
    if (r.X->nForce == 0 && r.Y->nForce == 0) {
        KVT_MSG(KVTMsg_Fatal, "No longitudinal or lateral force measured (%s)\n", path);
        return nullptr;
    }

    auto *data = static_cast<tITTireData *>(std::calloc(1, sizeof(tITTireData)));
    if (data == nullptr)
        return nullptr;
    data->Kind = 1;
    // The lateral set decides, except that 1 needs both sets to agree. With x = 0 and y = 0 the
    // result is 0; with x = 0 and y = 1 no branch matches, the mismatch is reported and loading
    // goes on with 0.
    const int x = r.X->ThirdKind, y = r.Y->ThirdKind;
    if (x == 1 && y == 1) {
        data->AddParam = 1;
    } else if (y == 0) {
        data->AddParam = 0;
    } else if (y == -1) {
        data->AddParam = -1;
    } else {
        KVT_MSG(KVTMsg_Fatal,
                "\n\n Wrong dimensions of the characteristics:\n          Longitudinal force: %d\n          Lateral "
                "force     : %d\n",
                x, y);
        data->AddParam = 0;
    }
    if (r.model->ITCTSCYN)
        CurvTrsfCorr(r.model, r.Y);
    // The data record owns nothing yet, so a plain free is enough here. After the hand-over below,
    // a failure has to go through ITEndTire.
    if (!consistent(r.X, "longitudinal") || !consistent(r.Y, "lateral")) {
        std::free(data);
        return nullptr;
    }
    AddTireData(r.X);
    AddTireData(r.Y);

    data->Model = r.model;
    r.model = nullptr;
    for (int k = 0; k < 4; k++) {
        data->Com[k] = r.com[k];
        r.com[k] = nullptr;
    }
    // Characteristic 1 is fitted from the longitudinal set, 2 to 4 from the lateral one. A nonzero
    // GetMeasKind limits the loop to that number. One failed fit discards the whole tire, while
    // one without points leaves its Tps slot null from calloc.
    for (int number = 1; number <= 4; number++) {
        if (GetMeasKind != 0 && GetMeasKind != number)
            continue;
        bool failed = false;
        tTpSpline *s = fit(number, data->Model, number == 1 ? r.X : r.Y, &failed);
        if (failed) {
            ITEndTire(data);
            return nullptr;
        }
        if (s == nullptr)
            continue;
        const int k = number - 1;
        int count = 0;
        outputOf(number == 1 ? r.X : r.Y, number, &count);
        data->Tps[k] = s;
        data->nPoints[k] = count;
        data->nInputs[k] = s->d;
        // Input 0 is the load, 1 the slip and 2 the third input. With two inputs the third range
        // stays at 0.
        for (int j = 0; j < 3 && j < s->d; j++) {
            data->InMin[k][j] = s->Min[j];
            data->InMax[k][j] = s->Max[j];
        }
    }
    return data;
}

} // extern "C"
