// DTPriv.h — what the drivetrain component slots and kinds share and nobody else sees: the kind
// operations as the slots call them, the creation of a component through its slot (kind key or
// separate file, registry, kind New), the registration of a kind with its operation slots, and the
// parameter reader of a kind's New that remembers whether New itself logged an error.
#pragma once

#include "../PTPriv.h"

#include "Log.h"

#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

struct tInfos;

namespace pt {

// Calls a kind's New through its class's own signature, with the slot's configuration record.
typedef void *(*tCompNewCaller)(tModelOp newOp, tInfos *inf, const char *kindKey);

// Creates the component a slot names: its parameters, kind and instance. On success (0) the slot
// holds the kind's operations and instance and the kind's quantities are declared; on failure (-1)
// the slot is empty.
int createComponent(const SlotSpec &spec, tInfos *vehicleInf, tPTKindOps9 &ops, void *&inst, tCompNewCaller callNew);

// The kind key's version (or the separate file's) within 0..1, as every drivetrain kind accepts;
// false after the message.
bool kindVersionOk(tInfos *inf, int modelClass, const char *kindKey);

// One operation of a kind's descriptor, by slot.
struct KindOp {
    int slot;
    tModelOp op;
};

template <class F> KindOp kindOp(int slot, F f)
{
    return KindOp{slot, reinterpret_cast<tModelOp>(f)};
}

// Registers a kind with the given operations and the registry's parameter-change check in the
// class's ParamsChanged slot; builtIn chooses Model_RegisterKVT over Model_Register.
int registerComponentKind(int modelClass, const char *name, int version, int compat, bool builtIn,
                          int paramsChangedSlot, std::initializer_list<KindOp> ops);

// A table read from a parameter file, freed with the reader.
template <class T> struct Table {
    std::unique_ptr<T, decltype(&std::free)> values{nullptr, &std::free};
    int rows = 0;
    const T *col(int c) const { return values.get() + (size_t)c * (size_t)rows; }
    explicit operator bool() const { return values != nullptr; }
};

// The keys of one kind below its prefix ("PowerTrain.Engine."), and the errors New logged itself
// (messages of its own and failed required reads), which decide whether New succeeds.
class KindParams {
public:
    KindParams(tInfos *inf, std::string prefix) : inf(inf), prefix(std::move(prefix)) {}

    std::string key(const char *name) const { return prefix + name; }
    double dblOpt(const char *name, double def) const;
    long longOpt(const char *name, long def) const;
    const char *strOpt(const char *name, const char *def) const;
    // A required value: false (after the getter's message) when it is missing or empty.
    bool dbl(const char *name, double &out);
    // A required text: null after the getter's message.
    const char *str(const char *name);
    // Tables, column after column. An absent optional table is empty; a malformed one is empty
    // too and counts as an error (the getter reported it).
    Table<float> tableFlt(const char *name, int cols);
    Table<float> tableFltOpt(const char *name, int cols);
    Table<double> tableOpt(const char *name, int cols);

    // A class-1 error of New.
    void error(const char *format, ...) VQ_PRINTF(2, 3);
    // The key's value (times scale) when positive, else "<what> isn't allowed to be zero or
    // negative" naming the key, its value and the file, and the default (times scale).
    double positive(const char *name, double def, const char *what, double scale = 1);
    // The same for a value read from the key given whole.
    double positiveOf(double value, const std::string &fullKey, const char *what, double def);
    // The input and output inertias "I_in" and "I_out" of a clutch or gearbox kind.
    void inertias(double &in, double &out, const char *who, double defIn, double defOut);

    // A failed read the getter counted without a message of its own.
    void failedRead() { nErrors++; }
    bool ok() const { return nErrors == 0; }

    tInfos *const inf;
    const std::string prefix;

private:
    int nErrors = 0;
};

// "<what> isn't allowed to be zero or negative", naming the key, its value as the file writes it
// (else value) and the file; an error of class 1 that counts for no reader.
void logNotPositive(tInfos *inf, const std::string &key, const char *what, double value);

// The key prefix of a component kind: "PowerTrain.<component>" + suffix + ".".
inline std::string kindPrefix(const char *component, const char *suffix)
{
    return std::string("PowerTrain.") + component + (suffix != nullptr ? suffix : "") + ".";
}

// Clutch kinds: the model-check summary (-1 without a design file), and one semi-implicit step of
// the engine side under the acceleration a.
int clutchModelCheck(const char *kind, double I_in, double I_out);
// The PreSimSetup of the clutch kinds: the engine-side speed at the start of the run.
int clutchPreSimSetup(void *inst, tPTClutch_PreSimIF *pre, tPTClutch_IF *IF);
inline void stepClutchInput(tPTClutch_IF &IF, double a, double dt)
{
    advance(IF.rotv_in, IF.rot_in, a, dt);
}

// A one-column table of gear values (ratios or efficiencies) into entries 1..n of dst (43
// entries). An absent optional table gives n = 0; a malformed, empty required or over-long one
// gives n = 0 and false after a message naming the gearbox (who).
bool gearTable(KindParams &p, const char *name, bool required, double *dst, int &n, const char *who);
// The same for a table of gear ratios, each of which must be finite and other than 0.
bool ratioTable(KindParams &p, const char *name, bool required, double *dst, int &n, const char *who);

// Engine kinds: the inertia from "PowerTrain.Engine.I" and then the kind's own "I" (0.1 kgm^2 when
// not positive), and the model-check summary of an engine kind (-1 without a design file).
double engineInertia(KindParams &p);
int engineModelCheck(const char *kind, double inertia);

} // namespace pt
