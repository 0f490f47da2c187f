// SimCoreQuants.cpp — the core's own quantities: simulation and wall-clock time, step, state,
// start count, time acceleration, the CPU time of every phase of a cycle, memory figures and the
// log counters; then the direct variable access and the configuration export add their parts.
#include "SimCorePriv.h"

#include "DStore.h"
#include "DataDict.h"
#include "Log.h"

#include <string>

// The dictionary is given this variable's address, so it must exist for the whole run. The
// emergency loop also advances it: SimCore_MainThreadEmergencyStep adds SimCore.DeltaT, or 0.001 s
// when that is not above zero.
double TimeGlobal = 0.0;
// A variable of its own beside SimCore.DeltaT, which the emergency step reads; the quantity
// "DeltaT" shows this one.
double DeltaT = 0.0;

namespace {

// Wraps the declaring call, so an entry gets the attribute without a local variable. Counters such
// as SC.Start.No and Log.nLog get it too, not just times.
void timeAttribute(tDDictEntry *entry)
{
    DDefAttrib(entry, DDICT_ATTR_TIME);
}

} // namespace

extern "C" {

// DDefMeaning takes no entry: its text belongs to the declaration that follows, so each pair must
// stay together and in this order. Inserting a declaration between the two would give it the wrong
// description.
int SimCore_DeclQuants(void)
{
    DDefMeaning("simulation time since the test run started");
    timeAttribute(DDefDouble(nullptr, "Time", "s", &SimCore.Time, DVA_None));
    DDefMeaning("wall-clock time since the main loop started (at the program's start, not the test run's); how late a "
                "run is: the growth of Time.WC - Time during it");
    timeAttribute(DDefDouble(nullptr, "Time.WC", "s", &SimCore.TimeWC, DVA_None));
    DDefMeaning("simulation time since the program started");
    timeAttribute(DDefDouble(nullptr, "Time.Global", "s", &TimeGlobal, DVA_None));
    DDefMeaning("largest step (DeltaT) of the main loop within each 0.08 s of steps: simulated time, no measure of a "
                "cycle's wall or computing time");
    DDefDouble4(nullptr, "DeltaTPeak", "s", &simCore.DeltaTPeak, DVA_None);
    DDefMeaning("step of the current main-loop cycle");
    DDefDouble4(nullptr, "DeltaT", "s", &DeltaT, DVA_None);
    DDefMeaning("state of the simulation loop: 2 idle, 3 to 7 starting, 8 simulating, 9 to 14 ending, 16 paused");
    DDefStates(DDefUInt(nullptr, "SC.State", "", &SimCore.State, DVA_None), SCState_NumStates, 0);
    DDefMeaning("number of test runs started since the program started");
    timeAttribute(DDefUInt(nullptr, "SC.Start.No", "", &SimCore.StartNo, DVA_None));
    DDefMeaning("time acceleration of a run: simulated time per wall time (1 real time, 999 as fast as the models "
                "compute, 0.01 and below a start in pause)");
    // One of three quantities here declared with DVA_IO_In instead of DVA_None; the other two are
    // the SC.SimLoad ones below. simCore_Records_Init starts it at 999.
    DDefDouble4(nullptr, "SC.TAccel", "", &SimCore.TAccel, DVA_IO_In);
    DDefMeaning("added computing load for tests of real-time behaviour (-simload): 1 prolongs each cycle by "
                "SC.SimLoad.Time, any other value makes its computing time that");
    DDefUInt(nullptr, "SC.SimLoad.Mode", "", &SimCore.SimLoadMode, DVA_IO_In);
    DDefMeaning("added computing time per cycle for tests of real-time behaviour: 0 or below none");
    DDefDouble(nullptr, "SC.SimLoad.Time", "ms", &SimCore.SimLoadTime, DVA_IO_In);

    // Names are matched to the doubles of tSimCoreTCPU by position alone, so both must keep the
    // same order.
    static const char *const tcpuNames[] = {
        "Cycle",      "In",      "DrivMan", "Traffic", "VehicleControl", "Vehicle",      "Trailer", "Brake",
        "PowerTrain", "Sensors", "User",    "Out",     "ZafsPoll",       "ZafsEvalSend", "Total",
    };
    // Compares sizes only: 15 names need a struct of 15 doubles. Two swapped names would still
    // compile and label each other's times.
    static_assert(sizeof(tSimCoreTCPU) == sizeof tcpuNames / sizeof tcpuNames[0] * sizeof(double));
    tDDefPrefix *tcpu = DDefaultCreate("TCPU.");
    // Cycle has to be the first member, because the pointer walks on from it through the whole
    // struct.
    double *value = &SimCore.TCPU.Cycle;
    for (const char *name : tcpuNames) {
        // A std::string makes the comparisons below compare text, not pointers, and allows the
        // concatenation.
        const std::string part = name;
        DDefMeaning(part == "Cycle"
                        ? "step of the main loop (simulated time of a cycle); the cycle's computing time is "
                          "TCPU.Total"
                    : part == "Total" ? "computing time of the last cycle's models and communication"
                                      : ("computing time of the last cycle's step: " + part).c_str());
        DDefDouble4(tcpu, name, "s", value++, DVA_None);
    }
    // Released only after the loop, as each declaration in it uses the prefix.
    DDefaultDelete(tcpu);

    DVA_DeclQuants();
    DDefMeaning("free memory of the machine");
    DDefUInt(nullptr, "SC.MemFree", "Byte", &simCore.MemFree, DVA_None);
    DDefMeaning("memory the program uses");
    DDefUInt(nullptr, "SC.MemUsed", "Byte", &simCore.MemUsed, DVA_None);
    DDefMeaning("test run number at which the memory use was last measured");
    DDefUInt(nullptr, "SC.MemUsed.TRNo", "", &simCore.MemUsedTRNo, DVA_None);
    DDefMeaning("number of session-log messages so far");
    timeAttribute(DDefInt(nullptr, "Log.nLog", "", &Log_nLog, DVA_None));
    DDefMeaning("number of warnings so far");
    timeAttribute(DDefInt(nullptr, "Log.nWarn", "", &Log_nWarn, DVA_None));
    DDefMeaning("number of errors so far");
    timeAttribute(DDefInt(nullptr, "Log.nError", "", &Log_nError, DVA_None));
    DStoreDeclQuants();
    SimCore_ExportConfig();
    return 0;
}

} // extern "C"
