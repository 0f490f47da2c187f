// MFParams.h — the reader of the Magic Formula keys into the coefficient record.
#pragma once

#include "MFModel.h"
#include "TirePriv.h"

namespace vq::tire {

// Reads every key the fit type (6 or 61) and USE_MODE ask for; wrong keys are logged and counted
// in keys, reading goes on. False when a key was wrong; the mode of c stays 0 when the fit type or
// the use mode ended the reading at once.
bool readMFParams(KeyReader &keys, MFCoef &c, int fitType, int tireNo);

// After the reads: a value of the tire parameter file's coefficients that the kind did not read, and
// a property file line of a key it did not read, only warn where they are no value: they change
// nothing.
void warnUnread(KeyReader &keys);

} // namespace vq::tire
