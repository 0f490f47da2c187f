// RoadHandle.cpp - the road handle: creation with its defaults, deletion of everything it owns,
// the network-wide settings, the visualisation settings and the process-wide hooks.
#include "RoadInternal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The functions from here to roadHookNone are the initial hook targets, so that library code can
// call a hook without testing it for null.
void logInfoNone(const char *, ...) {}
void logLevelNone(int, const char *, ...) {}
int progressGoOn(const char *, int, double, double)
{
    return 0;
}
int progressPhase(void)
{
    return 0;
}

// The default box is 5 long, 5 wide and 5 high, centred on y = 0 and standing on z = 0. Only flag
// may be null, since both corners are written without a test.
int objectBBDefault(const char *, double bbMin[3], double bbMax[3], int *flag)
{
    bbMin[0] = 0.0;
    bbMin[1] = -2.5;
    bbMin[2] = 0.0;
    bbMax[0] = 5.0;
    bbMax[1] = 2.5;
    bbMax[2] = 5.0;
    if (flag)
        *flag = 0;
    return 0;
}

// Fills in a default size and still returns -1, so a caller can use the size and yet tell that no
// real entry was found.
int trfSignDspDefault(const char *, const char *, float, float, float *width, float *height)
{
    if (width)
        *width = 0.5f;
    if (height)
        *height = 0.5f;
    return -1;
}

int trfLightDspDefault(int, float *width, float *height)
{
    if (width)
        *width = 0.3f;
    if (height)
        *height = 1.0f;
    return -1;
}

// Leaves the height output untouched, so the caller must check the return value before using it.
int terrainZNone(tRoad *, double *, double, double)
{
    return -1;
}
int areaNone(tRoad *, int, tRoadArea *)
{
    return -1;
}
void drawObjectNone(tRoad *, tRoadObj *) {}
void roadHookNone(tRoad *) {}

// Speeds by road speed type of a new road (m/s): 50, 100, none, 30, 70, 50 km/h, none, none.
const double defaultSpeeds[ROAD_N_SPEEDTYPES] = {
    13.88888888888889, 27.77777777777778, -1.0, 8.333333333333334, 19.444444444444443, 13.88888888888889, -1.0, -1.0,
};

const struct {
    const char *name;
    const char *format;
} builtinMarkerTypes[ROAD_MARKER_NBUILTIN] = {
    {"DrvSpeed", "ds"},       {"DrvStop", "d"},    {"DrvPylon", "d"},    {"EnvWind", "dds"},
    {"DrivManTrigger", "ii"}, {"DrivManCmd", "s"}, {"DrivManJump", "s"},
};

const double movieDefaults[7] = {0.2, 1.0, 0.01, 1.0, 1.0, 1.0, 1.0};

// Spreads seven interface values over eight slots. Slot 3 is derived, and values 3 to 6 therefore
// move up by one to slots 4 to 7.
void setMovieValues(tRoadMovieRec *rec, const double value[7])
{
    rec->v[0] = value[0];
    rec->v[1] = value[1];
    rec->v[2] = value[2];
    // The square of slot 2, 0.0001 for the default 0.01. It has to be rewritten whenever slot 2
    // changes, which is why both are set here.
    rec->v[3] = value[2] * value[2];
    for (int i = 3; i < 7; ++i)
        rec->v[i + 1] = value[i];
}

tRoadMovieRec *newMovieRec()
{
    auto *rec = static_cast<tRoadMovieRec *>(roadMemCalloc(1, sizeof(tRoadMovieRec)));
    if (rec)
        setMovieValues(rec, movieDefaults);
    return rec;
}

void replaceText(char **slot, const char *text)
{
    // The copy is made before the old text is freed, so text may point into the very string being
    // replaced.
    char *copy = roadStrDup(text);
    free(*slot);
    *slot = copy;
}

void freeObjectTable(tRoad *road)
{
    // Scans the whole capacity and not nObjs, because the table may have empty slots between
    // objects.
    for (int i = 0; i < road->objCapacity && road->objs; ++i) {
        tRoadObj *obj = road->objs[i];
        if (!obj)
            continue;
        free(obj->tag);
        // Frees just the array of children. The objects themselves are freed through their own
        // table slots.
        free(obj->children);
        free(obj);
    }
    free(road->objs);
    road->objs = nullptr;
    road->nObjs = 0;
}

} // namespace

extern "C" {

const char RoadLibVersion[] = "6.0.3";
const int RoadLibVersionMajor = 6;
const char RoadLibArch[] = "linux64";
const char RoadLibCompileDate[] = "2017-09-22";
const char RoadLibCompileTime[] = "10:44";
const char RoadLibId[] = "RoadLib linux64 6.0.3 2017-09-22";
#ifdef NDEBUG
const char RoadLibCompileFlags[] = "-std=c++20 -DNDEBUG";
#else
const char RoadLibCompileFlags[] = "-std=c++20";
#endif

// These hooks are shared by all roads of the process. A replacement must be a real function and
// not null, as roadProgress and RoadDelete call theirs without a test.
void (*RoadLogInfo)(const char *fmt, ...) = logInfoNone;
void (*RoadLogWarn)(int errClass, const char *fmt, ...) = logLevelNone;
void (*RoadLogErr)(int errClass, const char *fmt, ...) = logLevelNone;
int (*RoadProgress)(const char *msg, int kind, double percent, double second) = progressGoOn;
int (*RoadProgressInit)(void) = progressPhase;
int (*RoadProgressCleanup)(void) = progressPhase;
int (*RoadGetObjectBB)(const char *, double[3], double[3], int *) = objectBBDefault;
int (*RoadGetTrfSignDspList)(const char *, const char *, float, float, float *, float *) = trfSignDspDefault;
int (*RoadGetTrfLightDspList)(int, float *, float *) = trfLightDspDefault;
int (*roadGetTerrainZ)(tRoad *, double *, double, double) = terrainZNone;
int (*roadGetArea)(tRoad *, int, tRoadArea *) = areaNone;
int (*roadSetArea)(tRoad *, int, tRoadArea *) = areaNone;
void (*roadDrawAddObject)(tRoad *, tRoadObj *) = drawObjectNone;
void (*roadDrawDelObject)(tRoad *, tRoadObj *) = drawObjectNone;
void (*roadDrawDelete)(tRoad *) = roadHookNone;
void (*roadDeleteOGL)(tRoad *) = roadHookNone;
void (*roadDeleteTerrain)(tRoad *) = roadHookNone;

tRoad *RoadNew(void)
{
    // The zeroed block gives each field not set below a value of 0 or null. RoadDelete relies on
    // this when creation fails halfway.
    auto *road = static_cast<tRoad *>(roadMemCalloc(1, sizeof(tRoad)));
    if (!road)
        return nullptr;
    road->fileVersion[0] = 6;
    road->fileVersion[1] = 0;
    road->country = roadStrDup("DEU");
    road->msgPrefix = roadStrDup("Road: ");
    road->errCapacity = 4;
    for (tRoadMsgList &list : road->msgs)
        list.capacity = 4;
    road->valid = 1;
    // The box starts inside out, minima at 1e9 and maxima at -1e9, so the first point merged by
    // min and max replaces both ends. An x of 3 gives 3 to 3.
    for (int i = 0; i < 3; ++i) {
        road->bbox[i] = 1e9;
        road->bbox[i + 3] = -1e9;
    }
    road->pathMode = -1;
    road->oldRecCapacity = 5;
    road->digPtsMinDist = 0.25;
    road->useElev = 1;
    road->useSlope = 1;
    road->maxUsedObjId = -1;

    road->linkCapacity = 2;
    road->links = static_cast<tLink **>(roadMemCalloc(road->linkCapacity, sizeof(tLink *)));
    road->objCapacity = 32;
    road->objs = static_cast<tRoadObj **>(roadMemCalloc(road->objCapacity, sizeof(tRoadObj *)));
    road->markerTypeCapacity = 8;
    road->markerTypes =
        static_cast<tRoadMarkerTypeInfo **>(roadMemCalloc(road->markerTypeCapacity, sizeof(tRoadMarkerTypeInfo *)));
    road->movie = newMovieRec();
    // One test covers all the allocations above. RoadDelete copes with the ones that failed, since
    // its loops check the table pointers and free accepts null.
    if (!road->links || !road->objs || !road->markerTypes || !road->movie || !road->country || !road->msgPrefix) {
        RoadDelete(road);
        return nullptr;
    }
    // The marker table must exist by now. A single failed registration drops the whole road, so a
    // returned handle has all the built-in types.
    for (const auto &type : builtinMarkerTypes) {
        if (RoadAddMarkerType(road, type.name, type.format) < 0) {
            RoadDelete(road);
            return nullptr;
        }
    }
    road->linkMaxIter = 10;
    road->juncMaxIter = 100;
    // Copied directly in m/s, because no speed unit is set yet.
    memcpy(road->speedByType, defaultSpeeds, sizeof(defaultSpeeds));
    road->juncEPS = 0.0001;
    road->linkEPS = 0.00001;
    return road;
}

void RoadDelete(tRoad *road)
{
    if (!road)
        return;
    // Set before anything is torn down, so that the functions called below can see that the whole
    // road is going away.
    road->state |= ROAD_STATE_DELETING;
    // Loops over the capacity, so empty slots are handed over as well. The junction's slot address
    // is passed, while for links the pointer is passed and the slot is cleared here.
    for (int i = 0; i < road->juncCapacity && road->juncs; ++i)
        roadDeleteJunction(road, &road->juncs[i]);
    free(road->juncs);
    road->juncs = nullptr;
    road->nJuncs = road->juncCapacity = 0;
    for (int i = 0; i < road->linkCapacity && road->links; ++i) {
        roadDeleteLink(road, road->links[i]);
        road->links[i] = nullptr;
    }
    free(road->links);
    road->links = nullptr;
    road->nLinks = road->linkCapacity = 0;

    roadDeleteMarkerTypes(road);

    for (int i = 0; i < road->nExtFiles && road->extFiles; ++i)
        roadDeleteExtFile(road, &road->extFiles[i]);
    free(road->extFiles);
    road->extFiles = nullptr;
    road->nExtFiles = 0;

    roadDeleteTrfSignTypeTable(road);

    // Routes are deleted by id, so the table has to stay in place until the loop is done and can
    // only be freed afterwards.
    for (int i = 0; i < road->routeCapacity && road->routes; ++i)
        if (road->routes[i])
            RoadDeleteRoute(road, road->routes[i]->id);
    free(road->routes);
    road->routes = nullptr;
    road->nRoutes = road->routeCapacity = 0;
    roadDeleteAllPaths(road);

    // The hooks receive the road itself, so they must run while the handle is still allocated.
    roadDeleteTerrain(road);
    roadDeleteArea(road);
    roadDeleteOGL(road);
    RoadDeleteMappingLists(road);
    for (int i = 0; i < road->nOldRecs && road->oldRecs; ++i)
        free(road->oldRecs[i]);
    free(road->oldRecs);

    freeObjectTable(road);
    roadDeleteLookUpStruct(road);

    RoadDeleteGCS(road);
    free(road->msgPrefix);
    roadMovieRecDelete(&road->movie);

    roadDeleteErrorList(road);
    for (int kind = 0; kind < 3; ++kind)
        roadDeleteMsgList(road, kind);

    free(road->speedUnit);
    free(road->country);
    free(road->countryFB);
    free(road->fileName);
    free(road->creator);

    // The last hook runs when the texts and tables are already freed. A replacement may use the
    // handle's address but must not follow its pointers.
    roadDrawDelete(road);
    free(road);
}

int roadSharedText(const tRoad *road)
{
    return road && (road->state & ROAD_STATE_SHARED) ? 1 : 0;
}

int roadMode1Active(const tRoad *road)
{
    // The two lowest state bits together must equal the shared flag, while roadSharedText tests
    // that flag alone.
    return road && (road->state & 0x3u) == ROAD_STATE_SHARED ? 1 : 0;
}

void RoadSetMode(tRoad *road, int mode)
{
    if (!road)
        return;
    // Assigns the whole state word, so a dirty mark set earlier is lost too. Modes other than 0
    // and 1 change nothing.
    if (mode == 1)
        road->state = ROAD_STATE_SHARED;
    else if (mode == 0)
        road->state = 0;
}

// Hands out the road's own string and not a copy, so it must not be freed and ends with the road
// at the latest.
const char *RoadGetFName(const tRoad *road)
{
    return road ? road->fileName : nullptr;
}

void RoadSetAutoBridge(tRoad *road, int flag)
{
    if (road)
        road->autoBridge = flag ? 1 : 0;
}

// The stored flag is 0 or 1, so the -5 for a null road cannot be mistaken for a setting.
int RoadGetAutoBridge(const tRoad *road)
{
    return road ? road->autoBridge : -5;
}

void RoadSetPathMode(tRoad *road, int mode)
{
    if (road)
        road->pathMode = mode;
}

// Null gives -99 here because -1 is a real value, the one RoadNew sets.
int RoadGetPathMode(const tRoad *road)
{
    return road ? road->pathMode : -99;
}

void RoadSetVerbose(tRoad *road, int flag)
{
    if (road)
        road->verbose = flag ? 1 : 0;
}

void RoadSetValid(tRoad *road, int flag)
{
    if (road)
        road->valid = flag ? 1 : 0;
}

int RoadIsValid(const tRoad *road)
{
    return road ? road->valid : -5;
}

// A null road counts as empty, so a result of 0 also proves that the handle exists.
int RoadIsEmpty(const tRoad *road)
{
    if (!road)
        return 1;
    return road->nLinks == 0 && road->nJuncs == 0 ? 1 : 0;
}

// Returns 1 for unsaved changes, 2 for an unchanged road whose file has another major version, and
// 0 otherwise. An untouched version 5 road gives 2, and the dirty mark takes precedence over that.
int RoadIsDirty(const tRoad *road)
{
    if (!road)
        return -5;
    if (road->state & ROAD_STATE_DIRTY)
        return 1;
    return road->fileVersion[0] == 6 ? 0 : 2;
}

void RoadSetDirty(tRoad *road, int flag)
{
    if (!road)
        return;
    if (flag)
        road->state |= ROAD_STATE_DIRTY;
    else
        road->state &= ~static_cast<unsigned>(ROAD_STATE_DIRTY);
}

// Resetting the version matters as much as clearing the mark, since RoadIsDirty would otherwise go
// on returning 2 for a road read from an older file.
void RoadSetSaved(tRoad *road)
{
    if (!road)
        return;
    road->state &= ~static_cast<unsigned>(ROAD_STATE_DIRTY);
    road->fileVersion[0] = 6;
    road->fileVersion[1] = 0;
}

// Touches bit 0 of compat alone and keeps the other bits.
void RoadSetDefIs45(tRoad *road, int flag)
{
    if (!road)
        return;
    if (flag)
        road->compat |= 1;
    else
        road->compat &= ~1;
}

int RoadDefIs45(const tRoad *road)
{
    return road ? (road->compat & 1) : -5;
}

// An empty prefix is accepted and switches the prefix off, whereas the country setters ignore
// empty text.
void RoadSetErrorMsgPrefix(tRoad *road, const char *prefix)
{
    if (road && prefix)
        replaceText(&road->msgPrefix, prefix);
}

// Gives an empty string in place of null, so the result can go straight into a message format.
const char *RoadGetErrorMsgPrefix(const tRoad *road)
{
    if (!road || !road->msgPrefix)
        return "";
    return road->msgPrefix;
}

void RoadSetFileDigPtsMinDist(tRoad *, double) {}

void RoadSetCountry(tRoad *road, const char *country)
{
    if (road && country && country[0] != '\0')
        replaceText(&road->country, country);
}

char *RoadGetCountry(const tRoad *road)
{
    return road ? roadlib::textOut(road, road->country) : nullptr;
}

void RoadSetCountryFB(tRoad *road, const char *country)
{
    if (road && country && country[0] != '\0')
        replaceText(&road->countryFB, country);
}

char *RoadGetCountryFB(const tRoad *road)
{
    return road ? roadlib::textOut(road, road->countryFB) : nullptr;
}

// Stored speeds are not converted, because they stay in m/s. The unit only changes how
// RoadSetSpeedByType and RoadGetSpeedByType read and report them.
int RoadSetSpeedByTypeUnit(tRoad *road, const char *unit)
{
    if (!road || !unit || unit[0] == '\0')
        return -1;
    replaceText(&road->speedUnit, unit);
    return 0;
}

char *RoadGetSpeedByTypeUnit(const tRoad *road)
{
    return road ? roadlib::textOut(road, road->speedUnit) : nullptr;
}

// The unit names at the interface are compared exactly; anything else is m/s.
static bool unitIs(const tRoad *road, const char *unit)
{
    return road->speedUnit && strcmp(road->speedUnit, unit) == 0;
}

// Converts from the current unit to m/s before storing, so set the unit first. Under "kmh" a value
// of 50 is stored as 13.889.
int RoadSetSpeedByType(tRoad *road, int type, double speed)
{
    if (!road || type < 0 || type >= ROAD_N_SPEEDTYPES)
        return -1;
    if (unitIs(road, "kmh"))
        speed /= 3.6;
    else if (unitIs(road, "mph"))
        speed *= 0.44704;
    road->speedByType[type] = speed;
    return 0;
}

double RoadGetSpeedByType(const tRoad *road, int type)
{
    if (!road || type < 0 || type >= ROAD_N_SPEEDTYPES)
        return 0.0;
    // The -1 of a type without a speed is scaled as well and reads as -3.6 under "kmh", so test
    // for the sign and not for -1.
    double speed = road->speedByType[type];
    if (unitIs(road, "kmh"))
        return speed * 3.6;
    if (unitIs(road, "mph"))
        return speed / 0.44704;
    return speed;
}

double RoadGetSpeedByTypeMS(const tRoad *road, int type)
{
    if (!road || type < 0 || type >= ROAD_N_SPEEDTYPES)
        return 0.0;
    return road->speedByType[type];
}

int RoadAddSetting(tRoad *road, int id, const int *value)
{
    if (!road || id != -1 || !value)
        return -1;
    // Only adds bits: 4 on top of 1 gives 5. Clearing a bit takes RoadSetSetting, which replaces
    // the whole value.
    road->settings |= *value;
    return 0;
}

int RoadGetSetting(const tRoad *road, int id, int *value)
{
    if (!road || id != -1)
        return -1;
    // value may be null, since the settings are returned as well.
    if (value)
        *value = road->settings;
    return road->settings;
}

int RoadSetSetting(tRoad *road, int id, const int *value)
{
    if (!road || id != -1 || !value)
        return -1;
    road->settings = *value;
    return 0;
}

int roadMovieRecSet(tRoadMovieRec **rec, const tRoadMovie *movie)
{
    // Creates the record on first use, so a caller may start with a null pointer. An allocation
    // failure gives -4 and leaves the pointer null.
    if (!*rec) {
        *rec = newMovieRec();
        if (!*rec)
            return -4;
    }
    setMovieValues(*rec, movie->value);
    replaceText(&(*rec)->bgGeoFName, movie->bgGeoFName);
    replaceText(&(*rec)->bgGeoOptions, movie->bgGeoOptions);
    replaceText(&(*rec)->terrainFName, movie->terrainFName);
    return 0;
}

void roadMovieRecGet(const tRoad *road, const tRoadMovieRec *rec, tRoadMovie *movie)
{
    memset(movie, 0, sizeof(*movie));
    movie->value[0] = rec->v[0];
    movie->value[1] = rec->v[1];
    movie->value[2] = rec->v[2];
    // Undoes the shift made by setMovieValues. Slot 3 is left out because it is only the square of
    // slot 2.
    for (int i = 3; i < 7; ++i)
        movie->value[i] = rec->v[i + 1];
    movie->bgGeoFName = roadlib::textOut(road, rec->bgGeoFName);
    movie->bgGeoOptions = roadlib::textOut(road, rec->bgGeoOptions);
    movie->terrainFName = roadlib::textOut(road, rec->terrainFName);
}

// Takes the address so that it can clear the pointer, which makes a second call harmless.
void roadMovieRecDelete(tRoadMovieRec **rec)
{
    if (!rec || !*rec)
        return;
    free((*rec)->bgGeoFName);
    free((*rec)->bgGeoOptions);
    free((*rec)->terrainFName);
    free(*rec);
    *rec = nullptr;
}

int RoadSetMovie(tRoad *road, tRoadMovie movie)
{
    if (!road)
        return -1;
    // The texts are copied into the record, so the caller keeps its own strings. The inner -4 is
    // reported as -1.
    return roadMovieRecSet(&road->movie, &movie) == 0 ? 0 : -1;
}

int RoadGetMovie(const tRoad *road, tRoadMovie *movie)
{
    if (!road || !road->movie || !movie)
        return -1;
    roadMovieRecGet(road, road->movie, movie);
    return 0;
}

int RoadSetCreatorStr(tRoad *road, const char *creator)
{
    if (!road || !creator || creator[0] == '\0')
        return -1;
    replaceText(&road->creator, creator);
    return 0;
}

int roadSetMovieTerrainFName(tRoad *road, const char *fname)
{
    if (!road)
        return -1;
    // A missing record is created with the default values, so the terrain name can be set before
    // any movie settings.
    if (!road->movie) {
        road->movie = newMovieRec();
        if (!road->movie)
            return -1;
    }
    replaceText(&road->movie->terrainFName, fname);
    return 0;
}

void roadUseNewFeat(tRoad *road)
{
    // Sets the three lowest bits, so roadRelease then accepts masks 1, 2 and 4 but returns 0 for
    // 8.
    if (road)
        road->features = 7;
}

// A mask with several bits passes if at least one of them is set, and any level other than 7 gives
// 0.
int roadRelease(const tRoad *road, int level, int mask)
{
    return road && level == 7 && (road->features & mask) ? 1 : 0;
}

int roadIsLittleEndian(void)
{
    return 1;
}

int roadProgress(tRoad *, int kind, const char *msg, double percent, double second)
{
    // The hook takes the message before the kind, the reverse of this function's own order. Its
    // result is passed back unchanged.
    return RoadProgress(msg, kind, percent, second);
}

} // extern "C"
