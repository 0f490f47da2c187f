// TrailerDrawbar2Axle.cpp — the variant Drawbar_2Axle: the two-axle drawbar trailer, n = 12 (body x, y, z, roll, pitch, yaw,
// the turntable's turn, the drawbar's pitch, then the wheel travels of FL, FR on the turntable and
// RL, RR on Fr1).
#include "TrailerMV.h"

#include "MBTrailerTree.h"

namespace {

void buildDrawbar2Axle(vq::mbt::Model &m, tTrailerModel &tr)
{
    vq::mbt::trailerDrawbar(m, tr, 4);
}

} // namespace

extern "C" {

int Trailer_Drawbar2Axle_MV_New(tTrailerModel *tr)
{
    return vq::mbt::trailerVariantInstall(*tr, "Drawbar_2Axle", buildDrawbar2Axle);
}

void Trailer_Drawbar2Axle_MV_Kin_Calc(tTrailerModel *tr)
{
    vq::mbt::trailerKinematics(tr);
}

void Trailer_Drawbar2Axle_MV_Dyn_Calc(tTrailerModel *tr)
{
    vq::mbt::trailerDynamics(tr);
}

void Trailer_Drawbar2Axle_MV_Fr1_Tr2Fr0_Calc(tTrailerModel *tr)
{
    vq::mbt::trailerFr1Rotation(*tr);
}

} // extern "C"
