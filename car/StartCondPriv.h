// StartCondPriv.h — what the files of the car's start and model checks share.
#pragma once

#include <stdio.h>

// The design-configuration section of the characteristics report (progress +1).
void car_MC_DesignCharacteristics(FILE *fp);
