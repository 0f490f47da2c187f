// DrivMan.h — the maneuver module as the rest of the program sees it so far: the record with the
// number of the maneuver being driven ("DM.ManNo", read by the quantity audits) and the jumps
// that run-time expressions ask for. The maneuver list itself is built with the maneuver module.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tDrivMan {
    int ManNo;            /* maneuver being driven; quantity "DM.ManNo" */
    int nMan;             /* maneuvers in the test run's list */
    int ManNoNext;        /* maneuver a jump asked for, -1 none */
} tDrivMan;

extern tDrivMan DrivMan;

/* Registers the jumps with the run-time expressions. */
void DrivMan_Init(void);
void DrivMan_DeclQuants(void);
/* Makes that maneuver the next one, clamped to the list: 0, or -2 outside the state Simulate or
   without a maneuver list. */
int  DrivMan_Jump(int manNo);
/* A number, "+n"/"-n" relative to the current maneuver, or a label: as DrivMan_Jump; an unknown
   label logs "Jump to undefined label '%s'" (error class 2) and gives -1. */
int  DrivMan_JumpStr(const char *text);

#ifdef __cplusplus
}
#endif
