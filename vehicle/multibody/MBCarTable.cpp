// MBCarTable.cpp — table parts shared by the car body variants. Every pointer goes into the
// global car record, whose addresses never change, so a table is built once per program run.
#include "MBCarTable.h"

#include "MBCarParts.h"

#include <initializer_list>

namespace vq::mb {

namespace {

// Composes a car body's table from steps that append frames, coordinates, masses and loads to a
// model. carBody has to come first, because it claims frame 0 and rows 0 to 5, and the parts
// attached to the body refer to that frame. Later steps take their frame number from nFrames but
// their rows from the caller, who must keep the row ranges apart. The tables hold addresses in the
// car record, so new values there reach the evaluator without a rebuild.
FrameOut frameOut(tBdyFrame &f)
{
    return mbcar::frameOut<FrameOut>(f);
}

using mbcar::wheelMod;

} // namespace

Variant &variantBuilt(Variant &v, void (*build)(Model &))
{
    // The build steps append, so running them again would add the same frames, masses and loads a
    // second time.
    if (!v.built) {
        build(v.model);
        v.built = true;
    }
    return v;
}

void carBody(Model &m)
{
    m.A = car.MatA;
    m.B = car.VecB;
    m.stride = 26;
    for (int k = 0; k < 3; k++) {
        // Each coordinate is a triple of value, rate and acceleration. For k = 1, row 1 is the
        // second translation and row 4 the second angle.
        m.coord[k] = {&car.Fr1.t_0[k], &car.Fr1.v_0[k], &car.Fr1.a_0[k]};
        m.coord[3 + k] = {&car.Fr1.r_zyx[k], &car.Fr1.rv_zyx[k], &car.Fr1.ra_zyx[k]};
    }
    FrameDef &f = m.frame[0];
    f.joint = Joint::Free;
    f.parent = -1;
    f.coord0 = 0;
    f.out = frameOut(car.Fr1);
    // The count is set here, not raised: frames added before this call would be overwritten by the
    // following ones.
    m.nFrames = 1;
    m.n = 6;
}

int carFr1BRigid(Model &m)
{
    const int idx = m.nFrames++;
    FrameDef &f = m.frame[idx];
    // A fixed joint takes no row, so n stays as it is. No mass is attached to this frame either;
    // part B's masses are put on frame 0.
    f.joint = Joint::Fixed;
    f.parent = 0;
    f.out = frameOut(car.Fr1B);
    return idx;
}

void carWheels(Model &m, const int *wheels, int nWheels, int coord0, int parent)
{
    for (int i = 0; i < nWheels; i++) {
        tSuspMod *mod = wheelMod(wheels[i]);
        // Rows follow the position in the list, not the wheel number: with wheels {0, 1, 4, 5} and
        // coord0 = 6, wheel 4 gets row 8.
        const int row = coord0 + i;
        m.coord[row] = {&mod->q0, &mod->q0p, &mod->q0pp};
        const int idx = m.nFrames++;
        FrameDef &f = m.frame[idx];
        f.joint = Joint::Carrier;
        f.parent = parent;
        f.coord0 = row;
        // These addresses lead to the suspension joint's current pose, directions and acceleration
        // terms, so the suspension has to fill them before the evaluator reads them.
        f.carrier = {mod->DesignPos, mod->Jnt.t,      mod->Jnt.R,     mod->Jnt.TrnDir,
                     mod->Jnt.RotDir, mod->Jnt.TrnAcc, mod->Jnt.RotAcc};
        f.out = frameOut(mod->C);
        // Carrier and wheel together, centred at the carrier origin.
        addMass(m, idx, &mod->WCBdy, nullptr);
        addLoad(m, forceAt(idx, nullptr, idx, mod->Frc2C_2));
        addLoad(m, torqueOn(idx, idx, mod->Trq2C_2));
        // Unlike the force and torque on the carrier frame, this one is entered directly on the
        // wheel's own row.
        addLoad(m, genForce(row, &mod->GenFrc[0]));
        // n only grows, so the order of the calls does not matter: four wheels from row 6 end at
        // row 9 and give n = 10.
        if (row + 1 > m.n)
            m.n = row + 1;
    }
}

void carBodyMassesAndLoads(Model &m, int frameB)
{
    for (tCarBodyPart *p : {&car.A, &car.B}) {
        // Both parts move as one with Fr1, so the masses of A and B alike go on frame 0.
        addMass(m, 0, &p->Bdy1, p->Bdy1_pos);
        addMass(m, 0, &p->TrimLoad, p->TrimLoad_pos);
        addMass(m, 0, &p->Load, p->Load.pos);
    }
    tAeroIF &aero = car.Aero.IF;
    addLoad(m, forceAt(0, aero.PoA_1, 0, aero.Frc_1));
    addLoad(m, torqueOn(0, 0, aero.Trq_1));
    // The frame argument after the point names the axes the load is given in: the aerodynamic
    // loads use the body's axes (0), the hitch and jack forces those of Fr0.
    addLoad(m, forceAt(0, car.Hitch.pos, Fr0, car.Hitch_Frc2Car));
    addLoad(m, torqueOn(0, Fr0, car.Hitch_Trq2Car));
    for (tCarJack &j : car.Jack)
        addLoad(m, forceAt(0, j.Sensor.pos, Fr0, j.Frc));
    addLoad(m, forceAt(0, car.Virtual_PoA, 0, car.VirtualFrc_1));
    addLoad(m, torqueOn(0, 0, car.VirtualTrq_1));
    // This load acts on frame 0 but is given in part B's axes, which is why frameB is needed here.
    addLoad(m, forceAt(0, car.VirtualB_PoA, frameB, car.VirtualBFrc_1));
    addLoad(m, torqueOn(0, frameB, car.VirtualBTrq_1));
    addLoad(m, torqueOn(0, 0, &car.SuppTrq[0]));
    addLoad(m, torqueOn(0, 0, &car.SuppTrq[3]));
}

int carRigidTwoAxle(Model &m)
{
    carBody(m);
    // The frame numbers come out as 0 for the body, 1 for part B and 2 to 5 for the wheels.
    const int fr1B = carFr1BRigid(m);
    const int wheels[4] = {0, 1, 2, 3};
    carWheels(m, wheels, 4, 6, 0);
    carBodyMassesAndLoads(m, fr1B);
    return fr1B;
}

int carMounted(Model &m, tEMB &e, int coord0, int frameB, bool withLoads)
{
    // Five rows, with no turn about the third axis: for coord0 = 10 the translations take rows 10
    // to 12, rx row 13 and ry row 14.
    for (int k = 0; k < 3; k++)
        m.coord[coord0 + k] = {&e.t[k], &e.v[k], &e.a[k]};
    m.coord[coord0 + 3] = {&e.rx, &e.rvx, &e.rax};
    m.coord[coord0 + 4] = {&e.ry, &e.rvy, &e.ray};
    const int idx = m.nFrames++;
    FrameDef &f = m.frame[idx];
    f.joint = Joint::Mount;
    f.parent = 0;
    f.coord0 = coord0;
    f.jointPos = e.Joint;
    f.nTrans = 3;
    f.out = frameOut(e.Fr);
    addMass(m, idx, &e.Bdy, e.Bdy.pos);
    if (withLoads) {
        addMass(m, idx, &e.TrimLoad_Fr, e.TrimLoad_Fr.pos);
        addMass(m, idx, &e.Load_Fr, e.Load_Fr.pos);
    }
    // Joint elements along and about the body's axes: on the mounted body and back on the body.
    const tEMBFrcEl *g = e.GenEl;
    const double *const frc[3] = {&g[0].F, &g[1].F, &g[2].F}, *const frcR[3] = {&g[0].Reaction, &g[1].Reaction,
                                                                                   &g[2].Reaction};
    // The null third entry matches the missing turn; elements 3 and 4 belong to rx and ry.
    const double *const trq[3] = {&g[3].F, &g[4].F, nullptr}, *const trqR[3] = {&g[3].Reaction, &g[4].Reaction,
                                                                                  nullptr};
    addJointForce(m, idx, e.Joint, 0, frc, frcR);
    addJointTorque(m, idx, 0, trq, trqR);
    // Every mount slot with both reaction slots; a slot not in use holds zeros.
    for (int j = 0; j < EMB_nMounts; j++) {
        // Record 0 acts on the mounted body, 1 on part A and 2 on part B. All three are entered
        // for each slot, so the table stays the same whichever part carries the mount.
        tEMBFrc *s = e.MountFrc[j];
        addLoad(m, forceAt(idx, s[0].pos, Fr0, s[0].Frc));
        addLoad(m, forceAt(0, s[1].pos, Fr0, s[1].Frc));
        addLoad(m, forceAt(frameB, s[2].pos, Fr0, s[2].Frc));
    }
    if (coord0 + 5 > m.n)
        m.n = coord0 + 5;
    return idx;
}

void carRigidMount(Model &m, tEMB &e)
{
    // No rows, masses or loads are added: the frame just keeps the records of e.Fr up to date as
    // the body moves.
    FrameDef &f = m.frame[m.nFrames++];
    f.joint = Joint::Fixed;
    f.parent = 0;
    f.jointPos = e.Joint;
    f.out = frameOut(e.Fr);
}

} // namespace vq::mb
