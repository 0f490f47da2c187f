// KVTDriverLog.cpp — the library's one message path. No lock: each call formats into storage of
// its own, so job threads and the simulation thread may report at the same time.
#include "KVTDriverLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Formats each printf-style report into a buffer on the stack and passes the finished text to the
// handler held in the shared record KVTDrvLog. The built-in handler ThrowEx_Dummy chooses the
// stream and the prefix from the range the code falls in. KVTDrv_LogInitExtern puts a host's
// handler in place, and KVTDrv_LogDelete goes back to the built-in one.
tKVTDrvLog KVTDrvLog = {0, {0}, nullptr, ThrowEx_Dummy, 1};

namespace {

constexpr size_t kMaxText = 1024;   // 1023 characters and the terminator

// Takes the array by reference so that sizeof gives the full 1024 bytes; longer text is cut there
// by vsnprintf.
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
    // The text goes through "%s" because it is already expanded: a percent sign in it must not be
    // read as a format again.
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
    // Code 2 is raw output and keeps its line ends; the other codes lose them here, as most
    // branches below add their own.
    if (code != 2) {
        while (len > 0 && (text[len - 1] == '\n' || text[len - 1] == '\r'))
            text[--len] = '\0';
    }
    // Code 0 goes to stdout even with a log file open.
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

int KVTDrv_LogInitExtern(tKVTDrvLogHandler handler)
{
    KVTDrv_LogDelete();
    KVTDrvLog.LogFName[0] = '\0';
    KVTDrvLog.File = nullptr;
    KVTDrvLog.Handler = handler != nullptr ? handler : ThrowEx_Dummy;
    KVTDrvLog.Everything = 1;
    KVTDrvLog.Active = 1;
    return 0;
}

void KVTDrv_LogDelete(void)
{
    // A second call returns here, so a file is not closed twice.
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

void KVTDrv_LogEverything(void) { KVTDrvLog.Everything = 1; }
void KVTDrv_LogNothing(void) { KVTDrvLog.Everything = 0; }

} // extern "C"
