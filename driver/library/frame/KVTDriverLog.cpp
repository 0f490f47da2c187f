// KVTDriverLog.cpp — the library's one message path. No lock: each call formats into storage of
// its own, so job threads and the simulation thread may report at the same time.
#include "KVTDriverLog.h"

#include "KVTDriver.h"
#include "PathUtils.h"
#include "VqCompileStamp.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Turns a code and a printf-style text into one message and passes it to the handler in KVTDrvLog,
// the shared state. KVTDrv_ThrowEx formats and calls the handler; ThrowEx_Dummy, the default one,
// picks tag and stream from the code. Messages may come before the log is opened: this initial
// value has a handler but no file, so they go to standard output. Opening and closing swap file
// and handler, so do both while no other thread reports.
tKVTDrvLog KVTDrvLog = {0, {0}, nullptr, ThrowEx_Dummy, 1};

#ifndef KVTDRV_COMPILE_BY
#define KVTDRV_COMPILE_BY "unknown"
#define KVTDRV_COMPILE_SYSTEM "unknown"
#endif

const char KVTDrv_BuiltVersion[] = "15048";
const char KVTDrv_CompileTime[] = KVTDRV_COMPILE_TIME;
const char KVTDrv_CompileBy[] = KVTDRV_COMPILE_BY;
const char KVTDrv_CompileSystem[] = KVTDRV_COMPILE_SYSTEM;
const char KVTDrv_LibInfo[] = "(@@)KVTDriver linux64 6.7.0 2017-08-16";
const int KVTDrv_EnumID_Ex = 5110000;

namespace {

constexpr size_t kMaxText = 1024; // 1023 characters and the terminator

// Taking the array by reference keeps its size in the type, so sizeof text is 1024 and not the
// size of a pointer. vsnprintf then cuts and terminates: a text of 1500 characters leaves its
// first 1023.
void formatText(char (&text)[kMaxText], const char *format, va_list ap)
{
    if (format == nullptr) {
        text[0] = '\0';
        return;
    }
    vsnprintf(text, sizeof text, format, ap);
}

} // namespace

extern "C" {

void KVTDrv_ThrowEx(int code, const char *format, ...)
{
    char text[kMaxText];
    va_list ap;
    va_start(ap, format);
    formatText(text, format, ap);
    va_end(ap);
    tKVTDrvLogHandler handler = KVTDrvLog.Handler != nullptr ? KVTDrvLog.Handler : ThrowEx_Dummy;
    // The finished text goes in as the argument of "%s", so a percent sign in it, say from a file
    // name, is not read as a format again.
    handler(code, "%s", text);
    if (KVTDrvLog.File != nullptr)
        fflush(KVTDrvLog.File);
}

int ThrowEx_Dummy(int code, const char *format, ...)
{
    char text[kMaxText];
    va_list ap;
    va_start(ap, format);
    formatText(text, format, ap);
    va_end(ap);
    size_t len = strlen(text);
    // Trailing line ends come off because the branches below add their own: code 10 with a text
    // ending in a line end gives one line and no blank one after it. Code 2 is written raw; code 1
    // gets no line end, so the next output continues its line.
    if (code != 2) {
        while (len > 0 && (text[len - 1] == '\n' || text[len - 1] == '\r'))
            text[--len] = '\0';
    }
    // Code 0 goes to standard output even while a log file is open. From 500 on nothing is
    // written, and a negative code lands in the detail branch.
    FILE *out = (code != 0 && KVTDrvLog.Active && KVTDrvLog.File != nullptr) ? KVTDrvLog.File : stdout;
    if (code == 0)
        fprintf(out, "%s\n", text);
    else if (code == 1)
        fprintf(out, "\t%s", text);
    else if (code == 2)
        fputs(text, out);
    else if (code < 100)
        fprintf(out, "\t%s\n", text);
    else if (code < 200)
        fprintf(out, "MESSAGE\t%s\n", text);
    else if (code < 300)
        fprintf(out, "WARNING\t%s\n", text);
    else if (code < 400)
        fprintf(out, "ERROR\t%s\n", text);
    else if (code < 500)
        fprintf(out, "FATALERROR\t%s\n", text);
    return 0;
}

int KVTDrv_LogInit(const char *name)
{
    return KVTDrv_LogInit2(name, ThrowEx_Dummy);
}

int KVTDrv_LogInit2(const char *name, tKVTDrvLogHandler handler)
{
    // Closing comes first because KVTDrv_LogDelete resets the handler; called after the next
    // assignment it would drop the new one.
    if (KVTDrvLog.Active)
        KVTDrv_LogDelete();
    KVTDrvLog.Handler = handler != nullptr ? handler : ThrowEx_Dummy;
    KVTDrvLog.Everything = 1;
    if (name != nullptr && name[0] != '\0') {
        // A name that does not fit would open a file of another name.
        const size_t len = strlen(name);
        // Emptied and written at its place, never through a link; a FIFO there is refused at once.
        const char *why = "the name is too long";
        FILE *fp = len < sizeof KVTDrvLog.LogFName ? PathOpenLog(name, 1, &why) : nullptr;
        if (fp == nullptr) {
            KVTDrv_ThrowEx(0, "Can't open the KVTDriver logfile '%s': %s", name, why);
            return 1;
        }
        memcpy(KVTDrvLog.LogFName, name, len + 1);
        KVTDrvLog.File = fp;
    } else {
        KVTDrvLog.File = stderr;
    }
    KVTDrvLog.Active = 1;
    return 0;
}

int KVTDrv_LogInitExtern(tKVTDrvLogHandler handler)
{
    // Closes an older file and sets the default handler, which stays if the argument is null. With
    // File null that default writes to standard output.
    KVTDrv_LogInit(nullptr);
    KVTDrvLog.LogFName[0] = '\0';
    KVTDrvLog.File = nullptr;
    if (handler != nullptr)
        KVTDrvLog.Handler = handler;
    KVTDrvLog.Active = 1;
    return 0;
}

void KVTDrv_LogDelete(void)
{
    if (!KVTDrvLog.Active)
        return;
    if (KVTDrvLog.File != nullptr && KVTDrvLog.File != stdout && KVTDrvLog.File != stderr)
        fclose(KVTDrvLog.File);
    KVTDrvLog.File = stderr;
    KVTDrvLog.LogFName[0] = '\0';
    KVTDrvLog.Handler = ThrowEx_Dummy;
    KVTDrvLog.Everything = 1;
    KVTDrvLog.Active = 0;
}

void KVTDrv_LogEverything(void)
{
    KVTDrvLog.Everything = 1;
}
// KVTDrv_ThrowEx does not look at this flag; KVTDrv_Init tests it before logging the parameters.
// Opening and closing the log set it back to 1, so call this after opening.
void KVTDrv_LogNothing(void)
{
    KVTDrvLog.Everything = 0;
}

void KVTDrv_LogLogo(int code)
{
    static const char rule[] = "_____________________________________________________________________________";
    static_assert(sizeof rule == 78, "the rule is 77 underscores");
    KVTDrv_ThrowEx(code, "%s", rule);
    KVTDrv_ThrowEx(code, "%s", "");
    KVTDrv_ThrowEx(code, " KVTDriver  Version %s", KVTDrv_LibVersion);
    KVTDrv_ThrowEx(code, "%s", " Driver model library of the Velmotra vehicle-dynamics simulation");
    KVTDrv_ThrowEx(code, "%s", " Virtual driver: desired course, speed profile, control and learning");
    KVTDrv_ThrowEx(code, "%s", rule);
    KVTDrv_ThrowEx(code, "%s", "");
    KVTDrv_ThrowEx(code, "%s", " Questions and reports: the Velmotra team");
    KVTDrv_ThrowEx(code, " Version %s #%s compiled %s@%s %s", KVTDrv_LibVersion, KVTDrv_BuiltVersion, KVTDrv_CompileBy,
                   KVTDrv_CompileSystem, KVTDrv_CompileTime);
    KVTDrv_ThrowEx(code, "%s", "");
    KVTDrv_ThrowEx(code, "%s", "");
}

} // extern "C"
