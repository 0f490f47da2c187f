// Numerics.h — the numerics library's public interface in one include: map data containers, 1D and
// 2D linear maps, map utilities, 1D and 2D cubic splines, numerical utilities, the PID controller
// and geographic coordinate conversion.
#pragma once
#include "MapData.h"
#include "MapUtils.h"
#include "LinMap.h"
#include "LinMap2D.h"
#include "Spline.h"
#include "Spline2D.h"
#include "MathUtils.h"
#include "Ctrl.h"
#include "GeoConv.h"
#include "MapInfo.h"
