// ModelCheck.h — model checks of the vehicle before and after the static conditions: the design
// file "ModelCheck.txt" that every component writes its summary into while a check phase runs, and
// the progress shown to the front end.
#pragma once

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

// Progress of the checks in weight units; a progress other than 0 asks for a state message.
void ModelCheck_SetProgress(int progress);
// The weights of the checks the project's model-check file switches on; also stored in the
// vehicle record (0 when the file is unreadable).
int ModelCheck_WeightSum(void);
const char *ModelCheck_GetDesignFName(void);
// The open design file, or the design file opened for appending (null when that fails).
FILE *ModelCheck_OpenAppendDesignFile(void);
// Opens a new, empty design file in the model-check output directory.
void ModelCheck_BeforePre_Begin(void);
// Continues the design file (appends) unless one is open.
void ModelCheck_AfterPre_Begin(void);
// Closes the design file.
void ModelCheck_End(void);
// The open design file, or null outside a check phase (writers then skip their summary).
FILE *ModelCheck_GetDesignFile(void);

// The result file of one check, named without extension, in the model-check output directory, with
// the columns declared before (OutQuant_...): 0, or the negative result of OutQuant_CreateFiles.
int ModelCheck_CreateFile(const char *name);
// Version and test-run lines of the result file's information part.
void ModelCheck_OutQuant_AppendTRInfo(void);
void ModelCheck_IncrProgress(int delta);

#ifdef __cplusplus
}
#endif
