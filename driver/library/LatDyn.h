// LatDyn.h — the lateral controller: set-up, course assignment and preview, and the steering step.
// Its state is the driver record's LatDyn block.
#pragma once

#include "DrvRBuf.h"
#include "DrvUtils.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tKVTDrv;

/* A point assigned to the course: cursor, arc length, course point and the course tangent in
   the travel frame. */
typedef struct tDrvLatZuord {
    int    i;
    double s;
    double xc, yc;
    double cosRel, sinRel;
} tDrvLatZuord;

typedef struct tDrvLatDyn {
    tDrvLatZuord Veh, Pre;         /* the vehicle and the preview point */
    double sPOffset;               /* preview offset s_P - s */
    double OffCourseBase;          /* off-course deviation base */
} tDrvLatDyn;

#ifdef __cplusplus
}
#endif
