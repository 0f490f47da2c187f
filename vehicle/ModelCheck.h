// ModelCheck.h — model checks of the vehicle before and after the static conditions, and their
// progress shown to the front end.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

void ModelCheck_SetProgress(int progress);
void ModelCheck_BeforePre_Begin(void);
void ModelCheck_AfterPre_Begin(void);
void ModelCheck_End(void);

#ifdef __cplusplus
}
#endif
