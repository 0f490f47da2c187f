// TrailerSemi2Axle.cpp — the variant Semi_2Axle: the two-axle semitrailer, n = 10 (body x, y, z, roll, pitch, yaw, then the
// wheel travels of FL, FR, RL, RR, all carriers on Fr1).
#include "TrailerMV.h"

#include "MBTrailerTree.h"

namespace {

void buildSemi2Axle(vq::mbt::Model &m, tTrailerModel &tr)
{
    vq::mbt::trailerSemi(m, tr, 4);
}

} // namespace

extern "C" {

int Trailer_Semi2Axle_MV_New(tTrailerModel *tr)
{
    return vq::mbt::trailerVariantInstall(*tr, "Semi_2Axle", buildSemi2Axle);
}

void Trailer_Semi2Axle_MV_Kin_Calc(tTrailerModel *tr)
{
    vq::mbt::trailerKinematics(tr);
}

void Trailer_Semi2Axle_MV_Dyn_Calc(tTrailerModel *tr)
{
    vq::mbt::trailerDynamics(tr);
}

void Trailer_Semi2Axle_MV_Fr1_Tr2Fr0_Calc(tTrailerModel *tr)
{
    vq::mbt::trailerFr1Rotation(*tr);
}

} // extern "C"
