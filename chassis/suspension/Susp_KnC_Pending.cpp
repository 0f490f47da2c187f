// Susp_KnC_Pending.cpp — the registration functions of the KnC kinds whose modules are not built yet
// (the other multibody axles). They register nothing, so a data set naming such a
// kind is refused as an unknown kind; each moves into its module when that is built.
#include "SuspPriv.h"

extern "C" {

int KnC_Register_FourLinkExtend(void) { return 0; }
int KnC_Register_DoubleWishbone(void) { return 0; }
int KnC_Register_DoubleWishboneExtend(void) { return 0; }

} // extern "C"
