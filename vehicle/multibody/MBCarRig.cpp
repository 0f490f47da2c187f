// MBCarRig.cpp — the prescribed body of the rig's reduced equations.
#include "MBCarRig.h"

#include "MBCarParts.h"

#include "Log.h"

#include <cmath>
#include <cstring>

namespace vq::mbt {

// Evaluates a car whose body moves as prescribed, so that the body itself takes no rows in the
// equations. The table points into car.Fr1 and into one RigBodyMotion, which is refreshed from the
// angles and rates before each kinematics pass. The same RigBodyMotion must therefore be used for
// the build and for the later calls, and kinematics has to precede dynamics in a step. Both skip a
// variant whose status is not 0.
void zyxMatrix(const double r[3], double R[3][3])
{
    const double sx = std::sin(r[0]), cx = std::cos(r[0]);
    const double sy = std::sin(r[1]), cy = std::cos(r[1]);
    const double sz = std::sin(r[2]), cz = std::cos(r[2]);
    R[0][0] = cz * cy;
    R[0][1] = sy * sx * cz - cx * sz;
    R[0][2] = sy * cx * cz + sx * sz;
    R[1][0] = sz * cy;
    R[1][1] = cx * cz + sx * sz * sy;
    R[1][2] = cx * sz * sy - sx * cz;
    R[2][0] = -sy;
    R[2][1] = sx * cy;
    R[2][2] = cx * cy;
}

namespace {

void rigBodyMotion(RigBodyMotion &b)
{
    const double *r = car.Fr1.r_zyx, *rv = car.Fr1.rv_zyx;
    zyxMatrix(r, b.R);
    const double sy = std::sin(r[1]), cy = std::cos(r[1]);
    const double sz = std::sin(r[2]), cz = std::cos(r[2]);
    // The axes of the three rates: roll about Rz Ry ex, pitch about Rz ey, yaw about ez.
    const double e0[3] = {cz * cy, sz * cy, -sy}, e1[3] = {-sz, cz, 0}, e2[3] = {0, 0, 1};
    // The rate axes are not orthogonal in general: at a pitch of 90 degrees e0 is (0, 0, -1), so
    // roll and yaw share one line and w[2] is rv[2] - rv[0].
    for (int k = 0; k < 3; k++)
        b.w[k] = e0[k] * rv[0] + e1[k] * rv[1] + e2[k] * rv[2];
    // With the rates held, the angular acceleration is the axes' own turning times the rates.
    const double de1[3] = {-cz * rv[2], -sz * rv[2], 0};
    const double outer[3] = {e1[0] * rv[1], e1[1] * rv[1], e2[2] * rv[2] + e1[2] * rv[1]};
    // The roll axis is carried by pitch and yaw, so its change is outer x e0. With all angles 0,
    // roll rate 1 and yaw rate 2, outer is (0, 0, 2) and alpha becomes (0, 2, 0).
    const double de0[3] = {outer[1] * e0[2] - outer[2] * e0[1], outer[2] * e0[0] - outer[0] * e0[2],
                           outer[0] * e0[1] - outer[1] * e0[0]};
    for (int k = 0; k < 3; k++)
        b.alpha[k] = de1[k] * rv[1] + de0[k] * rv[0];
}

} // namespace

void carRigBody(Model &m, RigBodyMotion &b)
{
    m.A = car.MatA;
    m.B = car.VecB;
    m.stride = 26;
    FrameDef f;
    f.kind = JointKind::Prescribed;
    f.parent = Ground;
    f.pres.s = car.Fr1.t_0;
    f.pres.R = b.R;
    f.pres.v = car.Fr1.v_0;
    f.pres.w = b.w;
    f.pres.alpha = b.alpha; // no translational acceleration: the rig drives at constant speed
    f.out = mbcar::frameOut<FrameOut>(car.Fr1);
    addFrame(m, f);
}

void carRigTwoAxle(Model &m, RigBodyMotion &b)
{
    carRigBody(m, b);
    const int wheels[4] = {0, 1, 2, 3};
    // The body has no coordinates, so the wheels can start at row 0; it was added first and is
    // their parent, frame 0.
    carWheelsOn(m, wheels, 4, 0, 0);
}

void rigKinematics(CarVariant &v, RigBodyMotion &b)
{
    if (v.status != 0)
        return;
    rigBodyMotion(b);
    kinematics(v.model, v.work);
    carRigidBKin();
}

void rigDynamics(CarVariant &v, RigBodyMotion &b)
{
    if (v.status != 0)
        return;
    // dynamics stands left of the && so that it still runs in every step after the report has been
    // made.
    if (dynamics(v.model, v.work) != 0 && !b.reported) {
        b.reported = true;
        int row = 0;
        while (row < v.model.n && std::isfinite(*v.model.coord[row].qpp))
            row++;
        LogErrF(EC_Sim, "%s the body equations of '%s' give a non-finite acceleration in row %d", v.model.heading,
                v.model.name, row);
    }
    carRigidBDyn();
    // Held rates mean zero angle accelerations, even where alpha is nonzero because the rate axes
    // turn.
    car.Fr1.ra_zyx[0] = car.Fr1.ra_zyx[1] = car.Fr1.ra_zyx[2] = 0;
}

void rigFr1Orientation()
{
    zyxMatrix(car.Fr1.r_zyx, car.Fr1.Tr2Fr0);
}

} // namespace vq::mbt
