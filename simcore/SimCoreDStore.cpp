// SimCoreDStore.cpp — the core's result storage: where result files go, the storing set-up at
// every test-run start, and the data modules around a run (audits, session commands, scratchpad).
#include "SimCorePriv.h"

#include <string>

namespace {

std::string initialOutPath;
std::string outPath;
std::string outPathFormat;

} // namespace

extern "C" {

tDStore *SimCore_DStore_Setup(void) { return nullptr; }
void SimCore_DStore_Cleanup(void) {}
int SimCore_PrepareStoring_1st(void) { return 0; }
int SimCore_PrepareStoring_2nd(void) { return 0; }
const char *SimCore_GetInitialOutPath(void) { return initialOutPath.c_str(); }
const char *SimCore_GetOutPath(void) { return outPath.c_str(); }
void SimCore_SetOutPathFormat(const char *pattern) { outPathFormat = pattern != nullptr ? pattern : ""; }

int simCore_DStore_Init(void) { return 0; }
int simCore_DStore_Active(void) { return 0; }
void simCore_DStore_Status(tSimCoreDStoreStatus *status) { *status = tSimCoreDStoreStatus{}; }
int simCore_DStore_FileCount(void) { return 0; }
void simCore_DStore_AtEnd(void) {}
void simCore_DStore_Abort(void) {}
long simCore_DStore_WritingSize(void) { return -1; }
void simCore_DStore_Flush(void) {}
int simCore_DStore_BeginRun(void) { return 0; }
void simCore_DStore_SaveDeferred(void) {}
void simCore_DStore_RecordMsg(const char *, unsigned, const void *, int) {}
void simCore_DStore_ResetMsgCount(void) {}
int simCore_DStore_MsgStart(int, int) { return 0; }
int simCore_DStore_MsgStop(int) { return 0; }
void simCore_Simulate_Output(void) {}
void simCore_Init_DataModules(void) {}
void simCore_Cleanup_DataModules(void) {}
void simCore_DataModules_TestRunClear(void) {}
void simCore_DataModules_TestRunBegin(void) {}
void simCore_SessionCmds_Prepare(void) {}
void simCore_SessionCmds_Eval(void) {}
void simCore_QuantAudit_Finish(void) {}
int simCore_QuantAudit_EvalMsg(char *, int, int) { return -1; }

} // extern "C"
