// SimCoreDataModules.cpp — the data modules around a test run as the core calls them: scratchpad
// notes, quantity audits and session commands, at program start, at every run and each cycle, and
// the scratchpad notes written into every result file's info.
#include "SimCorePriv.h"

#include "ParamGet.h"
#include "QuantAudit.h"
#include "Scratchpad.h"
#include "SessionCmds.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool forceSessionCmds = false; // the last compile failed: try again at the next start
tInfos *spadParams = nullptr;  // the simulation parameters the scratchpad reads

} // namespace

extern "C" {

void simCore_Init_DataModules(void)
{
    spadParams = SimCore.SimParam;
    SPad_Init(SimCore.SimParam, 2, GetTimeAndDist);
    QuantAudit_Init();
    SessionCmds_Init();
    forceSessionCmds = false;
}

void simCore_Cleanup_DataModules(void)
{
    SessionCmds_Cleanup();
    QuantAudit_Cleanup();
    SPad_Cleanup();
    spadParams = nullptr;
}

void simCore_DataModules_TestRunClear(void)
{
    SPad_Clear();
    QuantAudit_Clear();
}

// Re-read simulation parameters come in a new handle: the scratchpad and the audits must read that
// one, not the freed one.
void simCore_DataModules_FollowSimParam(void)
{
    if (SimCore.SimParam == spadParams)
        return;
    spadParams = SimCore.SimParam;
    SPad_Init(SimCore.SimParam, 2, GetTimeAndDist);
}

void simCore_SessionCmds_Prepare(void)
{
    if (!SimCore.SimParamChanged && !forceSessionCmds)
        return;
    char **lines = SimCore.SimParam != nullptr ? iGetTxtOpt(SimCore.SimParam, "SessionCmds") : nullptr;
    forceSessionCmds = SessionCmds_SetNext(lines) != 0;
    free(lines);
}

void simCore_DataModules_TestRunBegin(void)
{
    if (SessionCmds_Activate() != 0)
        forceSessionCmds = true;
    QuantAudit_Begin();
}

void simCore_SessionCmds_Eval(void)
{
    SessionCmds_Eval();
}

void simCore_QuantAudit_Observe(void)
{
    QuantAudit_Observe();
}

void simCore_QuantAudit_Finish(void)
{
    QuantAudit_Finish();
}

int simCore_QuantAudit_EvalMsg(char *msg, int len, int client)
{
    QuantAudit_EvalMsgFrom(msg, len, client);
    return 0;
}

// Every note not yet written, once: "Scratchpad.<type>.<n>" with the note's fields, and the
// type's field names as "Scratchpad.<type>".
void simCore_SPad_WriteNotes(tInfos *info)
{
    // The info handle serves every file of the storage: notes of an earlier file leave it first.
    char **old = InfoListKeys(info, "Scratchpad", 3);
    for (char **k = old; k != nullptr && *k != nullptr; k++)
        InfoDelKey(info, *k);
    InfoFreeTxt(old);
    for (int t = 0, nTypes = SPad_GetTypeCount(); t < nTypes; t++) {
        tSPadType *type = SPad_GetType(t);
        if (type == nullptr || (SPadType_GetFlags(type) & SPadType_DontStore) != 0)
            continue;
        const char *name = SPadType_GetName(type);
        int nNotes = SPadType_GetNoteCount(type);
        unsigned written = 0;
        std::string last;
        for (int i = SPadType_GetStoredIndex(type); i < nNotes; i++) {
            int count = 0;
            const char *const *fields = SPadNote_GetFields(SPadType_GetNote(type, i), &count);
            char key[256];
            snprintf(key, sizeof key, "Scratchpad.%s.%05u", name, written++);
            InfoSetTxtN(info, key, count, fields);
            last = key;
        }
        SPadType_SetStoredIndex(type, nNotes);
        if (written == 0)
            continue;
        int nFields = 0;
        const char *const *fields = SPadType_GetFields(type, &nFields);
        char key[256];
        snprintf(key, sizeof key, "Scratchpad.%s", name);
        InfoSetTxtN(info, key, nFields, fields);
        InfoAddLineBehind(info, key, "");
    }
}

} // extern "C"
