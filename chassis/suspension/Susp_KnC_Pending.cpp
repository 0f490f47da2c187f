// Susp_KnC_Pending.cpp — the registration functions of the KnC kinds whose modules are not built yet
// (map-based kinematics, compliance kinds, trailer kinematics, multibody axles) and the reader of
// legacy mapping files. They register nothing, so a data set naming such a kind is refused as an
// unknown kind; each moves into its module when that is built.
#include "SuspPriv.h"

#include "Log.h"

extern "C" {

int KnC_Register_Kin_MapNL(void) { return 0; }
int KnC_Register_Kin_Sleeve(void) { return 0; }
int KnC_Register_Kin_Crank(void) { return 0; }
int KnC_Register_Kin_SemiTrailingArm(void) { return 0; }
int KnC_Register_Com_Dummy(void) { return 0; }
int KnC_Register_Com_SetZero(void) { return 0; }
int KnC_Register_Com_CoeffConst_Fr1(void) { return 0; }
int KnC_Register_Com_CoeffConst_Fr2(void) { return 0; }
int KnC_Register_Com_CoeffLin_Fr1(void) { return 0; }
int KnC_Register_Com_CoeffLin_Fr2(void) { return 0; }
int KnC_Register_Com_DisplaceLin_Fr1(void) { return 0; }
int KnC_Register_Com_DisplaceLin_Fr2(void) { return 0; }
int KnC_Register_Com_Displace2D_Fr1(void) { return 0; }
int KnC_Register_Com_Displace2D_Fr2(void) { return 0; }
int KnC_Register_McPherson(void) { return 0; }
int KnC_Register_McPhersonExtend(void) { return 0; }
int KnC_Register_FourLink(void) { return 0; }
int KnC_Register_FourLinkExtend(void) { return 0; }
int KnC_Register_TwistBeam(void) { return 0; }
int KnC_Register_TwistBeamExtend(void) { return 0; }
int KnC_Register_DoubleWishbone(void) { return 0; }
int KnC_Register_DoubleWishboneExtend(void) { return 0; }

int Car_SuspMod_KnC_New_SuspMapping_ASCII(tInfos *, tSuspAxle *axle, const char *fname)
{
    LogErrF(EC_Init, "%s %s: Legacy KnC mapping file '%s' not supported", vq::susp::PreSuspKnC,
            SuspMod_SuspPre(axle->ModLeft.SuspNo), fname);
    return -1;
}

} // extern "C"
