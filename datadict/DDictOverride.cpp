// DDictOverride.cpp — per-name overrides of unit, states and write point that a test run sets in
// "DataDict.Override" without touching the declaring module; consulted at every declaration.
#include "DDictPriv.h"

#include "Log.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Holds one record per quantity name, in order of first appearance. Pointers from findOverride
// point into this vector, so a read that adds a name, or clearOverrides, can leave them dangling.
std::vector<ddict::Override> overrides;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Next word of an override line; false at the end of the line.
bool nextWord(const char *&p, std::string &word)
{
    while (isBlank(*p))
        ++p;
    if (!*p || *p == '\n' || *p == '\r')
        return false;
    word.clear();
    const bool quoted = *p == '"';
    if (quoted)
        ++p;
    while (*p && *p != '\n' && *p != '\r') {
        if (quoted ? *p == '"' : isBlank(*p))
            break;
        if (*p == '\\') {
            ++p;
            if (!*p)
                break; // a backslash at the very end is dropped
        }
        word += *p++;
    }
    if (quoted && *p == '"')
        ++p;
    return true;
}

// Lines repeating a name share one record, and a later directive replaces an earlier one. The
// reference holds only until another name is added.
ddict::Override &recordFor(const std::string &name)
{
    for (ddict::Override &o : overrides)
        if (o.name == name)
            return o;
    if (overrides.size() == overrides.capacity())
        overrides.reserve(overrides.empty() ? 11 : overrides.capacity() * 2);
    overrides.push_back(ddict::Override{});
    overrides.back().name = name;
    return overrides.back();
}

void applyDirective(ddict::Override &o, const std::string &word)
{
    // Only the first '=' splits, so Unit=a=b gives the value 'a=b', and Unit= sets an empty unit.
    const size_t eq = word.find('=');
    if (eq == std::string::npos) {
        LogWarnF(EC_Init, "DDictOverride('%s'): Unknown/invalid directive '%s'", o.name.c_str(), word.c_str());
        return;
    }
    const std::string key = word.substr(0, eq), value = word.substr(eq + 1);
    if (key == "Unit") {
        o.unit = value;
        o.set |= ddict::OvUnit;
    } else if (key == "nStates") {
        o.nStates = std::atoi(value.c_str());
        o.set |= ddict::OvNStates;
    } else if (key == "FirstState") {
        o.firstState = std::atoi(value.c_str());
        o.set |= ddict::OvFirstState;
    } else if (key == "DVAPlace") {
        const int place = DDictStr2Place(value.c_str());
        if (place < 0) {
            // An invalid place also cancels a valid one read earlier for this name.
            o.set &= ~ddict::OvPlace;
            LogWarnF(EC_Init, "DDictOverride('%s'): Unknown/invalid directive '%s'", o.name.c_str(), "DVAPlace");
        } else {
            o.place = place;
            o.set |= ddict::OvPlace;
        }
    } else {
        LogWarnF(EC_Init, "DDictOverride('%s'): Unknown/invalid directive '%s'", o.name.c_str(), word.c_str());
    }
}

void readLine(const char *line)
{
    std::string name, word;
    const char *p = line;
    if (!nextWord(p, name))
        return;
    // Looks ahead on a copy; p stays before the first directive, which the loop below reads again.
    const char *rest = p;
    if (!nextWord(rest, word))
        return; // a name alone creates no record
    ddict::Override &o = recordFor(name);
    while (nextWord(p, word))
        applyDirective(o, word);
}

} // namespace

namespace ddict {

const Override *findOverride(const char *fullName)
{
    for (const Override &o : overrides)
        if (o.name == fullName)
            return &o;
    return nullptr;
}

void clearOverrides()
{
    // Assigning a new vector gives the memory back too, which clear() would not.
    overrides = std::vector<Override>();
}

} // namespace ddict

extern "C" void DDictOverrides_Read(char **lines)
{
    if (!lines)
        return;
    // The array ends with a null pointer. Records from earlier calls stay and are added to.
    for (; *lines; ++lines)
        readLine(*lines);
}
