// MBTrailerTree.cpp — table parts of the trailer body variants on the general evaluator.
#include "MBTrailerTree.h"

#include "MBCarParts.h"
#include "TrailerMV.h"

#include "Log.h"

#include <cmath>

#include <cstdio>
#include <new>

namespace vq::mbt {

namespace {

FrameOut frameOut(tBdyFrame &f)
{
    return mbcar::frameOut<FrameOut>(f);
}

} // namespace

// Has to run first on an empty table: the frame it adds becomes index 0, which the later calls
// name as the body, and A, B and the stride set here are what finalize() checks for.
void trailerFree(Model &m, tTrailerModel &tr)
{
    tBdyFrame &F = tr.Fr1;
    m.A = tr.A;
    m.B = tr.B;
    m.stride = Trailer_nCoordMax;
    m.solver = Solver::DenseLDLt; // the body couples with every row: the factor fills anyway
    for (int k = 0; k < 3; k++) {
        addCoord(m, k, {&F.t_0[k], &F.v_0[k], &F.a_0[k]});
        addCoord(m, 3 + k, {&F.r_zyx[k], &F.rv_zyx[k], &F.ra_zyx[k]});
    }
    FrameDef f;
    f.kind = JointKind::General;
    f.parent = Ground;
    f.nTrans = 3;
    f.nRot = 3;
    // Own coordinates run x, y, z, yaw, pitch, roll, while the record stores roll, pitch, yaw. So
    // own coordinate 3 (yaw, axis 2) goes to row 5 and own coordinate 5 (roll, axis 0) to row 3.
    // deriveShapes() recognises exactly this sequence as free root layout 1.
    const int rows[6] = {0, 1, 2, 5, 4, 3}, axes[3] = {2, 1, 0}; // Rz(rz) Ry(ry) Rx(rx)
    f.nOwn = 6;
    for (int j = 0; j < 6; j++)
        f.coord[j] = rows[j];
    for (int j = 0; j < 3; j++)
        f.rotAxis[j] = axes[j];
    f.out = frameOut(F);
    addFrame(m, f);
    // Translations do not couple, and a turn about the vertical moves no point vertically.
    addZero(m, 1, 0);
    addZero(m, 2, 0);
    addZero(m, 2, 1);
    addZero(m, 5, 2);
}

void trailerBodyMassesAndLoads(Model &m, tTrailerModel &tr, int hitchFrame)
{
    addMass(m, 0, &tr.Body, tr.Body_pos_1);
    addMass(m, 0, &tr.TrimLoad, tr.TrimLoad_pos_1);
    addMass(m, 0, &tr.TrailerLoad, tr.TrailerLoad.pos);
    // Ground as axes means the components are already in Fr0, while the point of attack is given
    // in the hitch frame's own axes.
    addLoad(m, forceAt(hitchFrame, tr.Hitch.FrcPos, Ground, tr.Hitch.Frc2Tr_0));
    addLoad(m, torqueOn(hitchFrame, Ground, tr.Hitch.Trq2Tr_0));
    addLoad(m, forceAt(0, tr.Hitch2.FrcPos, Ground, tr.Hitch2.Frc2Tr_0));
    addLoad(m, torqueOn(0, Ground, tr.Hitch2.Trq2Tr_0));
    tAeroIF &aero = tr.Aero.IF;
    // Unlike the hitch loads, these components are in the body's axes (axes 0) and are turned into
    // Fr0 at each step.
    addLoad(m, forceAt(0, aero.PoA_1, 0, aero.Frc_1));
    addLoad(m, torqueOn(0, 0, aero.Trq_1));
    addLoad(m, forceAt(0, tr.VirtualFrcPos, 0, tr.VirtFrc_1));
    addLoad(m, torqueOn(0, 0, tr.VirtTrq_1));
}

void trailerWheelsOn(Model &m, tTrailerModel &tr, const int *wheels, int nWheels, int row0, int parent)
{
    for (int i = 0; i < nWheels; i++) {
        tSuspMod *mod = tr.pSuspMod[wheels[i]];
        const int row = row0 + i;
        // The table keeps addresses, not values, so the suspension records must stay where they
        // are as long as the table is used.
        addCoord(m, row, {&mod->q0, &mod->q0p, &mod->q0pp});
        FrameDef f;
        f.kind = JointKind::Carrier;
        f.parent = parent;
        f.nOwn = 1;
        f.coord[0] = row;
        // The carrier's pose, directions and remaining accelerations are read from the joint
        // record during kinematics(), so the suspension must have filled it before that pass.
        f.carrier = {mod->DesignPos,  mod->Jnt.t,      mod->Jnt.R,     mod->Jnt.TrnDir,
                     mod->Jnt.RotDir, mod->Jnt.TrnAcc, mod->Jnt.RotAcc};
        f.out = frameOut(mod->C);
        const int idx = addFrame(m, f);
        // Carrier and wheel together, centred at the carrier origin.
        addMass(m, idx, &mod->WCBdy, nullptr);
        // A null point is the carrier origin, so this force adds no moment to the carrier.
        addLoad(m, forceAt(idx, nullptr, idx, mod->Frc2C_2));
        addLoad(m, torqueOn(idx, idx, mod->Trq2C_2));
        // A generalised force goes straight into B's row and has no reaction on the parent.
        addLoad(m, genForce(row, &mod->GenFrc[0]));
    }
}

// Positions and velocities are written by kinematics(), accelerations only at the end of
// dynamics(). An acc address also makes finalize() set anyAcc, without which dynamics() returns
// before that last pass.
void trailerCouplingPoints(Model &m, tTrailerModel &tr, int hitchFrame)
{
    PointDef hitch;
    hitch.name = "Hitch";
    hitch.frame = hitchFrame;
    hitch.offset = tr.Hitch.pos;
    hitch.pos = tr.Hitch.t_0;
    hitch.vel = tr.Hitch.v_0;
    hitch.acc = tr.Hitch.a_0;
    addPoint(m, hitch);
    PointDef hitch2;
    hitch2.name = "Hitch2";
    hitch2.frame = 0;
    hitch2.offset = tr.Hitch2.pos;
    hitch2.pos = tr.Hitch2.t_0;
    hitch2.vel = tr.Hitch2.v_0;
    hitch2.acc = tr.Hitch2.a_0;
    addPoint(m, hitch2);
}

// Each wheel row couples with the six body rows and with no other wheel, so deriveFold() folds all
// wheels and leaves a leading block of 6.
void trailerSemi(Model &m, tTrailerModel &tr, int nWheels)
{
    trailerFree(m, tr);
    int wheels[Trailer_nWheelMax];
    for (int i = 0; i < nWheels && i < Trailer_nWheelMax; i++)
        wheels[i] = i;
    trailerWheelsOn(m, tr, wheels, nWheels, 6, 0);
    trailerBodyMassesAndLoads(m, tr);
    trailerCouplingPoints(m, tr);
}

// The row numbers serve the folding: wheels and drawbar (row 7) carry no coordinates below them
// and fold, while the turntable (row 6) carries wheels and drawbar and stays, which gives a
// leading block of 7.
void trailerDrawbar(Model &m, tTrailerModel &tr, int nWheels)
{
    trailerFree(m, tr);
    FrameDef joint;
    joint.kind = JointKind::General;
    joint.nRot = 1;
    joint.nOwn = 1;
    addCoord(m, 6, {&tr.Pvt.rz, &tr.Pvt.rzv, &tr.Pvt.rza});
    joint.parent = 0;
    joint.rotAxis[0] = 2;
    joint.coord[0] = 6;
    joint.jointPos = tr.Pvt.JointPos;
    joint.out.Tr2Fr0 = tr.Pvt.Tr2Fr0;
    const int pivot = addFrame(m, joint);
    addCoord(m, 7, {&tr.Drw.ry, &tr.Drw.ryv, &tr.Drw.rya});
    // addFrame() stored a copy, so the same definition is reused; whatever is not reassigned here
    // carries over from the turntable.
    joint.parent = pivot;
    joint.rotAxis[0] = 1;
    joint.coord[0] = 7;
    joint.jointPos = tr.Drw.JointPos;
    joint.out.Tr2Fr0 = tr.Drw.Tr2Fr0;
    const int drawbar = addFrame(m, joint);
    // rest has four entries, so nWheels may be 2 to 6. With 6 wheels the rows end at 10 + 3 = 13,
    // the last one a stride of 14 can hold.
    const int front[2] = {0, 1}, rest[4] = {2, 3, 4, 5};
    trailerWheelsOn(m, tr, front, 2, 8, pivot);
    trailerWheelsOn(m, tr, rest, nWheels - 2, 10, 0);
    trailerBodyMassesAndLoads(m, tr, drawbar);
    const struct {
        int frame;
        const tBdy *body;
    } joints[2] = {{pivot, &tr.Pvt.BdyRel}, {drawbar, &tr.Drw.BdyRel}};
    for (const auto &j : joints) {
        MassDef d;
        d.frame = j.frame;
        d.body = j.body;
        d.pos = nullptr;           // the mass sits on the joint axis ...
        d.weightPos = j.body->pos; // ... while its weight acts at the centre of mass
        addMass(m, d);
    }
    // Joint torques act on the joint coordinates themselves, so they enter rows 6 and 7 directly
    // instead of as a torque pair between frames.
    addLoad(m, genForce(6, &tr.Pvt.Trq));
    addLoad(m, genForce(7, &tr.Drw.Trq));
    trailerCouplingPoints(m, tr, drawbar);
    // Turning the drawbar moves no mass: its mass sits on the drawbar's own axis.
    for (int k = 0; k < 3; k++)
        addZero(m, 7, k);
}

// Null means only that memory ran out. A table that finalize() rejected is still returned, with
// the failure in its status.
std::unique_ptr<TrailerVariant> trailerVariantNew(tTrailerModel &tr, const char *variant,
                                                  void (*build)(Model &, tTrailerModel &))
{
    std::unique_ptr<TrailerVariant> v(new (std::nothrow) TrailerVariant);
    if (v == nullptr)
        return nullptr;
    // The model keeps a pointer to this buffer inside the heap object, so the caller's string need
    // not outlive the call. Names longer than 39 characters are cut. It is set before finalize(),
    // which prints it in its error message.
    snprintf(v->name, sizeof v->name, "%s", variant);
    v->model.name = v->name;
    v->model.heading = tr.Index == 0 ? "Trailer:" : "Trailer2:";
    build(v->model, tr);
    v->status = finalize(v->model);
    return v;
}

int trailerVariantInstall(tTrailerModel &tr, const char *variant, void (*build)(Model &, tTrailerModel &))
{
    // The old table goes first, so if the allocation fails the instance is left with none and the
    // passes do nothing.
    Trailer_MV_Delete(&tr);
    std::unique_ptr<TrailerVariant> v = trailerVariantNew(tr, variant, build);
    if (v == nullptr) {
        LogErrF(EC_Init, "Trailer: no memory for the body equations of '%s'", variant);
        return -1;
    }
    const int status = v->status;
    // A table with a failed status is installed too, and thereby owned and later deleted, but
    // trailerVariantOf() hides it from the passes.
    tr.MV = v.release();
    return status;
}

TrailerVariant *trailerVariantOf(tTrailerModel *tr)
{
    TrailerVariant *v = tr != nullptr ? static_cast<TrailerVariant *>(tr->MV) : nullptr;
    return v != nullptr && v->status == 0 ? v : nullptr;
}

// Needs no table: it reads r_zyx directly, with index 0 the turn about x, 1 about y and 2 about z.
void trailerFr1Rotation(tTrailerModel &tr)
{
    const double *r = tr.Fr1.r_zyx;
    const double sx = std::sin(r[0]), cx = std::cos(r[0]), sy = std::sin(r[1]), cy = std::cos(r[1]);
    const double sz = std::sin(r[2]), cz = std::cos(r[2]);
    yawPitchRollAxes(cz, sz, cy, sy, cx, sx, tr.Fr1.Tr2Fr0);
}

void trailerKinematics(tTrailerModel *tr)
{
    if (TrailerVariant *v = trailerVariantOf(tr))
        kinematics(v->model, v->work);
}

// Uses the frame states that trailerKinematics() left in the same workspace, so that must have run
// for the current coordinates.
void trailerDynamics(tTrailerModel *tr)
{
    if (TrailerVariant *v = trailerVariantOf(tr))
        dynamics(v->model, v->work);
}

} // namespace vq::mbt

extern "C" void Trailer_MV_Delete(tTrailerModel *tr)
{
    if (tr == nullptr)
        return;
    // Takes over the table so that it is destroyed on return. With MV cleared, a repeated call
    // deletes nothing.
    std::unique_ptr<vq::mbt::TrailerVariant> owned(static_cast<vq::mbt::TrailerVariant *>(tr->MV));
    tr->MV = nullptr;
}
