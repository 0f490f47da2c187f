// InfoParam.cpp — bindings of parameter-file ids to handles, files and model kinds, with the
// checks that decide at test-run start whether a set must be read again; registered parameter
// vectors read in the background into a second copy and switched in at once.
#include "InfoParam.h"

#include "Log.h"
#include "PathUtils.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Keeps two tables: one binding per file id, and a list of registered vectors. InfoParam_Bind
// records a handle with its file name and modification time, which the InfoParam_Check functions
// later compare with the present state; a handle is deleted here only if InfoParam_MarkForDeletion
// has made a binding its owner. A vector takes its values from the handle bound to its file id, so
// binding comes before reading. InfoParam_ReadRegistered fills the copies not in use,
// InfoParam_SwitchValues then makes them current, and InfoParam_GetVec returns the current one.
// InfoParam_Init comes first and InfoParam_Cleanup last.
tInfoParam_ParamsChangedFunc InfoParam_ParamsChangedFunc = nullptr;
int InfoParam_Trace = 0;

namespace {

struct NameMapEntry {
    const char *name;
    int id;
};

// Searched from the front in both directions; the null name ends the search. Names and numbers
// must agree with the enum in InfoParam.h.
const NameMapEntry NameMap[] = {
    {"SimParameters", 0},
    {"ECUParameters", 1},
    {"TestRun", 2},
    {"Vehicle", 3},
    {"VehicleExtraData", 4},
    {"Aero", 5},
    {"Brake", 6},
    {"BrakeSystem", 7},
    {"BrakeControl", 8},
    {"Steering", 9},
    {"SuspF", 10},
    {"SuspR", 11},
    {"SuspR2", 12},
    {"SuspF2", 13},
    {"SuspExtFrcs", 14},
    {"TireFL", 15},
    {"TireFR", 16},
    {"TireRL", 17},
    {"TireRR", 18},
    {"TireRL2", 19},
    {"TireRR2", 20},
    {"TireFL2", 21},
    {"TireFR2", 22},
    {"PTControl", 23},
    {"PTControlOSM", 24},
    {"PowerTrain", 25},
    {"PowerTrainXWD", 26},
    {"PTEngineCU", 27},
    {"PTEngine", 28},
    {"PTMotorCU", 29},
    {"PTMotorISG", 30},
    {"PTMotor", 31},
    {"PTMotor1", 32},
    {"PTMotor2", 33},
    {"PTMotor3", 34},
    {"PTMotor4", 35},
    {"PTMotor5", 36},
    {"PTMotor6", 37},
    {"PTMotor7", 38},
    {"PTTransmCU", 39},
    {"PTClutch", 40},
    {"PTGearBox", 41},
    {"PTGearBoxM", 42},
    {"PTGearBoxM1", 43},
    {"PTGearBoxM2", 44},
    {"PTGearBoxM3", 45},
    {"PTGearBoxM4", 46},
    {"PTGearBoxM5", 47},
    {"PTGearBoxM6", 48},
    {"PTGearBoxM7", 49},
    {"PTDriveLine", 50},
    {"PTDriveLineXWD", 51},
    {"PTBatteryCU", 52},
    {"PTPowerSupply", 53},
    {"PTGenCoupling_Front", 54},
    {"PTGenCoupling_Rear", 55},
    {"PTGenCoupling_Center", 56},
    {"PTGenCoupling_Rear2", 57},
    {"PTGenCoupling_Front2", 58},
    {"PTGenCoupling_HangOn", 59},
    {"PTGenCoupling_CenterFront", 60},
    {"PTGenCoupling_CenterRear", 61},
    {"UserDriver", 62},
    {"VehicleControl", 63},
    {"VhclOperator", 64},
    {"Trailer", 65},
    {"TrAero", 66},
    {"TrBrake", 67},
    {"TrBrakeSystem", 68},
    {"TrBrakeControl", 69},
    {"TrSuspF", 70},
    {"TrSuspR", 71},
    {"TrSuspM", 72},
    {"TrSuspExtFrcs", 73},
    {"TrTireFL", 74},
    {"TrTireFR", 75},
    {"TrTireRL", 76},
    {"TrTireRR", 77},
    {"TrTireML", 78},
    {"TrTireMR", 79},
    {"Trailer2", 80},
    {"Tr2Aero", 81},
    {"Tr2Brake", 82},
    {"Tr2BrakeSystem", 83},
    {"Tr2BrakeControl", 84},
    {"Tr2SuspF", 85},
    {"Tr2SuspR", 86},
    {"Tr2SuspM", 87},
    {"Tr2SuspExtFrcs", 88},
    {"Tr2TireFL", 89},
    {"Tr2TireFR", 90},
    {"Tr2TireRL", 91},
    {"Tr2TireRR", 92},
    {"Tr2TireML", 93},
    {"Tr2TireMR", 94},
    {nullptr, -1},
};
// The extra entry is the terminator. This catches an id added without a name, but not a wrong
// number or a misspelt name.
static_assert(sizeof(NameMap) / sizeof(NameMap[0]) == InfoParam_nFileIds + 1);

tInfoParamBinding Bindings[InfoParam_nFileIds];
std::vector<tInfoParam *> Params; // registered vectors; room for 13 at first

bool validId(int id)
{
    return id >= 0 && id < InfoParam_nFileIds;
}

const char *idName(int id)
{
    return InfoParam_FileId2Str(id);
}

// Frees the file names but not the handles, so owned handles have to be deleted before this call.
void clearBindings()
{
    for (tInfoParamBinding &b : Bindings) {
        free(b.FName);
        b = tInfoParamBinding{};
    }
}

// Keeps to one owner per handle: several ids may share a handle, but if two of them were marked,
// InfoParam_PurgeBindings would delete it twice.
bool sharedAndOwnedElsewhere(int id)
{
    for (int i = 0; i < InfoParam_nFileIds; i++)
        if (i != id && Bindings[i].inf == Bindings[id].inf && Bindings[i].Marked)
            return true;
    return false;
}

// Parameter sets whose kind decides with the ninth operation slot (power train, transmission,
// clutch, gear boxes, drive lines and the vehicle operator).
bool usesNinthSlot(int id)
{
    return id == InfoParam_PowerTrain || id == InfoParam_PowerTrainXWD ||
           (id >= InfoParam_PTTransmCU && id <= InfoParam_PTDriveLineXWD) || id == InfoParam_VhclOperator;
}

} // namespace

extern "C" {

void InfoParam_Init(void)
{
    if (InfoParam_Trace)
        printf("InfoParam_InitBindings() sizeof=%d\n", (int)sizeof(Bindings));
    for (tInfoParamBinding &b : Bindings)
        b = tInfoParamBinding{};
    Params.clear();
    Params.reserve(13);
    if (InfoParam_Trace)
        printf("InfoParam_InitRegistered() Params=%p\n", (void *)Params.data());
}

void InfoParam_Cleanup(void)
{
    if (InfoParam_Trace)
        printf("InfoParam_CleanupRegistered() Params=%p\n", (void *)Params.data());
    // InfoParam_Destroy also erases from Params, which would invalidate the iterators of a loop
    // running over Params itself.
    std::vector<tInfoParam *> registered;
    registered.swap(Params); // InfoParam_Destroy looks through Params
    for (tInfoParam *p : registered)
        InfoParam_Destroy(p);
    InfoParam_PurgeBindings();
}

// Returns a fixed text for an unknown id, never null, so the result can go straight into a printf.
const char *InfoParam_FileId2Str(int id)
{
    for (const NameMapEntry *e = NameMap; e->name != nullptr; e++)
        if (e->id == id)
            return e->name;
    return "(unknown file id)";
}

// The comparison is exact, including case; -1 stands for a null or unknown name and is rejected by
// validId.
int InfoParam_Str2FileId(const char *name)
{
    if (name == nullptr)
        return -1;
    for (const NameMapEntry *e = NameMap; e->name != nullptr; e++)
        if (strcmp(e->name, name) == 0)
            return e->id;
    return -1;
}

tInfos *InfoParam_GetInf(int id)
{
    return validId(id) ? Bindings[id].inf : nullptr;
}

void InfoParam_Bind(int id, tInfos *inf)
{
    if (!validId(id)) {
        LogErrF(EC_Init, "InfoParam_Bind(): Invalid file id %d", id);
        return;
    }
    if (InfoParam_Trace)
        printf("InfoParam_Bind(%s, inf=%p)\n", idName(id), (void *)inf);
    tInfoParamBinding &b = Bindings[id];
    // Binding the same handle again skips this block: ownership stays as it was and only the file
    // name and time below are refreshed.
    if (b.inf != inf) {
        // An owned old handle is deleted, unless another id still holds it: that one then owns
        // it, so no binding is left pointing at a deleted handle.
        if (b.inf != nullptr && b.Marked) {
            // The first other id in table order inherits. If TireFL owns a handle that TireFR also
            // holds, rebinding TireFL marks TireFR and the handle lives on.
            tInfoParamBinding *heir = nullptr;
            for (tInfoParamBinding &o : Bindings)
                if (&o != &b && o.inf == b.inf && heir == nullptr)
                    heir = &o;
            if (heir != nullptr)
                heir->Marked = 1;
            else
                InfoDelete(b.inf);
        }
        b.inf = inf;
        // A new handle starts out not owned; the caller has to mark it if the binding is to delete
        // it.
        b.Marked = 0;
    }
    if (inf == nullptr)
        return;
    InfoAddToCategory(inf, idName(id));
    const char *fname = InfoGetFilename(inf);
    if (fname != nullptr && *fname != '\0') {
        char *copy = strdup(fname);
        // Name and time are replaced together, so when the copy fails the old pair stays
        // consistent.
        if (copy != nullptr) {
            free(b.FName);
            b.FName = copy;
            b.ModTime = PathModTime(fname);
        }
    }
}

// Stores the descriptor and argument rather than returning them; InfoParam_CheckParamsChanged
// hands both to the callback. Only the pointers are kept, so what they point to must outlive the
// binding.
void InfoParam_GetModelDescr(int id, struct tModelDescr *descr, void *arg)
{
    if (!validId(id)) {
        LogErrF(EC_Init, "InfoParam_GetModelDescr(): Invalid file id %d", id);
        return;
    }
    Bindings[id].MDescr = descr;
    Bindings[id].MArg = arg;
}

void InfoParam_MarkForDeletion(int id)
{
    if (!validId(id) || Bindings[id].inf == nullptr)
        return;
    // If TireFL and TireFR share a handle and both are marked, only the first call takes effect.
    bool elsewhere = sharedAndOwnedElsewhere(id);
    if (!elsewhere)
        Bindings[id].Marked = 1;
    if (InfoParam_Trace)
        printf("InfoParam_MarkForDeletion(%s): %s\n", idName(id),
               elsewhere ? "ignored (already marked for other id)" : "marked");
}

void InfoParam_PurgeBindings(void)
{
    if (InfoParam_Trace)
        printf("InfoParam_PurgeBindings()\n");
    for (tInfoParamBinding &b : Bindings)
        if (b.Marked && b.inf != nullptr)
            InfoDelete(b.inf);
    // Runs after all deletions, since it also drops the bindings that merely shared a deleted
    // handle. Descriptors and arguments are reset too.
    clearBindings();
}

// Returns 1 when the set would come from another file, 0 when it would not and -1 for a bad id. A
// recorded name against a null fname counts as a change, as does the reverse; null on both sides
// does not.
int InfoParam_CheckModFName(int id, const char *fname)
{
    if (!validId(id)) {
        LogErrF(EC_Init, "InfoParam_CheckModFName(): Invalid file id %d", id);
        return -1;
    }
    const tInfoParamBinding &b = Bindings[id];
    if (b.FName != nullptr)
        return fname == nullptr || !PathIsSameFile(b.FName, fname) ? 1 : 0;
    return fname != nullptr ? 1 : 0;
}

int InfoParam_CheckModTime(int id)
{
    if (!validId(id)) {
        LogErrF(EC_Init, "InfoParam_CheckModTime(): Invalid file id %d", id);
        return -1;
    }
    const tInfoParamBinding &b = Bindings[id];
    if (b.FName == nullptr)
        return 0;
    // Tests for inequality, not for a later time, so putting back an older file counts as a change
    // too.
    return PathModTime(b.FName) != b.ModTime ? 1 : 0;
}

int InfoParam_CheckParamsChanged(int id)
{
    if (!validId(id)) {
        LogErrF(EC_Init, "InfoParam_CheckParamsChanged(): Invalid file id %d", id);
        return -1;
    }
    const tInfoParamBinding &b = Bindings[id];
    // Without both a descriptor and an argument there is no model to ask, and the set counts as
    // unchanged.
    if (b.MDescr == nullptr || b.MArg == nullptr)
        return 0;
    // Ids 0 to 4 and the two trailer sets count as changed whenever a model is recorded, without
    // asking the callback.
    if (id <= InfoParam_VehicleExtraData || id == InfoParam_Trailer || id == InfoParam_Trailer2)
        return 1;
    if (InfoParam_ParamsChangedFunc == nullptr)
        return 1;
    return InfoParam_ParamsChangedFunc(b.MDescr, usesNinthSlot(id) ? 9 : 8, b.MArg);
}

tInfoParam *InfoParam_Create(int fileId, const char *key, int veclen, const double *defaults, int nDefaults)
{
    if (InfoParam_Trace)
        printf("InfoParam_Create(fileid=%s, '%s', veclen=%d, defcount=%d)\n", idName(fileId), key ? key : "", veclen,
               nDefaults);
    if (key == nullptr || veclen <= 0)
        return nullptr;
    // One zeroed block holds both copies and the defaults. With veclen 3, Vec[1] starts at element
    // 3, DefVec at element 6, and size is 24 bytes.
    tInfoParam *p = static_cast<tInfoParam *>(calloc(1, sizeof(tInfoParam)));
    double *block = static_cast<double *>(calloc(3 * (size_t)veclen, sizeof(double)));
    char *k = strdup(key);
    if (p == nullptr || block == nullptr || k == nullptr) {
        free(p);
        free(block);
        free(k);
        return nullptr;
    }
    p->FileId = fileId;
    p->Key = k;
    p->veclen = veclen;
    p->size = veclen * (int)sizeof(double);
    p->Vec[0] = block;
    p->Vec[1] = block + veclen;
    p->DefVec = block + 2 * veclen;
    // A single default applies to every element: veclen 4 with the default 2.5 gives four times
    // 2.5, whereas two defaults a, b give a, b, 0, 0.
    if (nDefaults == 1 && defaults != nullptr) {
        for (int i = 0; i < veclen; i++)
            p->DefVec[i] = defaults[0];
    } else if (nDefaults > 1 && defaults != nullptr) {
        // Fewer defaults than elements leave the rest at zero.
        memcpy(p->DefVec, defaults, (size_t)(nDefaults < veclen ? nDefaults : veclen) * sizeof(double));
    }
    // Stays null when no defaults were given, although DefVec then holds zeros: InfoParam_ReadKey
    // takes null to mean that the key is required.
    p->Defaults = nDefaults > 0 && defaults != nullptr ? p->DefVec : nullptr;
    // Both copies start with the defaults, so InfoParam_GetVec returns defined values even before
    // the first read.
    memcpy(p->Vec[0], p->DefVec, (size_t)p->size);
    memcpy(p->Vec[1], p->DefVec, (size_t)p->size);
    return p;
}

void InfoParam_Destroy(tInfoParam *param)
{
    if (InfoParam_Trace)
        printf("InfoParam_Destroy()\n");
    if (param == nullptr)
        return;
    for (tInfoParam *&p : Params)
        if (p == param)
            p = nullptr;
    std::erase(Params, nullptr);
    // Vec[0] is the start of the common block, whichever copy is current, so this releases Vec[1]
    // and DefVec as well.
    free(param->Vec[0]);
    free(param->Key);
    free(param);
}

// Stores the pointer itself; from here on InfoParam_Cleanup destroys the vector, unless
// InfoParam_Destroy is called for it earlier.
int InfoParam_Register(tInfoParam *param)
{
    if (param == nullptr)
        return -1;
    if (InfoParam_Trace)
        printf("InfoParam_Register(%s)\n", param->Key);
    if (Params.size() == Params.capacity())
        Params.reserve(Params.capacity() < 13 ? 13 : Params.capacity() * 2);
    Params.push_back(param);
    return 0;
}

// Returns a malloc'd array of count values that the caller frees, or null on failure. Defaults, if
// given, must hold count elements; with them a missing handle or key is not an error and nothing
// is logged.
double *InfoParam_ReadKey(int id, const char *key, int count, const double *defaults)
{
    auto copyDefaults = [&]() -> double * {
        double *r = static_cast<double *>(malloc((size_t)(count > 0 ? count : 1) * sizeof(double)));
        if (r != nullptr && count > 0)
            memcpy(r, defaults, (size_t)count * sizeof(double));
        return r;
    };
    tInfos *inf = InfoParam_GetInf(id);
    if (inf == nullptr) {
        if (defaults != nullptr)
            return copyDefaults();
        LogErrF(EC_Init, "Parameters for '%s' (%d) not available, key '%s'", idName(id), id, key ? key : "");
        return nullptr;
    }
    const char *fname = InfoGetFilename(inf);
    fname = fname != nullptr ? fname : "";
    int n = 0;
    double *table = InfoGetTable(inf, key, 1, &n);
    if (table == nullptr) {
        if (defaults != nullptr)
            return copyDefaults();
        LogErrF(EC_Init, "%s '%s', file '%s'", InfoStrError(), key ? key : "", fname);
        if (InfoParam_Trace)
            printf("InfoParam_ReadKey(%s inf=%p, %s) failed\n", idName(id), (void *)inf, key);
        return nullptr;
    }
    if (n < count && defaults == nullptr) {
        free(table);
        LogErrF(EC_Init, "%s '%s', file '%s'", "Too few elements", key, fname);
        return nullptr;
    }
    double *r = static_cast<double *>(malloc((size_t)(count > 0 ? count : 1) * sizeof(double)));
    if (r != nullptr)
        for (int i = 0; i < count; i++)
            r[i] = i < n ? table[i] : defaults[i];
    free(table);
    return r;
}

int InfoParam_Read(tInfoParam *param, int flag)
{
    if (param == nullptr)
        return -1;
    // Flag 0 overwrites the copy in use; any other value fills the spare one, which is copy 1
    // while vi is 0.
    int target = flag == 0 ? param->vi : 1 - param->vi;
    double *v = InfoParam_ReadKey(param->FileId, param->Key, param->veclen, param->Defaults);
    if (v != nullptr) {
        memcpy(param->Vec[target], v, (size_t)param->size);
        free(v);
        if (InfoParam_Trace)
            printf("InfoParam_Read(%s, %s, vi=%d) succeeded\n", idName(param->FileId), param->Key, target);
        return 0;
    }
    // A failed read still overwrites the target, with the defaults or with zeros if there were
    // none, so that no values of an earlier read remain in it.
    memcpy(param->Vec[target], param->DefVec, (size_t)param->size);
    if (InfoParam_Trace)
        printf("InfoParam_Read(%s, %s, vi=%d) failed\n", idName(param->FileId), param->Key, target);
    return -1;
}

int InfoParam_ReadRegistered(void)
{
    if (InfoParam_Trace)
        printf("InfoParam_ReadRegistered() Params=%p\n", (void *)Params.data());
    int result = 0;
    // Goes on after a failure, because InfoParam_SwitchValues flips every vector and each spare
    // copy has to be filled by then.
    for (tInfoParam *p : Params)
        if (InfoParam_Read(p, 1) != 0)
            result = -1;
    return result;
}

void InfoParam_SwitchValues(void)
{
    if (InfoParam_Trace)
        printf("InfoParam_SwitchValues() Params=%p\n", (void *)Params.data());
    // Flips without checking that a read took place: a second switch with no read in between
    // brings the former values back.
    for (tInfoParam *p : Params)
        p->vi = 1 - p->vi;
}

double *InfoParam_GetVec(tInfoParam *param, int *len)
{
    if (param == nullptr) {
        if (len != nullptr)
            *len = 0;
        return nullptr;
    }
    if (len != nullptr)
        *len = param->veclen;
    // Points into the vector's own block, so the caller must not free it. After a switch the
    // pointer refers to the spare copy, which the next InfoParam_ReadRegistered overwrites, so
    // fetch it again.
    return param->Vec[param->vi];
}

} // extern "C"
