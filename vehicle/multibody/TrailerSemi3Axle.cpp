// TrailerSemi3Axle.cpp — the variant Semi_3Axle: the three-axle semitrailer, n = 12 (body x, y, z, roll, pitch, yaw, then
// the wheel travels of FL, FR, RL, RR, ML, MR, all carriers on Fr1; the middle axle comes last).
#include "TrailerMV.h"

#include "MBTrailerTree.h"

namespace {

void buildSemi3Axle(vq::mbt::Model &m, tTrailerModel &tr)
{
    vq::mbt::trailerSemi(m, tr, 6);
}

} // namespace

extern "C" {

int Trailer_Semi3Axle_MV_New(tTrailerModel *tr)
{
    return vq::mbt::trailerVariantInstall(*tr, "Semi_3Axle", buildSemi3Axle);
}

void Trailer_Semi3Axle_MV_Kin_Calc(tTrailerModel *tr)
{
    vq::mbt::trailerKinematics(tr);
}

void Trailer_Semi3Axle_MV_Dyn_Calc(tTrailerModel *tr)
{
    vq::mbt::trailerDynamics(tr);
}

void Trailer_Semi3Axle_MV_Fr1_Tr2Fr0_Calc(tTrailerModel *tr)
{
    vq::mbt::trailerFr1Rotation(*tr);
}

} // extern "C"
