// Susp_Utils.cpp — the wheel module's names and lookups, the side and rotation-order options, the
// common prologue of every KnC kind's New, the wheel's bodies with its KnC configuration record,
// and the module's quantities.
#include "SuspPriv.h"

#include "DataDict.h"
#include "Log.h"
#include "ParamGet.h"
#include "PathUtils.h"
#include "SimCore.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

// The interface record is exchanged slot by slot with co-simulation peers, and the carrier frame is
// registered as a body frame from its origin on.
static_assert(sizeof(tSuspKnCIF) == 68 * 8, "tSuspKnCIF: 68 slots of eight bytes");
// The 17 slots ahead of Kin are the record's inputs, which leaves 51 of the 68 from Kin onward. A
// member added, removed or resized on either side shifts what a peer reads, so this check stops
// the build.
static_assert(offsetof(tSuspKnCIF, Kin) == 17 * 8, "tSuspKnCIF: 17 input slots");
// The frame record C and the plain member t_0 must share one address, because code uses both names
// for the same storage. The next check does the same for a member further in, so a reordering
// between the two is noticed as well.
static_assert(offsetof(tSuspMod, t_0) == offsetof(tSuspMod, C), "tSuspMod: frame record starts at t_0");
static_assert(offsetof(tSuspMod, Tr2Fr0) == offsetof(tSuspMod, C) + offsetof(tBdyFrame, Tr2Fr0),
              "tSuspMod: frame record layout");

namespace {

// Three texts for one wheel: pre starts its axle's data set keys ("SuspF" gives "SuspF.Kin.N"),
// str is the wording for messages, and id goes into the wheel's own keys, as in "Wheel.fl.I".
struct ModName {
    const char *pre, *str, *id;
};

// By module index; an index the table does not hold gives empty texts.
ModName modName(int index)
{
    // Two entries to an axle, left at the even index and right at the odd one. The axle order
    // front, rear, rear2, front2 must stay in step with paramFileId, which picks the axle by index
    // / 2.
    static const ModName car[8] = {{"SuspF", "front left", "fl"},    {"SuspF", "front right", "fr"},
                                   {"SuspR", "rear left", "rl"},     {"SuspR", "rear right", "rr"},
                                   {"SuspR2", "rear2 left", "rl2"},  {"SuspR2", "rear2 right", "rr2"},
                                   {"SuspF2", "front2 left", "fl2"}, {"SuspF2", "front2 right", "fr2"}};
    // Both trailer ranges read this table, so 12 and 22 both give "rl". The texts therefore name a
    // wheel within its vehicle and cannot tell the two trailers apart.
    static const ModName trailer[6] = {{"SuspF", "front left", "fl"},  {"SuspF", "front right", "fr"},
                                       {"SuspR", "rear left", "rl"},   {"SuspR", "rear right", "rr"},
                                       {"SuspM", "middle left", "ml"}, {"SuspM", "middle right", "mr"}};
    if (index >= 0 && index < 8)
        return car[index];
    if (index >= 10 && index < 16)
        return trailer[index - 10];
    if (index >= 20 && index < 26)
        return trailer[index - 20];
    // Empty texts rather than null pointers let callers build a std::string from the result
    // without a test. Indices such as 8, 9 and 16 to 19 lie between the ranges and end here.
    return {"", "", ""};
}

// The position in this list is the slot in the ten-element kinematics arrays: three travels, three
// rotations, then four force element lengths. SuspMod_GetKinIndex returns that position, so
// reordering the names would redirect the data.
const char *const kKinNames[10] = {"tx", "ty", "tz", "rx", "ry", "rz", "lSpring", "lDamp", "lBuf", "lStabi"};

// Wipes the inertia tensor alone; mass and position of the body stay as they are.
void clearInertia(tBdy &b)
{
    for (auto &row : b.I)
        for (double &v : row)
            v = 0;
}

// The wheel's spin has an equation only with a moment of inertia about its axis (the powertrain
// and a trailer's wheels divide by it). None is refused by the key that gave it: the vehicle's
// "Wheel.<id>.I", with the tire data set's "Wheel.I" where that adds a wheel body, or the tire's
// alone where the vehicle gives none. The spin is the one the wheel keeps, rounding cleared.
bool spinInertiaOk(tInfos *inf, tInfos *tirePrm, const std::string &id, double spin)
{
    // Written as "greater than 0" so that a negative value or a NaN falls through to the messages
    // below, just as zero does.
    if (spin > 0)
        return true;
    const std::string own = "Wheel." + id + ".I";
    const bool ownGiven = iEntryExists(inf, own.c_str()) != 0;
    // The tire file's "Wheel.I" counts as a source only with a nonzero "Wheel.mass" beside it.
    // Without that mass the message blames the vehicle's key, or the lack of one, instead of the
    // tire's.
    const bool tireGives =
        tirePrm != nullptr && iEntryExists(tirePrm, "Wheel.I") != 0 && iGetDblOpt(tirePrm, "Wheel.mass", 0) != 0;
    static const char need[] = "must have a moment of inertia Iyy greater than 0 (the wheel's spin)";
    if (ownGiven && tireGives)
        iLogBadValue(
            inf, own.c_str(), nullptr,
            (std::string("with the tire data set's 'Wheel.I' (file '") + iGetFilename(tirePrm) + "') " + need).c_str());
    else if (ownGiven)
        iLogBadValue(inf, own.c_str(), nullptr, need);
    else if (tireGives)
        iLogBadValue(
            tirePrm, "Wheel.I", nullptr,
            (std::string(need) + " for the wheel " + id + ", whose '" + own + "' the vehicle data set lacks").c_str());
    else
        LogErrF(EC_Init,
                "No moment of inertia for the wheel's spin: no key '%s' (Ixx Iyy Izz, Iyy greater than 0), file '%s'",
                own.c_str(), iGetFilename(inf));
    return false;
}

// Moves a body between two origins: sign -1 makes its position relative to d, and +1 undoes that.
void shiftPos(tBdy &b, const double d[3], double sign)
{
    for (int k = 0; k < 3; k++)
        b.pos[k] += sign * d[k];
}

} // namespace

namespace vq::susp {

// The result tells only whether the key holds some text other than blanks. Whether that text is a
// number is left to iGetDbl, so a caller that needs a valid number must also watch the logged
// errors.
bool requiredDbl(tInfos *inf, const char *key, double &value)
{
    const char *v = iGetStrOpt(inf, key, nullptr);
    // strspn gives the length of the leading blanks. For a value of two spaces it is 2, the
    // character there is the terminator, and the key counts as not given.
    const bool ok = v != nullptr && v[strspn(v, " \t\r\n")] != '\0';
    value = iGetDbl(inf, key); // on failure the getter's message and count
    return ok;
}

// Quotes a name for a message and keeps the message readable when the data set holds an absurdly
// long one. Up to 160 characters are shown whole; a name of 200 becomes its first 80, "...", and
// "(200 characters)".
std::string shownName(const std::string &name)
{
    constexpr size_t kHead = 80;
    if (name.size() <= 2 * kHead)
        return "'" + name + "'";
    return "'" + name.substr(0, kHead) + "...' (" + std::to_string(name.size()) + " characters)";
}

// Builds the path of a file in the project's "Chassis" directory. An empty result means the name
// was refused and the error is already logged, so callers test for empty and return without a
// message of their own. A null key selects the shorter message, without key and naming file.
std::string chassisPath(const char *fname, const std::string &msg, const char *key, const char *namingFile)
{
    // A project directory that is not set makes the path start from the data directory, whose own
    // fallback is "Data". With both unset, "a.knc" is joined from "Data", "Chassis" and "a.knc".
    const std::string path = PathJoin(4, SimCore.AppDir != nullptr ? SimCore.AppDir : "",
                                      SimCore.DataDir != nullptr ? SimCore.DataDir : "Data", "Chassis", fname);
    if (path.size() >= 4096) {
        if (key != nullptr)
            LogErrF(EC_Init, "%s: File name too long (key '%s', file '%s'): %s", msg.c_str(), key,
                    namingFile != nullptr ? namingFile : "", shownName(fname).c_str());
        else
            LogErrF(EC_Init, "%s: File name too long: %s", msg.c_str(), shownName(fname).c_str());
        return {};
    }
    return path;
}

} // namespace vq::susp

using namespace vq::susp;

extern "C" {

// The returned text is a string literal, so it stays valid although modName hands back its record
// by value. The same holds for the two functions that follow.
const char *SuspMod_SuspPre(int index)
{
    return modName(index).pre;
}

const char *SuspMod_Str(int index)
{
    return modName(index).str;
}

const char *SuspMod_StrId_lc(int index)
{
    return modName(index).id;
}

// Maps a quantity's name to its slot, or gives -1 for a null or unknown name. Matching is exact,
// including upper and lower case.
int SuspMod_GetKinIndex(const char *name)
{
    if (name == nullptr)
        return -1;
    // Second names for the last three slots, placed at the index of the name they stand in for:
    // "lShock" gives 7 like "lDamp", "lBump" 8 like "lBuf", "aStabi" 9 like "lStabi". A null entry
    // has no second name and must be tested before strcmp.
    static const char *const aliases[10] = {nullptr, nullptr, nullptr,  nullptr, nullptr,
                                            nullptr, nullptr, "lShock", "lBump", "aStabi"};
    for (int i = 0; i < 10; i++)
        if (strcmp(name, kKinNames[i]) == 0 || (aliases[i] != nullptr && strcmp(name, aliases[i]) == 0))
            return i;
    return -1;
}

const char *SuspMod_GetKinName(int index)
{
    return index >= 0 && index < 10 ? kKinNames[index] : "";
}

int SuspMod_GetWrenchIndex(const char *name, int *opposite)
{
    static const char *const own[7] = {"Frc.x", "Frc.y", "Frc.z", "Trq.x", "Trq.y", "Trq.z", "FrcDamp"};
    static const char *const opp[7] = {"FrcOpp.x", "FrcOpp.y", "FrcOpp.z",  "TrqOpp.x",
                                       "TrqOpp.y", "TrqOpp.z", "FrcDampOpp"};
    // Set ahead of the name checks, so the caller gets a defined 0 here even when the name is null
    // or unknown.
    if (opposite != nullptr)
        *opposite = 0;
    if (name == nullptr)
        return -1;
    // The pass number doubles as the answer for the side: pass 0 searches this wheel's names, pass
    // 1 the opposite wheel's. "TrqOpp.y" is found in pass 1 at position 4, so the result is 4 with
    // *opposite = 1.
    for (int pass = 0; pass < 2; pass++) {
        const char *const *names = pass == 0 ? own : opp;
        for (int i = 0; i < 7; i++) {
            if (strcmp(name, names[i]) != 0)
                continue;
            if (opposite != nullptr)
                *opposite = pass;
            return i == 6 ? 7 : i;
        }
    }
    return -1;
}

// Gives a pointer into the caller's record, so a write through it changes IF itself, and it is
// valid as long as IF is. Indices 3 to 5 continue from the forces into the moments: 4 is
// Trq2WC[1].
double *SuspMod_Com_GetWrench(tSuspKnCIF *IF, int index)
{
    if (IF == nullptr)
        return nullptr;
    if (index >= 0 && index < 3)
        return &IF->Frc2WC[index];
    if (index >= 3 && index < 6)
        return &IF->Trq2WC[index - 3];
    return index == 6 ? &IF->FrcDamp : nullptr;
}

// The result works as a bit set: 1 left, 2 right, 3 both. 0 stands for a missing key without
// default and for any other text; the comparison is exact, so "Left" gives 0 too.
int iGetSuspModSideOpt(tInfos *inf, const char *key, const char *def)
{
    const char *s = iGetStrOpt(inf, key, def);
    if (s == nullptr)
        return 0;
    if (strcmp(s, "left") == 0)
        return 1;
    if (strcmp(s, "right") == 0)
        return 2;
    return strcmp(s, "left+right") == 0 ? 3 : 0;
}

// 1 stands for "zyx" and 2 for "zxy"; 0 covers a missing key without default and any other text.
int iGetSuspModRotOrderOpt(tInfos *inf, const char *key, const char *def)
{
    const char *s = iGetStrOpt(inf, key, def);
    if (s == nullptr)
        return 0;
    if (strcmp(s, "zyx") == 0)
        return 1;
    return strcmp(s, "zxy") == 0 ? 2 : 0;
}

// Fills prep for one wheel and returns 1 when the kind's "ValidSide" excludes that wheel, else 0.
// The record is filled in both cases. createEntry calls this again through sideExcluded to tell a
// deliberately absent instance from a failed one, so the result must depend on nothing but the
// keys and the wheel number.
int Susp_KnC_PrepNew(tInfos *inf, tSuspKnC_Prep *prep, int suspNo, const char *kindPrefix)
{
    memset(prep, 0, sizeof *prep);
    const std::string kp = kindPrefix != nullptr ? kindPrefix : "";
    // kindPrefix already ends in a dot: the kind key "SuspF.Kin.0.Kind" gives the prefix
    // "SuspF.Kin.0.", and the key read here is "SuspF.Kin.0.RotOrder".
    prep->RotOrder = iGetSuspModRotOrderOpt(inf, (kp + "RotOrder").c_str(), "zxy");
    // Same coding as the side options, which is what makes the comparisons below possible: an odd
    // module number is a right wheel (2), an even one a left wheel (1).
    prep->Side = (suspNo & 1) ? 2 : 1;
    // The sign for quantity m under wrench component j is the product of one sign for each, so two
    // negative signs cancel. The table is filled whether or not this wheel is mirrored.
    for (int m = 0; m < 10; m++)
        for (int j = 0; j < 7; j++)
            prepSign(*prep, m, j) = kQuantitySign[m] * kWrenchSign[j];
    prep->ValidSide = iGetSuspModSideOpt(inf, (kp + "ValidSide").c_str(), "left+right");
    // With the default "left", one set of left-hand data serves both wheels, and the right one
    // uses it mirrored.
    prep->InputSide = iGetSuspModSideOpt(inf, (kp + "InputSide").c_str(), "left");
    const char *suffix;
    // InputSide picks the half of the data to read, and Mirror is set when that half belongs to
    // the other wheel. For a right wheel, "left" gives "L." with Mirror 1, "left+right" gives "R."
    // with Mirror 0, and "right" gives "R." with Mirror 0.
    if (prep->InputSide == 1) {
        suffix = "L.";
        prep->Mirror = prep->Side == 2;
    } else if (prep->InputSide == 3) {
        suffix = prep->Side == 1 ? "L." : "R.";
        prep->Mirror = 0;
    } else {
        suffix = "R.";
        prep->Mirror = prep->Side == 1;
    }
    const std::string full = kp + suffix;
    // Strictly less, because the copy takes the terminating zero along: a prefix exactly as long
    // as the buffer is refused.
    if (full.size() < sizeof prep->Prefix)
        memcpy(prep->Prefix, full.c_str(), full.size() + 1);
    else // a cut prefix would read other keys: leave it empty and let the error end the model
        LogErrF(EC_Init, "%s: Key prefix '%s' too long (at most %zu characters)", wheelMsg(suspNo).c_str(),
                full.c_str(), sizeof prep->Prefix - 1);
    // A wheel is excluded when "ValidSide" names the other side alone. Both sides (3) excludes
    // neither wheel, and nor does a text that was not recognised (0).
    return (prep->Side == 2 && prep->ValidSide == 1) || (prep->Side == 1 && prep->ValidSide == 2);
}

// Builds the wheel's bodies and the configuration record the KnC kinds are created from, so it
// must run before the axle's model lists are read, with mod->SuspNo already set. It works through
// to the end after an error and returns -1 only there, so that one run reports several problems.
// mod must stay at its address afterwards, since the record holds pointers into itself.
int SuspMod_Misc_New(tInfos *inf, tSuspMod *mod, tTire *tire, tTire *twinTire, int twin, const double refPoint[3])
{
    const int no = mod->SuspNo;
    const std::string id = SuspMod_StrId_lc(no);
    const LogErrorScope read; // the tire file's masses too, whose reader only logs
    // Both bodies are read before either result is looked at, so faulty keys of the carrier do not
    // hide those of the wheel.
    const bool wcOk = iGetBdy(inf, ("WheelCarrier." + id).c_str(), &mod->WCBdy) >= 0;
    const bool wheelOk = iGetBdy(inf, ("Wheel." + id).c_str(), &mod->WheelBdy) >= 0;
    // From here on the positions in mod are relative to refPoint. With refPoint x = 2.0, a carrier
    // given at x = 2.5 is kept as 0.5.
    shiftPos(mod->WCBdy, refPoint, -1);
    shiftPos(mod->WheelBdy, refPoint, -1);
    tInfos *tirePrm = tire != nullptr ? tire->Param : nullptr;
    if (tirePrm != nullptr) {
        Vhcl_Bdy_AddFromTirePrm(tirePrm, "Carrier", &mod->WCBdy);
        Vhcl_Bdy_AddFromTirePrm(tirePrm, "Wheel", &mod->WheelBdy);
    }
    // A refused body is cleared: its position says nothing of the other's.
    const bool bodiesOk = wcOk && wheelOk && !read.failed();
    tBdy &wc = mod->WCBdy, &wheel = mod->WheelBdy;
    memset(mod->TwinOfs, 0, sizeof mod->TwinOfs);
    // Cleared for single wheels too, because the configuration record copies this body in either
    // case.
    Bdy_Clear(&mod->TwinWheelBdy);
    if (twin) {
        // For twin wheels only x and z are compared: the distance in y is the intended offset of
        // each wheel from the carrier. A larger difference is just a warning, and the carrier's
        // position wins either way.
        if (bodiesOk && (std::fabs(wheel.pos[0] - wc.pos[0]) > 0.001 || std::fabs(wheel.pos[2] - wc.pos[2]) > 0.001))
            LogWarnF(EC_Init, "Suspension %s: Wheel and carrier must have the same x- and z-position", SuspMod_Str(no));
        wheel.pos[0] = wc.pos[0];
        wheel.pos[2] = wc.pos[2];
        Bdy_Copy(&mod->TwinWheelBdy, &wheel);
        // The twin is the wheel mirrored about the carrier in y. With the carrier at 0.90 and the
        // wheel at 1.05, the twin comes to 0.75 and the offset d to 0.15.
        mod->TwinWheelBdy.pos[1] = 2 * wc.pos[1] - wheel.pos[1];
        const double d = std::fabs(wheel.pos[1] - wc.pos[1]);
        mod->TwinOfs[1] = d;
        for (tTire *t : {tire, twinTire}) {
            if (t == nullptr)
                continue;
            t->IF.TwinOffset_C[0] = t->IF.TwinOffset_C[2] = 0;
            t->IF.TwinOffset_C[1] = d;
        }
        // Both tires got +d above; now the one on the negative y side of the carrier has its sign
        // turned. That is the twin on a left wheel (+0.15 and -0.15 in the example) and the main
        // tire on a right wheel.
        tTire *flipped = (no & 1) ? tire : twinTire;
        if (flipped != nullptr)
            flipped->IF.TwinOffset_C[1] = -d;
    } else {
        double diff[3];
        sub(wheel.pos, wc.pos, diff);
        if (bodiesOk && norm(diff) > 0.001)
            LogWarnF(EC_Init, "Suspension %s: Wheel and carrier must have the same position", SuspMod_Str(no));
        memcpy(wheel.pos, wc.pos, sizeof wheel.pos);
    }

    tSuspKnC_CfgIF &cfg = mod->CfgIF;
    cfg.SuspNo = no;
    mod->IF.CfgIF = &cfg;
    cfg.TirePrm = tirePrm;
    // These copies must be taken before the inertia is moved below: the kinds need wheel and
    // carrier as separate bodies with their full inertia, not the merged carrier. Their positions
    // get refPoint added back, so they are in the data set's coordinates again.
    Bdy_Copy(&cfg.WheelBdy_D, &wheel);
    Bdy_Copy(&cfg.TwinWheelBdy_D, &mod->TwinWheelBdy);
    Bdy_Copy(&cfg.WCBdy_D, &wc);
    for (tBdy *b : {&cfg.WheelBdy_D, &cfg.TwinWheelBdy_D, &cfg.WCBdy_D})
        shiftPos(*b, refPoint, +1);
    // The pointers lead to the copies in the same record. createEntry passes them to the opposite
    // wheel as its WheelBdyOpp and the like, so both wheels' records must be set up before any
    // kind is created.
    cfg.WheelBdy = &cfg.WheelBdy_D;
    cfg.TwinWheelBdy = &cfg.TwinWheelBdy_D;
    cfg.WCBdy = &cfg.WCBdy_D;

    // The carrier takes the wheels' non-spinning inertia; the wheels keep only their spin.
    const double spin = wheel.I[1][1];
    // The spin term is taken out before the sum and put back into the wheel afterwards. Otherwise
    // the carrier would also resist rotation about y with the inertia of a wheel that turns freely
    // on it.
    wheel.I[1][1] = 0;
    Bdy_Add(&wc, &wheel);
    clearInertia(wheel);
    wheel.I[1][1] = spin;
    Bdy_ExaminInert(&wc, 1e-10);
    Bdy_ExaminInert(&wheel, 1e-10);
    // Checked after the rounding is cleared, so a tiny leftover does not pass as a real inertia.
    // When a body was already refused the check is skipped, since its missing inertia would only
    // repeat the first error.
    const bool spinOk = !bodiesOk || spinInertiaOk(inf, tirePrm, id, wheel.I[1][1]);
    if (twin) {
        tBdy &tw = mod->TwinWheelBdy;
        // The twin was copied while the wheel still had its full inertia, so it goes through the
        // same steps: the carrier takes its non-spinning part as well, and the twin keeps the same
        // spin inertia.
        tw.I[1][1] = 0;
        Bdy_Add(&wc, &tw);
        clearInertia(tw);
        tw.I[1][1] = spin;
        Bdy_ExaminInert(&tw, 1e-10);
        mod->ShiftOutwards = 0;
    } else if (tirePrm != nullptr) {
        const double s = iGetDblOpt(tirePrm, "Wheel.ShiftOutwards", 0);
        // The tire file gives the shift as positive outwards, which is +y on the left and -y on
        // the right: 0.02 is stored as -0.02 for module 1.
        mod->ShiftOutwards = (no & 1) ? -s : s;
    }
    return bodiesOk && spinOk ? 0 : -1;
}

// Declares what belongs to one generalised coordinate: 0 compression, 1 the opposite wheel's
// compression, 2 steering. The dictionary is given the addresses of fields in mod, so mod must
// stay in place while the quantities are in use.
void SuspMod_DeclQuants_qi(tSuspMod *mod, const char *vhclPrefix, const char *wheelId, int i)
{
    if (i < 0 || i > 2)
        return;
    double *D = i == 0 ? mod->dqComp : i == 1 ? mod->dqCompOpp : mod->dqSteer;
    // Appends the coordinate's number to a stem: "GenFrc" with i = 2 gives "GenFrc2".
    auto name = [i](const char *stem) { return std::string(stem) + std::to_string(i); };
    static const char *const coordinate[3] = {"the wheel's compression (q0)", "the opposite wheel's compression (q1)",
                                              "the steering rack's travel (q2)"};
    const std::string per = std::string(" per unit of ") + coordinate[i];
    tDDefPrefix *p = DDefaultCreate("%sC%s.", vhclPrefix, wheelId);
    DDefMeaning((std::string("generalised suspension force on ") + coordinate[i]).c_str());
    DDefDouble4(p, name("GenFrc").c_str(), "N", &mod->GenFrc[i], DVA_None);
    DDefMeaning((std::string("generalised inertia of ") + coordinate[i]).c_str());
    DDefDouble4(p, name("GenInert").c_str(), "kg", &mod->GenInert[i], DVA_None);
    // The stems follow the slot order of kKinNames, as do the descriptions below them, because the
    // loop uses one k for both texts and for D[k].
    static const char *const stems[10] = {"tx_dq", "ty_dq",      "tz_dq",    "rx_dq",   "ry_dq",
                                          "rz_dq", "lSpring_dq", "lDamp_dq", "lBuf_dq", "lStabi_dq"};
    static const char *const moved[10] = {"wheel carrier's x travel",
                                          "wheel carrier's y travel",
                                          "wheel carrier's z travel",
                                          "wheel carrier's rotation about x",
                                          "wheel carrier's rotation about y",
                                          "wheel carrier's rotation about z",
                                          "spring's length",
                                          "damper's length",
                                          "buffer's length",
                                          "stabilizer's length"};
    for (int k = 0; k < 10; k++) {
        DDefMeaning((std::string("change of the ") + moved[k] + per).c_str());
        // For i = 1 and k = 2 this declares "tz_dq1", a length per length and so without unit; the
        // rotations in slots 3 to 5 are in rad/m.
        DDefDouble4(p, name(stems[k]).c_str(), k >= 3 && k < 6 ? "rad/m" : "", &D[k], DVA_None);
    }
    DDefMeaning(("rotation of the wheel carrier (Maggi vector)" + per).c_str());
    DDefDouble4_3x1(p, name("Maggi").c_str(), "rad/m", mod->Maggi[i], DVA_None);
    // The force shares are filed under the element instead of the carrier, so the prefix is cut
    // back to the vehicle's and the name carries element and wheel itself.
    DDefPrefix(p, "%s", vhclPrefix);
    const struct {
        const char *el;
        tSuspFrcEl *e;
    } els[4] = {{"Spring", &mod->Spring}, {"Damp", &mod->Damp}, {"Buffer", &mod->Buffer}, {"Stabi", &mod->Stabi}};
    for (const auto &e : els) {
        DDefMeaning((std::string("share of the ") + e.el + " force on " + coordinate[i]).c_str());
        DDefDouble4(p, (std::string(e.el) + wheelId + ".Frc_tot.q" + std::to_string(i)).c_str(), "N",
                    &e.e->Frc_tot_q[i], DVA_None);
    }
    DDefaultDelete(p);
}

// Declares the wheel's quantities according to mod->Flags, which applyAnswers sets while the kinds
// are created. Called before that, it would leave out the coordinates' quantities.
void SuspMod_DeclQuants(tSuspMod *mod, const char *vhclPrefix, const char *wheelId)
{
    tDDefPrefix *p = DDefaultCreate("%sC%s.", vhclPrefix, wheelId);
    DDefMeaning("position of the wheel carrier in Fr0");
    DDefDouble4_3x1(p, "C.t_0", "m", mod->t_0, DVA_None);
    DDefMeaning("velocity of the wheel carrier in Fr0");
    DDefDouble4_3x1(p, "C.v_0", "m/s", mod->v_0, DVA_None);
    if (mod->Flags & SuspFlag_q0) {
        SuspMod_DeclQuants_qi(mod, vhclPrefix, wheelId, 0);
        DDefMeaning("compression of the wheel's suspension (generalised coordinate q0)");
        DDefDouble4(p, "q0", "m", &mod->q0, DVA_None);
        DDefMeaning("compression speed of the wheel's suspension");
        DDefDouble4(p, "q0p", "m/s", &mod->q0p, DVA_None);
        DDefMeaning("compression acceleration of the wheel's suspension");
        DDefDouble4(p, "q0pp", "m/s^2", &mod->q0pp, DVA_None);
    }
    if (mod->Flags & SuspFlag_q1) {
        SuspMod_DeclQuants_qi(mod, vhclPrefix, wheelId, 1);
        DDefMeaning("compression of the opposite wheel's suspension as this wheel sees it (q1)");
        DDefDouble4(p, "q1", "m", &mod->q1, DVA_None);
        DDefMeaning("rate of q1");
        DDefDouble4(p, "q1p", "m/s", &mod->q1p, DVA_None);
        DDefMeaning("second derivative of q1");
        DDefDouble4(p, "q1pp", "m/s^2", &mod->q1pp, DVA_None);
    }
    // The steering axis quantities are declared along with q2, so a wheel whose kinematics do not
    // use steering has none of them.
    if (mod->Flags & SuspFlag_q2) {
        SuspMod_DeclQuants_qi(mod, vhclPrefix, wheelId, 2);
        DDefMeaning("steering rack travel as the wheel sees it (q2)");
        DDefDouble4(p, "q2", "m", &mod->q2, DVA_None);
        DDefMeaning("rate of q2");
        DDefDouble4(p, "q2p", "m/s", &mod->q2p, DVA_None);
        DDefMeaning("second derivative of q2");
        DDefDouble4(p, "q2pp", "m/s^2", &mod->q2pp, DVA_None);
        DDefMeaning("castor angle of the steering axis");
        DDefDouble4(p, "CastorAng", "rad", &mod->CastorAng, DVA_None);
        DDefMeaning("kingpin inclination of the steering axis");
        DDefDouble4(p, "KingpinAng", "rad", &mod->KingpinAng, DVA_None);
        DDefMeaning("castor trail on the ground");
        DDefDouble4(p, "CastorOffset", "m", &mod->CastorOffset, DVA_None);
        DDefMeaning("kingpin offset (scrub radius) on the ground");
        DDefDouble4(p, "KingpinOffset", "m", &mod->KingpinOffset, DVA_None);
    }
    // Values meant to be set from outside are declared with DVA_VC, here and in the tables below,
    // and computed ones with DVA_None. A new quantity should follow the same split.
    DDefMeaning("outside force on the wheel carrier, in Fr0 (user code, direct access)");
    DDefDouble4_3x1(p, "Frc2CExt_0", "N", mod->Frc2CExt_0, DVA_VC);
    DDefMeaning("outside force on the wheel carrier, in Fr1");
    DDefDouble4_3x1(p, "Frc2CExt_1", "N", mod->Frc2CExt_1, DVA_VC);
    DDefMeaning("outside moment on the wheel carrier, in Fr1");
    DDefDouble4_3x1(p, "Trq2CExt_1", "Nm", mod->Trq2CExt_1, DVA_VC);
    DDefMeaning("outside force on the wheel carrier, in the carrier's frame");
    DDefDouble4_3x1(p, "Frc2CExt_2", "N", mod->Frc2CExt_2, DVA_VC);
    DDefMeaning("outside moment on the wheel carrier, in the carrier's frame");
    DDefDouble4_3x1(p, "Trq2CExt_2", "Nm", mod->Trq2CExt_2, DVA_VC);
    DDefMeaning("gyroscopic moment of the spinning wheel about the carrier's x axis");
    // No y component is declared: the wheel spins about the carrier's y axis, and a gyroscopic
    // moment is perpendicular to the spin axis.
    DDefDouble4(p, "TrqGyro_2.x", "Nm", &mod->TrqGyro_2[0], DVA_None);
    DDefMeaning("gyroscopic moment of the spinning wheel about the carrier's z axis");
    DDefDouble4(p, "TrqGyro_2.z", "Nm", &mod->TrqGyro_2[2], DVA_None);
    DDefMeaning("force of the tire on the wheel carrier, in Fr1");
    DDefDouble4_3x1(p, "Frc2C_1", "N", mod->Frc2C_1, DVA_None);
    DDefMeaning("force of the tire on the wheel carrier, in the carrier's frame");
    DDefDouble4_3x1(p, "Frc2C_2", "N", mod->Frc2C_2, DVA_None);
    DDefMeaning("moment of the tire on the wheel carrier, in Fr1");
    DDefDouble4_3x1(p, "Trq2C_1", "Nm", mod->Trq2C_1, DVA_None);
    DDefMeaning("moment of the tire on the wheel carrier, in the carrier's frame");
    DDefDouble4_3x1(p, "Trq2C_2", "Nm", mod->Trq2C_2, DVA_None);
    static const char *const motion[6] = {"tx", "ty", "tz", "rx", "ry", "rz"};
    static const char *const motionMeaning[6] = {"x travel",         "y travel",         "z travel",
                                                 "rotation about x", "rotation about y", "rotation about z"};
    // Each row covers the first six slots of its array; the remaining four are declared with the
    // force elements below. The name is motion plus suffix, so "tx" gives "tx_kin", "txv" and
    // "txv_ext". The text in what serves as a format and must hold exactly one %s.
    const struct {
        const char *suffix;
        double *group;
        int wp;
        bool rate;
        const char *what;
    } groups[5] = {
        {"_kin", mod->Kin, DVA_None, false, "wheel carrier's %s from the suspension kinematics"},
        {"_com", mod->Com, DVA_None, false, "wheel carrier's %s from the suspension compliance"},
        {"_ext", mod->Ext, DVA_VC, false, "wheel carrier's %s added from outside (user code, direct access)"},
        {"v_ext", mod->ExtV, DVA_VC, true, "rate of the wheel carrier's %s added from outside"},
        {"v", mod->KinV, DVA_None, true, "rate of the wheel carrier's %s from the kinematics"}};
    for (const auto &g : groups)
        for (int k = 0; k < 6; k++) {
            const char *unit = g.rate ? (k < 3 ? "m/s" : "rad/s") : (k < 3 ? "m" : "rad");
            char meaning[128];
            std::snprintf(meaning, sizeof meaning, g.what, motionMeaning[k]);
            DDefMeaning(meaning);
            DDefDouble4(p, (std::string(motion[k]) + g.suffix).c_str(), unit, &g.group[k], g.wp);
        }
    const struct {
        const char *fmt;
        int slot;
        tSuspFrcEl *e;
    } els[4] = {{"%sSpring%s.", SuspKin_lSpring, &mod->Spring},
                {"%sDamp%s.", SuspKin_lDamp, &mod->Damp},
                {"%sBuffer%s.", SuspKin_lBuf, &mod->Buffer},
                {"%sStabi%s.", SuspKin_lStabi, &mod->Stabi}};
    // Each pass sets the prefix anew, so an element's quantities do not land under the one before
    // it. The slot selects the element's length in the same arrays whose first six entries were
    // declared above.
    for (const auto &e : els) {
        DDefPrefix(p, e.fmt, vhclPrefix, wheelId);
        DDefMeaning("deflection of the force element, compression positive (kinematics + compliance + outside)");
        DDefDouble4(p, "l", "m", &mod->Tot[e.slot], DVA_None);
        DDefMeaning("deflection of the force element from the suspension kinematics");
        DDefDouble4(p, "l_kin", "m", &mod->Kin[e.slot], DVA_None);
        DDefMeaning("deflection of the force element from the suspension compliance");
        DDefDouble4(p, "l_com", "m", &mod->Com[e.slot], DVA_None);
        DDefMeaning("deflection of the force element added from outside");
        DDefDouble4(p, "l_ext", "m", &mod->Ext[e.slot], DVA_VC);
        DDefMeaning("deflection speed of the force element");
        DDefDouble4(p, "v", "m/s", &mod->TotV[e.slot], DVA_None);
        DDefMeaning("force of the element in all (its own and the outside force)");
        DDefDouble4(p, "Frc_tot", "N", &e.e->Frc_tot, DVA_None);
        DDefMeaning("force of the element from its characteristic");
        DDefDouble4(p, "Frc", "N", &e.e->Frc, DVA_None);
        DDefMeaning("force added to the element from outside (user code, direct access)");
        DDefDouble4(p, "Frc_ext", "N", &e.e->Frc_ext, DVA_VC);
        // The secondary spring gets no deflection entries of its own, just its force and the share
        // on q0. Its prefix may stay set, as the next pass replaces it.
        if (e.e == &mod->Spring) { // the secondary spring follows the spring
            DDefPrefix(p, "%sSecSpring%s.", vhclPrefix, wheelId);
            DDefMeaning("force of the secondary spring");
            DDefDouble4(p, "Frc_tot", "N", &mod->SecSpring.Frc_tot, DVA_None);
            DDefMeaning("share of the secondary spring's force on the wheel's compression (q0)");
            DDefDouble4(p, "Frc_tot.q0", "N", &mod->SecSpring.Frc_tot_q[0], DVA_None);
        }
    }
    // Back to the carrier's prefix; without this the axle force would be filed under the last
    // element, the stabilizer.
    DDefPrefix(p, "%sC%s.", vhclPrefix, wheelId);
    DDefMeaning("force of the rigid axle's beam on the wheel carrier");
    DDefDouble4(p, "AxleFrc", "N", &mod->AxleFrc, DVA_None);
    DDefaultDelete(p);
}

} // extern "C"
