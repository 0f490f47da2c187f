// GTLib.h — the outside 1D-simulation libraries as the powertrain kind "GT_SUITE" calls them: the
// co-simulation link, which reaches a solver through a connection id and takes values, and the
// real-time library, which runs the model in the process and takes every argument by reference
// (texts followed by their lengths at the end). The functions are resolved by these names; what
// the libraries do inside is theirs.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// ---- the co-simulation link ----------------------------------------------------------------------
// "initialize": the connection id into *connId; 1 on success.
typedef int (*tGTLink_InitializeFunc)(int *connId);
// "gtFileCheck_1": 1 accepted; 0 no such file; -1 another product code; -2 another version.
typedef int (*tGTLink_FileCheckFunc)(int connId, const char *modelFile, const char *product, const char *version,
                                     int *result1, int *result2);
// "gtStartup_2": *result -2 or below when the model failed to start.
typedef void (*tGTLink_StartupFunc)(int connId, const char *modelFile, const char *product, int caseNo, int client,
                                    const char *paramText, double duration, double *result, int nParams);
typedef void (*tGTLink_OpenFunc)(void);                 // "slOpen"
typedef int (*tGTLink_CloseFunc)(int connId, int flag); // "slClose": 0 on success
// "gtAdvance" (mode 0 a step, 2 the final step; the status word is the library's): 0 on success.
typedef int (*tGTLink_AdvanceFunc)(int connId, const double *inputs, int nInputs, int *mode, int *status, double dt);
typedef int (*tGTLink_UpdateFunc)(int connId, double *outputs, int nOutputs); // "gtUpdate": 0 on success
typedef int (*tGTLink_ConnFunc)(int connId); // "gtCheckBack", "gtLinkShutDownConnection": 0 on success
// "gtGetInteger", "gtGetReal": item (kind, index) into *value; 0 on success.
typedef int (*tGTLink_GetIntegerFunc)(int connId, int kind, int index, int *value);
typedef int (*tGTLink_GetRealFunc)(int connId, int kind, int index, double *value);
// "gtGetString": the text of an item into a buffer of the given size (ended by a zero byte within
// it); "gtSetString": an item's text. 0 on success.
typedef int (*tGTLink_GetStringFunc)(int connId, int kind, int index, char *text, int size);
typedef int (*tGTLink_SetStringFunc)(int connId, int kind, int index, const char *text);

// ---- the real-time library ---------------------------------------------------------------------
// Each sets *err nonzero on failure.
typedef void (*tGTRT_OpenFunc)(int *errLevel, int *err); // "slopenrt_"
// "datexist_": *result 1 accepted, 0 no such file, -2 another version.
typedef void (*tGTRT_DatExistFunc)(const char *modelFile, int *result, const char *paramText, const char *version,
                                   int *word1, int *word2, int lenModel, int lenParam, int lenVersion);
// "slgtiman_": starts the model ("GTsuiteRT", model file, parameter text, case, duration, error
// flag, 9, lengths of the model file name and of the parameter text).
typedef void (*tGTRT_StartFunc)(const char *name, const char *modelFile, const char *paramText, int *caseNo,
                                double *duration, int *err, int *nine, int lenModel, int lenParam);
typedef void (*tGTRT_AdvanceFunc)(double *dt, int *nInputs, double *inputs, int *mode, int *status, int *err);
typedef void (*tGTRT_UpdateFunc)(double *outputs, int *err); // "gtupdate_"
typedef void (*tGTRT_CloseFunc)(int *zero);                  // "slclose_"
typedef void (*tGTRT_SetStringFunc)(int *err, int *kind, int *index, const char *text, int len);
// The text into a buffer of len bytes, ended by a zero byte within it.
typedef void (*tGTRT_GetStringFunc)(int *err, int *kind, int *index, char *text, int len);
typedef void (*tGTRT_SetIntegerFunc)(int *err, int *kind, int *index, int *value);
typedef void (*tGTRT_GetIntegerFunc)(int *err, int *kind, int *index, int *value);
typedef void (*tGTRT_SetRealFunc)(int *err, int *kind, int *index, double *value);
typedef void (*tGTRT_GetRealFunc)(int *err, int *kind, int *index, double *value);

#ifdef __cplusplus
}
#endif
