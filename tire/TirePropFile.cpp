// TirePropFile.cpp — reader of tire property files in the Adams format (file type tir): bracketed
// sections, parenthesised subsections, key = value lines and tables headed by a name in braces
// become keys of a parameter handle ("Vertical.FNOMIN"), so the Magic Formula kinds read the same
// keys whether the coefficients stand in the tire parameter file or in a property file. Keys the
// handle already holds keep their values; the others remember the file and section they came from.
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
// characters, which must be one whole number. A "$" or "!" comment or a unit word (after a
// blank) may follow; another number, a control character or a number run into other text is
// refused with the reason in why, as is a text where the section holds numbers (bound not 0).
std::string parseValue(std::string_view rest, double bound, std::string &why)
{
    why.clear();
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
    std::string v;
    if (!rest.empty() && (rest.front() == '\'' || rest.front() == '"')) {
        const char quote = rest.front();
        rest.remove_prefix(1);
        const size_t close = rest.find(quote);
        if (close == std::string_view::npos) {
            why = std::string("no closing quote (") + quote + ") in " + quote + shown(rest);
            return {};
        }
        v = rest.substr(0, close);
        std::string_view tail = skipBlanks(rest.substr(close + 1));
        for (char c : v)
            if (isControl(c)) {
                why = std::string("a control character in the text ") + quote + shown(v) + quote;
                return {};
            }
        if (!commentOrEnd(tail)) {
            why = "more than one value: " + shown(told);
            return {};
        }
    } else {
        const size_t runEnd = std::min(rest.size(), rest.find_first_not_of("+-.eE0123456789"));
        const std::string run(rest.substr(0, runEnd));
        std::string_view tail = rest.substr(runEnd);
        if (run.empty()) {
            // an unquoted word is an empty value, but not where the section holds numbers
            if (!tail.empty() && isControl(tail.front()))
                why = "a control character stands in the value '" + shown(told) + "'";
            else if (bound > 0 && !commentOrEnd(tail))
                why = "'" + shown(told) + "' is not a number";
            return {};
        }
        char *end = nullptr;
        const double x = std::strtod(run.c_str(), &end);
        if (end != run.c_str() + run.size()) {
            why = "'" + shown(told) + "' is not a number";
            return {};
        }
        if (!tail.empty() && !isBlank(tail.front()) && !commentOrEnd(tail)) {
            why = isControl(tail.front()) ? "a control character cuts the number '" + shown(told) + "'"
                                          : "'" + shown(told) + "' is not a number";
            return {};
        }
        tail = skipBlanks(tail);
        if (!tail.empty() && (isNumberChar(tail.front()) || isControl(tail.front()))) {
            why = isControl(tail.front()) ? "a control character stands behind the number '" + shown(told) + "'"
                                          : "more than one value: '" + shown(told) + "'";
            return {};
        }
        if (!std::isfinite(x)) {
            why = "'" + shown(run) + "' is not a finite number";
            return {};
        }
        if (bound > 0 && !(std::fabs(x) < bound)) {
            char text[96];
            std::snprintf(text, sizeof text, "%s is beyond what a tire has (a magnitude below %g)", shown(run).c_str(),
                          bound);
            why = text;
            return {};
        }
        v = run;
    }
    if (v.size() > size_t(kValueMax))
        v.resize(size_t(kValueMax));
    return v;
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

extern "C" {

void store_txt(tInfos *inf, const char *section, const char *subsection, const char *name, char **lines)
{
    storeText(inf, section, subsection, name, lines);
}

int read_ndf_file(tInfos *inf, FILE *fp, const char *path)
{
    char section[kSectionCap] = "", subsection[kSectionCap] = "", name[kNameCap] = "";
    bool tableOpen = false, headerlessWarned = false;
    LineArray table;
    // Where each section and key stood first: a second one would make the file say two things.
    std::map<std::string, int> sectionAt, keyAt;
    int lineNo = 0;
    // A line the reader cannot take as written ends the reading: the file and the line are named.
    auto refuse = [&](const std::string &why) {
        LogErrF(EC_General, "Tire %s: File %s, line %d: %s", kLabel, path, lineNo, why.c_str());
        return -1;
    };
    auto where = [&]() {
        return std::string("[") + section + "]" + (subsection[0] != '\0' ? std::string(" (") + subsection + ")" : "");
    };
    // A key set from the file is named with the file, as it stands there, when nobody reads it.
    auto fromFile = [&](const char *key) { InfoSetKeyOrigin(inf, key, path, where().c_str(), name); };
    // The key of an entry once: false when it was there already.
    auto firstTime = [&](std::string &why) {
        std::unique_ptr<char, FreeDeleter> key(make_key(section, subsection, name));
        const auto [at, fresh] = keyAt.emplace(key ? key.get() : "", lineNo);
        if (!fresh)
            why = std::string("'") + name + "' in " + where() + " is given twice (first in line " +
                  std::to_string(at->second) + ")";
        return fresh;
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

    std::string raw, why;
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
                LogWarnF(EC_General,
                         "Tire %s: File %s: Table rows without a table header in section [%s] from line %d, "
                         "ignored\n",
                         kLabel, path, section, lineNo);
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
            extract_name(section, kSectionCap, text.c_str() + 1, ']');
            subsection[0] = name[0] = '\0';
            headerlessWarned = false;
            const auto [at, fresh] = sectionAt.emplace(section, lineNo);
            if (!fresh)
                return refuse(std::string("section [") + section + "] is given twice (first in line " +
                              std::to_string(at->second) + ")");
            InfoAddLineBehind(inf, nullptr, "");
        } else if (first == '(') {
            extract_name(subsection, kSectionCap, text.c_str() + 1, ')');
            name[0] = '\0';
        } else if (first == '{') {
            extract_name(name, kNameCap, text.c_str() + 1, '}');
            if (!firstTime(why))
                return refuse(why);
            tableOpen = true;
        } else if (const size_t eq = text.find('='); eq != std::string::npos && eq > 0) {
            extract_name(name, kNameCap, text.c_str(), '=');
            std::unique_ptr<char, FreeDeleter> key(make_key(section, subsection, name));
            if (name[0] != '\0' && key) {
                const std::string value =
                    parseValue(std::string_view(text).substr(eq + 1), magnitudeBound(section), why);
                if (!why.empty())
                    return refuse(std::string("'") + name + "' in " + where() + ": " + why);
                if (!firstTime(why))
                    return refuse(why);
                if (iSetStrOpt(inf, key.get(), value.c_str()) == 0)
                    fromFile(key.get());
            } else
                LogWarnF(EC_General, "Tire %s: File %s: Syntax error in line %d\n", kLabel, path, lineNo);
        } else {
            LogWarnF(EC_General, "Tire %s: File %s: Syntax error in line %d\n", kLabel, path, lineNo);
        }
    }
    closeTable();
    InfoSetStrF(inf, "FileIdent", "Velmotra-%s-%s\t%d", "Tire", kLabel, 2);
    return 0;
}

int Tire_MagicFormula_Adams2Inf(tInfos *inf, const char *path)
{
    if (inf == nullptr || path == nullptr)
        return -1;
    const char *why = "";
    FILE *fp = PathOpenRegular(path, "r", &why);
    if (fp == nullptr) {
        LogErrF(EC_General, "Tire %s: File %s: %s", kLabel, path, why);
        return -1;
    }
    const int read = read_ndf_file(inf, fp, path);
    std::fclose(fp);
    if (read < 0)
        return -1;

    const char *fileType = iGetStrOpt(inf, "MDI_Header.FILE_TYPE", "");
    if (std::strcmp(fileType, "tir") != 0) {
        LogErrF(EC_General, "Tire %s: Unsupported FILE_TYPE '%s', file '%s'", kLabel, fileType, path);
        return -1;
    }
    const char *fileVersion = iGetStrOpt(inf, "MDI_Header.FILE_VERSION", "");
    const double version = std::strtod(fileVersion, nullptr);
    if (!(version >= 2 && version < 4)) {
        LogErrF(EC_General, "Tire %s: Unsupported FILE_VERSION '%s', file '%s'", kLabel, fileVersion, path);
        return -1;
    }
    const char *fileFormat = iGetStrOpt(inf, "MDI_Header.FILE_FORMAT", "");
    if (std::strcmp(fileFormat, "ASCII") != 0) {
        LogErrF(EC_General, "Tire %s: Unsupported FILE_FORMAT '%s', file '%s'", kLabel, fileFormat, path);
        return -1;
    }
    const char *propFormat = iGetStrOpt(inf, "Model.PROPERTY_FILE_FORMAT", "");
    static const char *const formats[] = {"MF_05", "MF-TYRE", "USER", "MF-SWIFT"};
    for (const char *f : formats)
        if (std::strcmp(propFormat, f) == 0)
            return 0;
    LogErrF(EC_General, "Tire %s: Unsupported PROPERTY_FILE_FORMAT '%s', file '%s'", kLabel, propFormat, path);
    return -1;
}

} // extern "C"
