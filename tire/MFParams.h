// MFParams.h — the reader of the Magic Formula keys into the coefficient record.
#pragma once

#include "MFModel.h"
#include "TirePriv.h"

namespace vq::tire {

// Reads every key the fit type (6 or 61) and USE_MODE ask for; wrong keys are logged and counted
// in keys, reading goes on. False when a key was wrong.
bool readMFParams(KeyReader &keys, MFCoef &c, int fitType, int tireNo);

} // namespace vq::tire
