// TirePriv.h — helpers shared by the tire kinds: a key reader that counts the wrong keys of one
// New itself, the FileIdent parser, the mirror decision for data of the other side and the
// quantity prefix of a tire.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "InfoUtils.h"
#include "ModelManager.h"
#include "TireIF.h"

namespace vq::tire {

// Reads the keys of one parameter handle for one kind instance. Required keys that are missing or
// empty are logged by the foundation getters; every wrong key counts here, so New decides from its
// own count.
class KeyReader {
public:
    KeyReader(tInfos *inf, std::string label) : inf_(inf), label_(std::move(label)) {}

    double req(const char *key);
    double opt(const char *key, double def);
    const char *str(const char *key, const char *def);
    // "'%s' must be positive" for a negative value, "'%s' isn't allowed to be zero" for zero;
    // name is the key as the message shows it.
    void notNegative(const char *name, double v);
    void notZero(const char *name, double v);
    void fail() { ++errors_; }
    // The keys come also from this property file: a required key missing in both names it too.
    void alsoFrom(const char *propertyFile) { propertyFile_ = propertyFile != nullptr ? propertyFile : ""; }
    const std::string &propertyFile() const { return propertyFile_; }
    int errors() const { return errors_; }
    const std::string &label() const { return label_; }
    tInfos *inf() const { return inf_; }

private:
    tInfos *inf_;
    std::string label_;
    std::string propertyFile_;
    int errors_ = 0;
};

// "Velmotra-Tire-<kind> <version>": the number of fields read (0, 1 or 2); version 0 when absent.
int parseTireFileIdent(const char *ident, std::string &kind, int &version);

// Data made for one side ("left", "right") on a tire of the other side are mirrored.
bool mirrorForSide(const char *dataSide, int tireSide);
// The side of the data is "left", "right" or not given; false after refusing another value.
bool dataSideKnown(KeyReader &keys, const char *dataSide);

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
