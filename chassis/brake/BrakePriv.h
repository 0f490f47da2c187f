// BrakePriv.h — what the files of the brake module share: the sub-model record of the hydraulic
// brake, a parameter reader that counts the faults of one New itself, kind registration, and the
// brake record of a vehicle class.
#pragma once

#include "BrakeHyd.h"
#include "DataDict.h"
#include "InfoUtils.h"
#include "ModelManager.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vqbrake {

// One sub-model of "Hyd" (system or control unit). The interface part it works on points back at
// it through its CfgIF, so the configuration comes first.
struct SubModel {
    tHydBrake_CfgIF CfgIF;
    void *IF = nullptr; // tHydBrakeSystem_IF or tHydBrakeControl_IF
    int VersionId = 0, CompatVersionId = 0;
    tModelOp Op[8] = {}; // New, Calc, Delete, DeclQuants, slots 5 to 8
    const tModelDescr *Descr = nullptr;
    void *Inst = nullptr;
};
static_assert(offsetof(SubModel, CfgIF) == 0, "the configuration heads the sub-model record");

enum { Op_New = 0, Op_Calc, Op_Delete, Op_DeclQuants };

// Reads the keys of one parameter handle for one New and counts every fault it meets or is told
// of; New decides from that count and from the errors logged since the reader was made (a getter
// that met a value it cannot read logs and counts it, then goes on with the default). Required
// reads log through the foundation getters.
class Params {
public:
    explicit Params(tInfos *inf);
    tInfos *inf() const { return inf_; }
    // A fault of its own, or a parameter error counted by the getters since it was made.
    bool failed() const;
    // As failed(), or any error logged since it was made.
    bool failedOrLogged() const;

    bool has(const std::string &key) const;
    double req(const std::string &key);
    double opt(const std::string &key, double def) const;
    const char *str(const std::string &key, const char *def) const;
    // A table of up to `capacity` values: 0 read, 1 missing (dest untouched), -1 too large (a fault).
    int tableOpt(const std::string &key, double *dest, int capacity, int ncols, int *nrows);
    // A table copied column after column, or empty when missing; a malformed one is a fault.
    bool tableOpt2(const std::string &key, int ncols, std::vector<double> &values, int &nrows);

    void error(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void warn(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void fault() { ++faults_; }
    int faults() const { return faults_; }

private:
    tInfos *inf_;
    int faults_ = 0;
    int infoErrors_ = 0, logErrors_ = 0; // counts when it was made
};

// Registers a built-in kind with ParamsChanged_IgnoreCheck in slot 8.
int registerKind(int modelClass, const char *name, int version, int compat, tModelOp newOp, tModelOp calcOp,
                 tModelOp deleteOp, tModelOp declOp);

// The brake record of a vehicle class: `TrBrake` and `TrBrake2` for the trailers, else `Brake`.
tBrakeIF *recordOfVehicleClass(int vehicleClassId);
// The position name of a wheel of a vehicle class ("FL", .., "ML", "MR" on the trailers).
const char *wheelName(int vehicleClassId, int wheel);

// The dictionary entry of a quantity just declared: the one the declaration returned, or, when it
// could not be published, the one the dictionary holds under that name.
tDDictEntry *declaredEntry(tDDictEntry *returned, tDDefPrefix *prefix, const char *name);

// Quantity prefix of a hydraulic brake's vehicle: "", "Tr." or "Tr2.".
const char *vehiclePrefix(int vehicleClassId);

int wheelCount(int n); // n bounded to 0..8

// The brake-interface part of a brake record, which heads it with the members of tBrake_IF.
void setBrakeInterface(tBrakeIF &rec, const tBrake_IF &image);
tBrake_IF brakeInterface(const tBrakeIF &rec);

} // namespace vqbrake
