// TrailerSemi1Axle.cpp — the variant Semi_1Axle: the one-axle semitrailer, n = 8 (body x, y, z, roll, pitch, yaw, then the
// wheel travels of FL and FR on Fr1).
#include "TrailerMV.h"

#include "MBTrailerTree.h"

namespace {

void buildSemi1Axle(vq::mbt::Model &m, tTrailerModel &tr)
{
    vq::mbt::trailerSemi(m, tr, 2);
}

} // namespace

extern "C" {

int Trailer_Semi1Axle_MV_New(tTrailerModel *tr)
{
    return vq::mbt::trailerVariantInstall(*tr, "Semi_1Axle", buildSemi1Axle);
}

void Trailer_Semi1Axle_MV_Kin_Calc(tTrailerModel *tr)
{
    vq::mbt::trailerKinematics(tr);
}

void Trailer_Semi1Axle_MV_Dyn_Calc(tTrailerModel *tr)
{
    vq::mbt::trailerDynamics(tr);
}

void Trailer_Semi1Axle_MV_Fr1_Tr2Fr0_Calc(tTrailerModel *tr)
{
    vq::mbt::trailerFr1Rotation(*tr);
}

} // extern "C"
