// TireHead.cpp — the common header of the tire kind instances (size, radial stiffness, rolling
// resistance) read from the tire parameter file, the shell's hooks, and the helpers the kinds share.
#include "Tire.h"
#include "TirePriv.h"

#include "Log.h"
#include "ParamGet.h"
#include "PathUtils.h"
#include "SimCore.h"

#include <cstdio>
#include <cstring>
#include <string>

// Fills the tire header in two steps: Tire_Head_Init sets start values, then Tire_New_Head reads
// the parameter file, using the values already in the head as defaults. Reads go through
// KeyReader, which counts errors instead of stopping at the first, so later keys are still checked
// and the final count decides between 0 and -1. The hooks in this global start as null and are
// optional: each is tested before its call. The other functions serve the kinds with ident
// parsing, side checks, quantity names, value bounds and registration.
tTireShellHooks TireShellHooks;

namespace vq::tire {

namespace {
// An empty string counts as blank too, since the loop then finds nothing to object to.
bool blank(const char *s)
{
    for (; *s != '\0'; ++s)
        if (*s != ' ' && *s != '\t')
            return false;
    return true;
}
} // namespace

// The key is recorded as read even when it is refused or no notes are attached. A refusal counts
// as one error, and the callers then skip the read and return their fallback.
bool KeyReader::refuses(const char *key)
{
    read_.insert(key);
    if (notes_ == nullptr || !notes_->refuse(key))
        return false;
    ++errors_;
    return true;
}

double KeyReader::req(const char *key)
{
    if (refuses(key))
        return 0.0;
    const char *v = iGetStrOpt(inf_, key, nullptr);
    if ((v == nullptr || blank(v)) && !propertyFile_.empty()) {
        // Missing in both: most likely the property file is cut short, so it is named too.
        LogErrF(EC_Init, "%s '%s', file '%s', property file '%s'", v == nullptr ? "No entry" : "No value", key,
                infoFileName(inf_), propertyFile_.c_str());
        ++errors_;
        return 0.0;
    }
    // Must be constructed before the read, as it reports the errors logged from here on; this is
    // how a bad value gets into the count.
    const LogErrorScope read;
    const double x = iGetDbl(inf_, key); // logs "No entry", "No value", "not a number" for the wrong ones
    if (read.failed())
        ++errors_;
    return x;
}

double KeyReader::opt(const char *key, double def)
{
    if (refuses(key))
        return def;
    const LogErrorScope read;
    const double x = iGetDblOpt(inf_, key, def); // a value that is no number is refused
    if (read.failed())
        ++errors_;
    return x;
}

long KeyReader::longOpt(const char *key, long def)
{
    if (refuses(key))
        return def;
    const LogErrorScope read;
    const long x = iGetLongOpt(inf_, key, def);
    if (read.failed())
        ++errors_;
    return x;
}

// Has no error scope, because any text is accepted here; the caller has to check the content.
const char *KeyReader::str(const char *key, const char *def)
{
    if (refuses(key))
        return def;
    return iGetStrOpt(inf_, key, def);
}

// Zero passes; a value that mustn't be zero needs notZero as well.
void KeyReader::notNegative(const char *name, double v)
{
    if (v < 0) {
        LogErrF(EC_Init, "%s: '%s' must be positive", label_.c_str(), name);
        ++errors_;
    }
}

void KeyReader::notZero(const char *name, double v)
{
    if (v == 0) {
        LogErrF(EC_Init, "%s: '%s' isn't allowed to be zero", label_.c_str(), name);
        ++errors_;
    }
}

// Returns how many parts were found: "Velmotra-Tire-MF52 3" gives 2 with kind "MF52" and version
// 3, "Velmotra-Tire-MF52" gives 1 with version 0. A null or foreign ident gives 0 and an empty
// kind. The width 127 leaves room for the terminator in name.
int parseTireFileIdent(const char *ident, std::string &kind, int &version)
{
    char name[128];
    version = 0;
    kind.clear();
    int n = ident != nullptr ? std::sscanf(ident, "Velmotra-Tire-%127s %d", name, &version) : 0;
    if (n < 1)
        return 0;
    kind = name;
    if (n < 2)
        version = 0;
    return n;
}

// Side 0 is mirrored for "left" and for "right" data alike. Any other text, or null, means no
// mirroring.
bool mirrorForSide(const char *dataSide, int tireSide)
{
    if (dataSide == nullptr)
        return false;
    return (std::strcmp(dataSide, "left") == 0 && tireSide <= 0) ||
           (std::strcmp(dataSide, "right") == 0 && tireSide >= 0);
}

void warnUnknownDataSide(KeyReader &keys, const char *dataSide, const char *key)
{
    if (dataSide == nullptr || *dataSide == '\0' || std::strcmp(dataSide, "left") == 0 ||
        std::strcmp(dataSide, "right") == 0)
        return;
    // Data of no known side are mirrored on no tire, which the user is told; once a start, as every
    // tire of the car reads the file.
    std::string file = infoFileName(keys.inf());
    // The quotes inside this text close and reopen those around the file name in the message
    // format, so it reads: file 'a', property file 'b'.
    if (std::strcmp(key, "Side") != 0 && !keys.propertyFile().empty())
        file += "', property file '" + keys.propertyFile();
    // The newlines keep file, key and value apart, so different combinations don't merge into one
    // entry.
    if (firstTimeThisStart(file + '\n' + key + '\n' + dataSide))
        LogWarnF(EC_Init, "'%s' = %.64s is neither left nor right: the data are mirrored on no tire, file '%s'", key,
                 dataSide, file.c_str());
}

// Without the hook, the tens are stripped first: 12 becomes 2, "RL", and 23 becomes 3, "RR".
// Numbers outside the table, such as 18 or the -1 of a fresh head, give an empty string, never
// null.
const char *tireNoStr(int tireNo)
{
    if (TireShellHooks.TireNoStr != nullptr)
        return TireShellHooks.TireNoStr(tireNo);
    static const char *const names[] = {"FL", "FR", "RL", "RR", "RL2", "RR2", "FL2", "FR2"};
    int wheel = tireNo >= 20 ? tireNo - 20 : tireNo >= 10 ? tireNo - 10 : tireNo;
    return wheel >= 0 && wheel < 8 ? names[wheel] : "";
}

// With the built-in names, word "Tire", number 12 and twin set give "Tire.Tr.RL.Twin."; the
// trailing dot lets a quantity name be appended directly.
std::string quantPrefix(const char *word, int tireNo, int twin)
{
    std::string p = word;
    if (tireNo >= 20)
        p += ".Tr2";
    else if (tireNo >= 10)
        p += ".Tr";
    p += '.';
    p += tireNoStr(tireNo);
    if (twin)
        p += ".Twin";
    p += '.';
    return p;
}

int registerTireKind(const char *name, int version, int lowest, tTireNewFunc newFunc, tTireCalcFunc calc,
                     tTireDeleteFunc del, tTireDeclQuantsFunc declQuants, tTireParamsChangedFunc paramsChanged)
{
    // Value-initialised, so members not set below are zero. The casts only store the functions
    // under a common pointer type; each must be cast back to its own type before it is called.
    tModelDescr d{};
    d.VersionId = version;
    d.CompatVersionId = lowest;
    d.Tire.New = reinterpret_cast<tModelOp>(newFunc);
    d.Tire.Calc = reinterpret_cast<tModelOp>(calc);
    d.Tire.Delete = reinterpret_cast<tModelOp>(del);
    d.Tire.DeclQuants = reinterpret_cast<tModelOp>(declQuants);
    d.Tire.ParamsChanged = reinterpret_cast<tModelOp>(paramsChanged);
    d.Tire.OwnRoadContact = 0;
    return Model_RegisterKVT(ModelClass_Tire, name, &d);
}

// If the file isn't located, the joined path is returned as a strdup copy, so a later open can
// fail with a usable name.
char *locateTireDataFile(const char *dir, const char *name)
{
    const std::string joined = PathJoin(2, dir != nullptr ? dir : "", name);
    char *located = InfoLocateFile(joined.c_str(), 1);
    return located != nullptr ? located : strdup(joined.c_str());
}

// The order matters: valueBound tells the groups apart by index, so a new coefficient group
// belongs before "Dim" and kCoefficientGroups must grow with it.
const char *const kBoundedGroups[14] = {"Scale", "Long",     "OverTurn", "Lat",      "Roll",     "Align", "Turn",
                                        "Dim",   "OperCond", "Inertia",  "Vertical", "Structur", "Range", "Contact"};

// "Turn", index 6, gives 1e6 and "Dim", index 7, gives 1e9; 0 means the group isn't listed.
double valueBound(std::string_view group)
{
    constexpr int kCoefficientGroups = 7; // the first ones; the physical values' follow
    for (int i = 0; i < 14; i++)
        if (group == kBoundedGroups[i])
            return i < kCoefficientGroups ? 1e6 : 1e9;
    return 0;
}

const char *infoFileName(tInfos *inf)
{
    const char *name = inf != nullptr ? InfoGetFilename(inf) : nullptr;
    return name != nullptr ? name : "(unknown)";
}

} // namespace vq::tire

using vq::tire::KeyReader;

namespace {

struct RollResistName {
    const char *text;
    int kind;
    // Null means that Tire_New_Head reads no factor for this kind and leaves it at 0.
    const char *olderFactorKey;
};
const RollResistName kRollResist[] = {
    {"none", TireRollResist_None, nullptr},
    {"TrqLoad", TireRollResist_TrqLoad, "RollResist.TrqLoad"},
    {"TrqVelocity", TireRollResist_TrqVelocity, "RollResist.TrqVelocity"},
    {"TrqLoadVel", TireRollResist_TrqLoadVel, nullptr},
    {"FLoad", TireRollResist_FLoad, "RollResist.FLoad"},
    {"FVelocity", TireRollResist_FVelocity, "RollResist.FVelocity"},
};

} // namespace

extern "C" {

void Tire_Head_Init(tTireHead *head)
{
    if (head == nullptr)
        return;
    // The release has to come before the memset, which would wipe the RoadEval pointer. For the
    // same reason the head must already be zeroed or initialised when it arrives here.
    if (head->RoadEval != nullptr && TireShellHooks.ReleaseHead != nullptr)
        TireShellHooks.ReleaseHead(head);
    std::memset(head, 0, sizeof(*head));
    head->TireNo = -1;
    head->KinRollRadius = 0.3;
    head->Radial_Stiffness = 550000;
    head->Radial_Damping = 8750;
    head->FLoadMax = 6000;
    head->NomWidth = 0.2;
    head->NomRadius = 0.3;
    head->RimRadius = 0.3 - 0.11;
}

int Tire_New_Head(tTireHead *head, tInfos *inf, int tireNo, int side, int twin)
{
    if (head == nullptr || inf == nullptr)
        return -1;
    // Older key names are mapped first, because the reads below ask only for the current ones.
    iPreprocess_Entry(inf, "Radial.c", "Radial.Stiffness");
    iPreprocess_Entry(inf, "Radial.k", "Radial.Damping");
    iPreprocess_Entry(inf, "WheelCarrier", "Carrier");

    KeyReader keys(inf, "");
    head->TireNo = tireNo;
    head->Side = side;
    head->Twin = twin;
    head->KinRollRadius = keys.opt("KinRollRadius", head->KinRollRadius);
    head->Radial_Stiffness = keys.opt("Radial.Stiffness", head->Radial_Stiffness);
    head->Radial_Damping = keys.opt("Radial.Damping", head->Radial_Damping);
    head->FLoadMax = keys.opt("FLoadMax", head->FLoadMax);
    head->NomWidth = keys.opt("NomWidth", head->NomWidth);
    head->NomRadius = keys.opt("NomRadius", head->NomRadius);
    head->RollResistFactor = 0;
    double aspect = keys.opt("AspectRatio", -1);
    // With NomRadius 0.3, NomWidth 0.2 and AspectRatio 0.5 the default is 0.3 - 0.5 * 0.2 = 0.2.
    // An explicit RimRadius still wins.
    double rimDefault = aspect > 0 ? head->NomRadius - aspect * head->NomWidth : head->RimRadius;
    head->RimRadius = keys.opt("RimRadius", rimDefault);

    const char *kindText = keys.str("RollResist.Kind", "");
    head->RollResistKind = TireRollResist_None;
    const RollResistName *found = nullptr;
    for (const RollResistName &r : kRollResist)
        if (std::strcmp(kindText, r.text) == 0)
            found = &r;
    if (found != nullptr) {
        head->RollResistKind = found->kind;
        if (found->olderFactorKey != nullptr) {
            iPreprocess_Entry(inf, found->olderFactorKey, "RollResist.Factor");
            head->RollResistFactor = keys.req("RollResist.Factor");
        }
    } else if (*kindText != '\0') {
        LogErrF(EC_Init, "Unknown tire roll resist kind '%s' for key 'RollResist.Kind'", kindText);
        keys.fail();
    }

    // Runs last, so the hook sees the head filled in, though also after earlier errors.
    if (TireShellHooks.NewHead != nullptr && TireShellHooks.NewHead(head, inf) < 0)
        keys.fail();
    return keys.errors() > 0 ? -1 : 0;
}

tTireCalcNFunc Tire_CalcNOf(tTireCalcFunc calc)
{
    return calc == MagicFormula_Calc ? MagicFormula_CalcN : nullptr;
}

tTireCalcNFunc Tire_CalcNAloneOf(tTireCalcFunc calc)
{
    return calc == MagicFormula_Calc ? MagicFormula_CalcNAlone : nullptr;
}

} // extern "C"
