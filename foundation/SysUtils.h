// SysUtils.h — small text helpers (concatenation, keyword scanning, checksums, binary search,
// name lists) and the operating-system services every module uses: clocks, sleeping, dates,
// memory figures and processor affinity.
#pragma once

#include <stddef.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Text */
int isEmptyLine(const char *line);
char *cat(const char *a, const char *b);               /* static buffer, overwritten by each call */
char *cat_r(char *dest, const char *a, const char *b); /* dest must hold strlen(a)+strlen(b)+1 */
void VQ_StrZero(char *s);
void VQ_MemZero(void *block, size_t len);
void StringNextKeyword(const char *s, const char **start, const char **end);
char *StringNextKeyword2Buf(const char *s, const char **start, const char **end, char *buf, int bufsize);
void StringTrim(const char *s, const char *set, const char **start, const char **end);
char *StringJoin(char sep, const char *first, ...); /* list ends with a null text; static buffer */

unsigned VQ_ChkSum2(const void *data, size_t len, unsigned value);
unsigned VQ_ChkSum(const void *data, size_t len);

int VQ_BinSearch(int *index, const void *key, const void *array, int count, size_t size,
                 int (*compare)(const void *key, const void *elem));

int VQ_CountNames(const char *names);
char **VQ_Names2StrVec(const char *names, int *count);
void VQ_FreeStrVec(char **vec);

/* System */
extern unsigned SysCPUaffinity;

void SysInit(void);
void SysCleanup(void);
void SysNonStdMath(void);
void SysBusyWait(void);
void SysSleep(double seconds);
void SysUSleep(unsigned long microseconds);
double SysGetTime(void);
/* Seconds of a clock that never jumps (not wall-clock time): for intervals, time-outs and pacing. */
double SysGetMonotonicTime(void);
unsigned SysGetUTime(void);
unsigned SysGetDeltaUTime(unsigned *last);
long SysGetTime1970(void);
char *GetLocalDateStr(char *buf, int size, const char *format, const time_t *t);
double SysCheckClock(int samples);
long SysGetMemUsed(void);
long SysGetMemFree(void);
long SysGetStackFree(void);
long SysGetStackFree2(void);
unsigned SysGetAffinityMask(void);

#ifdef __cplusplus
}
#endif
