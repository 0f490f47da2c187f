// AxleStep.h — small pieces every multibody axle's step and map building uses: whether the core
// simulates, a line element's signed length and direction, the wheel's angles, the map data of a
// build freed on every exit, and a side record's load component by its index.
#pragma once

#include "CarRecord.h"
#include "LinMap2D.h"
#include "MapData.h"
#include "SimCore.h"
#include "Vec3.h"

#include <cmath>
#include <cstring>

namespace vq::axlestep {

inline bool simulating()
{
    return SimCore.State == SCState_Simulate;
}

// Length with the sign of the height difference, and the unit direction lower to upper point
// ((0, 0, 0) where the points meet).
inline void lengthOf(const double upp[3], const double low[3], double &len, double e[3])
{
    double d[3];
    vq::vec3::sub(upp, low, d);
    const double l = vq::vec3::norm(d);
    for (int k = 0; k < 3; k++)
        e[k] = l == 0 ? 0.0 : d[k] / l;
    len = d[2] < 0 ? -l : l;
}

// The wheel's angles rx, ry, rz of R = Rz(rz) Rx(rx) Ry(ry), row-major.
inline void anglesZxy(const double R[3][3], double r[3])
{
    r[0] = std::asin(R[2][1]);
    r[1] = std::atan2(-R[2][0], R[2][2]);
    r[2] = std::atan2(-R[0][1], R[1][1]);
}

// The map data of a build in one place, freed on every exit.
struct MDataOwner {
    tMData *md[2] = {nullptr, nullptr};
    MDataOwner() = default;
    MDataOwner(const MDataOwner &) = delete;
    MDataOwner &operator=(const MDataOwner &) = delete;
    ~MDataOwner()
    {
        for (tMData *d : md)
            MDataDelete_f(d);
    }
};

// Load component i of a side: Frc2WC x, y, then Trq2WC x, y, z.
inline double *loadOf(tSuspKnCIF &IF, int dir)
{
    return dir < 2 ? &IF.Frc2WC[dir] : &IF.Trq2WC[dir - 2];
}

// The map mode's answer: each side's Kin the first ten values of its kinematics map, and its Com
// the sum over both sides' five loads of the compliance maps: own[s] the five maps of side s's loads
// on side s, opp[s] those of the other side's loads on side s.
inline void answerFromMaps(tSuspKnCIF *rec[2], const double *val[2], tLinMap2D *const *own[2], tLinMap2D *const *opp[2])
{
    for (int s = 0; s < 2; s++)
        for (int k = 0; k < 10; k++)
            rec[s]->Kin[k] += val[s][k];
    double c[6];
    for (int loaded = 0; loaded < 2; loaded++) {
        tSuspKnCIF &self = *rec[loaded], &other = *rec[1 - loaded];
        for (int i = 0; i < 5; i++) {
            const double load = *loadOf(self, i);
            LMV2DEval(own[loaded][i], c, self.qComp, load);
            for (int k = 0; k < 6; k++)
                self.Com[k] += c[k];
            LMV2DEval(opp[1 - loaded][i], c, self.qComp, load);
            for (int k = 0; k < 6; k++)
                other.Com[k] += c[k];
        }
    }
}

// The multibody result lands in Kin, which the framework cleared: kept aside before the step,
// then split into the map's kinematic part and the compliance after it.
inline void keepKin(tSuspKnCIF *rec[2], double kin0[2][10])
{
    for (int s = 0; s < 2; s++) {
        memcpy(kin0[s], rec[s]->Kin, sizeof kin0[s]);
        memset(rec[s]->Kin, 0, sizeof rec[s]->Kin);
    }
}

// The kinematic part is val (the maps at the records' travel), the compliance the pose less
// against (the maps at the travel the axle's own wheels have).
inline void splitKin(tSuspKnCIF *rec[2], const double kin0[2][10], const double *val[2], const double *against[2])
{
    for (int s = 0; s < 2; s++)
        for (int k = 0; k < 10; k++) {
            rec[s]->Com[k] += rec[s]->Kin[k] - against[s][k];
            rec[s]->Kin[k] = kin0[s][k] + val[s][k];
        }
}

} // namespace vq::axlestep
