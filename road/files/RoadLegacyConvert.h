/* RoadLegacyConvert.h - conversion of networks read from 5.x road files and from the old text format:
 * positions measured in 5.x lengths re-expressed in current lengths, and the lists that map old
 * traffic sign names to current ones. */
#pragma once

#include "RoadTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Converts every link's positions in place; progress and failure go to message list 0. */
void road50Combat(tRoad *road);
/* Old traffic sign type names (the sign's and its supplementary signs') to current ones: every
 * mapping list of kind 601 in turn (a road without lists first gets the default list), and the
 * fixed table of later renames. A replaced name stays the caller's; the copy put in its place is
 * the caller's to free too. 0. */
int roadTrfSignCombat(tRoad *road, struct tRoadTrafficSign *sign);
int roadTrfSignCombat2(tRoad *road, struct tRoadTrafficSign *sign);
/* Appends a copy of a name mapping list of a kind (601: traffic sign type names): 0, -1 for a
 * missing argument, -4 without memory. */
int RoadAddMappingList(tRoad *road, int kind, const char *const *oldNames, const char *const *newNames);

#ifdef __cplusplus
}
#endif
