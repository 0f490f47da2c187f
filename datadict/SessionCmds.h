// SessionCmds.h — the session commands: one run-time expression from the simulation parameters
// ("SessionCmds"), compiled while a test run starts, activated at the end of the start and
// evaluated at the output point of every main-loop cycle for the rest of the session.
#pragma once

#include "UDF.h"
#include "VQThread.h"

#ifdef __cplusplus
extern "C" {
#endif

extern tUDF *SessionUDF;           /* the active expression, or null */
extern tUDF *NextSessionUDF;       /* waiting for activation; may be the active one */
extern tVQThMutex SessionUDFMutex; /* guards both against the evaluation */
extern int _SessionCmdsDebug;

int SessionCmds_Init(void);
int SessionCmds_SetNext(char **lines); /* 0, or 1 when the text gave no expression */
int SessionCmds_Activate(void);        /* 0, or -1 when linking failed */
void SessionCmds_Eval(void);
void SessionCmds_Cleanup(void);

#ifdef __cplusplus
}
#endif
