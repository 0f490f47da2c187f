// UserTraffic.cpp — the user maneuvers of traffic objects: read per object from the test run,
// selected by the object's maneuver number, stepped at a fixed 1 ms in the state Simulate.
#include "UserTraffic.h"

#include "DataDict.h"
#include "Log.h"
#include "ParamGet.h"
#include "Traffic.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Holds the one table that the whole user-maneuver layer works on, an entry per traffic object
// with its maneuvers and running state. UserTraffic_New fills it from the test run,
// UserTraffic_CheckRefs looks through it once the objects exist, and UserTraffic_Calc then steps
// the objects by their index in it. A step reads the maneuver number from the data dictionary,
// writes speed and position straight into the traffic object, and raises the number when the
// maneuver is finished. UserTraffic_Delete empties the table and also runs at the start of each
// New.
tUserTraffic userTraffic;

namespace {

// The step functions take no dt, so speeds and distances come out right only if they are called
// once per millisecond.
constexpr double kStep = 0.001;
constexpr double kPi = 3.14159265358979;
constexpr double kLaneWidth = 3.5;

bool startsWith(const char *s, const char *word)
{
    return strncmp(s, word, strlen(word)) == 0;
}

// The word at position `index` (0 first) of a value, for the length check of its text field.
std::string wordAt(const char *value, int index)
{
    std::string w;
    int k = -1;
    for (const char *p = value; *p != '\0';) {
        while (*p == ' ' || *p == '\t')
            p++;
        if (*p == '\0')
            break;
        const char *e = p;
        while (*e != '\0' && *e != ' ' && *e != '\t')
            e++;
        if (++k == index)
            return std::string(p, e);
        p = e;
    }
    return w;
}

// A text field holds what its record gives it room for; a longer word is cut, with a warning.
void warnIfCut(const char *key, const char *value, int index)
{
    // A word of 31 characters still fits beside its terminating zero; from 32 on it is cut.
    const std::string w = wordAt(value, index);
    if (w.size() >= UserTraffic_TextLen)
        LogWarnF(EC_Init, "User traffic: word '%.20s...' of key '%s' longer than %d characters, cut to '%.*s'",
                 w.c_str(), key, UserTraffic_TextLen - 1, UserTraffic_TextLen - 1, w.c_str());
}

double quantity(tDDictEntry *e)
{
    return e != nullptr ? e->GetFunc(e->Var) : 0;
}

tDDictEntry *objQuant(const tTrafficObj *o, const char *what)
{
    const std::string name = std::string("Traffic.") + o->Name + "." + what;
    return DDictGetEntryOrFake(name.c_str());
}

// Resetting the record to zero makes a second call harmless and leaves nObjs at 0, so the loops
// over the table do nothing.
void freeAll()
{
    for (int i = 0; i < userTraffic.nObjs && userTraffic.Objs != nullptr; i++)
        free(userTraffic.Objs[i].Man);
    free(userTraffic.Objs);
    userTraffic = tUserTraffic{};
}

} // namespace

extern "C" {

// Expects a zeroed record: an unrecognized kind sets nothing, and sscanf stops at the first word
// that doesn't convert, leaving the later fields as they were.
int UserManeuver_Get(tInfos *inf, tUserManeuver *man, const char *prefix)
{
    const std::string pre = prefix;
    const std::string longKey = pre + "LongDyn", latKey = pre + "LatDyn";
    const char *lng = iGetStrOpt(inf, longKey.c_str(), "");
    const char *lat = iGetStrOpt(inf, latKey.c_str(), "");
    // Presence of a key counts, not its value: "none" still makes the maneuver ours, and speed or
    // lateral position is then held.
    man->Given = iEntryExists(inf, longKey.c_str()) || iEntryExists(inf, latKey.c_str());
    if (lng == nullptr || lng[0] == '\0' || startsWith(lng, "none")) {
        man->LongKind = 0;
    } else if (startsWith(lng, "speed")) {
        warnIfCut(longKey.c_str(), lng, 7);
        man->LongKind = 1;
        // The width 31 must stay one below UserTraffic_TextLen, or the terminating zero would land
        // outside the field.
        sscanf(lng, "%*s %d %lf %d %lf %d %lf %31s %d %d", &man->L_i1, &man->L_d1, &man->L_i2, &man->L_d2, &man->L_i3,
               &man->L_d3, man->L_Text, &man->L_i4, &man->L_i5);
    }
    if (lat != nullptr && startsWith(lat, "laneChange")) {
        warnIfCut(latKey.c_str(), lat, 7);
        man->LatKind = 1;
        sscanf(lat, "%*s %lf %d %d %lf %d %lf %31s", &man->Y_d1, &man->Y_i1, &man->Y_i2, &man->Y_d2, &man->Y_i3,
               &man->Y_d3, man->Y_Text);
    } else if (lat == nullptr || lat[0] == '\0' || startsWith(lat, "none")) {
        man->LatKind = 0;
    }
    return 0;
}

int UserTraffic_New(tInfos *inf)
{
    UserTraffic_Delete();
    const int n = inf != nullptr ? Traffic_ObjCount(inf) : 0;
    if (n <= 0)
        return n < 0 ? -1 : 0;
    userTraffic.Objs = static_cast<tUserTrafficObj *>(calloc((size_t)n, sizeof(tUserTrafficObj)));
    if (userTraffic.Objs == nullptr)
        return -1;
    // Set before the maneuvers are read, so that after a failure further down UserTraffic_Delete
    // still frees what was allocated; entries not reached have a null Man from calloc.
    userTraffic.nObjs = n;
    for (int i = 0; i < n; i++) {
        tUserTrafficObj &o = userTraffic.Objs[i];
        o.Length = o.Offset = -1;
        char key[64];
        snprintf(key, sizeof key, "Traffic.%d.Man.N", i);
        const int nMan = iGetCountOpt(inf, key, 0, 10000);
        if (nMan < 0)
            return -1;
        if (nMan == 0)
            continue;
        o.Man = static_cast<tUserManeuver *>(calloc((size_t)nMan, sizeof(tUserManeuver)));
        if (o.Man == nullptr)
            return -1;
        o.nMan = nMan;
        for (int j = 0; j < nMan; j++) {
            snprintf(key, sizeof key, "UserTraf.%d.Man.%d.", i, j);
            if (UserManeuver_Get(inf, &o.Man[j], key) < 0)
                return -1;
        }
    }
    return 0;
}

int UserTraffic_CheckRefs(void)
{
    int unknown = 0;
    for (int i = 0; i < userTraffic.nObjs; i++)
        for (int j = 0; j < userTraffic.Objs[i].nMan; j++) {
            const tUserManeuver &m = userTraffic.Objs[i].Man[j];
            // Only a lane change with Y_i3 equal to 1 uses the name. The count is per maneuver, so
            // two that share one missing name count twice.
            if (m.LatKind != 1 || m.Y_i3 != 1 || Traffic_GetByName(m.Y_Text) != nullptr)
                continue;
            // The lane change still runs: a reference that is not there reads a lateral offset of 0.
            LogWarnF(EC_Init,
                     "User traffic: key 'UserTraf.%d.Man.%d.LatDyn': reference '%s' names no traffic object; the "
                     "lane change ends relative to a lateral offset of 0",
                     i, j, m.Y_Text);
            unknown++;
        }
    return unknown;
}

int UserTraffic_Calc(void)
{
    for (int i = 0; i < userTraffic.nObjs; i++)
        UserTrafficObj_Calc(i);
    return 0;
}

int UserTrafficObj_Calc(int index)
{
    tTrafficObj *obj = Traffic_GetByTrfId(index);
    if (obj == nullptr || index < 0 || index >= userTraffic.nObjs)
        return 0;
    tUserTrafficObj &u = userTraffic.Objs[index];
    tDDictEntry *manNo = objQuant(obj, "ManNo");
    const int n = (int)quantity(manNo);
    // Runs on both ways out, also while the traffic module moves the object, so that a user
    // maneuver starting next holds the speed and lateral position of the step just before it.
    auto remember = [&]() {
        u.LastMan = n;
        u.LastV = obj->LongVel;
        u.LastT = obj->tRoad;
    };
    // A maneuver no user key describes is left to the traffic module: holding its speed and
    // lateral offset here would undo the module's own maneuvers from the second one on.
    if (n < 1 || n >= u.nMan || !u.Man[n].Given) {
        u.Length = u.Offset = -1;
        remember();
        return 0;
    }
    // LastMan starts at 0 and maneuver 0 is never run here, so maneuver 1 is also seen as new.
    const bool first = n != u.LastMan;
    if (first) {
        u.StartS = obj->sRoad;
        u.StartT = obj->tRoad;
        u.StartV = obj->LongVel;
        u.StartA = obj->LongAcc;
        u.StartExtra = obj->LatVel;
    }
    const tUserManeuver &m = u.Man[n];
    // The new number takes effect at the next call, which finds it different from LastMan and
    // records fresh start values. After the last maneuver it equals nMan, and the object goes back
    // to the traffic module.
    auto next = [&]() {
        if (manNo != nullptr)
            manNo->SetFunc(manNo->Var, n + 1);
    };
    bool longDone = false;
    if (m.LongKind == 0) {
        obj->LongVel = u.LastV;
        longDone = true;
    } else if (m.LongKind == 1) {
        // The size of the acceleration, without sign. From 10 to 20 m/s over a distance of 100 m:
        // 400 - 100 = 300, halved 150, divided by 100 gives 1.5 m/s².
        double l = 0;
        if (m.L_i2 == 0)
            l = m.L_d1;
        else if (m.L_i1 == 1 && m.L_i2 == 1 && m.L_d2 != 0)
            l = std::fabs(std::trunc((m.L_d3 - u.StartV) / m.L_d2));
        else if (m.L_i1 == 1 && m.L_i2 == 2 && m.L_d2 != 0)
            // Half the whole part, as a right shift by one would give, without a conversion to an
            // integer that a large value would overflow.
            l = std::floor(std::fabs(std::trunc(m.L_d3 * m.L_d3 - u.StartV * u.StartV)) / 2) / m.L_d2;
        // The direction comes from the speed at the start, not the present one, so the branch
        // stays the same when a step passes the target; the next call then sets the exact target
        // and reports done.
        if (m.L_d3 < u.StartV) {
            if (obj->LongVel > m.L_d3) {
                obj->LongAcc = -l;
                obj->LongVel -= l * kStep;
                obj->sRoad += obj->LongVel * kStep;
            } else {
                obj->LongAcc = 0;
                obj->LongVel = m.L_d3;
                longDone = true;
            }
        } else if (m.L_d3 > u.StartV) {
            if (obj->LongVel < m.L_d3) {
                obj->LongAcc = l;
                obj->LongVel += l * kStep;
            } else {
                obj->LongVel = m.L_d3;
                longDone = true;
            }
        }
    }
    if (m.LatKind == 0) {
        obj->tRoad = u.LastT;
        // With neither part given, nothing here ends the maneuver: speed and lateral position are
        // held until the number is changed elsewhere.
        if (longDone && m.LongKind == 1)
            next();
    } else if (m.LatKind == 1) {
        if (first) {
            // A length given as time becomes a distance: 20 m/s for 5 s without acceleration is
            // 100 m. The speed part must run first, as it sets the LongAcc used here.
            u.Length = m.Y_i2 == 2   ? m.Y_d2
                       : m.Y_i2 == 1 ? obj->LongVel * m.Y_d2 + 0.5 * obj->LongAcc * m.Y_d2 * m.Y_d2
                                     : -1;
            if (m.Y_i3 == 1) {
                const tTrafficObj *ref = Traffic_GetByName(m.Y_Text);
                const double refT = ref != nullptr ? quantity(objQuant(ref, "tRoad")) : 0;
                // Fixed at the first step, so later sideways movement of the reference is not
                // followed. With the reference at 1.75, one lane, no extra offset and the object
                // at -1.75, the shift is 1.75 + 3.5 + 1.75 = 7 m.
                u.Offset = refT + kLaneWidth * m.Y_d3 + m.Y_d1 - obj->tRoad;
            } else {
                u.Offset = m.Y_i3 == 0 ? kLaneWidth * m.Y_d3 + m.Y_d1 : -1;
            }
        }
        if (m.Y_i1 == 3) {
            const double ds = obj->sRoad - u.StartS;
            // A profile of no length has nothing to run through: the object is at its end at once.
            if (u.Length > 0 && u.Length > ds) {
                // The cosine runs from -1 to 1: no shift at ds = 0, half of Offset at half the
                // length, and nearly all of it just before the end, with no sideways jump at
                // either end.
                obj->tRoad = u.StartT + 0.5 * u.Offset + 0.5 * u.Offset * std::cos(kPi * ds / u.Length - kPi);
            } else {
                obj->tRoad = u.StartT + u.Offset;
                // A finished lane change waits at its final offset until the speed part is done
                // too.
                if (longDone)
                    next();
            }
        }
    }
    remember();
    return 0;
}

void UserTraffic_Delete(void)
{
    freeAll();
}

} // extern "C"
