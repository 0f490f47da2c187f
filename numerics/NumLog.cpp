// NumLog.cpp — error reports of the numerics library, passed on to the session log.
#include "NumLog.h"

#include <cstdarg>
#include <cstdio>

#include "Log.h"

namespace vq::num {

void numLogInitError(const char *fmt, ...)
{
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    LogErrStr(EC_Init, text);
}

} // namespace vq::num
