// RoadReadInf.cpp - entry of the road file reader: tells a test run from a road file, applies a
// test run's road keys or follows its "Road.FName", checks the file identification and version,
// reads the general keys, drives the readers of the network, paths, routes, areas and objects, and
// finishes the network.
#include "RoadFileInternal.h"
#include "PathUtils.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <string>
#include <vector>

using namespace roadfile;

namespace {

// Files being read through "Road.FName" on this thread, outermost first: a test run that names
// itself, or files naming each other, must end in an error and not in endless recursion.
thread_local std::vector<std::string> filesInProgress;
// Eight files may be open at once, so a ninth in a chain is refused even when no name repeats.
// This also bounds the recursion between RoadReadInfoFile and RoadReadInf for files that are all
// different.
constexpr size_t maxFileDepth = 8;

// Position gives the meaning: applyTestRunKeys puts GeoStepSize into slot 0, MaxErrXY into slot 2,
// the first GStrip number into 3 and 4 and the second into 5 and 6. Slot 1 has no test-run key and
// keeps 1.0 there, so the order must not change.
const double movieDefaults[7] = {0.2, 1.0, 0.01, 1.0, 1.0, 1.0, 1.0};

tRoadMovie defaultMovie()
{
    tRoadMovie movie{};
    memcpy(movie.value, movieDefaults, sizeof(movie.value));
    return movie;
}

// One or two words (up to 255 characters each) of a country key.
void applyCountry(tRoad *road, const char *value)
{
    if (!value)
        return;
    char first[256] = "", second[256] = "";
    // sscanf gives EOF for an empty or blank text, so the test is for less than 1 and not for 0.
    // One word leaves second empty, and RoadSetCountryFB is then not called.
    if (sscanf(value, "%255s %255s", first, second) < 1)
        return;
    if (first[0])
        RoadSetCountry(road, first);
    if (second[0])
        RoadSetCountryFB(road, second);
}

void ignoredValue(tRoad *road, const std::string &key)
{
    roadMsg(road, 0, "reading '%.200s': invalid value - ignored", key.c_str());
}

// "Velmotra %d.%d.%d" with a version of at least 6.0.3.
bool creatorIsCurrent(const char *creator)
{
    int major = 0, minor = 0, patch = 0;
    if (sscanf(creator, "Velmotra %d.%d.%d", &major, &minor, &patch) != 3)
        return false;
    // 6.0.2 is refused and 6.0.3 accepted; 6.1.0 passes through its minor number although its
    // patch is below 3, and 7.0.0 through its major number.
    return major > 6 || (major == 6 && (minor > 0 || patch >= 3));
}

// The road keys of a test run that holds no "Road.FName".
void applyTestRunKeys(tRoad *road, tInfos *inf)
{
    // A missing or unreadable key leaves the road's present value alone, since each field is
    // written only after a successful read. Infinite or NaN tolerances are dropped as well.
    int n = 0;
    double d = 0.0;
    if (InfoGetInt(&n, inf, "Road.LinkMaxIter") == 0)
        road->linkMaxIter = n;
    if (InfoGetInt(&n, inf, "Road.JuncMaxIter") == 0)
        road->juncMaxIter = n;
    if (InfoGetDbl(&d, inf, "Road.LinkEPS") == 0 && std::isfinite(d))
        road->linkEPS = d;
    if (InfoGetDbl(&d, inf, "Road.JuncEPS") == 0 && std::isfinite(d))
        road->juncEPS = d;
    applyCountry(road, strOf(inf, "Road.Country"));

    tRoadMovie movie = defaultMovie();
    double strip[2];
    // Both numbers must be there or the defaults stay. The second is given in hundredths: "0.5 20"
    // puts 0.5 into slots 3 and 4 and 0.2 into 5 and 6.
    if (Values(strOf(inf, "Road.2Movie.GStrip")).numbers(strip, 2) == 2) {
        movie.value[3] = movie.value[4] = strip[0];
        movie.value[5] = movie.value[6] = strip[1] * 0.01;
    }
    double one = 0.0;
    if (Values(strOf(inf, "Road.2Movie.MaxErrXY")).dbl(&one))
        movie.value[2] = one;
    if (Values(strOf(inf, "Road.2Movie.GeoStepSize")).dbl(&one))
        movie.value[0] = one;
    // An empty text becomes null, so an empty key and a missing one look the same to RoadSetMovie.
    // The pointers are not copies; they lead into text obtained from inf.
    auto text = [&](const char *key) -> char * {
        const char *v = strOf(inf, key);
        return v && v[0] ? const_cast<char *>(v) : nullptr;
    };
    movie.bgGeoFName = text("Road.2Movie.BgGeoFName");
    movie.bgGeoOptions = text("Road.2Movie.BgGeoOptions");
    movie.terrainFName = text("Road.2Movie.TerrainFName");
    RoadSetMovie(road, movie);

    double pos0[3], posGCS[3];
    const char *projection = strOf(inf, "Road.GCS.Projection");
    // The reference is set only when both positions have three numbers and a projection is named.
    // A projection other than the two names compared here gives mode 2 and is not refused.
    if (Values(strOf(inf, "Road.GCS.RefPos_0")).numbers(pos0, 3) == 3 &&
        Values(strOf(inf, "Road.GCS.RefPos_GCS")).numbers(posGCS, 3) == 3 && projection) {
        int mode = strcmp(projection, "FlatEarth") == 0 ? 0 : (strcmp(projection, "GaussKrueger") == 0 ? 1 : 2);
        RoadSetGCS(road, mode, pos0, posGCS);
    }

    const char *lane = strOf(inf, "Road.Lane");
    // -99 is what RoadSetPathMode gets for a missing or unknown lane word; the call is made in
    // either case.
    int pathMode = -99;
    if (lane && strcmp(lane, "center") == 0)
        pathMode = 0;
    else if (lane && strcmp(lane, "right") == 0)
        pathMode = -1;
    else if (lane && strcmp(lane, "left") == 0)
        pathMode = 1;
    RoadSetPathMode(road, pathMode);

    const char *bridges = strOf(inf, "Road.2Movie.GenBridges");
    RoadSetAutoBridge(road, bridges ? static_cast<int>(strtol(bridges, nullptr, 10)) : 0);
}

void replaceFileName(tRoad *road, const char *name)
{
    // The copy is made before the old name is freed. When memory runs out the road keeps its old
    // name, and name may even point to road->fileName itself.
    char *copy = roadStrDup(name);
    if (!copy)
        return;
    free(road->fileName);
    road->fileName = copy;
}

// A line the infofile reader could not take, as the messages quote it: the reason and the line's
// beginning.
std::string quotedLine(const tInfoErrMsg *e)
{
    char text[320];
    // strnlen looks one character past the 80 that are printed, so a line of exactly 80 characters
    // gets no dots and one of 81 does. The longest result, 200 plus 80 characters and the marks,
    // fits into text.
    snprintf(text, sizeof text, "%.200s \"%.80s%s\"", e->Msg ? e->Msg : "", e->Line ? e->Line : "",
             e->Line && strnlen(e->Line, 81) > 80 ? "..." : "");
    return text;
}

// The name a file goes by whatever way it was named; the name itself when it cannot be resolved.
std::string canonicalName(const char *path)
{
    char resolved[PATH_MAX];
    // realpath resolves symbolic links and ".." parts, so a file reached by two spellings gives
    // one string and the cycle test can compare plain text.
    return realpath(path, resolved) ? std::string(resolved) : std::string(path);
}

} // namespace

extern "C" {

// Gives 1 when the identification fits the product, else 0. The caller's message must hold 256
// bytes; it is written for an identification that is present but not accepted, and stays untouched
// when there is none.
int checkFileIdent(tRoad *road, tInfos *inf, const char *prefix, const char *product, char *message)
{
    std::string key = prefix ? std::string(prefix) + ".FileIdent" : std::string("FileIdent");
    const char *value = nullptr;
    int rv = InfoGetStrDef(&value, inf, key.c_str(), nullptr);
    // A file without identification passes as a test run but not as any other product. RoadReadInf
    // relies on this to send a test run without "Road.FileIdent" to RoadReadDefIs45Inf.
    if (rv == 1 || (rv == 0 && !value))
        return strcmp(product, "Velmotra-TestRun") == 0 ? 1 : 0;
    if (rv != 0) {
        snprintf(message, 256, "invalid FileIdent '%.200s'", key.c_str());
        return 0;
    }
    // Only these 16 characters are compared, so whatever version follows is accepted and
    // road->fileVersion is not set.
    if (strncmp(value, "Velmotra-TestRun", 16) == 0)
        return 1;
    char word[256] = "";
    int major = 0, minor = 0;
    if (sscanf(value, "%255s %d.%d", word, &major, &minor) != 3) {
        snprintf(message, 256, "invalid FileIdent '%.200s'", value);
        return 0;
    }
    if (strcmp(word, product) != 0) {
        snprintf(message, 256, "invalid product got '%.100s' expected '%.100s'", word, product);
        return 0;
    }
    // Any of the three lowest feature bits raises the highest accepted minor version from 0 to 99:
    // with one set, 6.3 is read; with none, only 6.0. Versions 5.0 and 5.1 do not depend on this.
    int upper = road->features & 7 ? 99 : 0;
    if (major == 5 && minor >= 0 && minor <= 1) {
        road->fileVersion[0] = 5;
        road->fileVersion[1] = minor;
        road->compat |= compat5x;
        return 1;
    }
    if (major == 6 && minor >= 0 && minor <= upper) {
        road->fileVersion[0] = 6;
        road->fileVersion[1] = minor;
        return 1;
    }
    snprintf(message, 256, "invalid file version got %d.%d accept %d.%d - %d.%d", major, minor, 5, 0, 6, upper);
    return 0;
}

// The result is 0 in every case: a general key that cannot be used is noted or passed over, and
// the network is still read.
int readGeneral(tRoad *road, tInfos *inf, const char *prefix)
{
    std::string p = prefix ? prefix : "";
    auto key = [&](const char *name) { return p + name; };

    const char *text = strOf(inf, key("MaxUsedObjId"));
    if (text) {
        char *end = nullptr;
        long long n = strtoll(text, &end, 10);
        // The key names the highest id in use, so the first free one is n + 1: 41 gives 42, and -1
        // gives 0. The upper bound keeps that sum within maxFileObjId, and a number too long for
        // strtoll saturates and so fails the range test.
        if (end == text || n < -1 || n >= maxFileObjId)
            warnNote(road, "reading '%.200s': %.40s out of range -1 to %d - ignored", key("MaxUsedObjId").c_str(), text,
                     maxFileObjId - 1);
        else
            roadSetFirstFreeObjectId(road, static_cast<int>(n + 1));
    }

    for (int k = 0;; ++k) {
        std::string rmt = key(fmt("RMT.%d", k).c_str());
        // The loop asks whether the key exists and not whether its value is good: a bad RMT.1 is
        // noted and RMT.2 still read, while the first missing number ends the list.
        if (!has(inf, rmt))
            break;
        Values v(strOf(inf, rmt));
        char *name = nullptr, *format = nullptr;
        if (v.str(&name) == 0 && name && v.str(&format) == 0 && format)
            RoadAddMarkerType(road, name, format);
        else
            ignoredValue(road, rmt);
        // Both texts are released on either branch, because name may have been read although
        // format was not; free accepts null.
        free(name);
        free(format);
    }

    applyCountry(road, strOf(inf, key("Country")));
    // Comes after Country, so when both keys give a fallback, the word of CountryFB is the last
    // one handed to RoadSetCountryFB.
    if (const char *fb = strOf(inf, key("CountryFB"))) {
        Values v(fb);
        char *word = nullptr;
        if (v.str(&word) == 0 && word && strlen(word) < 256)
            RoadSetCountryFB(road, word);
        free(word);
    }

    if (const char *gcs = strOf(inf, key("GCS"))) {
        Values v(gcs);
        char *mode = nullptr;
        double num[6];
        // A mode word and six numbers make up one value: the first three are one position and the
        // last three the other, which a test run keeps in two separate keys.
        if (v.str(&mode) == 0 && mode && v.numbers(num, 6) == 6)
            RoadSetGCS(road, RoadGCSStr2Mode(mode), num, num + 3);
        else
            ignoredValue(road, key("GCS"));
        free(mode);
    }

    if (const char *unit = strOf(inf, key("RST.Unit"))) {
        Values v(unit);
        char *word = nullptr;
        if (v.str(&word) == 0 && word)
            RoadSetSpeedByTypeUnit(road, word);
        free(word);
    }
    if (const char *rst = strOf(inf, key("RST"))) {
        double speed[ROAD_N_SPEEDTYPES];
        // All speeds or none: a list that is too short is noted and no speed type is changed.
        if (Values(rst).numbers(speed, ROAD_N_SPEEDTYPES) == ROAD_N_SPEEDTYPES)
            for (int k = 0; k < ROAD_N_SPEEDTYPES; ++k)
                RoadSetSpeedByType(road, k, speed[k]);
        else
            ignoredValue(road, key("RST"));
    }

    if (const char *movieValue = strOf(inf, key("Movie"))) {
        tRoadMovie movie = defaultMovie();
        // The count is not tested, so fewer than seven numbers are accepted; the defaults were put
        // in beforehand for the slots the text leaves out.
        Values(movieValue).numbers(movie.value, 7);
        movie.bgGeoFName = const_cast<char *>(strOf(inf, key("Movie.BgGeoFName")));
        movie.bgGeoOptions = const_cast<char *>(strOf(inf, key("Movie.BgGeoOptions")));
        movie.terrainFName = const_cast<char *>(strOf(inf, key("Movie.TerrainFName")));
        RoadSetMovie(road, movie);
    }

    int n = 0;
    if (const char *settings = strOf(inf, key("Settings"))) {
        if (Values(settings).integer(&n))
            RoadSetSetting(road, -1, &n);
        else
            ignoredValue(road, key("Settings"));
    }
    if (const char *mode = strOf(inf, key("PathMode"))) {
        if (Values(mode).integer(&n))
            RoadSetPathMode(road, n);
        else
            ignoredValue(road, key("PathMode"));
    }

    // The bit is set first and taken back only for a creator of 6.0.3 or later, so a missing,
    // foreign or unreadable creator is treated like an old one.
    road->compat |= 0x2;
    if (const char *creator = strOf(inf, key("FileCreator"))) {
        RoadSetCreatorStr(road, creator);
        if (creatorIsCurrent(creator))
            road->compat &= ~0x2;
    }
    return 0;
}

int RoadReadInf(tRoad *road, tInfos *inf)
{
    if (!road || !inf)
        return -1;
    NoteScope notes;
    char message[256] = "";
    std::string prefix;
    if (checkFileIdent(road, inf, nullptr, "Velmotra-TestRun", message)) {
        // The named file takes over before any other road key of the test run is applied, so those
        // keys have no effect on this path.
        if (const char *fname = strOf(inf, "Road.FName"))
            return RoadReadInfoFile(road, fname);
        applyTestRunKeys(road, inf);
        if (!checkFileIdent(road, inf, "Road", "KVTRoad", message))
            return RoadReadDefIs45Inf(road, inf);
        prefix = "Road.";
    } else if (!checkFileIdent(road, inf, nullptr, "KVTRoad", message)) {
        return roadErrMsg(road, -35, "Reading Infofile - %s", message);
    }

    RoadSetValid(road, 0);
    RoadSetDefIs45(road, 0);
    // There is no return between here and the end of the function, so the reading bit is cleared
    // again also when the network or the builder fails.
    road->state |= ROAD_STATE_READING;
    readGeneral(road, inf, prefix.c_str());

    int rv = roadfile::readNetwork(road, inf, prefix);
    if (rv == 0) {
        // Paths are read onto a network that the builder has already finished once. The update
        // flags are then set again so that the run below covers the whole road, now with its
        // paths.
        if (road->features & 2) {
            RoadSetAllUpdateFlags(road);
            RoadBuilderFinish(road);
            roadfile::readPaths(road, inf, prefix);
        }
        RoadSetAllUpdateFlags(road);
        road->progress = 0;
        rv = RoadBuilderFinish(road);
        if (rv == 0) {
            if (RoadGetAutoBridge(road) > 0)
                RoadBuilderAutoCompletion(road, 64);
            // The results of routes and areas do not go into rv: a failure in the routes skips the
            // areas, but the road still counts as read.
            if (roadfile::readRoutes(road, inf) == 0) {
                roadfile::readAreas(road, inf);
                roadSetFirstFreeObjectId(road, 0);
            }
        }
    }
    if (road->fileVersion[0] <= 5)
        road50Combat(road);
    if (road->features & 2) {
        roadAutoAddLanePath(road);
        roadRouteCombat(road);
    }
    road->progress = 0;
    road->state &= ~static_cast<unsigned>(ROAD_STATE_READING | ROAD_STATE_DIRTY);
    return rv;
}

int RoadReadInfoFile(tRoad *road, const char *path)
{
    if (!road)
        return -1;
    NoteScope notes;
    char *full = nullptr;
    if (!path || !RoadCheckPath(path, &full))
        return roadErrMsg(road, -30, "file '%.300s' not found\n", path ? path : "(null)");
    std::string name = full;
    free(full);

    const char *why = "";
    FILE *fp = PathOpenRegular(name.c_str(), "rb", &why);
    if (!fp)
        return roadErrMsg(road, -32, "failed to open file '%.300s': %s\n", name.c_str(), why);
    char magic[10] = "";
    // Nine bytes are read into ten, so magic stays terminated; a file shorter than the mark fails
    // through got. InfoRead opens the file again by its name.
    size_t got = fread(magic, 1, 9, fp);
    fclose(fp);
    if (got != 9 || strncmp(magic, "#INFOFILE", 9) != 0)
        return roadErrMsg(road, -40, "file '%.300s' seems not to be a correct InfoFile\n", name.c_str());

    std::string canonical = canonicalName(name.c_str());
    // If a names b and b names a, the list holds a and b when a comes up again, and the match ends
    // the chain before anything is parsed.
    for (const std::string &open : filesInProgress)
        if (open == canonical)
            return roadErrMsg(road, -40, "file '%.300s' names itself through 'Road.FName' (reference cycle)",
                              name.c_str());
    if (filesInProgress.size() >= maxFileDepth)
        return roadErrMsg(road, -40, "file '%.300s': too many files named through 'Road.FName' in a row", name.c_str());

    tInfos *inf = InfoNew();
    if (!inf)
        return roadErrMsg(road, -40, "error while reading infofile '%.300s'", path);
    tInfoErrMsg *errs = nullptr;
    int parsed = InfoRead(&errs, inf, name.c_str());
    if (parsed < 0) {
        int rv = roadErrMsg(road, -40, "error while reading infofile '%.300s'", path);
        for (tInfoErrMsg *e = errs; e; e = e->Next)
            roadErrMsg(road, -40, "fatal error at line %d: %.300s", e->LineNo, e->Msg ? e->Msg : "");
        InfoDelete(inf);
        return rv;
    }
    if (parsed > 0) {
        // A line the infofile reader could not take in full is noted and the road read on: its
        // keys are those the file holds. Only a NUL byte refuses the file, as it cuts a value
        // to less than the file says; each of the first lines is named with the file.
        bool cut = false;
        // The kind of error is known only by the first eight characters of its message, so this
        // test depends on the wording of the infofile reader.
        for (tInfoErrMsg *e = errs; e; e = e->Next)
            cut = cut || (e->Msg && strncmp(e->Msg, "NUL byte", 8) == 0);
        if (cut) {
            constexpr int shown = 5;
            int rv = 0, n = 0;
            // n goes on counting past the lines shown: with seven errors five are quoted, and the
            // message below tells of 2 more.
            for (tInfoErrMsg *e = errs; e; e = e->Next, ++n)
                if (n < shown)
                    rv = roadErrMsg(road, -40, "syntax error in infofile '%.300s', line %d: %s", name.c_str(),
                                    e->LineNo, quotedLine(e).c_str());
            if (n > shown)
                roadErrMsg(road, -40, "syntax error in infofile '%.300s': %d more lines", name.c_str(), n - shown);
            InfoDelete(inf);
            return rv;
        }
        roadMsg(road, 0, "warning while reading infofile '%.300s'", path);
        for (tInfoErrMsg *e = errs; e; e = e->Next) {
            roadMsg(road, 0, "line %d: %.300s", e->LineNo, e->Msg ? e->Msg : "");
            logNote(road, "infofile '%.300s', line %d: %s - read on", name.c_str(), e->LineNo, quotedLine(e).c_str());
        }
    }
    replaceFileName(road, name.c_str());
    // The name is on the list only while this file's keys are being read, so the same file can be
    // read again later. The pop must follow directly on RoadReadInf, whatever its result.
    filesInProgress.push_back(canonical);
    // Tracing has to start before RoadReadInf asks for its first key, or keys that were read would
    // be listed as unread.
    InfoTraceReads(inf);
    int rv = RoadReadInf(road, inf);
    filesInProgress.pop_back();
    // A misspelt key of the road file is told like those of the other parameter files.
    if (char *unread = InfoTraceReadsText(inf)) {
        if (RoadLogWarn)
            RoadLogWarn(1, "%s", unread);
        free(unread);
    }
    InfoDelete(inf);
    // Callers of this function see 0 or a negative code; a positive result of RoadReadInf counts
    // as success.
    return rv > 0 ? 0 : rv;
}

} // extern "C"
