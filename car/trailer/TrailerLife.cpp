// TrailerLife.cpp — the life cycle of the trailer module: the records of both trailers cleared at
// start-up with their pointer tables, the quantities, creation in full or keeping the previous
// run's trailers, the static equilibria between the pre- and post-steps, and deletion.
#include "TrailerPriv.h"

#include "InfoUtils.h"
#include "Log.h"
#include "SimCore.h"
#include "Susp.h"
#include "TrailerMV.h"
#include "Vehicle.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace vq::trailermodel {

bool offCycle[2] = {false, false};

int trailerCount()
{
    return Vehicle_nTrailer < 0 ? 0 : Vehicle_nTrailer > 2 ? 2 : Vehicle_nTrailer;
}

unsigned coreState()
{
    return __atomic_load_n(&SimCore.State, __ATOMIC_ACQUIRE);
}

double wheelInertia(tTrailerModel &tr, int wheel)
{
    const tSuspMod *m = tr.pSuspMod[wheel];
    double I = m->WheelBdy.I[1][1];
    if (trailer_HasTwinTires(&tr, wheel))
        I += m->TwinWheelBdy.I[1][1];
    return I;
}

void loadSumUpdate(tTrailerModel &tr)
{
    Bdy_Clear(&tr.TrailerLoad);
    for (const tBdy &l : tr.Load)
        if (l.mass != 0)
            Bdy_Add(&tr.TrailerLoad, &l);
    if (std::fabs(tr.TrailerLoad.mass) < 0.01)
        tr.TrailerLoad.mass = tr.TrailerLoad.weight = 0;
}

// The loads the bodies were last summed with, per instance: the sums change only with them.
struct SummedWith {
    bool valid = false;
    tBdy sprung, load;
};
SummedWith summed[2];

void bodiesInvalidate(tTrailerModel &tr)
{
    summed[tr.Index].valid = false;
}

void bodiesUpdate(tTrailerModel &tr)
{
    SummedWith &s = summed[tr.Index];
    if (!s.valid || memcmp(&s.sprung, &tr.SprungBdy, sizeof s.sprung) != 0 ||
        memcmp(&s.load, &tr.TrailerLoad, sizeof s.load) != 0) {
        Bdy_Copy(&tr.ConBdy1, &tr.SprungBdy);
        Bdy_Add(&tr.ConBdy1, &tr.TrailerLoad);
        Bdy_Copy(&tr.GenBdy1, &tr.ConBdy1);
        for (int i = 0; i < wheelCount(tr); i++)
            Bdy_AddWoI(&tr.GenBdy1, &tr.pSuspMod[i]->WCBdy);
        s.sprung = tr.SprungBdy;
        s.load = tr.TrailerLoad;
        s.valid = true;
    }
    if (offCycle[tr.Index])
        BdyFrame_Derive(&tr.Fr1);
    const struct {
        tBdySensor *s;
        const tBdy *b;
    } sensors[2] = {{&tr.ConSensor, &tr.ConBdy1}, {&tr.GenSensor, &tr.GenBdy1}};
    for (const auto &x : sensors) {
        copy3(x.s->pos, x.b->pos);
        copy3(x.s->pos_Fr, x.b->pos);
        BdySensor_CalcSpX(x.s);
    }
}

} // namespace vq::trailermodel

using namespace vq::trailermodel;

namespace {

void softDeleteTires(tTrailerModel &tr)
{
    for (tTire &t : tr.Tire)
        if (t.Inst != nullptr)
            Tire_SoftDelete_Head(static_cast<tTireHead *>(t.Inst));
}

} // namespace

extern "C" {

int Trailer_Init(void)
{
    for (int i = 0; i < 2; i++) {
        tTrailerModel &tr = instanceOf(i);
        Trailer_MV_Delete(&tr);
        memset(&publicOf(i), 0, sizeof(tTrailer));
        memset(&tr, 0, sizeof tr);
        tr.Index = i;
        Trailer_ArraysInit(&tr);
        publicOf(i).CouplingFactor = 1.0;
        offCycle[i] = false;
    }
    return 0;
}

void Trailer_ArraysInit(tTrailerModel *tr)
{
    tSuspAxle *axles[3] = {&tr->AxleF, &tr->AxleR, &tr->AxleM};
    for (int a = 0; a < 3; a++)
        tr->pAxle[a] = axles[a];
    for (int i = 0; i < Trailer_nWheelMax; i++) {
        tSuspMod *m = (i & 1) ? &axles[i / 2]->ModRight : &axles[i / 2]->ModLeft;
        tr->pSuspMod[i] = m;
        tr->pWhl[i] = {&m->q0, &m->Spring, &m->TireCP, &m->TwinTireCP, &tr->WhlRot[i]};
    }
    for (int j = 0; j < 2 * Trailer_nWheelMax; j++)
        tr->pTire[j] = &tr->Tire[j];
    Trailer_Susp_Init(tr);
    setIdentity(tr->Fr1.Tr2Fr0);
    setIdentity(tr->Pvt.Tr2Fr0);
    setIdentity(tr->Drw.Tr2Fr0);
    tr->Fr1.g_1[0] = tr->Fr1.g_1[1] = 0;
    tr->Fr1.g_1[2] = -Gravity;
    tr->ArraysInit = 1;
}

int Trailer_DeclQuants(void)
{
    trailer_DeclQuants(&Trailer, &trailer, "Tr.");
    if (Vehicle_nTrailer == 2)
        trailer_DeclQuants(&Trailer2, &trailer2, "Tr2.");
    return 0;
}

int Trailer_New(void)
{
    if (trailer_New(SimCore.TrailerInf, &Trailer, &trailer, 0) < 0)
        return -1;
    if (trailerCount() == 2 && trailer_New(SimCore.Trailer2Inf, &Trailer2, &trailer2, 1) < 0)
        return -1;
    return 0;
}

int Trailer_SoftNew(void)
{
    for (int i = 0; i < trailerCount(); i++) {
        tTrailerModel &tr = instanceOf(i);
        for (tTire &t : tr.Tire)
            if (t.Inst != nullptr && Tire_SoftNew_Head(static_cast<tTireHead *>(t.Inst)) < 0)
                return -1;
        Vehicle_GetIdle_GetParam(SimCore.SimParam, &tr.Idle);
    }
    return 0;
}

int Trailer_ModelCheck_BeforePre(tInfos *)
{
    return 0;
}

int Trailer_ModelCheck_AfterPre(tInfos *)
{
    return 0;
}

int Trailer_StaticCond_Calc(void)
{
    int rc = 0;
    for (int i = 0; i < trailerCount(); i++) {
        tTrailer &pub = publicOf(i);
        tTrailerModel &tr = instanceOf(i);
        trailer_CalcPre(&pub, &tr);
        if (trailer_StaticCond_Calc(&pub, &tr) != 0)
            rc = -1;
        trailer_CalcPost(&pub, &tr);
    }
    return rc;
}

void Trailer_SoftDelete(void)
{
    softDeleteTires(trailer);
    softDeleteTires(trailer2);
}

void Trailer_Delete(void)
{
    trailer_Delete(&Trailer, &trailer);
    trailer_Delete(&Trailer2, &trailer2);
    memset(Vehicle.Hitch_Frc2Car, 0, sizeof Vehicle.Hitch_Frc2Car);
    memset(Vehicle.Hitch_Trq2Car, 0, sizeof Vehicle.Hitch_Trq2Car);
}

void trailer_Delete(tTrailer *pub, tTrailerModel *tr)
{
    trailer_SimPhase_Set(pub, SP_End);
    const int nW = wheelCount(*tr);
    for (int i = 0; i < nW; i++) {
        tSuspMod *m = tr->pSuspMod[i];
        memset(&m->TireCP.Tire, 0, sizeof m->TireCP.Tire);
        memset(&m->TwinTireCP.Tire, 0, sizeof m->TwinTireCP.Tire);
        pub->Whl[i].Fx = pub->Whl[i].Fy = pub->Whl[i].Fz = 0;
        pub->TwinWhl[i].Fx = pub->TwinWhl[i].Fy = pub->TwinWhl[i].Fz = 0;
    }
    for (double *v : {tr->Hitch.Frc2Tr_0, tr->Hitch.Trq2Tr_0, tr->Hitch.Frc2Tr_1, tr->Hitch.Trq2Tr_1,
                      tr->Hitch2.Frc2Tr_0, tr->Hitch2.Trq2Tr_0, pub->Hitch.Frc2Tr, pub->Hitch.Trq2Tr, pub->Frc2Vhcl,
                      pub->Trq2Vhcl, pub->Hitch2.Frc2Tr, pub->Hitch2.Trq2Tr})
        v[0] = v[1] = v[2] = 0;
    // Every slot: a creation that failed part-way may have made tires beyond the wheels it read.
    for (int i = 0; i < Trailer_nWheelMax; i++)
        for (int twin = 0; twin < 2; twin++) {
            tTire &t = tr->Tire[i + twin * Trailer_nWheelMax];
            if (t.Inst == nullptr && t.Param == nullptr)
                continue;
            Tire_Delete(&t);
            Tire_SetHandle(tireNo(*tr, i), twin, nullptr);
        }
    if (tr->Hitch.Fric != nullptr) {
        FricDelete(tr->Hitch.Fric);
        tr->Hitch.Fric = nullptr;
    }
    for (tSuspAxle *a : tr->pAxle)
        if (a != nullptr)
            Susp_Delete(a);
    SuspExtFrcs_Delete(&tr->SuspExtFrcs);
    Aero_Delete(&tr->Aero);
    softDeleteTires(*tr);
    Trailer_MV_Delete(tr);
    tr->MV_Kin_Calc = tr->MV_Dyn_Calc = tr->MV_Fr1_Tr2Fr0_Calc = nullptr;
}

void Trailer_Cleanup(void)
{
    SuspExtFrcs_Cleanup(&trailer.SuspExtFrcs);
    SuspExtFrcs_Cleanup(&trailer2.SuspExtFrcs);
    Aero_Cleanup();
}

} // extern "C"
