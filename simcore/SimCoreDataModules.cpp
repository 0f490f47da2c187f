// SimCoreDataModules.cpp — the data modules around a test run as the core calls them: scratchpad
// notes, quantity audits and session commands, at program start, at every run and each cycle.
#include "SimCorePriv.h"

extern "C" {

void simCore_Init_DataModules(void) {}
void simCore_Cleanup_DataModules(void) {}
void simCore_DataModules_TestRunClear(void) {}
void simCore_DataModules_TestRunBegin(void) {}
void simCore_SessionCmds_Prepare(void) {}
void simCore_SessionCmds_Eval(void) {}
void simCore_QuantAudit_Observe(void) {}
void simCore_QuantAudit_Finish(void) {}
int simCore_QuantAudit_EvalMsg(char *, int, int) { return -1; }
void simCore_SPad_WriteNotes(tInfos *) {}

} // extern "C"
