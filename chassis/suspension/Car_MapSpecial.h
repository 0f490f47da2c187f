// Car_MapSpecial.h — evaluation of kinematic maps stored as single-precision vector splines (ten
// components in kinematic-quantity order): values and first derivatives in double precision, with
// the continuation of kinematic maps outside their range (tz and the spring, damper and buffer
// lengths go on linearly along the first argument, everything else keeps its boundary value).
#pragma once

#include "Spline.h"
#include "Spline2D.h"

#ifdef __cplusplus
extern "C" {
#endif

/* values, d_dx: nComp doubles each (at least nine components). Always 0. */
int Car_SpVEvalKin(const tSpline_f *sp, double *values, double *d_dx, double x);
/* values, d_dx1, d_dx2: nComp doubles each; the second argument is held at its range. Always 0. */
int Car_SpV2DEvalKin(const tSpline2D_f *sp, double *values, double *d_dx1, double *d_dx2, double x1, double x2);

#ifdef __cplusplus
}
#endif
