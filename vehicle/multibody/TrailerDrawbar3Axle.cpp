// TrailerDrawbar3Axle.cpp — the variant Drawbar_3Axle: the three-axle drawbar trailer, n = 14 (body x, y, z, roll, pitch, yaw,
// the turntable's turn, the drawbar's pitch, then the wheel travels of FL, FR on the turntable and
// RL, RR, ML, MR on Fr1).
#include "TrailerMV.h"

#include "MBTrailerTree.h"

namespace {

void buildDrawbar3Axle(vq::mbt::Model &m, tTrailerModel &tr)
{
    vq::mbt::trailerDrawbar(m, tr, 6);
}

} // namespace

extern "C" {

int Trailer_Drawbar3Axle_MV_New(tTrailerModel *tr)
{
    return vq::mbt::trailerVariantInstall(*tr, "Drawbar_3Axle", buildDrawbar3Axle);
}

void Trailer_Drawbar3Axle_MV_Kin_Calc(tTrailerModel *tr)
{
    vq::mbt::trailerKinematics(tr);
}

void Trailer_Drawbar3Axle_MV_Dyn_Calc(tTrailerModel *tr)
{
    vq::mbt::trailerDynamics(tr);
}

void Trailer_Drawbar3Axle_MV_Fr1_Tr2Fr0_Calc(tTrailerModel *tr)
{
    vq::mbt::trailerFr1Rotation(*tr);
}

} // extern "C"
