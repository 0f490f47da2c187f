// KVTTireLib.cpp — the library's globals and hooks, the tire pool (one entry per tire file path,
// shared by every tire created from it, released with its last tire), the creation and deletion
// of tires, the parameter record for callers, and the default message printer.
#include "KVTTirePriv.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace vq::kvttire;

extern "C" {

// These hooks and switches are shared by the whole process. TireCreate replaces the handler, the
// TireTIRAInMani hook and the evaluation function each time, so the latest call decides for all
// tires.
tKVTTireMsgFunc TireErrorHandler = nullptr;
tKVTTireInManiFunc TireTIRAInMani = nullptr;
int (*TIRAEval)(tITTire *tire, double vBelt) = tira;
int KVTTIRE_ErrInd = 0;
int GetMeasKind = 0;
// Zero asks for interpolation with fallbacks, another value for a single approximation with
// exactly that parameter.
double rho_input = 0;
const char KVTTIRE_LibVersion[] = "5.0.2";
const char _KVTTIRE_LibIdent[] = "KVTTire linux64 5.0.2 2017-05-17";
const char KVTTIRE_BuiltVersion[] = "14";
const char KVTTIRE_CompileTime[] = "2017-05-17 17:26";

// The used entries are the first nTireMeasMax slots without gaps; the loops over the pool rely on
// this.
tTireMeasPoolEntry TireMeasPool[TireMeasPool_Size];
int nTireMeasMax = 0;

} // extern "C"

namespace {

// Looks the entry up by its data pointer because an index does not stay valid: releaseUse may move
// entries. The result is -1 when the data is not in the pool, which releaseUse ignores.
int findEntry(const tITTireData *data)
{
    for (int i = 0; i < nTireMeasMax; i++)
        if (TireMeasPool[i].Data == data)
            return i;
    return -1;
}

// One use of the entry given back; the entry released with its last use.
void releaseUse(int i)
{
    if (i < 0 || i >= nTireMeasMax)
        return;
    // The last entry is moved into the freed slot to keep the pool free of gaps. Releasing entry 0
    // of 3 moves entry 2 to slot 0, sets the count to 2 and clears slot 2. If the released entry
    // is itself the last, it is merely cleared.
    if (--TireMeasPool[i].nUse > 0)
        return;
    ITEndTire(TireMeasPool[i].Data);
    std::free(TireMeasPool[i].Path);
    nTireMeasMax--;
    TireMeasPool[i] = TireMeasPool[nTireMeasMax];
    TireMeasPool[nTireMeasMax] = tTireMeasPoolEntry{};
}

// Frees the state alone, which may be null. A pool use already taken has to be given back before
// this call.
tITTire *fatal(tITTireState *state)
{
    KVT_MSG(KVTMsg_Fatal, "... fatal error in TireCreateMeas.");
    std::free(state);
    return nullptr;
}

// The target must have room for 128 bytes; longer text is cut to 127 characters, and null becomes
// an empty string.
void copyText(char *out, const char *in)
{
    std::snprintf(out, 128, "%s", in != nullptr ? in : "");
}

} // namespace

extern "C" {

tITTire *TireCreate(const char *path, struct tRoadEval *roadHandle, tKVTTireRoadFunc roadFunc, char *roadName,
                    tKVTTireRoadDescrFunc roadDescrFunc, tKVTTireMsgFunc msgFunc, tKVTTireInManiFunc inMani)
{
    // The handler is installed first so that messages from loading reach this caller. The error
    // indicator is cleared here because it is tested at the end to decide whether creation
    // succeeded.
    TireErrorHandler = msgFunc;
    KVTTIRE_ErrInd = 0;
    TireTIRAInMani = inMani;
    TIRAEval = tira;

    auto *state = static_cast<tITTireState *>(std::calloc(1, sizeof(tITTireState)));
    if (state == nullptr || path == nullptr)
        return fatal(state);
    int entry = -1;
    // Paths are compared as text, so "a.tir" and "./a.tir" get separate entries even if they name
    // the same file.
    for (int i = 0; i < nTireMeasMax; i++)
        if (std::strcmp(TireMeasPool[i].Path, path) == 0)
            entry = i;
    if (entry >= 0) {
        if (TireMeasPool[entry].Data == nullptr)
            return fatal(state);
        // From here on the use is counted, and a later failure must give it back through
        // releaseUse.
        TireMeasPool[entry].nUse++;
    } else if (nTireMeasMax >= TireMeasPool_MaxUsed) {
        KVT_MSG(KVTMsg_Fatal, "Too much tyre measurements (more than %d)", TireMeasPool_MaxUsed);
        return fatal(state);
    } else {
        tITTireData *data = ITInitTire(path);
        // A null copy stands for both failures, unreadable data and no memory for the path, so one
        // branch handles them.
        char *copy = data != nullptr ? static_cast<char *>(std::malloc(std::strlen(path) + 1)) : nullptr;
        if (copy == nullptr) {
            ITEndTire(data);
            KVT_MSG(KVTMsg_Fatal, "Could not read tyre measurement %s)", path);
            return fatal(state);
        }
        std::strcpy(copy, path);
        entry = nTireMeasMax++;
        // The pool takes over the path copy and the data, with this tire as the first use.
        TireMeasPool[entry] = tTireMeasPoolEntry{copy, data, 1};
        KVT_MSG(KVTMsg_Info, "File \"%s\" stored in tyre pool", path);
    }
    tITTireData *data = TireMeasPool[entry].Data;
    state->Data = data;

    auto *tire = static_cast<tITTire *>(std::calloc(1, sizeof(tITTire)));
    if (tire == nullptr) {
        releaseUse(entry);
        return fatal(state);
    }
    tire->State = state;
    // A road function with its handle comes first, then a road name with its description function,
    // and otherwise the road is flat. A handle or name without its matching function is reported,
    // but the tire is still created.
    if (roadFunc != nullptr && roadHandle != nullptr) {
        state->RoadKind = ITRoad_Func;
        state->RoadFunc = roadFunc;
        tire->RoadHandle = roadHandle;
    } else if (roadName != nullptr && roadDescrFunc != nullptr) {
        state->RoadKind = ITRoad_Descr;
        state->RoadDescrFunc = roadDescrFunc;
        tire->RoadName = roadName;
    } else {
        state->RoadKind = ITRoad_Flat;
        if (roadHandle != nullptr || roadName != nullptr)
            KVT_MSG(KVTMsg_Message, "No road or road eval function defined.");
    }
    // This points into the tire record itself, so a bytewise copy of the tire would still read the
    // third input of the original.
    tire->ThirdInput = data->AddParam > 0 ? &tire->AddParam : &tire->InclAngle;
    const tFSpline *fy = data->Grid[ITChar_Fy], *mz = data->Grid[ITChar_Mz], *mx = data->Grid[ITChar_Mx];
    // The sharing flags belong to the pooled data and therefore hold for all tires made from the
    // same file.
    if (data->Kind == 2 && fy != nullptr && mz != nullptr) {
        data->LatPairShared = fsplineShareCells(fy, mz);
        data->LatMxShared = mx != nullptr && fsplineSameNodes(fy, mx);
        data->LatShareKnown = 1;
    }
    // With a single characteristic selected, the tire is returned before the tables and the
    // geometry below are set up; those fields keep their zeros from calloc.
    if (GetMeasKind != 0)
        return tire;

    // The highest load covered by a present characteristic: upper limits of 6000 and 8000 give
    // 8000.
    state->FzMax = 0;
    for (int k = ITChar_Fx; k <= ITChar_Mz; k++)
        if (present(data, k))
            state->FzMax = std::fmax(state->FzMax, data->InMax[k][0]);
    // Both tables are tied to validity flags in the pooled data, so a later tire from the same
    // file can reuse them.
    if (!data->FricValid)
        buildFrictionTable(tire);
    if (!data->PeakValid)
        buildPeakTable(tire);

    const tITModel *m = data->Model;
    tire->R0 = m->OVALLDIA / 2;
    // The factor works out to about 2.426 times the overall diameter, so a diameter of 0.6 gives
    // about 1.455.
    state->L0 = 2 * M_PI * m->OVALLDIA / (std::log(20.0) * (1 - std::exp(-2.0)));
    tire->RRoll = m->KROLRAD;
    tire->Width = m->NOMWIDTH;
    tire->AspectRatio = m->ASPRATIO;
    tire->Cz = m->ITVS;
    tire->Dz = m->ITVD;
    tire->DeflOffset = 0;
    tire->LongSlipState = tire->SlipAngleState = 0;
    // These two need an explicit 1, since calloc left them at 0.
    tire->Mu = 1;
    tire->OnRoad = 1;
    for (int k = 0; k < 4; k++) {
        state->OoRCode[k] = 0;
        state->OoRTimer[k] = 999; // the first excursion is reported at once
    }
    // An error flagged during loading or table building undoes the creation: the pool use is given
    // back, and the entry goes too if no other tire uses it.
    if (KVTTIRE_ErrInd != 0) {
        releaseUse(entry);
        std::free(state);
        std::free(tire);
        return nullptr;
    }
    return tire;
}

void TireDelete(tITTire *tire)
{
    if (tire == nullptr)
        return;
    // The use must be given back before the state is freed, because the state's data pointer is
    // the key for finding the entry.
    if (tire->State != nullptr)
        releaseUse(findEntry(tire->State->Data));
    std::free(tire->State);
    std::free(tire);
}

// Releases every entry whatever its use count, so tires still alive must not be evaluated
// afterwards. TireDelete can still take them: its lookup then finds nothing and only the tire's
// own memory is freed.
void TireDataDelete(void)
{
    for (int i = 0; i < nTireMeasMax; i++) {
        ITEndTire(TireMeasPool[i].Data);
        std::free(TireMeasPool[i].Path);
        TireMeasPool[i] = tTireMeasPoolEntry{};
    }
    nTireMeasMax = 0;
}

int Tire_GetParams(const tITTire *tire, tITTireParams *p)
{
    // Returns 1 for a tire without data and 2 for a missing record; on success the record is
    // cleared first, so fields not set below read as 0.
    if (tire == nullptr || tire->State == nullptr || tire->State->Data == nullptr)
        return 1;
    if (p == nullptr)
        return 2;
    std::memset(p, 0, sizeof *p);
    const tITTireData *d = tire->State->Data;
    const tITModel *m = d->Model;
    p->NOMDIAME = m->NOMDIAME;
    p->RIMDIAM = m->RIMDIAM;
    p->RIMWIDTH = m->RIMWIDTH;
    copyText(p->IDENTITY, m->IDENTITY);
    copyText(p->PARTNUM, m->PARTNUM);
    p->OVALLDIA = m->OVALLDIA;
    p->ASPRATIO = m->ASPRATIO;
    p->NOMWIDTH = m->NOMWIDTH;
    p->INFLPRES = m->INFLPRES;
    p->INTYTEMP = m->INTYTEMP;
    p->AMBITEMP = m->AMBITEMP;
    p->KROLRAD = m->KROLRAD;
    p->ITRLLO = m->ITRLLO;
    p->ITRLLA = m->ITRLLA;
    p->ITSSCLO = m->ITSSCLO;
    p->ITSSCLA = m->ITSSCLA;
    p->ITRORETL = m->ITRORETL;
    p->ITTIROMY = m->ITTIROMY;
    p->ITVS = m->ITVS;
    p->ITVD = m->ITVD;
    // The ranges are the input limits stored with the tire data, in the order load, slip, third
    // input.
    for (int k = 0; k < ITChar_N; k++) {
        p->LoadRange[k][0] = d->InMin[k][0];
        p->LoadRange[k][1] = d->InMax[k][0];
        p->SlipRange[k][0] = d->InMin[k][1];
        p->SlipRange[k][1] = d->InMax[k][1];
        p->ThirdRange[k][0] = d->InMin[k][2];
        p->ThirdRange[k][1] = d->InMax[k][2];
    }
    return 0;
}

int Tire_FrictionBelowForce(const tITTire *tire, double *load, double *limit, double *force)
{
    // Without tire data the result is 0 and the outputs are left untouched. Each output pointer
    // may be null if the caller does not need that value.
    if (tire == nullptr || tire->State == nullptr || tire->State->Data == nullptr)
        return 0;
    const tITTireData *d = tire->State->Data;
    if (load != nullptr)
        *load = d->FricShortFz;
    if (limit != nullptr)
        *limit = d->FricShortLimit;
    if (force != nullptr)
        *force = d->FricShortForce;
    return d->FricShort;
}

int DefaultErrorHandler(int level, const char *format, ...)
{
    // Text beyond 4095 characters is cut off by vsnprintf.
    char text[4096];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    switch (level) {
    case KVTMsg_Info: std::printf("%s\n", text); break;
    // Continuation text gets no line break, which lets check_spline build a table row from several
    // messages.
    case KVTMsg_InfoCont: std::printf("%s", text); break;
    case KVTMsg_Message: std::printf("\nMESSAGE of KVTTire:\n%s\n\n", text); break;
    case KVTMsg_Warning: std::printf("\nWARNING of KVTTire:\n%s\n\n", text); break;
    case KVTMsg_Fatal: std::printf("\nFATAL_ERROR of KVTTire:\n%s\n\n", text); break;
    case KVTMsg_Error: std::printf("\nERROR of KVTTire:\n%s\n\n", text); break;
    default:
        // An unknown level is printed if it is above 1 and dropped otherwise.
        if (level > 1)
            std::printf("\n%s\n\n", text);
        break;
    }
    // Flushing after each message keeps the output visible even if the program stops abruptly
    // afterwards.
    std::fflush(stdout);
    return 0;
}

// Leaves all its arguments untouched and returns 0.
int DefaultTiraInMani(double *, double *, double *, double, double)
{
    return 0;
}

// Has the signature of TIRAEval, so it can stand in for the evaluation; it zeroes the forces and
// torques and returns 1.
int tira_dummy(tITTire *tire, double)
{
    KVT_MSG(KVTMsg_Message, "\n********* tira Dummy is used: all output = 0!!\n\n");
    tire->Frc[0] = tire->Frc[1] = 0;
    tire->Trq[0] = tire->Trq[1] = tire->Trq[2] = 0;
    return 1;
}

void kvttire_print_titel(void)
{
    const char *line = "_____________________________________________________________________________";
    KVT_MSG(KVTMsg_Info, "");
    KVT_MSG(KVTMsg_Info, "%s", line);
    KVT_MSG(KVTMsg_Info, "");
    KVT_MSG(KVTMsg_Info, "KVTTire version %s", KVTTIRE_LibVersion);
    KVT_MSG(KVTMsg_Info, "");
    KVT_MSG(KVTMsg_Info, "Build %s (kvt@linux64), %s", KVTTIRE_BuiltVersion, KVTTIRE_CompileTime);
    KVT_MSG(KVTMsg_Info, "%s", line);
    KVT_MSG(KVTMsg_Info, "");
}

} // extern "C"
