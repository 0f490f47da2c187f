// Susp_New.cpp — an axle's kinematics and compliance model lists read from the vehicle data set, a
// separate KnC file in the project's "Chassis" directory or a legacy mapping file; the kind
// instances of both wheels created through the kind contract; and the check that the axle then
// has compression (and, where steered, steering) kinematics.
#include "SuspPriv.h"

#include "InfoParam.h"
#include "InfoUtils.h"
#include "Log.h"
#include "ParamGet.h"
#include "PathUtils.h"
#include "SimCore.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace vq::susp;

namespace {

// More models than this in one list is a broken data set, not a suspension.
constexpr long kMaxModels = 64;
constexpr double kMinDerivative = 1e-8;

int paramFileId(int suspNo)
{
    static const int car[4] = {InfoParam_SuspF, InfoParam_SuspR, InfoParam_SuspR2, InfoParam_SuspF2};
    static const int trailer[3] = {InfoParam_TrSuspF, InfoParam_TrSuspR, InfoParam_TrSuspM};
    static const int trailer2[3] = {InfoParam_Tr2SuspF, InfoParam_Tr2SuspR, InfoParam_Tr2SuspM};
    if (suspNo >= 0 && suspNo < 8)
        return car[suspNo / 2];
    if (suspNo >= 10 && suspNo < 16)
        return trailer[(suspNo - 10) / 2];
    if (suspNo >= 20 && suspNo < 26)
        return trailer2[(suspNo - 20) / 2];
    return -1;
}

// "Velmotra-SuspKnC-<kind> <version>": the kind word and the version as "<kind> <version>".
bool parseKnCFileIdent(const char *ident, std::string &kindText)
{
    static const char head[] = "Velmotra-SuspKnC-";
    if (ident == nullptr || strncmp(ident, head, sizeof head - 1) != 0)
        return false;
    const char *p = ident + sizeof head - 1, *w = p;
    while (*p != '\0' && !isspace((unsigned char)*p))
        p++;
    if (p == w)
        return false;
    char *end = nullptr;
    const long version = strtol(p, &end, 10);
    if (end == p)
        return false;
    kindText = std::string(w, (size_t)(p - w)) + " " + std::to_string(version);
    return true;
}

bool has(tInfos *h, const std::string &key)
{
    return iEntryExists(h, key.c_str()) != 0;
}

// A KnC file named by the axle (by a key of namingInf, the vehicle data set or a separate KnC file): 0
// read as a legacy mapping file, 1 a parameter file of a valid KnC
// FileIdent, -1 an error; a file unreadable as a whole gives 0 with unreadable set.
int trySeparateFile(tInfos *inf, tInfos *namingInf, tSuspAxle *axle, const char *fname, const char *key,
                    const char *msg, bool &unreadable)
{
    unreadable = false;
    const char *naming = iGetFilename(namingInf);
    const std::string path = chassisPath(fname, msg, key, naming);
    if (path.empty())
        return -1;
    // A file that is not there (or whose name no file system takes) is the key's of the vehicle.
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        const int err = errno;
        if (err == ENOENT)
            LogErrF(EC_Init, "KnC: File does not exist %s (key '%s', file '%s')", shownName(path).c_str(), key, naming);
        else
            LogErrF(EC_Init, "KnC: Can't read file %s: %s (key '%s', file '%s')", shownName(path).c_str(),
                    strerror(err), key, naming);
        return -1;
    }
    tInfos *part = InfoNew();
    const bool identified = InfoReadPart(part, path.c_str(), 1024) >= 0 && iEntryExists(part, "FileIdent");
    InfoDelete(part);
    if (!identified)
        return Car_SuspMod_KnC_New_SuspMapping_ASCII(inf, axle, fname) >= 0 ? 0 : -1;
    tInfos *whole = InfoNew();
    if (iRead2(nullptr, whole, path.c_str(), msg) < 0) {
        InfoDelete(whole);
        unreadable = true;
        return 0;
    }
    const char *ident = iGetStrOpt(whole, "FileIdent", "<missing entry>");
    std::string kindText;
    const bool ok = parseKnCFileIdent(ident, kindText);
    if (!ok)
        LogErrF(EC_Init, "%s: Wrong KnC FileIdent '%s', file '%s'", msg, ident, path.c_str());
    InfoDelete(whole);
    return ok ? 1 : -1;
}

class ListReader {
public:
    ListReader(tInfos *inf, tSuspAxle *axle, const char *pre)
        : inf_(inf), axle_(axle), pre_(pre), msg_(std::string(PreSuspKnC) + " " + pre)
    {
    }

    int run()
    {
        if (readList(true) < 0 || readList(false) < 0)
            return -1;
        return failed_ || errors_.failed() ? -1 : 0;
    }

private:
    int readList(bool isKin)
    {
        // Once a model names a separate file, the list is read again from that file; a file never
        // names another, so this happens at most once.
        for (;;) {
            const int rc = readListFrom(isKin, fromFile_ ? axle_->KnCFile : inf_);
            if (rc < 0 || !restart_)
                return rc;
            restart_ = false;
        }
    }

    int readListFrom(bool isKin, tInfos *h)
    {
        const char *word = isKin ? "Kin" : "Com";
        const char *name = isKin ? "kinematics" : "compliance";
        const std::string base = pre_ + "." + word;
        const std::string common = std::string("Susp.") + word;
        std::string countKey = base + ".N";
        long n = iGetLongOpt(h, countKey.c_str(), -1);
        if (n < 0) {
            countKey = common + ".N";
            n = iGetLongOpt(h, countKey.c_str(), -1);
        }
        if (isKin && n == 0) {
            LogErrF(EC_Init, "%s: No %s selected (key '%s' = 0, file '%s')", msg_.c_str(), name, countKey.c_str(),
                    iGetFilename(h));
            return -1;
        }
        if (isKin && n > 1 && (SimCore.SimParam == nullptr || iGetIntOpt(SimCore.SimParam, "MultipKin", 0) == 0)) {
            LogErrF(EC_Init, "%s: No multiple kinematic models supported. Please contact Velmotra Service Team.",
                    msg_.c_str());
            return -1;
        }
        if (n > kMaxModels) {
            LogErrF(EC_Init, "%s: Too many %s models (%ld, at most %ld), key '%s'", msg_.c_str(), name, n, kMaxModels,
                    countKey.c_str());
            return -1;
        }
        if (n < 0)
            n = 1;
        for (int i = 0; i < n; i++) {
            const std::string num = "." + std::to_string(i);
            const std::string Fi = base + num + ".FName", Ki = base + num + ".Kind", Gi = common + num + ".Kind";
            const std::string F = base + ".FName", K = base + ".Kind", G = common + ".Kind";
            std::string fnameKey = has(h, Fi) ? Fi : (n == 1 && has(h, F)) ? F : std::string();
            if (!fnameKey.empty()) {
                const char *fname = iGetStrOpt(h, fnameKey.c_str(), "");
                if (n == 1) {
                    bool unreadable = false;
                    const int r = trySeparateFile(inf_, h, axle_, fname, fnameKey.c_str(), msg_.c_str(), unreadable);
                    if (r < 0)
                        return -1;
                    if (r == 0) {
                        failed_ = failed_ || unreadable;
                        continue;
                    }
                }
                // A separate file read anew from a separate file would restart this list for ever; a
                // legacy mapping file it names is read above.
                if (fromFile_) {
                    LogErrF(EC_Init,
                            "%s: Key '%s' of a separate KnC file names the KnC file %s, which would read this list "
                            "anew for ever: a separate KnC file may name a legacy mapping file only, file '%s'",
                            msg_.c_str(), fnameKey.c_str(), shownName(fname).c_str(), iGetFilename(h));
                    return -1;
                }
                if (openSeparateFile(fname, fnameKey, h) < 0)
                    return -1;
                restart_ = true;
                return 0;
            }
            std::string kindKey;
            for (const std::string *k : {&Ki, &Gi, n == 1 ? &K : nullptr, n == 1 ? &G : nullptr})
                if (k != nullptr && kindKey.empty() && iGetStrOpt(h, k->c_str(), nullptr) != nullptr)
                    kindKey = *k;
            std::string kindText;
            const char *ident = nullptr;
            if (!kindKey.empty()) {
                kindText = iGetStrOpt(h, kindKey.c_str(), "");
            } else if (n == 1 && fromFile_) {
                if (!isKin) // a separate KnC file without compliance keys has no compliance model
                    return 0;
                ident = iGetStrOpt(h, "FileIdent", nullptr);
                if (ident != nullptr) {
                    if (!parseKnCFileIdent(ident, kindText))
                        kindText = ident;
                    kindKey = G;
                }
            }
            if (kindKey.empty()) {
                LogErrF(EC_Init, "%s: No %s selected, model number %d (neither key '%s' nor '%s', file '%s')",
                        msg_.c_str(), name, i, Ki.c_str(), Fi.c_str(), iGetFilename(h));
                failed_ = true;
                continue;
            }
            const size_t b = kindText.find_first_not_of(" \t");
            if (b == std::string::npos)
                continue;
            const std::string kind = kindText.substr(b, kindText.find_first_of(" \t", b) - b);
            const tModelDescr *d = isKin ? Model_Lookup(ModelClass_SuspKnC_Kin, kind.c_str()) : nullptr;
            const bool multibody = isKin && d == nullptr;
            if (multibody)
                d = Model_Lookup(ModelClass_SuspKnC, kind.c_str());
            if (!isKin)
                d = Model_Lookup(ModelClass_SuspKnC_Com, kind.c_str());
            if (d == nullptr) {
                LogErrF(EC_Init, "%s: Unknown %s kind '%s', model number %d (key '%s', file '%s')", msg_.c_str(), name,
                        kind.c_str(), i, ident != nullptr ? "FileIdent" : kindKey.c_str(), iGetFilename(h));
                return -1;
            }
            if (createEntry(d, isKin, i, h, kindKey) < 0)
                return -1;
        }
        return 0;
    }

    int openSeparateFile(const char *fname, const std::string &key, tInfos *naming)
    {
        fromFile_ = true;
        if (axle_->KnCFile != nullptr)
            return 0;
        const std::string path = chassisPath(fname, msg_, key.c_str(), iGetFilename(naming));
        if (path.empty())
            return -1;
        axle_->KnCFile = InfoNew();
        axle_->KnCFileBound = 0;
        if (iRead2(nullptr, axle_->KnCFile, path.c_str(), msg_.c_str()) != 0)
            return -1;
        InfoTraceReads(axle_->KnCFile);
        return 0;
    }

    // Creates the instances of one model for both wheels and appends the entry (also when a side
    // failed, so that the axle's deletion frees what was made). A kind's New answers for itself:
    // none means failure, unless the kind's "ValidSide" excludes that wheel.
    int createEntry(const tModelDescr *d, bool isKin, int i, tInfos *h, const std::string &kindKey)
    {
        tSuspKnCEntry entry{};
        size_t cut = kindKey.rfind(".Kind");
        if (cut == std::string::npos)
            cut = kindKey.rfind(".FName");
        const std::string prefix = cut == std::string::npos ? std::string() : kindKey.substr(0, cut + 1);
        const bool fromFile = fromFile_ && h == axle_->KnCFile;
        const int fileId = paramFileId(axle_->ModLeft.SuspNo);
        int rc = 0;
        for (int side = 0; side < 2; side++) {
            tSuspMod *mod = side == 0 ? &axle_->ModLeft : &axle_->ModRight;
            tSuspMod *opp = side == 0 ? &axle_->ModRight : &axle_->ModLeft;
            tSuspKnC_CfgIF &cfg = mod->CfgIF;
            tModelOp *ops = side == 0 ? entry.OpsLeft : entry.OpsRight;
            void *&mdl = side == 0 ? entry.MdlLeft : entry.MdlRight;
            const bool firstKinLeft = isKin && i == 0 && side == 0;
            if (firstKinLeft && fileId >= 0)
                InfoParam_Bind(fileId, h);
            ops[SuspKnCSlot_New] = d->Std.New;
            bool created = true;
            if (ops[SuspKnCSlot_New] != nullptr) {
                cfg.WheelBdyOpp = opp->CfgIF.WheelBdy;
                cfg.TwinWheelBdyOpp = opp->CfgIF.TwinWheelBdy;
                cfg.WCBdyOpp = opp->CfgIF.WCBdy;
                cfg.TirePrmOpp = opp->CfgIF.TirePrm;
                cfg.DoubleSided = 0; // an earlier double-sided model must not make this one so
                mdl = reinterpret_cast<tSuspKnCNewFunc>(ops[SuspKnCSlot_New])(h, &cfg, kindKey.c_str(), prefix.c_str());
                created = mdl != nullptr;
                if (!created && !sideExcluded(h, mod->SuspNo, prefix)) {
                    if (fromFile && firstKinLeft)
                        markFileForBinding(fileId);
                    rc = -1;
                    break;
                }
                if (created && firstKinLeft && fileId >= 0)
                    InfoParam_GetModelDescr(fileId, const_cast<tModelDescr *>(d), mdl);
            }
            if (created) {
                applyAnswers(mod, cfg, isKin);
                entry.DoubleSided = cfg.DoubleSided;
            }
            ops[SuspKnCSlot_Calc] = d->Std.Calc;
            ops[SuspKnCSlot_Delete] = d->Std.Delete;
            ops[SuspKnCSlot_DeclQuants] = d->Std.DeclQuants;
            ops[SuspKnCSlot_CreateAnimMsg] = d->Std.CreateAnimMsg;
            if (mdl != nullptr && ops[SuspKnCSlot_DeclQuants] != nullptr)
                reinterpret_cast<tSuspKnCDeclQuantsFunc>(ops[SuspKnCSlot_DeclQuants])(mdl);
            if (fromFile && firstKinLeft)
                markFileForBinding(fileId);
            // An error logged meanwhile (a required key a kind read, say) fails the axle here, also
            // when the kind still made its instance: no later model is built on it.
            if (errors_.failed()) {
                rc = -1;
                break;
            }
            if (side == 0 && entry.DoubleSided) {
                // The right wheel takes the answers, and later models of its side start from them.
                applyAnswers(opp, cfg, isKin);
                opp->CfgIF.JointType = cfg.JointType;
                opp->CfgIF.FrcFrame = cfg.FrcFrame;
                opp->CfgIF.qComp_max = cfg.qComp_max;
                opp->CfgIF.qSteer_max = cfg.qSteer_max;
                break;
            }
        }
        if (rc == 0 || entry.MdlLeft != nullptr || entry.MdlRight != nullptr)
            Susp_KnC_Add(axle_, &entry, isKin);
        return rc;
    }

    static bool sideExcluded(tInfos *h, int suspNo, const std::string &prefix)
    {
        tSuspKnC_Prep prep;
        return Susp_KnC_PrepNew(h, &prep, suspNo, prefix.c_str()) == 1;
    }

    static void applyAnswers(tSuspMod *mod, const tSuspKnC_CfgIF &cfg, bool isKin)
    {
        if (isKin) {
            mod->JointType = cfg.JointType;
            mod->Flags |= SuspFlag_q0;
            if (cfg.Use_qCompOpp)
                mod->Flags |= SuspFlag_q1;
            if (cfg.Use_qSteer)
                mod->Flags |= SuspFlag_q2;
        }
        mod->FrcFrame = cfg.FrcFrame;
    }

    void markFileForBinding(int fileId)
    {
        if (fileId < 0)
            return;
        InfoParam_MarkForDeletion(fileId);
        axle_->KnCFileBound = 1;
    }

    const LogErrorScope errors_; // what this thread logged since the lists began to be read
    tInfos *inf_;
    tSuspAxle *axle_;
    std::string pre_;
    std::string msg_;
    bool fromFile_ = false;
    bool restart_ = false;
    bool failed_ = false;
};

// The wheel's unsprung body (the carrier with the wheel and what the tire data set adds) moves with
// the wheel's compression: without a mass the car's equations hold no motion for it, and the wheel
// leaves the road in its first steps. A multibody axle's own bodies do not stand in for it there.
bool unsprungMassOk(tInfos *inf, const tSuspMod &mod)
{
    if (mod.WCBdy.mass > 0)
        return true;
    const std::string id = SuspMod_StrId_lc(mod.SuspNo);
    const std::string wheel = "Wheel." + id + ".mass", carrier = "WheelCarrier." + id + ".mass";
    auto written = [&](const std::string &key) {
        const char *v = InfoPeekStr(inf, key.c_str());
        return std::string(v != nullptr ? v : "0");
    };
    LogErrF(EC_Init,
            "%s: the wheel has no unsprung mass, which the car's equations need for the wheel's compression: "
            "'%s' = %.32s, '%s' = %.32s, file '%s'",
            wheelMsg(mod.SuspNo).c_str(), wheel.c_str(), written(wheel).c_str(), carrier.c_str(),
            written(carrier).c_str(), iGetFilename(inf));
    return false;
}

} // namespace

extern "C" {

int Susp_KnC_NewPre(tInfos *inf, tSuspAxle *axle, const char *pre)
{
    return ListReader(inf, axle, pre != nullptr ? pre : "").run();
}

int Try_SuspKnC_ASCIIFile(tInfos *inf, tSuspAxle *axle, const char *fname, const char *msg)
{
    bool unreadable = false;
    return trySeparateFile(inf, inf, axle, fname != nullptr ? fname : "", "FName", msg != nullptr ? msg : "",
                           unreadable);
}

int Susp_KnC_New(tInfos *inf, tSuspAxle *axle)
{
    if (Susp_KnC_NewPre(inf, axle, SuspMod_SuspPre(axle->ModLeft.SuspNo)) < 0)
        return -1;
    const bool left = unsprungMassOk(inf, axle->ModLeft);
    if (!unsprungMassOk(inf, axle->ModRight) || !left)
        return -1;
    if (Susp_KnC_Calc(axle, 0) < 0)
        return -1;
    for (tSuspMod *mod : {&axle->ModLeft, &axle->ModRight}) {
        const std::string msg2 = wheelMsg(mod->SuspNo);
        const double dtz = mod->dqComp[SuspKin_tz];
        if (std::fabs(dtz) < kMinDerivative) {
            LogErrF(EC_Init, "%s: No compression kinematics defined, dtz/dq0=%g < %g", msg2.c_str(), dtz,
                    kMinDerivative);
            return -1;
        }
        const double drz = mod->dqSteer[SuspKin_rz];
        if ((mod->Flags & SuspFlag_q2) && std::fabs(drz) < kMinDerivative) {
            LogErrF(EC_Init, "%s: No steering kinematics defined,drz/dq2=%g < %g", msg2.c_str(), drz, kMinDerivative);
            return -1;
        }
    }
    return 0;
}

} // extern "C"
