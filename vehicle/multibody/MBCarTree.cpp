// MBCarTree.cpp — table parts of the car body variants on the general evaluator.
#include "MBCarTree.h"

#include "MBCarParts.h"

#include <cstring>

namespace vq::mbt {

namespace {

FrameOut frameOut(tBdyFrame &f)
{
    return mbcar::frameOut<FrameOut>(f);
}

using mbcar::wheelMod;

CarVariant *builtVariants[16];

} // namespace

CarVariant &carVariantBuilt(CarVariant &v, const char *name, void (*build)(Model &))
{
    if (!v.built) {
        v.model.name = name;
        v.build = build;
        build(v.model);
        v.status = finalize(v.model);
        // The car model checks every acceleration it integrates and reports a failing step itself,
        // once per run: the evaluator's own report would repeat it.
        v.work.reported = true;
        v.built = true;
        for (CarVariant *&slot : builtVariants)
            if (slot == nullptr) {
                slot = &v;
                break;
            }
    }
    return v;
}

CarVariant *carVariantNamed(const char *name)
{
    for (CarVariant *v : builtVariants)
        if (v != nullptr && strcmp(v->model.name, name) == 0)
            return v;
    return nullptr;
}

void carFree(Model &m)
{
    m.A = car.MatA;
    m.B = car.VecB;
    m.stride = 26;
    m.solver = Solver::DenseLDLt; // the body couples with every row: the factor fills anyway
    for (int k = 0; k < 3; k++) {
        addCoord(m, k, {&car.Fr1.t_0[k], &car.Fr1.v_0[k], &car.Fr1.a_0[k]});
        addCoord(m, 3 + k, {&car.Fr1.r_zyx[k], &car.Fr1.rv_zyx[k], &car.Fr1.ra_zyx[k]});
    }
    FrameDef f;
    f.kind = JointKind::General;
    f.parent = Ground;
    f.nTrans = 3;
    f.nRot = 3;
    const int rows[6] = {0, 1, 2, 5, 4, 3}, axes[3] = {2, 1, 0}; // Rz(yaw) Ry(pitch) Rx(roll)
    f.nOwn = 6;
    for (int j = 0; j < 6; j++)
        f.coord[j] = rows[j];
    for (int j = 0; j < 3; j++)
        f.rotAxis[j] = axes[j];
    f.out = frameOut(car.Fr1);
    addFrame(m, f);
    // Translations do not couple, and yaw turns every point about the vertical.
    addZero(m, 1, 0);
    addZero(m, 2, 0);
    addZero(m, 2, 1);
    addZero(m, 5, 2);
}

int carFlexB(Model &m)
{
    auto &x = car.Flex;
    addCoord(m, 6, {&x.rx, &x.rvx, &x.rax});
    addCoord(m, 7, {&x.ry, &x.rvy, &x.ray});
    FrameDef f;
    f.kind = JointKind::General;
    f.parent = 0;
    f.nRot = 2;
    f.rotAxis[0] = 0;
    f.rotAxis[1] = 1;
    f.nOwn = 2;
    f.coord[0] = 6;
    f.coord[1] = 7;
    f.jointPos = x.JointFr1Fr1B; // turning about the joint point: the origin at J - R J
    f.childOffset = x.JointFr1Fr1B;
    f.out = frameOut(car.Fr1B);
    const int b = addFrame(m, f);
    // The joint torque of B on A: on A as it is, on B opposite; its z component is never set.
    const double *const trq[3] = {&x.Trq_B2A[0], &x.Trq_B2A[1], nullptr};
    addLoad(m, torquePair(b, 0, 0, trq, -1.0));
    return b;
}

void carRigidBKin()
{
    memcpy(car.Fr1B.Tr2Fr0, car.Fr1.Tr2Fr0, sizeof car.Fr1B.Tr2Fr0);
    memcpy(car.Fr1B.omega_0, car.Fr1.omega_0, sizeof car.Fr1B.omega_0);
}

void carRigidBDyn()
{
    memcpy(car.Fr1B.alpha_0, car.Fr1.alpha_0, sizeof car.Fr1B.alpha_0);
}

void carWheelsOn(Model &m, const int *wheels, int nWheels, int row0, int parent)
{
    for (int i = 0; i < nWheels; i++) {
        tSuspMod *mod = wheelMod(wheels[i]);
        const int row = row0 + i;
        addCoord(m, row, {&mod->q0, &mod->q0p, &mod->q0pp});
        FrameDef f;
        f.kind = JointKind::Carrier;
        f.parent = parent;
        f.nOwn = 1;
        f.coord[0] = row;
        f.carrier = {mod->DesignPos,  mod->Jnt.t,      mod->Jnt.R,     mod->Jnt.TrnDir,
                     mod->Jnt.RotDir, mod->Jnt.TrnAcc, mod->Jnt.RotAcc};
        f.out = frameOut(mod->C);
        const int idx = addFrame(m, f);
        // Carrier and wheel together, centred at the carrier origin.
        addMass(m, idx, &mod->WCBdy, nullptr);
        addLoad(m, forceAt(idx, nullptr, idx, mod->Frc2C_2));
        addLoad(m, torqueOn(idx, idx, mod->Trq2C_2));
        addLoad(m, genForce(row, &mod->GenFrc[0]));
    }
}

void carPartsMassesAndLoads(Model &m, int frameB)
{
    const struct {
        tCarBodyPart *p;
        int frame;
    } parts[2] = {{&car.A, 0}, {&car.B, frameB}};
    for (const auto &pt : parts) {
        addMass(m, pt.frame, &pt.p->Bdy1, pt.p->Bdy1_pos);
        addMass(m, pt.frame, &pt.p->TrimLoad, pt.p->TrimLoad_pos);
        addMass(m, pt.frame, &pt.p->Load, pt.p->Load.pos);
    }
    tAeroIF &aero = car.Aero.IF;
    addLoad(m, forceAt(0, aero.PoA_1, 0, aero.Frc_1));
    addLoad(m, torqueOn(0, 0, aero.Trq_1));
    addLoad(m, forceAt(frameB, car.Hitch.pos, Ground, car.Hitch_Frc2Car));
    addLoad(m, torqueOn(frameB, Ground, car.Hitch_Trq2Car));
    for (int j = 0; j < 4; j++)
        addLoad(m, forceAt(j < 2 ? 0 : frameB, car.Jack[j].Sensor.pos, Ground, car.Jack[j].Frc));
    addLoad(m, forceAt(0, car.Virtual_PoA, 0, car.VirtualFrc_1));
    addLoad(m, torqueOn(0, 0, car.VirtualTrq_1));
    addLoad(m, forceAt(frameB, car.VirtualB_PoA, frameB, car.VirtualBFrc_1));
    addLoad(m, torqueOn(frameB, frameB, car.VirtualBTrq_1));
    addLoad(m, torqueOn(0, 0, &car.SuppTrq[0]));
    addLoad(m, torqueOn(frameB, frameB, &car.SuppTrq[3]));
}

int carRidingB(Model &m)
{
    FrameDef f;
    f.kind = JointKind::Fixed;
    f.parent = 0;
    f.out = frameOut(car.Fr1B);
    return addFrame(m, f);
}

int carRigidTwoAxle(Model &m)
{
    carFree(m);
    const int b = carRidingB(m);
    const int wheels[4] = {0, 1, 2, 3};
    carWheelsOn(m, wheels, 4, 6, 0);
    carPartsMassesAndLoads(m, 0);
    return b;
}

int carFlexTwoAxle(Model &m)
{
    carFree(m);
    const int b = carFlexB(m);
    const int front[2] = {0, 1}, rear[2] = {2, 3};
    carWheelsOn(m, front, 2, 8, 0);
    carWheelsOn(m, rear, 2, 10, b);
    carPartsMassesAndLoads(m, b);
    return b;
}

int carMountedOn(Model &m, tEMB &e, int row0, int parent, int frameB, bool withLoads)
{
    for (int k = 0; k < 3; k++)
        addCoord(m, row0 + k, {&e.t[k], &e.v[k], &e.a[k]});
    addCoord(m, row0 + 3, {&e.rx, &e.rvx, &e.rax});
    addCoord(m, row0 + 4, {&e.ry, &e.rvy, &e.ray});
    FrameDef f;
    f.kind = JointKind::General;
    f.parent = parent;
    f.nTrans = 3;
    f.nRot = 2;
    f.rotAxis[0] = 0;
    f.rotAxis[1] = 1;
    f.nOwn = 5;
    for (int j = 0; j < 5; j++)
        f.coord[j] = row0 + j;
    f.jointPos = e.Joint;
    f.out = frameOut(e.Fr);
    const int idx = addFrame(m, f);
    addMass(m, idx, &e.Bdy, e.Bdy.pos);
    if (withLoads) {
        addMass(m, idx, &e.TrimLoad_Fr, e.TrimLoad_Fr.pos);
        addMass(m, idx, &e.Load_Fr, e.Load_Fr.pos);
    }
    // Joint elements along and about the parent's axes: on the mounted body at its origin, back on
    // the parent at the joint point. Each element holds its force and the negative; the pair is
    // formed from the negative, the value the parent feels.
    const tEMBFrcEl *g = e.GenEl;
    const double *const frc[3] = {&g[0].Reaction, &g[1].Reaction, &g[2].Reaction};
    const double *const trq[3] = {&g[3].Reaction, &g[4].Reaction, nullptr};
    addLoad(m, forcePair(idx, nullptr, parent, e.Joint, parent, frc, -1.0));
    addLoad(m, torquePair(idx, parent, parent, trq, -1.0));
    // Every mount slot with both reaction slots; a slot not in use holds zeros.
    for (int j = 0; j < EMB_nMounts; j++) {
        tEMBFrc *s = e.MountFrc[j];
        addLoad(m, forceAt(idx, s[0].pos, Ground, s[0].Frc));
        addLoad(m, forceAt(0, s[1].pos, Ground, s[1].Frc));
        addLoad(m, forceAt(frameB, s[2].pos, Ground, s[2].Frc));
    }
    return idx;
}

void carRiding(Model &m, tEMB &e)
{
    FrameDef f;
    f.kind = JointKind::Fixed;
    f.parent = 0;
    f.jointPos = e.Joint;
    f.out = frameOut(e.Fr);
    addFrame(m, f);
}

} // namespace vq::mbt
