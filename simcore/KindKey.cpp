// KindKey.cpp — how a component names its kind: the "<prefix>.Kind" key, a separate file named by
// "<prefix>.FName", and the "FileIdent" of simulation-level and component files, each checked
// against the version range the reader accepts and reported in one fixed wording.
#include "SimCorePriv.h"

#include "KindWord.h"
#include "Log.h"
#include "ParamGet.h"
#include "PathUtils.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

namespace simcore {

namespace {

void skipSpace(const char *&p)
{
    // The cast matters: isspace is undefined for negative values, which a plain char above 127 may
    // have. The same holds for the isdigit calls below.
    while (*p != '\0' && isspace((unsigned char)*p))
        p++;
}

// A word of non-blank characters, as "%s" reads it (leading blanks skipped).
size_t scanWord(const char *&p, std::string &word)
{
    skipSpace(p);
    const char *start = p;
    while (*p != '\0' && !isspace((unsigned char)*p))
        p++;
    // The true length is returned even when the word is too long to keep. A word of 127 characters
    // is stored; one of 128 leaves word empty and returns 128, so callers must test the length and
    // not the emptiness of word.
    size_t len = (size_t)(p - start);
    word.assign(start, len <= kMaxKindName ? len : 0);
    return len;
}

// An integer as "%d" reads it; out-of-range values are clamped.
bool scanInt(const char *&p, int &value)
{
    skipSpace(p);
    // The sign and digits are read through q, and p moves past them only on success. In "Classic
    // -x" the "-" thus stays unread and later counts as text behind the kind.
    const char *q = p;
    bool negative = false;
    if (*q == '+' || *q == '-')
        negative = *q++ == '-';
    if (!isdigit((unsigned char)*q))
        return false;
    long long v = 0;
    while (isdigit((unsigned char)*q)) {
        // Accumulation stops once v exceeds 2147483648, so v stays below about 2.2e10 and cannot
        // overflow a long long however many digits follow. The remaining digits are still
        // consumed, so that they are not taken for trailing text. The limit is one above INT_MAX
        // so that "-2147483648" comes out exact.
        if (v <= (long long)INT_MAX + 1)
            v = v * 10 + (*q - '0');
        q++;
    }
    if (negative)
        v = -v;
    value = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : (int)v;
    p = q;
    return true;
}

} // namespace

// Null, empty and all-blank texts give Empty. "Classic 1.5" gives the word "Classic", version 1
// and more set, because ".5" is left over; "Classic abc" gives version 0 without haveVersion, and
// more set.
KindWord scanKindWord(const char *text)
{
    KindWord kw;
    const char *p = text != nullptr ? text : "";
    size_t len = scanWord(p, kw.word);
    if (len == 0)
        return kw;
    if (len > kMaxKindName) {
        kw.status = KindWord::TooLong;
        return kw;
    }
    kw.status = KindWord::Ok;
    kw.haveVersion = scanInt(p, kw.version);
    if (!kw.haveVersion)
        kw.version = 0;
    skipSpace(p);
    kw.more = *p != '\0';
    return kw;
}

// Every early return leaves the status at NoMatch unless it was set to TooLong, so kind and
// version count only with Ok or More. The comparison is case-sensitive, and a text that ends early
// fails at its terminating zero, before anything behind it is read.
IdentMatch matchIdent(const char *text, std::string_view fixed, bool withKind)
{
    IdentMatch m;
    const char *p = text != nullptr ? text : "";
    for (char c : fixed) {
        if (isspace((unsigned char)c)) {
            skipSpace(p);
        } else if (*p == c) {
            p++;
        } else {
            return m;
        }
    }
    if (withKind) {
        size_t len = scanWord(p, m.kind);
        if (len == 0)
            return m;
        if (len > kMaxKindName) {
            m.status = IdentMatch::TooLong;
            return m;
        }
    }
    // The version is mandatory here, unlike in scanKindWord: a kind without a number stays NoMatch
    // although m.kind is already filled.
    if (!scanInt(p, m.version))
        return m;
    skipSpace(p);
    m.status = *p == '\0' ? IdentMatch::Ok : IdentMatch::More;
    return m;
}

} // namespace simcore

namespace {

// The returned kind names live in these two buffers, so a result holds only until the next
// successful parse of the same sort. Kind keys and file identifications have one each and do not
// overwrite each other. Nothing locks them.
char kindKeyBuf[simcore::kMaxKindName + 1];
char extIdentBuf[simcore::kMaxKindName + 1];

// Reports through the error output when one is given, else into the log (class 1). With an error
// output nothing is logged, warnings neither.
struct Reporter {
    int *error;
    // Only reports; the caller must still return its own failure value. The code reaches nobody
    // when the message goes to the log.
    template <class... A> void fail(int code, const char *fmt, A... args)
    {
        if (error != nullptr)
            *error = code;
        else
            LogErrF(EC_Init, fmt, args...);
    }
    // What stands behind the kind and its version is not read: said once a start for each file
    // and text, so that the user learns the rest changes nothing.
    void ignoredRest(tInfos *inf, const char *who, const char *key, const char *text, const std::string &readAs)
    {
        const char *file = iGetFilename(inf);
        // The error output is tested first, so that a silent parse does not use up the one warning
        // of this start for a later logging parse.
        if (error != nullptr || !SimCore_FirstTimeThisStart((std::string(file) + '\n' + key + '\n' + text).c_str()))
            return;
        LogWarnF(EC_Init, "%s: '%s' holds more than %s: '%.80s', read as %s, the rest is ignored, file '%s'", who, key,
                 std::strcmp(key, "FileIdent") == 0 ? "the kind and its version" : "a kind and its version", text,
                 readAs.c_str(), file);
    }
};

const char *optionalStr(tInfos *inf, const char *key)
{
    // A null handle reads like a missing key, so the parse functions can then still use a default
    // text.
    return inf != nullptr ? iGetStrOpt(inf, key, nullptr) : nullptr;
}

// Separate component files lie in the data directory's "UserDriver", "VehicleControl" or "Misc".
const char *componentDir(const std::string &prefix)
{
    if (prefix == "DrivMan.UserDriver")
        return "UserDriver";
    if (prefix == "VehicleControl")
        return "VehicleControl";
    return "Misc";
}

bool versionInRange(Reporter &r, const char *who, int version, int lowest, int highest)
{
    // One negative bound is enough to switch the check off. Otherwise both bounds are inclusive,
    // and a kind key without a number counts as version 0: with the range 1..3 a bare "Classic" is
    // refused.
    if (lowest < 0 || highest < 0)
        return true;
    if (lowest == highest) {
        if (version == lowest)
            return true;
        r.fail(-3, "%s: Unsupported version (got %d, expected %d)", who, version, lowest);
        return false;
    }
    if (version >= lowest && version <= highest)
        return true;
    r.fail(-3, "%s: Unsupported version (got %d, expected %d..%d)", who, version, lowest, highest);
    return false;
}

const char *copyOut(char *buf, const std::string &kind)
{
    // Copies the terminating zero too. This fits only because both scanners refuse words above
    // kMaxKindName; a kind from elsewhere would need its own length check.
    memcpy(buf, kind.c_str(), kind.size() + 1);
    return buf;
}

} // namespace

extern "C" {

int SimCore_FirstTimeThisStart(const char *said)
{
    static std::mutex lock;
    static unsigned startNo = 0;
    static std::set<std::string> saidThisStart;
    const std::lock_guard<std::mutex> held(lock);
    // A changed start number empties the set, so the same text gives 1, then 0, and 1 again after
    // the next start. The lock covers this reset as well as the insertion. The text must not be
    // null.
    if (startNo != SimCore.StartNo) {
        startNo = SimCore.StartNo;
        saidThisStart.clear();
    }
    return saidThisStart.insert(said).second ? 1 : 0;
}

// Without a file name the result is inf itself; otherwise it is a new handle that is not recorded
// here, so a caller has to compare the result with inf before deleting it. Null means that both
// keys were given or the file could not be read, or that inf was null.
tInfos *SimCore_GetParamHandle(tInfos *inf, const char *prefix)
{
    std::string pre = prefix != nullptr ? prefix : "";
    std::string fnameKey = pre + ".FName", kindKey = pre + ".Kind";
    const char *fname = optionalStr(inf, fnameKey.c_str());
    if (fname == nullptr || *fname == '\0')
        return inf;
    if (iEntryExists(inf, kindKey.c_str())) {
        LogErrF(EC_Init, "%s: It's not allowed to use keys '%s' and '%s' together", pre.c_str(), kindKey.c_str(),
                fnameKey.c_str());
        return nullptr;
    }
    std::string path = PathJoin(4, SimCore.AppDir, SimCore.DataDir, componentDir(pre), fname);
    tInfos *own = InfoNew();
    if (own == nullptr || iRead2(nullptr, own, path.c_str(), pre.c_str()) < 0) {
        // The half-made handle is known only here, so it is released before the failure is
        // returned.
        if (own != nullptr)
            InfoDelete(own);
        return nullptr;
    }
    // Several modules may open one file, each on its own handle: the trace tells the file once,
    // without the keys one of them read.
    InfoTraceReads(own);
    return own;
}

const char *SimCore_ParseKindKeyNoLogErr(tInfos *inf, const char *prefix, const char *defText, int lowest, int highest,
                                         int *version, int *error)
{
    Reporter r{error};
    if (error != nullptr)
        *error = 0;
    if (prefix == nullptr)
        prefix = "";
    std::string key = std::string(prefix) + ".Kind";
    const char *text = optionalStr(inf, key.c_str());
    // An empty value counts as missing and takes the default, which then passes the same scan and
    // version check as a value from the file.
    if (text == nullptr || *text == '\0')
        text = defText;
    if (text == nullptr) {
        r.fail(-1, "%s: Missing parameter '%s'", prefix, key.c_str());
        return nullptr;
    }
    simcore::KindWord kw = simcore::scanKindWord(text);
    if (kw.status != simcore::KindWord::Ok) {
        r.fail(-2, "%s: Illegal value for key '%s'", prefix, key.c_str());
        return nullptr;
    }
    // Read as "%s %d": a word behind the version, or a version that is no whole number
    // ("Classic 1.5"), is not read.
    if (kw.more)
        r.ignoredRest(inf, prefix, key.c_str(), text, "'" + kw.word + " " + std::to_string(kw.version) + "'");
    // Stored before the range check, so a caller also learns the version that was refused with -3.
    // After -1 and -2 the output is left untouched.
    if (version != nullptr)
        *version = kw.version;
    if (!versionInRange(r, prefix, kw.version, lowest, highest))
        return nullptr;
    return copyOut(kindKeyBuf, kw.word);
}

const char *SimCore_ParseKindKey(tInfos *inf, const char *prefix, const char *defText, int lowest, int highest,
                                 int *version)
{
    // The null error output is what turns on logging, of errors as well as of the warning about
    // ignored text.
    return SimCore_ParseKindKeyNoLogErr(inf, prefix, defText, lowest, highest, version, nullptr);
}

int SimCore_ParseFileIdent(tInfos *inf, const char *name, int lowest, int highest, int *version)
{
    Reporter r{nullptr};
    // Unlike with the kind key, the version is zeroed at once and set only after all checks, so it
    // is 0 after any failure.
    if (version != nullptr)
        *version = 0;
    if (name == nullptr)
        name = "";
    const char *ident = optionalStr(inf, "FileIdent");
    if (ident == nullptr) {
        r.fail(-1, "%s: Missing FileIdent", name);
        return -1;
    }
    std::string fixed = std::string("Velmotra-") + name;
    // For the name "Foo", "Velmotra-Foo 3" gives version 3, while "Velmotra-Foo-Bar 3" fails,
    // since "-Bar" is no integer.
    simcore::IdentMatch m = simcore::matchIdent(ident, fixed, false);
    if (m.status == simcore::IdentMatch::More)
        r.ignoredRest(inf, name, "FileIdent", ident, "version " + std::to_string(m.version));
    else if (m.status != simcore::IdentMatch::Ok) {
        r.fail(-2, "%s: Unsupported file format (got '%s', expected '%s')", name, ident, (fixed + "...").c_str());
        return -1;
    }
    if (!versionInRange(r, name, m.version, lowest, highest))
        return -1;
    if (version != nullptr)
        *version = m.version;
    return 0;
}

const char *SimCore_ParseExtFileIdentNoLogErr(tInfos *inf, const char *className, int lowest, int highest, int *version,
                                              int *error)
{
    Reporter r{error};
    if (error != nullptr)
        *error = 0;
    if (version != nullptr)
        *version = 0;
    if (className == nullptr)
        className = "";
    const char *ident = optionalStr(inf, "FileIdent");
    if (ident == nullptr) {
        r.fail(-1, "%s: Missing FileIdent", className);
        return nullptr;
    }
    std::string fixed = std::string("Velmotra-") + className;
    // The added dash keeps a class from matching a longer class name: for "Tire",
    // "Velmotra-Tire-Foo 2" gives kind "Foo" and version 2, but "Velmotra-TireCPMod-Foo 2" fails.
    // The kind runs to the next blank, so it may hold dashes itself, and "Velmotra-Tire-Foo-2"
    // fails for want of a version.
    simcore::IdentMatch m = simcore::matchIdent(ident, fixed + "-", true);
    if (m.status == simcore::IdentMatch::More)
        r.ignoredRest(inf, className, "FileIdent", ident,
                      "kind '" + m.kind + "', version " + std::to_string(m.version));
    else if (m.status != simcore::IdentMatch::Ok) {
        r.fail(-2, "%s: Unsupported file format (got '%s', expected '%s')", className, ident, (fixed + "...").c_str());
        return nullptr;
    }
    if (!versionInRange(r, className, m.version, lowest, highest))
        return nullptr;
    if (version != nullptr)
        *version = m.version;
    // Reached with More as well as Ok, as text behind the version only causes a warning.
    return copyOut(extIdentBuf, m.kind);
}

const char *SimCore_ParseExtFileIdent(tInfos *inf, const char *className, int lowest, int highest, int *version)
{
    return SimCore_ParseExtFileIdentNoLogErr(inf, className, lowest, highest, version, nullptr);
}

int SimCore_KindKeyMeansExtFile(const char *key)
{
    return key == nullptr || *key == '\0' || strcmp(key, "FileIdent") == 0 ? 1 : 0;
}

const char *SimCore_GetKindInfo(tInfos *inf, int modelClass, const char *key, int lowest, int highest, int *version)
{
    // Has to come first: it also catches a null key, from which no string may be built below.
    if (SimCore_KindKeyMeansExtFile(key))
        return SimCore_ParseExtFileIdent(inf, Model_Class2Str((unsigned)modelClass), lowest, highest, version);
    // Callers pass a prefix or the kind key itself; only a trailing ".Kind" marks the latter, since a
    // prefix may hold it elsewhere ("Plugin.Kinds.0").
    std::string prefix = key;
    static const size_t kindLen = sizeof(".Kind") - 1;
    // The size test guards the subtraction, which would wrap for keys shorter than five characters
    // and make compare throw. "PTEngine.Kind" and "PTEngine" both end as the prefix "PTEngine", to
    // which the parser adds ".Kind" again.
    if (prefix.size() >= kindLen && prefix.compare(prefix.size() - kindLen, kindLen, ".Kind") == 0)
        prefix.erase(prefix.size() - kindLen);
    // No default is passed, so a missing kind key is an error here.
    return SimCore_ParseKindKey(inf, prefix.c_str(), nullptr, lowest, highest, version);
}

} // extern "C"
