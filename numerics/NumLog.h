// NumLog.h — internal: the one place where the numerics library reports an error to the log
// (error class 1, "Initialization"); map and spline constructors themselves log nothing.
#pragma once

namespace vq::num {

void numLogInitError(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

} // namespace vq::num
