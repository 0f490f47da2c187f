// TirePropFile.cpp — reader of tire property files in the Adams format (file type tir): bracketed
// sections, parenthesised subsections, key = value lines and tables headed by a name in braces
// become keys of a parameter handle ("Vertical.FNOMIN"), so the Magic Formula kinds read the same
// keys whether the coefficients stand in the tire parameter file or in a property file. Keys the
// handle already holds keep their values; the others remember the file and section they came from.
// A line that is no value as written becomes a note on its key: refused by the kind that reads the
// key, a warning where nobody does (real files carry such lines).
#include "Tire.h"
#include "TirePriv.h"

#include "Log.h"
#include "ParamGet.h"
#include "PathUtils.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char *kLabel = "MagicFormula";
constexpr int kSectionCap = 65, kNameCap = 257, kValueMax = 127;

struct SectionPrefix {
    const char *section, *prefix;
};
const SectionPrefix kSections[] = {
    {"MDI_HEADER", "MDI_Header"},
    {"UNITS", "Units"},
    {"MODEL", "Model"},
    {"DIMENSION", "Dim"},
    {"OPERATING_CONDITIONS", "OperCond"},
    {"INERTIA", "Inertia"},
    {"SHAPE", "Shape"},
    {"VERTICAL", "Vertical"},
    {"STRUCTURAL", "Structur"},
    {"LONG_SLIP_RANGE", "Range"},
    {"SLIP_ANGLE_RANGE", "Range"},
    {"INCLINATION_ANGLE_RANGE", "Range"},
    {"VERTICAL_FORCE_RANGE", "Range"},
    {"INFLATION_PRESSURE_RANGE", "Range"},
    {"SCALING_COEFFICIENTS", "Scale"},
    {"LONGITUDINAL_COEFFICIENTS", "Long"},
    {"OVERTURNING_COEFFICIENTS", "OverTurn"},
    {"LATERAL_COEFFICIENTS", "Lat"},
    {"ROLLING_COEFFICIENTS", "Roll"},
    {"ALIGNING_COEFFICIENTS", "Align"},
    {"TURNSLIP_COEFFICIENTS", "Turn"},
    {"CONTACT_COEFFICIENTS", "Contact"},
};

const char *sectionPrefix(const char *section)
{
    for (const SectionPrefix &s : kSections)
        if (std::strcmp(section, s.section) == 0)
            return s.prefix;
    return section;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}
bool isSpaceOrEnd(char c)
{
    return isBlank(c) || c == '\r' || c == '\n';
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isSpaceOrEnd(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpaceOrEnd(s.back()))
        s.remove_suffix(1);
    return s;
}

bool startsWith(std::string_view s, std::string_view p)
{
    return s.substr(0, p.size()) == p;
}

// A line that continues an open table: quoted texts, numbers and nil entries.
bool isTableLine(std::string_view s)
{
    const char c = s.front();
    return c == '"' || c == '\'' || c == '.' || c == '+' || c == '-' || (c >= '0' && c <= '9') ||
           startsWith(s, "nil ") || startsWith(s, "NIL ") || startsWith(s, "nil\t") || startsWith(s, "NIL\t");
}

bool isNumberChar(char c)
{
    return std::strchr("+-.eE0123456789", c) != nullptr && c != '\0';
}

bool isControl(char c)
{
    return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f;
}

// A text for a message: control characters shown as \xNN, cut to a length a line can hold.
std::string shown(std::string_view s)
{
    std::string out;
    for (char c : s.substr(0, 40)) {
        if (isControl(c)) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
            out += hex;
        } else {
            out += c;
        }
    }
    return s.size() > 40 ? out + "..." : out;
}

// The largest magnitude a value of the section may have (its keys' group); 0 for a section of
// texts or of no fixed meaning.
double magnitudeBound(const char *section)
{
    const char *prefix = sectionPrefix(section);
    return prefix == section ? 0 : vq::tire::valueBound(prefix);
}

// The value after "=": a quoted text up to its closing quote, else the leading run of number
// characters (an unquoted word: an empty value). A "$" or "!" comment or a unit word (after a
// blank) may follow. What is no value as written (another value behind, a control character, a
// number run into other text, a word or a number beyond a tire's where the section holds numbers,
// bound not 0) is told in why; the value is still the one the run or the quotes give. open: the
// closing quote is missing, and with it where the text ends.
struct Value {
    std::string text, why;
    bool open = false;
};

Value parseValue(std::string_view rest, double bound)
{
    Value v;
    while (!rest.empty() && isBlank(rest.front()))
        rest.remove_prefix(1);
    // the value as a message shows it: without its comment
    const std::string_view told = trim(rest.substr(0, rest.find_first_of("$!")));
    auto commentOrEnd = [](std::string_view t) { return t.empty() || t.front() == '$' || t.front() == '!'; };
    auto skipBlanks = [](std::string_view t) {
        while (!t.empty() && isBlank(t.front()))
            t.remove_prefix(1);
        return t;
    };
    if (!rest.empty() && (rest.front() == '\'' || rest.front() == '"')) {
        const char quote = rest.front();
        rest.remove_prefix(1);
        const size_t close = rest.find(quote);
        if (close == std::string_view::npos) {
            v.open = true;
            v.why = std::string("no closing quote (") + quote + ") in " + quote + shown(rest);
            return v;
        }
        v.text = rest.substr(0, std::min(close, size_t(kValueMax)));
        for (char c : rest.substr(0, close))
            if (isControl(c)) {
                v.why = std::string("a control character in the text ") + quote + shown(rest.substr(0, close)) + quote;
                return v;
            }
        if (!commentOrEnd(skipBlanks(rest.substr(close + 1))))
            v.why = "more than one value: " + shown(told);
        return v;
    }
    const size_t runEnd = std::min(rest.size(), rest.find_first_not_of("+-.eE0123456789"));
    const std::string run(rest.substr(0, runEnd));
    std::string_view tail = rest.substr(runEnd);
    v.text = run.substr(0, size_t(kValueMax));
    if (run.empty()) {
        if (!tail.empty() && isControl(tail.front()))
            v.why = "a control character stands in the value '" + shown(told) + "'";
        else if (commentOrEnd(tail))
            ; // no value at all
        else if (bound > 0)
            v.why = "'" + shown(told) + "' is not a number";
        else
            v.why = "'" + shown(told) + "' stands without quotes, so it is read as an empty value";
        return v;
    }
    char *end = nullptr;
    const double x = std::strtod(run.c_str(), &end);
    if (end != run.c_str() + run.size()) {
        v.why = "'" + shown(told) + "' is not a number";
        return v;
    }
    if (!tail.empty() && !isBlank(tail.front()) && !commentOrEnd(tail)) {
        v.why = isControl(tail.front()) ? "a control character cuts the number '" + shown(told) + "'"
                                        : "'" + shown(told) + "' is not a number";
        return v;
    }
    tail = skipBlanks(tail);
    if (!tail.empty() && (isNumberChar(tail.front()) || isControl(tail.front()))) {
        v.why = isControl(tail.front()) ? "a control character stands behind the number '" + shown(told) + "'"
                                        : "more than one value: '" + shown(told) + "'";
        return v;
    }
    if (!std::isfinite(x)) {
        v.why = "'" + shown(run) + "' is not a finite number";
    } else if (bound > 0 && !(std::fabs(x) < bound)) {
        char text[96];
        std::snprintf(text, sizeof text, "%s is beyond what a tire has (a magnitude below %g)", shown(run).c_str(),
                      bound);
        v.why = text;
    }
    return v;
}

// Two values of one key say the same: the same number, or the same text.
bool sameValue(const std::string &a, const std::string &b)
{
    if (a == b)
        return true;
    char *endA = nullptr, *endB = nullptr;
    const double x = std::strtod(a.c_str(), &endA), y = std::strtod(b.c_str(), &endB);
    return !a.empty() && !b.empty() && *endA == '\0' && *endB == '\0' && x == y;
}

// Owned line array in the null-terminated form the parameter functions take.
struct LineArray {
    std::vector<std::string> lines;
    std::vector<char *> ptrs() const
    {
        std::vector<char *> p;
        for (const std::string &l : lines)
            p.push_back(const_cast<char *>(l.c_str()));
        p.push_back(nullptr);
        return p;
    }
};

struct FreeDeleter {
    void operator()(char *p) const { std::free(p); }
};

// One line without its newline (NUL bytes kept); false at the end of the file. getline reads a
// buffer at a time where character by character reading took most of a tire's start.
bool readLine(FILE *fp, std::string &line, std::unique_ptr<char, FreeDeleter> &buf, size_t &cap)
{
    char *p = buf.release();
    const ssize_t n = getline(&p, &cap, fp);
    buf.reset(p);
    if (n <= 0) {
        line.clear();
        return false;
    }
    line.assign(p, size_t(n) - (p[n - 1] == '\n' ? 1 : 0));
    return true;
}

} // namespace

extern "C" {

void extract_name(char *out, int capacity, const char *text, int terminator)
{
    if (out == nullptr || capacity <= 0)
        return;
    out[0] = '\0';
    if (text == nullptr)
        return;
    std::string name;
    const char *p = text;
    auto endsWord = [terminator](char c) {
        return c == '\0' || isBlank(c) || c == '<' || c == '>' || c == '$' || c == terminator;
    };
    for (;;) {
        while (isBlank(*p))
            ++p;
        if (*p == '\0' || *p == '$' || *p == terminator)
            break;
        if (*p == '<') { // units in angle brackets are no part of a name
            const char *close = std::strchr(p, '>');
            p = close != nullptr ? close + 1 : p + std::strlen(p);
            continue;
        }
        if (*p == '>') {
            ++p;
            continue;
        }
        const char *start = p;
        while (!endsWord(*p))
            ++p;
        if (!name.empty())
            name += ',';
        name.append(start, size_t(p - start));
        if (terminator != '}')
            break;
    }
    std::strncpy(out, name.c_str(), size_t(capacity) - 1);
    out[capacity - 1] = '\0';
}

char *make_key(const char *section, const char *subsection, const char *name)
{
    std::string key;
    auto add = [&key](const char *part) {
        if (part == nullptr || *part == '\0')
            return;
        if (!key.empty())
            key += '.';
        key += part;
    };
    add(section != nullptr && *section != '\0' ? sectionPrefix(section) : nullptr);
    add(subsection);
    add(name);
    return strdup(key.c_str());
}

} // extern "C"

namespace {

// The key set, or none when the handle held it already.
std::string storeText(tInfos *inf, const char *section, const char *subsection, const char *name, char **lines)
{
    std::unique_ptr<char, FreeDeleter> key(make_key(section, subsection, name));
    if (!key || lines == nullptr)
        return {};
    if (std::strcmp(key.get(), "MDI_Header.COMMENTS.comment_string") != 0)
        return iSetTxtOpt(inf, key.get(), lines) == 0 ? key.get() : std::string();
    LineArray unquoted;
    for (char **l = lines; *l != nullptr; ++l) {
        std::string_view s = *l;
        if (s.size() >= 2 && s.front() == '\'' && s.back() == '\'')
            s = s.substr(1, s.size() - 2);
        unquoted.lines.emplace_back(s);
    }
    std::vector<char *> p = unquoted.ptrs();
    return iSetTxtOpt(inf, "Description", p.data()) == 0 ? "Description" : std::string();
}

} // namespace

namespace vq::tire {

void PropFileNotes::add(const std::string &key, int line, std::string text, bool overridden, bool twice)
{
    if (!key.empty() && !byKey_.emplace(key, notes_.size()).second)
        return; // the first fault of a line of the key is the one to mend first
    notes_.push_back(Note{key, std::move(text), line, overridden, false, twice, false});
}

bool PropFileNotes::refuse(const char *key)
{
    const auto at = byKey_.find(key);
    if (at == byKey_.end())
        return false;
    Note &n = notes_[at->second];
    n.read = true;
    if (n.overridden || n.twice) // the parameter file's value, or the key's first one, stands
        return false;
    if (!n.told)
        LogErrF(EC_General, "Tire %s: File %s, line %d: %s", kLabel, path_.c_str(), n.line, n.text.c_str());
    n.told = true;
    return true;
}

void PropFileNotes::warnRest(const char *reader)
{
    constexpr int kShown = 8; // a warning stays one line of the log
    std::string items, said;
    int n = 0;
    for (Note &note : notes_) {
        if (note.told)
            continue;
        note.told = true;
        // a line of no key says its line itself ("Syntax error in line 9")
        std::string item = note.key.empty() ? note.text : "line " + std::to_string(note.line) + ": " + note.text;
        if (note.overridden)
            item += ", and the tire parameter file's '" + note.key + "' stands in its place";
        else if (note.twice && note.read)
            item += ", and the first value stands";
        else if (reader != nullptr && !note.key.empty())
            item += std::string(", and ") + reader + " does not read '" + note.key + "'";
        said += std::to_string(note.line) + note.key + note.text + (note.overridden ? "+" : "-") + '\n';
        if (n++ < kShown)
            items += (items.empty() ? "" : "; ") + item;
    }
    if (n == 0 || !firstTimeThisStart(path_ + '\n' + said))
        return;
    if (n > kShown)
        items += "; and " + std::to_string(n - kShown) + " lines more";
    LogWarnF(EC_General, "Tire %s: File %s: %s%s", kLabel, path_.c_str(),
             reader != nullptr ? "lines that change nothing: " : "", items.c_str());
}

namespace {

// The lines of the file into the handle; -1 after a line no key can be made of (a NUL byte, an open
// bracket or quote, a key before any section), with the file and the line named.
int readLines(tInfos *inf, FILE *fp, const char *path, PropFileNotes &notes)
{
    char section[kSectionCap] = "", subsection[kSectionCap] = "", name[kNameCap] = "";
    bool tableOpen = false, headerlessWarned = false;
    LineArray table;
    // Where each key stood first, with its value and whether the parameter file held it already.
    struct First {
        int line;
        std::string value;
        bool overridden;
    };
    std::map<std::string, First> keyAt;
    int lineNo = 0;
    auto refuse = [&](const std::string &why) {
        LogErrF(EC_General, "Tire %s: File %s, line %d: %s", kLabel, path, lineNo, why.c_str());
        return -1;
    };
    auto where = [&]() {
        return std::string("[") + section + "]" + (subsection[0] != '\0' ? std::string(" (") + subsection + ")" : "");
    };
    // A key set from the file is named with the file, as it stands there, when nobody reads it.
    auto fromFile = [&](const char *key) {
        InfoSetKeyOrigin(inf, key, path, where().c_str(), name);
        notes.setByFile(key);
    };
    // A key stands where it is first given; a later line of it changes nothing.
    auto givenTwice = [&](const std::string &key, const First &first) {
        notes.add(key, lineNo,
                  std::string("'") + name + "' in " + where() + " is given twice (first in line " +
                      std::to_string(first.line) + ")",
                  first.overridden, true);
    };
    auto closeTable = [&]() {
        if (!tableOpen)
            return;
        std::vector<char *> p = table.ptrs();
        const std::string key = storeText(inf, section, subsection, name, p.data());
        if (!key.empty())
            fromFile(key.c_str());
        table.lines.clear();
        tableOpen = false;
    };

    std::string raw;
    std::unique_ptr<char, FreeDeleter> buf;
    size_t cap = 0;
    while (readLine(fp, raw, buf, cap)) {
        ++lineNo;
        // a NUL byte would end the line's text early: "7.<NUL>7e-4" read as 7
        if (raw.find('\0') != std::string::npos)
            return refuse("a NUL byte in the line: '" + shown(raw.c_str()) + "'");
        std::string_view line = trim(raw);
        if (line.empty()) {
            closeTable();
            continue;
        }
        if (tableOpen) {
            if (isTableLine(line)) {
                table.lines.emplace_back(line);
                continue;
            }
            closeTable();
        }
        const std::string text(line);
        const char first = text.front();
        if (std::strchr("!$#&>", first) != nullptr)
            continue;
        if (isTableLine(line) && text.find('=') == std::string::npos) {
            // rows of a table whose "{...}" header is missing have no key to go under; a section of
            // them is named once, not row by row (each row a warning would reach the warning limit)
            if (!headerlessWarned)
                notes.add({}, lineNo,
                          std::string("Table rows without a table header in section [") + section + "] from line " +
                              std::to_string(lineNo) + ", ignored",
                          false);
            headerlessWarned = true;
            continue;
        }
        const char closing = first == '[' ? ']' : first == '(' ? ')' : first == '{' ? '}' : '\0';
        if (closing != '\0' && text.find(closing) == std::string::npos)
            return refuse(std::string("'") + first + "' without its '" + closing + "': " + shown(text));
        if ((first == '{' || (first != '[' && first != '(' && text.find('=') != std::string::npos)) &&
            section[0] == '\0')
            return refuse("'" + shown(text) + "' stands before any section");
        if (first == '[') {
            // a section given again adds its keys; each key is judged on its own below
            extract_name(section, kSectionCap, text.c_str() + 1, ']');
            subsection[0] = name[0] = '\0';
            headerlessWarned = false;
            InfoAddLineBehind(inf, nullptr, "");
        } else if (first == '(') {
            extract_name(subsection, kSectionCap, text.c_str() + 1, ')');
            name[0] = '\0';
        } else if (first == '{') {
            extract_name(name, kNameCap, text.c_str() + 1, '}');
            std::unique_ptr<char, FreeDeleter> key(make_key(section, subsection, name));
            const auto [at, fresh] = keyAt.emplace(key ? key.get() : "", First{lineNo, {}, false});
            if (!fresh)
                givenTwice(at->first, at->second); // the first table stays
            tableOpen = true;
        } else if (const size_t eq = text.find('='); eq != std::string::npos && eq > 0) {
            extract_name(name, kNameCap, text.c_str(), '=');
            std::unique_ptr<char, FreeDeleter> key(make_key(section, subsection, name));
            if (name[0] != '\0' && key) {
                const Value v = parseValue(std::string_view(text).substr(eq + 1), magnitudeBound(section));
                if (v.open)
                    return refuse(std::string("'") + name + "' in " + where() + ": " + v.why);
                const auto seen = keyAt.find(key.get());
                if (seen != keyAt.end()) {
                    if (!v.why.empty() || !sameValue(v.text, seen->second.value))
                        givenTwice(seen->first, seen->second);
                    continue; // the first value stays
                }
                // only when the key is not yet in the handle: the tire parameter file's value wins
                const bool overridden = iSetStrOpt(inf, key.get(), v.text.c_str()) != 0;
                if (!overridden)
                    fromFile(key.get());
                keyAt.emplace(key.get(), First{lineNo, v.why.empty() ? v.text : std::string(), overridden});
                if (!v.why.empty())
                    notes.add(key.get(), lineNo, std::string("'") + name + "' in " + where() + ": " + v.why,
                              overridden);
            } else
                notes.add({}, lineNo, "Syntax error in line " + std::to_string(lineNo), false);
        } else {
            notes.add({}, lineNo, "Syntax error in line " + std::to_string(lineNo), false);
        }
    }
    closeTable();
    InfoSetStrF(inf, "FileIdent", "Velmotra-%s-%s\t%d", "Tire", kLabel, 2);
    return 0;
}

// The header keys the reader itself reads: a fault of their lines refuses the file.
bool headerIs(tInfos *inf, PropFileNotes &notes, const char *key, const char *path, bool (*ok)(const char *),
              const char *what)
{
    if (notes.refuse(key))
        return false;
    const char *v = iGetStrOpt(inf, key, "");
    if (ok(v))
        return true;
    LogErrF(EC_General, "Tire %s: Unsupported %s '%s', file '%s'", kLabel, what, v, path);
    return false;
}

} // namespace

int readPropertyFile(tInfos *inf, const char *path, PropFileNotes &notes)
{
    if (inf == nullptr || path == nullptr)
        return -1;
    const char *why = "";
    FILE *fp = PathOpenRegular(path, "r", &why);
    if (fp == nullptr) {
        LogErrF(EC_General, "Tire %s: File %s: %s", kLabel, path, why);
        return -1;
    }
    const int read = readLines(inf, fp, path, notes);
    std::fclose(fp);
    if (read < 0)
        return -1;

    auto isTir = [](const char *v) { return std::strcmp(v, "tir") == 0; };
    auto isVersion = [](const char *v) {
        const double version = std::strtod(v, nullptr);
        return version >= 2 && version < 4;
    };
    auto isAscii = [](const char *v) { return std::strcmp(v, "ASCII") == 0; };
    auto isFormat = [](const char *v) {
        for (const char *f : {"MF_05", "MF-TYRE", "USER", "MF-SWIFT"})
            if (std::strcmp(v, f) == 0)
                return true;
        return false;
    };
    return headerIs(inf, notes, "MDI_Header.FILE_TYPE", path, isTir, "FILE_TYPE") &&
                   headerIs(inf, notes, "MDI_Header.FILE_VERSION", path, isVersion, "FILE_VERSION") &&
                   headerIs(inf, notes, "MDI_Header.FILE_FORMAT", path, isAscii, "FILE_FORMAT") &&
                   headerIs(inf, notes, "Model.PROPERTY_FILE_FORMAT", path, isFormat, "PROPERTY_FILE_FORMAT")
               ? 0
               : -1;
}

} // namespace vq::tire

extern "C" {

void store_txt(tInfos *inf, const char *section, const char *subsection, const char *name, char **lines)
{
    storeText(inf, section, subsection, name, lines);
}

// Without a reader that says which keys it reads, what the lines held that is no value as written
// only warns.
int read_ndf_file(tInfos *inf, FILE *fp, const char *path)
{
    vq::tire::PropFileNotes notes(path != nullptr ? path : "");
    const int rc = inf != nullptr && fp != nullptr ? vq::tire::readLines(inf, fp, notes.path().c_str(), notes) : -1;
    notes.warnRest(nullptr);
    return rc;
}

int Tire_MagicFormula_Adams2Inf(tInfos *inf, const char *path)
{
    vq::tire::PropFileNotes notes(path != nullptr ? path : "");
    const int rc = vq::tire::readPropertyFile(inf, path, notes);
    notes.warnRest(nullptr);
    return rc;
}

} // extern "C"
