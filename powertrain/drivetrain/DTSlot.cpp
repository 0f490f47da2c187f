// DTSlot.cpp — the parts of the drivetrain component slots that all four components share: the
// creation of a component from its kind key or its separate file, the registration of its kinds,
// and the parameter reader of the kinds' New.
#include "DTPriv.h"

#include "DriveLineGen.h"
#include "TransmCU.h"

#include "InfoParam.h"
#include "ParamGet.h"
#include "SimCore.h"

#include <cstdarg>
#include <cstdio>

namespace pt {

int createComponent(const SlotSpec &spec, tInfos *vehicleInf, tPTKindOps9 &ops, void *&inst, tCompNewCaller callNew)
{
    KindChoice choice;
    // The one way out for every failure. It captures by reference, so it works on the slot and the
    // choice as they stand when it is called, and leaves neither a half-built component nor a
    // separate file behind.
    auto fail = [&]() {
        deleteSlot(ops, inst);
        releaseSeparate(spec, choice);
        return -1;
    };
    deleteSlot(ops, inst); // an instance left from before is not lost
    const tModelDescr *descr = findKind(spec, vehicleInf, choice);
    if (descr == nullptr)
        return fail();
    // The operations have to be in the slot before New runs, because New itself and the later
    // DeclQuants are called from there.
    copyOps(ops, descr);
    if (ops.Op[PTOp_New] != nullptr) {
        inst = callNew(ops.Op[PTOp_New], choice.inf, choice.keyName.c_str());
        // Null is the only sign of failure a kind's New can give, so a kind without data of its
        // own still has to return a valid pointer.
        if (inst == nullptr)
            return fail();
        InfoParam_GetModelDescr(spec.fileId, const_cast<tModelDescr *>(descr), inst);
    }
    // Runs after New because a kind may declare addresses inside its instance, as the DVA clutch
    // does.
    if (ops.Op[PTOp_DeclQuants] != nullptr)
        op<tSlotInstFunc>(ops, PTOp_DeclQuants)(inst);
    // Reached on success only; the failure path hands a separate file to releaseSeparate instead.
    if (choice.separate)
        InfoParam_MarkForDeletion(spec.fileId);
    return 0;
}

int registerComponentKind(int modelClass, const char *name, int version, int compat, bool builtIn,
                          int paramsChangedSlot, std::initializer_list<KindOp> ops)
{
    // Zero-initialised, so an operation the kind does not list stays null. createComponent relies
    // on that when it tests New and DeclQuants before calling them.
    tModelDescr d{};
    d.VersionId = version;
    d.CompatVersionId = compat;
    for (const KindOp &o : ops)
        d.Slot[o.slot] = o.op;
    // Written after the loop, so it replaces an operation that the list may have given for the
    // same slot.
    d.Slot[paramsChangedSlot] = reinterpret_cast<tModelOp>(ParamsChanged_IgnoreCheck);
    return builtIn ? Model_RegisterKVT(modelClass, name, &d) : Model_Register(modelClass, name, &d);
}

bool kindVersionOk(tInfos *inf, int modelClass, const char *kindKey)
{
    int version = 0;
    // Only whether the lookup succeeds matters; the version it found is dropped.
    return SimCore_GetKindInfo(inf, modelClass, kindKey, 0, 1, &version) != nullptr;
}

double KindParams::dblOpt(const char *name, double def) const
{
    // The optional scalar readers do not touch the error count; a kind that needs a range check
    // has to make it itself or use positive().
    return iGetDblOpt(inf, key(name).c_str(), def);
}

long KindParams::longOpt(const char *name, long def) const
{
    return iGetLongOpt(inf, key(name).c_str(), def);
}

const char *KindParams::strOpt(const char *name, const char *def) const
{
    return iGetStrOpt(inf, key(name).c_str(), def);
}

bool KindParams::dbl(const char *name, double &out)
{
    std::string k = key(name);
    // Presence is tested separately because the number alone cannot tell a missing key from a real
    // value. The getter is still called for a missing key, since it logs the message, and out is
    // written in both cases.
    bool present = iEntryHasValue(inf, k.c_str()) != 0;
    out = iGetDbl(inf, k.c_str());
    if (!present)
        nErrors++;
    return present;
}

const char *KindParams::str(const char *name)
{
    const char *s = iGetStr(inf, key(name).c_str());
    if (s == nullptr)
        nErrors++;
    return s;
}

Table<float> KindParams::tableFlt(const char *name, int cols)
{
    Table<float> t;
    // The table takes ownership of the array and releases it with free. For a required table, null
    // counts as an error whatever the cause.
    t.values.reset(iGetTableFlt2(inf, key(name).c_str(), cols, &t.rows));
    if (!t)
        nErrors++;
    return t;
}

Table<float> KindParams::tableFltOpt(const char *name, int cols)
{
    Table<float> t;
    std::string k = key(name);
    t.values.reset(iGetTableFltOpt2(inf, k.c_str(), nullptr, cols, &t.rows));
    // Null can mean absent or malformed. The row count is reset so that an empty table never
    // claims rows, and only a key that does have a value counts as an error.
    if (!t) {
        t.rows = 0;
        if (iEntryHasValue(inf, k.c_str()))
            nErrors++; // malformed, reported by the getter
    }
    return t;
}

Table<double> KindParams::tableOpt(const char *name, int cols)
{
    Table<double> t;
    std::string k = key(name);
    t.values.reset(iGetTableOpt2(inf, k.c_str(), nullptr, cols, &t.rows));
    if (!t) {
        t.rows = 0;
        // Same distinction as in tableFltOpt: an absent key is accepted, an unreadable one makes
        // ok() false.
        if (iEntryHasValue(inf, k.c_str()))
            nErrors++; // malformed, reported by the getter
    }
    return t;
}

void KindParams::error(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    LogVariadic(LogKind_Err, EC_Init, format, ap);
    va_end(ap);
    // Counting here is what lets a New log several problems in one pass and decide at the end
    // through ok().
    nErrors++;
}

double KindParams::positive(const char *name, double def, const char *what, double scale)
{
    // Value and default are both scaled. With def = 2, scale = 0.5 and -4 in the file, the check
    // sees -2, logs the error and returns 1. An absent key yields the default, so a default of 0
    // or less would itself be reported.
    return positiveOf(dblOpt(name, def) * scale, key(name), what, def * scale);
}

double KindParams::positiveOf(double value, const std::string &fullKey, const char *what, double def)
{
    // Written as a test for greater than 0 so that NaN also fails and is replaced by the default.
    if (value > 0)
        return value;
    logNotPositive(inf, fullKey, what, value);
    nErrors++;
    return def;
}

void KindParams::inertias(double &in, double &out, const char *who, double defIn, double defOut)
{
    // The texts are kept in named strings because positive() receives only pointers into them.
    std::string inWhat = std::string(who) + " input inertia", outWhat = std::string(who) + " output inertia";
    in = positive("I_in", defIn, inWhat.c_str());
    out = positive("I_out", defOut, outWhat.c_str());
}

void logNotPositive(tInfos *inf, const std::string &key, const char *what, double value)
{
    // The text from the file is preferred over the number, since the number may already be scaled
    // and would not match what the user wrote.
    const char *written = InfoPeekStr(inf, key.c_str());
    // Declared outside the if because written may point into it until the message is logged.
    char number[32];
    if (written == nullptr) {
        snprintf(number, sizeof number, "%g", value);
        written = number;
    }
    // Skips leading blanks for the message; the format then cuts the text at 64 characters, so a
    // long entry cannot flood the log.
    while (*written == ' ' || *written == '\t')
        written++;
    LogErrF(EC_Init, "%s isn't allowed to be zero or negative, key '%s' = %.64s, file '%s'", what, key.c_str(), written,
            iGetFilename(inf));
}

} // namespace pt

// Within each class the kinds in the order of the program's registration table, which is the order
// of the class's list in the configuration export (newest first).
extern "C" void PowerTrain_Register_Components(void)
{
    Engine_Register_Dummy();
    Engine_Register_Linear();
    Engine_Register_Mapping();
    Engine_Register_DVA();
    Engine_Register_Tolvane();
    // With the newest first, the clutch list starts with Closed, registered last, and ends with
    // Dummy. Moving a call within its class therefore changes the exported order.
    Clutch_Register_Dummy();
    Clutch_Register_Manual();
    Clutch_Register_Converter();
    Clutch_Register_DVA();
    Clutch_Register_DMF();
    Clutch_Register_Open();
    Clutch_Register_Closed();
    GearBox_Register_Dummy();
    GearBox_Register_Manual();
    GearBox_Register_DVA();
    GearBox_Register_Automatic();
    GearBox_Register_Auto_Conv();
    GearBox_Register_Auto_AMT();
    GearBox_Register_CVT();
    GearBox_Register_DCT();
    GearBox_Register_NoGearBox();
    DriveLine_Register_Dummy();
    DriveLine_Register_GenFront();
    DriveLine_Register_GenRear();
    DriveLine_Register_Gen2p2Front();
    DriveLine_Register_Gen2p2Rear();
    DriveLine_Register_Gen4WD();
    DriveLine_Register_GenAxle();
    PTGenCpl_Register_Visco();
    PTGenCpl_Register_Locked();
    PTGenCpl_Register_TrqSensing();
    PTGenCpl_Register_DVA_Locked();
    PTGenCpl_Register_TrqVec();
    TransmCU_Register_Automatic();
    TransmCU_Register_Auto_Conv();
    TransmCU_Register_Auto_AMT();
    TransmCU_Register_CVT();
    TransmCU_Register_DCT();
}
