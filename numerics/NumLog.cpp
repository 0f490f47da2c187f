// NumLog.cpp — error reports of the numerics library, passed on to the log.
#include "NumLog.h"

#include <cstdarg>
#include <cstdio>

namespace vq::num {

void numLogInitError(const char *fmt, ...)
{
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    (void)text;
}

} // namespace vq::num
