// InfoSubst.cpp — values supplied from outside the parameter files: substitution values that replace
// "$name" references inside values when they are read, and key values that override whole keys for
// all handles or for handles of a category. Neither ever changes a written file.
#include "InfoPriv.h"
#include "VQMem.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>

using namespace info;

namespace {

// Longer names are cut to this length by nextRef, so two references that agree in their first 63
// characters look up the same value.
constexpr size_t kMaxName = 63;
// Once this many records exist, names from further handles are dropped until InfoClearUnresolved
// empties the list.
constexpr size_t kMaxUnresolvedFiles = 16;
constexpr size_t kMaxUnresolvedNames = 31;

inline bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
inline bool isAlnum(char c)
{
    return isAlpha(c) || (c >= '0' && c <= '9');
}

// The views point into the scanned string, so a Ref is usable only while that string is unchanged.
// start is the index of the "$" and end is one past the last character of the reference, default
// and closing parenthesis included.
struct Ref {
    size_t start, end;     // the reference in the value
    std::string_view name; // at most 63 significant characters
    bool hasDef = false;
    bool paren = false;
    std::string_view def;
};

// Finds the next reference at or after from.
bool nextRef(const char *s, size_t from, Ref &r)
{
    // Four forms are accepted: $name, $name=def, $(name) and $(name=def). A "$" that opens none of
    // them is passed over and the search goes on at the next one, so "$5 $a" yields a.
    for (const char *dollar = std::strchr(s + from, '$'); dollar; dollar = std::strchr(dollar + 1, '$')) {
        size_t i = static_cast<size_t>(dollar - s);
        // A backslash before the "$" makes it plain text. The backslash itself stays in the value,
        // since substitute copies everything outside references unchanged.
        if (i > 0 && s[i - 1] == '\\')
            continue;
        size_t j = i + 1;
        bool paren = s[j] == '(';
        if (paren)
            ++j;
        if (!isAlpha(s[j]))
            continue;
        size_t ns = j;
        while (isAlnum(s[j]))
            ++j;
        r = Ref{};
        r.start = i;
        r.paren = paren;
        // Only the name is cut; j already stands behind the whole word, so the excess characters
        // still belong to the reference and do not leak into the result.
        r.name = std::string_view(s + ns, std::min(j - ns, kMaxName));
        if (paren) {
            if (s[j] == ')') {
                r.end = j + 1;
                return true;
            }
            if (s[j] != '=')
                continue;
            size_t k = j + 1;
            // The default ends at the first ")" without a backslash before it. In "$(a=x\)y)" it
            // is "x\)y", which substitute later turns into "x)y".
            while (s[k] && !(s[k] == ')' && s[k - 1] != '\\'))
                ++k;
            if (!s[k])
                continue; // no closing ")": not a reference
            r.hasDef = true;
            r.def = std::string_view(s + j + 1, k - j - 1);
            r.end = k + 1;
            return true;
        }
        if (s[j] != '=') {
            r.end = j;
            return true;
        }
        // A default without parentheses has to show its own end: it is either words joined by dots
        // or one number. "$a=1.5mm" has the default "1.5" and leaves "mm" as text behind the
        // reference.
        size_t d = j + 1, k = d;
        r.hasDef = true;
        if (isAlpha(s[d])) {
            for (;;) {
                while (isAlnum(s[k]))
                    ++k;
                // A dot counts only when another word follows, so in "$a=left.right." the last dot
                // stays outside the default.
                if (s[k] == '.' && isAlpha(s[k + 1]))
                    ++k;
                else
                    break;
            }
        } else if (s[d] && s[d] != ' ' && s[d] != '\t') {
            // strtod skips leading blanks, which is why a blank or tab is ruled out above: "$a= 5"
            // has an empty default and keeps " 5" as text. Where strtod finds no number, e stays
            // at s + d and the default is empty too.
            char *e = nullptr;
            std::strtod(s + d, &e);
            k = static_cast<size_t>(e - s);
        }
        r.def = std::string_view(s + d, k - d);
        r.end = k;
        return true;
    }
    return false;
}

// The binary search needs the list sorted by name, which InfoSetValue maintains. The pointer leads
// into the list itself and does not survive an insertion or removal.
SubstValue *findValue(std::string_view name)
{
    auto &v = lib().values;
    auto it =
        std::lower_bound(v.begin(), v.end(), name, [](const SubstValue &a, std::string_view n) { return a.name < n; });
    return it != v.end() && it->name == name ? &*it : nullptr;
}

// Keeps one record per handle, found by the handle's address, with each name listed once. Names
// beyond the limits are dropped silently.
void recordUnresolved(tInfos *h, std::string_view name)
{
    auto &recs = lib().unresolved;
    Unresolved *rec = nullptr;
    for (auto it = recs.rbegin(); it != recs.rend(); ++it)
        if (it->h == h) {
            rec = &*it;
            break;
        }
    if (!rec) {
        if (recs.size() >= kMaxUnresolvedFiles)
            return;
        recs.emplace_back();
        rec = &recs.back();
        rec->h = h;
        rec->file = h && h->hasFileName ? h->fileName : "(in memory)";
    }
    if (rec->names.size() >= kMaxUnresolvedNames)
        return;
    if (std::find(rec->names.begin(), rec->names.end(), name) == rec->names.end())
        rec->names.emplace_back(name);
}

// Looks a reference up as a read does: counts it, or records the name as unresolved.
const SubstValue *resolveName(tInfos *h, const Ref &r)
{
    SubstValue *sv = findValue(r.name);
    // A missing name that carries a default is not recorded, because the default settles it.
    if (sv)
        ++sv->refs;
    else if (!r.hasDef)
        recordUnresolved(h, r.name);
    return sv;
}

// Builds the text from the pieces between references and their replacements. With "$a=1.5mm" the
// result is "2mm" if a is "2" and "1.5mm" if a is not set; a missing name without a default stays
// as written.
std::string substitute(tInfos *h, const char *v)
{
    std::string out;
    out.reserve(59);
    size_t pos = 0;
    Ref r;
    while (nextRef(v, pos, r)) {
        out.append(v + pos, r.start - pos);
        if (const SubstValue *sv = resolveName(h, r)) {
            out += sv->value;
        } else if (r.hasDef) {
            for (size_t i = 0; i < r.def.size(); ++i)
                if (!(r.paren && r.def[i] == '\\' && i + 1 < r.def.size() && r.def[i + 1] == ')'))
                    out += r.def[i];
        } else {
            out.append(v + r.start, r.end - r.start);
        }
        // Scanning resumes behind the reference in the original text, so a "$name" inside an
        // inserted value is not replaced in turn and values cannot recurse.
        pos = r.end;
    }
    out += v + pos;
    return out;
}

// Splits at the first colon: "a:b:c" gives category "a" and key "b:c". Without a colon the
// category is empty, which applyKeyValues takes as meant for all handles.
std::pair<std::string, std::string> splitSpec(const char *spec)
{
    const char *colon = std::strchr(spec, ':');
    if (!colon)
        return {"", spec};
    return {std::string(spec, colon - spec), colon + 1};
}

void freeChain(Line *l)
{
    while (l) {
        Line *next = l->next;
        lineFree(l);
        l = next;
    }
}

// Takes ownership of head. The list stays sorted by spec, and an existing entry keeps its place
// and only exchanges its chain.
void putKeyValue(const char *spec, Line *head)
{
    LibState &g = lib();
    auto &kv = g.keyValues;
    auto it = std::lower_bound(kv.begin(), kv.end(), std::string_view(spec),
                               [](const KeyValue &a, std::string_view s) { return a.spec < s; });
    if (it != kv.end() && it->spec == spec) {
        // Nodes of open handles may still hold the address of this chain in over. Raising kvGen
        // below makes the overGen stored beside it out of date.
        freeChain(it->line);
    } else {
        auto [cat, key] = splitSpec(spec);
        it = kv.insert(it, KeyValue{spec, cat, key, nullptr});
    }
    it->line = head;
    ++g.kvGen;
}

Line *kvLine(const char *key, uint8_t kind, const char *value)
{
    Line *l = lineNew();
    l->kind = kind;
    l->key = heapDup(key);
    l->own = kOwnKey;
    setLineText(l, value);
    return l;
}

KeyValue *findKeyValue(const char *spec)
{
    auto &kv = lib().keyValues;
    for (auto &k : kv)
        if (k.spec == spec)
            return &k;
    return nullptr;
}

} // namespace

bool info::scanHasRefs(const char *v)
{
    Ref r;
    return v && nextRef(v, 0, r);
}

// hasRefs has to be renewed together with the value, because lineValue returns the raw text
// whenever it is false.
void info::setLineText(Line *l, const char *value)
{
    setValue(l, value);
    l->hasRefs = scanHasRefs(l->value);
}

// Never returns null. Text with references is substituted anew at each read, so changed values
// take effect at once, but the result lives in l->subst and the next such read of the same line
// frees it.
const char *info::lineValue(tInfos *h, Line *l)
{
    if (!l->value)
        return "";
    if (!l->hasRefs || !lib().substMode)
        return l->value;
    std::string s = substitute(h, l->value);
    std::free(l->subst);
    l->subst = heapDup(s.c_str(), s.size());
    return l->subst;
}

// Brings the nodes of one handle in line with the current key values. General values go first and
// category values second, so "cat:k" wins over "k" in a handle of category cat.
void info::applyKeyValues(tInfos *h)
{
    LibState &g = lib();
    // Clearing first removes pointers to lines that have since been freed or replaced; nodes whose
    // key value is gone fall back to no override.
    for (Node *n : h->kvNodes)
        n->over = nullptr;
    auto apply = [&](const KeyValue &kv) {
        Node *n = insertKey(h, kv.key.data(), kv.key.size(), g.kvGen, false);
        if (!n)
            return;
        n->over = kv.line;
        n->overGen = g.kvGen;
        if (std::find(h->kvNodes.begin(), h->kvNodes.end(), n) == h->kvNodes.end())
            h->kvNodes.push_back(n);
    };
    for (const KeyValue &kv : g.keyValues)
        if (kv.category.empty())
            apply(kv);
    // binary_search requires h->categories to be sorted. If two categories of the handle set the
    // same key, the spec that sorts last wins, as it is applied last.
    for (const KeyValue &kv : g.keyValues)
        if (!kv.category.empty() && std::binary_search(h->categories.begin(), h->categories.end(), kv.category))
            apply(kv);
    h->kvGenSeen = g.kvGen;
}

void info::forgetHandleValues(tInfos *h)
{
    if (!InfoInitialized)
        return;
    // Records are matched by handle address, and a later handle may be allocated at the same one.
    for (Unresolved &u : lib().unresolved)
        if (u.h == h)
            u.h = nullptr; // the record stays for inspection, but no new handle may inherit it
}

// ---- substitution values ------------------------------------------------------------------------

extern "C" int InfoSetValue(const char *name, const char *value)
{
    if (!name)
        return -1;
    // Setting a name again also restarts its reference count. A null value is stored as empty text
    // and still counts as set, so defaults in references are not used.
    if (SubstValue *sv = findValue(name)) {
        sv->value = value ? value : "";
        sv->refs = 0;
        return 0;
    }
    auto &v = lib().values;
    auto it = std::lower_bound(v.begin(), v.end(), std::string_view(name),
                               [](const SubstValue &a, std::string_view n) { return a.name < n; });
    // Inserting at the lower bound keeps the order findValue depends on. It may move the other
    // entries, so pointers obtained earlier from InfoGetValue become invalid.
    v.insert(it, SubstValue{name, value ? value : "", 0});
    return 0;
}

extern "C" const char *InfoGetValue(const char *name)
{
    SubstValue *sv = name ? findValue(name) : nullptr;
    return sv ? sv->value.c_str() : nullptr;
}

extern "C" int InfoUnsetValue(const char *name)
{
    auto &v = lib().values;
    // The entry's position follows from its address within the vector. An unknown or null name is
    // not an error.
    if (SubstValue *sv = name ? findValue(name) : nullptr)
        v.erase(v.begin() + (sv - v.data()));
    return 0;
}

extern "C" void InfoUnsetAllValues(void)
{
    lib().values.clear();
}

extern "C" int InfoGetValueCount(void)
{
    return static_cast<int>(lib().values.size());
}

extern "C" int InfoGetValueInfo(int i, const char **name, const char **value)
{
    auto &v = lib().values;
    bool ok = i >= 0 && i < static_cast<int>(v.size());
    if (name)
        *name = ok ? v[i].name.c_str() : nullptr;
    if (value)
        *value = ok ? v[i].value.c_str() : nullptr;
    return ok ? 0 : -1;
}

extern "C" void InfoResetAllValueCounters(void)
{
    for (SubstValue &sv : lib().values)
        sv.refs = 0;
}

// Lists values whose count is still zero since they were set or the counters were last reset. Both
// substituting reads and InfoListValueNames raise the count.
extern "C" char **InfoGetUnreferencedValues(int *n)
{
    tInfoTxtBuf b;
    _info_txtbuf_init(&b, 0, nullptr);
    for (const SubstValue &sv : lib().values)
        if (sv.refs == 0)
            _info_txtbuf_append(&b, sv.name.c_str());
    if (n)
        *n = b.count;
    return _info_txtbuf_detach(&b);
}

// Looks each reference up through resolveName, so merely listing the names raises reference counts
// and may add unresolved records.
extern "C" char **InfoListValueNames(tInfos *h)
{
    std::vector<std::string> names;
    for (Line *l = h ? h->first : nullptr; l; l = l->next) {
        if (!l->hasRefs || !l->value || (l->kind != kKey && l->kind != kText))
            continue;
        Ref r;
        for (size_t pos = 0; nextRef(l->value, pos, r); pos = r.end) {
            resolveName(h, r);
            names.emplace_back(r.name);
        }
    }
    // unique removes only neighbouring duplicates, hence the sort before it.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    tInfoTxtBuf b;
    _info_txtbuf_init(&b, 0, nullptr);
    for (const std::string &s : names)
        _info_txtbuf_append(&b, s.c_str());
    return _info_txtbuf_detach(&b);
}

extern "C" void InfoSetValueSubstMode(int on)
{
    lib().substMode = on != 0;
}
extern "C" int InfoGetValueSubstMode(void)
{
    return lib().substMode ? 1 : 0;
}

extern "C" int InfoGetUnresolvedFileCount(void)
{
    return static_cast<int>(lib().unresolved.size());
}

extern "C" const char *InfoGetUnresolvedFile(int i)
{
    auto &u = lib().unresolved;
    return i >= 0 && i < static_cast<int>(u.size()) ? u[i].file.c_str() : nullptr;
}

extern "C" char **InfoGetUnresolvedNames(int i, int *n)
{
    auto &recs = lib().unresolved;
    if (i < 0 || i >= static_cast<int>(recs.size())) {
        if (n)
            *n = 0;
        return nullptr;
    }
    Unresolved &u = recs[i];
    // Sorting and removing duplicates move the strings, so the pointer view is rebuilt only
    // afterwards. The array belongs to the record and is rebuilt by the next call for the same
    // index; the count leaves out the closing null.
    std::sort(u.names.begin(), u.names.end());
    u.names.erase(std::unique(u.names.begin(), u.names.end()), u.names.end());
    u.view.clear();
    for (std::string &s : u.names)
        u.view.push_back(s.data());
    u.view.push_back(nullptr);
    if (n)
        *n = static_cast<int>(u.names.size());
    return u.view.data();
}

extern "C" void InfoClearUnresolved(void)
{
    lib().unresolved.clear();
}

// ---- key values ---------------------------------------------------------------------------------

extern "C" int InfoSetKeyValueStr(const char *spec, const char *value)
{
    if (!spec)
        return -1;
    putKeyValue(spec, kvLine(splitSpec(spec).second.c_str(), kKey, value ? value : ""));
    return 0;
}

// Builds a head line of kind kTextKey with the text lines linked behind it; null lines give a text
// key without any text. The chain is complete before putKeyValue takes it over.
extern "C" int InfoSetKeyValueTxt(const char *spec, const char *const *lines)
{
    if (!spec)
        return -1;
    Line *head = kvLine(splitSpec(spec).second.c_str(), kTextKey, "");
    Line *last = head;
    for (int i = 0; lines && lines[i]; ++i) {
        Line *t = lineNew();
        t->kind = kText;
        setLineText(t, lines[i]);
        t->prev = last;
        last->next = t;
        last = t;
    }
    putKeyValue(spec, head);
    return 0;
}

extern "C" int InfoSetKeyValueTxtV(const char *spec, const char *line, ...)
{
    va_list ap;
    va_start(ap, line);
    std::vector<const char *> v = collectArgs(line, ap);
    va_end(ap);
    // InfoSetKeyValueTxt stops at a null entry, so the collected vector has to end with one.
    return InfoSetKeyValueTxt(spec, v.data());
}

extern "C" const char *InfoGetKeyValueStr(const char *spec)
{
    KeyValue *kv = spec ? findKeyValue(spec) : nullptr;
    return kv && kv->line->kind == kKey ? kv->line->value : nullptr;
}

namespace {
// Only the array is new; its strings remain those of the stored lines and become invalid when the
// key value is replaced or unset. The head is skipped because it carries the key, not text.
char **kvLines(const Line *head)
{
    int n = 0;
    for (const Line *l = head->next; l; l = l->next)
        ++n;
    auto **out = static_cast<char **>(VQ_Malloc((n + 1) * sizeof(char *)));
    n = 0;
    for (const Line *l = head->next; l; l = l->next)
        out[n++] = l->value;
    out[n] = nullptr;
    return out;
}
} // namespace

extern "C" char **InfoGetKeyValueTxt(const char *spec)
{
    KeyValue *kv = spec ? findKeyValue(spec) : nullptr;
    return kv && kv->line->kind == kTextKey ? kvLines(kv->line) : nullptr;
}

extern "C" int InfoUnsetKeyValue(const char *spec)
{
    LibState &g = lib();
    auto &kv = g.keyValues;
    for (auto it = kv.begin(); it != kv.end(); ++it)
        if (spec && it->spec == spec) {
            freeChain(it->line);
            kv.erase(it);
            ++g.kvGen;
            // The loop must stop here, since erase has invalidated the iterator.
            break;
        }
    return 0;
}

extern "C" void InfoUnsetAllKeyValues(void)
{
    LibState &g = lib();
    for (KeyValue &kv : g.keyValues)
        freeChain(kv.line);
    g.keyValues.clear();
    ++g.kvGen;
}

extern "C" int InfoGetKeyValueCount(void)
{
    return static_cast<int>(lib().keyValues.size());
}

// Fills whichever outputs are given. A text key puts a new array in lines and null in value;
// without a lines pointer, as in InfoGetKeyValueInfo, value receives a fixed placeholder instead.
extern "C" int InfoGetKeyValueInfo2(int i, const char **spec, const char **value, char ***lines)
{
    auto &kv = lib().keyValues;
    if (i < 0 || i >= static_cast<int>(kv.size())) {
        if (spec)
            *spec = nullptr;
        if (value)
            *value = nullptr;
        if (lines)
            *lines = nullptr;
        return -1;
    }
    const Line *head = kv[i].line;
    if (spec)
        *spec = kv[i].spec.c_str();
    if (head->kind == kKey) {
        if (value)
            *value = head->value;
        if (lines)
            *lines = nullptr;
    } else if (lines) {
        *lines = kvLines(head);
        if (value)
            *value = nullptr;
    } else if (value) {
        *value = "!<KeyValue of type Txt>";
    }
    return 0;
}

extern "C" int InfoGetKeyValueInfo(int i, const char **spec, const char **value)
{
    return InfoGetKeyValueInfo2(i, spec, value, nullptr);
}
