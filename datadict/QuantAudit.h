// QuantAudit.h — quantity audits: a client asks before a test run to watch one quantity during a
// window (of time, driven distance, maneuver numbers, or while an expression holds); when the
// window closes its last, smallest, largest and mean value go out as a scratchpad note
// "QuantAudit-<name>".
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

enum { QuantAudit_Time = 0, QuantAudit_Distance = 1, QuantAudit_Maneuver = 2, QuantAudit_Expr = 3 };

extern int _QuantAuditDebug;

int QuantAudit_Init(void);
void QuantAudit_Cleanup(void);
/* A "qaudit" message (8-byte name field, then NUL-terminated specifications), collected while
   the simulation state is at most Start. The ...From form takes the sending Zaf client: a client
   (id above 0) must be an allowed peer; 0 or below means the program itself. Messages from the
   network must come through QuantAudit_EvalMsgFrom. 0 taken, -1 refused. */
int QuantAudit_EvalMsg(const void *message, int size);
int QuantAudit_EvalMsgFrom(const void *message, int size, int client);
void QuantAudit_Clear(void);
void QuantAudit_Begin(void);
/* 0, or -1 for an unknown quantity, a bad mode or an expression that does not compile. Window
   expressions are compiled restricted: they may not send messages, jump maneuvers or assign to
   anything but their own variables. */
int QuantAudit_Add(const char *name, int mode, const char *expression, double start, double end);
void QuantAudit_Observe(void);
void QuantAudit_Finish(void);

#ifdef __cplusplus
}
#endif
