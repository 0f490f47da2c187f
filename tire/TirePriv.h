// TirePriv.h — helpers shared by the tire kinds: a key reader that counts the wrong keys of one
// New itself, the FileIdent parser, the mirror decision for data of the other side and the
// quantity prefix of a tire.
#pragma once

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "InfoUtils.h"
#include "ModelManager.h"
#include "SimCore.h"
#include "TireIF.h"

namespace vq::tire {

// What the lines of a tire property file held that is no value as written (a word where a number
// stands, more than one value, a key given twice with another value): one note a key, the first,
// with its line. A reader of the key refuses it; a key nobody reads only warns, for its line changes
// nothing. Keys the tire parameter file holds itself keep their values, so their lines change
// nothing either.
class PropFileNotes {
public:
    explicit PropFileNotes(std::string path = {}) : path_(std::move(path)) {}
    const std::string &path() const { return path_; }
    // text: "'MASS' in [INERTIA]: 'kg' is not a number"; overridden: the key keeps the parameter
    // file's value. An empty key: a line of no key (a syntax error), which is only ever warned of.
    // twice: a later line of a key the file gave before, whose first value stands; only warned of,
    // also where the key is read.
    void add(const std::string &key, int line, std::string text, bool overridden, bool twice = false);
    // The file set the key's value (the parameter file did not hold it).
    void setByFile(const std::string &key) { fromFile_.insert(key); }
    bool fromFile(const std::string &key) const { return fromFile_.count(key) != 0; }
    // Logs the key's note as the error it is for a reader of the key; false when it has none (or
    // its line changes nothing).
    bool refuse(const char *key);
    // The notes not refused, in one warning naming each line and key: reader, who left the keys
    // unread ("Tire 0 MF61"), or null when nobody said what is read. The warning is given once a
    // start, not by every tire of a car that reads the file.
    void warnRest(const char *reader);

private:
    struct Note {
        std::string key, text;
        int line;
        bool overridden, told, twice, read;
    };
    std::string path_;
    std::vector<Note> notes_; // in the order of the lines
    std::map<std::string, size_t> byKey_;
    std::set<std::string> fromFile_;
};

// True the first time in this start that a tire says this: the tires of a car read the same files,
// and their warnings of one file are one (within its window a class's fourth warning counts as an
// error and ends the start).
inline bool firstTimeThisStart(const std::string &said)
{
    return SimCore_FirstTimeThisStart(said.c_str()) != 0;
}

// Reads a tire property file into the handle (Tire_MagicFormula_Adams2Inf) and keeps what its lines
// held that is no value in notes, for the caller to refuse where it reads such a key and to warn
// of the rest (warnRest); 0, or -1 after a line no key can be made of or a failed header check.
int readPropertyFile(tInfos *inf, const char *path, PropFileNotes &notes);

// Reads the keys of one parameter handle for one kind instance. Required keys that are missing or
// empty are logged by the foundation getters; every wrong key counts here, so New decides from its
// own count. Keys of a property file's lines that are no value as written are refused (notes).
class KeyReader {
public:
    KeyReader(tInfos *inf, std::string label) : inf_(inf), label_(std::move(label)) {}

    double req(const char *key);
    double opt(const char *key, double def);
    long longOpt(const char *key, long def);
    const char *str(const char *key, const char *def);
    // "'%s' must be positive" for a negative value, "'%s' isn't allowed to be zero" for zero;
    // name is the key as the message shows it.
    void notNegative(const char *name, double v);
    void notZero(const char *name, double v);
    void fail() { ++errors_; }
    // The keys come also from this property file: a required key missing in both names it too, and
    // a key whose line held no value as written is refused.
    void alsoFrom(const char *propertyFile, PropFileNotes *notes = nullptr)
    {
        propertyFile_ = propertyFile != nullptr ? propertyFile : "";
        notes_ = notes;
    }
    const std::string &propertyFile() const { return propertyFile_; }
    PropFileNotes *notes() const { return notes_; }
    // Notes the key as read; true (and counted) when the property file's note on it refuses it.
    bool refuses(const char *key);
    // The key was asked for by one of the reads above.
    bool wasRead(const std::string &key) const { return read_.count(key) != 0; }
    int errors() const { return errors_; }
    const std::string &label() const { return label_; }
    tInfos *inf() const { return inf_; }

private:
    tInfos *inf_;
    std::string label_;
    std::string propertyFile_;
    PropFileNotes *notes_ = nullptr;
    std::set<std::string> read_;
    int errors_ = 0;
};

// "Velmotra-Tire-<kind> <version>": the number of fields read (0, 1 or 2); version 0 when absent.
int parseTireFileIdent(const char *ident, std::string &kind, int &version);

// Data made for one side ("left", "right") on a tire of the other side are mirrored.
bool mirrorForSide(const char *dataSide, int tireSide);
// The side of the data is "left", "right" or not given; another value is warned of (and mirrors
// nothing). key: where the value stands ("Side", or the property file's "Model.TYRESIDE").
void warnUnknownDataSide(KeyReader &keys, const char *dataSide, const char *key = "Side");

// "<word>.[Tr.|Tr2.]<position>[.Twin]." for a tire number.
std::string quantPrefix(const char *word, int tireNo, int twin);

// Position name of a tire number: the shell's when it registered one, else the car's wheel names.
const char *tireNoStr(int tireNo);

// Registers a tire kind of the own-road-contact flag 0 with its operations (DeclQuants may be
// null) and ParamsChanged; 0 or the registry's negative code.
int registerTireKind(const char *name, int version, int lowest, tTireNewFunc newFunc, tTireCalcFunc calc,
                     tTireDeleteFunc del, tTireDeclQuantsFunc declQuants, tTireParamsChangedFunc paramsChanged);

// A file named in a tire parameter file, relative to that file's directory, as found through the
// parameter-file search path (or as joined when not found); owned by the caller (free()).
char *locateTireDataFile(const char *dir, const char *name);

// The file name of a parameter handle for messages, "(unknown)" without one.
const char *infoFileName(tInfos *inf);

// The groups of a tire's keys whose values are numbers (the part of a key before its dot: "Lat",
// "Dim"), and the largest magnitude a value of the group may have: the Magic Formula's coefficients
// and scaling factors stay far below 1e6, the dimensions, loads, pressures and stiffnesses (SI
// units) below 1e9; a value beyond passes no real tire and ends as a model instability. 0 for
// another group (of texts, or of no fixed meaning).
extern const char *const kBoundedGroups[14];
double valueBound(std::string_view group);

// The weight of the stand-still model's integrated creep in the slips of its last step: 1 at rest,
// 0 from its vMax on. That creep is the tread's deflection itself, which a relaxation lag stands for;
// a lag fades out with this weight, for lagged again the creep's stiffness fed energy into a car at
// rest.
inline double standStillWeight(const tTireTool *tool, double avx)
{
    return tool != nullptr && tool->State == 2 ? std::max(0.0, (tool->vMax - avx) * tool->vMaxInv) : 0.0;
}

} // namespace vq::tire
